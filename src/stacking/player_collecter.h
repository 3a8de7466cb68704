// The collector of a character (the player, or a worker): it joins the character's carried
// stacks to the world through the character's physics events. Touched elements go onto the
// first stack that accepts their tag; standing in a target's trigger unloads into it, pays
// into a build site (with carried elements or from the money counter) or takes elements
// from a source that gives into the hands, as a table keyed by the target's tag says.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/scene_object.h"
#include "stacking/dynamic_collection.h"

class DropArea;
class BuildScript;
namespace pf {
class RigidBody;
struct Collision;
}  // namespace pf

enum class DropType { Unstack = 0, Pay = 1 };
PF_ENUM(DropType, {"Unstack", 0}, {"Pay", 1})

// One row of the table: what goes to a target with the tag DropTo.
struct DropSettings {
    std::string Element;  // element tag; when paying from the counter, the money item's pool tag
    std::string DropTo;   // the target's tag; each at most once in a table
    ::DropType Type = ::DropType::Unstack;

    static void Describe(pf::Describer<DropSettings>& d);
};

struct PlayerCollectSettings {
    bool DynamicDroppingTime = false;  // a whole stack unloads in about DroppingDelay
    float DroppingDelay = 0.2f;        // seconds between two unload or pay steps
    int DropAtOnce = 1;                // elements per unload step; below 1 counts as 1
    bool DestackOnStop = false;        // act in a trigger only while nearly still
    pf::Vector3 PayOffset;             // from the character, where a paid money item appears
    std::vector<::DropSettings> Drops;

    static void Describe(pf::Describer<PlayerCollectSettings>& d);
};

struct PlayerSettings {
    bool SetAsCameraTarget = false;
    bool SetCameraDistance = false;
    float CameraDistance = 0;

    static void Describe(pf::Describer<PlayerSettings>& d);
};

class PlayerCollecter : public pf::Component {
public:
    std::vector<pf::Ref<DynamicCollection>> DynamicCollectHolder;  // priority order; 0 is shown
    PlayerCollectSettings DropSettings;
    PlayerSettings _playerSettings;
    std::map<std::string, std::string> DropLink;  // target tag -> element tag
    std::map<std::string, ::DropType> DropType;   // target tag -> what happens there
    Debugging _Debug;
    pf::Ref<DynamicCollection> ElementCollection;  // unloaded or paid from; none: the counter
    pf::Ref<pf::SceneObject> DropTo;               // unloaded into
    pf::Ref<DropArea> AutoSpownObject;             // spawning into the hands
    pf::Ref<BuildScript> building;                 // being paid
    std::string PayingElementName;                 // pool tag when paying from the counter
    bool isDropping = false, isSpawning = false, isPaying = false;
    float DroppingTimer = 0;  // seconds since the last unload or pay step
    pf::Ref<pf::RigidBody> Rb;
    int StartDroppingCount = 0;  // stack size when the current unloading (or paying) began

    void CheckForDropping(pf::SceneObject* other);
    void CheckForAutoSpown(pf::SceneObject* other);
    void CheckForPaying(pf::SceneObject* ToPay);
    void Dropping();
    void AutoSpawn();
    void Paying();
    void EndDropping();
    void EndSpawning();
    void EndPaying();
    // A touch: the object goes onto the first stack that accepts its tag. Trigger entries
    // and contacts come here; so does a worker that reached the element it walked to.
    void Offer(pf::SceneObject& other);

    void OnFirstFrame() override;
    // Switched off, the collector hears no trigger's exit: it ends its modes at once.
    void OnDisable() override;
    void OnTriggerEnter(pf::Collider& other) override;
    void OnTriggerStay(pf::Collider& other) override;
    void OnTriggerExit(pf::Collider& other) override;
    void OnContactBegin(const pf::Collision& collision) override;

    static void Describe(pf::Describer<PlayerCollecter>& d);

private:
    void BuildTable();
    void SetUpCamera();
    void EndModes();
    const std::string* LinkOf(const pf::SceneObject& target, ::DropType kind) const;
    DynamicCollection* StackFor(const std::string& tag) const;
    bool IntervalPassed();
    pf::SceneObject* TakeFromStack();
    pf::SceneObject* TakeFromCounter();
    void SendToSite(pf::SceneObject& paid);

    double modeStep_ = -1;  // physics time of the last detection or mode step
};
