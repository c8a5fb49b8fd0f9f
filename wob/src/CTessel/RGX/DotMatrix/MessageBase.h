#pragma once
// What message templates hand their live messages: the horizontal clip an
// event may pass along (logic type "DotmatrixMessageClip").
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"

class DotmatrixMessageClip : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void SetOffset(const s64& v) { m_Offset = v; }
    void SetWidth(const s64& v) { m_Width = v; }

    s64 m_Offset = 0;
    s64 m_Width = 128;
};

struct TSObjectPVPDotmatrixMessageClip : TSObjectPVP<DotmatrixMessageClip*> {
    TSObjectPVPDotmatrixMessageClip() : TSObjectPVP<DotmatrixMessageClip*>("DotmatrixMessageClip") {}
};
