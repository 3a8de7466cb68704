// NavAgent, the navigation markers and NavService.
//
// An agent is in the service's list while it is enabled on an active object, and in the
// crowd while the scene has a mesh and its object stood near it when it entered. Leaving
// (disabled, deactivated, destroyed) takes it out of the crowd and drops its path, so a
// pooled character starts afresh each time it comes back. Each step the agent first takes
// in what other code changed since the last step: its fields (written directly by game
// code), a move of its object (a warp) and a turn of its object; then the crowd steps; then
// the object takes the agent's pose, which is remembered to tell the next step's changes.
#include "platform/navigation/nav_agent.h"

#include <cmath>
#include <cstdio>

#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/scene/field_codecs.h"

namespace pf {

namespace {

constexpr float kSlab = 0.1f;  // metres: the thickness given to a flat box

Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

std::string Text(Vector3 v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", v.x, v.y, v.z);
    return text;
}

// The box of a marked object, in world space (see the header for the rule).
NavBox BoxOf(const SceneObject& o) {
    Vector3 center, size = Vector3::One();
    if (const auto* box = o.GetComponent<BoxCollider>()) {
        center = box->center;
        size = box->size;
    } else if (const auto* renderer = o.GetComponent<MeshRenderer>()) {
        center = renderer->center;
        size = renderer->size;
        if (renderer->shape == PrimitiveShape::Plane) size.y = 0;
    }
    NavBox out;
    out.rotation = o.Rotation();
    out.center = o.TransformPoint(center);
    out.size = Abs(Scale(size, o.LossyScale()));
    if (out.size.y < kSlab) {
        out.center = out.center - out.rotation * Vector3{0, (kSlab - out.size.y) / 2, 0};
        out.size.y = kSlab;
    }
    return out;
}

// A solid box collider that never moves: ground by default.
bool IsStaticSolidBox(const BoxCollider& box) {
    const SceneObject& o = box.Owner();
    return box.Enabled() && !box.isTrigger && !o.GetComponentInParent<RigidBody>() &&
           !o.GetComponent<NavObstacle>();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// NavAgent

void NavAgent::Describe(Describer<NavAgent>& d) {
    d.PF_FIELD(speed)
        .PF_FIELD(angularSpeed)
        .PF_FIELD(acceleration)
        .PF_FIELD(stoppingDistance)
        .PF_FIELD(radius)
        .PF_FIELD(height);
    d.Op("SetDestination", &NavAgent::SetDestinationTo)
        .Op("Stop", &NavAgent::Stop)
        .Op("Resume", &NavAgent::Resume)
        .Op("ResetPath", &NavAgent::ResetPath);
}
PF_REGISTER(NavAgent);

NavService& NavAgent::Service() const { return GetScene().Service<NavService>(); }

NavAgentParams NavAgent::Params() const {
    return {speed, acceleration, angularSpeed, stoppingDistance, radius, height};
}

void NavAgent::OnEnable() { Service().Add(*this); }

void NavAgent::OnDisable() {
    if (NavService* service = GetScene().FindService<NavService>()) service->Remove(*this);
    handle_ = {};
    hasPending_ = stopped_ = false;
}

void NavAgent::Enter() {
    NavWorld& world = Service().World();
    std::string error;
    applied_ = Params();
    handle_ = world.AddAgent(Owner().Position(), applied_, &error);
    if (!handle_) {
        Log(Owner().Name() + ": " + error);
        return;
    }
    world.SetRotation(handle_, Owner().Rotation());
    if (stopped_) world.Stop(handle_);
    if (hasPending_) {
        hasPending_ = false;
        world.SetDestination(handle_, pendingDestination_);
    }
    AfterStep(world);
}

void NavAgent::BeforeStep(NavWorld& world) {
    if (const NavAgentParams now = Params(); !(now == applied_)) {
        world.SetParams(handle_, now);
        applied_ = now;
    }
    const SceneObject& o = Owner();
    if (o.Position() != written_ && !world.Warp(handle_, o.Position())) {
        Log(o.Name() + ": moved off the navigation mesh, to " + Text(o.Position()));
    }
    if (o.Rotation() != writtenRotation_) world.SetRotation(handle_, o.Rotation());
}

void NavAgent::AfterStep(NavWorld& world) {
    SceneObject& o = Owner();
    o.SetPosition(world.Position(handle_));
    o.SetRotation(world.Rotation(handle_));
    written_ = o.Position();
    writtenRotation_ = o.Rotation();
}

bool NavAgent::SetDestination(Vector3 point) {
    if (handle_) return Service().World().SetDestination(handle_, point);
    // Enabled in a scene whose mesh is still to be built (loading, or made in code).
    if (!IsActiveAndEnabled() || Service().attempted_) return false;
    pendingDestination_ = point;
    hasPending_ = true;
    return true;
}

bool NavAgent::SetDestinationTo(SceneObject* target) {
    return target && SetDestination(target->Position());
}

void NavAgent::Stop() {
    stopped_ = true;
    if (handle_) Service().World().Stop(handle_);
}

void NavAgent::Resume() {
    stopped_ = false;
    if (handle_) Service().World().Resume(handle_);
}

void NavAgent::ResetPath() {
    hasPending_ = false;
    if (handle_) Service().World().ResetPath(handle_);
}

bool NavAgent::Warp(Vector3 position) {
    if (!handle_) {
        if (!IsActiveAndEnabled() || Service().attempted_) return false;
        Owner().SetPosition(position);
        return true;
    }
    NavWorld& world = Service().World();
    if (!world.Warp(handle_, position)) return false;
    AfterStep(world);
    return true;
}

Vector3 NavAgent::Velocity() const {
    return handle_ ? Service().World().Velocity(handle_) : Vector3::Zero();
}

float NavAgent::RemainingDistance() const {
    return handle_ ? Service().World().RemainingDistance(handle_) : NavWorld::kNoPath;
}

bool NavAgent::HasPath() const {
    return hasPending_ || (handle_ && Service().World().HasPath(handle_));
}

bool NavAgent::PathPending() const {
    return hasPending_ || (handle_ && Service().World().PathPending(handle_));
}

Vector3 NavAgent::Destination() const {
    if (hasPending_) return pendingDestination_;
    return handle_ ? Service().World().Destination(handle_) : Vector3::Zero();
}

bool NavAgent::IsOnNavMesh() const { return handle_ && Service().World().IsValid(handle_); }

// ---------------------------------------------------------------------------------------
// Markers

void NavSurface::OnCreate() { GetScene().Service<NavService>(); }
PF_REGISTER(NavSurface);
PF_REGISTER(NavObstacle);

// ---------------------------------------------------------------------------------------
// NavService

NavService::NavService(Scene& scene) : scene_(scene) {}

NavBuildInput NavService::CollectInput() const {
    NavBuildInput in;
    for (const NavSurface* s : scene_.FindComponents<NavSurface>()) {
        if (s->Enabled()) in.ground.push_back(BoxOf(s->Owner()));
    }
    for (const NavObstacle* o : scene_.FindComponents<NavObstacle>()) {
        if (o->Enabled()) in.obstacles.push_back(BoxOf(o->Owner()));
    }
    if (!in.ground.empty()) return in;
    for (const BoxCollider* box : scene_.FindComponents<BoxCollider>()) {
        if (IsStaticSolidBox(*box)) in.ground.push_back(BoxOf(box->Owner()));
    }
    return in;
}

bool NavService::Build() {
    attempted_ = true;
    // A new crowd starts empty: agents enter it again, walking on to where they were going.
    for (const Ref<NavAgent>& ref : agents_) {
        NavAgent* agent = ref.Get();
        if (!agent || !agent->handle_) continue;
        agent->hasPending_ = world_.HasPath(agent->handle_);
        agent->pendingDestination_ = world_.Destination(agent->handle_);
    }
    std::string error;
    const bool built = world_.Build(CollectInput(), &error);
    for (const Ref<NavAgent>& ref : agents_) {
        NavAgent* agent = ref.Get();
        if (!agent) continue;
        if (built) {
            agent->handle_ = {};
            agent->Enter();
        } else {
            agent->hasPending_ = false;  // the agents in the old crowd keep their paths
        }
    }
    if (!built) Log((scene_.SourceFile().empty() ? "" : scene_.SourceFile() + ": ") + error);
    return built;
}

void NavService::OnSceneLoaded() { Build(); }

void NavService::Add(NavAgent& agent) {
    agent.slot_ = uint32_t(agents_.size());
    agents_.emplace_back(&agent);
    if (world_.HasMesh()) agent.Enter();
}

void NavService::Remove(NavAgent& agent) {
    if (agent.handle_) world_.RemoveAgent(agent.handle_);
    const uint32_t slot = agent.slot_;
    if (slot >= agents_.size() || agents_[slot].Get() != &agent) return;
    agents_[slot] = agents_.back();
    if (NavAgent* moved = agents_[slot].Get()) moved->slot_ = slot;
    agents_.pop_back();
}

void NavService::AfterFrameHooks(float dt) {
    if (agents_.empty()) return;
    if (!attempted_) Build();
    if (!world_.HasMesh()) return;
    for (const Ref<NavAgent>& ref : agents_) {
        if (NavAgent* agent = ref.Get(); agent && agent->handle_) agent->BeforeStep(world_);
    }
    world_.Update(dt);
    for (const Ref<NavAgent>& ref : agents_) {
        if (NavAgent* agent = ref.Get(); agent && agent->handle_) agent->AfterStep(world_);
    }
}

}  // namespace pf
