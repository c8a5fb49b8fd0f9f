#pragma once
// State holders: logic objects whose current state others read without a
// signal (numbers, counter filters, delayers, tasks ...), and the state
// getter that turns such a read into a signal.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

// Logic type "StateHolder". Both reads are pure: they change nothing and
// emit nothing, and a holder announces no change; readers pull the state
// when they need it. The base's state is 0.
class StateHolder : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    virtual s32 GetState() { return 0; }
    virtual f32 GetStateF() { return 0.0f; }
};

// A reference to a state holder (type text "StateHolder"); a description
// naming an object of another class gets none.
class TSObjectPVPStateHolder : public TSObjectPVP<StateHolder*> {
public:
    TSObjectPVPStateHolder() : TSObjectPVP<StateHolder*>("StateHolder") {}
};

// Logic type "StateGetter": "getState" emits "state" with the holder's
// integer state, sign kept; without a holder it does nothing.
class StateGetter : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Reports a getter that names no holder.
    void Initialize() override;
    void OngetState();

    void SetstateHolder(StateHolder* const& v) { m_StateHolder = v; }
    StateHolder* GetstateHolder() const { return m_StateHolder; }

    static unsigned SignalstateIndex;

    StateHolder* m_StateHolder = nullptr;

private:
    void SlotHandlergetState(const s64&) { OngetState(); }
};

// Once, when a reader of a state holder is initialised without one: it
// will do nothing when asked.
void TSReportMissingStateHolder(const TSTarget* reader, const char* property);
