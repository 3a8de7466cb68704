// A fallen enemy's body: a pooled copy of the enemy's figure, handed out where an enemy died
// and turned as it stood, that topples over (its animator's "Dead" turns true), lies for a
// moment, sinks into the ground and goes back to its pool. It only shows: it has no collider
// and draws no random number, so a game plays the same with or without it, and the enemy
// itself still leaves play the moment it dies.
#pragma once

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/scene_object.h"

namespace pf {
class Animator;
}

class FallingBody : public pf::Component {
public:
    pf::Ref<pf::Animator> Anim;  // the figure's animator: "Dead" topples it, "Fall Side" aims it
    float Lifetime = 1;          // seconds from the hand-out back to the pool
    float SinkDelay = 0.6f;      // seconds lying before it starts to sink
    float SinkDepth = 0.8f;      // units below where it fell, reached at the end
    float FallSide = 0.75f;      // 0 falls onto its back, 1 wholly onto a side

    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;

    static void Describe(pf::Describer<FallingBody>& d);

private:
    void Fall();

    float elapsed_ = 0;  // seconds since the hand-out
    bool fell_ = false;  // fallAt_ holds where this life's hand-out put it
    pf::Vector3 fallAt_;
};
