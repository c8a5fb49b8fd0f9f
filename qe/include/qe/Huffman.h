#pragma once
// Huffman-coded block decoders of compressed package members.
//
// Two codes live here. The windowed LZ code of mode-3 members (block type 2)
// assigns its codes from the longest length down (all-zero prefixes go to the
// longest codes) and is decoded with one lookup in a table of 2^L entries.
// The repeat-distance code of mode-2 members (block types 3 and 4) uses the
// deflate convention (shorter codes take smaller values) and resolves codes of
// up to 10 bits with one lookup in a 1024-entry table.
//
// Packed data come from downloaded packages, so every decoder here checks
// its input: reads never pass the packed bytes (missing bits read as zero and
// are then reported), writes never pass the output, matches never reach
// before the start of their history. A decoder that meets malformed data
// returns false and the member stream reports the block as failed.
#include "qe/Types.h"

namespace Qe {

template <typename T>
class StaticArrayBase;

// MSB-first bit reader over a bounded byte range. Bits past the end read as
// zero; `overrun()` tells whether any of them were consumed.
class InputBitStream_Memory {
public:
    InputBitStream_Memory(void const* data, int length)
        : next_(static_cast<u8 const*>(data)), end_(static_cast<u8 const*>(data) + (length > 0 ? length : 0))
    {
    }

    // The next n bits (n <= 32) without consuming them, most significant first.
    u32 peek(int n)
    {
        if (count_ < n)
            refill();
        return n == 0 ? 0u : static_cast<u32>(bits_ >> (64 - n));
    }
    // As peek, for callers that refilled and know at least n bits are held
    // (1 <= n <= 32).
    u32 peekFast(int n) const { return static_cast<u32>(bits_ >> (64 - n)); }
    void consume(int n)
    {
        bits_ <<= n;
        count_ -= n;
    }
    u32 read(int n)
    {
        u32 v = peek(n);
        consume(n);
        return v;
    }
    u32 readBit() { return read(1); }

    // Drops the bits up to the next byte boundary of the bit sequence.
    void alignToByte() { consume(count_ & 7); }

    // Copies n whole bytes after alignment; false when they are not there.
    bool readAlignedBytes(u8* dst, int n);

    // True once a bit beyond the packed bytes has been consumed.
    bool overrun() const { return count_ < 8 * padBytes_; }

    // Keeps at least 56 valid (or zero-padded) bits in the buffer.
    void refill()
    {
        if (end_ - next_ >= 8) {
            u64 v;
            __builtin_memcpy(&v, next_, 8);
            if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
                v = __builtin_bswap64(v);
            bits_ |= v >> count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        refillSlow();
    }

    // The reader's whole state, for decoders' fast loops that keep it in
    // locals: byte stores through the output pointer could alias the reader
    // and make the compiler reload it after every store. A fast loop only
    // refills while 8 unfetched bytes remain and hands the state back.
    struct State {
        u8 const* next;
        u8 const* end;
        u64 bits;
        int count;
    };
    State state() const { return {next_, end_, bits_, count_}; }
    void setState(State const& s)
    {
        next_ = s.next;
        bits_ = s.bits;
        count_ = s.count;
    }

private:
    void refillSlow();

    u8 const* next_;
    u8 const* end_;
    u64 bits_ = 0;    // fetched, unused bits, left-aligned
    int count_ = 0;   // how many of them are valid
    int padBytes_ = 0; // zero bytes appended past the end (counted in count_)
};

// Tag of the mode-3 table layout: code length in the low 4 bits, symbol in
// the upper 12.
struct HuffmanDecoderEntryT1 {
};

template <typename TEntry, typename TSymbol, typename TLayout>
class HuffmanDecoder;

// Decoder of the windowed LZ code: codes assigned from the longest length
// down, one lookup of L bits per symbol. Symbols 0-4095, lengths 1-15.
template <>
class HuffmanDecoder<unsigned short, unsigned short, HuffmanDecoderEntryT1> {
public:
    static constexpr int kMaxSymbols = 4096;
    static constexpr int kMaxLength = 15;

    HuffmanDecoder() = default;
    ~HuffmanDecoder();
    HuffmanDecoder(HuffmanDecoder const&) = delete;
    HuffmanDecoder& operator=(HuffmanDecoder const&) = delete;

    // One length per symbol (0 = unused). lookupBits 0 means the longest
    // length. False when the lengths cannot form a code (too many codes of a
    // length, a length above 15 or above lookupBits, too many symbols).
    bool buildFromLengths(int const* lengths, int count, int lookupBits = 0);
    bool buildFromLengths(StaticArrayBase<int> const& lengths, int lookupBits = 0);

    // The next symbol, or -1 when the bits match no code.
    int decode(InputBitStream_Memory& in) const
    {
        if (bits_ == 0)
            return -1;
        unsigned e = table_[in.peek(bits_)];
        int len = e & 15;
        if (len == 0)
            return -1;
        in.consume(len);
        return static_cast<int>(e >> 4);
    }

    // As decode, after a refill that left at least lookupBits() bits; the
    // code must not be empty.
    int decodeFast(InputBitStream_Memory& in) const
    {
        unsigned e = table_[in.peekFast(bits_)];
        int len = e & 15;
        if (len == 0)
            return -1;
        in.consume(len);
        return static_cast<int>(e >> 4);
    }

    int lookupBits() const { return bits_; }
    bool empty() const { return bits_ == 0; }

private:
    unsigned short* table_ = nullptr;
    int entries_ = 0;
    int bits_ = 0;
};

using HuffmanDecoderT1 = HuffmanDecoder<unsigned short, unsigned short, HuffmanDecoderEntryT1>;

// Reads one code description (symbol count, code-length code, run-length
// coded lengths) and builds the decoder. False on a malformed description.
bool read_m1(InputBitStream_Memory& in, HuffmanDecoderT1& decoder);

// Decoder of the repeat-distance code: canonical deflate-order codes of up to
// 15 bits. Codes of up to 10 bits resolve with one lookup; longer codes walk
// the canonical ranges of lengths 11 to 15 (they are rare by construction).
class HuffmanDecoderr16 {
public:
    static constexpr int kMaxSymbols = 512;
    static constexpr int kDirectBits = 10;

    int nSymbols = 0;
    u8 lengths[kMaxSymbols] = {};

    // Builds the tables from nSymbols and lengths; false for an
    // over-subscribed code or a length above 15.
    bool build();

    // The next symbol, or -1 when the bits match no code.
    int decode(InputBitStream_Memory& in) const
    {
        int e = direct_[in.peek(kDirectBits)];
        if (e > 0) {
            in.consume(e & 15);
            return e >> 4;
        }
        return decodeLong(in);
    }

private:
    int decodeLong(InputBitStream_Memory& in) const;

    // Positive: symbol * 16 + length; 0: no code of up to 10 bits here.
    s16 direct_[1 << kDirectBits] = {};
    u16 firstCode_[16] = {};
    u16 countOf_[16] = {};
    u16 firstIndex_[16] = {};
    u16 sorted_[kMaxSymbols] = {};
    int maxLength_ = 0;
};

// Distance slots of the repeat-distance code.
extern u8 const lookExtraBits[38];
extern u8 const lookExtraBits29[38];

// Decodes a block of block types 3 and 4 (n unpacked bytes) from p packed
// bytes. The matches stay inside the block. False on malformed data.
bool qezDecompressT1(unsigned char const* packed, int packedLength, unsigned char* out, int n);

// Decodes a type-2 block of n bytes from the bit stream into out, with the
// 32768-byte history window of the member (window position = bytes the
// member produced before this block). The window is not updated here.
bool huffmanDecodeWindowed(InputBitStream_Memory& in, unsigned char* out, int n,
                           unsigned char const* window, u32 windowPosition);

} // namespace Qe
