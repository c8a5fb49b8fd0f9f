#pragma once
// Value providers of the dot-matrix logic's properties that name objects of
// the table's description, their lists and maps (the animation file name's
// provider, TSDotmatrixAnimationPVP, is the logic system's; events and
// emitters have theirs beside their classes). The report box here is a
// stand-in, registered so the providers' type checks know it, until the
// routing nodes exist.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "CTessel/Common/TSCommonObjects1/StringObjects.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/Sound/SampleBase.h"
#include "CTessel/RGX/DotMatrix/MessageBase.h"
#include "CTessel/RGX/RGXLight.h"
#include "CTessel/RGX/DotMatrix/Timers.h"

// Stand-ins: the classes' names and places in the type tree, no members.
#define DOTMATRIX_STAND_IN(Class)                                 \
    class Class : public TSTarget {                               \
    public:                                                       \
        static TSTargetDesc* GetDescStatic();                     \
        static void Describe(TSTargetDesc&) {}                    \
    };                                                            \
    struct TSObjectPVP##Class : TSObjectPVP<Class*> {             \
        TSObjectPVP##Class() : TSObjectPVP<Class*>(#Class) {}     \
    };
DOTMATRIX_STAND_IN(ReportBoxDMI_AND_Data_Ref)
#undef DOTMATRIX_STAND_IN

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
