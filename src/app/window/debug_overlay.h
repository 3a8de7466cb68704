// The designer's inspector over the running game (F12 shows and hides it): the scene tree
// with each object's active flag (a click in the 3D view selects the object whose collider
// is under the pointer; the click reaches the game too), the selected object's components with
// every described field live and editable in place (through app/field_editing.h, so an edit passes
// the loader's checks), pausing and stepping frame by frame, and the frame time, physics time, game
// time and object count at its top.
//
// Numbers, booleans, strings, enumerations (typed by name) and colours and vectors (lists of
// up to four numbers) edit in place; other fields (links, lists, records) show their JSON.
#pragma once

#include <string>

#include <SDL.h>

#include "platform/base/math.h"
#include "platform/scene/object.h"

namespace pf {
class Component;
class FieldInfo;
class Scene;
class SceneObject;
}  // namespace pf

namespace app {

class Inspector {
public:
    // A window event; true when the inspector takes it (the pointer over it, typing in it).
    bool OnEvent(const SDL_Event& e);
    // Before each frame: F12 of the frame before toggles the inspector; holds the game's time while
    // paused, lets one frame through a step.
    void BeforeFrame(pf::Scene& scene);
    // Inside the ImGui frame; frameSeconds is the last frame's unscaled length.
    void Draw(pf::Scene& scene, float frameSeconds);

private:
    void Pick(pf::Vector2 at);
    void DrawTree(pf::SceneObject& o);
    void DrawSelected(pf::SceneObject& o);
    void DrawField(pf::Component& c, const pf::FieldInfo& field);

    bool open_ = false;
    bool paused_ = false;
    bool step_ = false;
    float heldScale_ = 1;                // the game's time scale while paused
    pf::Ref<pf::SceneObject> selected_;  // empty once the object is gone
    std::string editError_;
};

}  // namespace app
