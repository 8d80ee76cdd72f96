/*
 * Near returns a gtest AssertionResult, so tests write EXPECT_TRUE(Near(actual, expected,
 * tolerance)) and the failure text comes with it.
 */
#pragma once
// Vectors compared component by component within a tolerance, with both shown on failure.

#include <gtest/gtest.h>

#include <cmath>

#include "drawing/toolkit/SimpleMath.h"

inline testing::AssertionResult Near(const DirectX::SimpleMath::Vector3& actual,
                                     const DirectX::SimpleMath::Vector3& expected,
                                     float tolerance) {
    // Each bound is inclusive, and a NaN component always fails because every comparison with NaN
    // is false; (0, 0, -1) against (0, 0, -0.9995) with tolerance 1e-3 passes.
    if (std::abs(actual.x - expected.x) <= tolerance &&
        std::abs(actual.y - expected.y) <= tolerance &&
        std::abs(actual.z - expected.z) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                       << ") is not (" << expected.x << ", " << expected.y << ", "
                                       << expected.z << ")";
}
