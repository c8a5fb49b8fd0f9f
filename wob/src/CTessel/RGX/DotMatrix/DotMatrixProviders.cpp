/*
 * Adds the report box's type description to the type initializer during static initialization.
 */
#include "CTessel/RGX/DotMatrix/DotMatrixProviders.h"

#include "CTessel/Common/TSMemory.h"

// #Class makes the type's name from the argument, so renaming the class renames the logic type.
#define DOTMATRIX_STAND_IN_DESC(Class)                                                 \
    TSTargetDesc* Class::GetDescStatic() {                                             \
        return TSDescribeClassOnce<Class>(TSTarget::GetDescStatic(), #Class);           \
    }
DOTMATRIX_STAND_IN_DESC(ReportBoxDMI_AND_Data_Ref)
#undef DOTMATRIX_STAND_IN_DESC

namespace {
const bool registered = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    return types.Add(&ReportBoxDMI_AND_Data_Ref::GetDescStatic);
}();
} // namespace
