#pragma once
// Colours as four bytes, as four floats and as three floats.
#include "qe/Types.h"

namespace Qe {

// Red, green, blue, alpha: as one 32-bit value red is bits 0-7 and alpha
// bits 24-31.
struct ColorRgba4u8 {
    u8 r = 0;
    u8 g = 0;
    u8 b = 0;
    u8 a = 0;

    static constexpr ColorRgba4u8 fromU32(u32 v) {
        return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
    }
    constexpr u32 toU32() const { return r | (u32(g) << 8) | (u32(b) << 16) | (u32(a) << 24); }
    constexpr bool operator==(const ColorRgba4u8&) const = default;
};

// Red, green, blue, alpha as floats (in files: four little-endian floats).
struct ColorRgba4f {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr bool operator==(const ColorRgba4f&) const = default;
};

// Red, green, blue as floats (the logic's debug colours use 0 to 255).
struct ColorRgb3f {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    constexpr bool operator==(const ColorRgb3f&) const = default;
};

} // namespace Qe
