#include "CTessel/RGX/RGXLight.h"

TSTargetDesc* TSLightControllerBase::GetDescStatic() {
    return TSDescribeClassOnce<TSLightControllerBase>(*StateHolder::GetDescStatic(), "LightControllerBase");
}

namespace {
const bool registered = TSTypeInitializer::Get().Add(&TSLightControllerBase::GetDescStatic);
}
