// Sizes and alpha of the pixel formats, and the level-size rule every
// texture operation, reader and writer shares.
#include "qe/PixelFormat.h"

namespace Qe {

// Answers how many bytes a texture level takes and which formats carry alpha, from two tables
// indexed by format number. Block formats are sized by whole 4x4 blocks, the others by bits per
// pixel. Both tables must keep one entry per format, in the same order.
const u16 pixelSizeInBitsTable[PixelFormatCount] = {
    8, 16, 16, 16, 16, 16, 16, 16, 16, 16,     // 0-9
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16,    // 10-19
    16, 16, 16, 16, 24, 24, 32, 32, 32, 32,    // 20-29
    32, 32, 32, 32, 4, 8, 8, 8, 8, 8,          // 30-39
    2, 2, 4, 4, 2, 2, 4, 4, 4, 32,             // 40-49
    32, 32, 32, 32, 32, 4, 8, 8, 8, 8,         // 50-59
    8, 4, 8, 8, 8, 8, 8, 32, 32, 4,            // 60-69
    8, 8, 8, 8, 24, 32, 4, 8, 24, 24,          // 70-79
    4, 8, 32, 32, 4, 0, 8, 0, 8, 32,           // 80-89
};

const u8 hasAlphaChannelTable[PixelFormatCount] = {
    0, 1, 1, 1, 1, 1, 0, 0, 0, 0,  // 0-9
    0, 0, 0, 0, 1, 1, 1, 1, 1, 1,  // 10-19
    1, 1, 0, 0, 0, 0, 0, 0, 0, 0,  // 20-29
    1, 1, 1, 1, 0, 1, 1, 1, 1, 0,  // 30-39
    0, 1, 0, 1, 0, 1, 0, 1, 0, 0,  // 40-49
    0, 1, 0, 0, 1, 0, 1, 1, 1, 1,  // 50-59
    0, 0, 1, 1, 1, 1, 0, 0, 1, 0,  // 60-69
    1, 1, 1, 1, 0, 1, 0, 1, 0, 1,  // 70-79
    0, 1, 0, 1, 0, 0, 1, 0, 1, 0,  // 80-89
};

bool isBlockFormat(s32 format, bool cube)
{
    if (format >= 34 && format <= 38)
        return true;
    // These two are sized per pixel, from the table, when used for a cube.
    if (format == 39 || format == 60)
        return !cube;
    return format == 48 || (format >= 55 && format <= 59) || (format >= 69 && format <= 73);
}

int blockBytes(s32 format)
{
    return format == 34 || format == 48 || format == 55 || format == 69 ? 8 : 16;
}

s64 levelSizeInBytes(s32 format, int width, int height, int level, bool cube)
{
    if (!isValidPixelFormat(format) || level < 0 || level > 62)
        return 0;
    // Shifting a 32-bit int by 32 or more is undefined, so high levels count as 0 and are raised
    // to 1 below.
    const s64 w = level > 30 ? 0 : (width >> level);
    const s64 h = level > 30 ? 0 : (height >> level);
    if (isBlockFormat(format, cube)) {
        // Sides round down to whole blocks, but to no less than one: 10x10 in format 34 gives 2 *
        // 2 * 8 = 32 bytes.
        const s64 bw = w / 4 > 1 ? w / 4 : 1;
        const s64 bh = h / 4 > 1 ? h / 4 : 1;
        return bw * bh * blockBytes(format);
    }
    const s64 n = static_cast<s64>(pixelSizeInBitsTable[format]) * (w > 1 ? w : 1) * (h > 1 ? h : 1);
    // Sets a floor of 32 bytes (256 bits): 4x4 at 4 bits is only 64 bits, yet takes 32 bytes.
    if ((format == 42 || format == 43) && n < 256)
        return 32;
    return n / 8;
}

s64 levelsSizeInBytes(s32 format, int width, int height, int levels, bool cube)
{
    s64 sum = 0;
    for (int i = 0; i < levels; ++i)
        sum += levelSizeInBytes(format, width, height, i, cube);
    return sum;
}

// Halves both sides until each is 1 and counts the first level too, so 64x16 gives 7.
int fullMipmapChainLength(int width, int height)
{
    int w = width > 1 ? width : 1;
    int h = height > 1 ? height : 1;
    int n = 1;
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++n;
    }
    return n;
}

} // namespace Qe
