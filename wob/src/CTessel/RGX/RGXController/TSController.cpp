/*
 * Each Process call first ends vibrations whose timer has run out, then copies the active input
 * node into members, feeds the nudge values to the axis recogniser and derives the launch edges by
 * comparing with the previous call. Initialize has to run before timed vibration requests, because
 * it creates the timers that end them. The stored motor strengths are shared by both sides, since
 * the device receives them as a pair.
 */
#include "CTessel/RGX/RGXController/TSController.h"

#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/CallJournal.h"
#include "shell/Controller.h"

#include <cmath>
#include <cstdio>

namespace {
// The table's order tests still read the vibration requests from the
// journal while it records.
void recordVibration(const char* side, f32 duration, f32 strength) {
    if (!CallJournal::Recording()) return;
    char text[96];
    std::snprintf(text, sizeof text, "TSController::Set%sVibration(%g, %g)", side, double(duration), double(strength));
    CallJournal::Record(text);
}

// Gives null without an engine or when the created object is not a Timer, so timer uses below test
// the pointer first.
Timer* makeVibrationTimer(TSEngine* engine, const char* name) {
    if (!engine) return nullptr;
    TSTarget* object = engine->AddObject(TSStr("Timer"), TSStr(name), TSStr(name), true);
    return object && object->IsInstanceOf(TSStr("Timer")) ? static_cast<Timer*>(object) : nullptr;
}

// Magnitudes at or below this count as the input at rest.
constexpr f32 kActive = 0.01f;
// A capture needs the magnitude to have passed this before it stops rising.
constexpr f32 kDeflected = 0.001f;
// Rest longer than this clears a capture.
constexpr f32 kRestTime = 0.04f;
} // namespace

// Works one sample behind: nudgeX, nudgeY and lastMagnitude still hold the previous sample until
// after the peak test. With y at 0 and x going 0.2, 0.5, 0.3, the magnitudes are 0.04, 0.25, 0.09;
// the third call captures peakX 0.5 and peakMagnitude 0.25.
void TSControllerAxis::Update(f32 time, f32 x, f32 y) {
    justDetected = false;
    magnitude = x * x + y * y;
    if (magnitude > kActive) lastActiveTime = time;
    if (direction == 0 && x != 0.0f) direction = x > 0.0f ? 1 : -1;
    // Equality counts as the end of the rise, so an input held steady is captured too. The
    // kDeflected test keeps a resting 0 >= 0 from matching.
    if (lastMagnitude >= magnitude && lastMagnitude > kDeflected && !detected) {
        detected = justDetected = true;
        peakX = f32(direction) * std::fabs(nudgeX);
        peakY = nudgeY;
        peakMagnitude = lastMagnitude;
    }
    lastMagnitude = magnitude;
    nudgeX = x;
    nudgeY = y;
    if (detected && time - lastActiveTime > kRestTime) {
        direction = 0;
        peakMagnitude = 0.0f;
        detected = false;
        peakX = peakY = 0.0f;
    }
}

TSController::TSController(TSEngine* engine, UseCameraControl) : m_Engine(engine) {}

// Cancels the timers through their pointers, so they must still exist here; nothing in this class
// deletes them.
TSController::~TSController() { StopVibration(); }

void TSController::Initialize() {
    CallJournal::Record("TSController::Initialize");
    m_LaunchButton = m_Launch = m_LastLaunch = false;
    if (!m_LeftVibrationTimer) m_LeftVibrationTimer = makeVibrationTimer(m_Engine, "Controller.vibration_timer[0]");
    if (!m_RightVibrationTimer) m_RightVibrationTimer = makeVibrationTimer(m_Engine, "Controller.vibration_timer[1]");
    // Calls ResetState directly, so neither an override of Reset nor its journal entry runs.
    ResetState();
}

void TSController::Reset() {
    CallJournal::Record("TSController::Reset");
    ResetState();
}

// Leaves m_Launch and m_LastLaunch alone: a launch held across a reset gives no second
// just-pressed edge.
void TSController::ResetState() {
    m_LaunchButton = m_LaunchJustPressed = m_LaunchJustReleased = false;
    m_TiltedNow = m_ViewJustPressed = false;
    m_LeftPressure = m_RightPressure = m_LaunchPressure = 0.0f;
    m_VibrationEnabled = true;
    if (m_LeftVibrationTimer) m_LeftVibrationTimer->Reset();
    if (m_RightVibrationTimer) m_RightVibrationTimer->Reset();
    m_Tilt = false;
    m_LeftMotor = m_RightMotor = 0;
}

void TSController::SetVibrationEnabled(bool on) {
    if (on != m_VibrationEnabled) CallJournal::Record(on ? "TSController::VibrationOn" : "TSController::VibrationOff");
    m_VibrationEnabled = on;
}

s32 TSController::MotorStrength(f32 strength) {
    // Out-of-range requests would wrap in the device's 16 bits.
    if (!(strength > 0.0f)) return 0;
    if (strength > 1.0f) strength = 1.0f;
    return s32(strength * 65535.0f + 0.5f);
}

// One call carries both motors, so a change on one side resends the other side's stored strength.
void TSController::SendVibration() {
    controller.setVibration(u16(m_LeftMotor & 0xffff), u16(m_RightMotor & 0xffff));
}

void TSController::SetLeftVibration(f32 duration, f32 strength) {
    recordVibration("Left", duration, strength);
    if (!m_VibrationEnabled) return;
    m_LeftMotor = MotorStrength(strength);
    // Process passes duration 0 to switch the motor off, which must not arm the timer again.
    if (duration != 0.0f && m_LeftVibrationTimer) m_LeftVibrationTimer->OnsetAlarmDelta(duration);
    SendVibration();
}

void TSController::SetRightVibration(f32 duration, f32 strength) {
    recordVibration("Right", duration, strength);
    if (!m_VibrationEnabled) return;
    m_RightMotor = MotorStrength(strength);
    if (duration != 0.0f && m_RightVibrationTimer) m_RightVibrationTimer->OnsetAlarmDelta(duration);
    SendVibration();
}

void TSController::StopVibration() {
    CallJournal::Record("TSController::StopVibration");
    // Goes straight to the device, so it also works while vibration requests are switched off.
    controller.zeroVibration();
    m_LeftMotor = m_RightMotor = 0;
    if (m_LeftVibrationTimer) m_LeftVibrationTimer->Oncancel();
    if (m_RightVibrationTimer) m_RightVibrationTimer->Oncancel();
}

bool TSController::Process() {
    CallJournal::Record("TSController::Process");
    if (m_LeftVibrationTimer && m_LeftVibrationTimer->IsAlarmed()) SetLeftVibration(0.0f, 0.0f);
    if (m_RightVibrationTimer && m_RightVibrationTimer->IsAlarmed()) SetRightVibration(0.0f, 0.0f);
    // Must precede the new m_Launch. Pressures 0, 0.3, 0.3, 0 give just-pressed on the second call
    // and just-released on the fourth.
    m_LastLaunch = m_Launch;
    const Controller::Node& node = *controller.m_Active;
    m_LaunchButton = node.launchButton;
    m_Launch = node.launchPressure > 0.0f;
    // Without an engine the time stays 0, so the rest time never elapses and a capture is not
    // cleared.
    m_Axis.Update(m_Engine ? m_Engine->GetLogicTime() : 0.0f, node.nudgeX, node.nudgeY);
    if (m_Axis.justDetected) {
        m_NudgeX = m_Axis.peakX;
        m_NudgeY = m_Axis.peakY;
        m_NudgeStrength = m_Axis.peakMagnitude;
    }
    m_LaunchJustPressed = m_Launch && !m_LastLaunch;
    m_LaunchJustReleased = m_LastLaunch && !m_Launch;
    // A tilt set after this point reaches m_TiltedNow on the next call.
    m_TiltedNow = m_Tilt;
    m_ViewJustPressed = node.viewJustPressed;
    m_LeftPressure = node.leftPressure;
    m_RightPressure = node.rightPressure;
    m_LaunchPressure = node.launchPressure;
    return m_Axis.justDetected;
}
