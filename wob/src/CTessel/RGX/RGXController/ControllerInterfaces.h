#pragma once
// The controller interfaces: the logic objects through which a table's rules
// hear the player. They read the table's controller snapshot (TSController),
// never the devices.
//
// Which inputs an interface handles is fixed once after start-up by what the
// description connected: the view when `viewButtonJustPressed` is, the launch
// when any launch signal is, a flipper side when one of its edge, pressure or
// status signals is and a `pressureLimit` is set (`leftPressed` alone does
// not count).
//
// The plunger: the launch pressure is rescaled so 0.2 and below is 0 and 1.0
// stays 1.0, then smoothed into a position that moves a sixth of the gap per
// frame. For nine frames after the pressure last rose the position only
// climbs; after that it follows the pressure both ways, and a pressure of 0
// then reports position 0 followed by `launchDetected`. A launch press held
// when processing is switched on is no press (no launch signal, pressure
// 0) until it is let go: the plunger answers only to a press begun while
// the interface is on.
#include "CTessel/Common/TSProcessable.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/Common/TSTarget.h"
#include "qe/Types.h"

class FloatNumber;
class TSController;

// The values of `LauncherMode`.
struct LauncherModeList {
    enum : s32 { kNone = 0, kLeft = 1, kRight = 2 };
    static unsigned GetCount() { return 3; }
    static const char* GetLabel(unsigned index);
};

// Logic type "TSControllerInterfaceBase": never processed itself.
class TSControllerInterfaceBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Reset, then the handling decision.
    void PostInitialize() override;
    // With autoRelease: the flippers held when the state was saved are
    // reported released.
    bool PostLoad() override;
    // Saved properties, none of them in hot-seat snapshots with skipHotseat.
    bool IsPropertySerializable(const TSPropertyDesc& desc) override;
    void Reset() override;

    virtual bool IsEnabled() { return false; }
    virtual bool IsLaunchMode() { return m_HandlesLaunch; }
    virtual bool IsLauncher() { return m_LauncherMode != LauncherModeList::kNone; }

    // The frame's work on the table's snapshot.
    void CIBProcess(float dt);
    // The release when processing stops.
    void CIBDisableProcess();
    // The table's snapshot, or null outside a table.
    TSController* Snapshot();

    void SetLeft(const bool& v) { m_Left = v; }
    void SetRight(const bool& v) { m_Right = v; }
    void SetLaunch(const bool& v) { m_Launch = v; }
    void SetLastLeft(const bool& v) { m_LastLeft = v; }
    void SetLastRight(const bool& v) { m_LastRight = v; }
    void SetLastLaunch(const bool& v) { m_LastLaunch = v; }
    void SetLastLeftPressureValue(const f32& v) { m_LastLeftPressureValue = v; }
    void SetLastRightPressureValue(const f32& v) { m_LastRightPressureValue = v; }
    void SetLastLaunchPressureValue(const f32& v) { m_LastLaunchPressureValue = v; }
    void SetLastPos(const f32& v) { m_LastPos = v; }
    void SetLastLastPos(const f32& v) { m_LastLastPos = v; }
    void SetLastCounter(const s64& v) { m_LastCounter = v; }
    void SetautoRelease(const bool& v) { m_AutoRelease = v; }
    void Settiltable(const bool& v) { m_Tiltable = v; }
    void SetpressureLimit(FloatNumber* const& v) { m_PressureLimit = v; }
    void SetskipHotseat(const bool& v) { m_SkipHotseat = v; }
    void SetLauncherMode(const s32& v) { m_LauncherMode = v; }

    static unsigned SignalviewButtonJustPressedIndex, SignallaunchPressedIndex, SignallaunchJustPressedIndex,
        SignallaunchJustReleasedIndex, SignallaunchPressureChangedIndex, SignallaunchDetectedIndex,
        SignalrightPressedIndex, SignalrightStatusIndex, SignalrightJustPressedIndex, SignalrightJustReleasedIndex,
        SignalleftPressedIndex, SignalleftStatusIndex, SignalleftJustPressedIndex, SignalleftJustReleasedIndex,
        SignalleftPressureChangedIndex, SignalrightPressureChangedIndex;

    bool m_Left = false;
    bool m_Right = false;
    bool m_Launch = false;
    bool m_LastLeft = false;
    bool m_LastRight = false;
    bool m_LastLaunch = false;
    f32 m_LastLeftPressureValue = 0.0f;
    f32 m_LastRightPressureValue = 0.0f;
    f32 m_LastLaunchPressureValue = 0.0f;
    f32 m_LastPos = 0.0f;
    f32 m_LastLastPos = 0.0f;
    s64 m_LastCounter = 10;
    bool m_AutoRelease = true;
    bool m_Tiltable = true;
    FloatNumber* m_PressureLimit = nullptr;
    bool m_SkipHotseat = true;
    s32 m_LauncherMode = LauncherModeList::kNone;

    bool m_HandlesView = false;
    bool m_HandlesLeft = false;
    bool m_HandlesRight = false;
    bool m_HandlesLaunch = false;
    bool m_LaunchDetectedPending = false;
    // The launch held when processing was switched on, until its release
    // (not saved: a loaded state starts with the press let go).
    bool m_LaunchHeldOver = false;

protected:
    // enableProcess of the processing kinds: not processing yet, Reset
    // first; then into the queue.
    void SwitchOn(TSProcessableBase& processable, bool processing);
    // disableProcess: out of the queue, then the release when it was
    // processing.
    void SwitchOff(TSProcessableBase& processable, bool processing);

private:
    bool Connected(unsigned signal) const { return GetConnection(signal).IsConnected(); }
    // One flipper side: pressure p against the limit.
    void Flipper(f32 p, bool& held, bool& lastHeld, f32& lastPressure, unsigned pressed, unsigned justPressed,
                 unsigned justReleased, unsigned pressureChanged);
    void Plunger(const TSController& snapshot);
};

// Logic type "TSControllerInterface": processed in queue 5, which the table
// runs only while the operator menu is closed.
class TSControllerInterface : public TSControllerInterfaceBase, public TSProcessable<kProcessControllers> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override { RegisterProcessable(); }
    void Reset() override;
    bool IsEnabled() override { return m_ProcessEnabled; }

    TSEngine* GetEngine() override { return TSTarget::GetEngine(); }
    bool& GetOriginalProcessEnabledRef() override { return m_OriginalProcessEnabled; }
    bool& GetProcessEnabledRef() override { return m_ProcessEnabled; }
    TSTarget* GetProcessableTarget() override { return this; }
    // Not processing yet: Reset, then on.
    void EnableProcess() override;
    // Processing: off, then the release.
    void DisableProcess() override;
    void Process(float dt) override { CIBProcess(dt); }

    void SetOriginalProcessEnabled(const bool& v) { m_OriginalProcessEnabled = v; }
    void SetProcessEnabled(const bool& v) { m_ProcessEnabled = v; }
    void OnEnableProcess(const s64&) { EnableProcess(); }
    void OnDisableProcess(const s64&) { DisableProcess(); }

    bool m_OriginalProcessEnabled = false;
    bool m_ProcessEnabled = false;
};

// Logic type "OwnedControllerInterface": processed in queue 2 while its
// game mode (`Owner`) runs; a switch while the mode does not run is only
// remembered and applied when it continues.
class OwnedControllerInterface : public TSControllerInterfaceBase, public TSResourceInterfaceBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Enters itself in the owner's entries as an interface without a
    // resource.
    void PreInitialize() override;
    void Initialize() override { RegisterProcessable(); }
    void Reset() override;
    bool IsEnabled() override { return m_ProcessEnabled; }

    TSEngine* GetEngine() override { return TSTarget::GetEngine(); }
    bool& GetOriginalProcessEnabledRef() override { return m_OriginalProcessEnabled; }
    bool& GetProcessEnabledRef() override { return m_ProcessEnabled; }
    TSTarget* GetTSTarget() override { return this; }
    TSTarget* GetProcessableTarget() override { return this; }
    int GetProcessableType() const override { return kProcessGeneral; }
    bool IsExclusive() override { return false; }
    // While the owner runs processing follows `on`; otherwise `on` is only
    // remembered.
    void Onset(const bool& on);
    void Pause(bool release) override;
    void Continue() override { Onset(m_LastProcessEnabled); }
    void EnableProcess() override;
    void DisableProcess() override;
    void Process(float dt) override { CIBProcess(dt); }

    void SetOriginalProcessEnabled(const bool& v) { m_OriginalProcessEnabled = v; }
    void SetProcessEnabled(const bool& v) { m_ProcessEnabled = v; }
    void SetLastProcessEnabled(const bool& v) { m_LastProcessEnabled = v; }
    void SetOwner(TSResourceOwnerBase* const& v) { m_OwnerProperty = v; }
    void SetAutoOn(const bool& v) { m_AutoOn = v; }
    void SetAutoOff(const bool& v) { m_AutoOff = v; }
    void OnEnableProcess(const s64&) { EnableProcess(); }
    void OnDisableProcess(const s64&) { DisableProcess(); }
    void SlotHandlersetOn(const s64&) { Onset(true); }
    void SlotHandlersetOff(const s64&) { Onset(false); }

    bool m_OriginalProcessEnabled = false;
    bool m_ProcessEnabled = false;
    bool m_LastProcessEnabled = false;
    TSResourceOwnerBase* m_OwnerProperty = nullptr;
    bool m_AutoOn = false;
    bool m_AutoOff = false;
};

// Logic type "DEBUG_Stick_Interface": the raw stick axes of the active
// player, each reported when it changes.
class DEBUG_Stick_Interface : public TSProcessableTarget<kProcessElements> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Reset() override;
    void Process(float dt) override;

    static unsigned SignalleftThumbStickYIndex, SignalleftThumbStickXIndex, SignalrightThumbStickYIndex,
        SignalrightThumbStickXIndex;

    f32 m_RightX = 0.0f, m_RightY = 0.0f, m_LeftX = 0.0f, m_LeftY = 0.0f;
};

// Logic type "ControlMethod": `getFreeViewControlMethod` answers the host's
// control method as one of three signals.
class ControlMethod : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void SlotHandlergetFreeViewControlMethod(const s64&);

    static unsigned SignalThumbstic_FreeViewControlMethodIndex, SignalGyro_FreeViewControlMethodIndex,
        SignalOther_FreeViewControlMethodIndex;
};
