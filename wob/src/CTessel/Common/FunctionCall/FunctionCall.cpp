/*
 * Publishes the callers and functions to the type system and implements the caller side of a call.
 * A "Call" slot reaches OnCall, passes StartCall, then goes to the function's Call step, which
 * runs it, queues it or drops it; the function's Return step later answers the caller and starts
 * the next waiting call. Both sides share the caller's m_Called: StartCall raises it, and
 * finishing, cancelling or dropping a call must lower it once. Each Describe also stores the
 * signal indexes that emissions use, so a type has to be described before its signals are sent.
 */
#include "CTessel/Common/FunctionCall/FunctionCall.h"

#include <climits>
#include <cstdio>

namespace {

// Property flags: 2 saves the property; 1 is recorded only.
constexpr int kSaved = TSPropertyDesc::kFlagSaved;
// Used for the state that changes as calls run ("Called", "CallInProgress", "Queue"); plain
// settings use kSaved.
constexpr int kSavedMarked = TSPropertyDesc::kFlagSaved | 1;

// "<family>_<A>_<second>", built once into `buffer`.
const char* BuildName(char (&buffer)[48], const char* family, const char* a, const char* second) {
    // The longest result, "FunctionCaller_STRING_STRING", takes 28 characters plus the terminator,
    // so 48 bytes hold every name; snprintf would cut a longer one short.
    std::snprintf(buffer, sizeof buffer, "%s_%s_%s", family, a, second);
    return buffer;
}

} // namespace

// ---- FunctionCallerBase ----------------------------------------------------------------------

TSTargetDesc* FunctionCallerBase::GetDescStatic() {
    return TSDescribeClassOnce<FunctionCallerBase>(TSTarget::GetDescStatic(), "FunctionCallerBase");
}

void FunctionCallerBase::Describe(TSTargetDesc& desc) {
    // The descriptor is handed the addresses of these providers, so they are static and outlive
    // the call. The defaults set below equal the member initialisers (0 and 1); change both
    // together.
    static TSInt64PVP called;
    static TSBoolPVP skipHotseat;
    static TSInt64PVP maxConcurrency;
    called.SetDefaultValue(0);
    maxConcurrency.SetDefaultValue(1);
    desc.AddProperty("Called", TSBindSetter<&FunctionCallerBase::SetCalled>(),
                     TSBindGetter<&FunctionCallerBase::m_Called>(), &called, kSavedMarked);
    desc.AddProperty("SkipHotseat", TSBindSetter<&FunctionCallerBase::SetSkipHotseat>(),
                     TSBindGetter<&FunctionCallerBase::m_SkipHotseat>(), &skipHotseat, kSaved);
    desc.AddProperty("maxConcurrency", TSBindSetter<&FunctionCallerBase::SetmaxConcurrency>(),
                     TSBindGetter<&FunctionCallerBase::m_maxConcurrency>(), &maxConcurrency, kSaved);
    SignalmaxConcurrencyReachedIndex = unsigned(desc.AddSignal("maxConcurrencyReached", "void"));
}

bool FunctionCallerBase::StartCall() {
    // A count at its limit (only a saved state can make one) refuses too.
    if (m_Called > m_maxConcurrency || m_Called == LLONG_MAX) {
        EmitVoid(SignalmaxConcurrencyReachedIndex);
        return false;
    }
    ++m_Called;
    return true;
}

// ---- FunctionCallerArgBase -------------------------------------------------------------------

template <class A>
TSTargetDesc* FunctionCallerArgBase<A>::GetDescStatic() {
    // Each instantiation has its own buffer, and the static pointer's initialiser fills it once,
    // so the text stays valid for as long as the descriptor may refer to it. For INT it reads
    // "FunctionCaller_INT_Base".
    static char name[48];
    static const char* const text = BuildName(name, "FunctionCaller", A::kWord, "Base");
    return TSDescribeClassOnce<FunctionCallerArgBase>(*FunctionCallerBase::GetDescStatic(), text);
}

template <class A>
void FunctionCallerArgBase<A>::Describe(TSTargetDesc& desc) {
    desc.AddSlot("cancelIfNotStarted", TSBindSlot<&FunctionCallerArgBase::SlotHandlercancelIfNotStarted>(), "void");
    desc.AddSlot("cancel", TSBindSlot<&FunctionCallerArgBase::SlotHandlercancel>(), "void");
    desc.AddSlot("Call", TSBindSlot<&FunctionCallerArgBase::OnCall>(), A::kTypeText);
    SignalcallingIndex = unsigned(desc.AddSignal("calling", A::kTypeText));
}

template <class A>
void FunctionCallerArgBase<A>::OnCall(const Value& argument) {
    // Looked up before admission, so a caller without a function never raises its count. A
    // successful StartCall emits nothing, so no handler can change the tie before the call is
    // handed over.
    Function* function = GetCallFunction();
    if (!function || !StartCall()) return;
    // The shared base does not know the argument type, so the function's own record and queue are
    // passed in and select the matching template.
    function->Call(function->m_CallInProgress, function->m_Queue, this, argument);
}

template <class A>
void FunctionCallerArgBase<A>::Oncancel() {
    // With one call running and two waiting, m_Called is 3; a cancel ends the running one and
    // removes one waiting, leaving 1. No waiting call is started here: that happens in the
    // function's Return step.
    Function* function = GetCallFunction();
    if (!function) return;
    if (function->m_CallInProgress.caller == this) {
        LowerCalled();
        // Start tests this field after "calling", so a cancel made from that signal's handler also
        // suppresses "Called".
        function->m_CallInProgress.caller = nullptr;
    }
    function->CancelIfNotStarted(function->m_Queue, static_cast<FunctionCallerBase*>(this));
}

template <class A>
void FunctionCallerArgBase<A>::SlotHandlercancelIfNotStarted(const s64&) {
    // The running call is left alone. The count drops only if a waiting record of this caller is
    // found, so with none waiting nothing changes.
    if (Function* function = GetCallFunction())
        function->CancelIfNotStarted(function->m_Queue, static_cast<FunctionCallerBase*>(this));
}

template <class A>
FunctionCallBase* FunctionCallerArgBase<A>::GetCallFunctionBase() {
    // Defined here because the conversion to the common base needs the complete function class,
    // which is only forward-declared where the caller class is written.
    return GetCallFunction();
}

// ---- FunctionCallBase --------------------------------------------------------------------------

TSTargetDesc* FunctionCallBase::GetDescStatic() {
    return TSDescribeClassOnce<FunctionCallBase>(TSTarget::GetDescStatic(), "FunctionCallBase");
}

void FunctionCallBase::Describe(TSTargetDesc& desc) {
    static TSBoolPVP skipHotseat;
    static TSInt64PVP queueSize;
    static TSQueueTypePVP queueType;
    // These repeat the member initialisers of m_queueSize and m_queueType, and the two places must
    // agree.
    queueSize.SetDefaultValue(42);
    queueType.SetDefaultValue(kQueue);
    desc.AddProperty("SkipHotseat", TSBindSetter<&FunctionCallBase::SetSkipHotseat>(),
                     TSBindGetter<&FunctionCallBase::m_SkipHotseat>(), &skipHotseat, kSaved);
    desc.AddProperty("queueSize", TSBindSetter<&FunctionCallBase::SetqueueSize>(),
                     TSBindGetter<&FunctionCallBase::m_queueSize>(), &queueSize, kSaved);
    desc.AddProperty("queueType", TSBindSetter<&FunctionCallBase::SetqueueType>(),
                     TSBindGetter<&FunctionCallBase::m_queueType>(), &queueType, kSaved);
    Signalreturn_without_callIndex = unsigned(desc.AddSignal("return_without_call", "void"));
}

// ---- FunctionCallArgBase -------------------------------------------------------------------------

template <class A>
TSTargetDesc* FunctionCallArgBase<A>::GetDescStatic() {
    static char name[48];
    static const char* const text = BuildName(name, "FunctionCall", A::kWord, "Base");
    return TSDescribeClassOnce<FunctionCallArgBase>(*FunctionCallBase::GetDescStatic(), text);
}

template <class A>
void FunctionCallArgBase<A>::Describe(TSTargetDesc& desc) {
    static EntryProvider callInProgress;
    static QueueProvider queue;
    desc.AddProperty("CallInProgress", TSBindSetter<&FunctionCallArgBase::SetCallInProgress>(),
                     TSBindGetter<&FunctionCallArgBase::m_CallInProgress>(), &callInProgress, kSavedMarked);
    desc.AddProperty("Queue", TSBindSetter<&FunctionCallArgBase::SetQueue>(),
                     TSBindGetter<&FunctionCallArgBase::m_Queue>(), &queue, kSavedMarked);
    SignalCalledIndex = unsigned(desc.AddSignal("Called", A::kTypeText));
}

template <class A>
void FunctionCallArgBase<A>::Reset() {
    // The callers' counts are not lowered for the dropped records; each caller's own Reset sets
    // its count to 0, so both sides need resetting together.
    m_Queue.removeAll();
    m_CallInProgress.caller = nullptr;
}

template <class A>
bool FunctionCallArgBase<A>::PostLoad() {
    // Reads the caller's current "Function", so the callers' references must already be restored
    // when this runs. A caller without a function yields null and does not match.
    auto tied = [this](const Entry& entry) {
        return entry.caller && entry.caller->GetCallFunctionBase() == static_cast<FunctionCallBase*>(this);
    };
    if (m_CallInProgress.caller && !tied(m_CallInProgress)) m_CallInProgress.caller = nullptr;
    // Runs from the back so that a removal shifts only records already checked.
    for (int i = m_Queue.count - 1; i >= 0; --i)
        if (!tied(m_Queue[i])) m_Queue.removeAt(i);
    return false;
}

// ---- the pairs ---------------------------------------------------------------------------------------

template <class A, class R>
const char* FunctionCallPair<A, R>::TypeName() {
    // Function-local, so the name is ready whenever it is first asked for, including by the
    // provider constructor that passes it on as its type text. For INT and BOOL it is
    // "FunctionCall_INT_BOOL".
    static char name[48];
    static const char* const text = BuildName(name, "FunctionCall", A::kWord, R::kWord);
    return text;
}

template <class A, class R>
TSTargetDesc* FunctionCallPair<A, R>::GetDescStatic() {
    return TSDescribeClassOnce<FunctionCallPair>(*FunctionCallArgBase<A>::GetDescStatic(), TypeName());
}

template <class A, class R>
void FunctionCallPair<A, R>::Describe(TSTargetDesc& desc) {
    desc.AddSlot("Return", TSBindSlot<&FunctionCallPair::OnReturn>(), R::kTypeText);
}

template <class A, class R>
const char* FunctionCallerPair<A, R>::TypeName() {
    static char name[48];
    static const char* const text = BuildName(name, "FunctionCaller", A::kWord, R::kWord);
    return text;
}

template <class A, class R>
TSTargetDesc* FunctionCallerPair<A, R>::GetDescStatic() {
    return TSDescribeClassOnce<FunctionCallerPair>(*FunctionCallerArgBase<A>::GetDescStatic(), TypeName());
}

template <class A, class R>
void FunctionCallerPair<A, R>::Describe(TSTargetDesc& desc) {
    // One provider per pair, carrying that pair's function type name.
    static TSObjectPVPFunctionCall<A, R> function;
    desc.AddProperty("Function", TSBindSetter<&FunctionCallerPair::SetFunction>(),
                     TSBindGetter<&FunctionCallerPair::m_Function>(), &function, kSaved);
    SignalReturnIndex = unsigned(desc.AddSignal("Return", R::kTypeText));
}

// The header declares these instances extern, and the member bodies above are visible only here,
// so this is where they must be generated. A kind or pair absent from the lists would fail to
// link.
#define FC_INSTANTIATE_KIND(K)                                                                                        \
    template class FunctionCallArgBase<FCKind##K>;                                                                   \
    template class FunctionCallerArgBase<FCKind##K>;
FC_FOR_EACH_KIND(FC_INSTANTIATE_KIND)
#undef FC_INSTANTIATE_KIND

#define FC_INSTANTIATE_PAIR(A, R)                                                                                     \
    template class FunctionCallPair<FCKind##A, FCKind##R>;                                                           \
    template class FunctionCallerPair<FCKind##A, FCKind##R>;
FC_FOR_EACH_PAIR(FC_INSTANTIATE_PAIR)
#undef FC_INSTANTIATE_PAIR

// ---- registration -----------------------------------------------------------------------------------
// The bases first, then the functions and the callers of every pair; the
// type initializer numbers types by name, so the order is only tidiness.

namespace {

bool RegisterFunctionCallTypes() {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    bool ok = types.Add(&FunctionCallerBase::GetDescStatic);
    // Add stands left of && so that it still runs after an earlier failure; the result is true
    // only if every Add succeeded.
    ok = types.Add(&FunctionCallBase::GetDescStatic) && ok;
// With 5 kinds and 25 pairs the lists expand to 60 calls, 62 with the two common bases.
#define FC_REGISTER_FUNCTION_BASE(K) ok = types.Add(&FunctionCall_##K##_Base::GetDescStatic) && ok;
    FC_FOR_EACH_KIND(FC_REGISTER_FUNCTION_BASE)
#undef FC_REGISTER_FUNCTION_BASE
#define FC_REGISTER_FUNCTION(A, R) ok = types.Add(&FunctionCall_##A##_##R::GetDescStatic) && ok;
    FC_FOR_EACH_PAIR(FC_REGISTER_FUNCTION)
#undef FC_REGISTER_FUNCTION
#define FC_REGISTER_CALLER_BASE(K) ok = types.Add(&FunctionCaller_##K##_Base::GetDescStatic) && ok;
    FC_FOR_EACH_KIND(FC_REGISTER_CALLER_BASE)
#undef FC_REGISTER_CALLER_BASE
#define FC_REGISTER_CALLER(A, R) ok = types.Add(&FunctionCaller_##A##_##R::GetDescStatic) && ok;
    FC_FOR_EACH_PAIR(FC_REGISTER_CALLER)
#undef FC_REGISTER_CALLER
    return ok;
}

// Initialising this constant is what runs the registration, during static initialisation.
const bool registeredFunctionCall = RegisterFunctionCallTypes();

} // namespace
