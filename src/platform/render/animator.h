// Animation controllers: named parameters, layer weights, a speed and the current state's
// name. Nothing is animated here; the game sets and reads the values, and the window shows
// them as simple procedural motion.
//
// A parameter comes into being on its first set (or from scene data) and keeps its slot, so
// later sets and gets of that name are a short scan of a flat list and never allocate. A set
// trigger stays set until the end of the frame after the one it was set in, then clears
// itself, unless ResetTrigger clears it first.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/render.h"

namespace pf {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
PF_ENUM(AnimatorParameterType, {"Float", 0}, {"Int", 1}, {"Bool", 2}, {"Trigger", 3})

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;  // set by the latest set
    float floatValue = 0;
    int intValue = 0;
    bool boolValue = false;  // a bool's value, or whether a trigger is set
    int setFrame = -1;       // the frame a trigger was set in
    // Scaled seconds since the scene started at the last set that changed the value (for a
    // trigger, at every set), so a drawn motion can play out over time after a one-frame
    // trigger; never changed reads as the distant past.
    double changedAt = -std::numeric_limits<double>::infinity();

    static void Describe(Describer<AnimatorParameter>& d);
};

class Animator : public Component {
public:
    float speed = 1;    // playback speed factor
    std::string state;  // the state last played
    std::vector<AnimatorParameter> parameters;
    std::vector<float> layerWeights{1};  // layer 0 weighs 1 and others 0 unless set

    // Each get reads its own kind of value; a name never set reads as 0 or false.
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;
    const AnimatorParameter* FindParameter(std::string_view name) const;
    // Scaled seconds since the parameter's value last changed or its trigger was last set;
    // infinite for a name that never changed.
    float SecondsSinceChange(std::string_view name) const;

    // Weights are clamped to 0..1; a negative layer index is ignored and logged.
    void SetLayerWeight(int layer, float weight);
    float GetLayerWeight(int layer) const;

    void Play(std::string_view stateName);
    const std::string& CurrentState() const { return state; }
    // Seconds of scaled time since the current state was played.
    float StateTime() const;

    void OnEnable() override;
    void OnDisable() override;
    static void Describe(Describer<Animator>& d);

private:
    friend class RenderWorld;
    AnimatorParameter& Slot(std::string_view name, AnimatorParameterType type);
    template <class T>
    void Change(AnimatorParameter& p, T& value, T to);
    void QueueForExpiry();
    // Clears triggers set before `frame`; true while some trigger is still set.
    bool ExpireTriggers(int frame);
    void PlayOp(const std::string& stateName) { Play(stateName); }
    void SetTriggerOp(const std::string& name) { SetTrigger(name); }
    void ResetTriggerOp(const std::string& name) { ResetTrigger(name); }

    double stateStartedAt_ = 0;  // scaled seconds since the scene started
    bool queuedForExpiry_ = false;
    int32_t renderSlot_ = -1;
};

}  // namespace pf
