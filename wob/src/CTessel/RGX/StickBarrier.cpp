#include "CTessel/RGX/StickBarrier.h"

#include "CTessel/RGX/StandInCalls.h"

#include <string>

TSTargetDesc* StickBarrier::GetDescStatic() {
    return TSDescribeClassOnce<StickBarrier>(TSTarget::GetDescStatic(), "StickBarrier");
}

void StickBarrier::Describe(TSTargetDesc& desc) {
    static TSFloatPVP timeOut;
    timeOut.SetDefaultValue(5.0f);
    desc.AddProperty("TimeOut", TSBindSetter<&StickBarrier::SetTimeOut>(),
                     TSBindGetter<&StickBarrier::m_ConfiguredTimeout>(), &timeOut, 0);
    desc.AddSlot("resetBallStickTimer", TSBindSlot<&StickBarrier::OnresetBallStickTimer>(), "Qe::s64");
}

void StickBarrier::Process() { StandInCalls::Record("StickBarrier::Process"); }

void StickBarrier::OnresetBallStickTimer(const s64& ball) {
    if (StandInCalls::Recording()) StandInCalls::Record("StickBarrier::OnresetBallStickTimer " + std::to_string(ball));
}

namespace {
const bool registeredStickBarrier = TSTypeInitializer::Get().Add(&StickBarrier::GetDescStatic);
}
