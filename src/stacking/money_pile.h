// Money piles and flying money items. A pile lays pooled money items out in a small grid on
// the ground; an item waits for a character with the right tag to touch it, then jumps,
// spins, hovers and flies to that character, adds its value to the money counter on arrival,
// frees its place in the pile and returns to the pool. The same flight carries elements paid
// into build sites. A one-time pile counts the items taken from it in the stored settings.
#pragma once

#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

class MoneyAnimationScript;
namespace pf {
class Collider;
class TweenAnimation;
}  // namespace pf

class CollectMoneyArea : public pf::Component {
public:
    int MaxCount = 0;  // most occupied places
    int XCount = 3, YCount = 3, ZCount = 3;
    float XGap = 0.5f, YGap = 0.5f, ZGap = 0.5f;  // units
    std::vector<pf::Ref<pf::SceneObject>> Money;  // the items in the pile
    pf::Vector3 MyPos;                            // origin, taken on the first frame
    std::vector<bool> UsedPlaces;                 // per place: occupied
    float T = 0;                                  // seconds of the refill timer
    bool CantSpawn = false;                       // refilling is paused
    bool AutoRefill = false;                      // refill a free place every 0.2 s
    bool SpawnInitially = false;
    bool OneTimeSpawn = false;  // taken items are counted in the stored settings
    bool TakeAll = false;       // a one-time pile that has been emptied
    int Take = 0;               // items taken from a one-time pile
    bool ParentWhenPlace = false;
    std::string Hash;      // key part in the stored settings; must not be empty
    std::string SpownTag;  // tag given to new items; empty: the pool's tag

    // Lays one pooled item into the pile; null when the pile is full or nothing was made.
    MoneyAnimationScript* SpawnMoney(bool StartingSpown, bool Spawn);
    // The same for an item that arrived from elsewhere: with ParentWhenPlace it joins a
    // column of notes under the pile, and its collider is left as it is.
    pf::SceneObject* SpawnMoneyGo(bool StartingSpown, bool Spawn);
    // An item left the pile.
    void RemoveMoney(pf::SceneObject* M, int PosIndex);
    int ActiveCount() const;
    // Forgets the items (they stay where they are) and frees every place.
    void ClearAll();
    // Deletes what a one-time pile stored (emptied, taken): a later copy of it fills afresh.
    void ForgetStored();
    void SetNewPos();
    // World position of place s.
    pf::Vector3 PlaceOf(int s) const;

    void OnEnable() override;
    void OnFirstFrame() override;
    void OnFrame() override;

    static void Describe(pf::Describer<CollectMoneyArea>& d);

private:
    int ReservePlace(bool StartingSpown);
    pf::SceneObject* MakeItem(int s);
    void StartRefillDelay();
    pf::Routine RefillDelay();
    void CountTaken();
    std::string TakenKey() const { return "Money" + Hash; }

    pf::RoutineHandle refillDelay_;
};

class MoneyAnimationScript : public pf::Component {
public:
    bool isMoving = false;  // a flight is running; further starts are ignored
    pf::Ref<pf::SceneObject> Target;
    float MinGoDistance = 2, MaxGoDistance = 5;  // units, range of the jump
    float MovementSpeed = 10;                    // units/s
    float rotationSpeed = 90;                    // degrees/s about each local axis
    float StartDelay = 0.5f;                     // seconds from the sound to the jump
    float GobackDelay = 0.5f;                    // seconds of hovering at the top
    pf::Vector3 GoTo;                            // current flight target
    float Dist = 0;                              // to GoTo after the last step
    bool _startEffect = false, _EndEffect = false;
    pf::Ref<CollectMoneyArea> Initialarea;  // the pile it lies in
    int SpawnIndex = 0;                     // its place there
    pf::Ref<pf::TweenAnimation> SpanwAnim;  // the appear animation
    float Pitch2 = 1;                       // of the next pick-up sound
    pf::Ref<CollectMoneyArea> MoneyArea;    // receives a new item on arrival; cleared then
    std::string FollowTargetTag;            // who picks it up by touch; empty: nobody
    pf::Ref<pf::Collider> _Collider;        // switched on whenever enabled
    int CollectMoneyCount = 0;              // money added on arrival

    // Flies to target: a pick-up sound, a pause, a jump (randomly up and back, or to a
    // point near InitialAnim), a hover, and a flight that follows the target to its
    // position. AddMoney has no effect: arrival always adds CollectMoneyCount.
    void StartAnimation(pf::SceneObject* target, pf::Vector3 InitialAnim, bool StartEffect,
                        bool EndEffect, bool AddMoney, bool RandomStartAnim, float Delay,
                        bool Vibrat);
    void SpawnAnimation();

    void OnEnable() override;
    void OnTriggerEnter(pf::Collider& other) override;

    static void Describe(pf::Describer<MoneyAnimationScript>& d);

private:
    pf::Routine Flight(pf::Vector3 InitialAnim, bool RandomStartAnim, bool Vibrat, float Delay);
    // Where the target is, or was when last seen.
    pf::Vector3 TargetPosition();
    pf::Vector3 JumpTarget(pf::Vector3 InitialAnim, bool RandomStartAnim);
    void PlayPickUpSound();
    void StepTo(pf::Vector3 goal);
    void Spin();
    void Arrive(bool Vibrat);

    pf::Vector3 lastSeen_;
};
