// The player of the forward-running mode: after the first touch it runs ahead along z, a
// sideways drag steers it, and a column of body parts follows its past sideways positions at
// a fixed spacing. Gates and pick-ups grow or multiply the column through callback lists; the
// finish pays level money by the column's length and wins the game.
#pragma once

#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"

class PlayerScript : public pf::Component {
public:
    static inline pf::Ref<PlayerScript> init;

    float XmovementSensitivity = 0.1f;  // sideways goal change per screen width dragged
    float XmovementSpeed = 2;           // units per second toward the sideways goal
    float MaxXPos = 0;                  // sideways limit on either side of 0, units
    float ForwardSpeed = 5;             // units per second
    float SpeedUpSpeed = 0;             // extra units per second reached by a multiplication
    float CurrentLevelAddedSpeed = 0;   // extra units per second of the level
    float FinalSpeed = 20;              // units per second after the finish
    float FinalZPos = 0;                // z at which the run-out after the finish stops
    int Gap = 1;                        // history entries between neighbouring body parts
    float ForwardGap = 1.2f;            // z spacing of the body parts, units
    float XBodySpeed = 0;               // units per second of a body part toward its place
    int InitialCount = 0;               // body parts grown on the first frame
    int MaxPositionHistory = 100;       // entries
    float HistoryTimer = 0.01f;         // seconds between history samples
    int MaxBodyCount = 500;             // the column grows no longer than this
    pf::Ref<pf::SceneObject> bodyPart;  // template
    std::vector<float> PosHisto;        // past sideways positions, newest first
    std::vector<pf::Ref<pf::SceneObject>> Raw;    // the body parts, nearest first
    std::vector<pf::Ref<pf::SceneObject>> Trash;  // removed parts kept for reuse

    void Grow(bool IsMultiplayer);  // the argument makes no difference
    void MultipleBy(int Count);
    void FinishScenario();
    void RemoveBody(pf::SceneObject* O, float TurnOffDelay);
    void RemoveBody(int I, float TurnOffDelay, bool Hide);

    bool Started() const { return started_; }
    bool Finished() const { return finished_; }
    float Distance() const { return distance_; }  // units run forward since the start
    int PaidMoney() const { return paid_; }       // level money paid at the finish

    void OnCreate() override { init = this; }
    void OnFirstFrame() override;
    void OnFrame() override;

    static void Describe(pf::Describer<PlayerScript>& d);

private:
    float PointerFraction() const;
    void Movement(float dt);
    void HistoryStep(float dt);
    void FollowBody(float dt);
    pf::Vector3 PlaceOf(int i) const;
    pf::Routine GrowRoutine(int Count);
    pf::Routine SpeedUpRoutine();
    pf::Routine FinishRoutine();
    pf::Routine TurnOff(pf::Ref<pf::SceneObject> part, float delay);

    float goalX_ = 0;
    float dragReference_ = 0;  // pointer x as a fraction of the screen width
    float historyClock_ = 0;   // seconds since the last sample
    float addedSpeed_ = 0;     // units per second, from multiplications
    float distance_ = 0;
    int paid_ = 0;
    bool started_ = false, finished_ = false, cannotMove_ = false;
};
