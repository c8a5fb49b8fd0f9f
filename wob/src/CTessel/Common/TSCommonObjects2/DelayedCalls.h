#pragma once
// Delayed calls: a signal moved to the end of the logic step.
//
// A call on "call" is queued in one list shared by every engine (two tables
// may run at once); the table's delayed-call pass, after all processing
// queues, emits each of its engine's entries on "delayedCall".
// "maxOncePerFrame" takes only the first call of a step, "maxOncePerTime"
// (the default) lets an object stand in the list once at a time.
//
// A call that reaches an object which has already emitted in the running
// pass waits for the next step's pass, so a call that feeds itself (or a
// ring of them) goes out once per step instead of keeping the pass going
// forever; calls for objects that have not emitted yet go out in the pass
// that queued them.
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"
#include "qe/Array.h"
#include "qe/Types.h"

// Logic type "DelayedCallBase".
class DelayedCallBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~DelayedCallBase() override { UnregisterDelayedCall(this); }

    void Initialize() override;
    // Accepts calls again: called, queued and reset pending cleared.
    void Reset() override;
    // Stores the payload, or clears it for null; the base has none.
    virtual void SetVData(const void* payload) { (void)payload; }
    // Emits "delayedCall" with the stored payload; the base has no signal.
    virtual void Emit() {}

    // The common path of the typed "call" slots (payload null for VOID).
    void HandleCall(const void* payload);

    // The pass of one engine: its entries emitted in order, calls queued by
    // the emissions included (see above); then the emitted objects accept
    // calls again. Other engines' entries stay, in order.
    static void ProcessDelayedCalls(TSEngine* engine);
    // Every delayed call of the engine reset and its entries dropped,
    // nothing emitted (table reset, restore and shutdown).
    static void ResetDelayedCalls(TSEngine* engine);
    // The object's entries out of the list (it is going away).
    static void UnregisterDelayedCall(DelayedCallBase* call);
    // Frees the list's storage (process shutdown).
    static void CleanupGlobalMemory();
    // Entries waiting, of every engine.
    static int GetPendingCount() { return m_DelayedCalls.count; }

    void SetmaxOncePerFrame(const bool& v) { m_MaxOncePerFrame = v; }
    void SetmaxOncePerTime(const bool& v) { m_MaxOncePerTime = v; }

    bool m_MaxOncePerFrame = false;
    bool m_MaxOncePerTime = true;
    bool m_Called = false;
    bool m_Queued = false;
    bool m_ResetPending = false;

    static Qe::DynamicArray<DelayedCallBase*> m_DelayedCalls;

private:
    bool m_EmittedInPass = false;
    // Drops the entries the predicate picks; while a pass runs they are only
    // blanked, since the pass is walking the list.
    template <class Pick>
    static void dropEntries(Pick pick);
};

template <class Payload>
class TSDelayedCall : public DelayedCallBase {
public:
    using Value = typename Payload::Value;
    static constexpr bool kHasData = !std::is_same_v<Payload, TSPayloadVOID>;

    static void Describe(TSTargetDesc& desc);

    void SetVData(const void* payload) override {
        if constexpr (kHasData) m_Data = payload ? *static_cast<const Value*>(payload) : Value(0);
    }
    void Emit() override;
    void Oncall(const Value& v) { HandleCall(kHasData ? &v : nullptr); }
    void SetData(const Value& v) { m_Data = v; }

    static inline unsigned SignaldelayedCallIndex = 0;

    Value m_Data = Value(0);
};

class DelayedCallVOID : public TSDelayedCall<TSPayloadVOID> {
public:
    static TSTargetDesc* GetDescStatic();
};
class DelayedCallINT : public TSDelayedCall<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class DelayedCallFLOAT : public TSDelayedCall<TSPayloadFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};
