// Effects of motion: the speed-lines particle switch of the runner, and the debugging arrow
// that shows which way and how fast an object moves.
#pragma once

#include "platform/render/render.h"
#include "platform/scene/component.h"

class SpeedLinesScritp : public pf::Component {
public:
    static inline pf::Ref<SpeedLinesScritp> Inst;

    pf::Ref<pf::ParticleEffect> Effect;

    void Show();  // 150 particles per second
    void Hide();  // none

    void OnCreate() override { Inst = this; }

    static void Describe(pf::Describer<SpeedLinesScritp>& d);
};

// Draws, as debug lines (shown in the window only), an arrow from the object backwards along
// its motion, as long as its speed in units per second (at most 10).
class ShowDirection : public pf::Component {
public:
    float arrowHeadLength = 0.25f;  // units
    float arrowHeadAngle = 20;      // degrees

    void OnEnable() override { measured_ = false; }
    void OnFrame() override;

    static void Describe(pf::Describer<ShowDirection>& d);

private:
    pf::Vector3 last_;
    bool measured_ = false;
};
