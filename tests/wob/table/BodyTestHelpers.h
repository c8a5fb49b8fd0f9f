#pragma once
// Small fixtures shared by the element-body tests.
#include "physics/Ball.h"
#include "physics/Scene.h"
#include "physics/TestTable.h"
#include "table/Bodies.h"

namespace BodyTest {

using Qe::Matrix3x4c_float;
using Qe::Point3_float;
using Qe::Vector3_float;

inline void giveMesh(Physics::RigidBodyBase& body, Physics::TriangleMesh&& mesh) {
    Physics::CollisionShape s;
    s.setMesh(static_cast<Physics::TriangleMesh&&>(mesh));
    body.setShape(static_cast<Physics::CollisionShape&&>(s));
}

inline void giveSphere(Physics::RigidBodyBase& body, f32 radius) {
    Physics::CollisionShape s;
    s.setSphere(radius);
    body.setShape(static_cast<Physics::CollisionShape&&>(s));
}

// A flipper node lying on the playfield at `pivot`: local X along world +x
// (the bat), local Y along world -z, local Z (the hinge) straight up, so a
// stroke swings the tip up the table (towards -z).
inline Matrix3x4c_float flipperNode(const Point3_float& pivot) {
    Matrix3x4c_float m = Matrix3x4c_float::identity;
    m.setRow(0, {1.0f, 0.0f, 0.0f});
    m.setRow(1, {0.0f, 0.0f, -1.0f});
    m.setRow(2, {0.0f, 1.0f, 0.0f});
    m.setTranslation(pivot);
    return m;
}

constexpr f32 kBatLength = 0.08f;
constexpr f32 kBatHalfWidth = 0.01f;
constexpr f32 kBatHeight = 0.03f;

// An arm with a bat mesh, initialised at `pivot`.
inline void makeFlipper(Arm& arm, const Point3_float& pivot) {
    giveMesh(arm, Physics::makeBoxMesh({0.0f, -kBatHalfWidth, 0.0f}, {kBatLength, kBatHalfWidth, kBatHeight}));
    arm.setMatrix(flipperNode(pivot));
    arm.initialize();
}

// Saved bytes of one body's state.
inline Qe::DynamicArray<u8> savedBody(const Physics::RigidBodyBase& body) {
    Qe::DynamicArray<u8> bytes;
    bytes.resize(512);
    Physics::StateWriter out(bytes.items, static_cast<size_t>(bytes.count));
    body.saveState(out);
    bytes.resize(out.ok() ? static_cast<int>(out.size()) : 0);
    return bytes;
}

} // namespace BodyTest
