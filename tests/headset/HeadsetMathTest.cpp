// The headset devices' pure functions: orientations, the spherical direction, the
// control panel's placement, the panel quad's distance steps and OpenVR's matrices.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "headset/EyePasses.h"
#include "headset/VRDevice.h"
#include "headset/Vive.h"
#include "VectorNear.h"

namespace {

using DirectX::SimpleMath::Matrix;
using DirectX::SimpleMath::Quaternion;
using DirectX::SimpleMath::Vector3;

constexpr float kPi = std::numbers::pi_v<float>;

Vector3 Rotate(const Vector3& v, const Quaternion& q) { return DirectX::XMVector3Rotate(v, q); }

TEST(Orientation, CombineAppliesTheFirstRotationThenTheSecond) {
    const Quaternion yawLeft = MakeYawQuaternion(kPi / 2);
    const Quaternion pitchUp = DirectX::XMQuaternionRotationAxis(Vector3::UnitX, kPi / 2);
    const Quaternion q(0.1f, -0.7f, 0.3f, 0.64f);
    const Quaternion identity(0, 0, 0, 1);

    struct Case {
        Quaternion first, second;
    } cases[] = {{yawLeft, pitchUp}, {pitchUp, yawLeft}, {q, yawLeft}, {yawLeft, q}};
    for (const Case& c : cases) {
        const Quaternion combined = CombineOrientations(c.first, c.second);
        for (Vector3 v : {Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(0, 1, 0)}) {
            EXPECT_TRUE(Near(Rotate(v, combined), Rotate(Rotate(v, c.first), c.second), 1e-5f));
        }
    }
    // Looking down -z, a quarter turn left and then a quarter turn up about x: the view
    // ends along -x (the pitch about x leaves it there).
    EXPECT_TRUE(Near(Rotate({0, 0, -1}, CombineOrientations(yawLeft, pitchUp)), {-1, 0, 0}, 1e-6f));

    for (const Quaternion& r : {CombineOrientations(q, identity), CombineOrientations(identity, q)}) {
        EXPECT_EQ(r.x, q.x);
        EXPECT_EQ(r.y, q.y);
        EXPECT_EQ(r.z, q.z);
        EXPECT_EQ(r.w, q.w);
    }
}

TEST(Orientation, YawQuaternionTurnsAboutTheUpAxisToTheLeft) {
    const Quaternion none = MakeYawQuaternion(0);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    EXPECT_EQ(none.w, 1.0f);
    const Quaternion half = MakeYawQuaternion(kPi);
    EXPECT_EQ(half.x, 0.0f);
    EXPECT_FLOAT_EQ(half.y, 1.0f);
    EXPECT_EQ(half.z, 0.0f);
    EXPECT_NEAR(half.w, 0.0f, 2e-7f);
    EXPECT_TRUE(Near(Rotate({0, 0, -1}, MakeYawQuaternion(kPi / 2)), {-1, 0, 0}, 1e-6f));
}

TEST(Orientation, DirectionToSphericalGivesLengthYawAndPitch) {
    struct Case {
        Vector3 v;
        float length, yaw, pitch;
    } cases[] = {
        {{0, 0, -1}, 1, 0, 0},
        {{-1, 0, 0}, 1, kPi / 2, 0},
        {{1, 0, 0}, 1, -kPi / 2, 0},
        // Straight up has no bearing: -x and -z are both -0, which reads as behind.
        {{0, 1, 0}, 1, -kPi, kPi / 2},
        {{0.6f, 0, -0.8f}, 1, std::atan2(-0.6f, 0.8f), 0},
        // The pitch comes from y alone, whatever the length.
        {{3, 0.5f, -4}, std::sqrt(25.25f), std::atan2(-3.0f, 4.0f), std::asin(0.5f)},
    };
    for (const Case& c : cases) {
        const Vector3 s = DirectionToSpherical(c.v);
        EXPECT_FLOAT_EQ(s.x, c.length);
        EXPECT_NEAR(s.y, c.yaw, 1e-6f);
        EXPECT_NEAR(s.z, c.pitch, 1e-6f);
    }

    // Straight back: -x is -0, and atan2(-0, -1) is -π, not +π.
    EXPECT_EQ(DirectionToSpherical({0, 0, 1}).y, -kPi);
    const Vector3 zero = DirectionToSpherical({0, 0, 0});
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, -kPi);
    EXPECT_EQ(zero.z, 0.0f);
    EXPECT_TRUE(std::isnan(DirectionToSpherical({0, 2, 0}).z));
}

TEST(ControlPanel, CentreLiesAtTheBearingAheadAndBelowEyeHeight) {
    const float below = static_cast<float>(std::sin(static_cast<double>(-0.52f)));
    struct Case {
        float yaw, distance;
        Vector3 centre;
    } cases[] = {
        {0, 4.2f, {0, 4.2f * below, -4.2f}},
        // Three W presses from the start.
        {0, 4.5f, {0, -2.2360f, -4.5f}},
        {kPi / 2, 4.5f, {-4.5f, 4.5f * below, 0}},
        {-kPi / 2, 1, {1, below, 0}},
        // Pressed S often enough: behind the wearer and above eye height.
        {0, -0.1f, {0, 0.0497f, 0.1f}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(ControlPanelCentre(c.yaw, c.distance), c.centre, 1e-4f))
            << "yaw " << c.yaw << ", distance " << c.distance;
    }
}

TEST(PanelQuad, DistanceStepsTowardItsTargetWithoutPassingIt) {
    struct Case {
        float distance, target, next;
    } cases[] = {
        {0.5f, 5.0f, 0.55f}, {5.0f, 1.0f, 4.95f}, {4.98f, 5.0f, 5.0f},
        {1.02f, 1.0f, 1.0f}, {5.0f, 5.0f, 5.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(StepPanelDistance(c.distance, c.target), c.next);

    // Shown: out from 0.5 to exactly 5.0 in the 90th eye pass; hidden: back in to
    // exactly 1.0 in the 80th.
    struct Run {
        float from, to;
        int passes;
    } runs[] = {{0.5f, 5.0f, 90}, {5.0f, 1.0f, 80}};
    for (const Run& run : runs) {
        float d = run.from;
        for (int pass = 1; pass < run.passes; ++pass) {
            d = StepPanelDistance(d, run.to);
            ASSERT_NE(d, run.to) << "reached after " << pass << " passes";
        }
        EXPECT_EQ(StepPanelDistance(d, run.to), run.to);
    }
}

TEST(OpenVRMatrices, AreTransposedIntoTheRowVectorForm) {
    vr::HmdMatrix44_t projection{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) projection.m[r][c] = static_cast<float>(10 * r + c);
    }
    const Matrix p = ConvertHmdMatrix44(projection);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(p.m[r][c], projection.m[c][r]);
    }

    // A pose a quarter turn to the left, 2 m up: the translation becomes the last row.
    const vr::HmdMatrix34_t pose{{{0, 0, 1, 0.5f}, {0, 1, 0, 2}, {-1, 0, 0, -3}}};
    const Matrix m = ConvertHmdMatrix34(pose);
    EXPECT_TRUE(Near(m.Translation(), {0.5f, 2, -3}, 0));
    EXPECT_TRUE(Near(Vector3(DirectX::XMVector3TransformCoord(Vector3(0, 0, -1), m)) - m.Translation(),
                     {-1, 0, 0}, 0));
    EXPECT_EQ(m.m[0][3], 0.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
}

}  // namespace
