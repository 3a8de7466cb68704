// The inspector is an ImGui window drawn after the game's widgets. F12 reaches the game's
// input snapshot like any key (the game has no use for it), so the window, an input script
// and a replayed record all toggle the inspector the same way. Pausing holds the game's
// time scale at 0 (unscaled time, and so the window's --seconds, goes on); a step lets one
// frame run at the held scale. Field values are read from their descriptions every frame, so
// what the game changes shows at once.
#include "app/window/debug_overlay.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <cstdio>

#include "app/field_editing.h"
#include "platform/base/input.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/scene/component.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/type_info.h"

namespace app {
namespace {

using Json = nlohmann::json;

constexpr size_t kTextRoom = 256;      // bytes a string field edits in place
constexpr float kPickDistance = 1000;  // world units a click in the view reaches
constexpr float kFontScale = 0.55f;    // of the game's label font, so the tree fits the window

bool IsMouse(const SDL_Event& e) {
    return e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
           e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEWHEEL;
}

bool IsNumberList(const Json& j) {
    if (!j.is_array() || j.empty() || j.size() > 4) return false;
    for (const Json& v : j) {
        if (!v.is_number()) return false;
    }
    return true;
}

bool LooksLikeColour(const pf::FieldInfo& field, const Json& j) {
    const std::string& name = field.Name();
    return j.size() == 4 && (name.find("olor") != std::string::npos);
}

// Draws an editor for the value by its JSON kind; true with the new value when edited.
bool EditValue(const char* label, bool colour, Json& value) {
    if (value.is_boolean()) {
        bool b = value.get<bool>();
        if (!ImGui::Checkbox(label, &b)) return false;
        value = b;
    } else if (value.is_number_integer()) {
        int i = value.get<int>();
        if (!ImGui::InputInt(label, &i)) return false;
        value = i;
    } else if (value.is_number()) {
        float f = value.get<float>();
        if (!ImGui::DragFloat(label, &f, 0.05f)) return false;
        value = f;
    } else if (value.is_string()) {
        char text[kTextRoom];
        std::snprintf(text, sizeof text, "%s", value.get<std::string>().c_str());
        if (!ImGui::InputText(label, text, sizeof text, ImGuiInputTextFlags_EnterReturnsTrue))
            return false;
        value = std::string(text);
    } else if (IsNumberList(value)) {
        float v[4] = {};
        for (size_t i = 0; i < value.size(); ++i) v[i] = value[i].get<float>();
        const int n = int(value.size());
        const bool edited = colour ? ImGui::ColorEdit4(label, v)
                                   : ImGui::DragScalarN(label, ImGuiDataType_Float, v, n, 0.05f);
        if (!edited) return false;
        for (int i = 0; i < n; ++i) value[size_t(i)] = v[i];
    } else {
        ImGui::TextDisabled("%s  %s", label, value.dump().c_str());
        return false;
    }
    return true;
}

}  // namespace

bool Inspector::OnEvent(const SDL_Event& e) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    if (!open_ || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F12)) return false;
    const ImGuiIO& io = ImGui::GetIO();
    if (IsMouse(e)) return io.WantCaptureMouse;
    return (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && io.WantCaptureKeyboard;
}

// The nearest collider (triggers included) under the pointer picks its object.
void Inspector::Pick(pf::Vector2 at) {
    const pf::Camera* camera = pf::Camera::Main();
    if (!camera) return;
    const pf::Ray ray = camera->ScreenPointToRay(at);
    pf::RayHit hit;
    if (pf::Physics::Raycast(ray.origin, ray.direction, kPickDistance, &hit, pf::kAllLayers,
                             true)) {
        selected_ = &hit.collider->Owner();
    }
}

void Inspector::BeforeFrame(pf::Scene& scene) {
    const pf::Input& input = pf::Inputs();
    if (input.GetKeyDown(pf::KeyCode::F12)) open_ = !open_;
    if (open_ && input.PointerDown()) Pick(input.PointerPosition());
    float& scale = scene.Clock().timeScale;
    if (!paused_) return;
    if (scale > 0) heldScale_ = scale;
    scale = step_ ? heldScale_ : 0;
    step_ = false;
}

void Inspector::DrawTree(pf::SceneObject& o) {
    ImGui::PushID(&o);
    bool active = o.ActiveSelf();
    if (ImGui::Checkbox("##active", &active)) o.SetActive(active);
    ImGui::SameLine();
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow;
    if (o.Children().empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (selected_.Get() == &o) flags |= ImGuiTreeNodeFlags_Selected;
    const bool expanded = ImGui::TreeNodeEx(o.Name().c_str(), flags);
    if (ImGui::IsItemClicked()) selected_ = &o;
    if (expanded) {
        for (pf::SceneObject* child : o.Children()) DrawTree(*child);
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void Inspector::DrawField(pf::Component& c, const pf::FieldInfo& field) {
    Json value = ReadField(c, field);
    if (EditValue(field.Name().c_str(), LooksLikeColour(field, value), value)) {
        editError_.clear();
        WriteField(c, field, value, &editError_);
    }
}

void Inspector::DrawSelected(pf::SceneObject& o) {
    ImGui::Text("%s", o.Name().c_str());
    for (const auto& c : o.Components()) {
        ImGui::PushID(c.get());
        if (ImGui::CollapsingHeader(c->Type().Name().c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
            for (const auto& field : c->Type().Fields()) DrawField(*c, *field);
        }
        ImGui::PopID();
    }
}

void Inspector::Draw(pf::Scene& scene, float frameSeconds) {
    if (!open_) return;
    ImGui::SetNextWindowPos({10, 40}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({420, 600}, ImGuiCond_FirstUseEver);
    ImGui::Begin("Inspector (F12)");
    ImGui::SetWindowFontScale(kFontScale);
    const pf::FrameClock& clock = scene.Clock();
    ImGui::Text("frame %.1f ms  physics %.1f ms", frameSeconds * 1000.0f,
                clock.physicsWallSeconds * 1000.0);
    ImGui::Text("time %.2f s   objects %zu", clock.time, scene.ObjectCount());
    if (ImGui::Checkbox("pause", &paused_) && !paused_) scene.Clock().timeScale = heldScale_;
    ImGui::SameLine();
    if (ImGui::Button("step") && paused_) step_ = true;
    if (!editError_.empty()) ImGui::TextColored({1, 0.4f, 0.4f, 1}, "%s", editError_.c_str());
    if (ImGui::BeginChild("tree", {0, 220}, true)) {
        for (pf::SceneObject* root : scene.Roots()) DrawTree(*root);
    }
    ImGui::EndChild();
    if (pf::SceneObject* o = selected_.Get()) DrawSelected(*o);
    ImGui::End();
}

}  // namespace app
