// Bounding spheres: transforming them and fitting one around a triangle.
#include "qe/BoundingVolume.h"

#include "qe/Matrix.h"

#include <algorithm>
#include <cmath>

namespace Qe {

void BoundingSphere_float::getTransformed(Matrix_float const& m, BoundingSphere_float& out) const {
    float longestSq = std::max({m.getAxisX().lengthSquared(), m.getAxisY().lengthSquared(),
                                m.getAxisZ().lengthSquared()});
    float r = radius * std::sqrt(longestSq);
    out.center = m.transformPoint(center);
    out.radius = r;
}

namespace {

// The sphere on the edge p-q when it holds `other` once grown by k.
bool edgeSphere(Point3_float const& p, Point3_float const& q, Point3_float const& other, float k,
                BoundingSphere_float& out) {
    Point3_float mid = (p + q) * 0.5f;
    float radiusSq = k * k * distanceSquared(p, q) * 0.25f;
    if (distanceSquared(mid, other) > radiusSq) return false;
    out.center = mid;
    out.radius = k * distance(p, q) * 0.5f;
    return true;
}

} // namespace

void BoundingSphere_float::calculate(Point3_float const& a, Point3_float const& b, Point3_float const& c,
                                     float growth) {
    float k = 1.0f + growth;
    if (edgeSphere(a, b, c, k, *this) || edgeSphere(a, c, b, k, *this) || edgeSphere(b, c, a, k, *this)) return;

    // Circumcenter in double precision: thin triangles lose too much in float.
    double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    double nSq = nx * nx + ny * ny + nz * nz;
    if (!(nSq > 0.0)) {
        // Collinear corners (reachable only with a negative growth): the
        // sphere over the longest edge still holds all three.
        double ab = distanceSquared(a, b), ac = distanceSquared(a, c), bc = distanceSquared(b, c);
        Point3_float const& p = ab >= ac && ab >= bc ? a : (ac >= bc ? a : b);
        Point3_float const& q = ab >= ac && ab >= bc ? b : c;
        center = (p + q) * 0.5f;
        radius = k * distance(p, q) * 0.5f;
        return;
    }
    double uu = (ux * ux + uy * uy + uz * uz) * 0.5;
    double vv = (vx * vx + vy * vy + vz * vz) * 0.5;
    double wx = uu * vx - vv * ux, wy = uu * vy - vv * uy, wz = uu * vz - vv * uz;
    double cx = a.x + (wy * nz - wz * ny) / nSq;
    double cy = a.y + (wz * nx - wx * nz) / nSq;
    double cz = a.z + (wx * ny - wy * nx) / nSq;
    double dx = cx - a.x, dy = cy - a.y, dz = cz - a.z;
    center.set(float(cx), float(cy), float(cz));
    radius = float(k * std::sqrt(dx * dx + dy * dy + dz * dz));
}

} // namespace Qe
