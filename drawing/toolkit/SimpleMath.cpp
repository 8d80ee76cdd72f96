/*
 * Defines the constants and the out-of-line operations of the math value types. Each operation
 * converts its operands to the working vector or matrix form, calls the library routine and
 * converts the result back on return.
 */
#include "drawing/toolkit/SimpleMath.h"

#include <cmath>

namespace DirectX::SimpleMath {

const Vector3 Vector3::Zero(0.0f, 0.0f, 0.0f);
const Vector3 Vector3::UnitX(1.0f, 0.0f, 0.0f);
const Vector3 Vector3::UnitY(0.0f, 1.0f, 0.0f);
const Vector3 Vector3::UnitZ(0.0f, 0.0f, 1.0f);
const Quaternion Quaternion::Identity(0.0f, 0.0f, 0.0f, 1.0f);
const Matrix Matrix::Identity(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                              0.0f, 0.0f, 0.0f, 0.0f, 1.0f);

// The compound assignments reuse the binary operators.
Vector3& Vector3::operator+=(const Vector3& v) { return *this = *this + v; }
Vector3& Vector3::operator-=(const Vector3& v) { return *this = *this - v; }
Vector3& Vector3::operator*=(float s) { return *this = *this * s; }

float Vector3::Length() const { return std::sqrt(LengthSquared()); }
float Vector3::LengthSquared() const { return x * x + y * y + z * z; }
// XMVector3Dot places the dot product in every component, and the x component is read.
float Vector3::Dot(const Vector3& v) const { return XMVector3Dot(*this, v).x; }
Vector3 Vector3::Cross(const Vector3& v) const { return XMVector3Cross(*this, v); }
void Vector3::Normalize() { *this = XMVector3Normalize(*this); }

Vector3 operator+(const Vector3& a, const Vector3& b) { return XMVectorAdd(a, b); }
Vector3 operator-(const Vector3& a, const Vector3& b) { return XMVectorSubtract(a, b); }
Vector3 operator-(const Vector3& v) { return Vector3(-v.x, -v.y, -v.z); }
Vector3 operator*(const Vector3& v, float s) { return XMVectorScale(v, s); }
Vector3 operator*(float s, const Vector3& v) { return XMVectorScale(v, s); }

Quaternion Quaternion::CreateFromAxisAngle(const Vector3& axis, float angle) {
    return XMQuaternionRotationAxis(axis, angle);
}

Quaternion Quaternion::CreateFromYawPitchRoll(float yaw, float pitch, float roll) {
    // The library takes the angles as a vector ordered pitch, yaw, roll, so yaw and pitch swap
    // places here.
    return XMQuaternionRotationRollPitchYawFromVector(XMVectorSet(pitch, yaw, roll, 0.0f));
}

Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return XMQuaternionMultiply(a, b);
}

Matrix::Matrix(const XMMATRIX& m) : XMFLOAT4X4{} { XMStoreFloat4x4(this, m); }

Matrix Matrix::Transpose() const { return XMMatrixTranspose(*this); }
Matrix Matrix::Invert() const { return XMMatrixInverse(nullptr, *this); }

Matrix Matrix::CreateTranslation(const Vector3& position) {
    return XMMatrixTranslation(position.x, position.y, position.z);
}

Matrix Matrix::CreateScale(float scale) { return XMMatrixScaling(scale, scale, scale); }

Matrix Matrix::CreateFromQuaternion(const Quaternion& rotation) {
    return XMMatrixRotationQuaternion(rotation);
}

Matrix Matrix::CreateLookAt(const Vector3& position, const Vector3& target, const Vector3& up) {
    // Looking along -z: the view's z axis points from the target back to the eye.
    return XMMatrixLookToLH(position, XMVectorSubtract(position, target), up);
}

// Worked example: a 90° field of view gives cos 45° / sin 45° = 1 as the height, and aspect 2
// gives a width of 0.5. Near 1 and far 101 give range = 101 / -100 = -1.01. A point at z = -1 maps
// to z' = -1 × -1.01 - 1.01 = 0 with w = 1, and a point at z = -101 maps to 101 / 101 = 1. The -1
// entry makes w equal -z.
Matrix Matrix::CreatePerspectiveFieldOfView(float fieldOfView, float aspectRatio, float nearPlane,
                                            float farPlane) {
    float sinFov, cosFov;
    XMScalarSinCos(&sinFov, &cosFov, 0.5f * fieldOfView);
    float height = cosFov / sinFov;
    float width = height / aspectRatio;
    float range = farPlane / (nearPlane - farPlane);
    return Matrix(width, 0.0f, 0.0f, 0.0f, 0.0f, height, 0.0f, 0.0f, 0.0f, 0.0f, range, -1.0f, 0.0f,
                  0.0f, range * nearPlane, 0.0f);
}

// With row vectors, a * b applies a first and b second.
Matrix operator*(const Matrix& a, const Matrix& b) { return XMMatrixMultiply(a, b); }

}  // namespace DirectX::SimpleMath
