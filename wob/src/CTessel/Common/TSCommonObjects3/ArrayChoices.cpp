#include "CTessel/Common/TSCommonObjects3/ArrayChoices.h"

#include "CTessel/Common/TSCommonObjects3/MissingReference.h"
#include "qe/Random.h"

#include <algorithm>
#include <bit>
#include <cmath>

TSTargetDesc* SetupArrayFromSwitchForLooter::GetDescStatic() {
    return TSDescribeClassOnce<SetupArrayFromSwitchForLooter>(TSTarget::GetDescStatic(),
                                                              "SetupArrayFromSwitchForLooter");
}

void SetupArrayFromSwitchForLooter::Describe(TSTargetDesc& desc) {
    using C = SetupArrayFromSwitchForLooter;
    static TSBoolPVP autoCopy;
    static TSObjectPVPSwitchBase theSwitch;
    static TSObjectPVPArrayBase array;
    desc.AddProperty("autoCopy", TSBindSetter<&C::SetautoCopy>(), TSBindGetter<&C::m_AutoCopy>(), &autoCopy, 2);
    desc.AddProperty("switch", TSBindSetter<&C::Setswitch>(), TSBindGetter<&C::m_Switch>(), &theSwitch, 2);
    desc.AddProperty("array", TSBindSetter<&C::Setarray>(), TSBindGetter<&C::m_Array>(), &array, 2);
    desc.AddSlot("copy", TSBindSlot<&C::SlotHandlercopy>(), "void");
}

void SetupArrayFromSwitchForLooter::Initialize() {
    if (!m_Switch) TSReportMissingReference(this, "switch", "switch");
    if (!m_Array) TSReportMissingReference(this, "array", "array");
}

void SetupArrayFromSwitchForLooter::Oncopy() {
    if (!m_Switch || !m_Array) return;
    for (unsigned i = 0; i < m_Switch->GetInstanceCount() && i < unsigned(m_Array->ItemsInUse()); ++i)
        m_Array->SetItemAsFloat(i, m_Switch->GetLimit(i));
}

TSTargetDesc* WeightedChoice::GetDescStatic() {
    return TSDescribeClassOnce<WeightedChoice>(TSTarget::GetDescStatic(), "WeightedChoice");
}

void WeightedChoice::Describe(TSTargetDesc& desc) {
    static TSObjectPVPArrayBase field;
    static TSInt64PVP memoryLength;
    static TSObjectPVPArrayBase memory;
    memoryLength.SetDefaultValue(0);
    desc.AddProperty("field", TSBindSetter<&WeightedChoice::Setfield>(), TSBindGetter<&WeightedChoice::m_Field>(),
                     &field, 2);
    desc.AddProperty("memoryLength", TSBindSetter<&WeightedChoice::SetmemoryLength>(),
                     TSBindGetter<&WeightedChoice::m_MemoryLength>(), &memoryLength, 2);
    desc.AddProperty("memory", TSBindSetter<&WeightedChoice::Setmemory>(), TSBindGetter<&WeightedChoice::m_Memory>(),
                     &memory, 2);
    desc.AddSlot("setDifferentRandom", TSBindSlot<&WeightedChoice::SlotHandlersetDifferentRandom>(), "void");
    SignaloptionIndex = unsigned(desc.AddSignal("option", "Qe::s64"));
    SignalnoOtherOptionIndex = unsigned(desc.AddSignal("noOtherOption", "void"));
}

void WeightedChoice::Initialize() {
    if (!m_Field) TSReportMissingReference(this, "field", "array");
}

void WeightedChoice::Setup() {
    const int n = m_Field ? m_Field->ItemsInUse() : 0;
    m_Cumulative.resize_tight(n);
    m_Usable.resize_tight(n);
    m_Total = 0.0f;
    m_Available = 0;
    if (n == 0) return;
    // The weights in one call, summed in place; the remembered options
    // marked once instead of searching the memory per option. The sums run
    // in locals: the byte stores to the marks could otherwise alias them
    // and send every step through memory.
    constexpr u8 kRemembered = 2;
    f32* cumulative = m_Cumulative.items;
    u8* usable = m_Usable.items;
    m_Field->GetItemsAsFloat(cumulative, n);
    for (int i = 0; i < n; ++i) usable[i] = 0;
    const int memoryItems = m_Memory ? m_Memory->ItemsInUse() : 0;
    for (int k = 0; k < memoryItems; ++k) {
        const s64 option = m_Memory->GetItemAsInt(unsigned(k));
        if (option >= 0 && option < s64(n)) usable[int(option)] = kRemembered;
    }
    f32 total = 0.0f;
    s32 available = 0;
    for (int i = 0; i < n; ++i) {
        const f32 w = cumulative[i];
        // A NaN or infinite weight would leave every draw without an
        // answer: such an option is not available.
        const bool take = usable[i] != kRemembered && w >= 0.0f && std::isfinite(w);
        total += take ? w : 0.0f;
        available += take ? 1 : 0;
        cumulative[i] = total;
        usable[i] = u8(take);
    }
    m_Total = total;
    m_Available = available;
}

int WeightedChoice::GetRandom() {
    const f32 u = std::bit_cast<f32>(0x3F800000u | (Qe::goodRandom.getU32() >> 9)) - 1.0f;
    const f32 r = m_Total * u;
    // The first option whose cumulative weight reaches r; the weights only
    // grow, so a binary search finds it. Only available options answer: a
    // draw of 0 must not fall to a remembered or negative-weight option 0,
    // and an unavailable option there passes to the next available one.
    const f32* first = m_Cumulative.items;
    int i = int(std::lower_bound(first, first + m_Cumulative.count, r) - first);
    while (i < m_Cumulative.count && !m_Usable[i]) ++i;
    if (i < m_Cumulative.count) return i;
    // A sum that overflowed to infinity (r NaN) can leave r above every
    // entry: the last available option.
    for (i = m_Cumulative.count - 1; i > 0 && !m_Usable[i]; --i) {
    }
    return i < 0 ? 0 : i;
}

void WeightedChoice::OnsetDifferentRandom() {
    Setup();
    if (m_Available == 0) {
        EmitVoid(SignalnoOtherOptionIndex);
        return;
    }
    const int option = GetRandom();
    if (m_Memory) {
        m_Memory->OnshiftUp();
        m_Memory->SetItemAsInt(0, option);
        if (m_MemoryLength >= 0 && m_MemoryLength < s64(m_Memory->ItemsInUse()))
            m_Memory->OndeleteItem(m_MemoryLength);
    }
    EmitInt(SignaloptionIndex, s64(option));
}

namespace {
const bool registeredArrayChoices = TSTypeInitializer::Get().Add(&SetupArrayFromSwitchForLooter::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&WeightedChoice::GetDescStatic);
}
