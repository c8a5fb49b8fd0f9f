#pragma once
// Rotation quaternions: four floats x, y, z, w in that order; rotations are
// unit quaternions and angles are radians. The rotation matrix of (x, y, z, w)
// is the usual active rotation for column vectors, so the product a * b
// rotates by b first and then by a, as multiply() does for matrices.
#include "qe/Vector.h"

#include <cmath>

namespace Qe {

struct Matrix_float;

struct Quaternion_float {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f; // default is the identity rotation

    constexpr Quaternion_float() = default;
    constexpr Quaternion_float(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    constexpr void set(float x_, float y_, float z_, float w_) { x = x_; y = y_; z = z_; w = w_; }
    constexpr void setIdentity() { set(0.0f, 0.0f, 0.0f, 1.0f); }

    // (sin(a/2) axis, cos(a/2)); the axis must be unit length.
    void setRotation(Vector3_float const& axis, float a) {
        float s = std::sin(a * 0.5f);
        set(axis.x * s, axis.y * s, axis.z * s, std::cos(a * 0.5f));
    }

    // The rotation axis: (x, y, z) normalised when its squared length is at
    // least `threshold`, else (1, 0, 0) (no usable axis, e.g. no rotation).
    Vector3_float axis(float threshold) const;

    // Writes the rotation matrix of this unit quaternion into the axis
    // elements 0-2, 4-6, 8-10 of `out`; the other elements are left as they are.
    void setRotationTo(Matrix_float& out) const;
    // The homogeneous form: a quaternion of squared length s also scales by s.
    // Axis elements only, like setRotationTo.
    void setRotationAndScaleTo(Matrix_float& out) const;

    // Spherical interpolation along the shorter arc (t = 0 gives this, 1 the
    // other or its negation). The result is not renormalised.
    Quaternion_float getSlerp_acute(Quaternion_float const& other, float t) const;

    constexpr float lengthSquared() const { return x * x + y * y + z * z + w * w; }
    float length() const { return std::sqrt(lengthSquared()); }
    // Scales to unit length; a zero quaternion becomes the identity.
    void normalize() {
        float len = length();
        if (len > 0.0f) {
            float inv = 1.0f / len;
            x *= inv; y *= inv; z *= inv; w *= inv;
        } else {
            setIdentity();
        }
    }
    constexpr Quaternion_float getConjugate() const { return {-x, -y, -z, w}; }

    // Rotates a direction by this unit quaternion.
    constexpr Vector3_float rotate(Vector3_float const& v) const {
        // v' = v + 2 q x (q x v + w v), with q the vector part.
        Vector3_float q(x, y, z);
        Vector3_float t = cross(q, v) * 2.0f;
        return v + t * w + cross(q, t);
    }
};

constexpr float dot(Quaternion_float const& a, Quaternion_float const& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// Hamilton product: rotates by b first, then by a.
constexpr Quaternion_float operator*(Quaternion_float const& a, Quaternion_float const& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
constexpr Quaternion_float operator+(Quaternion_float const& a, Quaternion_float const& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
constexpr Quaternion_float operator*(Quaternion_float const& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
constexpr Quaternion_float operator*(float s, Quaternion_float const& a) { return a * s; }
constexpr bool operator==(Quaternion_float const& a, Quaternion_float const& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

} // namespace Qe
