// Unactive: hides or destroys its object a time after each enabling, or once the object's
// rigid body has come to rest.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/routine.h"

namespace pf {
class RigidBody;
}

enum class Unactive_Destroy { Unactive = 0, Destroy = 1 };
PF_ENUM(Unactive_Destroy, {"Unactive", 0}, {"Destroy", 1})

enum class UnactiveOn { Sleep_RB = 0, Timer = 1 };
PF_ENUM(UnactiveOn, {"Sleep_RB", 0}, {"Timer", 1})

class Unactive : public pf::Component {
public:
    Unactive_Destroy FinalAction = Unactive_Destroy::Unactive;
    UnactiveOn unactiveOn = UnactiveOn::Sleep_RB;
    bool IsActive = false;  // no end started since the last enabling
    float Timer = 1;        // seconds, in Timer mode
    float EndDelay = 0;     // seconds from the decision to the end
    float StartDelay = 0;   // seconds after each enabling before the checks begin

    void OnEnable() override;
    void OnFrame() override;
    void OnPhysicsStep() override;

    static void Describe(pf::Describer<Unactive>& d);

private:
    pf::Routine AllowChecks(float delay);
    pf::Routine End();

    pf::Ref<pf::RigidBody> body_;
    float countdown_ = 0;  // seconds
    bool checking_ = false;
};
