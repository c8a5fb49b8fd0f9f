#pragma once
// Slots of a table's logic objects called by name, as a signal would call
// them (no sender), a test failure when the object or slot is unknown; and
// the journal of the probes ("p = SignalProbe()") a description connects;
// a type's vocabulary in one line and an object's properties as its text.
#include "CTessel/Common/TSTarget.h"
#include "logic/SignalProbe.h"
#include "qe/Ucs2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Empties the probes' journal when made and when it goes.
struct ProbeJournal {
    ProbeJournal() { SignalProbe::Journal().clear(); }
    ~ProbeJournal() { SignalProbe::Journal().clear(); }
    ProbeJournal(const ProbeJournal&) = delete;
    ProbeJournal& operator=(const ProbeJournal&) = delete;
    // The lines so far, and an empty journal.
    std::vector<std::string> Take() {
        std::vector<std::string> lines = SignalProbe::Lines();
        SignalProbe::Journal().clear();
        return lines;
    }
};

// A type's members as descriptions see them: "name:type:flags" for each
// property, then "slot(payload)", then "signal->payload", in index order.
inline std::string Vocabulary(const TSTargetDesc& desc) {
    auto text = [](const TSStr& s) { return std::string(s.GetData(), s.GetLength()); };
    std::string out;
    for (const TSPropertyDesc& p : desc.m_Properties)
        out += text(p.lookupName) + ":" + text(p.typeText) + ":" + std::to_string(p.flags) + " ";
    for (const TSSlotDesc& s : desc.m_Slots) out += text(s.lookupName) + "(" + text(s.payloadType) + ") ";
    for (const TSSignalDesc& s : desc.m_Signals) out += text(s.lookupName) + "->" + text(s.payloadType) + " ";
    return out;
}

// The object's text form below its header: each property "name = value"
// (an empty text prints "None").
inline std::string PropertiesText(TSTarget& object) {
    const Qe::String text = object.ToString();
    const std::string whole(text.data(), size_t(text.length()));
    const size_t open = whole.find("{\n");
    if (open == std::string::npos) {
        ADD_FAILURE() << "no properties in " << whole;
        return whole;
    }
    return whole.substr(open + 2, whole.size() - open - 4);
}

inline bool CallSlot(TSTarget* object, const char* slot, const void* payload) {
    if (!object) {
        ADD_FAILURE() << "no object for slot " << slot;
        return false;
    }
    const unsigned index = object->FindSlot(TSStr(slot));
    if (index == TSTarget::kNotFound) {
        ADD_FAILURE() << "no slot " << slot;
        return false;
    }
    TSConnector(object, int(index))._Call(nullptr, payload);
    return true;
}
inline bool Call(TSTarget* object, const char* slot) {
    const s64 zero = 0;
    return CallSlot(object, slot, &zero);
}
inline bool CallInt(TSTarget* object, const char* slot, s64 value) { return CallSlot(object, slot, &value); }
inline bool CallBool(TSTarget* object, const char* slot, bool value) { return CallSlot(object, slot, &value); }
inline bool CallFloat(TSTarget* object, const char* slot, f32 value) { return CallSlot(object, slot, &value); }
inline bool CallStr(TSTarget* object, const char* slot, const std::string& value) {
    TSStr text;
    text.Set(value.data(), unsigned(value.size()));
    return CallSlot(object, slot, &text);
}
inline bool CallUcs2(TSTarget* object, const char* slot, const std::u16string& value) {
    TSUcs2 text;
    text.Set(reinterpret_cast<const u16*>(value.data()), unsigned(value.size()));
    return CallSlot(object, slot, &text);
}
