// Texture writers: .qet (plane and cube) and DDS (plane, S3TC formats).
#include "TextureReaderShared.h"
#include "qe/Fatal.h"
#include "qe/Qep.h"
#include "qe/Stream.h"
#include "qe/Texture.h"

#include <memory>

namespace Qe {

using namespace TextureFile;

namespace {

// Writes textures as .qet or DDS through put32, which fixes the byte order to lowest byte first
// whatever the machine. The .qet writers put out magic, version, format code, sides and level
// count, then the pixel data, regrouped or repacked where the plane layout asks for it. The DDS
// writer builds its header by hand and restores the byte order of swapped formats. A format that
// can't be written is a programming error and ends in fatal.
void put32(BufferedOutputStream& out, u32 v)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    out.write(bytes, 4);
}

// The .qet file code of a format, 0 when it has none.
u32 qetCode(s32 format, bool cube)
{
    // The reverse of formatOfCode: format 36 gives 66, which reads back as 36. Formats 26 and 28
    // share code 24, so both read back as RGBX8888.
    if (format >= 34 && format <= 38) return static_cast<u32>(format + 30);
    if (format >= 40 && format <= 47) return static_cast<u32>(format + 88);
    if (format == 48) return 138;
    if (format >= 55 && format <= 59) return static_cast<u32>(format + 25);
    if (format >= 69 && format <= 73) return static_cast<u32>(format + 27);
    if (format >= 74 && format <= 77) return static_cast<u32>(format + 70);
    if (format >= 78 && format <= 81) return static_cast<u32>(format + 82);
    if (format == 84 || format == 86 || format == 88) return static_cast<u32>(format + 156);
    // The plain colour formats below have codes for planes only, in line with readCube, which
    // refuses codes below 64 and code 192.
    if (cube)
        return 0;
    switch (format) {
    case 24: return 20;
    case 26: case 28: return 24;
    case 30: return 23;
    case 32: return 22;
    case 68: return 192;
    case 82: return 224;
    case 83: return 225;
    default: return 0;
    }
}

bool isStripFormat(s32 format)
{
    // These ranges must be the ones formatOfCode marks as Strips (codes 64-68, 80-84 and 96-100),
    // or the reader would regroup data that was never in strips.
    return (format >= 34 && format <= 38) || (format >= 55 && format <= 59) || (format >= 69 && format <= 73);
}

void writeMagic(BufferedOutputStream& out, u32 version)
{
    put32(out, QepFormat::kMagic);
    put32(out, version);
}

} // namespace

void PlaneTexture::saveQet(BufferedOutputStream& out) const
{
    writeMagic(out, 16);
    const int n = pixelsSizeInBytes();
    const u32 code = qetCode(format, false);
    if (code == 0)
        fatal("saveQet: no file code for this pixel format");
    put32(out, code);
    put32(out, static_cast<u32>(width));
    put32(out, static_cast<u32>(height));
    put32(out, static_cast<u32>(mipmapCount));
    // Having a code isn't enough: format 82 gets 224 and passes the test above, but there is no
    // way to write its data, so it stops here.
    if (format >= 82)
        fatal("saveQet: pixel format without a writer");
    if (format == XRGB8888 || format == RGBX8888) {
        // XRGB8888 has its unused byte in front, so its colour starts at byte 1, that of RGBX8888
        // at byte 0. Either way 1024 bytes in memory become 768 in the file.
        const int first = format == XRGB8888 ? 1 : 0;
        std::unique_ptr<unsigned char[]> rgb(new unsigned char[static_cast<size_t>(n / 4 * 3)]);
        for (int i = 0; i < n / 4; ++i)
            for (int c = 0; c < 3; ++c)
                rgb[3 * i + c] = pixels[4 * i + first + c];
        out.write(rgb.get(), n / 4 * 3);
    } else if (isStripFormat(format)) {
        std::unique_ptr<unsigned char[]> strips(new unsigned char[static_cast<size_t>(n)]);
        blocksToStrips(pixels, strips.get(), n, blockBytes(format));
        out.write(strips.get(), n);
    } else {
        out.write(pixels, n);
    }
}

// A cube stores one side instead of width and height, and its block data goes out in memory order,
// without the strips of planes.
void CubeTexture::saveQet(BufferedOutputStream& out) const
{
    writeMagic(out, 18);
    const u32 code = qetCode(format, true);
    if (code == 0)
        fatal("saveQet: no cube file code for this pixel format");
    put32(out, code);
    put32(out, static_cast<u32>(size));
    put32(out, static_cast<u32>(mipmapCount));
    if (format >= 82)
        fatal("saveQet: pixel format without a writer");
    out.write(pixels, 6 * pixelsSizeInBytes_face());
}

void PlaneTexture::saveDds(BufferedOutputStream& out) const
{
    put32(out, 0x20534444u);  // "DDS "
    put32(out, 124);
    put32(out, 0xA1007);
    // DDS wants the height before the width, the other way round from .qet.
    put32(out, static_cast<u32>(height));
    put32(out, static_cast<u32>(width));
    char digit;
    switch (format) {
    case DXT1: case DXT1_BE: digit = '1'; break;
    case DXT3: case DXT3_BE: digit = '3'; break;
    case DXT5: case DXT5_BE: digit = '5'; break;
    default: fatal("saveDds: only DXT1, DXT3 and DXT5 are written");
    }
    const u32 area = static_cast<u32>(width) * static_cast<u32>(height);
    // The size of level 0 alone: DXT1 takes half a byte per texel and the other two a whole one,
    // so 256x256 gives 32768 or 65536.
    put32(out, digit == '1' ? area / 2 : area);
    put32(out, 0);
    put32(out, static_cast<u32>(mipmapCount));
    for (int i = 0; i < 11; ++i)
        put32(out, 0);
    put32(out, 32);
    put32(out, 4);
    // put32 sends the lowest byte first, so the digit belongs in the top byte: '1' gives
    // 0x31545844, which lands in the file as D, X, T, 1.
    put32(out, 0x00545844u | static_cast<u32>(digit) << 24);  // "DXT" + digit
    for (int i = 0; i < 5; ++i)
        put32(out, 0);
    put32(out, 0x401008);
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    const int n = pixelsSizeInBytes();
    if (format == DXT1 || format == DXT3 || format == DXT5) {
        out.write(pixels, n);
        return;
    }
    // Byte-swapped words go out in the standard order.
    std::unique_ptr<unsigned char[]> swapped(new unsigned char[static_cast<size_t>(n)]);
    // Swaps the two bytes of each 16-bit word into a copy, as the method is const and the texture
    // must keep its own order.
    for (int i = 0; i + 1 < n; i += 2) {
        swapped[i] = pixels[i + 1];
        swapped[i + 1] = pixels[i];
    }
    out.write(swapped.get(), n);
}

void CubeTexture::saveDds(BufferedOutputStream&) const
{
    fatal("saveDds: cube textures are not written as DDS");
}

} // namespace Qe
