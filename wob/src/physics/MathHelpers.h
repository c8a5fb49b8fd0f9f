#pragma once
// The few operations on the engine's math types that only the physics needs:
// finiteness checks for data from outside, a normalisation that gives zero
// for vectors too short to have a direction, orientation integration, and the
// upkeep of a body's rigid 3 x 4 matrix over many small rotations.
#include <cmath>

#include "qe/BoundingVolume.h"
#include "qe/Matrix.h"
#include "qe/Quaternion.h"
#include "qe/Types.h"
#include "qe/Vector.h"

namespace Physics {

inline bool isFinite(const Qe::Tuple3_float& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool isFinite(const Qe::Quaternion_float& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
inline bool isFinite(const Qe::Matrix3x4c_float& m) {
    for (f32 v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

// A rigid pose: every axis of unit length and the three at right angles,
// each within `tolerance`. Saved states keep only such matrices.
inline bool isRigid(const Qe::Matrix3x4c_float& m, f32 tolerance = 1e-3f) {
    for (int i = 0; i < 3; ++i)
        for (int k = i; k < 3; ++k) {
            const f32 d = m.m[3 * i] * m.m[3 * k] + m.m[3 * i + 1] * m.m[3 * k + 1] + m.m[3 * i + 2] * m.m[3 * k + 2];
            if (!(std::fabs(d - (i == k ? 1.0f : 0.0f)) <= tolerance)) return false;
        }
    return true;
}

// v clamped to [0, 1], and 0 when it is not a number: for coefficients
// that come from data, such as restitution.
inline f32 unitRange(f32 v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
// v when positive, else 0 (also when it is not a number).
inline f32 nonNegative(f32 v) { return v > 0.0f ? v : 0.0f; }
inline f32 minOf(f32 a, f32 b) { return b < a ? b : a; }

// The unit vector along v, or zero when v is too short to have a direction.
// Unlike Vector3_float::normalize, tiny vectors give zero rather than a
// direction made of round-off.
inline Qe::Vector3_float normalizedOrZero(const Qe::Tuple3_float& v) {
    const f32 l2 = v.lengthSquared();
    if (l2 <= 1e-24f) return {};
    return v * (1.0f / std::sqrt(l2));
}

// The rotation by `angle` radians about a unit axis.
inline Qe::Quaternion_float rotationAbout(const Qe::Vector3_float& unitAxis, f32 angle) {
    Qe::Quaternion_float q;
    q.setRotation(unitAxis, angle);
    return q;
}

// Advances orientation q by angular velocity `omega` (world space) over `h`
// seconds: q += (omega q) h / 2, then renormalised.
inline void integrateOrientation(Qe::Quaternion_float& q, const Qe::Vector3_float& omega, f32 h) {
    const Qe::Quaternion_float d = Qe::Quaternion_float(omega.x, omega.y, omega.z, 0.0f) * q;
    const f32 k = 0.5f * h;
    q.x += d.x * k;
    q.y += d.y * k;
    q.z += d.z * k;
    q.w += d.w * k;
    q.normalize();
}

// A rigid matrix: identity axes at `origin`.
inline Qe::Matrix3x4c_float translationMatrix(const Qe::Point3_float& origin) {
    Qe::Matrix3x4c_float m = Qe::Matrix3x4c_float::identity;
    m.setTranslation(origin);
    return m;
}

// A rigid matrix: the axes of unit rotation q, at `origin`.
inline Qe::Matrix3x4c_float poseMatrix(const Qe::Quaternion_float& q, const Qe::Point3_float& origin) {
    Qe::Matrix3x4c_float m;
    m.set3x3(q);
    m.setTranslation(origin);
    return m;
}

// Turns the three axes by q about the matrix's own origin (a body spinning
// in place); the translation is unchanged.
inline void rotateAxes(Qe::Matrix3x4c_float& m, const Qe::Quaternion_float& q) {
    for (int i = 0; i < 3; ++i) m.setRow(i, q.rotate(m.getRow(i)));
}

// Re-orthonormalises the axes after many small rotations: X normalised, Y
// made orthogonal to it, Z their cross product (so the frame stays
// right-handed even if Z had drifted furthest).
inline void orthonormalizeAxes(Qe::Matrix3x4c_float& m) {
    const Qe::Vector3_float x = normalizedOrZero(m.getAxisX());
    const Qe::Vector3_float y = normalizedOrZero(m.getAxisY() - x * dot(x, m.getAxisY()));
    m.setRow(0, x);
    m.setRow(1, y);
    m.setRow(2, cross(x, y));
}

// The box around a sphere.
inline Qe::Aabb_float sphereBounds(const Qe::Point3_float& centre, f32 radius) {
    const Qe::Vector3_float r{radius, radius, radius};
    return {centre - r, centre + r};
}

} // namespace Physics
