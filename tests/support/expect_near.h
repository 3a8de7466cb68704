// Comparing vectors in tests, axis by axis, with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include "platform/base/math.h"

inline void ExpectNear(pf::Vector3 got, pf::Vector3 want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}
