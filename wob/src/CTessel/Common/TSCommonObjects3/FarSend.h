#pragma once
// Far send and receive: a broadcast without wiring. Receivers name a sender
// in "Sender" and register with it at initialisation, in object order; a
// "Send" reaches every registered receiver, each of which emits the value
// on its own "Receive".
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Array.h"

class FarReceiverBase;

// Logic type "FarSendBase": the receiver list (not saved).
class FarSendBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    // Every receiver gets its own copy of the value as it was sent, in
    // registration order, each chain running to its end before the next.
    template <class T>
    void HandleSend(const T& v);
    void AddReceiver(FarReceiverBase* receiver) { m_Receivers.add(receiver); }
    int GetReceiverCount() const { return m_Receivers.count; }

    Qe::DynamicArray<FarReceiverBase*> m_Receivers;
};

// Logic type "FarReceiverBase": registers with the object its "Sender"
// names. A bare one (it has no "Sender") or one naming nothing stays
// unregistered, reported once.
class FarReceiverBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    void Initialize() override;
    template <class T>
    void Receive(const T& v) {
        GetConnection(m_ReceiveIndex)._Call(this, &v);
    }

    unsigned m_ReceiveIndex = kNotFound;
};

template <class T>
void FarSendBase::HandleSend(const T& v) {
    T value;
    TSStorePayload(value, v);
    for (int i = 0; i < m_Receivers.count; ++i) m_Receivers[i]->Receive(value);
}

// A reference to a sender, held as FarSendBase* so that the registration
// reads every receiver's "Sender" as one type; the signature names the
// sender class of the receiver's payload, and only such an object is
// accepted.
class TSObjectPVPFarSend : public TSObjectPVP<FarSendBase*> {
public:
    explicit TSObjectPVPFarSend(const char* senderType) : TSObjectPVP<FarSendBase*>(senderType) {}
};
class TSObjectPVPFarSendVOID : public TSObjectPVPFarSend {
public:
    TSObjectPVPFarSendVOID() : TSObjectPVPFarSend("FarSendVOID") {}
};
class TSObjectPVPFarSendBOOL : public TSObjectPVPFarSend {
public:
    TSObjectPVPFarSendBOOL() : TSObjectPVPFarSend("FarSendBOOL") {}
};
class TSObjectPVPFarSendINT : public TSObjectPVPFarSend {
public:
    TSObjectPVPFarSendINT() : TSObjectPVPFarSend("FarSendINT") {}
};
class TSObjectPVPFarSendFLOAT : public TSObjectPVPFarSend {
public:
    TSObjectPVPFarSendFLOAT() : TSObjectPVPFarSend("FarSendFLOAT") {}
};
class TSObjectPVPFarSendSTRING : public TSObjectPVPFarSend {
public:
    TSObjectPVPFarSendSTRING() : TSObjectPVPFarSend("FarSendSTRING") {}
};

template <class Payload>
class TSFarSend : public FarSendBase {
public:
    using Value = typename Payload::Value;
    static void Describe(TSTargetDesc& desc) { desc.AddSlot("Send", TSBindSlot<&TSFarSend::OnSend>(), Payload::kTypeText); }
    // The void sender passes a zeroed 64-bit word, as every void payload.
    void OnSend(const Value& v) {
        if constexpr (std::is_same_v<Payload, TSPayloadVOID>)
            HandleSend(s64(0));
        else
            HandleSend(v);
    }
};

// "Sender" (saved for the FLOAT receiver only) and the signal "Receive".
template <class Payload, class SenderProvider, int kSenderFlags>
class TSFarReceiver : public FarReceiverBase {
public:
    static void Describe(TSTargetDesc& desc) {
        static SenderProvider sender;
        desc.AddProperty("Sender", TSBindSetter<&TSFarReceiver::SetSender>(), TSBindGetter<&TSFarReceiver::m_Sender>(),
                         &sender, kSenderFlags);
        desc.AddSignal("Receive", Payload::kTypeText);
    }
    void SetSender(FarSendBase* const& v) { m_Sender = v; }
    FarSendBase* GetSender() const { return m_Sender; }

    FarSendBase* m_Sender = nullptr;
};

class FarSendVOID : public TSFarSend<TSPayloadVOID> {
public:
    static TSTargetDesc* GetDescStatic();
};
class FarSendBOOL : public TSFarSend<TSPayloadBOOL> {
public:
    static TSTargetDesc* GetDescStatic();
};
class FarSendINT : public TSFarSend<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class FarSendFLOAT : public TSFarSend<TSPayloadFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class FarSendSTRING : public TSFarSend<TSPayloadSTRING> {
public:
    static TSTargetDesc* GetDescStatic();
};
class FarReceiverVOID : public TSFarReceiver<TSPayloadVOID, TSObjectPVPFarSendVOID, 0> {
public:
    static TSTargetDesc* GetDescStatic();
};
class FarReceiverBOOL : public TSFarReceiver<TSPayloadBOOL, TSObjectPVPFarSendBOOL, 0> {
public:
    static TSTargetDesc* GetDescStatic();
};
class FarReceiverINT : public TSFarReceiver<TSPayloadINT, TSObjectPVPFarSendINT, 0> {
public:
    static TSTargetDesc* GetDescStatic();
};
class FarReceiverFLOAT : public TSFarReceiver<TSPayloadFLOAT, TSObjectPVPFarSendFLOAT, 2> {
public:
    static TSTargetDesc* GetDescStatic();
};
class FarReceiverSTRING : public TSFarReceiver<TSPayloadSTRING, TSObjectPVPFarSendSTRING, 0> {
public:
    static TSTargetDesc* GetDescStatic();
};
