#pragma once
// The stuck-ball watcher: a stand-in with the members the table calls
// (recorded in StandInCalls) until its class is built.
#include "CTessel/Common/TSTarget.h"

// Logic type "StickBarrier".
class StickBarrier : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    virtual void Process();
    // The time-out starts again from its configured value.
    void RestartTimeout() { m_Timeout = m_ConfiguredTimeout; }

    void SetTimeOut(const f32& v) { m_ConfiguredTimeout = v; }
    // Cancels ball `ball`'s stuck timer (recorded until the timers exist).
    void OnresetBallStickTimer(const s64& ball);

    f32 m_ConfiguredTimeout = 5.0f;
    f32 m_Timeout = 5.0f;
};
