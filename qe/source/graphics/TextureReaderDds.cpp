// DirectDraw Surface files: DXT1 to DXT5 and 32-bit BGRA, plane or cube.
#include "TextureReaderShared.h"
#include "qe/BitmapLoader.h"
#include "qe/Fatal.h"
#include "qe/Log.h"

#include <cstring>

namespace Qe {

using namespace TextureFile;

namespace {

// Turns a DDS stream into a plane or cube texture. canLoad only peeks at the magic number, because
// loadTexture expects the stream to stand at it and reads it again as part of the 128-byte header.
// The header is checked field by field, and the data size is compared with the stream before a
// texture is created. Pixels are then read straight into the texture, and 32-bit texels are
// swapped to RGBA in place. Failures log a warning and return null.
constexpr u32 DdsMagic = 0x20534444u;    // "DDS "

// Puts the first character in the lowest byte, to match words read by get32: DXT1 gives
// 0x31545844.
constexpr u32 fourCc(char a, char b, char c, char d)
{
    return static_cast<u32>(a) | static_cast<u32>(b) << 8 | static_cast<u32>(c) << 16 | static_cast<u32>(d) << 24;
}

// Returns null so that a caller can log and leave in one statement.
Texture* failTextureReaderDds(const char* why, u32 value)
{
    log_bitmap_dds.write(WARNING, why, value);
    return nullptr;
}

// Exchanges bytes 0 and 2 of each texel; green and alpha stay where they are.
void bgraToRgba(unsigned char* p, s64 bytes)
{
    for (s64 i = 0; i + 3 < bytes; i += 4) {
        const unsigned char b = p[i];
        p[i] = p[i + 2];
        p[i + 2] = b;
    }
}

} // namespace

bool BitmapLoader_Dds::canLoad(InputStream& stream)
{
    unsigned char magic[4];
    return peek(stream, magic, 4) && get32(magic) == DdsMagic;
}

Texture* BitmapLoader_Dds::loadTexture(InputStream& stream, VMemoryAllocator_Raw*, VMemoryAllocator_Raw*)
{
    unsigned char header[128];
    if (!readAll(stream, header, 128))
        return failTextureReaderDds("DDS header cut short (%n)", 0u);
    const auto word = [&](int offset) { return get32(header + offset); };
    // Offsets count from the magic number, and the 124 bytes of the header proper follow its 4,
    // which makes the 128 read above.
    if (word(0) != DdsMagic || word(4) != 124)
        return failTextureReaderDds("DDS header size %n not supported", word(4));
    const u32 flags = word(8);
    if ((flags & 0x1007) != 0x1007)
        return failTextureReaderDds("DDS flags 0x%n lack caps, sizes or pixel format", flags);
    const u32 height = word(12);
    const u32 width = word(16);
    // The level count is valid only when its flag is set; without it, or with a count of 0, there
    // is just the top level.
    u32 levels = flags & 0x20000 ? word(28) : 1;
    if (levels == 0)
        levels = 1;
    if (word(76) != 32)
        return failTextureReaderDds("DDS pixel format size %n not supported", word(76));
    const u32 pixelFlags = word(80);
    const u32 code = word(84);
    const u32 caps2 = word(112);

    PixelFormat format = NoPixelFormat;
    if (pixelFlags & 0x4) {
        // Relies on DXT1 to DXT5 being consecutive format values, so DXT3 is found at i = 2 as
        // DXT1 + 2.
        for (int i = 0; i < 5; ++i)
            if (code == fourCc('D', 'X', 'T', static_cast<char>('1' + i)))
                format = static_cast<PixelFormat>(DXT1 + i);
        if (format == NoPixelFormat)
            return failTextureReaderDds("DDS four-character code 0x%n not supported", code);
    } else if ((pixelFlags & 0x41) == 0x41 && word(88) == 32 && word(92) == 0x00FF0000u && word(96) == 0x0000FF00u &&
               word(100) == 0x000000FFu && word(104) == 0xFF000000u) {
        // The masks accepted here put blue in the lowest byte. The format already names the final
        // order, which holds once bgraToRgba has run.
        format = RGBA8888;
    } else {
        return failTextureReaderDds("DDS pixel layout not supported (flags 0x%n)", pixelFlags);
    }
    if (caps2 & 0x200000)
        return failTextureReaderDds("DDS volume textures not supported (%n)", caps2);
    // Both sides are limited before they are cast to int and used in size calculations.
    if (width > static_cast<u32>(MaxSide) || height > static_cast<u32>(MaxSide))
        return failTextureReaderDds("DDS side above 32768: %n", width > height ? width : height);
    if (levels > static_cast<u32>(fullMipmapChainLength(static_cast<int>(width), static_cast<int>(height))))
        return failTextureReaderDds("DDS: more mip levels than the full chain: %n", levels);

    if (caps2 & 0x200) {
        if (width != height)
            return failTextureReaderDds("DDS cube map not square (%n)", width);
        const s64 face = levelsSizeInBytes(format, static_cast<int>(width), static_cast<int>(width),
                                           static_cast<int>(levels), true);
        int faces = 0;
        // One bit per face, from 0x400 to 0x8000, tells which faces the file holds.
        for (int i = 0; i < 6; ++i)
            faces += (caps2 & (0x400u << i)) != 0;
        // Memory is needed for six faces but the file must supply only those present, so the two
        // limits use different counts.
        if (6 * face > 0x7FFFFFFF || !stream.mayHold_(faces * face))
            return failTextureReaderDds("DDS cube data larger than the file (%n bytes)", static_cast<u32>(faces * face));
        CubeTexture* texture = new CubeTexture;
        unsigned char* pixels = texture->createPixels(static_cast<int>(width), format, static_cast<int>(levels));
        for (int i = 0; i < 6; ++i) {
            unsigned char* slot = pixels + i * face;
            // A face the file leaves out stays black rather than undefined.
            if (!(caps2 & (0x400u << i))) {
                std::memset(slot, 0, static_cast<size_t>(face));
                continue;
            }
            if (!readAll(stream, slot, face)) {
                // The texture is still owned here, so it has to be deleted before the failure is
                // returned.
                delete texture;
                return failTextureReaderDds("DDS cube data cut short (face %n)", static_cast<u32>(i));
            }
            if (format == RGBA8888)
                bgraToRgba(slot, face);
        }
        return texture;
    }

    const s64 size = levelsSizeInBytes(format, static_cast<int>(width), static_cast<int>(height),
                                       static_cast<int>(levels), false);
    // Checked before anything is allocated, so a header that promises more than the stream can
    // hold ends in a warning.
    if (size > 0x7FFFFFFF || !stream.mayHold_(size))
        return failTextureReaderDds("DDS data larger than the file (%n bytes)", static_cast<u32>(size));
    PlaneTexture* texture = new PlaneTexture;
    unsigned char* pixels =
        texture->createPixels(static_cast<int>(width), static_cast<int>(height), format, static_cast<int>(levels));
    if (!readAll(stream, pixels, size)) {
        delete texture;
        return failTextureReaderDds("DDS data cut short (%n)", 0u);
    }
    // The swap covers all levels in one pass, as they are packed one after another.
    if (format == RGBA8888)
        bgraToRgba(pixels, size);
    return texture;
}

// Reloading always ends in fatal, so no result is returned.
bool BitmapLoader_Dds::reloadTexture(InputStream&, Texture&)
{
    fatal("DDS textures cannot be reloaded");
}

} // namespace Qe
