#pragma once
// Assert boxes: sinks a description may wire any signal into. The input is
// accepted and dropped, and the text "ifFalse_thenStop" is only kept and
// saved, so connecting one never changes what the table does.
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"

// Logic type "AssertBoxBase" (kept out of the per-type index): the text.
class AssertBoxBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void SetifFalse_thenStop(const TSUcs2& v) { TSStorePayload(m_Message, v); }
    const TSUcs2& GetifFalse_thenStop() const { return m_Message; }

    TSUcs2 m_Message;
};

template <class Payload>
class TSAssertBox : public AssertBoxBase {
public:
    using Value = typename Payload::Value;
    static void Describe(TSTargetDesc& desc) {
        desc.AddSlot("input", TSBindSlot<&TSAssertBox::Oninput>(), Payload::kTypeText);
    }
    void Oninput(const Value&) {}
};

class AssertBoxVOID : public TSAssertBox<TSPayloadVOID> {
public:
    static TSTargetDesc* GetDescStatic();
};
class AssertBoxINT : public TSAssertBox<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class AssertBoxFLOAT : public TSAssertBox<TSPayloadFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class AssertBoxSTRING : public TSAssertBox<TSPayloadSTRING> {
public:
    static TSTargetDesc* GetDescStatic();
};
