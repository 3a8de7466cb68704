// The deactivator.
//
// Every enabling starts a new life: the countdown is set again, and the checks wait
// StartDelay seconds again, so a pooled object gets the same grace in each of its lives. A
// life ends at most once: the end clears IsActive at once and acts EndDelay seconds later.
// In Sleep_RB mode an object without a rigid body can never come to rest; it is left
// alone and the log says so when it is enabled.
#include "camera/deactivator.h"

#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"

void Unactive::OnEnable() {
    IsActive = true;
    body_ = GetComponent<pf::RigidBody>();
    countdown_ = Timer;
    checking_ = false;
    if (unactiveOn == UnactiveOn::Sleep_RB && !body_) {
        pf::Log("Unactive on " + Owner().Name() +
                ": no RigidBody to come to rest, so it never ends the object");
    }
    StartRoutine(AllowChecks(StartDelay));
}

pf::Routine Unactive::AllowChecks(float delay) {
    co_await pf::WaitSeconds{delay};
    checking_ = true;
}

void Unactive::OnFrame() {
    if (!checking_ || unactiveOn != UnactiveOn::Timer) return;
    if (countdown_ > 0) countdown_ -= pf::Time::DeltaTime();
    if (countdown_ <= 0 && IsActive) StartRoutine(End());
}

void Unactive::OnPhysicsStep() {
    if (!checking_ || unactiveOn == UnactiveOn::Timer) return;
    pf::RigidBody* body = body_.Get();
    if (body && body->IsSleeping() && IsActive) StartRoutine(End());
}

pf::Routine Unactive::End() {
    IsActive = false;
    co_await pf::WaitSeconds{EndDelay};
    if (FinalAction == Unactive_Destroy::Destroy) {
        Owner().Destroy();
    } else {
        Owner().SetActive(false);
    }
}

void Unactive::Describe(pf::Describer<Unactive>& d) {
    d.PF_FIELD(FinalAction)
        .PF_FIELD(unactiveOn)
        .PF_FIELD(IsActive)
        .PF_FIELD(Timer)
        .PF_FIELD(EndDelay)
        .PF_FIELD(StartDelay);
}

PF_REGISTER(Unactive);
