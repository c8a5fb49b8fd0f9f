// Ball constraints and capture, ball-pair collision values, measurements.
#include "CTessel/RGX/BallManagerConstraints.h"

#include "CTessel/Common/TSLog.h"
#include "CTessel/Common/TSMemory.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/ElementSupport.h"
#include "CTessel/RGX/Sound/SampleBase.h"
#include "CTessel/RGX/TSTable.h"
#include "physics/Scene.h"
#include "qe/Space.h"
#include "table/PlayTable.h"

#include <map>

// Implements table logic objects that hold balls, set how pairs of ball materials collide, or
// report a ball's position and speed. Describe publishes a type's properties, slots and signals
// and stores its signal indexes in static members, so it has to run before a slot can emit. A slot
// payload carries a ball index, which the two look-ups here turn into a logic ball or its physics
// ball; the slot then changes that ball or answers through a signal. Pendulum and collision
// objects also remember what they placed in the physics side, because they must take back exactly
// that later.
TSBall* LogicBallAt(TSEngine* engine, s64 payload) {
    TSTable* t = TSTable::Of(engine);
    // The narrowing comes before the range check, so only the low 32 bits count: 4294967298
    // addresses ball 2, while 4294967295 becomes -1 and is refused.
    const int i = int(s32(payload));
    if (!t || i < 0 || i >= t->m_Balls.count) return nullptr;
    return t->m_Balls[i];
}

Physics::Ball* PhysicsBallAt(TSEngine* engine, s64 payload) {
    TSBall* ball = LogicBallAt(engine, payload);
    return ball ? ball->m_Ball : nullptr;
}

namespace {
// The mask keeps the shift defined for every int, but it also makes 32 share the bit of 0. Callers
// therefore limit the index to 0-31 themselves before they rely on the bit.
u32 PendulumBit(int i) { return 1u << (u32(i) & 31u); }

// Compares addresses, not values: two pendulums with equal lengths and centre are still different
// constraints.
bool HoldsConstraint(const Physics::Ball& ball, const Physics::BallConstraint& constraint) {
    for (int k = 0; k < ball.constraintCount(); ++k)
        if (ball.constraint(k) == &constraint) return true;
    return false;
}
} // namespace

// ---- TSPendulumBallConstraint ---------------------------------------------------------

TSTargetDesc* TSPendulumBallConstraint::GetDescStatic() {
    return TSDescribeClassOnce<TSPendulumBallConstraint>(TSTarget::GetDescStatic(), "PendulumBallConstraint");
}

void TSPendulumBallConstraint::Describe(TSTargetDesc& desc) {
    static TSIntPVP attached;
    static TSGeometryPVPTable geometry;
    static TSObjectPVPTSBall centre;
    // One provider serves both minLength and maxLength, so a new default here changes both. It
    // repeats the member initialisers in the class and has to stay equal to them.
    static TSFloatPVP length;
    attached.SetDefaultValue(0);
    geometry.SetDefaultValue("");
    length.SetDefaultValue(1.0f);
    desc.AddProperty("Attached", TSBindSetter<&TSPendulumBallConstraint::SetAttached>(),
                     TSBindGetter<&TSPendulumBallConstraint::m_Attached>(), &attached, 2);
    desc.AddProperty("geometry", TSBindSetter<&TSPendulumBallConstraint::Setgeometry>(),
                     TSBindGetter<&TSPendulumBallConstraint::m_Geometry>(), &geometry, 2);
    desc.AddProperty("ballCenter", TSBindSetter<&TSPendulumBallConstraint::SetballCenter>(),
                     TSBindGetter<&TSPendulumBallConstraint::m_BallCenter>(), &centre, 2);
    desc.AddProperty("minLength", TSBindSetter<&TSPendulumBallConstraint::SetminLength>(),
                     TSBindGetter<&TSPendulumBallConstraint::m_MinLength>(), &length, 2);
    desc.AddProperty("maxLength", TSBindSetter<&TSPendulumBallConstraint::SetmaxLength>(),
                     TSBindGetter<&TSPendulumBallConstraint::m_MaxLength>(), &length, 2);
    desc.AddSlot("attach", TSBindSlot<&TSPendulumBallConstraint::SlotHandlerattach>(), "Qe::s64");
    desc.AddSlot("detach", TSBindSlot<&TSPendulumBallConstraint::SlotHandlerdetach>(), "Qe::s64");
    desc.AddSlot("reset", TSBindSlot<&TSPendulumBallConstraint::SlotHandlerreset>(), "void");
}

// Balls keep plain pointers to the constraint, so it has to be taken off them before the owning
// pointer frees it.
TSPendulumBallConstraint::~TSPendulumBallConstraint() { DestroyGeometry(); }

bool TSPendulumBallConstraint::hotseat() { return m_Engine && m_Engine->IsHotseatSaveMode(); }

// Builds the constraint once; a second call while one exists changes nothing. The lengths are
// copied here, so a later SetminLength or SetmaxLength reaches only the members, not a constraint
// already built. A centre ball takes precedence: the geometry name is looked up only when
// m_BallCenter is null.
void TSPendulumBallConstraint::InitializeGeometry() {
    DuplicateCheck(m_Geometry);
    TSTable* t = TSTable::Of(GetEngine());
    if (!t || !t->GetPlayTable() || m_Constraint) return;
    auto constraint = std::make_unique<Physics::PendulumBallConstraint>();
    constraint->m_MinLength = m_MinLength;
    constraint->m_MaxLength = m_MaxLength;
    if (!m_BallCenter) {
        // The model's look-up is silent: a missing space leaves the pendulum
        // inert with one report instead of stopping the table.
        constraint->m_CentreSpace = t->GetPlayTable()->findAnchor(m_Geometry.view());
        // Leaving here drops the local constraint. m_Constraint stays null, which is the mark of
        // an inert pendulum that hold tests.
        if (!constraint->m_CentreSpace) {
            t->ReportMissingSpace(this, m_Geometry.view());
            return;
        }
    }
    // The move has to come before the bind, which works on m_Constraint and returns at once while
    // that is null.
    m_Constraint = std::move(constraint);
    // A centre ball declared after the pendulum has its physics ball only
    // once every ball is in: Initialize binds it then.
    bindCentreBall(false);
}

// Called twice on the way up. The first call, without report, may find no physics ball yet and
// keeps the constraint for another try; the second, with report, gives up and deletes it. A
// pendulum centred on a space, one already bound and one already inert all return true
// immediately, so a failure is not logged again.
bool TSPendulumBallConstraint::bindCentreBall(bool report) {
    if (!m_Constraint || !m_BallCenter || m_Constraint->m_CentreBall) return true;
    m_Constraint->m_CentreBall = m_BallCenter->m_Ball;
    if (m_Constraint->m_CentreBall || !report) return m_Constraint->m_CentreBall != nullptr;
    log_ts.write(Qe::ERROR, "PendulumBallConstraint \"%n\": centre ball \"%n\" has no physics ball; the pendulum is inert",
                 GetName().view(), m_BallCenter->GetName().view());
    m_Constraint.reset();
    return false;
}

// Searches the balls themselves instead of trusting m_Attached, because the mask can be
// overwritten by its property setter or cleared by Initialize without any ball being touched.
void TSPendulumBallConstraint::DestroyGeometry() {
    if (!m_Constraint) return;
    // No ball may keep a pointer to the constraint that goes.
    for (int i = 0; i < 32; ++i) {
        Physics::Ball* ball = PhysicsBallAt(GetEngine(), i);
        if (ball && HoldsConstraint(*ball, *m_Constraint)) ball->removeConstraint(*m_Constraint);
    }
    m_Constraint.reset();
}

void TSPendulumBallConstraint::Initialize() {
    if (TSTable* t = TSTable::Of(GetEngine())) m_BallManager = t->m_BallManager;
    // The result can be ignored: on failure the constraint is gone, and hold refuses every ball
    // from then on.
    bindCentreBall(true);
    m_Attached = 0;
}

// Shared by Attach and PostLoad. Neither the mask nor the capture state changes when it fails, so
// the caller sets a bit only after true.
bool TSPendulumBallConstraint::hold(int i) {
    TSBall* ball = LogicBallAt(GetEngine(), i);
    if (!m_Constraint || !ball || !ball->m_Ball) return false;
    // The search comes first so that a ball already carrying this constraint does not spend a
    // second of its limited places on it. Such a ball still counts as held.
    if (!HoldsConstraint(*ball->m_Ball, *m_Constraint) && !ball->m_Ball->addConstraint(*m_Constraint)) {
        log_ts.write(Qe::WARNING, "PendulumBallConstraint \"%n\": ball %n already carries %n constraints; not attached",
                     GetName().view(), i, Physics::Ball::kMaxConstraints);
        return false;
    }
    ball->BallCaptured(true);
    return true;
}

// A bit already set makes a repeated attach do nothing, and a refused ball leaves its bit clear,
// so the attach can be tried again. With balls 0 and 2 held the mask is 5; attaching ball 1 makes
// it 7. The work is done unsigned because ball 31 uses the sign bit of the stored value.
void TSPendulumBallConstraint::Attach(s64 payload) {
    const int i = int(s32(payload));
    if (i < 0 || i >= 32 || (u32(m_Attached) & PendulumBit(i))) return;
    if (hold(i)) m_Attached = s32(u32(m_Attached) | PendulumBit(i));
}

// Acts only on a ball whose bit is set, so a ball captured by some other object is not released
// from here. With mask 7, detaching ball 1 leaves 5.
void TSPendulumBallConstraint::Detach(s64 payload) {
    const int i = int(s32(payload));
    if (i < 0 || i >= 32 || !(u32(m_Attached) & PendulumBit(i))) return;
    TSBall* ball = LogicBallAt(GetEngine(), i);
    if (ball && ball->m_Ball && m_Constraint && HoldsConstraint(*ball->m_Ball, *m_Constraint))
        ball->m_Ball->removeConstraint(*m_Constraint);
    // The bit goes even when the ball or the constraint no longer exists; otherwise a stale bit
    // would block a later Attach for that index.
    m_Attached = s32(u32(m_Attached) & ~PendulumBit(i));
    if (ball) ball->BallCaptured(false);
}

// Can run over all 32 indexes without asking which are held, since Detach skips clear bits.
void TSPendulumBallConstraint::Reset() {
    for (int i = 0; i < 32; ++i) Detach(i);
}

// Lets go of the present balls while the mask still names them. Once loading has replaced the
// mask, Detach would skip any ball missing from the new one, and that ball would stay constrained.
void TSPendulumBallConstraint::PreLoad() {
    if (!hotseat()) Reset();
}

// In hotseat mode the mask was not saved and PreLoad released nothing, so the present attachments
// simply stay.
bool TSPendulumBallConstraint::PostLoad() {
    if (hotseat()) return false;
    // A loaded bit naming no ball (or one that cannot take the constraint)
    // is dropped, so Attached only ever lists held balls.
    const u32 loaded = u32(m_Attached);
    // Rebuilt from nothing instead of clearing bits in place. A loaded mask of 9 names balls 0 and
    // 3; if ball 3 does not exist, the result is 1.
    u32 held = 0;
    for (int i = 0; i < 32; ++i)
        if ((loaded & PendulumBit(i)) && hold(i)) held |= PendulumBit(i);
    m_Attached = s32(held);
    return false;
}

// Has to agree with PreLoad and PostLoad on the mode: releasing the balls without a saved mask
// would leave nothing to attach them again.
bool TSPendulumBallConstraint::IsPropertySerializable(const TSPropertyDesc& desc) {
    if (hotseat()) return false;
    return TSTarget::IsPropertySerializable(desc);
}

// ---- AttachBallToSpline ------------------------------------------------------------------

TSTargetDesc* AttachBallToSpline::GetDescStatic() {
    return TSDescribeClassOnce<AttachBallToSpline>(TSTarget::GetDescStatic(), "AttachBallToSpline");
}

void AttachBallToSpline::Describe(TSTargetDesc& desc) {
    static TSGeometryPVPTable spline;
    static TSBoolPVP captured;
    spline.SetDefaultValue("");
    captured.SetDefaultValue(false);
    desc.AddProperty("spline", TSBindSetter<&AttachBallToSpline::Setspline>(),
                     TSBindGetter<&AttachBallToSpline::m_Spline>(), &spline, 2);
    desc.AddProperty("setCaptured", TSBindSetter<&AttachBallToSpline::SetsetCaptured>(),
                     TSBindGetter<&AttachBallToSpline::m_SetCaptured>(), &captured, 2);
    desc.AddSlot("attach", TSBindSlot<&AttachBallToSpline::SlotHandlerattach>(), "Qe::s64");
    desc.AddSlot("detach", TSBindSlot<&AttachBallToSpline::SlotHandlerdetach>(), "Qe::s64");
}

// Only the outcome of the look-up is kept. The slots pass the spline's name to the play table on
// each call.
void AttachBallToSpline::Initialize() {
    m_Usable = TSSpaceOrReport(this, m_Spline) != nullptr;
}

void AttachBallToSpline::SlotHandlerattach(const s64& payload) {
    TSTable* t = TSTable::Of(GetEngine());
    TSBall* ball = LogicBallAt(GetEngine(), payload);
    // The table is used without its own null test because a ball was found, which implies a table.
    // The ball test must therefore stay ahead of the GetPlayTable call.
    if (!m_Usable || !ball || !ball->m_Ball || !t->GetPlayTable()) return;
    if (m_SetCaptured) ball->BallCaptured(true);
    t->GetPlayTable()->attachBallToSpline(int(s32(payload)), m_Spline.view());
}

void AttachBallToSpline::SlotHandlerdetach(const s64& payload) {
    TSTable* t = TSTable::Of(GetEngine());
    TSBall* ball = LogicBallAt(GetEngine(), payload);
    if (!m_Usable || !ball || !ball->m_Ball || !t->GetPlayTable()) return;
    // The flag is read anew here, so it must have the same value as at the attach for the capture
    // to be undone.
    if (m_SetCaptured) ball->BallCaptured(false);
    t->GetPlayTable()->detachBallFromSpline(int(s32(payload)));
}

// ---- BallCaptureInterface ----------------------------------------------------------------

unsigned BallCaptureInterface::SignalballCapturedIndex = TSTarget::kNotFound;

TSTargetDesc* BallCaptureInterface::GetDescStatic() {
    return TSDescribeClassOnce<BallCaptureInterface>(TSTarget::GetDescStatic(), "BallCaptureInterface");
}

void BallCaptureInterface::Describe(TSTargetDesc& desc) {
    desc.AddSlot("setCaptured", TSBindSlot<&BallCaptureInterface::SlotHandlersetCaptured>(), "Qe::s64");
    desc.AddSlot("unSetCaptured", TSBindSlot<&BallCaptureInterface::SlotHandlerunSetCaptured>(), "Qe::s64");
    desc.AddSlot("getCaptured", TSBindSlot<&BallCaptureInterface::SlotHandlergetCaptured>(), "Qe::s64");
    // The index is static and shared by all objects of the type; it holds kNotFound until Describe
    // has run.
    SignalballCapturedIndex = unsigned(desc.AddSignal("ballCaptured", "bool"));
}

void BallCaptureInterface::Initialize() {
    if (TSTable* t = TSTable::Of(GetEngine())) m_BallManager = t->m_BallManager;
}

void BallCaptureInterface::SlotHandlersetCaptured(const s64& payload) {
    if (TSBall* ball = LogicBallAt(GetEngine(), payload)) ball->BallCaptured(true);
}

void BallCaptureInterface::SlotHandlerunSetCaptured(const s64& payload) {
    if (TSBall* ball = LogicBallAt(GetEngine(), payload)) ball->BallCaptured(false);
}

// Answers by signal instead of a return value. An index without a ball gives no signal at all,
// which differs from an answer of false.
void BallCaptureInterface::SlotHandlergetCaptured(const s64& payload) {
    if (TSBall* ball = LogicBallAt(GetEngine(), payload)) EmitBool(SignalballCapturedIndex, ball->m_Captured);
}

// ---- BallCollisionParameters ---------------------------------------------------------------

TSTargetDesc* BallCollisionParameters::GetDescStatic() {
    return TSDescribeClassOnce<BallCollisionParameters>(TSTarget::GetDescStatic(), "BallCollisionParameters");
}

void BallCollisionParameters::Describe(TSTargetDesc& desc) {
    using B = BallCollisionParameters;
    static TSInt64PVP material;
    static TSFloatPVP restitution, minVelocity, maxVelocity, minVolume;
    static TSObjectPVPSampleBase sound;
    material.SetDefaultValue(0);
    // These defaults repeat the member initialisers of the class; change both together.
    restitution.SetDefaultValue(0.9f);
    minVelocity.SetDefaultValue(0.05f);
    maxVelocity.SetDefaultValue(2.0f);
    minVolume.SetDefaultValue(0.05f);
    desc.AddProperty("material_0", TSBindSetter<&B::Setmaterial_0>(), TSBindGetter<&B::m_Material0>(), &material, 2);
    desc.AddProperty("material_1", TSBindSetter<&B::Setmaterial_1>(), TSBindGetter<&B::m_Material1>(), &material, 2);
    desc.AddProperty("RestitutionCoefficient", TSBindSetter<&B::SetRestitutionCoefficient>(),
                     TSBindGetter<&B::m_Restitution>(), &restitution, 2);
    desc.AddProperty("SfxMinVelocity", TSBindSetter<&B::SetSfxMinVelocity>(), TSBindGetter<&B::m_SfxMinVelocity>(),
                     &minVelocity, 2);
    desc.AddProperty("SfxMaxVelocity", TSBindSetter<&B::SetSfxMaxVelocity>(), TSBindGetter<&B::m_SfxMaxVelocity>(),
                     &maxVelocity, 2);
    desc.AddProperty("SfxMinVolume", TSBindSetter<&B::SetSfxMinVolume>(), TSBindGetter<&B::m_SfxMinVolume>(),
                     &minVolume, 2);
    desc.AddProperty("collisionSfx", TSBindSetter<&B::SetcollisionSfx>(), TSBindGetter<&B::m_CollisionSfx>(), &sound,
                     2);
    // The slots differ from the property setters above: a setter only stores its value, while a
    // slot also renews the registration in the physics scene.
    desc.AddSlot("setMaterial_0", TSBindSlot<&B::SlotHandlersetMaterial_0>(), "Qe::s64");
    desc.AddSlot("setMaterial_1", TSBindSlot<&B::SlotHandlersetMaterial_1>(), "Qe::s64");
    desc.AddSlot("setRestitutionCoefficient", TSBindSlot<&B::SlotHandlersetRestitutionCoefficient>(), "float");
    desc.AddSlot("setSfxMinVelocity", TSBindSlot<&B::SlotHandlersetSfxMinVelocity>(), "float");
    desc.AddSlot("setSfxMaxVelocity", TSBindSlot<&B::SlotHandlersetSfxMaxVelocity>(), "float");
    desc.AddSlot("setSfxMinVolume", TSBindSlot<&B::SlotHandlersetSfxMinVolume>(), "float");
    desc.AddSlot("setcollisionSfx", TSBindSlot<&B::SlotHandlersetcollisionSfx>(), "PSampleBase");
}

Physics::Scene* BallCollisionParameters::scene() {
    TSTable* t = TSTable::Of(GetEngine());
    return t && t->GetPlayTable() ? &t->GetPlayTable()->physics() : nullptr;
}

// The first write to the scene. The property setters before it only stored values, so the
// materials, numbers and sound go in together.
void BallCollisionParameters::Initialize() {
    m_Registered = false;
    Register();
}

// Expects no registration in force: Initialize clears the flag and Change calls Unregister first.
// Each early return before the records are written leaves the object unregistered.
void BallCollisionParameters::Register() {
    Physics::Scene* s = scene();
    if (!s) return;
    // The test uses the full 64-bit values before they are narrowed, so 4294967296 is refused
    // instead of turning into material 0.
    if (m_Material0 < 0 || m_Material0 >= Physics::kBallMaterials || m_Material1 < 0 ||
        m_Material1 >= Physics::kBallMaterials) {
        log_ts.write(Qe::ERROR, "BallCollisionParameters \"%n\": ball materials %n and %n are not both 0 to 3; refused",
                     GetName().view(), m_Material0, m_Material1);
        return;
    }
    const int a = int(m_Material0), b = int(m_Material1);
    // Both orders get the same values, so the result does not depend on which ball comes first in
    // a look-up. For equal materials the two pointers name one record, which is written twice with
    // the same content. The values replace whatever another object wrote for the pair.
    for (Physics::BallPairRecord* r : {&s->ballPair(a, b), &s->ballPair(b, a)}) {
        r->restitution = m_Restitution;
        r->soundMinVelocity = m_SfxMinVelocity;
        r->soundMaxVelocity = m_SfxMaxVelocity;
        r->soundMinVolume = m_SfxMinVolume;
    }
    // The pair is remembered apart from m_Material0 and m_Material1, because a property setter can
    // change those while the old registration is still in force. From here the object counts as
    // registered even without a sound; wave -1 says that none was added.
    m_Registered = true;
    m_RegisteredA = a;
    m_RegisteredB = b;
    m_RegisteredWave = -1;
    // A sample whose wave was not found has nothing to play.
    if (!m_CollisionSfx || m_CollisionSfx->GetSoundID() < 0) return;
    // Both lists are checked before anything is added, so the sound is never registered for a pair
    // with one list full. A refusal concerns the sound alone: the restitution and the other values
    // written above stay.
    const bool full = s->ballPair(a, b).soundCount >= Physics::kMaxSfxPerList ||
                      s->ballPair(b, a).soundCount >= Physics::kMaxSfxPerList;
    if (full) {
        log_ts.write(Qe::ERROR, "BallCollisionParameters \"%n\": the sound lists of materials %n and %n are full; "
                     "its sound is refused", GetName().view(), a, b);
        return;
    }
    m_RegisteredWave = m_CollisionSfx->GetSoundID();
    s->addBallSfx(a, b, m_RegisteredWave);
}

// Takes back only the wave. Restitution, velocities and volume remain in the pair's records until
// something writes them again. With wave 7 on materials 1 and 2, a change to 1 and 3 removes 7
// from the old pair, and Register then adds it to the new one. A second call finds the flag clear
// and does nothing.
void BallCollisionParameters::Unregister() {
    Physics::Scene* s = scene();
    if (s && m_Registered && m_RegisteredWave != -1) s->removeBallSfx(m_RegisteredA, m_RegisteredB, m_RegisteredWave);
    m_Registered = false;
    m_RegisteredWave = -1;
}

// Moving from pair 1, 2 to pair 3, 0 takes two slots and passes through pair 3, 2. That pair is
// registered on the way and keeps the numeric values, while the sound moves on.
void BallCollisionParameters::SlotHandlersetMaterial_0(const s64& v) {
    Change([&] { m_Material0 = v; });
}
void BallCollisionParameters::SlotHandlersetMaterial_1(const s64& v) {
    Change([&] { m_Material1 = v; });
}
// The full registration runs again for one number. A value set while the materials are out of
// range is stored all the same and reaches the scene with the next valid pair.
void BallCollisionParameters::SlotHandlersetRestitutionCoefficient(const f32& v) {
    Change([&] { m_Restitution = v; });
}
void BallCollisionParameters::SlotHandlersetSfxMinVelocity(const f32& v) {
    Change([&] { m_SfxMinVelocity = v; });
}
void BallCollisionParameters::SlotHandlersetSfxMaxVelocity(const f32& v) {
    Change([&] { m_SfxMaxVelocity = v; });
}
void BallCollisionParameters::SlotHandlersetSfxMinVolume(const f32& v) {
    Change([&] { m_SfxMinVolume = v; });
}
// A null sample silences this object's part of the pair: the old wave has been removed, and
// Register returns before adding another.
void BallCollisionParameters::SlotHandlersetcollisionSfx(SampleBase* const& v) {
    Change([&] { m_CollisionSfx = v; });
}

// ---- DistanceMeter, BallInformer, DirectionalSpeed -------------------------------------------

unsigned DistanceMeter::SignaldistanceIndex = TSTarget::kNotFound;
unsigned DistanceMeter::SignaldistanceSquaredIndex = TSTarget::kNotFound;


TSTargetDesc* DistanceMeter::GetDescStatic() {
    return TSDescribeClassOnce<DistanceMeter>(TSTarget::GetDescStatic(), "DistanceMeter");
}

void DistanceMeter::Describe(TSTargetDesc& desc) {
    static TSGeometryPVPTable geometry;
    geometry.SetDefaultValue("");
    desc.AddProperty("geometry", TSBindSetter<&DistanceMeter::Setgeometry>(),
                     TSBindGetter<&DistanceMeter::m_Geometry>(), &geometry, 2);
    desc.AddSlot("getDistance", TSBindSlot<&DistanceMeter::SlotHandlergetDistance>(), "Qe::s64");
    desc.AddSlot("getDistanceSquared", TSBindSlot<&DistanceMeter::SlotHandlergetDistanceSquared>(), "Qe::s64");
    SignaldistanceIndex = unsigned(desc.AddSignal("distance", "float"));
    SignaldistanceSquaredIndex = unsigned(desc.AddSignal("distanceSquared", "float"));
}

// The name is resolved once here; a later Setgeometry has no effect on m_Space until this runs
// again.
void DistanceMeter::InitializeGeometry() { m_Space = TSSpaceOrReport(this, m_Geometry); }

// The vector runs from the space's origin to the ball. The world matrix is read on each call, so a
// moving space is measured where it is now.
bool DistanceMeter::offset(s64 i, Qe::Vector3_float& d) {
    Physics::Ball* ball = PhysicsBallAt(GetEngine(), i);
    if (!ball || !m_Space) return false;
    d = ball->m_Position - m_Space->getWorldMatrix().getTranslation();
    return true;
}

void DistanceMeter::SlotHandlergetDistance(const s64& i) {
    Qe::Vector3_float d;
    if (offset(i, d)) EmitFloat(SignaldistanceIndex, d.length());
}

// Saves the square root when a caller only compares distances. An offset of (3, 4, 0) gives 25
// here and 5 from getDistance.
void DistanceMeter::SlotHandlergetDistanceSquared(const s64& i) {
    Qe::Vector3_float d;
    if (offset(i, d)) EmitFloat(SignaldistanceSquaredIndex, d.x * d.x + d.y * d.y + d.z * d.z);
}

unsigned BallInformer::SignalballSpeedIndex = TSTarget::kNotFound;

TSTargetDesc* BallInformer::GetDescStatic() {
    return TSDescribeClassOnce<BallInformer>(TSTarget::GetDescStatic(), "BallInformer");
}

void BallInformer::Describe(TSTargetDesc& desc) {
    desc.AddSlot("getSpeed", TSBindSlot<&BallInformer::SlotHandlergetSpeed>(), "Qe::s64");
    SignalballSpeedIndex = unsigned(desc.AddSignal("ballSpeed", "float"));
}

// The length of the velocity, so it is never negative and says nothing about direction;
// DirectionalSpeed gives a signed value.
void BallInformer::SlotHandlergetSpeed(const s64& i) {
    if (Physics::Ball* ball = PhysicsBallAt(GetEngine(), i)) EmitFloat(SignalballSpeedIndex, ball->m_Velocity.length());
}

unsigned DirectionalSpeed::SignalspeedIndex = TSTarget::kNotFound;

TSTargetDesc* DirectionalSpeed::GetDescStatic() {
    return TSDescribeClassOnce<DirectionalSpeed>(TSTarget::GetDescStatic(), "DirectionalSpeed");
}

void DirectionalSpeed::Describe(TSTargetDesc& desc) {
    static TSStringPVP geometry;
    geometry.SetDefaultValue("");
    desc.AddProperty("geometry", TSBindSetter<&DirectionalSpeed::Setgeometry>(),
                     TSBindGetter<&DirectionalSpeed::m_Geometry>(), &geometry, 2);
    desc.AddSlot("getSpeed", TSBindSlot<&DirectionalSpeed::SlotHandlergetSpeed>(), "Qe::s64");
    SignalspeedIndex = unsigned(desc.AddSignal("speed", "float"));
}

void DirectionalSpeed::PostInitialize() { m_Space = TSSpaceOrReport(this, m_Geometry); }

void DirectionalSpeed::SlotHandlergetSpeed(const s64& i) {
    Physics::Ball* ball = PhysicsBallAt(GetEngine(), i);
    if (!ball || !m_Space) return;
    // The axis is not normalised. A velocity of (2, 0, 0) gives 2 against the axis (1, 0, 0), 6
    // when the space is scaled by 3, and -2 when the axis points the other way. Motion across the
    // axis gives 0.
    EmitFloat(SignalspeedIndex, dot(ball->m_Velocity, m_Space->getWorldMatrix().getAxisX()));
}

// ---- DebugLastLaunched ---------------------------------------------------------------------

unsigned DebugLastLaunched::SignalballIndex = TSTarget::kNotFound;

namespace {
// Returns a reference to the static pointer itself so that CleanupGlobalMemory can null it. The
// map is made on first use, and again on the first use after a cleanup. The engine pointer serves
// only as a key and is not followed.
std::map<const TSEngine*, s32>*& LastLaunched() {
    static std::map<const TSEngine*, s32>* map = nullptr;
    if (!map) map = new std::map<const TSEngine*, s32>();
    return map;
}
} // namespace

TSTargetDesc* DebugLastLaunched::GetDescStatic() {
    return TSDescribeClassOnce<DebugLastLaunched>(TSTarget::GetDescStatic(), "DebugLastLaunched");
}

void DebugLastLaunched::Describe(TSTargetDesc& desc) {
    desc.AddSlot("get", TSBindSlot<&DebugLastLaunched::SlotHandlerget>(), "void");
    desc.AddSlot("setLast", TSBindSlot<&DebugLastLaunched::SlotHandlersetLast>(), "Qe::s64");
    SignalballIndex = unsigned(desc.AddSignal("ball", "Qe::s64"));
}

void DebugLastLaunched::CleanupGlobalMemory() {
    std::map<const TSEngine*, s32>*& map = LastLaunched();
    delete map;
    // Without this the next LastLaunched call would hand out the deleted map.
    map = nullptr;
}

// The entry is shared, so each further object initialised on the same engine sets the number back
// to 0.
void DebugLastLaunched::Initialize() { (*LastLaunched())[GetEngine()] = 0; }

// The index operator inserts a missing entry as 0, so a request after a cleanup still emits 0.
void DebugLastLaunched::SlotHandlerget(const s64&) { EmitInt(SignalballIndex, s64((*LastLaunched())[GetEngine()])); }

// The number is kept as 32 bits and not checked against the ball list, so a later get can report
// an index that has no ball.
void DebugLastLaunched::SlotHandlersetLast(const s64& value) { (*LastLaunched())[GetEngine()] = s32(value); }

namespace {
// Runs during static initialisation; the constant exists only to trigger it. The cleanup is
// registered before any type, so it is in place whatever Add returns. The chain stops at the first
// Add that returns false, and the types after it are then not added.
const bool registeredBallConstraints = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    TSGlobalMemoryHolderManager::Get().Register(&DebugLastLaunched::CleanupGlobalMemory);
    return types.Add(&TSPendulumBallConstraint::GetDescStatic) && types.Add(&AttachBallToSpline::GetDescStatic) &&
           types.Add(&BallCaptureInterface::GetDescStatic) && types.Add(&BallCollisionParameters::GetDescStatic) &&
           types.Add(&DistanceMeter::GetDescStatic) && types.Add(&BallInformer::GetDescStatic) &&
           types.Add(&DirectionalSpeed::GetDescStatic) && types.Add(&DebugLastLaunched::GetDescStatic);
}();
} // namespace
