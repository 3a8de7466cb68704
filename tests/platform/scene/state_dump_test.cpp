// The JSON state dump: a fixture scene advanced a few frames compared with the expected
// dump as a whole, the written file reading back the same, and world rotations of children
// under turned parents, at and near the poles of the pitch included.
#include "platform/scene/state_dump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/base/json_text.h"
#include "platform/base/math.h"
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

// Euler degrees in the scene files' convention (z, then x, then y; each in [0, 360); at a
// pitch of ±90° the whole turn about the vertical is yaw and the roll is 0).
TEST(StateDump, WorldRotationsComposeDownTheTreeAsEulerDegrees) {
    struct Case {
        pf::Vector3 parent, child, world;
    };
    const Case cases[] = {
        {{0, 90, 0}, {0, 45, 0}, {0, 135, 0}},     {{0, 90, 0}, {30, 0, 0}, {30, 90, 0}},
        {{30, 0, 0}, {0, 90, 0}, {0, 90, 30}},   // a yaw under a pitch reads as roll
        {{0, 90, 0}, {90, 0, 30}, {90, 60, 0}},  // facing straight down: roll folds into yaw
        {{0, 90, 0}, {-90, 0, 30}, {270, 120, 0}}, {{0, 90, 0}, {89, 0, 30}, {89, 90, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "parent " << c.parent.x << " " << c.parent.y << " " << c.parent.z
                     << ", child " << c.child.x << " " << c.child.y << " " << c.child.z);
        pf::Scene scene;
        pf::SceneObject* parent = scene.CreateObject("Parent");
        parent->SetLocalEulerAngles(c.parent);
        pf::SceneObject* child = scene.CreateObject("Child", parent);
        child->SetLocalEulerAngles(c.child);
        scene.CreateObject("Tip", child)->SetLocalPosition({0, 0, 1});
        scene.CreateObject("Level");

        const nlohmann::json objects = pf::DumpState(scene)["objects"];
        ASSERT_EQ(objects.size(), 4u);
        for (size_t i : {1, 2}) {  // the child, and its own unturned child
            const auto written = objects[i]["rotation"].get<std::vector<float>>();
            ASSERT_EQ(written.size(), 3u);
            const pf::Vector3 e{written[0], written[1], written[2]};
            EXPECT_NEAR(pf::DeltaAngle(e.x, c.world.x), 0, 0.01f) << objects[i]["path"];
            EXPECT_NEAR(pf::DeltaAngle(e.y, c.world.y), 0, 0.01f) << objects[i]["path"];
            EXPECT_NEAR(pf::DeltaAngle(e.z, c.world.z), 0, 0.01f) << objects[i]["path"];
            EXPECT_TRUE(pf::ApproxEqual(pf::Quaternion::Euler(e), child->Rotation(), 0.01f));
        }
        EXPECT_EQ(objects[3]["rotation"], nlohmann::json::array({0.0, 0.0, 0.0}));
    }
}

}  // namespace
