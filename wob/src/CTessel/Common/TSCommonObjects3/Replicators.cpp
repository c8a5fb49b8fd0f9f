/*
 * Copies an incoming value to every output in turn, and fires the start signals of an engine. A
 * replicator stores the payload once and passes the address of that copy to each connection; the
 * template does this for all payloads, while the small classes only supply a type name and
 * descriptor. StartAll finds its objects through the engine by type name.
 */
#include "CTessel/Common/TSCommonObjects3/Replicators.h"

#include "CTessel/Common/TSEngine.h"

template <class Payload>
void TSReplicator<Payload>::Describe(TSTargetDesc& desc) {
    desc.AddSlot("input", TSBindSlot<&TSReplicator::Oninput>(), Payload::kTypeText);
    desc.AddSignalRun("Signal", 1, kOutputs, Payload::kTypeText);
}

template <class Payload>
void TSReplicator<Payload>::Oninput(const Value& v) {
    // A copy: a chain may change whatever the payload refers to.
    Value value;
    // The content of a void input is ignored and a zero goes out instead.
    if constexpr (std::is_same_v<Payload, TSPayloadVOID>)
        value = 0;
    else
        TSStorePayload(value, v);
    // The descriptor's signal count is the bound, so the loop follows what Describe declared;
    // connections are called without a test for being wired.
    for (unsigned i = 0; i < unsigned(m_Desc->m_Signals.count); ++i) GetConnection(i)._Call(this, &value);
}

template class TSReplicator<TSPayloadVOID>;
template class TSReplicator<TSPayloadBOOL>;
template class TSReplicator<TSPayloadINT>;
template class TSReplicator<TSPayloadFLOAT>;
template class TSReplicator<TSPayloadSTRING>;

TSTargetDesc* ReplicatorVOID::GetDescStatic() {
    return TSDescribeClassOnce<ReplicatorVOID>(TSTarget::GetDescStatic(), "ReplicatorVOID");
}
TSTargetDesc* ReplicatorBOOL::GetDescStatic() {
    return TSDescribeClassOnce<ReplicatorBOOL>(TSTarget::GetDescStatic(), "ReplicatorBOOL");
}
TSTargetDesc* ReplicatorINT::GetDescStatic() {
    return TSDescribeClassOnce<ReplicatorINT>(TSTarget::GetDescStatic(), "ReplicatorINT");
}
TSTargetDesc* ReplicatorFLOAT::GetDescStatic() {
    return TSDescribeClassOnce<ReplicatorFLOAT>(TSTarget::GetDescStatic(), "ReplicatorFLOAT");
}
TSTargetDesc* ReplicatorSTRING::GetDescStatic() {
    return TSDescribeClassOnce<ReplicatorSTRING>(TSTarget::GetDescStatic(), "ReplicatorSTRING");
}

// Shared by all start signals; it holds its real value only once Describe has run, so no Start may
// come earlier.
unsigned StartSignal::m_StartIndex = 0;

TSTargetDesc* StartSignal::GetDescStatic() {
    return TSDescribeClassOnce<StartSignal>(TSTarget::GetDescStatic(), "StartSignal");
}

void StartSignal::Describe(TSTargetDesc& desc) { m_StartIndex = unsigned(desc.AddSignal("Start", "void")); }

void StartSignal::StartAll(TSEngine& engine) {
    TSTypeManager::Iterator it = engine.GetIterator(TSStr("StartSignal"));
    TSTarget* object = nullptr;
    // static_cast checks nothing at run time, so the type test has to come first.
    while (it.GetNext(object))
        if (object->IsInstanceOf(TSStr("StartSignal"))) static_cast<StartSignal*>(object)->Start();
}

namespace {
const bool registeredReplicators =
    TSTypeInitializer::Get().Add(&ReplicatorVOID::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ReplicatorBOOL::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ReplicatorINT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ReplicatorFLOAT::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ReplicatorSTRING::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&StartSignal::GetDescStatic);
}
