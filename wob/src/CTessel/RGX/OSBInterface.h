#pragma once
// On-screen buttons as the table's logic sees them: the seven button types,
// their positions, the state of one button, and the host component that
// shows them. The logic never reaches the GUI itself: the in-game GUI layer
// registers an OSBInterface with the logic host under "OSBInterface" and the
// table hands it every change.
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSString.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

class TSEngine;

// The button types (labels "Left", "Right", "Launch", "Back",
// "Fullscreen Launch", "Hrb Velmora", "Hrb Tarrowin").
enum OSBComponent : s32 {
    OSB_Left = 0,
    OSB_Right = 1,
    OSB_Launch = 2,
    OSB_Back = 3,
    OSB_FullscreenLaunch = 4,
    OSB_HrbVelmora = 5,
    OSB_HrbTarrowin = 6,
    OSB_Count = 7,
};
// Where a button stands: 0 "Default", 1 "Left", 2 "Right", 3 "Top", 4 "Bottom".
using OSBPosition = s32;

struct OSBState {
    OSBState() = default;
    OSBState(bool visible_, bool enabled_, OSBPosition position_, const TSStr& texture_,
             const TSStr& disabledTexture_)
        : visible(visible_), enabled(enabled_), position(position_) {
        texture.Set(texture_.view());
        disabledTexture.Set(disabledTexture_.view());
    }

    bool visible = false;
    bool enabled = false;
    OSBPosition position = 0;
    TSStr texture;         // shown while enabled
    TSStr disabledTexture; // shown while disabled
};

// The host's on-screen-button component.
class OSBInterface : public TSComponentInterface {
public:
    static constexpr const char* kType = "OSBInterface";

    TSStr GetComponentInterfaceType() const override { return TSStr(kType); }
    virtual void SetOSBComponentState(TSEngine* table, OSBComponent type, const OSBState& state) = 0;

    // The host's component, or null when no GUI layer registered one.
    static OSBInterface* Get();
};

// The value lists of the button properties: a value is the label's index.
struct TSOSBList {
    static unsigned GetCount() { return OSB_Count; }
    static const char* GetLabel(unsigned i);
};
struct TSOSBPosList {
    static unsigned GetCount() { return 5; }
    static const char* GetLabel(unsigned i);
};

using TSOSBListPVP = TSEnumPVP<TSOSBList, long long>;
using TSOSBPosListPVP = TSEnumPVP<TSOSBPosList, long long>;
