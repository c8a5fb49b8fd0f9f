#pragma once
// On-screen buttons: the state the table keeps for each button, and the
// host component that draws them ("OSBInterface").
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSString.h"

class TSEngine;

enum OSBComponent : s32 {
    OSB_Count = 7,
};
using OSBPosition = s32;

struct OSBState {
    bool visible = false;
    bool enabled = false;
    OSBPosition position = 0;
    TSStr texture;
    TSStr disabledTexture;
};

class OSBInterface : public TSComponentInterface {
public:
    static constexpr const char* kType = "OSBInterface";
    TSStr GetComponentInterfaceType() const override { return TSStr(kType); }
    virtual void SetOSBComponentState(TSEngine* table, OSBComponent type, const OSBState& state) = 0;
};
