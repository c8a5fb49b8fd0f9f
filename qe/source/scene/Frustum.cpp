// Frusta: projection, matrices and culling tests.
#include "qe/Frustum.h"

#include "qe/Fatal.h"

#include <cmath>

namespace Qe::Fp {

// ---- orthographic -----------------------------------------------------------

void OrthoFrustum::set(float left_, float right_, float bottom_, float top_, float near_, float far_)
{
    // Near and far are distances along -z, so visible points have z between -farPlane and
    // -nearPlane. Nothing is checked here, yet project() divides by each extent, so opposite
    // planes must differ.
    left = left_;
    right = right_;
    bottom = bottom_;
    top = top_;
    nearPlane = near_;
    farPlane = far_;
}

// Maps the box to -1..1 on each axis, with the near plane at -1 and the far plane at 1. With left
// 0 and right 4, x = 3 gives (0.75 - 0.5) * 2 = 0.5.
Point3_float OrthoFrustum::project(Point3_float p) const
{
    return Tuple3_float{((p.x - left) / (right - left) - 0.5f) * 2.0f,
                        ((p.y - bottom) / (top - bottom) - 0.5f) * 2.0f,
                        ((p.z + nearPlane) / (nearPlane - farPlane) - 0.5f) * 2.0f};
}

// Undoes project() step by step: 0.5 becomes 0.75, and 0.75 * 4 + 0 is 3 again.
Point3_float OrthoFrustum::unproject(Point3_float q) const
{
    return Tuple3_float{(q.x * 0.5f + 0.5f) * (right - left) + left,
                        (q.y * 0.5f + 0.5f) * (top - bottom) + bottom,
                        (q.z * 0.5f + 0.5f) * (nearPlane - farPlane) - nearPlane};
}

void OrthoFrustum::load_openGl(Matrix_float& m) const
{
    m.loadOrtho_openGl(left, right, bottom, top, nearPlane, farPlane);
}

void OrthoFrustum::load_d3d(Matrix_float& m) const
{
    m.loadOrtho_d3d(left, right, bottom, top, nearPlane, farPlane);
}

void OrthoFrustum::load_ctr(Matrix_float& m) const
{
    m.loadOrtho_ctr(left, right, bottom, top, nearPlane, farPlane);
}

void OrthoFrustum::load_iPhone(Matrix_float& m) const
{
    m.loadOrtho_iPhone(left, right, bottom, top, nearPlane, farPlane);
}

// Writes eight points, the near four first, so out needs room for all of them. Each rectangle
// starts at left top and goes on through right top; PerspectiveFrustum starts at left bottom
// instead.
void OrthoFrustum::getCorners(Point3_float* out) const
{
    const float depths[2] = {-nearPlane, -farPlane};
    for (int i = 0; i < 2; ++i) {
        out[4 * i + 0] = Tuple3_float{left, top, depths[i]};
        out[4 * i + 1] = Tuple3_float{right, top, depths[i]};
        out[4 * i + 2] = Tuple3_float{right, bottom, depths[i]};
        out[4 * i + 3] = Tuple3_float{left, bottom, depths[i]};
    }
}

void OrthoFrustum::getBoundingSphere(BoundingSphere_float&) const
{
    fatal("OrthoFrustum::getBoundingSphere is not supported");
}

// Points exactly on a plane count as inside.
bool OrthoFrustum::bound(Point3_float const& p) const
{
    return left <= p.x && p.x <= right && bottom <= p.y && p.y <= top && -farPlane <= p.z && p.z <= -nearPlane;
}

// Returns 0 for outside, 1 for fully inside and 3 for anything else. Planes are tested one at a
// time, so a sphere just past a corner can still give 3. With its centre 0.9 r beyond both right
// and top, it is 1.27 r from the edge but no single plane rejects it.
int OrthoFrustum::boundSphere(Point3_float const& c, float r) const
{
    if (c.x + r < left || c.x - r > right || c.y + r < bottom || c.y - r > top || c.z - r > -nearPlane ||
        c.z + r < -farPlane)
        return 0;
    if (c.x - r >= left && c.x + r <= right && c.y - r >= bottom && c.y + r <= top && c.z + r <= -nearPlane &&
        c.z - r >= -farPlane)
        return 1;
    return 3;
}

void OrthoFrustum::getDepthInterval(float& nearOut, float& farOut) const
{
    nearOut = nearPlane;
    farOut = farPlane;
}

// ---- perspective ------------------------------------------------------------

void PerspectiveFrustum::updateScales()
{
    // The scales turn the side planes into |x| * xScale = -z and |y| * yScale = -z. A horizontal
    // angle of 90 degrees gives xScale 1; with an aspect ratio of 2, yScale is 2, so the view is
    // half as high as wide. Setters must call this after changing the angle or the ratio.
    xScale = 1.0f / std::tan(horizontalFov * 0.5f);
    yScale = xScale * aspectRatio;
    // Length of the side plane normal (xScale, 0, 1). The sphere tests multiply the radius by it
    // instead of normalising the plane.
    xSideNorm = std::sqrt(xScale * xScale + 1.0f);
    ySideNorm = std::sqrt(yScale * yScale + 1.0f);
}

void PerspectiveFrustum::set(float horizontalFov_, float aspectRatio_, float near_, float far_)
{
    horizontalFov = horizontalFov_;
    aspectRatio = aspectRatio_;
    nearPlane = near_;
    farPlane = far_;
    updateScales();
}

void PerspectiveFrustum::setHorizontalFov(float fov)
{
    horizontalFov = fov;
    updateScales();
}

// Only the horizontal angle is stored, so the vertical one is converted with the current aspect
// ratio: 90 degrees at ratio 2 becomes 2 * atan(2), about 126.9 degrees. Set the ratio first,
// since changing it later keeps the horizontal angle and alters the vertical one.
void PerspectiveFrustum::setVerticalFov(float fov)
{
    horizontalFov = 2.0f * std::atan(aspectRatio * std::tan(fov * 0.5f));
    updateScales();
}

void PerspectiveFrustum::setAspectRatio(float aspect)
{
    aspectRatio = aspect;
    updateScales();
}

// Near maps to -1 and far to 1, but not evenly between: with near 1 and far 3, z = -1.5 already
// gives (-6 + 6) / -3 = 0. A z of 0 would divide by zero.
Point3_float PerspectiveFrustum::project(Point3_float p) const
{
    const float n = nearPlane;
    const float f = farPlane;
    const float w = -1.0f / p.z;
    return Tuple3_float{p.x * xScale * w, p.y * yScale * w, (p.z * (f + n) + 2.0f * f * n) / (p.z * (f - n))};
}

Point3_float PerspectiveFrustum::unproject(Point3_float q) const
{
    const float n = nearPlane;
    const float f = farPlane;
    // Recovers the distance from the depth: for near 1, far 3 and depth 0 this is 6 / 4 = 1.5. The
    // x and y below need it to undo the perspective division.
    const float d = 2.0f * n * f / (q.z * (n - f) + n + f);
    return Tuple3_float{q.x * d / xScale, q.y * d / yScale, -d};
}

void PerspectiveFrustum::load_openGl(Matrix_float& m) const
{
    m.loadPerspective_openGl(horizontalFov, aspectRatio, nearPlane, farPlane);
}

void PerspectiveFrustum::load_d3d(Matrix_float& m) const
{
    m.loadPerspective_d3d(horizontalFov, aspectRatio, nearPlane, farPlane);
}

void PerspectiveFrustum::load_ctr(Matrix_float& m) const
{
    m.loadPerspective_ctr(horizontalFov, aspectRatio, nearPlane, farPlane);
}

void PerspectiveFrustum::load_iPhone(Matrix_float& m) const
{
    m.loadPerspective_iPhone(horizontalFov, aspectRatio, nearPlane, farPlane);
}

// Fills eight points, near rectangle first, each from left bottom through right bottom, right top
// and left top.
void PerspectiveFrustum::getCorners(Point3_float* out) const
{
    const float depths[2] = {nearPlane, farPlane};
    for (int i = 0; i < 2; ++i) {
        const float d = depths[i];
        const float x = d / xScale;
        const float y = d / yScale;
        out[4 * i + 0] = Tuple3_float{-x, -y, -d};
        out[4 * i + 1] = Tuple3_float{x, -y, -d};
        out[4 * i + 2] = Tuple3_float{x, y, -d};
        out[4 * i + 3] = Tuple3_float{-x, y, -d};
    }
}

// Finds the smallest sphere centred on the view axis that holds all eight corners. A corner at
// distance d lies sqrt(k) * d off the axis.
void PerspectiveFrustum::getBoundingSphere(BoundingSphere_float& out) const
{
    const float n = nearPlane;
    const float f = farPlane;
    // The squared slope of the corner edges.
    const float k = 1.0f / (xScale * xScale) + 1.0f / (yScale * yScale);
    // Compares squared distances from the middle of the far rectangle to a near and a far corner.
    // With near 1, far 3 and k 0.25 that is 4.25 against 2.25, so the centre moves forward to z =
    // -2.5 and the squared radius is 2.5 for both sets of corners.
    if ((n - f) * (n - f) + n * n * k >= k * f * f) {
        // Equally far from the near and the far corners.
        const float z0 = (k + 1.0f) * (f * f - n * n) / (2.0f * (n - f));
        out.center = Tuple3_float{0.0f, 0.0f, z0};
        out.radius = std::sqrt((k + 1.0f) * f * f + z0 * z0 + 2.0f * f * z0);
    } else {
        // The far rectangle's half diagonal reaches the near corners too.
        out.center = Tuple3_float{0.0f, 0.0f, -f};
        // With near 1, far 3 and k 2 the radius is sqrt(18), about 4.24, while the near corners
        // are only sqrt(6), about 2.45, away.
        out.radius = std::sqrt(k * f * f);
    }
}

// Multiplying by the scales tests the side planes without a division, so the eye point needs no
// special case.
bool PerspectiveFrustum::bound(Point3_float const& p) const
{
    return -farPlane <= p.z && p.z <= -nearPlane && std::fabs(p.x * xScale) <= -p.z &&
           std::fabs(p.y * yScale) <= -p.z;
}

// True only if the sphere lies wholly beyond one plane. False does not prove it visible, as one
// beyond an edge may pass each test.
bool PerspectiveFrustum::isSphereOutside(Point3_float const& c, float r) const
{
    if (c.z > r - nearPlane || c.z < -farPlane - r)
        return true;
    const float dx = c.x * xScale;
    const float ex = xSideNorm * r;
    // Left plane, then right plane. At 90 degrees with r = 1, ex is about 1.41; for z = -10, a
    // centre at x = 12 is outside since -11.41 > -12, while x = 11 is not.
    if (dx < c.z - ex || c.z - ex > -dx)
        return true;
    const float dy = c.y * yScale;
    const float ey = ySideNorm * r;
    return dy < c.z - ey || c.z - ey > -dy;
}

// Uses the same codes as OrthoFrustum::boundSphere(). Outside is settled first, so the tests below
// only separate crossing (3) from fully inside (1).
int PerspectiveFrustum::classifySphere(Point3_float const& c, float r) const
{
    if (isSphereOutside(c, r))
        return 0;
    if (c.z > -nearPlane - r || c.z < r - farPlane)
        return 3;
    const float dx = c.x * xScale;
    const float ex = xSideNorm * r;
    // The radius now enters with the opposite sign, asking whether the sphere reaches a side plane
    // from within. At 90 degrees, z = -10 and r = 1, x = 8 stays inside but x = 9 crosses, since
    // -8.59 > -9.
    if (dx < c.z + ex || c.z + ex > -dx)
        return 3;
    const float dy = c.y * yScale;
    const float ey = ySideNorm * r;
    if (dy < c.z + ey || c.z + ey > -dy)
        return 3;
    return 1;
}

int PerspectiveFrustum::boundSphere(Point3_float const& c, float r) const
{
    return classifySphere(c, r);
}

void PerspectiveFrustum::getDepthInterval(float& nearOut, float& farOut) const
{
    nearOut = nearPlane;
    farOut = farPlane;
}

// ---- margin and stereo ------------------------------------------------------

bool MarginPerspectiveFrustum::bound(Point3_float const& p) const
{
    // Treats the point as a sphere of radius margin, so points slightly outside the frustum still
    // pass.
    return !isSphereOutside(p, margin);
}

int MarginPerspectiveFrustum::boundSphere(Point3_float const& c, float r) const
{
    // The margin enlarges the sphere, not the frustum. Fewer spheres are rejected, but a result of
    // 1 also demands that the enlarged sphere fits inside.
    return classifySphere(c, r + margin);
}

namespace {

// With row vectors, these entries add shift * z + offset to clip x. Where w is -z, as in OpenGL,
// the shift moves the picture equally at each depth and the offset acts more strongly up close.
// Both entries are overwritten, so this must follow the perspective load.
void applyStereo(Matrix_float& m, float shift, float offset)
{
    m.m[8] = shift;
    m.m[12] = offset;
}

} // namespace

void StereoPerspectiveFrustum::load_openGl(Matrix_float& m) const
{
    // The qualified name is needed, as a plain call would select this method again and recurse
    // without end.
    PerspectiveFrustum::load_openGl(m);
    applyStereo(m, stereoShift, stereoOffset);
}

void StereoPerspectiveFrustum::load_d3d(Matrix_float& m) const
{
    PerspectiveFrustum::load_d3d(m);
    applyStereo(m, stereoShift, stereoOffset);
}

void StereoPerspectiveFrustum::load_ctr(Matrix_float& m) const
{
    PerspectiveFrustum::load_ctr(m);
    applyStereo(m, stereoShift, stereoOffset);
}

void StereoPerspectiveFrustum::load_iPhone(Matrix_float& m) const
{
    PerspectiveFrustum::load_iPhone(m);
    applyStereo(m, stereoShift, stereoOffset);
}

// Same two steps as in StereoPerspectiveFrustum. The margin only concerns culling and does not
// enter the matrix.
void StereoMarginPerspectiveFrustum::load_openGl(Matrix_float& m) const
{
    PerspectiveFrustum::load_openGl(m);
    applyStereo(m, stereoShift, stereoOffset);
}

void StereoMarginPerspectiveFrustum::load_d3d(Matrix_float& m) const
{
    PerspectiveFrustum::load_d3d(m);
    applyStereo(m, stereoShift, stereoOffset);
}

void StereoMarginPerspectiveFrustum::load_ctr(Matrix_float& m) const
{
    PerspectiveFrustum::load_ctr(m);
    applyStereo(m, stereoShift, stereoOffset);
}

void StereoMarginPerspectiveFrustum::load_iPhone(Matrix_float& m) const
{
    PerspectiveFrustum::load_iPhone(m);
    applyStereo(m, stereoShift, stereoOffset);
}

// ---- oblique ----------------------------------------------------------------

namespace {

float sign(float x)
{
    return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f;
}

} // namespace

Point3_float ObliquePerspectiveFrustum::project(Point3_float) const
{
    fatal("ObliquePerspectiveFrustum::project is not supported");
}

Point3_float ObliquePerspectiveFrustum::unproject(Point3_float) const
{
    fatal("ObliquePerspectiveFrustum::unproject is not supported");
}

// Replaces the near plane with clipPlane, given in camera space as a * x + b * y + c * z + d, by
// rewriting the depth column of an ordinary perspective matrix. For a point on the plane the new
// clip z equals its own z, which is -w, so its depth is -1.
void ObliquePerspectiveFrustum::load_openGl(Matrix_float& m) const
{
    const float a = clipPlane[0];
    const float b = clipPlane[1];
    const float c = clipPlane[2];
    const float d = clipPlane[3];
    perspective.load_openGl(m);
    // Plane value at the far corner picked by the signs of a and b; it must not be 0. It reads
    // m[10] and m[14], so it has to come before they are overwritten.
    const float D = a * (sign(a) + m.m[8]) / m.m[0] + b * (sign(b) + m.m[9]) / m.m[5] - c +
                    d * (m.m[10] + 1.0f) / m.m[14];
    // Scales the plane so that this corner keeps depth 1. Check with near 1, far 3 and the plane
    // (0, 0, -1, -1), which is the near plane itself: m[10] = -2 and m[14] = -3 give D = 2/3 and k
    // = 3, and the lines below restore -2 and -3.
    const float k = 2.0f / D;
    m.m[2] = k * a;
    m.m[6] = k * b;
    m.m[10] = k * c + 1.0f;
    m.m[14] = k * d;
}

void ObliquePerspectiveFrustum::load_d3d(Matrix_float& m) const
{
    const float a = clipPlane[0];
    const float b = clipPlane[1];
    const float c = clipPlane[2];
    const float d = clipPlane[3];
    perspective.load_d3d(m);
    const float D = a * (sign(a) + m.m[8]) / m.m[0] + b * (sign(b) + m.m[9]) / m.m[5] - c +
                    d * (m.m[10] + 1.0f) / m.m[14];
    // Direct3D depth runs from 0 to 1, so the factor is 1 / D and m[10] needs no added 1. Points
    // on the plane get clip z 0.
    const float k = 1.0f / D;
    m.m[2] = k * a;
    m.m[6] = k * b;
    m.m[10] = k * c;
    m.m[14] = k * d;
}

void ObliquePerspectiveFrustum::load_ctr(Matrix_float&) const
{
    fatal("ObliquePerspectiveFrustum::load_ctr is not supported");
}

void ObliquePerspectiveFrustum::load_iPhone(Matrix_float&) const
{
    fatal("ObliquePerspectiveFrustum::load_iPhone is not supported");
}

void ObliquePerspectiveFrustum::getCorners(Point3_float*) const
{
    fatal("ObliquePerspectiveFrustum::getCorners is not supported");
}

void ObliquePerspectiveFrustum::getBoundingSphere(BoundingSphere_float&) const
{
    fatal("ObliquePerspectiveFrustum::getBoundingSphere is not supported");
}

bool ObliquePerspectiveFrustum::bound(Point3_float const&) const
{
    fatal("ObliquePerspectiveFrustum::bound is not supported");
}

// Tests against the plain perspective and ignores clipPlane, so a sphere that the oblique plane
// cuts away can still be reported as inside or crossing.
int ObliquePerspectiveFrustum::boundSphere(Point3_float const& c, float r) const
{
    return perspective.boundSphere(c, r);
}

// These are the distances of the underlying perspective; the tilt of clipPlane is not reflected in
// them.
void ObliquePerspectiveFrustum::getDepthInterval(float& nearOut, float& farOut) const
{
    perspective.getDepthInterval(nearOut, farOut);
}

} // namespace Qe::Fp
