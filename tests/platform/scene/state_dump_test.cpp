// The JSON state dump: a fixture scene advanced a few frames compared with the expected
// dump as a whole, and the written file reading back the same.
#include "platform/scene/state_dump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/base/json_text.h"
#include "platform/base/settings.h"
#include "platform/motion/curve.h"
#include "platform/scene/callbacks.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_loader.h"

namespace {

// Every kind of field the dump writes, and a class-wide counter.
class DpCounter : public pf::Component {
public:
    int frames = 0;
    float speed = 0.123456f;  // written rounded
    pf::Vector3 offset{1, 2, 3};
    pf::Quaternion turn;
    pf::Ref<pf::SceneObject> target;
    pf::Ref<DpCounter> partner;
    pf::Ref<pf::SceneObject> shot;
    pf::CallbackList onDone;
    pf::Curve curve;
    pf::Gradient tint;
    static int total;

    void OnFrame() override {
        ++frames;
        ++total;
    }
    void Reset() { frames = 0; }
    static void Describe(pf::Describer<DpCounter>& d) {
        d.PF_FIELD(frames)
            .PF_FIELD(speed)
            .PF_FIELD(offset)
            .PF_FIELD(turn)
            .PF_FIELD(target)
            .PF_FIELD(partner)
            .PF_FIELD(shot)
            .PF_FIELD(onDone)
            .PF_FIELD(curve)
            .PF_FIELD(tint)
            .Op("Reset", &DpCounter::Reset)
            .Static("total", &DpCounter::total);
    }
};
int DpCounter::total = 0;
PF_REGISTER(DpCounter);

nlohmann::json ReadJson(const std::string& path) {
    std::string text, error;
    nlohmann::json j;
    EXPECT_TRUE(pf::ReadTextFile(path, &text)) << path;
    EXPECT_TRUE(pf::ParseJsonText(text, &j, &error)) << error;
    return j;
}

TEST(StateDump, FixtureSceneAfterThreeFrames) {
    pf::ResetStatics();
    pf::SetPrefs(pf::StoredSettings::InMemory());
    pf::Prefs().SetInt("Money", 30);
    pf::Prefs().SetFloat("Volume", 0.3f);
    pf::Prefs().SetString("Name", "Ada");

    pf::Scene scene;
    std::string error;
    ASSERT_TRUE(scene.LoadFile(FIXTURES_DIR "/dump_scene.json", &error)) << error;
    for (int i = 0; i < 3; ++i) scene.Frame(1.0f / 60);
    scene.Find("Player")->SetActive(false);

    nlohmann::json dump = pf::DumpState(scene);
    nlohmann::json expected = ReadJson(FIXTURES_DIR "/dump_scene.expected.json");
    // Other registered types may have class-wide values too; only ours is fixed here.
    EXPECT_EQ(dump["static"]["DpCounter"], expected["static"]["DpCounter"]);
    dump.erase("static");
    expected.erase("static");
    EXPECT_EQ(dump, expected) << dump.dump(2);

    const std::string path = BINARY_DIR "/dump_test_out.json";
    ASSERT_TRUE(pf::WriteStateDump(scene, path, &error)) << error;
    nlohmann::json written = ReadJson(path);
    written.erase("static");
    EXPECT_EQ(written, dump);
    std::remove(path.c_str());

    EXPECT_FALSE(pf::WriteStateDump(scene, "/nonexistent/dump.json", &error));
    EXPECT_EQ(error, "cannot write /nonexistent/dump.json");
}

}  // namespace
