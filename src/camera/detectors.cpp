// Detectors.
//
// A detector calls its lists in every step of its phase while the condition lasts: the ray
// detector once per matching entry of Targets (an entry listed twice calls twice) or its
// OutAction when nothing listed was hit. The ray starts at the object's position and skips
// trigger colliders and the colliders it starts inside. A ray of length 0 or less can hit
// nothing: it counts as a miss, and the detector says so once per enabling.
#include "camera/detectors.h"

#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"

namespace {

pf::Color LineColour(Debuging ray) {
    switch (ray) {
        case Debuging::RedLine:
            return {1, 0, 0, 1};
        case Debuging::GreenLine:
            return {0, 1, 0, 1};
        default:
            return {0, 0, 1, 1};
    }
}

// How many entries of the list equal the tag.
int Matches(const std::vector<std::string>& tags, const std::string& tag) {
    int n = 0;
    for (const std::string& t : tags) n += t == tag;
    return n;
}

}  // namespace

// ---- raycastDetect ---------------------------------------------------------------------

void raycastDetect::OnFrame() {
    if (casttype == CastType::Frame) Cast();
}

void raycastDetect::OnPhysicsStep() {
    if (casttype == CastType::PhysicsStep) Cast();
}

void raycastDetect::OnLateFrame() {
    if (casttype == CastType::LateFrame) Cast();
}

void raycastDetect::Cast() {
    const pf::SceneObject& self = Owner();
    const pf::Vector3 origin = self.Position(), forward = self.Forward();
    if (DebugRay != Debuging::none) {
        pf::DebugLine(origin, origin + forward * Distance, LineColour(DebugRay));
    }
    if (Distance <= 0 && !shortRayLogged_) {
        pf::Log("raycastDetect on " + self.Name() +
                ": Distance is not above 0, so the ray never hits");
        shortRayLogged_ = true;
    }
    pf::RayHit hit;
    int matches = 0;
    if (Distance > 0 &&
        pf::Physics::Raycast(origin, forward, Distance, &hit, uint32_t(LayerMask))) {
        matches = Matches(Targets, hit.collider->Owner().Tag());
    }
    for (int i = 0; i < matches; ++i) Onaction.Invoke();
    if (matches == 0) OutAction.Invoke();
}

void raycastDetect::Describe(pf::Describer<raycastDetect>& d) {
    d.PF_FIELD(casttype)
        .PF_FIELD(LayerMask)
        .PF_FIELD(DebugRay)
        .PF_FIELD(Distance)
        .PF_FIELD(Targets)
        .PF_FIELD(Onaction)
        .PF_FIELD(OutAction);
}

PF_REGISTER(raycastDetect);

// ---- CollisionDetect -------------------------------------------------------------------

void CollisionDetect::Met(CollideType kind, const pf::Collider* other,
                          const pf::CallbackList& list) const {
    if (kind != colliderType || !other) return;
    for (int n = Matches(Target, other->Owner().Tag()); n > 0; --n) list.Invoke();
}

void CollisionDetect::OnTriggerEnter(pf::Collider& other) {
    Met(CollideType::Trigger, &other, EnterAction);
}
void CollisionDetect::OnTriggerStay(pf::Collider& other) {
    Met(CollideType::Trigger, &other, StayEvent);
}
void CollisionDetect::OnTriggerExit(pf::Collider& other) {
    Met(CollideType::Trigger, &other, ExitEvent);
}
void CollisionDetect::OnContactBegin(const pf::Collision& c) {
    Met(CollideType::collision, c.collider, EnterAction);
}
void CollisionDetect::OnContactStay(const pf::Collision& c) {
    Met(CollideType::collision, c.collider, StayEvent);
}
void CollisionDetect::OnContactEnd(const pf::Collision& c) {
    Met(CollideType::collision, c.collider, ExitEvent);
}

void CollisionDetect::Describe(pf::Describer<CollisionDetect>& d) {
    d.PF_FIELD(colliderType)
        .PF_FIELD(Target)
        .PF_FIELD(EnterAction)
        .PF_FIELD(StayEvent)
        .PF_FIELD(ExitEvent);
}

PF_REGISTER(CollisionDetect);
