/*
 * Drives the lamps of a pinball table: effects, sets of lamps, and the objects that switch them
 * from table logic. A request such as activate or setLevel switches a SimpleLightController active
 * and then hands it an effect through LampFx::Apply. Controllers are made for a lamp or a lamp set
 * at a priority, and the table's AllLightController owns and deletes them. It also keeps one more
 * controller that holds the registered lamps as a background. Lamps have to exist before a
 * controller is built over them, because it takes its lamps when it is made.
 */
#include "CTessel/RGX/RGXLight.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/TSTable.h"
#include "qe/Space.h"
#include "table/Lights.h"
#include "table/PlayTable.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// One warning naming the object: what it lacks and what it does instead.
void report(const TSTarget* object, const Qe::PureString& text) {
    log_ts.write(Qe::WARNING, "%n %n: %n", object->GetTypeName().view(), object->GetName().view(), text);
}

// A null object gives null and lampsOf passes that on, so callers test one pointer instead of the
// whole chain.
TSTable* tableOf(const TSTarget* object) { return object ? TSTable::Of(object->GetEngine()) : nullptr; }

AllLightController* lampsOf(const TSTarget* object) {
    TSTable* table = tableOf(object);
    return table ? &table->m_LightController : nullptr;
}

} // namespace

// The lamps are marked dirty before the flag changes, and only on a real change. A null controller
// is accepted, which Onoff and LampHandler rely on for lamps that got none. Asking for the state
// it already has does nothing, so a caller that needs a fresh start must switch off first, as
// InitAllCtrl2 does.
void SetLightControllerActive(SimpleLightController* controller, bool active) {
    if (!controller || controller->m_Active == active) return;
    controller->setLightsDirty();
    controller->m_Active = active;
}

namespace {

// A controller just made for some lamps starts at its priority, switched
// off, in the table's list.
void StartNewController(AllLightController& lamps, SimpleLightController* controller, s32 priority) {
    // The priority follows the same rule as the active flag: lamps dirty first, then the new
    // value, and nothing when it is unchanged.
    if (controller->m_Priority != priority) {
        controller->setLightsDirty();
        controller->m_Priority = priority;
    }
    // Both callers have added their lamps by now; initialize has to come after that so it covers
    // them.
    controller->initialize();
    SetLightControllerActive(controller, false);
    // From here on the table's list owns the controller and deletes it in its destructor.
    lamps.AddController(controller);
}

} // namespace

// ---- lamp effects ---------------------------------------------------------------------------

TSTargetDesc* LampFx::GetDescStatic() { return TSDescribeClassOnce<LampFx>(TSTarget::GetDescStatic(), "LampFx"); }

// The value descriptors are static because AddProperty is given their addresses, which have to
// stay valid after this function returns. The same holds for the other Describe functions below.
void LampFx::Describe(TSTargetDesc& desc) {
    static TSFloatPVP onTime;
    static TSFloatPVP offTime;
    static TSInt64PVP count;
    static TSBoolPVP isOnAtBegin;
    onTime.SetDefaultValue(0.1f);
    offTime.SetDefaultValue(0.1f);
    count.SetDefaultValue(1);
    isOnAtBegin.SetDefaultValue(true);
    desc.AddProperty("onTime", TSBindSetter<&LampFx::SetonTime>(), TSBindGetter<&LampFx::m_OnTime>(), &onTime, 0);
    desc.AddProperty("offTime", TSBindSetter<&LampFx::SetoffTime>(), TSBindGetter<&LampFx::m_OffTime>(), &offTime, 0);
    desc.AddProperty("count", TSBindSetter<&LampFx::Setcount>(), TSBindGetter<&LampFx::m_Count>(), &count, 0);
    desc.AddProperty("isOnAtBegin", TSBindSetter<&LampFx::SetisOnAtBegin>(), TSBindGetter<&LampFx::m_IsOnAtBegin>(),
                     &isOnAtBegin, 0);
}

// Evaluating the argument builds the LampFx description first, so a derived type can be asked for
// before its base has been described.
TSTargetDesc* Flash::GetDescStatic() { return TSDescribeClassOnce<Flash>(*LampFx::GetDescStatic(), "Flash"); }

void Flash::Describe(TSTargetDesc& desc) {
    static TSInt64PVP idx;
    static TSFloatPVP wait;
    idx.SetDefaultValue(0);
    wait.SetDefaultValue(0.0f);
    desc.AddProperty("idx", TSBindSetter<&Flash::Setidx>(), TSBindGetter<&Flash::m_Idx>(), &idx, 0);
    desc.AddProperty("wait", TSBindSetter<&Flash::Setwait>(), TSBindGetter<&Flash::m_Wait>(), &wait, 0);
}

// A flash works on a single row of the controller, so Apply, IsFinished and TurnOn check the row
// here first. With 4 rows, idx 0 to 3 pass; 4, -1 and a null controller do not, and the effect
// then does nothing.
bool Flash::hasRow(SimpleLightController* controller) const {
    return controller && s32(m_Idx) >= 0 && s32(m_Idx) < controller->rowCount();
}

void Flash::Apply(SimpleLightController* controller, bool keep) {
    if (!hasRow(controller)) return;
    controller->setFlashing(s32(m_Idx), m_OnTime, m_OffTime, Count(), m_IsOnAtBegin, m_Wait, keep);
}

// A row that does not exist counts as finished; otherwise a controller whose flash names no row
// would look busy for ever to PreSave.
bool Flash::IsFinished(SimpleLightController* controller) {
    return !hasRow(controller) || controller->isFinished(s32(m_Idx));
}

// Shows the end state without playing the effect; TSLightControllerBase::TurnOn uses it when a
// finished effect is loaded from a save.
void Flash::TurnOn(SimpleLightController* controller) {
    if (hasRow(controller)) controller->setActive(s32(m_Idx));
}

// Unlike Flash, a running light covers the whole controller, so the test and TurnOn below address
// all rows at once.
bool RunningLightBase::IsFinished(SimpleLightController* controller) {
    return !controller || controller->isFinished();
}

void RunningLightBase::TurnOn(SimpleLightController* controller) {
    if (controller) controller->setActive();
}

TSTargetDesc* RunningLight_idx::GetDescStatic() {
    return TSDescribeClassOnce<RunningLight_idx>(*LampFx::GetDescStatic(), "RunningLight_idx");
}

void RunningLight_idx::Describe(TSTargetDesc& desc) {
    static TSFloatPVP delta;
    delta.SetDefaultValue(0.0f);
    desc.AddProperty("delta", TSBindSetter<&RunningLight_idx::Setdelta>(), TSBindGetter<&RunningLight_idx::m_Delta>(),
                     &delta, 0);
}

void RunningLight_idx::Apply(SimpleLightController* controller, bool keep) {
    if (controller) controller->setRunningLight_idx(m_OnTime, m_OffTime, Count(), m_IsOnAtBegin, m_Delta, keep);
}

TSTargetDesc* RunningLight_radial::GetDescStatic() {
    return TSDescribeClassOnce<RunningLight_radial>(*LampFx::GetDescStatic(), "RunningLight_radial");
}

void RunningLight_radial::Describe(TSTargetDesc& desc) {
    static TSGeometryPVPTable center;
    static TSFloatPVP speed;
    speed.SetDefaultValue(0.0f);
    desc.AddProperty("center", TSBindSetter<&RunningLight_radial::Setcenter>(),
                     TSBindGetter<&RunningLight_radial::m_Center>(), &center, 0);
    desc.AddProperty("speed", TSBindSetter<&RunningLight_radial::Setspeed>(),
                     TSBindGetter<&RunningLight_radial::m_Speed>(), &speed, 0);
}

// Turns the center name into a world position once. Apply then uses the stored point, so moving
// the space afterwards does not move the start of the wave.
void RunningLight_radial::PostInitialize() {
    TSTable* table = tableOf(this);
    Qe::Fp::Space* space = table ? table->FindSpaceByName(m_Center.view()) : nullptr;
    if (space) {
        m_CentrePoint = space->getWorldMatrix().getTranslation();
        return;
    }
    // Also reached when there is no table. The point is cleared so that a position from an earlier
    // run cannot remain.
    m_CentrePoint = Qe::Point3_float();
    report(this, "its center names no space of the table model; the wave starts at the origin");
}

void RunningLight_radial::Apply(SimpleLightController* controller, bool keep) {
    if (controller)
        controller->setRunningLight_radial(m_OnTime, m_OffTime, Count(), m_IsOnAtBegin, m_CentrePoint, m_Speed, keep);
}

TSTargetDesc* RunningLight_linear::GetDescStatic() {
    return TSDescribeClassOnce<RunningLight_linear>(*LampFx::GetDescStatic(), "RunningLight_linear");
}

void RunningLight_linear::Describe(TSTargetDesc& desc) {
    static TSGeometryPVPTable direction;
    static TSFloatPVP x;
    static TSFloatPVP y;
    static TSFloatPVP z;
    static TSFloatPVP speed;
    for (TSFloatPVP* p : {&x, &y, &z, &speed}) p->SetDefaultValue(0.0f);
    desc.AddProperty("direction", TSBindSetter<&RunningLight_linear::Setdirection>(),
                     TSBindGetter<&RunningLight_linear::m_DirectionName>(), &direction, 0);
    desc.AddProperty("X", TSBindSetter<&RunningLight_linear::SetX>(), TSBindGetter<&RunningLight_linear::m_X>(), &x, 0);
    desc.AddProperty("Y", TSBindSetter<&RunningLight_linear::SetY>(), TSBindGetter<&RunningLight_linear::m_Y>(), &y, 0);
    desc.AddProperty("Z", TSBindSetter<&RunningLight_linear::SetZ>(), TSBindGetter<&RunningLight_linear::m_Z>(), &z, 0);
    desc.AddProperty("speed", TSBindSetter<&RunningLight_linear::Setspeed>(),
                     TSBindGetter<&RunningLight_linear::m_Speed>(), &speed, 0);
}

// The vector is built from X, Y and Z alone and keeps the length they give it. Apply reads only
// this copy, so it has to be made before the effect is first applied.
void RunningLight_linear::PostInitialize() { m_Direction = Qe::Vector3_float(m_X, m_Y, m_Z); }

void RunningLight_linear::Apply(SimpleLightController* controller, bool keep) {
    if (controller)
        controller->setRunningLight_linear(m_OnTime, m_OffTime, Count(), m_IsOnAtBegin, m_Direction, m_Speed, keep);
}

// ---- lamp sets --------------------------------------------------------------------------------

bool LampListBase::m_LampListBaseRegistered = false;

TSTargetDesc* LampListBase::GetDescStatic() {
    return TSDescribeClassOnce<LampListBase>(TSTarget::GetDescStatic(), "LampListBase");
}

// Only the priority of the key is filled in, so entries must compare by priority alone. Null tells
// the caller to make a controller and record it with AddController.
SimpleLightController* LampListBase::GetController(int priority) const {
    TSLightControllerEntry key;
    key.priority = priority;
    const int at = m_Controllers.Find(key);
    return at >= 0 ? m_Controllers[at].controller : nullptr;
}

// Records the controller so that a later user of this lamp set at the same priority can share it.
// The entry does not own it; AllLightController does.
void LampListBase::AddController(int priority, SimpleLightController* controller) {
    TSLightControllerEntry entry;
    entry.priority = priority;
    entry.controller = controller;
    m_Controllers.Insert(entry);
}

// ---- TSLight ----------------------------------------------------------------------------------

TSTargetDesc* TSLight::GetDescStatic() {
    return TSDescribeClassOnce<TSLight>(*LampListBase::GetDescStatic(), "Light");
}

void TSLight::Describe(TSTargetDesc& desc) {
    static TSGeometryPVPPlayfield geometry;
    static TSGeometryPVPTable altGeometry;
    static TSFloatPVP intensity;
    static TSFloatPVP onTime;
    static TSFloatPVP offTime;
    static TSBoolPVP skipTest;
    static TSUcs2PVP nameForTheOpMenu;
    static TSBoolPVP isFlasher;
    static TSBoolPVP autoHide;
    intensity.SetDefaultValue(1.4f);
    onTime.SetDefaultValue(0.05f);
    offTime.SetDefaultValue(0.1f);
    skipTest.SetDefaultValue(false);
    isFlasher.SetDefaultValue(false);
    autoHide.SetDefaultValue(true);
    desc.AddProperty("geometry", TSBindSetter<&TSLight::Setgeometry>(), TSBindGetter<&TSLight::m_Geometry>(),
                     &geometry, 0);
    desc.AddProperty("Altgeometry", TSBindSetter<&TSLight::SetAltgeometry>(), TSBindGetter<&TSLight::m_AltGeometry>(),
                     &altGeometry, 0);
    desc.AddProperty("intensity", TSBindSetter<&TSLight::Setintensity>(), TSBindGetter<&TSLight::m_Intensity>(),
                     &intensity, 2);
    desc.AddProperty("onTime", TSBindSetter<&TSLight::SetonTime>(), TSBindGetter<&TSLight::m_OnTime>(), &onTime, 0);
    desc.AddProperty("offTime", TSBindSetter<&TSLight::SetoffTime>(), TSBindGetter<&TSLight::m_OffTime>(), &offTime,
                     0);
    desc.AddProperty("skipTest", TSBindSetter<&TSLight::SetskipTest>(), TSBindGetter<&TSLight::m_SkipTest>(),
                     &skipTest, 0);
    desc.AddProperty("nameForTheOpMenu", TSBindSetter<&TSLight::SetnameForTheOpMenu>(),
                     TSBindGetter<&TSLight::m_NameForTheOpMenu>(), &nameForTheOpMenu, 0);
    desc.AddProperty("isFlasher", TSBindSetter<&TSLight::SetisFlasher>(), TSBindGetter<&TSLight::m_IsFlasher>(),
                     &isFlasher, 0);
    desc.AddProperty("autoHide", TSBindSetter<&TSLight::SetautoHide>(), TSBindGetter<&TSLight::m_AutoHide>(),
                     &autoHide, 0);
    desc.AddSlot("setIntensity", TSBindSlot<&TSLight::OnsetIntensity>(), "float");
}

// Takes the lamp out of the runtime table before it is freed, so the table keeps no pointer to it.
TSLight::~TSLight() { DestroyGeometry(); }

// Converts a fade time into level change per second. The default onTime of 0.05 gives a rate of
// 20, the default offTime of 0.1 gives 10.
f32 TSLight::RateFor(f32 seconds) {
    // A time of 0 (or one that is not a positive number) means at once: the
    // largest finite rate reaches any target in one frame, where the
    // runtime would take an infinite rate as none.
    if (!(seconds > 0.0f)) return FLT_MAX;
    // A tiny positive time can still overflow: 1e-39 would need a rate of 1e39, beyond the float
    // range, and gets FLT_MAX as well.
    const f32 rate = 1.0f / seconds;
    return std::isfinite(rate) ? rate : FLT_MAX;
}

// The level itself may be unchanged, so it is marked as never applied; otherwise a new full power
// could go unnoticed until the next level change. Does nothing before InitializeGeometry has made
// the lamp.
void TSLight::applyIntensity() {
    if (!m_Light) return;
    m_Light->m_FullPower = m_Intensity;
    m_Light->m_AppliedLevel = Light1::kNeverApplied;
}

// Makes the runtime lamp, binds it to the model and registers it with the table. A second call
// only refreshes the intensity, so the lamp is neither made nor registered twice.
void TSLight::InitializeGeometry() {
    if (m_Light) {
        applyIntensity();
        return;
    }
    // The alternative name counts only when the main one is empty, and it replaces m_Geometry, so
    // the duplicate check and the binding below both use it.
    if (m_Geometry.IsEmpty() && !m_AltGeometry.IsEmpty()) m_Geometry = m_AltGeometry;
    DuplicateCheck(m_Geometry);
    AllLightController* lamps = lampsOf(this);
    m_Light = lamps ? lamps->CreateLight(m_Geometry) : new Light1;
    // A space the model lacks leaves the lamp unbound: the runtime reports
    // it, shows nothing and does not process it.
    ::Table* runtime = lamps ? lamps->GetRuntime() : nullptr;
    // The result is remembered because DestroyGeometry may remove only a lamp that was really
    // added.
    m_Bound = runtime && runtime->add(m_Geometry.view(), *m_Light);
    m_Light->m_Level = 0.0f;
    m_Light->m_AppliedLevel = Light1::kNeverApplied;
    m_Light->m_RiseRate = RateFor(m_OnTime);
    m_Light->m_FallRate = RateFor(m_OffTime);
    // CreateLight starts lamps with auto-hide off, so only the switch to on is needed here.
    if (m_AutoHide) m_Light->m_AutoHide = true;
    // Must follow the creation of m_Light: RegisterLamp reads it through GetLamp to attach the
    // lamp to the background controller.
    if (lamps) lamps->RegisterLamp(this);
    applyIntensity();
}

// Can be called repeatedly, since the pointer is cleared at the end. The lamp leaves the runtime
// table before the delete.
void TSLight::DestroyGeometry() {
    if (!m_Light) return;
    AllLightController* lamps = lampsOf(this);
    ::Table* runtime = lamps ? lamps->GetRuntime() : nullptr;
    if (runtime && m_Bound) runtime->remove(*m_Light);
    delete m_Light;
    m_Light = nullptr;
    m_Bound = false;
}

// Looks the menu name up once so that the interface knows the key; this is skipped when no
// interface is installed.
void TSLight::Initialize() {
    if (TSInterface::m_Instance) TSInterface::m_Instance->RegisterStringU16(m_NameForTheOpMenu.view());
    applyIntensity();
}

// Pushes the loaded intensity to the runtime lamp, which holds its own copy.
bool TSLight::PostLoad() {
    applyIntensity();
    return false;
}

// Darkens the lamp at once instead of fading it. Its intensity, fade rates and controllers stay as
// they are.
void TSLight::Reset() {
    if (!m_Light) return;
    m_Light->m_Level = 0.0f;
    m_Light->m_AppliedLevel = Light1::kNeverApplied;
}

void TSLight::OnsetIntensity(const f32& value) {
    m_Intensity = value;
    applyIntensity();
}

// ---- LampList ---------------------------------------------------------------------------------

TSTargetDesc* LampList::GetDescStatic() {
    return TSDescribeClassOnce<LampList>(*LampListBase::GetDescStatic(), "LampList");
}

// Declares the numbered member properties, Lamp_00 to Lamp_09 and then Lamp_10 onwards; from index
// 100 the names simply grow by a digit.
void LampList::Describe(TSTargetDesc& desc) {
    static TSObjectPVPLampListBase member;
    desc.SetMultiSizes({2, 4, 8, 16, 32, 64, 128, 160});
    desc.AddMultiSize(256);
    for (int i = 0; i < kMembers; ++i) {
        Qe::String name;
        name.format("%n%n", Qe::PureString(i < 10 ? "Lamp_0" : "Lamp_"), i);
        // The lookup name is taken from the global allocator because the formatted string goes
        // away at the end of each pass.
        const TSStr lookup = TSBlockAllocator::GetGlobalAllocator().Allocate(name);
        desc.AddProperty("Lamp_", i, lookup, TSBindSetter<&LampList::SetMember>(u16(i)),
                         TSBindGetter<&LampList::GetMember>(u16(i)), &member, 0);
    }
}

// Flattens the members into one list of lamps. Asking a member list for its count may run its own
// Initialize inside this one, so m_Flattening stays set for the whole walk to reveal cycles. If A
// holds B and B holds A, starting at A makes B skip A; B then keeps only the lamps of its other
// members, and A takes those.
void LampList::Initialize() {
    m_Lamps.removeAll();
    m_Flattening = true;
    // Members that would bring this list back into its own flattening are
    // left out: itself, or a list already flattening further up.
    auto usable = [this](LampListBase* member) {
        if (!member) return false;
        if (member == this) {
            report(this, "names itself as a member; that member is skipped");
            return false;
        }
        // A member that is a single lamp fails the cast and is accepted, as only lists can close a
        // cycle.
        auto* list = dynamic_cast<LampList*>(member);
        if (list && list->m_Flattening) {
            report(this, "reaches itself through its member lists; the member closing the cycle is skipped");
            return false;
        }
        return true;
    };
    // The decision is kept per member so that the second walk takes exactly the members counted in
    // the first and does not report a skipped one again.
    bool use[kMembers];
    int n = 0;
    for (int i = 0; i < kMembers; ++i) {
        use[i] = usable(m_Members[i]);
        if (use[i]) n += m_Members[i]->GetLampNum();
    }
    // The sum is an upper bound: lamps that come back null are counted but not added.
    m_Lamps.reserve(n);
    // Lamps keep member order, and this order gives the indices that LampHandler uses. Members of
    // 3 and 2 lamps fill indices 0 to 2 and 3 to 4. A lamp reached through two members appears
    // twice.
    for (int i = 0; i < kMembers; ++i) {
        if (!use[i]) continue;
        LampListBase* member = m_Members[i];
        const int count = member->GetLampNum();
        for (int j = 0; j < count; ++j)
            if (TSLight* lamp = member->GetLamp(unsigned(j))) m_Lamps.add(lamp);
    }
    m_Flattening = false;
}

// Flattens on demand, so an object initialised before this list still gets the complete count.
// GetLamp does the same.
int LampList::GetLampNum() {
    CheckInitialized();
    return m_Lamps.count;
}

TSLight* LampList::GetLamp(unsigned index) {
    CheckInitialized();
    // The unsigned comparison also rejects a negative index that a caller has cast, and answers
    // null.
    return index < unsigned(m_Lamps.count) ? m_Lamps[int(index)] : nullptr;
}

// ---- light controllers ------------------------------------------------------------------------

TSTargetDesc* TSLightControllerBase::GetDescStatic() {
    return TSDescribeClassOnce<TSLightControllerBase>(*StateHolder::GetDescStatic(), "LightControllerBase");
}

void TSLightControllerBase::Describe(TSTargetDesc& desc) {
    static TSInt64PVP controllerState;
    static TSObjectPVPLampFx prg;
    static TSBoolPVP autoOff;
    static TSInt64PVP priority;
    controllerState.SetDefaultValue(0);
    autoOff.SetDefaultValue(true);
    priority.SetDefaultValue(kLampDefaultPriority);
    desc.AddProperty("ControllerState", TSBindSetter<&TSLightControllerBase::SetControllerState>(),
                     TSBindGetter<&TSLightControllerBase::m_ControllerState>(), &controllerState, 3);
    desc.AddProperty("prg", TSBindSetter<&TSLightControllerBase::Setprg>(),
                     TSBindGetter<&TSLightControllerBase::m_Prg>(), &prg, 0);
    desc.AddProperty("autoOff", TSBindSetter<&TSLightControllerBase::SetautoOff>(),
                     TSBindGetter<&TSLightControllerBase::m_AutoOff>(), &autoOff, 0);
    desc.AddProperty("priority", TSBindSetter<&TSLightControllerBase::Setpriority>(),
                     TSBindGetter<&TSLightControllerBase::m_Priority>(), &priority, 0);
    desc.AddSlot("activate", TSBindSlot<&TSLightControllerBase::SlotHandleractivate>(), "void");
    desc.AddSlot("off", TSBindSlot<&TSLightControllerBase::SlotHandleroff>(), "void");
}

AllLightController* TSLightControllerBase::Lamps() const { return lampsOf(this); }
TSTable* TSLightControllerBase::Table() const { return tableOf(this); }

void TSLightControllerBase::ReportMissing(const char* what) const {
    Qe::String text;
    text.format("has no %n; it does nothing", Qe::PureString(what));
    report(this, text);
}

// Reports the shared controller's switch, so 1 may also mean that another object on the same lamps
// and priority turned it on.
s32 TSLightControllerBase::GetState() { return m_Controller && m_Controller->m_Active ? 1 : 0; }

// Derived classes find or make the controller; until they do, activation and TurnOn do nothing.
void TSLightControllerBase::Initialize() { m_Controller = nullptr; }

// Starts the effect from its beginning. Controllers on the same lamp set and priority share one
// SimpleLightController, so the last object to start it is recorded; PreSave uses that to tell
// whose effect is running.
void TSLightControllerBase::Onactivate() {
    if (!m_Controller || !m_Prg) return;
    SetLightControllerActive(m_Controller, true);
    m_Prg->Apply(m_Controller, Keep());
    if (AllLightController* lamps = Lamps()) lamps->SetLastFx(m_Controller, this);
}

void TSLightControllerBase::Onoff() { SetLightControllerActive(m_Controller, false); }

// Puts the lamps in the effect's end state without running it. It does not record this object as
// the last one to act, and without an effect it just switches the controller on.
void TSLightControllerBase::TurnOn() {
    if (!m_Controller) return;
    SetLightControllerActive(m_Controller, true);
    if (m_Prg) m_Prg->TurnOn(m_Controller);
}

// Reduces the running effect to a number that PostLoad can act on: 0 is off, 1 is shown in its end
// state, 2 is started again, 3 means that this object was not the last to start the shared
// controller.
void TSLightControllerBase::PreSave() {
    AllLightController* lamps = Lamps();
    if (!m_Controller || !lamps) {
        m_ControllerState = 0;
        return;
    }
    // The tests are made in order, so 3 wins even when the controller is inactive, and an object
    // that was never activated also gets 3. With autoOff set, priority 9 and lamps under control
    // the result is 2 even if the effect has finished. At priority 8 the effect is asked: finished
    // or missing gives 1, still running gives 2.
    if (lamps->GetLastFx(m_Controller) != this)
        m_ControllerState = 3;
    else if (!m_Controller->m_Active || !m_Controller->hasControlledLights())
        m_ControllerState = 0;
    else if (m_AutoOff && m_Priority > 8)
        m_ControllerState = 2;
    else
        m_ControllerState = (!m_Prg || m_Prg->IsFinished(m_Controller)) ? 1 : 2;
}

// Replays the state chosen in PreSave. A running effect restarts from its beginning, since its
// progress is not part of the number; unknown values leave everything as it is.
bool TSLightControllerBase::PostLoad() {
    switch (m_ControllerState) {
    case 0:
        Onoff();
        break;
    case 1:
        TurnOn();
        break;
    case 2:
        Onactivate();
        break;
    // Switches off only if this object was the last to start the controller in the session being
    // replaced. Otherwise the controller is left to the object that shares it.
    case 3:
        if (AllLightController* lamps = Lamps(); lamps && m_Controller && lamps->GetLastFx(m_Controller) == this)
            Onoff();
        break;
    default:
        break;
    }
    return false;
}

TSTargetDesc* TSLightController::GetDescStatic() {
    return TSDescribeClassOnce<TSLightController>(*TSLightControllerBase::GetDescStatic(), "LightController");
}

void TSLightController::Describe(TSTargetDesc& desc) {
    static TSObjectPVPLampListBase lamplist;
    desc.AddProperty("lamplist", TSBindSetter<&TSLightController::Setlamplist>(),
                     TSBindGetter<&TSLightController::m_LampList>(), &lamplist, 0);
}

// Collects the runtime lamps of the set and then shares or makes the controller. Everything found
// by an earlier run is dropped first.
void TSLightController::Initialize() {
    m_Controller = nullptr;
    m_Lights.removeAll();
    AllLightController* lamps = Lamps();
    if (!m_LampList || !lamps) {
        ReportMissing("lamplist");
        return;
    }
    // A missing effect is only reported. The controller is still set up, so TurnOn can switch it.
    if (!m_Prg) ReportMissing("prg");
    const int count = m_LampList->GetLampNum();
    for (int i = 0; i < count; ++i) {
        TSLight* lamp = m_LampList->GetLamp(unsigned(i));
        // Lamps whose runtime object has not been made are left out, so this count can be lower
        // than the set's.
        if (lamp && lamp->GetLamp()) m_Lights.add(lamp->GetLamp());
    }
    const s32 priority = s32(m_Priority);
    // Two objects on the same set at the same priority get the same controller, and the later of
    // them must not add the lamps again.
    m_Controller = m_LampList->GetController(priority);
    if (m_Controller) return;
    SimpleLightController* controller = lamps->CreateLightController(GetName());
    m_LampList->AddController(priority, controller);
    for (Light* light : m_Lights) {
        light->markDirty();
        controller->addLight(*light);
    }
    // The lamps are in place now, as StartNewController needs; m_Controller is set last, once the
    // controller is ready for use.
    StartNewController(*lamps, controller, priority);
    m_Controller = controller;
}

TSTargetDesc* SingleLightController::GetDescStatic() {
    return TSDescribeClassOnce<SingleLightController>(*TSLightControllerBase::GetDescStatic(),
                                                      "SingleLightController");
}

void SingleLightController::Describe(TSTargetDesc& desc) {
    static TSObjectPVPTSLight lamp;
    desc.AddProperty("lamp", TSBindSetter<&SingleLightController::Setlamp>(),
                     TSBindGetter<&SingleLightController::m_Lamp>(), &lamp, 0);
}

// Passes an empty name, which asks GetController for the lamp's shared controller instead of a
// private one.
void SingleLightController::Initialize() {
    m_Controller = nullptr;
    if (!m_Lamp) {
        ReportMissing("lamp");
        return;
    }
    if (!m_Prg) ReportMissing("prg");
    m_Controller = GetController(Table(), m_Lamp, s32(m_Priority), TSStr());
}

// Gives the controller for one lamp at one priority. With an empty name an existing one is shared.
// With a name, as LampHandler and GlobalLampOnOffHandler pass, a new one is made on each call, so
// handlers on the same lamp do not overwrite each other's effect. Null if the table, the lamp or
// its runtime lamp is absent.
SimpleLightController* SingleLightController::GetController(TSTable* table, TSLight* lamp, int priority,
                                                            const TSStr& name) {
    if (!table || !lamp || !lamp->GetLamp()) return nullptr;
    if (name.IsEmpty())
        if (SimpleLightController* shared = lamp->LampListBase::GetController(priority)) return shared;
    AllLightController& lamps = table->m_LightController;
    Qe::String text;
    // Lamp L1, handler H and priority 5 give the label L1_H_5; an empty handler name gives L1__5.
    text.format("%n_%n_%n", lamp->GetName().view(), name.view(), priority);
    TSStr label;
    label.Set(text);
    SimpleLightController* controller = lamps.CreateLightController(label);
    lamp->AddController(priority, controller);
    Light1* light = lamp->GetLamp();
    light->markDirty();
    controller->addLight(*light);
    StartNewController(lamps, controller, priority);
    // This can run after the background has started, so it is rebuilt, and restarted if it was
    // active.
    lamps.Rearm();
    return controller;
}

// Set by Describe, so the class must have been described before Process emits the signal.
unsigned ProcessableLightControllerForBetterFXs::SignalfxFinishedIndex = 0;

TSTargetDesc* ProcessableLightControllerForBetterFXs::GetDescStatic() {
    return TSDescribeClassOnce<ProcessableLightControllerForBetterFXs>(*TSLightController::GetDescStatic(),
                                                                       "ProcessableLightControllerForBetterFXs");
}

void ProcessableLightControllerForBetterFXs::Describe(TSTargetDesc& desc) {
    static TSBoolPVP original;
    static TSBoolPVP enabled;
    original.SetDefaultValue(false);
    enabled.SetDefaultValue(false);
    TSDescribeProcessing<ProcessableLightControllerForBetterFXs>(desc, original, enabled);
    SignalfxFinishedIndex = unsigned(desc.AddSignal("fxFinished", "void"));
}

void ProcessableLightControllerForBetterFXs::Initialize() {
    TSLightController::Initialize();
    RegisterProcessable();
}

// Processing starts under the same condition as the effect itself. Without a controller or an
// effect nothing was started, and Process would report an end at once.
void ProcessableLightControllerForBetterFXs::Onactivate() {
    TSLightController::Onactivate();
    if (m_Controller && m_Prg) EnableProcess();
}

// Processing stops together with the controller, so switching off by hand emits no fxFinished.
void ProcessableLightControllerForBetterFXs::Onoff() {
    TSLightController::Onoff();
    DisableProcess();
}

// The effect counts as over when its controller no longer holds any lamp. Onoff comes before the
// signal: it stops processing, so the signal is sent once per activation, and a listener that
// activates the effect again during the signal is not undone afterwards.
void ProcessableLightControllerForBetterFXs::Process(float) {
    if (m_Controller && m_Controller->hasControlledLights()) return;
    Onoff();
    EmitVoid(SignalfxFinishedIndex);
}

// ---- lamp handlers ----------------------------------------------------------------------------

TSTargetDesc* LampHandler::GetDescStatic() {
    return TSDescribeClassOnce<LampHandler>(TSTarget::GetDescStatic(), "LampHandler");
}

void LampHandler::Describe(TSTargetDesc& desc) {
    static TSBoolPVP original;
    static TSBoolPVP enabled;
    static TSIntArrayPVP storedStates;
    static TSIntArrayPVP stack;
    static TSObjectPVPTSResourceOwnerBase owner;
    static TSObjectPVPLampListBase lamps;
    static TSObjectPVPLampFx onFx;
    static TSObjectPVPLampFx offFx;
    static TSObjectPVPLampFx blinkFx;
    static TSObjectPVPLampFx changeFx;
    static TSBoolPVP autoOff;
    static TSInt64PVP priority;
    static TSBoolPVP ignore;
    original.SetDefaultValue(false);
    enabled.SetDefaultValue(false);
    autoOff.SetDefaultValue(true);
    priority.SetDefaultValue(kLampDefaultPriority);
    ignore.SetDefaultValue(false);
    TSResourceTarget::DeclareResource<LampHandler>(desc);
    desc.AddProperty("originalProcessEnabled", TSBindSetter<&LampHandler::SetOriginalProcessEnabled>(),
                     TSBindGetter<&LampHandler::m_OriginalProcessEnabled>(), &original, 3);
    desc.AddProperty("processEnabled", TSBindSetter<&LampHandler::SetProcessEnabled>(),
                     TSBindGetter<&LampHandler::m_ProcessEnabled>(), &enabled, 2);
    desc.AddProperty("StoredStates", TSBindSetter<&LampHandler::SetStoredStates>(),
                     TSBindGetter<&LampHandler::m_StoredStates>(), &storedStates, 3);
    desc.AddProperty("Stack", TSBindSetter<&LampHandler::SetStack>(), TSBindGetter<&LampHandler::m_Stack>(), &stack,
                     3);
    desc.AddProperty("PauserOwner", TSBindSetter<&LampHandler::SetPauserOwner>(),
                     TSBindGetter<&LampHandler::m_PauserOwner>(), &owner, 0);
    desc.AddProperty("lamps", TSBindSetter<&LampHandler::Setlamps>(), TSBindGetter<&LampHandler::m_Lamps>(), &lamps, 0);
    desc.AddProperty("OnFx", TSBindSetter<&LampHandler::SetOnFx>(), TSBindGetter<&LampHandler::m_OnFx>(), &onFx, 0);
    desc.AddProperty("OffFx", TSBindSetter<&LampHandler::SetOffFx>(), TSBindGetter<&LampHandler::m_OffFx>(), &offFx, 0);
    desc.AddProperty("BlinkFx", TSBindSetter<&LampHandler::SetBlinkFx>(), TSBindGetter<&LampHandler::m_BlinkFx>(),
                     &blinkFx, 0);
    desc.AddProperty("ChangeFx", TSBindSetter<&LampHandler::SetChangeFx>(), TSBindGetter<&LampHandler::m_ChangeFx>(),
                     &changeFx, 0);
    desc.AddProperty("autoOff", TSBindSetter<&LampHandler::SetautoOff>(), TSBindGetter<&LampHandler::m_AutoOff>(),
                     &autoOff, 0);
    desc.AddProperty("priority", TSBindSetter<&LampHandler::Setpriority>(), TSBindGetter<&LampHandler::m_Priority>(),
                     &priority, 0);
    desc.AddProperty("ignoreWhenOwnerPaused", TSBindSetter<&LampHandler::SetignoreWhenOwnerPaused>(),
                     TSBindGetter<&LampHandler::m_IgnoreWhenOwnerPaused>(), &ignore, 0);
    desc.AddSlot("enableProcess", TSBindSlot<&LampHandler::OnEnableProcess>(), "void");
    desc.AddSlot("disableProcess", TSBindSlot<&LampHandler::OnDisableProcess>(), "void");
    desc.AddSlot("pop1", TSBindSlot<&LampHandler::SlotHandlerpop1>(), "void");
    desc.AddSlot("push1", TSBindSlot<&LampHandler::SlotHandlerpush1>(), "void");
    desc.AddSlot("setLevel", TSBindSlot<&LampHandler::SlotHandlersetLevel>(), "Qe::s64");
    desc.AddSlot("on", TSBindSlot<&LampHandler::SlotHandleron>(), "Qe::s64");
    desc.AddSlot("onlyOn", TSBindSlot<&LampHandler::SlotHandleronlyOn>(), "Qe::s64");
    desc.AddSlot("off", TSBindSlot<&LampHandler::SlotHandleroff>(), "Qe::s64");
    desc.AddSlot("blink", TSBindSlot<&LampHandler::SlotHandlerblink>(), "Qe::s64");
    desc.AddSlot("release", TSBindSlot<&LampHandler::SlotHandlerrelease>(), "Qe::s64");
    desc.AddSlot("allOff", TSBindSlot<&LampHandler::SlotHandlerallOff>(), "void");
    desc.AddSlot("allOn", TSBindSlot<&LampHandler::SlotHandlerallOn>(), "void");
    desc.AddSlot("allBlink", TSBindSlot<&LampHandler::SlotHandlerallBlink>(), "void");
    desc.AddSlot("changeFx", TSBindSlot<&LampHandler::SlotHandlerchangeFx>(), "void");
    desc.AddSlot("releaseAllController", TSBindSlot<&LampHandler::SlotHandlerreleaseAllController>(), "void");
}

TSTargetDesc* LampHandlerX1::GetDescStatic() {
    return TSDescribeClassOnce<LampHandlerX1>(*LampHandler::GetDescStatic(), "LampHandlerX1");
}
TSTargetDesc* LampHandlerX2::GetDescStatic() {
    return TSDescribeClassOnce<LampHandlerX2>(*LampHandler::GetDescStatic(), "LampHandlerX2");
}
TSTargetDesc* LampHandlerX4::GetDescStatic() {
    return TSDescribeClassOnce<LampHandlerX4>(*LampHandler::GetDescStatic(), "LampHandlerX4");
}
TSTargetDesc* LampHandlerX8::GetDescStatic() {
    return TSDescribeClassOnce<LampHandlerX8>(*LampHandler::GetDescStatic(), "LampHandlerX8");
}

// States run from release (-1) to blink (2). Anything else, such as 7 from a save, becomes
// release, so it can never index m_StateFx out of range.
s32 LampHandler::sanitized(s32 state) { return state >= kLampRelease && state <= kLampBlink ? state : kLampRelease; }

// While this holds, SetState stores requests in m_Stack instead of carrying them out.
bool LampHandler::ownerPaused() { return m_PauserOwner && m_PauserOwner->IsPaused(); }

// Stricter than ownerPaused: with the option set, requests are dropped altogether whenever the
// owner is not running, not only while it is paused.
bool LampHandler::ignored() { return m_IgnoreWhenOwnerPaused && m_PauserOwner && !m_PauserOwner->IsRunning(); }

// Runs ahead of Initialize, which configures the change controller that is added here. The handler
// is entered with its owner.
void LampHandler::PreInitialize() {
    m_PostLoadOrder = kPostLoadOrder;
    RegisterProcessable();
    DisableProcessInternal();
    if (m_PauserOwner) m_PauserOwner->AddEntry(nullptr, this);
    // The test for an existing controller keeps a repeated call from adding a second object under
    // the same name.
    if (m_ChangeFx && !m_ChangeController) {
        Qe::String name;
        name.format("%n -- change", GetName().view());
        const TSStr id = TSBlockAllocator::GetGlobalAllocator().Allocate(name);
        m_ChangeController = static_cast<TSLightController*>(GetEngine()->AddObject("LightController", id, id, false));
    }
}

// Builds one controller and one state per lamp, at matching indices. A lamp that yields no
// controller still takes its place as a null entry, so later indices do not shift.
void LampHandler::Initialize() {
    // Indexed by state. Release is -1 and has no entry, so SetState has to deal with it before it
    // reads this table.
    m_StateFx[kLampOff] = m_OffFx;
    m_StateFx[kLampOn] = m_OnFx;
    m_StateFx[kLampBlink] = m_BlinkFx;
    m_LampControllers.removeAll();
    m_States.removeAll();
    if (!m_Lamps) {
        report(this, "has no lamps; it does nothing");
    } else {
        TSTable* table = tableOf(this);
        const int count = m_Lamps->GetLampNum();
        for (int i = 0; i < count; ++i) {
            m_LampControllers.add(
                SingleLightController::GetController(table, m_Lamps->GetLamp(unsigned(i)), s32(m_Priority), GetName()));
            m_States.add(kLampRelease);
            m_Stack.add(kLampRelease);
        }
    }
    if (m_ChangeController) {
        // The effect, priority and lamps are set before CheckInitialized because
        // TSLightController::Initialize reads them to make its controller.
        m_ChangeController->Setprg(m_ChangeFx);
        m_ChangeController->Setpriority(kLampChangePriority);
        m_ChangeController->Setlamplist(m_Lamps);
        m_ChangeController->CheckInitialized();
    }
}

// The core of the lamp slots. True means that a lamp took on a new off, on or blink state, which
// callers answer with the change effect; release, an unchanged state, a paused owner and a bad
// index give false. With force set, the pause and equality tests are skipped, so a restored state
// is applied again even when the numbers agree.
bool LampHandler::SetState(int lamp, int state, bool force) {
    if (lamp < 0 || lamp >= m_States.count) return false;
    state = sanitized(state);
    if (!force) {
        // The request waits in the stack until Continue pops it. Turning lamp 2 on during a pause
        // writes 1 to m_Stack[2]; m_States[2] and the lamp itself stay as they are until then.
        if (ownerPaused()) {
            while (m_Stack.count <= lamp) m_Stack.add(kLampRelease);
            m_Stack[lamp] = state;
            return false;
        }
        // Repeating a request must not restart an effect that is already running.
        if (state == m_States[lamp]) return false;
    }
    SimpleLightController* controller = m_LampControllers[lamp];
    if (state == kLampRelease) {
        // A released lamp falls back to whatever other controllers ask of it, which differs from
        // off, where this handler goes on applying its off effect.
        SetLightControllerActive(controller, false);
        m_States[lamp] = kLampRelease;
        return false;
    }
    SetLightControllerActive(controller, true);
    // A state without an effect is still recorded and reported as a change, but the controller is
    // switched off again so that it does not hold the lamp.
    if (LampFx* fx = m_StateFx[state]; fx && controller)
        fx->Apply(controller, LampKeep(m_AutoOff, m_Priority));
    else
        SetLightControllerActive(controller, false);
    m_States[lamp] = state;
    return true;
}

// Lets every lamp go without touching m_Stack, so the states pushed by Pause survive until
// Continue.
void LampHandler::ReleaseAllController() {
    if (m_ChangeController) m_ChangeController->Onoff();
    for (int i = 0; i < m_States.count; ++i) {
        m_States[i] = kLampRelease;
        SetLightControllerActive(m_LampControllers[i], false);
    }
}

// Applies the stored states with force, because after Pause the current ones are all release. The
// stack is read but not emptied, so a second pop gives the same states again; lamps beyond its end
// are released.
void LampHandler::Onpop1() {
    if (ignored() || m_Stack.count == 0) return;
    for (int i = 0; i < m_States.count; ++i) SetState(i, i < m_Stack.count ? m_Stack[i] : kLampRelease, true);
}

// The stack is one level deep: each push replaces the previous one.
void LampHandler::Onpush1() {
    if (ignored()) return;
    m_Stack = m_States;
}

// Lights the first lamps and turns the rest off. With 5 lamps, level 3 switches 0 to 2 on and 3 to
// 4 off; -1 acts as 0 and 9 as 5.
void LampHandler::OnsetLevel(s64 level) {
    if (ignored()) return;
    const int count = m_States.count;
    s32 n = s32(level);
    n = n < 0 ? 0 : (n > count ? count : n);
    // The |= operator always evaluates its right side, so each lamp is set even after one has
    // changed, while the change effect runs once for the whole call.
    bool changed = false;
    for (int i = 0; i < n; ++i) changed |= SetState(i, kLampOn, false);
    for (int i = n; i < count; ++i) changed |= SetState(i, kLampOff, false);
    if (changed) OnchangeFx();
}

void LampHandler::Onon(s64 lamp) {
    if (ignored()) return;
    if (SetState(s32(lamp), kLampOn, false)) OnchangeFx();
}

// A lamp that is already on is turned off and on again, so its effect restarts. The change effect
// may be started by both steps.
void LampHandler::OnonlyOn(s64 lamp) {
    if (ignored()) return;
    OnallOff();
    Onon(lamp);
}

void LampHandler::Onoff(s64 lamp) {
    if (ignored()) return;
    if (SetState(s32(lamp), kLampOff, false)) OnchangeFx();
}

void LampHandler::Onblink(s64 lamp) {
    if (ignored()) return;
    if (SetState(s32(lamp), kLampBlink, false)) OnchangeFx();
}

// Releasing never starts the change effect, as SetState answers false for it.
void LampHandler::Onrelease(s64 lamp) {
    if (ignored()) return;
    SetState(s32(lamp), kLampRelease, false);
}

void LampHandler::OnallOff() {
    if (ignored()) return;
    OnsetLevel(0);
}

void LampHandler::OnallOn() {
    if (ignored()) return;
    OnsetLevel(m_States.count);
}

// Goes lamp by lamp, so the change effect is started anew for each lamp that begins to blink.
void LampHandler::OnallBlink() {
    if (ignored()) return;
    for (int i = 0; i < m_States.count; ++i) Onblink(i);
}

// Unlike the state effects, this one covers all lamps of the handler through the separate change
// controller.
void LampHandler::OnchangeFx() {
    if (ignored()) return;
    if (m_ChangeController) m_ChangeController->Onactivate();
}

// Tables with logic version 2 or lower release even while requests are ignored and keep the stack,
// so a later pop brings the lamps back. Newer versions obey the ignore rule and clear the stack as
// well, so lamps released during a pause stay released.
void LampHandler::OnreleaseAllController() {
    if (GetEngine() && GetEngine()->GetLogicVersion() <= 2) {
        ReleaseAllController();
        return;
    }
    if (ignored()) return;
    ReleaseAllController();
    for (s32& entry : m_Stack) entry = kLampRelease;
}

// Takes a copy at save time, as m_StoredStates is the list declared as a property for the save.
void LampHandler::PreSave() { m_StoredStates = m_States; }

void LampHandler::restoreStoredStates() {
    // Entries missing from an altered save count as release.
    for (int i = 0; i < m_States.count; ++i)
        SetState(i, i < m_StoredStates.count ? m_StoredStates[i] : kLampRelease, true);
}

// With an owner the states are restored here. Without one, the true result goes back and the
// restoring is left to PostPostLoad.
bool LampHandler::PostLoad() {
    if (!m_PauserOwner) return true;
    restoreStoredStates();
    return false;
}

void LampHandler::PostPostLoad() { restoreStoredStates(); }

// The states return to release; the stack is left alone.
void LampHandler::Reset() {
    ReleaseAllController();
    ResetProcess();
}

void LampHandler::Deallocate(TSResource* resource) {
    TSResourceInterfaceBase::Deallocate(resource);
    ReleaseAllController();
}

// The push has to come first. After ReleaseAllController every state is release, and Continue
// would then have nothing to bring back.
void LampHandler::Pause(bool) {
    Onpush1();
    ReleaseAllController();
    ResetProcess();
}

void LampHandler::Continue() { Onpop1(); }

// ---- the global lamp switch -----------------------------------------------------------------

using TSStateMapPVP = TSMapPVP<TSStr, s32, TSStringPVP, TSIntPVP>;

TSTargetDesc* GlobalLampOnOffHandler::GetDescStatic() {
    return TSDescribeClassOnce<GlobalLampOnOffHandler>(TSTarget::GetDescStatic(), "GlobalLampOnOffHandler");
}

void GlobalLampOnOffHandler::Describe(TSTargetDesc& desc) {
    static TSStateMapPVP state;
    static TSObjectPVPLampFx onFx;
    static TSObjectPVPLampFx offFx;
    static TSObjectPVPLampFx blinkFx;
    static TSInt64PVP priority;
    priority.SetDefaultValue(kLampDefaultPriority);
    desc.AddProperty("State", TSBindSetter<&GlobalLampOnOffHandler::SetStateMap>(),
                     TSBindGetter<&GlobalLampOnOffHandler::m_State>(), &state, 2);
    desc.AddProperty("OnFx", TSBindSetter<&GlobalLampOnOffHandler::SetOnFx>(),
                     TSBindGetter<&GlobalLampOnOffHandler::m_OnFx>(), &onFx, 2);
    desc.AddProperty("OffFx", TSBindSetter<&GlobalLampOnOffHandler::SetOffFx>(),
                     TSBindGetter<&GlobalLampOnOffHandler::m_OffFx>(), &offFx, 2);
    desc.AddProperty("BlinkFx", TSBindSetter<&GlobalLampOnOffHandler::SetBlinkFx>(),
                     TSBindGetter<&GlobalLampOnOffHandler::m_BlinkFx>(), &blinkFx, 2);
    desc.AddProperty("priority", TSBindSetter<&GlobalLampOnOffHandler::Setpriority>(),
                     TSBindGetter<&GlobalLampOnOffHandler::m_Priority>(), &priority, 2);
}

GlobalLampOnOffHandler* GlobalLampOnOffHandler::Of(TSEngine* engine) {
    return engine ? static_cast<GlobalLampOnOffHandler*>(engine->GetSingleton("GlobalLampOnOffHandler", false))
                  : nullptr;
}

// Entries are keyed by the set's name, not its address, which lets PreSave and PostLoad use the
// same key. A null or unregistered set gives null.
GlobalLampOnOffHandler::LHEntry* GlobalLampOnOffHandler::find(LampListBase* lamps) {
    if (!lamps) return nullptr;
    const int at = m_Entries.Find(lamps->GetName());
    return at >= 0 ? &m_Entries.GetValue(at) : nullptr;
}

// Makes a controller for the first lamp of the set and no other, at this handler's priority.
// Registering the same set again succeeds without making another controller.
bool GlobalLampOnOffHandler::AddHandler(LampListBase* lamps) {
    if (!lamps || lamps->GetLampNum() <= 0 || !lamps->GetLamp(0)) {
        report(this, "was given a lamp set without lamps to switch; it is not registered");
        return false;
    }
    if (find(lamps)) return true;
    SimpleLightController* controller =
        SingleLightController::GetController(tableOf(this), lamps->GetLamp(0), s32(m_Priority), GetName());
    if (!controller) {
        report(this, "found no table lamp for a lamp set; it is not registered");
        return false;
    }
    LHEntry entry;
    entry.controller = controller;
    // A new entry counts as off while its controller is inactive, so a first call of Off returns
    // at once; On, Blink and Release do take effect.
    entry.state = kLampOff;
    m_Entries.Add(lamps->GetName(), entry);
    return true;
}

// Carries out On, Off, Blink, Release and SetState, and returns the state that now holds. An
// unregistered set answers release, and a repeated state does not restart its effect.
int GlobalLampOnOffHandler::switchTo(LampListBase* lamps, int state) {
    LHEntry* entry = find(lamps);
    if (!entry) return kLampRelease;
    if (entry->state == state) return state;
    entry->state = state;
    if (state == kLampRelease) {
        SetLightControllerActive(entry->controller, false);
        return state;
    }
    SetLightControllerActive(entry->controller, true);
    LampFx* fx = state == kLampOn ? m_OnFx : (state == kLampOff ? m_OffFx : m_BlinkFx);
    // As in LampHandler, the state is kept even when it has no effect, and the controller then
    // lets the lamp go.
    if (fx)
        fx->Apply(entry->controller, true);
    else
        SetLightControllerActive(entry->controller, false);
    return state;
}

int GlobalLampOnOffHandler::On(LampListBase* lamps) { return switchTo(lamps, kLampOn); }
int GlobalLampOnOffHandler::Off(LampListBase* lamps) { return switchTo(lamps, kLampOff); }
int GlobalLampOnOffHandler::Blink(LampListBase* lamps) { return switchTo(lamps, kLampBlink); }
int GlobalLampOnOffHandler::Release(LampListBase* lamps) { return switchTo(lamps, kLampRelease); }

// An invalid state changes nothing and the current one is returned, where LampHandler would turn
// it into release.
int GlobalLampOnOffHandler::SetState(LampListBase* lamps, int state) {
    if (state < kLampRelease || state > kLampBlink) return GetState(lamps);
    return switchTo(lamps, state);
}

int GlobalLampOnOffHandler::GetState(LampListBase* lamps) const {
    // The cast is needed because find returns a writable entry; nothing is changed through it
    // here.
    LHEntry* entry = const_cast<GlobalLampOnOffHandler*>(this)->find(lamps);
    return entry ? entry->state : kLampRelease;
}

SimpleLightController* GlobalLampOnOffHandler::GetEntryController(LampListBase* lamps) const {
    LHEntry* entry = const_cast<GlobalLampOnOffHandler*>(this)->find(lamps);
    return entry ? entry->controller : nullptr;
}

// The entries stay registered and go back to the condition in which AddHandler made them.
void GlobalLampOnOffHandler::Reset() {
    for (int i = 0; i < m_Entries.GetCount(); ++i) {
        LHEntry& entry = m_Entries.GetValue(i);
        SetLightControllerActive(entry.controller, false);
        entry.state = kLampOff;
    }
}

// Only names and states go into the map; controllers are made anew by AddHandler, so sets must be
// registered before PostLoad can restore them.
void GlobalLampOnOffHandler::PreSave() {
    m_State.Clear();
    for (int i = 0; i < m_Entries.GetCount(); ++i) m_State.Add(m_Entries.GetKey(i), m_Entries.GetValue(i).state);
}

bool GlobalLampOnOffHandler::PostLoad() {
    // Names without an entry (or states outside -1 to 2) from an altered
    // save are skipped.
    for (int i = 0; i < m_State.GetCount(); ++i) {
        auto* lamps = dynamic_cast<LampListBase*>(GetEngine() ? GetEngine()->FindObjectByID(m_State.GetKey(i)) : nullptr);
        if (lamps && find(lamps)) SetState(lamps, m_State.GetValue(i));
    }
    // The map serves only to carry states through a save; while the game runs, m_Entries holds the
    // current ones.
    m_State.Clear();
    return false;
}

// ---- the all-lamps controller -----------------------------------------------------------------

AllLightController::~AllLightController() {
    ::Table* runtime = GetRuntime();
    // Each controller leaves the runtime table before it is freed. Lamps are not deleted here, as
    // each TSLight frees its own.
    for (SimpleLightController* controller : m_Controllers) {
        if (runtime) runtime->remove(*controller);
        delete controller;
    }
    // The background controller is handled separately because Check never puts it in
    // m_Controllers.
    if (m_AllController) {
        if (runtime) runtime->remove(*m_AllController);
        delete m_AllController;
    }
}

::Table* AllLightController::GetRuntime() const { return m_Table ? m_Table->m_PhysicsTable : nullptr; }

Light1* AllLightController::CreateLight(const TSStr&) {
    Light1* light = new Light1;
    light->m_FullPower = 1.0f;
    light->m_Dark = 0.0f;
    light->m_AutoHide = false;
    light->m_AppliedLevel = Light1::kNeverApplied;
    return light;
}

// The result belongs to nobody yet: the caller has to pass it to AddController or, like Check,
// keep and delete it itself.
SimpleLightController* AllLightController::CreateLightController(const TSStr&) { return new SimpleLightController; }

// Makes the background controller on first use. The methods that change it call this first, so
// they work in whatever order start-up reaches them.
void AllLightController::Check() {
    if (m_AllController) return;
    m_AllController = CreateLightController("All");
    if (::Table* runtime = GetRuntime()) runtime->add(*m_AllController);
    m_AllController->m_Priority = kAllLampsPriority;
}

// Adds a lamp to the background controller and to the table's lists. A lamp without a runtime
// object is still listed, but has no background row.
void AllLightController::RegisterLamp(TSLight* lamp) {
    Check();
    if (!lamp) return;
    if (Light1* light = lamp->GetLamp()) {
        light->markDirty();
        m_AllController->addLight(*light);
        // Attached at once (InitAllCtrl1 attaches again, a no-op), so a lamp
        // that goes before then still takes itself out of the background.
        light->addController(*m_AllController, m_AllController->lightCount() - 1);
    }
    // The index is taken before the lamp is added, so it is the lamp's own place in m_Lamps. If
    // the third lamp is a flasher, 2 goes to m_FlasherIndices and not to m_LampIndices.
    const s32 n = m_Lamps.count;
    (lamp->m_IsFlasher ? m_FlasherIndices : m_LampIndices).add(n);
    m_Lamps.add(lamp);
}

void AllLightController::Rearm() {
    Check();
    // Must be read before the switch-off below. A background that has not started yet stays off
    // until InitAllCtrl2 starts it.
    const bool armed = m_AllController->m_Active;
    m_AllController->initialize();
    SetLightControllerActive(m_AllController, false);
    // Made after start-up (a lamp set registered late), the new rows would
    // leave every lamp without its background until the next reset, and a
    // lamp let go by everything else would keep its last level.
    if (armed) InitAllCtrl2();
}

// Prepares the background over the lamps registered so far and leaves it off; InitAllCtrl2 starts
// it.
void AllLightController::InitAllCtrl1() {
    Check();
    m_AllController->initialize();
    SetLightControllerActive(m_AllController, false);
}

// Starts or restarts the background. Switching off first makes the later switch-on a real change,
// so the lamps are marked dirty even if the controller was already active.
void AllLightController::InitAllCtrl2() {
    Check();
    SetLightControllerActive(m_AllController, false);
    SetPriority(kAllLampsPriority);
    // In the argument order of RunningLight_idx::Apply: on time, off time and count 0, starting
    // off, no delta, and keep set.
    m_AllController->setRunningLight_idx(0.0f, 0.0f, 0, false, 0.0f, true);
    SetLightControllerActive(m_AllController, true);
}

// Resets the handlers and controllers first and restarts the background last, once they have let
// go of their lamps. Without a table only the background is restarted.
void AllLightController::ResetAll() {
    if (m_Table) {
        for (const char* type : {"LampHandler", "LightController"}) {
            TSTypeManager::Iterator it = m_Table->GetIterator(TSStr(type));
            for (TSTarget* object = nullptr; it.GetNext(object);) object->Reset();
        }
    }
    InitAllCtrl2();
}

// Takes ownership, so a controller must be passed only once; a second entry would be deleted
// twice.
void AllLightController::AddController(SimpleLightController* controller) {
    if (!controller) return;
    m_Controllers.add(controller);
    if (::Table* runtime = GetRuntime()) runtime->add(*controller);
}

// Null if no activation has been recorded for this controller, which PreSave treats like one made
// by another object.
TSLightControllerBase* AllLightController::GetLastFx(SimpleLightController* controller) const {
    const int at = m_LastActivation.Find(controller);
    return at >= 0 ? m_LastActivation.GetValue(at) : nullptr;
}

// Keeps one entry per controller, so a new activation takes the place of the previous one.
void AllLightController::SetLastFx(SimpleLightController* controller, TSLightControllerBase* by) {
    m_LastActivation.Replace(controller, by);
}

void AllLightController::SetPriority(s32 priority) {
    Check();
    if (m_AllController->m_Priority == priority) return;
    m_AllController->setLightsDirty();
    m_AllController->m_Priority = priority;
}

// Logs the controllers that are active and hold lamps at this moment. They are gathered from the
// controller objects, the lamp handlers and the global switch, so a shared controller is listed
// once for each object that uses it.
void AllLightController::Dump() const {
    if (!m_Table) return;
    struct Entry {
        Qe::String owner;
        Qe::String name;
        const SimpleLightController* controller;
    };
    std::vector<Entry> entries;
    auto add = [&](const Qe::PureString& owner, const Qe::PureString& name, const SimpleLightController* c) {
        if (c && c->m_Active && c->hasControlledLights()) entries.push_back({Qe::String(owner), Qe::String(name), c});
    };
    for (TSTypeManager::Iterator it = m_Table->GetIterator(TSStr("LightControllerBase"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        // The iterator was asked for this base type, which is what makes the static cast valid.
        auto* controller = static_cast<TSLightControllerBase*>(object);
        add(object->GetName().view(), object->GetName().view(), controller->GetController());
    }
    for (TSTypeManager::Iterator it = m_Table->GetIterator(TSStr("LampHandler"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        auto* handler = static_cast<LampHandler*>(object);
        for (int i = 0; i < handler->GetLampCount(); ++i) {
            Qe::String name;
            name.format("%n/%n", object->GetName().view(), i);
            add(object->GetName().view(), name, handler->GetLampController(i));
        }
    }
    if (GlobalLampOnOffHandler* lamps = GlobalLampOnOffHandler::Of(m_Table)) {
        for (int i = 0; i < lamps->GetEntryCount(); ++i) {
            Qe::String name;
            name.format("GlobalLampOnOffHandler %n", lamps->GetEntryName(i).view());
            add(lamps->GetName().view(), name, lamps->GetEntryController(i));
        }
    }
    // Sorting by address puts the users of a shared controller next to each other, and the stable
    // sort keeps them in the order they were gathered. std::less gives a total order for unrelated
    // pointers, which the plain operator does not promise.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return std::less<>()(a.controller, b.controller); });
    for (const Entry& e : entries) {
        Qe::String who;
        who.format("%n (%n)", e.name, e.owner);
        log_ts.write(Qe::INFO, "light controller %n: priority %n, %n rows", who, e.controller->m_Priority,
                     e.controller->rowCount());
    }
}

// Being const, this cannot create the controller through Check, so it answers with the priority
// that Check would give it.
s32 AllLightController::GetPriority() const { return m_AllController ? m_AllController->m_Priority : kAllLampsPriority; }

// ---- registration ---------------------------------------------------------------------------

namespace {
// Exists for its side effect: the lambda runs during static initialisation and hands the type list
// one description function per class. The functions are passed, not called, and each fetches its
// parent's description itself, so the order of these lines does not decide the order of
// description.
const bool registeredRGXLight = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    types.Add(&LampFx::GetDescStatic);
    types.Add(&Flash::GetDescStatic);
    types.Add(&RunningLight_idx::GetDescStatic);
    types.Add(&RunningLight_radial::GetDescStatic);
    types.Add(&RunningLight_linear::GetDescStatic);
    types.Add(&LampListBase::GetDescStatic);
    types.Add(&LampHandler::GetDescStatic);
    types.Add(&LampHandlerX1::GetDescStatic);
    types.Add(&LampHandlerX2::GetDescStatic);
    types.Add(&LampHandlerX4::GetDescStatic);
    types.Add(&LampHandlerX8::GetDescStatic);
    types.Add(&GlobalLampOnOffHandler::GetDescStatic);
    types.Add(&TSLight::GetDescStatic);
    types.Add(&TSLightControllerBase::GetDescStatic);
    types.Add(&SingleLightController::GetDescStatic);
    types.Add(&LampList::GetDescStatic);
    types.Add(&TSLightController::GetDescStatic);
    types.Add(&ProcessableLightControllerForBetterFXs::GetDescStatic);
    // The flag has a constant initialiser, which takes effect before any dynamic initialisation,
    // so the value set here is not overwritten.
    LampListBase::m_LampListBaseRegistered = true;
    return true;
}();
} // namespace
