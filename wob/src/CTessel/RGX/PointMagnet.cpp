/*
 * Switches a physics magnet through two cooperating objects. The resource owns the magnet and
 * writes strength and ball mask to it, while the interface keeps the wanted state, strength and
 * mask and passes them on when its owner runs. The resource's live flag, set by InitializeGeometry
 * and changed by tilt, decides whether strength requests get through. InitializeGeometry has to
 * run before any request can reach a magnet.
 */
#include "CTessel/RGX/PointMagnet.h"

#include "CTessel/RGX/ElementSupport.h"
#include "physics/PointMagnet.h"
#include "table/PlayTable.h"

// ---- TSPointMagnet ------------------------------------------------------------------------

TSTargetDesc* TSPointMagnet::GetDescStatic() {
    return TSDescribeClassOnce<TSPointMagnet>(*StateHolder::GetDescStatic(), "PointMagnet");
}

void TSPointMagnet::Describe(TSTargetDesc& desc) {
    TSResourceTarget::DeclareResource<TSPointMagnet>(desc);
    Tiltable::Declare<TSPointMagnet>(desc);
    static TSInt64PVP bitsSave;
    static TSBoolPVP autoDisable;
    autoDisable.SetDefaultValue(true);
    static TSBoolPVP autoEnable;
    static TSGeometryPVPTable geometry;
    desc.AddProperty("BallAttractBitsSave", TSBindSetter<&TSPointMagnet::SetBallAttractBitsSave>(),
                     TSBindGetter<&TSPointMagnet::m_BallAttractBitsSave>(), &bitsSave, 3, 12, 16);
    desc.AddProperty("tiltAutoDisable", TSBindSetter<&TSPointMagnet::SettiltAutoDisable>(),
                     TSBindGetter<&TSPointMagnet::m_TiltAutoDisable>(), &autoDisable, 2);
    desc.AddProperty("tiltAutoEnable", TSBindSetter<&TSPointMagnet::SettiltAutoEnable>(),
                     TSBindGetter<&TSPointMagnet::m_TiltAutoEnable>(), &autoEnable, 2);
    desc.AddProperty("geometry", TSBindSetter<&TSPointMagnet::Setgeometry>(),
                     TSBindGetter<&TSPointMagnet::m_Geometry>(), &geometry, 2);
}

TSPointMagnet::~TSPointMagnet() { delete m_Magnet; }

void TSPointMagnet::InitializeGeometry() {
    DuplicateCheck(m_Geometry);
    // Frees the magnet of an earlier call, so building the geometry again does not leak it; on the
    // first call the pointer is null and this does nothing.
    delete m_Magnet;
    m_Magnet = new Physics::PointMagnet();
    m_Magnet->m_PositionFactor = 0.5f;
    m_Magnet->m_Mask = 0xFFFFFFFFu;
    if (PlayTable* table = TSPhysicsTableOf(this)) table->add(m_Geometry.view(), *m_Magnet);
    // Strength is zeroed before the object goes live, so a new magnet does not pull until ApplyOn
    // asks for it.
    m_Magnet->m_Strength = 0.0f;
    m_Live = true;
}

// The physics magnet leaves its scene as it goes: a deleted magnet is
// never pulled with.
void TSPointMagnet::DestroyGeometry() {
    delete m_Magnet;
    // With the pointer null, later strength and mask calls skip the magnet, and the destructor's
    // delete does nothing.
    m_Magnet = nullptr;
}

// The value is recorded even without a magnet, because GetState and GetStateF answer from it and
// not from the physics object.
void TSPointMagnet::setStrength(f32 strength) {
    m_AppliedStrength = strength;
    if (m_Magnet) m_Magnet->m_Strength = strength;
}

void TSPointMagnet::Reset() {
    if (m_Live) setStrength(0.0f);
}

// With tiltAutoDisable off, a tilt changes nothing here. Otherwise the pull stops and the object
// is no longer live, so ApplyOn cannot start it again until TiltEnable or a new
// InitializeGeometry.
void TSPointMagnet::TiltDisable() {
    if (!m_TiltAutoDisable) return;
    if (m_Live) setStrength(0.0f);
    m_Live = false;
}

void TSPointMagnet::TiltEnable() {
    m_Live = true;
    if (m_TiltAutoEnable && m_Magnet) m_Magnet->m_Strength = m_AppliedStrength;
}

// The mask is written even when the object is not live; only the strength waits for that.
void TSPointMagnet::ApplyOn(f32 strength, u32 mask) {
    if (m_Live) setStrength(strength);
    if (m_Magnet) m_Magnet->m_Mask = mask;
}

void TSPointMagnet::ApplyOff() {
    if (m_Live) setStrength(0.0f);
}

// ---- PointMagnetInterface -----------------------------------------------------------------

namespace {
// Keeps the low 32 bits and sign-extends them: 255 stays 255, while a mask with just bit 31 set
// becomes -2147483648.
s64 lowBits(s64 v) { return s64(s32(u32(u64(v)))); }
} // namespace

TSTargetDesc* PointMagnetInterface::GetDescStatic() {
    return TSDescribeClassOnce<PointMagnetInterface>(*TSResourceInterface::GetDescStatic(), "PointMagnetInterface");
}

void PointMagnetInterface::Describe(TSTargetDesc& desc) {
    static TSBoolPVP state;
    static TSInt64PVP bits;
    // 255 sets bits 0 to 7, which setAttractOnBall and unsetAttractOnBall address as balls 0 to 7.
    bits.SetDefaultValue(255);
    static TSObjectPVPTSPointMagnet resource;
    static TSFloatPVP strength;
    strength.SetDefaultValue(1.0f);
    using I = PointMagnetInterface;
    desc.AddProperty("State", TSBindSetter<&I::SetState>(), TSBindGetter<&I::m_State>(), &state, 3, 12);
    desc.AddProperty("ballAttractBits", TSBindSetter<&I::SetballAttractBits>(), TSBindGetter<&I::m_BallAttractBits>(),
                     &bits, 2);
    desc.AddProperty("Resource", TSBindSetter<&I::SetResource>(), TSBindGetter<&I::m_Resource>(), &resource, 2);
    desc.AddProperty("strength", TSBindSetter<&I::Setstrength>(), TSBindGetter<&I::m_Strength>(), &strength, 2);
    desc.AddSlot("setBallAttractBits", TSBindSlot<&I::OnsetBallAttractBits>(), "Qe::s64");
    desc.AddSlot("setAttractOnBall", TSBindSlot<&I::OnsetAttractOnBall>(), "Qe::s64");
    desc.AddSlot("unsetAttractOnBall", TSBindSlot<&I::OnunsetAttractOnBall>(), "Qe::s64");
    desc.AddSlot("setStrength", TSBindSlot<&I::OnsetStrength>(), "float");
    desc.AddSlot("on", TSBindSlot<&I::OnOn>(), "void");
    desc.AddSlot("off", TSBindSlot<&I::OnOff>(), "void");
    desc.AddSlot("setOn", TSBindSlot<&I::OnOn>(), "void");
    desc.AddSlot("setOff", TSBindSlot<&I::OnOff>(), "void");
}

// The state is recorded before the owner is checked, so a switch made while the owner is not
// running is kept and Continue can apply it later.
void PointMagnetInterface::On() {
    m_State = true;
    if (OwnerRuns() && m_Resource) m_Resource->ApplyOn(m_Strength, u32(u64(m_BallAttractBits)));
}

void PointMagnetInterface::Off() {
    m_State = false;
    if (OwnerRuns() && m_Resource) m_Resource->ApplyOff();
}

// A new mask reaches the magnet only through On, which also applies the strength again. While off,
// it is just stored for the next On.
void PointMagnetInterface::setBits(u32 bits) {
    m_BallAttractBits = lowBits(s64(bits));
    if (m_State) On();
}

// The ball number is cut to 0 to 31 to keep the shift defined, so 33 acts as 1. Adding ball 8 to
// 255 gives 511.
void PointMagnetInterface::OnsetAttractOnBall(const s64& v) {
    setBits(u32(u64(m_BallAttractBits)) | (1u << (u64(v) & 31)));
}

void PointMagnetInterface::OnunsetAttractOnBall(const s64& v) {
    setBits(u32(u64(m_BallAttractBits)) & ~(1u << (u64(v) & 31)));
}

void PointMagnetInterface::OnsetStrength(const f32& v) {
    m_Strength = v;
    if (m_State) On();
}

// Takes the configured strength and mask as the values Reset returns to, so the properties must be
// set before this runs.
void PointMagnetInterface::Initialize() {
    m_State = false;
    m_InitialStrength = m_Strength;
    m_InitialBallBits = m_BallAttractBits;
}

void PointMagnetInterface::Reset() {
    m_State = false;
    m_Strength = m_InitialStrength;
    m_BallAttractBits = lowBits(m_InitialBallBits);
    ResetProcess();
}

// Switches the magnet off directly, without asking whether the owner runs, and leaves m_State as
// it was.
void PointMagnetInterface::Deallocate(TSResource*) {
    if (m_Resource) m_Resource->ApplyOff();
}

// Off clears m_State, so the state is saved and put back; otherwise Continue would find it false
// and never switch the magnet on again.
void PointMagnetInterface::Pause(bool) {
    const bool state = m_State;
    Off();
    m_State = state;
}

void PointMagnetInterface::Continue() {
    if (m_State)
        On();
    else
        Off();
}

namespace {
// The interface is registered only if the first Add returns true.
const bool registeredPointMagnet = TSTypeInitializer::Get().Add(&TSPointMagnet::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&PointMagnetInterface::GetDescStatic);
}
