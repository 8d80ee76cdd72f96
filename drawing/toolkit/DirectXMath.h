#pragma once
// Single-precision vector, matrix and quaternion operations. Row vectors
// (point × matrix), row-major matrices composed left to right, right-handed spaces,
// projected depth 0..1, angles in radians. Every operation is a pure function.

#include <cstdint>

namespace DirectX {

constexpr float XM_PI = 3.141592654f;
constexpr float XM_2PI = 6.283185307f;
constexpr float XM_1DIV2PI = 0.159154943f;
constexpr float XM_PIDIV2 = 1.570796327f;

struct XMFLOAT2 {
    float x = 0.0f;
    float y = 0.0f;
    XMFLOAT2() = default;
    constexpr XMFLOAT2(float x_, float y_) : x(x_), y(y_) {}
};

struct XMFLOAT3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    XMFLOAT3() = default;
    constexpr XMFLOAT3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

struct XMFLOAT4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
    XMFLOAT4() = default;
    constexpr XMFLOAT4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

// The working form of every operation: a 3-vector, a point, a plane (a, b, c, d) or a
// quaternion (vector part x, y, z; scalar part w).
struct alignas(16) XMVECTOR {
    float x, y, z, w;
};

struct alignas(16) XMMATRIX {
    XMVECTOR r[4];
};

// Argument forms of vectors and matrices.
using FXMVECTOR = XMVECTOR;
using FXMMATRIX = const XMMATRIX&;
using CXMMATRIX = const XMMATRIX&;

struct XMFLOAT4X4 {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

// Loading, storing and element access.
XMVECTOR XMVectorSet(float x, float y, float z, float w);
XMVECTOR XMVectorZero();
XMVECTOR XMVectorReplicate(float value);
inline float XMVectorGetX(XMVECTOR v) { return v.x; }
inline float XMVectorGetY(XMVECTOR v) { return v.y; }
inline float XMVectorGetZ(XMVECTOR v) { return v.z; }
inline float XMVectorGetW(XMVECTOR v) { return v.w; }
XMVECTOR XMLoadFloat3(const XMFLOAT3* source);
void XMStoreFloat3(XMFLOAT3* destination, XMVECTOR v);
XMVECTOR XMLoadFloat4(const XMFLOAT4* source);
void XMStoreFloat4(XMFLOAT4* destination, XMVECTOR v);
XMMATRIX XMLoadFloat4x4(const XMFLOAT4X4* source);
void XMStoreFloat4x4(XMFLOAT4X4* destination, const XMMATRIX& m);

// Component-wise arithmetic on all four floats.
XMVECTOR XMVectorAdd(XMVECTOR a, XMVECTOR b);
XMVECTOR XMVectorSubtract(XMVECTOR a, XMVECTOR b);
XMVECTOR XMVectorMultiply(XMVECTOR a, XMVECTOR b);
XMVECTOR XMVectorScale(XMVECTOR v, float scale);

// Operations on the x, y, z parts; the dot product is replicated to all four floats,
// the cross product leaves w 0.
XMVECTOR XMVector3Dot(XMVECTOR a, XMVECTOR b);
XMVECTOR XMVector3Cross(XMVECTOR a, XMVECTOR b);
XMVECTOR XMVector3LengthSq(XMVECTOR v);
// v / |v|; a zero vector stays zero, a vector whose squared length is not finite
// becomes quiet NaN in every component.
XMVECTOR XMVector3Normalize(XMVECTOR v);
// The vector part of q·(v.x, v.y, v.z, 0)·q*.
XMVECTOR XMVector3Rotate(XMVECTOR v, XMVECTOR q);
// (x, y, z, 1)·m divided by its w.
XMVECTOR XMVector3TransformCoord(XMVECTOR v, const XMMATRIX& m);
// A window point back into object space through (world·view·projection)⁻¹.
XMVECTOR XMVector3Unproject(XMVECTOR v, float viewportX, float viewportY, float viewportWidth,
                            float viewportHeight, float viewportMinZ, float viewportMaxZ,
                            const XMMATRIX& projection, const XMMATRIX& view,
                            const XMMATRIX& world);

// Quiet NaN in all four floats when the line p1-p2 is parallel to the plane.
XMVECTOR XMPlaneIntersectLine(XMVECTOR plane, XMVECTOR linePoint1, XMVECTOR linePoint2);

XMMATRIX XMMatrixIdentity();
XMMATRIX XMMatrixMultiply(const XMMATRIX& m1, const XMMATRIX& m2);
XMMATRIX XMMatrixTranspose(const XMMATRIX& m);
// Cofactor inverse scaled by 1/det with no test for a zero determinant.
XMMATRIX XMMatrixInverse(XMVECTOR* determinant, const XMMATRIX& m);
XMMATRIX XMMatrixScaling(float sx, float sy, float sz);
XMMATRIX XMMatrixTranslation(float x, float y, float z);
XMMATRIX XMMatrixLookToLH(XMVECTOR eye, XMVECTOR direction, XMVECTOR up);
XMMATRIX XMMatrixRotationQuaternion(XMVECTOR q);

// angles = (pitch about x, yaw about y, roll about z).
XMVECTOR XMQuaternionRotationRollPitchYawFromVector(XMVECTOR angles);
XMVECTOR XMQuaternionRotationAxis(XMVECTOR axis, float angle);
// The rotation by q1 followed by the rotation by q2 (the product q2·q1).
XMVECTOR XMQuaternionMultiply(XMVECTOR q1, XMVECTOR q2);
XMVECTOR XMQuaternionIdentity();

// The angle is reduced to [-π, π] with halves rounded away from zero.
void XMScalarSinCos(float* sinResult, float* cosResult, float angle);
// The same for four angles, halves rounded to the even multiple of 2π.
void XMVectorSinCos(XMVECTOR* sinResult, XMVECTOR* cosResult, XMVECTOR angles);

}  // namespace DirectX
