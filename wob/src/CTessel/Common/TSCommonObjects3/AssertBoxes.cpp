/*
 * Sets up the descriptors of boxes that keep a text and swallow whatever reaches their input. The
 * base descriptor carries the text property; each payload's descriptor starts from it and adds an
 * "input" slot of its own type, and no signal is added.
 */
#include "CTessel/Common/TSCommonObjects3/AssertBoxes.h"

TSTargetDesc* AssertBoxBase::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    // Calls TSDescribeClass directly in order to pass a set-up function that sets the flags as
    // well as running Describe.
    return TSDescribeClass<AssertBoxBase>(desc, done, TSTarget::GetDescStatic(), "AssertBoxBase", [](TSTargetDesc& d) {
        Describe(d);
        // This assignment replaces the whole flag word, so a further flag has to be combined into
        // it here.
        d.m_Flags = TSTargetDesc::kNoTypeIndex;
    });
}

void AssertBoxBase::Describe(TSTargetDesc& desc) {
    static TSUcs2PVP message;
    desc.AddProperty("ifFalse_thenStop", TSBindSetter<&AssertBoxBase::SetifFalse_thenStop>(),
                     TSBindGetter<&AssertBoxBase::m_Message>(), &message, 2);
}

TSTargetDesc* AssertBoxVOID::GetDescStatic() {
    return TSDescribeClassOnce<AssertBoxVOID>(*AssertBoxBase::GetDescStatic(), "AssertBoxVOID");
}
TSTargetDesc* AssertBoxINT::GetDescStatic() {
    return TSDescribeClassOnce<AssertBoxINT>(*AssertBoxBase::GetDescStatic(), "AssertBoxINT");
}
TSTargetDesc* AssertBoxFLOAT::GetDescStatic() {
    return TSDescribeClassOnce<AssertBoxFLOAT>(*AssertBoxBase::GetDescStatic(), "AssertBoxFLOAT");
}
TSTargetDesc* AssertBoxSTRING::GetDescStatic() {
    return TSDescribeClassOnce<AssertBoxSTRING>(*AssertBoxBase::GetDescStatic(), "AssertBoxSTRING");
}

namespace {
const bool registeredAssertBoxes = TSTypeInitializer::Get().Add(&AssertBoxBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&AssertBoxVOID::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&AssertBoxINT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&AssertBoxFLOAT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&AssertBoxSTRING::GetDescStatic);
}
