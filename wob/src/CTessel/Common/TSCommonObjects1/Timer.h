#pragma once
// The one-shot alarm clock of the table logic and its stopwatch.
//
// A Timer waits in the engine's timer queue until the logic time has passed
// its alarm time, then emits "alarm" and notifies every object of its
// "Callbacks" through TSAlarmable. It is also the timing engine of other
// logic classes, which create private Timers ("%n._Timer") and drive them
// through the operations below instead of signals. While idle or paused it
// is out of the queue and costs nothing.
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSProcessable.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Array.h"
#include "qe/Types.h"

class Timer;

// What a Timer notifies: the objects of its "Callbacks" that implement this
// (their class registers the cast under Interface<TSAlarmable>'s number).
class TSAlarmable : public Interface<TSAlarmable> {
public:
    virtual void Alarmed(Timer* timer) = 0;

    // The TSAlarmable part of an object, or null when its class has none.
    static TSAlarmable* Of(TSTarget* object);
    // The cast function a class C implementing TSAlarmable registers.
    template <class C>
    static void* CastFrom(TSTarget* object) {
        return static_cast<TSAlarmable*>(static_cast<C*>(object));
    }
};

// Logic type "Timer". States: idle (not active, PauseSave < 0), running
// (active, waiting), alarmed (active, Alarmed: from the pass that fired to
// the next pass), paused (PauseSave >= 0, not active). A new Timer holds
// PauseSave 0, so it counts as paused with nothing left until it is armed
// or reset.
class Timer : public TSProcessableTarget<kProcessTimers> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // ---- operations other classes call directly ---------------------------------
    // Arms: fires once the logic time exceeds now + delay (a delay of exactly
    // 0 waits 0.00001 s, so never in the pass that armed it).
    void OnsetAlarmDelta(const f32& delay);
    // Idle, nothing emitted.
    void Oncancel();
    // Paused keeps the time left; only a running (or alarmed) Timer pauses.
    void Onpause();
    // A paused Timer runs again for the time it had left.
    void Oncont();
    // Emits exactly one of "pausedAlarm", "beforeAlarm" and "afterAlarm".
    void OnalarmStatus();
    // The seconds left: PauseSave while paused, 0 while not running, else
    // what remains to the alarm time (never negative).
    f32 Remaining() const;
    // Stretches the time left to (1 + factor) times itself; only for a
    // running Timer whose alarm is still ahead and a factor above 0.
    void MulRemainingTime(f32 factor);
    // Removes every entry of `object`, keeping the order of the others.
    void RemoveFromCallbacks(TSTarget* const& object);
    Qe::DynamicArray<TSTarget*>& GetCallbacks() { return m_Callbacks; }

    bool IsRunning() const { return IsActive(); }
    // Joins the timer queue (and notes the engine for the pass).
    void EnableProcess() override;
    bool IsAlarmed() const { return m_Alarmed; }
    bool IsPaused() const { return m_PauseSave >= 0.0f; }
    f32 GetAlarmTime() const { return m_AlarmTime; }

    // ---- logic object -----------------------------------------------------------
    // Registers the processable part and starts idle, whatever the
    // description's processEnabled; reports Callbacks entries that name no
    // alarmable object (they are skipped at every alarm).
    void Initialize() override;
    // The time left goes into "Remaining", so a saved alarm survives as a
    // duration rather than as an absolute logic time.
    void PreSave() override;
    // The alarm time again from "Remaining" and the logic time after the load.
    bool PostLoad() override;
    // Nothing of a Timer with skipHotseat takes part in hot-seat snapshots.
    bool IsPropertySerializable(const TSPropertyDesc& desc) override;
    // Idle, then running at once when the configured process flag says so.
    void Reset() override;
    void Process(float dt) override;

    void SetRemaining(const f32& v) { m_Remaining = v; }
    void SetPauseSave(const f32& v) { m_PauseSave = v; }
    void SetAlarmed(const bool& v) { m_Alarmed = v; }
    void SetskipHotseat(const bool& v) { m_SkipHotseat = v; }
    void SetCallbacks(const Qe::DynamicArray<TSTarget*>& v) { m_Callbacks = v; }

    static unsigned SignalalarmIndex, SignalbeforeAlarmIndex, SignalpausedAlarmIndex, SignalafterAlarmIndex;

private:
    // What the timer pass reads, first, next to the processable part, so a
    // pass over many timers touches about one cache line of each: the alarm
    // time, Alarmed and the engine again (whose logic time all share).
    f32 m_AlarmTime = 0.0f;
    bool m_Alarmed = false;
    const TSEngine* m_Clock = nullptr;

public:
    f32 m_Remaining = 0.0f;
    f32 m_PauseSave = 0.0f;
    bool m_SkipHotseat = false;
    Qe::DynamicArray<TSTarget*> m_Callbacks;

private:
    void SlotHandlerpause(const s64&) { Onpause(); }
    void SlotHandlercont(const s64&) { Oncont(); }
    void SlotHandlercancel(const s64&) { Oncancel(); }
    void SlotHandleralarmStatus(const s64&) { OnalarmStatus(); }
    f32 now() const;
    // The alarm: "alarm", then every alarmable callback in order.
    [[gnu::noinline]] void fire();

    // Scratch for one alarm's notifications, so callbacks that edit
    // Callbacks do not disturb them; kept to avoid an allocation per alarm.
    Qe::DynamicArray<TSTarget*> m_Dispatch;
};

// Logic type "Stopper": a stopwatch on the logic time. "getTime" emits
// "time": Paused when above 0, else the time since "start" (a start at logic
// time 0 counts as never started), else 0.
class Stopper : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override { m_StartTime = 0.0f; }
    void Reset() override {
        m_Paused = 0.0f;
        m_StartTime = 0.0f;
    }
    void OngetTime();

    void SetPaused(const f32& v) { m_Paused = v; }

    static unsigned SignaltimeIndex;

    f32 m_Paused = 0.0f;

private:
    void SlotHandlerstart(const s64&);
    void SlotHandlergetTime(const s64&) { OngetTime(); }

    f32 m_StartTime = 0.0f; // not saved: a load leaves it as it was
};
