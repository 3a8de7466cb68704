// DebugKey: a key that switches debugging aids of the scene on and off, such as the view
// footprint or the motion arrows; keys reach the game from the window or an input script.
#pragma once

#include <vector>

#include "platform/base/input.h"
#include "platform/scene/callbacks.h"
#include "platform/scene/component.h"

class DebugKey : public pf::Component {
public:
    pf::KeyCode Key = pf::KeyCode::F1;              // by name in scene files: "F1", "G", "Space"...
    std::vector<pf::Ref<pf::SceneObject>> Objects;  // each press flips their active flags
    std::vector<pf::Ref<pf::Component>> Components;  // each press flips their enabled flags
    pf::CallbackList OnPress;                        // invoked after the flips

    void OnFrame() override;

    static void Describe(pf::Describer<DebugKey>& d);
};
