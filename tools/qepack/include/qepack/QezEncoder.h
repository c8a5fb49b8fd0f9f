#pragma once
// Encoder of the engine's compressed member format (qez): the counterpart of
// Qe::QezInputStream. Simple and correct rather than small: greedy matching
// over hash chains, Huffman codes from plain frequency counts. Every block
// type the reader accepts can be produced, so tests and content tools can
// make any member the engine reads.
#include "qe/Types.h"

#include <vector>

namespace QePack {

using Bytes = std::vector<u8>;

struct EncodeOptions {
    int mode = 1;               // 1-4
    bool checked = false;       // blocks carry checks (member flag bit 7)
    bool storedOnly = false;    // only stored blocks / stored sub-blocks
    // Mode 4: 1-15 fixes the LZ variant of every sub-block; 0 tries the
    // byte-unit variants (1, 4, 7, 10, 13) and keeps the smallest.
    int variant = 0;
    // Longest Huffman code the encoder emits (1-15). Shorter codes make the
    // decoders' tables smaller and faster to build.
    int maxCodeLength = 0;      // 0: 12 for mode 3, 10 for mode 2
    // Mode 2: bytes per sub-block (rounded up to 1024 when the 9-bit header
    // form is wanted; any size uses the 24-bit form).
    int subBlockSize = 65536;
    // Use the short block types 3 / 13 (size implied) for full blocks.
    bool implicitFullBlocks = true;
};

// The flag byte of a member encoded with these options (base-file flag not
// included).
u8 memberFlags(EncodeOptions const& options);

// The whole block stream of a member of n bytes. Blocks other than the last
// are the mode's largest block, so the member reads in requests of any size.
Bytes encodeMember(u8 const* data, int n, EncodeOptions const& options);

// A member that replaces a base file: the parts of `data` that equal the base
// file at the same offset (runs of at least minRun bytes) become base-copy
// blocks, the rest regular blocks. Set the base-file flag (0x40) on it.
Bytes encodeMemberWithBase(u8 const* data, int n, u8 const* base, int baseSize, EncodeOptions const& options,
                           int minRun = 64);

// ---- single blocks, for tests and tools -----------------------------------

// Appends one block of each kind; `history` bytes before `data` may be
// referenced (window modes only: up to 4096 for LZSS, 32768 for type 2).
void appendStoredBlock(Bytes& out, u8 const* data, int n, bool checked);
// False when the packed form would not fit the block (then nothing is added).
bool appendLzssBlock(Bytes& out, u8 const* data, int n, int history, bool checked);
bool appendHuffmanWindowBlock(Bytes& out, u8 const* data, int n, int history, bool checked, int maxCodeLength = 12);
// Types 3/4 (mode 2). storedSubBlocks: only stored sub-blocks.
bool appendRepeatBlock(Bytes& out, u8 const* data, int n, bool checked, bool implicitFull, bool storedSubBlocks,
                       int subBlockSize = 65536, int maxCodeLength = 10);
// Types 13/14 (mode 4). variant 0 = choose, 1-15 fixed; -1 = stored sub-blocks only.
bool appendVariantBlock(Bytes& out, u8 const* data, int n, bool checked, bool implicitFull, int variant);
// Types 64 (when both fit 16 bits) or 65.
void appendBaseCopyBlock(Bytes& out, u32 size, u32 skip, bool checked, bool force32 = false);

// ---- raw packed forms (the bytes after a block header) ---------------------

Bytes packLzss(u8 const* data, int n, int history);
Bytes packT2(u8 const* data, int n, int variant);      // variant -1: stored sub-blocks only
Bytes packT1(u8 const* data, int n, bool storedSubBlocks, int subBlockSize = 65536, int maxCodeLength = 10);
Bytes packHuffmanWindow(u8 const* data, int n, int history, int maxCodeLength = 12);

// Code lengths (at most maxLength) for the given symbol frequencies; unused
// symbols get 0, a single used symbol gets 1. A limit too small for the number
// of used symbols is raised to the least that can hold them.
std::vector<int> huffmanLengths(std::vector<u32> const& freq, int maxLength);

} // namespace QePack
