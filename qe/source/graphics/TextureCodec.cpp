// Texture rewrites: decompression, DXT compression, luminance-alpha, the
// alpha tools. Each allocates the new block through the bitmap, frees the
// old one and then sets block and format.
#include "qe/Dxt.h"
#include "qe/Fatal.h"
#include "qe/Geometry.h"
#include "qe/Texture.h"

#include <cstring>
#include <memory>

namespace Qe {

namespace {

// Rewrites texel blocks on the CPU: block-compressed formats to plain texels, plain texels to DXT,
// RGBA to luminance-alpha, and tests or strips alpha. The block codecs walk the levels from the
// largest down with one position in the old block and one in the new, then hand the result to
// replacePixels. decompress first brings some formats into a form it can decode, by swapping bytes
// in place or through the other convertTo. The cube version repeats the walk for six faces and
// decodes only DXT1, DXT3 and DXT5.
void swapWords(unsigned char* p, s64 bytes)
{
    // Stops before a last odd byte, which stays as it is.
    for (s64 i = 0; i + 1 < bytes; i += 2) {
        const unsigned char t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// One ETC1 block (standard byte order) into 16 texels numbered 4 x + y.
void decodeEtc1(const unsigned char* b, unsigned char (*rgb)[3])
{
    static const int modifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
    int base[2][3];
    // This bit selects how the two halves of the block store their base colours: a 5-bit value
    // plus a signed 3-bit difference, or two separate 4-bit values. With b[c] = 0x86, v is 16 and
    // d is -2, so the second half uses 14 and the bases become 132 and 115.
    if (b[3] & 2) {
        for (int c = 0; c < 3; ++c) {
            const int v = b[c] >> 3;
            int d = b[c] & 7;
            // The three bits are two's complement: 4 to 7 stand for -4 to -1.
            if (d >= 4)
                d -= 8;
            // Held within 0 to 31 so that the widening to eight bits below cannot leave the byte
            // range.
            const int w = v + d < 0 ? 0 : (v + d > 31 ? 31 : v + d);
            // The top bits are repeated at the bottom so that the full range is reached: 31
            // becomes 248 | 7 = 255.
            base[0][c] = v << 3 | v >> 2;
            base[1][c] = w << 3 | w >> 2;
        }
    } else {
        for (int c = 0; c < 3; ++c) {
            // Multiplying by 17 repeats the four bits, so 15 becomes 255 and 0 stays 0.
            base[0][c] = (b[c] >> 4) * 17;
            base[1][c] = (b[c] & 15) * 17;
        }
    }
    // Each half has its own row of modifiers: the top three bits of b[3] choose it for the first
    // half, the next three for the second.
    const int table[2] = {b[3] >> 5 & 7, b[3] >> 2 & 7};
    const bool flip = b[3] & 1;
    // Read with the highest byte first, so that texel k finds its sign in bit k + 16 and its
    // magnitude choice in bit k.
    const u32 bits = static_cast<u32>(b[4]) << 24 | b[5] << 16 | b[6] << 8 | b[7];
    for (int k = 0; k < 16; ++k) {
        const int x = k / 4, y = k % 4;
        // With flip set the halves lie one above the other, otherwise side by side.
        const int sub = flip ? (y >= 2) : (x >= 2);
        const int msb = bits >> (k + 16) & 1;
        const int lsb = bits >> k & 1;
        const int magnitude = modifiers[table[sub]][lsb];
        // In table 0, lsb = 1 picks 8 and msb = 1 makes it -8. The same step is added to all three
        // components, hence the clamp.
        const int modifier = msb ? -magnitude : magnitude;
        for (int c = 0; c < 3; ++c)
            rgb[k][c] = static_cast<unsigned char>(clamp255(base[sub][c] + modifier));
    }
}

struct Level {
    int w, h;
};

} // namespace

// ---- plane --------------------------------------------------------------------

void PlaneTexture::decompress()
{
    Dxt::initialize();
    // Formats 55 to 60 hold the blocks with the bytes of each 16-bit word exchanged. The swap
    // works in place, and format moves to its unswapped counterpart (55 becomes 34) in the same
    // step; otherwise a second call would swap the bytes back.
    if (format >= 55 && format <= 60) {
        swapWords(pixels, pixelsSizeInBytes());
        format = static_cast<PixelFormat>(format - 21);
    }
    // The switch below reads format again, so it acts on whatever format this conversion leaves
    // behind. Messages from the conversion are dropped.
    if ((format >= 69 && format <= 73) || (format >= 82 && format <= 88)) {
        ConvertParameters parameters;
        parameters.kind = 2;
        ExporterMessages discarded;
        convertTo(parameters, discarded);
    }
    PixelFormat result;
    switch (format) {
    // These return before anything is allocated. The tiled and Morton formats among them keep
    // their texel order, so a caller cannot assume plain rows afterwards.
    case RGB888: case XRGB8888: case RGBX8888: case ARGB8888: case RGBA8888: case RGBA8888_MORTON: case BGR888_TILED:
        return;
    case DXT1: result = RGB888; break;
    case DXT3: case DXT5: case ABGR8888_TILED: case ETC1A4_TILED: result = RGBA8888; break;
    case DXT_LA: result = L8A8; break;
    case ETC1: case ETC1_TILED: result = RGBX8888; break;
    case PVRTC_RGB_4BPP: case PVRTC_RGBA_4BPP:
        // A PVRTC texture gets through only when it has no levels; it then receives an empty block
        // and the matching plain format.
        if (mipmapCount > 0)
            fatal("decompress: no PVRTC decoder");
        replacePixels(static_cast<unsigned char*>(allocate(0)), format == PVRTC_RGB_4BPP ? RGBX8888 : RGBA8888);
        return;
    default:
        fatal("decompress: pixel format cannot be decompressed");
    }
    const int outBpp = pixelSizeInBitsTable[result] / 8;
    unsigned char* block = static_cast<unsigned char*>(
        allocate(static_cast<int>(levelsSizeInBytes(result, width, height, mipmapCount, false))));
    const unsigned char* in = pixels;
    unsigned char* out = block;
    for (int level = 0; level < mipmapCount; ++level) {
        const int w = levelWidth(level), h = levelHeight(level);
        const int levelBytes = levelSizeInBytes(level);
        // A level under four texels still holds one block: w = 2 gives bw = 1.
        const int bw = w / 4 > 1 ? w / 4 : 1, bh = h / 4 > 1 ? h / 4 : 1;
        if (format == ABGR8888_TILED) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Runs over the output in row order and looks up where each texel is stored,
                    // so the output is filled without gaps.
                    const int index = ctrUncompressedZig(x, y, w, h);
                    unsigned char* o = out + 4 * (x + w * y);
                    // An index outside the level yields a zero texel instead of a read beyond the
                    // level's data.
                    if (index < 0 || index >= w * h) {
                        std::memset(o, 0, 4);
                        continue;
                    }
                    const unsigned char* t = in + 4 * index;
                    // The stored order is alpha, blue, green, red; reading it backwards gives
                    // RGBA.
                    o[0] = t[3], o[1] = t[2], o[2] = t[1], o[3] = t[0];
                }
        } else {
            const bool etc = format == ETC1 || format == ETC1_TILED || format == ETC1A4_TILED;
            // ETC1A4 units are 16 bytes: 8 of alpha followed by 8 of ETC1 colour. The other ETC1
            // formats have the colour part alone.
            const int unit = format == ETC1A4_TILED ? 16 : (etc ? 8 : blockBytes(format));
            for (int by = 0; by < bh; ++by)
                for (int bx = 0; bx < bw; ++bx) {
                    unsigned char rgb[16][3];
                    unsigned char alpha[16];
                    // Formats whose decoder sets no alpha rely on this: the fourth byte of
                    // RGBX8888 output then becomes 255.
                    std::memset(alpha, 255, 16);
                    // Tiled units are found through the swizzle; a level
                    // smaller than one unit decodes from a zero-padded copy.
                    s64 at = static_cast<s64>(by * bw + bx) * unit;
                    if (format == ETC1_TILED || format == ETC1A4_TILED)
                        at = static_cast<s64>(ctrCompressedZig(bx, by, bw, bh)) * unit;
                    unsigned char data[16] = {};
                    // The copy is cut at the end of the level. A position outside the level copies
                    // nothing, and the unit decodes from zeros.
                    if (at >= 0 && at < levelBytes)
                        std::memcpy(data, in + at, static_cast<size_t>(levelBytes - at < unit ? levelBytes - at : unit));
                    bool flipRows = false;
                    if (format == DXT1) {
                        Dxt::decompressDxt1(data, &rgb[0][0]);
                    } else if (format == DXT3) {
                        Dxt::decompressDxt3(data, &rgb[0][0], alpha);
                    } else if (format == DXT5) {
                        Dxt::decompressDxt5(data, &rgb[0][0], alpha);
                    } else if (format == DXT_LA) {
                        unsigned char luminance[16];
                        // A DXT_LA block is two DXT5 alpha halves, luminance first. Luminance goes
                        // into the first colour channel only, the one the L8A8 output reads.
                        Dxt::decompressDxt5Alpha(data, luminance);
                        Dxt::decompressDxt5Alpha(data + 8, alpha);
                        for (int k = 0; k < 16; ++k)
                            rgb[k][0] = luminance[k];
                    } else {
                        // ETC1: texels numbered 4 x + y; tiled units hold the
                        // block's bytes reversed, rows from the bottom.
                        unsigned char etc1[8];
                        unsigned char columnMajor[16][3];
                        const unsigned char* source = format == ETC1A4_TILED ? data + 8 : data;
                        if (format == ETC1) {
                            std::memcpy(etc1, source, 8);
                        } else {
                            for (int i = 0; i < 8; ++i)
                                etc1[i] = source[7 - i];
                            flipRows = true;
                        }
                        decodeEtc1(etc1, columnMajor);
                        // Turns the column order of the ETC1 decoder into the row order used by
                        // the output loop: k = 1 is x = 0, y = 1 and goes to index 4.
                        for (int k = 0; k < 16; ++k) {
                            const int x = k / 4, y = k % 4;
                            std::memcpy(rgb[y * 4 + x], columnMajor[k], 3);
                            if (format == ETC1A4_TILED) {
                                // Alpha is also stored by columns, two texels to a byte with the
                                // even one in the low half. For k = 5 and data[2] = 0xA3 the
                                // nibble is 10, which gives alpha 170.
                                const int nibble = k & 1 ? data[k / 2] >> 4 : data[k / 2] & 15;
                                alpha[y * 4 + x] = static_cast<unsigned char>(nibble * 17);
                            }
                        }
                    }
                    for (int y = 0; y < 4; ++y) {
                        // Only the rows within a unit are turned over: with by = 0, y = 0 lands in
                        // row 3. In a level two rows high, y = 3 and y = 2 fill rows 0 and 1, and
                        // the other two are dropped below.
                        const int row = flipRows ? 4 * by + 3 - y : 4 * by + y;
                        // A decoded block has 4 x 4 texels even where the level is smaller; what
                        // lies outside must not be written.
                        if (row >= h)
                            continue;
                        for (int x = 0; x < 4 && 4 * bx + x < w; ++x) {
                            unsigned char* o = out + static_cast<s64>(row * w + 4 * bx + x) * outBpp;
                            const int k = y * 4 + x;
                            if (result == L8A8) {
                                o[0] = rgb[k][0], o[1] = alpha[k];
                                continue;
                            }
                            o[0] = rgb[k][0], o[1] = rgb[k][1], o[2] = rgb[k][2];
                            if (outBpp == 4)
                                o[3] = alpha[k];
                        }
                    }
                }
        }
        in += levelBytes;
        out += static_cast<s64>(w) * h * outBpp;
    }
    // Has to wait until all levels are done, because the decoder choice and levelSizeInBytes still
    // read the old format.
    replacePixels(block, result);
}

void PlaneTexture::compressToDxt()
{
    Dxt::initialize();
    // These formats are left as they are, so calling this on a texture it has already compressed
    // to DXT1 or DXT5 does not encode it twice.
    if ((format >= 34 && format <= 38) || (format >= 55 && format <= 59) || (format >= 69 && format <= 73) ||
        format == 84 || format == 86 || format == 88)
        return;
    PixelFormat result;
    // colour is the byte offset of the first colour component in a texel and alphaAt that of
    // alpha, with -1 for a format whose alpha is to be taken as 255.
    int bpp, colour, alphaAt = -1;
    switch (format) {
    case RGB888: result = DXT1, bpp = 3, colour = 0; break;
    // Starts at byte 1 to pass over the unused first byte; the result needs no alpha, so 8-byte
    // blocks suffice.
    case XRGB8888: result = DXT1, bpp = 4, colour = 1; break;
    case RGBX8888: result = DXT1, bpp = 4, colour = 0; break;
    case ARGB8888: result = DXT5, bpp = 4, colour = 1, alphaAt = 0; break;
    case RGBA8888: result = DXT5, bpp = 4, colour = 0, alphaAt = 3; break;
    case L8A8: result = DXT_LA, bpp = 2, colour = 0, alphaAt = 1; break;
    default: fatal("compressToDxt: pixel format cannot be compressed");
    }
    unsigned char* block = static_cast<unsigned char*>(
        allocate(static_cast<int>(levelsSizeInBytes(result, width, height, mipmapCount, false))));
    const unsigned char* in = pixels;
    unsigned char* out = block;
    for (int level = 0; level < mipmapCount; ++level) {
        const int w = levelWidth(level), h = levelHeight(level);
        const int bw = w / 4 > 1 ? w / 4 : 1, bh = h / 4 > 1 ? h / 4 : 1;
        for (int by = 0; by < bh; ++by)
            for (int bx = 0; bx < bw; ++bx) {
                unsigned char rgb[48], alpha[16], luminance[16];
                // Collects the block in row order, k % 4 being the column. In a level two texels
                // wide, columns 2 and 3 take their texels from columns 0 and 1.
                for (int k = 0; k < 16; ++k) {
                    // Levels smaller than a block repeat their texels.
                    const int x = (4 * bx + k % 4) % w, y = (4 * by + k / 4) % h;
                    const unsigned char* t = in + static_cast<s64>(y * w + x) * bpp;
                    // A two-byte texel has no three components to read, so its first byte is
                    // repeated; the DXT_LA path then uses only luminance and alpha.
                    for (int c = 0; c < 3; ++c)
                        rgb[3 * k + c] = bpp >= 3 ? t[colour + c] : t[0];
                    luminance[k] = t[0];
                    alpha[k] = alphaAt >= 0 ? t[alphaAt] : 255;
                }
                if (result == DXT1) {
                    Dxt::compressDxt1_YCbCr(rgb, out, 0.5f);
                    out += 8;
                } else if (result == DXT5) {
                    Dxt::compressDxt5_YCbCr(rgb, alpha, out, 0.5f);
                    out += 16;
                } else {
                    // Luminance goes first and alpha second, the order in which decompress reads
                    // the two halves.
                    Dxt::compressDxt5Alpha(luminance, out);
                    Dxt::compressDxt5Alpha(alpha, out + 8);
                    out += 16;
                }
            }
        in += levelSizeInBytes(level);
    }
    replacePixels(block, result);
}

void PlaneTexture::convertTo(PixelFormat target_)
{
    if (format != RGBA8888 || target_ != L8A8)
        fatal("convertTo: only RGBA8888 to L8A8");
    const int n = pixelsSizeInBytes();
    unsigned char* block = static_cast<unsigned char*>(allocate(n / 2));
    // Texels are converted independently of each other, so the whole mipmap chain runs through as
    // one sequence without regard to level borders.
    for (int i = 0; i < n / 4; ++i) {
        const unsigned char* t = pixels + 4 * i;
        // The weights add up to 65536, so a grey texel keeps its value after the shift: three
        // times 255 gives 255. Pure red at 255 gives 76.
        block[2 * i] = static_cast<unsigned char>((t[0] * 19595 + t[1] * 38470 + t[2] * 7471 + 32678) >> 16);
        block[2 * i + 1] = t[3];
    }
    replacePixels(block, L8A8);
}

// Looks through every mipmap level for the formats it can read and stops at the first alpha below
// 255.
bool PlaneTexture::isAlphaChannelFullyOpaque() const
{
    const int n = pixelsSizeInBytes();
    switch (static_cast<int>(format)) {
    case ARGB8888: case ABGR8888_TILED: case RGBA8888:
        // Alpha is the last byte of an RGBA8888 texel and the first byte in the other two formats.
        for (int i = format == RGBA8888 ? 3 : 0; i < n; i += 4)
            if (pixels[i] != 255)
                return false;
        return true;
    case 35: case 36: case 70: case 71: case 56: case 57:
    case 37: case 38: case 72: case 73: case 58: case 59: {
        // Separates the blocks with explicit 4-bit alpha, read by the DXT3 decoder, from those
        // with interpolated alpha, read by the DXT5 decoder.
        const bool three = format == 35 || format == 36 || format == 70 || format == 71 || format == 56 || format == 57;
        const bool swapped = format >= 56 && format <= 59;
        for (int i = 0; i + 16 <= n; i += 16) {
            unsigned char data[16], rgb[48], alpha[16];
            // The bytes are swapped in a copy because the method is const and the texture's own
            // block has to keep its order.
            std::memcpy(data, pixels + i, 16);
            if (swapped)
                swapWords(data, 16);
            if (three)
                Dxt::decompressDxt3(data, rgb, alpha);
            else
                Dxt::decompressDxt5(data, rgb, alpha);
            for (unsigned char a : alpha)
                if (a != 255)
                    return false;
        }
        return true;
    }
    // Answered from the format alone: false here does not mean that a translucent texel was found.
    case 41: case 43: case 45: case 47: case 77: case 79: case 81: case 83: case 86: case 88:
        return false;
    default:
        fatal("isAlphaChannelFullyOpaque: pixel format without an alpha test");
    }
}

void PlaneTexture::removeAlphaChannel()
{
    const int n = pixelsSizeInBytes();
    // The second 8 bytes of each 16-byte block are the colour part, which has the layout of a DXT1
    // block. Copying them avoids decoding and encoding again, and halves the size.
    if (format >= DXT2 && format <= DXT5) {
        unsigned char* block = static_cast<unsigned char*>(allocate(n / 2));
        for (int i = 0; i < n / 16; ++i) {
            unsigned char* o = block + 8 * i;
            std::memcpy(o, pixels + 16 * i + 8, 8);
            // The colour half always decoded as four colours; as DXT1 it
            // must keep that mode: larger end point first.
            const unsigned c0 = o[0] | o[1] << 8, c1 = o[2] | o[3] << 8;
            // Exchanging the end points exchanges indices 0 and 1, and also 2 and 3, so the low
            // bit of every 2-bit index is flipped. Index byte 0xE4, texels 0, 1, 2, 3, becomes
            // 0xB1, texels 1, 0, 3, 2.
            if (c0 < c1) {
                std::swap(o[0], o[2]);
                std::swap(o[1], o[3]);
                for (int j = 4; j < 8; ++j)
                    o[j] ^= 0x55;
            } else if (c0 == c1) {
                // Equal end points put DXT1 into its three-colour mode, where index 3 is black.
                // Index 0 everywhere gives the one colour the block had.
                std::memset(o + 4, 0, 4);
            }
        }
        replacePixels(block, DXT1);
        return;
    }
    if (format != ARGB8888 && format != RGBA8888)
        fatal("removeAlphaChannel: pixel format without a removable alpha channel");
    // Offset of the first colour byte: ARGB8888 has alpha in front, RGBA8888 behind.
    const int first = format == ARGB8888 ? 1 : 0;
    unsigned char* block = static_cast<unsigned char*>(allocate(n / 4 * 3));
    for (int i = 0; i < n / 4; ++i)
        for (int c = 0; c < 3; ++c)
            block[3 * i + c] = pixels[4 * i + first + c];
    replacePixels(block, RGB888);
}

// ---- cube ---------------------------------------------------------------------

void CubeTexture::decompress()
{
    Dxt::initialize();
    if (format >= 55 && format <= 60) {
        // The size must be taken while format still names the swapped variant; it covers all six
        // faces.
        swapWords(pixels, 6 * pixelsSizeInBytes_face64());
        format = static_cast<PixelFormat>(format - 21);
    }
    if (format >= 69 && format <= 73) {
        ConvertParameters parameters;
        parameters.kind = 2;
        ExporterMessages discarded;
        convertTo(parameters, discarded);
    }
    // Other formats return unchanged instead of ending in fatal as in the plane version, so
    // callers have to look at format afterwards.
    if (format != DXT1 && format != DXT3 && format != DXT5)
        return;
    const PixelFormat result = format == DXT1 ? RGB888 : RGBA8888;
    const int outBpp = result == RGB888 ? 3 : 4;
    const s64 outFace = levelsSizeInBytes(result, size, size, mipmapCount, true);
    unsigned char* block = static_cast<unsigned char*>(allocate(static_cast<int>(6 * outFace)));
    // Runs on through all faces without being reset, which relies on the faces lying back to back
    // with their levels from largest to smallest.
    const unsigned char* in = pixels;
    for (int face = 0; face < 6; ++face) {
        unsigned char* out = block + face * outFace;
        for (int level = 0; level < mipmapCount; ++level) {
            // The edge never falls below one texel: size 4 at level 3 gives 1.
            const int e = (size >> level) > 0 ? size >> level : 1;
            const int b = e / 4 > 1 ? e / 4 : 1;
            for (int by = 0; by < b; ++by)
                for (int bx = 0; bx < b; ++bx) {
                    unsigned char rgb[48], alpha[16];
                    if (format == DXT1) {
                        Dxt::decompressDxt1(in, rgb);
                        in += 8;
                    } else {
                        if (format == DXT3)
                            Dxt::decompressDxt3(in, rgb, alpha);
                        else
                            Dxt::decompressDxt5(in, rgb, alpha);
                        in += 16;
                    }
                    for (int k = 0; k < 16; ++k) {
                        const int x = 4 * bx + k % 4, y = 4 * by + k / 4;
                        // Texels of the block beyond a small level's edge are dropped.
                        if (x >= e || y >= e)
                            continue;
                        unsigned char* o = out + static_cast<s64>(y * e + x) * outBpp;
                        o[0] = rgb[3 * k], o[1] = rgb[3 * k + 1], o[2] = rgb[3 * k + 2];
                        // The DXT1 decoder leaves alpha unset; its output has three bytes per
                        // texel, so alpha is not read in that case.
                        if (outBpp == 4)
                            o[3] = alpha[k];
                    }
                }
            out += static_cast<s64>(e) * e * outBpp;
        }
    }
    replacePixels(block, result);
}

// Leaves texels and format alone, so a cube texture is not in a DXT format just because this was
// called.
void CubeTexture::compressToDxt()
{
    Dxt::initialize();
}

void CubeTexture::convertTo(PixelFormat)
{
    fatal("convertTo: cube textures keep their format");
}

bool CubeTexture::isAlphaChannelFullyOpaque() const
{
    // Answers false for every format without reading a texel.
    return false;
}

void CubeTexture::removeAlphaChannel() {}

} // namespace Qe
