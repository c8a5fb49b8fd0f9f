/*
 * Passes each input on to one randomly drawn connected output, working like a bag that is emptied
 * and refilled. Initialize records the connected output numbers and Reset copies them into the
 * bag, so an input before Initialize finds nothing to refill from. HandleInput takes the payload
 * as an untyped pointer, draws and removes a number from the bag, notes it among the recent draws
 * and hands the pointer to the virtual CallSignal, where the payload's type matters again.
 */
#include "CTessel/Common/TSCommonObjects3/CircularRandomSwitches.h"

#include "CTessel/Common/TSEngine.h"

TSTargetDesc* CircularRandomSwitchBase::GetDescStatic() {
    return TSDescribeClassOnce<CircularRandomSwitchBase>(TSTarget::GetDescStatic(), "CircularRandomSwitchBase");
}

void CircularRandomSwitchBase::Describe(TSTargetDesc& desc) {
    // Static, because AddProperty is given their addresses and the descriptor outlives this call.
    static TSInt64ArrayPVP cases;
    static TSInt64ArrayPVP lastCases;
    static TSInt64PVP minDistance;
    minDistance.SetDefaultValue(0);
    desc.AddProperty("Cases", TSBindSetter<&CircularRandomSwitchBase::SetCases>(),
                     TSBindGetter<&CircularRandomSwitchBase::m_Cases>(), &cases, 3);
    desc.AddProperty("LastCases", TSBindSetter<&CircularRandomSwitchBase::SetLastCases>(),
                     TSBindGetter<&CircularRandomSwitchBase::m_LastCases>(), &lastCases, 3);
    desc.AddProperty("minDistance", TSBindSetter<&CircularRandomSwitchBase::SetminDistance>(),
                     TSBindGetter<&CircularRandomSwitchBase::m_MinDistance>(), &minDistance, 2);
    desc.AddSlot("reset", TSBindSlot<&CircularRandomSwitchBase::SlotHandlerreset>(), "void");
}

void CircularRandomSwitchBase::Initialize() {
    m_AllOutputs.removeAll();
    const int n = m_InstanceCount < kOutputs ? int(m_InstanceCount) : kOutputs;
    for (int i = 0; i < n; ++i)
        if (GetConnection(unsigned(i)).IsConnected()) m_AllOutputs.add(s64(i));
    Reset();
}

void CircularRandomSwitchBase::Reset() {
    m_Cases.removeAll();
    m_Cases.addArray(m_AllOutputs);
}

void CircularRandomSwitchBase::CallSignal(int index, void* data) {
    (void)data;
    EmitVoid(unsigned(index));
}

bool CircularRandomSwitchBase::isRecent(s64 candidate) const {
    const s64 key = s64(s32(candidate));
    for (int i = 0; i < m_LastCases.count; ++i)
        if (m_LastCases[i] == key) return true;
    return false;
}

void CircularRandomSwitchBase::HandleInput(void* data) {
    // A bag emptied by the previous draw is refilled only now, with the recent draws kept. With
    // outputs 0, 1 and 2, minDistance 1 and 2 drawn last, the bag becomes {0, 1, 2} while
    // LastCases is {2}, so the loop below redraws until it gets 0 or 1.
    if (m_Cases.count == 0) Reset();
    // Still empty means no output is connected; returning here also keeps n - 1 below from
    // wrapping.
    if (m_Cases.count == 0) return;
    bool anyAllowed = false;
    for (int i = 0; i < m_Cases.count && !anyAllowed; ++i) anyAllowed = !isRecent(m_Cases[i]);
    const u32 n = u32(m_Cases.count);
    int p = 0;
    do {
        p = int(m_Engine->GetRandom().getU32(n - 1));
    } while (anyAllowed && isRecent(m_Cases[p]));
    const s64 candidate = m_Cases[p];
    // Both lists are settled before the signal goes out, so a chain that leads back to the input
    // draws from the updated bag. With minDistance 0 and an empty LastCases, the number just added
    // is removed again and nothing counts as recent.
    m_LastCases.add(candidate);
    if (s64(m_LastCases.count) > m_MinDistance) m_LastCases.removeAt(0);
    m_Cases.removeAt(p);
    // An output number from a saved state may be any value: one outside
    // the signals reaches nobody.
    if (candidate >= 0 && candidate < kOutputs) CallSignal(int(candidate), data);
}

template <class Payload>
void TSCircularRandomSwitch<Payload>::Describe(TSTargetDesc& desc) {
    desc.SetMultiSizes({2, 4, 8, 12, 16, 32});
    desc.AddSlot("input", TSBindSlot<&TSCircularRandomSwitch::Oninput>(), Payload::kTypeText);
    desc.AddSignalRun("Signal", 1, kOutputs, Payload::kTypeText);
}

template <class Payload>
void TSCircularRandomSwitch<Payload>::CallSignal(int index, void* data) {
    if constexpr (std::is_same_v<Payload, TSPayloadVOID>)
        CircularRandomSwitchBase::CallSignal(index, data);
    else
        GetConnection(unsigned(index))._Call(this, data);
}

// The member templates are defined in this file, so a payload used elsewhere needs its
// instantiation here.
template class TSCircularRandomSwitch<TSPayloadVOID>;
template class TSCircularRandomSwitch<TSPayloadINT>;

TSTargetDesc* CircularRandomSwitchVOID::GetDescStatic() {
    return TSDescribeClassOnce<CircularRandomSwitchVOID>(*CircularRandomSwitchBase::GetDescStatic(),
                                                         "CircularRandomSwitchVOID");
}
TSTargetDesc* CircularRandomSwitchINT::GetDescStatic() {
    return TSDescribeClassOnce<CircularRandomSwitchINT>(*CircularRandomSwitchBase::GetDescStatic(),
                                                        "CircularRandomSwitchINT");
}

namespace {
const bool registeredCircularRandomSwitches = TSTypeInitializer::Get().Add(&CircularRandomSwitchBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&CircularRandomSwitchVOID::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&CircularRandomSwitchINT::GetDescStatic);
}
