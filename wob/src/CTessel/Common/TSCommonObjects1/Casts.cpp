/*
 * Describes small adapter objects that turn a signal of one payload type into a signal of another,
 * and registers them as logic types. Each Describe names the slots and signals and stores the
 * returned signal indices in static fields, which all objects of the class share and use when
 * emitting. A description must therefore be built before an object emits. The templates here hold
 * the code common to all payload types, and the named Cast classes add only a type description of
 * their own.
 */
#include "CTessel/Common/TSCommonObjects1/Casts.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSText.h"

#include <type_traits>

// ---- VOID2BOOL, BOOL2VOID, FLOAT2INT ----------------------------------------------------

TSTargetDesc* VOID2BOOL::GetDescStatic() { return TSDescribeClassOnce<VOID2BOOL>(TSTarget::GetDescStatic(), "VOID2BOOL"); }

// The slot and signal names, like the payload type names, are plain strings that connections refer
// to, and the payload text has to agree with what the handler emits.
void VOID2BOOL::Describe(TSTargetDesc& desc) {
    desc.AddSlot("true", TSBindSlot<&VOID2BOOL::SlotHandlertrue>(), "void");
    desc.AddSlot("false", TSBindSlot<&VOID2BOOL::SlotHandlerfalse>(), "void");
    SignaloutIndex = unsigned(desc.AddSignal("out", "bool"));
}

TSTargetDesc* BOOL2VOID::GetDescStatic() { return TSDescribeClassOnce<BOOL2VOID>(TSTarget::GetDescStatic(), "BOOL2VOID"); }

void BOOL2VOID::Describe(TSTargetDesc& desc) {
    desc.AddSlot("boolean", TSBindSlot<&BOOL2VOID::Onboolean>(), "bool");
    SignaltrueIndex = unsigned(desc.AddSignal("true", "void"));
    SignalfalseIndex = unsigned(desc.AddSignal("false", "void"));
}

TSTargetDesc* FLOAT2INT::GetDescStatic() { return TSDescribeClassOnce<FLOAT2INT>(TSTarget::GetDescStatic(), "FLOAT2INT"); }

void FLOAT2INT::Describe(TSTargetDesc& desc) {
    desc.AddSlot("input", TSBindSlot<&FLOAT2INT::Oninput>(), "float");
    SignaltruncIndex = unsigned(desc.AddSignal("trunc", "Qe::s64"));
    SignalroundIndex = unsigned(desc.AddSignal("round", "Qe::s64"));
}

// With 2.7 the signals carry 2 and then 3; with -2.7 they carry -2 twice, since -2.7 + 0.5 is
// -2.2.
void FLOAT2INT::Oninput(const f32& x) {
    // The input is a reference, and receivers of "trunc" run before "round" is emitted. The copy
    // keeps both results based on the same number.
    const f32 value = x;
    EmitInt(SignaltruncIndex, TSTruncateToS32(value));
    EmitInt(SignalroundIndex, TSTruncateToS32(value + 0.5f));
}

// ---- value casts -------------------------------------------------------------------------

template <class Payload>
void TSValueCast<Payload>::Describe(TSTargetDesc& desc) {
    // Static because the property is given its address; there is one provider for each payload
    // type.
    static typename Payload::Provider data;
    int flags = 0;
    if constexpr (std::is_same_v<Payload, TSPayloadSTRING>)
        flags = TSPropertyDesc::kFlagSaved;
    else if constexpr (std::is_same_v<Payload, TSPayloadBOOL>)
        data.SetDefaultValue(false);
    else
        data.SetDefaultValue(Payload::kNotSet);
    desc.AddProperty("data", TSBindSetter<&TSValueCast::Setdata>(), TSBindGetter<&TSValueCast::m_Data>(), &data,
                     flags);
    desc.AddSlot("cast", TSBindSlot<&TSValueCast::SlotHandlercast>(), "void");
    SignalsignalIndex = unsigned(desc.AddSignal("signal", Payload::kTypeText));
}

// A text registers its key with the host, if there is one. A number may have its not-set value
// replaced, and a bool needs nothing.
template <class Payload>
void TSValueCast<Payload>::Initialize() {
    if constexpr (std::is_same_v<Payload, TSPayloadSTRING>) {
        if (TSInterface* host = TSInterface::m_Instance) host->RegisterStringU16(m_Data.view());
    } else if constexpr (!std::is_same_v<Payload, TSPayloadBOOL>) {
        // Older descriptions relied on unset data meaning 0.
        if (m_Data == Payload::kNotSet && m_Engine && m_Engine->GetLogicVersion() <= 6) m_Data = Value(0);
    }
}

template <class Payload>
void TSValueCast<Payload>::Oncast() {
    if constexpr (std::is_same_v<Payload, TSPayloadSTRING>) {
        // Without a host there is nothing to look the key up in, so the key itself is emitted.
        const TSUcs2 text = TSInterface::m_Instance ? TSInterface::m_Instance->GetStringU16(m_Data.view(), TSEnglishOnly(m_Engine))
                                                    : m_Data;
        EmitText(SignalsignalIndex, text);
    } else {
        // Receivers are handed the address of the field itself, not of a copy.
        GetConnection(SignalsignalIndex)._Call(this, &m_Data);
    }
}

// The template bodies exist only in this file and the header declares these instances extern. A
// new payload type needs a line in both places, or linking fails.
template class TSValueCast<TSPayloadBOOL>;
template class TSValueCast<TSPayloadINT>;
template class TSValueCast<TSPayloadFLOAT>;
template class TSValueCast<TSPayloadSTRING>;

// ---- trigger casts and the two number casts -------------------------------------------------

template <class Payload>
void TSTriggerCast<Payload>::Describe(TSTargetDesc& desc) {
    // The slot carries the payload's type although the value is ignored, and the signal index is
    // separate for each payload type.
    desc.AddSlot("cast", TSBindSlot<&TSTriggerCast::Oncast>(), Payload::kTypeText);
    SignalsignalIndex = unsigned(desc.AddSignal("signal", "void"));
}

template class TSTriggerCast<TSPayloadBOOL>;
template class TSTriggerCast<TSPayloadINT>;
template class TSTriggerCast<TSPayloadFLOAT>;
template class TSTriggerCast<TSPayloadSTRING>;

// Rounding differs from the "round" signal of FLOAT2INT for negative halves: -2.5 gives -3 here
// and -2 there.
void Cast_FLOAT_INT::Describe(TSTargetDesc& desc) {
    desc.AddSlot("cast", TSBindSlot<&Cast_FLOAT_INT::Oncast>(), "float");
    SignalsignalIndex = unsigned(desc.AddSignal("signal", "Qe::s64"));
}

// Integers beyond 2^24 can lose their last digits: 16777217 is emitted as 16777216.
void Cast_INT_FLOAT::Describe(TSTargetDesc& desc) {
    desc.AddSlot("cast", TSBindSlot<&Cast_INT_FLOAT::Oncast>(), "Qe::s64");
    SignalsignalIndex = unsigned(desc.AddSignal("signal", "float"));
}

// The logic type name is the class name turned into a string, so renaming a class also renames the
// type that descriptions ask for.
#define TS_CAST_DESC(Name)                                                                                            \
    TSTargetDesc* Name::GetDescStatic() { return TSDescribeClassOnce<Name>(TSTarget::GetDescStatic(), #Name); }
TS_CAST_DESC(Cast_VOID_BOOL)
TS_CAST_DESC(Cast_VOID_INT)
TS_CAST_DESC(Cast_VOID_FLOAT)
TS_CAST_DESC(Cast_VOID_STRING)
TS_CAST_DESC(Cast_BOOL_VOID)
TS_CAST_DESC(Cast_INT_VOID)
TS_CAST_DESC(Cast_FLOAT_VOID)
TS_CAST_DESC(Cast_STRING_VOID)
TS_CAST_DESC(Cast_FLOAT_INT)
TS_CAST_DESC(Cast_INT_FLOAT)
#undef TS_CAST_DESC

namespace {
// Runs during static initialisation and hands over function pointers without calling them here.
// The chain stops at the first Add that returns false. A new cast must be added to it as well as
// to the macro list above.
const bool registeredCasts =
    TSTypeInitializer::Get().Add(&VOID2BOOL::GetDescStatic) && TSTypeInitializer::Get().Add(&BOOL2VOID::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&FLOAT2INT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&Cast_VOID_BOOL::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&Cast_VOID_INT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&Cast_VOID_FLOAT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&Cast_VOID_STRING::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&Cast_BOOL_VOID::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&Cast_INT_VOID::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&Cast_FLOAT_VOID::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&Cast_STRING_VOID::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&Cast_FLOAT_INT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&Cast_INT_FLOAT::GetDescStatic);
}
