// A seeded random generator whose sequence is the same on every machine and library.
//
// The generator is PCG32 (64-bit state, 32-bit output) and every draw is built from its
// raw output with integer arithmetic, IEEE float operations and square roots only, so the
// same seed gives the same sequence everywhere; no std:: distribution is used, since their
// results differ between library versions.
#pragma once

#include <cstdint>

#include "platform/base/math.h"

namespace pf {

class Random {
public:
    explicit Random(uint64_t seed = 0) { Seed(seed); }

    void Seed(uint64_t seed);

    // Includes a and excludes b; a == b gives a. With a > b the same rule runs the other
    // way: the draw includes a and excludes b, so it lies in (b, a].
    int Range(int a, int b);
    float Range(float a, float b);  // between a and b, either end included; any order
    float Value();                  // in [0, 1], both ends included

    Vector2 InsideUnitCircle();  // uniform over the disc of radius 1
    Vector3 InsideUnitSphere();  // uniform over the ball of radius 1
    Vector3 OnUnitSphere();      // uniform over the sphere, unit length

private:
    uint32_t Next();
    uint32_t Below(uint32_t bound);  // uniform in [0, bound), bound > 0
    float Signed() { return Range(-1.0f, 1.0f); }

    uint64_t state_ = 0;
};

}  // namespace pf
