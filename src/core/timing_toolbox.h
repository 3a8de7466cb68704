// The timing and motion toolbox: one shared component (HCG, reached through its global
// instance slot) that runs delayed activations, delayed calls, smooth moves and turns in
// physics steps, and offers curve points, smoothed look-at rotations and draws of distinct
// random numbers; and ToolboxCall, which holds the arguments of those calls in scene data so
// that callback lists, buttons and messages can start them by name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/callbacks.h"
#include "platform/scene/component.h"
#include "platform/scene/routine.h"

namespace pf {
class MeshRenderer;
}

class HCG : public pf::Component {
public:
    static inline pf::Ref<HCG> hCG;

    // After Delay seconds (the next frame at the earliest), the object is (de)activated.
    void ActiveAfterTime(pf::SceneObject* go, float Delay);
    void UnctiveAfterTime(pf::SceneObject* go, float Delay);

    // After Delay seconds the callback, when set, runs with the values given now.
    void CallFunctionAfterTime(std::function<void()> callback, float Delay);
    void CallFunctionAfterTime(std::function<void(int)> callback, int Value, float Delay);
    void CallFunctionAfterTime(std::function<void(bool)> callback, bool Value, float Delay);
    void CallFunctionAfterTime(std::function<void(std::string)> callback, std::string Value,
                               float Delay);
    void CallFunctionAfterTime(std::function<void(pf::Vector3)> callback, pf::Vector3 Value,
                               float Delay);
    void CallFunctionAfterTime(std::function<void(pf::SceneObject*)> callback,
                               pf::SceneObject* Value, float Delay);
    void CallFunctionAfterTime(std::function<void(std::string, int)> callback, std::string Val0,
                               int Value, float Delay);
    void CallFunctionAfterTime(std::function<void(int, std::string)> callback, int Val0,
                               std::string Value, float Delay);

    // At constant speed, in `time` seconds (at once when time is 0 or less), after Delay.
    // With Local, ToPos is a local position.
    void SmoothMoveTo(pf::SceneObject* Trans, pf::Vector3 ToPos, float time, float Delay,
                      bool Local);
    // Each physics step closes a fixed share of the remaining turn (see the source).
    void SmoothRotTo(pf::SceneObject* Trans, pf::Quaternion ToRotation, float time, float Delay,
                     bool Local);
    // A rotation from this toolbox's own rotation toward looking at Target; nothing applied.
    pf::Quaternion SmoothLookAt(pf::SceneObject* Trans, pf::Vector3 Target, float SmoothSpeed,
                                bool LockY) const;
    void ResetLocalPos_Rot(pf::SceneObject* Trens);

    static pf::Vector3 CalculateCurve_2Points(float t, pf::Vector3 p0, pf::Vector3 p1);
    static pf::Vector3 CalculateCurve_3Points(float t, pf::Vector3 p0, pf::Vector3 p1,
                                              pf::Vector3 p2);
    // Count + 1 distinct numbers drawn from From <= n < To, from the current scene's random
    // generator. A range that holds fewer gives all of its numbers, shuffled, and says so in
    // the log.
    static std::vector<int> GetRandomNumber(int Count, int From, int To);
    static void MaterialToTransparent(pf::MeshRenderer* rend, bool transparent);

    void OnCreate() override { hCG = this; }
    void OnDisable() override { StopAllRoutines(); }

    static void Describe(pf::Describer<HCG>& d);

private:
    void After(float Delay, std::function<void()> call);
    pf::Routine Later(float Delay, std::function<void()> call);
    pf::Routine MoveRoutine(pf::Ref<pf::SceneObject> target, pf::Vector3 ToPos, float time,
                            float Delay, bool Local);
    pf::Routine TurnRoutine(pf::Ref<pf::SceneObject> target, pf::Quaternion ToRotation, float time,
                            float Delay, bool Local);
};

// The arguments of one toolbox call, set in the scene; each operation hands them to HCG.hCG.
// An empty Target means this component's own object.
class ToolboxCall : public pf::Component {
public:
    pf::Ref<pf::SceneObject> Target;
    float Delay = 0;                                // seconds
    float Time = 1;                                 // seconds of a smooth move or turn
    pf::Vector3 Position;                           // goal of SmoothMoveTo
    pf::Quaternion Rotation;                        // goal of SmoothRotTo
    bool Local = false;                             // goals in the target's parent space
    pf::CallbackList Action;                        // what CallFunctionAfterTime calls
    std::vector<pf::Vector3> CurvePoints;           // two (a line) or three (a quadratic curve)
    std::vector<pf::Ref<pf::SceneObject>> Objects;  // what ActivateRandom picks from

    void ActiveAfterTime();
    void UnctiveAfterTime();
    void CallFunctionAfterTime();
    void SmoothMoveTo();
    void SmoothRotTo();
    void ResetLocalPos_Rot();
    // Places the target at the curve point t of CurvePoints.
    void PlaceOnCurve(float t);
    // Activates Count + 1 distinct objects of Objects, drawn at random.
    void ActivateRandom(int Count);
    void MaterialToTransparent(bool transparent);

    static void Describe(pf::Describer<ToolboxCall>& d);

private:
    pf::SceneObject* TargetObject() const;
    HCG* Toolbox(const char* call) const;
};
