#pragma once
// A test-only logic type that journals what reaches it.
//
// A probe has one slot per payload type ("void", "bool", "int", "float",
// "string", "str" for 8-bit texts) and implements TSAlarmable, so a
// Timer's "Callbacks" may name it. Every delivery appends an entry to one
// journal shared by all probes: the probe's label, the sender
// (TSConnector::GetCurrentSender, or the Timer for an alarm), the payload
// and the logic time. LogicRig::Watch makes a probe labelled
// "object.signal" for each watched signal; a probe written into a
// description is labelled "name.slot" ("name.Alarmed" for alarms).
#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/Common/TSTarget.h"

#include <functional>
#include <string>
#include <vector>

struct ProbeEntry {
    enum Kind { kVoid, kBool, kInt, kFloat, kText };

    std::string label; // "n.setted"
    const TSTarget* sender = nullptr;
    Kind kind = kVoid;
    s64 i = 0;
    f32 f = 0.0f;
    bool b = false;
    std::u16string text;
    f32 time = 0.0f; // the engine's logic time at delivery

    // "n.setted(7)", "t.alarm", "c.signal(1.5)", "s.out(true)", "x.signal("text")".
    std::string Text() const;
};

class SignalProbe : public TSTarget, public TSAlarmable {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // The journal of every probe in the process; LogicRig empties it when it
    // is made and when it goes.
    static std::vector<ProbeEntry>& Journal();
    // The journal as Text() lines.
    static std::vector<std::string> Lines();

    // Watch sets "object.signal"; empty: the probe's name and the slot.
    void SetLabel(const std::string& label) { m_Label = label; }

    void Alarmed(Timer* timer) override;

    // Runs after each delivery is journalled: a test acting inside a signal
    // (setting a number back from its "setted", say).
    std::function<void(const ProbeEntry&)> onDelivery;

private:
    void OnVoid(const s64&);
    void OnBool(const bool& v);
    void OnInt(const s64& v);
    void OnFloat(const f32& v);
    void OnText(const TSUcs2& v);
    void OnStr(const TSStr& v);
    ProbeEntry entry(const char* slot, ProbeEntry::Kind kind, const TSTarget* sender) const;
    void deliver(const ProbeEntry& entry);

    std::string m_Label;
};
