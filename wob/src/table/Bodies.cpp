/*
 * Simulates the moving and kicking table parts, most of them reduced to one scalar: an angle about
 * a hinge or a displacement along an axis. initialize records the rest pose, process integrates
 * speed and then position and rebuilds the matrix from that rest pose, and onContact changes only
 * the speed, which the next process turns into motion. The two kickers at the end resolve the
 * contact as static and then add velocity to the ball. Loading needs the rest pose too, so
 * initialize has to come first; a block is read whole and checked before the scalars are taken
 * over.
 */
#include "table/Bodies.h"

#include <climits>
#include <cmath>

#include "physics/Ball.h"
#include "physics/Scene.h"
#include "qe/Log.h"

using Physics::Ball;
using Physics::Contact;
using Physics::ContactContext;
using Physics::StateReader;
using Physics::StateWriter;
using Qe::Matrix3x4c_float;
using Qe::Point3_float;
using Qe::Vector3_float;

namespace {

Qe::Log log_bodies(Qe::log, "bodies", Qe::INFO);

constexpr f32 kPi = 3.14159265f;
constexpr f32 kTwoPi = 6.2831853f;
constexpr f32 kHalfPi = 1.5707963f;

void zeroIfNotFinite(f32& v) {
    if (!std::isfinite(v)) v = 0.0f;
}

// `rest` turned by `angle` about a unit axis through its own origin.
Matrix3x4c_float turned(const Matrix3x4c_float& rest, const Vector3_float& axis, f32 angle) {
    // Callers pass the rest pose, not the last pose, so rounding in the rotation does not build up
    // from step to step.
    const Qe::Quaternion_float q = Physics::rotationAbout(axis, angle);
    Matrix3x4c_float m = rest;
    m.setRow(0, q.rotate(rest.getAxisX()));
    m.setRow(1, q.rotate(rest.getAxisY()));
    m.setRow(2, q.rotate(rest.getAxisZ()));
    return m;
}

// The angle that turns `from` into `to` about `axis` (both perpendicular to it).
f32 angleAbout(const Vector3_float& axis, const Vector3_float& from, const Vector3_float& to) {
    // The sine and cosine parts carry the same length factor, so from and to need not be unit
    // vectors, but the axis must be. With the axis along z, turning x into y gives atan2(1, 0), a
    // quarter turn.
    return std::atan2(dot(axis, cross(from, to)), dot(from, to));
}

// One correction of a full turn towards [-pi, pi].
f32 wrapOnce(f32 a) {
    // One correction is enough for a difference of two angles that each lie within half a turn:
    // 3.5 becomes -2.783. Larger inputs stay out of range.
    if (a > kPi) return a - kTwoPi;
    if (a < -kPi) return a + kTwoPi;
    return a;
}

// Friction of a hinged body: f0 + f1 w + f2 w^2 against the motion. It
// brakes and may stop the body; it never starts it, speeds it up or turns it
// round (a coefficient below 0 from a description would otherwise do so).
f32 afterFriction(f32 w, const f32 f[3], f32 dt) {
    // For a negative w the signs are mirrored so that the terms still add up against the motion: w
    // = -2, f = {1, 0.5, 0.25} and dt = 0.1 give a braking of 3 and a result of -1.7.
    if (w == 0.0f) return 0.0f;
    const f32 next = w > 0.0f ? w - dt * (f[0] + f[1] * w + f[2] * w * w) : w - dt * (f[1] * w - f[2] * w * w - f[0]);
    // A NaN passes both comparisons unchanged, which is why the callers test m_W for being finite
    // afterwards.
    if (w > 0.0f) return next < 0.0f ? 0.0f : (next > w ? w : next);
    return next > 0.0f ? 0.0f : (next < w ? w : next);
}

Vector3_float gravityOf(const Physics::RigidBodyBase& body) {
    // A body outside a scene still needs a direction of gravity, since initialize may ask for it.
    return body.scene() ? body.scene()->m_Gravity : Vector3_float{0.0f, -9.81f, 0.0f};
}

// The rigid-body state as it was before a load, put back when the load fails.
struct RigidSnapshot {
    // Holds only what loadRigidState overwrites directly; the other values of a block wait in
    // locals until the whole block is accepted.
    explicit RigidSnapshot(const Physics::RigidBodyBase& b)
        : matrix(b.m_Matrix), linear(b.m_LinearVelocity), angular(b.m_AngularVelocity) {}
    void restore(Physics::RigidBodyBase& b) const {
        b.m_Matrix = matrix;
        b.m_LinearVelocity = linear;
        b.m_AngularVelocity = angular;
    }
    Matrix3x4c_float matrix;
    Vector3_float linear, angular;
};

bool readFlag(StateReader& in) {
    const u8 b = in.u8_();
    // Any byte but 0 or 1 marks the reader as failed, so the caller's in.ok() test rejects the
    // whole block.
    if (b > 1) in.fail();
    return b == 1;
}

bool allFinite(std::initializer_list<f32> values) {
    for (f32 v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Draws u in [0, 1) from the scene's generator; without a scene the middle.
f32 sceneUniform(const ContactContext& context) {
    // The middle value makes the symmetric kicks below, which use 2u - 1, come out with no
    // sideways part.
    return context.scene ? context.scene->m_Random.uniform() : 0.5f;
}

Matrix3x4c_float nodePose(Physics::RigidBodyBase& body) {
    // A body without a node takes its current matrix as the rest pose.
    return body.m_Node ? body.m_Node->worldTransform() : body.m_Matrix;
}

} // namespace

// ---------------------------------------------------------------- Arm

Arm::Arm() { setInertiaTensorInverse(); }

void Arm::initialize() {
    m_Rest = nodePose(*this);
    setMatrix(m_Rest);
    m_Axis = Physics::normalizedOrZero(m_Rest.getAxisZ());
    // Has to follow the new axis, because the tensor is built from it.
    setInertiaTensorInverse();
    m_Angle = m_PreviousAngle = m_W = 0.0f;
    m_Hold = m_Stroke = false;
    m_Factor = 1.0f;
    m_LinearVelocity = {};
    m_AngularVelocity = {};
}

// The last drawn m_Factor and the generator's state stay, so the next stroke goes on with them;
// initialize sets the factor back to 1.
void Arm::reset() {
    m_Angle = m_PreviousAngle = m_W = 0.0f;
    m_Hold = m_Stroke = false;
    pose();
}

void Arm::restart() { reset(); }

void Arm::setInertiaTensorInverse() {
    // The tensor is k times the outer product of the axis with itself, so it answers only to
    // turning about that axis. With the axis along z and k = 2 only the last element is set, to 2.
    // onContact reads this tensor, not m_InverseMoment, so a changed moment reaches the contacts
    // only after this has run.
    const f32 k = std::isfinite(m_InverseMoment) ? m_InverseMoment : 0.0f;
    const f32 a[3] = {m_Axis.x, m_Axis.y, m_Axis.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m_InverseInertiaTensor[3 * r + c] = k * a[r] * a[c];
}

// Runs at the head of process and onContact, before a setting is used, so a NaN among them cannot
// get into the angle and stay there.
void Arm::sanitize() {
    for (f32* v : {&m_MaxAngle, &m_UpwardAcceleration, &m_UpwardRandomness, &m_UpwardDelta, &m_DownwardAcceleration,
                   &m_MaxAngularVelocity, &m_InverseMoment, &m_InverseMomentRandomness})
        zeroIfNotFinite(*v);
}

void Arm::process(f32 dt) {
    sanitize();
    // Kept for onContact, which treats the bat as held only when it was already at its stop a step
    // earlier.
    m_PreviousAngle = m_Angle;
    // The downward pull also acts during a stroke, so the net upward acceleration is the stroke's
    // less this one.
    m_W -= m_DownwardAcceleration * dt;
    if (m_Stroke) {
        // The stroke's acceleration changes with the way covered: with 100 at rest, a delta of 40
        // and the bat half way up, it is 120 before the factor. A maximum angle of 0 would divide
        // by zero.
        const f32 reached = m_MaxAngle != 0.0f ? m_Angle / m_MaxAngle : 0.0f;
        m_W += m_Factor * (m_UpwardAcceleration + reached * m_UpwardDelta) * dt;
    }
    // Only the upward speed is capped; the fall back is not.
    if (m_W > m_MaxAngularVelocity) m_W = m_MaxAngularVelocity;
    m_Angle += m_W * dt;
    if (std::isnan(m_Angle)) {  // opposite infinities from extreme settings
        m_Angle = m_PreviousAngle;
        m_W = 0.0f;
    }
    if (m_Angle < 0.0f) {
        m_Angle = 0.0f;
        m_W = 0.0f;
        // The stroke's strength is drawn whenever the bat is driven onto its lower stop, ready for
        // the next stroke: a randomness of 0.1 and a draw of 0.5 give 1.05. The arm's own
        // generator is used, and its state is saved, so a resumed game draws the same numbers.
        m_Factor = 1.0f + m_UpwardRandomness * m_Random.uniform();
    } else if (m_Angle > m_MaxAngle) {
        // Setting the previous angle as well makes onContact treat the bat as held from this step
        // on, not one step later.
        m_Angle = m_PreviousAngle = m_MaxAngle;
        m_W = 0.0f;
        // Without the hold the stroke ends at the top and the downward pull brings the bat back;
        // with it the stroke keeps pressing against the stop.
        if (!m_Hold) m_Stroke = false;
    }
    pose();
}

void Arm::pose() {
    m_Matrix = turned(m_Rest, m_Axis, m_Angle);
    // The pivot is the matrix origin and does not move; the bat's surface speed comes from the
    // spin alone.
    m_LinearVelocity = {};
    m_AngularVelocity = m_Axis * m_W;
}

void Arm::onContact(Contact& contact, const ContactContext& context) {
    sanitize();
    // A held flipper does not give way.
    if (m_Stroke && m_PreviousAngle >= 0.9999f * m_MaxAngle) {
        // The factor 0.9999 absorbs rounding at the stop; while the bat is still rising the
        // contact goes on to the hinge below.
        Physics::resolveStaticContact(contact, context);
        return;
    }
    // At rest the bat lies on its stop: a ball pushing it further down
    // meets the stop, not the bat's inertia.
    const f32 turn = dot(m_Axis, cross(contact.point - m_Matrix.getTranslation(), contact.normal));
    // The normal points from the ball into the bat, so turn is the sense in which the push would
    // rotate it. With the axis along z, a contact at x = 1 and a normal along -y give -1, which is
    // downward.
    if (m_Angle <= 0.0f && m_W <= 0.0f && turn < 0.0f) {
        Physics::resolveStaticContact(contact, context);
        return;
    }
    const f32 u = sceneUniform(context);
    const f32* t = m_InverseInertiaTensor;
    // The tensor applied to the axis; its dot product with the axis gives back the inverse moment
    // for a unit axis.
    const Vector3_float ta{t[0] * m_Axis.x + t[1] * m_Axis.y + t[2] * m_Axis.z,
                           t[3] * m_Axis.x + t[4] * m_Axis.y + t[5] * m_Axis.z,
                           t[6] * m_Axis.x + t[7] * m_Axis.y + t[8] * m_Axis.z};
    Physics::Hinge hinge;
    hinge.pivot = m_Matrix.getTranslation();
    hinge.axis = m_Axis;
    // The bat's apparent inertia varies from hit to hit: an inverse moment of 2, a randomness of
    // 0.2 and u = 0.5 give 2.2.
    hinge.inverseMoment = dot(m_Axis, ta) * (1.0f + m_InverseMomentRandomness * u);
    m_W += Physics::resolveHingedContact(contact, context, hinge);
    // Keeps the spin in step with m_W, so that another contact before the next process meets the
    // bat at its new speed.
    m_AngularVelocity = m_Axis * m_W;
}

// loadState reads in exactly this order. The settings and the previous angle are not part of the
// block.
void Arm::saveState(StateWriter& out) const {
    saveRigidState(out);
    out.f32_(m_W);
    out.f32_(m_Angle);
    out.u8_(m_Hold ? 1 : 0);
    out.u8_(m_ResetTimeFlags[0] ? 1 : 0);
    out.u8_(m_ResetTimeFlags[1] ? 1 : 0);
    out.u8_(m_Stroke ? 1 : 0);
    out.f32_(m_Factor);
    out.u32_(m_Random.state);
}

void Arm::loadState(StateReader& in) {
    const RigidSnapshot before(*this);
    loadRigidState(in);
    const f32 w = in.f32_();
    const f32 angle = in.f32_();
    const bool hold = readFlag(in);
    const bool flag0 = readFlag(in);
    const bool flag1 = readFlag(in);
    const bool stroke = readFlag(in);
    const f32 factor = in.f32_();
    // Blocks older than the generators' give a fresh one.
    const u32 random = in.version() >= 2 ? in.u32_() : Physics::Random().state;
    // The spin limit is written as a negated comparison, so a value that fails it for whatever
    // reason is refused. in.fail() then tells the caller about values that were readable but
    // unacceptable.
    if (!in.ok() || !allFinite({w, angle, factor}) || !(std::fabs(w) <= kStateSpinLimit)) {
        in.fail();
        before.restore(*this);
        return;
    }
    m_W = w;
    // With both angles equal, a bat saved at the top of its stroke counts as held for the first
    // contact after loading.
    m_Angle = m_PreviousAngle = angle;
    m_Hold = hold;
    m_ResetTimeFlags[0] = flag0;
    m_ResetTimeFlags[1] = flag1;
    m_Stroke = stroke;
    m_Factor = factor;
    m_Random.state = random;
}

// ---------------------------------------------------------------- Spinner

void Spinner::initialize() {
    m_Rest = nodePose(*this);
    setMatrix(m_Rest);
    m_Angle = m_W = 0.0f;
    m_LinearVelocity = {};
    m_AngularVelocity = {};
    m_TurnCount = 0;
    // Must follow setMatrix: it reads the current matrix, and a stale value could make the first
    // process count a turn that did not happen.
    m_PreviousGravityComponent = gravityComponent();
}

// Clearing m_Flags switches off the springs, the limits and the lock, while their angles and
// strengths stay stored and can be enabled again. The pose has to be rebuilt before the gravity
// component is read from it.
void Spinner::restart() {
    m_Angle = m_W = 0.0f;
    pose();
    m_TurnCount = 0;
    m_Flags = 0;
    m_PreviousGravityComponent = gravityComponent();
}

bool Spinner::setSpring(int index, f32 angle, f32 strength) {
    if (index < 0 || index >= kSprings) {
        log_bodies.write(Qe::WARNING, "spinner: no spring %n (0 to 7)", index);
        return false;
    }
    // Only stores the values; the spring acts once enableSpring has set its bit.
    m_Springs[index] = {angle, strength};
    return true;
}

bool Spinner::setLimit(int index, f32 angle, f32 bounce) {
    if (index < 0 || index >= kLimits) {
        log_bodies.write(Qe::WARNING, "spinner: no limit %n (0 to 7)", index);
        return false;
    }
    m_Limits[index] = {angle, bounce, std::sin(angle), std::cos(angle)};
    return true;
}

bool Spinner::enableSpring(int index, bool on) {
    if (index < 0 || index >= kSprings) {
        log_bodies.write(Qe::WARNING, "spinner: no spring %n (0 to 7)", index);
        return false;
    }
    // Bits 0 to 7 of m_Flags belong to the springs.
    const u32 bit = 1u << index;
    m_Flags = on ? (m_Flags | bit) : (m_Flags & ~bit);
    return true;
}

bool Spinner::enableLimit(int index, int side, bool on) {
    if (index < 0 || index >= kLimits || side < 0 || side > 1) {
        log_bodies.write(Qe::WARNING, "spinner: no limit %n side %n", index, side);
        return false;
    }
    // The limits follow from bit 8 with two bits each: limit 3, side 1 is bit 15. process unpacks
    // them with the same formula.
    const u32 bit = 1u << (8 + 2 * index + side);
    m_Flags = on ? (m_Flags | bit) : (m_Flags & ~bit);
    return true;
}

void Spinner::setLocked(bool locked) { m_Flags = locked ? (m_Flags | kLocked) : (m_Flags & ~kLocked); }

void Spinner::setSwing(f32 angle, f32 w) {
    // The angle is kept within half a turn either way, as process and wrapOnce expect: 4 becomes
    // -2.283.
    m_Angle = std::isfinite(angle) ? std::remainder(angle, kTwoPi) : 0.0f;
    m_W = std::isfinite(w) ? w : 0.0f;
    pose();
}

// The share of a full turn from 0 up to but not including 1: an angle of minus a quarter turn
// gives 0.75.
f32 Spinner::rotation() const {
    const f32 a = m_Angle < 0.0f ? m_Angle + kTwoPi : m_Angle;
    const f32 r = a / kTwoPi;
    // A tiny negative angle plus a full turn can round to exactly a full turn, which has to read
    // as 0.
    return r >= 1.0f || r < 0.0f ? 0.0f : r;
}

// The cosine between the local Z axis and gravity, positive while Z points downwards. It is 0
// without gravity, and then no turn is counted.
f32 Spinner::gravityComponent() const {
    return dot(Physics::normalizedOrZero(m_Matrix.getAxisZ()), Physics::normalizedOrZero(gravityOf(*this)));
}

void Spinner::sanitize() {
    for (f32* v : {&m_Mass, &m_InverseMoment, &m_CentreOfMassDistance, &m_Friction[0], &m_Friction[1], &m_Friction[2]})
        zeroIfNotFinite(*v);
    for (Spring& s : m_Springs) {
        zeroIfNotFinite(s.angle);
        zeroIfNotFinite(s.strength);
    }
    for (Limit& l : m_Limits) {
        zeroIfNotFinite(l.angle);
        zeroIfNotFinite(l.bounce);
    }
}

void Spinner::pose() {
    const Vector3_float axle = Physics::normalizedOrZero(m_Rest.getAxisX());
    m_Matrix = turned(m_Rest, axle, m_Angle);
    m_LinearVelocity = {};
    m_AngularVelocity = axle * m_W;
}

void Spinner::process(f32 dt) {
    // A locked spinner keeps its angle and m_W, so it carries on with the same swing when
    // unlocked.
    if (isLocked()) return;
    sanitize();
    // A turn is counted when the local Z axis crosses the horizontal in the
    // sense of the motion.
    const f32 now = gravityComponent();
    // A full revolution crosses the horizontal twice, but only one crossing has the sign change
    // that fits the direction, so it counts once. The matrix is still the one posed by the last
    // step, so a turn is counted one step after it happens.
    const bool turned_ = m_W > 0.0f ? (m_PreviousGravityComponent > 0.0f && now < 0.0f)
                                    : (m_PreviousGravityComponent < 0.0f && now > 0.0f);
    if (turned_ && m_TurnCount < INT32_MAX) ++m_TurnCount;
    m_PreviousGravityComponent = now;

    const Vector3_float axle = Physics::normalizedOrZero(m_Rest.getAxisX());
    const Vector3_float offset = Physics::normalizedOrZero(m_Matrix.getAxisY()) * m_CentreOfMassDistance;
    // The minus sign puts the centre of mass opposite the local Y axis for a positive distance, so
    // a spinner whose Y points up hangs at rest and gravity pulls it back there.
    m_W -= m_InverseMoment * dot(axle, cross(offset, gravityOf(*this) * m_Mass)) * dt;
    // Wrapping makes a spring pull the shorter way round: at angle 3 with a spring at -3 the
    // difference of 6 becomes -0.283, so the spinner is driven on through the half turn instead of
    // all the way back.
    for (int i = 0; i < kSprings; ++i)
        if (m_Flags & (1u << i)) m_W -= wrapOnce(m_Angle - m_Springs[i].angle) * m_Springs[i].strength * dt;
    m_W = afterFriction(m_W, m_Friction, dt);
    // Has to come before the angle is integrated, because the remainder of an infinite value is
    // NaN and would stay in m_Angle.
    if (!std::isfinite(m_W)) m_W = 0.0f;

    const f32 before = m_Angle;
    m_Angle = std::remainder(m_Angle + m_W * dt, kTwoPi);
    for (int i = 0; i < kLimits; ++i) {
        const u32 sides = (m_Flags >> (8 + 2 * i)) & 3u;
        if (!sides) continue;
        const Limit& l = m_Limits[i];
        // Offsets from the limit before and after the step. Side 0 stops a motion towards smaller
        // angles, side 1 one towards larger angles. Both offsets must be within a quarter turn,
        // since the wrapped values also change sign at the point opposite the limit.
        const f32 c = wrapOnce(before - l.angle);
        const f32 d = wrapOnce(m_Angle - l.angle);
        if ((sides & 1u) && c >= 0.0f && c < kHalfPi && d > -kHalfPi && d <= 0.0f) {
            // With a limit at 1, a step from 1.05 to 0.98 gives c = 0.05 and d = -0.02 and ends at
            // 1.0001. The small offset leaves the spinner clearly on the side it came from, since
            // exactly on the limit it would pass the starting test of both sides. A speed of -7
            // with a bounce of 0.5 turns into 3.5.
            m_Angle = l.angle + 0.0001f;
            m_W = -m_W * l.bounce;
        } else if ((sides & 2u) && c > -kHalfPi && c <= 0.0f && d >= 0.0f && d < kHalfPi) {
            m_Angle = l.angle - 0.0001f;
            m_W = -m_W * l.bounce;
        }
    }
    pose();
}

void Spinner::onContact(Contact& contact, const ContactContext& context) {
    if (isLocked()) {
        // A locked spinner takes up no speed; the ball bounces as from a wall.
        Physics::resolveStaticContact(contact, context);
        return;
    }
    sanitize();
    Physics::Hinge hinge;
    hinge.pivot = m_Matrix.getTranslation();
    hinge.axis = Physics::normalizedOrZero(m_Rest.getAxisX());
    hinge.inverseMoment = m_InverseMoment;
    // Only the speed changes here; the next process moves the spinner and applies its limits.
    m_W += Physics::resolveHingedContact(contact, context, hinge);
    m_AngularVelocity = hinge.axis * m_W;
}

// The angle and m_W are not written, because loadState derives them from the pose and the spin.
// The flags are written, but not the values of the springs and limits they enable.
void Spinner::saveState(StateWriter& out) const {
    saveRigidState(out);
    out.f32_(m_PreviousGravityComponent);
    out.s32_(m_TurnCount);
    out.u32_(m_Flags);
}

void Spinner::loadState(StateReader& in) {
    const RigidSnapshot before(*this);
    loadRigidState(in);
    const f32 previous = in.f32_();
    const s32 turns = in.s32_();
    const u32 flags = in.u32_();
    if (!in.ok() || !std::isfinite(previous)) {
        in.fail();
        before.restore(*this);
        return;
    }
    m_PreviousGravityComponent = previous;
    m_TurnCount = turns;
    m_Flags = flags;
    // The swing is what the saved pose and spin say it is.
    const Vector3_float axle = Physics::normalizedOrZero(m_Rest.getAxisX());
    m_Angle = angleAbout(axle, m_Rest.getAxisY(), m_Matrix.getAxisY());
    // pose sets the spin to the unit axle times m_W, so the projection gives m_W back.
    m_W = dot(m_AngularVelocity, axle);
}

// ---------------------------------------------------------------- Diverter

void Diverter::initialize() {
    m_Rest = nodePose(*this);
    setMatrix(m_Rest);
    m_Angle = m_W = 0.0f;
    m_LinearVelocity = {};
    m_AngularVelocity = {};
    // Both sides are opened only here; restart centres the flap but leaves the blocked sides as
    // they are.
    m_Side0Blocked = m_Side1Blocked = false;
}

void Diverter::restart() {
    m_Angle = m_W = 0.0f;
    pose();
}

void Diverter::setSwing(f32 angle, f32 w) {
    // Not wrapped as the spinner's angle is, because the flap cannot go round: the next process
    // brings it within the swing limit.
    m_Angle = std::isfinite(angle) ? angle : 0.0f;
    m_W = std::isfinite(w) ? w : 0.0f;
    pose();
}

void Diverter::sanitize() {
    for (f32* v : {&m_Mass, &m_InverseMoment, &m_CentreOfMassDistance, &m_Friction[0], &m_Friction[1], &m_Friction[2]})
        zeroIfNotFinite(*v);
}

void Diverter::pose() {
    const Vector3_float axis = Physics::normalizedOrZero(m_Rest.getAxisX());
    m_Matrix = turned(m_Rest, axis, m_Angle);
    m_LinearVelocity = {};
    m_AngularVelocity = axis * m_W;
}

void Diverter::process(f32 dt) {
    sanitize();
    const Vector3_float axis = Physics::normalizedOrZero(m_Rest.getAxisX());
    const Vector3_float offset = Physics::normalizedOrZero(m_Matrix.getAxisY()) * m_CentreOfMassDistance;
    // The same pendulum term as the spinner's: a positive distance puts the centre of mass
    // opposite the local Y axis.
    m_W -= m_InverseMoment * dt * dot(axis, cross(offset, gravityOf(*this) * m_Mass));
    m_W = afterFriction(m_W, m_Friction, dt);
    if (!std::isfinite(m_W)) m_W = 0.0f;
    const f32 before = m_Angle;
    m_Angle += m_W * dt;
    if (m_Angle > kSwingLimit || m_Angle < -kSwingLimit) {
        // The flap loses all its speed at the end of its swing and does not bounce.
        m_Angle = m_Angle > 0.0f ? kSwingStop : -kSwingStop;
        m_W = 0.0f;
    }
    // Side 0 is the negative side and side 1 the positive one. The test needs a crossing of the
    // block angle within this step, so a flap already beyond it when its side is blocked is not
    // thrown back to the centre.
    if ((m_Side0Blocked && before > -kBlockAngle && m_Angle <= -kBlockAngle) ||
        (m_Side1Blocked && before < kBlockAngle && m_Angle >= kBlockAngle)) {
        m_Angle = 0.0f;
        m_W = 0.0f;
    }
    pose();
}

void Diverter::onContact(Contact& contact, const ContactContext& context) {
    sanitize();
    Physics::Hinge hinge;
    hinge.pivot = m_Matrix.getTranslation();
    hinge.axis = Physics::normalizedOrZero(m_Rest.getAxisX());
    hinge.inverseMoment = m_InverseMoment;
    // The way the ball's push would turn the flap; towards a blocked side
    // it holds like a wall.
    const f32 turn = dot(hinge.axis, cross(contact.point - hinge.pivot, contact.normal));
    // The angle test lets a flap that lies well over on the other side still be pushed back
    // towards the centre; only from the centre onwards does the blocked side hold.
    if ((m_Side0Blocked && turn < 0.0f && m_Angle < kBlockAngle) ||
        (m_Side1Blocked && turn > 0.0f && m_Angle > -kBlockAngle)) {
        Physics::resolveStaticContact(contact, context);
        return;
    }
    m_W += Physics::resolveHingedContact(contact, context, hinge);
    m_AngularVelocity = hinge.axis * m_W;
}

void Diverter::saveState(StateWriter& out) const {
    saveRigidState(out);
    out.u8_(m_Side0Blocked ? 1 : 0);
    out.u8_(m_Side1Blocked ? 1 : 0);
    out.f32_(m_Angle);
}

void Diverter::loadState(StateReader& in) {
    const RigidSnapshot before(*this);
    loadRigidState(in);
    const bool side0 = readFlag(in);
    const bool side1 = readFlag(in);
    // The swing's angle is saved as it is integrated: taken back from the
    // matrix it can differ in its last bit, and the resumed flap would part
    // from the saved one. Older blocks have only the matrix.
    const bool savedAngle = in.version() >= 3;
    // For older blocks the zero merely passes the test for a finite value; the angle is then taken
    // from the matrix below.
    const f32 angle = savedAngle ? in.f32_() : 0.0f;
    if (!in.ok() || !std::isfinite(angle)) {
        in.fail();
        before.restore(*this);
        return;
    }
    m_Side0Blocked = side0;
    m_Side1Blocked = side1;
    const Vector3_float axis = Physics::normalizedOrZero(m_Rest.getAxisX());
    m_Angle = savedAngle ? angle : angleAbout(axis, m_Rest.getAxisY(), m_Matrix.getAxisY());
    // The speed is not in the block in any version read here, so it comes from the restored spin.
    m_W = dot(m_AngularVelocity, axis);
}

// ---------------------------------------------------------------- VariTarget

VariTarget::VariTarget() = default;

void VariTarget::initialize() {
    // The rest position and the axis come from the current matrix, not from the node, so the
    // target must stand at its rest position when this is called.
    m_RestPosition = m_Matrix.getTranslation();
    m_Axis = Physics::normalizedOrZero(m_Matrix.getAxisX());
    m_Displacement = m_PreviousDisplacement = 0.0f;
    m_Velocity = 0.0f;
    // A negative timer means the target is free to return.
    m_LockTimer = -1.0f;
    place();
}

void VariTarget::sanitize() {
    // The running state is cleaned along with the settings, so a bad displacement or speed falls
    // back to 0.
    for (f32* v : {&m_Strength, &m_MassInverse, &m_MaxDistance, &m_Friction[0], &m_Friction[1], &m_Friction[2],
                   &m_VelocityLimit, &m_LockTime, &m_Displacement, &m_Velocity, &m_LockTimer})
        zeroIfNotFinite(*v);
}

void VariTarget::place() {
    m_Matrix.setTranslation(m_RestPosition + m_Axis * m_Displacement);
    // The velocity is kept in step with m_Velocity so that contacts meet the target at its real
    // speed.
    m_LinearVelocity = m_Axis * m_Velocity;
    m_AngularVelocity = {};
}

void VariTarget::process(f32 dt) {
    sanitize();
    // The timer is lowered before it is tested, and 0 still holds: a lock time of 0.5 with steps
    // of 0.25 holds the target for two steps.
    m_LockTimer -= dt;
    m_Velocity -= m_Displacement * m_Strength * dt;
    // Only inward motion is braked; the return is driven by the spring and bounded by the velocity
    // limit.
    if (m_Velocity > 0.0f) {
        // Friction brakes the inward motion; it never turns it round.
        const f32 next = m_Velocity - (m_Friction[0] + m_Velocity * (m_Friction[1] + m_Velocity * m_Friction[2])) * dt;
        m_Velocity = next < 0.0f ? 0.0f : (next > m_Velocity ? m_Velocity : next);
    }
    const f32 limit = m_VelocityLimit < 0.0f ? 0.0f : m_VelocityLimit;
    if (m_Velocity > limit) m_Velocity = limit;
    if (m_Velocity < -limit) m_Velocity = -limit;
    // The lock stops only the return, so another ball can still push the target further in.
    if (m_LockTimer >= 0.0f && m_Velocity < 0.0f) m_Velocity = 0.0f;
    m_PreviousDisplacement = m_Displacement;
    m_Displacement += m_Velocity * dt;
    if (m_Displacement < 0.0f) {
        m_Displacement = 0.0f;
        m_Velocity = 0.0f;
    } else if (m_Displacement > m_MaxDistance) {
        // The displacement cannot end below 0, even with a negative maximum distance.
        m_Displacement = m_MaxDistance < 0.0f ? 0.0f : m_MaxDistance;
        m_Velocity = 0.0f;
    }
    place();
}

void VariTarget::onContact(Contact& c, const ContactContext& context) {
    sanitize();
    Ball& ball = *c.ball;
    const Vector3_float& n = c.normal;
    // From the ball's centre to the contact, as the normal points from the ball into the target.
    const Vector3_float arm = n * ball.m_Radius;
    const Vector3_float vc = ball.m_Velocity + cross(ball.m_AngularVelocity, arm) - velocityAt(c.point);
    const f32 vn = dot(vc, n);
    // Leaves balls that are moving away, or that have no inverse mass, untouched; the negated
    // tests also stop a NaN.
    if (!(vn > 0.0f) || !(ball.m_InvMass > 0.0f)) return;
    const Physics::MaterialProperties& m = *context.material;
    const f32 e = Physics::unitRange(context.restitutionScale * m.restitution * ball.m_Restitution);
    const f32 massInverse = Physics::nonNegative(m_MassInverse);
    const f32 an = dot(m_Axis, n);
    // The target's mass counts only by the part of its axis along the normal. With an approach
    // speed of 2, a rebound of 1, inverse masses of 10 and 5 and an = 1, the impulse is 3 / 15 =
    // 0.2: the ball loses 2, a resting target gains 1, and they part at 1.
    const f32 jn = (vn + Physics::bounceSpeed(vn, e, context)) / (ball.m_InvMass + massInverse * an * an);
    const Vector3_float impulse = n * -jn;  // what the contact gives the ball
    const f32 along = dot(m_Axis, impulse);
    // The target gives way when pushed inwards, or either way once it has left its rest position,
    // but not at its inner end. Nothing has been changed before this point, so the static contact
    // starts from the ball's original motion.
    if (!((along < 0.0f || m_Displacement > 0.0f) && m_Displacement < 0.9999f * m_MaxDistance)) {
        Physics::resolveStaticContact(c, context);
        return;
    }
    // Every hit that moves the target restarts the lock.
    m_LockTimer = m_LockTime;
    m_Velocity -= along * massInverse;
    // Must come before the friction, which measures the slip against the target's new velocity.
    place();
    ball.m_Velocity += impulse * ball.m_InvMass;

    // Friction on what slip is left, shared with the target along its axis.
    const Vector3_float vc2 = ball.m_Velocity + cross(ball.m_AngularVelocity, arm) - velocityAt(c.point);
    const Vector3_float vt = vc2 - n * dot(vc2, n);
    const f32 slip = vt.length();
    // Without slip there is no direction to normalize.
    if (slip <= 1e-9f) return;
    const Vector3_float t = vt * (1.0f / slip);
    const f32 invI = ball.inverseInertia();
    const f32 at = dot(m_Axis, t);
    // The impulse that would just end the slip, counting the ball's mass, its spin and the
    // target's movable part: a slip of 1.4 over 10 + 25 + 0 gives 0.04.
    const f32 stop = slip / (ball.m_InvMass + invI * ball.m_Radius * ball.m_Radius + massInverse * at * at);
    // Within the static limit the slip ends completely; beyond it the kinetic friction acts,
    // capped so that it cannot reverse the slip. With jn = 0.2 a static coefficient of 0.3 allows
    // 0.06, enough for 0.04, while 0.1 allows only 0.02.
    const f32 jt = stop <= Physics::nonNegative(m.staticFriction) * jn
                       ? stop
                       : Physics::minOf(stop, Physics::nonNegative(m.kineticFriction) * jn);
    const Vector3_float p = t * -jt;
    ball.m_Velocity += p * ball.m_InvMass;
    ball.m_AngularVelocity += cross(arm, p) * invI;
    // The target takes the opposite of the ball's friction impulse, as far as it lies along its
    // axis.
    m_Velocity += at * jt * massInverse;
    place();
}

// Some settings are written with the motion, but the rest position, the axis, the friction and the
// velocity limit are not, so those must already be set up before a load.
void VariTarget::saveState(StateWriter& out) const {
    saveRigidState(out);
    for (f32 v : {m_Strength, m_MassInverse, m_MaxDistance, m_LockTime, m_Displacement, m_PreviousDisplacement,
                  m_Velocity, m_LockTimer})
        out.f32_(v);
}

void VariTarget::loadState(StateReader& in) {
    const RigidSnapshot before(*this);
    loadRigidState(in);
    f32 v[8];
    for (f32& x : v) x = in.f32_();
    if (!in.ok() || !allFinite({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]})) {
        in.fail();
        before.restore(*this);
        return;
    }
    // The indices follow the order of the list in saveState.
    m_Strength = v[0];
    m_MassInverse = v[1];
    m_MaxDistance = v[2];
    m_LockTime = v[3];
    m_Displacement = v[4];
    m_PreviousDisplacement = v[5];
    m_Velocity = v[6];
    m_LockTimer = v[7];
}

// ---------------------------------------------------------------- Bumper

void Bumper::initialize() {
    m_LinearVelocity = {};
    m_AngularVelocity = {};
    reset();
}

void Bumper::sanitize() {
    for (f32* v : {&m_KickThreshold, &m_KickStrength, &m_KickRandomness}) zeroIfNotFinite(*v);
}

void Bumper::onContact(Contact& c, const ContactContext& context) {
    sanitize();
    Physics::resolveStaticContact(c, context);
    if (!(c.normalVelocity >= m_KickThreshold)) return;
    // Set before a direction is found, so a ball exactly above the centre on a level surface
    // counts as a hit though it gets no kick.
    m_Hit = true;
    // Away from the bumper's centre, in the playfield's plane; a ball
    // straight above the centre is kicked the way the surface faces it.
    Vector3_float away = c.point - m_Matrix.getTranslation();
    away.y = 0.0f;
    Vector3_float n = Physics::normalizedOrZero(away);
    if (n == Vector3_float()) {
        // The normal points into the bumper, so its opposite faces the ball.
        Vector3_float facing = -c.normal;
        facing.y = 0.0f;
        n = Physics::normalizedOrZero(facing);
        if (n == Vector3_float()) return;
    }
    const f32 r = m_KickRandomness * (2.0f * sceneUniform(context) - 1.0f);
    // The second vector is n turned a quarter turn in the plane, so r tilts the kick sideways: n
    // along x, r = 0.1 and a strength of 3 add (3, 0, -0.3). The kick is a change of velocity and
    // does not depend on the ball's mass.
    c.ball->m_Velocity += (n + Vector3_float{n.z, 0.0f, -n.x} * r) * m_KickStrength;
}

// ---------------------------------------------------------------- HalfSlingShot

void HalfSlingShot::initialize() {
    m_LinearVelocity = {};
    m_AngularVelocity = {};
    reset();
}

void HalfSlingShot::sanitize() {
    for (f32* v : {&m_KickThreshold, &m_BaseStrength, &m_Strength, &m_Randomness}) zeroIfNotFinite(*v);
}

void HalfSlingShot::onContact(Contact& c, const ContactContext& context) {
    sanitize();
    Physics::resolveStaticContact(c, context);
    const Vector3_float x = Physics::normalizedOrZero(m_Matrix.getAxisX());
    const Vector3_float z = Physics::normalizedOrZero(m_Matrix.getAxisZ());
    // Only the front face kicks, away from the slingshot: a ball at its back
    // or its ends, kicked along z, would be driven into it again and again.
    if (!(-dot(c.normal, z) >= kFrontFace)) return;
    // Signed distance from the node's origin along its x axis, which acts as a lever arm below.
    const f32 d = dot(c.point - m_Matrix.getTranslation(), x);
    // Speed and lever arm count together: a threshold of 1 needs a speed of 2 at a distance of 0.5
    // but 4 at 0.25. With a positive threshold a ball on the negative side gets no kick.
    if (!(c.normalVelocity * d >= m_KickThreshold)) return;
    m_Hit = true;
    const f32 r = m_Randomness * (2.0f * sceneUniform(context) - 1.0f);
    // The kick also grows with the distance: a base of 1, a strength of 2 and d = 0.5 add 2 along
    // z, with r spreading it along x.
    c.ball->m_Velocity += (z + x * r) * (m_BaseStrength + d * m_Strength);
}
