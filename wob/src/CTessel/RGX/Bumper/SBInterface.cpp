/*
 * Registers an interface with its element when it is switched on and removes it when it is
 * switched off, so that the element's calls to Activated and Contact come out as signals. The
 * bumper variant holds two sets of kick parameters: the current ones, which it pushes into the
 * bumper, and the reset ones, which PreInitialize captures and Reset writes back. PreInitialize
 * therefore has to run before Reset, or configured values would be replaced by the unset marker.
 */
#include "CTessel/RGX/Bumper/SBInterface.h"

#include "CTessel/RGX/Bumper/Bumper.h"
#include "CTessel/RGX/ElementSupport.h"
#include "physics/PhysicsTypes.h"
#include "table/Bodies.h"

// ---- SBInterfaceBase ----------------------------------------------------------------------------

unsigned SBInterfaceBase::SignalHit = 0;

TSTargetDesc* SBInterfaceBase::GetDescStatic() {
    return TSDescribeClassOnce<SBInterfaceBase>(*TSResourceInterfaceRo::GetDescStatic(), "SBInterfaceBase");
}

// Both derived interfaces emit through the id stored here, so they rely on having this description
// as their parent.
void SBInterfaceBase::Describe(TSTargetDesc& desc) {
    TSDescribeSwitch<SBInterfaceBase>(desc);
    SignalHit = unsigned(desc.AddSignal("hit", "void"));
}

// The release flag makes no difference here. Continue later hands the remembered state back to
// Onset.
void SBInterfaceBase::Pause(bool) { PauseProcess(m_LastProcessEnabled); }

// ---- BumperInterface -----------------------------------------------------------------------------

unsigned BumperInterface::SignalContact = 0;

TSTargetDesc* BumperInterface::GetDescStatic() {
    return TSDescribeClassOnce<BumperInterface>(*SBInterfaceBase::GetDescStatic(), "BumperInterface");
}

void BumperInterface::Describe(TSTargetDesc& desc) {
    using I = BumperInterface;
    static TSFloatPVP velocity, strength, randomness;
    // The default must be the same marker that PreInitialize compares with, otherwise a missing
    // value could not be told from a configured one.
    velocity.SetDefaultValue(kUnset);
    strength.SetDefaultValue(kUnset);
    randomness.SetDefaultValue(kUnset);
    static TSBoolPVP locked;
    static TSObjectPVPTSBumper resource;
    desc.AddProperty("velocity", TSBindSetter<&I::Setvelocity>(), TSBindGetter<&I::m_Velocity>(), &velocity, 2);
    desc.AddProperty("strength", TSBindSetter<&I::Setstrength>(), TSBindGetter<&I::m_Strength>(), &strength, 2);
    desc.AddProperty("randomness", TSBindSetter<&I::Setrandomness>(), TSBindGetter<&I::m_Randomness>(), &randomness,
                     2);
    desc.AddProperty("Locked", TSBindSetter<&I::SetLocked>(), TSBindGetter<&I::m_Locked>(), &locked, 2);
    desc.AddProperty("Resource", TSBindSetter<&I::SetResource>(), TSBindGetter<&I::m_Resource>(), &resource, 2);
    desc.AddSlot("setVelocity", TSBindSlot<&I::OnsetVelocity>(), "float");
    desc.AddSlot("setStrength", TSBindSlot<&I::OnsetStrength>(), "float");
    desc.AddSlot("setRandomness", TSBindSlot<&I::OnsetRandomness>(), "float");
    SignalContact = unsigned(desc.AddSignal("contact", "Physics::Contact"));
}

// Fills the gaps first and captures afterwards, so the reset values are usable numbers. With
// velocity unset, strength 0.5 and a bumper velocity of 0.01, both the current and the reset
// velocity become 0.01 while strength stays 0.5. Without a bumper the marker remains.
void BumperInterface::PreInitialize() {
    if (m_Resource) {
        if (m_Velocity == kUnset) m_Velocity = m_Resource->m_Velocity;
        if (m_Strength == kUnset) m_Strength = m_Resource->m_Strength;
        if (m_Randomness == kUnset) m_Randomness = m_Resource->m_Randomness;
    }
    m_ResetVelocity = m_Velocity;
    m_ResetStrength = m_Strength;
    m_ResetRandomness = m_Randomness;
    InitializeResources();
}

// Writing the parameters replaces whatever the bumper had, so of two interfaces on one bumper the
// last one enabled decides the kick.
void BumperInterface::EnableProcess() {
    TSResourceInterface::EnableProcess();
    if (!m_Resource || !OwnerRuns()) return;
    m_Resource->RegisterInterface(this);
    // The bumper's setters ignore values while it is tilted.
    m_Resource->Setvelocity(m_Velocity);
    m_Resource->Setstrength(m_Strength);
    m_Resource->Setrandomness(m_Randomness);
}

// Callers must have checked m_Resource. Before initialization the interface is only unregistered
// and the bumper's settings are left alone.
void BumperInterface::restoreBumper() {
    m_Resource->UnregisterInterface(this);
    if (IsInitialized()) m_Resource->RestoreOriginalSettings();
}

void BumperInterface::DisableProcess() {
    TSResourceInterface::DisableProcess();
    if (m_Resource && OwnerRuns()) restoreBumper();
}

// Unlike DisableProcess this does not ask whether the owner runs, so the bumper is given back even
// after the owner has stopped.
void BumperInterface::Deallocate(TSResource*) {
    if (m_Resource) restoreBumper();
}

// The value is stored first, so one that arrives while the owner is not running still reaches the
// bumper at the next EnableProcess.
void BumperInterface::OnsetVelocity(const f32& v) {
    m_Velocity = v;
    if (m_Resource && OwnerRuns()) m_Resource->Setvelocity(v);
}

void BumperInterface::OnsetStrength(const f32& v) {
    m_Strength = v;
    if (m_Resource && OwnerRuns()) m_Resource->Setstrength(v);
}

void BumperInterface::OnsetRandomness(const f32& v) {
    m_Randomness = v;
    if (m_Resource && OwnerRuns()) m_Resource->Setrandomness(v);
}

// Switching off comes first because it may put the bumper's captured parameters back, which would
// overwrite values written before it.
void BumperInterface::Reset() {
    DisableProcess();
    OnsetVelocity(m_ResetVelocity);
    OnsetStrength(m_ResetStrength);
    OnsetRandomness(m_ResetRandomness);
}

void BumperInterface::Activated() { EmitVoid(SignalHit); }

void BumperInterface::Contact(Physics::Contact& contact) { GetConnection(SignalContact)._Call(this, &contact); }

// ---- SlingShotInterface ----------------------------------------------------------------------------

unsigned SlingShotInterface::SignalContact = 0;

TSTargetDesc* SlingShotInterface::GetDescStatic() {
    return TSDescribeClassOnce<SlingShotInterface>(*SBInterfaceBase::GetDescStatic(), "SlingShotInterface");
}

void SlingShotInterface::Describe(TSTargetDesc& desc) {
    static TSObjectPVPSlingShot resource;
    desc.AddProperty("Resource", TSBindSetter<&SlingShotInterface::SetResource>(),
                     TSBindGetter<&SlingShotInterface::m_Resource>(), &resource, 2);
    SignalContact = unsigned(desc.AddSignal("contact", "Physics::Contact"));
}

// The checks precede the switch, so without a slingshot or a running owner processing stays as it
// was.
void SlingShotInterface::EnableProcess() {
    if (!m_Resource || !OwnerRuns()) return;
    EnableProcessInternal();
    m_Resource->RegisterInterface(this);
}

void SlingShotInterface::DisableProcess() {
    DisableProcessInternal();
    if (m_Resource) m_Resource->UnregisterInterface(this);
}

void SlingShotInterface::Activated() { EmitVoid(SignalHit); }

void SlingShotInterface::Contact(Physics::Contact& contact) { GetConnection(SignalContact)._Call(this, &contact); }

namespace {
const bool registeredSBInterface = TSTypeInitializer::Get().Add(&SBInterfaceBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&BumperInterface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&SlingShotInterface::GetDescStatic);
}
