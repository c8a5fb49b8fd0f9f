/*
 * Joins the logic side of a vari-target to its physics body. The resource type creates and owns
 * the body and copies its properties into it; the interface type borrows that body through its
 * Resource and polls it in Process, turning contacts, hold timer, velocity and displacement into
 * signals. The slots write straight to the body, and only while the owner runs. The body exists
 * only between InitializeGeometry and DestroyGeometry, so the interface fetches it anew for each
 * use and copes with null.
 */
#include "CTessel/RGX/VariTarget.h"

#include "CTessel/RGX/ElementSupport.h"
#include "table/Bodies.h"
#include "table/PlayTable.h"

// ---- TSVariTarget ---------------------------------------------------------------------------

TSTargetDesc* TSVariTarget::GetDescStatic() {
    return TSDescribeClassOnce<TSVariTarget>(*TSResourceTarget::GetDescStatic(), "VariTarget");
}

void TSVariTarget::Describe(TSTargetDesc& desc) {
    desc.m_Flags = 0;
    TSResourceTarget::DeclareResource<TSVariTarget>(desc);
    using V = TSVariTarget;
    static TSGeometryPVPTable geometry;
    desc.AddProperty("geometry", TSBindSetter<&V::Setgeometry>(), TSBindGetter<&V::m_Geometry>(), &geometry, 2);
    // The defaults here repeat the member initialisers in the header; keep the two in step.
    const TSFloatProperty floats[] = {
        {"strength", 200.0f, TSBindSetter<&V::Setstrength>(), TSBindGetter<&V::m_Strength>()},
        {"massInverse", 2.0f, TSBindSetter<&V::SetmassInverse>(), TSBindGetter<&V::m_MassInverse>()},
        {"maxDistance", 1.0f, TSBindSetter<&V::SetmaxDistance>(), TSBindGetter<&V::m_MaxDistance>()},
        {"friction0", 0.0f, TSBindSetter<&V::Setfriction0>(), TSBindGetter<&V::m_Friction0>()},
        {"friction1", 0.0f, TSBindSetter<&V::Setfriction1>(), TSBindGetter<&V::m_Friction1>()},
        {"friction2", 0.0f, TSBindSetter<&V::Setfriction2>(), TSBindGetter<&V::m_Friction2>()},
        {"velocity", 0.1f, TSBindSetter<&V::Setvelocity>(), TSBindGetter<&V::m_Velocity>()},
        {"lockTime", 1.0f, TSBindSetter<&V::SetlockTime>(), TSBindGetter<&V::m_LockTime>()},
    };
    // One provider per row, sized from the table above so that a new row gets its own. They are
    // static because the descriptor refers to them after this call.
    static TSFloatPVP providers[std::size(floats)];
    TSAddFloatProperties(desc, floats, providers, 2);
}

TSVariTarget::~TSVariTarget() { delete m_Body; }

// Can be called again: the previous body is deleted before a new one is made. Without a physics
// table the body still exists and takes its values, but is added to no table. The body's
// initialize comes last, after the geometry and all parameters are in place.
void TSVariTarget::InitializeGeometry() {
    DuplicateCheck(m_Geometry);
    delete m_Body;
    m_Body = new VariTarget();
    if (PlayTable* table = TSPhysicsTableOf(this)) table->add(m_Geometry.view(), *m_Body);
    m_Body->m_Strength = m_Strength;
    m_Body->m_MassInverse = m_MassInverse;
    m_Body->m_MaxDistance = m_MaxDistance;
    m_Body->m_Friction[0] = m_Friction0;
    m_Body->m_Friction[1] = m_Friction1;
    m_Body->m_Friction[2] = m_Friction2;
    // Despite its short name, the "velocity" property is the contact registration velocity; the
    // body's own m_Velocity, which Process reads, is a different value.
    m_Body->m_ContactRegistrationVelocity = m_Velocity;
    m_Body->m_LockTime = m_LockTime;
    m_Body->initialize();
}

void TSVariTarget::DestroyGeometry() {
    delete m_Body;
    // Cleared so that the interface's body() gives null from here on and a later delete does
    // nothing.
    m_Body = nullptr;
}

void TSVariTarget::Reset() {
    // A negative timer means no hold; Process takes only 0 and above as one.
    if (m_Body) m_Body->m_LockTimer = -1.0f;
}

// ---- VariTargetInterface ------------------------------------------------------------------

unsigned VariTargetInterface::SignalposUpTo0 = 0;
unsigned VariTargetInterface::Signalpeek = 0;
unsigned VariTargetInterface::SignaltargetLocked = 0;
unsigned VariTargetInterface::SignaltargetUnlocked = 0;
unsigned VariTargetInterface::Signalhit = 0;

TSTargetDesc* VariTargetInterface::GetDescStatic() {
    return TSDescribeClassOnce<VariTargetInterface>(*TSResourceInterface::GetDescStatic(), "VariTargetInterface");
}

void VariTargetInterface::Describe(TSTargetDesc& desc) {
    using I = VariTargetInterface;
    static TSBoolPVP locked;
    static TSBoolPVP hitted;
    static TSObjectPVPTSVariTarget resource;
    TSDescribeSwitch<I>(desc);
    desc.AddProperty("Locked", TSBindSetter<&I::SetLocked>(), TSBindGetter<&I::m_Locked>(), &locked, 3);
    desc.AddProperty("Hitted", TSBindSetter<&I::SetHitted>(), TSBindGetter<&I::m_Hitted>(), &hitted, 3);
    desc.AddProperty("Resource", TSBindSetter<&I::SetResource>(), TSBindGetter<&I::m_Resource>(), &resource, 2);
    desc.AddSlot("unlock", TSBindSlot<&I::Onunlock>(), "void");
    desc.AddSlot("setStrength", TSBindSlot<&I::OnsetStrength>(), "float");
    desc.AddSlot("setLockTime", TSBindSlot<&I::OnsetLockTime>(), "float");
    // The signal numbers are taken from AddSignal rather than fixed. They are static, so all
    // instances share them, and they hold 0 until the type has been described.
    SignalposUpTo0 = unsigned(desc.AddSignal("posUpTo0", "float"));
    Signalpeek = unsigned(desc.AddSignal("peek", "float"));
    SignaltargetLocked = unsigned(desc.AddSignal("targetLocked", "void"));
    SignaltargetUnlocked = unsigned(desc.AddSignal("targetUnlocked", "void"));
    Signalhit = unsigned(desc.AddSignal("hit", "void"));
}

// Null in two cases: no Resource is set, or the resource has no body at the moment.
VariTarget* VariTargetInterface::body() const { return m_Resource ? m_Resource->GetBody() : nullptr; }

void VariTargetInterface::EnableProcess() {
    // A hit seen before processing was switched on must not count towards a lock afterwards.
    m_Hitted = false;
    // Without a target there is nothing to watch.
    if (body()) TSResourceInterface::EnableProcess();
}

void VariTargetInterface::DisableProcess() {
    m_Hitted = false;
    TSResourceInterface::DisableProcess();
}

void VariTargetInterface::Reset() {
    DisableProcess();
    // Cleared directly, so a reset emits no targetUnlocked.
    m_Locked = false;
}

void VariTargetInterface::Pause(bool) { PauseProcess(m_LastProcessEnabled); }

// Goes through Onset with the remembered switch, so an interface that was off before the pause
// stays off.
void VariTargetInterface::Continue() { Onset(m_LastProcessEnabled); }

void VariTargetInterface::Deallocate(TSResource*) { DisableProcess(); }

void VariTargetInterface::Process(float) {
    VariTarget* target = body();
    if (!target) return;
    // Contacts come first, so a hit in this frame can already count for the lock test below. The
    // hit signal repeats in each processed frame that has a contact.
    if (target->m_Contacts.count > 0) {
        EmitVoid(Signalhit);
        m_Hitted = true;
    }
    // A lock needs a running hold, a target at complete rest and a hit since the last lock. With a
    // timer of 0.4, velocity 0 and an earlier hit, targetLocked goes out first, then peek with the
    // displacement reached. While the condition stays true, m_Locked keeps both from being sent
    // again.
    if (target->m_LockTimer >= 0.0f && target->m_Velocity == 0.0f && m_Hitted) {
        if (!m_Locked) {
            m_Locked = true;
            m_Hitted = false;
            EmitVoid(SignaltargetLocked);
            EmitFloat(Signalpeek, target->m_Displacement);
        }
    } else if (m_Locked) {
        m_Locked = false;
        EmitVoid(SignaltargetUnlocked);
    }
    // Sent in each processed frame while the target is pushed back; at displacement 0 nothing is
    // sent, so listeners get no closing 0.
    if (target->m_Displacement > 0.0f) EmitFloat(SignalposUpTo0, target->m_Displacement);
}

void VariTargetInterface::Onunlock(const s64&) {
    if (!OwnerRuns()) return;
    // Ends the hold on the body but emits nothing itself: targetUnlocked follows from the next
    // Process, if the target was locked.
    if (VariTarget* target = body()) target->m_LockTimer = -1.0f;
    m_Hitted = false;
}

void VariTargetInterface::OnsetStrength(const f32& v) {
    if (!OwnerRuns()) return;
    // Changes the body only. The resource keeps its own m_Strength, so a later InitializeGeometry
    // brings the property's value back.
    if (VariTarget* target = body()) target->m_Strength = v;
}

void VariTargetInterface::OnsetLockTime(const f32& v) {
    if (!OwnerRuns()) return;
    // Sets the hold length, not the timer m_LockTimer. As with the strength, the resource's
    // property stays as it was.
    if (VariTarget* target = body()) target->m_LockTime = v;
}

namespace {
const bool registeredVariTarget = TSTypeInitializer::Get().Add(&TSVariTarget::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&VariTargetInterface::GetDescStatic);
}
