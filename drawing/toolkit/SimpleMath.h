#pragma once
// Value types over the vector and matrix operations: a 4 × 4 matrix, a 3-vector and a
// quaternion that convert to and from the working forms.

#include "drawing/toolkit/DirectXMath.h"

namespace DirectX::SimpleMath {

struct Vector3 : public XMFLOAT3 {
    Vector3() : XMFLOAT3(0.0f, 0.0f, 0.0f) {}
    constexpr Vector3(float x_, float y_, float z_) : XMFLOAT3(x_, y_, z_) {}
    Vector3(const XMFLOAT3& v) : XMFLOAT3(v) {}
    Vector3(XMVECTOR v) : XMFLOAT3(v.x, v.y, v.z) {}
    operator XMVECTOR() const { return XMLoadFloat3(this); }

    Vector3& operator+=(const Vector3& v);
    Vector3& operator-=(const Vector3& v);
    Vector3& operator*=(float s);

    float Length() const;
    float LengthSquared() const;
    float Dot(const Vector3& v) const;
    Vector3 Cross(const Vector3& v) const;
    // In place, by the zero and infinity rules of XMVector3Normalize.
    void Normalize();

    static const Vector3 Zero;
    static const Vector3 UnitX;
    static const Vector3 UnitY;
    static const Vector3 UnitZ;
};

Vector3 operator+(const Vector3& a, const Vector3& b);
Vector3 operator-(const Vector3& a, const Vector3& b);
Vector3 operator-(const Vector3& v);
Vector3 operator*(const Vector3& v, float s);
Vector3 operator*(float s, const Vector3& v);

struct Quaternion : public XMFLOAT4 {
    Quaternion() : XMFLOAT4(0.0f, 0.0f, 0.0f, 1.0f) {}
    constexpr Quaternion(float x_, float y_, float z_, float w_) : XMFLOAT4(x_, y_, z_, w_) {}
    Quaternion(XMVECTOR q) : XMFLOAT4(q.x, q.y, q.z, q.w) {}
    operator XMVECTOR() const { return XMLoadFloat4(this); }

    static Quaternion CreateFromAxisAngle(const Vector3& axis, float angle);
    static Quaternion CreateFromYawPitchRoll(float yaw, float pitch, float roll);

    static const Quaternion Identity;
};

// The rotation by a followed by the rotation by b.
Quaternion operator*(const Quaternion& a, const Quaternion& b);

// 16 floats, row-major, the first row first; the default value is the identity.
struct Matrix : public XMFLOAT4X4 {
    constexpr Matrix()
        : Matrix(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                 0.0f, 1.0f) {}
    constexpr Matrix(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                     float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                     float m32, float m33)
        : XMFLOAT4X4{
              {{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33}}} {}
    Matrix(const XMMATRIX& m);
    operator XMMATRIX() const { return XMLoadFloat4x4(this); }

    Vector3 Translation() const { return Vector3(_41, _42, _43); }
    Matrix Transpose() const;
    Matrix Invert() const;

    static Matrix CreateTranslation(const Vector3& position);
    static Matrix CreateScale(float scale);
    static Matrix CreateFromQuaternion(const Quaternion& rotation);
    // Right-handed view matrix looking from position at target.
    static Matrix CreateLookAt(const Vector3& position, const Vector3& target, const Vector3& up);
    // Right-handed projection onto depth 0 (near) .. 1 (far); fov is the vertical angle.
    static Matrix CreatePerspectiveFieldOfView(float fieldOfView, float aspectRatio,
                                               float nearPlane, float farPlane);

    static const Matrix Identity;
};

Matrix operator*(const Matrix& a, const Matrix& b);

}  // namespace DirectX::SimpleMath
