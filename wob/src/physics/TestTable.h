#pragma once
// A small pinball table built in code, for tests and benchmarks: a level
// playfield with gravity leaning 6.5 degrees towards the player (+z, as on a
// tilted cabinet), four outer walls of zero thickness, four posts and one
// sphere sensor near the bottom. The playfield mesh can be subdivided to
// give the tree realistic work.
#include "physics/Scene.h"

namespace Physics {

class TestTable {
public:
    static constexpr f32 kWidth = 0.52f;   // along x
    static constexpr f32 kLength = 1.06f;  // along z; the player is at +z
    static constexpr f32 kWallHeight = 0.06f;
    static constexpr f32 kTiltDegrees = 6.5f;
    static constexpr int kPosts = 4;
    static constexpr int kMaxTableBalls = 4;

    // `cells` squares per side of the playfield grid (two triangles each).
    explicit TestTable(int cellsX = 4, int cellsZ = 8);

    // Puts the next ball on the table; null when all four are in play.
    Ball* addBall(const Qe::Point3_float& position, const Qe::Vector3_float& velocity);
    int playfieldTriangles() const { return m_Playfield.shape().mesh()->triangleCount(); }
    // Where the posts and the sensor stand.
    static Qe::Point3_float postPosition(int i);
    static Qe::Point3_float sensorPosition();
    static constexpr f32 kPostRadius = 0.012f;
    static constexpr f32 kSensorRadius = 0.03f;

    Scene scene;
    Sensor sensor;

private:
    RigidBody m_Playfield;
    RigidBody m_Walls;
    RigidBody m_Posts[kPosts];
    Ball m_Balls[kMaxTableBalls];
    int m_BallCount = 0;
};

// Meshes the test table is made of, also useful on their own.
TriangleMesh makeGridMesh(f32 width, f32 length, int cellsX, int cellsZ);
// Four vertical zero-thickness walls around a width x length rectangle.
TriangleMesh makeWallMesh(f32 width, f32 length, f32 height);
// A vertical prism of `sides` faces standing on y = 0.
TriangleMesh makePostMesh(f32 radius, f32 height, int sides);
// A closed box between two corners (flipper bats, slingshot faces).
TriangleMesh makeBoxMesh(const Qe::Point3_float& min, const Qe::Point3_float& max);

} // namespace Physics
