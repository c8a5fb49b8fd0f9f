#include <gtest/gtest.h>

#include <cmath>

#include "physics/CollisionShape.h"
#include "physics/TestTable.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Physics;

namespace {

// One horizontal triangle at y = 0, large enough to hold a ball in its face.
TriangleMesh floorTriangle() {
    const Qe::Point3_float v[3] = {{-1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}};
    const u32 idx[3] = {0, 1, 2};
    TriangleMesh m;
    EXPECT_TRUE(m.build(v, 3, idx, 1, nullptr));
    return m;
}

// A zero-thickness wall in the plane z = 0, 1 m wide and high.
TriangleMesh wallAtZ0() {
    const Qe::Point3_float v[4] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
    const u32 idx[6] = {0, 1, 2, 0, 2, 3};
    TriangleMesh m;
    EXPECT_TRUE(m.build(v, 4, idx, 2, nullptr));
    return m;
}

} // namespace

TEST(CollisionShape, SphereAboveTriangleGivesDepthNormalAndDistance) {
    const TriangleMesh m = floorTriangle();
    MeshContact c;
    ASSERT_TRUE(m.closestPointSphere({0.0f, 0.01f, 0.0f}, 0.0135f, c));
    EXPECT_NEAR(c.depth, 0.0035f, 1e-7f);
    EXPECT_NEAR(c.normal.x, 0.0f, 1e-7f);
    EXPECT_NEAR(c.normal.y, -1.0f, 1e-7f);
    EXPECT_NEAR(c.normal.z, 0.0f, 1e-7f);
    EXPECT_NEAR(c.distanceSquared, 1e-4f, 1e-9f);
}

TEST(CollisionShape, ContactRegionsAndSides) {
    const TriangleMesh m = floorTriangle();
    struct Case {
        const char* what;
        Qe::Point3_float centre, previous;
        bool touching;
        Qe::Vector3_float normal;
        f32 depth;
    };
    const f32 r = 0.0135f;
    const Case cases[] = {
        {"below the face", {0, -0.01f, 0}, {0, -0.01f, 0}, true, {0, 1, 0}, 0.0035f},
        {"out of reach", {0, 0.02f, 0}, {0, 0.02f, 0}, false, {}, 0},
        // Came from above and is now past the plane: still pushed back up.
        {"crossed from above", {0, -0.005f, 0}, {0, 0.01f, 0}, true, {0, -1, 0}, r + 0.005f},
        // Beside the edge z = -1: the normal points at the edge.
        {"beside an edge", {0, 0, -1.01f}, {0, 0, -1.01f}, true, {0, 0, 1}, r - 0.01f},
        {"beside a corner", {0, 0.01f, 1.0f + 0.0f}, {0, 0.01f, 1.0f}, true, {0, -1, 0}, r - 0.01f},
    };
    for (const Case& k : cases) {
        MeshContact c;
        const int n = m.sphereContacts(k.centre, k.previous, r, 0.0f, &c, 1);
        ASSERT_EQ(n == 1, k.touching) << k.what;
        if (!k.touching) continue;
        EXPECT_NEAR(c.normal.x, k.normal.x, 1e-5f) << k.what;
        EXPECT_NEAR(c.normal.y, k.normal.y, 1e-5f) << k.what;
        EXPECT_NEAR(c.normal.z, k.normal.z, 1e-5f) << k.what;
        EXPECT_NEAR(c.depth, k.depth, 1e-6f) << k.what;
    }
}

TEST(CollisionShape, InnerEdgesOfAFlatGridGiveNoSideways) {
    // A ball sunk into a subdivided floor right over shared edges and corners
    // must only be pushed straight up, or it would stumble at every seam.
    const TriangleMesh grid = makeGridMesh(1.0f, 1.0f, 10, 10);
    MeshContact found[4];
    const Qe::Point3_float centres[] = {{0.0f, 0.01f, 0.0f}, {0.1f, 0.012f, 0.05f}, {0.003f, 0.011f, 0.1f}};
    for (const Qe::Point3_float& centre : centres) {
        const int n = grid.sphereContacts(centre, centre, 0.0135f, 0.0f, found, 4);
        ASSERT_EQ(n, 1);
        EXPECT_NEAR(found[0].normal.y, -1.0f, 1e-6f);
    }
}

TEST(CollisionShape, SweptSphereThroughZeroThicknessWall) {
    const TriangleMesh wall = wallAtZ0();
    f32 toi = -1.0f;
    Qe::Vector3_float n;
    ASSERT_TRUE(wall.sweepSphere({0.0f, 0.0f, -0.05f}, {0.0f, 0.0f, 0.05f}, 0.0135f, toi, n));
    EXPECT_NEAR(toi, 0.365f, 1e-5f);
    EXPECT_NEAR(n.z, -1.0f, 1e-6f);  // back towards where it came from
}

TEST(CollisionShape, SweepCases) {
    const TriangleMesh wall = wallAtZ0();
    struct Case {
        const char* what;
        Qe::Point3_float p0, p1;
        bool hit;
        f32 toi;
    };
    const f32 r = 0.0135f;
    const Case cases[] = {
        {"parallel to the wall", {0, 0, -0.05f}, {0.1f, 0, -0.05f}, false, 0},
        {"stops short", {0, 0, -0.05f}, {0, 0, -0.02f}, false, 0},
        // Passes beside the wall's edge x = 0.5 within the radius: the edge stops it.
        {"grazes the edge", {0.51f, 0, -0.05f}, {0.51f, 0, 0.05f}, true, (0.05f - std::sqrt(r * r - 0.0001f)) / 0.1f},
        {"misses beside", {0.6f, 0, -0.05f}, {0.6f, 0, 0.05f}, false, 0},
        {"from the far side", {0, 0.1f, 0.05f}, {0, 0.1f, -0.05f}, true, 0.365f},
    };
    for (const Case& k : cases) {
        f32 toi = -1.0f;
        Qe::Vector3_float n;
        ASSERT_EQ(wall.sweepSphere(k.p0, k.p1, r, toi, n), k.hit) << k.what;
        if (k.hit) {
            EXPECT_NEAR(toi, k.toi, 1e-4f) << k.what;
        }
    }
}

TEST(CollisionShape, BuildRejectsBadInputAndSkipsFlatTriangles) {
    const Qe::Point3_float v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const u32 bad[3] = {0, 1, 3};
    TriangleMesh m;
    EXPECT_FALSE(m.build(v, 3, bad, 1, nullptr));
    EXPECT_EQ(m.triangleCount(), 0);
    const Qe::Point3_float nan[3] = {{0, 0, 0}, {NAN, 0, 0}, {0, 0, 1}};
    const u32 ok[3] = {0, 1, 2};
    EXPECT_FALSE(m.build(nan, 3, ok, 1, nullptr));
    // Finite but so far out that edges and normals would overflow.
    const Qe::Point3_float far[3] = {{0, 0, 0}, {1e30f, 0, 0}, {0, 0, 1e30f}};
    EXPECT_FALSE(m.build(far, 3, ok, 1, nullptr));
    // A triangle without area is kept in the lists but never touched.
    const Qe::Point3_float line[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    ASSERT_TRUE(m.build(line, 3, ok, 1, nullptr));
    EXPECT_EQ(m.triangleCount(), 1);
    MeshContact c;
    EXPECT_FALSE(m.closestPointSphere({1, 0, 0}, 0.1f, c));
}

TEST(CollisionShape, TreeQueriesMatchBruteForce) {
    const TriangleMesh grid = makeGridMesh(0.5f, 1.0f, 40, 60);
    Random rng;
    for (int i = 0; i < 300; ++i) {
        const Qe::Point3_float p{rng.uniform() * 0.6f - 0.3f, rng.uniform() * 0.03f - 0.015f,
                                 rng.uniform() * 1.1f - 0.55f};
        f32 best = -1e30f;
        for (int t = 0; t < grid.triangleCount(); ++t) {
            const u32* k = grid.triangle(t);
            const Qe::Point3_float a = grid.vertex(static_cast<int>(k[0]));
            bool onFace;
            const Qe::Point3_float q = closestPointOnTriangle(p, a, grid.vertex(static_cast<int>(k[1])) - a,
                                                              grid.vertex(static_cast<int>(k[2])) - a, onFace);
            const f32 d = (q - p).length();
            if (d < 0.0135f && 0.0135f - d > best) best = 0.0135f - d;
        }
        EXPECT_EQ(grid.touches(p, 0.0135f), best > -1e30f);
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
