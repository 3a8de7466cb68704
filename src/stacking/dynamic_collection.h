// The carried stack and the records the stacking framework shares: the stack geometry
// (DynamicSettings), the log switches (Debugging) and the stored-key prefix of areas and
// sites (DynamicSaving).
#pragma once

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

class DropArea;
namespace pf {
class SpringChain;
}

// Accepted keys of a carried stack, each with the elements accepted under it that are still
// on the stack. Nothing reads the lists; leaving elements listed after they left would grow
// them by one entry per pick-up for the whole session, pooled elements listed again on every
// reuse.
using CollectedMap = std::unordered_map<std::string, std::deque<pf::Ref<pf::SceneObject>>>;

// The moment of a pick-up at which a reaction fires.
enum class ReactionTime { BeforeCollect = 0, WhileCollect = 1, AfterCollect = 2 };
PF_ENUM(ReactionTime, {"BeforeCollect", 0}, {"WhileCollect", 1}, {"AfterCollect", 2})

// Geometry and speeds of a carried stack, and the layout of a drop area.
struct DynamicSettings {
    int MaxStack = 10;
    pf::Vector3 RotationOffset;           // degrees
    float BodyFollowSpeed = 6;            // units/s
    float StackGap = 0.2f;                // units
    float StackSpeed = 15;                // units/s, the pick-up flight
    float DropSpeed = 12;                 // units/s, the flight into an area
    float StackingAnimationMaxUp = 1.5f;  // units
    bool AdjustPositions = false;
    pf::Vector2 Ranging;      // grid columns (x) and rows (y) per level; zero: a column
    pf::Vector2 RangingGap;   // units between columns (x) and rows (y)
    int DynamicRotation = 0;  // multiplier of the follower's tilt applied to a grid level
    bool DynamicTower = false;
    bool SameState = false;

    static void Describe(pf::Describer<DynamicSettings>& d);
};

// One sound, effect and vibration of a stack, fired at one moment of every pick-up.
struct DynamicReactions {
    ReactionTime ApplayTime = ReactionTime::BeforeCollect;
    std::string FxName;       // pool tag; empty: none
    std::string SoundFxName;  // sound name; empty: none
    bool Vibreation = false;  // also a 10 ms vibration

    static void Describe(pf::Describer<DynamicReactions>& d);
};

// Log and editor-preview switches; they change nothing the game does.
struct Debugging {
    bool _Debug = false;
    bool _Gismos = false;
    bool HideOnplay = false;

    // Logs the parts as one line when _Debug is on; the line is built only then, since
    // callers log from code that runs every step.
    template <class... Parts>
    void Write(const Parts&... parts) const {
        if (!_Debug) return;
        std::string line;
        ((line += parts), ...);
        pf::Log(line);
    }

    static void Describe(pf::Describer<Debugging>& d);
};

// The stored-settings key prefix (SaveHash followed by ID) of the area or site beside it.
class DynamicSaving : public pf::Component {
public:
    bool EnableSaving = false;
    std::string SaveHash;
    std::string ID;

    std::string Prefix() const { return SaveHash + ID; }
    // With saving enabled: the object's name and a random seven-digit number.
    void SetRandomId();

    static void Describe(pf::Describer<DynamicSaving>& d);
};

// The stack a character carries: touched elements fly up onto it, ride on a chain of
// follower points in a column or a grid of layers, and leave one at a time.
class DynamicCollection : public pf::Component {
public:
    std::vector<std::string> Tags;  // accepted element tags
    DynamicSettings Settings;
    std::vector<DynamicReactions> Reactions;
    Debugging _Debugging;
    std::vector<pf::Ref<pf::SceneObject>> Bricks;            // landed elements, bottom first
    std::vector<pf::Ref<pf::SceneObject>> DynamicFollowers;  // index 0 at the bottom
    // Accepted keys: the tags, and tag + state of the elements with a state accepted so far.
    CollectedMap CollectedElements;
    pf::Ref<pf::SceneObject> BricksHolder;  // set on the first frame
    pf::Ref<pf::SceneObject> Root;          // set on the first frame
    pf::Ref<pf::SpringChain> Bone;          // set on the first frame
    int CollectCount = 0;                   // accepted and not yet unloaded, flying or landed
    float Pitch = 1;                        // of the next reaction sound
    int ElementState = 0;                   // the state SameState requires
    bool CanComment = false;                // a capacity pop-up is showing

    bool AvielableTag(const std::string& Tag) const;
    void AddBricks(pf::SceneObject* Brick);
    // Unloads one element toward DB (a drop area, a build site or anything); true when one
    // left the stack.
    bool DropTo(pf::SceneObject* DB);
    void EmediatDropTo(pf::SceneObject* ElementDoDrop, pf::SceneObject* DropTo);
    // Takes the element off Bricks and out of the accepted lists; CollectCount is the
    // caller's (a collector paying with the element lowers it).
    void Forget(pf::SceneObject& brick);
    // Room for one more element, and whether SameState lets this one on.
    bool HasRoom() const;
    bool StateFits(const pf::SceneObject& Brick) const;
    // Every element on the stack, landed or flying, used up: back to the pool, and the stack
    // empty.
    void UseUpAll();
    void CheckForReaction(ReactionTime Rtime);
    void PlaySound(const std::string& Sound);
    void PlayEffect(const std::string& EffectName);
    void ShowTweenMessage(const std::string& com);
    static pf::Vector3 RotatePointAroundPivot(pf::Vector3 point, pf::Vector3 pivot,
                                              pf::Vector3 angles);

    void OnFirstFrame() override;
    // The stack body: every landed element chases its follower.
    void OnFrame() override;
    void OnDisable() override;

    static void Describe(pf::Describer<DynamicCollection>& d);

private:
    pf::Routine PickUp(pf::Ref<pf::SceneObject> brick);
    pf::Routine CommentCooldown();
    void AddToLists(pf::SceneObject& brick);
    pf::SceneObject* Follower(size_t index) const;
    pf::SceneObject* ChooseElement(const DropArea* area) const;
    static pf::SceneObject* PoolObject();
    void FollowColumn(float step);
    void FollowGrid(float step);
};
