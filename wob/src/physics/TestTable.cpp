/*
 * Builds simple triangle meshes and assembles them into a small table: a flat playfield, a
 * surrounding wall, posts and one sphere sensor. The constructor gives each mesh to a body, then
 * sets its material and any placement before adding it to the scene. Balls come afterwards through
 * addBall, which hands out slots of the table's own array.
 */
#include "physics/TestTable.h"

#include <cmath>

namespace Physics {

using Qe::Point3_float;
using Qe::Vector3_float;

TriangleMesh makeGridMesh(f32 width, f32 length, int cellsX, int cellsZ) {
    cellsX = cellsX < 1 ? 1 : cellsX;
    cellsZ = cellsZ < 1 ? 1 : cellsZ;
    Qe::DynamicArray<Point3_float> vertices;
    Qe::DynamicArray<u32> indices;
    for (int j = 0; j <= cellsZ; ++j)
        for (int i = 0; i <= cellsX; ++i)
            vertices.add(Point3_float{-0.5f * width + width * static_cast<f32>(i) / static_cast<f32>(cellsX), 0.0f,
                                      -0.5f * length + length * static_cast<f32>(j) / static_cast<f32>(cellsZ)});
    const u32 row = static_cast<u32>(cellsX + 1);
    for (int j = 0; j < cellsZ; ++j)
        for (int i = 0; i < cellsX; ++i) {
            const u32 a = static_cast<u32>(j) * row + static_cast<u32>(i);
            // Both triangles run counter-clockwise seen from above, so their normals point to +Y.
            // With two cells across, row is 3 and the first cell gives 0, 3, 1 and 1, 3, 4.
            const u32 quad[6] = {a, a + row, a + 1, a + 1, a + row, a + row + 1};
            for (u32 k : quad) indices.add(k);
        }
    TriangleMesh mesh;
    mesh.build(vertices.items, vertices.count, indices.items, indices.count / 3, nullptr);
    return mesh;
}

TriangleMesh makeWallMesh(f32 width, f32 length, f32 height) {
    const f32 x = 0.5f * width;
    const f32 z = 0.5f * length;
    const Point3_float corners[4] = {{-x, 0.0f, -z}, {x, 0.0f, -z}, {x, 0.0f, z}, {-x, 0.0f, z}};
    Point3_float vertices[8];
    for (int i = 0; i < 4; ++i) {
        vertices[i] = corners[i];
        vertices[i + 4] = corners[i] + Vector3_float{0.0f, height, 0.0f};
    }
    u32 indices[24];
    for (u32 i = 0; i < 4; ++i) {
        const u32 n = (i + 1) % 4;
        // This winding turns the normals inwards: the side from corner 0 to corner 1, at -z, faces
        // +z. The ring has no floor or lid.
        const u32 quad[6] = {i, n, i + 4, n, n + 4, i + 4};
        for (u32 k = 0; k < 6; ++k) indices[6 * i + k] = quad[k];
    }
    TriangleMesh mesh;
    mesh.build(vertices, 8, indices, 8, nullptr);
    return mesh;
}

TriangleMesh makePostMesh(f32 radius, f32 height, int sides) {
    sides = sides < 3 ? 3 : sides;
    Qe::DynamicArray<Point3_float> vertices;
    Qe::DynamicArray<u32> indices;
    for (int i = 0; i < sides; ++i) {
        const f32 a = 6.2831853f * static_cast<f32>(i) / static_cast<f32>(sides);
        vertices.add(Point3_float{radius * std::cos(a), 0.0f, radius * std::sin(a)});
        vertices.add(Point3_float{radius * std::cos(a), height, radius * std::sin(a)});
    }
    const u32 top = static_cast<u32>(vertices.count);
    vertices.add(Point3_float{0.0f, height, 0.0f});
    for (int i = 0; i < sides; ++i) {
        const u32 a = static_cast<u32>(2 * i);
        // Each side owns a bottom vertex at 2i and a top one at 2i + 1, and the modulo joins the
        // last side to the first. Twelve sides give 25 vertices, the cap's centre being the last,
        // and 36 triangles; the underside stays open.
        const u32 b = static_cast<u32>(2 * ((i + 1) % sides));
        const u32 tri[9] = {a, b, a + 1, b, b + 1, a + 1, a + 1, b + 1, top};
        for (u32 k : tri) indices.add(k);
    }
    TriangleMesh mesh;
    mesh.build(vertices.items, vertices.count, indices.items, indices.count / 3, nullptr);
    return mesh;
}

TriangleMesh makeBoxMesh(const Point3_float& lo, const Point3_float& hi) {
    Point3_float v[8];
    // Bits 0, 1 and 2 of the index choose hi over lo for x, y and z, so corner 5 is (hi.x, lo.y,
    // hi.z).
    for (int i = 0; i < 8; ++i) v[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    // Two triangles per face, wound outwards.
    const u32 idx[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                         2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    TriangleMesh mesh;
    mesh.build(v, 8, idx, 12, nullptr);
    return mesh;
}

Point3_float TestTable::postPosition(int i) {
    const Point3_float posts[kPosts] = {
        {-0.12f, 0.0f, -0.2f}, {0.12f, 0.0f, -0.2f}, {-0.06f, 0.0f, 0.1f}, {0.06f, 0.0f, 0.1f}};
    // The mask wraps any index into the array, 5 giving post 1, which works only while kPosts is a
    // power of two.
    return posts[i & (kPosts - 1)];
}

// Raised by one default ball radius, so a ball of that size resting on the playfield has its
// centre level with the sensor's.
Point3_float TestTable::sensorPosition() { return {0.0f, Ball::kDefaultRadius, 0.38f}; }

TestTable::TestTable(int cellsX, int cellsZ) {
    const f32 tilt = kTiltDegrees * 3.14159265f / 180.0f;
    // The playfield stays level at y = 0 and gravity leans instead, pulling balls towards +z; its
    // length remains 9.81 at any tilt.
    scene.m_Gravity = Vector3_float{0.0f, -std::cos(tilt), std::sin(tilt)} * 9.81f;
    // Walls and posts bounce more than the playfield.
    scene.material(2).restitution = 0.5f;

    CollisionShape shape;
    shape.setMesh(makeGridMesh(kWidth, kLength, cellsX, cellsZ));
    // The shape is moved out here, so the local must be filled again before the next body takes
    // it.
    m_Playfield.setShape(static_cast<CollisionShape&&>(shape));
    m_Playfield.m_Material = 0;
    scene.add(m_Playfield);

    shape.setMesh(makeWallMesh(kWidth, kLength, kWallHeight));
    m_Walls.setShape(static_cast<CollisionShape&&>(shape));
    m_Walls.m_Material = 2;
    scene.add(m_Walls);

    for (int i = 0; i < kPosts; ++i) {
        shape.setMesh(makePostMesh(kPostRadius, 0.05f, 12));
        m_Posts[i].setShape(static_cast<CollisionShape&&>(shape));
        m_Posts[i].setMatrix(translationMatrix(postPosition(i)));
        m_Posts[i].m_Material = 2;
        scene.add(m_Posts[i]);
    }

    shape.setSphere(kSensorRadius);
    sensor.setShape(static_cast<CollisionShape&&>(shape));
    sensor.m_Matrix = translationMatrix(sensorPosition());
    scene.add(sensor);
}

Ball* TestTable::addBall(const Point3_float& position, const Vector3_float& velocity) {
    if (m_BallCount >= kMaxTableBalls) return nullptr;
    Ball& b = m_Balls[m_BallCount];
    b.m_Position = position;
    b.m_Velocity = velocity;
    if (!scene.add(b)) return nullptr;
    // Counted only once the scene has accepted the ball, so a refused one leaves its slot for the
    // next call. The returned pointer refers to the table's own array and must not outlive it.
    ++m_BallCount;
    return &b;
}

} // namespace Physics
