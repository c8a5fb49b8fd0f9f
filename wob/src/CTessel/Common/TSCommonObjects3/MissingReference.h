#pragma once
// The one report of a logic object whose reference property names nothing:
// made at initialisation, after which the object's slots do nothing.
#include "CTessel/Common/TSTarget.h"

void TSReportMissingReference(const TSTarget* object, const char* property, const char* what);
