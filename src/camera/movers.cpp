// Movers.
//
// A MoveTo spends its first `Delay` seconds after each enabling on a wobble: on the first
// frame it picks a point offset at random on x and y (z 0, as for a widget on a screen
// canvas) and on the later frames eases toward it. Then it steps straight at its goal by at
// most MoveSpeed × frame time (× the screen-area factor with dynamicSpeed) and lands on it
// exactly. A speed of 0 or less would never arrive, so such a mover stands still and says so
// once per enabling. An AddPosition mover that has taken no step (Loop 0) has no goal and
// stays where it is.
#include "camera/movers.h"

#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/render/camera.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"

void MoveToTag::Describe(pf::Describer<MoveToTag>& d) { d.PF_FIELD(Tag); }
void MoveToTransform::Describe(pf::Describer<MoveToTransform>& d) { d.PF_FIELD(TargetTransfrom); }
void MoveToPos::Describe(pf::Describer<MoveToPos>& d) { d.PF_FIELD(Position); }
void AddVectore::Describe(pf::Describer<AddVectore>& d) { d.PF_FIELD(Loop).PF_FIELD(Direction); }
void DelaytoMove::Describe(pf::Describer<DelaytoMove>& d) {
    d.PF_FIELD(Delay).PF_FIELD(StartDistance).PF_FIELD(MinStartDistance);
}

// ---- MoveTo ----------------------------------------------------------------------------

namespace {

// A random distance in [low, high] with a random sign.
float WobbleOffset(float low, float high) {
    float distance = pf::Rng().Range(low, high);
    return pf::Rng().Range(0, 2) == 0 ? distance : -distance;
}

}  // namespace

void MoveTo::Restart() {
    elapsed_ = 0;
    wobbleChosen_ = false;
    stalledLogged_ = false;
}

void MoveTo::OnEnable() { Restart(); }
void MoveTo::OnDisable() { Restart(); }

void MoveTo::OnFirstFrame() {
    if (!dynamicSpeed) return;
    const pf::Vector2 screen = pf::Screen::Size();
    screenFactor_ = (screen.x * screen.y) / (ScreenRat.x * ScreenRat.y);
}

void MoveTo::OnFrame() {
    pf::SceneObject& self = Owner();
    const float dt = pf::Time::DeltaTime();
    if (elapsed_ < delay.Delay) {
        Wobble(self, dt);
        return;
    }
    pf::Vector3 goal;
    if (Goal(self, &goal)) Step(self, goal, dt);
}

void MoveTo::Wobble(pf::SceneObject& self, float dt) {
    elapsed_ += dt;
    const pf::Vector3 at = self.Position();
    if (!wobbleChosen_) {
        const float low = delay.MinStartDistance * screenFactor_;
        const float high = delay.StartDistance * screenFactor_;
        wobblePoint_ = {at.x + WobbleOffset(low, high), at.y + WobbleOffset(low, high), 0};
        wobbleChosen_ = true;
        return;
    }
    const float t = pf::Clamp01(MoveSpeed * dt * InitialSpeedMovementMultiplayer);
    self.SetPosition(at + (wobblePoint_ - at) * t);
}

bool MoveTo::Goal(pf::SceneObject& self, pf::Vector3* goal) {
    switch (type) {
        case MoveToType::Tag: {
            if (Tag.Tag.size() < 2) return false;
            pf::SceneObject* found = self.GetScene().FindWithTag(Tag.Tag);
            if (found) *goal = found->Position();
            return found != nullptr;
        }
        case MoveToType::Transform:
            if (Transfrom.TargetTransfrom) *goal = Transfrom.TargetTransfrom->Position();
            return bool(Transfrom.TargetTransfrom);
        case MoveToType::LocalPosition:
        case MoveToType::WorldPosition:
            *goal = MoveToPosition.Position;
            return true;
        case MoveToType::AddPosition:
            if (steps_ < Direction.Loop) {
                lastStepGoal_ = self.Position() + Direction.Direction;
                ++steps_;
            }
            *goal = lastStepGoal_;
            return steps_ > 0;
    }
    return false;
}

void MoveTo::Step(pf::SceneObject& self, pf::Vector3 goal, float dt) {
    if (MoveSpeed <= 0) {
        if (!stalledLogged_) {
            pf::Log("MoveTo on " + self.Name() +
                    ": MoveSpeed is not above 0, so it stays where it is");
        }
        stalledLogged_ = true;
        return;
    }
    const float reach = MoveSpeed * dt * screenFactor_;
    if (type == MoveToType::LocalPosition) {
        self.SetLocalPosition(pf::StepToward(self.LocalPosition(), goal, reach));
    } else {
        self.SetPosition(pf::StepToward(self.Position(), goal, reach));
    }
}

void MoveTo::Describe(pf::Describer<MoveTo>& d) {
    d.PF_FIELD(type)
        .PF_FIELD(Tag)
        .Field("_Transfrom", &MoveTo::Transfrom)
        .PF_FIELD(MoveToPosition)
        .Field("_Direction", &MoveTo::Direction)
        .PF_FIELD(delay)
        .PF_FIELD(MoveSpeed)
        .PF_FIELD(InitialSpeedMovementMultiplayer)
        .PF_FIELD(dynamicSpeed)
        .PF_FIELD(ScreenRat);
}

PF_REGISTER(MoveTo);

// ---- TextureMovement -------------------------------------------------------------------

void TextureMovement::OnFirstFrame() { renderer_ = GetComponent<pf::MeshRenderer>(); }

void TextureMovement::OnFrame() {
    pf::MeshRenderer* renderer = renderer_.Get();
    if (!renderer) return;
    offset_ = offset_ + Speed * pf::Time::DeltaTime();
    renderer->material.mainTextureOffset = offset_;
}

void TextureMovement::Describe(pf::Describer<TextureMovement>& d) { d.PF_FIELD(Speed); }

PF_REGISTER(TextureMovement);
