/*
 * Checks bounding spheres, boxes and matrices against known answers, then the reading of points,
 * vectors and those same types from raw bytes. Results are compared component by component, while
 * the stream tests turn lists of floats into bytes of a chosen order and hand them to read_le or
 * read_be through a MemoryInputStream. Reads on one stream continue where the previous one
 * stopped, so their order must follow the order of the floats. The last test supplies too few
 * bytes and expects a fatal error.
 */
#include "qe/BoundingVolume.h"
#include "qe/Matrix.h"
#include "qe/Stream.h"

#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Qe;

namespace {

// A tolerance of 0.0f turns this into an exact comparison, which the callers use where no rounding
// is expected. A NaN component fails at any tolerance.
void expectNear(Tuple3_float const& actual, Tuple3_float const& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Shifts the bit pattern instead of copying memory, so the result does not depend on the byte
// order of the machine running the test. For example 1.0f is 0x3F800000: big-endian gives 3F 80 00
// 00, little-endian 00 00 80 3F.
std::vector<unsigned char> floatBytes(std::initializer_list<float> values, bool bigEndian) {
    std::vector<unsigned char> bytes;
    for (float f : values) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
        for (int i = 0; i < 4; ++i) {
            int shift = bigEndian ? 24 - 8 * i : 8 * i;
            bytes.push_back((unsigned char)(bits >> shift));
        }
    }
    return bytes;
}

} // namespace

TEST(BoundingSphereCalculate, EdgeSpheresAndCircumsphere) {
    struct Case {
        const char* name;
        Point3_float a, b, c;
        float growth;
        Point3_float center;
        float radius;
    };
    const float h = std::sqrt(3.0f) / 2;
    // The expected radius is the plain radius times (1 + growth): 1 * 1.1 = 1.1 and 5 * 1.5 = 7.5.
    // For the right angles the hypotenuse has length 5, so its midpoint (2, 1.5) and half length
    // 2.5 are the answer. In the obtuse case the corner (5, 1) lies 1 away from the center (5, 0),
    // well within 5. A single point keeps radius 0 whatever the growth.
    const Case cases[] = {
        {"equilateral: circumsphere", {1, 0, 0}, {-0.5f, h, 0}, {-0.5f, -h, 0}, 0.1f, {0, 0, 0}, 1.1f},
        {"right angle at a", {0, 0, 0}, {4, 0, 0}, {0, 3, 0}, 0.0f, {2, 1.5f, 0}, 2.5f},
        {"right angle at b", {4, 0, 0}, {0, 0, 0}, {0, 3, 0}, 0.0f, {2, 1.5f, 0}, 2.5f},
        {"obtuse: longest edge a-b", {0, 0, 0}, {10, 0, 0}, {5, 1, 0}, 0.0f, {5, 0, 0}, 5.0f},
        {"grown edge sphere", {0, 0, 0}, {10, 0, 0}, {5, 1, 0}, 0.5f, {5, 0, 0}, 7.5f},
        {"one point", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 0.2f, {1, 2, 3}, 0.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        BoundingSphere_float s;
        s.calculate(c.a, c.b, c.c, c.growth);
        expectNear(s.center, c.center);
        EXPECT_NEAR(s.radius, c.radius, 1e-5f);
    }

    // An acute triangle off the axes: the center is equidistant from all corners.
    Point3_float a(1, 2, 3), b(4, 1, 2.5f), c(2, 4, 1);
    BoundingSphere_float s;
    s.calculate(a, b, c, 0.0f);
    EXPECT_NEAR(distance(s.center, a), s.radius, 1e-5f);
    EXPECT_NEAR(distance(s.center, b), s.radius, 1e-5f);
    EXPECT_NEAR(distance(s.center, c), s.radius, 1e-5f);
    // Equal distances alone would also accept a bigger sphere whose center lies off the plane, on
    // the line through the circumcenter. The triple product is zero just for a center in the
    // plane, which makes it the smallest sphere through the three corners.
    EXPECT_NEAR(dot(s.center - a, cross(b - a, c - a)), 0.0f, 1e-4f); // in the triangle's plane

    // Growth also loosens the edge-sphere test: here the grown sphere on the
    // longest edge b-c already holds a, and it is preferred.
    s.calculate(a, b, c, 0.25f);
    // Edge b-c is about 3.905 long, so its sphere has radius 1.953 and grows to 2.441. Corner a is
    // about 2.411 from the midpoint: outside the plain sphere, inside the grown one.
    expectNear(s.center, (b + c) * 0.5f);
    EXPECT_NEAR(s.radius, 1.25f * distance(b, c) / 2, 1e-5f);
    for (Point3_float const& corner : {a, b, c}) EXPECT_LE(distance(s.center, corner), s.radius);

    // Collinear corners with a shrinking factor miss every edge sphere; the
    // result is still finite and sits on the longest edge.
    s.calculate({0, 0, 0}, {1, 0, 0}, {3, 0, 0}, -0.5f);
    // The longest edge runs from 0 to 3, so its radius of 1.5 is scaled by 1 - 0.5 to 0.75.
    // Collinear corners have no circumcenter, and a division by their zero area would show up here
    // as infinity or NaN.
    EXPECT_TRUE(std::isfinite(s.radius));
    expectNear(s.center, {1.5f, 0, 0});
    EXPECT_NEAR(s.radius, 0.75f, 1e-6f);
}

TEST(BoundingSphereTransform, CenterAsPointRadiusByLongestAxis) {
    Matrix_float m;
    loadRotateXyz(m, 0, 0, 1.0f);
    m.setScale(1, 3, 2);
    m.setTranslation(Point3_float(10, 0, -1));
    BoundingSphere_float s({1, 1, 1}, 2.0f);
    BoundingSphere_float out;
    s.getTransformed(m, out);
    expectNear(out.center, m.transformPoint(Point3_float(1, 1, 1)));
    // The largest of the scales 1, 3 and 2 decides: 2 * 3 = 6. Any smaller factor could leave
    // transformed points of the sphere outside the result.
    EXPECT_NEAR(out.radius, 6.0f, 1e-5f);

    s.getTransformed(Matrix_float::identity, out);
    expectNear(out.center, {1, 1, 1}, 0.0f);
    EXPECT_EQ(out.radius, 2.0f);
}

TEST(AabbFloat, GrowsAndTestsInclusively) {
    // The first point added to an empty box must become both min and max, and the box then counts
    // as non-empty although it has no volume. The second point moves each bound separately, so min
    // takes x from it and y from the first.
    Aabb_float box = Aabb_float::empty();
    EXPECT_TRUE(box.isEmpty());
    box.add(Point3_float(1, -2, 3));
    EXPECT_FALSE(box.isEmpty());
    box.add(Point3_float(-1, 4, 2));
    expectNear(box.min, {-1, -2, 2}, 0.0f);
    expectNear(box.max, {1, 4, 3}, 0.0f);
    expectNear(box.getCenter(), {0, 1, 2.5f}, 0.0f);

    struct Case {
        const char* name;
        Aabb_float other;
        bool overlaps;
    };
    // The box under test spans (-1, -2, 2) to (1, 4, 3). Sharing just the plane x = 1 counts as
    // overlap, while a gap on one axis is enough to separate. The enclosing case has no corner
    // inside the box, so a test of corners alone would miss it.
    const Case cases[] = {
        {"inside", {{0, 0, 2.5f}, {0.5f, 1, 2.7f}}, true},
        {"touching a face", {{1, 0, 2}, {2, 1, 3}}, true},
        {"apart in x", {{1.1f, 0, 2}, {2, 1, 3}}, false},
        {"apart in z", {{0, 0, 3.5f}, {1, 1, 4}}, false},
        {"enclosing", {{-5, -5, -5}, {5, 5, 5}}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(box.overlaps(c.other), c.overlaps);
        // Overlap must not depend on which box is asked.
        EXPECT_EQ(c.other.overlaps(box), c.overlaps);
    }
    EXPECT_TRUE(box.contains(Point3_float(1, 4, 3)));
    EXPECT_FALSE(box.contains(Point3_float(1, 4, 3.01f)));
    EXPECT_FALSE(Aabb_float::empty().overlaps(box));
}

TEST(MathStreamRead, FieldOrderInBothByteOrders) {
    auto le = floatBytes({1, 2, 3, 4, 5, 6, 7}, false);
    MemoryInputStream in(le.data(), int(le.size()));
    Point3_float p;
    p.read_le(in);
    expectNear(p, {1, 2, 3}, 0.0f);
    BoundingSphere_float sphere;
    sphere.read_le(in);
    expectNear(sphere.center, {4, 5, 6}, 0.0f);
    EXPECT_EQ(sphere.radius, 7.0f);

    // The vector takes three floats and the sphere four, so the eighth stays unread. A radius of 7
    // rather than 6 shows that the sphere stores its center first and starts right after the
    // vector.
    auto be = floatBytes({-1, -2, -3, 0.5f, 9, 8, 7, 6}, true);
    MemoryInputStream bin(be.data(), int(be.size()));
    Vector3_float v;
    v.read_be(bin);
    expectNear(v, {-1, -2, -3}, 0.0f);
    sphere.read_be(bin);
    expectNear(sphere.center, {0.5f, 9, 8}, 0.0f);
    EXPECT_EQ(sphere.radius, 7.0f);

    auto boxBytes = floatBytes({-1, -2, -3, 1, 2, 3}, false);
    MemoryInputStream boxIn(boxBytes.data(), int(boxBytes.size()));
    Aabb_float box;
    box.read_le(boxIn);
    expectNear(box.min, {-1, -2, -3}, 0.0f);
    expectNear(box.max, {1, 2, 3}, 0.0f);

    std::initializer_list<float> elements = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (bool bigEndian : {false, true}) {
        auto bytes = floatBytes(elements, bigEndian);
        MemoryInputStream min(bytes.data(), int(bytes.size()));
        Matrix_float m;
        if (bigEndian)
            m.read_be(min);
        else
            m.read_le(min);
        // The elements fill m.m in stream order without transposing: the first float lands in
        // m[0], the sixteenth in m[15].
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], float(i + 1));
    }
}

// Each stream ends partway through the value: 8 of 12 bytes for the point, 20 of 64 for the
// matrix, and 12 of 16 for the sphere, whose center fits but whose radius is missing.
TEST(MathStreamRead, ShortDataIsFatal) {
    auto bytes = floatBytes({1, 2, 3, 4, 5}, false);
    {
        MemoryInputStream in(bytes.data(), 8);
        Point3_float p;
        EXPECT_FATAL(p.read_le(in));
    }
    {
        MemoryInputStream in(bytes.data(), int(bytes.size()));
        Matrix_float m;
        EXPECT_FATAL(m.read_be(in));
    }
    {
        MemoryInputStream in(bytes.data(), 12);
        BoundingSphere_float s;
        EXPECT_FATAL(s.read_le(in));
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
