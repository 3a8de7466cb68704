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

#include "core/game_manager.h"
#include "core/object_pooler.h"
#include "feedback/audio_system.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/spring_chain.h"
#include "platform/tween.h"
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

namespace pf {

void FieldCodec<CollectedMap>::Load(CollectedMap& v, const Json& j, LoadContext& ctx) {
    if (!j.is_object()) detail::Expected(ctx, "an object of link lists", j);
    v.clear();
    for (auto it = j.begin(); it != j.end(); ++it) {
        PathScope scope(ctx, "." + it.key());
        const Json& list = it.value();
        if (!list.is_array()) detail::Expected(ctx, "a list", list);
        // Sized first: deferred links keep pointing at stable entries.
        auto& queue = v[it.key()];
        queue.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            PathScope item(ctx, "[" + std::to_string(i) + "]");
            FieldCodec<Ref<SceneObject>>::Load(queue[i], list[i], ctx);
        }
    }
}

Json FieldCodec<CollectedMap>::Dump(const CollectedMap& v, const DumpContext& ctx) {
    Json out = Json::object();
    for (const auto& [key, queue] : v) {
        Json& list = out[key] = Json::array();
        for (const auto& r : queue) list.push_back(FieldCodec<Ref<SceneObject>>::Dump(r, ctx));
    }
    return out;
}

void FieldCodec<CollectedMap>::Remap(CollectedMap& v, const RemapTable& table) {
    for (auto& [key, queue] : v) {
        for (auto& r : queue) FieldCodec<Ref<SceneObject>>::Remap(r, table);
    }
}

}  // namespace pf

void DynamicSettings::Describe(pf::Describer<DynamicSettings>& d) {
    d.Field("MaxStack", &DynamicSettings::MaxStack)
        .Field("RotationOffset", &DynamicSettings::RotationOffset)
        .Field("BodyFollowSpeed", &DynamicSettings::BodyFollowSpeed)
        .Field("StackGap", &DynamicSettings::StackGap)
        .Field("StackSpeed", &DynamicSettings::StackSpeed)
        .Field("DropSpeed", &DynamicSettings::DropSpeed)
        .Field("StackingAnimationMaxUp", &DynamicSettings::StackingAnimationMaxUp)
        .Field("AdjustPositions", &DynamicSettings::AdjustPositions)
        .Field("Ranging", &DynamicSettings::Ranging)
        .Field("RangingGap", &DynamicSettings::RangingGap)
        .Field("DynamicRotation", &DynamicSettings::DynamicRotation)
        .Field("DynamicTower", &DynamicSettings::DynamicTower)
        .Field("SameState", &DynamicSettings::SameState);
}

void DynamicReactions::Describe(pf::Describer<DynamicReactions>& d) {
    d.Field("ApplayTime", &DynamicReactions::ApplayTime)
        .Field("FxName", &DynamicReactions::FxName)
        .Field("SoundFxName", &DynamicReactions::SoundFxName)
        .Field("Vibreation", &DynamicReactions::Vibreation);
}

void Debugging::Describe(pf::Describer<Debugging>& d) {
    d.Field("_Debug", &Debugging::_Debug)
        .Field("_Gismos", &Debugging::_Gismos)
        .Field("HideOnplay", &Debugging::HideOnplay);
}

// ---------------------------------------------------------------------------------------
// DynamicSaving

void DynamicSaving::SetRandomId() {
    if (!EnableSaving) return;
    SaveHash = Owner().Name();
    ID = std::to_string(pf::Rng().Range(1000000, 9999999));
}

void DynamicSaving::Describe(pf::Describer<DynamicSaving>& d) {
    d.Field("EnableSaving", &DynamicSaving::EnableSaving)
        .Field("SaveHash", &DynamicSaving::SaveHash)
        .Field("ID", &DynamicSaving::ID)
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

void DynamicCollection::AddBricks(pf::SceneObject* Brick) {
    if (!Brick) return;
    if (CollectCount >= int(DynamicFollowers.size()) || CollectCount >= Settings.MaxStack) {
        ShowTweenMessage("MaxLoad");
        return;
    }
    ElementScript* el = Brick->GetComponent<ElementScript>();
    std::string key = Brick->Tag();
    if (el) key += std::to_string(el->GetState());
    if (Settings.SameState && el) {
        if (CollectCount <= 0) {
            ElementState = el->GetState();
        } else if (el->GetState() != ElementState) {
            return;
        }
    }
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

void DynamicCollection::OnFrame() {
    float step = Settings.BodyFollowSpeed * pf::Time::DeltaTime();
    bool grid = Settings.Ranging.x != 0 || Settings.Ranging.y != 0;
    for (size_t i = 0; i < Bricks.size(); ++i) {
        pf::SceneObject* b = Bricks[i].Get();
        if (!b) continue;
        if (grid) {
            FollowGrid(*b, i, step);
        } else {
            FollowColumn(*b, i, step);
        }
    }
}

void DynamicCollection::FollowColumn(pf::SceneObject& brick, size_t i, float step) {
    pf::SceneObject* f = Follower(i);
    if (!f) return;
    brick.SetPosition(pf::StepToward(brick.Position(), f->Position(), step));
    brick.SetRotation(pf::Quaternion::Euler(f->EulerAngles() + Settings.RotationOffset));
}

void DynamicCollection::FollowGrid(pf::SceneObject& brick, size_t i, float step) {
    // A count below one would divide by zero; such a grid is one column or row wide.
    float columns = std::max(Settings.Ranging.x, 1.0f);
    float rows = std::max(Settings.Ranging.y, 1.0f);
    float per = columns * rows;
    float index = float(i);
    pf::SceneObject* f = Follower(size_t(std::trunc(index / per)));
    if (!f) return;
    pf::Vector3 p = f->Position();
    float k = std::trunc(std::fmod(index, per));
    float c = std::trunc(std::fmod(k, columns));
    float r = std::trunc(k / columns);
    float gx = Settings.RangingGap.x;
    float gz = Settings.RangingGap.y;
    float y = pf::StepToward(brick.Position(), p, step).y;
    pf::Vector3 q{p.x + c * gx - (gx * columns * 0.5f - gx * 0.5f), y,
                  p.z + r * gz - (gz * rows * 0.5f - gz * 0.5f)};
    pf::Vector3 e = f->EulerAngles();
    float tilt = float(Settings.DynamicRotation);
    brick.SetPosition(RotatePointAroundPivot(q, p, {e.x * tilt, e.y, e.z * tilt}));
    brick.SetRotation(pf::Quaternion::Euler(e + Settings.RotationOffset));
}

pf::Vector3 DynamicCollection::RotatePointAroundPivot(pf::Vector3 point, pf::Vector3 pivot,
                                                      pf::Vector3 angles) {
    return pivot + pf::Quaternion::Euler(angles) * (point - pivot);
}

// ---------------------------------------------------------------------------------------
// Unloading

pf::SceneObject* DynamicCollection::ChooseElement(pf::SceneObject* DB) const {
    DropArea* area = DB->GetComponent<DropArea>();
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
    pf::SceneObject* brick = ChooseElement(DB);
    if (!brick) return false;
    if (ElementScript* el = brick->GetComponent<ElementScript>()) el->Drop();
    if (site) site->StartRoutine(site->CollectAnimation(brick));
    --CollectCount;
    Forget(*brick);
    if (area) area->DropElement(brick, &Settings);
    // After the area took it, so it ends up under the pool's object, not under the area.
    brick->SetParent(ObjectPooler::Instance ? &ObjectPooler::Instance->Owner() : nullptr, true);
    return true;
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
    d.Field("Tags", &DynamicCollection::Tags)
        .Field("Settings", &DynamicCollection::Settings)
        .Field("Reactions", &DynamicCollection::Reactions)
        .Field("_Debugging", &DynamicCollection::_Debugging)
        .Field("Bricks", &DynamicCollection::Bricks)
        .Field("DynamicFollowers", &DynamicCollection::DynamicFollowers)
        .Field("CollectedElements", &DynamicCollection::CollectedElements)
        .Field("BricksHolder", &DynamicCollection::BricksHolder)
        .Field("Root", &DynamicCollection::Root)
        .Field("Bone", &DynamicCollection::Bone)
        .Field("CollectCount", &DynamicCollection::CollectCount)
        .Field("Pitch", &DynamicCollection::Pitch)
        .Field("ElementState", &DynamicCollection::ElementState)
        .Field("CanComment", &DynamicCollection::CanComment)
        .Op("AddBricks", &DynamicCollection::AddBricks)
        .Op("DropTo", &DynamicCollection::DropTo)
        .Op("PlaySound", &DynamicCollection::PlaySound)
        .Op("PlayEffect", &DynamicCollection::PlayEffect)
        .Op("ShowTweenMessage", &DynamicCollection::ShowTweenMessage);
}
PF_REGISTER(DynamicCollection);
