// The logic balls and their effects: TSBall, VapourTrail, ShadowBox.
#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/PhysicsDescriptors.h"
#include "CTessel/RGX/StickBarrier.h"
#include "CTessel/RGX/TSTable.h"
#include "physics/Ball.h"
#include "qe/Space.h"
#include "table/PlayTable.h"

#include <cmath>
#include <limits>

namespace {
// A particle threshold no ball reaches: the effect is off.
constexpr f32 kEffectOff = 1000.0f;

// The index is wrapped to 0..31 so the shift stays defined. Index 5 gives 32, while index 33 wraps
// to bit 1 and shares it with index 1, so masks built from this tell at most 32 balls apart.
u32 BallBit(s64 index) { return 1u << (u32(index) & 31u); }

// An inverse mass or inertia the scene can divide and multiply by.
bool usableInverse(f32 inverse) { return std::isfinite(inverse) && inverse > 0.0f; }
} // namespace

// ---- ArcadeFX, TSBall ---------------------------------------------------------------------

TSTargetDesc* ArcadeFX::GetDescStatic() {
    return TSDescribeClassOnce<ArcadeFX>(TSTarget::GetDescStatic(), "ArcadeFX");
}

// These hold kNotFound until Describe adds the signals and stores the indices that the get slots
// emit through.
unsigned TSBall::SignalIndexIndex = TSTarget::kNotFound;
unsigned TSBall::SignalmassIndex = TSTarget::kNotFound;
unsigned TSBall::SignalBallContactIndex = TSTarget::kNotFound;

TSTargetDesc* TSBall::GetDescStatic() {
    return TSDescribeClassOnce<TSBall>(*ArcadeFX::GetDescStatic(), "Ball");
}

// The descriptors are static because AddProperty is handed their addresses, which must stay valid
// after this function returns. Each default is set before its descriptor is passed on.
void TSBall::Describe(TSTargetDesc& desc) {
    static TSBoolPVP captured, activeSave, defaultPhysics;
    static TSInt64PVP index, material;
    static TSFloatPVP restitution, gravity, mass, radius;
    static TSObjectPVPSlowBox slow;
    static TSGeometryPVPBall geometry;
    static TSGeometryPVPTable shadow;
    captured.SetDefaultValue(false);
    activeSave.SetDefaultValue(true);
    // An unset index is the lowest s64 and so negative, which makes Initialize and BallCaptured
    // leave the in-play mask alone for a ball that was never given a number.
    index.SetDefaultValue(std::numeric_limits<s64>::min());
    material.SetDefaultValue(0);
    restitution.SetDefaultValue(1.0f);
    gravity.SetDefaultValue(1.0f);
    geometry.SetDefaultValue("");
    shadow.SetDefaultValue("default_shadow");
    defaultPhysics.SetDefaultValue(true);
    mass.SetDefaultValue(120.0f);
    radius.SetDefaultValue(0.0135f);
    desc.AddProperty("Captured", TSBindSetter<&TSBall::SetCaptured>(), TSBindGetter<&TSBall::m_Captured>(),
                     &captured, 2);
    desc.AddProperty("ActiveSave", TSBindSetter<&TSBall::SetActiveSave>(), TSBindGetter<&TSBall::m_ActiveSave>(),
                     &activeSave, 2);
    desc.AddProperty("index", TSBindSetter<&TSBall::Setindex>(), TSBindGetter<&TSBall::m_Index>(), &index, 2);
    desc.AddProperty("ballMaterialID", TSBindSetter<&TSBall::SetballMaterialID>(),
                     TSBindGetter<&TSBall::m_BallMaterialID>(), &material, 2);
    desc.AddProperty("defaultRestitutionCoefficient", TSBindSetter<&TSBall::SetdefaultRestitutionCoefficient>(),
                     TSBindGetter<&TSBall::m_DefaultRestitutionCoefficient>(), &restitution, 2);
    desc.AddProperty("gravityMultiplier", TSBindSetter<&TSBall::SetgravityMultiplier>(),
                     TSBindGetter<&TSBall::m_GravityMultiplier>(), &gravity, 2);
    desc.AddProperty("defaultSlow", TSBindSetter<&TSBall::SetdefaultSlow>(), TSBindGetter<&TSBall::m_DefaultSlow>(),
                     &slow, 2);
    desc.AddProperty("Geometry", TSBindSetter<&TSBall::SetGeometry>(), TSBindGetter<&TSBall::m_Geometry>(),
                     &geometry, 2);
    desc.AddProperty("defaultShadowLevel", TSBindSetter<&TSBall::SetdefaultShadowLevel>(),
                     TSBindGetter<&TSBall::m_DefaultShadowLevelName>(), &shadow, 2);
    desc.AddProperty("defaultPhysics", TSBindSetter<&TSBall::SetdefaultPhysics>(),
                     TSBindGetter<&TSBall::m_DefaultPhysics>(), &defaultPhysics, 2);
    desc.AddProperty("Mass", TSBindSetter<&TSBall::SetMass>(), TSBindGetter<&TSBall::m_Mass>(), &mass, 2);
    desc.AddProperty("Radius", TSBindSetter<&TSBall::SetRadius>(), TSBindGetter<&TSBall::m_Radius>(), &radius, 2);
    desc.AddSlot("getIndex", TSBindSlot<&TSBall::SlotHandlergetIndex>(), "void");
    desc.AddSlot("physics", TSBindSlot<&TSBall::SlotHandlerphysics>(), "bool");
    desc.AddSlot("getMass", TSBindSlot<&TSBall::SlotHandlergetMass>(), "void");
    desc.AddSlot("setMass", TSBindSlot<&TSBall::SlotHandlersetMass>(), "float");
    desc.AddSlot("setGravityMultiplier", TSBindSlot<&TSBall::SlotHandlersetGravityMultiplier>(), "float");
    SignalIndexIndex = unsigned(desc.AddSignal("Index", "Qe::s64"));
    SignalmassIndex = unsigned(desc.AddSignal("mass", "float"));
    SignalBallContactIndex = unsigned(desc.AddSignal("BallContact", "Physics::Contact"));
}

// m_Owned is the owning pointer and m_Ball only an alias of it, so just one is deleted. After
// DestroyGeometry it is null and the delete does nothing.
TSBall::~TSBall() { delete m_Owned; }

TSTable* TSBall::table() const { return TSTable::Of(GetEngine()); }

// Accepts a plain model name only: an empty name, either kind of slash, or two dots in a row is
// turned down. "ball.v2" passes, "a/b" and "a..b" do not. Both the load request and RegisterBall
// go through this check, so they agree on which names count.
bool TSBall::GeometryUsable() const {
    const Qe::PureString name = m_Geometry.view();
    if (name.length() == 0) return false;
    for (int i = 0; i < name.length(); ++i)
        if (name[i] == '/' || name[i] == '\\') return false;
    // The bound is i + 1 because each step reads a pair; a name of one character skips the loop.
    for (int i = 0; i + 1 < name.length(); ++i)
        if (name[i] == '.' && name[i + 1] == '.') return false;
    return true;
}

// An unusable name is skipped silently here; RegisterBall is where it gets logged and the ball
// refused.
void TSBall::AddToLoadRepository(const Qe::PureString&, const Qe::PureString&) {
    TSTable* t = table();
    if (t && t->GetPlayTable() && GeometryUsable()) t->GetPlayTable()->addModelRepository(m_Geometry.view());
}

// Claims the index in the table, then queues the ball; the physics ball itself is built in
// RegisterBall. A ball that fails either step is marked refused and never reaches the pending
// list.
void TSBall::InitializeGeometry() {
    TSTable* t = table();
    if (!t || !t->m_BallManager) return;
    // The upper bound is compared as s64 before the cast to int, so a huge index can't be narrowed
    // into a valid-looking one.
    if (m_Index >= 0 && m_Index < t->m_Balls.count && t->m_Balls[int(m_Index)]) {
        log_ts.write(Qe::ERROR, "Ball \"%n\": index %n is another ball's; it gets no physics ball", GetName().view(),
                     m_Index);
        m_Refused = true;
        return;
    }
    if (!t->RegisterBall(this)) {
        m_Refused = true;
        return;
    }
    // A ball above a gap waits for the missing indices; one still waiting
    // once every ball is in is reported by the ball manager.
    t->m_BallManager->m_PendingBalls.add(this);
    t->m_BallManager->RegisterBalls();
}

// Builds the physics ball from the properties. All checks come before the allocation, and a
// failure sets m_Refused and leaves m_Owned and m_Ball as they were. A second call while a ball is
// owned returns at once, so it can't build a duplicate.
void TSBall::RegisterBall() {
    TSTable* t = table();
    PlayTable* play = t ? t->GetPlayTable() : nullptr;
    if (!play || m_Owned) return;
    // Outside data: refused here, before the model look-up.
    if (!GeometryUsable() || m_BallMaterialID < 0 || m_BallMaterialID > 3) {
        log_ts.write(Qe::ERROR, "Ball \"%n\": model \"%n\" or material %n is not usable; it gets no physics ball",
                     GetName().view(), m_Geometry.view(), m_BallMaterialID);
        m_Refused = true;
        return;
    }
    // A mass or radius of 0, below 0 or so near 0 that its inverse is not a
    // number would give the scene an infinite inverse mass or inertia.
    const f32 invInertia = 1.0f / (0.4f * m_Radius * m_Radius);
    // With the defaults, mass 120 gives 1000 / 120, about 8.33, and radius 0.0135 gives 1 / (0.4 *
    // 0.00018225), about 13717.
    const f32 invMass = 1000.0f / m_Mass;
    // The radius needs its own sign test because squaring hides the sign: -0.0135 yields the same
    // inverse inertia as 0.0135. A negative mass needs none, since its inverse is negative too and
    // usableInverse rejects it. NaN fails the tests as well.
    if (!(m_Radius > 0.0f) || !usableInverse(invInertia) || !usableInverse(invMass)) {
        log_ts.write(Qe::ERROR, "Ball \"%n\": mass %n or radius %n is not a usable positive number; it gets no physics "
                     "ball", GetName().view(), m_Mass, m_Radius);
        m_Refused = true;
        return;
    }
    auto* ball = new Physics::Ball();
    // Until the play table accepts the ball, only the local pointer refers to it, so a failed add
    // has to delete it here.
    if (!play->add(m_Geometry.view(), *ball)) {
        delete ball;
        m_Refused = true;
        return;
    }
    m_Owned = ball;
    m_Ball = ball;
    ball->m_Radius = m_Radius;
    ball->m_InvInertiaFactor = invInertia;
    ball->m_InvMass = invMass;
    ball->m_Material = s32(m_BallMaterialID);
    ball->m_Restitution = m_DefaultRestitutionCoefficient;
    ball->m_GravityFactor = m_GravityMultiplier;
    // The height is looked up once and cached, so that Reset and ShadowBox's resetShadowLevel can
    // put it back without another search by name.
    if (!m_DefaultShadowLevelName.IsEmpty()) {
        if (Qe::Fp::Space* space = t->GetSpaceByName(m_DefaultShadowLevelName.view()))
            m_DefaultShadowLevel = space->getWorldMatrix().getTranslation().y;
    }
    // DestroyGeometry leaves this list filled, so a rebuild has to empty it first or each material
    // would be listed twice.
    m_CollisionEffects.removeAll();
    // The loop has no condition of its own; it ends when GetNext finds no further descriptor.
    for (TSTypeManager::Iterator it = t->GetIterator(TSStr("MaterialPhysicsDescriptor"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        auto* material = static_cast<MaterialPhysicsDescriptor*>(object);
        if (material->m_collisionParticleFxName.IsEmpty()) continue;
        const int k = ball->particleIndex(material->m_collisionParticleFxName.view());
        // A result of kParticleSlots or more is taken as no slot for that effect. The material's
        // own slot is checked too, since it indexes the same ball's collision array.
        if (k < Physics::Ball::kParticleSlots && material->m_Slot >= 0 &&
            material->m_Slot < Physics::Ball::kParticleSlots)
            ball->m_CollisionParticles[material->m_Slot].system = ball->m_Particles[k].system;
        // The material is listed even when its slot was out of range, which is why SetArcadeFXs
        // repeats the range check.
        m_CollisionEffects.add(material);
    }
}

// Both pointers are cleared: the null m_Ball turns the slots, Reset and PreSave into no-ops on the
// physics side, and the null m_Owned lets RegisterBall build again.
void TSBall::DestroyGeometry() {
    delete m_Owned;
    m_Owned = nullptr;
    m_Ball = nullptr;
}

// Sets the ball's bit in the table's in-play mask from the current captured state. The barrier is
// fetched first so that later BallCaptured calls can reset its timer.
void TSBall::Initialize() {
    TSTable* t = table();
    if (!t) return;
    m_StickBarrier = static_cast<StickBarrier*>(t->GetSingleton(TSStr("StickBarrier"), true));
    if (m_Index < 0) return;
    if (m_Captured)
        t->m_BallsInPlay &= ~BallBit(m_Index);
    else
        t->m_BallsInPlay |= BallBit(m_Index);
}

// Releases the ball whatever Captured was set to before, so after this step its in-play bit is set
// if it has an index. A saved captured state comes back through PostLoad.
void TSBall::PostInitialize() { BallCaptured(false); }

// Keeps m_Captured and the table's mask in step, so captured state should be changed through here.
// A set bit means in play: capturing ball 2 clears value 4, turning a mask of 7 into 3. The
// barrier's timer is reset on capture and on release alike.
void TSBall::BallCaptured(bool captured) {
    m_Captured = captured;
    if (m_StickBarrier) m_StickBarrier->OnresetBallStickTimer(m_Index);
    TSTable* t = table();
    if (!t || m_Index < 0) return;
    if (captured)
        t->m_BallsInPlay &= ~BallBit(m_Index);
    else
        t->m_BallsInPlay |= BallBit(m_Index);
}

// Restores the start state: default slow values, or zeros when no slow object is set, the cached
// shadow height, not captured, and physics on or off as defaultPhysics says.
void TSBall::Reset() {
    if (m_Ball) {
        m_Ball->m_LinearSlow[0] = m_DefaultSlow ? m_DefaultSlow->m_V0 : 0.0f;
        m_Ball->m_LinearSlow[1] = m_DefaultSlow ? m_DefaultSlow->m_V1 : 0.0f;
        m_Ball->m_LinearSlow[2] = m_DefaultSlow ? m_DefaultSlow->m_V2 : 0.0f;
        // With an empty level name nothing was cached, so the ball keeps the height it has.
        if (!m_DefaultShadowLevelName.IsEmpty()) m_Ball->m_ShadowLevel = m_DefaultShadowLevel;
    }
    BallCaptured(false);
    if (m_Ball) m_Ball->m_Active = m_DefaultPhysics;
}

// Copies the live physics flag into the ActiveSave property, as slots may have changed it since
// the last load. PostLoad copies it back the other way.
void TSBall::PreSave() {
    if (m_Ball) m_ActiveSave = m_Ball->m_Active;
}

bool TSBall::IsPropertySerializable(const TSPropertyDesc& desc) {
    if (m_Engine && m_Engine->IsHotseatSaveMode()) return false;
    return TSTarget::IsPropertySerializable(desc);
}

// In hotseat mode IsPropertySerializable keeps every property out, so the saved fields carry
// nothing new and the live ball must be left as it is.
bool TSBall::PostLoad() {
    if (m_Engine && m_Engine->IsHotseatSaveMode()) return false;
    if (m_Ball) m_Ball->m_Active = m_ActiveSave;
    // Passing the member back in looks redundant, but the call also rebuilds the in-play bit and
    // resets the barrier timer to match the loaded value.
    BallCaptured(m_Captured);
    return false;
}

// Bit 1 of the flags switches collision particles. Switching them off keeps the particle systems
// attached and only raises the threshold to 1000, so switching on again just restores each
// material's own velocity.
void TSBall::SetArcadeFXs(unsigned flags) {
    if (!m_Ball) return;
    for (int i = 0; i < m_CollisionEffects.count; ++i) {
        const MaterialPhysicsDescriptor* material = m_CollisionEffects[i];
        if (material->m_Slot < 0 || material->m_Slot >= Physics::Ball::kParticleSlots) continue;
        m_Ball->m_CollisionParticles[material->m_Slot].threshold =
            (flags & 1u) ? material->m_collisionParticleThresholdVelocity : kEffectOff;
    }
}

void TSBall::SlotHandlergetIndex(const s64&) { EmitInt(SignalIndexIndex, m_Index); }

void TSBall::SlotHandlerphysics(const bool& on) {
    if (m_Ball) m_Ball->m_Active = on;
}

// Answers on the scene's scale, not that of the Mass property: a ball built with Mass 120 holds an
// inverse of 8.33 and reports 0.12.
void TSBall::SlotHandlergetMass(const s64&) {
    if (m_Ball) EmitFloat(SignalmassIndex, 1.0f / m_Ball->m_InvMass);
}

// Takes the same scale as getMass, so 0.12 matches a Mass property of 120. Only the live ball
// changes; m_Mass keeps its value, and a ball rebuilt by RegisterBall starts from that again.
void TSBall::SlotHandlersetMass(const f32& mass) {
    if (!m_Ball) return;
    const f32 inverse = 1.0f / mass;
    // Zero gives an infinite inverse and an infinite mass gives an inverse of 0; usableInverse
    // rejects both. The comparison is negated so that NaN is refused as well.
    if (!(mass > 0.0f) || !usableInverse(inverse)) {
        log_ts.write(Qe::ERROR, "Ball \"%n\": setMass %n is not a usable positive mass; the mass is kept",
                     GetName().view(), mass);
        return;
    }
    m_Ball->m_InvMass = inverse;
}

void TSBall::SlotHandlersetGravityMultiplier(const f32& factor) {
    if (m_Ball) m_Ball->m_GravityFactor = factor;
}

// ---- VapourTrail --------------------------------------------------------------------------

TSTargetDesc* VapourTrail::GetDescStatic() {
    return TSDescribeClassOnce<VapourTrail>(*ArcadeFX::GetDescStatic(), "VapourTail");
}

void VapourTrail::Describe(TSTargetDesc& desc) {
    static TSIntPVP states;
    static TSStringPVP fxname;
    static TSFloatPVP threshold;
    states.SetDefaultValue(0);
    fxname.SetDefaultValue("");
    threshold.SetDefaultValue(1.0f);
    desc.AddProperty("States", TSBindSetter<&VapourTrail::SetStates>(), TSBindGetter<&VapourTrail::m_States>(),
                     &states, 2);
    desc.AddProperty("fxname", TSBindSetter<&VapourTrail::Setfxname>(), TSBindGetter<&VapourTrail::m_FxName>(),
                     &fxname, 2);
    desc.AddProperty("thresholdVelocity", TSBindSetter<&VapourTrail::SetthresholdVelocity>(),
                     TSBindGetter<&VapourTrail::m_ThresholdVelocity>(), &threshold, 2);
    desc.AddSlot("applyToBall", TSBindSlot<&VapourTrail::SlotHandlerapplyToBall>(), "Qe::s64");
    desc.AddSlot("removeFromBall", TSBindSlot<&VapourTrail::SlotHandlerremoveFromBall>(), "Qe::s64");
}

void VapourTrail::Initialize() {
    if (TSTable* t = TSTable::Of(GetEngine())) m_BallManager = t->m_BallManager;
}

// The mask is cleared first, so the pass that follows turns the trail off on each ball that has
// one.
void VapourTrail::Reset() {
    m_States = 0;
    SetArcadeFXs(0);
}

unsigned VapourTrail::currentFlags() const {
    TSTable* t = TSTable::Of(GetEngine());
    return t && t->GetPlayTable() ? t->GetPlayTable()->arcadeFxFlags() : 0u;
}

// The argument is ignored and the flags are read from the play table instead, which is why Reset
// can pass 0 without meaning "all effects off".
void VapourTrail::SetArcadeFXs(unsigned) {
    TSTable* t = TSTable::Of(GetEngine());
    if (!t) return;
    const unsigned flags = currentFlags();
    for (int i = 0; i < t->m_Balls.count; ++i) Apply(i, flags);
}

// Pushes the state of one ball into its particle slot. The trail shows only if flag value 2 is set
// and the ball's bit is in m_States: with m_States 5, balls 0 and 2 have it and ball 1 gets the
// off threshold. A missing ball, or one without a physics ball, is skipped.
void VapourTrail::Apply(int i, unsigned flags) {
    TSTable* t = TSTable::Of(GetEngine());
    if (!t || i < 0 || i >= t->m_Balls.count || !t->m_Balls[i] || !t->m_Balls[i]->m_Ball) return;
    Physics::Ball* ball = t->m_Balls[i]->m_Ball;
    // The slot is looked up by name on each ball, so it need not be the same number on all of
    // them.
    const int k = ball->particleIndex(m_FxName.view());
    if (k >= Physics::Ball::kParticleSlots) return;
    const bool on = (flags & 2u) && (u32(m_States) & BallBit(i));
    ball->m_Particles[k].threshold = on ? m_ThresholdVelocity : kEffectOff;
}

void VapourTrail::SlotHandlerapplyToBall(const s64& ball) {
    // The bit is recorded before Apply, which may return early for a ball not yet built; a later
    // SetArcadeFXs then still turns its trail on. The work is done in u32 so that bit 31 isn't
    // handled as a sign.
    m_States = s32(u32(m_States) | BallBit(ball));
    Apply(int(ball), currentFlags());
}

void VapourTrail::SlotHandlerremoveFromBall(const s64& ball) {
    m_States = s32(u32(m_States) & ~BallBit(ball));
    Apply(int(ball), currentFlags());
}

// ---- ShadowBox ----------------------------------------------------------------------------

TSTargetDesc* ShadowBox::GetDescStatic() {
    return TSDescribeClassOnce<ShadowBox>(TSTarget::GetDescStatic(), "ShadowBox");
}

void ShadowBox::Describe(TSTargetDesc& desc) {
    static TSGeometryPVPTable geometry;
    geometry.SetDefaultValue("");
    desc.AddProperty("geometry", TSBindSetter<&ShadowBox::Setgeometry>(), TSBindGetter<&ShadowBox::m_GeometryName>(),
                     &geometry, 2);
    desc.AddSlot("setShadowLevel", TSBindSlot<&ShadowBox::SlotHandlersetShadowLevel>(), "Qe::s64");
    desc.AddSlot("resetShadowLevel", TSBindSlot<&ShadowBox::SlotHandlerresetShadowLevel>(), "Qe::s64");
}

// An unknown name leaves m_Space null, and setShadowLevel then does nothing.
void ShadowBox::InitializeGeometry() {
    if (TSTable* t = TSTable::Of(GetEngine())) m_Space = t->GetSpaceByName(m_GeometryName.view());
}

void ShadowBox::Initialize() {
    if (TSTable* t = TSTable::Of(GetEngine())) m_BallManager = t->m_BallManager;
}

namespace {
// Returns a ball only if its physics ball exists too, so callers may use m_Ball without a second
// check. The range test runs on the s64 before it is narrowed to int.
TSBall* BallAt(TSEngine* engine, s64 i) {
    TSTable* t = TSTable::Of(engine);
    if (!t || i < 0 || i >= t->m_Balls.count) return nullptr;
    TSBall* ball = t->m_Balls[int(i)];
    return ball && ball->m_Ball ? ball : nullptr;
}
} // namespace

void ShadowBox::SlotHandlersetShadowLevel(const s64& i) {
    TSBall* ball = BallAt(GetEngine(), i);
    // The height is read from the space at each call, unlike the ball's default level, which is
    // cached when the ball is built.
    if (ball && m_Space) ball->m_Ball->m_ShadowLevel = m_Space->getWorldMatrix().getTranslation().y;
}

// Goes back to the ball's own default, not to the level it had before setShadowLevel. A ball
// without a default level name keeps its current height.
void ShadowBox::SlotHandlerresetShadowLevel(const s64& i) {
    TSBall* ball = BallAt(GetEngine(), i);
    if (ball && !ball->m_DefaultShadowLevelName.IsEmpty()) ball->m_Ball->m_ShadowLevel = ball->m_DefaultShadowLevel;
}

namespace {
// The constant exists for its initializer, which registers the classes during static
// initialization. The && chain stops at the first Add that returns false, so the classes after it
// would not be registered.
const bool registeredBallManagerBalls = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    return types.Add(&ArcadeFX::GetDescStatic) && types.Add(&TSBall::GetDescStatic) &&
           types.Add(&VapourTrail::GetDescStatic) && types.Add(&ShadowBox::GetDescStatic);
}();
} // namespace
