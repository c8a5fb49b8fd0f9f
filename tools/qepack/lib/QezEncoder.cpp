/*
 * Packs bytes into typed blocks of several LZ and Huffman formats and joins the blocks into
 * members. encodeMember cuts the data into blocks and appendRegularBlock picks the packer for the
 * mode; the packer returns a bare payload, and the append functions write type byte, sizes and
 * checks before it. The packers search with Matcher, and the Huffman ones collect tokens first,
 * since code lengths need the symbol counts. encodeMemberWithBase also writes copy blocks for
 * stretches that equal a base. Packers that take a history read that many bytes in front of the
 * data pointer, so these must exist.
 */
#include "qepack/QezEncoder.h"

#include "qe/Checksum.h"
#include "qe/Qez.h"

#include <algorithm>
#include <cstring>
#include <queue>

namespace QePack {

namespace {

// ---------------------------------------------------------------------------
// Little helpers

void putU16(Bytes& out, u32 v)
{
    // Low byte first. Higher bits of v are dropped, so callers must check the range themselves
    // where the size is not bounded already.
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
}

void putU24(Bytes& out, u32 v)
{
    putU16(out, v);
    out.push_back(static_cast<u8>(v >> 16));
}

void putU32QezEncoder(Bytes& out, u32 v)
{
    putU16(out, v);
    putU16(out, v >> 16);
}

// MSB-first bit writer, the order the decoders read.
class BitWriter {
public:
    // The output is borrowed: it must outlive the writer, and nothing else may append to it while
    // bits are pending.
    explicit BitWriter(Bytes& out) : out_(out) {}
    void put(u32 value, int bits)
    {
        if (bits == 0)
            return;
        // The mask keeps stray high bits of value away from the bits already queued. 32 is a case
        // of its own because shifting a 32-bit one by 32 is undefined.
        acc_ = (acc_ << bits) | (value & ((bits == 32) ? 0xFFFFFFFFu : ((1u << bits) - 1)));
        count_ += bits;
        // The oldest eight bits leave first. put(1, 1) and then put(5, 3) leave 1101 pending;
        // align() adds four zeros and the byte is 0xD0.
        while (count_ >= 8) {
            count_ -= 8;
            out_.push_back(static_cast<u8>(acc_ >> count_));
        }
        // Clears what was sent. Fewer than eight bits stay queued, so the next value of up to 32
        // bits fits the 64-bit accumulator.
        acc_ &= (1ull << count_) - 1;
    }
    void align()
    {
        if (count_)
            put(0, 8 - count_);
    }
    void bytes(u8 const* p, int n)
    {
        // Raw bytes bypass the accumulator, so pending bits must be flushed first or they would
        // land behind these bytes.
        align();
        out_.insert(out_.end(), p, p + n);
    }

private:
    Bytes& out_;
    u64 acc_ = 0;
    int count_ = 0;
};

// Hash chains over a byte range; positions are indices into it.
class Matcher {
public:
    // head_ holds the newest position for each hash, prev_ links a position to the one before it
    // with the same hash, and -1 ends a chain. The bytes are not copied, so they must stay in
    // place.
    Matcher(u8 const* base, int total) : base_(base), total_(total), head_(1 << kHashBits, -1), prev_(total > 0 ? total : 1, -1)
    {
    }

    // Positions must come in rising order, because find() relies on chains that run from near to
    // far. The packers insert every byte they pass, those inside a match too, but only after
    // searching there.
    void insert(int i)
    {
        // The hash reads three bytes, so the last two positions cannot enter a chain.
        if (i + 3 > total_)
            return;
        u32 h = hash(base_ + i);
        prev_[i] = head_[h];
        head_[h] = i;
    }

    // Longest match for position i: candidates at least minPos, distance a
    // multiple of `unit` and at most maxDist, length at most maxLen.
    int find(int i, int minPos, int maxLen, int maxDist, int unit, int& bestDist, int chain = 48) const
    {
        int best = 0;
        if (i + 3 > total_ || maxLen < 3)
            return 0;
        int j = head_[hash(base_ + i)];
        // The chain limit bounds the time spent on repetitive data, at the price of sometimes
        // missing a longer match farther back.
        while (j >= 0 && chain-- > 0) {
            int dist = i - j;
            // Further links are only older, so the first candidate out of range ends the search.
            if (j < minPos || dist > maxDist)
                break;
            // A longer match must agree at offset best, so this one byte rejects losers before the
            // full compare. best is below maxLen here, which keeps the read in range as long as
            // the caller caps maxLen at the bytes left.
            if (dist > 0 && dist % unit == 0 && base_[j + best] == base_[i + best]) {
                int len = 0;
                // Equal hashes do not prove equal bytes, so the compare starts at zero. The source
                // may run past i: distance 1 repeats a single byte.
                while (len < maxLen && base_[j + len] == base_[i + len])
                    ++len;
                // Only a strictly longer match replaces the best, so among equals the nearest
                // stays.
                if (len > best) {
                    best = len;
                    bestDist = dist;
                    if (len == maxLen)
                        break;
                }
            }
            j = prev_[j];
        }
        // A hash collision can leave a best of one or two with bestDist already set, so callers
        // must go by the returned length.
        return best >= 3 ? best : 0;
    }

private:
    static constexpr int kHashBits = 16;
    // The product wraps modulo 2^32 and its top 16 bits index head_.
    static u32 hash(u8 const* p) { return ((p[0] << 16 | p[1] << 8 | p[2]) * 2654435761u) >> (32 - kHashBits); }

    u8 const* base_;
    int total_;
    std::vector<int> head_;
    std::vector<int> prev_;
};

// Codes from lengths. Deflate order: shorter codes take smaller values.
std::vector<u32> deflateCodes(std::vector<int> const& lengths)
{
    // Lengths index this table, so they must not exceed 15.
    int count[16] = {};
    for (int l : lengths)
        count[l]++;
    // Length 0 marks an unused symbol; counting those would shift the first code.
    count[0] = 0;
    u32 next[16] = {};
    u32 code = 0;
    // Finds the first code of each length. Lengths 2, 1, 3, 3 start lengths 1, 2 and 3 at binary
    // 0, 10 and 110, so the symbols get 10, 0, 110 and 111.
    for (int l = 1; l <= 15; ++l) {
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    std::vector<u32> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s])
            codes[s] = next[lengths[s]]++;
    return codes;
}

// The mirror order of the windowed code: the longest codes take the
// all-zero prefixes.
std::vector<u32> reverseOrderCodes(std::vector<int> const& lengths)
{
    int count[16] = {};
    int longest = 0;
    for (int l : lengths) {
        count[l]++;
        longest = std::max(longest, l);
    }
    std::vector<u32> codes(lengths.size(), 0);
    if (longest == 0)
        return codes;
    u32 start[16] = {};
    // Starts the longest length at zero and works up: two codes of one length use up one code that
    // is a bit shorter. Lengths 2, 1, 3, 3 give binary 01, 1, 000 and 001.
    for (int l = longest; l >= 2; --l)
        start[l - 1] = (start[l] + count[l]) / 2;
    // Codes of one length rise in symbol order, so the lengths alone are enough to rebuild the
    // code.
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s])
            codes[s] = start[lengths[s]]++;
    return codes;
}

// The run-length symbols that describe a sequence of code lengths.
struct LengthToken {
    // 0 to 15 is a code length itself, 16 repeats an earlier length, 17 and 18 stand for runs of
    // zeros.
    int symbol;
    int extra;      // value of the extra bits
    int extraBits;
};

// Run-length codes of the code lengths. `repeatLastNonZero`: 16 repeats the
// last non-zero length (mode 2); otherwise the last literal length (mode 3).
void lengthTokens(std::vector<int> const& lengths, int& previous, bool repeatLastNonZero, std::vector<LengthToken>& out)
{
    size_t i = 0;
    while (i < lengths.size()) {
        int v = lengths[i];
        size_t r = 1;
        while (i + r < lengths.size() && lengths[i + r] == v)
            ++r;
        i += r;
        if (v == 0) {
            // 150 zeros become an 18 with extra 127 for the first 138 and an 18 with extra 1 for
            // the other 12.
            while (r >= 11) {
                size_t k = std::min<size_t>(r, 138);
                out.push_back({18, static_cast<int>(k - 11), 7});
                r -= k;
            }
            // At most ten zeros are left here, so r - 3 fits the three extra bits.
            if (r >= 3) {
                out.push_back({17, static_cast<int>(r - 3), 3});
                r = 0;
            }
            while (r-- > 0) {
                out.push_back({0, 0, 0});
                // In mode 3 a zero written out becomes the length that 16 repeats, while 17 and 18
                // leave previous alone. So 5, 0, 5, 5, 5 ends in a 16 in mode 2 but is five
                // literals in mode 3.
                if (!repeatLastNonZero)
                    previous = 0;
            }
            continue;
        }
        // 16 can only repeat previous, so a different length has to be written out once before it.
        if (previous != v) {
            out.push_back({v, 0, 0});
            previous = v;
            --r;
        }
        // One 16 covers three to six lengths. Eight fives after some other length give a 5, a 16
        // with extra 3 for six more, and a last 5.
        while (r >= 3) {
            size_t k = std::min<size_t>(r, 6);
            out.push_back({16, static_cast<int>(k - 3), 2});
            r -= k;
        }
        while (r-- > 0)
            out.push_back({v, 0, 0});
    }
}

// Checks for the long block types: six bytes computed from both sizes, then the CRC-32 of the
// packed bytes, not the unpacked ones.
void appendChecks(Bytes& out, u32 unpacked, Bytes const& packed)
{
    u8 check[6];
    Qe::qezBlockCheckBytes(unpacked, static_cast<u32>(packed.size()), check);
    out.insert(out.end(), check, check + 6);
    putU32QezEncoder(out, Qe::crc32(packed.data(), static_cast<int>(packed.size())));
}

// A limit outside 1 to 15 selects the mode's default; 15 is the most the code builders' tables can
// index. A second pass changes nothing, since the result is already in range.
int defaultMaxCode(int mode, int given)
{
    if (given >= 1 && given <= 15)
        return given;
    return mode == 2 ? 10 : 12;
}

} // namespace

// ---------------------------------------------------------------------------
// Huffman code lengths

std::vector<int> huffmanLengths(std::vector<u32> const& freqIn, int maxLength)
{
    std::vector<int> lengths(freqIn.size(), 0);
    std::vector<int> used;
    for (size_t s = 0; s < freqIn.size(); ++s)
        if (freqIn[s])
            used.push_back(static_cast<int>(s));
    if (used.empty())
        return lengths;
    // A lone symbol would be the root at depth 0 and get no bits, so it is given a one-bit code.
    if (used.size() == 1) {
        lengths[used[0]] = 1;
        return lengths;
    }
    // m symbols need codes of at least ceil(log2 m) bits; flattening the
    // frequencies can never get below that, so a smaller limit would loop
    // for ever. Raise it to the least that holds them all.
    int fits = 0;
    while ((size_t{1} << fits) < used.size())
        ++fits;
    maxLength = std::max(maxLength, fits);
    std::vector<u64> freq(used.size());
    for (size_t i = 0; i < used.size(); ++i)
        freq[i] = freqIn[used[i]];
    for (;;) {
        size_t m = used.size();
        // Room for m leaves, numbered first, and the m - 1 inner nodes.
        std::vector<int> parent(2 * m, -1);
        using Node = std::pair<u64, int>;
        // The lightest node comes first and ties go to the lower node number, which makes the
        // lengths repeatable.
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
        for (size_t i = 0; i < m; ++i)
            heap.push({freq[i], static_cast<int>(i)});
        int next = static_cast<int>(m);
        while (heap.size() > 1) {
            Node a = heap.top();
            heap.pop();
            Node b = heap.top();
            heap.pop();
            parent[a.second] = next;
            parent[b.second] = next;
            heap.push({a.first + b.first, next});
            ++next;
        }
        int root = next - 1;
        std::vector<int> depth(next, 0);
        // A parent has a higher number than its children, so going down from the root finds each
        // parent's depth already set.
        for (int n = root - 1; n >= 0; --n)
            depth[n] = depth[parent[n]] + 1;
        int longest = 0;
        for (size_t i = 0; i < m; ++i)
            longest = std::max(longest, depth[i]);
        // With frequencies 1, 1, 2, 4, 8 and a limit of 3 the first tree is four deep. Flattening
        // gives 1, 1, 1, 3, 5, still four deep, then 1, 1, 1, 1, 3 with lengths 3, 3, 3, 3, 1.
        if (longest <= maxLength) {
            for (size_t i = 0; i < m; ++i)
                lengths[used[i]] = depth[i];
            return lengths;
        }
        // Flatten the distribution and try again.
        for (auto& f : freq)
            f = (f >> 1) | 1;
    }
}

// ---------------------------------------------------------------------------
// LZSS (type 1)

Bytes packLzss(u8 const* data, int n, int history)
{
    Bytes out;
    u8 const* base = data - history;
    int total = history + n;
    Matcher matcher(base, total);
    // History only feeds the matcher; no output is written for it.
    for (int i = 0; i < history; ++i)
        matcher.insert(i);
    // An index and not a pointer, because out may reallocate while the flag byte is still being
    // filled.
    size_t flagAt = 0;
    // Starting at 8 makes the first item open a flag byte, and empty input gives empty output.
    int bit = 8;
    int i = history;
    while (i < total) {
        if (bit == 8) {
            flagAt = out.size();
            out.push_back(0);
            bit = 0;
        }
        int dist = 0;
        // 18 and 4096 are the most the 4-bit length and 12-bit distance fields can hold.
        int len = matcher.find(i, 0, std::min(18, total - i), 4096, 1, dist);
        if (len >= 3) {
            out[flagAt] |= static_cast<u8>(1 << bit);
            int d = dist - 1;
            // Distance 20 and length 5 give d = 19 (0x13) and the bytes 0x32, 0x01: the low four
            // distance bits share the first byte with length - 3.
            out.push_back(static_cast<u8>(((d & 15) << 4) | (len - 3)));
            out.push_back(static_cast<u8>(d >> 4));
            for (int k = 0; k < len; ++k)
                matcher.insert(i + k);
            i += len;
        } else {
            out.push_back(base[i]);
            matcher.insert(i);
            ++i;
        }
        ++bit;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Sixteen-variant LZ (types 13 and 14)

namespace {

Bytes packT2Variant(u8 const* data, int n, int variant)
{
    Bytes out;
    // Raw form: chunks of up to 4096 bytes behind a 16-bit length - 1. That is at most 0x0FFF, so
    // the top four bits, which hold the variant in the other form, stay zero.
    if (variant < 1) {
        for (int i = 0; i < n; i += 4096) {
            int len = std::min(4096, n - i);
            putU16(out, static_cast<u32>(len - 1));
            out.insert(out.end(), data + i, data + i + len);
        }
        return out;
    }
    // Variants go in threes: k moves bits from length to distance, unit is 1, 2 or 4. Variant 5
    // has k = 2 and unit 2, hence distances up to 2048 in steps of 2 and lengths up to 66.
    int const k = 1 + (variant - 1) / 3;
    int const unit = variant % 3 == 1 ? 1 : (variant % 3 == 2 ? 2 : 4);
    int const maxDist = (1 << (8 + k)) * unit;
    int const maxLen = 3 + (255 >> k);
    Matcher matcher(data, n);
    int i = 0;
    while (i < n) {
        // The item count is not known yet, so two bytes are reserved here and filled in after the
        // chunk.
        size_t headerAt = out.size();
        putU16(out, 0);
        int items = 0;
        size_t flagAt = 0;
        // The count has twelve bits, hence the limit of 4095. Matches may still reach into earlier
        // chunks, as the matcher spans the whole input.
        while (i < n && items < 4095) {
            if ((items & 7) == 0) {
                flagAt = out.size();
                out.push_back(0);
            }
            int dist = 0;
            int len = matcher.find(i, 0, std::min(maxLen, n - i), std::min(maxDist, i), unit, dist);
            if (len >= 3) {
                out[flagAt] |= static_cast<u8>(1 << (items & 7));
                // For variant 5, length 10 at distance 20 is (7 << 10) | 9 = 0x1C09. The search
                // accepts only multiples of unit, so the division loses nothing.
                u32 value = (static_cast<u32>(len - 3) << (8 + k)) | static_cast<u32>(dist / unit - 1);
                out.push_back(static_cast<u8>(value));
                out.push_back(static_cast<u8>(value >> 8));
                for (int q = 0; q < len; ++q)
                    matcher.insert(i + q);
                i += len;
            } else {
                out.push_back(data[i]);
                matcher.insert(i);
                ++i;
            }
            ++items;
        }
        u32 header = (static_cast<u32>(variant) << 12) | static_cast<u32>(items);
        out[headerAt] = static_cast<u8>(header);
        out[headerAt + 1] = static_cast<u8>(header >> 8);
    }
    return out;
}

} // namespace

Bytes packT2(u8 const* data, int n, int variant)
{
    // 0 asks for the smallest result, so the raw form has to be requested with a negative number.
    if (variant != 0)
        return packT2Variant(data, n, variant);
    Bytes best = packT2Variant(data, n, -1);
    // These are the variants with unit 1, one for each split of length and distance bits. The
    // others are used only when asked for by number.
    for (int v : {1, 4, 7, 10, 13}) {
        Bytes candidate = packT2Variant(data, n, v);
        if (candidate.size() < best.size())
            best.swap(candidate);
    }
    return best;
}

// ---------------------------------------------------------------------------
// Huffman with repeat distances (types 3 and 4)

namespace {

// First distance of each slot. The low three bits of the offset within the slot go into the symbol
// and the rest into extra bits.
constexpr u32 kLookd[38] = {
    1, 9, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097,
    6145, 8193, 12289, 16385, 24577, 32769, 49153, 65537, 98305, 131073, 196609, 262145, 393217,
    524289, 786433, 1048577, 1572865, 2097153, 3145729,
};

struct T1Token {
    // Lengths run from 2 to 257, so the symbol stays below 512, the size of the count table.
    u16 symbol;     // literal byte, or 256 + length - 2
    u16 distSymbol;
    u32 extra;
    u8 extraBits;
};

// Stored and Huffman sub-blocks are chosen per sub-block, whichever is smaller.
void writeT1SubBlock(BitWriter& bw, u8 const* block, int start, int len, bool storedOnly, int maxCode)
{
    // A multiple of 1024 bytes up to 512 KB takes the short form: 65536 is a 0 bit and then 63 in
    // nine bits. Other lengths take a 1 bit and 24 bits. The last bit tells coded from stored.
    auto header = [&](bool coded) {
        if (len % 1024 == 0 && len / 1024 - 1 < 512) {
            bw.put(0, 1);
            bw.put(static_cast<u32>(len / 1024 - 1), 9);
        } else {
            bw.put(1, 1);
            bw.put(static_cast<u32>(len), 24);
        }
        bw.put(coded ? 1 : 0, 1);
    };
    if (!storedOnly) {
        // Parse with the decoder's repeat-distance state.
        std::vector<T1Token> tokens;
        // block points to the start of the whole input and start is the offset of this sub-block,
        // so earlier sub-blocks are entered as history and matches may reach into them.
        Matcher matcher(block, start + len);
        for (int i = 0; i < start; ++i)
            matcher.insert(i);
        // The repeat distances start again at 1 for each sub-block, while the match history
        // carries on.
        u32 r[4] = {1, 1, 1, 1};
        int i = start;
        int const end = start + len;
        while (i < end) {
            // Capped at the sub-block's end, so a match does not cross into the next one.
            int maxLen = std::min(257, end - i);
            int repLen = 0;
            int repIndex = -1;
            for (int q = 0; q < 4; ++q) {
                u32 d = r[q];
                // Such a distance would read in front of the input.
                if (d > static_cast<u32>(i))
                    continue;
                int l = 0;
                while (l < maxLen && block[i + l] == block[i + l - d])
                    ++l;
                if (l > repLen) {
                    repLen = l;
                    repIndex = q;
                }
            }
            int dist = 0;
            int len2 = matcher.find(i, 0, maxLen, i, 1, dist);
            int take = 0;
            // A repeat wins even when one byte shorter than the new match, because it needs no
            // extra bits. It is also the only way to code a length of 2.
            if (repLen >= 2 && repLen + 1 >= len2) {
                take = repLen;
                u32 d = r[repIndex];
                // Moves the used distance to the front: with index 2, a, b, c, d becomes c, a, b,
                // d. The order must match the reader's, or later indices would name other
                // distances.
                for (int q = repIndex; q > 0; --q)
                    r[q] = r[q - 1];
                r[0] = d;
                tokens.push_back({static_cast<u16>(256 + take - 2), static_cast<u16>(repIndex), 0, 0});
            } else if (len2 >= 3) {
                take = len2;
                u32 d = static_cast<u32>(dist);
                int slot = 0;
                // Distance 210 falls in slot 9, which starts at 193. The offset 17 gives symbol 4
                // + 72 + 1 = 77 with extra value 2; symbols 0 to 3 are the repeats.
                while (slot + 1 < 38 && kLookd[slot + 1] <= d)
                    ++slot;
                u32 off = d - kLookd[slot];
                tokens.push_back({static_cast<u16>(256 + take - 2), static_cast<u16>(4 + slot * 8 + (off & 7)), off >> 3,
                                  Qe::lookExtraBits[slot]});
                // A new distance pushes out the oldest.
                r[3] = r[2];
                r[2] = r[1];
                r[1] = r[0];
                r[0] = d;
            }
            if (take) {
                for (int q = 0; q < take; ++q)
                    matcher.insert(i + q);
                i += take;
            } else {
                tokens.push_back({block[i], 0, 0, 0});
                matcher.insert(i);
                ++i;
            }
        }
        std::vector<u32> fb(512, 0), fc(308, 0);
        for (auto const& t : tokens) {
            fb[t.symbol]++;
            if (t.symbol >= 256)
                fc[t.distSymbol]++;
        }
        std::vector<int> lb = huffmanLengths(fb, maxCode);
        std::vector<int> lc = huffmanLengths(fc, maxCode);
        std::vector<LengthToken> lt;
        // Shared by both calls, so a 16 at the start of the distance lengths can repeat the last
        // non-zero symbol length.
        int lastNonZero = 0;
        lengthTokens(lb, lastNonZero, true, lt);
        lengthTokens(lc, lastNonZero, true, lt);
        std::vector<u32> fa(19, 0);
        for (auto const& t : lt)
            fa[t.symbol]++;
        // The lengths are written in three bits each, so 7 is the limit. 19 symbols need at most
        // 5, so huffmanLengths does not raise it.
        std::vector<int> la = huffmanLengths(fa, 7);
        std::vector<u32> ca = deflateCodes(la), cb = deflateCodes(lb), cc = deflateCodes(lc);

        // 57 is the 19 three-bit lengths. The header is left out, since the stored form carries
        // the same one.
        u64 bits = 57;
        for (auto const& t : lt)
            bits += la[t.symbol] + t.extraBits;
        for (auto const& t : tokens) {
            bits += lb[t.symbol];
            if (t.symbol >= 256)
                bits += lc[t.distSymbol] + t.extraBits;
        }
        if (bits < static_cast<u64>(len) * 8) {
            header(true);
            for (int s = 0; s < 19; ++s)
                bw.put(static_cast<u32>(la[s]), 3);
            for (auto const& t : lt) {
                bw.put(ca[t.symbol], la[t.symbol]);
                bw.put(static_cast<u32>(t.extra), t.extraBits);
            }
            for (auto const& t : tokens) {
                bw.put(cb[t.symbol], lb[t.symbol]);
                if (t.symbol >= 256) {
                    bw.put(cc[t.distSymbol], lc[t.distSymbol]);
                    bw.put(t.extra, t.extraBits);
                }
            }
            return;
        }
    }
    header(false);
    // Stored bytes begin on a byte boundary; bytes() pads the header's last byte with zeros.
    bw.bytes(block + start, len);
}

} // namespace

Bytes packT1(u8 const* data, int n, bool storedSubBlocks, int subBlockSize, int maxCodeLength)
{
    Bytes out;
    BitWriter bw(out);
    if (subBlockSize < 1)
        subBlockSize = 65536;
    // One bit writer serves all sub-blocks, so a coded one may start in the middle of a byte.
    for (int start = 0; start < n; start += subBlockSize)
        writeT1SubBlock(bw, data, start, std::min(subBlockSize, n - start), storedSubBlocks,
                        defaultMaxCode(2, maxCodeLength));
    bw.align();
    return out;
}

// ---------------------------------------------------------------------------
// Huffman LZ with window (type 2)

namespace {

// With the extra bits these cover lengths 3 to 258, and the distance tables below cover 1 to
// 32768.
constexpr u16 kLengthBase[28] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,
                                 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
constexpr u8 kLengthExtra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr u16 kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr u8 kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct WToken {
    u16 symbol;
    u8 lengthExtraBits;
    u8 distExtraBits;
    u16 lengthExtra;
    u16 distSymbol;
    u16 distExtra;
};

// Takes the lengths by value because it trims them. With no symbol in use it still writes a count
// of 0 and 19 zero lengths.
void writeCodeDescription(BitWriter& bw, std::vector<int> lengths)
{
    // Trailing unused symbols are not described.
    while (!lengths.empty() && lengths.back() == 0)
        lengths.pop_back();
    std::vector<LengthToken> lt;
    int previous = 0;
    lengthTokens(lengths, previous, false, lt);
    std::vector<u32> fa(19, 0);
    for (auto const& t : lt)
        fa[t.symbol]++;
    std::vector<int> la = huffmanLengths(fa, 7);
    std::vector<u32> ca = reverseOrderCodes(la);
    bw.put(static_cast<u32>(lengths.size()), 16);
    for (int s = 0; s < 19; ++s)
        bw.put(static_cast<u32>(la[s]), 3);
    for (auto const& t : lt) {
        bw.put(ca[t.symbol], la[t.symbol]);
        bw.put(static_cast<u32>(t.extra), t.extraBits);
    }
}

} // namespace

Bytes packHuffmanWindow(u8 const* data, int n, int history, int maxCodeLength)
{
    int const maxCode = defaultMaxCode(3, maxCodeLength);
    u8 const* base = data - history;
    int const total = history + n;
    Matcher matcher(base, total);
    for (int i = 0; i < history; ++i)
        matcher.insert(i);
    // Last position of each two-byte pair, for the short matches 284 and up.
    std::vector<int> pairAt(65536, -1);
    for (int i = 0; i + 1 < history; ++i)
        pairAt[base[i] << 8 | base[i + 1]] = i;
    std::vector<WToken> tokens;
    int i = history;
    // The guard leaves out the last byte, which has no second byte to pair with.
    auto notePair = [&](int p) {
        if (p + 1 < total)
            pairAt[base[p] << 8 | base[p + 1]] = p;
    };
    while (i < total) {
        int dist = 0;
        int len = matcher.find(i, 0, std::min(258, total - i), std::min(32768, i), 1, dist);
        if (len >= 3) {
            // Takes the highest base that still fits. Length 20 is symbol 268 with extra 1 in two
            // bits; distance 100 is distance symbol 13 with extra 3 in five bits.
            int li = 27;
            while (kLengthBase[li] > len)
                --li;
            int di = 29;
            while (kDistBase[di] > dist)
                --di;
            tokens.push_back({static_cast<u16>(256 + li), kLengthExtra[li], kDistExtra[di],
                              static_cast<u16>(len - kLengthBase[li]), static_cast<u16>(di),
                              static_cast<u16>(dist - kDistBase[di])});
        } else if (i + 1 < total && pairAt[base[i] << 8 | base[i + 1]] >= 0 &&
                   i - pairAt[base[i] << 8 | base[i + 1]] <= 256) {
            len = 2;
            int d = i - pairAt[base[i] << 8 | base[i + 1]];
            // The distance, 1 to 256, is part of the symbol, giving 284 to 539 with no distance
            // code or extra bits. It is at least 1 because position i is noted only afterwards.
            tokens.push_back({static_cast<u16>(283 + d), 0, 0, 0, 0, 0});
        } else {
            len = 1;
            tokens.push_back({base[i], 0, 0, 0, 0, 0});
        }
        for (int q = 0; q < len; ++q) {
            matcher.insert(i + q);
            notePair(i + q);
        }
        i += len;
    }
    std::vector<u32> fl(540, 0), fd(30, 0);
    for (auto const& t : tokens) {
        fl[t.symbol]++;
        // Only symbols 256 to 283 carry a distance; literals and two-byte matches must stay out of
        // this count.
        if (t.symbol >= 256 && t.symbol < 284)
            fd[t.distSymbol]++;
    }
    std::vector<int> ll = huffmanLengths(fl, maxCode);
    std::vector<int> ld = huffmanLengths(fd, maxCode);
    std::vector<u32> cl = reverseOrderCodes(ll), cd = reverseOrderCodes(ld);
    Bytes out;
    BitWriter bw(out);
    writeCodeDescription(bw, ll);
    writeCodeDescription(bw, ld);
    for (auto const& t : tokens) {
        bw.put(cl[t.symbol], ll[t.symbol]);
        if (t.symbol >= 256 && t.symbol < 284) {
            bw.put(t.lengthExtra, t.lengthExtraBits);
            bw.put(cd[t.distSymbol], ld[t.distSymbol]);
            bw.put(t.distExtra, t.distExtraBits);
        }
    }
    bw.align();
    return out;
}

// ---------------------------------------------------------------------------
// Blocks

void appendStoredBlock(Bytes& out, u8 const* data, int n, bool checked)
{
    out.push_back(Qe::QezBlock::Stored);
    // The size has two bytes, so n must not exceed 65535.
    putU16(out, static_cast<u32>(n));
    if (checked)
        putU32QezEncoder(out, Qe::crc32(data, n));
    out.insert(out.end(), data, data + n);
}

bool appendLzssBlock(Bytes& out, u8 const* data, int n, int history, bool checked)
{
    // A 12-bit distance reaches back 4096 bytes at most, so older history would only cost time.
    Bytes packed = packLzss(data, n, std::min(history, 4096));
    // Refused before anything is appended, so the caller can still write another kind of block to
    // out.
    if (packed.size() > 4100 || n > 65535)
        return false;
    out.push_back(Qe::QezBlock::Lzss);
    putU16(out, static_cast<u32>(n));
    putU16(out, static_cast<u32>(packed.size()));
    if (checked)
        putU32QezEncoder(out, Qe::crc32(packed.data(), static_cast<int>(packed.size())));
    out.insert(out.end(), packed.begin(), packed.end());
    return true;
}

bool appendHuffmanWindowBlock(Bytes& out, u8 const* data, int n, int history, bool checked, int maxCodeLength)
{
    Bytes packed = packHuffmanWindow(data, n, std::min(history, 32768), maxCodeLength);
    if (packed.size() > 36864 || n > 65535)
        return false;
    out.push_back(Qe::QezBlock::HuffmanWindow);
    putU16(out, static_cast<u32>(n));
    putU16(out, static_cast<u32>(packed.size()));
    if (checked)
        putU32QezEncoder(out, Qe::crc32(packed.data(), static_cast<int>(packed.size())));
    out.insert(out.end(), packed.begin(), packed.end());
    return true;
}

namespace {

void appendLongBlock(Bytes& out, int fullType, int sizedType, int fullSize, u8 const* /*data*/, int n,
                     Bytes const& packed, bool checked, bool implicitFull)
{
    // A full block can leave out its unpacked size, because the type byte implies it. Shorter
    // blocks use the sized type and three bytes of length.
    if (implicitFull && n == fullSize) {
        out.push_back(static_cast<u8>(fullType));
    } else {
        out.push_back(static_cast<u8>(sizedType));
        putU24(out, static_cast<u32>(n));
    }
    putU24(out, static_cast<u32>(packed.size()));
    if (checked)
        appendChecks(out, static_cast<u32>(n), packed);
    out.insert(out.end(), packed.begin(), packed.end());
}

} // namespace

bool appendRepeatBlock(Bytes& out, u8 const* data, int n, bool checked, bool implicitFull, bool storedSubBlocks,
                       int subBlockSize, int maxCodeLength)
{
    Bytes packed = packT1(data, n, storedSubBlocks, subBlockSize, maxCodeLength);
    if (packed.size() > 525312)
        return false;
    appendLongBlock(out, Qe::QezBlock::RepeatFull, Qe::QezBlock::Repeat, 524288, data, n, packed, checked, implicitFull);
    return true;
}

bool appendVariantBlock(Bytes& out, u8 const* data, int n, bool checked, bool implicitFull, int variant)
{
    Bytes packed = packT2(data, n, variant);
    // An explicit variant that grows too large is refused with out untouched.
    if (packed.size() > 66560) {
        if (variant != 0)
            return false;
        packed = packT2(data, n, -1);
    }
    appendLongBlock(out, Qe::QezBlock::VariantFull, Qe::QezBlock::Variant, 65536, data, n, packed, checked,
                    implicitFull);
    return true;
}

void appendBaseCopyBlock(Bytes& out, u32 size, u32 skip, bool checked, bool force32)
{
    // Both values must fit in 16 bits; a large skip alone forces the long form.
    if (!force32 && size <= 0xFFFF && skip <= 0xFFFF) {
        out.push_back(Qe::QezBlock::BaseCopy16);
        putU16(out, size);
        putU16(out, skip);
        if (checked) {
            // The second argument tells the size word (0) from the skip word (1). The short form
            // keeps the low 16 bits of each.
            putU16(out, Qe::qezBaseCheckWord(size, 0) & 0xFFFF);
            putU16(out, Qe::qezBaseCheckWord(skip, 1) & 0xFFFF);
        }
        return;
    }
    out.push_back(Qe::QezBlock::BaseCopy32);
    putU32QezEncoder(out, size);
    putU32QezEncoder(out, skip);
    if (checked) {
        putU32QezEncoder(out, Qe::qezBaseCheckWord(size, 0));
        putU32QezEncoder(out, Qe::qezBaseCheckWord(skip, 1));
    }
}

// ---------------------------------------------------------------------------
// Members

u8 memberFlags(EncodeOptions const& options)
{
    // Mode in the low three bits, checks in bit 7.
    return static_cast<u8>((options.mode & 7) | (options.checked ? 0x80 : 0));
}

namespace {

// One regular block of the member at `data` (with `history` bytes of the
// member's regular data before it).
void appendRegularBlock(Bytes& out, u8 const* data, int n, int history, EncodeOptions const& o)
{
    // The window modes fall back to a stored block when packing does not pay.
    size_t const storedSize = static_cast<size_t>(n) + (o.checked ? 7 : 3);
    // Window blocks are built here first, so one that turns out too large can be dropped without
    // touching out.
    Bytes packed;
    switch (o.mode) {
    case 1:
        if (!o.storedOnly && appendLzssBlock(packed, data, n, history, o.checked) && packed.size() < storedSize)
            out.insert(out.end(), packed.begin(), packed.end());
        else
            appendStoredBlock(out, data, n, o.checked);
        break;
    case 3:
        if (!o.storedOnly &&
            appendHuffmanWindowBlock(packed, data, n, history, o.checked, defaultMaxCode(3, o.maxCodeLength)) &&
            packed.size() < storedSize)
            out.insert(out.end(), packed.begin(), packed.end());
        else
            appendStoredBlock(out, data, n, o.checked);
        break;
    case 2:
        appendRepeatBlock(out, data, n, o.checked, o.implicitFullBlocks, o.storedOnly, o.subBlockSize,
                          defaultMaxCode(2, o.maxCodeLength));
        break;
    default:
        // -1 gives the raw chunks. Retrying is possible because a refused block has appended
        // nothing.
        if (o.storedOnly || !appendVariantBlock(out, data, n, o.checked, o.implicitFullBlocks, o.variant))
            appendVariantBlock(out, data, n, o.checked, o.implicitFullBlocks, -1);
        break;
    }
}

} // namespace

Bytes encodeMember(u8 const* data, int n, EncodeOptions const& options)
{
    Bytes out;
    int const block = Qe::qezLargestBlock(options.mode);
    // A largest block of 0 yields an empty result, and the loop below could not advance with it.
    if (block == 0)
        return out;
    // at is also the history length: everything before the block belongs to the same member and
    // lies directly in front of it.
    for (int at = 0; at < n; at += block)
        appendRegularBlock(out, data + at, std::min(block, n - at), at, options);
    return out;
}

Bytes encodeMemberWithBase(u8 const* data, int n, u8 const* base, int baseSize, EncodeOptions const& options,
                           int minRun)
{
    Bytes out;
    int const block = Qe::qezLargestBlock(options.mode);
    if (block == 0)
        return out;
    // With 0 a run of no bytes would count as a copy and the loop would not move on.
    if (minRun < 1)
        minRun = 1;
    // Regular bytes are gathered so that window history runs across the
    // base copies between them, as the reader's window does.
    Bytes regular;
    int basePos = 0;
    int i = 0;
    // Compares data and base at the same offset, so content that has moved within the file is not
    // found. cap lets the search stop as soon as a run is long enough.
    auto runAt = [&](int p, int cap) {
        int r = 0;
        while (r < cap && p + r < n && p + r < baseSize && data[p + r] == base[p + r])
            ++r;
        return r;
    };
    while (i < n) {
        int run = runAt(i, n);
        if (run >= minRun) {
            // The skip counts from the end of the previous copy. If only bytes 100 to 109 of 200
            // differ and minRun is 4, the blocks are copy 100 skip 0, ten regular bytes, copy 90
            // skip 10.
            appendBaseCopyBlock(out, static_cast<u32>(run), static_cast<u32>(i - basePos), options.checked);
            basePos = i + run;
            i += run;
            continue;
        }
        // Starts at i + 1 because no long run begins at i, which also guarantees progress. Shorter
        // equal runs stay inside the regular block.
        int j = i + 1;
        while (j < n && j - i < block && runAt(j, minRun) < minRun)
            ++j;
        // The old size is the history length for this block. The pointer is taken only after the
        // insert, which may move the buffer.
        size_t before = regular.size();
        regular.insert(regular.end(), data + i, data + j);
        appendRegularBlock(out, regular.data() + before, j - i, static_cast<int>(before), options);
        i = j;
    }
    return out;
}

} // namespace QePack
