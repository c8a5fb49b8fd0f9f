#include "physics/RigidBody.h"

#include <cmath>

#include "physics/Ball.h"
#include "physics/Scene.h"

namespace Physics {

using Qe::Vector3_float;

void resolveStaticContact(Contact& c, const ContactContext& context) {
    Ball& ball = *c.ball;
    const Vector3_float& n = c.normal;
    const Vector3_float arm = n * ball.m_Radius;  // centre to contact point
    const Vector3_float vc = ball.m_Velocity + cross(ball.m_AngularVelocity, arm) -
                             (c.body ? c.body->velocityAt(c.point) : Vector3_float());
    const f32 vn = dot(vc, n);
    if (!(vn > 0.0f) || !(ball.m_InvMass > 0.0f)) return;

    const MaterialProperties& m = *context.material;
    // The arm is parallel to the normal, so the normal impulse does not spin
    // the ball and its effective mass is the plain mass.
    Vector3_float vt = vc - n * vn;
    f32 jn;
    if (context.glide) {
        // The surface turns the ball, as a smooth curve does: all the
        // approach goes, and the ball keeps its speed along the surface,
        // less what lifting it back out costs.
        const Vector3_float along = ball.m_Velocity - n * dot(ball.m_Velocity, n);
        const f32 alongSpeed = along.length();
        const f32 kept = ball.m_Velocity.lengthSquared() - context.liftCost;
        jn = vn / ball.m_InvMass;
        ball.m_Velocity = alongSpeed > 1e-9f && kept > 0.0f ? along * (std::sqrt(kept) / alongSpeed) : Vector3_float();
        const Vector3_float turned = ball.m_Velocity + cross(ball.m_AngularVelocity, arm);
        vt = turned - n * dot(turned, n);
    } else {
        // A surface never gives back more than it got; numbers from a table
        // description that are out of range or not numbers count as none.
        const f32 e = unitRange(context.restitutionScale * m.restitution * ball.m_Restitution);
        const f32 change = vn + bounceSpeed(vn, e, context);
        jn = change / ball.m_InvMass;
        ball.m_Velocity -= n * change;
    }
    const f32 slip = vt.length();
    if (slip <= 1e-9f) return;
    const Vector3_float t = vt * (1.0f / slip);
    const f32 invI = ball.inverseInertia();
    const f32 k = ball.m_InvMass + invI * ball.m_Radius * ball.m_Radius;
    const f32 stop = slip / k;
    // Sticking when the impulse that stops the slip stays inside the static
    // cone; sliding with kinetic friction otherwise. Kinetic friction larger
    // than static would otherwise drive the slip backwards, and faster.
    const f32 jt = stop <= nonNegative(m.staticFriction) * jn ? stop : minOf(stop, nonNegative(m.kineticFriction) * jn);
    const Vector3_float p = t * -jt;
    ball.m_Velocity += p * ball.m_InvMass;
    ball.m_AngularVelocity += cross(arm, p) * invI;
}

f32 resolveHingedContact(Contact& c, const ContactContext& context, const Hinge& hinge) {
    Ball& ball = *c.ball;
    RigidBodyBase* body = c.body;
    const Vector3_float& n = c.normal;
    const Vector3_float arm = n * ball.m_Radius;
    const Vector3_float vc = ball.m_Velocity + cross(ball.m_AngularVelocity, arm) -
                             (body ? body->velocityAt(c.point) : Vector3_float());
    const f32 vn = dot(vc, n);
    if (!(vn > 0.0f) || !(ball.m_InvMass > 0.0f)) return 0.0f;

    const MaterialProperties& m = *context.material;
    const f32 e = unitRange(context.restitutionScale * m.restitution * ball.m_Restitution);
    const f32 invMoment = nonNegative(hinge.inverseMoment);
    const Vector3_float lever = c.point - hinge.pivot;
    // How far a unit impulse along a direction turns the body, and so how
    // fast its surface at the contact gives way along that direction.
    auto turn = [&](const Vector3_float& dir) { return dot(hinge.axis, cross(lever, dir)); };

    const f32 an = turn(n);
    const f32 kn = ball.m_InvMass + invMoment * an * an;
    const f32 jn = (vn + bounceSpeed(vn, e, context)) / kn;
    ball.m_Velocity -= n * (jn * ball.m_InvMass);
    f32 dw = invMoment * an * jn;

    // Friction on the slip that is left after the normal impulse.
    const Vector3_float vc2 = ball.m_Velocity + cross(ball.m_AngularVelocity, arm) -
                              (body ? body->velocityAt(c.point) : Vector3_float()) -
                              cross(hinge.axis * dw, lever);
    const Vector3_float vt = vc2 - n * dot(vc2, n);
    const f32 slip = vt.length();
    if (slip > 1e-9f) {
        const Vector3_float t = vt * (1.0f / slip);
        const f32 invI = ball.inverseInertia();
        const f32 at = turn(t);
        const f32 kt = ball.m_InvMass + invI * ball.m_Radius * ball.m_Radius + invMoment * at * at;
        const f32 stop = slip / kt;
        const f32 jt = stop <= nonNegative(m.staticFriction) * jn ? stop : minOf(stop, nonNegative(m.kineticFriction) * jn);
        const Vector3_float p = t * -jt;
        ball.m_Velocity += p * ball.m_InvMass;
        ball.m_AngularVelocity += cross(arm, p) * invI;
        dw += invMoment * at * jt;
    }
    if (body) body->m_AngularVelocity += hinge.axis * dw;
    return dw;
}

RigidBodyBase::~RigidBodyBase() {
    if (m_Scene) m_Scene->remove(*this);
}

void RigidBodyBase::onContact(Contact& contact, const ContactContext& context) {
    resolveStaticContact(contact, context);
}

void RigidBodyBase::saveState(StateWriter& out) const { saveRigidState(out); }
void RigidBodyBase::loadState(StateReader& in) { loadRigidState(in); }

void RigidBodyBase::saveRigidState(StateWriter& out) const {
    out.matrix3x4(m_Matrix);
    out.tuple3(m_LinearVelocity);
    out.tuple3(m_AngularVelocity);
}

void RigidBodyBase::loadRigidState(StateReader& in) {
    const Qe::Matrix3x4c_float m = in.matrix3x4();
    const Vector3_float v = in.tuple3();
    const Vector3_float w = in.tuple3();
    if (!in.ok()) return;
    // A pose or speed the running scene could never hold (a degenerate or
    // skewed matrix, a body at 1e38 m/s) would turn every later contact with
    // the body into garbage.
    if (!isFinite(m) || !isFinite(v) || !isFinite(w) || !isRigid(m) || !(v.length() <= kStateSpeedLimit) ||
        !(w.length() <= kStateSpinLimit)) {
        in.fail();
        return;
    }
    m_Matrix = m;
    m_LinearVelocity = v;
    m_AngularVelocity = w;
    m_BoundsValid = false;
}

} // namespace Physics
