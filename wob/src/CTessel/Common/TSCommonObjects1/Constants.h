#pragma once
// Constants: a value the description gives, sent out on every "get". A
// signal without a value wired to "get" becomes one with a fixed value.
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

// One saved property (its name the class's choice), slot "get", signal
// "number" carrying the value field itself. Nothing else changes the value
// or makes the constant emit: not creation, reset or a load.
template <class Payload>
class TSConst : public TSTarget {
public:
    using Value = typename Payload::Value;

    // The property under `name` with the type's ordinary default (0, 0.0,
    // false, the empty text); one provider per class C.
    template <class C>
    static void DescribeConst(TSTargetDesc& desc, const char* name) {
        static typename Payload::Provider provider;
        provider.SetDefaultValue(Value());
        desc.AddProperty(name, TSBindSetter<&TSConst::SetConst>(), TSBindGetter<&TSConst::m_Const>(), &provider,
                         TSPropertyDesc::kFlagSaved);
        desc.AddSlot("get", TSBindSlot<&TSConst::SlotHandlerget>(), "void");
        SignalnumberIndex = unsigned(desc.AddSignal("number", Payload::kTypeText));
    }

    void SetConst(const Value& v) { TSStorePayload(m_Const, v); }
    const Value& GetConst() const { return m_Const; }

    static inline unsigned SignalnumberIndex = 0;

    Value m_Const = Value();

private:
    void SlotHandlerget(const s64&) { GetConnection(SignalnumberIndex)._Call(this, &m_Const); }
};

class ConstBOOL : public TSConst<TSPayloadBOOL> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc) { DescribeConst<ConstBOOL>(desc, "Const"); }
};
class ConstINT : public TSConst<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc) { DescribeConst<ConstINT>(desc, "Const"); }
};
class ConstFLOAT : public TSConst<TSPayloadFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc) { DescribeConst<ConstFLOAT>(desc, "Const"); }
};
// Owns a copy of its text.
class ConstSTRING : public TSConst<TSPayloadSTRING> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc) { DescribeConst<ConstSTRING>(desc, "Const"); }
};
// ConstINT under another property name: "Number".
class IntConst : public TSConst<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc) { DescribeConst<IntConst>(desc, "Number"); }
};
