/*
 * Holds calls back in a shared list and emits them when an engine runs its pass. HandleCall stores
 * the payload in the object and queues a pointer to it; ProcessDelayedCalls walks the list, emits
 * the entries of the given engine and closes up the rest. Objects can be queued, reset or
 * destroyed by the emissions themselves, so entries are blanked during a pass and removed after
 * it. The flags on each object decide whether a further call is taken, and are cleared once the
 * pass is over.
 */
#include "CTessel/Common/TSCommonObjects2/DelayedCalls.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSMemory.h"

Qe::DynamicArray<DelayedCallBase*> DelayedCallBase::m_DelayedCalls;

namespace {
// The pass in progress (one at a time: the engines run their steps one
// after the other) and the objects it has emitted.
bool passRunning = false;
// Lets the end of the pass find the objects whose marks and flags need clearing, even when their
// list entries are gone.
Qe::DynamicArray<DelayedCallBase*> emittedInPass;
} // namespace

TSTargetDesc* DelayedCallBase::GetDescStatic() {
    return TSDescribeClassOnce<DelayedCallBase>(TSTarget::GetDescStatic(), "DelayedCallBase");
}

void DelayedCallBase::Describe(TSTargetDesc& desc) {
    static TSBoolPVP perFrame, perTime;
    perTime.SetDefaultValue(true);
    desc.AddProperty("maxOncePerFrame", TSBindSetter<&DelayedCallBase::SetmaxOncePerFrame>(),
                     TSBindGetter<&DelayedCallBase::m_MaxOncePerFrame>(), &perFrame, 2);
    desc.AddProperty("maxOncePerTime", TSBindSetter<&DelayedCallBase::SetmaxOncePerTime>(),
                     TSBindGetter<&DelayedCallBase::m_MaxOncePerTime>(), &perTime, 2);
}

void DelayedCallBase::Initialize() {
    // Goes through the virtual call, so a typed object's data becomes 0.
    SetVData(nullptr);
    m_Called = false;
    m_Queued = false;
}

// Clears the flags only; entries in the list and the stored payload stay.
void DelayedCallBase::Reset() {
    m_Called = false;
    m_Queued = false;
    m_ResetPending = false;
}

// For calls 1, 2, 3 in one step, maxOncePerFrame returns before the payload is stored, so 1 goes
// out. With maxOncePerTime alone the payload is stored before the queue test, so one entry goes
// out with 3. With both off there are three entries, but they share the object's payload and each
// sends 3.
void DelayedCallBase::HandleCall(const void* payload) {
    if (m_MaxOncePerFrame) {
        if (m_Called) return;
        m_Called = true;
    }
    SetVData(payload);
    if (m_MaxOncePerTime) {
        if (m_Queued) return;
        m_Queued = true;
    }
    m_DelayedCalls.add(this);
}

template <class Pick>
void DelayedCallBase::dropEntries(Pick pick) {
    if (passRunning) {
        for (DelayedCallBase*& entry : m_DelayedCalls)
            if (entry && pick(entry)) entry = nullptr;
        return;
    }
    // Closes the gaps in place and keeps the order; blanked entries go too, whatever the predicate
    // says.
    int kept = 0;
    for (int i = 0; i < m_DelayedCalls.count; ++i)
        if (m_DelayedCalls[i] && !pick(m_DelayedCalls[i])) m_DelayedCalls[kept++] = m_DelayedCalls[i];
    m_DelayedCalls.chop(kept);
}

void DelayedCallBase::ProcessDelayedCalls(TSEngine* engine) {
    if (!engine || passRunning) return;
    passRunning = true;
    emittedInPass.removeAll();
    // Emitted entries leave and the rest close up behind `kept`; the length
    // is read anew each time, so calls the emissions queue come in turn.
    const int waiting = m_DelayedCalls.count;
    int kept = 0;
    for (int i = 0; i < m_DelayedCalls.count; ++i) {
        DelayedCallBase* call = m_DelayedCalls[i];
        if (!call) continue;
        // Entries present at the start all go out, even several for one object. Later ones wait if
        // their object has already emitted: an object that feeds itself is emitted at index 0,
        // queues itself at index 1, and is kept there for the next pass.
        if (call->GetEngine() != engine || (i >= waiting && call->m_EmittedInPass)) {
            m_DelayedCalls[kept++] = call;
            continue;
        }
        if (call->m_Called || call->m_Queued) call->m_ResetPending = true;
        // Cleared before emitting so that a call arriving during the emission can queue the object
        // again. m_Called stays set, so maxOncePerFrame still refuses calls until the pass ends.
        call->m_Queued = false;
        if (!call->m_EmittedInPass) {
            call->m_EmittedInPass = true;
            emittedInPass.add(call);
        }
        // The emission may destroy the object, so call must not be used after this.
        call->Emit();
    }
    m_DelayedCalls.chop(kept);
    // Has to be cleared before dropEntries, which would otherwise blank entries instead of
    // removing them.
    passRunning = false;
    // Entries an emission dropped were blanked behind the walk.
    dropEntries([](DelayedCallBase*) { return false; });
    // Reset also clears m_Queued for objects that still have a held-back entry, so the last loop
    // sets it again; without that, the next call would add a second entry.
    for (DelayedCallBase* call : emittedInPass) {
        if (!call) continue;
        call->m_EmittedInPass = false;
        if (call->m_ResetPending) call->Reset();
    }
    emittedInPass.removeAll();
    // A call held back for the next step still stands in the list.
    for (DelayedCallBase* call : m_DelayedCalls)
        if (call->GetEngine() == engine && call->m_MaxOncePerTime) call->m_Queued = true;
}

void DelayedCallBase::ResetDelayedCalls(TSEngine* engine) {
    if (!engine) return;
    TSTypeManager::Iterator it = engine->GetIterator(TSStr("DelayedCallBase"));
    TSTarget* object = nullptr;
    while (it.GetNext(object)) static_cast<DelayedCallBase*>(object)->Reset();
    dropEntries([engine](DelayedCallBase* call) { return call->GetEngine() == engine; });
}

void DelayedCallBase::UnregisterDelayedCall(DelayedCallBase* call) {
    // Blanked rather than removed, as the loop at the end of a pass skips nulls. The destructor
    // comes through here, so no list keeps a pointer to a dead object.
    for (DelayedCallBase*& entry : emittedInPass)
        if (entry == call) entry = nullptr;
    dropEntries([call](DelayedCallBase* entry) { return entry == call; });
}

void DelayedCallBase::CleanupGlobalMemory() {
    m_DelayedCalls.destroy();
    emittedInPass.destroy();
}

// ---- typed delayed calls ------------------------------------------------------------------

template <class Payload>
void TSDelayedCall<Payload>::Describe(TSTargetDesc& desc) {
    // The void type has no stored value and therefore no "Data" property.
    if constexpr (kHasData) {
        static typename Payload::Provider data;
        data.SetDefaultValue(Value(0));
        desc.AddProperty("Data", TSBindSetter<&TSDelayedCall::SetData>(), TSBindGetter<&TSDelayedCall::m_Data>(), &data,
                         2);
    }
    desc.AddSlot("call", TSBindSlot<&TSDelayedCall::Oncall>(), Payload::kTypeText);
    SignaldelayedCallIndex = unsigned(desc.AddSignal("delayedCall", Payload::kTypeText));
}

template <class Payload>
void TSDelayedCall<Payload>::Emit() {
    // A receiver may call back into this object and overwrite m_Data, so the payload points to a
    // copy that stays unchanged for the whole emission.
    const Value copy = kHasData ? m_Data : Value(0);
    GetConnection(SignaldelayedCallIndex)._Call(this, &copy);
}

template class TSDelayedCall<TSPayloadVOID>;
template class TSDelayedCall<TSPayloadINT>;
template class TSDelayedCall<TSPayloadFLOAT>;

TSTargetDesc* DelayedCallVOID::GetDescStatic() {
    return TSDescribeClassOnce<DelayedCallVOID>(*DelayedCallBase::GetDescStatic(), "DelayedCallVOID");
}
TSTargetDesc* DelayedCallINT::GetDescStatic() {
    return TSDescribeClassOnce<DelayedCallINT>(*DelayedCallBase::GetDescStatic(), "DelayedCallINT");
}
TSTargetDesc* DelayedCallFLOAT::GetDescStatic() {
    return TSDescribeClassOnce<DelayedCallFLOAT>(*DelayedCallBase::GetDescStatic(), "DelayedCallFLOAT");
}

namespace {
// The cleanup function comes last in the && chain and is registered only if every Add before it
// returned true.
const bool registeredDelayedCalls = TSTypeInitializer::Get().Add(&DelayedCallBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&DelayedCallVOID::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&DelayedCallINT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&DelayedCallFLOAT::GetDescStatic) &&
                        TSGlobalMemoryHolderManager::Get().Register(&DelayedCallBase::CleanupGlobalMemory);
}
