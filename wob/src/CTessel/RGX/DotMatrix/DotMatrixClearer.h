#pragma once
// Clears display channels from the top of the table's channel list on
// request or when both flippers are up together (logic type
// "DotMatrixClearer"); only channels that allow the player to clear them.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"

class DotMatrixClearer : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Clears both arm states.
    void Reset() override {
        m_State1 = false;
        m_State2 = false;
    }
    // Walks the list from the top: clears channels that allow it, and stops
    // at one that does not (unless passed over) or that stops the display walk.
    void Onclear();

    void SetState1(const bool& v) { m_State1 = v; }
    void SetState2(const bool& v) { m_State2 = v; }
    void Setignore_unclearable_background_interfaces(const bool& v) { m_IgnoreUnclearable = v; }

    bool m_State1 = false;
    bool m_State2 = false;
    bool m_IgnoreUnclearable = false;

    // The slots: each up clears when the other arm is up too.
    void SlotHandlerclear(const s64&) { Onclear(); }
    void SlotHandlerarm_1_up(const s64&) {
        m_State1 = true;
        if (m_State2) Onclear();
    }
    void SlotHandlerarm_1_down(const s64&) { m_State1 = false; }
    void SlotHandlerarm_2_up(const s64&) {
        m_State2 = true;
        if (m_State1) Onclear();
    }
    void SlotHandlerarm_2_down(const s64&) { m_State2 = false; }
};
