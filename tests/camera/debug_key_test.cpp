// The debug key: each press flips the listed objects and components and calls its list; a
// key name the input does not know stops the load.
#include "camera/debug_key.h"

#include <gtest/gtest.h>

#include "../support/fresh_state.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"

namespace {

// Both tests build their scene from JSON text, so the component is wired up by its loader and not
// by direct calls. One drives the key through the scene's input feed and looks at the targets
// after each press, the other needs no frame and compares the whole load error.
constexpr float kFrame = 1.0f / 60;

TEST(DebugKey, EachPressFlipsObjectsAndComponentsAndCallsItsList) {
    FreshProcessState();
    pf::Scene scene;
    std::string error;
    ASSERT_TRUE(scene.LoadJson(R"({"format": 1, "objects": [
      {"name": "Footprint", "active": false},
      {"name": "Runner", "components": [{"type": "ParticleEffect", "enabled": false}]},
      {"name": "Lamp"},
      {"name": "Keys", "components": [{"type": "DebugKey", "Key": "F2",
        "Objects": ["@Footprint"], "Components": ["@Runner:ParticleEffect"],
        "OnPress": [{"target": "@Lamp", "call": "SetActive", "arg": false}]}]}]})",
                               "keys.json", &error))
        << error;
    // The feed captures this flag by reference, so changing it between frames changes what the key
    // does in the next one.
    bool down = false;
    scene.SetInputFeed([&](pf::Input& input, double) {
        if (down) input.PressKey(pf::KeyCode::F2);
        if (!down) input.ReleaseKey(pf::KeyCode::F2);
    });
    // One press takes two frames, since the key must be seen up again before a second press can
    // count as new.
    auto press = [&] {
        down = true;
        scene.Frame(kFrame);
        down = false;
        scene.Frame(kFrame);
    };
    // Both listed targets start off, so the first press turns them on and the second off again.
    // Lamp gets a fixed false, not a flip, so it is checked once.
    press();
    EXPECT_TRUE(scene.Find("Footprint")->ActiveSelf());
    EXPECT_TRUE(scene.Find("Runner")->GetComponent<pf::ParticleEffect>()->Enabled());
    EXPECT_FALSE(scene.Find("Lamp")->ActiveSelf());
    press();
    EXPECT_FALSE(scene.Find("Footprint")->ActiveSelf());
    EXPECT_FALSE(scene.Find("Runner")->GetComponent<pf::ParticleEffect>()->Enabled());
    pf::Inputs().Reset();
}

TEST(DebugKey, AnUnknownKeyNameStopsTheLoad) {
    pf::Scene scene;
    std::string error;
    EXPECT_FALSE(scene.LoadJson(
        R"({"format": 1, "objects": [{"name": "Keys", "components": [{"type": "DebugKey",
            "Key": "F13"}]}]})",
        "keys.json", &error));
    EXPECT_EQ(error,
              "keys.json: objects[0].components[0] (DebugKey).Key: expected a key name such as "
              "\"F1\" or \"G\", got \"F13\"");
}

}  // namespace
