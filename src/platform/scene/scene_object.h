// A scene object: name, tag, layer, own active flag, a transform and its components.
//
// Transforms are local position, rotation and scale relative to the parent; world values are
// composed up the parent chain on demand (trees are shallow). An object is active in the
// scene when it and all its ancestors are active; activation runs the creation hooks of
// components that have not run them yet, deactivation disables them and stops the timed
// routines of every component below.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"

namespace pf {

class Scene;

enum class Space { Self, World };

class SceneObject final : public Object {
public:
    ~SceneObject() override;

    Scene& GetScene() const { return *scene_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int Layer() const { return layer_; }
    void SetLayer(int layer);

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool IsTemplate() const { return isTemplate_; }
    bool IsDestroyed() const { return destroyRequested_; }
    void Destroy();  // deferred to the end of the frame

    // Hierarchy.
    SceneObject* Parent() const { return parent_; }
    const std::vector<SceneObject*>& Children() const { return children_; }
    int ChildCount() const { return int(children_.size()); }
    SceneObject* Child(int index) const { return children_[size_t(index)]; }
    // Keeps the world pose when keepWorld is set, else keeps the local values.
    void SetParent(SceneObject* parent, bool keepWorld = true);
    // A descendant by a path of names ("Body/Head"), "Name#1" for the second of equal names.
    // With an index, each list of children is searched by name in constant time.
    SceneObject* Find(std::string_view path, class NameIndex* index = nullptr) const;
    bool IsChildOf(const SceneObject& ancestor) const;  // itself counts
    SceneObject& Root();

    // Transform, local.
    Vector3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 p) { localPosition_ = p; }
    Quaternion LocalRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion q) {
        localRotation_ = q;
        NoteTurnAndScale();
    }
    Vector3 LocalEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }
    Vector3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vector3 s) {
        localScale_ = s;
        NoteTurnAndScale();
    }
    // Transform, world.
    Vector3 Position() const;
    void SetPosition(Vector3 p);
    Quaternion Rotation() const;
    void SetRotation(Quaternion q);
    Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    Vector3 LossyScale() const;
    void SetPositionAndRotation(Vector3 p, Quaternion q);
    Vector3 Forward() const { return Rotation() * Vector3::Forward(); }
    Vector3 Right() const { return Rotation() * Vector3::Right(); }
    Vector3 Up() const { return Rotation() * Vector3::Up(); }
    void SetForward(Vector3 forward) { SetRotation(Quaternion::LookRotation(forward)); }
    void LookAt(Vector3 target, Vector3 up = Vector3::Up());
    void Rotate(Vector3 eulerDegrees, Space space = Space::Self);
    void Translate(Vector3 offset, Space space = Space::Self);
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return Rotation() * local; }
    // The map of local values to the parent's space, and of this object's space to the world
    // (the parent's map after the local one). Code that maps many points or walks a chain
    // reads a map once instead of composing the parent chain for each point; its results may
    // differ from TransformPoint's in the last bits, which rotates and scales level by level.
    Affine LocalMap() const { return Affine::TRS(localPosition_, localRotation_, localScale_); }
    Affine LocalToWorld() const;

    // Components.
    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    Component* AddComponent(const TypeInfo& type);  // scene loading
    template <class T>
    T* GetComponent() const;
    template <class T>
    void GetComponents(std::vector<T*>& out) const;
    // Depth first from this object; inactive objects only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;  // this object first, then up the chain
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
    // The hooks (HookBits) that some component on this object overrides: a physics event
    // whose hook no component here has needs no look at the components.
    uint32_t HookMask() const { return hookMask_; }

    // Calls the operation of that name on every component whose type describes it (among
    // several of that name, the one that takes the argument); no error when none does.
    void SendMessage(std::string_view operation, const CallArg& arg = {});

private:
    friend class Scene;
    friend class SceneLoader;  // marks template trees
    SceneObject(Scene& scene, std::string name);
    Component* Attach(std::unique_ptr<Component> component, const TypeInfo& type);
    void UpdateActiveInHierarchy(bool parentActive);
    template <class Fn>
    void ForEachInSubtree(Fn&& fn, bool includeInactive) const;

    // What the transform walks, the activation checks and the physics syncs read of every
    // object every step comes first, within the object's first two cache lines: in a crowd
    // the objects do not stay in the cache from one pass to the next.
    Vector3 localPosition_;
    int layer_ = 0;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::One();
    uint32_t hookMask_ = 0;  // of its components' types
    SceneObject* parent_ = nullptr;
    // No turn and a unit scale, noted at every change of either: most objects that only
    // hold others (a pool's holder, a group) have neither, and the transform walks then
    // add the offset alone without comparing seven numbers at every step up.
    bool plain_ = true;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool isTemplate_ = false;  // a template's objects never become active
    bool isRoot_ = false;      // listed in the scene's roots (detached trees are not)
    bool destroyRequested_ = false;
    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    size_t sceneIndex_ = 0;  // position in the scene's object table
    void AddHooks(const TypeInfo& type) { hookMask_ |= type.HookMask(); }
    void NoteTurnAndScale();
    bool UnderPlainHolders() const;
    void RecountHooks();
};

// The object of that name in the list; "Name#n" is the n-th later one of equal names.
SceneObject* FindByName(const std::vector<SceneObject*>& list, std::string_view name);

// FindByName for many look-ups in lists that do not change meanwhile (the links of a scene
// file): each list is indexed by name on its first look-up.
class NameIndex {
public:
    SceneObject* Find(const std::vector<SceneObject*>& list, std::string_view name);

private:
    using ByName = std::unordered_map<std::string_view, std::vector<SceneObject*>>;
    std::unordered_map<const std::vector<SceneObject*>*, ByName> lists_;
};

// The paths of Scene::PathOf for many objects of a scene that does not change meanwhile
// (dumps, summaries): each list of siblings is numbered once, when the first of them is asked
// for, so the cost is linear in the objects asked for and their siblings.
class ScenePaths {
public:
    explicit ScenePaths(const Scene& scene) : scene_(scene) {}
    const std::string& Of(const SceneObject& object);

private:
    void NumberSiblings(const SceneObject& object, const std::string& prefix);

    const Scene& scene_;
    std::unordered_map<const SceneObject*, std::string> paths_;
};

// World maps and rotations of objects read one after another, as a chain is read from its
// root down: an object whose parent was the one read before extends that one's map and
// rotation by its local values instead of composing its whole parent chain again, so reading
// a chain costs one step per object instead of one per object and ancestor. The results are
// those of LocalToWorld and Rotation.
class TransformWalk {
public:
    struct World {
        Affine map;
        Quaternion rotation;
    };
    const World& Read(const SceneObject& o);

private:
    const SceneObject* last_ = nullptr;
    World world_;
};

template <class T, class... Args>
T* SceneObject::AddComponent(Args&&... args) {
    return static_cast<T*>(Attach(std::make_unique<T>(std::forward<Args>(args)...), TypeOf<T>()));
}

template <class T>
T* SceneObject::GetComponent() const {
    for (const auto& c : components_) {
        if (c->destroyRequested_) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

template <class T>
void SceneObject::GetComponents(std::vector<T*>& out) const {
    for (const auto& c : components_) {
        if (c->destroyRequested_) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
}

template <class Fn>
void SceneObject::ForEachInSubtree(Fn&& fn, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    if (!fn(*this)) return;
    for (SceneObject* c : children_) c->ForEachInSubtree(fn, includeInactive);
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    T* found = nullptr;
    ForEachInSubtree(
        [&](const SceneObject& o) {
            if (!found) found = o.GetComponent<T>();
            return found == nullptr;
        },
        includeInactive);
    return found;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    ForEachInSubtree(
        [&](const SceneObject& o) {
            o.GetComponents<T>(out);
            return true;
        },
        includeInactive);
    return out;
}

template <class T>
T* SceneObject::GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_) {
        if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}

}  // namespace pf
