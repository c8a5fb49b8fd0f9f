#pragma once
// Compressed package members: the qez block stream and its byte-oriented
// decoders.
//
// A member is a sequence of blocks; each starts with a type byte and a small
// header, optional checks (bit 7 of the member flags), then the packed bytes.
// The mode (flags & 7) fixes the largest unpacked block, whether a history
// window is kept across blocks, and which block types occur:
//
//   mode  largest block  window  block types
//   1     4096           4096    0 stored, 1 LZSS
//   2     524288         none    3, 4 Huffman with repeat distances
//   3     32768          32768   0 stored, 2 Huffman LZ
//   4     65536          none    13, 14 sixteen-variant LZ
//   any   -              -       64, 65 copies from the base stream
//
// All integers are little-endian; u24 is three bytes. The encoder lives in
// the package writer tool and shares the check functions declared here.
#include "qe/Huffman.h"
#include "qe/Stream.h"
#include "qe/Types.h"

namespace Qe {

namespace QezBlock {
enum : int {
    Stored = 0,
    Lzss = 1,
    HuffmanWindow = 2,
    RepeatFull = 3,     // unpacked size 524288, not stored in the header
    Repeat = 4,
    VariantFull = 13,   // unpacked size 65536, not stored in the header
    Variant = 14,
    BaseCopy16 = 64,
    BaseCopy32 = 65,
};
}

// Member flags of the package table that the stream reads.
namespace QezFlags {
enum : unsigned {
    ModeMask = 7,
    BaseFile = 0x40,    // blocks may copy bytes from the unpatched file
    Checked = 0x80,     // blocks carry checks
};
}

// Largest unpacked block of a mode (1-4); 0 for modes that do not exist.
int qezLargestBlock(int mode);
// Bytes a block's packed data may take in that mode (the block buffer).
int qezBlockBufferSize(int mode);
// Size of the history window of a mode (0: none).
int qezWindowSize(int mode);

// The six check bytes of block types 3, 4, 13 and 14: a fixed function of the
// unpacked size and the three bytes of the packed length.
void qezBlockCheckBytes(u32 unpackedSize, u32 packedLength, u8 out[6]);
// The check words of base-copy blocks; `which` 0 goes with the size, 1 with
// the skip. Type 64 keeps the low 16 bits.
u32 qezBaseCheckWord(u32 value, int which);

// Decoders over bounded buffers: false on malformed data, never a read or a
// write outside [packed, packed + packedLength) and [out, out + n).
//
// LZSS of type-1 blocks: window holds the 4096 bytes of history of the
// member, windowPosition the bytes the member produced before this block.
// The window itself is not updated.
bool lzssDecode(unsigned char const* packed, int packedLength, unsigned char* out, int n,
                unsigned char const* window, u32 windowPosition);
// The sixteen-variant LZ of types 13 and 14.
bool qezDecompressT2(unsigned char const* packed, int packedLength, unsigned char* out, int n);

// Reads a compressed member front to back from a source stream and hands out
// the unpacked bytes. A block is decoded straight into the caller's memory
// when its whole output fits the request; the stream's own buffer holds the
// mode's largest block, so buffered reads always ask for a whole block.
class QezInputStream : public InputStream {
public:
    QezInputStream();
    ~QezInputStream() override;

    // Binds the source (positioned at the member's first block), the unpacked
    // size and the member flags. A mode other than 1-4 is fatal.
    void setStream(InputStream& source, int size, unsigned flags);

    bool getSize(s64& size) override;
    void ldestroy() override;
    int lread(void* dst, int n, SysError& error) override;
    bool lseekSet(s64 position, SysError& error) override;     // fatal: front to back only
    void lsetWholeArea() override;                              // fatal

    // Decoders of the window modes over this stream's window.
    bool decompress_m1(void const* packed, int packedLength, void* out, int n);
    bool decompress_m2(InputBitStream_Memory& in, void* out, int n);

    InputStream* source() const { return m_source; }
    InputStream* baseStream() const { return m_baseStream; }
    void setBaseStream(InputStream* base) { m_baseStream = base; m_baseBytesLeft = 0; }
    int memberSize() const { return m_size; }
    int remaining() const { return m_remaining; }

    InputStream* m_source = nullptr;
    s32 m_size = 0;
    s32 m_remaining = 0;
    s32 m_pendingType = -1;
    s32 m_pendingSize = 0;
    u8* m_blockBuffer = nullptr;
    s32 m_blockBufferSize = 0;
    u8* m_window = nullptr;
    s32 m_windowSize = 0;
    u32 m_windowPosition = 0;   // bytes of this member appended to the window
    s32 m_flags = 0;
    InputStream* m_baseStream = nullptr;
    s32 m_baseBytesLeft = 0;

    // A block that does not fit a request which has nothing delivered yet is
    // decoded here and handed out in pieces, so no request size can stall
    // the stream (the buffered reads never need it).
    u8* m_spill = nullptr;
    s32 m_spillSize = 0;
    s32 m_spillStart = 0;
    s32 m_spillEnd = 0;

private:
    int decodeBlock_(int type, int size, u8* dst, SysError& error);
    bool fetchPacked_(int packedLength, u8 const*& packed, SysError& error);
    void releasePacked_(int packedLength, bool inPlace);
    void appendToWindow_(u8 const* data, int n);
    void freeAll_();
};

} // namespace Qe
