/*
 * Turns a Focus arriving at the "cast" slot into a trigger without payload: Oncast ignores the
 * Focus and emits through the index that Describe stored, so Describe must run first.
 */
#include "CTessel/RGX/OperatorMenu/FocusRouting.h"

unsigned Cast_Focus_VOID::m_SignalIndex = 0;

TSTargetDesc* Cast_Focus_VOID::GetDescStatic() {
    return TSDescribeClassOnce<Cast_Focus_VOID>(TSTarget::GetDescStatic(), "Cast_Focus_VOID");
}

void Cast_Focus_VOID::Describe(TSTargetDesc& desc) {
    desc.AddSlot("cast", TSBindSlot<&Cast_Focus_VOID::Oncast>(), Focus::kTypeText);
    m_SignalIndex = unsigned(desc.AddSignal("signal", "void"));
}

namespace {
const bool registeredCast_Focus_VOID = TSTypeInitializer::Get().Add(&Cast_Focus_VOID::GetDescStatic);
}
