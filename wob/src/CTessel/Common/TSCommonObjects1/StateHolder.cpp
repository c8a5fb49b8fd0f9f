/*
 * Registers the state holder and state getter types and turns a holder's state into a signal on
 * request. A "getState" call reaches OngetState, which asks the holder through the virtual
 * GetState, so the override of the holder's own class supplies the number. Initialize only warns
 * about a getter without a holder; the object stays in use and ignores later requests.
 */
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"

#include "CTessel/Common/TSLog.h"

TSTargetDesc* StateHolder::GetDescStatic() {
    return TSDescribeClassOnce<StateHolder>(TSTarget::GetDescStatic(), "StateHolder");
}

void TSReportMissingStateHolder(const TSTarget* reader, const char* property) {
    log_ts.write(Qe::WARNING, "%n %n: \"%n\" names no state holder; it does nothing", reader->GetTypeName().view(),
                 reader->GetName().view(), Qe::PureString(property));
}

unsigned StateGetter::SignalstateIndex = 0;

TSTargetDesc* StateGetter::GetDescStatic() {
    return TSDescribeClassOnce<StateGetter>(TSTarget::GetDescStatic(), "StateGetter");
}

void StateGetter::Describe(TSTargetDesc& desc) {
    static TSObjectPVPStateHolder holder;
    desc.AddProperty("stateHolder", TSBindSetter<&StateGetter::SetstateHolder>(),
                     TSBindGetter<&StateGetter::m_StateHolder>(), &holder, 2);
    desc.AddSlot("getState", TSBindSlot<&StateGetter::SlotHandlergetState>(), "void");
    SignalstateIndex = unsigned(desc.AddSignal("state", "Qe::s64"));
}

void StateGetter::Initialize() {
    if (!m_StateHolder) TSReportMissingStateHolder(this, "stateHolder");
}

// The null test is needed on each request, since Initialize lets a getter without a holder through
// and SetstateHolder accepts null. Widening keeps negative states: -1 is emitted as -1.
void StateGetter::OngetState() {
    if (!m_StateHolder) return;
    EmitInt(SignalstateIndex, s64(m_StateHolder->GetState()));
}

namespace {
const bool registeredStateHolder = TSTypeInitializer::Get().Add(&StateHolder::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&StateGetter::GetDescStatic);
}
