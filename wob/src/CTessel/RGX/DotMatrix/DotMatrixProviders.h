#pragma once
// Value providers of the dot-matrix logic's properties that name objects of
// the table's description, their lists and maps (the animation file name's
// provider, TSDotmatrixAnimationPVP, is the logic system's; events and
// emitters have theirs beside their classes, the report box's beside the
// routing nodes).
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "CTessel/Common/TSCommonObjects1/StringObjects.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/Sound/SampleBase.h"
#include "CTessel/RGX/DotMatrix/MessageBase.h"
#include "CTessel/RGX/RGXLight.h"
#include "CTessel/RGX/DotMatrix/Timers.h"


using TSDotmatrixAnimationListPVP = TSArrayPVP<DotmatrixAnimation*, TSObjectPVPDotmatrixAnimation>;
// References to objects of the other subsystems' classes that dot-matrix
// events name.
struct TSObjectPVPTSLightControllerBase : TSObjectPVP<TSLightControllerBase*> {
    TSObjectPVPTSLightControllerBase() : TSObjectPVP<TSLightControllerBase*>("LightControllerBase") {}
};
struct TSObjectPVPTSStringBase : TSObjectPVP<TSStringBase*> {
    TSObjectPVPTSStringBase() : TSObjectPVP<TSStringBase*>("StringBase") {}
};

using TSAnimSoundsPlayedPVP = TSMapPVP<DotmatrixAnimation*, bool, TSObjectPVPDotmatrixAnimation, TSBoolPVP,
                                       TSDefaultCompare<DotmatrixAnimation*>>;
