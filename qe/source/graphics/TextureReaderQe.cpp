// The engine's own texture file (.qet): plane (version 16) and cube
// (version 18) textures in the engine's pixel formats, block data of plane
// textures in strips.
#include "TextureReaderShared.h"
#include "qe/BitmapLoader.h"
#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/Qep.h"

#include <cstring>
#include <new>

namespace Qe {

using namespace TextureFile;

namespace {

// Turns a .qet stream into a plane or cube texture, or refills an existing plane. canLoad peeks at
// magic and version; loadTexture reads them again and hands cubes to readCube and planes to
// readPlaneBody, which reloadTexture shares. Both bodies take the same path: header fields, format
// lookup, shape check, size check against the stream, and only then pixel memory. Bad file data is
// logged and ends in false or null, and a texture made for it is dropped through the allocator it
// came from.
constexpr u32 PlaneVersion = 16;
constexpr u32 CubeVersion = 18;

enum class Layout { Refused, Plain, Rgb, Strips };

// The pixel format of a file code, and how a plane file lays it out.
PixelFormat formatOfCode(u32 code, Layout& layout)
{
    // Block formats map by a fixed shift per range: code 66 gives format 36, code 82 gives 57,
    // code 98 gives 71. qetCode and isStripFormat on the writing side hold the same ranges, so a
    // change here needs its counterpart there.
    layout = Layout::Plain;
    switch (code) {
    case 20: return RGB888;
    case 22: return RGBA8888;
    case 23: return ARGB8888;
    case 24: layout = Layout::Rgb; return RGBX8888;
    case 138: return ETC1;
    case 192: return RGBA8888_MORTON;
    default: break;
    }
    if (code >= 64 && code <= 68) {
        layout = Layout::Strips;
        return static_cast<PixelFormat>(code - 30);
    }
    if (code >= 80 && code <= 84) {
        layout = Layout::Strips;
        return static_cast<PixelFormat>(code - 25);
    }
    if (code >= 96 && code <= 100) {
        layout = Layout::Strips;
        return static_cast<PixelFormat>(code - 27);
    }
    if (code >= 128 && code <= 135)
        return static_cast<PixelFormat>(code - 88);
    if (code >= 144 && code <= 147)
        return static_cast<PixelFormat>(code - 70);
    if (code >= 160 && code <= 163)
        return static_cast<PixelFormat>(code - 82);
    layout = Layout::Refused;
    return NoPixelFormat;
}

// Returns false so that a bool caller can log and leave in one statement; callers that return a
// pointer ignore the result and return null themselves.
bool failTextureReaderQe(const char* why, u32 value)
{
    log_bitmap_qe.write(WARNING, why, value);
    return false;
}

// The level-0 sides and level count a texture file may claim.
bool checkShape(u32 width, u32 height, u32 levels)
{
    // Compared unsigned, so a claim such as 0xFFFFFFFF is refused before the sides are cast to int
    // below.
    if (width > static_cast<u32>(MaxSide) || height > static_cast<u32>(MaxSide))
        return failTextureReaderQe("texture side above 32768: %n", width > height ? width : height);
    if (levels > static_cast<u32>(fullMipmapChainLength(static_cast<int>(width), static_cast<int>(height))))
        return failTextureReaderQe("more mip levels than the full chain: %n", levels);
    return true;
}

bool readPlaneBody(InputStream& stream, PlaneTexture& texture)
{
    u32 code, width, height, levels;
    if (!stream.read_u32(code) || !stream.read_u32(width) || !stream.read_u32(height))
        return failTextureReaderQe("plane texture header cut short (%n)", 0u);
    Layout layout;
    const PixelFormat format = formatOfCode(code, layout);
    if (layout == Layout::Refused)
        return failTextureReaderQe("plane texture: file code %n not supported", code);
    if (!stream.read_u32(levels))
        return failTextureReaderQe("plane texture header cut short (%n)", 1u);
    if (!checkShape(width, height, levels))
        return false;
    const s64 size = levelsSizeInBytes(format, static_cast<int>(width), static_cast<int>(height),
                                       static_cast<int>(levels), false);
    // An Rgb file leaves out the fourth byte: a 4x4 texture with one level takes 64 bytes in
    // memory and 48 in the file.
    const s64 stored = layout == Layout::Rgb ? size / 4 * 3 : size;
    // readAll and stripsToBlocks work with int sizes, hence the limit. Asking the stream first
    // means a short file that claims a huge size is refused before memory is allocated for it.
    if (size > 0x7FFFFFFF || !stream.mayHold_(stored))
        return failTextureReaderQe("plane texture data larger than the file (%n bytes)", static_cast<u32>(stored));
    // The refusals above leave a reloaded texture as it was; from here on its old pixels are gone.
    texture.freeFromMainMemory();
    unsigned char* pixels =
        texture.createPixels(static_cast<int>(width), static_cast<int>(height), format, static_cast<int>(levels));
    bool ok = true;
    if (layout == Layout::Plain) {
        ok = readAll(stream, pixels, size);
    } else if (layout == Layout::Rgb) {
        // Three bytes per texel in the file, the fourth 255 in memory; read
        // into the block's tail and spread forwards.
        const s64 texels = size / 4;
        // The tail starts one byte per texel into the block. With 4 texels the 12 file bytes land
        // at offsets 4 to 15; texel 0 moves from 4-6 to 0-3, texel 3 from 13-15 to 12-15, so a
        // write never reaches a texel still to be read.
        unsigned char* tail = pixels + size - stored;
        ok = readAll(stream, tail, stored);
        for (s64 i = 0; ok && i < texels; ++i) {
            const unsigned char* in = tail + 3 * i;
            unsigned char* out = pixels + 4 * i;
            // Copied out first because source and target overlap near the end: for the last of 4
            // texels, out[1] is the very byte that in[0] came from.
            const unsigned char r = in[0], g = in[1], b = in[2];
            out[0] = r, out[1] = g, out[2] = b, out[3] = 255;
        }
    } else {
        // The regrouping needs separate source and target buffers. If this one can't be had, the
        // read is skipped and the common failure path below is taken; delete[] accepts the null.
        unsigned char* strips = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
        ok = strips && readAll(stream, strips, size);
        if (ok)
            stripsToBlocks(strips, pixels, static_cast<int>(size), blockBytes(format));
        delete[] strips;
    }
    if (!ok) {
        texture.freeFromMainMemory();
        return failTextureReaderQe("plane texture data cut short (%n)", 2u);
    }
    return true;
}

// Without an allocator the object comes from plain new; with one it is built in the allocator's
// memory, and a null from there is passed on for the caller to check.
template <class T>
T* makeTexture(VMemoryAllocator_Raw* objectAllocator)
{
    if (!objectAllocator)
        return new T;
    void* memory = objectAllocator->allocate(static_cast<int>(sizeof(T)));
    return memory ? new (memory) T : nullptr;
}

// Must get the same allocator argument as makeTexture did. Memory from an allocator may not go to
// delete, so the destructor is run by hand before the memory is given back.
template <class T>
void dropTexture(T* texture, VMemoryAllocator_Raw* objectAllocator)
{
    if (!objectAllocator) {
        delete texture;
        return;
    }
    texture->~T();
    objectAllocator->free(texture);
}

// The layout serves only to refuse codes here: strip formats pass, and their data is still read
// straight into the pixels without regrouping.
Texture* readCube(InputStream& stream, VMemoryAllocator_Raw* objectAllocator, VMemoryAllocator_Raw* pixelAllocator)
{
    u32 code, size, levels;
    if (!stream.read_u32(code) || !stream.read_u32(size) || !stream.read_u32(levels)) {
        failTextureReaderQe("cube texture header cut short (%n)", 0u);
        return nullptr;
    }
    Layout layout;
    const PixelFormat format = formatOfCode(code, layout);
    // Cube files hold block data as in memory; plain colour formats have no
    // cube form.
    if (layout == Layout::Refused || layout == Layout::Rgb || code < 64 || code == 192) {
        failTextureReaderQe("cube texture: file code %n not supported", code);
        return nullptr;
    }
    if (!checkShape(size, size, levels))
        return nullptr;
    const s64 face = levelsSizeInBytes(format, static_cast<int>(size), static_cast<int>(size),
                                       static_cast<int>(levels), true);
    // The six faces are equally large and follow one another, so one face's size, all levels
    // included, settles the whole.
    if (6 * face > 0x7FFFFFFF || !stream.mayHold_(6 * face)) {
        failTextureReaderQe("cube texture data larger than the file (%n bytes)", static_cast<u32>(6 * face));
        return nullptr;
    }
    CubeTexture* texture = makeTexture<CubeTexture>(objectAllocator);
    if (!texture)
        return nullptr;
    texture->allocator = pixelAllocator;
    unsigned char* pixels = texture->createPixels(static_cast<int>(size), format, static_cast<int>(levels));
    if (!readAll(stream, pixels, 6 * face)) {
        failTextureReaderQe("cube texture data cut short (%n)", 0u);
        dropTexture(texture, objectAllocator);
        return nullptr;
    }
    return texture;
}

} // namespace

bool BitmapLoader_Qe::canLoad(InputStream& stream)
{
    // peek seeks back, so loadTexture can start at the magic again after a successful probe.
    unsigned char header[8];
    if (!peek(stream, header, 8))
        return false;
    const u32 version = get32(header + 4);
    return get32(header) == QepFormat::kMagic && (version == PlaneVersion || version == CubeVersion);
}

Texture* BitmapLoader_Qe::loadTexture(InputStream& stream, VMemoryAllocator_Raw* objectAllocator,
                                      VMemoryAllocator_Raw* pixelAllocator)
{
    u32 magic, version;
    if (!stream.read_u32(magic) || !stream.read_u32(version)) {
        failTextureReaderQe("texture header cut short (%n)", 0u);
        return nullptr;
    }
    if (magic != QepFormat::kMagic || (version != PlaneVersion && version != CubeVersion)) {
        failTextureReaderQe("not a texture file (version %n)", version);
        return nullptr;
    }
    if (version == CubeVersion)
        return readCube(stream, objectAllocator, pixelAllocator);
    PlaneTexture* texture = makeTexture<PlaneTexture>(objectAllocator);
    if (!texture)
        return nullptr;
    // Set before readPlaneBody creates any pixels, as readCube does for cubes.
    texture->allocator = pixelAllocator;
    if (!readPlaneBody(stream, *texture)) {
        dropTexture(texture, objectAllocator);
        return nullptr;
    }
    return texture;
}

bool BitmapLoader_Qe::reloadTexture(InputStream& stream, Texture& texture)
{
    // The texture in memory is the caller's choice, a wrong one a programming
    // error; the file is outside data, so a bad one only fails the reload.
    PlaneTexture* plane = dynamic_cast<PlaneTexture*>(&texture);
    if (!plane)
        fatal("reloadTexture: not a plane texture");
    u32 magic, version;
    if (!stream.read_u32(magic) || !stream.read_u32(version))
        return failTextureReaderQe("texture header cut short (%n)", 0u);
    if (magic != QepFormat::kMagic || version != PlaneVersion)
        return failTextureReaderQe("not a plane texture file (version %n)", version);
    // Sides, format and level count are taken from the file and need not match what the texture
    // held before.
    return readPlaneBody(stream, *plane);
}

} // namespace Qe
