// Mip-level tools and the layouts of target devices: byte order, Morton and
// tiled texel orders, the size rules of each target.
#include "qe/Bitmap.h"
#include "qe/Dxt.h"
#include "qe/Fatal.h"
#include "qe/Geometry.h"
#include "qe/Print.h"
#include "qe/Texture.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace Qe {

namespace {

// Cuts, completes and colours mip chains, and rearranges pixels into the byte and texel order a
// conversion kind asks for. A conversion runs the requested compression first, then measures the
// pixels, then switches on the kind, because compression can change format and size. Reordering
// fills a new block and passes it to replacePixels with the new format, while byte swaps work in
// place and set the format afterwards. Format numbers are related by fixed distances: 34 to 38
// plus 21 are the byte-swapped forms, plus 35 the Morton forms. Cube textures share the conversion
// scheme but have no working mip tools.
void swapWordsTextureLayouts(unsigned char* p, s64 bytes)
{
    for (s64 i = 0; i + 1 < bytes; i += 2)
        std::swap(p[i], p[i + 1]);
}

// Counts the shifts needed to bring the value down to 1, so 8 gives 3 and 10 also gives 3. Zero
// and negative input give 0.
int log2Floor(int v)
{
    int n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// Appends to the text gathered so far, so earlier notes survive. The format needs one placeholder,
// for the name.
void appendMessage(ExporterMessages& messages, const char* format, PureString name)
{
    String text;
    text.format(format, name);
    messages.text += text;
}

// The format's placeholders are filled in the order name, width, height.
void appendSizeMessage(ExporterMessages& messages, const char* format, PureString name, int width, int height)
{
    String text;
    text.format(format, name, width, height);
    messages.text += text;
}

// Tint of one colour for mip inspection: channel `tint` brightened, the
// others darkened towards the luminance.
void tintColour(unsigned char* rgb, int tint)
{
    // The weights add up to 65536 and 32768 is the rounding half, so the shift by 16 gives a
    // luminance from 0 to 255. It has to be taken before the loop starts to overwrite the
    // channels.
    const int s = rgb[0] * 19595 + rgb[1] * 38470 + rgb[2] * 7471 + 32768;
    const int y = s >> 16;
    // The shift by 17 is half the luminance, so the tinted channel lands in 128 to 255. The others
    // are at most (255 + 255) >> 2 = 127, so the tint dominates even on white, which becomes 255,
    // 127, 127 for tint 0.
    for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<unsigned char>(c == tint ? (s >> 17) + 128 : (rgb[c] + y) >> 2);
}

// Tints a 5:6:5 colour by way of 8 bits per channel. With tint 0, 0xFFFF widens to 255, 255, 255,
// is tinted to 255, 127, 127 and packs to 31, 31, 15, which is 0xFBEF.
unsigned tintWord(unsigned c, int tint)
{
    // The top bits of each field are repeated in the low bits, so that a full field widens to 255
    // and not to 248 or 252.
    unsigned char rgb[3] = {static_cast<unsigned char>((c >> 8 & 0xF8) | c >> 13),
                            static_cast<unsigned char>((c >> 3 & 0xFC) | (c >> 9 & 3)),
                            static_cast<unsigned char>((c << 3 & 0xF8) | (c >> 2 & 7))};
    tintColour(rgb, tint);
    // Rounding to nearest rather than truncating keeps the packed value closest to the tinted one:
    // 128 * 31 / 255 is about 15.56 and becomes 16.
    const int r = static_cast<int>(std::nearbyint(rgb[0] * (31.0f / 255.0f)));
    const int g = static_cast<int>(std::nearbyint(rgb[1] * (63.0f / 255.0f)));
    const int b = static_cast<int>(std::nearbyint(rgb[2] * (31.0f / 255.0f)));
    return static_cast<unsigned>(r << 11 | g << 5 | b);
}

// Tints an S3TC colour half. A DXT1 block keeps its mode (four colours when
// c0 > c1); the colour half of DXT2-5 always decodes four colours, so it
// only takes the new end points.
void tintColourBlock(unsigned char* p, int tint, bool keepMode)
{
    // The end points are read low byte first; data in swapped byte order must be swapped before
    // the call and swapped back after it.
    const unsigned c0 = p[0] | p[1] << 8, c1 = p[2] | p[3] << 8;
    unsigned n0 = tintWord(c0, tint), n1 = tintWord(c1, tint);
    if (keepMode) {
        // Tinting can reverse the order of the end points, because the result depends on luminance
        // as well as on the packed value. In DXT1 that order selects the mode, so it has to be
        // restored here.
        if (c0 > c1) {
            if (n0 < n1) {
                std::swap(n0, n1);
                // In four-colour mode, exchanging the end points also exchanges the two blends.
                // Flipping the low bit of each index turns 0 into 1 and 2 into 3 and back, so 0xE4
                // becomes 0xB1 and the texels keep their colours.
                for (int i = 4; i < 8; ++i)
                    p[i] ^= 0x55;
            } else if (n0 == n1) {
                // Equal end points would select three-colour mode, where index 3 is black. Zeroed
                // indices make the whole block read the first end point, which is the one colour
                // left.
                std::memset(p + 4, 0, 4);
            }
        } else if (n0 > n1) {
            std::swap(n0, n1);
            // In three-colour mode, index 2 is the midpoint and 3 is black, so only 0 and 1 may
            // trade places. The low bit is flipped just where the high bit is clear: 0xE4, holding
            // 0, 1, 2, 3, becomes 0xE1, holding 1, 0, 2, 3.
            for (int i = 4; i < 8; ++i)
                p[i] = static_cast<unsigned char>(p[i] ^ ((p[i] >> 1) & 0x55) ^ 0x55);
        }
    }
    p[0] = static_cast<unsigned char>(n0), p[1] = static_cast<unsigned char>(n0 >> 8);
    p[2] = static_cast<unsigned char>(n1), p[3] = static_cast<unsigned char>(n1 >> 8);
}

// Texels (or blocks) of `unit` bytes between row order and Morton order on
// a w x h grid; `toMorton` moves row order to Morton order.
void reorderMorton(const unsigned char* in, unsigned char* out, int w, int h, int unit, bool toMorton)
{
    // The grid sides become bit counts for the interleave, so an 8 x 4 grid passes 3 and 2.
    const int bitsU = log2Floor(w), bitsV = log2Floor(h);
    const s64 count = static_cast<s64>(w) * h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const s64 morton = psp2MortonInterleave(x, bitsU, y, bitsV);
            const s64 linear = x + static_cast<s64>(w) * y;
            // An index outside the grid is skipped so that the copy stays inside the level. The
            // cell it would have filled keeps its old content, which is why the callers clear the
            // output block first.
            if (morton < 0 || morton >= count)
                continue;
            // The input and output must be separate blocks: memcpy allows no overlap, and an
            // in-place move would overwrite texels not yet read.
            if (toMorton)
                std::memcpy(out + morton * unit, in + linear * unit, static_cast<size_t>(unit));
            else
                std::memcpy(out + linear * unit, in + morton * unit, static_cast<size_t>(unit));
        }
}

// The three ranges are the same five formats in plain, byte-swapped and Morton order, 21 and 35
// apart from the first.
bool isDxtFamily(s32 f)
{
    return (f >= 34 && f <= 38) || (f >= 55 && f <= 59) || (f >= 69 && f <= 73);
}

} // namespace

// ---- plane: mip tools ------------------------------------------------------------

bool PlaneTexture::dropBottomMipmaps(ExporterMessages&)
{
    // Level 0 lies at the start of the pixels, so keeping its bytes alone drops the rest of the
    // chain.
    const int bytes = levelSizeInBytes(0);
    unsigned char* block = static_cast<unsigned char*>(allocate(bytes));
    std::memcpy(block, pixels, static_cast<size_t>(bytes));
    replacePixels(block, format);
    mipmapCount = 1;
    return true;
}

void PlaneTexture::dropTopMipmap(int n)
{
    // The format is checked before the level count, so an unsupported format is fatal even when
    // there would be nothing to drop.
    const bool supported = format == 24 || format == 26 || format == 28 || format == 30 || format == 32 ||
                           (format >= 34 && format <= 38) || (format >= 55 && format <= 59) ||
                           (format >= 69 && format <= 81);
    if (!supported)
        fatal("dropTopMipmap: pixel format not supported");
    // Asking for as many levels as exist, or more, changes nothing, so at least one level remains.
    if (n <= 0 || n >= mipmapCount)
        return;
    // The offset and the remaining size describe the old chain, so both are taken before width,
    // height and mipmapCount change.
    const int skip = levelOffset(n);
    const int bytes = pixelsSizeInBytes() - skip;
    unsigned char* block = static_cast<unsigned char*>(allocate(bytes));
    std::memcpy(block, pixels + skip, static_cast<size_t>(bytes));
    replacePixels(block, format);
    // Sides shrink to no less than 1: a 256 x 4 texture that drops three levels becomes 32 x 1.
    width = (width >> n) > 0 ? width >> n : 1;
    height = (height >> n) > 0 ? height >> n : 1;
    mipmapCount -= n;
}

// Keeps the existing levels and adds the absent ones down to the end of the chain. A complete
// chain returns true untouched; a side that is not a power of two returns false with a message.
bool PlaneTexture::generateMissingMipmaps(ExporterMessages& messages)
{
    if (format != RGBA8888 && format != ARGB8888 && format != RGB888)
        fatal("generateMissingMipmaps: pixel format not supported");
    // Boxes only tile level 0 when both sides are powers of two.
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) {
        appendMessage(messages, "texture '%n' is not power-of-2 size\n", name);
        return false;
    }
    const int full = fullMipmapChainLength(width, height);
    if (mipmapCount >= full)
        return true;
    const int bpp = format == RGB888 ? 3 : 4;
    unsigned char* block = static_cast<unsigned char*>(
        allocate(static_cast<int>(levelsSizeInBytes(format, width, height, full, false))));
    const int kept = pixelsSizeInBytes();
    // The stored levels move over unchanged, and new ones are written directly behind them.
    std::memcpy(block, pixels, static_cast<size_t>(kept));
    unsigned char* out = block + kept;
    for (int i = mipmapCount; i < full; ++i) {
        const int wi = levelWidth(i), hi = levelHeight(i);
        // New levels are scaled straight from level 0, not from the level before, so rounding does
        // not build up along the chain. For 256 x 64, level 7 is 2 x 1, which gives reductions of
        // 7 and 6. The old pixels must therefore stay in place until the loop ends.
        const int lx = log2Floor(width / wi), ly = log2Floor(height / hi);
        if (bpp == 4)
            scaleDown_log_rgba8888(pixels, width, height, width * 4, out, wi * 4, lx, ly);
        else
            scaleDown_log_rgb888(pixels, width, height, width * 3, out, wi * 3, lx, ly);
        out += static_cast<s64>(wi) * hi * bpp;
    }
    replacePixels(block, format);
    mipmapCount = full;
    return true;
}

// Colours the levels in place, in turn with red, green and blue, so level 3 is red again. This
// shows which mip level a surface samples.
void PlaneTexture::tintMipmaps()
{
    for (int level = 0; level < mipmapCount; ++level) {
        unsigned char* p = pixels + levelOffset(level);
        const int bytes = levelSizeInBytes(level);
        const int tint = level % 3;
        switch (format) {
        case RGB888:
            for (int i = 0; i + 3 <= bytes; i += 3)
                tintColour(p + i, tint);
            break;
        case RGBA8888: case XRGB8888: case ARGB8888: {
            // The formats with a leading alpha or filler byte start their colour at byte 1, so
            // that byte keeps its value.
            const int first = format == RGBA8888 ? 0 : 1;
            for (int i = 0; i + 4 <= bytes; i += 4)
                tintColour(p + i + first, tint);
            break;
        }
        case DXT1: case DXT1_BE:
            for (int i = 0; i + 8 <= bytes; i += 8) {
                // The block is brought to low-byte-first order for the tint and swapped back
                // afterwards; a second swap undoes the first exactly.
                if (format == DXT1_BE)
                    swapWordsTextureLayouts(p + i, 8);
                tintColourBlock(p + i, tint, true);
                if (format == DXT1_BE)
                    swapWordsTextureLayouts(p + i, 8);
            }
            break;
        case DXT2: case DXT3: case DXT4: case DXT5:
        case DXT2_BE: case DXT3_BE: case DXT4_BE: case DXT5_BE: {
            // Just the eight DXT2 to DXT5 cases get here, so one comparison is enough to tell the
            // swapped ones.
            const bool swapped = format >= DXT2_BE;
            for (int i = 0; i + 16 <= bytes; i += 16) {
                // The first 8 bytes of a block hold alpha and are left alone; the colour half
                // starts at byte 8.
                if (swapped)
                    swapWordsTextureLayouts(p + i + 8, 8);
                tintColourBlock(p + i + 8, tint, false);
                if (swapped)
                    swapWordsTextureLayouts(p + i + 8, 8);
            }
            break;
        }
        default:
            fatal("tintMipmaps: pixel format not supported");
        }
    }
}

// ---- plane: target layouts ------------------------------------------------------

namespace {

// Kind 1, 2 and 4 on RGB888: (R, G, B) -> (255, R, G, B).
template <class T>
void toXrgb(T& texture, s64 n)
{
    // Three bytes become four, so 300 bytes of pixels turn into 400. The levels are packed without
    // gaps, which lets one pass over the byte count cover the whole chain.
    unsigned char* block = static_cast<unsigned char*>(texture.allocate(static_cast<int>(n / 3 * 4)));
    for (s64 i = 0; i < n / 3; ++i) {
        block[4 * i] = 255;
        std::memcpy(block + 4 * i + 1, texture.pixels + 3 * i, 3);
    }
    texture.replacePixels(block, XRGB8888);
}

} // namespace

bool PlaneTexture::convertTo(ConvertParameters const& parameters, ExporterMessages& messages)
{
    if (parameters.compressDxt)
        compressToDxt();
    if (parameters.compressPvrtc && !compressWithPvrtexLib(PVRTC_RGB_4BPP, messages))
        return false;
    if (parameters.useEtc1 && parameters.kind == 5) {
        // Data that is already ETC1 is done. Otherwise it is decompressed, and pixels that do not
        // come out as RGB888 stay uncompressed.
        if (format == ETC1)
            return true;
        decompress();
        if (format == RGB888 && !compressWithPvrtexLib(ETC1, messages))
            return false;
    }
    // Measured only now, because the compression steps above may have replaced the pixels.
    const s64 n = pixelsSizeInBytes64();
    // Texels (blocks: 4x4 blocks of the block format) between row order and
    // Morton order, level by level.
    const auto reorderLevels = [&](bool blocks, bool toMorton, PixelFormat result) {
        unsigned char* block = static_cast<unsigned char*>(allocate(static_cast<int>(n)));
        std::memset(block, 0, static_cast<size_t>(n));
        for (int level = 0; level < mipmapCount; ++level) {
            int w = levelWidth(level), h = levelHeight(level);
            // Block formats are reordered in units of 4 x 4 texels, with at least one block per
            // side: a 16 x 2 level counts as 4 x 1 blocks.
            if (blocks)
                w = w / 4 > 1 ? w / 4 : 1, h = h / 4 > 1 ? h / 4 : 1;
            const int offset = levelOffset(level);
            reorderMorton(pixels + offset, block + offset, w, h, blocks ? blockBytes(format) : 4, toMorton);
        }
        replacePixels(block, result);
    };
    switch (parameters.kind) {
    case 1:
        if (format == RGB888) {
            toXrgb(*this, n);
        } else if (format == RGBA8888) {
            for (s64 i = 0; i < n; i += 4) {
                // Alpha is saved first because the move by one byte overwrites it. Source and
                // target overlap, hence memmove.
                const unsigned char a = pixels[i + 3];
                std::memmove(pixels + i + 1, pixels + i, 3);
                pixels[i] = a;
            }
            format = ARGB8888;
        } else if (format >= 34 && format <= 39) {
            swapWordsTextureLayouts(pixels, n);
            format = static_cast<PixelFormat>(format + 21);
        } else if (!(format >= 55 && format <= 59)) {
            fatal("convertTo: kind 1 does not take this pixel format");
        }
        return true;
    case 2:
        if (format == RGB888) {
            toXrgb(*this, n);
        } else if (format >= 55 && format <= 59) {
            swapWordsTextureLayouts(pixels, n);
            format = static_cast<PixelFormat>(format - 21);
        } else if (format == RGBA8888_MORTON || (format >= 69 && format <= 73)) {
            // Subtracting 35 leads from a Morton format to its row-order form, for example 71 to
            // 36.
            const bool blocks = format != RGBA8888_MORTON;
            const PixelFormat result = blocks ? static_cast<PixelFormat>(format - 35) : RGBA8888;
            reorderLevels(blocks, false, result);
        }
        return true;
    case 4:
        if (format == RGB888) {
            toXrgb(*this, n);
        } else if (format == RGBA8888 || (format >= 34 && format <= 38)) {
            const bool blocks = format != RGBA8888;
            if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) {
                // Uncompressed pixels of such a size simply stay in row order and count as
                // success, whereas blocks are refused.
                if (!blocks)
                    return true;
                appendMessage(messages, "texture '%n' is not power-of-2 size\n", name);
                return false;
            }
            if (blocks && (width > 4096 || height > 4096)) {
                appendSizeMessage(messages, "texture '%n' is too big (%nx%n), max. 4096\n", name, width, height);
                return false;
            }
            const PixelFormat result = blocks ? static_cast<PixelFormat>(format + 35) : RGBA8888_MORTON;
            reorderLevels(blocks, true, result);
        } else if (format >= 55 && format <= 59) {
            // Swapped blocks go back to plain order through kind 2 and then take the Morton step
            // on a second call. The compression flags are cleared so that the second call does not
            // compress again.
            ConvertParameters back;
            back.kind = 2;
            ConvertParameters again = parameters;
            again.compressDxt = again.compressPvrtc = 0;
            return convertTo(back, messages) && convertTo(again, messages);
        }
        return true;
    case 6: {
        if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) {
            appendMessage(messages, "texture '%n' is not power-of-2 size\n", name);
            return false;
        }
        if (width < 8 || height < 8) {
            appendMessage(messages, "texture '%n' is smaller than 8x8\n", name);
            return false;
        }
        // Levels above 1024 are dropped; a texture without smaller levels
        // to keep cannot fit.
        while (width > 1024 || height > 1024) {
            if (mipmapCount < 2) {
                appendSizeMessage(messages, "texture '%n' is too big (%nx%n), max. 1024\n", name, width, height);
                return false;
            }
            // One level goes per pass, so 2048 x 512 with at least two levels ends up as 1024 x
            // 256.
            dropTopMipmap(1);
        }
        if (parameters.useEtc1 && (format == RGB888 || format == ARGB8888 || format == RGBA8888) && width >= 16 &&
            height >= 16) {
            if (format == ARGB8888) {
                // The ETC1 step reads R, G, B, A.
                for (s64 i = 0; i < pixelsSizeInBytes64(); i += 4) {
                    const unsigned char a = pixels[i];
                    std::memmove(pixels + i, pixels + i + 1, 3);
                    pixels[i + 3] = a;
                }
                format = RGBA8888;
            }
            messages.text += "compressToCtrEtc1 works on windows/linux only\n";
            return true;
        }
        if (format < 24 || format > 73)
            return true;
        if (isDxtFamily(format)) {
            decompress();
            // If decompression left the format in the family, stop here; calling again would
            // recurse without end.
            if (isDxtFamily(format))
                return true;
            ConvertParameters again = parameters;
            // With compressDxt still set, the next call could compress the pixels again and come
            // back to this branch.
            again.compressDxt = again.compressPvrtc = 0;
            return convertTo(again, messages);
        }
        if (format != RGB888 && format != RGBA8888)
            return true;
        const int bpp = format == RGB888 ? 3 : 4;
        unsigned char* block = static_cast<unsigned char*>(allocate(static_cast<int>(n)));
        std::memset(block, 0, static_cast<size_t>(n));
        for (int level = 0; level < mipmapCount; ++level) {
            const int w = levelWidth(level), h = levelHeight(level);
            const unsigned char* in = pixels + levelOffset(level);
            unsigned char* out = block + levelOffset(level);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Tiling permutes texels within a level and keeps its byte size, so the same
                    // level offset serves input and output.
                    const s64 index = ctrUncompressedZig(x, y, w, h);
                    if (index < 0 || index >= static_cast<s64>(w) * h)
                        continue;
                    const unsigned char* t = in + (x + static_cast<s64>(w) * y) * bpp;
                    unsigned char* o = out + index * bpp;
                    if (bpp == 3) {
                        // The bytes are stored in reverse order, so red comes last. The inversion
                        // affects red in the three-byte case alone, turning 200 into 55, and the
                        // result then gets its own format number.
                        o[0] = t[2], o[1] = t[1];
                        o[2] = parameters.invertFirstChannel ? static_cast<unsigned char>(~t[0]) : t[0];
                    } else {
                        o[0] = t[3], o[1] = t[2], o[2] = t[1], o[3] = t[0];
                    }
                }
        }
        const PixelFormat result =
            bpp == 4 ? ABGR8888_TILED : (parameters.invertFirstChannel ? static_cast<PixelFormat>(78) : BGR888_TILED);
        replacePixels(block, result);
        return true;
    }
    case 9:
        // This assignment replaces the text gathered so far, where the other cases append to it.
        messages.text = "cafe sdk is not available";
        return false;
    default:
        return true;
    }
}

// ---- cube -----------------------------------------------------------------------

bool CubeTexture::dropBottomMipmaps(ExporterMessages&) { return false; }
// Does nothing and gives no sign of it, so a caller must not assume that the edge has become
// smaller.
void CubeTexture::dropTopMipmap(int) {}
bool CubeTexture::generateMissingMipmaps(ExporterMessages&) { return false; }
void CubeTexture::tintMipmaps() {}

// Follows the plane conversion with stricter input: kinds 1, 2 and 4 are fatal for formats outside
// the DXT ranges they handle.
bool CubeTexture::convertTo(ConvertParameters const& parameters, ExporterMessages& messages)
{
    if (parameters.compressDxt)
        compressToDxt();
    if (parameters.compressPvrtc && !compressWithPvrtexLib(PVRTC_RGB_4BPP, messages))
        return false;
    if (parameters.useEtc1 && parameters.kind == 5) {
        if (format != RGB888 && format != RGBA8888)
            decompress();
        if (format == RGB888 && !compressWithPvrtexLib(ETC1, messages))
            return false;
    }
    // The six faces lie one after another, each with its complete mip chain, so a face starts at
    // its number times the face size.
    const s64 n = 6 * pixelsSizeInBytes_face64();
    const s64 face = pixelsSizeInBytes_face64();
    const auto reorderFaces = [&](bool toMorton, PixelFormat result) {
        unsigned char* block = static_cast<unsigned char*>(allocate(static_cast<int>(n)));
        std::memset(block, 0, static_cast<size_t>(n));
        for (int f = 0; f < 6; ++f) {
            s64 offset = f * face;
            for (int level = 0; level < mipmapCount; ++level) {
                const int e = (size >> level) > 0 ? size >> level : 1;
                // Counts blocks along the edge, never below 1: a face of 16 texels gives 4, 2, 1,
                // 1, 1 down its levels.
                const int b = e / 4 > 1 ? e / 4 : 1;
                reorderMorton(pixels + offset, block + offset, b, b, blockBytes(format), toMorton);
                offset += pixelsSizeInBytes_face(level);
            }
        }
        replacePixels(block, result);
    };
    switch (parameters.kind) {
    case 1:
        if (format >= 34 && format <= 38) {
            swapWordsTextureLayouts(pixels, n);
            format = static_cast<PixelFormat>(format + 21);
        } else if (!(format >= 55 && format <= 59)) {
            fatal("convertTo: kind 1 does not take this cube format");
        }
        return true;
    case 2:
        if (format >= 55 && format <= 59) {
            swapWordsTextureLayouts(pixels, n);
            format = static_cast<PixelFormat>(format - 21);
        } else if (format >= 69 && format <= 73) {
            reorderFaces(false, static_cast<PixelFormat>(format - 35));
        } else if (!(format >= 34 && format <= 38)) {
            fatal("convertTo: kind 2 does not take this cube format");
        }
        return true;
    case 4:
        if (format >= 34 && format <= 38) {
            reorderFaces(true, static_cast<PixelFormat>(format + 35));
        } else if (format >= 55 && format <= 59) {
            // As for planes, swapped blocks take two calls: back to plain order, then on to Morton
            // order without compressing again.
            ConvertParameters back;
            back.kind = 2;
            ConvertParameters again = parameters;
            again.compressDxt = again.compressPvrtc = 0;
            return convertTo(back, messages) && convertTo(again, messages);
        } else if (!(format >= 69 && format <= 73)) {
            fatal("convertTo: kind 4 does not take this cube format");
        }
        return true;
    case 6:
        if (!isPowerOfTwo(size)) {
            appendMessage(messages, "texture '%n' is not power-of-2 size\n", name);
            return false;
        }
        if (size < 8) {
            appendMessage(messages, "texture '%n' is smaller than 8x8\n", name);
            return false;
        }
        // A cube cannot drop levels: an edge above 1024 does not fit.
        if (size > 1024) {
            appendSizeMessage(messages, "texture '%n' is too big (%nx%n), max. 1024\n", name, size, size);
            return false;
        }
        if (isDxtFamily(format)) {
            decompress();
            // A format that decompression did not change ends the work here, which keeps the call
            // below from repeating forever.
            if (isDxtFamily(format))
                return true;
            ConvertParameters again = parameters;
            // useEtc1 stays set in the copy, so the decompressed faces can still reach the ETC1
            // check below.
            again.compressDxt = again.compressPvrtc = 0;
            return convertTo(again, messages);
        }
        if (parameters.useEtc1 && (format == RGB888 || format == RGBA8888) && size >= 16) {
            messages.text += "compressToCtrEtc1 works on windows/linux only\n";
            return false;
        }
        return true;
    case 9:
        messages.text = "cafe sdk is not available";
        return false;
    default:
        return true;
    }
}

} // namespace Qe
