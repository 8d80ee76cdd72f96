// The math conventions callers rely on: row vectors, right-handed views, depth 0..1,
// and the edge rules for zero, infinite, parallel and singular inputs.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "drawing/toolkit/SimpleMath.h"

using namespace DirectX;
using DirectX::SimpleMath::Matrix;
using DirectX::SimpleMath::Quaternion;
using DirectX::SimpleMath::Vector3;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

void ExpectAllQuietNaN(XMVECTOR v) {
    for (float f : {v.x, v.y, v.z, v.w}) EXPECT_EQ(std::bit_cast<std::uint32_t>(f), 0x7FC00000u);
}

void ExpectNear(XMVECTOR v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

}  // namespace

TEST(MathTest, NormalizeKeepsZeroAndTurnsInfinityIntoNaN) {
    Vector3 zero(0.0f, 0.0f, 0.0f);
    zero.Normalize();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);

    for (Vector3 v :
         {Vector3(kInf, 0.0f, 0.0f), Vector3(1.0f, -kInf, 2.0f), Vector3(1e30f, 0.0f, 0.0f)}) {
        v.Normalize();
        for (float f : {v.x, v.y, v.z}) EXPECT_EQ(std::bit_cast<std::uint32_t>(f), 0x7FC00000u);
    }

    Vector3 v(3.0f, 0.0f, -4.0f);
    v.Normalize();
    ExpectNear(v, 0.6f, 0.0f, -0.8f);
    EXPECT_FLOAT_EQ(Vector3(1.0f, 2.0f, 2.0f).LengthSquared(), 9.0f);
}

TEST(MathTest, PlaneIntersectLine) {
    XMVECTOR plane = XMVectorSet(0.0f, 0.0f, 1.0f, 2.0f);  // z = -2
    ExpectNear(XMPlaneIntersectLine(plane, XMVectorSet(0.5f, 0.25f, 0.0f, 0.0f),
                                    XMVectorSet(0.5f, 0.25f, -1.0f, 0.0f)),
               0.5f, 0.25f, -2.0f);
    // A line parallel to the plane, and one within float epsilon of parallel.
    ExpectAllQuietNaN(XMPlaneIntersectLine(plane, XMVectorSet(0.0f, 0.0f, 0.0f, 0.0f),
                                           XMVectorSet(1.0f, 1.0f, 0.0f, 0.0f)));
    ExpectAllQuietNaN(XMPlaneIntersectLine(plane, XMVectorSet(0.0f, 0.0f, 0.0f, 0.0f),
                                           XMVectorSet(1.0f, 0.0f, 1e-7f, 0.0f)));
}

TEST(MathTest, InverseOfRegularAndSingularMatrices) {
    Matrix m =
        Matrix::CreateScale(2.0f) *
        Matrix::CreateFromQuaternion(Quaternion::CreateFromAxisAngle(Vector3(1, 2, 3), 0.7f)) *
        Matrix::CreateTranslation(Vector3(4.0f, -5.0f, 6.0f));
    XMVECTOR det;
    Matrix product = m * Matrix(XMMatrixInverse(&det, m));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
    }
    EXPECT_NEAR(det.x, 8.0f, 1e-4f);
    EXPECT_EQ(det.x, det.w);

    Matrix singular = Matrix::CreateScale(0.0f);
    Matrix inverse = XMMatrixInverse(&det, singular);
    EXPECT_EQ(det.x, 0.0f);
    bool anyNonFinite = false;
    for (auto& row : inverse.m) {
        for (float f : row) anyNonFinite |= !std::isfinite(f);
    }
    EXPECT_TRUE(anyNonFinite);
}

TEST(MathTest, RowVectorsComposeLeftToRight) {
    // Scale, then move: the translation lies in the last row and is not scaled.
    Matrix world = Matrix::CreateScale(2.0f) * Matrix::CreateTranslation(Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(world._41, 1.0f);
    EXPECT_EQ(world._43, 3.0f);
    ExpectNear(XMVector3TransformCoord(XMVectorSet(1.0f, 1.0f, 1.0f, 0.0f), world), 3.0f, 4.0f,
               5.0f);
    Matrix identity;
    EXPECT_EQ(std::memcmp(&identity, &Matrix::Identity, sizeof(Matrix)), 0);
}

TEST(MathTest, LookAtIsRightHandedAndDegenerateInputsGiveNaNOrZero) {
    Matrix view =
        Matrix::CreateLookAt(Vector3(0.0f, 0.0f, 5.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3::UnitY);
    // The target lies ahead along -z of view space.
    ExpectNear(XMVector3TransformCoord(XMVectorZero(), view), 0.0f, 0.0f, -5.0f);
    ExpectNear(XMVector3TransformCoord(XMVectorSet(1.0f, 0.0f, 0.0f, 0.0f), view), 1.0f, 0.0f,
               -5.0f);

    // Target at the eye: a zero direction, so z and then x and y are all zero.
    Matrix same =
        Matrix::CreateLookAt(Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0f, 2.0f, 3.0f), Vector3::UnitY);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_EQ(same.m[i][j], 0.0f);
    }
    // Direction parallel to up: x and y collapse to zero, z stays.
    Matrix up = XMMatrixLookToLH(XMVectorZero(), XMVectorSet(0.0f, 3.0f, 0.0f, 0.0f),
                                 XMVectorSet(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(up._11, 0.0f);
    EXPECT_EQ(up._12, 0.0f);
    EXPECT_EQ(up._23, 1.0f);
    // An infinite direction poisons the matrix with NaN.
    Matrix infinite = XMMatrixLookToLH(XMVectorZero(), XMVectorSet(0.0f, 0.0f, kInf, 0.0f),
                                       XMVectorSet(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(std::isnan(infinite._13));
    EXPECT_TRUE(std::isnan(infinite._11));
}

TEST(MathTest, PerspectiveOfTheCameraDefaults) {
    Matrix p = Matrix::CreatePerspectiveFieldOfView(0.75f, 1.33f, 0.1f, 1000.0f);
    EXPECT_NEAR(p._22, 2.5405f, 1e-4f);
    EXPECT_NEAR(p._11, 1.9101f, 1e-4f);
    EXPECT_NEAR(p._33, -1.0001f, 1e-4f);
    EXPECT_EQ(p._34, -1.0f);
    EXPECT_NEAR(p._43, -0.10001f, 1e-6f);
    EXPECT_EQ(p._41, 0.0f);
    EXPECT_EQ(p._44, 0.0f);
    // Depth runs 0 at the near plane to 1 at the far plane.
    EXPECT_NEAR(XMVector3TransformCoord(XMVectorSet(0.0f, 0.0f, -0.1f, 0.0f), p).z, 0.0f, 1e-6f);
    EXPECT_NEAR(XMVector3TransformCoord(XMVectorSet(0.0f, 0.0f, -1000.0f, 0.0f), p).z, 1.0f, 1e-6f);
}

TEST(MathTest, SinCosAccuracyAndHalfwayReduction) {
    for (float a : {-10.0f, -3.0f, -1.5f, 0.0f, 0.3f, 1.6f, 3.1f, 7.0f, 100.0f}) {
        float s, c;
        XMScalarSinCos(&s, &c, a);
        EXPECT_NEAR(s, std::sin(a), 2e-5f) << a;
        EXPECT_NEAR(c, std::cos(a), 2e-5f) << a;
        XMVECTOR vs, vc;
        XMVectorSinCos(&vs, &vc, XMVectorReplicate(a));
        EXPECT_NEAR(vs.y, std::sin(a), 2e-5f) << a;
        EXPECT_NEAR(vc.w, std::cos(a), 2e-5f) << a;
    }
    // An angle at exactly 2.5 turns: the scalar form reduces with 3 turns (to about
    // -π), the vector form with 2 turns (to about +π), so their sines take opposite sides.
    float halfway = 2.5f / XM_1DIV2PI;
    while (halfway * XM_1DIV2PI < 2.5f) halfway = std::nextafter(halfway, kInf);
    while (halfway * XM_1DIV2PI > 2.5f) halfway = std::nextafter(halfway, 0.0f);
    ASSERT_EQ(halfway * XM_1DIV2PI, 2.5f);
    float s, c;
    XMScalarSinCos(&s, &c, halfway);
    XMVECTOR vs, vc;
    XMVectorSinCos(&vs, &vc, XMVectorReplicate(halfway));
    float scalarReduced = halfway - XM_2PI * 3.0f;
    float vectorReduced = halfway - XM_2PI * 2.0f;
    EXPECT_LT(scalarReduced, 0.0f);
    EXPECT_GT(vectorReduced, 0.0f);
    EXPECT_FLOAT_EQ(s, -XM_PI - scalarReduced);
    EXPECT_FLOAT_EQ(vs.x, XM_PI - vectorReduced);
    EXPECT_NE(s, vs.x);
    EXPECT_NEAR(c, -1.0f, 1e-6f);
    EXPECT_NEAR(vc.x, -1.0f, 1e-6f);
}

TEST(MathTest, QuaternionRotationsAgree) {
    // A quarter turn about +y takes +x to -z (right-handed).
    XMVECTOR yaw = XMQuaternionRotationRollPitchYawFromVector(XMVectorSet(0.0f, XM_PIDIV2, 0, 0));
    XMVECTOR axis = XMQuaternionRotationAxis(XMVectorSet(0.0f, 2.0f, 0.0f, 0.0f), XM_PIDIV2);
    ExpectNear(yaw, axis.x, axis.y, axis.z);
    EXPECT_NEAR(yaw.w, axis.w, 1e-6f);
    XMVECTOR x = XMVectorSet(1.0f, 0.0f, 0.0f, 0.0f);
    ExpectNear(XMVector3Rotate(x, yaw), 0.0f, 0.0f, -1.0f);
    ExpectNear(XMVector3TransformCoord(x, XMMatrixRotationQuaternion(yaw)), 0.0f, 0.0f, -1.0f);

    // A quarter turn about +x, then about +y: +y goes to +z, then to +x.
    XMVECTOR pitch = XMQuaternionRotationAxis(XMVectorSet(1.0f, 0.0f, 0.0f, 0.0f), XM_PIDIV2);
    XMVECTOR combined = XMQuaternionMultiply(pitch, yaw);
    XMVECTOR y = XMVectorSet(0.0f, 1.0f, 0.0f, 0.0f);
    ExpectNear(XMVector3Rotate(y, combined), 1.0f, 0.0f, 0.0f);
    ExpectNear(XMVector3Rotate(XMVector3Rotate(y, pitch), yaw), 1.0f, 0.0f, 0.0f);
    Matrix m = Matrix::CreateFromQuaternion(pitch) * Matrix::CreateFromQuaternion(yaw);
    ExpectNear(XMVector3TransformCoord(y, m), 1.0f, 0.0f, 0.0f);
}

TEST(MathTest, UnprojectInvertsTheViewportAndProjection) {
    Matrix projection = Matrix::CreatePerspectiveFieldOfView(1.0f, 2.0f, 0.5f, 50.0f);
    Matrix view =
        Matrix::CreateLookAt(Vector3(1.0f, 1.0f, 4.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3::UnitY);
    Matrix world;
    XMVECTOR point = XMVectorSet(0.3f, -0.2f, 0.1f, 0.0f);
    XMVECTOR clip = XMVector3TransformCoord(point, world * view * projection);
    // Into a 200 × 100 viewport at (10, 20): y grows downwards.
    XMVECTOR window = XMVectorSet(10.0f + (clip.x + 1.0f) * 100.0f, 20.0f + (1.0f - clip.y) * 50.0f,
                                  clip.z, 0.0f);
    XMVECTOR back = XMVector3Unproject(window, 10.0f, 20.0f, 200.0f, 100.0f, 0.0f, 1.0f, projection,
                                       view, world);
    ExpectNear(back, 0.3f, -0.2f, 0.1f, 1e-3f);
}
