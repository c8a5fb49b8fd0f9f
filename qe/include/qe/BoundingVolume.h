#pragma once
// Axis-aligned boxes and bounding spheres. In files both are their floats in
// field order (box: min then max; sphere: center then radius), 4 bytes each.
#include "qe/Vector.h"

#include <algorithm>

namespace Qe {

class InputStream;
struct Matrix_float;

struct Aabb_float {
    Point3_float min;
    Point3_float max;

    constexpr Aabb_float() = default;
    constexpr Aabb_float(Point3_float const& min_, Point3_float const& max_) : min(min_), max(max_) {}

    // An inverted box that the first add() turns into that point's box.
    static constexpr Aabb_float empty() {
        return {{3.4e38f, 3.4e38f, 3.4e38f}, {-3.4e38f, -3.4e38f, -3.4e38f}};
    }

    constexpr bool isEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }

    constexpr void add(Tuple3_float const& p) {
        min.set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max.set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
    constexpr void add(Aabb_float const& b) {
        add(b.min);
        add(b.max);
    }

    // Inclusive tests: touching boxes overlap, points on the faces are inside.
    constexpr bool contains(Tuple3_float const& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
    constexpr bool overlaps(Aabb_float const& b) const {
        return min.x <= b.max.x && b.min.x <= max.x && min.y <= b.max.y && b.min.y <= max.y &&
               min.z <= b.max.z && b.min.z <= max.z;
    }

    constexpr Point3_float getCenter() const { return (min + max) * 0.5f; }
    constexpr Vector3_float getSize() const { return max - min; }

    // min, then max; must-succeed reads.
    void read_le(InputStream& in);
};

struct BoundingSphere_float {
    Point3_float center;
    float radius = 0.0f;

    constexpr BoundingSphere_float() = default;
    constexpr BoundingSphere_float(Point3_float const& c, float r) : center(c), radius(r) {}

    // center, then radius; must-succeed reads.
    void read_le(InputStream& in);
    void read_be(InputStream& in);

    // The center transformed as a point; the radius grown by the longest axis
    // of the matrix, so the result still bounds under non-uniform scale.
    void getTransformed(Matrix_float const& m, BoundingSphere_float& out) const;

    // A sphere around the triangle a, b, c, enlarged by the factor 1 + growth:
    // the smallest edge-midpoint sphere that holds the third corner, else the
    // circumsphere.
    void calculate(Point3_float const& a, Point3_float const& b, Point3_float const& c, float growth);
};

} // namespace Qe
