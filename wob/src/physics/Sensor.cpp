/*
 * Works out which balls touch a volume or a swinging wire. A Sensor only answers the question,
 * while a WireSensor also sets the ball's bit in its mask and advances a step count that later
 * tests and the shown pose share. That count only grows here, so the order in which balls are
 * tested can change the result.
 */
#include "physics/Sensor.h"

#include "physics/Ball.h"
#include "physics/Scene.h"

namespace Physics {

using Qe::Matrix3x4c_float;
using Qe::Point3_float;
using Qe::Vector3_float;

namespace {

f32 segmentDistanceSquared(const Point3_float& p, const Point3_float& a, const Point3_float& b) {
    const Vector3_float ab = b - a;
    const f32 len2 = ab.lengthSquared();
    // A segment of zero length keeps t at 0, so the distance is measured to a without dividing by
    // zero.
    f32 t = len2 > 0.0f ? dot(p - a, ab) / len2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return (a + ab * t - p).lengthSquared();
}

// The rest pose turned by `angle` about its own X axis.
Matrix3x4c_float swung(const Matrix3x4c_float& rest, f32 angle) {
    const f32 c = std::cos(angle);
    const f32 s = std::sin(angle);
    Matrix3x4c_float m = rest;
    m.setRow(1, rest.getAxisY() * c + rest.getAxisZ() * s);
    m.setRow(2, rest.getAxisZ() * c - rest.getAxisY() * s);
    return m;
}

} // namespace

Sensor::~Sensor() {
    if (m_Scene) m_Scene->remove(*this);
}

bool Sensor::contains(const Ball& ball) const {
    switch (m_Shape.kind()) {
    case CollisionShape::Kind::Sphere: {
        const f32 reach = m_Shape.radius() + ball.m_Radius;
        return (ball.m_Position - m_Matrix.getTranslation()).lengthSquared() < reach * reach;
    }
    case CollisionShape::Kind::Mesh:
        // The radius goes into the mesh's frame unscaled, so m_Matrix must be rigid.
        return m_Shape.mesh()->touches(m_Matrix.inverseTransformPoint(ball.m_Position), ball.m_Radius);
    case CollisionShape::Kind::None: break;
    }
    return false;
}

WireSensor::~WireSensor() {
    if (m_Scene) m_Scene->remove(*this);
}

bool WireSensor::touches(const Ball& ball, int step) const {
    const Matrix3x4c_float m = swung(m_Matrix, static_cast<f32>(step) * kStepAngle);
    const Point3_float a = m.transformPoint(m_P0);
    const Point3_float b = m.transformPoint(m_P1);
    const Point3_float c = m.transformPoint(m_P2);
    const f32 r2 = ball.m_Radius * ball.m_Radius;
    return segmentDistanceSquared(ball.m_Position, a, b) < r2 || segmentDistanceSquared(ball.m_Position, b, c) < r2;
}

void WireSensor::test(const Ball& ball) {
    // With the default 38 steps of 0.0413367 rad the wire stops at about 1.571 rad, a quarter
    // turn; a ball still touching it there is counted but swings it no further.
    const int limit = m_SwingSteps < 0 ? 0 : m_SwingSteps;
    if (touches(ball, m_Step)) {
        m_Current |= ball.bit();
        // Swing on until the wire clears the ball, never past its last step.
        while (m_Step < limit && touches(ball, m_Step)) ++m_Step;
    } else if (m_Step > 0 && m_LooseDetection) {
        // Loose detection counts a ball that misses the wire, as long as the wire is already
        // swung.
        m_Current |= ball.bit();
    }
}

void WireSensor::showPose() {
    if (m_Node) m_Node->setWorldTransform(swung(m_Matrix, static_cast<f32>(m_Step) * kStepAngle));
}

} // namespace Physics
