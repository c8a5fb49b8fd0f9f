// Ball movers, the raw-velocity body, explosions, slow boxes, the speed
// keeper and the ball pull.
#include "CTessel/RGX/BallManagerMovers.h"

#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/BallManagerConstraints.h"
#include "CTessel/RGX/ElementSupport.h"
#include "CTessel/RGX/RGXController/TSController.h"
#include "CTessel/RGX/Sound/SampleBase.h"
#include "CTessel/RGX/TSTable.h"
#include "physics/Ball.h"
#include "qe/Space.h"
#include "table/Bodies.h"
#include "table/PlayTable.h"

#include <cmath>

namespace {
// A push the player should feel: the left motor, 0.1 s, full strength.
void PushVibration(TSEngine* engine) {
    // Does nothing when the engine has no table or the table has no controller, so callers need
    // not test for either.
    TSTable* t = TSTable::Of(engine);
    if (t && t->m_Controller) t->m_Controller->SetLeftVibration(0.1f, 1.0f);
}

// Dividing by the length leaves only the direction, so (3, 4, 0) becomes (0.6, 0.8, 0). A zero
// vector has no direction and comes back as the default vector instead of being divided by zero; a
// caller that scales the result then gets no push.
Qe::Vector3_float NormalisedOrZero(const Qe::Vector3_float& v) {
    const f32 length = v.length();
    return length > 0.0f ? v * (1.0f / length) : Qe::Vector3_float();
}

} // namespace

// ---- BallMoverCommon -------------------------------------------------------------------------

void BallMoverCommon::ResolveSpace() { m_Space = TSSpaceOrReport(this, m_Geometry); }

// Copies where the space stands and how it is turned onto the ball, reading the world matrix at
// each call so that a space that has moved is followed. The ball's velocities are left alone;
// callers clear them if they want the ball at rest. m_Space is used unchecked, so callers must
// have tested it first.
void BallMoverCommon::PlaceAtSpace(Physics::Ball& ball) const {
    const Qe::Matrix_float& m = m_Space->getWorldMatrix();
    ball.m_Position = m.getTranslation();
    m.setRotationTo(ball.m_Orientation);
}

// The launch direction: the space's world X axis brought to unit length, so scaling in the matrix
// does not change the strength of a launch. Without a space the result is the zero vector.
Qe::Vector3_float BallMoverCommon::SpaceAxis() const {
    return m_Space ? NormalisedOrZero(m_Space->getWorldMatrix().getAxisX()) : Qe::Vector3_float();
}

void BallMoverCommon::Vibrate() { PushVibration(GetEngine()); }

// The sound comes from the mover's space, so a mover lacking either the sound or the space stays
// silent.
void BallMoverCommon::PlaySound() {
    if (m_Sound && m_Space) m_Sound->PositionedPlay(m_Space);  // the voice is not watched
}

// ---- BallMoverNG -------------------------------------------------------------------------------

TSTargetDesc* BallMoverNG::GetDescStatic() {
    return TSDescribeClassOnce<BallMoverNG>(TSTarget::GetDescStatic(), "BallMoverNG");
}

// The describers are static, so the addresses given to AddProperty stay valid after this function
// returns. One describer may serve several properties that share a default, as "on" does for the
// four switches that start true.
void BallMoverNG::Describe(TSTargetDesc& desc) {
    using M = BallMoverNG;
    static TSObjectPVPSampleBase sound;
    static TSGeometryPVPTable geometry;
    static TSBoolPVP on;
    static TSFloatPVP power;
    geometry.SetDefaultValue("");
    on.SetDefaultValue(true);
    power.SetDefaultValue(1.0f);
    desc.AddProperty("sound", TSBindSetter<&M::Setsound>(), TSBindGetter<&M::m_Sound>(), &sound, 0);
    desc.AddProperty("Geometry", TSBindSetter<&M::SetGeometry>(), TSBindGetter<&M::m_Geometry>(), &geometry, 0);
    desc.AddProperty("autoMoveBeforeLaunch", TSBindSetter<&M::SetautoMoveBeforeLaunch>(),
                     TSBindGetter<&M::m_AutoMoveBeforeLaunch>(), &on, 0);
    desc.AddProperty("autoStopVelocity", TSBindSetter<&M::SetautoStopVelocity>(),
                     TSBindGetter<&M::m_AutoStopVelocity>(), &on, 0);
    desc.AddProperty("autoStopAngularVelocity", TSBindSetter<&M::SetautoStopAngularVelocity>(),
                     TSBindGetter<&M::m_AutoStopAngularVelocity>(), &on, 0);
    desc.AddProperty("launchVibration", TSBindSetter<&M::SetlaunchVibration>(),
                     TSBindGetter<&M::m_LaunchVibration>(), &on, 0);
    desc.AddProperty("launchPower", TSBindSetter<&M::SetlaunchPower>(), TSBindGetter<&M::m_LaunchPower>(), &power, 0);
    desc.AddSlot("move", TSBindSlot<&M::SlotHandlermove>(), "Qe::s64");
    desc.AddSlot("stopVelocity", TSBindSlot<&M::SlotHandlerstopVelocity>(), "Qe::s64");
    desc.AddSlot("stopAngularVelocity", TSBindSlot<&M::SlotHandlerstopAngularVelocity>(), "Qe::s64");
    desc.AddSlot("launch", TSBindSlot<&M::SlotHandlerlaunch>(), "Qe::s64");
    desc.AddSlot("setLaunchPower", TSBindSlot<&M::SlotHandlersetLaunchPower>(), "float");
}

// Without a ball at this index or a resolved space nothing changes, not even the velocities. Each
// auto-stop switch decides separately whether spin and speed survive the move; with both off the
// ball carries on from the new place as fast as before.
void BallMoverNG::SlotHandlermove(const s64& i) {
    Physics::Ball* ball = PhysicsBallAt(GetEngine(), i);
    if (!ball || !m_Space) return;
    if (m_AutoStopAngularVelocity) ball->m_AngularVelocity = {};
    if (m_AutoStopVelocity) ball->m_Velocity = {};
    PlaceAtSpace(*ball);
    PlaySound();
}

// Needs no space, since the ball stays where it is; an index without a ball is ignored.
void BallMoverNG::SlotHandlerstopVelocity(const s64& i) {
    if (Physics::Ball* ball = PhysicsBallAt(GetEngine(), i)) ball->m_Velocity = {};
}

void BallMoverNG::SlotHandlerstopAngularVelocity(const s64& i) {
    if (Physics::Ball* ball = PhysicsBallAt(GetEngine(), i)) ball->m_AngularVelocity = {};
}

// Throws the ball along the space's X axis, with each preparation step under its own switch.
// Moving it first is optional, so a ball can also be pushed from wherever it happens to be.
// Vibration and sound come last and are reached only if a ball was really launched.
void BallMoverNG::SlotHandlerlaunch(const s64& i) {
    Physics::Ball* ball = PhysicsBallAt(GetEngine(), i);
    if (!ball || !m_Space) return;
    if (m_AutoStopAngularVelocity) ball->m_AngularVelocity = {};
    if (m_AutoMoveBeforeLaunch) PlaceAtSpace(*ball);
    const Qe::Vector3_float push = SpaceAxis() * m_LaunchPower;
    // Stopping is done by replacing the velocity, not by clearing it beforehand. With axis (1, 0,
    // 0), power 2 and a ball moving at (0, 1, 0), the switch on gives (2, 0, 0); off, the push is
    // added and gives (2, 1, 0).
    if (m_AutoStopVelocity)
        ball->m_Velocity = push;
    else
        ball->m_Velocity += push;
    if (m_LaunchVibration) Vibrate();
    PlaySound();
}

// ---- BallMover -------------------------------------------------------------------------------

TSTargetDesc* BallMover::GetDescStatic() { return TSDescribeClassOnce<BallMover>(TSTarget::GetDescStatic(), "BallMover"); }

void BallMover::Describe(TSTargetDesc& desc) {
    using M = BallMover;
    static TSObjectPVPSampleBase sound;
    static TSGeometryPVPTable geometry;
    static TSBoolPVP justLaunch;
    static TSFloatPVP power;
    geometry.SetDefaultValue("");
    justLaunch.SetDefaultValue(false);
    power.SetDefaultValue(0.0f);
    desc.AddProperty("sound", TSBindSetter<&M::Setsound>(), TSBindGetter<&M::m_Sound>(), &sound, 0);
    desc.AddProperty("Geometry", TSBindSetter<&M::SetGeometry>(), TSBindGetter<&M::m_Geometry>(), &geometry, 0);
    desc.AddProperty("justLaunch", TSBindSetter<&M::SetjustLaunch>(), TSBindGetter<&M::m_JustLaunch>(), &justLaunch, 0);
    desc.AddProperty("Power", TSBindSetter<&M::SetPower>(), TSBindGetter<&M::m_Power>(), &power, 0);
    desc.AddSlot("move", TSBindSlot<&M::SlotHandlermove>(), "Qe::s64");
    desc.AddSlot("launch", TSBindSlot<&M::SlotHandlerlaunch>(), "Qe::s64");
}

// Spin is cleared and velocity replaced on every successful call, so nothing of the ball's earlier
// motion survives. A power of zero therefore leaves it at rest.
void BallMover::Move(int i, float power) {
    Physics::Ball* ball = PhysicsBallAt(GetEngine(), i);
    if (!ball || !m_Space) return;
    // Placement is skipped only for a real launch, with justLaunch set and power non-zero. A zero
    // power places the ball at the space even when justLaunch is set.
    if (!(m_JustLaunch && power != 0.0f)) PlaceAtSpace(*ball);
    ball->m_AngularVelocity = {};
    ball->m_Velocity = SpaceAxis() * power;
}

// The checks of Move are repeated here because Move reports nothing back, and a missing ball or
// space must not cause vibration or sound.
void BallMover::SlotHandlerlaunch(const s64& i) {
    if (!PhysicsBallAt(GetEngine(), i) || !m_Space) return;
    Move(int(s32(i)), m_Power);
    // With zero power Move has only set the ball down at rest, so there is no launch to be felt or
    // heard.
    if (m_Power == 0.0f) return;
    Vibrate();
    PlaySound();
}

// ---- DBG_BallMover ---------------------------------------------------------------------------

TSTargetDesc* DBG_BallMover::GetDescStatic() {
    return TSDescribeClassOnce<DBG_BallMover>(TSTarget::GetDescStatic(), "DBG_BallMover");
}

// The one zero describer serves the three coordinates and the power, which all start at 0.
void DBG_BallMover::Describe(TSTargetDesc& desc) {
    using M = DBG_BallMover;
    static TSFloatPVP zero;
    static TSBoolPVP justLaunch;
    zero.SetDefaultValue(0.0f);
    justLaunch.SetDefaultValue(false);
    desc.AddProperty("Pos_X", TSBindSetter<&M::SetPos_X>(), TSBindGetter<&M::m_PosX>(), &zero, 2);
    desc.AddProperty("Pos_Y", TSBindSetter<&M::SetPos_Y>(), TSBindGetter<&M::m_PosY>(), &zero, 2);
    desc.AddProperty("Pos_Z", TSBindSetter<&M::SetPos_Z>(), TSBindGetter<&M::m_PosZ>(), &zero, 2);
    desc.AddProperty("justLaunch", TSBindSetter<&M::SetjustLaunch>(), TSBindGetter<&M::m_JustLaunch>(), &justLaunch, 2);
    desc.AddProperty("Power", TSBindSetter<&M::SetPower>(), TSBindGetter<&M::m_Power>(), &zero, 2);
    desc.AddSlot("move", TSBindSlot<&M::SlotHandlermove>(), "Qe::s64");
    desc.AddSlot("launch", TSBindSlot<&M::SlotHandlerlaunch>(), "Qe::s64");
}

// Puts the ball at a typed-in position instead of at a space, and stops it completely. The result
// tells the launch slot whether there was a ball to move.
bool DBG_BallMover::Move(s64 i) {
    Physics::Ball* ball = PhysicsBallAt(GetEngine(), i);
    if (!ball) return false;
    // The properties are in hundredths of the physics unit: a Pos_X of 250 puts the ball at x =
    // 2.5.
    ball->m_Position = {m_PosX / 100.0f, m_PosY / 100.0f, m_PosZ / 100.0f};
    ball->m_Velocity = {};
    ball->m_AngularVelocity = {};
    return true;
}

// The ball is placed and left at rest just as by Move; the power only decides whether the
// controller vibrates. Move stands first in the condition so that it runs whatever the power is.
void DBG_BallMover::SlotHandlerlaunch(const s64& i) {
    if (Move(i) && m_Power > 0.0f) PushVibration(GetEngine());
}

// ---- RawVelocityController ---------------------------------------------------------------------

TSTargetDesc* RawVelocityController::GetDescStatic() {
    return TSDescribeClassOnce<RawVelocityController>(TSTarget::GetDescStatic(), "RawVelocityController");
}

void RawVelocityController::Describe(TSTargetDesc& desc) {
    using M = RawVelocityController;
    static TSGeometryPVPTable geometry;
    static TSFloatPVP maxVelocity;
    geometry.SetDefaultValue("");
    maxVelocity.SetDefaultValue(0.0f);
    desc.AddProperty("geometry", TSBindSetter<&M::Setgeometry>(), TSBindGetter<&M::m_Geometry>(), &geometry, 2);
    desc.AddProperty("maxVelocity", TSBindSetter<&M::SetmaxVelocity>(), TSBindGetter<&M::m_MaxVelocity>(),
                     &maxVelocity, 2);
    desc.AddSlot("setVelocity", TSBindSlot<&M::SlotHandlersetVelocity>(), "float");
    desc.AddSlot("reset", TSBindSlot<&M::SlotHandlerreset>(), "void");
}

// Defaulted here, where Collider is a complete type, as deleting the object held by m_Body
// requires.
RawVelocityController::~RawVelocityController() = default;

// Creates the body at most once: while m_Body is set, a further call returns without adding a
// second one. After DestroyGeometry it can be built again.
void RawVelocityController::InitializeGeometry() {
    TSTable* t = TSTable::Of(GetEngine());
    if (!t || !t->GetPlayTable() || m_Body) return;
    // Held in a local until the play table has accepted it. If add fails, the local deletes the
    // body and m_Body stays null, which is what Reset and the setVelocity slot test.
    auto body = std::make_unique<Collider>();
    // The table reports a space its model lacks; the controller stays inert.
    if (!t->GetPlayTable()->add(m_Geometry.view(), static_cast<Physics::RigidBody&>(*body))) return;
    body->m_ContactRegistrationVelocity = 0.0f;
    m_Body = std::move(body);
}

// The body leaves the physics scene as it is deleted.
void RawVelocityController::DestroyGeometry() { m_Body.reset(); }

// Stops the body and sets m_Follow again, undoing what the setVelocity slot did. It is harmless
// before the body exists.
void RawVelocityController::Reset() {
    if (!m_Body) return;
    m_Body->m_LinearVelocity = {};
    m_Body->m_Follow = true;
}

// The value is a factor on maxVelocity, not a speed: 0.5 with a maximum of 3 gives 1.5. It is not
// clamped, and a negative value reverses the direction.
void RawVelocityController::SlotHandlersetVelocity(const f32& value) {
    if (!m_Body) return;
    // Row 0 of the body's matrix gives the direction, normalised so that scale does not alter the
    // speed. It is read now, so a body that turns later keeps the old direction until the slot is
    // called again.
    m_Body->m_LinearVelocity = NormalisedOrZero(m_Body->m_Matrix.getRow(0)) * (value * m_MaxVelocity);
    m_Body->m_Follow = false;
}

// ---- Explosion ---------------------------------------------------------------------------------

TSTargetDesc* Explosion::GetDescStatic() { return TSDescribeClassOnce<Explosion>(TSTarget::GetDescStatic(), "Explosion"); }

// With the defaults the Z limit of 999 has no effect, because a ball inside the radius of 1 cannot
// be further than 1 away in Z. It matters only when set below the radius, where it flattens the
// sphere into a slice.
void Explosion::Describe(TSTargetDesc& desc) {
    using M = Explosion;
    static TSGeometryPVPTable geometry;
    static TSFloatPVP maxZ, power, radius;
    geometry.SetDefaultValue("");
    maxZ.SetDefaultValue(999.0f);
    power.SetDefaultValue(1.0f);
    radius.SetDefaultValue(1.0f);
    desc.AddProperty("Geometry", TSBindSetter<&M::SetGeometry>(), TSBindGetter<&M::m_Geometry>(), &geometry, 2);
    desc.AddProperty("MaxZ_distance", TSBindSetter<&M::SetMaxZ_distance>(), TSBindGetter<&M::m_MaxZDistance>(), &maxZ,
                     2);
    desc.AddProperty("Power", TSBindSetter<&M::SetPower>(), TSBindGetter<&M::m_Power>(), &power, 2);
    desc.AddProperty("Radius", TSBindSetter<&M::SetRadius>(), TSBindGetter<&M::m_Radius>(), &radius, 2);
    desc.AddSlot("explode", TSBindSlot<&M::SlotHandlerexplode>(), "void");
}

// Explode does nothing until this has found the space.
void Explosion::InitializeGeometry() { m_Space = TSSpaceOrReport(this, m_Geometry); }

// Pushes every ball in reach away from the space's origin, harder the nearer it is. Slots without
// a ball are skipped, and the vibration is requested once for each ball hit, so an explosion that
// reaches none is not felt.
void Explosion::Explode() {
    TSTable* t = TSTable::Of(GetEngine());
    if (!t || !m_Space) return;
    for (int i = 0; i < t->m_Balls.count; ++i) {
        Physics::Ball* ball = PhysicsBallAt(GetEngine(), i);
        if (!ball) continue;
        const Qe::Vector3_float d = ball->m_Position - m_Space->getWorldMatrix().getTranslation();
        const f32 r = d.length();
        // A ball exactly at the centre is left out, as it has no direction to be pushed in and r
        // is a divisor below. Both limits are strict, so a ball right on the radius gets nothing.
        // Writing the tests negated also turns away a NaN distance.
        if (!(r > 0.0f) || !(r < m_Radius) || !(std::fabs(d.z) < m_MaxZDistance)) continue;
        // Dividing by r cancels the length of d, so the added speed is (radius - r) * power. With
        // radius 1, power 2 and a ball 0.25 away it is 1.5, and it falls evenly to 0 at the edge.
        // It is added to the ball's velocity, not put in its place.
        ball->m_Velocity += d * ((m_Radius - r) * m_Power / r);
        PushVibration(GetEngine());
    }
}

// ---- SlowBox -----------------------------------------------------------------------------------

TSTargetDesc* SlowBox::GetDescStatic() { return TSDescribeClassOnce<SlowBox>(TSTarget::GetDescStatic(), "SlowBox"); }

// Five of the six values share the describer with default 0; only angular_v2 starts at 0.025.
void SlowBox::Describe(TSTargetDesc& desc) {
    static TSFloatPVP v, spin;
    v.SetDefaultValue(0.0f);
    spin.SetDefaultValue(0.025f);
    desc.AddProperty("v0", TSBindSetter<&SlowBox::Setv0>(), TSBindGetter<&SlowBox::m_V0>(), &v, 2);
    desc.AddProperty("v1", TSBindSetter<&SlowBox::Setv1>(), TSBindGetter<&SlowBox::m_V1>(), &v, 2);
    desc.AddProperty("v2", TSBindSetter<&SlowBox::Setv2>(), TSBindGetter<&SlowBox::m_V2>(), &v, 2);
    desc.AddProperty("angular_v0", TSBindSetter<&SlowBox::Setangular_v0>(), TSBindGetter<&SlowBox::m_AngularV0>(),
                     &v, 2);
    desc.AddProperty("angular_v1", TSBindSetter<&SlowBox::Setangular_v1>(), TSBindGetter<&SlowBox::m_AngularV1>(),
                     &v, 2);
    desc.AddProperty("angular_v2", TSBindSetter<&SlowBox::Setangular_v2>(), TSBindGetter<&SlowBox::m_AngularV2>(),
                     &spin, 2);
    desc.AddSlot("setup", TSBindSlot<&SlowBox::SlotHandlersetup>(), "Qe::s64");
}

// Copies the six coefficients into the ball once. They stay on that ball after the call, and
// changing a property here does not reach it until setup is called for it again. To end the
// effect, another setup has to write other values.
void SlowBox::SlotHandlersetup(const s64& i) {
    Physics::Ball* ball = PhysicsBallAt(GetEngine(), i);
    if (!ball) return;
    ball->m_LinearSlow[0] = m_V0;
    ball->m_LinearSlow[1] = m_V1;
    ball->m_LinearSlow[2] = m_V2;
    ball->m_AngularSlow[0] = m_AngularV0;
    ball->m_AngularSlow[1] = m_AngularV1;
    ball->m_AngularSlow[2] = m_AngularV2;
}

// ---- WackySpeedKeeper --------------------------------------------------------------------------

TSTargetDesc* WackySpeedKeeper::GetDescStatic() {
    return TSDescribeClassOnce<WackySpeedKeeper>(TSTarget::GetDescStatic(), "WackySpeedKeeper");
}

void WackySpeedKeeper::Describe(TSTargetDesc& desc) {
    using M = WackySpeedKeeper;
    static TSBoolPVP original, enabled;
    static TSArrayPVP<s64, TSInt64PVP> balls;
    static TSFloatPVP minSpeed, speed, maxSpeed, smooth;
    original.SetDefaultValue(false);
    enabled.SetDefaultValue(false);
    minSpeed.SetDefaultValue(0.2f);
    speed.SetDefaultValue(0.3f);
    maxSpeed.SetDefaultValue(5.0f);
    smooth.SetDefaultValue(0.0f);
    DescribeProcessing(desc, original, enabled);
    desc.AddProperty("Balls", TSBindSetter<&M::SetBalls>(), TSBindGetter<&M::m_Balls>(), &balls, 3);
    desc.AddProperty("min_speed", TSBindSetter<&M::Setmin_speed>(), TSBindGetter<&M::m_MinSpeed>(), &minSpeed, 2);
    desc.AddProperty("speed", TSBindSetter<&M::Setspeed>(), TSBindGetter<&M::m_Speed>(), &speed, 2);
    desc.AddProperty("max_speed", TSBindSetter<&M::Setmax_speed>(), TSBindGetter<&M::m_MaxSpeed>(), &maxSpeed, 2);
    desc.AddProperty("smooth_change", TSBindSetter<&M::Setsmooth_change>(), TSBindGetter<&M::m_SmoothChange>(),
                     &smooth, 2);
    desc.AddSlot("attach", TSBindSlot<&M::SlotHandlerattach>(), "Qe::s64");
    desc.AddSlot("detach", TSBindSlot<&M::SlotHandlerdetach>(), "Qe::s64");
}

// The ball list decides: with no balls there is nothing to work on, and a request to enable
// switches processing off instead. The list must therefore be filled before this is called.
void WackySpeedKeeper::EnableProcess() {
    if (m_Balls.count > 0)
        EnableProcessInternal();
    else
        DisableProcessInternal();
}

// Also forgets the balls, so enabling again later does not resume with the old ones; they have to
// be attached anew.
void WackySpeedKeeper::DisableProcess() {
    m_Balls.removeAll();
    DisableProcessInternal();
}

// Starts again with no balls and works out the fixed part of the blend used by Process.
void WackySpeedKeeper::Reset() {
    m_Balls.removeAll();
    // The share of the target speed in each new speed. With speed 0.3 and smooth_change 0.5 it is
    // 0.15; with smooth_change 0 it is the full 0.3.
    m_K = m_Speed * (1.0f - m_SmoothChange);
    ResetProcess();
}

bool WackySpeedKeeper::PostLoad() {
    // Loaded entries come from a stored state: one naming no ball of this
    // table, or repeating another, is dropped.
    Qe::DynamicArray<s64> kept;
    for (int i = 0; i < m_Balls.count; ++i) {
        const s64 ball = m_Balls[i];
        bool repeated = false;
        for (int k = 0; k < kept.count; ++k) repeated = repeated || kept[k] == ball;
        // The range is tested before the lookup, so PhysicsBallAt is never asked here for an index
        // outside the table's limit. A stored list of 0, 0, -1 keeps a single 0, provided ball 0
        // exists.
        if (!repeated && ball >= 0 && ball < TSTable::kMaxBalls && PhysicsBallAt(GetEngine(), ball)) kept.add(ball);
    }
    // The filtered list has to be in place before processing is switched, because EnableProcess
    // looks at its count.
    m_Balls = kept;
    if (m_Balls.count > 0)
        EnableProcess();
    else
        DisableProcess();
    return false;
}

// Attaching a ball twice changes nothing. That keeps each ball in the list once, so Process
// corrects it once per step and a single Detach is enough to release it.
void WackySpeedKeeper::Attach(s64 ball) {
    for (int i = 0; i < m_Balls.count; ++i)
        if (m_Balls[i] == ball) return;
    // Added before enabling; the other way round, the first ball would meet an empty list and
    // processing would be turned off.
    m_Balls.add(ball);
    EnableProcess();
}

// Closes the gap by moving later entries down one place, so the rest keep their order: 4, 7, 9
// without 7 becomes 4, 9. Returning after the first match relies on the list holding no repeats.
// An index that is not attached is ignored.
void WackySpeedKeeper::Detach(s64 ball) {
    for (int i = 0; i < m_Balls.count; ++i) {
        if (m_Balls[i] != ball) continue;
        for (int k = i + 1; k < m_Balls.count; ++k) m_Balls[k - 1] = m_Balls[k];
        m_Balls.resize(m_Balls.count - 1);
        // The last ball gone means no more work, so processing stops until the next Attach.
        if (m_Balls.count == 0) DisableProcess();
        return;
    }
}

// Leaves a ball alone while its speed lies between min_speed and max_speed, ends included. Outside
// that band it is drawn towards the target speed with its direction kept. The elapsed time is not
// used, so the correction is made per call.
void WackySpeedKeeper::Process(float) {
    for (int i = 0; i < m_Balls.count; ++i) {
        Physics::Ball* ball = PhysicsBallAt(GetEngine(), m_Balls[i]);
        if (!ball) continue;
        const f32 s = ball->m_Velocity.length();
        if (!(s < m_MinSpeed || s > m_MaxSpeed)) continue;
        // A ball at rest has no direction to keep, so it is sent off along the diagonal between X
        // and Y, given as a vector of length 1.
        const Qe::Vector3_float u =
            s > 0.0f ? ball->m_Velocity * (1.0f / s) : Qe::Vector3_float(0.70710678f, 0.70710678f, 0.0f);
        // Mixes old and target speed. With smooth_change 0.5, a target of 0.3 and s = 0.1 the
        // result is 0.05 + 0.15 = 0.2. With smooth_change 0 the ball jumps straight to the target.
        ball->m_Velocity = u * (s * m_SmoothChange + m_K);
    }
}

// ---- Vacuum ------------------------------------------------------------------------------------

unsigned Vacuum::SignalcorrectedIndex = TSTarget::kNotFound;

TSTargetDesc* Vacuum::GetDescStatic() { return TSDescribeClassOnce<Vacuum>(TSTarget::GetDescStatic(), "Vacuum"); }

void Vacuum::Describe(TSTargetDesc& desc) {
    using M = Vacuum;
    static TSInt64PVP priority, red, green, blue;
    static TSGeometryPVPTable head, tail;
    static TSFloatPVP headAngle, tailAngle, tailAngle2, speedLimit, minDistance, maxDistance;
    static TSBoolPVP enabled;
    priority.SetDefaultValue(0);
    head.SetDefaultValue("");
    tail.SetDefaultValue("");
    headAngle.SetDefaultValue(1.75f);
    tailAngle.SetDefaultValue(2.5f);
    tailAngle2.SetDefaultValue(5.0f);
    speedLimit.SetDefaultValue(1.5f);
    minDistance.SetDefaultValue(10.0f);
    maxDistance.SetDefaultValue(200.0f);
    red.SetDefaultValue(255);
    green.SetDefaultValue(0);
    blue.SetDefaultValue(0);
    enabled.SetDefaultValue(false);
    desc.AddProperty("priority", TSBindSetter<&M::Setpriority>(), TSBindGetter<&M::m_Priority>(), &priority, 0);
    desc.AddProperty("Head", TSBindSetter<&M::SetHead>(), TSBindGetter<&M::m_Head>(), &head, 0);
    desc.AddProperty("Tail", TSBindSetter<&M::SetTail>(), TSBindGetter<&M::m_Tail>(), &tail, 0);
    desc.AddProperty("HeadAngleThreshold", TSBindSetter<&M::SetHeadAngleThreshold>(),
                     TSBindGetter<&M::m_HeadAngleThreshold>(), &headAngle, 0);
    desc.AddProperty("TailAngleThreshold", TSBindSetter<&M::SetTailAngleThreshold>(),
                     TSBindGetter<&M::m_TailAngleThreshold>(), &tailAngle, 0);
    desc.AddProperty("TailAngleThreshold2", TSBindSetter<&M::SetTailAngleThreshold2>(),
                     TSBindGetter<&M::m_TailAngleThreshold2>(), &tailAngle2, 0);
    desc.AddProperty("SpeedLimit", TSBindSetter<&M::SetSpeedLimit>(), TSBindGetter<&M::m_SpeedLimit>(), &speedLimit, 0);
    desc.AddProperty("minDistance", TSBindSetter<&M::SetminDistance>(), TSBindGetter<&M::m_MinDistance>(),
                     &minDistance, 0);
    desc.AddProperty("maxDistance", TSBindSetter<&M::SetmaxDistance>(), TSBindGetter<&M::m_MaxDistance>(),
                     &maxDistance, 0);
    desc.AddProperty("Rgb", TSBindSetter<&M::SetRgb>(), TSBindGetter<&M::m_Red>(), &red, 0);
    desc.AddProperty("rGb", TSBindSetter<&M::SetrGb>(), TSBindGetter<&M::m_Green>(), &green, 0);
    desc.AddProperty("rgB", TSBindSetter<&M::SetrgB>(), TSBindGetter<&M::m_Blue>(), &blue, 0);
    desc.AddProperty("processEnabled", TSBindSetter<&M::SetprocessEnabled>(), TSBindGetter<&M::m_ProcessEnabled>(),
                     &enabled, 2);
    // Process emits through this index, which is kNotFound until the class has been described.
    SignalcorrectedIndex = unsigned(desc.AddSignal("corrected", "Qe::s64"));
    desc.AddSlot("enableProcess", TSBindSlot<&M::SlotHandlerenableProcess>(), "void");
    desc.AddSlot("disableProcess", TSBindSlot<&M::SlotHandlerdisableProcess>(), "void");
}

// Resolves both spaces and turns the settings into the forms Process compares against. The
// conversions overwrite the properties themselves, so this must run only once on a given set of
// values: a second pass would take a cosine for an angle and square a distance again.
void Vacuum::InitVacuum() {
    m_Table = TSTable::Of(GetEngine());
    Qe::Fp::Space* head = TSSpaceOrReport(this, m_Head);
    Qe::Fp::Space* tail = TSSpaceOrReport(this, m_Tail);
    m_Usable = head && tail;
    // Only the positions are kept, so a head or tail space that moves afterwards does not shift
    // the points Process aims by.
    if (head) m_HeadPoint = head->getWorldMatrix().getTranslation();
    if (tail) m_TailPoint = tail->getWorldMatrix().getTranslation();
    constexpr f32 kDegree = 3.14159265358979f / 180.0f;
    // As cosines the angles can be compared directly with dot products of unit vectors, without an
    // arccosine per ball. The order turns round: a smaller angle has the larger cosine, about
    // 0.9995 for 1.75 degrees and 0.9962 for 5 degrees.
    m_HeadAngleThreshold = std::cos(m_HeadAngleThreshold * kDegree);
    m_TailAngleThreshold = std::cos(m_TailAngleThreshold * kDegree);
    m_TailAngleThreshold2 = std::cos(m_TailAngleThreshold2 * kDegree);
    // Distances are given in hundredths and kept squared, to be compared with a squared length
    // without a root. A minimum of 10 becomes 0.01, the square of 0.1, and a maximum of 200
    // becomes 4, the square of 2.
    m_MinDistance = m_MinDistance * m_MinDistance / 10000.0f;
    m_MaxDistance = m_MaxDistance * m_MaxDistance / 10000.0f;
}

// Looks for a fast ball that is already heading nearly towards the head point and turns it exactly
// onto it. The scan ends at the first ball that qualifies, so one call corrects at most one ball,
// the one with the lowest index. False means that no ball qualified or that the head, the tail or
// the table is absent.
bool Vacuum::Process() {
    if (!m_Usable || !m_Table) return false;
    for (int i = 0; i < m_Table->m_Balls.count; ++i) {
        Physics::Ball* ball = PhysicsBallAt(GetEngine(), i);
        if (!ball) continue;
        const f32 s = ball->m_Velocity.length();
        // Besides leaving slow balls alone, this guards the division by s below, as long as the
        // limit is not negative.
        if (!(s > m_SpeedLimit)) continue;
        const Qe::Vector3_float fromTail = ball->m_Position - m_TailPoint;
        // Squared distance from the tail, matching the squared limits. A ball too close to the
        // tail or too far from it is passed over.
        const f32 d = dot(fromTail, fromTail);
        if (!(d > m_MinDistance) || !(d < m_MaxDistance)) continue;
        const Qe::Vector3_float toHead = m_HeadPoint - ball->m_Position;
        const f32 headDistance = toHead.length();
        // A ball on the head itself has no direction to be aimed along.
        if (!(headDistance > 1e-6f)) continue;
        const Qe::Vector3_float u = ball->m_Velocity * (1.0f / s);
        const Qe::Vector3_float h = toHead * (1.0f / headDistance);
        const f32 c1 = dot(u, h);
        // Already within the head angle: the ball counts as handled, but its velocity stays as it
        // is and no signal is sent.
        if (c1 >= m_HeadAngleThreshold) return true;
        // Too far off course to be helped. With the default angles, only a ball between 1.75 and
        // 2.5 degrees away from the head direction gets past both tests.
        if (c1 <= m_TailAngleThreshold) continue;
        const Qe::Vector3_float a = NormalisedOrZero(m_HeadPoint - m_TailPoint);
        // The ball must also travel roughly along the line from tail to head, so one that crosses
        // the path while pointing at the head is not caught. If both points coincide the axis is
        // zero and so is the dot product, which fails against any positive threshold.
        if (dot(u, a) <= m_TailAngleThreshold2) continue;
        // Only the direction changes; h has length 1, so the ball keeps its speed s. The signal
        // follows the change, so a receiver that looks at the ball finds the new velocity.
        ball->m_Velocity = h * s;
        EmitInt(SignalcorrectedIndex, s64(i));
        return true;
    }
    return false;
}

namespace {
// The constant exists for its initialiser, which registers the eight classes during static
// initialisation. The && chain stops at the first Add that returns false, leaving the classes
// after it unregistered. A new class in this group needs its own entry here.
const bool registeredBallManagerMovers = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    return types.Add(&BallMoverNG::GetDescStatic) && types.Add(&BallMover::GetDescStatic) &&
           types.Add(&DBG_BallMover::GetDescStatic) && types.Add(&RawVelocityController::GetDescStatic) &&
           types.Add(&Explosion::GetDescStatic) && types.Add(&SlowBox::GetDescStatic) &&
           types.Add(&WackySpeedKeeper::GetDescStatic) && types.Add(&Vacuum::GetDescStatic);
}();
} // namespace
