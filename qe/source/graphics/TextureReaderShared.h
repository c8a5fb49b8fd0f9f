#pragma once
// What the texture file readers share: bounded reads that fail softly, and
// the strip layout of block data in .qet files.
#include "qe/Stream.h"
#include "qe/Texture.h"

namespace Qe {
namespace TextureFile {

// The largest side any reader accepts.
constexpr int MaxSide = 32768;

// Reads `n` bytes and seeks back by what was read (the probes leave the
// stream where they found it). False when fewer than n were there.
bool peek(InputStream& stream, void* bytes, int n);

// Exactly n bytes, false when the stream is short.
inline bool readAll(InputStream& stream, void* bytes, s64 n)
{
    return n >= 0 && n <= 0x7FFFFFFF && stream.read(bytes, static_cast<int>(n)) == static_cast<int>(n);
}

// Strip layout: the like pieces of all blocks are grouped. 8-byte blocks
// have pieces of 4 + 4 bytes, 16-byte blocks 8 + 4 + 4.
int stripPieces(int blockBytes, int* offsets, int* lengths);
// Between block order (`blocks`) and strip order (`strips`), `bytes` long.
void blocksToStrips(const unsigned char* blocks, unsigned char* strips, int bytes, int blockBytes);
void stripsToBlocks(const unsigned char* strips, unsigned char* blocks, int bytes, int blockBytes);

u32 get32(const unsigned char* p);

} // namespace TextureFile
} // namespace Qe
