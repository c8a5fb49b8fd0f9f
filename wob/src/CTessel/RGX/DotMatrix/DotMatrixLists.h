#pragma once
// The value lists of the dot-matrix logic's enumerated properties: where a
// message stands (vertical and horizontal, a word or "P" and a dot row or
// column) and the border level of a font's glyphs.
#include "CTessel/Common/TSValueProvider.h"

// "Up", "Down", "Center", then "P-32" ... "P31".
struct VPosList {
    static unsigned GetCount() { return 67; }
    static const char* GetLabel(unsigned i);
};

// "Left", "Right", "WideRight", "Center", then "P-32" ... "P127".
struct HPosList {
    static unsigned GetCount() { return 164; }
    static const char* GetLabel(unsigned i);
};

// The brightness level of glyph border dots: 3 is no visible border.
struct BorderList {
    static unsigned GetCount() { return 4; }
    static const char* GetLabel(unsigned i);
};

using TSVPosListPVP = TSEnumPVP<VPosList, TSStr>;
using TSHPosListPVP = TSEnumPVP<HPosList, TSStr>;
using TSBorderListPVP = TSEnumPVP<BorderList, int>;
