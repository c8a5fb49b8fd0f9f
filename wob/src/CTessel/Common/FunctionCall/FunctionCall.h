#pragma once
// Logic functions: a sub-graph that several places of a table's rules run
// through one function object, each place through a caller object.
//
// A caller's "Call" is admitted while its outstanding calls ("Called") do not
// exceed "maxConcurrency"; the function runs one call at a time ("Called"
// starts the sub-graph, the sub-graph's end reaches "Return") and keeps the
// others waiting, served last in first out ("STACK") or first in first out
// ("QUEUE"), up to "queueSize". The result goes back as the caller's "Return".
//
// Every signal is delivered synchronously and its handlers may call, cancel
// or return the same function again, so each step re-reads the state it
// depends on after an emission.
//
// The families exist for every argument kind A and result kind R out of
// VOID, BOOL, INT, FLOAT and STRING: FunctionCall_<A>_Base and
// FunctionCaller_<A>_Base hold what depends on A, and the 25 pairs
// FunctionCall_<A>_<R> and FunctionCaller_<A>_<R> add the "Return" of R.
// All of them are instances of the templates below over kind traits.
#include "CTessel/Common/FunctionCall/FCStackEntry.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Array.h"
#include "qe/Types.h"

#include <type_traits>

// ---- payload kinds ---------------------------------------------------------------------

struct FCKindVOID {
    using Value = TSVoid;
    using Provider = TSVoidPVP;
    static constexpr const char* kWord = "VOID";
    // Descriptors store it as "void".
    static constexpr const char* kTypeText = "TSVoid";
};
struct FCKindBOOL {
    using Value = bool;
    using Provider = TSBoolPVP;
    static constexpr const char* kWord = "BOOL";
    static constexpr const char* kTypeText = "bool";
};
struct FCKindINT {
    using Value = s64;
    using Provider = TSInt64PVP;
    static constexpr const char* kWord = "INT";
    static constexpr const char* kTypeText = "Qe::s64";
};
struct FCKindFLOAT {
    using Value = f32;
    using Provider = TSFloatPVP;
    static constexpr const char* kWord = "FLOAT";
    static constexpr const char* kTypeText = "float";
};
struct FCKindSTRING {
    using Value = TSUcs2;
    using Provider = TSUcs2PVP;
    static constexpr const char* kWord = "STRING";
    static constexpr const char* kTypeText = "TSUcs2";
};

// Emits a signal of kind K with `value`; "void" signals carry a zeroed
// 64-bit word, as every void payload does.
template <class K>
void FCEmit(TSTarget* sender, unsigned signal, const void* value) {
    if constexpr (std::is_same_v<typename K::Value, TSVoid>)
        sender->EmitVoid(signal);
    else
        sender->GetConnection(signal)._Call(sender, value);
}

class FunctionCallBase;

// ---- callers ------------------------------------------------------------------------------

// "Called" (outstanding calls), "SkipHotseat" (kept, read by nothing: a
// caller follows its function in and out of hot-seat snapshots) and
// "maxConcurrency"; signal "maxConcurrencyReached". On its own (a base class
// named by a description) it has no function and does nothing.
class FunctionCallerBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // The admission: refused (with "maxConcurrencyReached") while "Called"
    // is greater than "maxConcurrency", so maxConcurrency + 1 calls may be
    // outstanding; otherwise "Called" rises by one.
    bool StartCall();

    bool IsPropertySerializable(const TSPropertyDesc& desc) override {
        return IsSavedOutsideSkippedHotseat(desc, GetCallSkipHotSeat());
    }
    void Reset() override { m_Called = 0; }

    // The function's "SkipHotseat"; false without a function.
    virtual bool GetCallSkipHotSeat() { return false; }
    // "calling" with the argument, "Return" with the result.
    virtual void CallCalling(const void* argument) { (void)argument; }
    virtual void CallReturn(const void* result) { (void)result; }
    // The tied function as the family's common base, or null.
    virtual FunctionCallBase* GetCallFunctionBase() { return nullptr; }

    // One call fewer. A saved state may hold any count: it wraps instead of
    // overflowing.
    void LowerCalled() { m_Called = s64(u64(m_Called) - 1u); }

    s64& GetCalled() { return m_Called; }
    void SetCalled(const s64& v) { m_Called = v; }
    void SetSkipHotseat(const bool& v) { m_SkipHotseat = v; }
    void SetmaxConcurrency(const s64& v) { m_maxConcurrency = v; }

    static inline unsigned SignalmaxConcurrencyReachedIndex = 0;

    s64 m_Called = 0;
    bool m_SkipHotseat = false;
    s64 m_maxConcurrency = 1;
};

template <class A>
class FunctionCallArgBase;

// The caller base of argument kind A: slots "cancelIfNotStarted", "cancel"
// and "Call", signal "calling".
template <class A>
class FunctionCallerArgBase : public FunctionCallerBase {
public:
    using Value = typename A::Value;
    using Function = FunctionCallArgBase<A>;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Admission, then the function takes the call. A caller without a
    // function ignores the call and keeps "Called".
    void OnCall(const Value& argument);
    // Ends this caller's call in progress (the function is not told; its
    // next "Return" goes to whatever runs then) and removes one waiting call.
    void Oncancel();
    void SlotHandlercancel(const s64&) { Oncancel(); }
    // Removes this caller's waiting call nearest index 0: the one that would
    // start last.
    void SlotHandlercancelIfNotStarted(const s64&);

    void CallCalling(const void* argument) override { FCEmit<A>(this, SignalcallingIndex, argument); }
    virtual Function* GetCallFunction() { return nullptr; }
    FunctionCallBase* GetCallFunctionBase() override;

    static inline unsigned SignalcallingIndex = 0;
};

// ---- functions ---------------------------------------------------------------------------

// "SkipHotseat" (the function and its callers stay out of hot-seat
// snapshots: all players share its call state), "queueSize" and
// "queueType"; signal "return_without_call".
class FunctionCallBase : public TSTarget {
public:
    static constexpr int kStack = 0;
    static constexpr int kQueue = 1;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    bool IsPropertySerializable(const TSPropertyDesc& desc) override {
        return IsSavedOutsideSkippedHotseat(desc, m_SkipHotseat);
    }
    // "Called" with the argument.
    virtual void CallCalled(const void* argument) { (void)argument; }

    // A call admitted by `caller`: starts at once when the function is idle,
    // else waits (placed by "queueType") or, with the queue full, is dropped
    // and no longer counts for its caller.
    template <class T>
    void Call(FCStackEntry<T>& inProgress, Qe::DynamicArray<FCStackEntry<T>>& queue, FunctionCallerBase* caller,
              const T& argument);
    // The running call's caller gets "Return" with the result (or the
    // function says "return_without_call"); then, if the function is still
    // idle, the waiting call at the highest index starts.
    template <class T>
    void Return(FCStackEntry<T>& inProgress, Qe::DynamicArray<FCStackEntry<T>>& queue, const void* result);
    template <class T>
    void CancelIfNotStarted(Qe::DynamicArray<FCStackEntry<T>>& queue, FunctionCallerBase* caller);

    void SetSkipHotseat(const bool& v) { m_SkipHotseat = v; }
    void SetqueueSize(const s64& v) { m_queueSize = v; }
    void SetqueueType(const int& v) { m_queueType = v; }

    static inline unsigned Signalreturn_without_callIndex = 0;

    bool m_SkipHotseat = false;
    s64 m_queueSize = 42;
    int m_queueType = kQueue;

private:
    // "calling" by the record's caller, then "Called" unless a handler
    // cancelled the call.
    template <class T>
    void Start(FCStackEntry<T>& inProgress, const T& argument);
};

// The function base of argument kind A: "CallInProgress", "Queue", signal
// "Called".
template <class A>
class FunctionCallArgBase : public FunctionCallBase {
public:
    using Value = typename A::Value;
    using Entry = FCStackEntry<Value>;
    using Queue = Qe::DynamicArray<Entry>;
    using EntryProvider = TSFCStackEntryPVP<Value, typename A::Provider>;
    using QueueProvider = TSFCQueuePVP<Value, typename A::Provider>;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // No call in progress and none waiting; the argument field stays.
    void Reset() override;
    // A saved state names callers by index: records whose caller is gone or
    // is not tied to this function (a forged or foreign state) are dropped,
    // so a result never reaches a caller of another kind.
    bool PostLoad() override;
    void CallCalled(const void* argument) override { FCEmit<A>(this, SignalCalledIndex, argument); }

    Entry& GetCallInProgress() { return m_CallInProgress; }
    void SetCallInProgress(const Entry& v) { m_CallInProgress = v; }
    Queue& GetQueue() { return m_Queue; }
    void SetQueue(const Queue& v) {
        if (&v != &m_Queue) m_Queue = v;
    }

    static inline unsigned SignalCalledIndex = 0;

    Entry m_CallInProgress;
    Queue m_Queue;
};

// ---- the 25 pairs -----------------------------------------------------------------------

// Slot "Return" of kind R.
template <class A, class R>
class FunctionCallPair : public FunctionCallArgBase<A> {
public:
    using Result = typename R::Value;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    static const char* TypeName();

    void OnReturn(const Result& result) {
        if constexpr (std::is_same_v<Result, TSVoid>) {
            const s64 zero = 0;
            this->Return(this->m_CallInProgress, this->m_Queue, &zero);
        } else {
            this->Return(this->m_CallInProgress, this->m_Queue, &result);
        }
    }
};

// A reference to a function of one pair (type text: the function's type).
template <class A, class R>
class TSObjectPVPFunctionCall : public TSObjectPVP<FunctionCallPair<A, R>*> {
public:
    TSObjectPVPFunctionCall() : TSObjectPVP<FunctionCallPair<A, R>*>(FunctionCallPair<A, R>::TypeName()) {}
};

// Property "Function" (a function of the same pair), signal "Return" of R.
template <class A, class R>
class FunctionCallerPair : public FunctionCallerArgBase<A> {
public:
    using Function = FunctionCallPair<A, R>;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    static const char* TypeName();

    bool GetCallSkipHotSeat() override { return m_Function && m_Function->m_SkipHotseat; }
    void CallReturn(const void* result) override { FCEmit<R>(this, SignalReturnIndex, result); }
    FunctionCallArgBase<A>* GetCallFunction() override { return m_Function; }

    Function*& GetFunction() { return m_Function; }
    void SetFunction(Function* const& v) { m_Function = v; }

    static inline unsigned SignalReturnIndex = 0;

    Function* m_Function = nullptr;
};

#define FC_FOR_EACH_KIND(X) X(VOID) X(BOOL) X(INT) X(FLOAT) X(STRING)
#define FC_FOR_EACH_PAIR(X)                                                                                           \
    X(VOID, VOID) X(VOID, BOOL) X(VOID, INT) X(VOID, FLOAT) X(VOID, STRING)                                          \
    X(BOOL, VOID) X(BOOL, BOOL) X(BOOL, INT) X(BOOL, FLOAT) X(BOOL, STRING)                                          \
    X(INT, VOID) X(INT, BOOL) X(INT, INT) X(INT, FLOAT) X(INT, STRING)                                               \
    X(FLOAT, VOID) X(FLOAT, BOOL) X(FLOAT, INT) X(FLOAT, FLOAT) X(FLOAT, STRING)                                     \
    X(STRING, VOID) X(STRING, BOOL) X(STRING, INT) X(STRING, FLOAT) X(STRING, STRING)

#define FC_NAME_KIND(K)                                                                                               \
    using FunctionCall_##K##_Base = FunctionCallArgBase<FCKind##K>;                                                  \
    using FunctionCaller_##K##_Base = FunctionCallerArgBase<FCKind##K>;                                              \
    extern template class FunctionCallArgBase<FCKind##K>;                                                            \
    extern template class FunctionCallerArgBase<FCKind##K>;
FC_FOR_EACH_KIND(FC_NAME_KIND)
#undef FC_NAME_KIND

#define FC_NAME_PAIR(A, R)                                                                                            \
    using FunctionCall_##A##_##R = FunctionCallPair<FCKind##A, FCKind##R>;                                           \
    using FunctionCaller_##A##_##R = FunctionCallerPair<FCKind##A, FCKind##R>;                                       \
    using TSObjectPVPFunctionCall_##A##_##R = TSObjectPVPFunctionCall<FCKind##A, FCKind##R>;                         \
    extern template class FunctionCallPair<FCKind##A, FCKind##R>;                                                    \
    extern template class FunctionCallerPair<FCKind##A, FCKind##R>;
FC_FOR_EACH_PAIR(FC_NAME_PAIR)
#undef FC_NAME_PAIR

// ---- the steps -----------------------------------------------------------------------------

template <class T>
void FunctionCallBase::Start(FCStackEntry<T>& inProgress, const T& argument) {
    FunctionCallerBase* caller = inProgress.caller;
    if constexpr (std::is_same_v<T, TSVoid>) {
        caller->CallCalling(nullptr); // void signals carry their own zero word
        if (inProgress.caller) CallCalled(nullptr);
    } else {
        // A copy: a handler may replace the record (and free its text)
        // while the signals still carry the argument.
        const T value(argument);
        caller->CallCalling(&value);
        if (inProgress.caller) CallCalled(&value);
    }
}

template <class T>
void FunctionCallBase::Call(FCStackEntry<T>& inProgress, Qe::DynamicArray<FCStackEntry<T>>& queue,
                            FunctionCallerBase* caller, const T& argument) {
    if (!inProgress.caller) {
        // Only the caller: the record's argument field keeps its old value.
        inProgress.caller = caller;
        Start(inProgress, argument);
        return;
    }
    // A "queueType" that is neither label counts as a full queue.
    if ((m_queueType == kStack || m_queueType == kQueue) && s64(queue.count) < m_queueSize) {
        const FCStackEntry<T> entry(caller, argument);
        if (m_queueType == kStack)
            queue.add(entry);
        else
            queue.addAt(0, entry);
        return;
    }
    caller->LowerCalled();
}

template <class T>
void FunctionCallBase::Return(FCStackEntry<T>& inProgress, Qe::DynamicArray<FCStackEntry<T>>& queue,
                              const void* result) {
    if (FunctionCallerBase* caller = inProgress.caller) {
        inProgress.caller = nullptr;
        caller->LowerCalled();
        caller->CallReturn(result);
    } else {
        EmitVoid(Signalreturn_without_callIndex);
    }
    // A call made from the "Return" handler has started on the idle
    // function: it keeps it, and the waiting calls wait for its return.
    if (inProgress.caller || queue.count == 0) return;
    inProgress = queue[queue.count - 1];
    queue.removeAt(queue.count - 1);
    if (inProgress.caller) Start(inProgress, inProgress.argument);
}

template <class T>
void FunctionCallBase::CancelIfNotStarted(Qe::DynamicArray<FCStackEntry<T>>& queue, FunctionCallerBase* caller) {
    for (int i = 0; i < queue.count; ++i) {
        if (queue[i].caller != caller) continue;
        queue.removeAt(i);
        caller->LowerCalled();
        return;
    }
}
