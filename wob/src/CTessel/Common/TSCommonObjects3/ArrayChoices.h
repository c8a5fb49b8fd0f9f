#pragma once
// Two classes over any switch and array: the looter set-up copies a
// switch's limits into an array, and the weighted choice draws an option
// with the weight an array holds for it, optionally holding its last
// choices back in a memory array.
#include "CTessel/Common/TSCommonObjects2/Arrays.h"
#include "CTessel/Common/TSCommonObjects2/Switches.h"
#include "CTessel/Common/TSTarget.h"
#include "qe/Array.h"

// Logic type "SetupArrayFromSwitchForLooter": "autoCopy", "switch",
// "array"; slot "copy". Its reset runs after the arrays' (which put back
// their own items), so with autoCopy the copy wins whatever the order the
// objects were made in.
class SetupArrayFromSwitchForLooter : public TSTarget {
public:
    static constexpr u8 kResetOrder = 200;

    SetupArrayFromSwitchForLooter() { m_ResetOrder = kResetOrder; }

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Reports a set-up without switch or array.
    void Initialize() override;
    void Reset() override {
        if (m_AutoCopy) Oncopy();
    }
    // Limit i into item i, for i below both the limits and the items.
    void Oncopy();

    void SetautoCopy(const bool& v) { m_AutoCopy = v; }
    void Setswitch(SwitchBase* const& v) { m_Switch = v; }
    void Setarray(ArrayBase* const& v) { m_Array = v; }

    bool m_AutoCopy = false;
    SwitchBase* m_Switch = nullptr;
    ArrayBase* m_Array = nullptr;

private:
    void SlotHandlercopy(const s64&) { Oncopy(); }
};

// Logic type "WeightedChoice": "field" (the weights), "memoryLength",
// "memory"; slot "setDifferentRandom"; signals "option", "noOtherOption".
// A negative, NaN or infinite weight makes its option unavailable; a
// memoryLength that is negative or not below the memory's items skips the
// clear.
class WeightedChoice : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Reports a choice without weights.
    void Initialize() override;
    void Setup();
    // An option drawn from the cumulative weights (Qe::goodRandom).
    int GetRandom();
    void OnsetDifferentRandom();

    void Setfield(ArrayBase* const& v) { m_Field = v; }
    void SetmemoryLength(const s64& v) { m_MemoryLength = v; }
    void Setmemory(ArrayBase* const& v) { m_Memory = v; }

    static inline unsigned SignaloptionIndex = 0, SignalnoOtherOptionIndex = 0;

    ArrayBase* m_Field = nullptr;
    s64 m_MemoryLength = 0;
    ArrayBase* m_Memory = nullptr;
    Qe::DynamicArray<f32> m_Cumulative;
    Qe::DynamicArray<u8> m_Usable; // per option: may be drawn
    f32 m_Total = 0.0f;
    s32 m_Available = 0;

private:
    void SlotHandlersetDifferentRandom(const s64&) { OnsetDifferentRandom(); }
};
