// The health bar shared by enemies, machine guns and the player's body: a value and a
// maximum shown on a world-space slider, animated towards the value after every change,
// and the callback lists that report changes and death.
#pragma once

#include <iosfwd>

#include "platform/motion/curve.h"
#include "platform/scene/callbacks.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

namespace pf {
class Image;
class Slider;
}  // namespace pf

class HealthScript : public pf::Component {
public:
    float Health = 0;     // kept within 0 … MaxHealth after each change
    float MaxHealth = 0;  // also the slider's maximum
    int InitHealth = 0;   // set on the first frame when above 0; a gun's repair restores it
    bool LookAtCamera = false;
    bool AutoHide = false;        // hide the visuals ShowDelay seconds after the last change
    float ShowDelay = 5;          // seconds
    float AnimationDelay = 0.2f;  // seconds between a change and the slider's movement
    pf::Gradient Colors;          // fill colour by health / maximum
    pf::Ref<pf::Slider> HealthBar;
    pf::CallbackList HealthChanged;
    pf::CallbackList HealthAdded;           // a change of 0 or more
    pf::CallbackList HealthDicreased;       // a negative change
    pf::CallbackList Dead;                  // an animation ended at health 0 or less
    pf::Ref<pf::Image> _FilleImage;         // an image under the slider that takes the fill colour
    pf::Ref<pf::SceneObject> VisualHolder;  // first child: the visuals shown and hidden
    float ShowTime = 0;                     // seconds left before the visuals hide
    bool initlized = false;

    void SetHealth(int Val, bool KeepHealth);
    void AddHealth(int Val);
    void TakeHit(int Val) { AddHealth(-Val); }
    void AddHealth() { AddHealth(5); }
    void TakeHit() { TakeHit(5); }
    void Initlize();
    void autoHide();

    void OnFirstFrame() override;
    void OnFrame() override;

    static void Describe(pf::Describer<HealthScript>& d);

private:
    pf::Routine SetHealthAnim();
    void StartAnimation();
    float SliderValue() const;
    void ShowFill(float value);
    void ShowVisuals(bool show);
    void FaceCamera();
};

// Writes "7 of 10", the health and its maximum, for summary lines; whole values without
// decimals.
std::ostream& WriteHealth(std::ostream& out, const HealthScript& health);
