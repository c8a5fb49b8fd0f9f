// Helpers of the texture file readers and writers.
#include "TextureReaderShared.h"

#include <cstring>

namespace Qe {
namespace TextureFile {

// Low-level byte helpers for the texture readers and writers: a probe that restores the stream, a
// little-endian read, and the conversion between block order and strip order. Both conversions
// take their piece table from stripPieces, which keeps them exact inverses. The error state is
// cleared after seeking back, so a probe of a short stream leaves no error behind.
bool peek(InputStream& stream, void* bytes, int n)
{
    const int got = stream.read(bytes, n);
    if (got > 0)
        stream.skip(-got);
    stream.clearLastError();
    return got == n;
}

int stripPieces(int blockBytes, int* offsets, int* lengths)
{
    if (blockBytes == 8) {
        offsets[0] = 0, lengths[0] = 4;
        offsets[1] = 4, lengths[1] = 4;
        return 2;
    }
    offsets[0] = 0, lengths[0] = 8;
    offsets[1] = 8, lengths[1] = 4;
    offsets[2] = 12, lengths[2] = 4;
    return 3;
}

void blocksToStrips(const unsigned char* blocks, unsigned char* strips, int bytes, int blockBytes)
{
    int offsets[3], lengths[3];
    const int pieces = stripPieces(blockBytes, offsets, lengths);
    // Two 8-byte blocks A and B come out as A0-3, B0-3, A4-7, B4-7. Only whole blocks are
    // converted.
    const int count = bytes / blockBytes;
    for (int p = 0; p < pieces; ++p)
        for (int b = 0; b < count; ++b, strips += lengths[p])
            std::memcpy(strips, blocks + static_cast<long>(b) * blockBytes + offsets[p], static_cast<size_t>(lengths[p]));
}

void stripsToBlocks(const unsigned char* strips, unsigned char* blocks, int bytes, int blockBytes)
{
    int offsets[3], lengths[3];
    const int pieces = stripPieces(blockBytes, offsets, lengths);
    const int count = bytes / blockBytes;
    for (int p = 0; p < pieces; ++p)
        for (int b = 0; b < count; ++b, strips += lengths[p])
            std::memcpy(blocks + static_cast<long>(b) * blockBytes + offsets[p], strips, static_cast<size_t>(lengths[p]));
}

u32 get32(const unsigned char* p)
{
    // The top byte is cast first because it would promote to int, where a value of 128 or more
    // shifted by 24 doesn't fit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24;
}

} // namespace TextureFile
} // namespace Qe
