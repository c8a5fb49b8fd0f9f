/*
 * Gives a piece of table geometry a body that records contacts, and lets an interface turn those
 * contacts into a signal. InitializeGeometry creates the body and passes it the registration
 * velocity; the interface then polls it in Process at every logic step while its owner runs. The
 * body lives only until DestroyGeometry, so its users fetch the pointer afresh and test it for
 * null. A fixed table of named colours backs the debug colour, both when it is loaded and when a
 * slot picks it by name.
 */
#include "CTessel/RGX/Button/Collider.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/Button/ContactCasts.h"
#include "CTessel/RGX/Button/ContactChoice.h"
#include "CTessel/RGX/ElementBody.h"
#include "CTessel/RGX/TSTable.h"
#include "table/Bodies.h"

// ---- debug colours ------------------------------------------------------------------------

namespace {
// Components are on a scale of 0 to 255, not 0 to 1.
struct NamedColor {
    const char* label;
    Qe::ColorRgb3f color;
};
// NONE and BLACK share one value, so a search by colour cannot tell them apart. The size 9 is
// repeated as the bound in GetLabel and GetValue and must change together with the table.
constexpr NamedColor kDebugColors[9] = {
    {"NONE", {0, 0, 0}},       {"RED", {255, 0, 0}},    {"GREEN", {0, 255, 0}},
    {"BLUE", {0, 0, 255}},     {"YELLOW", {255, 255, 0}}, {"PURPLE", {255, 0, 255}},
    {"CYAN", {0, 255, 255}},   {"WHITE", {255, 255, 255}}, {"BLACK", {0, 0, 0}},
};

// True when the 16-bit text is exactly the (ASCII) label.
bool sameLabel(const TSUcs2& text, const char* label) {
    // The length is used throughout, so the text need not end in a zero. The comparison is
    // case-sensitive.
    const unsigned length = text.GetLength();
    const u16* units = text.GetData();
    unsigned i = 0;
    // A text shorter than the label fails in the loop: "RE" against "RED" stops at index 2, which
    // is not below the length.
    for (; label[i]; ++i)
        if (i >= length || units[i] != u16(u8(label[i]))) return false;
    // Catches the longer text: "REDX" passes the loop with i at 3, but its length is 4.
    return i == length;
}
} // namespace

// An index past the table gives an empty label rather than a null pointer, so callers can use the
// result as text.
const char* DebugColorList::GetLabel(unsigned index) { return index < 9 ? kDebugColors[index].label : ""; }
Qe::ColorRgb3f DebugColorList::GetValue(unsigned index) { return index < 9 ? kDebugColors[index].color : GetInvalid(); }

bool TSDebugColorPVP::Parse(TSEngine* engine, TSStreamReader& reader, Qe::ColorRgb3f& value) {
    const bool ok = Base::Parse(engine, reader, value);
    // A colour outside the table is replaced by NONE, for example {10, 20, 30} becomes {0, 0, 0}.
    // The return value still reports only how the base parse went, so the replacement does not
    // count as a failure.
    if (IndexOf(value) < 0) value = DebugColorList::GetValue(0);
    return ok;
}

void TSDebugColorPVP::LoadValue(TSEngine* engine, DataBufferIOHandler& handler, Qe::ColorRgb3f& value,
                                unsigned version) {
    Base::LoadValue(engine, handler, value, version);
    // Loaded data gets the same correction as parsed text, so either way in leaves a colour from
    // the table.
    if (IndexOf(value) < 0) value = DebugColorList::GetValue(0);
}

// ---- collider --------------------------------------------------------------------------------

TSTargetDesc* TSCollider::GetDescStatic() {
    return TSDescribeClassOnce<TSCollider>(*TSResourceTarget::GetDescStatic(), "Collider");
}

void TSCollider::Describe(TSTargetDesc& desc) {
    DeclareResource<TSCollider>(desc);
    static TSBoolPVP stick;
    static TSDebugColorPVP color;
    static TSGeometryPVPTable geometry;
    static TSFloatPVP velocity;
    desc.AddProperty("include_StickChecking", TSBindSetter<&TSCollider::Setinclude_StickChecking>(),
                     TSBindGetter<&TSCollider::m_IncludeStickChecking>(), &stick, 0);
    desc.AddProperty("debugColor", TSBindSetter<&TSCollider::SetdebugColor>(), TSBindGetter<&TSCollider::m_DebugColor>(),
                     &color, 2);
    desc.AddProperty("geometry", TSBindSetter<&TSCollider::Setgeometry>(), TSBindGetter<&TSCollider::m_Geometry>(),
                     &geometry, 0);
    desc.AddProperty("ContactRegistrationVelocity", TSBindSetter<&TSCollider::SetContactRegistrationVelocity>(),
                     TSBindGetter<&TSCollider::m_ContactRegistrationVelocity>(), &velocity, 0);
    desc.AddSlot("setDebugRenderColor", TSBindSlot<&TSCollider::OnsetDebugRenderColor>(), "TSUcs2");
}

// Also correct after DestroyGeometry, since that leaves a null pointer and deleting null does
// nothing.
TSCollider::~TSCollider() { delete m_Body; }

void TSCollider::InitializeGeometry() {
    DuplicateCheck(m_Geometry);
    // The bound body belongs to this object, which deletes it in DestroyGeometry or in the
    // destructor. Binding may yield null, and the collider then has no contacts to offer.
    m_Body = BindElementBody(*this, m_Geometry, new Collider());
    // A velocity set before this point had no body to go to and was only stored, so it is handed
    // over now.
    if (m_Body) m_Body->m_ContactRegistrationVelocity = m_ContactRegistrationVelocity;
}

void TSCollider::DestroyGeometry() {
    delete m_Body;
    // Cleared because the setter and the users of GetBody take a non-null pointer to mean a live
    // body, and because the destructor deletes it again.
    m_Body = nullptr;
}

// Kept in the member as well as in the body, so the value survives when the geometry is destroyed
// and built again.
void TSCollider::SetContactRegistrationVelocity(const f32& v) {
    m_ContactRegistrationVelocity = v;
    if (m_Body) m_Body->m_ContactRegistrationVelocity = v;
}

// A label that is not in the table leaves the current colour unchanged.
void TSCollider::OnsetDebugRenderColor(const TSUcs2& label) {
    for (const NamedColor& named : kDebugColors)
        if (sameLabel(label, named.label)) {
            m_DebugColor = named.color;
            return;
        }
}

// ---- collider interface ----------------------------------------------------------------------

unsigned ColliderInterface::SignalContact = 0;

TSTargetDesc* ColliderInterface::GetDescStatic() {
    return TSDescribeClassOnce<ColliderInterface>(*StateHolder::GetDescStatic(), "ColliderInterface");
}

void ColliderInterface::Describe(TSTargetDesc& desc) {
    static TSBoolPVP original, enabled, last, exclusive, autoOn, autoOff;
    static TSObjectPVPTSResourceOwnerBase owner;
    static TSObjectPVPTSCollider resource;
    using C = ColliderInterface;
    desc.AddProperty("originalProcessEnabled", TSBindSetter<&C::SetOriginalProcessEnabled>(),
                     TSBindGetter<&C::m_OriginalProcessEnabled>(), &original, 3);
    desc.AddProperty("processEnabled", TSBindSetter<&C::SetProcessEnabled>(), TSBindGetter<&C::m_ProcessEnabled>(),
                     &enabled, 2);
    desc.AddSlot("enableProcess", TSBindSlot<&C::SlotEnableProcess>(), "void");
    desc.AddSlot("disableProcess", TSBindSlot<&C::SlotDisableProcess>(), "void");
    desc.AddProperty("LastProcessEnabled", TSBindSetter<&C::SetLastProcessEnabled>(),
                     TSBindGetter<&C::m_LastProcessEnabled>(), &last, 3);
    desc.AddSlot("setOn", TSBindSlot<&C::SlotSetOn>(), "void");
    desc.AddSlot("setOff", TSBindSlot<&C::SlotSetOff>(), "void");
    desc.AddSlot("set", TSBindSlot<&C::Onset>(), "bool");
    desc.AddProperty("Owner", TSBindSetter<&C::SetOwner>(), TSBindGetter<&C::m_Owner>(), &owner, 0);
    desc.AddProperty("Exclusive", TSBindSetter<&C::SetExclusive>(), TSBindGetter<&C::m_Exclusive>(), &exclusive, 0);
    desc.AddProperty("Resource", TSBindSetter<&C::SetResource>(), TSBindGetter<&C::m_Resource>(), &resource, 0);
    desc.AddProperty("AutoOn", TSBindSetter<&C::SetAutoOn>(), TSBindGetter<&C::m_AutoOn>(), &autoOn, 2);
    desc.AddProperty("AutoOff", TSBindSetter<&C::SetAutoOff>(), TSBindGetter<&C::m_AutoOff>(), &autoOff, 2);
    SignalContact = unsigned(desc.AddSignal("contact", "Physics::Contact"));
}

// When either is missing, even the remembered state stays as it was, so a later Continue does not
// see this request.
void ColliderInterface::Onset(const bool& on) {
    // Without a collider or an owner there is nothing to read or to ask.
    if (m_Resource && GetOwner()) SwitchProcess(on, m_LastProcessEnabled);
}

// Keeps an interface without a collider switched off, whichever caller asks.
void ColliderInterface::EnableProcess() {
    if (m_Resource) TSResourceInterfaceBase::EnableProcess();
}

// The release flag has no effect, as there is no mechanism to move.
void ColliderInterface::Pause(bool) { PauseProcess(m_LastProcessEnabled); }

// Contacted runs at most once per step, however many contacts the body holds, and runs again in
// each later step that still finds contacts recorded.
void ColliderInterface::Process(float) {
    if (!m_Resource || !OwnerRuns()) return;
    Collider* body = m_Resource->GetBody();
    if (body && body->m_Contacts.count > 0) Contacted();
}

// Tests the collider and its body itself, but leaves it to Process to make sure that at least one
// contact is recorded.
void ColliderInterface::Contacted() {
    if (Collider* body = m_Resource ? m_Resource->GetBody() : nullptr) ContactChoice::EmitChosen(this, SignalContact, *body);
}

namespace {
// The casts first, then the collider and its interface.
const bool registeredCollider = TSTypeInitializer::Get().Add(&Cast_Contact_VOID::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&Cast_Contact_INT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&Cast_Contact_FLOAT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&Cast_Contact_STRING::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&Contact2BallIdx::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&Contact2Velocity::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&Contact2Depth::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ReplicatorContact::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TSCollider::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ColliderInterface::GetDescStatic);
}
