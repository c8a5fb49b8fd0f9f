#pragma once
// Plain value types for the solver's inner loops: a 3-vector, a unit
// quaternion, a rigid transform (3 x 4 matrix) and an axis-aligned box.
// They are trivially copyable and header-only so the hot paths inline fully;
// the table runtime converts to and from the engine's scene types at its edge.
#include <cmath>

#include "qe/Types.h"

namespace Physics {

struct Vec3 {
    f32 x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(f32 x_, f32 y_, f32 z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(f32 s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vec3& operator*=(f32 s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr f32 operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr f32& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr f32 lengthSquared() const { return x * x + y * y + z * z; }
    f32 length() const { return std::sqrt(lengthSquared()); }
};

constexpr Vec3 operator*(f32 s, const Vec3& v) { return v * s; }
constexpr f32 dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vec3 minPerAxis(const Vec3& a, const Vec3& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
constexpr Vec3 maxPerAxis(const Vec3& a, const Vec3& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}
inline bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// The unit vector along v, or zero when v is too short to have a direction.
inline Vec3 normalizedOrZero(const Vec3& v) {
    const f32 l2 = v.lengthSquared();
    if (l2 <= 1e-24f) return {};
    return v * (1.0f / std::sqrt(l2));
}

// Unit quaternion (w + xi + yj + zk).
struct Quat {
    f32 x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr Quat() = default;
    constexpr Quat(f32 x_, f32 y_, f32 z_, f32 w_) : x(x_), y(y_), z(z_), w(w_) {}

    static Quat fromAxisAngle(const Vec3& unitAxis, f32 angle) {
        const f32 s = std::sin(angle * 0.5f);
        return {unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(angle * 0.5f)};
    }
    constexpr Quat operator*(const Quat& o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    constexpr bool operator==(const Quat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    Vec3 rotate(const Vec3& v) const {
        const Vec3 u{x, y, z};
        const Vec3 t = cross(u, v) * 2.0f;
        return v + t * w + cross(u, t);
    }
    void normalize() {
        const f32 l2 = x * x + y * y + z * z + w * w;
        if (l2 <= 1e-30f) {
            *this = Quat();
            return;
        }
        const f32 inv = 1.0f / std::sqrt(l2);
        x *= inv; y *= inv; z *= inv; w *= inv;
    }
    // Advances the orientation by angular velocity `omega` over `h` seconds.
    void integrate(const Vec3& omega, f32 h) {
        const Quat spin{omega.x, omega.y, omega.z, 0.0f};
        const Quat d = spin * *this;
        const f32 k = 0.5f * h;
        x += d.x * k; y += d.y * k; z += d.z * k; w += d.w * k;
        normalize();
    }
};

// Rigid transform: three basis vectors (local X, Y, Z axes in world space)
// and an origin; the 3 x 4 matrix of a body. The basis is kept orthonormal,
// so the inverse is the transpose.
struct Transform {
    Vec3 axisX{1.0f, 0.0f, 0.0f};
    Vec3 axisY{0.0f, 1.0f, 0.0f};
    Vec3 axisZ{0.0f, 0.0f, 1.0f};
    Vec3 origin;

    constexpr bool operator==(const Transform& o) const {
        return axisX == o.axisX && axisY == o.axisY && axisZ == o.axisZ && origin == o.origin;
    }
    static Transform translation(const Vec3& t) {
        Transform m;
        m.origin = t;
        return m;
    }
    static Transform fromQuat(const Quat& q, const Vec3& t) {
        Transform m;
        m.axisX = q.rotate({1.0f, 0.0f, 0.0f});
        m.axisY = q.rotate({0.0f, 1.0f, 0.0f});
        m.axisZ = q.rotate({0.0f, 0.0f, 1.0f});
        m.origin = t;
        return m;
    }
    Vec3 rotate(const Vec3& v) const { return axisX * v.x + axisY * v.y + axisZ * v.z; }
    Vec3 apply(const Vec3& p) const { return origin + rotate(p); }
    Vec3 inverseRotate(const Vec3& v) const { return {dot(v, axisX), dot(v, axisY), dot(v, axisZ)}; }
    Vec3 inverseApply(const Vec3& p) const { return inverseRotate(p - origin); }
    // This transform followed by `rotation` about the world origin of the frame.
    void rotateBy(const Quat& q) {
        axisX = q.rotate(axisX);
        axisY = q.rotate(axisY);
        axisZ = q.rotate(axisZ);
    }
    // Re-orthonormalises the basis after many small rotations.
    void orthonormalize() {
        axisX = normalizedOrZero(axisX);
        axisY = normalizedOrZero(axisY - axisX * dot(axisX, axisY));
        axisZ = cross(axisX, axisY);
    }
};

struct Aabb {
    Vec3 lo{1e30f, 1e30f, 1e30f};
    Vec3 hi{-1e30f, -1e30f, -1e30f};

    void add(const Vec3& p) {
        lo = minPerAxis(lo, p);
        hi = maxPerAxis(hi, p);
    }
    void add(const Aabb& b) {
        lo = minPerAxis(lo, b.lo);
        hi = maxPerAxis(hi, b.hi);
    }
    bool overlaps(const Aabb& b) const {
        return lo.x <= b.hi.x && hi.x >= b.lo.x && lo.y <= b.hi.y && hi.y >= b.lo.y && lo.z <= b.hi.z &&
               hi.z >= b.lo.z;
    }
    bool isEmpty() const { return lo.x > hi.x; }
};

} // namespace Physics
