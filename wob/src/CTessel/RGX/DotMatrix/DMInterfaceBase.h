#pragma once
// A dot-matrix channel: what the table's display shows comes from channels
// ordered by priority. A stand-in with the members the table uses until its
// class is built.
#include "CTessel/Common/TSTarget.h"

// Logic type "DMInterfaceBase".
class DMInterfaceBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    s32 GetPriority() const { return m_Priority; }
    void SetPriority(s32 priority) { m_Priority = priority; }

    s32 m_Priority = 0;
};
