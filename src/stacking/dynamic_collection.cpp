// The carried stack. An accepted element is counted at once and flies, in a routine of its
// own, toward the follower just above the landed elements (the count of landed elements is
// read anew every frame, so every flight in progress aims at the same follower and they land
// in the order they arrive). Landed elements chase their followers every frame: one per
// follower in a column, or a grid of Ranging.x × Ranging.y per follower that turns with its
// heading and tilts as far as DynamicRotation says.
//
// Guarantees: CollectCount counts the flying and the landed elements and never grows past
// MaxStack or the follower count; the body allocates nothing (Bricks is reserved for every
// follower on the first frame); an element that leaves the stack is parented to the pool's
// object after a drop area took it; capacity pop-ups show at most once a second.
#include "stacking/dynamic_collection.h"

#include <algorithm>
#include <cmath>

#include "core/object_pooler.h"
#include "feedback/audio_system.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/motion/spring_chain.h"
#include "platform/motion/tween.h"
#include "platform/physics/physics.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "stacking/build_site.h"
#include "stacking/drop_area.h"
#include "stacking/stack_element.h"

namespace {

constexpr float kLandingDistance = 0.1f;  // units: a flight ends within this of its target
constexpr float kPitchStep = 0.05f;
constexpr float kPitchTop = 1.8f;
constexpr float kPitchRestart = 0.7f;
constexpr float kCommentSeconds = 1;
constexpr float kAfterCollectSeconds = 0.2f;
constexpr int kReactionVibrationMs = 10;

bool Matches(DropCondition condition, int state, int index) {
    switch (condition) {
        case DropCondition::EqualTo:
            return state == index;
        case DropCondition::MoreThan:
            return state > index;
        case DropCondition::LessThan:
            return state < index;
        default:
            return false;
    }
}

}  // namespace

void DynamicSettings::Describe(pf::Describer<DynamicSettings>& d) {
    d.PF_FIELD(MaxStack)
        .PF_FIELD(RotationOffset)
        .PF_FIELD(BodyFollowSpeed)
        .PF_FIELD(StackGap)
        .PF_FIELD(StackSpeed)
        .PF_FIELD(DropSpeed)
        .PF_FIELD(StackingAnimationMaxUp)
        .PF_FIELD(AdjustPositions)
        .PF_FIELD(Ranging)
        .PF_FIELD(RangingGap)
        .PF_FIELD(DynamicRotation)
        .PF_FIELD(DynamicTower)
        .PF_FIELD(SameState);
}

void DynamicReactions::Describe(pf::Describer<DynamicReactions>& d) {
    d.PF_FIELD(ApplayTime).PF_FIELD(FxName).PF_FIELD(SoundFxName).PF_FIELD(Vibreation);
}

void Debugging::Describe(pf::Describer<Debugging>& d) {
    d.PF_FIELD(_Debug).PF_FIELD(_Gismos).PF_FIELD(HideOnplay);
}

// ---------------------------------------------------------------------------------------
// DynamicSaving

void DynamicSaving::SetRandomId() {
    if (!EnableSaving) return;
    SaveHash = Owner().Name();
    ID = std::to_string(pf::Rng().Range(1000000, 9999999));
}

void DynamicSaving::Describe(pf::Describer<DynamicSaving>& d) {
    d.PF_FIELD(EnableSaving)
        .PF_FIELD(SaveHash)
        .PF_FIELD(ID)
        .Op("SetRandomId", &DynamicSaving::SetRandomId);
}
PF_REGISTER(DynamicSaving);

// ---------------------------------------------------------------------------------------
// Set-up and acceptance

void DynamicCollection::OnFirstFrame() {
    BricksHolder = &Owner();
    Root = Owner().ChildCount() > 0 ? Owner().Child(0) : nullptr;
    if (Root) Root->SetLocalScale({1, Settings.StackGap, 1});
    Bone = GetComponent<pf::SpringChain>();
    if (Bone) {
        Bone->SetEnabled(Settings.DynamicTower);
    } else {
        Settings.DynamicTower = false;
    }
    CollectedElements.clear();
    for (const std::string& tag : Tags) CollectedElements[tag];
    Bricks.reserve(DynamicFollowers.size());
}

bool DynamicCollection::AvielableTag(const std::string& Tag) const {
    return CollectedElements.contains(Tag);
}

bool DynamicCollection::HasRoom() const {
    return CollectCount < int(DynamicFollowers.size()) && CollectCount < Settings.MaxStack;
}

bool DynamicCollection::StateFits(const pf::SceneObject& Brick) const {
    const ElementScript* el = Brick.GetComponent<ElementScript>();
    return !Settings.SameState || !el || CollectCount <= 0 || el->GetState() == ElementState;
}

void DynamicCollection::AddBricks(pf::SceneObject* Brick) {
    if (!Brick) return;
    if (!HasRoom()) {
        ShowTweenMessage("MaxLoad");
        return;
    }
    if (!StateFits(*Brick)) return;
    ElementScript* el = Brick->GetComponent<ElementScript>();
    std::string key = Brick->Tag();
    if (el) key += std::to_string(el->GetState());
    if (Settings.SameState && el && CollectCount <= 0) ElementState = el->GetState();
    ++CollectCount;
    Brick->SetParent(BricksHolder ? BricksHolder.Get() : &Owner(), true);
    if (el) {
        el->Stack();
    } else {
        Brick->SetTag("Untagged");
        if (auto* sphere = Brick->GetComponent<pf::SphereCollider>()) sphere->SetEnabled(false);
    }
    StartRoutine(PickUp(Brick));
    if (_Debugging._Debug) pf::Log(key);
    CollectedElements[key].push_back(Brick);
}

// ---------------------------------------------------------------------------------------
// The pick-up flight

pf::SceneObject* DynamicCollection::Follower(size_t index) const {
    return index < DynamicFollowers.size() ? DynamicFollowers[index].Get() : nullptr;
}

pf::Routine DynamicCollection::PickUp(pf::Ref<pf::SceneObject> brick) {
    CheckForReaction(ReactionTime::BeforeCollect);
    float d = 99;
    while (d > kLandingDistance) {
        pf::SceneObject* b = brick.Get();
        if (!b) break;
        // Past the last follower (the array shrank in flight) the top one is the target.
        size_t landed = std::min(Bricks.size(), DynamicFollowers.size() - 1);
        pf::SceneObject* f = Follower(landed);
        pf::Vector3 base = f ? f->Position() : Owner().Position();
        pf::Vector3 target = base + pf::Vector3{0, Settings.StackingAnimationMaxUp, 0};
        d = pf::Distance(b->Position(), target);
        b->SetPosition(
            pf::StepToward(b->Position(), target, Settings.StackSpeed * pf::Time::DeltaTime()));
        co_await pf::NextFrame{};
    }
    if (!brick) {  // destroyed in flight: it no longer counts
        --CollectCount;
        co_return;
    }
    AddToLists(*brick);
    if (ElementScript* el = brick->GetComponent<ElementScript>()) el->Land();
    CheckForReaction(ReactionTime::WhileCollect);
    co_await pf::WaitSeconds{kAfterCollectSeconds};
    CheckForReaction(ReactionTime::AfterCollect);
}

void DynamicCollection::AddToLists(pf::SceneObject& brick) {
    Bricks.push_back(&brick);
    if (Settings.DynamicTower) return;
    if (pf::SceneObject* f = Follower(Bricks.size() - 1)) {
        brick.SetPosition(f->Position());
        brick.SetRotation(pf::Quaternion::Euler(f->EulerAngles() + Settings.RotationOffset));
    }
}

// ---------------------------------------------------------------------------------------
// The stack body
//
// A pass reads every follower and places every element. Walking each object's parent chain
// for every read and write made a pass quadratic in the length of a follower chain, so a pass
// reads the followers through one transform walk down the chain, and places the elements
// through one map of the object that holds them.

namespace {

// A rotation as the body sets it: the follower's Euler angles with x and z scaled by tilt,
// plus an offset. Where that changes nothing the follower's rotation serves as it is, which
// spares the angles' trigonometry.
pf::Quaternion Turned(pf::Quaternion rotation, float tilt, pf::Vector3 offset) {
    if (tilt == 1 && offset == pf::Vector3::Zero()) return rotation.Normalized();
    const pf::Vector3 e = rotation.EulerAngles();
    return pf::Quaternion::Euler(e.x * tilt + offset.x, e.y + offset.y, e.z * tilt + offset.z);
}

// A world rotation, and the same under the elements' holder.
struct Facing {
    pf::Quaternion world, local;
};

// World poses of elements, read and written in their holder's space when they are under it.
class HolderSpace {
public:
    explicit HolderSpace(const pf::SceneObject& holder)
        : holder_(holder), map_(holder.LocalToWorld()), unturn_(holder.Rotation().Inverse()) {
        invertible_ = map_.Invert(&inverse_);
    }
    Facing Face(pf::Quaternion world) const { return {world, (unturn_ * world).Normalized()}; }
    pf::Vector3 Position(const pf::SceneObject& b) const {
        return Inside(b) ? map_.Apply(b.LocalPosition()) : b.Position();
    }
    void Place(pf::SceneObject& b, pf::Vector3 position, const Facing& facing) const {
        if (!Inside(b)) {
            b.SetPositionAndRotation(position, facing.world);
            return;
        }
        b.SetLocalPosition(inverse_.Apply(position));
        b.SetLocalRotation(facing.local);
    }

private:
    bool Inside(const pf::SceneObject& b) const { return invertible_ && b.Parent() == &holder_; }

    const pf::SceneObject& holder_;
    pf::Affine map_, inverse_;
    pf::Quaternion unturn_;
    bool invertible_ = false;
};

}  // namespace

void DynamicCollection::OnFrame() {
    if (Bricks.empty()) return;
    const float step = Settings.BodyFollowSpeed * pf::Time::DeltaTime();
    if (Settings.Ranging.x != 0 || Settings.Ranging.y != 0) {
        FollowGrid(step);
    } else {
        FollowColumn(step);
    }
}

void DynamicCollection::FollowColumn(float step) {
    const HolderSpace space(Owner());
    pf::TransformWalk walk;
    for (size_t i = 0; i < Bricks.size(); ++i) {
        pf::SceneObject* b = Bricks[i].Get();
        pf::SceneObject* f = Follower(i);
        if (!b || !f) continue;
        const pf::TransformWalk::World& pose = walk.Read(*f);
        space.Place(*b, pf::StepToward(space.Position(*b), pose.map.t, step),
                    space.Face(Turned(pose.rotation, 1, Settings.RotationOffset)));
    }
}

void DynamicCollection::FollowGrid(float step) {
    // A count below one would divide by zero; such a grid is one column or row wide.
    const float columns = std::max(Settings.Ranging.x, 1.0f);
    const float rows = std::max(Settings.Ranging.y, 1.0f);
    const float per = columns * rows;
    const float gx = Settings.RangingGap.x;
    const float gz = Settings.RangingGap.y;
    const float centreX = gx * columns * 0.5f - gx * 0.5f;
    const float centreZ = gz * rows * 0.5f - gz * 0.5f;
    const HolderSpace space(Owner());
    pf::TransformWalk walk;
    size_t level = SIZE_MAX;
    const pf::SceneObject* f = nullptr;
    // The level's follower position, grid turn and element rotation.
    pf::Vector3 p;
    pf::Quaternion turn;
    Facing facing;
    for (size_t i = 0; i < Bricks.size(); ++i) {
        const float index = float(i);
        const size_t L = size_t(std::trunc(index / per));
        if (L != level) {
            level = L;
            f = Follower(L);
            if (f) {
                const pf::TransformWalk::World& pose = walk.Read(*f);
                p = pose.map.t;
                turn = Turned(pose.rotation, float(Settings.DynamicRotation), {});
                facing = space.Face(Turned(pose.rotation, 1, Settings.RotationOffset));
            }
        }
        pf::SceneObject* b = Bricks[i].Get();
        if (!b || !f) continue;
        const float k = std::trunc(std::fmod(index, per));
        const float c = std::trunc(std::fmod(k, columns));
        const float r = std::trunc(k / columns);
        const float y = pf::StepToward(space.Position(*b), p, step).y;
        const pf::Vector3 q{p.x + c * gx - centreX, y, p.z + r * gz - centreZ};
        space.Place(*b, p + turn * (q - p), facing);
    }
}

pf::Vector3 DynamicCollection::RotatePointAroundPivot(pf::Vector3 point, pf::Vector3 pivot,
                                                      pf::Vector3 angles) {
    return pivot + pf::Quaternion::Euler(angles) * (point - pivot);
}

// ---------------------------------------------------------------------------------------
// Unloading

// Without an area, the top element.
pf::SceneObject* DynamicCollection::ChooseElement(const DropArea* area) const {
    DropCondition condition = area ? area->DropAreaSettings.Condition : DropCondition::Any;
    if (condition == DropCondition::NoDrop) return nullptr;
    for (auto it = Bricks.rbegin(); it != Bricks.rend(); ++it) {
        pf::SceneObject* b = it->Get();
        if (!b) continue;
        if (condition == DropCondition::Any) return b;
        ElementScript* el = b->GetComponent<ElementScript>();
        if (el && Matches(condition, el->GetState(), area->DropAreaSettings.DropIndex)) return b;
    }
    return nullptr;
}

bool DynamicCollection::DropTo(pf::SceneObject* DB) {
    if (!DB || Bricks.empty() || CollectCount <= 0) return false;
    DropArea* area = DB->GetComponent<DropArea>();
    BuildScript* site = DB->GetComponent<BuildScript>();
    if (area && area->GetStackedCount() >= area->StackingSettgins.MaxStack) {
        ShowTweenMessage("MaxDrop");
        return false;
    }
    if (site && site->Building.Owned) return false;
    // A target that is neither an area nor a site but carries a stack (a customer's hands)
    // takes the element onto that stack; left in the air it would belong to nothing.
    DynamicCollection* hands =
        area || site ? nullptr : DB->GetComponentInChildren<DynamicCollection>();
    if (hands == this) hands = nullptr;
    pf::SceneObject* brick = ChooseElement(area);
    if (!brick) return false;
    if (hands && !(hands->HasRoom() && hands->StateFits(*brick))) return false;
    if (ElementScript* el = brick->GetComponent<ElementScript>()) el->Drop();
    if (site) site->StartRoutine(site->CollectAnimation(brick));
    --CollectCount;
    Forget(*brick);
    if (hands) {
        hands->AddBricks(brick);
        return true;
    }
    if (area) area->DropElement(brick, &Settings);
    // After the area took it, so it ends up under the pool's object, not under the area.
    brick->SetParent(PoolObject(), true);
    return true;
}

pf::SceneObject* DynamicCollection::PoolObject() {
    return ObjectPooler::Instance ? &ObjectPooler::Instance->Owner() : nullptr;
}

// ---------------------------------------------------------------------------------------
// Using everything up

void DynamicCollection::UseUpAll() {
    // Flights in progress end here: their elements are no longer this stack's.
    StopAllRoutines();
    CanComment = false;
    for (auto& [key, queue] : CollectedElements) {
        for (const pf::Ref<pf::SceneObject>& ref : queue) {
            pf::SceneObject* b = ref.Get();
            if (!b) continue;
            b->SetParent(PoolObject(), true);
            b->SetActive(false);
        }
        queue.clear();
    }
    Bricks.clear();
    CollectCount = 0;
}

void DynamicCollection::EmediatDropTo(pf::SceneObject* ElementDoDrop, pf::SceneObject*) {
    if (!ElementDoDrop || Bricks.empty() || CollectCount <= 0) return;
    // An element that is not on the stack leaves the counts alone.
    if (std::find(Bricks.begin(), Bricks.end(), ElementDoDrop) == Bricks.end()) return;
    --CollectCount;
    Forget(*ElementDoDrop);
    CheckForReaction(ReactionTime::BeforeCollect);
}

void DynamicCollection::Forget(pf::SceneObject& brick) {
    std::erase(Bricks, &brick);
    for (auto& [key, queue] : CollectedElements) {
        std::erase_if(queue, [&](const pf::Ref<pf::SceneObject>& r) { return !r || r == &brick; });
    }
}

// ---------------------------------------------------------------------------------------
// Reactions and pop-ups

void DynamicCollection::CheckForReaction(ReactionTime Rtime) {
    for (const DynamicReactions& reaction : Reactions) {
        if (reaction.ApplayTime != Rtime) continue;
        PlaySound(reaction.SoundFxName);
        PlayEffect(reaction.FxName);
        if (reaction.Vibreation) Vibrator::Vibrate(kReactionVibrationMs);
    }
}

void DynamicCollection::PlaySound(const std::string& Sound) {
    if (Sound.empty()) return;
    if (AudioSystem::init) AudioSystem::init->PlaySound(Sound, 1, Pitch);
    Pitch += kPitchStep;
    if (Pitch > kPitchTop) Pitch = kPitchRestart;
}

void DynamicCollection::PlayEffect(const std::string& EffectName) {
    if (EffectName.empty() || !ObjectPooler::Instance) return;
    pf::SceneObject* top = Bricks.empty() ? nullptr : Bricks.back().Get();
    ObjectPooler::Instance->Instantiat(EffectName, (top ? top : &Owner())->Position());
}

void DynamicCollection::ShowTweenMessage(const std::string& com) {
    if (CanComment) return;
    GetScene().Service<pf::Tweens>().Restart(com);
    CanComment = true;
    StartRoutine(CommentCooldown());
}

pf::Routine DynamicCollection::CommentCooldown() {
    co_await pf::WaitSeconds{kCommentSeconds};
    CanComment = false;
}

void DynamicCollection::OnDisable() {
    // Deactivation stops the cooldown; a pop-up must not stay blocked for good.
    CanComment = false;
}

void DynamicCollection::Describe(pf::Describer<DynamicCollection>& d) {
    d.PF_FIELD(Tags)
        .PF_FIELD(Settings)
        .PF_FIELD(Reactions)
        .PF_FIELD(_Debugging)
        .PF_FIELD(Bricks)
        .PF_FIELD(DynamicFollowers)
        .PF_FIELD(CollectedElements)
        .PF_FIELD(BricksHolder)
        .PF_FIELD(Root)
        .PF_FIELD(Bone)
        .PF_FIELD(CollectCount)
        .PF_FIELD(Pitch)
        .PF_FIELD(ElementState)
        .PF_FIELD(CanComment)
        .Op("AddBricks", &DynamicCollection::AddBricks)
        .Op("DropTo", &DynamicCollection::DropTo)
        .Op("EmediatDropTo", &DynamicCollection::EmediatDropTo)
        .Op("CheckForReaction", &DynamicCollection::CheckForReaction)
        .Op("PlaySound", &DynamicCollection::PlaySound)
        .Op("PlayEffect", &DynamicCollection::PlayEffect)
        .Op("ShowTweenMessage", &DynamicCollection::ShowTweenMessage);
}
PF_REGISTER(DynamicCollection);
