#pragma once
// Three-float tuples: positions, directions and per-axis factors.
//
// The types are plain values (trivially copyable, no virtuals) because the
// physics and scene code use them in inner loops. Arithmetic works on the
// common base and yields a Tuple3_float, which converts implicitly into any
// of the named kinds, so `Vector3_float d = p1 - p0;` reads naturally without
// a family of mixed-type operators.
//
// In files a tuple is its three floats in field order, 4 bytes each.
#include <cmath>

namespace Qe {

class FastRandom;
class InputStream;

struct Tuple3_float {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Tuple3_float() = default;
    constexpr Tuple3_float(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr void set(float x_, float y_, float z_) { x = x_; y = y_; z = z_; }

    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr float lengthSquared() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(lengthSquared()); }

    constexpr Tuple3_float& operator+=(Tuple3_float const& o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Tuple3_float& operator-=(Tuple3_float const& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Tuple3_float& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr Tuple3_float& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    // Must-succeed reads: a short stream stops the program.
    void read_le(InputStream& in);
    void read_be(InputStream& in);
};

// A position.
struct Point3_float : Tuple3_float {
    using Tuple3_float::Tuple3_float;
    constexpr Point3_float() = default;
    constexpr Point3_float(Tuple3_float const& t) : Tuple3_float(t) {}
};

// Three per-axis factors.
struct Scale3_float : Tuple3_float {
    using Tuple3_float::Tuple3_float;
    constexpr Scale3_float() = default;
    constexpr Scale3_float(Tuple3_float const& t) : Tuple3_float(t) {}
};

// A direction.
struct Vector3_float : Tuple3_float {
    using Tuple3_float::Tuple3_float;
    constexpr Vector3_float() = default;
    constexpr Vector3_float(Tuple3_float const& t) : Tuple3_float(t) {}

    // Scales to unit length and returns the old length. A zero vector stays
    // zero rather than turning into NaNs.
    float normalize() {
        float len = length();
        if (len > 0.0f) *this /= len;
        return len;
    }
    Vector3_float getNormalized() const {
        Vector3_float v = *this;
        v.normalize();
        return v;
    }

    // Uniform on the unit sphere; advances the generator by exactly two steps.
    void setToRandom_unit(FastRandom& random);
    // Uniform on the zone of the unit sphere whose angle from +Z lies between
    // angle1 and angle2 (radians); two generator steps.
    void setToRandom_unit_z(FastRandom& random, float angle1, float angle2);
};

constexpr Tuple3_float operator+(Tuple3_float const& a, Tuple3_float const& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Tuple3_float operator-(Tuple3_float const& a, Tuple3_float const& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Tuple3_float operator-(Tuple3_float const& a) { return {-a.x, -a.y, -a.z}; }
constexpr Tuple3_float operator*(Tuple3_float const& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Tuple3_float operator*(float s, Tuple3_float const& a) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Tuple3_float operator/(Tuple3_float const& a, float s) { return {a.x / s, a.y / s, a.z / s}; }
constexpr bool operator==(Tuple3_float const& a, Tuple3_float const& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
constexpr bool operator!=(Tuple3_float const& a, Tuple3_float const& b) { return !(a == b); }

constexpr float dot(Tuple3_float const& a, Tuple3_float const& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vector3_float cross(Tuple3_float const& a, Tuple3_float const& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Component-wise product, e.g. applying a Scale3_float.
constexpr Tuple3_float mulComponents(Tuple3_float const& a, Tuple3_float const& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
constexpr Tuple3_float lerp(Tuple3_float const& a, Tuple3_float const& b, float t) { return a + (b - a) * t; }
inline float distance(Tuple3_float const& a, Tuple3_float const& b) { return (a - b).length(); }
constexpr float distanceSquared(Tuple3_float const& a, Tuple3_float const& b) { return (a - b).lengthSquared(); }

} // namespace Qe
