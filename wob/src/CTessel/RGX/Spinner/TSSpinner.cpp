/*
 * Binds a described spinner to its physics body and turns the body's motion into signals for the
 * rules. TSSpinner owns the body from InitializeGeometry to DestroyGeometry and installs springs
 * and limits there, switched off. Both interfaces ask the resource for the body at each use, so
 * they see null once it is destroyed. One polls the turn count and emits the difference; the other
 * compares rotations frame by frame to find starts, stops and full turns. The latter also stores
 * which springs and limits are wanted and pushes that to the body when switched on and after a
 * load.
 */
#include "CTessel/RGX/Spinner/TSSpinner.h"

#include "CTessel/Common/TSData.h"
#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/ElementBody.h"
#include "CTessel/RGX/TSTable.h"
#include "table/Bodies.h"

#include <cfloat>
#include <cmath>

// ---- spinner -------------------------------------------------------------------------------

TSTargetDesc* TSSpinner::GetDescStatic() {
    return TSDescribeClassOnce<TSSpinner>(*TSResourceTarget::GetDescStatic(), "Spinner");
}

void TSSpinner::Describe(TSTargetDesc& desc) {
    DeclareResource<TSSpinner>(desc);
    static TSGeometryPVPTable geometry;
    static TSFloatPVP mass, f0, f1, f2, inertia, centre, unset, registration;
    mass.SetDefaultValue(10.0f);
    f0.SetDefaultValue(1.5f);
    f1.SetDefaultValue(0.0f);
    f2.SetDefaultValue(0.015f);
    inertia.SetDefaultValue(20000.0f);
    centre.SetDefaultValue(0.005f);
    // -FLT_MAX is about -3.4e38 and kUnsetAngle is half of that, so an angle left at this default
    // falls below the threshold and its entry is not installed.
    unset.SetDefaultValue(-FLT_MAX);
    registration.SetDefaultValue(0.02f);
    using S = TSSpinner;
    desc.AddProperty("geometry", TSBindSetter<&S::Setgeometry>(), TSBindGetter<&S::m_Geometry>(), &geometry, 2);
    desc.AddProperty("mass", TSBindSetter<&S::Setmass>(), TSBindGetter<&S::m_Mass>(), &mass, 2);
    desc.AddProperty("friction0", TSBindSetter<&S::Setfriction0>(), TSBindGetter<&S::m_Friction0>(), &f0, 2);
    desc.AddProperty("friction1", TSBindSetter<&S::Setfriction1>(), TSBindGetter<&S::m_Friction1>(), &f1, 2);
    desc.AddProperty("friction2", TSBindSetter<&S::Setfriction2>(), TSBindGetter<&S::m_Friction2>(), &f2, 2);
    desc.AddProperty("MomentOfInertiaInverse", TSBindSetter<&S::SetMomentOfInertiaInverse>(),
                     TSBindGetter<&S::m_MomentOfInertiaInverse>(), &inertia, 2);
    desc.AddProperty("CenterOfMass", TSBindSetter<&S::SetCenterOfMass>(), TSBindGetter<&S::m_CenterOfMass>(), &centre,
                     2);
    // The indexed accessors of these runs mask with & 7, which fits only while kEntries is 8;
    // change both together.
    desc.AddPropertyRun("SpringAngle_", 0, kEntries, TSBindSetter<&S::SetSpringAngle>(),
                        TSBindGetter<&S::GetSpringAngle>(), &unset, 2);
    desc.AddPropertyRun("SpringStrength_", 0, kEntries, TSBindSetter<&S::SetSpringStrength>(),
                        TSBindGetter<&S::GetSpringStrength>(), &unset, 2);
    desc.AddPropertyRun("LimitAngle_", 0, kEntries, TSBindSetter<&S::SetLimitAngle>(),
                        TSBindGetter<&S::GetLimitAngle>(), &unset, 2);
    desc.AddPropertyRun("LimitBounce_", 0, kEntries, TSBindSetter<&S::SetLimitBounce>(),
                        TSBindGetter<&S::GetLimitBounce>(), &unset, 2);
    desc.AddProperty("contactRegistrationVelocity", TSBindSetter<&S::SetcontactRegistrationVelocity>(),
                     TSBindGetter<&S::m_ContactRegistrationVelocity>(), &registration, 2);
    desc.AddSlot("setFriction0", TSBindSlot<&S::OnsetFriction0>(), "float");
    desc.AddSlot("setFriction1", TSBindSlot<&S::OnsetFriction1>(), "float");
    desc.AddSlot("setFriction2", TSBindSlot<&S::OnsetFriction2>(), "float");
    desc.GroupProperties(TSStr("SpringAngle_"), TSStr("SpringStrength_"));
    desc.GroupProperties(TSStr("SpringAngle_"), TSStr("LimitAngle_"));
    desc.GroupProperties(TSStr("SpringAngle_"), TSStr("LimitBounce_"));
    desc.SetMultiSizes({kEntries});
}

// Covers a body that DestroyGeometry has not deleted; that method nulls the pointer, so nothing is
// deleted twice.
TSSpinner::~TSSpinner() { delete m_Body; }

// The count is compared before it is narrowed to int, and the result stays within the arrays: 3
// instances give 3, 12 give 8.
int TSSpinner::EntryCount() const { return GetInstanceCount() < kEntries ? int(GetInstanceCount()) : kEntries; }

// DestroyGeometry has to come before a second call, since m_Body is overwritten here without a
// delete.
void TSSpinner::InitializeGeometry() {
    DuplicateCheck(m_Geometry);
    Spinner* body = BindElementBody(*this, m_Geometry, new Spinner());
    if (!body) return;
    m_Body = body;
    // The only parameter that is scaled on its way to the body: the default 10 arrives as 0.01.
    body->m_Mass = m_Mass / 1000.0f;
    body->m_InverseMoment = m_MomentOfInertiaInverse;
    body->m_CentreOfMassDistance = m_CenterOfMass;
    body->m_Friction[0] = m_Friction0;
    body->m_Friction[1] = m_Friction1;
    body->m_Friction[2] = m_Friction2;
    body->m_ContactRegistrationVelocity = m_ContactRegistrationVelocity;
    body->initialize();
    // Installed, not switched on: the spinner interfaces switch them.
    for (int i = 0; i < EntryCount(); ++i) {
        // Springs and limits keep their described index, and an unset entry leaves a gap instead
        // of moving the later ones up. The interfaces switch by the same index, so entry 2 means
        // the same spring on both sides.
        if (m_SpringAngle[i] > kUnsetAngle) body->setSpring(i, m_SpringAngle[i], m_SpringStrength[i]);
        if (m_LimitAngle[i] > kUnsetAngle) body->setLimit(i, m_LimitAngle[i], m_LimitBounce[i]);
    }
}

// Nulling the pointer matters beyond the destructor: the interfaces test GetBody for null before
// each access.
void TSSpinner::DestroyGeometry() {
    delete m_Body;
    m_Body = nullptr;
}

void TSSpinner::Reset() {
    if (!m_Body) return;
    // Passing the present angle back with speed 0 stops the spinner where it stands instead of
    // turning it to a rest position.
    m_Body->setSwing(m_Body->angle(), 0.0f);
    for (int i = 0; i < kEntries; ++i) {
        m_Body->enableSpring(i, false);
        m_Body->enableLimit(i, 0, false);
        m_Body->enableLimit(i, 1, false);
    }
}

// The three friction slots write the property and the live body. The property alone would not
// reach a body that already exists, and the body alone would lose the value when the geometry is
// built again.
void TSSpinner::OnsetFriction0(const f32& v) {
    m_Friction0 = v;
    if (m_Body) m_Body->m_Friction[0] = v;
}

void TSSpinner::OnsetFriction1(const f32& v) {
    m_Friction1 = v;
    if (m_Body) m_Body->m_Friction[1] = v;
}

void TSSpinner::OnsetFriction2(const f32& v) {
    m_Friction2 = v;
    if (m_Body) m_Body->m_Friction[2] = v;
}

// ---- turn counter --------------------------------------------------------------------------

unsigned SpinnerInterface::Signalrotate = 0;
// The signal indices are static, shared by all objects of the type, and stay 0 until Describe
// stores what AddSignal returned.
unsigned SpinnerInterface::SignalRotationPosition = 0;

TSTargetDesc* SpinnerInterface::GetDescStatic() {
    return TSDescribeClassOnce<SpinnerInterface>(*TSResourceInterfaceRo::GetDescStatic(), "SpinnerInterface");
}

void SpinnerInterface::Describe(TSTargetDesc& desc) {
    static TSBoolPVP last;
    static TSInt64PVP lastTurns;
    static TSObjectPVPTSSpinner resource;
    using I = SpinnerInterface;
    desc.AddProperty("LastProcessEnabled", TSBindSetter<&I::SetLastProcessEnabled>(),
                     TSBindGetter<&I::m_LastProcessEnabled>(), &last, 2);
    desc.AddSlot("setOn", TSBindSlot<&I::SlotSetOn>(), "void");
    desc.AddSlot("setOff", TSBindSlot<&I::SlotSetOff>(), "void");
    desc.AddSlot("set", TSBindSlot<&I::Onset>(), "bool");
    desc.AddProperty("Last", TSBindSetter<&I::SetLast>(), TSBindGetter<&I::m_Last>(), &lastTurns, 2);
    desc.AddProperty("Resource", TSBindSetter<&I::SetResource>(), TSBindGetter<&I::m_Resource>(), &resource, 2);
    desc.AddSlot("getRotation", TSBindSlot<&I::SlotGetRotation>(), "void");
    Signalrotate = unsigned(desc.AddSignal("rotate", "Qe::s64"));
    SignalRotationPosition = unsigned(desc.AddSignal("RotationPosition", "float"));
}

Spinner* SpinnerInterface::body() const { return m_Resource ? m_Resource->GetBody() : nullptr; }

// Without a resource or an owner the request is dropped and not remembered for later.
void SpinnerInterface::Onset(const bool& on) {
    if (m_Resource && GetOwner()) SwitchProcess(on, m_LastProcessEnabled);
}

void SpinnerInterface::EnableProcess() {
    if (m_Resource) TSResourceInterfaceBase::EnableProcess();
}

void SpinnerInterface::Reset() {
    DisableProcess();
    m_Last = 0;
    ResetProcess();
}

void SpinnerInterface::Pause(bool) { PauseProcess(m_LastProcessEnabled); }

void SpinnerInterface::Continue() {
    Onset(m_LastProcessEnabled);
    // Takes the present count as the new baseline. With 12 turns at the pause and 15 now, m_Last
    // becomes 15 and the next Process has nothing to report.
    if (Spinner* b = body()) m_Last = b->turnCount();
}

void SpinnerInterface::Process(float) {
    Spinner* b = body();
    if (!b) return;
    const s32 turns = b->turnCount();
    // Subtracting as unsigned keeps the result right when the 32-bit count wraps, where a signed
    // subtraction would overflow: from 2147483647 to -2147483648 gives 1. Turning back gives a
    // negative number, from 5 to 3 gives -2.
    const s32 d = s32(u32(turns) - u32(s32(m_Last)));
    if (d == 0) return;
    EmitInt(Signalrotate, s64(d));
    m_Last = turns;
}

// Reads the body directly, so it answers even while the process is switched off.
void SpinnerInterface::OngetRotation() {
    if (Spinner* b = body()) EmitFloat(SignalRotationPosition, b->rotation());
}

// ---- rotation follower ---------------------------------------------------------------------

unsigned SpinnerInterfaceNG::SignalAngle = 0;
unsigned SpinnerInterfaceNG::SignalRotationStopped = 0;
unsigned SpinnerInterfaceNG::SignalRotationStoppedWithSpeed = 0;
unsigned SpinnerInterfaceNG::SignalRotationStartForward = 0;
unsigned SpinnerInterfaceNG::SignalRotationStartBackward = 0;
unsigned SpinnerInterfaceNG::SignalTurnAround = 0;
unsigned SpinnerInterfaceNG::SignalContact = 0;
unsigned SpinnerInterfaceNG::SignalLocked = 0;

namespace {
// Has to hold everything Save writes for this object, so a further saved property must fit as
// well.
constexpr int kSnapshotSize = 128;
constexpr u8 kPostLoadOrder = 42;
} // namespace

TSTargetDesc* SpinnerInterfaceNG::GetDescStatic() {
    return TSDescribeClassOnce<SpinnerInterfaceNG>(*TSResourceInterfaceRo::GetDescStatic(), "SpinnerInterfaceNG");
}

void SpinnerInterfaceNG::Describe(TSTargetDesc& desc) {
    static TSBoolPVP last, autoAngle, wish;
    static TSFloatPVP lastRot, lastDelta, maxDelta, summed, deltaLimit, stopDeltaLimit;
    static TSObjectPVPTSSpinner resource;
    // At rest a frame must exceed deltaLimit to count as a start, while a moving spinner stops
    // only at or below stopDeltaLimit. The gap, ten to one by default, keeps a slow spinner from
    // flickering between the two. Both defaults are repeated as member initialisers in the header.
    deltaLimit.SetDefaultValue(0.01f);
    stopDeltaLimit.SetDefaultValue(0.001f);
    using I = SpinnerInterfaceNG;
    desc.AddProperty("LastProcessEnabled", TSBindSetter<&I::SetLastProcessEnabled>(),
                     TSBindGetter<&I::m_LastProcessEnabled>(), &last, 2);
    desc.AddSlot("setOn", TSBindSlot<&I::SlotSetOn>(), "void");
    desc.AddSlot("setOff", TSBindSlot<&I::SlotSetOff>(), "void");
    desc.AddSlot("set", TSBindSlot<&I::Onset>(), "bool");
    desc.AddProperty("LastRot", TSBindSetter<&I::SetLastRot>(), TSBindGetter<&I::m_LastRot>(), &lastRot, 2);
    desc.AddProperty("LastDelta", TSBindSetter<&I::SetLastDelta>(), TSBindGetter<&I::m_LastDelta>(), &lastDelta, 2);
    desc.AddProperty("MaxDelta", TSBindSetter<&I::SetMaxDelta>(), TSBindGetter<&I::m_MaxDelta>(), &maxDelta, 2);
    desc.AddProperty("SummedRotation", TSBindSetter<&I::SetSummedRotation>(), TSBindGetter<&I::m_SummedRotation>(),
                     &summed, 2);
    desc.AddProperty("Resource", TSBindSetter<&I::SetResource>(), TSBindGetter<&I::m_Resource>(), &resource, 2);
    desc.AddProperty("autoAngleReport", TSBindSetter<&I::SetautoAngleReport>(), TSBindGetter<&I::m_AutoAngleReport>(),
                     &autoAngle, 2);
    desc.AddProperty("deltaLimit", TSBindSetter<&I::SetdeltaLimit>(), TSBindGetter<&I::m_DeltaLimit>(), &deltaLimit, 2);
    desc.AddProperty("stopDeltaLimit", TSBindSetter<&I::SetstopDeltaLimit>(), TSBindGetter<&I::m_StopDeltaLimit>(),
                     &stopDeltaLimit, 2);
    desc.AddPropertyRun("SpringEnable_", 0, kEntries, TSBindSetter<&I::SetSpringEnable>(),
                        TSBindGetter<&I::GetSpringEnable>(), &wish, 2);
    desc.AddPropertyRun("LimitEnable0_", 0, kEntries, TSBindSetter<&I::SetLimitEnable0>(),
                        TSBindGetter<&I::GetLimitEnable0>(), &wish, 2);
    desc.AddPropertyRun("LimitEnable1_", 0, kEntries, TSBindSetter<&I::SetLimitEnable1>(),
                        TSBindGetter<&I::GetLimitEnable1>(), &wish, 2);
    desc.AddSlot("getAngle", TSBindSlot<&I::SlotGetAngle>(), "void");
    desc.AddSlot("enableSpring", TSBindSlot<&I::OnenableSpring>(), "Qe::s64");
    desc.AddSlot("disableSpring", TSBindSlot<&I::OndisableSpring>(), "Qe::s64");
    desc.AddSlot("enableLimit0", TSBindSlot<&I::OnenableLimit0>(), "Qe::s64");
    desc.AddSlot("disableLimit0", TSBindSlot<&I::OndisableLimit0>(), "Qe::s64");
    desc.AddSlot("enableLimit1", TSBindSlot<&I::OnenableLimit1>(), "Qe::s64");
    desc.AddSlot("disableLimit1", TSBindSlot<&I::OndisableLimit1>(), "Qe::s64");
    desc.AddSlot("lock", TSBindSlot<&I::SlotLock>(), "void");
    desc.AddSlot("unlock", TSBindSlot<&I::SlotUnlock>(), "void");
    desc.AddSlot("isLocked", TSBindSlot<&I::SlotIsLocked>(), "void");
    SignalAngle = unsigned(desc.AddSignal("Angle", "float"));
    SignalRotationStopped = unsigned(desc.AddSignal("RotationStopped", "void"));
    SignalRotationStoppedWithSpeed = unsigned(desc.AddSignal("RotationStoppedWithSpeed", "float"));
    SignalRotationStartForward = unsigned(desc.AddSignal("RotationStartForward", "void"));
    SignalRotationStartBackward = unsigned(desc.AddSignal("RotationStartBackward", "void"));
    SignalTurnAround = unsigned(desc.AddSignal("TurnAround", "void"));
    SignalContact = unsigned(desc.AddSignal("Contact", "Physics::Contact"));
    SignalLocked = unsigned(desc.AddSignal("Locked", "bool"));
    desc.GroupProperties(TSStr("SpringEnable_"), TSStr("LimitEnable0_"));
    desc.GroupProperties(TSStr("SpringEnable_"), TSStr("LimitEnable1_"));
    desc.SetMultiSizes({kEntries});
}

SpinnerInterfaceNG::~SpinnerInterfaceNG() { delete[] m_Snapshot; }

// Looked up anew on each call, as the resource may have destroyed or rebuilt its body in between.
Spinner* SpinnerInterfaceNG::body() const { return m_Resource ? m_Resource->GetBody() : nullptr; }

int SpinnerInterfaceNG::entry(s64 i) {
    const s32 index = s32(i);
    return index >= 0 && index < kEntries ? index : -1;
}

void SpinnerInterfaceNG::EnableProcess() {
    if (m_Resource) TSResourceInterfaceBase::EnableProcess();
}

void SpinnerInterfaceNG::Initialize() {
    if (!m_Snapshot) m_Snapshot = new u8[kSnapshotSize];
    DataBufferIOHandler out(m_Snapshot, kSnapshotSize);
    // The snapshot must be taken before Reset, because Reset goes through PreReset, which first
    // puts all properties to their defaults and then loads this buffer. In the other order the
    // description's values would be gone.
    Save(out, kAllVersions);
    m_SnapshotLength = out.GetPosition();
    Reset();
    m_PostLoadOrder = kPostLoadOrder;
    // Zeroed after Reset, since loading the snapshot also brings back these four saved properties.
    m_LastRot = m_LastDelta = m_MaxDelta = m_SummedRotation = 0.0f;
}

// Defaults come first, so they are what remains when no snapshot has been taken yet. Only the
// m_SnapshotLength bytes actually written are read back, not the whole buffer.
void SpinnerInterfaceNG::PreReset() {
    SetPropertiesToDefault(true);
    if (!m_Snapshot) return;
    DataBufferIOHandler in(m_Snapshot, m_SnapshotLength);
    Load(in, kAllVersions);
}

// The restored spring and limit wishes are not pushed to the body here; that waits for the next
// Onset(true).
void SpinnerInterfaceNG::Reset() {
    PreReset();
    DisableProcess();
}

void SpinnerInterfaceNG::Pause(bool) { PauseProcess(m_LastProcessEnabled); }

// Switching off leaves springs and limits in the body as they are. Switching on restarts the
// tracking from the present rotation, so the first frame doesn't see the distance covered while
// off. Continue comes through here too, so a turn half done before a pause is forgotten.
void SpinnerInterfaceNG::Onset(const bool& on) {
    if (!m_Resource || !GetOwner()) return;
    SwitchProcess(on, m_LastProcessEnabled);
    if (!on) return;
    Spinner* b = body();
    m_LastRot = b ? b->rotation() : 0.0f;
    m_LastDelta = m_MaxDelta = m_SummedRotation = 0.0f;
    if (!b) return;
    // Entries that are not wanted are switched off explicitly, which also overrides what was
    // enabled in the body before.
    for (int i = 0; i < kEntries; ++i) {
        b->enableSpring(i, m_SpringEnable[i]);
        b->enableLimit(i, 0, m_LimitEnable0[i]);
        b->enableLimit(i, 1, m_LimitEnable1[i]);
    }
}

// Brings the body in line with the loaded wishes. The off cases are sent as well, because the body
// may still have an entry switched on from before the load.
void SpinnerInterfaceNG::PostPostLoad() {
    if (!m_Resource || !OwnerRuns()) return;
    const int count = GetInstanceCount() < kEntries ? int(GetInstanceCount()) : kEntries;
    for (int i = 0; i < count; ++i) m_SpringEnable[i] ? OnenableSpring(i) : OndisableSpring(i);
    for (int i = 0; i < count; ++i) m_LimitEnable0[i] ? OnenableLimit0(i) : OndisableLimit0(i);
    for (int i = 0; i < count; ++i) m_LimitEnable1[i] ? OnenableLimit1(i) : OndisableLimit1(i);
}

void SpinnerInterfaceNG::Process(float) {
    Spinner* b = body();
    if (!b) return;
    // The speed factor scales both thresholds, as slower play means less rotation per frame: at
    // 0.5 a stop limit of 0.001 becomes 0.0005. Without a table they apply unscaled.
    const f32 s = TSTable::Of(GetEngine()) ? TSTable::Of(GetEngine())->GetSpeedFactor() : 1.0f;
    const f32 r = b->rotation();
    // Contacts go out before the rotation tests, whose early returns would otherwise drop them on
    // a resting spinner. Handlers receive a pointer into the body's own list.
    for (int i = 0; i < b->m_Contacts.count; ++i) GetConnection(SignalContact)._Call(this, &b->m_Contacts[i]);
    // One whole turn is 1.0. Going from 0.95 to 0.05 gives -0.9, which the loops below turn into
    // 0.1, the shorter way round. A step of more than half a turn in one frame therefore counts as
    // going the other way.
    f32 delta = r - m_LastRot;
    // This branch returns without updating m_LastRot, so very slow creep adds up against the old
    // value: at 0.0004 a frame, the third frame sees 0.0012 and passes a limit of 0.001.
    if (std::fabs(delta) <= m_StopDeltaLimit * s) {
        // m_LastDelta is nonzero only while a movement is being followed; zeroing it below makes
        // the stop go out once. m_MaxDelta is kept until the next start.
        if (m_LastDelta != 0.0f) {
            EmitVoid(SignalRotationStopped);
            EmitFloat(SignalRotationStoppedWithSpeed, m_MaxDelta);
            m_LastDelta = 0.0f;
            m_SummedRotation = 0.0f;
        }
        return;
    }
    while (delta > 0.5f) delta -= 1.0f;
    while (delta < -0.5f) delta += 1.0f;
    // Stored before the start test, so creep that passes the stop limit but not deltaLimit is
    // absorbed and never adds up to a start.
    m_LastRot = r;
    if (m_LastDelta == 0.0f && std::fabs(delta) <= m_DeltaLimit * s) return;
    // The zero sum restricts this to a fresh movement. A spinner that swings back after -0.3 of a
    // turn changes direction without a new start, and its fastest frame goes on counting. The
    // backward case mirrors this.
    if (m_LastDelta <= 0.0f && delta > 0.0f && m_SummedRotation == 0.0f) {
        m_MaxDelta = 0.0f;
        EmitVoid(SignalRotationStartForward);
    }
    if (m_LastDelta >= 0.0f && delta < 0.0f && m_SummedRotation == 0.0f) {
        m_MaxDelta = 0.0f;
        EmitVoid(SignalRotationStartBackward);
    }
    if (std::fabs(delta) > m_MaxDelta) m_MaxDelta = std::fabs(delta);
    // Net rotation since the start or the last full turn. From 0.95 a step of 0.1 gives 1.05: one
    // signal, and 0.05 is carried into the next turn. A step is at most half a turn, so a single
    // subtraction is enough. The signal doesn't tell the direction.
    m_SummedRotation += delta;
    if (m_SummedRotation >= 1.0f) {
        EmitVoid(SignalTurnAround);
        m_SummedRotation -= 1.0f;
    }
    if (m_SummedRotation <= -1.0f) {
        EmitVoid(SignalTurnAround);
        m_SummedRotation += 1.0f;
    }
    // Smooths the step, one part new to three parts old: 0.04 before and 0.08 now give 0.05.
    const f32 h = (delta + 3.0f * m_LastDelta) * 0.25f;
    // Gives the smoothed value the sign of the current step, because the start tests read the
    // direction from it. With 0.04 before and -0.02 now, h is 0.025 and -0.025 is stored.
    m_LastDelta = delta * h >= 0.0f ? h : -h;
    if (m_AutoAngleReport) EmitFloat(SignalAngle, m_LastRot);
}

// In all six switching methods the wish is stored first and reaches the body at once only if there
// is one and the owner runs. Otherwise Onset(true) or PostPostLoad delivers it later.
void SpinnerInterfaceNG::OnenableSpring(const s64& i) {
    const int k = entry(i);
    if (k < 0) return;
    m_SpringEnable[k] = true;
    if (Spinner* b = body(); b && OwnerRuns()) b->enableSpring(k, true);
}

void SpinnerInterfaceNG::OndisableSpring(const s64& i) {
    const int k = entry(i);
    if (k < 0) return;
    m_SpringEnable[k] = false;
    if (Spinner* b = body(); b && OwnerRuns()) b->enableSpring(k, false);
}

// Each limit has two sides, 0 and 1, switched separately under the same index.
void SpinnerInterfaceNG::OnenableLimit0(const s64& i) {
    const int k = entry(i);
    if (k < 0) return;
    m_LimitEnable0[k] = true;
    if (Spinner* b = body(); b && OwnerRuns()) b->enableLimit(k, 0, true);
}

void SpinnerInterfaceNG::OndisableLimit0(const s64& i) {
    const int k = entry(i);
    if (k < 0) return;
    m_LimitEnable0[k] = false;
    if (Spinner* b = body(); b && OwnerRuns()) b->enableLimit(k, 0, false);
}

void SpinnerInterfaceNG::OnenableLimit1(const s64& i) {
    const int k = entry(i);
    if (k < 0) return;
    m_LimitEnable1[k] = true;
    if (Spinner* b = body(); b && OwnerRuns()) b->enableLimit(k, 1, true);
}

void SpinnerInterfaceNG::OndisableLimit1(const s64& i) {
    const int k = entry(i);
    if (k < 0) return;
    m_LimitEnable1[k] = false;
    if (Spinner* b = body(); b && OwnerRuns()) b->enableLimit(k, 1, false);
}

// Unlike springs and limits, the lock has no stored wish: a request made while the owner isn't
// running is lost, and neither Onset nor PostPostLoad repeats it.
void SpinnerInterfaceNG::Onlock() {
    if (Spinner* b = body(); b && OwnerRuns()) b->setLocked(true);
}

void SpinnerInterfaceNG::Onunlock() {
    if (Spinner* b = body(); b && OwnerRuns()) b->setLocked(false);
}

// Only needs a body, not a running owner; without a body no signal goes out.
void SpinnerInterfaceNG::OnisLocked() {
    if (Spinner* b = body()) EmitBool(SignalLocked, b->isLocked());
}

// Reports the rotation last stored by Process or Onset, not the body's present one, so it can lag
// behind while the process is off or the spinner creeps below the stop limit.
void SpinnerInterfaceNG::OngetAngle() {
    if (m_Resource) EmitFloat(SignalAngle, m_LastRot);
}

namespace {
// Evaluated during static initialisation; a false result from one Add keeps the types after it
// from being registered.
const bool registeredTSSpinner = TSTypeInitializer::Get().Add(&TSSpinner::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&SpinnerInterface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&SpinnerInterfaceNG::GetDescStatic);
}
