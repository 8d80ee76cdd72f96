#include <gtest/gtest.h>

#include <cmath>

#include "headset/ovrloader/OVRMath.h"

namespace {

// Rows 0, 1 and 3 share their shape; what the flags change is the third element of
// rows 0 and 1 (the off-centre terms, signed by the handedness), row 2's (a, b) and
// row 3's sign. Worked by hand for up 2, down 1, left 1, right 3, near 1, far 3:
// xScale 0.5, xOffset -0.5, yScale 2/3, yOffset 1/3.
TEST(ProjectionFromFov, EachFlagCombinationGivesItsMatrix) {
    const ovrFovPort fov{2.0f, 1.0f, 1.0f, 3.0f};
    struct Case {
        unsigned flags;
        float a, b;
    };
    // Right-handed rows; the left-handed ones (flag 1) follow from them below.
    const Case cases[] = {
        {0, -1.5f, -1.5f},   // Direct3D range
        {2, 0.5f, 1.5f},     // reversed
        {4, -1.5f, -1.5f},   // infinity alone is not honoured
        {6, 0.0f, 1.0f},     // reversed, infinite: b = near
        {8, -2.0f, -3.0f},   // OpenGL range
        {10, 2.0f, 3.0f},    // OpenGL, reversed
        {12, -2.0f, -3.0f},  // OpenGL, infinity alone
        {14, 1.0f, 2.0f},    // OpenGL, reversed, infinite: a = -h, b = 2 near
    };
    const float yScale = 2.0f / 3.0f;
    for (const Case& c : cases) {
        for (unsigned handedness : {0u, 1u}) {
            const unsigned flags = c.flags | handedness;
            SCOPED_TRACE(flags);
            const float h = handedness ? 1.0f : -1.0f;
            // a changes sign with the handedness, b does not.
            const float a = c.a * -h;
            const float expected[4][4] = {{0.5f, 0.0f, -0.5f * h, 0.0f},
                                          {0.0f, yScale, -h / 3.0f, 0.0f},
                                          {0.0f, 0.0f, a, c.b},
                                          {0.0f, 0.0f, h, 0.0f}};
            const ovrMatrix4f m = ProjectionFromFov(fov, 1.0f, 3.0f, flags);
            for (int row = 0; row < 4; ++row) {
                for (int column = 0; column < 4; ++column) {
                    EXPECT_NEAR(expected[row][column], m.M[row][column], 1e-6f)
                        << "row " << row << " column " << column;
                }
            }
        }
    }
}

TEST(ProjectionFromFov, SymmetricFieldAtTheDevicesDepthRange) {
    const ovrMatrix4f m = ProjectionFromFov({1.0f, 1.0f, 1.0f, 1.0f}, 0.01f, 10000.0f, 0);
    const float expected[4][4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                                  {0.0f, 1.0f, 0.0f, 0.0f},
                                  {0.0f, 0.0f, m.M[2][2], m.M[2][3]},
                                  {0.0f, 0.0f, -1.0f, 0.0f}};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(expected[row][column], m.M[row][column]);
    }
    // Within two float steps of f / (n - f) and f n / (n - f), and clear of -1 and -0.01.
    EXPECT_NEAR(-1.000001f, m.M[2][2], 2.5e-7f);
    EXPECT_NEAR(-0.01000001f, m.M[2][3], 2e-9f);
}

TEST(ComputeEyePoses, OffsetsTurnWithTheHead) {
    const ovrVector3f offsets[2] = {{-0.032f, 0.0f, 0.0f}, {0.032f, 0.01f, 0.0f}};
    struct Case {
        const char* what;
        ovrQuatf orientation;
        ovrVector3f left, right;
    };
    const float half = std::sqrt(0.5f);
    const Case cases[] = {
        {"identity", {0, 0, 0, 1}, {0.968f, 2.0f, 3.0f}, {1.032f, 2.01f, 3.0f}},
        // 90 degrees about +y takes +x to -z.
        {"yaw", {0, half, 0, half}, {1.0f, 2.0f, 3.032f}, {1.0f, 2.01f, 2.968f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ovrPosef eyes[2];
        ComputeEyePoses({c.orientation, {1.0f, 2.0f, 3.0f}}, offsets, eyes);
        for (int eye = 0; eye < 2; ++eye) {
            EXPECT_EQ(c.orientation.y, eyes[eye].Orientation.y);
            EXPECT_EQ(c.orientation.w, eyes[eye].Orientation.w);
        }
        const ovrVector3f expected[2] = {c.left, c.right};
        for (int eye = 0; eye < 2; ++eye) {
            EXPECT_NEAR(expected[eye].x, eyes[eye].Position.x, 1e-6f) << eye;
            EXPECT_NEAR(expected[eye].y, eyes[eye].Position.y, 1e-6f) << eye;
            EXPECT_NEAR(expected[eye].z, eyes[eye].Position.z, 1e-6f) << eye;
        }
    }
}

}  // namespace
