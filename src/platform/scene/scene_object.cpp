// Scene object transforms, hierarchy and activation.
//
// World transforms compose each ancestor's translate-rotate-scale on demand; setting a world
// value inverts the parent chain. Activation changes propagate down the subtree, and the
// scene runs the component hooks for every object whose active-in-scene state changed.
#include "platform/scene/scene_object.h"

#include <algorithm>
#include <charconv>

#include "platform/base/log.h"
#include "platform/scene/scene.h"

namespace pf {

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

void SceneObject::SetLayer(int layer) { layer_ = std::clamp(layer, 0, 31); }

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    UpdateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : isRoot_);
}

void SceneObject::UpdateActiveInHierarchy(bool parentActive) {
    bool now = parentActive && activeSelf_ && !isTemplate_;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    if (now) {
        scene_->ActivateComponents(*this);
    } else {
        scene_->DeactivateComponents(*this);
    }
    // A hook above may have re-parented or toggled this object; follow its current state.
    for (size_t i = 0; i < children_.size(); ++i) {
        children_[i]->UpdateActiveInHierarchy(activeInHierarchy_);
    }
}

void SceneObject::Destroy() { scene_->Destroy(this); }

void SceneObject::SetParent(SceneObject* parent, bool keepWorld) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(*this)) {
        Log("SetParent: " + name_ + " cannot become a child of its own descendant");
        return;
    }
    Vector3 worldPos = Position();
    Quaternion worldRot = Rotation();
    Vector3 worldScale = LossyScale();
    bool inScene = Root().isRoot_;
    scene_->DetachFromParent(this);
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(this);
    } else if (inScene) {
        isRoot_ = true;
        scene_->roots_.push_back(this);
    }
    if (keepWorld) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vector3 ps = parent ? parent->LossyScale() : Vector3::One();
        SetLocalScale({ps.x != 0 ? worldScale.x / ps.x : 0, ps.y != 0 ? worldScale.y / ps.y : 0,
                       ps.z != 0 ? worldScale.z / ps.z : 0});
    }
    UpdateActiveInHierarchy(parent ? parent->activeInHierarchy_ : isRoot_);
}

// Splits "Name#n" into the name and n; a name without a number after its last '#' is
// taken whole. False when n is too large to name any sibling.
static bool SplitOrdinal(std::string_view* name, size_t* wanted) {
    *wanted = 0;
    const size_t hash = name->rfind('#');
    if (hash == std::string_view::npos) return true;
    const std::string_view digits = name->substr(hash + 1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return true;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), *wanted);
    *name = name->substr(0, hash);
    return error == std::errc();
}

SceneObject* FindByName(const std::vector<SceneObject*>& list, std::string_view name) {
    size_t wanted = 0;
    if (!SplitOrdinal(&name, &wanted)) return nullptr;
    for (SceneObject* o : list) {
        if (o->Name() == name && wanted-- == 0) return o;
    }
    return nullptr;
}

SceneObject* NameIndex::Find(const std::vector<SceneObject*>& list, std::string_view name) {
    // A short list is searched faster than it is indexed.
    if (list.size() < 16) return FindByName(list, name);
    size_t wanted = 0;
    if (!SplitOrdinal(&name, &wanted)) return nullptr;
    auto [at, added] = lists_.try_emplace(&list);
    if (added) {
        for (SceneObject* o : list) at->second[o->Name()].push_back(o);
    }
    auto same = at->second.find(name);
    if (same == at->second.end() || wanted >= same->second.size()) return nullptr;
    return same->second[wanted];
}

SceneObject* SceneObject::Find(std::string_view path, NameIndex* index) const {
    const SceneObject* at = this;
    while (!path.empty() && at) {
        size_t slash = path.find('/');
        std::string_view head = path.substr(0, slash);
        if (head == ".") {
            // stays
        } else if (head == "..") {
            at = at->parent_;
        } else {
            at = index ? index->Find(at->children_, head) : FindByName(at->children_, head);
        }
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(at);
}

const std::string& ScenePaths::Of(const SceneObject& object) {
    if (auto it = paths_.find(&object); it != paths_.end()) return it->second;
    // Ancestors first, iteratively: a chain made at run time may be deep.
    std::vector<const SceneObject*> chain;
    for (const SceneObject* o = &object; o && !paths_.contains(o); o = o->Parent()) {
        chain.push_back(o);
    }
    for (size_t i = chain.size(); i-- > 0;) {
        const SceneObject* parent = chain[i]->Parent();
        NumberSiblings(*chain[i], parent ? paths_[parent] + "/" : std::string());
    }
    return paths_[&object];
}

// Paths for the object and all its siblings, the second and later of a name as "Name#n".
void ScenePaths::NumberSiblings(const SceneObject& object, const std::string& prefix) {
    const SceneObject* parent = object.Parent();
    const auto& siblings =
        parent ? parent->Children() : (object.IsTemplate() ? scene_.Templates() : scene_.Roots());
    std::unordered_map<std::string_view, int> seen;
    for (const SceneObject* s : siblings) {
        const int same = seen[s->Name()]++;
        paths_[s] = prefix + s->Name() + (same == 0 ? "" : "#" + std::to_string(same));
    }
    paths_.try_emplace(&object, prefix + object.Name());  // not in its list: detached
}

bool SceneObject::IsChildOf(const SceneObject& ancestor) const {
    for (const SceneObject* o = this; o; o = o->parent_) {
        if (o == &ancestor) return true;
    }
    return false;
}

SceneObject& SceneObject::Root() {
    SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return *o;
}

// Objects that only hold others (a pool's holder, a group) keep no turn and no scale: their
// part of a world pose is a plain offset, and the shortcuts below give the same bits as the
// full products would.
static bool IsIdentity(const Quaternion& q) { return q.w == 1 && q.x == 0 && q.y == 0 && q.z == 0; }
static bool IsUnit(Vector3 s) { return s.x == 1 && s.y == 1 && s.z == 1; }

void SceneObject::NoteTurnAndScale() { plain_ = IsIdentity(localRotation_) && IsUnit(localScale_); }

// Up the parent chain in a loop: the world pose of every collider and body is read this way
// each physics step.
Vector3 SceneObject::TransformPoint(Vector3 local) const {
    Vector3 p = local;
    for (const SceneObject* o = this; o; o = o->parent_) {
        if (!o->plain_) {
            if (!IsUnit(o->localScale_)) p = Scale(o->localScale_, p);
            if (!IsIdentity(o->localRotation_)) p = o->localRotation_ * p;
        }
        p += o->localPosition_;
    }
    return p;
}

static Vector3 SafeDivide(Vector3 v, Vector3 s) {
    return {s.x != 0 ? v.x / s.x : 0, s.y != 0 ? v.y / s.y : 0, s.z != 0 ? v.z / s.z : 0};
}

Vector3 SceneObject::InverseTransformPoint(Vector3 world) const {
    Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
    p -= localPosition_;
    if (plain_) return p;
    if (!IsIdentity(localRotation_)) p = localRotation_.Inverse() * p;
    return IsUnit(localScale_) ? p : SafeDivide(p, localScale_);
}

Vector3 SceneObject::Position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void SceneObject::SetPosition(Vector3 p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
}

// Under holders that neither turn nor scale, an object's own turn and scale are its world
// ones, as the products would give them.
bool SceneObject::UnderPlainHolders() const {
    const SceneObject* o = parent_;
    while (o && o->plain_) o = o->parent_;
    return !o;
}

Quaternion SceneObject::Rotation() const {
    if (UnderPlainHolders()) return localRotation_;
    const Quaternion above = parent_->Rotation();
    return IsIdentity(above) ? localRotation_ : above * localRotation_;
}

void SceneObject::SetRotation(Quaternion q) {
    if (parent_) {
        const Quaternion above = parent_->Rotation();
        if (!IsIdentity(above)) q = above.Inverse() * q;
    }
    SetLocalRotation(q.Normalized());
}

Vector3 SceneObject::LossyScale() const {
    if (UnderPlainHolders()) return localScale_;
    const Vector3 above = parent_->LossyScale();
    return IsUnit(above) ? localScale_ : Scale(above, localScale_);
}

Affine SceneObject::LocalToWorld() const {
    return (parent_ ? parent_->LocalToWorld() : Affine{}) * LocalMap();
}

void SceneObject::SetPositionAndRotation(Vector3 p, Quaternion q) {
    SetPosition(p);
    SetRotation(q);
}

void SceneObject::LookAt(Vector3 target, Vector3 up) {
    Vector3 dir = target - Position();
    if (dir.SqrLength() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(dir, up));
}

void SceneObject::Rotate(Vector3 eulerDegrees, Space space) {
    Quaternion delta = Quaternion::Euler(eulerDegrees);
    if (space == Space::Self) {
        SetLocalRotation((localRotation_ * delta).Normalized());
    } else {
        Quaternion world = Rotation();
        SetRotation(delta * world);
    }
}

void SceneObject::Translate(Vector3 offset, Space space) {
    SetPosition(Position() + (space == Space::Self ? TransformDirection(offset) : offset));
}

const TransformWalk::World& TransformWalk::Read(const SceneObject& o) {
    if (last_ && o.Parent() == last_) {
        world_ = {world_.map * o.LocalMap(), world_.rotation * o.LocalRotation()};
    } else {
        world_ = {o.LocalToWorld(), o.Rotation()};
    }
    last_ = &o;
    return world_;
}

Component* SceneObject::AddComponent(const TypeInfo& type) {
    if (!type.IsComponent()) return nullptr;
    return Attach(type.Create(), type);
}

Component* SceneObject::Attach(std::unique_ptr<Component> component, const TypeInfo& type) {
    Component* c = component.get();
    c->owner_ = this;
    c->type_ = &type;
    components_.push_back(std::move(component));
    AddHooks(type);
    if (activeInHierarchy_) scene_->ActivateComponents(*this);
    return c;
}

void SceneObject::RecountHooks() {
    hookMask_ = 0;
    for (const auto& c : components_) AddHooks(c->Type());
}

void SceneObject::SendMessage(std::string_view operation, const CallArg& arg) {
    std::span<const CallArg> args(&arg, std::holds_alternative<std::monostate>(arg) ? 0 : 1);
    // Index loop: a receiver may add components to this object.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyRequested_) continue;
        if (const OperationInfo* op = c->Type().FindOperation(operation, args)) op->Invoke(c, args);
    }
}

}  // namespace pf
