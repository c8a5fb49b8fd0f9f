/*
 * Turns each delivery into a ProbeEntry. Every slot handler and Alarmed build one with entry(),
 * which fills in label, sender and time, add their payload and pass it to deliver(), which
 * journals it and then runs the test's action. Text() later renders entries for comparison.
 */
#include "logic/SignalProbe.h"

#include "CTessel/Common/TSEngine.h"

#include <cstdio>

std::string ProbeEntry::Text() const {
    char number[64];
    switch (kind) {
    case kVoid: return label;
    case kBool: return label + (b ? "(true)" : "(false)");
    case kInt: return label + "(" + std::to_string(i) + ")";
    // Nine significant digits tell any two different floats apart: 1.5f prints as 1.5, but 0.1f as
    // 0.100000001, which is what an expected line must contain.
    case kFloat: std::snprintf(number, sizeof number, "%.9g", double(f)); return label + "(" + number + ")";
    case kText: {
        std::string narrow;
        // Works per 16-bit unit, so a character stored as a surrogate pair shows as two question
        // marks.
        for (char16_t c : text) narrow += c < 0x80 ? char(c) : '?';
        return label + "(\"" + narrow + "\")";
    }
    }
    return label;
}

// Built on first use and never replaced, so the reference stays good; references to single entries
// do not survive an append.
std::vector<ProbeEntry>& SignalProbe::Journal() {
    static std::vector<ProbeEntry> journal;
    return journal;
}

std::vector<std::string> SignalProbe::Lines() {
    std::vector<std::string> lines;
    for (const ProbeEntry& entry : Journal()) lines.push_back(entry.Text());
    return lines;
}

TSTargetDesc* SignalProbe::GetDescStatic() {
    return TSDescribeClassOnce<SignalProbe>(TSTarget::GetDescStatic(), "SignalProbe");
}

// LogicRig::Watch finds these slots by name, so renaming one means changing its table as well.
void SignalProbe::Describe(TSTargetDesc& desc) {
    desc.AddSlot("void", TSBindSlot<&SignalProbe::OnVoid>(), "void");
    desc.AddSlot("bool", TSBindSlot<&SignalProbe::OnBool>(), "bool");
    desc.AddSlot("int", TSBindSlot<&SignalProbe::OnInt>(), "Qe::s64");
    desc.AddSlot("float", TSBindSlot<&SignalProbe::OnFloat>(), "float");
    desc.AddSlot("string", TSBindSlot<&SignalProbe::OnText>(), "TSUcs2");
    desc.AddSlot("str", TSBindSlot<&SignalProbe::OnStr>(), "TSStr");
    desc.SetInterface(TSAlarmable::StaticGetInterfaceID(), &TSAlarmable::CastFrom<SignalProbe>, "TSAlarmable");
}

ProbeEntry SignalProbe::entry(const char* slot, ProbeEntry::Kind kind, const TSTarget* sender) const {
    ProbeEntry e;
    e.label = !m_Label.empty() ? m_Label : std::string(GetName().GetData(), GetName().GetLength()) + "." + slot;
    e.kind = kind;
    e.sender = sender;
    // A probe without an engine stamps its entries 0.
    e.time = m_Engine ? m_Engine->GetLogicTime() : 0.0f;
    return e;
}

// Journalling comes before the action, so when the action triggers further signals their entries
// follow the one that caused them.
void SignalProbe::deliver(const ProbeEntry& entry) {
    Journal().push_back(entry);
    // A copy: the action may add entries, moving the journal.
    if (onDelivery) onDelivery(ProbeEntry(entry));
}

void SignalProbe::OnVoid(const s64&) { deliver(entry("void", ProbeEntry::kVoid, TSConnector::GetCurrentSender())); }

void SignalProbe::OnBool(const bool& v) {
    ProbeEntry e = entry("bool", ProbeEntry::kBool, TSConnector::GetCurrentSender());
    e.b = v;
    deliver(e);
}

void SignalProbe::OnInt(const s64& v) {
    ProbeEntry e = entry("int", ProbeEntry::kInt, TSConnector::GetCurrentSender());
    e.i = v;
    deliver(e);
}

void SignalProbe::OnStr(const TSStr& v) {
    ProbeEntry e = entry("str", ProbeEntry::kText, TSConnector::GetCurrentSender());
    // Going through u8 keeps high bytes positive: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (unsigned i = 0; i < v.GetLength(); ++i) e.text += char16_t(u8(v.GetData()[i]));
    deliver(e);
}

void SignalProbe::OnFloat(const f32& v) {
    ProbeEntry e = entry("float", ProbeEntry::kFloat, TSConnector::GetCurrentSender());
    e.f = v;
    deliver(e);
}

void SignalProbe::OnText(const TSUcs2& v) {
    ProbeEntry e = entry("string", ProbeEntry::kText, TSConnector::GetCurrentSender());
    const Qe::PureUcs2 text = v.view();
    e.text.assign(reinterpret_cast<const char16_t*>(text.data()), size_t(text.length()));
    deliver(e);
}

// An alarm arrives without a connector, so the timer itself is recorded as sender. A set label
// gets the suffix here; without one, entry() has already added it to the name.
void SignalProbe::Alarmed(Timer* timer) {
    ProbeEntry e = entry("Alarmed", ProbeEntry::kVoid, timer);
    if (!m_Label.empty()) e.label += ".Alarmed";
    deliver(e);
}

namespace {
// Static initialisation registers the type, which lets Watch and descriptions create a probe by
// its name; the constant exists only to run that call.
const bool registeredSignalProbe = TSTypeInitializer::Get().Add(&SignalProbe::GetDescStatic);
}
