#pragma once
// Second type names: a class C that only gives Base's type another name
// ("StateSwitchInt" for "StateSwitchINT"). Its descriptor is a copy of the
// base's with its own name and factory, and its type chain holds the base,
// so instance-of tests for the base hold for it.
#include "CTessel/Common/TSTarget.h"

template <class C, class Base>
TSTargetDesc* TSDescribeAlias(const char* name) {
    static bool done = false;
    static TSTargetDesc desc;
    return TSDescribeClass<C>(desc, done, *Base::GetDescStatic(), name);
}
