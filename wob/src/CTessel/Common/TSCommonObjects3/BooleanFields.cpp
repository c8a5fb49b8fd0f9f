/*
 * Keeps a row of flags in one integer, signals each change, and lets other objects read the flags
 * or step a pointer through them. Writes to single flags, shifts and whole-word writes all go
 * through BooleanField::Set, which emits only for flags that really change. The passive interface
 * only reads a field it refers to. The controller lists the flags that have the selectable value
 * and moves an IntNumber to one of them, rebuilding that list on every step because the field can
 * change in between.
 */
#include "CTessel/Common/TSCommonObjects3/BooleanFields.h"

#include "CTessel/Common/TSCommonObjects3/MissingReference.h"
#include "CTessel/Common/TSEngine.h"

#include <bit>

// ---- the field ------------------------------------------------------------------------

TSTargetDesc* BooleanFieldBase::GetDescStatic() {
    return TSDescribeClassOnce<BooleanFieldBase>(TSTarget::GetDescStatic(), "BooleanFieldBase");
}

TSTargetDesc* BooleanField::GetDescStatic() {
    // Starting from the BooleanFieldBase descriptor puts that type in the chain, which the "field"
    // and "filed" references below are typed by.
    return TSDescribeClassOnce<BooleanField>(*BooleanFieldBase::GetDescStatic(), "BooleanField");
}

void BooleanField::Describe(TSTargetDesc& desc) {
    static TSIntPVP field;
    static TSBoolPVP skipHotseat;
    field.SetDefaultValue(0);
    desc.SetMultiSizes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 18});
    desc.AddProperty("Field", TSBindSetter<&BooleanField::SetField>(), TSBindGetter<&BooleanField::m_Field>(), &field, 3);
    desc.AddProperty("skipHotseat", TSBindSetter<&BooleanField::SetskipHotseat>(),
                     TSBindGetter<&BooleanField::m_SkipHotseat>(), &skipHotseat, 2);
    desc.AddSlotRun("setOn", 1, kFlags, TSBindSlot<&BooleanField::SlotHandlersetOnK>(), "void");
    desc.AddSlotRun("setOff", 1, kFlags, TSBindSlot<&BooleanField::SlotHandlersetOffK>(), "void");
    desc.AddSlotRun("get", 1, kFlags, TSBindSlot<&BooleanField::SlotHandlergetK>(), "void");
    desc.AddSlot("setAllOn", TSBindSlot<&BooleanField::SlotHandlersetAllOn>(), "void");
    desc.AddSlot("setAllOff", TSBindSlot<&BooleanField::SlotHandlersetAllOff>(), "void");
    desc.AddSlot("setAll", TSBindSlot<&BooleanField::OnsetAll>(), "bool");
    desc.AddSlot("shiftUp", TSBindSlot<&BooleanField::SlotHandlershiftUp>(), "void");
    desc.AddSlot("shiftDown", TSBindSlot<&BooleanField::SlotHandlershiftDown>(), "void");
    // The numbered slots and signals count from 1, while the numbers carried by this slot and its
    // siblings count from 0: number 0 is the flag that "turnOn1" reports.
    desc.AddSlot("setOn", TSBindSlot<&BooleanField::OnsetOn>(), "Qe::s64");
    desc.AddSlot("setOff", TSBindSlot<&BooleanField::OnsetOff>(), "Qe::s64");
    desc.AddSlot("invert", TSBindSlot<&BooleanField::Oninvert>(), "Qe::s64");
    desc.AddSlot("get", TSBindSlot<&BooleanField::Onget>(), "Qe::s64");
    desc.AddSlot("getIntValue", TSBindSlot<&BooleanField::SlotHandlergetIntValue>(), "void");
    desc.AddSlot("setIntValue", TSBindSlot<&BooleanField::OnsetIntValue>(), "Qe::s64");
    // For each run only the first signal's index is kept, and Set and Onget add the flag's index
    // to it, so a run has to stay contiguous and in flag order.
    SignalturnOnFirst = unsigned(desc.AddSignalRun("turnOn", 1, kFlags, "void"));
    SignalturnOffFirst = unsigned(desc.AddSignalRun("turnOff", 1, kFlags, "void"));
    SignalchangedFirst = unsigned(desc.AddSignalRun("changed", 1, kFlags, "bool"));
    SignalvalueFirst = unsigned(desc.AddSignalRun("value", 1, kFlags, "bool"));
    SignalturnOnIndex = unsigned(desc.AddSignal("turnOn", "Qe::s64"));
    SignalturnOffIndex = unsigned(desc.AddSignal("turnOff", "Qe::s64"));
    SignalallTurnedOnIndex = unsigned(desc.AddSignal("allTurnedOn", "void"));
    SignalallTurnedOffIndex = unsigned(desc.AddSignal("allTurnedOff", "void"));
    SignalintValueIndex = unsigned(desc.AddSignal("intValue", "Qe::s64"));
}

// Writes one flag and emits its change. A flag that already has the wanted state returns at once,
// without signals and without the full check. The field is stored before anything is emitted, so a
// receiver that reads it back sees the new state. With three flags and field 5, setting flag 1
// gives 7 and emits "turnOn2", "turnOn" with 1, "changed2" with true and, if check is set,
// "allTurnedOn". Callers that write several flags pass check as false until they are done.
void BooleanField::Set(int i, bool on, bool check) {
    const u32 bit = 1u << (unsigned(i) % 32);
    if (((u32(m_Field) & bit) != 0) == on) return;
    m_Field = s32(on ? (u32(m_Field) | bit) : (u32(m_Field) & ~bit));
    // Flags past the eighteenth have no signals of their own.
    const bool named = i >= 0 && i < kFlags;
    if (named) EmitVoid((on ? SignalturnOnFirst : SignalturnOffFirst) + unsigned(i));
    EmitInt(on ? SignalturnOnIndex : SignalturnOffIndex, s64(i));
    if (named) EmitBool(SignalchangedFirst + unsigned(i), on);
    if (check) FullCheck();
}

void BooleanField::FullCheck() {
    // Counts the bits of the whole word, so the comparison with the length presumes that no bit at
    // or above the length is set. The count is taken once, before either signal can lead to
    // another change.
    const int lit = std::popcount(u32(m_Field));
    if (lit == int(GetLength())) EmitVoid(SignalallTurnedOnIndex);
    if (lit == 0) EmitVoid(SignalallTurnedOffIndex);
}

void BooleanField::OnsetAll(const bool& on) {
    const int n = int(GetLength());
    if (n == 0) return;
    const s32 before = m_Field;
    // Copied because the signals emitted by Set could change the variable that the reference
    // stands for.
    const bool value = on;
    for (int i = 0; i < n; ++i) Set(i, value, false);
    // Setting flags that all had this state already emits nothing, not even "allTurnedOn" or
    // "allTurnedOff".
    if (m_Field != before) FullCheck();
}

// Rotates the flags one place up, the top one coming round to flag 0. The loop runs from the top
// so that each flag reads a lower neighbour that is not yet overwritten; the old top flag is taken
// from the saved word. With four flags, 9 (binary 1001) becomes 3 (0011).
void BooleanField::OnshiftUp() {
    const int n = int(GetLength());
    if (n < 2) return;
    const u32 before = u32(m_Field);
    for (int k = n - 1; k >= 1; --k) Set(k, GetAt(unsigned(k - 1)), false);
    Set(0, (before >> (n - 1)) & 1u, true);
}

// The mirror of OnshiftUp: it runs from flag 0 upwards so that each upper neighbour is read before
// it is overwritten, and the old flag 0 goes to the top. With four flags, 9 (1001) becomes 12
// (1100).
void BooleanField::OnshiftDown() {
    const int n = int(GetLength());
    if (n < 2) return;
    const u32 before = u32(m_Field);
    for (int k = 0; k <= n - 2; ++k) Set(k, GetAt(unsigned(k + 1)), false);
    Set(n - 1, before & 1u, true);
}

void BooleanField::OnsetOn(const s64& i) {
    if (inRange(i)) Set(int(i), true, true);
}
void BooleanField::OnsetOff(const s64& i) {
    if (inRange(i)) Set(int(i), false, true);
}
void BooleanField::Oninvert(const s64& i) {
    if (inRange(i)) Set(int(i), !GetAt(unsigned(i)), true);
}
void BooleanField::Onget(const s64& i) {
    // Only the first kFlags flags have a "value" signal; asking for a later one emits nothing.
    if (inRange(i) && i < kFlags) EmitBool(SignalvalueFirst + unsigned(i), GetAt(unsigned(i)));
}

// Takes the low 32 bits of the number and applies as many as the field has flags, ignoring higher
// ones: with four flags, 5 and 21 both leave flags 0 and 2 on, and -1 turns every flag on. Unlike
// OnsetAll, the full check runs even when no flag changed, so writing 0 twice emits "allTurnedOff"
// twice.
void BooleanField::OnsetIntValue(const s64& v) {
    const u32 word = u32(v);
    const int n = int(GetLength());
    for (int i = 0; i < n; ++i) Set(i, (word >> i) & 1u, false);
    FullCheck();
}

// ---- the passive interface ---------------------------------------------------------------

TSTargetDesc* BooleanFieldPassiveInterface::GetDescStatic() {
    return TSDescribeClassOnce<BooleanFieldPassiveInterface>(TSTarget::GetDescStatic(), "BooleanFieldPassiveInterface");
}

void BooleanFieldPassiveInterface::Describe(TSTargetDesc& desc) {
    static TSObjectPVPBooleanFieldBase field;
    desc.SetMultiSizes({2, 3, 4, 5, 6, 7, 8, 9, 10, 12});
    desc.AddProperty("field", TSBindSetter<&BooleanFieldPassiveInterface::Setfield>(),
                     TSBindGetter<&BooleanFieldPassiveInterface::m_Field>(), &field, 2);
    desc.AddSlot("get", TSBindSlot<&BooleanFieldPassiveInterface::Onget>(), "Qe::s64");
    // The index of this run is not kept, because Onget uses the flag's index directly as the
    // signal index. Another signal would have to be added after the run.
    desc.AddSignalRun("value", 1, BooleanField::kFlags, "bool");
}

void BooleanFieldPassiveInterface::Initialize() {
    if (!m_Field) TSReportMissingReference(this, "field", "boolean field");
}

void BooleanFieldPassiveInterface::Onget(const s64& i) {
    if (!m_Field || i < 0 || i >= s64(m_Field->GetLength())) return;
    EmitBool(unsigned(i), m_Field->GetAt(unsigned(i)));
}

// ---- the controller ----------------------------------------------------------------------

TSTargetDesc* SemiAutomaticCircularSwitchControllOverABooleanField::GetDescStatic() {
    return TSDescribeClassOnce<SemiAutomaticCircularSwitchControllOverABooleanField>(
        TSTarget::GetDescStatic(), "SemiAutomaticCircularSwitchControllOverABooleanField");
}

void SemiAutomaticCircularSwitchControllOverABooleanField::Describe(TSTargetDesc& desc) {
    using C = SemiAutomaticCircularSwitchControllOverABooleanField;
    static TSObjectPVPBooleanFieldBase field;
    static TSObjectPVPIntNumber pointer;
    static TSBoolPVP selectable;
    // The key is spelled "filed", and a description has to use that spelling.
    desc.AddProperty("filed", TSBindSetter<&C::Setfiled>(), TSBindGetter<&C::m_Field>(), &field, 2);
    desc.AddProperty("pointer", TSBindSetter<&C::Setpointer>(), TSBindGetter<&C::m_Pointer>(), &pointer, 2);
    desc.AddProperty("selectableValue", TSBindSetter<&C::SetselectableValue>(), TSBindGetter<&C::m_Selectable>(),
                     &selectable, 2);
    desc.AddSlot("setRandom", TSBindSlot<&C::SlotHandlersetRandom>(), "void");
    desc.AddSlot("setDifferentRandom", TSBindSlot<&C::SlotHandlersetDifferentRandom>(), "void");
    desc.AddSlot("setNext", TSBindSlot<&C::SlotHandlersetNext>(), "void");
    desc.AddSlot("setPrev", TSBindSlot<&C::SlotHandlersetPrev>(), "void");
    SignalcantStepIndex = unsigned(desc.AddSignal("cantStep", "void"));
    SignalallCasesClosedIndex = unsigned(desc.AddSignal("allCasesClosed", "void"));
    SignalpointerValueIndex = unsigned(desc.AddSignal("pointerValue", "Qe::s64"));
}

// Missing references are only reported here; begin() is what turns each later step into a no-op.
void SemiAutomaticCircularSwitchControllOverABooleanField::Initialize() {
    if (!m_Field) TSReportMissingReference(this, "filed", "boolean field");
    if (!m_Pointer) TSReportMissingReference(this, "pointer", "IntNumber");
}

// Collects the indices of the flags equal to m_Selectable, in ascending order, which OnsetNext and
// OnsetPrev rely on. With five flags, field 13 (binary 01101) and a selectable value of false, the
// list is 1, 4. Without a field it is empty.
void SemiAutomaticCircularSwitchControllOverABooleanField::UpdateList() {
    m_List.removeAll();
    for (unsigned i = 0; m_Field && i < m_Field->GetLength(); ++i)
        if (m_Field->GetAt(i) == m_Selectable) m_List.add(s32(i));
}

// Prepares a step; when it returns true, the list has at least one entry and the pointer is set,
// so callers may use both. A single candidate emits "cantStep" but does not end the step: the
// pointer is still moved to that candidate.
bool SemiAutomaticCircularSwitchControllOverABooleanField::begin() {
    if (!m_Field || !m_Pointer) return false;
    UpdateList();
    if (m_List.count == 0) {
        EmitVoid(SignalallCasesClosedIndex);
        return false;
    }
    if (m_List.count == 1) EmitVoid(SignalcantStepIndex);
    // The chain of "cantStep" may have changed the field or let go of it.
    UpdateList();
    return m_List.count > 0 && m_Pointer;
}

// Here p is a position in m_List, not a flag index: with the list 1, 4, position 1 sets the
// pointer to 4. "pointerValue" then sends the number as the pointer holds it after Onset.
void SemiAutomaticCircularSwitchControllOverABooleanField::SetPointer(int p) {
    if (!m_Pointer || p < 0 || p >= m_List.count) return;
    m_Pointer->Onset(s64(m_List[p]));
    GetConnection(SignalpointerValueIndex)._Call(this, &m_Pointer->m_Number);
}

void SemiAutomaticCircularSwitchControllOverABooleanField::OnsetRandom() {
    if (!begin()) return;
    // The argument is the last valid position in the list. The draw may land on the flag the
    // pointer already has.
    SetPointer(int(m_Engine->GetRandom().getU32(u32(m_List.count - 1))));
}

void SemiAutomaticCircularSwitchControllOverABooleanField::OnsetDifferentRandom() {
    if (!begin()) return;
    // Has to be handled before the loop below, which would never end if the pointer already held
    // the only candidate.
    if (m_List.count == 1) {
        SetPointer(0);
        return;
    }
    // Two candidates at least, so one differs from the pointer.
    const s64 current = m_Pointer->m_Number;
    int p = 0;
    // Draws again while the result is the current flag. The list has no duplicates, so at most one
    // entry is refused; a pointer that is not on the list accepts the first draw.
    do {
        p = int(m_Engine->GetRandom().getU32(u32(m_List.count - 1)));
    } while (s64(m_List[p]) == current);
    SetPointer(p);
}

void SemiAutomaticCircularSwitchControllOverABooleanField::OnsetNext() {
    if (!begin()) return;
    const s32 current = s32(m_Pointer->m_Number);
    // Position 0 stands if no candidate lies above the pointer, which makes the step wrap around.
    // With the list 1, 4, a pointer at 1 goes to 4 and one at 4 goes back to 1; a pointer at 2,
    // not a candidate itself, goes to 4.
    int p = 0;
    for (int i = 0; i < m_List.count; ++i)
        if (m_List[i] > current) {
            p = i;
            break;
        }
    SetPointer(p);
}

void SemiAutomaticCircularSwitchControllOverABooleanField::OnsetPrev() {
    if (!begin()) return;
    const s32 current = s32(m_Pointer->m_Number);
    // The last position stands if no candidate lies below the pointer. With the list 1, 4, a
    // pointer at 4 goes to 1 and one at 1 wraps to 4.
    int p = m_List.count - 1;
    for (int i = m_List.count - 1; i >= 0; --i)
        if (m_List[i] < current) {
            p = i;
            break;
        }
    SetPointer(p);
}

namespace {
// Runs during static initialization; an Add that returns false keeps the ones after it from being
// called.
const bool registeredBooleanFields = TSTypeInitializer::Get().Add(&BooleanFieldBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&BooleanField::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&BooleanFieldPassiveInterface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&SemiAutomaticCircularSwitchControllOverABooleanField::GetDescStatic);
}
