/*
 * Places and shows table geometry on request from the logic. InitializeGeometry turns names into
 * pointers, and a name that is not found leaves a null that later calls step over. After that,
 * Move and Visible are the two routes by which slots, Reset, PostLoad and Continue change the
 * model, and both record the new state in the saved properties. The interface classes hold a
 * resource pointer, pass slot calls on while their owner runs, and remember the resource's state
 * between Pause and Continue.
 */
#include "CTessel/RGX/ObjectMover.h"

#include "CTessel/RGX/ElementSupport.h"
#include "CTessel/RGX/TSTable.h"
#include "qe/Space.h"
#include "table/PlayTable.h"

namespace {

// The transformable of that name; a name the model lacks is reported once
// and gives none.
Qe::Fp::Transformable* transformableOf(const TSTarget* object, const TSStr& name) {
    // An object without a table or without a physics model gets null with no report; only a failed
    // name search is reported.
    TSTable* table = TSTableOf(object);
    if (!table || !table->m_PhysicsTable) return nullptr;
    Qe::Fp::Transformable* found = table->m_PhysicsTable->findTransformable(name.view());
    if (!found) table->ReportMissingSpace(object, name.view());
    return found;
}

// Accepts null, so an object whose lookup failed can still be moved or switched and keeps its
// recorded state.
void show(Qe::Fp::Space* space, bool shown) {
    if (space) space->setVisible(shown);
}

} // namespace

// ---- ObjectMoverBase -------------------------------------------------------------------------

TSTargetDesc* ObjectMoverBase::GetDescStatic() {
    return TSDescribeClassOnce<ObjectMoverBase>(TSTarget::GetDescStatic(), "ObjectMoverBase");
}

void ObjectMoverBase::Describe(TSTargetDesc& desc) {
    using B = ObjectMoverBase;
    // The descriptors are handed over by address, so they are static and outlive this call.
    static TSIntPVP pos;
    static TSGeometryPVPTable geometry;
    static TSInt64PVP defaultPosition;
    // kUnset keeps "no default given" distinct from an explicit 0, which InitializeGeometry tests
    // for.
    defaultPosition.SetDefaultValue(kUnset);
    static TSBoolPVP skipHotseat;
    static TSBoolPVP moveLocaly;
    moveLocaly.SetDefaultValue(true);
    desc.AddProperty("Pos", TSBindSetter<&B::SetPos>(), TSBindGetter<&B::m_Pos>(), &pos, 3);
    desc.AddProperty("geometry", TSBindSetter<&B::Setgeometry>(), TSBindGetter<&B::m_Geometry>(), &geometry, 0);
    desc.AddProperty("default", TSBindSetter<&B::Setdefault>(), TSBindGetter<&B::m_Default>(), &defaultPosition, 0);
    desc.AddProperty("skipHotseat", TSBindSetter<&B::SetskipHotseat>(), TSBindGetter<&B::m_SkipHotseat>(),
                     &skipHotseat, 0);
    desc.AddProperty("moveLocaly", TSBindSetter<&B::SetmoveLocaly>(), TSBindGetter<&B::m_MoveLocaly>(), &moveLocaly,
                     0);
}

// ---- ObjectMover -------------------------------------------------------------------------------

TSTargetDesc* ObjectMover::GetDescStatic() {
    return TSDescribeClassOnce<ObjectMover>(*ObjectMoverBase::GetDescStatic(), "ObjectMover");
}

void ObjectMover::Describe(TSTargetDesc& desc) {
    TSResourceTarget::DeclareResource<ObjectMover>(desc);
    static TSGeometryPVPTable position;
    static TSBoolPVP visible;
    visible.SetDefaultValue(true);
    // The run's bound is the array length. The indexed setters and getters do no range check, so
    // the two must stay equal.
    desc.AddPropertyRun("position_", 0, kMaxPositions, TSBindSetter<&ObjectMover::Setposition>(),
                        TSBindGetter<&ObjectMover::Getposition>(), &position, 0);
    desc.AddPropertyRun("visible_", 0, kMaxPositions, TSBindSetter<&ObjectMover::Setvisible>(),
                        TSBindGetter<&ObjectMover::Getvisible>(), &visible, 0);
}

void ObjectMover::InitializeGeometry() {
    // Logic up to version 6 gets an explicit 0 here. Later logic keeps kUnset, which Reset also
    // turns into position 0.
    if (m_Default == kUnset && GetEngine() && GetEngine()->GetLogicVersion() <= 6) m_Default = 0;
    m_Moved = transformableOf(this, m_Geometry);
    // The registry refuses a count above the 32 places.
    const int count = GetInstanceCount() < kMaxPositions ? int(GetInstanceCount()) : kMaxPositions;
    // An unnamed position becomes a null place without a report, and still takes up its index so
    // that the later places keep their numbers.
    for (int i = 0; i < count; ++i)
        m_Places[i] = m_Position[i].GetLength() == 0 ? nullptr : transformableOf(this, m_Position[i]);
    // Until this is set the count is 0 and Move ignores every index.
    m_PositionCount = count;
}

void ObjectMover::Move(int index) {
    if (index < 0 || index >= m_PositionCount) return;
    // With a null place, m_Pos and the matrix stay as they were, and only the visibility at the
    // end of the method is applied.
    if (Qe::Fp::Transformable* place = m_Places[index]) {
        m_Pos = index;
        if (m_Moved && m_MoveLocaly) {
            // The place's matrix is calculated before its local matrix is read. The copy is
            // written straight through a reference, so transformChanged has to announce it
            // afterwards.
            place->calculateMatrix();
            m_Moved->localMatrix() = place->localMatrix();
            m_Moved->transformChanged();
        } else if (m_Moved) {
            // Copying the world matrix puts the object exactly where the place is even if their
            // parents differ; the local copy above is relative to the moved object's own parent.
            m_Moved->setWorldMatrix(place->getWorldMatrix());
        }
    }
    show(m_Moved, m_Visible[index]);
}

// Only the low 32 bits count. The unset default INT64_MIN has them all zero and so means position
// 0, while -1 stays -1 and is ignored by Move.
void ObjectMover::Reset() { Move(s32(u32(u64(m_Default)))); }

// Loading restores just the index, so Move is needed to bring the matrix and visibility in line
// with it. InitializeGeometry must have run first, or the index is out of range.
bool ObjectMover::PostLoad() {
    Move(m_Pos);
    return false;
}

// ---- ObjectMoverInterface ---------------------------------------------------------------------

TSTargetDesc* ObjectMoverInterface::GetDescStatic() {
    return TSDescribeClassOnce<ObjectMoverInterface>(*TSResourceInterface::GetDescStatic(), "ObjectMoverInterface");
}

void ObjectMoverInterface::Describe(TSTargetDesc& desc) {
    desc.SetMultiSizes({2, 4, 8, 16, 32});
    static TSObjectPVPObjectMoverBase resource;
    desc.AddProperty("Resource", TSBindSetter<&ObjectMoverInterface::SetResource>(),
                     TSBindGetter<&ObjectMoverInterface::m_Resource>(), &resource, 0);
    desc.AddSlot("move", TSBindSlot<&ObjectMoverInterface::Onmove>(), "Qe::s64");
}

// The index is cut to its low 32 bits, as in ObjectMover::Reset: 4294967297 becomes 1.
void ObjectMoverInterface::Onmove(const s64& index) {
    if (m_Resource && OwnerRuns()) m_Resource->Move(s32(u32(u64(index))));
}

// Forgetting the paused position keeps a later Continue from moving the object to a place recorded
// before the reset.
void ObjectMoverInterface::Reset() {
    m_PausedPos = -1;
    ResetProcess();
}

void ObjectMoverInterface::Pause(bool) {
    if (m_Resource) m_PausedPos = m_Resource->m_Pos;
}

// A continue without a pause has no place to go back to (-1 is ignored).
void ObjectMoverInterface::Continue() {
    if (m_Resource) m_Resource->Move(m_PausedPos);
    m_PausedPos = -1;
}

// ---- ObjectShower ------------------------------------------------------------------------------

TSTargetDesc* ObjectShower::GetDescStatic() {
    return TSDescribeClassOnce<ObjectShower>(*TSResourceTarget::GetDescStatic(), "ObjectShower");
}

void ObjectShower::Describe(TSTargetDesc& desc) {
    desc.m_Flags = 0;
    TSResourceTarget::DeclareResource<ObjectShower>(desc);
    using S = ObjectShower;
    // The two trailing numbers bound the logic versions that carry a property: Visible belongs to
    // versions 0 to 12, and State takes over from 13.
    static TSInt64PVP state;
    state.SetDefaultValue(ObjectMoverBase::kUnset);
    static TSBoolPVP visible;
    visible.SetDefaultValue(true);
    static TSGeometryPVPTable geometry;
    static TSBoolPVP defaultVisible;
    defaultVisible.SetDefaultValue(true);
    static TSBoolPVP skipHotseat;
    desc.AddProperty("State", TSBindSetter<&S::SetState>(), TSBindGetter<&S::m_State>(), &state, 3, 13);
    desc.AddProperty("Visible", TSBindSetter<&S::SetVisible>(), TSBindGetter<&S::m_Visible>(), &visible, 2, 0, 12);
    desc.AddProperty("geometry", TSBindSetter<&S::Setgeometry>(), TSBindGetter<&S::m_Geometry>(), &geometry, 0);
    desc.AddProperty("defaultVisible", TSBindSetter<&S::SetdefaultVisible>(), TSBindGetter<&S::m_DefaultVisible>(),
                     &defaultVisible, 0);
    desc.AddProperty("skipHotseat", TSBindSetter<&S::SetskipHotseat>(), TSBindGetter<&S::m_SkipHotseat>(),
                     &skipHotseat, 0);
}

void ObjectShower::InitializeGeometry() {
    TSTable* table = TSTableOf(this);
    // Without a table m_Space stays null; Visible then still records the state but shows nothing.
    if (!table) return;
    m_Space = table->GetSpaceByName(m_Geometry.view());
    if (!m_Space) table->ReportMissingSpace(this, m_Geometry.view());
}

// Writes both forms of the state together, because PostLoad reads m_State while the interface's
// Pause reads m_Visible.
void ObjectShower::Visible(bool shown) {
    m_State = shown ? 1 : 0;
    m_Visible = shown;
    show(m_Space, shown);
}

bool ObjectShower::PostLoad() {
    Visible(m_State == 1);
    return false;
}

// ---- ObjectShowerInterface --------------------------------------------------------------------

TSTargetDesc* ObjectShowerInterface::GetDescStatic() {
    // The registered name ends in "Interdace", unlike the class name; the header gives the same
    // spelling for the logic type.
    return TSDescribeClassOnce<ObjectShowerInterface>(*TSResourceInterface::GetDescStatic(), "ObjectShowerInterdace");
}

void ObjectShowerInterface::Describe(TSTargetDesc& desc) {
    using I = ObjectShowerInterface;
    static TSObjectPVPObjectShower resource;
    desc.AddProperty("Resource", TSBindSetter<&I::SetResource>(), TSBindGetter<&I::m_Resource>(), &resource, 2);
    desc.AddSlot("show", TSBindSlot<&I::Onshow>(), "void");
    desc.AddSlot("hide", TSBindSlot<&I::Onhide>(), "void");
    desc.AddSlot("visible", TSBindSlot<&I::Onvisible>(), "bool");
}

void ObjectShowerInterface::Onshow(const s64&) {
    if (runs()) m_Resource->Visible(true);
}

void ObjectShowerInterface::Onhide(const s64&) {
    if (runs()) m_Resource->Visible(false);
}

// Like show and hide, this is dropped when no resource is set or the owner is not running.
void ObjectShowerInterface::Onvisible(const bool& shown) {
    if (runs()) m_Resource->Visible(shown);
}

void ObjectShowerInterface::Reset() {
    m_PausedVisible = -1;
    ResetProcess();
}

// Records 0 or 1 and leaves the space as it is; -1 stands for no pause recorded.
void ObjectShowerInterface::Pause(bool) {
    if (m_Resource) m_PausedVisible = m_Resource->m_Visible ? 1 : 0;
}

void ObjectShowerInterface::Continue() {
    // Only a recorded 0 hides the space; 1 and -1 both show it.
    if (m_Resource) m_Resource->Visible(m_PausedVisible != 0);
    m_PausedVisible = -1;
}

namespace {
// Initialising this constant registers the types. The && chain stops at the first Add that returns
// false, leaving the types after it unregistered.
const bool registeredObjectMover = TSTypeInitializer::Get().Add(&ObjectMoverBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ObjectMover::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ObjectMoverInterface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ObjectShower::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ObjectShowerInterface::GetDescStatic);
}
