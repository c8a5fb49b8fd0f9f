#include "CTessel/RGX/RGXLight.h"

#include "CTessel/RGX/StandInCalls.h"

TSTargetDesc* TSLightControllerBase::GetDescStatic() {
    return TSDescribeClassOnce<TSLightControllerBase>(*StateHolder::GetDescStatic(), "LightControllerBase");
}

void AllLightController::InitAllCtrl1() { StandInCalls::Record("AllLightController::InitAllCtrl1"); }
void AllLightController::InitAllCtrl2() { StandInCalls::Record("AllLightController::InitAllCtrl2"); }
void AllLightController::ResetAll() { StandInCalls::Record("AllLightController::ResetAll"); }

namespace {
const bool registered = TSTypeInitializer::Get().Add(&TSLightControllerBase::GetDescStatic);
}
