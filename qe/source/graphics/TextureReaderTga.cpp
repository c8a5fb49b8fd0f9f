// Truevision TGA files: 24- and 32-bit true colour, plain or run-length
// coded, origin at the bottom or top left.
#include "TextureReaderShared.h"
#include "qe/BitmapLoader.h"
#include "qe/Fatal.h"
#include "qe/Log.h"

#include <cstring>

namespace Qe {

using namespace TextureFile;

namespace {

// Decodes true-colour TGA streams into single textures in RGB order with the top row first.
// loadTexture checks the whole header and the least possible data size before it allocates, then
// reads plain data directly or through readRunLength. The channel swap, the row flip and the
// mipmaps follow in that order, so the smaller levels are made from the finished picture. Failures
// are logged and give null, which is why this helper returns a texture pointer.
Texture* failTextureReaderTga(const char* why, u32 value)
{
    log_bitmap_tga.write(WARNING, why, value);
    return nullptr;
}

// Run-length packets until `count` texels of `bpp` bytes are written; a
// packet that runs past the last texel is cut there.
bool readRunLength(InputStream& stream, unsigned char* out, s64 count, int bpp)
{
    s64 done = 0;
    while (done < count) {
        u8 head;
        if (!stream.read_u8(head))
            return false;
        // Both kinds of packet hold 1 to 128 texels: heads 0 and 128 mean one, 127 and 255 mean
        // 128. As n is never 0, each round makes progress.
        s64 n = head >= 128 ? head - 127 : head + 1;
        if (n > count - done)
            n = count - done;
        unsigned char* at = out + done * bpp;
        // A repeat packet stores one texel, which is read into place and then copied over the rest
        // of the run; other packets store their texels one after another.
        if (head >= 128) {
            if (!readAll(stream, at, bpp))
                return false;
            for (s64 i = 1; i < n; ++i)
                std::memcpy(at + i * bpp, at, static_cast<size_t>(bpp));
        } else if (!readAll(stream, at, n * bpp)) {
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

bool BitmapLoader_Tga::canLoad(InputStream& stream)
{
    // TGA has no magic number at its start, so the test rests on two plausible header bytes. It is
    // wider than loadTexture: types 1, 3, 9 and 11 pass here and are then refused there with a
    // message.
    unsigned char head[3];
    if (!peek(stream, head, 3))
        return false;
    const int type = head[2];
    return head[1] <= 1 && (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11);
}

// Neither allocator is used: the texture comes from plain new, which the delete on the failure
// path matches.
Texture* BitmapLoader_Tga::loadTexture(InputStream& stream, VMemoryAllocator_Raw*, VMemoryAllocator_Raw*)
{
    unsigned char h[18];
    if (!readAll(stream, h, 18))
        return failTextureReaderTga("TGA header cut short (%n)", 0u);
    const int idLength = h[0];
    const int mapType = h[1];
    const int type = h[2];
    // Two-byte header fields are little-endian: bytes 0x00, 0x04 give 1024.
    const int mapLength = h[5] | h[6] << 8;
    const int mapEntryBits = h[7];
    const int width = h[12] | h[13] << 8;
    const int height = h[14] | h[15] << 8;
    const int depth = h[16];
    // Bit 0 means right to left, bit 1 top to bottom. A descriptor of 0x28 gives 2, top left; the
    // low four bits are ignored.
    const int origin = h[17] >> 4 & 3;
    if (!stream.skip(idLength))
        return failTextureReaderTga("TGA cut short in the ID field (%n)", static_cast<u32>(idLength));
    // A true-colour file may carry a colour map too. It isn't used, but must be skipped to reach
    // the pixels: 256 entries of 24 bits are 768 bytes.
    if (mapType == 1) {
        if (mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
            return failTextureReaderTga("TGA colour-map entry size %n not supported", static_cast<u32>(mapEntryBits));
        const s64 mapBytes = static_cast<s64>(mapLength) * mapEntryBits / 8;
        if (!stream.mayHold_(mapBytes) || !stream.skip(mapBytes))
            return failTextureReaderTga("TGA cut short in the colour map (%n)", static_cast<u32>(mapBytes));
    }
    if (depth != 24 && depth != 32)
        return failTextureReaderTga("TGA pixel depth %n not supported", static_cast<u32>(depth));
    if (type != 2 && type != 10)
        return failTextureReaderTga("TGA image type %n not supported", static_cast<u32>(type));
    if (origin == 1 || origin == 3)
        return failTextureReaderTga("TGA right-to-left origin not supported (%n)", static_cast<u32>(origin));
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide)
        return failTextureReaderTga("TGA size not supported (%n)", static_cast<u32>(width > height ? width : height));
    const int bpp = depth / 8;
    const s64 texels = static_cast<s64>(width) * height;
    const s64 bytes = texels * bpp;
    // Sides within MaxSide can still need 32768 * 32768 * 4 = 4294967296 bytes, hence the s64
    // product and this limit.
    if (bytes > 0x7FFFFFFF)
        return failTextureReaderTga("TGA image too large (%n)", static_cast<u32>(width));
    // Plain data must all be there; a run-length packet makes at most 128
    // texels, so even fully packed data needs this much.
    const s64 least = type == 2 ? bytes : (texels + 127) / 128 * (1 + bpp);
    // For 1000 texels of 4 bytes, plain data needs 4000 bytes, while run-length data needs at
    // least 8 packets of 5 bytes, 40 in all.
    if (!stream.mayHold_(least))
        return failTextureReaderTga("TGA data larger than the file (%n bytes)", static_cast<u32>(least));

    PlaneTexture* texture = new PlaneTexture;
    unsigned char* pixels = texture->createPixels(width, height, depth == 24 ? RGB888 : RGBA8888, 1);
    const bool ok = type == 2 ? readAll(stream, pixels, bytes) : readRunLength(stream, pixels, texels, bpp);
    if (!ok) {
        delete texture;
        return failTextureReaderTga("TGA data cut short (%n)", 0u);
    }
    // TGA stores blue first, the pixel formats here red first; the fourth byte of 32-bit texels
    // stays in place.
    for (s64 i = 0; i < bytes; i += bpp) {
        const unsigned char b = pixels[i];
        pixels[i] = pixels[i + 2];
        pixels[i + 2] = b;
    }
    if (origin == 0) {
        // Bottom-up rows: swap them so the first row in memory is the top.
        const int pitch = width * bpp;
        unsigned char stackRow[16384];
        // Rows up to 16384 bytes, such as 4096 texels of 4 bytes, use the stack buffer; wider ones
        // need the heap, released below only in that case.
        unsigned char* row = pitch <= 16384 ? stackRow : new unsigned char[pitch];
        // With an odd height the middle row stays: of 5 rows, 0 and 4 and then 1 and 3 change
        // places.
        for (int y = 0; y < height / 2; ++y) {
            unsigned char* a = pixels + static_cast<s64>(y) * pitch;
            unsigned char* b = pixels + static_cast<s64>(height - 1 - y) * pitch;
            std::memcpy(row, a, static_cast<size_t>(pitch));
            std::memcpy(a, b, static_cast<size_t>(pitch));
            std::memcpy(b, row, static_cast<size_t>(pitch));
        }
        if (row != stackRow)
            delete[] row;
    }
    if (isPowerOfTwo(width) && isPowerOfTwo(height)) {
        ExporterMessages messages;
        texture->generateMissingMipmaps(messages);
    }
    return texture;
}

bool BitmapLoader_Tga::reloadTexture(InputStream&, Texture&)
{
    fatal("TGA textures cannot be reloaded");
}

} // namespace Qe
