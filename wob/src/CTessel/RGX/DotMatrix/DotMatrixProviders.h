#pragma once
// Value providers of the dot-matrix logic's properties that name objects of
// the table's description, their lists and maps (the animation file name's
// provider, TSDotmatrixAnimationPVP, is the logic system's). The object classes here are stand-ins, registered so the providers'
// type checks know them, until the dot-matrix logic classes exist.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "CTessel/Common/TSCommonObjects1/StringObjects.h"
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
DOTMATRIX_STAND_IN(Event)
DOTMATRIX_STAND_IN(EventEmiter)
DOTMATRIX_STAND_IN(MessageBase)
DOTMATRIX_STAND_IN(ReportBoxDMI_AND_Data_Ref)
#undef DOTMATRIX_STAND_IN

using TSEventListPVP = TSArrayPVP<Event*, TSObjectPVPEvent>;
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
