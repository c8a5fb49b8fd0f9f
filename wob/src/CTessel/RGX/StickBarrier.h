#pragma once
// The stuck-ball barrier: each frame it watches every ball of the table. A
// ball that leaves the Aura sensor, or that stands still for stickTimeOut
// seconds outside a legal place (a legal sensor, touching a flipper or a
// collider with include_StickChecking; a flipper only while the table is
// not tilted: a dead one never moves the ball on again), escapes: the telemetry hears where
// it was, Escaped is emitted and, with autoEscapeHandle, the ball manager
// hides the ball and the launcher serves a new one. Held (captured) and
// inactive balls are not watched.
#include "CTessel/Common/TSTarget.h"
#include "qe/Array.h"
#include "qe/Types.h"
#include "qe/Vector.h"

namespace Physics {
class RigidBodyBase;
}
class Timer;
class TSBall;
class TSSensor;

// Logic type "StickBarrier" (one per table; the table calls Process after
// the nudge manager's).
class StickBarrier : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;

    virtual void Process();
    // The table's reset: stickTimeOut back to its value at initialisation.
    void RestartTimeout() { m_StickTimeOut = m_InitialTimeOut; }
    // Cancels ball `ball`'s stuck timer; an index naming no ball of the
    // table does nothing. The balls call it at every capture change.
    void OnresetBallStickTimer(const s64& ball);
    void OnsetStickTimeout(const f32& seconds);
    // Bit i set while ball i is inside a legal sensor in this frame (the
    // camera does not follow such a ball).
    u32 GetLegalMask() const { return m_LegalMask; }

    void SetautoEscapeHandle(const bool& v) { m_AutoEscapeHandle = v; }
    void SetstickTimeOut(const f32& v) { m_StickTimeOut = v; }
    void SetAura(TSSensor* const& v) { m_Aura = v; }
    void SetLegalSensor_1(TSSensor* const& v) { m_LegalSensor1 = v; }
    void SetLegalSensor_2(TSSensor* const& v) { m_LegalSensor2 = v; }
    void SetLegalSensor_3(TSSensor* const& v) { m_LegalSensor3 = v; }
    void SetLegalSensor_4(TSSensor* const& v) { m_LegalSensor4 = v; }

    static unsigned SignalEscapedIndex;

    bool m_AutoEscapeHandle = true;
    f32 m_StickTimeOut = 7.0f;
    TSSensor* m_Aura = nullptr;
    TSSensor* m_LegalSensor1 = nullptr;
    TSSensor* m_LegalSensor2 = nullptr;
    TSSensor* m_LegalSensor3 = nullptr;
    TSSensor* m_LegalSensor4 = nullptr;

    f32 m_InitialTimeOut = 7.0f;
    // One per ball of the table at initialisation, index = ball index.
    Qe::DynamicArray<Timer*> m_StickTimers;
    Qe::DynamicArray<Physics::RigidBodyBase*> m_WatchedBodies;
    // The flippers' bodies come first among them.
    int m_FlipperBodies = 0;
    Qe::DynamicArray<TSSensor*> m_LegalSensors;
    Qe::DynamicArray<Qe::Vector3_float> m_ReferencePositions;
    Qe::DynamicArray<Qe::Vector3_float> m_SmoothedPositions;
    u32 m_LegalMask = 0;

protected:
    void Escape(TSBall* ball);

private:
    void SlotHandlerresetBallStickTimer(const s64& ball) { OnresetBallStickTimer(ball); }
    void SlotHandlersetStickTimeout(const f32& seconds) { OnsetStickTimeout(seconds); }
};
