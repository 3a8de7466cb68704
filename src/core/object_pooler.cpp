// The object pooler keeps, per tag, a ring of copies made before play and hands out the
// one at the front, moving it to the back. A hand-out is one map look-up and two ring
// operations on storage that stays in place, so it allocates nothing unless the pool grows.
//
// Guarantees beyond the plain queue: a tag is registered once (a second record with it is
// logged and skipped at run time, and rejected when a scene file is loaded); a destroyed
// copy is never handed out (a growing pool replaces it, a fixed one drops it and moves on);
// a pool with nothing left to hand out returns null with a log line. A request that must not
// take an object over (InstantiatFree) looks past busy objects of a fixed pool instead.
//
// Filling a pool copies its template, and every pooler in the copy fills its own pools as it
// is created. A template that holds the pooler filling it, or a chain of pool templates that
// comes back to one being copied, would copy without end: a scene file with one does not
// load, and at run time such a record is logged and left unfilled.
#include "core/object_pooler.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/log.h"
#include "platform/render/camera.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_loader.h"

namespace {

pf::SceneObject* Alive(const pf::Ref<pf::SceneObject>& ref) {
    pf::SceneObject* o = ref.Get();
    return o && !o->IsDestroyed() ? o : nullptr;
}

// Tags are unique within a pooler: a scene file that repeats one does not load.
void CheckPoolTags(pf::Scene& scene, pf::LoadContext& ctx) {
    for (const ObjectPooler* pooler : scene.FindComponents<ObjectPooler>(true)) {
        std::unordered_map<std::string_view, size_t> first;
        for (size_t i = 0; i < pooler->Pools.size(); ++i) {
            auto [at, added] = first.emplace(pooler->Pools[i].tag, i);
            if (added) continue;
            pf::PathScope component(ctx, pf::LoadPathOf(ctx, *pooler));
            pf::PathScope field(ctx, ".Pools[" + std::to_string(i) + "].tag");
            ctx.Fail("duplicate pool tag " + pf::Quoted(pooler->Pools[i].tag) +
                     " (first at Pools[" + std::to_string(at->second) + "])");
        }
    }
}

// Copying a pool's template fills the pools of every pooler in the copy, and so on, depth
// first. The walk follows the templates that copying would take, to the one at which it
// would start over, or until the copies nest deeper than the scene allows.
struct CopyWalk {
    std::vector<const pf::SceneObject*> chain;        // templates being copied
    std::unordered_set<const pf::SceneObject*> done;  // templates whose copying ends
    const pf::SceneObject* endless = nullptr;         // where it would start over
    bool tooDeep = false;

    // False when copying `t` for a pool of `pooler` would not end (or nest too deep).
    bool Ends(const ObjectPooler& pooler, const pf::SceneObject* t) {
        if (!t || done.contains(t)) return true;
        if (pooler.Owner().IsChildOf(*t) ||
            std::find(chain.begin(), chain.end(), t) != chain.end()) {
            endless = t;
            return false;
        }
        if (chain.size() >= pf::Scene::kMaxNestedCopies) {
            tooDeep = true;
            return false;
        }
        chain.push_back(t);
        for (const ObjectPooler* inner : t->GetComponentsInChildren<ObjectPooler>(true)) {
            for (const Pool& pool : inner->Pools) {
                if (!Ends(*inner, pool.Template.Get())) return false;
            }
        }
        chain.pop_back();
        done.insert(t);
        return true;
    }
};

void CheckPoolCopiesEnd(pf::Scene& scene, pf::LoadContext& ctx) {
    CopyWalk walk;
    for (const ObjectPooler* pooler : scene.FindComponents<ObjectPooler>(true)) {
        for (size_t i = 0; i < pooler->Pools.size(); ++i) {
            if (walk.Ends(*pooler, pooler->Pools[i].Template.Get())) continue;
            pf::PathScope component(ctx, pf::LoadPathOf(ctx, *pooler));
            pf::PathScope field(ctx, ".Pools[" + std::to_string(i) + "].Template");
            if (walk.tooDeep) {
                ctx.Fail("filling this pool copies pool templates inside one another more than " +
                         std::to_string(pf::Scene::kMaxNestedCopies) + " deep");
            }
            ctx.Fail("filling this pool would never end: copies of " +
                     pf::Quoted(pf::DumpContext(scene).LinkTo(walk.endless)) +
                     " hold a pooler that fills a pool from it again");
        }
    }
}

[[maybe_unused]] const bool kPoolTagCheck = (pf::AddLoadCheck(CheckPoolTags), true);
[[maybe_unused]] const bool kPoolCopyCheck = (pf::AddLoadCheck(CheckPoolCopiesEnd), true);

}  // namespace

void Pool::Describe(pf::Describer<Pool>& d) {
    d.PF_FIELD(tag)
        .PF_FIELD(Template)
        .PF_FIELD(size)
        .PF_FIELD(Parent)
        .PF_FIELD(StartT)
        .PF_FIELD(parentType)
        .PF_FIELD(expansion)
        .PF_FIELD(PoolIndex);
}

void PoolQueue::PushBack(pf::Ref<pf::SceneObject> object) {
    if (count_ == ring_.size()) {
        std::vector<pf::Ref<pf::SceneObject>> grown;
        grown.reserve(ring_.empty() ? 4 : ring_.size() * 2);
        for (size_t i = 0; i < count_; ++i) grown.push_back(At(i));
        grown.resize(grown.capacity());
        ring_ = std::move(grown);
        head_ = 0;
    }
    ring_[Wrap(head_ + count_)] = object;
    ++count_;
}

pf::Ref<pf::SceneObject> PoolQueue::PopFront() {
    pf::Ref<pf::SceneObject> front = ring_[head_];
    ring_[head_].Reset();
    head_ = Wrap(head_ + 1);
    --count_;
    return front;
}

// ---------------------------------------------------------------------------------------
// Filling

void ObjectPooler::OnCreate() {
    Instance = this;
    poolDictionary.clear();
    poolDictionaryindex.clear();
    for (size_t i = 0; i < Pools.size(); ++i) {
        if (Pools[i].StartT == StartingTime::Awake && Pools[i].Template) Fill(i);
    }
}

void ObjectPooler::OnFirstFrame() { StartRoutine(InstantiatAfter()); }

pf::Routine ObjectPooler::InstantiatAfter() {
    // By index: records appended meanwhile are filled in their turn.
    for (size_t i = 0; i < Pools.size(); ++i) {
        if (Pools[i].StartT != StartingTime::Start) continue;
        if (Pools[i].Template) Fill(i);
        co_await pf::WaitSeconds{0.001f};
    }
}

void ObjectPooler::AddElement(Pool& pool) {
    const Pool* first = Pools.data();
    if (&pool >= first && &pool < first + Pools.size()) {
        Fill(size_t(&pool - first));
        return;
    }
    Pools.push_back(pool);
    Fill(Pools.size() - 1);
}

// Works by index: copying a template runs creation hooks, which may append to Pools.
void ObjectPooler::Fill(size_t index) {
    const std::string tag = Pools[index].tag;
    if (poolDictionary.contains(tag)) {
        pf::Log("Pool " + tag + " is registered already; record Pools[" + std::to_string(index) +
                "] skipped");
        return;
    }
    if (const pf::SceneObject* t = Pools[index].Template.Get(); t && Owner().IsChildOf(*t)) {
        pf::Log("Pool " + tag +
                ": its template holds this pooler, so filling it would never "
                "end; record Pools[" +
                std::to_string(index) + "] skipped");
        return;
    }
    const int size = Pools[index].size;
    if (Pools[index].parentType == ParentType::Auto) {
        Pools[index].Parent =
            GetScene().CreateObject(tag + " Holder [" + std::to_string(size) + "]");
    }
    Pools[index].PoolIndex = int(index);
    PoolQueue queue;
    queue.poolIndex = int(index);
    for (int i = 0; i < size; ++i) {
        pf::SceneObject* copy = InstantiatGo(Pools[index], i);
        if (!copy) break;  // the scene refused the copy (logged)
        queue.PushBack(copy);
    }
    poolDictionary.emplace(tag, std::move(queue));
    poolDictionaryindex.emplace(tag, int(index));
}

pf::SceneObject* ObjectPooler::InstantiatGo(const Pool& pool, int i) {
    pf::SceneObject* original = pool.Template.Get();
    if (!original) return nullptr;
    pf::SceneObject* parent = pool.Parent.Get();
    pf::SceneObject* copy = GetScene().Instantiate(*original, parent);
    if (!copy) return nullptr;
    copy->SetName(copy->Name() + std::to_string(i));
    if (!parent) copy->SetParent(&Owner());
    copy->SetActive(false);
    return copy;
}

// ---------------------------------------------------------------------------------------
// Hand-outs

pf::SceneObject* ObjectPooler::Take(std::string_view tag, PoolQueue& queue) {
    for (;;) {
        if (queue.Empty()) {
            pf::Log("Pool " + std::string(tag) + " has no object to hand out");
            return nullptr;
        }
        pf::SceneObject* front = Alive(queue.PopFront());
        if (front && !front->ActiveInHierarchy()) return front;
        const Pool* record =
            size_t(queue.poolIndex) < Pools.size() ? &Pools[size_t(queue.poolIndex)] : nullptr;
        if (record && record->expansion == Expansion::Expand && record->Template) {
            pf::SceneObject* copy = InstantiatGo(*record, 0);
            if (copy) queue.PushBack(copy);
            return copy;
        }
        if (front) return front;  // in use: taken over and re-placed
        // A destroyed copy of a fixed pool leaves the queue for good; try the next one.
    }
}

pf::SceneObject* ObjectPooler::Instantiat(std::string_view tag, pf::Vector3 Position,
                                          pf::Quaternion Rotation, pf::SceneObject* Parent) {
    auto it = poolDictionary.find(tag);
    if (it == poolDictionary.end()) {
        pf::Log("Pool With tage " + std::string(tag) + " doen't exist");
        return nullptr;
    }
    // References into the map survive a rehash if a hook below registers another pool.
    PoolQueue& queue = it->second;
    pf::SceneObject* o = Take(tag, queue);
    if (!o) return nullptr;
    o->SetActive(true);
    o->SetPositionAndRotation(Position, Rotation);
    o->SetParent(Parent);
    queue.PushBack(o);
    return o;
}

pf::SceneObject* ObjectPooler::Instantiat(std::string_view tag, pf::Vector3 Position) {
    return Instantiat(tag, Position, pf::Quaternion::Identity(), &Owner());
}

pf::SceneObject* ObjectPooler::Instantiat(std::string_view tag, pf::Vector3 Position,
                                          pf::Quaternion Rotation) {
    return Instantiat(tag, Position, Rotation, &Owner());
}

pf::SceneObject* ObjectPooler::Instantiat(std::string_view tag, pf::Vector3 Position,
                                          pf::SceneObject* Parent) {
    return Instantiat(tag, Position, pf::Quaternion::Identity(), Parent);
}

pf::SceneObject* ObjectPooler::Instantiat(std::string_view tag, pf::SceneObject* Parent) {
    return Instantiat(tag, pf::Vector3(), pf::Quaternion::Identity(), Parent);
}

pf::SceneObject* ObjectPooler::InstantiatLike(std::string_view tag, pf::SceneObject* Place) {
    return Place ? Instantiat(tag, Place->Position(), Place->Rotation()) : nullptr;
}

pf::SceneObject* ObjectPooler::InstantiatFree(std::string_view tag, pf::Vector3 Position) {
    auto it = poolDictionary.find(tag);
    if (it == poolDictionary.end()) return Instantiat(tag, Position);  // logs the missing pool
    PoolQueue& queue = it->second;
    const size_t index = size_t(queue.poolIndex);
    if (index < Pools.size() && Pools[index].expansion == Expansion::Expand) {
        return Instantiat(tag, Position);
    }
    for (size_t n = queue.Size(); n > 0; --n) {
        const pf::SceneObject* front = Alive(queue.At(0));
        if (front && !front->ActiveInHierarchy()) return Instantiat(tag, Position);
        queue.PushBack(queue.PopFront());
    }
    pf::Log("Pool " + std::string(tag) + " has no free object to hand out");
    return nullptr;
}

pf::SceneObject* ObjectPooler::InstantiatUI(std::string_view tag, pf::Vector3 Position) {
    auto it = poolDictionary.find(tag);
    if (it == poolDictionary.end()) return nullptr;
    const pf::Camera* camera = pf::Camera::Main();
    if (!camera) {
        pf::Log("No main camera: " + std::string(tag) + " not placed on screen");
        return nullptr;
    }
    PoolQueue& queue = it->second;
    pf::SceneObject* o = Take(tag, queue);
    if (!o) return nullptr;
    o->SetActive(true);
    const pf::Vector3 screen = camera->WorldToScreenPoint(Position);
    o->SetPosition({screen.x, screen.y, 0});
    queue.PushBack(o);
    return o;
}

void ObjectPooler::Describe(pf::Describer<ObjectPooler>& d) {
    using At = pf::SceneObject* (ObjectPooler::*)(std::string_view, pf::Vector3);
    using Turned =
        pf::SceneObject* (ObjectPooler::*)(std::string_view, pf::Vector3, pf::Quaternion);
    using AtUnder =
        pf::SceneObject* (ObjectPooler::*)(std::string_view, pf::Vector3, pf::SceneObject*);
    using Under = pf::SceneObject* (ObjectPooler::*)(std::string_view, pf::SceneObject*);
    using TurnedUnder = pf::SceneObject* (ObjectPooler::*)(std::string_view, pf::Vector3,
                                                           pf::Quaternion, pf::SceneObject*);
    d.PF_FIELD(Pools)
        .Op("Instantiat", static_cast<At>(&ObjectPooler::Instantiat))
        .Op("Instantiat", static_cast<Turned>(&ObjectPooler::Instantiat))
        .Op("Instantiat", static_cast<AtUnder>(&ObjectPooler::Instantiat))
        .Op("Instantiat", static_cast<Under>(&ObjectPooler::Instantiat))
        .Op("Instantiat", static_cast<TurnedUnder>(&ObjectPooler::Instantiat))
        .Op("InstantiatUI", &ObjectPooler::InstantiatUI)
        .Op("InstantiatLike", &ObjectPooler::InstantiatLike)
        .Static("Instance", &ObjectPooler::Instance);
}

PF_REGISTER(ObjectPooler);
