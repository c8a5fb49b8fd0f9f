#pragma once
// Nudge and tilt. The nudge manager turns each nudge the controller
// captured into a push of the table, counts hard nudges (strength above
// 0.8) as tilt warnings that wear off one per tiltTimeout seconds, and tilts
// the table when the count reaches tiltLimit: every Tiltable goes inert,
// the tiltable controls stop answering, scoring stops, the ball saver goes
// off, every lamp goes dark and the ball in play ends only when all its
// balls have drained. The ball manager lifts the tilt with FullReset. Tilt
// boxes tell the rules when the table tilts and when the tilt is lifted.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/RGX/Tiltable.h"
#include "qe/Array.h"

class Timer;
class TSTable;

// Logic type "NudgeManager" (one per table; the table calls Nudge for each
// captured nudge and Process every frame).
class NudgeManager : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    bool PostLoad() override;
    void PostPostLoad() override;
    void Reset() override;

    virtual void Nudge();
    virtual void Process();
    // Lifts a tilt: tilt boxes told (when the controller was tilted), Reset,
    // every tiltable on again, then `reseted`.
    virtual void FullReset();
    // tiltLimit at least 1 and Tilt at least tiltLimit.
    bool IsTilted() const { return m_TiltLimit >= 1 && m_Tilt >= m_TiltLimit; }
    void TiltEnableAll();
    void TiltDisableAll();

    void SetEnableNudge(const bool& v) { m_EnableNudge = v; }
    void SetControllerTiltActivated(const bool& v) { m_ControllerTiltActivated = v; }
    void SetEnabled(const bool& v) { m_Enabled = v; }
    void SetTilt(const s64& v) { m_Tilt = v; }
    void SettiltLimit(const s64& v) { m_TiltLimit = v; }
    void SettiltTimeout(const f32& v) { m_TiltTimeout = v; }
    void SettemporaryDisableTime(const f32& v) { m_TemporaryDisableTime = v; }

    static unsigned SignaltiltWarnIndex, SignaltiltReachedIndex, SignalresetedIndex, SignalNudgeIndex;

    // Whether nudges push the table (the initials console switches it off).
    bool m_EnableNudge = true;
    bool m_ControllerTiltActivated = true;
    // Whether hard nudges count as warnings.
    bool m_Enabled = true;
    s64 m_Tilt = 0;
    s64 m_TiltLimit = 3;
    f32 m_TiltTimeout = 7.0f;
    f32 m_TemporaryDisableTime = 1.0f;

    TSTable* m_Table = nullptr;
    Timer* m_TiltTimer = nullptr;
    Timer* m_TemporaryDisableTimer = nullptr;
    // The objects of the table whose type casts to Tiltable.
    Qe::DynamicArray<Tiltable*> m_Tiltables;
    Qe::DynamicArray<TSTarget*> m_TiltBoxes;

protected:
    // The table tilts.
    void TiltActivated();

private:
    void SetAllLampsPriority(s32 priority);
    void SetControllerTilt(bool on);
    void SetScoring(bool on);

    void SlotHandlerTemporaryDisable(const s64&);
    void SlotHandlersetTiltLimit(const s64& limit);
    void SlotHandlerresetTiltCounter(const s64&);
    void SlotHandlerdisableTiltCounting(const s64&) { m_Enabled = false; }
    void SlotHandlerenableTiltCounting(const s64&) { m_Enabled = true; }
    void SlotHandlerenableNudge(const s64&) { m_EnableNudge = true; }
    void SlotHandlerdisableNudge(const s64&) { m_EnableNudge = false; }
};

// Logic type "TiltBox": `tiltActivated` when the table tilts, `tiltReseted`
// when a full reset lifts the tilt.
class TiltBox : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    static unsigned SignaltiltActivatedIndex, SignaltiltResetedIndex;
};
