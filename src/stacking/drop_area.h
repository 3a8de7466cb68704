// The drop area: a place on the ground that holds a pile of elements. Carried stacks and
// converters drop elements into it, and each flies up above the pile and down onto its slot.
// An area can also be a source that spawns elements from the object pool into its slots (at
// the start, on a refill timer, or straight into the hands of a player standing in it); a
// one-time source counts the elements taken from it in the stored settings.
#pragma once

#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/callbacks.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"
#include "stacking/dynamic_collection.h"

class ElementScript;
namespace pf {
class Image;
}  // namespace pf

// Which carried element an area takes.
enum class DropCondition { Any = 0, EqualTo = 1, MoreThan = 2, LessThan = 3, NoDrop = 4 };
PF_ENUM(DropCondition, {"Any", 0}, {"EqualTo", 1}, {"MoreThan", 2}, {"LessThan", 3}, {"NoDrop", 4})

struct DropAreaSettings {
    DropCondition Condition = DropCondition::Any;
    int DropIndex = 0;                  // the state EqualTo, MoreThan and LessThan compare
    pf::Ref<pf::SceneObject> Collider;  // shown while elements lie here; may be unset

    bool AnyCond() const {
        return Condition == DropCondition::Any || Condition == DropCondition::NoDrop;
    }

    static void Describe(pf::Describer<DropAreaSettings>& d);
};

struct SpawningSettings {
    bool EnableSpawning = false;
    std::string SpawnTag;  // pool tag of the spawned elements, also their tag
    bool SpawnInitially = false;
    bool AutoRefill = false;
    bool OneTimeSpawn = false;  // taken elements are counted in the stored settings
    bool ParentOnPlace = false;
    bool SpownWhenPlayerStay = false;
    float AutoFillDelay = 0.2f;      // seconds between two spawns
    float StartRespawningDelay = 2;  // seconds of pause after an element was taken
    pf::Vector3 DirectSpawnOffset;   // from the player, for elements spawned into its hands
    pf::Ref<pf::Image> SpawnTimer;   // fill shows the spawn interval's progress; may be unset
    pf::Ref<pf::SceneObject> SpawnTimerHolder;  // may be unset
    std::vector<bool> UsedPlaces;               // per spawn slot: occupied by a spawned element

    bool Es() const { return EnableSpawning; }

    static void Describe(pf::Describer<SpawningSettings>& d);
};

struct AreaEvents {
    pf::CallbackList DropEvent;  // a stack or a converter dropped an element here

    static void Describe(pf::Describer<AreaEvents>& d);
};

class DropArea : public pf::Component {
public:
    std::vector<pf::Ref<pf::SceneObject>> Bricks;  // held or flying in, in the order received
    ::DropAreaSettings DropAreaSettings;
    DynamicSettings StackingSettgins;  // the layout, and the flight of drops without settings
    SpawningSettings SpawnSetting;
    AreaEvents Events;
    Debugging _Debugging;
    pf::Ref<DynamicSaving> _Saving;  // the saving component beside it, found on the first frame
    // The last dropper's settings: its DropSpeed and StackingAnimationMaxUp drive every
    // flight in progress. Until an element is dropped, the area's own settings do.
    DynamicSettings DropSettings;
    int PlacedIndex = 0;  // index in Bricks of the element that landed last
    bool ActiveCollider = false;
    bool TakeAll = false;    // a one-time source that has been emptied
    bool CantSpawn = false;  // automatic spawning is paused
    int Take = 0;            // elements taken from a one-time source
    float Tms = 0;           // seconds since the last automatic spawn

    // Receives an element; Stack_DropSetting is the dropper's settings, or null.
    void DropElement(pf::SceneObject* Brick, const DynamicSettings* Stack_DropSetting);
    // Flies an element in like a drop and forgets it once it lands; raises no event.
    void FakeDrop(pf::SceneObject* Brick);
    int GetStackedCount() const { return int(Bricks.size()); }
    int GetDropIndex() const { return DropAreaSettings.DropIndex; }
    // World position of slot Count - 1.
    pf::Vector3 GetBrickPosition(int Count) const;
    // Glides every listed element into a single column.
    void UpdatePositions();
    ElementScript* SpawnElement(bool StartingSpown, bool Spawn);
    // One tick of the refill timer.
    ElementScript* AutoSpawnUpdate();
    // One tick of spawning into the hands of the player whose object is DirectGive.
    void AskForSpawning(pf::SceneObject* DirectGive);
    void EndAutoSpawning();
    bool CheckForAutoSpawnOnStay() const { return SpawnSetting.SpownWhenPlayerStay; }
    // An element leaves the area (taken by a stack, a converter or a gun).
    void RemoveElement(pf::SceneObject* M, int PosIndex);
    // Consumes the bottom element: it leaves the list and returns to its pool.
    void RemoveFirstElement();
    int ActiveCount() const;
    void ClearAll();

    void OnFirstFrame() override;
    void OnFrame() override;
    void OnPhysicsStep() override;

    static void Describe(pf::Describer<DropArea>& d);

private:
    pf::Routine Flight(pf::Ref<pf::SceneObject> brick, bool removal);
    pf::Routine FlyTo(pf::Ref<pf::SceneObject> brick, pf::Vector3 target);
    void Land(pf::SceneObject& brick, pf::Vector3 slot, bool removal);
    float ReferenceHeight(int count);
    const DynamicSettings& FlightSettings() const {
        return dropped_ ? DropSettings : StackingSettgins;
    }
    void Receive(pf::SceneObject& brick, bool removal);
    pf::Routine RespawnDelay();
    void StartRespawnDelay();
    void InitSpawning();
    bool Listed(const pf::SceneObject* brick) const;
    bool Saving() const { return _Saving && _Saving->EnableSaving; }
    void CountTaking();

    bool dropped_ = false;  // DropSettings holds a dropper's settings
    pf::RoutineHandle respawnDelay_;
};
