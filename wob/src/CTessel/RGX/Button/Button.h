#pragma once
// The hit target (logic type "Button"): a stand-up or drop target made of a
// collider whose contacts are the hits, a mechanism that shows it up (state
// 0) or down (state 1), and optionally a lamp list that blinks while it
// waits for the ball and lights steadily once it is down. It is a resource
// interface: its game mode switches it on and off, pauses and continues it.
//
// Without an Owner, a Collider or a Mechanics it ignores what it is asked;
// Lamps without a "GlobalLampOnOffHandler" in the table are reported once
// and the target works without lamps.
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/Mechanics.h"

class GlobalLampOnOffHandler;
class LampListBase;
class TSCollider;

class Button : public StateHolder, public AnimFinishedNotificationTarget, public TSResourceInterfaceBase {
public:
    static constexpr int kAnimFinishedOrder = 20;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // The mechanism's goal state.
    s32 GetState() override;
    f32 GetStateF() override { return f32(GetState()); }

    void PreInitialize() override { InitializeResources(); }
    // Reset, then the lamp list registered with the table's lamp switch.
    void Initialize() override;
    // Listens to the mechanism's player after the mechanism (order 20).
    void PostInitialize() override;
    void Reset() override;

    TSEngine* GetEngine() override { return TSTarget::GetEngine(); }
    bool& GetOriginalProcessEnabledRef() override { return m_OriginalProcessEnabled; }
    bool& GetProcessEnabledRef() override { return m_ProcessEnabled; }
    void Pause(bool release) override;
    void Continue() override { Onset(m_LastProcessEnabled); }
    void Deallocate(TSResource* resource) override;
    TSTarget* GetTSTarget() override { return this; }
    TSTarget* GetProcessableTarget() override { return this; }
    bool NeedAnimNotification() override { return m_ProcessEnabled; }
    // Follows the mechanism: "mechanicsSate", then "pressed" once it went
    // down after a hit, or the lamps blinking once it is up.
    void AnimFinished(bool finished) override;
    void Process(float dt) override;

    // Up and live (on) or down with the lamps lit (off); while the owner
    // does not run only remembered.
    void Onset(bool on);

    void SetLastProcessEnabled(const bool& v) { m_LastProcessEnabled = v; }
    void SetOriginalProcessEnabled(const bool& v) { m_OriginalProcessEnabled = v; }
    void SetProcessEnabled(const bool& v) { m_ProcessEnabled = v; }
    void SetOn(const bool& v) { m_On = v; }
    void SetLampState(const s32& v) { m_LampState = v; }
    void SetHitEnabled(const bool& v) { m_HitEnabled = v; }
    void SetOwner(TSResourceOwnerBase* const& v) { m_OwnerProperty = v; }
    void SetCollider(TSCollider* const& v) { m_Collider = v; }
    // A plain "MechanicsBaseBase" object drives nothing: no mechanism.
    void SetMechanics(MechanicsBaseBase* const& v) {
        m_MechanicsRef = v;
        m_Mechanics = MechanicsBase::From(v);
    }
    void SetAutoOut(const bool& v) { m_AutoOut = v; }
    void SetonLamp(const bool& v) { m_OnLamp = v; }
    void SetblinkLamp(const bool& v) { m_BlinkLamp = v; }
    void SetLamps(LampListBase* const& v) { m_Lamps = v; }
    void SetAutoOn(const bool& v) { m_AutoOn = v; }
    void SetAutoOff(const bool& v) { m_AutoOff = v; }

    bool m_LastProcessEnabled = false;
    bool m_OriginalProcessEnabled = false;
    bool m_ProcessEnabled = false;
    bool m_On = false;
    s32 m_LampState = 0;
    bool m_HitEnabled = false;
    TSResourceOwnerBase* m_OwnerProperty = nullptr;
    TSCollider* m_Collider = nullptr;
    MechanicsBaseBase* m_MechanicsRef = nullptr;
    MechanicsBase* m_Mechanics = nullptr;
    bool m_AutoOut = false;
    bool m_OnLamp = true;
    bool m_BlinkLamp = true;
    LampListBase* m_Lamps = nullptr;
    bool m_AutoOn = false;
    bool m_AutoOff = false;

    void OnsetOn(const s64&) { Onset(true); }
    void OnsetOff(const s64&) { Onset(false); }
    void OnSet(const bool& v) { Onset(v); }

    static unsigned SignalPressed, SignalMechanicsSate, SignalStateChangeStart, SignalContact;

private:
    void contacted();
    void enterState(int state);
    void lampOn();
    void lampOff();
    void lampBlink();
    void lampRelease();

    void SlotEnableProcess(const s64&) { EnableProcess(); }
    void SlotDisableProcess(const s64&) { DisableProcess(); }
    void SlothitCheck(const bool& v) { m_HitEnabled = v; }

    GlobalLampOnOffHandler* m_LampHandler = nullptr;
};
