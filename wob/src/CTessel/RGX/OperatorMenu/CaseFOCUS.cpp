#include "CTessel/RGX/OperatorMenu/FocusRouting.h"

unsigned CaseFOCUS::m_SignalsIndex = 0;

TSTargetDesc* CaseFOCUS::GetDescStatic() {
    return TSDescribeClassOnce<CaseFOCUS>(*CaseBase::GetDescStatic(), "CaseFOCUS");
}

void CaseFOCUS::Describe(TSTargetDesc& desc) {
    desc.m_Flags = 0;  // unlike its base, indexed by type
    desc.SetMultiSizes({2, 4, 8, 16, 24, 32});
    desc.AddSlot("input", TSBindSlot<&CaseFOCUS::Oninput>(), Focus::kTypeText);
    // The eight outputs exist at every count: counts up to 32 are allowed
    // (the cases past the outputs drop their input), and numbered members
    // that stopped at their own number would cap the count at 8.
    TSSetter chooser = TSBindSlot<&CaseBase::SlotHandlercases>();
    for (int n = 1; n <= kOutputs; ++n) {
        chooser.bound = u16(n);
        desc.AddSlot(TSStr("case"), -1, TSNumberedName(TSStr("case"), n), chooser, TSStr("void"));
    }
    m_SignalsIndex = unsigned(desc.m_Signals.count);
    for (int n = 1; n <= kOutputs; ++n)
        desc.AddSignal(TSStr("Signal"), -1, TSNumberedName(TSStr("Signal"), n), TSStr(Focus::kTypeText));
}

void CaseFOCUS::Oninput(const Focus& focus) {
    if (m_Case < 0 || m_Case >= kOutputs) return;
    const Focus copy = focus;
    GetConnection(m_SignalsIndex + unsigned(m_Case))._Call(this, &copy);
}

namespace {
const bool registeredCaseFOCUS = TSTypeInitializer::Get().Add(&CaseFOCUS::GetDescStatic);
}
