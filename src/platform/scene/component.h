// The base of everything attached to a scene object.
//
// The scene calls the hooks below; a component overrides the ones it needs, and the scene
// keeps per-hook lists of only the components whose type overrides a hook (found at compile
// time), so an object without an every-frame hook costs nothing per frame.
#pragma once

#include <cstdint>

#include "platform/scene/object.h"
#include "platform/scene/type_info.h"

namespace pf {

class Scene;
class SceneObject;
class Collider;
class Routine;
class RoutineHandle;
struct Collision;

enum HookBits : uint32_t {
    kHookFirstFrame = 1u << 0,
    kHookFrame = 1u << 1,
    kHookLateFrame = 1u << 2,
    kHookPhysicsStep = 1u << 3,
    // One bit per physics event, in the order of PhysicsEventKind, so an event reaches only
    // the types that override its own hook (a stay every step costs nothing to the others).
    kHookTriggerEnter = 1u << 4,
    kHookTriggerStay = 1u << 5,
    kHookTriggerExit = 1u << 6,
    kHookContactBegin = 1u << 7,
    kHookContactStay = 1u << 8,
    kHookContactEnd = 1u << 9,
};
constexpr int kFirstEventHookBit = 4;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    SceneObject& Owner() const { return *owner_; }
    Scene& GetScene() const;
    const TypeInfo& Type() const { return *type_; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and on an object that is active in the scene.
    bool IsActiveAndEnabled() const;
    // A component the scene has destroyed or is about to destroy at the end of the frame.
    bool IsDestroyed() const { return destroyRequested_; }

    // Timed routines owned by this component; stopped when its object is deactivated or
    // destroyed, not when the component is disabled.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    template <class T>
    T* GetComponent() const;

    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnFirstFrame() {}
    virtual void OnFrame() {}
    virtual void OnLateFrame() {}
    virtual void OnPhysicsStep() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnContactBegin(const Collision& /*collision*/) {}
    virtual void OnContactStay(const Collision& /*collision*/) {}
    virtual void OnContactEnd(const Collision& /*collision*/) {}

private:
    friend class Scene;
    friend class SceneObject;
    SceneObject* owner_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;  // OnCreate ran
    bool live_ = false;     // OnEnable ran and OnDisable has not since
    bool firstFrameDone_ = false;
    bool pendingFirstFrame_ = false;
    bool destroyRequested_ = false;
    int32_t listSlot_[3] = {-1, -1, -1};  // index in the scene's frame, late-frame, physics lists
};

// Which hooks T overrides: a hook T does not override has Component's member type. The
// physics service hands each trigger and contact event only to types that override its hook.
template <class T>
constexpr uint32_t HookMaskOf() {
    using Hook = void (Component::*)();
    uint32_t mask = 0;
    if constexpr (!std::is_same_v<decltype(&T::OnFirstFrame), Hook>) mask |= kHookFirstFrame;
    if constexpr (!std::is_same_v<decltype(&T::OnFrame), Hook>) mask |= kHookFrame;
    if constexpr (!std::is_same_v<decltype(&T::OnLateFrame), Hook>) mask |= kHookLateFrame;
    if constexpr (!std::is_same_v<decltype(&T::OnPhysicsStep), Hook>) mask |= kHookPhysicsStep;
    using TriggerHook = void (Component::*)(Collider&);
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter), TriggerHook>)
        mask |= kHookTriggerEnter;
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerStay), TriggerHook>)
        mask |= kHookTriggerStay;
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerExit), TriggerHook>)
        mask |= kHookTriggerExit;
    using ContactHook = void (Component::*)(const Collision&);
    if constexpr (!std::is_same_v<decltype(&T::OnContactBegin), ContactHook>)
        mask |= kHookContactBegin;
    if constexpr (!std::is_same_v<decltype(&T::OnContactStay), ContactHook>)
        mask |= kHookContactStay;
    if constexpr (!std::is_same_v<decltype(&T::OnContactEnd), ContactHook>) mask |= kHookContactEnd;
    return mask;
}

}  // namespace pf
