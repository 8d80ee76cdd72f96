/*
 * Checks that CCamera caches its view and projection matrices. The constructor builds a look-at
 * view and a fixed perspective. GetView rebuilds the view only while m_viewDirty is set, then
 * clears the flag. A projection set by hand is kept across view rebuilds. The tests read and write
 * the flags and matrices directly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "drawing/Camera.h"

namespace {

using DirectX::SimpleMath::Matrix;
using DirectX::SimpleMath::Vector3;

// Compares bit patterns, so both matrices must come from the same arithmetic; 0.0 and -0.0 count
// as different here.
bool SameMatrix(const Matrix& a, const Matrix& b) {
    return std::memcmp(&a, &b, sizeof(Matrix)) == 0;
}

TEST(Camera, StartsWithLookAtAndDefaultPerspective) {
    CCamera camera({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    EXPECT_FALSE(camera.m_viewDirty);
    EXPECT_FALSE(camera.m_projectionDirty);
    EXPECT_TRUE(
        SameMatrix(*camera.GetView(),
                   Matrix::CreateLookAt(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0))));
    EXPECT_TRUE(SameMatrix(*camera.GetProjection(),
                           Matrix::CreatePerspectiveFieldOfView(0.75f, 1.33f, 0.1f, 1000.0f)));
    // 1 / tan(0.75 / 2) = 2.5405, and divided by the aspect 1.33 this gives 1.9101.
    EXPECT_NEAR(camera.GetProjection()->_11, 1.9101f, 1e-3);
    // The depth term is near x far / (near - far) = 100 / -999.9 = -0.10001.
    EXPECT_NEAR(camera.GetProjection()->_43, -0.10001f, 1e-5);
}

TEST(Camera, RebuildsTheViewOnlyWhenMarkedDirty) {
    CCamera camera({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    const Matrix original = *camera.GetView();

    // A changed direction without the flag keeps the old view.
    camera.m_direction = {1, 0, 0};
    EXPECT_TRUE(SameMatrix(*camera.GetView(), original));

    camera.m_viewDirty = true;
    const Matrix rebuilt = *camera.GetView();
    EXPECT_TRUE(SameMatrix(
        rebuilt, Matrix::CreateLookAt(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0))));
    EXPECT_FALSE(camera.m_viewDirty);
    // The second call uses the stored matrix: a direct write survives it.
    camera.m_view._41 = 42.0f;
    EXPECT_EQ(camera.GetView()->_41, 42.0f);
}

TEST(Camera, SetProjectionSurvivesViewRebuilds) {
    CCamera camera({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    Matrix m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i + 1);
    camera.SetProjection(&m);
    camera.m_direction = {0, 0, -1};
    camera.m_viewDirty = true;
    camera.GetView();
    EXPECT_TRUE(SameMatrix(*camera.GetProjection(), m));
}

}  // namespace
