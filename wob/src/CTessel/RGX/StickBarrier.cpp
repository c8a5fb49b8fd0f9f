#include "CTessel/RGX/StickBarrier.h"

#include "CTessel/RGX/StandInCalls.h"

TSTargetDesc* StickBarrier::GetDescStatic() {
    return TSDescribeClassOnce<StickBarrier>(TSTarget::GetDescStatic(), "StickBarrier");
}

void StickBarrier::Describe(TSTargetDesc& desc) {
    static TSFloatPVP timeOut;
    timeOut.SetDefaultValue(5.0f);
    desc.AddProperty("TimeOut", TSBindSetter<&StickBarrier::SetTimeOut>(),
                     TSBindGetter<&StickBarrier::m_ConfiguredTimeout>(), &timeOut, 0);
}

void StickBarrier::Process() { StandInCalls::Record("StickBarrier::Process"); }

namespace {
const bool registered = TSTypeInitializer::Get().Add(&StickBarrier::GetDescStatic);
}
