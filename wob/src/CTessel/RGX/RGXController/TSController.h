#pragma once
// The logic side of the device controller: once per frame it copies the part
// of the active player's input the table's rules need, derives the edge
// flags, recognises the nudge gesture and drives the two vibration motors,
// each switched off again by a timer of its own.
//
// The controller interfaces read this snapshot, never the input devices.
#include "qe/Types.h"

class TSEngine;
class Timer;

// The nudge gesture: one deflection of the nudge input gives one capture,
// taken at the first sample after the peak with the peak sample's values. A
// new capture needs the input to rest (x² + y² at most 0.01) for more than
// 0.04 s of logic time.
struct TSControllerAxis {
    f32 nudgeX = 0.0f;
    f32 nudgeY = 0.0f;
    // The capture: x is made positive and given the sign of the first x
    // seen since the last clear; (0, 0) when nothing is captured.
    f32 peakX = 0.0f;
    f32 peakY = 0.0f;
    f32 magnitude = 0.0f;
    f32 lastMagnitude = 0.0f;
    bool detected = false;
    bool justDetected = false;
    // x² + y² at the peak (not its root).
    f32 peakMagnitude = 0.0f;
    f32 lastActiveTime = 0.0f;
    s32 direction = 0;

    void Update(f32 time, f32 x, f32 y);
};

class TSController {
public:
    using UseCameraControl = bool (*)();

    // The second argument is accepted and not kept.
    TSController(TSEngine* engine, UseCameraControl useCameraControl);
    // Stops the vibration.
    virtual ~TSController();
    TSController(const TSController&) = delete;
    TSController& operator=(const TSController&) = delete;

    // Makes the two vibration timers (once; a table started again keeps
    // them), then Reset.
    virtual void Initialize();
    // Clears the frame's flags and pressures, switches vibration requests
    // on, resets both timers and lifts the tilt; the motors count as off
    // without telling the device.
    virtual void Reset();
    // The frame's snapshot; true when a nudge gesture was captured now.
    bool Process();
    // The device's motors off, both timers cancelled.
    void StopVibration();
    // A strength of 0..1 (clamped; NaN counts as 0) for `duration` seconds of
    // logic time, or until the next request when the duration is 0.
    // Ignored while vibration is switched off.
    void SetLeftVibration(f32 duration, f32 strength);
    void SetRightVibration(f32 duration, f32 strength);
    // While off, vibration requests are ignored; Reset switches it on (a
    // change is noted in the journal while it records).
    void SetVibrationEnabled(bool on);

    TSEngine* GetEngine() const { return m_Engine; }
    // The controller's strength for a 0..1 request: 1.0 gives 65535, 0.5
    // gives 32768.
    static s32 MotorStrength(f32 strength);

    TSEngine* m_Engine;
    TSControllerAxis m_Axis;
    bool m_LaunchButton = false;
    bool m_Launch = false;
    bool m_LastLaunch = false;
    bool m_VibrationEnabled = true;
    // Set while the table is tilted; written by the nudge manager only.
    bool m_Tilt = false;
    Timer* m_LeftVibrationTimer = nullptr;
    Timer* m_RightVibrationTimer = nullptr;
    s32 m_LeftMotor = 0;
    s32 m_RightMotor = 0;
    bool m_LaunchJustPressed = false;
    bool m_LaunchJustReleased = false;
    // The tilt as this frame's Process saw it: what the interfaces test.
    bool m_TiltedNow = false;
    bool m_ViewJustPressed = false;
    f32 m_LeftPressure = 0.0f;
    f32 m_RightPressure = 0.0f;
    f32 m_LaunchPressure = 0.0f;

    // The nudge the nudge manager pushes the table with: the capture's
    // peakX, peakY and peakMagnitude, copied in the frame that captures it.
    f32 m_NudgeX = 0.0f;
    f32 m_NudgeY = 0.0f;
    f32 m_NudgeStrength = 0.0f;

private:
    void SendVibration();
    // Reset's work (the table's journal notes only the table's resets).
    void ResetState();
};
