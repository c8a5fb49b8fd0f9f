// The Huffman table builders and the two Huffman block decoders, on
// hand-made bit sequences.
#include "qe/Huffman.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// MSB-first bits, as the decoders read them.
class Bits {
public:
    Bits& put(unsigned value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bits_.push_back(static_cast<char>((value >> i) & 1));
        return *this;
    }
    Bits& put(char const* pattern)
    {
        for (char const* p = pattern; *p; ++p)
            if (*p == '0' || *p == '1')
                bits_.push_back(static_cast<char>(*p - '0'));
        return *this;
    }
    Bits& align()
    {
        while (bits_.size() % 8)
            bits_.push_back(0);
        return *this;
    }
    Bits& bytes(std::string const& s)
    {
        align();
        for (unsigned char c : s)
            put(c, 8);
        return *this;
    }
    std::vector<unsigned char> done() const
    {
        std::vector<unsigned char> out((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i])
                out[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
        return out;
    }

private:
    std::vector<char> bits_;
};

TEST(HuffmanBuild, WindowedCodeGivesTheLongestCodesTheSmallestValues)
{
    Qe::HuffmanDecoderT1 d;
    int lengths[] = {1, 2, 2};
    ASSERT_TRUE(d.buildFromLengths(lengths, 3));
    // 00 -> symbol 1, 01 -> symbol 2, 1 -> symbol 0
    auto bytes = Bits().put("00 01 1 1 01 00").done();
    Qe::InputBitStream_Memory in(bytes.data(), static_cast<int>(bytes.size()));
    for (int expected : {1, 2, 0, 0, 2, 1})
        EXPECT_EQ(d.decode(in), expected);
}

TEST(HuffmanBuild, DeflateOrderGivesTheShortestCodesTheSmallestValues)
{
    Qe::HuffmanDecoderr16 d;
    d.nSymbols = 3;
    d.lengths[0] = 1;
    d.lengths[1] = 2;
    d.lengths[2] = 2;
    ASSERT_TRUE(d.build());
    auto bytes = Bits().put("0 10 11 11 0").done();
    Qe::InputBitStream_Memory in(bytes.data(), static_cast<int>(bytes.size()));
    for (int expected : {0, 1, 2, 2, 0})
        EXPECT_EQ(d.decode(in), expected);
}

TEST(HuffmanBuild, LongDeflateCodesResolvePastTheDirectTable)
{
    // Lengths 1, 2, ..., 14, 15, 15: a complete code with codes of every length.
    Qe::HuffmanDecoderr16 d;
    d.nSymbols = 16;
    for (int s = 0; s < 15; ++s)
        d.lengths[s] = static_cast<unsigned char>(s + 1);
    d.lengths[15] = 15;
    ASSERT_TRUE(d.build());
    Bits b;
    for (int s = 0; s < 16; ++s) {
        // symbol s (< 15) is s ones and a zero; symbol 15 is fifteen ones
        for (int k = 0; k < (s < 15 ? s : 15); ++k)
            b.put("1");
        if (s < 15)
            b.put("0");
    }
    auto bytes = b.done();
    Qe::InputBitStream_Memory in(bytes.data(), static_cast<int>(bytes.size()));
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(d.decode(in), s);
}

TEST(HuffmanBuild, RejectsImpossibleLengths)
{
    Qe::HuffmanDecoderT1 t1;
    int overfull[] = {1, 1, 1};
    int tooLong[] = {16, 1};
    EXPECT_FALSE(t1.buildFromLengths(overfull, 3));
    EXPECT_FALSE(t1.buildFromLengths(tooLong, 2));
    int fits[] = {2, 2};
    EXPECT_FALSE(t1.buildFromLengths(fits, 2, 1)) << "lookup narrower than the longest code";

    Qe::HuffmanDecoderr16 r;
    r.nSymbols = 3;
    r.lengths[0] = r.lengths[1] = r.lengths[2] = 1;
    EXPECT_FALSE(r.build());
    r.lengths[0] = 16;
    EXPECT_FALSE(r.build());
}

TEST(HuffmanDescription, RepeatAfterAZeroRepeatsTheZero)
{
    // Code-length code: symbol 0 -> "1", symbol 1 -> "00", symbol 16 -> "01".
    Bits b;
    b.put(5, 16);
    int clLengths[19] = {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0};
    for (int l : clLengths)
        b.put(static_cast<unsigned>(l), 3);
    b.put("00");      // length 1 for symbol 0
    b.put("1");       // length 0 for symbol 1
    b.put("01 00");   // 16: three more of the previous length (0)
    b.put("0");       // then the symbol 0 itself
    auto bytes = b.done();
    Qe::InputBitStream_Memory in(bytes.data(), static_cast<int>(bytes.size()));
    Qe::HuffmanDecoderT1 d;
    ASSERT_TRUE(Qe::read_m1(in, d));
    EXPECT_EQ(d.decode(in), 0);
}

TEST(HuffmanDescription, RunPastTheSymbolCountIsRefused)
{
    Bits b;
    b.put(2, 16);
    int clLengths[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    for (int l : clLengths)
        b.put(static_cast<unsigned>(l), 3);
    b.put("0 000");   // 17: three zeros, but only two symbols
    auto bytes = b.done();
    Qe::InputBitStream_Memory in(bytes.data(), static_cast<int>(bytes.size()));
    Qe::HuffmanDecoderT1 d;
    EXPECT_FALSE(Qe::read_m1(in, d));
}

// ---------------------------------------------------------------------------
// Repeat-distance blocks

struct SubBlockCase {
    char const* name;
    std::vector<unsigned char> packed;
    std::string expected;
};

TEST(RepeatDistanceBlock, StoredSubBlocksAlignToTheNextByte)
{
    std::string k1024(1024, 'k');
    std::vector<SubBlockCase> cases = {
        {"24-bit length, starts mid-byte", Bits().put("1").put(3, 24).put("0").bytes("xyz").done(), "xyz"},
        {"9-bit length 0 means 1024", Bits().put("0").put(0, 9).put("0").bytes(k1024).done(), k1024},
        {"two sub-blocks", Bits().put("1").put(2, 24).put("0").bytes("ab").put("1").put(1, 24).put("0").bytes("c").done(),
         "abc"},
    };
    for (auto const& c : cases) {
        std::string out(c.expected.size(), '\0');
        ASSERT_TRUE(Qe::qezDecompressT1(c.packed.data(), static_cast<int>(c.packed.size()),
                                        reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size())))
            << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// A Huffman sub-block whose literal/length and distance codes are all 9 bits
// long, so a symbol is written as its own 9-bit value.
class FlatCodeBlock {
public:
    explicit FlatCodeBlock(int length)
    {
        b_.put("1").put(static_cast<unsigned>(length), 24).put("1");
        // Code-length code: 0 -> 00, 9 -> 01, 16 -> 10, 18 -> 11.
        int cl[19] = {};
        cl[0] = cl[9] = cl[16] = cl[18] = 2;
        for (int l : cl)
            b_.put(static_cast<unsigned>(l), 3);
        // 512 literal/length lengths of 9: one 9, 85 repeats of six, one 9.
        b_.put("01");
        for (int i = 0; i < 85; ++i)
            b_.put("10 11");
        b_.put("01");
        // 308 distance lengths: 9 for symbols 0-4, 0 for symbol 5, then a
        // repeat right after the zero, which repeats the last non-zero length.
        b_.put("01 10 01");          // symbols 0-4
        b_.put("00");                // symbol 5: 0
        b_.put("10 00");             // symbols 6-8: 9 again
        for (int i = 0; i < 49; ++i) // 294 more
            b_.put("10 11");
        b_.put("10 10");             // the last 5
    }
    FlatCodeBlock& literal(char c)
    {
        b_.put(static_cast<unsigned char>(c), 9);
        return *this;
    }
    FlatCodeBlock& match(int length, int distSymbol, int extraBits = 0, unsigned extra = 0)
    {
        // Distance symbol 5 has no code, so the codes after it are one lower.
        unsigned code = static_cast<unsigned>(distSymbol < 5 ? distSymbol : distSymbol - 1);
        b_.put(static_cast<unsigned>(256 + length - 2), 9).put(code, 9).put(extra, extraBits);
        return *this;
    }
    std::vector<unsigned char> done() { return b_.align().done(); }

private:
    Bits b_;
};

TEST(RepeatDistanceBlock, DistanceSymbolsAndRepeatDistances)
{
    std::string const alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string const literals = alphabet + alphabet + alphabet;
    struct Match {
        int length, symbol, extraBits;
        unsigned extra;
        int distance;   // what the symbol must mean
    };
    Match const matches[] = {
        {2, 4, 0, 0, 1},      // symbols 4-11: distances 1-8
        {3, 11, 0, 0, 8},
        {4, 12, 0, 0, 9},     // symbols 12-19: distances 9-16
        {5, 19, 0, 0, 16},
        {3, 36, 1, 1, 41},    // slot 4 reads one extra bit: 33 + 8x
        {6, 0, 0, 0, 41},     // r0
        {2, 1, 0, 0, 16},     // r1, now in front
        {2, 0, 0, 0, 16},
        {3, 63, 2, 0, 100},   // slot 7 (97..128): 97 + 8 * 0 + 3
        {2, 0, 0, 0, 100},    // a new distance is repeated by symbol 0
        {2, 1, 0, 0, 16},     // symbol 1: the distance used before it
    };
    std::string expected = literals;
    for (auto const& m : matches)
        for (int i = 0; i < m.length; ++i)
            expected += expected[expected.size() - static_cast<size_t>(m.distance)];

    FlatCodeBlock block(static_cast<int>(expected.size()));
    for (char c : literals)
        block.literal(c);
    for (auto const& m : matches)
        block.match(m.length, m.symbol, m.extraBits, m.extra);
    auto packed = block.done();
    std::string out(expected.size(), '\0');
    ASSERT_TRUE(Qe::qezDecompressT1(packed.data(), static_cast<int>(packed.size()),
                                    reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size())));
    EXPECT_EQ(out, expected);
}

// The four repeat slots start at distance 1; using slot k moves its
// distance to the front and the ones before it down by one, a new distance
// enters at the front and the last slot's falls out. The sequence uses
// every slot with distances that give different bytes, so a slot read from
// the wrong place or a wrong shift changes the output.
TEST(RepeatDistanceBlock, EverySlotAndItsShift)
{
    std::string const alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string const literals = alphabet + alphabet + alphabet;
    struct Match {
        int length, symbol, extraBits;
        unsigned extra;
        int distance;  // what the symbol must mean
    };
    Match const matches[] = {
        {2, 3, 0, 0, 1},    // slots start at 1: [1 1 1 1]
        {2, 12, 0, 0, 9},   // new distances: [9 1 1 1]
        {3, 19, 0, 0, 16},  // [16 9 1 1]
        {2, 11, 0, 0, 8},   // [8 16 9 1]
        {3, 36, 1, 1, 41},  // [41 8 16 9]
        {2, 3, 0, 0, 9},    // [9 41 8 16]
        {3, 2, 0, 0, 8},    // [8 9 41 16]
        {2, 3, 0, 0, 16},   // [16 8 9 41]
        {3, 1, 0, 0, 8},    // [8 16 9 41]
        {2, 2, 0, 0, 9},    // [9 8 16 41]
        {3, 3, 0, 0, 41},   // [41 9 8 16]
        {2, 1, 0, 0, 9},    // [9 41 8 16]
        {2, 0, 0, 0, 9},    // [9 41 8 16]
        {3, 2, 0, 0, 8},    // [8 9 41 16]
        {2, 20, 0, 0, 17},  // [17 8 9 41]: 16 falls out
        {3, 3, 0, 0, 41},   // [41 17 8 9]
        {2, 3, 0, 0, 9},
    };
    std::string expected = literals;
    for (auto const& m : matches)
        for (int i = 0; i < m.length; ++i)
            expected += expected[expected.size() - static_cast<size_t>(m.distance)];

    FlatCodeBlock block(static_cast<int>(expected.size()));
    for (char c : literals)
        block.literal(c);
    for (auto const& m : matches)
        block.match(m.length, m.symbol, m.extraBits, m.extra);
    auto packed = block.done();
    std::string out(expected.size(), '\0');
    ASSERT_TRUE(Qe::qezDecompressT1(packed.data(), static_cast<int>(packed.size()),
                                    reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size())));
    EXPECT_EQ(out, expected);
}

TEST(RepeatDistanceBlock, MalformedBlocksAreRefused)
{
    std::vector<std::pair<char const*, std::vector<unsigned char>>> cases = {
        {"match before the start", FlatCodeBlock(3).literal('a').match(2, 5 + 1).done()},
        {"match past the sub-block", FlatCodeBlock(3).literal('a').literal('b').match(3, 4).done()},
        {"distance code past the last", FlatCodeBlock(4).literal('a').literal('b').match(2, 308).done()},
        {"stored bytes missing", Bits().put("1").put(10, 24).put("0").bytes("abc").done()},
        {"sub-block longer than the block", Bits().put("1").put(100, 24).put("0").bytes("abc").done()},
        {"no data at all", {}},
    };
    for (auto const& c : cases) {
        std::vector<unsigned char> out(4);
        EXPECT_FALSE(Qe::qezDecompressT1(c.second.data(), static_cast<int>(c.second.size()), out.data(),
                                         static_cast<int>(out.size())))
            << c.first;
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
