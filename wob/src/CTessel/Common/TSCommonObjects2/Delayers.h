#pragma once
// Delayers: hold one incoming signal for a configured time, then pass it on.
//
// A delayer keeps the payload of "input", waits "timeout" seconds of logic
// time on a private Timer ("<name>._Timer", made when it is initialised) and
// emits "output" with it. A delayer may belong to a game mode ("Owner"): it
// then takes input only while that mode runs, and the mode's pause and
// continue reach it as "pause" and "cont", handled as "PauseMode" says.
// Its state is the Timer's: 0 idle, 1 running, 2 paused.
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/Common/TSTarget.h"
#include "qe/Types.h"

// The values of "PauseMode": what a pause and the continue after it do.
struct PauseModeList {
    enum : s32 { kPause = 0, kCancel = 1, kForce = 2, kRestart = 3 };
    static unsigned GetCount() { return 4; }
    static const char* GetLabel(unsigned index);
    static s32 GetDefault() { return kCancel; }
};

// Logic type "DelayerBase": the timing, the owner and the pause modes; the
// typed classes add the payload, "input" and "output".
class DelayerBase : public StateHolder,
                    public TSResourceInterfaceBase,
                    public TSResource,
                    public TSAlarmable {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Makes the private Timer, keeps the description's timeout for Reset,
    // clears the payload and enters this delayer in its owner's entries.
    void Initialize() override;
    // Saved properties, except in hot-seat snapshots with skipHotseat.
    bool IsPropertySerializable(const TSPropertyDesc& desc) override;
    // Idle, the description's timeout back, then the configured processing.
    void Reset() override;
    void AutoDump() override { TSResource::AutoDump(); }
    // 1 while a delay runs, else 2 while it is paused, else 0.
    s32 GetState() override;
    f32 GetStateF() override { return f32(GetState()); }

    TSEngine* GetEngine() override { return TSTarget::GetEngine(); }
    bool& GetOriginalProcessEnabledRef() override { return m_OriginalProcessEnabled; }
    bool& GetProcessEnabledRef() override { return m_ProcessEnabled; }
    // Stores a payload, or clears it for null; the base has none.
    virtual void SetVData(const void* payload) { (void)payload; }
    // A placeholder of one byte: the payload is the typed classes' "Data".
    virtual void* GetVData() {
        static u8 placeholder = 0;
        return &placeholder;
    }
    virtual int GetDataSize() { return 1; }
    // The owner's pause and continue: "pause" and "cont".
    void Pause(bool release) override;
    void Continue() override;
    TSTarget* GetTSTarget() override { return this; }
    TSTarget* GetProcessableTarget() override { return this; }
    bool IsExclusive() override { return false; }
    // Joins queue 2 and the Timer's Callbacks once; the owner is not asked.
    void EnableProcess() override;
    void DisableProcess() override;
    void Alarmed(Timer* timer) override;
    // Emits the pending payload and goes idle; the base has no output.
    virtual void Send() {}

    // The common input path (payload null for the VOID class).
    void HandleInput(const void* payload);
    void Onpause();
    void Oncont();
    void OnsetTimeout(const f32& timeout) { m_Timeout = timeout; }
    void OnmultiplyRemainingTime(const f32& factor);

    // Running: the Timer is active or alarmed. Paused: its PauseSave >= 0.
    bool IsDelayRunning() const;
    bool IsDelayPaused() const;
    Timer* GetTimer() const { return m_Timer; }

    void SetOriginalProcessEnabled(const bool& v) { m_OriginalProcessEnabled = v; }
    void SetProcessEnabled(const bool& v) { m_ProcessEnabled = v; }
    void SetAutoOn(const bool& v) { m_AutoOn = v; }
    void SetAutoOff(const bool& v) { m_AutoOff = v; }
    void Settimeout(const f32& v) { m_Timeout = v; }
    void Setsend_out_if_a_new_input_comming(const bool& v) { m_SendOutIfNewInput = v; }
    void Setnew_input_ignored(const bool& v) { m_NewInputIgnored = v; }
    void SetOwner(TSResourceOwnerBase* const& v) { m_Owner = v; }
    void SetPauseMode(const s32& v) { m_PauseMode = v; }
    void SetskipHotseat(const bool& v) { m_SkipHotseat = v; }
    void SetDEBUG_godMode_scale(const f32& v) { m_GodModeScale = v; }

    static unsigned SignalremainingTimeIndex;

    bool m_OriginalProcessEnabled = false;
    bool m_ProcessEnabled = false;
    bool m_AutoOn = false;
    bool m_AutoOff = false;
    f32 m_Timeout = 1.0f;
    bool m_SendOutIfNewInput = false;
    bool m_NewInputIgnored = false;
    TSResourceOwnerBase* m_Owner = nullptr;
    s32 m_PauseMode = PauseModeList::kCancel;
    bool m_SkipHotseat = false;
    f32 m_GodModeScale = 1.0f;
    Timer* m_Timer = nullptr;
    f32 m_ConfiguredTimeout = 1.0f;

protected:
    // The first steps of every send: payload dropped, Timer cancelled,
    // processing off.
    void stop();

private:
    void SlotHandlerenableProcess(const s64&) { EnableProcess(); }
    void SlotHandlerdisableProcess(const s64&) { DisableProcess(); }
    void SlotHandlergetRemainingTime(const s64&) { OngetRemainingTime(); }
    void SlotHandlercancel(const s64&) { stop(); }
    void SlotHandlerforce(const s64&);
    void SlotHandlerultraForce(const s64&);
    void SlotHandlerpause(const s64&) { Onpause(); }
    void SlotHandlercont(const s64&) { Oncont(); }
    void OngetRemainingTime();
};

// The typed delayers: "Data" (INT, FLOAT), slot "input", signal "output".
template <class Payload>
class TSDelayer : public DelayerBase {
public:
    using Value = typename Payload::Value;
    static constexpr bool kHasData = !std::is_same_v<Payload, TSPayloadVOID>;

    static void Describe(TSTargetDesc& desc);

    void SetVData(const void* payload) override {
        if constexpr (kHasData) m_Data = payload ? *static_cast<const Value*>(payload) : Value(0);
    }
    // Emits the payload after going idle, so an input arriving from the
    // output's slot starts a new delay.
    void Send() override;
    void Oninput(const Value& v) { HandleInput(kHasData ? &v : nullptr); }
    void SetData(const Value& v) { m_Data = v; }

    static inline unsigned SignaloutputIndex = 0;

    Value m_Data = Value(0);
};

class DelayerVOID : public TSDelayer<TSPayloadVOID> {
public:
    static TSTargetDesc* GetDescStatic();
};
class DelayerINT : public TSDelayer<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class DelayerFLOAT : public TSDelayer<TSPayloadFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};
