#pragma once
// The nudge manager: a stand-in with the members the table calls (recorded
// in StandInCalls) until its class is built.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/RGX/Tiltable.h"

// Logic type "NudgeManager".
class NudgeManager : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    virtual void Nudge();
    virtual void Process();
    // Undoes a tilt when the tilted ball or game is over (recorded).
    virtual void FullReset();
    // tiltLimit is 1 or more and Tilt has reached it.
    bool IsTilted() const { return m_TiltLimit >= 1 && m_Tilt >= m_TiltLimit; }
    // TiltEnable on every tilt-able object of the table.
    void TiltEnableAll();

    void SetTilt(const s64& v) { m_Tilt = v; }
    void SettiltLimit(const s64& v) { m_TiltLimit = v; }

    s64 m_Tilt = 0;
    s64 m_TiltLimit = 0;
    // Whether the player may nudge now (the initials entry switches it off).
    bool m_EnableNudge = true;
    // The objects of the table whose type casts to Tiltable.
    Qe::DynamicArray<Tiltable*> m_Tiltables;
};
