#include "CTessel/RGX/RGXController/TSController.h"

#include "CTessel/RGX/StandInCalls.h"
#include <cstdio>

namespace {
void recordVibration(const char* side, float duration, float strength) {
    if (!StandInCalls::Recording()) return;
    char text[96];
    std::snprintf(text, sizeof text, "TSController::Set%sVibration(%g, %g)", side, double(duration), double(strength));
    StandInCalls::Record(text);
}
} // namespace

void TSController::Initialize() { StandInCalls::Record("TSController::Initialize"); }
void TSController::Reset() {
    StandInCalls::Record("TSController::Reset");
    m_VibrationEnabled = true;
}

void TSController::SetVibrationEnabled(bool on) {
    if (on != m_VibrationEnabled) StandInCalls::Record(on ? "TSController::VibrationOn" : "TSController::VibrationOff");
    m_VibrationEnabled = on;
}

bool TSController::Process() {
    StandInCalls::Record("TSController::Process");
    return m_NudgeRequest;
}

void TSController::StopVibration() { StandInCalls::Record("TSController::StopVibration"); }

void TSController::SetLeftVibration(float duration, float strength) {
    recordVibration("Left", duration, strength);
}

void TSController::SetRightVibration(float duration, float strength) {
    recordVibration("Right", duration, strength);
}
