// The falling body. The pooler switches a copy on before it places it, so where the body fell
// is read on its first frame, not when it is enabled. The topple is the animator's: "Dead"
// goes true at every hand-out and back to false in the pool, so each life falls from
// standing. The sink speeds up as it goes (a square of the time), so the body rests a moment
// longer before it slides away.
#include "defence/falling_body.h"

#include <algorithm>

#include "platform/render/animator.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

void FallingBody::OnEnable() {
    elapsed_ = 0;
    placed_ = false;
    if (pf::Animator* anim = Anim.Get()) anim->SetBool("Dead", true);
}

void FallingBody::OnDisable() {
    if (pf::Animator* anim = Anim.Get()) anim->SetBool("Dead", false);
}

void FallingBody::OnFrame() {
    pf::SceneObject& self = Owner();
    if (!placed_) {
        fallAt_ = self.Position();
        placed_ = true;
    }
    elapsed_ += pf::Time::DeltaTime();
    if (elapsed_ >= Lifetime) {
        self.SetActive(false);
        return;
    }
    const float sinking = std::max(Lifetime - SinkDelay, 1e-3f);
    const float t = std::clamp((elapsed_ - SinkDelay) / sinking, 0.0f, 1.0f);
    self.SetPosition(fallAt_ - pf::Vector3::Up() * (SinkDepth * t * t));
}

void FallingBody::Describe(pf::Describer<FallingBody>& d) {
    d.PF_FIELD(Anim).PF_FIELD(Lifetime).PF_FIELD(SinkDelay).PF_FIELD(SinkDepth);
}

PF_REGISTER(FallingBody);
