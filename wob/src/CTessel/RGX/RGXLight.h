#pragma once
// Placeholder of the lamp logic until its classes land: the light
// controller base (logic type "LightControllerBase") with the activate
// operation dot-matrix events call.
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"

class TSLightControllerBase : public StateHolder {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    virtual void Onactivate() {}
    virtual void Onoff() {}
};
