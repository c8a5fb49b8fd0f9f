/*
 * Gives each constant class its type description, built from the class name, and registers it as a
 * logic type. The behaviour itself comes from the shared template in the header.
 */
#include "CTessel/Common/TSCommonObjects1/Constants.h"

TSTargetDesc* ConstBOOL::GetDescStatic() { return TSDescribeClassOnce<ConstBOOL>(TSTarget::GetDescStatic(), "ConstBOOL"); }
TSTargetDesc* ConstINT::GetDescStatic() { return TSDescribeClassOnce<ConstINT>(TSTarget::GetDescStatic(), "ConstINT"); }
TSTargetDesc* ConstFLOAT::GetDescStatic() {
    return TSDescribeClassOnce<ConstFLOAT>(TSTarget::GetDescStatic(), "ConstFLOAT");
}
TSTargetDesc* ConstSTRING::GetDescStatic() {
    return TSDescribeClassOnce<ConstSTRING>(TSTarget::GetDescStatic(), "ConstSTRING");
}
TSTargetDesc* IntConst::GetDescStatic() { return TSDescribeClassOnce<IntConst>(TSTarget::GetDescStatic(), "IntConst"); }

namespace {
// Evaluated at static initialisation; && skips the remaining classes once an Add returns false. A
// new constant class needs an entry here.
const bool registeredConstants = TSTypeInitializer::Get().Add(&ConstBOOL::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ConstINT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ConstFLOAT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&ConstSTRING::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&IntConst::GetDescStatic);
}
