/*
 * Carries button changes from the logic to the table's entry for the button type. Setting State
 * pushes all of the object's own values, whereas Enabled and the two textures are each merged into
 * whatever entry the table holds. Pushes need an initialised object, a valid type and a table;
 * otherwise only the member changes. SysEvent bypasses the table and calls the host, and
 * ChallengeSelectorInterface answers a query with the table's challenge selection.
 */
#include "CTessel/RGX/OnScreenButtons.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/TSTable.h"

namespace {
// Signal numbers, in registration order.
constexpr unsigned kSignalState = 0;
// Signals are numbered per class, so this 0 does not clash with kSignalState.
constexpr unsigned kSignalChallengeID = 0;
// Versions whose logic state still carried State and Type.
constexpr u32 kLastButtonStateVersion = 5;
} // namespace

// ---- OnScreenButtons ----------------------------------------------------------------------------

TSTargetDesc* OnScreenButtons::GetDescStatic() {
    return TSDescribeClassOnce<OnScreenButtons>(TSTarget::GetDescStatic(), "OnScreenButtons");
}

void OnScreenButtons::Describe(TSTargetDesc& desc) {
    static TSBoolPVP state;
    static TSBoolPVP enabled;
    static TSOSBListPVP type;
    static TSOSBPosListPVP position;
    static TSStringPVP texture;
    static TSStringPVP disabledTexture;
    // These defaults repeat the member initialisers in the header; keep the two in step.
    state.SetDefaultValue(false);
    enabled.SetDefaultValue(true);
    type.SetDefaultValue(OSB_Launch);
    position.SetDefaultValue(0);
    // The last two arguments limit State, and Type below, to logic versions 0 to 5.
    desc.AddProperty("State", TSBindSetter<&OnScreenButtons::SetState>(), TSBindGetter<&OnScreenButtons::m_State>(),
                     &state, 2, 0, kLastButtonStateVersion);
    desc.AddProperty("Enabled", TSBindSetter<&OnScreenButtons::SetEnabled>(),
                     TSBindGetter<&OnScreenButtons::m_Enabled>(), &enabled, 0);
    desc.AddProperty("Type", TSBindSetter<&OnScreenButtons::SetType>(), TSBindGetter<&OnScreenButtons::m_Type>(),
                     &type, 2, 0, kLastButtonStateVersion);
    desc.AddProperty("Position", TSBindSetter<&OnScreenButtons::SetPosition>(),
                     TSBindGetter<&OnScreenButtons::m_Position>(), &position, 0);
    desc.AddProperty("Texture", TSBindSetter<&OnScreenButtons::SetTexture>(),
                     TSBindGetter<&OnScreenButtons::m_Texture>(), &texture, 0);
    desc.AddProperty("DisabledTexture", TSBindSetter<&OnScreenButtons::SetDisabledTexture>(),
                     TSBindGetter<&OnScreenButtons::m_DisabledTexture>(), &disabledTexture, 0);
    desc.AddSlot("On", TSBindSlot<&OnScreenButtons::OnOn>(), "void");
    desc.AddSlot("Off", TSBindSlot<&OnScreenButtons::OnOff>(), "void");
    desc.AddSlot("Set", TSBindSlot<&OnScreenButtons::OnSet>(), "bool");
    desc.AddSlot("Get", TSBindSlot<&OnScreenButtons::OnGet>(), "void");
    desc.AddSlot("Enable", TSBindSlot<&OnScreenButtons::OnEnable>(), "void");
    desc.AddSlot("Disable", TSBindSlot<&OnScreenButtons::OnDisable>(), "void");
    desc.AddSlot("SetEnabled", TSBindSlot<&OnScreenButtons::OnSetEnabled>(), "bool");
    desc.AddSlot("SetTexture", TSBindSlot<&OnScreenButtons::OnSetTexture>(), "TSStr");
    desc.AddSlot("SetDisabledTexture", TSBindSlot<&OnScreenButtons::OnSetDisabledTexture>(), "TSStr");
    // Must stay the first signal added, since OnGet emits it by kSignalState, which is 0.
    desc.AddSignal("State", "bool");
    desc.AddSignal("Enabled", "bool");
    desc.AddSignal("Pressed", "void");
}

void OnScreenButtons::Initialize() {
    m_ResetEnabled = m_Enabled;
    m_ResetTexture.Set(m_Texture.view());
    m_ResetDisabledTexture.Set(m_DisabledTexture.view());
    // Valid types run from 0 to 6, so -1 or 7 is reported here. The flag holds back a second
    // warning if Initialize runs again.
    if (!validType() && !m_ReportedType) {
        m_ReportedType = true;
        Qe::String text;
        text.format("OnScreenButtons \"%n\" has no valid Type: it drives no button", m_Name.view());
        m_Engine->Report(Qe::WARNING, text);
    }
}

void OnScreenButtons::Reset() {
    // The members are written directly, not through their setters, so that no half-restored state
    // is pushed. SetState has to come last: its single push carries all the restored values.
    m_Enabled = m_ResetEnabled;
    m_Texture.Set(m_ResetTexture.view());
    m_DisabledTexture.Set(m_ResetDisabledTexture.view());
    SetState(false);
}

// The only push that carries m_Position, and it replaces the whole entry, including anything
// another object of the same type had set there.
void OnScreenButtons::pushOwn() {
    if (!IsInitialized() || !validType()) return;
    TSTable* table = TSTable::Of(m_Engine);
    if (!table) return;
    table->SetOSBState(OSBComponent(m_Type), m_State, m_Enabled, OSBPosition(m_Position), m_Texture,
                       m_DisabledTexture);
}

// Starts from the table's entry and not from this object's members, so one changed field leaves
// the rest alone. If another object has shown the button while m_State here is false, a new
// texture keeps it visible. A changed m_Position is not carried along either.
template <class Change>
void OnScreenButtons::pushFromStored(Change change) {
    if (!IsInitialized() || !validType()) return;
    TSTable* table = TSTable::Of(m_Engine);
    if (!table) return;
    // A copy: the table overwrites the entry it is handed.
    const OSBState& stored = table->GetOSBState(OSBComponent(m_Type));
    OSBState next(stored.visible, stored.enabled, stored.position, stored.texture, stored.disabledTexture);
    change(next);
    table->SetOSBState(OSBComponent(m_Type), next.visible, next.enabled, next.position, next.texture,
                       next.disabledTexture);
}

// Pushes even when the value is unchanged, so turning a button on again also delivers a Type or
// Position set since the last push.
void OnScreenButtons::SetState(const bool& v) {
    m_State = v;
    pushOwn();
}

void OnScreenButtons::SetEnabled(const bool& v) {
    m_Enabled = v;
    pushFromStored([v](OSBState& s) { s.enabled = v; });
}

void OnScreenButtons::SetTexture(const TSStr& v) {
    m_Texture.Set(v.view());
    // Capturing v by reference is fine because pushFromStored runs the change before it returns.
    pushFromStored([&v](OSBState& s) { s.texture.Set(v.view()); });
}

void OnScreenButtons::SetDisabledTexture(const TSStr& v) {
    m_DisabledTexture.Set(v.view());
    pushFromStored([&v](OSBState& s) { s.disabledTexture.Set(v.view()); });
}

// Answers from the table's entry, not m_State, so it reflects what other objects of this type have
// set. With an invalid type or no table no signal is sent at all.
void OnScreenButtons::OnGet(const s64&) {
    if (!validType()) return;
    TSTable* table = TSTable::Of(m_Engine);
    if (!table) return;
    EmitBool(kSignalState, table->GetOSBState(OSBComponent(m_Type)).visible);
}

// ---- SysEvent ---------------------------------------------------------------------------------

TSTargetDesc* SysEvent::GetDescStatic() {
    return TSDescribeClassOnce<SysEvent>(TSTarget::GetDescStatic(), "SysEvent");
}

void SysEvent::Describe(TSTargetDesc& desc) {
    static TSStringPVP type;
    desc.AddProperty("type", TSBindSetter<&SysEvent::SetType>(), TSBindGetter<&SysEvent::m_Type>(), &type, 2);
    desc.AddSlot("trigger", TSBindSlot<&SysEvent::OnTrigger>(), "void");
}

void SysEvent::OnTrigger(const s64&) {
    // Without a host component the trigger does nothing, as it does for a type other than the two
    // names below.
    OSBInterface* host = OSBInterface::Get();
    if (!host) return;
    bool visible;
    if (m_Type == "launchbutton_start")
        visible = true;
    else if (m_Type == "launchbutton_stop")
        visible = false;
    else
        return;
    // The host receives a complete state, not a change: enabled, position 0 and no textures,
    // whatever the table's entry holds. The two events differ only in visible.
    host->SetOSBComponentState(m_Engine, OSB_Launch, OSBState(visible, true, 0, TSStr(), TSStr()));
}

// ---- ChallengeSelectorInterface ---------------------------------------------------------------

TSTargetDesc* ChallengeSelectorInterface::GetDescStatic() {
    return TSDescribeClassOnce<ChallengeSelectorInterface>(TSTarget::GetDescStatic(), "ChallengeSelectorInterface");
}

void ChallengeSelectorInterface::Describe(TSTargetDesc& desc) {
    desc.AddSlot("Get", TSBindSlot<&ChallengeSelectorInterface::OnGet>(), "void");
    desc.AddSignal("ChallengeID", "Qe::s64");
}

// Emits on every call, with -1 when there is no table, so the logic always gets an answer, unlike
// with OnScreenButtons::OnGet.
void ChallengeSelectorInterface::OnGet(const s64&) {
    TSTable* table = TSTable::Of(m_Engine);
    EmitInt(kSignalChallengeID, table ? table->m_ChallengeSelection : -1);
}

namespace {
// Evaluated for its side effect of registering the three types; a failed Add skips those after it.
const bool registeredOnScreenButtons = TSTypeInitializer::Get().Add(&OnScreenButtons::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&SysEvent::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ChallengeSelectorInterface::GetDescStatic);
}
