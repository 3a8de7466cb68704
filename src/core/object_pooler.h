// The object pooler: ready-made scene objects handed out by a string tag, so that nothing
// is created while the game runs. Objects go back to their pool by being deactivated.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

enum class StartingTime { Awake = 0, Start = 1 };  // Awake: on the pooler's creation
PF_ENUM(StartingTime, {"Awake", 0}, {"Start", 1})
enum class ParentType { Auto = 0, Manual = 1 };  // Auto: a new holder object per pool
PF_ENUM(ParentType, {"Auto", 0}, {"Manual", 1})
enum class Expansion { Expand = 0, None = 1 };  // Expand: extra copies on demand
PF_ENUM(Expansion, {"Expand", 0}, {"None", 1})

// One pool as the level designer configures it in the pooler's list.
struct Pool {
    std::string tag;
    pf::Ref<pf::SceneObject> Template;  // a record without one is never filled
    int size = 0;                       // copies made when the pool is filled
    pf::Ref<pf::SceneObject> Parent;    // replaced by a new holder when parentType is Auto
    StartingTime StartT = StartingTime::Start;
    ParentType parentType = ParentType::Manual;
    Expansion expansion = Expansion::None;
    int PoolIndex = 0;  // position of this record in ObjectPooler::Pools, set when filled

    static void Describe(pf::Describer<Pool>& d);
};

// A first-in-first-out ring of handles. Taking the front and appending it again reuses the
// same storage, so a hand-out allocates only when the pool grows.
class PoolQueue {
public:
    int poolIndex = -1;  // the record it was filled from, so a hand-out needs no second look-up

    bool Empty() const { return count_ == 0; }
    size_t Size() const { return count_; }
    // The entry at `i` from the front (0 = next to be handed out).
    const pf::Ref<pf::SceneObject>& At(size_t i) const { return ring_[Wrap(head_ + i)]; }
    void PushBack(pf::Ref<pf::SceneObject> object);
    pf::Ref<pf::SceneObject> PopFront();

private:
    // Indices stay below twice the ring size, so wrapping needs no division.
    size_t Wrap(size_t i) const { return i >= ring_.size() ? i - ring_.size() : i; }

    std::vector<pf::Ref<pf::SceneObject>> ring_;
    size_t head_ = 0;
    size_t count_ = 0;
};

// Tags are looked up by string_view without building a string.
struct TagHash {
    using is_transparent = void;
    size_t operator()(std::string_view tag) const { return std::hash<std::string_view>{}(tag); }
};
template <class V>
using TagMap = std::unordered_map<std::string, V, TagHash, std::equal_to<>>;

class ObjectPooler : public pf::Component {
public:
    static inline pf::Ref<ObjectPooler> Instance;

    std::vector<Pool> Pools;           // other components may append records on their own creation
    TagMap<PoolQueue> poolDictionary;  // one queue per filled pool
    TagMap<int> poolDictionaryindex;   // the PoolIndex of each filled pool

    // Hand-outs: the object, activated and placed in world space, or null when no pool has
    // the tag (logged) or the pool has nothing left to hand out (logged).
    pf::SceneObject* Instantiat(std::string_view tag, pf::Vector3 Position);
    pf::SceneObject* Instantiat(std::string_view tag, pf::Vector3 Position,
                                pf::Quaternion Rotation);
    pf::SceneObject* Instantiat(std::string_view tag, pf::Vector3 Position,
                                pf::SceneObject* Parent);
    pf::SceneObject* Instantiat(std::string_view tag, pf::SceneObject* Parent);
    pf::SceneObject* Instantiat(std::string_view tag, pf::Vector3 Position, pf::Quaternion Rotation,
                                pf::SceneObject* Parent);
    // Standing as Place stands (its world position and rotation), under the pooler: for
    // callback lists that leave a copy of something where it was (a fallen enemy's body).
    // Nothing without a place.
    pf::SceneObject* InstantiatLike(std::string_view tag, pf::SceneObject* Place);
    // For objects that must never be taken from their user (a living enemy): a fixed pool
    // hands out the first free object in queue order, moving the busy ones before it to the
    // back, and null (logged) when every object is busy; a growing pool grows as usual.
    pf::SceneObject* InstantiatFree(std::string_view tag, pf::Vector3 Position);
    // For objects on a screen-space canvas: placed at the main camera's screen point of the
    // world position, rotation and parent unchanged. An unknown tag returns null silently.
    pf::SceneObject* InstantiatUI(std::string_view tag, pf::Vector3 Position);

    // Fills one pool. A record that is not in Pools is appended to it first, so that a pool
    // that grows can always find its record again.
    void AddElement(Pool& pool);
    // One inactive copy of the pool's template, its name suffixed with `i`; null when there is
    // no template or the scene refuses the copy (see Scene::Instantiate).
    pf::SceneObject* InstantiatGo(const Pool& pool, int i);
    // Fills the pools marked StartingTime::Start, one per frame, in list order.
    pf::Routine InstantiatAfter();

    void OnCreate() override;
    void OnFirstFrame() override;

    static void Describe(pf::Describer<ObjectPooler>& d);

private:
    void Fill(size_t index);
    // The object a request uses, already back at the end of the queue's order rules, or
    // null (logged) when the pool has nothing to hand out.
    pf::SceneObject* Take(std::string_view tag, PoolQueue& queue);
};
