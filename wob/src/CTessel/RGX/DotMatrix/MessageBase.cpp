#include "CTessel/RGX/DotMatrix/MessageBase.h"

TSTargetDesc* DotmatrixMessageClip::GetDescStatic() {
    return TSDescribeClassOnce<DotmatrixMessageClip>(TSTarget::GetDescStatic(), "DotmatrixMessageClip");
}

void DotmatrixMessageClip::Describe(TSTargetDesc& desc) {
    static TSInt64PVP offset;
    static TSInt64PVP width;
    static const bool defaults = [] {
        width.SetDefaultValue(128);
        return true;
    }();
    (void)defaults;
    desc.AddProperty("Offset", TSBindSetter<&DotmatrixMessageClip::SetOffset>(),
                     TSBindGetter<&DotmatrixMessageClip::m_Offset>(), &offset, 2);
    desc.AddProperty("Width", TSBindSetter<&DotmatrixMessageClip::SetWidth>(),
                     TSBindGetter<&DotmatrixMessageClip::m_Width>(), &width, 2);
}

namespace {
const bool registered = TSTypeInitializer::Get().Add(&DotmatrixMessageClip::GetDescStatic);
}
