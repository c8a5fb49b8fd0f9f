/*
 * Checks the frustum types on their own, in camera space with the view along negative z and no
 * camera or node involved. The tests set a frustum from a few inputs, then compare its derived
 * scales, its projections, its bounds tests or its loaded matrices with values worked out by hand.
 * Perspective and orthographic frustums are taken through projection and back, the stereo ones are
 * compared with a plain frustum of the same shape, and the oblique one is checked through its
 * matrix. Sphere tests answer 0 for outside, 1 for wholly inside and 3 for crossing the boundary.
 * Operations that a type does not support are expected to end in a fatal error.
 */
#include "support/FatalTrap.h"

#include "qe/Frustum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Qe::Point3_float;
using Qe::Tuple3_float;

// The angle is the horizontal field of view; the vertical one follows from the aspect ratio.
Qe::Fp::PerspectiveFrustum perspective(float fov, float aspect, float n, float f)
{
    Qe::Fp::PerspectiveFrustum frustum;
    frustum.set(fov, aspect, n, f);
    return frustum;
}

TEST(Frustum, PerspectiveProjectAndUnprojectAreInverse)
{
    struct Case {
        Tuple3_float p;
        float n;
        float f;
    };
    const Case cases[] = {
        {{-3.0f, 0.5f, -40.0f}, 0.5f, 50.0f},
        {{1.0f, 2.0f, -5.0f}, 1.0f, 100.0f},
    };
    for (const Case& c : cases) {
        const auto frustum = perspective(1.1f, 1.5f, c.n, c.f);
        const Point3_float back = frustum.unproject(frustum.project(c.p));
        // The tolerance grows with distance because perspective depth crowds towards 1: with
        // planes 0.5 and 50, z = -40 already lands near 0.995. A tiny rounding error there becomes
        // a large one in z, so 0.04 is allowed at that distance.
        EXPECT_NEAR(back.x, c.p.x, 1e-3f * std::fabs(c.p.z));
        EXPECT_NEAR(back.y, c.p.y, 1e-3f * std::fabs(c.p.z));
        EXPECT_NEAR(back.z, c.p.z, 1e-3f * std::fabs(c.p.z));
    }
    // The near plane goes to depth -1, the far plane to +1.
    const auto frustum = perspective(1.1f, 1.5f, 0.5f, 50.0f);
    EXPECT_NEAR(frustum.project(Tuple3_float{0, 0, -0.5f}).z, -1.0f, 1e-5f);
    EXPECT_NEAR(frustum.project(Tuple3_float{0, 0, -50.0f}).z, 1.0f, 1e-5f);
}

TEST(Frustum, OrthographicDepthRunsFromMinusOneToOne)
{
    Qe::Fp::OrthoFrustum frustum;
    // The edges are off centre on purpose: a projection that left out the centre (2, 1) would pass
    // with a symmetric frustum but fail here.
    frustum.set(-2, 6, -1, 3, 1, 11);
    EXPECT_FLOAT_EQ(frustum.project(Tuple3_float{-2, -1, -1}).z, -1.0f);
    EXPECT_FLOAT_EQ(frustum.project(Tuple3_float{6, 3, -11}).z, 1.0f);
    EXPECT_FLOAT_EQ(frustum.project(Tuple3_float{6, 3, -11}).x, 1.0f);
    // Clip corner (1, -1, 1) is right, bottom and far, which gives x = 6, y = -1 and z = -11.
    const Point3_float back = frustum.unproject(Tuple3_float{1, -1, 1});
    EXPECT_FLOAT_EQ(back.x, 6.0f);
    EXPECT_FLOAT_EQ(back.y, -1.0f);
    EXPECT_FLOAT_EQ(back.z, -11.0f);
    EXPECT_TRUE(frustum.bound(Tuple3_float{0, 0, -5}));
    EXPECT_FALSE(frustum.bound(Tuple3_float{0, 0, -0.5f}));
    EXPECT_EQ(frustum.boundSphere(Tuple3_float{0, 0, -5}, 0.5f), 1);
    // The sphere spans x from 5.3 to 6.3 and so crosses the right edge at 6. The one centred at 7
    // begins at 6.5 and misses it.
    EXPECT_EQ(frustum.boundSphere(Tuple3_float{5.8f, 0, -5}, 0.5f), 3);
    EXPECT_EQ(frustum.boundSphere(Tuple3_float{7, 0, -5}, 0.5f), 0);
}

// The sphere's centre is on the view axis. With scale 10 the near corners are (0.1, 0.1, -1) and
// the far ones (0.2, 0.2, -2); equal distances give 0.02 + (c - 1)^2 = 0.08 + (2 - c)^2, so c =
// 1.53 and the radius is sqrt(0.3009). With scale 1 the same equation gives c = 4.5, beyond the
// far plane, so the centre stops at 2 and the radius is sqrt(8).
TEST(Frustum, BoundingSphereOfBothCases)
{
    struct Case {
        float scale;
        float centerZ;
        float radius;
    };
    const Case cases[] = {
        {1.0f, -2.0f, std::sqrt(8.0f)},  // the far rectangle bounds all
        {10.0f, -1.53f, 0.5485f},        // equally far from near and far corners
    };
    for (const Case& c : cases) {
        Qe::Fp::PerspectiveFrustum frustum;
        // This angle is the inverse of xScale = 1 / tan(fov / 2), so the frustum gets exactly the
        // scale the case asks for.
        frustum.set(2.0f * std::atan(1.0f / c.scale), 1.0f, 1.0f, 2.0f);
        ASSERT_NEAR(frustum.xScale, c.scale, 1e-4f);
        Qe::BoundingSphere_float sphere;
        frustum.getBoundingSphere(sphere);
        EXPECT_NEAR(sphere.center.x, 0.0f, 1e-6f);
        EXPECT_NEAR(sphere.center.z, c.centerZ, 1e-4f);
        EXPECT_NEAR(sphere.radius, c.radius, 1e-4f);
        // Every corner lies inside.
        Point3_float corners[8];
        frustum.getCorners(corners);
        for (const Point3_float& p : corners)
            EXPECT_LE((p - sphere.center).length(), sphere.radius + 1e-4f);
    }
}

TEST(Frustum, VerticalFieldOfViewSetsTheHorizontalAngle)
{
    auto frustum = perspective(1.0f, 1.5f, 1.0f, 10.0f);
    // A vertical angle of 60 degrees gives yScale = 1 / tan(30 degrees) = 1.732. Dividing by the
    // ratio 1.5 gives xScale = 1.155, and 2 * atan(1 / 1.155) is the 1.42745 expected below.
    frustum.setVerticalFov(3.14159265f / 3.0f);
    EXPECT_NEAR(frustum.horizontalFov, 1.42745f, 1e-4f);
    EXPECT_NEAR(frustum.xScale, 1.0f / std::tan(frustum.horizontalFov / 2.0f), 1e-5f);
    EXPECT_NEAR(frustum.yScale, frustum.xScale * 1.5f, 1e-5f);
    EXPECT_NEAR(frustum.ySideNorm, std::sqrt(frustum.yScale * frustum.yScale + 1.0f), 1e-5f);
    // The ratio has to be set first, because setVerticalFov derives the horizontal angle from the
    // ratio in force at the time.
    frustum.setAspectRatio(2.0f);
    frustum.setVerticalFov(3.14159265f / 2.0f);
    EXPECT_NEAR(frustum.horizontalFov, 2.0f * std::atan(2.0f), 1e-5f);
}

TEST(Frustum, SphereTests)
{
    // At 90 degrees and ratio 1 the side planes are at |x| = depth and |y| = depth, so distances
    // are easy to check. The sphere at y = 5.2 and depth 5 is 0.2 / sqrt(2), about 0.14, outside
    // the top plane, and its radius of 1 reaches in.
    const auto frustum = perspective(1.5707963f, 1.0f, 1.0f, 10.0f);
    struct Case {
        Tuple3_float center;
        float radius;
        int expected;
    };
    const Case cases[] = {
        {{0, 0, -5}, 1.0f, 1},      // wholly inside
        {{0, 0, -10.5f}, 1.0f, 3},  // beyond the far plane, reaching in
        {{0, 0, -12}, 1.0f, 0},     // wholly beyond
        {{0, 0, -0.5f}, 1.0f, 3},   // across the near plane
        {{0, 0, 1.5f}, 0.4f, 0},    // behind the eye
        {{20, 0, -5}, 1.0f, 0},     // right of the right plane
        {{-20, 0, -5}, 1.0f, 0},
        {{0, 5.2f, -5}, 1.0f, 3},   // across the top plane
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frustum.boundSphere(c.center, c.radius), c.expected)
            << c.center.x << " " << c.center.y << " " << c.center.z;
    }
    EXPECT_TRUE(frustum.bound(Tuple3_float{1, -1, -5}));
    EXPECT_FALSE(frustum.bound(Tuple3_float{6, 0, -5}));

    // A margin of 0 answers like the plain frustum; a margin widens it.
    Qe::Fp::StereoMarginPerspectiveFrustum margin;
    margin.set(1.5707963f, 1.0f, 1.0f, 10.0f);
    EXPECT_EQ(margin.margin, 0.0f);
    for (const Case& c : cases)
        EXPECT_EQ(margin.boundSphere(c.center, c.radius), c.expected);
    margin.margin = 3.0f;
    // The sphere ends 1 short of the far plane, which a margin of 3 more than covers, so the
    // earlier answer 0 becomes 3.
    EXPECT_EQ(margin.boundSphere(Tuple3_float{0, 0, -12}, 1.0f), 3);
    // This point is 1 / sqrt(2), about 0.71, outside the side plane: rejected by the plain frustum
    // above, accepted within the margin.
    EXPECT_TRUE(margin.bound(Tuple3_float{6, 0, -5}));
}

TEST(Frustum, StereoMatrixDiffersOnlyInShiftAndOffset)
{
    Qe::Fp::StereoPerspectiveFrustum stereo;
    stereo.set(1.2f, 1.5f, 0.5f, 50.0f);
    // Shift and offset have different sizes and signs, so a swap or a lost sign would show in the
    // matrix.
    stereo.stereoShift = 0.03f;
    stereo.stereoOffset = -0.2f;
    const auto plain = perspective(1.2f, 1.5f, 0.5f, 50.0f);
    Qe::Matrix_float a;
    Qe::Matrix_float b;
    using Load = void (Qe::Fp::Frustum::*)(Qe::Matrix_float&) const;
    // The pointers are to members of the base class, so the same four loaders run on both frustums
    // and the calls must reach each type's own version.
    for (Load load : {&Qe::Fp::Frustum::load_openGl, &Qe::Fp::Frustum::load_d3d, &Qe::Fp::Frustum::load_ctr,
                      &Qe::Fp::Frustum::load_iPhone}) {
        (stereo.*load)(a);
        (plain.*load)(b);
        for (int i = 0; i < 16; ++i) {
            // Element 8 adds a multiple of z to clip x and element 12 adds a constant. These two
            // carry the stereo effect, and the remaining fourteen must equal the plain matrix for
            // each loader.
            if (i == 8)
                EXPECT_FLOAT_EQ(a.m[i], 0.03f);
            else if (i == 12)
                EXPECT_FLOAT_EQ(a.m[i], -0.2f);
            else
                EXPECT_FLOAT_EQ(a.m[i], b.m[i]) << i;
        }
    }
}

TEST(Frustum, ObliqueClipPlaneReplacesTheNearPlane)
{
    Qe::Fp::ObliquePerspectiveFrustum oblique;
    oblique.perspective.set(1.2f, 1.0f, 1.0f, 100.0f);
    // The plane z = -3 (0, 0, 1, 3): points on it land on clip depth -1.
    oblique.clipPlane[0] = 0;
    oblique.clipPlane[1] = 0;
    oblique.clipPlane[2] = 1;
    oblique.clipPlane[3] = 3;
    Qe::Matrix_float m;
    oblique.load_openGl(m);
    const float x = 0.5f;
    const float y = -0.25f;
    const float z = -3.0f;
    // The point is multiplied by the matrix by hand, with the translation in elements 12 to 15,
    // because project is fatal for this type. Any x and y will do, since the plane depends on z
    // alone: -3 + 3 = 0.
    const float clipZ = x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14];
    const float clipW = x * m.m[3] + y * m.m[7] + z * m.m[11] + m.m[15];
    EXPECT_NEAR(clipZ / clipW, -1.0f, 1e-4f);
    // The sphere is well inside the underlying perspective frustum, which is enough for the answer
    // 1.
    EXPECT_EQ(oblique.boundSphere(Tuple3_float{0, 0, -50}, 1.0f), 1);
    float n = 0;
    float f = 0;
    // The interval is that of the underlying perspective, 1 to 100; the clip plane at depth 3 does
    // not move the reported near value.
    oblique.getDepthInterval(n, f);
    EXPECT_EQ(n, 1.0f);
    EXPECT_EQ(f, 100.0f);
    EXPECT_FATAL(oblique.project(Tuple3_float{0, 0, -5}));
    Qe::BoundingSphere_float sphere;
    Qe::Fp::OrthoFrustum ortho;
    EXPECT_FATAL(ortho.getBoundingSphere(sphere));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
