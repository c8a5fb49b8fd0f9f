#include "qe/Huffman.h"

#include "MatchCopy.h"
#include "qe/ArrayBase.h"

#include <cstring>
#include <memory>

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

namespace {

// The lengths of one code description (symbol count, code-length code,
// run-length coded lengths); n receives the symbol count, lengths has room
// for kMaxSymbols. False on a malformed description.
bool readCodeLengths_m1(InputBitStream_Memory& in, int* lengths, int& n)
{
    n = static_cast<int>(in.read(16));
    if (n > HuffmanDecoderT1::kMaxSymbols)
        return false;
    int clLengths[19];
    for (int i = 0; i < 19; ++i)
        clLengths[i] = static_cast<int>(in.read(3));
    HuffmanDecoderT1 lengthCode;
    if (!lengthCode.buildFromLengths(clLengths, 19, 0))
        return false;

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
    return !in.overrun();
}

} // namespace

bool read_m1(InputBitStream_Memory& in, HuffmanDecoderT1& decoder)
{
    int lengths[HuffmanDecoderT1::kMaxSymbols];
    int n = 0;
    return readCodeLengths_m1(in, lengths, n) && decoder.buildFromLengths(lengths, n, 0);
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

namespace {

// The windowed decoder looks its codes up in tables of 32-bit entries that
// do the per-symbol work once per block: a length entry holds the base length
// and the count of extra bits after the code, so code and extra bits are
// consumed together. Low 5 bits: bits to consume; 0 where the bits match no
// code (or, for distances, a code without a distance).
constexpr u32 kEntryLiteral = 0x20;     // bits 8-15: the literal
constexpr u32 kEntryLength = 0x40;      // bits 8-11: extra bits; 16-31: base
constexpr u32 kEntryShortMatch = 0x80;  // length 2; bits 16-31: distance
// Distance entries: extra bits in bits 8-11, base distance in bits 16-31.

u32 literalLengthEntry(u32 sym, u32 len)
{
    if (sym < 256)
        return kEntryLiteral | len | sym << 8;
    if (sym < 284) {
        u32 const extra = kLengthExtra[sym - 256];
        return kEntryLength | (len + extra) | extra << 8 | static_cast<u32>(kLengthBase[sym - 256]) << 16;
    }
    return kEntryShortMatch | len | (sym - 283) << 16;
}

u32 distanceEntry(u32 sym, u32 len)
{
    if (sym >= 30)
        return 0;
    u32 const extra = kDistExtra[sym];
    return (len + extra) | extra << 8 | static_cast<u32>(kDistBase[sym]) << 16;
}

// A lookup table of 2^bits entries (bits = the longest code) for lengths as
// read by readCodeLengths_m1. The codes, the checks and the table contents
// are HuffmanDecoderT1::buildFromLengths's (codes from the longest length
// down; where an incomplete description makes codes overlap, later symbols
// win), with the entries of the windowed decoder. bits stays 0 for an empty
// code.
struct WindowedTable {
    std::unique_ptr<u32[]> entries;
    int bits = 0;

    bool build(int const* lengths, int count, u32 (*entryOf)(u32 sym, u32 len))
    {
        constexpr int kMaxLength = HuffmanDecoderT1::kMaxLength;
        int lengthCount[kMaxLength + 1] = {};
        int longest = 0;
        for (int s = 0; s < count; ++s) {
            int const l = lengths[s];
            if (l < 0 || l > kMaxLength)
                return false;
            lengthCount[l]++;
            if (l > longest)
                longest = l;
        }
        int const L = longest;
        if (L == 0)
            return true;
        int start[kMaxLength + 1] = {};
        for (int l = L; l >= 2; --l)
            start[l - 1] = (start[l] + lengthCount[l]) / 2;
        for (int l = 1; l <= L; ++l) {
            if (start[l] + lengthCount[l] > (1 << l))
                return false;
        }
        size_t const size = size_t{1} << L;
        entries.reset(new u32[size]);
        std::memset(entries.get(), 0, size * sizeof(u32));
        for (int s = 0; s < count; ++s) {
            int const l = lengths[s];
            if (l == 0)
                continue;
            int const c = start[l]++;
            int const shift = L - l;
            u32 const e = entryOf(static_cast<u32>(s), static_cast<u32>(l));
            for (u32* p = entries.get() + (c << shift), *last = entries.get() + ((c + 1) << shift); p < last; ++p)
                *p = e;
        }
        bits = L;
        return true;
    }
};

// The value of the extra bits after an entry's code, in the top of bits.
inline u32 extraBits(u64 bits, u32 entry)
{
    u32 const total = entry & 31;
    u32 const extra = (entry >> 8) & 15;
    return static_cast<u32>(bits >> (64 - total)) & ((1u << extra) - 1);
}

// A step of the fast loop writes a literal and a match of at most 258 bytes,
// and the copies below write up to 15 bytes past a match, so the fast loop
// runs while this much output is left...
constexpr long kFastOutputMargin = 258 + 16 + 2;
// ...and while the two refills of one step may load 8 bytes each.
constexpr long kFastInputMargin = 16;

// copyMatch for the fast loop, which may write up to 15 bytes past the
// match: whole 16- or 8-byte steps when the distance allows them. `from` is
// the match's start, dist how far it lies behind op (or any value of 16 or
// more when the source does not overlap the output).
inline unsigned char* copyMatchWide(unsigned char* op, unsigned char const* from, u32 dist, int len)
{
    unsigned char* const end = op + len;
    if (dist >= 16) {
        do {
            std::memcpy(op, from, 16);
            op += 16;
            from += 16;
        } while (op < end);
    } else if (dist >= 8) {
        do {
            std::memcpy(op, from, 8);
            op += 8;
            from += 8;
        } while (op < end);
    } else if (dist == 1) {
        u64 const v = *from * 0x0101010101010101ull;
        do {
            std::memcpy(op, &v, 8);
            op += 8;
        } while (op < end);
    } else {
        while (op < end)
            *op++ = *from++;
    }
    return end;
}

// A match of the fast loop that starts in the history ring (dist >
// produced): the ring part in 16-byte steps where the ring allows them, the
// rest from this block's start.
inline unsigned char* copyFromWindow(unsigned char* op, u32 dist, int len, u32 produced,
                                     unsigned char const* window, u32 windowPosition, u32 windowSize)
{
    u32 const back = dist - produced;
    u32 from = (windowPosition - back) & (windowSize - 1);
    u32 const k = static_cast<u32>(len) < back ? static_cast<u32>(len) : back;
    unsigned char* const end = op + k;
    if (from + k + 15 < windowSize) {
        do {
            std::memcpy(op, window + from, 16);
            op += 16;
            from += 16;
        } while (op < end);
    } else {
        while (op < end)
            *op++ = window[from++ & (windowSize - 1)];
    }
    op = end;
    len -= static_cast<int>(k);
    return len > 0 ? copyMatchWide(op, op - dist, dist, len) : op;
}

} // namespace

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
    if (n < 0)
        return false;
    WindowedTable literals;
    WindowedTable distances;
    {
        int lengths[HuffmanDecoderT1::kMaxSymbols];
        int count = 0;
        if (!readCodeLengths_m1(in, lengths, count) || !literals.build(lengths, count, literalLengthEntry))
            return false;
        if (!readCodeLengths_m1(in, lengths, count) || !distances.build(lengths, count, distanceEntry))
            return false;
    }
    if (n > 0 && literals.bits == 0)
        return false;
    if (distances.bits == 0) {
        // No distances: every length code fails its lookup.
        distances.entries.reset(new u32[2]());
        distances.bits = 1;
    }
    u32 const* const litTable = literals.entries.get();
    u32 const* const distTable = distances.entries.get();
    int const litShift = 64 - literals.bits;
    int const distShift = 64 - distances.bits;
    // Bytes of history before this block that a match may reach.
    u32 const history = windowPosition < kWindow ? windowPosition : kWindow;
    unsigned char* op = out;
    unsigned char* const stop = out + n;

    // Fast loop: while enough packed bytes and output room remain, a step
    // (up to two literals, or a literal and a match, or a match of at most
    // 15 + 5 + 15 + 13 bits) needs no checks of the ends, and copies may
    // overshoot the match's end. The reader's state lives in locals here.
    InputBitStream_Memory::State st = in.state();
    if (n > kFastOutputMargin && st.end - st.next >= kFastInputMargin) {
        unsigned char* const fastStop = stop - kFastOutputMargin;
        u8 const* const fastEnd = st.end - kFastInputMargin;
        u8 const* next = st.next;
        u64 bits = st.bits;
        u32 count = static_cast<u32>(st.count);
        // As InputBitStream_Memory::refill, without the end check.
        auto refill = [&] {
            u64 v;
            std::memcpy(&v, next, 8);
            if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
                v = __builtin_bswap64(v);
            bits |= v >> count;
            next += (63 - count) >> 3;
            count |= 56;
        };
        auto consume = [&](u32 k) {
            bits <<= k;
            count -= k;
        };
        bool ok = true;
        // Each step starts with the entry of its first code looked up (so
        // the lookup overlaps the previous step's copy) and at least 56 bits
        // buffered; it refills at most twice.
        refill();
        u32 e = litTable[bits >> litShift];
        while (op < fastStop && next <= fastEnd) {
            if (e & kEntryLiteral) {
                *op++ = static_cast<unsigned char>(e >> 8);
                consume(e & 31);
                // At least 41 bits are left: enough for a second code.
                e = litTable[bits >> litShift];
                if (e & kEntryLiteral) {
                    *op++ = static_cast<unsigned char>(e >> 8);
                    consume(e & 31);
                    refill();
                    e = litTable[bits >> litShift];
                    continue;
                }
                // Not always enough for a whole match.
                refill();
            }
            int len;
            u32 dist;
            if (e & kEntryLength) {
                len = static_cast<int>((e >> 16) + extraBits(bits, e));
                consume(e & 31);
                u32 const d = distTable[bits >> distShift];
                if ((d & 31) == 0) {
                    ok = false;
                    break;
                }
                dist = (d >> 16) + extraBits(bits, d);
                consume(d & 31);
            } else if (e & kEntryShortMatch) {
                len = 2;
                dist = e >> 16;
                consume(e & 31);
            } else {
                ok = false;
                break;
            }
            refill();
            e = litTable[bits >> litShift];
            // The tables bound dist by 32768 (the largest base plus its
            // extra bits), so only the history needs checking here.
            u32 const produced = static_cast<u32>(op - out);
            if (dist <= produced) {
                op = copyMatchWide(op, op - dist, dist, len);
            } else {
                if (dist > produced + history) {
                    ok = false;
                    break;
                }
                op = copyFromWindow(op, dist, len, produced, window, windowPosition, kWindow);
            }
        }
        in.setState({next, st.end, bits, static_cast<int>(count)});
        if (!ok)
            return false;
    }

    // Careful loop for the rest: every step checked against both ends, exact
    // copies. Bits past the packed bytes read as zero and fail the block
    // below.
    while (op < stop) {
        u64 bits = static_cast<u64>(in.peek(32)) << 32;
        u32 const e = litTable[bits >> litShift];
        if (e & kEntryLiteral) {
            *op++ = static_cast<unsigned char>(e >> 8);
            in.consume(static_cast<int>(e & 31));
            continue;
        }
        int len;
        u32 dist;
        if (e & kEntryLength) {
            len = static_cast<int>((e >> 16) + extraBits(bits, e));
            in.consume(static_cast<int>(e & 31));
            bits = static_cast<u64>(in.peek(32)) << 32;
            u32 const d = distTable[bits >> distShift];
            if ((d & 31) == 0)
                return false;
            dist = (d >> 16) + extraBits(bits, d);
            in.consume(static_cast<int>(d & 31));
        } else if (e & kEntryShortMatch) {
            len = 2;
            dist = e >> 16;
            in.consume(static_cast<int>(e & 31));
        } else {
            return false;
        }
        u32 const produced = static_cast<u32>(op - out);
        if (len > stop - op || dist > produced + history || dist > kWindow)
            return false;
        op = copyWindowedMatch(op, dist, len, produced, window, windowPosition, kWindow);
    }
    return !in.overrun();
}

} // namespace Qe
