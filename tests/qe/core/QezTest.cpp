// The compressed member stream and its byte-oriented decoders.
#include "qe/Qez.h"

#include "qe/Checksum.h"
#include "qepack/QezEncoder.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Bytes = std::vector<unsigned char>;

// Decodes with a zeroed window at position 0, so a valid match can reach back only into what this
// same call produced. A refusal becomes the text "<refused>", which lets one string comparison
// cover both outcomes.
std::string lzss(Bytes const& packed, int n)
{
    std::string out(static_cast<size_t>(n), '\0');
    unsigned char window[4096] = {};
    if (!Qe::lzssDecode(packed.data(), static_cast<int>(packed.size()), reinterpret_cast<unsigned char*>(out.data()), n,
                        window, 0))
        return "<refused>";
    return out;
}

TEST(Lzss, PairsCopyFromTheWindowAndRepeatOverlaps)
{
    struct Case {
        char const* name;
        Bytes packed;
        int n;
        std::string expected;
    };
    // Flag bits are taken from the lowest up: a clear bit is a literal, a set bit a two-byte pair.
    // With a zero second byte, the pair's first byte holds length - 3 in its low nibble and
    // distance - 1 in its high nibble: 0x10 gives distance 2 and length 3, 0x0F distance 1 and
    // length 18, which overruns a 6-byte output.
    Case const cases[] = {
        {"a, then distance 1 length 5", {0x02, 'a', 0x02, 0x00}, 6, "aaaaaa"},
        {"distance 2 length 3", {0x04, 'a', 'b', 0x10, 0x00}, 5, "ababa"},
        {"flag bits past the end are ignored", {0x00, 'x', 'y'}, 2, "xy"},
        {"distance before the start", {0x02, 'a', 0x12, 0x00}, 4, "<refused>"},
        {"pair cut short", {0x02, 'a', 0x02}, 6, "<refused>"},
        {"match past the output", {0x02, 'a', 0x0F, 0x00}, 6, "<refused>"},
        {"no bytes", {}, 1, "<refused>"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(lzss(c.packed, c.n), c.expected) << c.name;
}

TEST(Lzss, MatchesReachIntoTheWindowOfEarlierBlocks)
{
    unsigned char window[4096] = {};
    std::memcpy(window + 100, "hello", 5);
    // The member produced 105 bytes so far: "hello" are the last five.
    Bytes packed = {0x01, 0x42, 0x00};  // distance 5, length 5
    unsigned char out[5];
    // 0x42 is distance 4 + 1 and length 2 + 3, so the copy starts at 105 - 5 = 100 in the window.
    // Nothing has been written to out yet, so the bytes can come from the window alone.
    ASSERT_TRUE(Qe::lzssDecode(packed.data(), 3, out, 5, window, 105));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "hello");
}

// The decoder accepts one exact output size, so this tries 9 to 32 and returns the first that is
// accepted; the length of the returned text thus shows the match length as well. Eight literals
// and a match give at least 9 bytes. The variant goes into the high nibble of the second header
// byte.
std::string t2(int variant, unsigned char x, unsigned char y)
{
    // Eight literals, then one match.
    Bytes packed = {9, static_cast<unsigned char>(variant << 4), 0x00};
    for (char c : std::string("ABCDEFGH"))
        packed.push_back(static_cast<unsigned char>(c));
    // The eight literals used up the zero flag byte, so the match needs a new one with its lowest
    // bit set.
    packed.push_back(0x01);
    packed.push_back(x);
    packed.push_back(y);
    std::string out(32, '\0');
    for (int n = 9; n <= 32; ++n) {
        if (Qe::qezDecompressT2(packed.data(), static_cast<int>(packed.size()), reinterpret_cast<unsigned char*>(out.data()),
                                n))
            return out.substr(0, static_cast<size_t>(n));
    }
    return "<refused>";
}

TEST(VariantLz, VariantsScaleDistanceAndLength)
{
    // The match starts at 8 - distance in the eight literals. A variant's unit multiplies x + 1:
    // variant 3 turns x = 0 into distance 4, and variant 2 turns x = 1 into (1 + 1) * 2 = 4.
    EXPECT_EQ(t2(1, 0x00, 0x02), "ABCDEFGHHHHH");   // distance 1, 4 bytes
    EXPECT_EQ(t2(3, 0x00, 0x02), "ABCDEFGHEFGH");   // distance 4 (unit 4), 4 bytes
    EXPECT_EQ(t2(13, 0x05, 0x00), "ABCDEFGHCDE");   // distance 6, 3 bytes
    EXPECT_EQ(t2(2, 0x01, 0x00), "ABCDEFGHEFG");    // distance 4 (unit 2)
    EXPECT_EQ(t2(1, 0x08, 0x00), "<refused>");      // distance 9 before the start
}

TEST(VariantLz, StoredSubBlockOf4096Bytes)
{
    // The high nibble where t2() puts its variant is 0 here, and the low twelve bits are 4095, one
    // less than the byte count. The bytes after these two are copied as they are.
    Bytes packed = {0xFF, 0x0F};
    for (int i = 0; i < 4096; ++i)
        packed.push_back(static_cast<unsigned char>(i * 7));
    Bytes out(4096);
    ASSERT_TRUE(Qe::qezDecompressT2(packed.data(), static_cast<int>(packed.size()), out.data(), 4096));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), packed.begin() + 2));
    EXPECT_FALSE(Qe::qezDecompressT2(packed.data(), static_cast<int>(packed.size()) - 1, out.data(), 4096));
}

// ---------------------------------------------------------------------------
// The stream

struct Member {
    Bytes stream;
    int size;
    // The low bits select the mode; 0x80 says that the blocks carry check words.
    unsigned flags;
};

// Reads n bytes in requests of `chunk` (0: one request); the error code.
std::string readAll(Member const& m, int chunk, int* code = nullptr, Qe::InputStream* base = nullptr)
{
    Qe::MemoryInputStream src(m.stream.data(), static_cast<int>(m.stream.size()));
    Qe::QezInputStream qez;
    qez.setStream(src, m.size, m.flags);
    qez.setBaseStream(base);
    std::string out(static_cast<size_t>(m.size), '\0');
    int got = 0;
    while (got < m.size) {
        // A request never goes beyond the member's size, so an error seen by the caller comes from
        // the blocks and not from reading past the end.
        int want = chunk ? std::min(chunk, m.size - got) : m.size - got;
        int n = qez.read(out.data() + got, want);
        if (n <= 0)
            break;
        got += n;
    }
    if (code)
        *code = qez.lastError().code;
    out.resize(static_cast<size_t>(got));
    return out;
}

// Deterministic, compressible filler. Ninety-seven phrases take 10 * 11 + 87 * 12 = 1154 bytes,
// after which the text repeats exactly, well within the 4096-byte window.
std::string text(int n)
{
    std::string s;
    for (int i = 0; static_cast<int>(s.size()) < n; ++i)
        s += "lamp " + std::to_string(i % 97) + " on; ";
    s.resize(static_cast<size_t>(n));
    return s;
}

TEST(QezStream, Mode1MemberOfAStoredAndAnLzssBlock)
{
    std::string data = text(5000);
    auto const* p = reinterpret_cast<unsigned char const*>(data.data());
    for (bool checked : {false, true}) {
        Member m{{}, 5000, 1u | (checked ? 0x80u : 0u)};
        QePack::appendStoredBlock(m.stream, p, 4096, checked);
        // The fourth argument is the block's start within the member; 4096 lets the encoder refer
        // to the stored block before it.
        ASSERT_TRUE(QePack::appendLzssBlock(m.stream, p + 4096, 904, 4096, checked));
        EXPECT_LT(m.stream.size(), 4096u + 904u / 2) << "the second block's matches reach back";
        EXPECT_EQ(readAll(m, 0), data);
        EXPECT_EQ(readAll(m, 1), data);
        // Requests of 777 bytes do not line up with the blocks: the sixth covers 3885 to 4661 and
        // so crosses the boundary at 4096.
        EXPECT_EQ(readAll(m, 777), data);
    }
}

TEST(QezStream, FailedBlocksReportTheirCodes)
{
    std::string data = text(3000);
    auto const* p = reinterpret_cast<unsigned char const*>(data.data());
    Member good{{}, 3000, 0x81};
    ASSERT_TRUE(QePack::appendLzssBlock(good.stream, p, 3000, 0, true));

    struct Case {
        char const* name;
        Member member;
        // 1 when the source runs out, 2 for a block type that cannot be used in this member, 4
        // when sizes, checks or packed data do not fit.
        int code;
    };
    Member badCrc = good;
    badCrc.stream[5] ^= 0x01;       // the CRC word after type, size, length
    Member badData = good;
    badData.stream.back() ^= 0x40;
    Member unknownType{{5, 0, 0}, 10, 1};
    Member wrongMode{{2, 10, 0, 3, 0, 1, 2, 3}, 10, 1};   // a mode-3 block in a mode-1 member
    Member tooLarge{{0, 0x00, 0x20, 'a'}, 0x2000, 1};     // stored block larger than mode 1 allows
    Member pastMember{{0, 5, 0, 'a', 'b', 'c', 'd', 'e'}, 3, 1};
    Member shortSource{{0, 5, 0, 'a', 'b'}, 5, 1};
    Member baseWithout{{64, 1, 0, 0, 0}, 1, 1};
    Member baseCopyCut{{64, 1, 0}, 1, 1};  // the skip word missing
    Case const cases[] = {
        {"type-1 CRC mismatch", badCrc, 4},
        {"packed bytes changed", badData, 4},
        {"block type 5", unknownType, 2},
        {"type 2 outside mode 3", wrongMode, 2},
        {"block larger than the mode's", tooLarge, 4},
        {"block past the member's size", pastMember, 4},
        {"source ends early", shortSource, 1},
        {"base copy without a base file", baseWithout, 2},
        {"base copy header cut short", baseCopyCut, 1},
    };
    for (auto const& c : cases) {
        int code = 0;
        std::string got = readAll(c.member, 0, &code);
        EXPECT_LT(static_cast<int>(got.size()), c.member.size) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
}

TEST(QezStream, ChecksOfLongBlocksAndBaseCopies)
{
    std::string data = text(2000);
    auto const* p = reinterpret_cast<unsigned char const*>(data.data());
    Member m{{}, 2000, 0x84};
    ASSERT_TRUE(QePack::appendVariantBlock(m.stream, p, 2000, true, true, 0));
    EXPECT_EQ(readAll(m, 0), data);
    for (size_t at = 7; at < 13; ++at) {    // each of the six check bytes
        Member bad = m;
        bad.stream[at] ^= 0x10;
        int code = 0;
        readAll(bad, 0, &code);
        EXPECT_EQ(code, 4) << at;
    }
    Member copy{{}, 20, 0x81};
    QePack::appendBaseCopyBlock(copy.stream, 20, 10, true);
    // Byte 5 follows the type, size word and skip word, so it belongs to the check. The base has
    // 100 bytes and the copy needs bytes 10 to 29, so the base itself is long enough.
    copy.stream[5] ^= 1;
    std::string baseBytes = text(100);
    Qe::MemoryInputStream base(baseBytes.data(), 100);
    int code = 0;
    readAll(copy, 0, &code, &base);
    EXPECT_EQ(code, 4);
}

TEST(QezStream, BaseCopiesSkipAndContinueWhereTheLastEnded)
{
    std::string base;
    for (int i = 0; i < 64; ++i)
        base += static_cast<char>('0' + i % 64);
    Member m{{}, 28, 1};
    QePack::appendBaseCopyBlock(m.stream, 20, 10, false);
    QePack::appendStoredBlock(m.stream, reinterpret_cast<unsigned char const*>("xyz"), 3, false);
    // Skip 0 continues at base offset 30, where the first copy (10 + 20) ended; the stored block
    // between them does not move the base position.
    QePack::appendBaseCopyBlock(m.stream, 5, 0, false);
    std::string const expected = base.substr(10, 20) + "xyz" + base.substr(30, 5);
    for (int chunk : {0, 1, 7}) {
        // A fresh base stream per round, because reading the member moves it.
        Qe::MemoryInputStream baseStream(base.data(), static_cast<int>(base.size()));
        EXPECT_EQ(readAll(m, chunk, nullptr, &baseStream), expected) << chunk;
    }
}

TEST(QezStream, UnsupportedModesAndSeeksAreFatal)
{
    Bytes none;
    Qe::MemoryInputStream src(none.data(), 0);
    for (unsigned mode : {0u, 5u, 6u, 7u}) {
        Qe::QezInputStream qez;
        EXPECT_FATAL(qez.setStream(src, 1, mode)) << mode;
    }
    Qe::QezInputStream qez;
    qez.setStream(src, 0, 1);
    Qe::SysError e;
    EXPECT_FATAL(qez.lseekSet(0, e));
    EXPECT_FATAL(qez.lsetWholeArea());
    s64 size = -1;
    EXPECT_TRUE(qez.getSize(size));
    EXPECT_EQ(size, 0);
    char c;
    EXPECT_EQ(qez.read(&c, 1), 0);
}

TEST(QezStream, AWindowStartsEmptyForEveryMember)
{
    // A mode-1 member that refers to bytes before its own start is refused,
    // even when the stream read another member before.
    std::string first = text(100);
    Member a{{}, 100, 1};
    QePack::appendStoredBlock(a.stream, reinterpret_cast<unsigned char const*>(first.data()), 100, false);
    Member b{{1, 4, 0, 2, 0, 0x01, 0x42, 0x00}, 4, 1};  // distance 5 at the start
    Qe::MemoryInputStream srcA(a.stream.data(), static_cast<int>(a.stream.size()));
    Qe::MemoryInputStream srcB(b.stream.data(), static_cast<int>(b.stream.size()));
    // One stream object reads both members; readAll() makes a new one for each call and could not
    // show a leftover window.
    Qe::QezInputStream qez;
    std::string out(100, '\0');
    qez.setStream(srcA, 100, 1);
    ASSERT_EQ(qez.read(out.data(), 100), 100);
    qez.setStream(srcB, 4, 1);
    EXPECT_EQ(qez.read(out.data(), 4), 0);
    EXPECT_EQ(qez.lastError().code, 4);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
