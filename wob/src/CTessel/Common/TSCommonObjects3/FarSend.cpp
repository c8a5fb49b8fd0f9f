/*
 * Links receivers to senders at initialisation and builds the descriptors of both families. Signal
 * and property are looked up by name, since both are declared in the payload-specific templates,
 * below the base class that does the linking. After that a send walks the sender's list and calls
 * Receive directly.
 */
#include "CTessel/Common/TSCommonObjects3/FarSend.h"

#include "CTessel/Common/TSCommonObjects3/MissingReference.h"

TSTargetDesc* FarSendBase::GetDescStatic() {
    return TSDescribeClassOnce<FarSendBase>(TSTarget::GetDescStatic(), "FarSendBase");
}
TSTargetDesc* FarReceiverBase::GetDescStatic() {
    return TSDescribeClassOnce<FarReceiverBase>(TSTarget::GetDescStatic(), "FarReceiverBase");
}

void FarReceiverBase::Initialize() {
    // Receive emits through this index, so it has to be set before the sender knows this receiver.
    m_ReceiveIndex = FindSignal(TSStr("Receive"));
    FarSendBase* sender = GetProperty<FarSendBase*>(TSStr("Sender"));
    if (!sender) {
        TSReportMissingReference(this, "Sender", "sender");
        return;
    }
    // The sender stores a plain pointer and does not look for duplicates: a second registration
    // would deliver each value twice.
    sender->AddReceiver(this);
}

// #C turns the class name into the logic type name; for senders it must match the name the
// TSObjectPVPFarSend classes ask for.
#define TS_DESCRIBE(C, Base) \
    TSTargetDesc* C::GetDescStatic() { return TSDescribeClassOnce<C>(*Base::GetDescStatic(), #C); }
TS_DESCRIBE(FarSendVOID, FarSendBase)
TS_DESCRIBE(FarSendBOOL, FarSendBase)
TS_DESCRIBE(FarSendINT, FarSendBase)
TS_DESCRIBE(FarSendFLOAT, FarSendBase)
TS_DESCRIBE(FarSendSTRING, FarSendBase)
TS_DESCRIBE(FarReceiverVOID, FarReceiverBase)
TS_DESCRIBE(FarReceiverBOOL, FarReceiverBase)
TS_DESCRIBE(FarReceiverINT, FarReceiverBase)
TS_DESCRIBE(FarReceiverFLOAT, FarReceiverBase)
TS_DESCRIBE(FarReceiverSTRING, FarReceiverBase)
#undef TS_DESCRIBE

namespace {
const bool registeredFarSend =
    TSTypeInitializer::Get().Add(&FarSendBase::GetDescStatic) && TSTypeInitializer::Get().Add(&FarReceiverBase::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&FarSendVOID::GetDescStatic) && TSTypeInitializer::Get().Add(&FarSendBOOL::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&FarSendINT::GetDescStatic) && TSTypeInitializer::Get().Add(&FarSendFLOAT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&FarSendSTRING::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&FarReceiverVOID::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&FarReceiverBOOL::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&FarReceiverINT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&FarReceiverFLOAT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&FarReceiverSTRING::GetDescStatic);
}
