#include "table/AnimatedSpring.h"

#include <cmath>

#include "physics/Ball.h"
#include "qe/Log.h"
#include "qe/Space.h"
#include "table/AnimationPlayer.h"

namespace {

Qe::Log log_spring(Qe::log, "spring", Qe::INFO);

f32 finiteOrZeroAnimatedSpring(f32 v) { return std::isfinite(v) ? v : 0.0f; }

} // namespace

void AnimatedSpring::initialize() {
    m_Target = m_Position = m_Speed = 0.0f;
    m_LinearVelocity = Qe::Vector3_float();
    m_AngularVelocity = Qe::Vector3_float();
}

bool AnimatedSpring::postInitialize() {
    m_Bound = false;
    m_Instance.removeAll();
    if (!m_Space || !m_Player) {
        log_spring.write(Qe::ERROR, "spring %n has no %n; it stays still", m_Space ? m_Space->name : Qe::IString(),
                         m_Space ? "animation player" : "space");
        return false;
    }
    const Qe::Fp::AnimationInstance& source = m_Player->instance();
    for (const Qe::Fp::AnimationInstance::Node& node : source.nodes) {
        if (node.animatable != static_cast<Qe::Animatable*>(m_Space)) continue;
        m_Instance.add(*node.animatable, node.valueIndex, *node.channel);
        break;
    }
    if (m_Instance.nodes.count == 0) {
        log_spring.write(Qe::ERROR, "spring space %n is not animated by its player; it stays still", m_Space->name);
        show();
        return false;
    }
    m_Instance.length = source.length;
    m_Instance.framesPerSecond = source.framesPerSecond;
    m_Instance.loopMode = 0;
    m_Iterator.initialize(m_Instance);
    m_Bound = true;
    m_Iterator.setToAndApply(m_Position);
    show();
    return true;
}

void AnimatedSpring::setTargetPosition(f32 p) {
    p = finiteOrZeroAnimatedSpring(p);
    m_Target = p;
    if (p > m_Position) {
        m_Position = p;
        m_Speed = 0.0f;
        if (m_Bound) m_Iterator.setToAndApply(m_Position);
        show();
    }
}

void AnimatedSpring::process(f32 dt) {
    m_LinearVelocity = Qe::Vector3_float();
    m_AngularVelocity = Qe::Vector3_float();
    if (!(m_Position > m_Target)) {
        m_Speed = 0.0f;
        return;
    }
    dt = finiteOrZeroAnimatedSpring(dt);
    const f32 a = finiteOrZeroAnimatedSpring(m_Acceleration);
    m_Speed += a * dt;
    m_Position -= m_Speed * dt;
    // Numbers that overflow (huge ones from a saved block) end the travel.
    if (m_Position <= m_Target || !std::isfinite(m_Position) || !std::isfinite(m_Speed)) {
        m_Position = m_Target;
        m_Speed = 0.0f;
    }
    const Qe::Point3_float before = m_Matrix.getTranslation();
    if (m_Bound) m_Iterator.setToAndApply(m_Position);
    show();
    // The contact solver meets the face moving as it moved in this step: a
    // touched ball leaves with the face's speed (plus what restitution gives
    // back of the approach), however late in the travel the face meets it.
    const Qe::Vector3_float moved = m_Matrix.getTranslation() - before;
    if (dt > 0.0f && Physics::isFinite(moved)) m_LinearVelocity = moved * (1.0f / dt);
}

// Constant acceleration a: after travelling t seconds the speed is a t, so
// the push strength x sqrt(a) x t follows from the speed alone.
f32 AnimatedSpring::pushSpeed() const {
    const f32 a = finiteOrZeroAnimatedSpring(m_Acceleration);
    if (!travelling() || !(a > 0.0f)) return 0.0f;
    return finiteOrZeroAnimatedSpring(m_Strength) * std::sqrt(a) * (m_Speed / a);
}

void AnimatedSpring::push(Physics::Contact& contact, const Physics::ContactContext& context) {
    Physics::resolveStaticContact(contact, context);
    const f32 push = pushSpeed();
    if (!(push > 0.0f) || !contact.ball) return;
    Qe::Vector3_float axis = m_Matrix.getAxisX();
    const f32 length = std::sqrt(dot(axis, axis));
    if (!(length > 0.0f)) return;
    axis = axis * (1.0f / length);
    Physics::Ball& ball = *contact.ball;
    const f32 along = dot(ball.m_Velocity, axis);
    if (along < push) ball.m_Velocity = ball.m_Velocity + axis * (push - along);
}

void AnimatedSpring::onContact(Physics::Contact& contact, const Physics::ContactContext& context) {
    if (!contact.ball) return push(contact, context);
    Qe::Vector3_float& v = contact.ball->m_Velocity;
    const f32 before = v.length();
    push(contact, context);
    // However hard the spring strikes, it speeds the ball up to no more than
    // a ball may travel.
    const f32 limit = std::fmax(before, Physics::Ball::kSpeedLimit);
    const f32 speed = v.length();
    if (speed > limit) v = v * (limit / speed);
}

// The body stands where the animation puts the space.
void AnimatedSpring::show() {
    if (!m_Space) return;
    Qe::Matrix3x4c_float m;
    m.set(m_Space->getWorldMatrix());
    // The body keeps a rigid pose even when the node is scaled.
    for (int row = 0; row < 3; ++row) {
        const Qe::Vector3_float axis = m.getRow(row);
        const f32 length = std::sqrt(dot(axis, axis));
        if (length > 0.0f) m.setRow(row, axis * (1.0f / length));
    }
    m_Matrix = m;
}

void AnimatedSpring::saveState(Physics::StateWriter& out) const {
    saveRigidState(out);
    out.f32_(m_Target);
    out.f32_(m_Position);
    out.f32_(m_Speed);
}

void AnimatedSpring::loadState(Physics::StateReader& in) {
    const Qe::Matrix3x4c_float matrix = m_Matrix;
    const Qe::Vector3_float linear = m_LinearVelocity, angular = m_AngularVelocity;
    loadRigidState(in);
    const f32 target = in.f32_();
    const f32 position = in.f32_();
    const f32 speed = in.f32_();
    if (in.ok() && !(std::isfinite(target) && std::isfinite(position) && std::isfinite(speed))) {
        log_spring.write(Qe::WARNING, "a spring's saved state holds a number that is not finite");
        in.fail();
    }
    if (!in.ok()) {
        m_Matrix = matrix;
        m_LinearVelocity = linear;
        m_AngularVelocity = angular;
        return;
    }
    m_Target = target;
    m_Position = position;
    m_Speed = speed;
    if (m_Bound) m_Iterator.setToAndApply(m_Position);
}
