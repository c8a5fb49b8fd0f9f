/*
 * Turns the ball masks of a physics sensor into signals, listener calls and the Bag.
 * InitializeGeometry of a subclass creates the physics sensor and DestroyGeometry deletes it.
 * While processing is on, Process reads the entered and left masks and passes them to
 * HandleEntered and HandleLeft, which update the Bag, emit, and then call the listeners. Unless
 * processing is configured on, AddListener and RemoveListener switch it with the first and last
 * listener, which also refills or clears the Bag. The end of the code registers the sensor
 * family's types and the ramp.
 */
#include "CTessel/RGX/Sensor/TSSensor.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/Sensor/SensorInterface.h"
#include "CTessel/RGX/Ramp/Ramp.h"
#include "CTessel/RGX/ElementBody.h"
#include "CTessel/RGX/TSTable.h"
#include "physics/Sensor.h"

TSObjectPVPTSSensorInterface::TSObjectPVPTSSensorInterface()
    : TSObjectPVP<TSSensorInterfaceBase*>("TSSensorInterfaceBase") {}

TSTargetDesc* TSSensorInterfaceBase::GetDescStatic() {
    return TSDescribeClassOnce<TSSensorInterfaceBase>(*TSResourceInterfaceRo::GetDescStatic(),
                                                      "TSSensorInterfaceBase");
}

// ---- sensor ----------------------------------------------------------------------------------

unsigned TSSensor::Signalentered = 0;
unsigned TSSensor::SignalenteredList = 0;
unsigned TSSensor::Signalleaved = 0;
unsigned TSSensor::SignalnothingInside = 0;
unsigned TSSensor::SignalleavedList = 0;
unsigned TSSensor::Signalinside = 0;
unsigned TSSensor::SignalinsideList = 0;
unsigned TSSensor::Signalempty = 0;
unsigned TSSensor::Signaldebug_unhandled = 0;

namespace {
// The object must really be a C. Going through C matters because TSResource is a second base of
// the sensor and may sit at another address than its TSTarget part; a void pointer cannot be
// adjusted later.
template <class C>
void* castToResource(TSTarget* object) {
    return object ? static_cast<TSResource*>(static_cast<C*>(object)) : nullptr;
}
} // namespace

// A mask of 40 (bits 3 and 5) gives 3. The loop stops at 31, so an empty mask also gives 31, which
// is why callers test for 0 first.
int LowestBall(u32 mask) {
    int bit = 0;
    while (bit < 31 && !(mask & (1u << bit))) ++bit;
    return bit;
}

// The mask is a copy, so handlers that change the sensor during the loop do not change which balls
// are sent.
void EmitBalls(TSTarget* emitter, unsigned signal, u32 mask) {
    for (int bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit)) emitter->EmitInt(signal, bit);
}

TSTargetDesc* TSSensor::GetDescStatic() {
    return TSDescribeClassOnce<TSSensor>(TSTarget::GetDescStatic(), "Sensor");
}

void TSSensor::Describe(TSTargetDesc& desc) {
    static TSBoolPVP original, enabled;
    static TSIntPVP bag;
    static TSSensorInterfaceArrayPVP listeners;
    using S = TSSensor;
    desc.AddProperty("originalProcessEnabled", TSBindSetter<&S::SetOriginalProcessEnabled>(),
                     TSBindGetter<&S::m_OriginalProcessEnabled>(), &original, 3);
    desc.AddProperty("processEnabled", TSBindSetter<&S::SetProcessEnabled>(), TSBindGetter<&S::m_ProcessEnabled>(),
                     &enabled, 2);
    desc.AddSlot("enableProcess", TSBindSlot<&S::SlotEnableProcess>(), "void");
    desc.AddSlot("disableProcess", TSBindSlot<&S::SlotDisableProcess>(), "void");
    desc.SetInterface(Interface<TSResource>::StaticGetInterfaceID(), &castToResource<TSSensor>, "TSResource");
    desc.AddProperty("Bag", TSBindSetter<&S::SetBag>(), TSBindGetter<&S::m_Bag>(), &bag, 3);
    desc.AddProperty("Listeners", TSBindSetter<&S::SetListeners>(), TSBindGetter<&S::m_Listeners>(), &listeners, 3);
    desc.AddSlot("getInside", TSBindSlot<&S::SlotGetInside>(), "void");
    desc.AddSlot("getInsideList", TSBindSlot<&S::SlotGetInsideList>(), "void");
    desc.AddSlot("getInsideListFirst", TSBindSlot<&S::SlotGetInsideListFirst>(), "void");
    desc.AddSlot("getSafeInsideListFirst", TSBindSlot<&S::SlotGetSafeInsideListFirst>(), "void");
    Signalentered = unsigned(desc.AddSignal("entered", "void"));
    SignalenteredList = unsigned(desc.AddSignal("enteredList", "Qe::s64"));
    Signalleaved = unsigned(desc.AddSignal("leaved", "void"));
    SignalnothingInside = unsigned(desc.AddSignal("nothingInside", "void"));
    SignalleavedList = unsigned(desc.AddSignal("leavedList", "Qe::s64"));
    Signalinside = unsigned(desc.AddSignal("inside", "void"));
    SignalinsideList = unsigned(desc.AddSignal("insideList", "Qe::s64"));
    Signalempty = unsigned(desc.AddSignal("empty", "void"));
    Signaldebug_unhandled = unsigned(desc.AddSignal("debug_unhandled", "void"));
}

// Deleting null is harmless, so a sensor without geometry needs no check.
TSSensor::~TSSensor() { delete m_PhysicsSensor; }

void TSSensor::DestroyGeometry() {
    delete m_PhysicsSensor;
    // Without this the destructor would delete the sensor a second time, and Inside, Entered and
    // Left would read freed memory instead of returning 0.
    m_PhysicsSensor = nullptr;
}

u32 TSSensor::Inside() const { return m_PhysicsSensor ? m_PhysicsSensor->inside() : 0u; }
u32 TSSensor::Entered() const { return m_PhysicsSensor ? m_PhysicsSensor->entered() : 0u; }
u32 TSSensor::Left() const { return m_PhysicsSensor ? m_PhysicsSensor->leaved() : 0u; }

// The Bag is recognised by its getter function rather than by its name, so its entry in Describe
// must go on using that same getter. Without an engine it counts as saved.
bool TSSensor::IsPropertySerializable(const TSPropertyDesc& desc) {
    if (!desc.IsSaved()) return false;
    // Hot-seat snapshots hold no Bag: after any load it is set again from
    // the balls inside.
    if (desc.getter.fn == TSBindGetter<&TSSensor::m_Bag>().fn) return !(m_Engine && m_Engine->IsHotseatSaveMode());
    return true;
}

void TSSensor::Reset() {
    // The listeners are dropped without being told. A TSSensorInterface whose State is still on
    // ignores a further "set" to on, and registers again only after its State has gone off.
    m_Listeners.removeAll();
    m_Bag = 0;
    ResetProcess();
}

void TSSensor::EnableProcess() {
    // Balls that came in while processing was off were not handled, so the Bag starts from the
    // physics mask and not from 0.
    m_Bag = s32(Inside());
    EnableProcessInternal();
}

void TSSensor::DisableProcess() {
    m_Bag = 0;
    DisableProcessInternal();
}

void TSSensor::Process(float) {
    const u32 entered = Entered();
    // Entries must come first: a ball 2 that goes in and out within one step sets bit 4 in the Bag
    // and then clears it. The other way round the bit would stay.
    if (entered) HandleEntered(int(entered));
    const u32 left = Left();
    if (left) HandleLeft(int(left));
}

void TSSensor::CallSignal(unsigned signal, int mask) { EmitBalls(this, signal, u32(mask)); }

void TSSensor::callListeners(int mask, bool entered) {
    // A listener that registers or leaves during the pass does not change it.
    m_ListenerSnapshot.removeAll();
    for (int i = 0; i < m_Listeners.count; ++i) m_ListenerSnapshot.add(m_Listeners[i]);
    // Calls go out in order of registration. A listener removed by an earlier one in the same pass
    // still gets its call, so it has to stay alive until the pass ends.
    for (int i = 0; i < m_ListenerSnapshot.count; ++i) {
        TSSensorInterfaceBase* listener = m_ListenerSnapshot[i];
        if (!listener) continue;
        if (entered)
            listener->EnteredCB(this, mask);
        else
            listener->LeftCB(this, mask);
    }
}

void TSSensor::HandleEntered(int mask) {
    // The Bag is updated before anything is emitted, so a handler that asks for a ball already
    // finds the new ones.
    m_Bag |= mask;
    EmitVoid(Signalentered);
    CallSignal(SignalenteredList, mask);
    callListeners(mask, true);
}

void TSSensor::HandleLeft(int mask) {
    // A Bag of 7 with ball 1 leaving (mask 2) becomes 5. A ball already taken out by a "safe"
    // query is simply not there, which does no harm.
    m_Bag &= ~mask;
    EmitVoid(Signalleaved);
    // Judged by the physics sensor and not by the Bag, which may be empty while balls are still
    // inside.
    if (Inside() == 0) EmitVoid(Signalempty);
    CallSignal(SignalleavedList, mask);
    callListeners(mask, false);
}

bool TSSensor::AddListener(TSSensorInterfaceBase* listener) {
    for (int i = 0; i < m_Listeners.count; ++i)
        if (m_Listeners[i] == listener) return false;
    m_Listeners.add(listener);
    // Tied to the step from none to one: EnableProcess refills the Bag, and doing that for later
    // listeners would bring back balls already taken out of it.
    if (m_Listeners.count == 1 && !m_OriginalProcessEnabled) EnableProcess();
    return true;
}

void TSSensor::RemoveListener(TSSensorInterfaceBase* listener) {
    for (int i = 0; i < m_Listeners.count; ++i)
        if (m_Listeners[i] == listener) {
            // Shifts the rest down to keep the call order. One match is enough, since AddListener
            // lets no listener in twice.
            for (int j = i + 1; j < m_Listeners.count; ++j) m_Listeners[j - 1] = m_Listeners[j];
            m_Listeners.count--;
            break;
        }
    // Also reached when the listener was not found, so removing a stranger from an empty list
    // switches processing off and clears the Bag.
    if (m_Listeners.count == 0 && !m_OriginalProcessEnabled) DisableProcess();
}

void TSSensor::OngetInside() {
    EmitVoid(Inside() ? Signalinside : SignalnothingInside);
}

void TSSensor::OngetInsideList() {
    const u32 inside = Inside();
    if (inside)
        CallSignal(SignalinsideList, int(inside));
    else
        EmitVoid(SignalnothingInside);
}

// Reads the live mask and leaves the Bag alone, so repeated calls name the same ball for as long
// as it stays inside.
void TSSensor::OngetInsideListFirst() {
    const u32 inside = Inside();
    if (inside)
        EmitInt(SignalinsideList, LowestBall(inside));
    else
        EmitVoid(SignalnothingInside);
}

// Consumes the Bag: from 9 it sends ball 0 and leaves 8, then sends ball 3, then "nothingInside".
// The Bag is written before the signal, so a nested call moves on to the next ball. A ball handed
// out comes back when it enters again or when EnableProcess refills the Bag.
void TSSensor::OngetSafeInsideListFirst() {
    if (m_Bag == 0) {
        EmitVoid(SignalnothingInside);
        return;
    }
    const int bit = LowestBall(u32(m_Bag));
    m_Bag = s32(u32(m_Bag) & ~(1u << bit));
    EmitInt(SignalinsideList, bit);
}

// ---- poly sensor -----------------------------------------------------------------------------

TSTargetDesc* PolySensor::GetDescStatic() {
    return TSDescribeClassOnce<PolySensor>(*TSSensor::GetDescStatic(), "PolySensor");
}

void PolySensor::Describe(TSTargetDesc& desc) {
    static TSGeometryPVPTable geometry;
    desc.AddProperty("Geometry", TSBindSetter<&PolySensor::SetGeometry>(), TSBindGetter<&PolySensor::m_Geometry>(),
                     &geometry, 0);
}

void PolySensor::InitializeGeometry() {
    DuplicateCheck(m_Geometry);
    // The result may be null, and the mask readers then return 0. The assignment does not free an
    // earlier sensor, so DestroyGeometry has to come before a second call.
    m_PhysicsSensor = BindElementBody(*this, m_Geometry, new Physics::Sensor());
}

// ---- wire sensor -----------------------------------------------------------------------------

TSTargetDesc* TSWireSensor::GetDescStatic() {
    return TSDescribeClassOnce<TSWireSensor>(*TSSensor::GetDescStatic(), "WireSensor");
}

void TSWireSensor::Describe(TSTargetDesc& desc) {
    static TSBoolPVP rgx2;
    static TSGeometryPVPTable geometry;
    static TSFloatPVP points[9];
    static const char* const names[9] = {"p0_X", "p0_Y", "p0_Z", "p1_X", "p1_Y", "p1_Z", "p2_X", "p2_Y", "p2_Z"};
    rgx2.SetDefaultValue(true);
    desc.AddProperty("rgx2_mode", TSBindSetter<&TSWireSensor::Setrgx2_mode>(), TSBindGetter<&TSWireSensor::m_Rgx2Mode>(),
                     &rgx2, 2);
    desc.AddProperty("Geometry", TSBindSetter<&TSWireSensor::SetGeometry>(),
                     TSBindGetter<&TSWireSensor::m_Geometry>(), &geometry, 2);
    // The names, kDefaultPoints and m_Points share one order, three values per point: index 4 is
    // p1_Y, with a default of -0.01866. The index is bound into the accessors, so one setter and
    // one getter serve all nine properties.
    for (u16 i = 0; i < 9; ++i) {
        points[i].SetDefaultValue(kDefaultPoints[i]);
        desc.AddProperty(TSStr(names[i]), -1, TSStr(names[i]), TSBindSetter<&TSWireSensor::SetPoint>(i),
                         TSBindGetter<&TSWireSensor::GetPoint>(i), &points[i], 2);
    }
}

void TSWireSensor::InitializeGeometry() {
    Physics::WireSensor* wire = new Physics::WireSensor();
    wire->m_SwingSteps = Physics::WireSensor::kDefaultSwingSteps;
    // Loose detection is the starting value; rgx2_mode, on by default, turns it off again below.
    wire->m_LooseDetection = true;
    DuplicateCheck(m_Geometry);
    wire->m_P0 = Qe::Point3_float(m_Points[0], m_Points[1], m_Points[2]);
    wire->m_P1 = Qe::Point3_float(m_Points[3], m_Points[4], m_Points[5]);
    wire->m_P2 = Qe::Point3_float(m_Points[6], m_Points[7], m_Points[8]);
    if (m_Rgx2Mode) wire->m_LooseDetection = false;
    // The wire is handed over last, once its points and detection mode are set.
    m_PhysicsSensor = BindElementBody(*this, m_Geometry, wire);
}

namespace {
// "Sensor", the sensor interfaces and selectors, then "PolySensor" and
// "WireSensor"; the ramp after them.
const bool registeredTSSensor = TSTypeInitializer::Get().Add(&TSSensor::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&Bits2Balls::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TSSensorInterfaceBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TSSensorInterface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&BallSelector::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&PolySensor::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TSWireSensor::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&Ramp::GetDescStatic);
}
