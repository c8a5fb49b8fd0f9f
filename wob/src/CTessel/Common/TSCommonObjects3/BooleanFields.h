#pragma once
// Boolean fields: a row of up to 18 on/off flags in one 32-bit word, with
// per-flag and whole-row signals; a passive interface that reads another
// object's field, and a controller that moves a number (the pointer) among
// the flags of one state.
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Array.h"

// Logic type "BooleanFieldBase": readers see any field through these two;
// the base reads as an empty field.
class BooleanFieldBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    virtual unsigned GetLength() { return 0; }
    virtual bool GetAt(unsigned i) {
        (void)i;
        return false;
    }
};

class TSObjectPVPBooleanFieldBase : public TSObjectPVP<BooleanFieldBase*> {
public:
    TSObjectPVPBooleanFieldBase() : TSObjectPVP<BooleanFieldBase*>("BooleanFieldBase") {}
};

// Logic type "BooleanField" (counts 1-10, 12, 18): "Field", "skipHotseat".
// The full check counts all 32 bits of the word, so bits above the length
// (which only "Field" can set) keep "allTurnedOn" from firing.
class BooleanField : public BooleanFieldBase {
public:
    static constexpr int kFlags = 18;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    bool IsPropertySerializable(const TSPropertyDesc& desc) override {
        return IsSavedOutsideSkippedHotseat(desc, m_SkipHotseat);
    }
    // The word goes to 0, silently.
    void Reset() override { m_Field = 0; }
    unsigned GetLength() override { return m_InstanceCount < 32 ? m_InstanceCount : 32; }
    bool GetAt(unsigned i) override { return (u32(m_Field) >> (i % 32)) & 1u; }

    // The one primitive every flag change goes through.
    void Set(int i, bool on, bool check);
    void FullCheck();

    void SetField(const s32& v) { m_Field = v; }
    void SetskipHotseat(const bool& v) { m_SkipHotseat = v; }

    void OnsetAll(const bool& on);
    void OnshiftUp();
    void OnshiftDown();
    void OnsetOn(const s64& i);
    void OnsetOff(const s64& i);
    void Oninvert(const s64& i);
    void Onget(const s64& i);
    void OnsetIntValue(const s64& v);

    static inline unsigned SignalturnOnFirst = 0, SignalturnOffFirst = 0, SignalchangedFirst = 0,
                           SignalvalueFirst = 0, SignalturnOnIndex = 0, SignalturnOffIndex = 0,
                           SignalallTurnedOnIndex = 0, SignalallTurnedOffIndex = 0, SignalintValueIndex = 0;

    s32 m_Field = 0;
    bool m_SkipHotseat = false;

private:
    bool inRange(s64 i) { return i >= 0 && i < s64(GetLength()); }
    void SlotHandlersetOnK(unsigned k, const s64&) { OnsetOn(s64(k) - 1); }
    void SlotHandlersetOffK(unsigned k, const s64&) { OnsetOff(s64(k) - 1); }
    void SlotHandlergetK(unsigned k, const s64&) { Onget(s64(k) - 1); }
    void SlotHandlersetAllOn(const s64&) { OnsetAll(true); }
    void SlotHandlersetAllOff(const s64&) { OnsetAll(false); }
    void SlotHandlershiftUp(const s64&) { OnshiftUp(); }
    void SlotHandlershiftDown(const s64&) { OnshiftDown(); }
    void SlotHandlergetIntValue(const s64&) { EmitInt(SignalintValueIndex, s64(m_Field)); }
};

// Logic type "BooleanFieldPassiveInterface": "get" i answers on "value" i+1.
class BooleanFieldPassiveInterface : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Reports an interface that names no field.
    void Initialize() override;
    void Onget(const s64& i);
    void Setfield(BooleanFieldBase* const& v) { m_Field = v; }

    BooleanFieldBase* m_Field = nullptr;
};

// Logic type "SemiAutomaticCircularSwitchControllOverABooleanField": moves
// "pointer" among the flags whose state is "selectableValue".
class SemiAutomaticCircularSwitchControllOverABooleanField : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Reports a controller without field or pointer; its moves do nothing.
    void Initialize() override;
    void UpdateList();
    // Sets the pointer to the candidate at position p; "pointerValue".
    void SetPointer(int p);

    void OnsetRandom();
    void OnsetDifferentRandom();
    void OnsetNext();
    void OnsetPrev();

    void Setfiled(BooleanFieldBase* const& v) { m_Field = v; }
    void Setpointer(IntNumber* const& v) { m_Pointer = v; }
    void SetselectableValue(const bool& v) { m_Selectable = v; }

    static inline unsigned SignalcantStepIndex = 0, SignalallCasesClosedIndex = 0, SignalpointerValueIndex = 0;

    BooleanFieldBase* m_Field = nullptr;
    IntNumber* m_Pointer = nullptr;
    bool m_Selectable = false;
    Qe::DynamicArray<s32> m_List;

private:
    // Rebuilds the list; false (after "allCasesClosed") when the move ends.
    bool begin();
    void SlotHandlersetRandom(const s64&) { OnsetRandom(); }
    void SlotHandlersetDifferentRandom(const s64&) { OnsetDifferentRandom(); }
    void SlotHandlersetNext(const s64&) { OnsetNext(); }
    void SlotHandlersetPrev(const s64&) { OnsetPrev(); }
};
