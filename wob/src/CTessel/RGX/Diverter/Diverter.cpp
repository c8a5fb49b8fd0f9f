/*
 * Makes a diverter of the table model a physics body and lets game rules block or open its two
 * sides. TSDiverter owns the body: it keeps the settings, copies them over when the geometry is
 * initialized, and passes side changes on at once. DiverterInterface takes the slots, keeps its
 * own record of both sides and applies it through SetSide, so that Continue can restore it. While
 * processing is enabled, Process reports the body's contacts through ContactChoice.
 */
#include "CTessel/RGX/Diverter/Diverter.h"

#include "CTessel/RGX/Button/ContactChoice.h"
#include "CTessel/RGX/ElementSupport.h"
#include "table/Bodies.h"
#include "table/PlayTable.h"

#include <iterator>

// ---- TSDiverter ----------------------------------------------------------------------------

TSTargetDesc* TSDiverter::GetDescStatic() {
    return TSDescribeClassOnce<TSDiverter>(*TSResourceTarget::GetDescStatic(), "Diverter");
}

void TSDiverter::Describe(TSTargetDesc& desc) {
    desc.m_Flags = 0;
    TSResourceTarget::DeclareResource<TSDiverter>(desc);
    using D = TSDiverter;
    static TSBoolPVP state0;
    static TSBoolPVP state1;
    static TSGeometryPVPTable geometry;
    desc.AddProperty("State0", TSBindSetter<&D::SetState0>(), TSBindGetter<&D::m_State0>(), &state0, 2);
    desc.AddProperty("State1", TSBindSetter<&D::SetState1>(), TSBindGetter<&D::m_State1>(), &state1, 2);
    desc.AddProperty("geometry", TSBindSetter<&D::Setgeometry>(), TSBindGetter<&D::m_Geometry>(), &geometry, 2);
    // One row per float property: name, default, setter, getter. A new setting needs a row here
    // and, to have an effect, a copy in InitializeGeometry.
    const TSFloatProperty floats[] = {
        {"mass", 10.0f, TSBindSetter<&D::Setmass>(), TSBindGetter<&D::m_Mass>()},
        {"friction0", 0.0f, TSBindSetter<&D::Setfriction0>(), TSBindGetter<&D::m_Friction0>()},
        {"friction1", 3.0f, TSBindSetter<&D::Setfriction1>(), TSBindGetter<&D::m_Friction1>()},
        {"friction2", 0.1f, TSBindSetter<&D::Setfriction2>(), TSBindGetter<&D::m_Friction2>()},
        {"MomentOfInertiaInverse", 200000.0f, TSBindSetter<&D::SetMomentOfInertiaInverse>(),
         TSBindGetter<&D::m_MomentOfInertiaInverse>()},
        {"CenterOfMass", 0.005f, TSBindSetter<&D::SetCenterOfMass>(), TSBindGetter<&D::m_CenterOfMass>()},
        {"ContactRegistrationVelocity", 0.0f, TSBindSetter<&D::SetContactRegistrationVelocity>(),
         TSBindGetter<&D::m_ContactRegistrationVelocity>()},
    };
    // Sized from the table above, so each row has a provider of its own. Static, because the
    // description refers to them after this call.
    static TSFloatPVP providers[std::size(floats)];
    TSAddFloatProperties(desc, floats, providers, 2);
}

TSDiverter::~TSDiverter() { delete m_Body; }

void TSDiverter::InitializeGeometry() {
    DuplicateCheck(m_Geometry);
    // A repeated call replaces the old body instead of leaking it.
    delete m_Body;
    m_Body = new Diverter();
    // Without a physics table the body still exists and takes its settings, but it is not added
    // anywhere.
    if (PlayTable* table = TSPhysicsTableOf(this)) table->add(m_Geometry.view(), *m_Body);
    // The property is a thousand times the body's value: the default 10.0 becomes 0.01.
    m_Body->m_Mass = m_Mass / 1000.0f;
    m_Body->m_InverseMoment = m_MomentOfInertiaInverse;
    m_Body->m_CentreOfMassDistance = m_CenterOfMass;
    m_Body->m_Friction[0] = m_Friction0;
    m_Body->m_Friction[1] = m_Friction1;
    m_Body->m_Friction[2] = m_Friction2;
    m_Body->m_ContactRegistrationVelocity = m_ContactRegistrationVelocity;
    // Comes last, once the geometry and the settings above are in the body.
    m_Body->initialize();
}

void TSDiverter::DestroyGeometry() {
    delete m_Body;
    // Cleared because SetSide, PostLoad, Process and the destructor all go by this pointer.
    m_Body = nullptr;
}

// Brings the stored sides into the body, which InitializeGeometry does not do. Without a body the
// states simply stay stored.
bool TSDiverter::PostLoad() {
    if (m_Body) {
        m_Body->m_Side0Blocked = m_State0;
        m_Body->m_Side1Blocked = m_State1;
    }
    return false;
}

// Index 0 means side 0 and any other value side 1. The state is stored even without a body, so
// that PostLoad can apply it later.
void TSDiverter::SetSide(int side, bool blocked) {
    (side == 0 ? m_State0 : m_State1) = blocked;
    if (m_Body) (side == 0 ? m_Body->m_Side0Blocked : m_Body->m_Side1Blocked) = blocked;
}

// ---- DiverterInterface --------------------------------------------------------------------

unsigned DiverterInterface::SignalContact = 0;

TSTargetDesc* DiverterInterface::GetDescStatic() {
    return TSDescribeClassOnce<DiverterInterface>(*TSResourceInterface::GetDescStatic(), "DiverterInterface");
}

void DiverterInterface::Describe(TSTargetDesc& desc) {
    using I = DiverterInterface;
    static TSBoolPVP blocked0;
    static TSBoolPVP blocked1;
    static TSObjectPVPTSDiverter resource;
    desc.AddProperty("Blocked0", TSBindSetter<&I::SetBlocked0>(), TSBindGetter<&I::m_Blocked0>(), &blocked0, 2);
    desc.AddProperty("Blocked1", TSBindSetter<&I::SetBlocked1>(), TSBindGetter<&I::m_Blocked1>(), &blocked1, 2);
    desc.AddProperty("Resource", TSBindSetter<&I::SetResource>(), TSBindGetter<&I::m_Resource>(), &resource, 2);
    desc.AddSlot("side0_Open", TSBindSlot<&I::Onside0_Open>(), "void");
    desc.AddSlot("side0_Block", TSBindSlot<&I::Onside0_Block>(), "void");
    desc.AddSlot("side1_Open", TSBindSlot<&I::Onside1_Open>(), "void");
    desc.AddSlot("side1_Block", TSBindSlot<&I::Onside1_Block>(), "void");
    desc.AddSlot("setOn", TSBindSlot<&I::OnsetOn>(), "void");
    desc.AddSlot("setOff", TSBindSlot<&I::OnsetOff>(), "void");
    SignalContact = unsigned(desc.AddSignal("contact", "Physics::Contact"));
}

void DiverterInterface::side(int index, bool blocked) {
    // While the owner is not running the request is dropped entirely: the record is not changed
    // either, so a later Continue does not catch up on it.
    if (!m_Resource || !OwnerRuns()) return;
    m_Resource->SetSide(index, blocked);
    (index == 0 ? m_Blocked0 : m_Blocked1) = blocked;
}

// Opens both sides whether or not the owner runs, which is why it calls SetSide directly and not
// side(). The record is cleared even without a resource.
void DiverterInterface::Reset() {
    m_Blocked0 = false;
    m_Blocked1 = false;
    if (m_Resource) {
        m_Resource->SetSide(0, false);
        m_Resource->SetSide(1, false);
    }
    ResetProcess();
}

// Applies this interface's own record again. If it had blocked side 0 and another user of the same
// resource opened it meanwhile, side 0 is blocked again.
void DiverterInterface::Continue() {
    if (!m_Resource) return;
    m_Resource->SetSide(0, m_Blocked0);
    m_Resource->SetSide(1, m_Blocked1);
}

// Without a resource the request is ignored, so processing is not switched on with nothing to
// read.
void DiverterInterface::EnableProcess() {
    if (m_Resource) TSResourceInterface::EnableProcess();
}

void DiverterInterface::Process(float) {
    // The body can be missing even with a resource, for instance after DestroyGeometry, so both
    // are tested on each call.
    const Diverter* body = m_Resource ? m_Resource->GetBody() : nullptr;
    if (body && body->m_Contacts.count > 0) ContactChoice::EmitChosen(this, SignalContact, *body);
}

namespace {
// Adds both types during static initialization, the interface only if adding the resource type
// returned true.
const bool registeredDiverter = TSTypeInitializer::Get().Add(&TSDiverter::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&DiverterInterface::GetDescStatic);
}
