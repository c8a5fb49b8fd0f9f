/*
 * Turns power commands from the rules and from the tilt handling into two flags on the flipper's
 * physics body, and declares the vocabulary of the test ball shooter beside it. The PowerOn,
 * PowerOff and setPower slots obey m_Enabled and emit a signal when the power changes;
 * forceSetPower and the tilt calls go straight to SetPower, which does neither. m_Power is kept
 * even without a body, so the signals depend on the commands and not on the physics. The shooter's
 * slots lead to a handler that does nothing.
 */
#include "CTessel/RGX/Arm/TSArm.h"

#include "CTessel/RGX/Arm/TestBallShooter.h"
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "CTessel/RGX/ElementBody.h"
#include "CTessel/RGX/TSTable.h"
#include "table/Bodies.h"

// Describe replaces these with the indexes the description hands out; they are static, so all
// flippers share them.
unsigned TSArm::SignalPowerOn = 0;
unsigned TSArm::SignalPowerOff = 0;

TSTargetDesc* TSArm::GetDescStatic() { return TSDescribeClassOnce<TSArm>(TSTarget::GetDescStatic(), "Arm"); }

void TSArm::Describe(TSTargetDesc& desc) {
    Tiltable::Declare<TSArm>(desc);
    static TSBoolPVP enabled, moveUpOnTilt;
    static TSGeometryPVPTable geometry;
    static TSFloatPVP angle, velocityMax, up, upRandomness, upDelta, down, inertia, inertiaRandomness;
    // These defaults repeat the member initialisers in the header. Change both together, or the
    // described default and the value of a new object drift apart.
    angle.SetDefaultValue(0.9599311f);
    velocityMax.SetDefaultValue(120.0f);
    up.SetDefaultValue(9000.0f);
    upRandomness.SetDefaultValue(0.1f);
    upDelta.SetDefaultValue(6000.0f);
    down.SetDefaultValue(150.0f);
    inertia.SetDefaultValue(6000.0f);
    inertiaRandomness.SetDefaultValue(0.0f);
    desc.AddProperty("Enabled", TSBindSetter<&TSArm::SetEnabled>(), TSBindGetter<&TSArm::m_Enabled>(), &enabled, 2);
    desc.AddProperty("geometry", TSBindSetter<&TSArm::Setgeometry>(), TSBindGetter<&TSArm::m_Geometry>(), &geometry, 2);
    desc.AddProperty("angle", TSBindSetter<&TSArm::Setangle>(), TSBindGetter<&TSArm::m_Angle>(), &angle, 2);
    desc.AddProperty("velocityMax", TSBindSetter<&TSArm::SetvelocityMax>(), TSBindGetter<&TSArm::m_VelocityMax>(),
                     &velocityMax, 2);
    desc.AddProperty("accelerationUp", TSBindSetter<&TSArm::SetaccelerationUp>(),
                     TSBindGetter<&TSArm::m_AccelerationUp>(), &up, 2);
    desc.AddProperty("accelerationUpRandomness", TSBindSetter<&TSArm::SetaccelerationUpRandomness>(),
                     TSBindGetter<&TSArm::m_AccelerationUpRandomness>(), &upRandomness, 2);
    desc.AddProperty("accelerationUpDelta", TSBindSetter<&TSArm::SetaccelerationUpDelta>(),
                     TSBindGetter<&TSArm::m_AccelerationUpDelta>(), &upDelta, 2);
    desc.AddProperty("accelerationDown", TSBindSetter<&TSArm::SetaccelerationDown>(),
                     TSBindGetter<&TSArm::m_AccelerationDown>(), &down, 2);
    desc.AddProperty("MomentOfInertiaInverse", TSBindSetter<&TSArm::SetMomentOfInertiaInverse>(),
                     TSBindGetter<&TSArm::m_MomentOfInertiaInverse>(), &inertia, 2);
    desc.AddProperty("MomentOfInertiaInverseRandomness", TSBindSetter<&TSArm::SetMomentOfInertiaInverseRandomness>(),
                     TSBindGetter<&TSArm::m_MomentOfInertiaInverseRandomness>(), &inertiaRandomness, 2);
    desc.AddProperty("moveUpOnTilt", TSBindSetter<&TSArm::SetmoveUpOnTilt>(), TSBindGetter<&TSArm::m_MoveUpOnTilt>(),
                     &moveUpOnTilt, 2);
    desc.AddSlot("PowerOn", TSBindSlot<&TSArm::SlotPowerOn>(), "void");
    desc.AddSlot("PowerOff", TSBindSlot<&TSArm::SlotPowerOff>(), "void");
    desc.AddSlot("setPower", TSBindSlot<&TSArm::OnsetPower>(), "bool");
    desc.AddSlot("forceSetPower", TSBindSlot<&TSArm::OnforceSetPower>(), "bool");
    // The slots already use the names PowerOn and PowerOff, so the trailing underscores give the
    // signals names of their own.
    SignalPowerOn = unsigned(desc.AddSignal("PowerOn__", "void"));
    SignalPowerOff = unsigned(desc.AddSignal("PowerOff__", "void"));
}

TSArm::~TSArm() { delete m_Body; }

void TSArm::InitializeGeometry() {
    DuplicateCheck(m_Geometry);
    Arm* body = BindElementBody(*this, m_Geometry, new Arm());
    // m_Body is set only for a body that was really bound. Without one, SetPower still records the
    // power and the slots still emit their signals.
    if (!body) return;
    m_Body = body;
    body->m_MaxAngle = m_Angle;
    body->m_UpwardAcceleration = m_AccelerationUp;
    body->m_UpwardRandomness = m_AccelerationUpRandomness;
    body->m_UpwardDelta = m_AccelerationUpDelta;
    body->m_DownwardAcceleration = m_AccelerationDown;
    body->m_MaxAngularVelocity = m_VelocityMax;
    body->m_InverseMoment = m_MomentOfInertiaInverse;
    body->setInertiaTensorInverse();
    body->m_InverseMomentRandomness = m_MomentOfInertiaInverseRandomness;
    // Every ball contact with a positive normal velocity is recorded (the
    // stuck-ball watcher reads them); the body's own default records none.
    body->m_ContactRegistrationVelocity = 0.0f;
    // Comes after all motion parameters have been copied. m_Power is not passed on here; it
    // reaches a new body with the next SetPower.
    body->initialize();
}

void TSArm::DestroyGeometry() {
    delete m_Body;
    // SetPower tests for this null and then stops after recording the power.
    m_Body = nullptr;
}

// Stores the power first, so GetPower and the signal tests work without a body. Hold follows the
// power both ways, but a stroke is only ever started here: 1.0 sets both flags, while 0.0 clears
// hold and leaves a running stroke alone. Exactly 0.5 counts as released.
void TSArm::SetPower(float power) {
    m_Power = power;
    if (!m_Body) return;
    m_Body->m_Hold = power > 0.5f;
    if (power > 0.5f) m_Body->m_Stroke = true;
}

// Ignored while disabled, so the rules cannot raise a flipper that a tilt has switched off. The
// signal is emitted before m_Power changes. A repeated command at full power emits nothing, yet it
// still sets the stroke flag again.
void TSArm::OnPowerOn() {
    if (!m_Enabled) return;
    if (m_Power < 1.0f) EmitVoid(SignalPowerOn);
    SetPower(1.0f);
}

// The counterpart of OnPowerOn: it emits only if the power was above 0, so releasing a flipper
// twice gives one signal.
void TSArm::OnPowerOff() {
    if (!m_Enabled) return;
    if (m_Power > 0.0f) EmitVoid(SignalPowerOff);
    SetPower(0.0f);
}

void TSArm::OnsetPower(const bool& on) {
    if (on)
        OnPowerOn();
    else
        OnPowerOff();
}

// Bypasses both m_Enabled and the signals. Because m_Power changes silently, a PowerOn that
// follows a forced 1.0 finds full power and emits nothing.
void TSArm::OnforceSetPower(const bool& on) { SetPower(on ? 1.0f : 0.0f); }

// Also serves as Reset. The power is cleared through SetPower, so a flipper that a tilt held up is
// released without a PowerOff signal.
void TSArm::TiltEnable() {
    m_Enabled = true;
    SetPower(0.0f);
}

// Clearing m_Enabled does not hold back SetPower, only the ordinary slots. With m_MoveUpOnTilt
// set, the flipper therefore goes up and ignores PowerOff until it is enabled again or forced
// down.
void TSArm::TiltDisable() {
    m_Enabled = false;
    SetPower(m_MoveUpOnTilt ? 1.0f : 0.0f);
}

// ---- test ball shooter ---------------------------------------------------------------

TSTargetDesc* TestBallShooter::GetDescStatic() {
    return TSDescribeClassOnce<TestBallShooter>(TSTarget::GetDescStatic(), "TestBallShooter");
}

void TestBallShooter::Describe(TSTargetDesc& desc) {
    static TSBoolPVP original, processEnabled, enabled, overide, disableRnd, disablePhysics;
    static TSFloatPVP posX, posY, posZ, rndX, rndY, rndZ, speedLimit;
    static TSObjectPVPTSArm arm;
    static TSInt64PVP ballIdx, minDelay, minFrame, maxFrame, testRepeat;
    static TSStringPVP dec, inc, test, fullTest;
    static TSObjectPVPTSFont font;
    // The numeric defaults and disablePhysics repeat the member initialisers in the header, so a
    // change to one needs the same change to the other.
    minDelay.SetDefaultValue(30);
    minFrame.SetDefaultValue(9);
    maxFrame.SetDefaultValue(41);
    testRepeat.SetDefaultValue(3);
    speedLimit.SetDefaultValue(0.5f);
    disablePhysics.SetDefaultValue(true);
    dec.SetDefaultValue("1");
    inc.SetDefaultValue("2");
    test.SetDefaultValue("3");
    fullTest.SetDefaultValue("4");
    DescribeProcessing(desc, original, processEnabled);
    using T = TestBallShooter;
    desc.AddProperty("ENABLED", TSBindSetter<&T::SetENABLED>(), TSBindGetter<&T::m_Enabled>(), &enabled, 2);
    desc.AddProperty("Pos_X", TSBindSetter<&T::SetPos_X>(), TSBindGetter<&T::m_PosX>(), &posX, 2);
    desc.AddProperty("Pos_Y", TSBindSetter<&T::SetPos_Y>(), TSBindGetter<&T::m_PosY>(), &posY, 2);
    desc.AddProperty("Pos_Z", TSBindSetter<&T::SetPos_Z>(), TSBindGetter<&T::m_PosZ>(), &posZ, 2);
    desc.AddProperty("Pos_X_RND", TSBindSetter<&T::SetPos_X_RND>(), TSBindGetter<&T::m_RndX>(), &rndX, 2);
    desc.AddProperty("Pos_Y_RND", TSBindSetter<&T::SetPos_Y_RND>(), TSBindGetter<&T::m_RndY>(), &rndY, 2);
    desc.AddProperty("Pos_Z_RND", TSBindSetter<&T::SetPos_Z_RND>(), TSBindGetter<&T::m_RndZ>(), &rndZ, 2);
    desc.AddProperty("arm", TSBindSetter<&T::Setarm>(), TSBindGetter<&T::m_Arm>(), &arm, 2);
    desc.AddProperty("ball_idx", TSBindSetter<&T::Setball_idx>(), TSBindGetter<&T::m_BallIdx>(), &ballIdx, 2);
    desc.AddProperty("mindelay", TSBindSetter<&T::Setmindelay>(), TSBindGetter<&T::m_MinDelay>(), &minDelay, 2);
    desc.AddProperty("min_frame", TSBindSetter<&T::Setmin_frame>(), TSBindGetter<&T::m_MinFrame>(), &minFrame, 2);
    desc.AddProperty("max_frame", TSBindSetter<&T::Setmax_frame>(), TSBindGetter<&T::m_MaxFrame>(), &maxFrame, 2);
    desc.AddProperty("dec_xbox36_key_sequence_ABXYUDLR", TSBindSetter<&T::SetDecKeys>(), TSBindGetter<&T::m_DecKeys>(),
                     &dec, 2);
    desc.AddProperty("inc_xbox36_key_sequence_ABXYUDLR", TSBindSetter<&T::SetIncKeys>(), TSBindGetter<&T::m_IncKeys>(),
                     &inc, 2);
    desc.AddProperty("test_xbox36_key_sequence_ABXYUDLR", TSBindSetter<&T::SetTestKeys>(),
                     TSBindGetter<&T::m_TestKeys>(), &test, 2);
    desc.AddProperty("fullTest_xbox36_key_sequence_ABXYUDLR", TSBindSetter<&T::SetFullTestKeys>(),
                     TSBindGetter<&T::m_FullTestKeys>(), &fullTest, 2);
    desc.AddProperty("overideOtherDebugKeys", TSBindSetter<&T::SetoverideOtherDebugKeys>(),
                     TSBindGetter<&T::m_OverrideOtherDebugKeys>(), &overide, 2);
    desc.AddProperty("disableRND", TSBindSetter<&T::SetdisableRND>(), TSBindGetter<&T::m_DisableRnd>(), &disableRnd, 2);
    desc.AddProperty("speedLimit", TSBindSetter<&T::SetspeedLimit>(), TSBindGetter<&T::m_SpeedLimit>(), &speedLimit, 2);
    desc.AddProperty("testRepeat", TSBindSetter<&T::SettestRepeat>(), TSBindGetter<&T::m_TestRepeat>(), &testRepeat, 2);
    desc.AddProperty("font", TSBindSetter<&T::Setfont>(), TSBindGetter<&T::m_Font>(), &font, 2);
    desc.AddProperty("disablePhysics", TSBindSetter<&T::SetdisablePhysics>(), TSBindGetter<&T::m_DisablePhysics>(),
                     &disablePhysics, 2);
    // The slot exists so that a description can connect to it; calling it has no effect.
    desc.AddSlot("fullTest", TSBindSlot<&T::OnNothing>(), "void");
    desc.AddSlot("dec", TSBindSlot<&T::OnNothing>(), "void");
    // The returned indexes are dropped because the shooter never emits; the names alone let
    // connections to these signals be made.
    desc.AddSignal("testComplette", "void");
    desc.AddSignal("Launch", "Qe::s64");
}

namespace {
// Both types are registered during static initialisation. Because of the &&, the shooter is added
// only if the flipper was accepted.
const bool registeredTSArm = TSTypeInitializer::Get().Add(&TSArm::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestBallShooter::GetDescStatic);
}
