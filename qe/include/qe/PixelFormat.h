#pragma once
// Pixel formats of the engine's textures: codes 0 to 89, most of them only
// sizes (bits per texel) that the readers and writers move unchanged. The
// labelled codes are the ones some operation understands.
#include "qe/Types.h"

namespace Qe {

enum PixelFormat : s32 {
    NoPixelFormat = -1,
    L8 = 0,
    L8A8 = 1,
    RGBA4444 = 2,
    RGB888 = 24,
    XRGB8888 = 26,
    RGBX8888 = 28,
    ARGB8888 = 30,
    RGBA8888 = 32,
    DXT1 = 34,
    DXT2 = 35,
    DXT3 = 36,
    DXT4 = 37,
    DXT5 = 38,
    DXT_LA = 39,
    PVRTC_RGB_2BPP = 40,
    PVRTC_RGBA_2BPP = 41,
    PVRTC_RGB_4BPP = 42,
    PVRTC_RGBA_4BPP = 43,
    ETC1 = 48,
    DXT1_BE = 55,
    DXT2_BE = 56,
    DXT3_BE = 57,
    DXT4_BE = 58,
    DXT5_BE = 59,
    DXT_LA_BE = 60,
    RGBA8888_MORTON = 68,
    DXT1_MORTON = 69,
    DXT2_MORTON = 70,
    DXT3_MORTON = 71,
    DXT4_MORTON = 72,
    DXT5_MORTON = 73,
    BGR888_TILED = 74,
    ABGR8888_TILED = 75,
    ETC1_TILED = 76,
    ETC1A4_TILED = 77,
    PixelFormatCount = 90,
};

// Bits per texel of every code (for block formats the mean over a block).
extern const u16 pixelSizeInBitsTable[PixelFormatCount];
// 1 where the code carries alpha.
extern const u8 hasAlphaChannelTable[PixelFormatCount];

inline bool isValidPixelFormat(s32 format) { return format >= 0 && format < PixelFormatCount; }

// Whether a level of `format` is stored as 4 x 4 blocks. Cube textures
// count 39 and 60 as plain 8-bit formats.
bool isBlockFormat(s32 format, bool cube);
// Bytes of one 4 x 4 block (8 or 16) of a block format.
int blockBytes(s32 format);

// Bytes of level `level` of a texture whose level 0 is width x height
// (either may shrink to 0; sizes are clamped to 1). 64-bit so that sizes read
// from files cannot overflow; an unknown format has 0 bytes.
s64 levelSizeInBytes(s32 format, int width, int height, int level, bool cube);
// The sum over `levels` levels (0 when levels <= 0).
s64 levelsSizeInBytes(s32 format, int width, int height, int levels, bool cube);

// Levels of the full chain: halve both sizes (each not below 1) until both
// are 1, counting the steps, plus 1.
int fullMipmapChainLength(int width, int height);
inline bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

} // namespace Qe
