// The scene's lifecycle and frame.
//
// Per-hook lists hold only components whose type overrides that hook. A component joins the
// lists after its first-frame hook and leaves them when disabled; leaving writes a hole that
// a pass skips, and the list is compacted after a pass once holes make up an eighth of it,
// so lists keep their order and iteration never sees a moved element. Compacting renumbers
// every component after the first hole, which touches the memory of each of them: in a
// crowd where a few leave every frame, doing it every frame would cost more than the pass. Creation
// hooks run while an object becomes active in the scene; while a scene file loads they wait
// (suspendHooks_) until every object exists and every link resolves.
#include "platform/scene/scene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/scene/remap.h"

namespace pf {

// Non-owning. MakeCurrent sets it and the destructor clears it, but only when no other scene has
// taken over since. The Time functions and Rng() dereference it without a null test, so game code
// may call them only while a scene is current.
static Scene* gCurrent = nullptr;

// The generator starts from 1, the same value as seed_'s default, so a scene that was never seeded
// gets the same sequence again when Teardown reseeds it.
Scene::Scene() : random_(std::make_unique<Random>(1)) { MakeCurrent(); }

Scene::~Scene() {
    Teardown();
    // The log stamps lines with the current scene's clock; it must not read a freed one.
    if (gCurrent == this) {
        gCurrent = nullptr;
        SetLogClock(nullptr);
    }
}

Scene* Scene::Current() { return gCurrent; }

void Scene::MakeCurrent() {
    gCurrent = this;
    AsyncScheduler::SetCurrent(&asyncs_);
    // The log keeps a pointer into clock_, so the clock must stay a member that is overwritten in
    // place, as Teardown and a reload do.
    SetLogClock(&clock_.time);
}

void Scene::Seed(uint64_t seed) {
    // Kept so that Teardown can restart the generator: a reloaded scene draws the same sequence as
    // the first load.
    seed_ = seed;
    random_->Seed(seed);
}

// ---------------------------------------------------------------------------------------
// Objects

SceneObject* Scene::NewObject(std::string name) {
    auto owned = std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name)));
    SceneObject* o = owned.get();
    // sceneIndex_ must equal the object's position in objects_; DeleteTree relies on it to remove
    // an object without a search.
    o->sceneIndex_ = objects_.size();
    objects_.push_back(std::move(owned));
    return o;
}

void Scene::AttachRoot(SceneObject* o) {
    o->isRoot_ = true;
    roots_.push_back(o);
    // A root has no parent that could be inactive, so its own flag alone decides.
    o->UpdateActiveInHierarchy(true);
}

void Scene::DetachFromParent(SceneObject* o) {
    if (!o->parent_ && o->isTemplate_) std::erase(templates_, o);
    // An object that is neither a child nor a root also selects roots_ here, and the test below
    // then leaves that list alone. Erasing, rather than swapping with the last entry, keeps the
    // siblings in hierarchy order.
    auto& list = o->parent_ ? o->parent_->children_ : roots_;
    if (o->parent_ || o->isRoot_) {
        auto it = std::find(list.begin(), list.end(), o);
        if (it != list.end()) list.erase(it);
    }
    o->isRoot_ = false;
    o->parent_ = nullptr;
}

SceneObject* Scene::CreateObject(std::string name, SceneObject* parent) {
    SceneObject* o = NewObject(std::move(name));
    if (parent) {
        o->SetParent(parent, false);
    } else {
        AttachRoot(o);
    }
    return o;
}

// Builds the copy without running a hook or linking it to a parent outside the tree. Each original
// and its copy go into the table as a pair, which CopyDetached needs to redirect links once the
// whole tree exists. Components and children already marked for destruction are left out.
SceneObject* Scene::CopyTree(const SceneObject& src, RemapTable& table) {
    SceneObject* dst = NewObject(src.name_);
    table.Add(&src, dst);
    dst->tag_ = src.tag_;
    dst->layer_ = src.layer_;
    dst->activeSelf_ = src.activeSelf_;
    dst->localPosition_ = src.localPosition_;
    dst->localRotation_ = src.localRotation_;
    dst->localScale_ = src.localScale_;
    dst->plain_ = src.plain_;
    for (const auto& c : src.components_) {
        if (c->destroyRequested_) continue;
        if (!c->Type().IsComponent()) {
            Log("Copy of " + src.name_ + ": " + c->Type().Name() +
                " has no default constructor and is left out");
            continue;
        }
        auto copy = c->Type().Create();
        for (const auto& f : c->Type().Fields()) f->Copy(copy.get(), c.get());
        // Only the enabled flag is carried over. created_ and live_ are not copied, since they
        // record which hooks have run on the original, and the copy has its own still to run.
        copy->enabled_ = c->enabled_;
        copy->owner_ = dst;
        copy->type_ = &c->Type();
        table.Add(c.get(), copy.get());
        dst->components_.push_back(std::move(copy));
        dst->AddHooks(c->Type());
    }
    for (SceneObject* child : src.children_) {
        if (child->destroyRequested_) continue;
        SceneObject* c = CopyTree(*child, table);
        c->parent_ = dst;
        dst->children_.push_back(c);
    }
    return dst;
}

SceneObject* Scene::Instantiate(const SceneObject& original, SceneObject* parent) {
    // Without a pose a root copy takes the original's world pose, a child copy its local
    // pose under the new parent.
    if (!parent) return Instantiate(original, original.Position(), original.Rotation());
    if (RefusesCopy(original)) return nullptr;
    SceneObject* copy = CopyDetached(original);
    // Linked by hand so that nothing activates yet: hooks must not run before ActivateCopy has
    // recorded the copy in copying_.
    copy->parent_ = parent;
    parent->children_.push_back(copy);
    ActivateCopy(original, *copy, parent->activeInHierarchy_);
    return copy;
}

SceneObject* Scene::Instantiate(const SceneObject& original, Vector3 position, Quaternion rotation,
                                SceneObject* parent) {
    if (RefusesCopy(original)) return nullptr;
    SceneObject* copy = CopyDetached(original);
    if (parent) {
        copy->parent_ = parent;
        parent->children_.push_back(copy);
    } else {
        copy->isRoot_ = true;
        roots_.push_back(copy);
    }
    // The pose is set after linking, because a world pose depends on the parent, and before
    // activation, so that creation hooks already see the final place.
    copy->SetPosition(position);
    copy->SetRotation(rotation);
    ActivateCopy(original, *copy, parent ? parent->activeInHierarchy_ : true);
    return copy;
}

// copying_ is a stack of the copies whose creation hooks are running now. If a creation hook in A
// asks for a copy of A, the first copy A' is activated with the pair (A, A') on the stack; its
// hook asks for A again, finds A there and gets null. Asking for A' or for a tree that contains
// either one is refused the same way.
bool Scene::RefusesCopy(const SceneObject& original) const {
    for (const auto& [from, copy] : copying_) {
        if (from->IsChildOf(original) || copy->IsChildOf(original)) {
            Log("Copy of " + original.name_ + " refused: it holds " + copy->name_ +
                ", whose creation asked for it, so copying would never end");
            return true;
        }
    }
    // Catches chains the test above cannot see, where each creation hook copies a tree not yet on
    // the stack. With 32 copies in progress, the 33rd is refused.
    if (copying_.size() >= kMaxNestedCopies) {
        Log("Copy of " + original.name_ + " refused: copies made on creation nest " +
            std::to_string(kMaxNestedCopies) + " deep already");
        return true;
    }
    return false;
}

void Scene::ActivateCopy(const SceneObject& original, SceneObject& copy, bool parentActive) {
    // Hooks run inside the call below, so nested copies push and pop their own entries before it
    // returns, and pop_back removes exactly this pair.
    copying_.emplace_back(&original, &copy);
    copy.UpdateActiveInHierarchy(parentActive);
    copying_.pop_back();
}

SceneObject* Scene::CopyDetached(const SceneObject& original) {
    RemapTable table;
    SceneObject* copy = CopyTree(original, table);
    // A second pass, because a field may link to an object that CopyTree reaches later than the
    // component holding the field. The table holds objects and components alike; only components
    // have fields to remap.
    table.ForEachCopy([&](Object* o) {
        if (auto* c = dynamic_cast<Component*>(o)) {
            for (const auto& f : c->Type().Fields()) f->Remap(c, table);
        }
    });
    return copy;
}

// Only marks and queues, so live components keep getting their hooks until DestroyPending runs.
// The mark makes repeated requests harmless. Marking the children too lets look-ups by tag skip
// them at once, and lets DestroyPending see which objects go with their parent.
void Scene::Destroy(SceneObject* o) {
    if (!o || o->destroyRequested_) return;
    o->destroyRequested_ = true;
    for (SceneObject* c : o->children_) Destroy(c);
    pendingDestroy_.push_back(o);
}

void Scene::Destroy(Component* c) {
    if (!c || c->destroyRequested_) return;
    c->destroyRequested_ = true;
    pendingComponentDestroy_.push_back(c);
}

SceneObject* Scene::FindRecursive(const std::vector<SceneObject*>& list, std::string_view path,
                                  NameIndex* index) const {
    // For "Level/Gun1" the slash is at 5: "Level" is looked up in the list and "Gun1" below the
    // object found. Without a slash substr takes the whole path and the match is the result. Only
    // one object is followed per name; if the rest is not below it, no sibling is tried.
    size_t slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    SceneObject* head = index ? index->Find(list, name) : FindByName(list, name);
    if (!head || slash == std::string_view::npos) return head;
    return head->Find(path.substr(slash + 1), index);
}

SceneObject* Scene::Find(std::string_view path) const { return FindRecursive(roots_, path); }

SceneObject* Scene::FindTemplate(std::string_view name) const {
    return FindRecursive(templates_, name);
}

SceneObject* Scene::FindWithTag(std::string_view tag) const {
    SceneObject* found = nullptr;
    for (SceneObject* r : roots_) {
        r->ForEachInSubtree(
            [&](const SceneObject& o) {
                // The test of found keeps the first match in hierarchy order, even if the walk
                // calls this again after a match.
                if (!found && o.tag_ == tag && !o.destroyRequested_) {
                    found = const_cast<SceneObject*>(&o);
                }
                return found == nullptr;
            },
            false);
        if (found) break;
    }
    return found;
}

std::vector<SceneObject*> Scene::FindAllWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    FindAllWithTag(tag, &out);
    return out;
}

void Scene::FindAllWithTag(std::string_view tag, std::vector<SceneObject*>* out) const {
    out->clear();
    Walk(
        [&](SceneObject& o) {
            if (o.tag_ == tag && !o.destroyRequested_) out->push_back(&o);
        },
        false);
}

std::string Scene::PathOf(const SceneObject& object) const { return ScenePaths(*this).Of(object); }

// ---------------------------------------------------------------------------------------
// Component lifecycle

void Scene::ActivateComponents(SceneObject& o) {
    // Objects skipped here are caught up by RunPendingActivation, which must therefore run once
    // the count is back to zero.
    if (suspendHooks_ > 0) return;
    // Index loop: a creation hook may add components to its own object.
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.destroyRequested_ || !o.activeInHierarchy_) continue;
        if (!c.created_) {
            // Set before the hook, so that a hook which switches its own object off and on does
            // not run a second time.
            c.created_ = true;
            c.OnCreate();
        }
        // Everything is tested again because OnCreate may have disabled the component, deactivated
        // the object or asked for destruction. It may also have enabled the component through
        // SetEnabled already, in which case live_ prevents a second OnEnable.
        if (c.enabled_ && !c.live_ && o.activeInHierarchy_ && !c.destroyRequested_) {
            EnableComponent(c);
        }
    }
}

void Scene::RunPendingActivation(SceneObject& root) {
    root.ForEachInSubtree(
        [&](const SceneObject& o) {
            ActivateComponents(const_cast<SceneObject&>(o));
            return true;
        },
        false);
}

void Scene::DeactivateComponents(SceneObject& o) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.live_) DisableComponent(c);
        // Routines stop for components that are not live too: disabling a component leaves its
        // routines running, while deactivating its object ends them.
        routines_.StopOwner(c.Key());
    }
}

void Scene::EnableComponent(Component& c) {
    // Flag and registration come before the hook, so that a component disabling itself inside
    // OnEnable is seen as live and is taken out of the lists again.
    c.live_ = true;
    Register(c);
    c.OnEnable();
}

void Scene::DisableComponent(Component& c) {
    c.live_ = false;
    Unregister(c);
    c.OnDisable();
}

// A component joins in two stages. Until its first-frame hook has run it only waits in
// pendingFirst_, and RunFirstFrames calls this again afterwards to fill the hook lists.
// pendingFirstFrame_ keeps a component that is switched off and on meanwhile from being queued
// twice.
void Scene::Register(Component& c) {
    if (!c.firstFrameDone_) {
        if (!c.pendingFirstFrame_) {
            c.pendingFirstFrame_ = true;
            pendingFirst_.push_back(&c);
        }
        return;
    }
    const uint32_t mask = c.Type().HookMask();
    // The order must match ListId, since the index serves both as the bit's place and as the list:
    // frame, late, physics.
    const uint32_t bits[3] = {kHookFrame, kHookLateFrame, kHookPhysicsStep};
    for (int id = 0; id < 3; ++id) {
        if ((mask & bits[id]) && c.listSlot_[id] < 0) {
            c.listSlot_[id] = int32_t(lists_[id].items.size());
            lists_[id].items.push_back(&c);
        }
    }
}

// The stored slot makes this a direct write with no search. A slot of -1 means not listed, so
// calling it again does nothing; the destruction code relies on that.
void Scene::Unregister(Component& c) {
    for (int id = 0; id < 3; ++id) {
        if (c.listSlot_[id] >= 0) {
            lists_[id].items[size_t(c.listSlot_[id])] = nullptr;
            ++lists_[id].holes;
            c.listSlot_[id] = -1;
        }
    }
}

void Scene::Compact(ListId id) {
    HookList& list = lists_[id];
    // With 80 entries, 9 holes give 72, less than 80, and the list stays as it is; 10 holes give
    // 80 and it is compacted.
    if (list.holes == 0 || list.holes * 8 < list.items.size()) return;
    size_t out = 0;
    for (Component* c : list.items) {
        if (!c) continue;
        // The slot must follow the move, or a later Unregister would blank another component's
        // entry. Writing in place works because out never gets ahead of the element being read.
        c->listSlot_[id] = int32_t(out);
        list.items[out++] = c;
    }
    list.items.resize(out);
    list.holes = 0;
}

// Goes by index and reads the size anew each time, since a hook may enable components and so
// append to this list and move its storage. Entries appended during the pass still run in it.
// Compacting waits until the loop is over, because it would shift entries under the index.
template <void (Component::*Hook)()>
void Scene::RunList(ListId id) {
    auto& items = lists_[id].items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (Component* c = items[i]) (c->*Hook)();
    }
    Compact(id);
}

void Scene::RunFirstFrames() {
    // Swapping gives a stable batch: components enabled by a first-frame hook land in
    // pendingFirst_ and wait for the next frame. The two vectors trade storage, so their room is
    // reused.
    firstBatch_.swap(pendingFirst_);
    for (const Ref<Component>& ref : firstBatch_) {
        Component* c = ref.Get();
        if (!c) continue;
        // Cleared before the live test, so a component that was disabled while waiting can be
        // queued again when it is next enabled.
        c->pendingFirstFrame_ = false;
        if (!c->live_ || c->firstFrameDone_) continue;
        c->firstFrameDone_ = true;
        c->OnFirstFrame();
        // Frame runs the every-frame list right after this, so the component gets its OnFrame in
        // the same frame. If the hook already caused a registration, the slot test in Register
        // prevents a double entry.
        if (c->live_) Register(*c);
    }
    firstBatch_.clear();
}

// ---------------------------------------------------------------------------------------
// The frame

void Scene::PhysicsSteps() {
    const double step = clock_.fixedDeltaTime;
    clock_.physicsLag += clock_.deltaTime;
    if (step <= 0) return;
    const float frameDelta = clock_.deltaTime;
    // A small tolerance keeps rounding from dropping a step that the frame times cover.
    for (int steps = 0; clock_.physicsLag + 1e-9 >= step; ++steps) {
        // Reached only while the lag still covers another step, so the full number of steps has
        // run before time is dropped.
        if (steps == kMaxPhysicsSteps) {
            DropPhysicsLag(step);
            break;
        }
        clock_.physicsLag -= step;
        // Physics hooks and services read the step as the delta time. The frame's own value is put
        // back before the waiting routines resume.
        clock_.deltaTime = float(step);
        RunList<&Component::OnPhysicsStep>(kPhysicsList);
        ForEachService([&](SceneService& s) { s.StepPhysics(float(step)); });
        ForEachService([&](SceneService& s) { s.AfterPhysicsStep(); });
        clock_.fixedTime += step;
        clock_.deltaTime = frameDelta;
        routines_.ResumePhysicsStep();
    }
}

// Physics that cannot keep up falls behind the game clock instead of stalling the frame.
void Scene::DropPhysicsLag(double step) {
    // Drops whole steps but keeps the fraction. With a step of 0.001 s and 0.2505 s due, 100 steps
    // leave 0.1505 s, of which about 0.0005 s is kept.
    clock_.physicsLag = std::fmod(clock_.physicsLag, step);
    if (physicsDropLogged_) return;
    physicsDropLogged_ = true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "Physics step %g s: a frame was due more than %d steps; the time beyond them "
                  "is dropped (logged once)",
                  step, kMaxPhysicsSteps);
    Log(text);
}

void Scene::Frame(float unscaledDeltaTime) {
    MakeCurrent();
    clock_.unscaledDeltaTime = unscaledDeltaTime;
    // The limit applies to real time, before scaling. A stall of 0.5 s at time scale 2 gives about
    // 0.333 * 2 = 0.667 s of game time, while unscaledTime advances by the full 0.5 s.
    clock_.deltaTime = std::min(unscaledDeltaTime, clock_.maximumDeltaTime) * clock_.timeScale;
    clock_.time += clock_.deltaTime;
    clock_.unscaledTime += unscaledDeltaTime;
    ++clock_.frameCount;
    routines_.BeginFrame(clock_.time, clock_.unscaledTime);
    // This scheduler counts in milliseconds of unscaled time, so a time scale of zero does not
    // hold it up.
    asyncs_.BeginFrame(clock_.unscaledTime * 1000.0);

    Input& input = Inputs();
    input.BeginFrame();
    if (inputFeed_) inputFeed_(input, clock_.unscaledTime);

    const auto physicsStart = std::chrono::steady_clock::now();
    PhysicsSteps();
    clock_.physicsWallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - physicsStart).count();

    RunFirstFrames();
    RunList<&Component::OnFrame>(kFrameList);
    ForEachService([&](SceneService& s) { s.AfterFrameHooks(clock_.deltaTime); });

    routines_.ResumeFrame(clock_.time, clock_.unscaledTime);
    asyncs_.Resume(clock_.unscaledTime * 1000.0);
    ForEachService([&](SceneService& s) { s.AfterRoutines(clock_.deltaTime); });

    RunList<&Component::OnLateFrame>(kLateList);

    if (drawHook_) drawHook_();
    routines_.ResumeEndOfFrame();
    ForEachService([&](SceneService& s) { s.EndOfFrame(); });
    DestroyPending();

    if (reloadRequested_) {
        // Cleared before loading, so that a request made by the new scene's hooks stands and is
        // served after the next frame.
        reloadRequested_ = false;
        // Time since start runs on across a reload, as input scripts count on it.
        std::string file = sourceFile_, error;
        // Saved whole because Teardown resets clock_. The physics lag is then zeroed, as it was
        // owed to the world just torn down.
        FrameClock clock = clock_;
        Teardown();
        clock.physicsLag = 0;
        clock_ = clock;
        if (!LoadFile(file, &error)) Log(error);
    }
}

// ---------------------------------------------------------------------------------------
// Destruction

void Scene::DestroyComponentNow(Component* c) {
    SceneObject& o = *c->owner_;
    if (c->live_) DisableComponent(*c);
    if (c->created_) c->OnDestroy();
    routines_.StopOwner(c->Key());
    Unregister(*c);
    // Searched for only now, because the hooks above may have added components and moved the list.
    // Erasing frees the component, so c must not be used after it; the owner was fetched
    // beforehand for the recount.
    auto it = std::find_if(o.components_.begin(), o.components_.end(),
                           [&](const auto& p) { return p.get() == c; });
    if (it != o.components_.end()) o.components_.erase(it);
    o.RecountHooks();
}

void Scene::DestroyNow(SceneObject* o) {
    // Disable the whole subtree first, then let every created component say goodbye.
    if (o->activeInHierarchy_) {
        o->activeSelf_ = false;
        o->UpdateActiveInHierarchy(false);
    }
    o->ForEachInSubtree(
        [&](const SceneObject& obj) {
            for (const auto& c : obj.components_) {
                if (c->created_) {
                    // Cleared before the hook so that OnDestroy runs once. The walk includes
                    // inactive objects, since the subtree has just been deactivated.
                    c->created_ = false;
                    c->OnDestroy();
                }
                routines_.StopOwner(c->Key());
            }
            ForEachService(
                [&](SceneService& s) { s.OnObjectDestroyed(const_cast<SceneObject&>(obj)); });
            return true;
        },
        true);
    // Unlinking comes before deletion, so that neither the parent nor the root list keeps a
    // pointer to freed memory.
    DetachFromParent(o);
    DeleteTree(o);
}

void Scene::DeleteTree(SceneObject* o) {
    // Children first; each removal from the table is a swap with the last entry.
    while (!o->children_.empty()) {
        SceneObject* child = o->children_.back();
        o->children_.pop_back();
        child->parent_ = nullptr;
        DeleteTree(child);
    }
    // The hook lists hold raw pointers, so no slot may outlive its component.
    for (auto& c : o->components_) Unregister(*c);
    size_t index = o->sceneIndex_;
    // With A, B, C, D and B going, the swap gives A, D, C, B; D's index becomes 1 and pop_back
    // frees B. For the last entry the swap changes nothing. The table's order therefore carries no
    // meaning.
    std::swap(objects_[index], objects_.back());
    objects_[index]->sceneIndex_ = index;
    objects_.pop_back();
}

void Scene::DestroyPending() {
    // Destroy hooks may request more destruction; keep going until nothing is left.
    while (!pendingComponentDestroy_.empty() || !pendingDestroy_.empty()) {
        // Moved into a local list, because destroy hooks may append to the member while this one
        // is walked. Entries are Refs, so one whose target has gone in the meantime gives null and
        // is skipped.
        auto components = std::move(pendingComponentDestroy_);
        pendingComponentDestroy_.clear();
        for (const auto& ref : components) {
            if (Component* c = ref.Get()) DestroyComponentNow(c);
        }
        auto objects = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (const auto& ref : objects) {
            SceneObject* o = ref.Get();
            // A child whose parent is also going is deleted with the parent.
            if (o && !(o->parent_ && o->parent_->destroyRequested_)) DestroyNow(o);
        }
    }
}

void Scene::Teardown() {
    // Stops a destroy hook that calls Teardown from starting it again halfway through.
    if (tearingDown_) return;
    tearingDown_ = true;
    // Destroy hooks reach time, random numbers and look-ups through the current scene, which may
    // be another one at this point.
    MakeCurrent();
    for (SceneObject* r : std::vector<SceneObject*>(roots_)) Destroy(r);
    // Runs the destroy hooks while services and routines still exist. Templates are not among the
    // roots, so they are freed with objects_ below and get no hooks.
    DestroyPending();
    routines_.StopAll();
    asyncs_.Teardown();
    services_.clear();
    templates_.clear();
    roots_.clear();
    objects_.clear();
    for (auto& l : lists_) {
        l.items.clear();
        l.holes = 0;
    }
    pendingFirst_.clear();
    clock_ = FrameClock();
    random_->Seed(seed_);
    tearingDown_ = false;
}

// ---------------------------------------------------------------------------------------
// Component members that need the scene

Component::~Component() = default;

Scene& Component::GetScene() const { return owner_->GetScene(); }

bool Component::IsActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->ActiveInHierarchy() && !destroyRequested_;
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Before creation only the flag changes; ActivateComponents reads it later. The same holds for
    // a created component on an inactive object, which is enabled when the object becomes active.
    if (!owner_ || !created_) return;
    Scene& scene = owner_->GetScene();
    if (enabled && owner_->ActiveInHierarchy() && !live_) {
        scene.EnableComponent(*this);
    } else if (!enabled && live_) {
        scene.DisableComponent(*this);
    }
}

RoutineHandle Component::StartRoutine(Routine routine) {
    // Only the object's state counts: a disabled component on an active object may start routines.
    // Key() ties the routine to this component, so that StopOwner can end it.
    if (!owner_->ActiveInHierarchy() || destroyRequested_) {
        Log("Routine not started: " + owner_->Name() + " is inactive");
        return {};
    }
    return owner_->GetScene().Routines().Start(std::move(routine), Key());
}

void Component::StopRoutine(const RoutineHandle& handle) {
    owner_->GetScene().Routines().Stop(handle);
}

void Component::StopAllRoutines() { owner_->GetScene().Routines().StopOwner(Key()); }

// ---------------------------------------------------------------------------------------
// Time and random numbers of the current scene

namespace Time {
float DeltaTime() { return Scene::Current()->Clock().deltaTime; }
float UnscaledDeltaTime() { return Scene::Current()->Clock().unscaledDeltaTime; }
float FixedDeltaTime() { return Scene::Current()->Clock().fixedDeltaTime; }
double TimeSinceStart() { return Scene::Current()->Clock().time; }
double UnscaledTimeSinceStart() { return Scene::Current()->Clock().unscaledTime; }
float TimeScale() { return Scene::Current()->Clock().timeScale; }
// Negative scales become zero, which stops scaled time while unscaled time runs on. The current
// delta time stays as it is; Frame applies the scale when it next computes one.
void SetTimeScale(float scale) { Scene::Current()->Clock().timeScale = std::max(0.0f, scale); }
int FrameCount() { return Scene::Current()->Clock().frameCount; }
}  // namespace Time

Random& Rng() { return Scene::Current()->Rng(); }

}  // namespace pf
