/*
 * Implements vector, matrix and quaternion operations on a plain four-float struct, one component
 * at a time. Matrices act on row vectors, so XMMatrixMultiply(a, b) applies a first, and
 * translation sits in the last row. Sine and cosine reduce each angle by a multiple of 2π.
 * SinCosReduced then folds the angle into [-π/2, π/2] before its polynomials. Degenerate input
 * yields quiet NaN from AllNaN or a zero vector, never an error.
 */
#include "drawing/toolkit/DirectXMath.h"

#include <bit>
#include <cmath>
#include <limits>

namespace DirectX {

namespace {

// The spacing of floats just above 1.0; XMPlaneIntersectLine compares an absolute difference of
// dot products against it, unscaled by their size.
constexpr float kEpsilon = 1.192092896e-7f;

float QuietNaN() { return std::bit_cast<float>(0x7FC00000u); }

XMVECTOR AllNaN() {
    float nan = QuietNaN();
    return {nan, nan, nan, nan};
}

// Ignores w, so a plane's normal or a point can be dotted through its x, y, z parts alone.
float Dot3(XMVECTOR a, XMVECTOR b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The polynomial of both sine-cosine entries on an angle already reduced to [-π, π].
void SinCosReduced(float x, float* sinResult, float* cosResult) {
    float sign = 1.0f;
    // Past ±π/2 the angle is mirrored about ±π, which keeps its sine and flips its cosine; x = 2.0
    // becomes about 1.1416, whose sine 0.909 is sin 2 and whose negated cosine -0.416 is cos 2.
    if (x > XM_PIDIV2) {
        x = XM_PI - x;
        sign = -1.0f;
    } else if (x < -XM_PIDIV2) {
        x = -XM_PI - x;
        sign = -1.0f;
    }
    // The sine polynomial is odd, x times powers of t up to x¹¹; the cosine one is even, up to
    // x¹⁰.
    float t = x * x;
    *sinResult =
        (((((-2.3889859e-8f * t + 2.7525562e-6f) * t - 0.00019840874f) * t + 0.008333331f) * t -
          0.16666667f) *
             t +
         1.0f) *
        x;
    float c = ((((-2.6051615e-7f * t + 2.4760495e-5f) * t - 0.0013888378f) * t + 0.041666638f) * t -
               0.5f) *
                  t +
              1.0f;
    *cosResult = sign * c;
}

}  // namespace

XMVECTOR XMVectorSet(float x, float y, float z, float w) { return {x, y, z, w}; }
XMVECTOR XMVectorZero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
XMVECTOR XMVectorReplicate(float value) { return {value, value, value, value}; }

XMVECTOR XMLoadFloat3(const XMFLOAT3* source) { return {source->x, source->y, source->z, 0.0f}; }
void XMStoreFloat3(XMFLOAT3* destination, XMVECTOR v) { *destination = {v.x, v.y, v.z}; }
XMVECTOR XMLoadFloat4(const XMFLOAT4* source) {
    return {source->x, source->y, source->z, source->w};
}
void XMStoreFloat4(XMFLOAT4* destination, XMVECTOR v) { *destination = {v.x, v.y, v.z, v.w}; }

XMMATRIX XMLoadFloat4x4(const XMFLOAT4X4* source) {
    XMMATRIX m;
    for (int i = 0; i < 4; ++i) {
        m.r[i] = {source->m[i][0], source->m[i][1], source->m[i][2], source->m[i][3]};
    }
    return m;
}

void XMStoreFloat4x4(XMFLOAT4X4* destination, const XMMATRIX& m) {
    for (int i = 0; i < 4; ++i) {
        destination->m[i][0] = m.r[i].x;
        destination->m[i][1] = m.r[i].y;
        destination->m[i][2] = m.r[i].z;
        destination->m[i][3] = m.r[i].w;
    }
}

XMVECTOR XMVectorAdd(XMVECTOR a, XMVECTOR b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
XMVECTOR XMVectorSubtract(XMVECTOR a, XMVECTOR b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
XMVECTOR XMVectorMultiply(XMVECTOR a, XMVECTOR b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
XMVECTOR XMVectorScale(XMVECTOR v, float scale) {
    return {v.x * scale, v.y * scale, v.z * scale, v.w * scale};
}

XMVECTOR XMVector3Dot(XMVECTOR a, XMVECTOR b) { return XMVectorReplicate(Dot3(a, b)); }

XMVECTOR XMVector3Cross(XMVECTOR a, XMVECTOR b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

XMVECTOR XMVector3LengthSq(XMVECTOR v) { return XMVector3Dot(v, v); }

XMVECTOR XMVector3Normalize(XMVECTOR v) {
    float lengthSq = Dot3(v, v);
    // A sum of squares cannot be negative infinity, so this catches NaN input and overflow; a
    // finite x of 1e20 already squares to infinity and yields NaN.
    if (lengthSq == std::numeric_limits<float>::infinity() || std::isnan(lengthSq)) {
        return AllNaN();
    }
    float length = std::sqrt(lengthSq);
    if (length == 0.0f) return XMVectorZero();
    // w is divided too, so (3, 4, 0, 2) becomes (0.6, 0.8, 0, 0.4).
    return {v.x / length, v.y / length, v.z / length, v.w / length};
}

XMVECTOR XMVector3Rotate(XMVECTOR v, XMVECTOR q) {
    XMVECTOR conjugate{-q.x, -q.y, -q.z, q.w};
    XMVECTOR pure{v.x, v.y, v.z, 0.0f};
    // q·v·q* in Hamilton products; XMQuaternionMultiply(a, b) is b·a.
    XMVECTOR result = XMQuaternionMultiply(conjugate, XMQuaternionMultiply(pure, q));
    // The scalar part of q·v·q* is zero in exact arithmetic for any q, so this clears only
    // rounding; a non-unit q also scales the result by q's squared length.
    result.w = 0.0f;
    return result;
}

XMVECTOR XMVector3TransformCoord(XMVECTOR v, const XMMATRIX& m) {
    // w is taken as 1 by adding row 3 unscaled; with a translation by (5, 0, 0), (1, 2, 3) gives
    // (6, 2, 3, 1) before the divide, and a w of zero gives infinite or NaN parts.
    XMVECTOR r = XMVectorAdd(XMVectorAdd(XMVectorScale(m.r[0], v.x), XMVectorScale(m.r[1], v.y)),
                             XMVectorAdd(XMVectorScale(m.r[2], v.z), m.r[3]));
    return XMVectorScale(r, 1.0f / r.w);
}

XMVECTOR XMVector3Unproject(XMVECTOR v, float viewportX, float viewportY, float viewportWidth,
                            float viewportHeight, float viewportMinZ, float viewportMaxZ,
                            const XMMATRIX& projection, const XMMATRIX& view,
                            const XMMATRIX& world) {
    // Window coordinates go to device coordinates, x to -1..1, y flipped so the top is +1, z to
    // 0..1. A viewport at 0, 0 of 800 by 600, depth 0..1, maps (400, 300, 0) through scale (400,
    // -300, 1) and offset (-1, 1, 0) to q (0, 0, 0). Width, height and depth range each divide, so
    // none may be zero.
    XMVECTOR scale{viewportWidth * 0.5f, -viewportHeight * 0.5f, viewportMaxZ - viewportMinZ, 1.0f};
    XMVECTOR offset{-1.0f + -viewportX / scale.x, 1.0f + -viewportY / scale.y,
                    0.0f + -viewportMinZ / scale.z, 0.0f};
    XMVECTOR q{v.x / scale.x + offset.x, v.y / scale.y + offset.y, v.z / scale.z + offset.z, 0.0f};
    // World first, then view, then projection; the inverse carries device coordinates back to
    // object space.
    XMMATRIX transform = XMMatrixMultiply(XMMatrixMultiply(world, view), projection);
    transform = XMMatrixInverse(nullptr, transform);
    return XMVector3TransformCoord(q, transform);
}

XMVECTOR XMPlaneIntersectLine(XMVECTOR plane, XMVECTOR linePoint1, XMVECTOR linePoint2) {
    float v1 = Dot3(plane, linePoint1);
    float v2 = Dot3(plane, linePoint2);
    float d = v1 - v2;
    if (std::fabs(d) <= kEpsilon) return AllNaN();
    // A point p is on the plane where dot3 + w is 0, and along the line that value starts at v1 +
    // w and changes by v2 - v1 per unit t. For plane (0, 1, 0, 0) through (0, 2, 0) and (0, -2,
    // 0), t is 2/4 = 0.5, giving the origin.
    float t = (v1 + plane.w) / d;
    return XMVectorAdd(linePoint1, XMVectorScale(XMVectorSubtract(linePoint2, linePoint1), t));
}

XMMATRIX XMMatrixIdentity() {
    return {{{1.0f, 0.0f, 0.0f, 0.0f},
             {0.0f, 1.0f, 0.0f, 0.0f},
             {0.0f, 0.0f, 1.0f, 0.0f},
             {0.0f, 0.0f, 0.0f, 1.0f}}};
}

XMMATRIX XMMatrixMultiply(const XMMATRIX& m1, const XMMATRIX& m2) {
    XMMATRIX result;
    for (int i = 0; i < 4; ++i) {
        const XMVECTOR& row = m1.r[i];
        result.r[i] =
            XMVectorAdd(XMVectorAdd(XMVectorScale(m2.r[0], row.x), XMVectorScale(m2.r[1], row.y)),
                        XMVectorAdd(XMVectorScale(m2.r[2], row.z), XMVectorScale(m2.r[3], row.w)));
    }
    return result;
}

XMMATRIX XMMatrixTranspose(const XMMATRIX& m) {
    return {{{m.r[0].x, m.r[1].x, m.r[2].x, m.r[3].x},
             {m.r[0].y, m.r[1].y, m.r[2].y, m.r[3].y},
             {m.r[0].z, m.r[1].z, m.r[2].z, m.r[3].z},
             {m.r[0].w, m.r[1].w, m.r[2].w, m.r[3].w}}};
}

XMMATRIX XMMatrixInverse(XMVECTOR* determinant, const XMMATRIX& m) {
    XMFLOAT4X4 a;
    XMStoreFloat4x4(&a, m);
    const float(&e)[4][4] = a.m;
    // 2×2 minors of the upper and lower row pairs.
    float s0 = e[0][0] * e[1][1] - e[1][0] * e[0][1];
    float s1 = e[0][0] * e[1][2] - e[1][0] * e[0][2];
    float s2 = e[0][0] * e[1][3] - e[1][0] * e[0][3];
    float s3 = e[0][1] * e[1][2] - e[1][1] * e[0][2];
    float s4 = e[0][1] * e[1][3] - e[1][1] * e[0][3];
    float s5 = e[0][2] * e[1][3] - e[1][2] * e[0][3];
    float c5 = e[2][2] * e[3][3] - e[3][2] * e[2][3];
    float c4 = e[2][1] * e[3][3] - e[3][1] * e[2][3];
    float c3 = e[2][1] * e[3][2] - e[3][1] * e[2][2];
    float c2 = e[2][0] * e[3][3] - e[3][0] * e[2][3];
    float c1 = e[2][0] * e[3][2] - e[3][0] * e[2][2];
    float c0 = e[2][0] * e[3][1] - e[3][0] * e[2][1];
    // Laplace expansion over the minor pairs; for XMMatrixScaling(2, 4, 8), s0 and c5 are 8 and
    // the rest 0, so det is 64 and r.m[0][0] is 4·8/64 = 0.5.
    float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // A zero det makes inv infinite, turning the entries into infinities or NaN.
    float inv = 1.0f / det;

    XMFLOAT4X4 r;
    r.m[0][0] = (e[1][1] * c5 - e[1][2] * c4 + e[1][3] * c3) * inv;
    r.m[0][1] = (-e[0][1] * c5 + e[0][2] * c4 - e[0][3] * c3) * inv;
    r.m[0][2] = (e[3][1] * s5 - e[3][2] * s4 + e[3][3] * s3) * inv;
    r.m[0][3] = (-e[2][1] * s5 + e[2][2] * s4 - e[2][3] * s3) * inv;
    r.m[1][0] = (-e[1][0] * c5 + e[1][2] * c2 - e[1][3] * c1) * inv;
    r.m[1][1] = (e[0][0] * c5 - e[0][2] * c2 + e[0][3] * c1) * inv;
    r.m[1][2] = (-e[3][0] * s5 + e[3][2] * s2 - e[3][3] * s1) * inv;
    r.m[1][3] = (e[2][0] * s5 - e[2][2] * s2 + e[2][3] * s1) * inv;
    r.m[2][0] = (e[1][0] * c4 - e[1][1] * c2 + e[1][3] * c0) * inv;
    r.m[2][1] = (-e[0][0] * c4 + e[0][1] * c2 - e[0][3] * c0) * inv;
    r.m[2][2] = (e[3][0] * s4 - e[3][1] * s2 + e[3][3] * s0) * inv;
    r.m[2][3] = (-e[2][0] * s4 + e[2][1] * s2 - e[2][3] * s0) * inv;
    r.m[3][0] = (-e[1][0] * c3 + e[1][1] * c1 - e[1][2] * c0) * inv;
    r.m[3][1] = (e[0][0] * c3 - e[0][1] * c1 + e[0][2] * c0) * inv;
    r.m[3][2] = (-e[3][0] * s3 + e[3][1] * s1 - e[3][2] * s0) * inv;
    r.m[3][3] = (e[2][0] * s3 - e[2][1] * s1 + e[2][2] * s0) * inv;
    // The determinant is written, replicated to all four floats, only when the caller passes a
    // pointer.
    if (determinant) *determinant = XMVectorReplicate(det);
    return XMLoadFloat4x4(&r);
}

XMMATRIX XMMatrixScaling(float sx, float sy, float sz) {
    XMMATRIX m = XMMatrixIdentity();
    m.r[0].x = sx;
    m.r[1].y = sy;
    m.r[2].z = sz;
    return m;
}

XMMATRIX XMMatrixTranslation(float x, float y, float z) {
    XMMATRIX m = XMMatrixIdentity();
    m.r[3] = {x, y, z, 1.0f};
    return m;
}

XMMATRIX XMMatrixLookToLH(XMVECTOR eye, XMVECTOR direction, XMVECTOR up) {
    // When up is parallel to direction the cross product is zero, XMVector3Normalize keeps it
    // zero, and x and y come out zero.
    XMVECTOR z = XMVector3Normalize(direction);
    XMVECTOR x = XMVector3Normalize(XMVector3Cross(up, z));
    XMVECTOR y = XMVector3Cross(z, x);
    // Columns hold the basis and the last row moves the eye to the origin; eye (0, 0, -5),
    // direction (0, 0, 1) and up (0, 1, 0) give the identity basis and last row (0, 0, 5, 1).
    return {{{x.x, y.x, z.x, 0.0f},
             {x.y, y.y, z.y, 0.0f},
             {x.z, y.z, z.z, 0.0f},
             {-Dot3(x, eye), -Dot3(y, eye), -Dot3(z, eye), 1.0f}}};
}

XMMATRIX XMMatrixRotationQuaternion(XMVECTOR q) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    // The diagonal's 1 − 2(…) form equals a rotation only when q has unit length.
    return {{{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w), 0.0f},
             {2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w), 0.0f},
             {2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y), 0.0f},
             {0.0f, 0.0f, 0.0f, 1.0f}}};
}

XMVECTOR XMQuaternionRotationRollPitchYawFromVector(XMVECTOR angles) {
    XMVECTOR s, c;
    // Half angles, since a quaternion's components hold half the rotation angle; w is reduced too
    // but unused.
    XMVectorSinCos(&s, &c, XMVectorScale(angles, 0.5f));
    // x: pitch, y: yaw, z: roll.
    float sp = s.x, sy = s.y, sr = s.z;
    float cp = c.x, cy = c.y, cr = c.z;
    // A yaw of π alone gives sy 1 and cy about 0, with sp, sr 0 and cp, cr 1, hence about (0, 1,
    // 0, 0), a half turn about y.
    return {cr * sp * cy + sr * cp * sy, cr * cp * sy - sr * sp * cy, sr * cp * cy - cr * sp * sy,
            cr * cp * cy + sr * sp * sy};
}

XMVECTOR XMQuaternionRotationAxis(XMVECTOR axis, float angle) {
    XMVECTOR n = XMVector3Normalize(axis);
    float s, c;
    XMScalarSinCos(&s, &c, 0.5f * angle);
    // A zero axis stays zero, giving (0, 0, 0, cos(angle/2)); angle π about (0, 0, 2) gives about
    // (0, 0, 1, 0).
    return {n.x * s, n.y * s, n.z * s, c};
}

XMVECTOR XMQuaternionMultiply(XMVECTOR q1, XMVECTOR q2) {
    // Hamilton product q2·q1.
    const XMVECTOR& a = q2;
    const XMVECTOR& b = q1;
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

XMVECTOR XMQuaternionIdentity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

void XMScalarSinCos(float* sinResult, float* cosResult, float angle) {
    float quotient = XM_1DIV2PI * angle;
    // Halves away from zero.
    quotient = angle >= 0.0f ? std::trunc(quotient + 0.5f) : std::trunc(quotient - 0.5f);
    // For angle 7 the quotient 1.114 becomes 1, reducing to about 0.717; for -7 it becomes -1,
    // reducing to about -0.717.
    SinCosReduced(angle - XM_2PI * quotient, sinResult, cosResult);
}

void XMVectorSinCos(XMVECTOR* sinResult, XMVECTOR* cosResult, XMVECTOR angles) {
    float in[4] = {angles.x, angles.y, angles.z, angles.w};
    float s[4], c[4];
    for (int i = 0; i < 4; ++i) {
        // std::nearbyint rounds halves to even in the default rounding mode.
        float quotient = std::nearbyint(in[i] * XM_1DIV2PI);
        // Each lane, w included, is reduced and evaluated on its own.
        SinCosReduced(in[i] - XM_2PI * quotient, &s[i], &c[i]);
    }
    *sinResult = {s[0], s[1], s[2], s[3]};
    *cosResult = {c[0], c[1], c[2], c[3]};
}

}  // namespace DirectX
