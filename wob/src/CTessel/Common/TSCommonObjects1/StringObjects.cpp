/*
 * Keeps a text in m_Value and emits it whole, by single units or as a length. Changes made through
 * slots meet in Onset: Onadd builds the joined text and passes it on, so both announce "setted"
 * and "changed" by the same rules. Signals run their slots before the emitting method continues,
 * and such a slot may alter m_Value, so the methods read the member again after emitting. The
 * signal numbers are filled in by the two Describe functions, which must run before anything is
 * emitted.
 */
#include "CTessel/Common/TSCommonObjects1/StringObjects.h"

#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"

// ---- TSStringBase -----------------------------------------------------------------

unsigned TSStringBase::SignalStringIndex = 0;

TSTargetDesc* TSStringBase::GetDescStatic() {
    return TSDescribeClassOnce<TSStringBase>(TSTarget::GetDescStatic(), "StringBase");
}

void TSStringBase::Describe(TSTargetDesc& desc) {
    static TSUcs2PVP value;
    desc.AddProperty("Value", TSBindSetter<&TSStringBase::SetValue>(), TSBindGetter<&TSStringBase::m_Value>(), &value,
                     TSPropertyDesc::kFlagSaved);
    desc.AddSlot("get", TSBindSlot<&TSStringBase::SlotHandlerget>(), "void");
    SignalStringIndex = unsigned(desc.AddSignal("String", "TSUcs2"));
}

// The property path stores the text silently; only Onset announces a change.
void TSStringBase::SetValue(const TSUcs2& v) { TSStorePayload(m_Value, v); }

// ---- TSString -----------------------------------------------------------------------

unsigned TSString::SignalsettedIndex = 0;
unsigned TSString::SignalchangedIndex = 0;
unsigned TSString::SignallengthIndex = 0;
unsigned TSString::SignalcharIndex = 0;
unsigned TSString::SignaloutOfRangeIndex = 0;

TSTargetDesc* TSString::GetDescStatic() {
    // The parent is the TSStringBase description, which already holds "Value", "get" and "String";
    // Describe below adds just what is new here.
    return TSDescribeClassOnce<TSString>(*TSStringBase::GetDescStatic(), "String");
}

void TSString::Describe(TSTargetDesc& desc) {
    desc.AddSlot("add", TSBindSlot<&TSString::Onadd>(), "TSUcs2");
    desc.AddSlot("set", TSBindSlot<&TSString::Onset>(), "TSUcs2");
    desc.AddSlot("getChar", TSBindSlot<&TSString::OngetChar>(), "Qe::s64");
    desc.AddSlot("getAllChars", TSBindSlot<&TSString::SlotHandlergetAllChars>(), "void");
    desc.AddSlot("getLength", TSBindSlot<&TSString::SlotHandlergetLength>(), "void");
    SignalsettedIndex = unsigned(desc.AddSignal("setted", "TSUcs2"));
    SignalchangedIndex = unsigned(desc.AddSignal("changed", "TSUcs2"));
    SignallengthIndex = unsigned(desc.AddSignal("length", "Qe::s64"));
    SignalcharIndex = unsigned(desc.AddSignal("char", "TSUcs2"));
    SignaloutOfRangeIndex = unsigned(desc.AddSignal("outOfRange", "void"));
}

// The old text has to be copied before the store overwrites it. Say the text is A, B is set, and a
// slot on "setted" puts A back: the inner call emits "changed" with A, while the outer one finds A
// equal to its old text and emits no "changed".
void TSString::Onset(const TSUcs2& text) {
    TSUcs2 old;
    old.Set(m_Value.view());
    TSStorePayload(m_Value, text);
    EmitText(SignalsettedIndex, m_Value);
    // Compared after "setted" returned: a slot there may have set the text again.
    if (m_Value != old) EmitText(SignalchangedIndex, m_Value);
}

// The joined text is complete before Onset touches m_Value, so appending the object's own text
// works: "ab" added to itself gives "abab". Adding an empty text still emits "setted".
void TSString::Onadd(const TSUcs2& text) {
    Qe::DynamicArray<u16> units;
    units.reserve(int(m_Value.GetLength() + text.GetLength()) + 1);
    for (unsigned i = 0; i < m_Value.GetLength(); ++i) units.add(m_Value.GetData()[i]);
    for (unsigned i = 0; i < text.GetLength(); ++i) units.add(text.GetData()[i]);
    TSUcs2 joined;
    joined.Set(units.items, unsigned(units.count));
    Onset(joined);
}

// The index must be below the length; both callers check it. One 16-bit unit is sent at a time, so
// a surrogate pair in the text comes out as two signals.
void TSString::emitChar(unsigned index) {
    TSUcs2 unit;
    unit.Set(m_Value.GetData() + index, 1);
    EmitText(SignalcharIndex, unit);
}

// The range is tested in signed 64 bits before the cast to unsigned, which would turn 4294967296
// into 0. With a length of 3, indexes 0 to 2 are valid; an empty text has no valid index.
void TSString::OngetChar(const s64& index) {
    if (index < 0 || index >= s64(m_Value.GetLength())) {
        EmitVoid(SignaloutOfRangeIndex);
        return;
    }
    emitChar(unsigned(index));
}

// An empty text emits nothing here, not even "outOfRange".
void TSString::OngetAllChars() {
    // The length again before every step: a slot on "char" may change the text.
    for (unsigned i = 0; i < m_Value.GetLength(); ++i) emitChar(i);
}

namespace {
const bool registeredStringObjects = TSTypeInitializer::Get().Add(&TSStringBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TSString::GetDescStatic);
}
