#include "qe/Huffman.h"

#include "MatchCopy.h"
#include "qe/ArrayBase.h"

#include <cstring>

namespace Qe {

// ---------------------------------------------------------------------------
// Bit reader

void InputBitStream_Memory::refillSlow()
{
    while (count_ <= 56) {
        u64 byte = 0;
        if (next_ < end_)
            byte = *next_++;
        else
            ++padBytes_;
        bits_ |= byte << (56 - count_);
        count_ += 8;
    }
}

bool InputBitStream_Memory::readAlignedBytes(u8* dst, int n)
{
    if (n < 0)
        return false;
    alignToByte();
    // Whole bytes still held in the bit buffer come first.
    while (n > 0 && count_ >= 8) {
        if (count_ <= 8 * padBytes_)
            return false;
        *dst++ = static_cast<u8>(bits_ >> 56);
        consume(8);
        --n;
    }
    if (n == 0)
        return true;
    if (end_ - next_ < n)
        return false;
    std::memcpy(dst, next_, static_cast<size_t>(n));
    next_ += n;
    // The buffer may hold look-ahead bits of the bytes just copied.
    bits_ = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Windowed LZ code: codes from the longest length down

HuffmanDecoderT1::~HuffmanDecoder()
{
    delete[] table_;
}

bool HuffmanDecoderT1::buildFromLengths(int const* lengths, int count, int lookupBits)
{
    bits_ = 0;
    if (count < 0 || count > kMaxSymbols || lookupBits < 0 || lookupBits > kMaxLength)
        return false;
    int lengthCount[kMaxLength + 1] = {};
    int longest = 0;
    for (int s = 0; s < count; ++s) {
        int l = lengths[s];
        if (l < 0 || l > kMaxLength)
            return false;
        lengthCount[l]++;
        if (l > longest)
            longest = l;
    }
    int L = lookupBits ? lookupBits : longest;
    if (longest > L)
        return false;
    if (L == 0)
        return true; // empty code: every decode fails

    int entries = 1 << L;
    if (entries != entries_) {
        delete[] table_;
        table_ = new unsigned short[static_cast<size_t>(entries)];
        entries_ = entries;
    }
    std::memset(table_, 0, sizeof(unsigned short) * static_cast<size_t>(entries));

    int start[kMaxLength + 1] = {};
    start[L] = 0;
    for (int l = L; l >= 2; --l)
        start[l - 1] = (start[l] + lengthCount[l]) / 2;
    for (int l = 1; l <= L; ++l) {
        // Codes of a length must fit in that many bits; otherwise the table
        // ranges below would leave the table.
        if (start[l] + lengthCount[l] > (1 << l))
            return false;
    }
    for (int s = 0; s < count; ++s) {
        int l = lengths[s];
        if (l == 0)
            continue;
        int c = start[l]++;
        int shift = L - l;
        unsigned short e = static_cast<unsigned short>(s * 16 + l);
        for (int i = c << shift, last = (c + 1) << shift; i < last; ++i)
            table_[i] = e;
    }
    bits_ = L;
    return true;
}

bool HuffmanDecoderT1::buildFromLengths(StaticArrayBase<int> const& lengths, int lookupBits)
{
    return buildFromLengths(lengths.data(), lengths.size(), lookupBits);
}

bool read_m1(InputBitStream_Memory& in, HuffmanDecoderT1& decoder)
{
    int n = static_cast<int>(in.read(16));
    if (n > HuffmanDecoderT1::kMaxSymbols)
        return false;
    int clLengths[19];
    for (int i = 0; i < 19; ++i)
        clLengths[i] = static_cast<int>(in.read(3));
    HuffmanDecoderT1 lengthCode;
    if (!lengthCode.buildFromLengths(clLengths, 19, 0))
        return false;

    int lengths[HuffmanDecoderT1::kMaxSymbols];
    int have = 0;
    int previous = 0;
    while (have < n) {
        int sym = lengthCode.decode(in);
        if (sym < 0 || in.overrun())
            return false;
        int run;
        int value;
        if (sym < 16) {
            value = previous = sym;
            run = 1;
        } else if (sym == 16) {
            value = previous;
            run = 3 + static_cast<int>(in.read(2));
        } else if (sym == 17) {
            value = 0;
            run = 3 + static_cast<int>(in.read(3));
        } else {
            value = 0;
            run = 11 + static_cast<int>(in.read(7));
        }
        if (run > n - have)
            return false;
        while (run-- > 0)
            lengths[have++] = value;
    }
    if (in.overrun())
        return false;
    return decoder.buildFromLengths(lengths, n, 0);
}

// ---------------------------------------------------------------------------
// Repeat-distance code: canonical deflate order

bool HuffmanDecoderr16::build()
{
    if (nSymbols < 0 || nSymbols > kMaxSymbols)
        return false;
    std::memset(direct_, 0, sizeof direct_);
    std::memset(countOf_, 0, sizeof countOf_);
    maxLength_ = 0;
    for (int s = 0; s < nSymbols; ++s) {
        int l = lengths[s];
        if (l > 15)
            return false;
        countOf_[l]++;
        if (l > maxLength_)
            maxLength_ = l;
    }
    countOf_[0] = 0;
    int left = 1;
    for (int l = 1; l <= 15; ++l) {
        left = (left << 1) - countOf_[l];
        if (left < 0)
            return false; // over-subscribed
    }
    int code = 0;
    int index = 0;
    for (int l = 1; l <= 15; ++l) {
        code = (code + (l > 1 ? countOf_[l - 1] : 0)) << (l > 1 ? 1 : 0);
        firstCode_[l] = static_cast<u16>(code);
        firstIndex_[l] = static_cast<u16>(index);
        index += countOf_[l];
    }
    u16 next[16];
    std::memcpy(next, firstIndex_, sizeof next);
    for (int s = 0; s < nSymbols; ++s) {
        int l = lengths[s];
        if (l == 0)
            continue;
        int i = next[l]++;
        sorted_[i] = static_cast<u16>(s);
        if (l <= kDirectBits) {
            int c = firstCode_[l] + (i - firstIndex_[l]);
            int shift = kDirectBits - l;
            s16 e = static_cast<s16>(s * 16 + l);
            for (int k = c << shift, last = (c + 1) << shift; k < last; ++k)
                direct_[k] = e;
        }
    }
    return true;
}

int HuffmanDecoderr16::decodeLong(InputBitStream_Memory& in) const
{
    if (maxLength_ <= kDirectBits)
        return -1;
    u32 bits = in.peek(maxLength_);
    for (int l = kDirectBits + 1; l <= maxLength_; ++l) {
        int c = static_cast<int>(bits >> (maxLength_ - l));
        int offset = c - firstCode_[l];
        if (offset >= 0 && offset < countOf_[l]) {
            in.consume(l);
            return sorted_[firstIndex_[l] + offset];
        }
    }
    return -1;
}

u8 const lookExtraBits[38] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8,
    8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17,
};

u8 const lookExtraBits29[38] = {
    29, 29, 29, 29, 28, 28, 27, 27, 26, 26, 25, 25, 24, 24, 23, 23, 22, 22, 21,
    21, 20, 20, 19, 19, 18, 18, 17, 17, 16, 16, 15, 15, 14, 14, 13, 13, 12, 12,
};

namespace {

constexpr u32 kLookd[38] = {
    1, 9, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097,
    6145, 8193, 12289, 16385, 24577, 32769, 49153, 65537, 98305, 131073, 196609, 262145, 393217,
    524289, 786433, 1048577, 1572865, 2097153, 3145729,
};

bool readLengthsT1(InputBitStream_Memory& in, HuffmanDecoderr16 const& lengthCode, u8* lengths, int count,
                   int& lastNonZero)
{
    int have = 0;
    while (have < count) {
        int sym = lengthCode.decode(in);
        if (sym < 0)
            return false;
        int run;
        int value;
        if (sym < 16) {
            value = sym;
            run = 1;
            if (sym != 0)
                lastNonZero = sym;
        } else if (sym == 16) {
            value = lastNonZero;
            run = 3 + static_cast<int>(in.read(2));
        } else if (sym == 17) {
            value = 0;
            run = 3 + static_cast<int>(in.read(3));
        } else {
            value = 0;
            run = 11 + static_cast<int>(in.read(7));
        }
        if (run > count - have)
            return false;
        std::memset(lengths + have, value, static_cast<size_t>(run));
        have += run;
    }
    return !in.overrun();
}

bool decodeHuffmanSubBlockT1(InputBitStream_Memory& stream, unsigned char* block, int pos, int end)
{
    // A local copy keeps the bit buffer in registers (see the windowed decoder).
    InputBitStream_Memory in = stream;
    struct WriteBack {
        InputBitStream_Memory& to;
        InputBitStream_Memory& from;
        ~WriteBack() { to = from; }
    } writeBack{stream, in};
    HuffmanDecoderr16 a;
    a.nSymbols = 19;
    for (int i = 0; i < 19; ++i)
        a.lengths[i] = static_cast<u8>(in.read(3));
    if (!a.build())
        return false;
    HuffmanDecoderr16 b;
    HuffmanDecoderr16 c;
    b.nSymbols = 512;
    c.nSymbols = 308;
    int lastNonZero = 0;
    if (!readLengthsT1(in, a, b.lengths, 512, lastNonZero) || !readLengthsT1(in, a, c.lengths, 308, lastNonZero))
        return false;
    if (!b.build() || !c.build())
        return false;

    u32 r[4] = {1, 1, 1, 1};
    unsigned char* op = block + pos;
    unsigned char* const stop = block + end;
    while (op < stop) {
        in.refill();
        int s = b.decode(in);
        if (s < 0)
            return false;
        if (s < 256) {
            *op++ = static_cast<unsigned char>(s);
            continue;
        }
        int len = s - 256 + 2;
        int d = c.decode(in);
        if (d < 0)
            return false;
        u32 dist;
        if (d < 4) {
            dist = r[d];
            for (int i = d; i > 0; --i)
                r[i] = r[i - 1];
            r[0] = dist;
        } else {
            int k = (d - 4) >> 3;
            u32 x = in.read(lookExtraBits[k]);
            dist = kLookd[k] + x * 8 + static_cast<u32>((d - 4) & 7);
            r[3] = r[2];
            r[2] = r[1];
            r[1] = r[0];
            r[0] = dist;
        }
        if (dist > static_cast<u32>(op - block) || len > stop - op)
            return false;
        op = copyMatch(op, dist, len);
    }
    return !in.overrun();
}

// RFC 1951 lengths of the codes 257-284 (symbol s of the block is code s + 1),
// and its 30 distance codes.
constexpr u16 kLengthBase[28] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,
                                 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
constexpr u8 kLengthExtra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr u16 kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr u8 kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

} // namespace

bool qezDecompressT1(unsigned char const* packed, int packedLength, unsigned char* out, int n)
{
    if (n < 0 || packedLength < 0)
        return false;
    InputBitStream_Memory in(packed, packedLength);
    int pos = 0;
    while (pos < n) {
        int length;
        if (in.readBit())
            length = static_cast<int>(in.read(24));
        else
            length = (static_cast<int>(in.read(9)) + 1) * 1024;
        bool coded = in.readBit() != 0;
        if (in.overrun() || length > n - pos)
            return false;
        if (!coded) {
            if (!in.readAlignedBytes(out + pos, length))
                return false;
        } else if (!decodeHuffmanSubBlockT1(in, out, pos, pos + length)) {
            return false;
        }
        pos += length;
    }
    return !in.overrun();
}

bool huffmanDecodeWindowed(InputBitStream_Memory& stream, unsigned char* out, int n, unsigned char const* window,
                           u32 windowPosition)
{
    // A local copy keeps the bit buffer in registers: the byte stores below
    // could otherwise alias it.
    InputBitStream_Memory in = stream;
    struct WriteBack {
        InputBitStream_Memory& to;
        InputBitStream_Memory& from;
        ~WriteBack() { to = from; }
    } writeBack{stream, in};
    constexpr u32 kWindow = 32768;
    HuffmanDecoderT1 literals;
    HuffmanDecoderT1 distances;
    if (n < 0 || !read_m1(in, literals) || !read_m1(in, distances))
        return false;
    // Bytes of history before this block that a match may reach.
    u32 const history = windowPosition < kWindow ? windowPosition : kWindow;
    unsigned char* op = out;
    unsigned char* const stop = out + n;
    if (n > 0 && literals.empty())
        return false;
    while (op < stop) {
        // One refill holds at least 56 bits: three symbols of up to 15 bits,
        // or a whole match (15 + 5 + 15 + 13 bits).
        in.refill();
        int s = literals.decodeFast(in);
        if (s < 0)
            return false;
        if (s < 256) {
            *op++ = static_cast<unsigned char>(s);
            if (op < stop) {
                int t = literals.decodeFast(in);
                if (t < 0)
                    return false;
                if (t < 256) {
                    *op++ = static_cast<unsigned char>(t);
                    if (op == stop)
                        break;
                    t = literals.decodeFast(in);
                    if (t < 0)
                        return false;
                    if (t < 256) {
                        *op++ = static_cast<unsigned char>(t);
                        continue;
                    }
                }
                s = t;
            } else {
                continue;
            }
            in.refill();
        }
        int len;
        u32 dist;
        if (s < 284) {
            int li = s - 256;
            len = kLengthBase[li] + static_cast<int>(in.read(kLengthExtra[li]));
            int d = distances.decode(in);
            if (d < 0 || d >= 30)
                return false;
            dist = kDistBase[d] + in.read(kDistExtra[d]);
        } else {
            len = 2;
            dist = static_cast<u32>(s - 283);
        }
        u32 produced = static_cast<u32>(op - out);
        if (len > stop - op || dist > produced + history || dist > kWindow)
            return false;
        op = copyWindowedMatch(op, dist, len, produced, window, windowPosition, kWindow);
    }
    return !in.overrun();
}

} // namespace Qe
