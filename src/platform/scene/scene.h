// The scene: owns every scene object of one loaded scene file, the frame clock, the routine
// schedulers, the services (physics, navigation, tweens...) and the random generator, and
// runs the frame in a fixed order:
//   1. input snapshot (the input feed);
//   2. physics steps while the accumulated time covers one, at most kMaxPhysicsSteps a frame
//      (the time beyond them is dropped, logged once): physics-step hooks, the world's step
//      and its events (services), routines waiting for the physics step;
//   3. first-frame hooks of components new since the last frame, then every-frame hooks,
//      then services that run after them (navigation);
//   4. timed routines (next frame, seconds, conditions), due asynchronous routines, tweens;
//   5. after-every-frame hooks;
//   6. drawing (window mode), end-of-frame routines, deferred destruction.
// Destruction requested during a frame happens at its end; a scene reload requested during a
// frame happens after it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/base/input.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

namespace pf {

class Random;

struct FrameClock {
    float deltaTime = 0;           // seconds, scaled; the physics step inside physics hooks
    float unscaledDeltaTime = 0;   // seconds
    float fixedDeltaTime = 0.02f;  // seconds, the physics step
    float timeScale = 1;
    float maximumDeltaTime = 1.0f / 3.0f;  // seconds; longer frames are cut to this
    double time = 0;                       // seconds since start, scaled
    double unscaledTime = 0;               // seconds since start
    double fixedTime = 0;                  // seconds of physics steps run
    int frameCount = 0;
    double physicsLag = 0;  // scaled time not yet covered by physics steps
    // Wall seconds the last frame's physics steps took: a measure for designers' tools, which
    // nothing in the game may read (it differs from run to run).
    double physicsWallSeconds = 0;
};

// A service the scene runs at fixed points of the frame (physics world, navigation, tweens,
// audio clocks). Created on first use with Scene::Service<T>().
class SceneService {
public:
    virtual ~SceneService() = default;
    virtual void OnSceneLoaded() {}                // after a load's creation hooks
    virtual void StepPhysics(float /*step*/) {}    // after the physics-step hooks
    virtual void AfterPhysicsStep() {}             // events of the step, before routines
    virtual void AfterFrameHooks(float /*dt*/) {}  // after the every-frame hooks
    virtual void AfterRoutines(float /*dt*/) {}    // tweens
    virtual void EndOfFrame() {}                   // before deferred destruction
    virtual void OnObjectDestroyed(SceneObject& /*object*/) {}
};

// Feeds the input snapshot at the start of a frame (the input script, the window).
using InputFeed = std::function<void(Input& input, double unscaledTime)>;

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene whose frame or load is running; game code reaches time, random numbers and
    // look-ups through it.
    static Scene* Current();
    void MakeCurrent();

    // Loading (scene_loader.cpp). A failed load leaves the scene empty and returns false
    // with one message naming the file and the JSON path.
    bool LoadFile(const std::string& path, std::string* error);
    bool LoadJson(const std::string& text, const std::string& fileName, std::string* error);
    // Whether LoadFile would load the file, with its message when not: the file loads into a
    // scene of its own that is torn down before any hook runs; the current scene stays current.
    static bool CheckFile(const std::string& path, std::string* error);
    const std::string& SourceFile() const { return sourceFile_; }
    // The scene file's "physics.gravity" (m/s²), for the physics world.
    Vector3 Gravity() const { return gravity_; }
    // The scene file's "physics.ignoreLayerCollisions": pairs of layers that never meet.
    const std::vector<std::pair<int, int>>& IgnoredLayerCollisions() const {
        return ignoredLayers_;
    }
    // Tears everything down and loads the source file again, after the current frame.
    void RequestReload() { reloadRequested_ = true; }

    // Objects.
    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
    // Copies a tree with its components, links inside it remapped to the copy; the copy's
    // creation hooks run at once when it is active. Null, with a log line, when copying would
    // never end: `original` holds a tree whose copy is being created (a creation hook asking,
    // directly or through other copies, for a copy of its own tree), or copies made by
    // creation hooks already nest kMaxNestedCopies deep.
    static constexpr size_t kMaxNestedCopies = 32;
    SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr);
    SceneObject* Instantiate(const SceneObject& original, Vector3 position, Quaternion rotation,
                             SceneObject* parent = nullptr);
    void Destroy(SceneObject* object);
    void Destroy(Component* component);
    const std::vector<SceneObject*>& Roots() const { return roots_; }
    size_t ObjectCount() const { return objects_.size(); }
    SceneObject* Find(std::string_view path) const;  // "Level/Gun1", "Gun#1"
    SceneObject* FindTemplate(std::string_view name) const;
    const std::vector<SceneObject*>& Templates() const { return templates_; }
    SceneObject* FindWithTag(std::string_view tag) const;  // first active, hierarchy order
    std::vector<SceneObject*> FindAllWithTag(std::string_view tag) const;
    // The same into a list the caller keeps, so a search repeated every frame reuses its room.
    void FindAllWithTag(std::string_view tag, std::vector<SceneObject*>* out) const;
    template <class T>
    std::vector<T*> FindComponents(bool includeInactive = false) const;
    // The path of names from the root, with "#n" for repeated sibling names. For the paths
    // of many objects, ScenePaths takes time linear in their number.
    std::string PathOf(const SceneObject& object) const;

    // The frame. A frame runs at most kMaxPhysicsSteps physics steps, so that a tiny step
    // cannot stall it; with the default step a frame of the longest length needs 17.
    static constexpr int kMaxPhysicsSteps = 100;
    void Frame(float unscaledDeltaTime);
    FrameClock& Clock() { return clock_; }
    const FrameClock& Clock() const { return clock_; }
    void SetInputFeed(InputFeed feed) { inputFeed_ = std::move(feed); }
    void SetDrawHook(std::function<void()> draw) { drawHook_ = std::move(draw); }
    RoutineScheduler& Routines() { return routines_; }
    AsyncScheduler& Asyncs() { return asyncs_; }
    Random& Rng() { return *random_; }
    void Seed(uint64_t seed);
    uint64_t SeedValue() const { return seed_; }

    template <class T>
    T& Service();
    template <class T>
    T* FindService() const;

    // Ends every object, routine and service. The destructor calls it.
    void Teardown();

private:
    friend class SceneObject;
    friend class Component;
    friend class SceneLoader;
    struct HookList {
        std::vector<Component*> items;
        size_t holes = 0;
    };
    enum ListId { kFrameList, kLateList, kPhysicsList };

    SceneObject* NewObject(std::string name);  // detached until attached
    void AttachRoot(SceneObject* object);
    void DetachFromParent(SceneObject* object);
    SceneObject* CopyTree(const SceneObject& original, class RemapTable& table);
    SceneObject* CopyDetached(const SceneObject& original);  // copy with inner links remapped
    bool RefusesCopy(const SceneObject& original) const;
    // Runs the creation hooks of a new copy, marked as in progress meanwhile.
    void ActivateCopy(const SceneObject& original, SceneObject& copy, bool parentActive);
    void ActivateComponents(SceneObject& object);  // creation and enable hooks
    void DeactivateComponents(SceneObject& object);
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);
    void Register(Component& c);
    void Unregister(Component& c);
    void RunPendingActivation(SceneObject& object);
    void RunFirstFrames();
    template <void (Component::*Hook)()>
    void RunList(ListId id);
    void Compact(ListId id);
    void PhysicsSteps();
    void DropPhysicsLag(double step);
    void DestroyPending();
    void DestroyNow(SceneObject* object);
    void DestroyComponentNow(Component* c);
    void DeleteTree(SceneObject* object);
    SceneObject* FindRecursive(const std::vector<SceneObject*>& list, std::string_view path,
                               NameIndex* index = nullptr) const;
    template <class Fn>
    void Walk(Fn&& fn, bool includeInactive) const;
    // By index: a service may be created while the others run (a first tween, say), which
    // moves the list.
    template <class Fn>
    void ForEachService(Fn&& fn) {
        for (size_t i = 0; i < services_.size(); ++i) fn(*services_[i].second);
    }

    std::vector<std::unique_ptr<SceneObject>> objects_;  // every object, templates included
    std::vector<SceneObject*> roots_;
    std::vector<SceneObject*> templates_;
    HookList lists_[3];
    std::vector<Ref<Component>> pendingFirst_, firstBatch_;
    std::vector<Ref<SceneObject>> pendingDestroy_;
    std::vector<Ref<Component>> pendingComponentDestroy_;
    std::vector<std::pair<const SceneObject*, const SceneObject*>> copying_;  // original, copy
    std::vector<std::pair<std::type_index, std::unique_ptr<SceneService>>> services_;
    FrameClock clock_;
    RoutineScheduler routines_;
    AsyncScheduler asyncs_;
    std::unique_ptr<Random> random_;
    uint64_t seed_ = 1;
    InputFeed inputFeed_;
    std::function<void()> drawHook_;
    std::string sourceFile_;
    Vector3 gravity_{0, -9.81f, 0};                   // set by every load
    std::vector<std::pair<int, int>> ignoredLayers_;  // set by every load
    int suspendHooks_ = 0;                            // while loading: flags change, hooks wait
    bool reloadRequested_ = false;
    bool physicsDropLogged_ = false;  // the time beyond kMaxPhysicsSteps was dropped
    bool tearingDown_ = false;
};

template <class T>
T& Scene::Service() {
    if (T* s = FindService<T>()) return *s;
    auto owned = std::make_unique<T>(*this);
    T* raw = owned.get();
    services_.emplace_back(std::type_index(typeid(T)), std::move(owned));
    return *raw;
}

template <class T>
T* Scene::FindService() const {
    for (const auto& [type, service] : services_) {
        if (type == std::type_index(typeid(T))) return static_cast<T*>(service.get());
    }
    return nullptr;
}

template <class Fn>
void Scene::Walk(Fn&& fn, bool includeInactive) const {
    for (SceneObject* r : roots_) {
        r->ForEachInSubtree(
            [&](const SceneObject& o) {
                fn(const_cast<SceneObject&>(o));
                return true;
            },
            includeInactive);
    }
}

template <class T>
std::vector<T*> Scene::FindComponents(bool includeInactive) const {
    std::vector<T*> out;
    Walk([&](SceneObject& o) { o.GetComponents<T>(out); }, includeInactive);
    return out;
}

// Time of the current scene, for game code.
namespace Time {
float DeltaTime();
float UnscaledDeltaTime();
float FixedDeltaTime();
double TimeSinceStart();
double UnscaledTimeSinceStart();
float TimeScale();
void SetTimeScale(float scale);
int FrameCount();
}  // namespace Time

// The current scene's random generator.
Random& Rng();

}  // namespace pf
