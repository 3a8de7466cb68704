// The falling body. The pooler switches a copy on before it places it, so the fall starts on
// the copy's first frame, where it then stands, not when it is enabled; the frame is drawn
// after that, so no frame shows it standing at its last life's place. The topple is the
// animator's: "Dead" goes true at every fall and back to false in the pool, so each life
// falls from standing.
//
// Seen from the camera a body falling onto its back hardly changes its outline, so it falls
// mostly sideways, to the side it was heading towards across the main camera's view: a crowd
// coming at the camera falls both ways, with no random number drawn. The sink speeds up as it
// goes (a square of the time), so the body rests a moment longer before it slides away.
#include "defence/falling_body.h"

#include <algorithm>

#include "platform/render/animator.h"
#include "platform/render/camera.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

void FallingBody::OnEnable() {
    elapsed_ = 0;
    fell_ = false;
}

void FallingBody::OnDisable() {
    if (pf::Animator* anim = Anim.Get()) anim->SetBool("Dead", false);
}

void FallingBody::Fall() {
    const pf::SceneObject& self = Owner();
    fallAt_ = self.Position();
    fell_ = true;
    pf::Animator* anim = Anim.Get();
    if (!anim) return;
    const pf::Camera* camera = pf::Camera::Main();
    const pf::Vector3 across = camera ? camera->Owner().Right() : pf::Vector3::Right();
    const bool right = pf::Dot(self.Right(), across) * pf::Dot(self.Forward(), across) >= 0;
    anim->SetFloat("Fall Side", right ? FallSide : -FallSide);
    anim->SetBool("Dead", true);
}

void FallingBody::OnFrame() {
    if (!fell_) Fall();
    elapsed_ += pf::Time::DeltaTime();
    if (elapsed_ >= Lifetime) {
        Owner().SetActive(false);
        return;
    }
    const float sinking = std::max(Lifetime - SinkDelay, 1e-3f);
    const float t = std::clamp((elapsed_ - SinkDelay) / sinking, 0.0f, 1.0f);
    Owner().SetPosition(fallAt_ - pf::Vector3::Up() * (SinkDepth * t * t));
}

void FallingBody::Describe(pf::Describer<FallingBody>& d) {
    d.PF_FIELD(Anim).PF_FIELD(Lifetime).PF_FIELD(SinkDelay).PF_FIELD(SinkDepth).PF_FIELD(FallSide);
}

PF_REGISTER(FallingBody);
