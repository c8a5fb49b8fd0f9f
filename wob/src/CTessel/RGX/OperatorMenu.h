#pragma once
// The operator menu: a stand-in with the members the table calls (recorded
// in StandInCalls) until its class is built.
#include "CTessel/Common/TSTarget.h"

class TSTable;

// Logic type "OperatorMenu".
class OperatorMenu : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    // Every operator setting of the table (free settings excepted) at its
    // factory value.
    virtual bool IsFactorySettings();
    virtual void SetForceFactory();
    // The menu opens; it refers to its table while active.
    virtual void Activate();
    virtual void Process(float dt);
    // Every operator setting back to its factory value.
    virtual void SetFactorySettings();
    bool IsActive() const { return m_Active; }
    void Close() { m_Active = false; }

    bool m_Active = false;
    bool m_ForceFactory = false;
    bool m_Focus = false;
    // What the stand-in answers.
    bool m_FactorySettings = true;
    // The controller buttons that take and go back in the menu's screens
    // (the high-score initials entry reads them too).
    u32 m_EnterMask = 1;
    u32 m_BackMask = 2;
};
