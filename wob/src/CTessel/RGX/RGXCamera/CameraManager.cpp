#include "CTessel/RGX/RGXCamera/CameraManager.h"

#include "CTessel/RGX/StandInCalls.h"

TSTargetDesc* CameraManager::GetDescStatic() {
    return TSDescribeClassOnce<CameraManager>(TSTarget::GetDescStatic(), "CameraManager");
}

bool CameraManager::Process() {
    StandInCalls::Record("CameraManager::Process");
    return m_ProcessAnswer;
}

void CameraManager::ProcessBallMoving() { StandInCalls::Record("CameraManager::ProcessBallMoving"); }
void CameraManager::Start() { StandInCalls::Record("CameraManager::Start"); }

namespace {
const bool registeredCameraManager = TSTypeInitializer::Get().Add(&CameraManager::GetDescStatic);
}
