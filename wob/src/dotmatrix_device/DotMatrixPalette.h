#pragma once
// The dot-matrix palette and its eight colour presets. A palette holds 12
// colours, bytes R, G, B, A each; colour 4 level + shade is used for dots
// of that level: shade 0 a dot's centre, 1 its edges, 2 its corners, 3 a
// dot drawn as a single texel.
#include "dotmatrix_device/DmxDump.h"
#include "qe/Types.h"

class DotMatrixPalette : public DmxSafeDump::Node {
public:
    // Copies preset `preset` (clamped to 0 ... 7) into the 12 colours.
    void setPreset(int preset);

    u8 m_Colors[12][4] = {};
};

constexpr int kDotMatrixPresets = 8;
// [preset][4 level + shade][R, G, B, A]; tables without logic use it too.
extern const u8 DotMatrixColors[kDotMatrixPresets][12][4];
