#include <gtest/gtest.h>

#include <cmath>

#include "physics/Scene.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Physics;

namespace {

void expectSameMatrix(const Qe::Matrix3x4c_float& a, const Qe::Matrix3x4c_float& b, f32 tolerance, const char* what) {
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << what << " element " << i;
}

} // namespace

// The engine's matrices start as zero; everything the physics places must
// start at the identity instead, or an unplaced body would squash every
// point onto its origin.
TEST(MathHelpers, UnplacedPosesAreTheIdentity) {
    RigidBody body;
    Sensor sensor;
    WireSensor wire;
    FixedAnchor anchor;
    const Qe::Matrix3x4c_float& id = Qe::Matrix3x4c_float::identity;
    expectSameMatrix(body.m_Matrix, id, 0.0f, "body");
    expectSameMatrix(sensor.m_Matrix, id, 0.0f, "sensor");
    expectSameMatrix(wire.m_Matrix, id, 0.0f, "wire");
    expectSameMatrix(anchor.worldTransform(), id, 0.0f, "anchor");
    expectSameMatrix(translationMatrix({1.0f, 2.0f, 3.0f}), {{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}}, 0.0f,
                     "translation");
}

TEST(MathHelpers, NormalizedOrZero) {
    struct Case {
        Qe::Vector3_float in, expected;
    };
    const Case cases[] = {
        {{3.0f, 0.0f, -4.0f}, {0.6f, 0.0f, -0.8f}},
        {{0.0f, 1e-3f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {{1e-13f, 0.0f, 0.0f}, {}},  // too short to have a direction
        {{}, {}},
    };
    for (const Case& k : cases) {
        const Qe::Vector3_float v = normalizedOrZero(k.in);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], k.expected[i], 1e-6f) << k.in.x << " " << k.in.y;
    }
}

// Integrating a constant spin in small steps lands on the rotation by the
// total angle, and the quaternion stays unit length.
TEST(MathHelpers, OrientationIntegrationFollowsAConstantSpin) {
    const Qe::Vector3_float axis = normalizedOrZero({1.0f, 2.0f, 2.0f});
    const f32 rate = 3.0f;
    const f32 h = 0.0012f;
    const int steps = 500;
    Qe::Quaternion_float q;
    for (int i = 0; i < steps; ++i) integrateOrientation(q, axis * rate, h);
    const Qe::Quaternion_float expected = rotationAbout(axis, rate * h * steps);
    EXPECT_NEAR(q.length(), 1.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(dot(q, expected)), 1.0f, 1e-5f);
}

// A body turned by many small rotations keeps a rigid frame that matches
// the pose of the whole turn, and its translation.
TEST(MathHelpers, BodyMatrixStaysRigidUnderManySmallTurns) {
    const Qe::Vector3_float axis = normalizedOrZero({0.0f, 1.0f, 1.0f});
    const Qe::Point3_float origin{0.1f, -0.2f, 0.3f};
    Qe::Matrix3x4c_float m = translationMatrix(origin);
    const int steps = 2000;
    const f32 step = 0.001f;
    for (int i = 0; i < steps; ++i) {
        rotateAxes(m, rotationAbout(axis, step));
        orthonormalizeAxes(m);
    }
    expectSameMatrix(m, poseMatrix(rotationAbout(axis, step * steps), origin), 1e-4f, "turned");
    const Qe::Vector3_float x = m.getAxisX(), y = m.getAxisY(), z = m.getAxisZ();
    EXPECT_NEAR(x.length(), 1.0f, 1e-6f);
    EXPECT_NEAR(y.length(), 1.0f, 1e-6f);
    EXPECT_NEAR(dot(x, y), 0.0f, 1e-6f);
    EXPECT_NEAR(dot(cross(x, y), z), 1.0f, 1e-6f);  // right-handed
    EXPECT_EQ(m.getTranslation(), origin);
    // World to local and back.
    const Qe::Point3_float p{0.5f, 0.25f, -1.0f};
    const Qe::Point3_float back = m.transformPoint(m.inverseTransformPoint(p));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 1e-6f);
}

} }  // namespace QE_TEST_FILE_SCOPE
