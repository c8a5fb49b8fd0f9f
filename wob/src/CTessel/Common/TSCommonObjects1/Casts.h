#pragma once
// Casts and converters: adapters between signals and slots of different
// payload types. None is processed per frame; each acts inside the call that
// reached its slot.
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "qe/Types.h"

// Logic type "VOID2BOOL": slots "true" and "false" emit "out" with that value.
class VOID2BOOL : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    static inline unsigned SignaloutIndex = 0;

private:
    void SlotHandlertrue(const s64&) { EmitBool(SignaloutIndex, true); }
    void SlotHandlerfalse(const s64&) { EmitBool(SignaloutIndex, false); }
};

// Logic type "BOOL2VOID": slot "boolean" emits "true" or "false".
class BOOL2VOID : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Onboolean(const bool& value) { EmitVoid(value ? SignaltrueIndex : SignalfalseIndex); }
    static inline unsigned SignaltrueIndex = 0, SignalfalseIndex = 0;
};

// Logic type "FLOAT2INT": slot "input" emits "trunc" (cut toward zero), then
// "round" (x + 0.5 cut toward zero: halves go up, negative inputs toward
// zero), both saturating at the 32-bit limits, a NaN giving 0.
class FLOAT2INT : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oninput(const f32& x);
    static inline unsigned SignaltruncIndex = 0, SignalroundIndex = 0;
};

// The value casts Cast_VOID_<type>: property "data", slot "cast" emits
// "signal" with it. Only the text is saved. Unset integer and float data
// becomes 0 at initialisation for logic versions up to 6; from 7 on "cast"
// emits the not-set value. The text is a string key: "cast" emits the
// host's text for it, English or not by the localisation rule.
template <class Payload>
class TSValueCast : public TSTarget {
public:
    using Value = typename Payload::Value;

    static void Describe(TSTargetDesc& desc);
    void Initialize() override;
    void Oncast();

    void Setdata(const Value& v) { TSStorePayload(m_Data, v); }
    const Value& Getdata() const { return m_Data; }

    static inline unsigned SignalsignalIndex = 0;

    Value m_Data = Value();

private:
    void SlotHandlercast(const s64&) { Oncast(); }
};

// The trigger casts Cast_<type>_VOID: slot "cast" ignores its value and
// emits "signal".
template <class Payload>
class TSTriggerCast : public TSTarget {
public:
    static void Describe(TSTargetDesc& desc);
    void Oncast(const typename Payload::Value&) { EmitVoid(SignalsignalIndex); }
    static inline unsigned SignalsignalIndex = 0;
};

extern template class TSValueCast<TSPayloadBOOL>;
extern template class TSValueCast<TSPayloadINT>;
extern template class TSValueCast<TSPayloadFLOAT>;
extern template class TSValueCast<TSPayloadSTRING>;
extern template class TSTriggerCast<TSPayloadBOOL>;
extern template class TSTriggerCast<TSPayloadINT>;
extern template class TSTriggerCast<TSPayloadFLOAT>;
extern template class TSTriggerCast<TSPayloadSTRING>;

#define TS_CAST_CLASS(Name, Base)                                                                                     \
    class Name : public Base {                                                                                        \
    public:                                                                                                           \
        static TSTargetDesc* GetDescStatic();                                                                         \
    }
TS_CAST_CLASS(Cast_VOID_BOOL, TSValueCast<TSPayloadBOOL>);
TS_CAST_CLASS(Cast_VOID_INT, TSValueCast<TSPayloadINT>);
TS_CAST_CLASS(Cast_VOID_FLOAT, TSValueCast<TSPayloadFLOAT>);
TS_CAST_CLASS(Cast_VOID_STRING, TSValueCast<TSPayloadSTRING>);
TS_CAST_CLASS(Cast_BOOL_VOID, TSTriggerCast<TSPayloadBOOL>);
TS_CAST_CLASS(Cast_INT_VOID, TSTriggerCast<TSPayloadINT>);
TS_CAST_CLASS(Cast_FLOAT_VOID, TSTriggerCast<TSPayloadFLOAT>);
TS_CAST_CLASS(Cast_STRING_VOID, TSTriggerCast<TSPayloadSTRING>);
#undef TS_CAST_CLASS

// Logic type "Cast_FLOAT_INT": "cast" emits the input rounded half away from
// zero (Round: -2.5 gives -3, a NaN 0).
class Cast_FLOAT_INT : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oncast(const f32& x) { EmitInt(SignalsignalIndex, s64(Round(x))); }
    static inline unsigned SignalsignalIndex = 0;
};

// Logic type "Cast_INT_FLOAT": "cast" emits the nearest float (ties to even).
class Cast_INT_FLOAT : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Oncast(const s64& n) { EmitFloat(SignalsignalIndex, f32(n)); }
    static inline unsigned SignalsignalIndex = 0;
};
