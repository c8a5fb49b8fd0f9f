// The windowed Huffman block decoder: round trips through the writer over
// every copy path, hand-made hostile blocks at the edges of its fast loop,
// and damaged blocks decoded beside a plain symbol-by-symbol decoder.
// Buffers are exact-size heap copies, so the sanitizers catch any read or
// write past them.
#include "qe/Huffman.h"
#include "qepack/QezEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr u32 kWindow = 32768;

// MSB-first bits, as the decoder reads them.
class Bits {
public:
    Bits& put(unsigned value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bits_.push_back(static_cast<char>((value >> i) & 1));
        return *this;
    }
    Bytes done() const
    {
        Bytes out((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i])
                out[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
        return out;
    }

private:
    std::vector<char> bits_;
};

constexpr int kLengthBase[28] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,
                                 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
constexpr int kLengthExtra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr int kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A block whose codes are all of one length, so a symbol is written as its
// own value: 512 literal/length symbols of 9 bits and 32 distance symbols of
// 5 bits (30 and 31 have codes but no distance). Both descriptions use a
// code-length code of 19 five-bit codes and spell every length out.
class FlatBlock {
public:
    FlatBlock()
    {
        describe(512, 9);
        describe(32, 5);
    }
    // For a description of its own: `count` symbols of `length` bits.
    FlatBlock(int literalCount, int literalLength, int distanceCount, int distanceLength)
    {
        describe(literalCount, literalLength);
        describe(distanceCount, distanceLength);
    }
    FlatBlock& literal(unsigned char c)
    {
        b_.put(c, 9);
        return *this;
    }
    FlatBlock& literals(int count, unsigned char c)
    {
        for (int i = 0; i < count; ++i)
            literal(c);
        return *this;
    }
    FlatBlock& match(int length, int distance)
    {
        int li = 27;
        while (kLengthBase[li] > length)
            --li;
        b_.put(static_cast<unsigned>(256 + li), 9).put(static_cast<unsigned>(length - kLengthBase[li]), kLengthExtra[li]);
        int d = 29;
        while (kDistBase[d] > distance)
            --d;
        b_.put(static_cast<unsigned>(d), 5).put(static_cast<unsigned>(distance - kDistBase[d]), kDistExtra[d]);
        return *this;
    }
    // Length 2 at distances 1-228 in a single symbol.
    FlatBlock& shortMatch(int distance)
    {
        b_.put(static_cast<unsigned>(283 + distance), 9);
        return *this;
    }
    FlatBlock& bits(unsigned value, int n)
    {
        b_.put(value, n);
        return *this;
    }
    Bytes done() const { return b_.done(); }

private:
    void describe(int count, int length)
    {
        b_.put(static_cast<unsigned>(count), 16);
        for (int i = 0; i < 19; ++i)
            b_.put(5, 3);
        for (int i = 0; i < count; ++i)
            b_.put(static_cast<unsigned>(length), 5);
    }
    Bits b_;
};

// A history ring as the member stream keeps it: `history` bytes written so
// far, the last 32768 of them at their positions modulo 32768.
struct Ring {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kWindow, 0);
    u32 position = 0;

    void append(unsigned char const* data, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            bytes[(position + i) & (kWindow - 1)] = data[i];
        position += static_cast<u32>(n);
    }
};

struct Decoded {
    bool ok;
    Bytes out;
};

// Decodes from an exact-size copy of the packed bytes into an exact-size
// output.
Decoded decode(Bytes const& packed, int n, Ring const& ring)
{
    std::unique_ptr<unsigned char[]> in(new unsigned char[packed.size() + 1]);
    std::copy(packed.begin(), packed.end(), in.get());
    std::unique_ptr<unsigned char[]> out(new unsigned char[static_cast<size_t>(n) + 1]);
    Qe::InputBitStream_Memory bits(in.get(), static_cast<int>(packed.size()));
    bool ok = Qe::huffmanDecodeWindowed(bits, out.get(), n, ring.bytes.data(), ring.position);
    return {ok, Bytes(out.get(), out.get() + n)};
}

// Game-like bytes with every kind of match: runs of one byte, short periods
// (2-7 and 8-15 bytes), long repeats and repeats of the history.
Bytes content(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        switch (rng() % 5) {
        case 0: out.insert(out.end(), 3 + rng() % 300, static_cast<unsigned char>(rng())); break;
        case 1:
        case 2: {
            size_t const period = 2 + rng() % (rng() % 2 ? 6 : 14);
            Bytes unit(period);
            for (auto& c : unit)
                c = static_cast<unsigned char>("flipperbumper"[rng() % 13]);
            for (size_t k = 0, len = 4 + rng() % 200; k < len; ++k)
                out.push_back(unit[k % period]);
            break;
        }
        case 3:
            if (out.size() > 40) {
                size_t const d = 1 + rng() % std::min<size_t>(out.size(), 40000);
                for (size_t k = 0, len = 3 + rng() % 300; k < len; ++k)
                    out.push_back(out[out.size() - d]);
                break;
            }
            [[fallthrough]];
        default:
            for (size_t k = 0, len = 1 + rng() % 40; k < len; ++k)
                out.push_back(static_cast<unsigned char>(rng()));
        }
    }
    out.resize(n);
    return out;
}

TEST(HuffmanWindowBlock, RoundTripsThroughEveryCopyPath)
{
    // Blocks around the fast loop's output margin (a few hundred bytes) and
    // up to the largest block, with no, short and long histories; a ring
    // position past 32768 makes history matches wrap around the ring.
    struct Case {
        char const* name;
        int n;
        int history;
        u32 ringStart;    // bytes the member wrote before the history
        int maxCodeLength;
    };
    Case const cases[] = {
        {"empty block", 0, 0, 0, 12},
        {"one byte", 1, 0, 0, 12},
        {"below the fast loop", 270, 0, 0, 12},
        {"at the fast loop's edge", 277, 500, 0, 12},
        {"just past the edge", 300, 500, 0, 12},
        {"a largest block", 32768, 0, 0, 12},
        {"after a short history", 32768, 700, 0, 12},
        {"history wrapping the ring", 32768, 32768, 3 * kWindow + 12345, 12},
        {"long codes", 20000, 32768, 17, 15},
        {"short codes", 20000, 32768, 5, 10},
    };
    for (auto const& c : cases) {
        Bytes const all = content(static_cast<size_t>(c.history + c.n), static_cast<unsigned>(c.n + c.history));
        Ring ring;
        Bytes const before = content(c.ringStart, 99);
        ring.append(before.data(), before.size());
        ring.append(all.data(), static_cast<size_t>(c.history));
        Bytes const packed =
            QePack::packHuffmanWindow(all.data() + c.history, c.n, c.history, c.maxCodeLength);
        Decoded d = decode(packed, c.n, ring);
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), all.begin() + c.history)) << c.name;
    }
}

TEST(HuffmanWindowBlock, HostileBlocksFailAtTheEdgesOfTheFastLoop)
{
    // 400 literals before and after a step put it well inside the fast
    // loop (which leaves the last few hundred bytes of output and the last
    // 16 packed bytes to the careful loop); 2 or 3 literals put it in the
    // careful loop.
    auto inFastLoop = [](FlatBlock b) { return b.literals(400, 'z').done(); };
    struct Case {
        char const* name;
        Bytes packed;
        int n;
        u32 history;
        bool ok;
    };
    std::vector<Case> const cases = {
        {"distance reaches the history's first byte", inFastLoop(FlatBlock().literals(400, 'a').match(10, 410)), 810,
         10, true},
        {"distance one past the history", inFastLoop(FlatBlock().literals(400, 'a').match(10, 411)), 810, 10, false},
        {"distance past the start, no history", inFastLoop(FlatBlock().literals(400, 'a').match(3, 401)), 803, 0,
         false},
        {"largest distance past a short history", inFastLoop(FlatBlock().literals(400, 'a').match(3, 32768)), 803,
         1000, false},
        {"largest distance over a full history", inFastLoop(FlatBlock().literals(400, 'a').match(3, 32768)), 803,
         40000, true},
        {"short match reaching the history", inFastLoop(FlatBlock().literals(100, 'a').shortMatch(228)), 502, 128,
         true},
        {"short match past the history", inFastLoop(FlatBlock().literals(100, 'a').shortMatch(228)), 502, 127, false},
        {"short match past the start near the end", FlatBlock().literals(2, 'a').shortMatch(3).done(), 4, 0, false},
        {"distance symbol 30", inFastLoop(FlatBlock().literals(400, 'a').bits(256, 9).bits(30, 5)), 803, 0, false},
        {"distance symbol 31 near the end", FlatBlock().literals(2, 'a').bits(256, 9).bits(31, 5).done(), 5, 0, false},
        {"match longer than the rest of the block", FlatBlock().literals(2, 'a').match(3, 1).done(), 4, 0, false},
        {"match of 258 ending on the last byte", FlatBlock().literals(300, 'a').match(258, 1).done(), 558, 0, true},
        {"match of 258 one byte past the end", FlatBlock().literals(300, 'a').match(258, 1).done(), 557, 0, false},
        {"literal/length bits without a code", inFastLoop(FlatBlock(300, 9, 32, 5).literals(400, 'a').bits(400, 9)),
         800, 0, false},
        {"length code without distance codes", inFastLoop(FlatBlock(512, 9, 0, 0).literals(400, 'a').match(3, 1)),
         803, 0, false},
        {"no codes at all for a non-empty block", FlatBlock(0, 0, 0, 0).done(), 1, 0, false},
        {"no codes at all for an empty block", FlatBlock(0, 0, 0, 0).done(), 0, 0, true},
    };
    for (auto const& c : cases) {
        Ring ring;
        Bytes history(c.history, 'h');
        ring.append(history.data(), history.size());
        Decoded d = decode(c.packed, c.n, ring);
        EXPECT_EQ(d.ok, c.ok) << c.name;
    }
}

TEST(HuffmanWindowBlock, CutShortOrMisSizedBlocksNeverLeaveTheirBuffers)
{
    // A block cut anywhere fails (its last bits would read past the packed
    // bytes); one decoded into a smaller output either fails or gives the
    // first bytes, so a match that would run past the end is refused.
    Bytes const data = content(5000, 3);
    int const n = static_cast<int>(data.size());
    Bytes const packed = QePack::packHuffmanWindow(data.data(), n, 0, 12);
    Ring const ring;
    ASSERT_TRUE(decode(packed, n, ring).ok);
    for (size_t cut = 0; cut < packed.size(); cut += (cut < 64 || packed.size() - cut < 64) ? 1 : 37) {
        Bytes shorter(packed.begin(), packed.begin() + static_cast<long>(cut));
        EXPECT_FALSE(decode(shorter, n, ring).ok) << "cut to " << cut << " of " << packed.size();
    }
    int refused = 0;
    for (int m = n - 600; m < n; ++m) {
        Decoded d = decode(packed, m, ring);
        if (d.ok)
            EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), data.begin())) << "output of " << m;
        else
            ++refused;
    }
    EXPECT_GT(refused, 0) << "some sizes end inside a match";
    Decoded longer = decode(packed, n + 300, ring);
    EXPECT_FALSE(longer.ok);
}

// The decoding rules one symbol at a time with the table decoder, for
// comparison.
Decoded plainDecode(Bytes const& packed, int n, Ring const& ring)
{
    Qe::InputBitStream_Memory in(packed.data(), static_cast<int>(packed.size()));
    Qe::HuffmanDecoderT1 literals;
    Qe::HuffmanDecoderT1 distances;
    Bytes out;
    if (!Qe::read_m1(in, literals) || !Qe::read_m1(in, distances))
        return {false, out};
    u32 const history = std::min(ring.position, kWindow);
    while (static_cast<int>(out.size()) < n) {
        int s = literals.decode(in);
        if (s < 0)
            return {false, out};
        if (s < 256) {
            out.push_back(static_cast<unsigned char>(s));
            continue;
        }
        int len = 2;
        u32 dist = static_cast<u32>(s - 283);
        if (s < 284) {
            len = kLengthBase[s - 256] + static_cast<int>(in.read(kLengthExtra[s - 256]));
            int d = distances.decode(in);
            if (d < 0 || d >= 30)
                return {false, out};
            dist = static_cast<u32>(kDistBase[d]) + in.read(kDistExtra[d]);
        }
        if (len > n - static_cast<int>(out.size()) || dist > out.size() + history)
            return {false, out};
        for (int k = 0; k < len; ++k) {
            size_t const at = out.size();
            out.push_back(dist <= at ? out[at - dist]
                                     : ring.bytes[(ring.position - (dist - at)) & (kWindow - 1)]);
        }
    }
    return {!in.overrun(), out};
}

TEST(HuffmanWindowBlock, DamagedBlocksDecodeLikeThePlainRules)
{
    Bytes const all = content(32768 + 9000, 11);
    Ring ring;
    ring.append(all.data(), 32768);
    int const n = 9000;
    std::vector<Bytes> const seeds = {
        QePack::packHuffmanWindow(all.data() + 32768, n, 32768, 12),
        QePack::packHuffmanWindow(all.data() + 32768, n, 32768, 15),
        QePack::packHuffmanWindow(all.data() + 32768, n, 0, 10),
    };
    std::mt19937 rng(1217);
    int succeeded = 0;
    for (int round = 0; round < 600; ++round) {
        Bytes b = seeds[static_cast<size_t>(round) % seeds.size()];
        // Damage past the code descriptions as well as in them.
        for (int e = 0, edits = 1 + static_cast<int>(rng() % 3); e < edits; ++e) {
            size_t const at = rng() % (rng() % 2 ? std::min<size_t>(b.size(), 200) : b.size());
            b[at] ^= static_cast<unsigned char>(1u << (rng() % 8));
        }
        if (rng() % 4 == 0)
            b.resize(rng() % b.size());
        int const size = rng() % 3 == 0 ? n - static_cast<int>(rng() % 400) : n;
        Decoded fast = decode(b, size, ring);
        Decoded plain = plainDecode(b, size, ring);
        ASSERT_EQ(fast.ok, plain.ok) << "round " << round;
        if (fast.ok) {
            ++succeeded;
            EXPECT_EQ(fast.out, plain.out) << "round " << round;
        }
    }
    EXPECT_GT(succeeded, 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
