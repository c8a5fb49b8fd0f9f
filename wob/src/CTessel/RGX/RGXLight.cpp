#include "CTessel/RGX/RGXLight.h"

#include "CTessel/RGX/StandInCalls.h"

void AllLightController::InitAllCtrl1() { StandInCalls::Record("AllLightController::InitAllCtrl1"); }
void AllLightController::InitAllCtrl2() { StandInCalls::Record("AllLightController::InitAllCtrl2"); }
void AllLightController::ResetAll() { StandInCalls::Record("AllLightController::ResetAll"); }
