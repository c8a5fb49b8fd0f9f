/*
 * Checks CRC-32, Jenkins hashes, SHA-256 and AES-128 against known values, and checks that feeding
 * data in pieces, through streams or in place gives the same results as the direct form. The CRC,
 * SHA and AES suites are parameterized by a bool that the fixture passes to
 * setHardwareAcceleration before each test. That switch is shared state outside the test objects,
 * so it is turned back on afterwards. The last test flips it by hand between encrypting and
 * decrypting, to show that data from one path can be read by the other.
 */
#include "qe/Checksum.h"

#include "qe/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Bytes = std::vector<u8>;

// Takes two digits at a time, so "69c4" gives 0x69, 0xc4. A single digit left at the end is
// dropped, and testing hex[i] before hex[i + 1] keeps the loop from reading past the terminator.
Bytes fromHex(const char* hex)
{
    Bytes out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        const char pair[3] = {hex[i], hex[i + 1], 0};
        out.push_back(static_cast<u8>(std::strtoul(pair, nullptr, 16)));
    }
    return out;
}

// Writes the high half of each byte first and in lowercase, since the results are compared as text
// with lowercase expected strings.
std::string toHex(const u8* p, int n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// The fast paths (processor instructions) and the portable code must agree:
// every test of these suites runs once with each.
class BothPaths : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { Qe::ChecksumDetail::setHardwareAcceleration(GetParam()); }
    // Sets true rather than a remembered value, so tests without this fixture start with
    // acceleration on whichever parameter ran last.
    void TearDown() override { Qe::ChecksumDetail::setHardwareAcceleration(true); }
};

// Gives the two runs of a test readable name endings in place of the indexes 0 and 1.
std::string pathName(const testing::TestParamInfo<bool>& info)
{
    return info.param ? "Hardware" : "Portable";
}

// TEST_P needs a class of its own per suite, hence the empty derived class. testing::Bool()
// supplies false and true, which gives one portable and one accelerated run.
#define BOTH_PATHS(Suite)                      \
    class Suite : public BothPaths {};         \
    INSTANTIATE_TEST_SUITE_P(, Suite, testing::Bool(), pathName)

BOTH_PATHS(ChecksumCrc32);
BOTH_PATHS(ChecksumSha256);
BOTH_PATHS(ChecksumAes128);

// ---------------------------------------------------------------------------
// CRC-32

TEST_P(ChecksumCrc32, CheckValues)
{
    struct Case {
        std::string text;
        u32 crc;
    } cases[] = {
        {"", 0},
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) EXPECT_EQ(Qe::crc32(c.text.data(), static_cast<int>(c.text.size())), c.crc) << c.text;
}

// The starting value is arbitrary and the reference loop has no inversion before or after it, so
// the kernel is checked as a bare register update that can continue from any earlier state. For n
// = 0 the register must come back unchanged.
TEST_P(ChecksumCrc32, WideKernelEqualsTheByteWiseDefinitionAtAnyAlignment)
{
    std::mt19937 rng(7);
    Bytes data(1100);
    for (auto& b : data) b = static_cast<u8>(rng());
    for (int offset = 0; offset < 8; ++offset) {
        // Steps of 7 share no factor with 8, so the lengths run through every remainder modulo 8
        // and reach both the wide loop and its leftovers. Together with the eight offsets this
        // covers each start position within an 8-byte word.
        for (int n = 0; n + offset <= 1100; n += 7) {
            u32 expect = 0x12345678u;
            // One step of the table method: the low byte of the register, mixed with the data
            // byte, selects the table entry, and the register moves right by 8 bits.
            for (int i = 0; i < n; ++i) expect = Qe::crc32Table[(expect ^ data[offset + i]) & 0xFF] ^ (expect >> 8);
            ASSERT_EQ(Qe::crc32Kernel(data.data() + offset, n, 0x12345678u), expect) << offset << " " << n;
        }
    }
}

// Splits the 43 bytes into 10 and 33. The expected value is the one-shot CRC of the same sentence
// in CheckValues, so the split must leave no trace.
TEST_P(ChecksumCrc32, IncrementalEqualsOneShot)
{
    const std::string text = "The quick brown fox jumps over the lazy dog";
    Qe::Crc32 crc;
    crc.add(text.data(), 10);
    crc.add(text.data() + 10, static_cast<int>(text.size()) - 10);
    EXPECT_EQ(crc.value(), 0x414FA339u);
}

// A source that hands out 100 bytes per call and has no buffer, so the
// stream form takes its slow path.
class TrickleStream : public Qe::InputStream {
public:
    // Keeps a reference, not a copy: the vector must outlive the stream and keep its size while it
    // is read.
    explicit TrickleStream(const Bytes& data) : m_data(data) {}
    bool getSize(s64& size) override { size = static_cast<s64>(m_data.size()); return true; }
    void ldestroy() override {}
    int lread(void* dst, int n, Qe::SysError& error) override
    {
        // The smallest of the request, 100 and the bytes left. At the end of the data this is 0,
        // which is reported as EndOfData; before that a short count is a normal result, and the
        // caller has to ask again.
        const int k = std::min<int>({n, 100, static_cast<int>(m_data.size() - m_pos)});
        if (k <= 0) {
            error.code = Qe::SysError::EndOfData;
            return 0;
        }
        std::memcpy(dst, m_data.data() + m_pos, static_cast<size_t>(k));
        m_pos += static_cast<size_t>(k);
        return k;
    }
    // Refuses to seek, so a checksum over this stream has to work by reading forwards.
    bool lseekSet(s64, Qe::SysError&) override { return false; }
    void lsetWholeArea() override {}

private:
    const Bytes& m_data;
    size_t m_pos = 0;
};

TEST_P(ChecksumCrc32, OverStreams)
{
    Bytes data(10000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i * 31 + 7);
    const u32 expect = Qe::crc32(data.data(), 9000);

    Qe::MemoryInputStream mem(data.data(), static_cast<int>(data.size()));
    TrickleStream trickle(data);
    // The casts give both entries the same base pointer type, which the braced list needs to
    // deduce its element type.
    for (Qe::InputStream* s : {static_cast<Qe::InputStream*>(&mem), static_cast<Qe::InputStream*>(&trickle)}) {
        u32 out = 1;
        // The steps share one stream position. Length 0 must overwrite out with 0 and consume
        // nothing; the next call then covers bytes 0 to 8999, which takes the trickling source at
        // least 90 reads. That leaves 1000 bytes for the failing request, which must not touch
        // out.
        ASSERT_TRUE(Qe::crc32(*s, 0, out));
        EXPECT_EQ(out, 0u);
        ASSERT_TRUE(Qe::crc32(*s, 9000, out));
        EXPECT_EQ(out, expect);
        EXPECT_EQ(s->position(), 9000);
        out = 42;
        EXPECT_FALSE(Qe::crc32(*s, 1001, out));     // only 1000 bytes are left
        EXPECT_EQ(out, 42u);
    }
}

// ---------------------------------------------------------------------------
// Jenkins hashes (expected values from an independent model of the algorithm)

TEST(ChecksumJenkins, HasherValues)
{
    struct Case {
        std::string text;
        u32 hash;
    } cases[] = {
        {"", 0xBD49D10Du},
        {"a", 0x5930531Bu},
        {"hello world", 0xF4DFF80Du},
        {"The quick brown fox jumps over the lazy dog", 0x0516E35Au},
    };
    for (const Case& c : cases) {
        Qe::JenkinsHasher h;
        h.add(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(h.getValue(), c.hash) << c.text;
        // Piecewise, and with the integer forms, the same bytes give the same hash.
        Qe::JenkinsHasher pieces;
        // Adding one byte at a time makes the hasher collect its blocks from the smallest possible
        // pieces, so the hash may depend on the bytes but not on how the calls divide them.
        for (char ch : c.text) pieces.add_u8(static_cast<u8>(ch));
        EXPECT_EQ(pieces.getValue(), c.hash) << c.text;
    }
}

TEST(ChecksumJenkins, IntegerFormsAddLeastSignificantByteFirstAndValueLeavesTheHasherOpen)
{
    // The same 13 bytes that the integer calls below produce: four for 0x12345678, eight for
    // 0x123456789ABCDEF0 and one for 1, each integer with its lowest byte first.
    const u8 bytes[] = {0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 0x01};
    Qe::JenkinsHasher byBytes;
    byBytes.add(bytes, 13);
    Qe::JenkinsHasher byInts;
    byInts.add_u32(0x12345678u);
    const u32 before = byInts.getValue();
    // Asking twice and then adding more shows that getValue finishes a copy of the state. If it
    // changed the hasher itself, the final comparison with byBytes would fail.
    EXPECT_EQ(byInts.getValue(), before);
    byInts.add_u64(0x123456789ABCDEF0ull);
    byInts.add_u8(1);
    EXPECT_EQ(byInts.getValue(), byBytes.getValue());
    // m_total counts bytes, not calls: 4 + 8 + 1 = 13. One byte is still waiting for a full block.
    EXPECT_EQ(byInts.m_total, 13);
    EXPECT_EQ(byInts.m_pending, 1);
}

TEST(ChecksumJenkins, FastHashValuesAndEveryByteCounts)
{
    struct Case {
        std::string text;
        u32 hash;
    } cases[] = {
        {"", 0x4C497DB5u},
        {"a", 0x402A9670u},
        {"hello world", 0xDA992118u},
        {"The quick brown fox jumps over the lazy dog", 0x62402A82u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qe::fastJenkinsHash(c.text.data(), static_cast<int>(c.text.size())), c.hash) << c.text;

    // Words, the last whole words and the tail bytes all feed the hash.
    for (int n = 1; n <= 40; ++n) {
        // Flips the lowest bit of one byte at a time, 0x5A to 0x5B, and expects a different hash.
        // Lengths 1 to 40 include blocks with and without leftover tail bytes, so a byte skipped
        // at any position would be noticed.
        Bytes block(n, 0x5A);
        const u32 base = Qe::fastJenkinsHash(block.data(), n);
        for (int i = 0; i < n; ++i) {
            block[i] ^= 1;
            EXPECT_NE(Qe::fastJenkinsHash(block.data(), n), base) << "length " << n << " byte " << i;
            // Restores the byte, so the next round again differs from base in a single place.
            block[i] ^= 1;
        }
    }
}

// ---------------------------------------------------------------------------
// SHA-256

std::string sha256Hex(const Qe::Sha256& h)
{
    u8 digest[32];
    h.getBytes(digest);
    return toHex(digest, 32);
}

TEST_P(ChecksumSha256, PublishedVectors)
{
    // The lengths matter as much as the text. The 56-byte message has no room in its 64-byte block
    // for the padding byte and the 8-byte length (56 + 1 + 8 = 65), so it needs a second block.
    // The 112-byte message fills one block and leaves 48 bytes for the next.
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    };
    for (const Case& c : cases) {
        // Whole, and byte by byte across every block boundary.
        Qe::Sha256 whole;
        whole.add(c.message.data(), static_cast<int>(c.message.size()));
        EXPECT_EQ(sha256Hex(whole), c.digest) << c.message;
        Qe::Sha256 bytes;
        for (char ch : c.message) bytes.add_u8(static_cast<u8>(ch));
        EXPECT_EQ(sha256Hex(bytes), c.digest) << c.message;
    }
}

// 997 is 15 * 64 + 37, so the pieces begin at shifting places within a block. After 1003 full
// pieces, 9 bytes remain for the last call.
TEST_P(ChecksumSha256, MillionAInUnevenPieces)
{
    const std::string chunk(997, 'a');
    Qe::Sha256 h;
    int left = 1000000;
    while (left > 0) {
        const int n = std::min(left, 997);
        h.add(chunk.data(), n);
        left -= n;
    }
    EXPECT_EQ(sha256Hex(h), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST_P(ChecksumSha256, ValueLeavesTheHasherOpen)
{
    Qe::Sha256 h;
    h.add("ab", 2);
    u32 first[8], second[8];
    h.getValue(first);
    h.getValue(second);
    EXPECT_EQ(0, std::memcmp(first, second, sizeof(first)));
    h.add_u8('c');
    h.getValue(first);
    // getValue gives the digest as eight 32-bit numbers. The first holds the bytes ba 78 16 bf
    // with the first byte highest, matching the hex text that getBytes produces.
    EXPECT_EQ(first[0], 0xBA7816BFu);       // the digest of "abc"
    EXPECT_EQ(first[7], 0xF20015ADu);
}

// ---------------------------------------------------------------------------
// AES-128

TEST_P(ChecksumAes128, CipherVectorsBothWays)
{
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    };
    for (const Case& c : cases) {
        const Bytes key = fromHex(c.key);
        // AES-128 uses 11 round keys of 16 bytes, which makes 176. Encryption and decryption each
        // get their own expanded key, and the two must not be swapped.
        u8 enc[176], dec[176];
        Qe::aes128CalculateCryptKey(key.data(), enc);
        Qe::aes128CalculateDecryptKey(key.data(), dec);
        Bytes block = fromHex(c.plain);
        Qe::aes128CryptWithCryptKey(block.data(), enc);
        EXPECT_EQ(toHex(block.data(), 16), c.cipher);
        // Works in place on the ciphertext just produced, so this also checks that the two
        // expanded keys belong together.
        Qe::aes128DecryptWithDecryptKey(block.data(), dec);
        EXPECT_EQ(toHex(block.data(), 16), c.plain);
    }
}

TEST_P(ChecksumAes128, KeyExpansionVector)
{
    const Bytes key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    u8 roundKeys[176];
    Qe::aes128CalculateCryptKey(key.data(), roundKeys);
    // The expanded key begins with the key itself, so offset 16 is the first derived round key and
    // offset 160 the tenth and last.
    EXPECT_EQ(toHex(roundKeys + 16, 16), "a0fafe1788542cb123a339392a6c7605");
    EXPECT_EQ(toHex(roundKeys + 160, 16), "d014f9a8c9ee2589e13f0cc8b6630ca6");
    // The two tables are inverses of each other: what one maps from 0x53 to 0xED, the other maps
    // back.
    EXPECT_EQ(Qe::forwardSBoxTable[0x53], 0xED);
    EXPECT_EQ(Qe::backwardSBoxTable[0xED], 0x53);
}

TEST_P(ChecksumAes128, CbcChainsBlocksAndLeavesTheTailAlone)
{
    const Bytes key = fromHex("000102030405060708090a0b0c0d0e0f");
    Bytes data(20);
    for (int i = 0; i < 20; ++i) data[i] = static_cast<u8>(i);
    Bytes crypted = data;
    // 20 bytes hold one whole block. The last 4 are not padded or encrypted, so a caller whose
    // length is no multiple of 16 keeps a plaintext tail.
    Qe::aes128CbcCrypt(crypted.data(), 20, key.data());
    EXPECT_NE(0, std::memcmp(crypted.data(), data.data(), 16));
    EXPECT_EQ(0, std::memcmp(crypted.data() + 16, data.data() + 16, 4));

    // Two equal plaintext blocks encrypt differently under CBC; the first is
    // plain encryption (the vector starts at zero).
    Bytes same(32, 0x11);
    Qe::aes128CbcCrypt(same.data(), 32, key.data());
    EXPECT_NE(0, std::memcmp(same.data(), same.data() + 16, 16));
    Bytes one(16, 0x11);
    u8 enc[176];
    // The single-block call needs the expanded key, whereas aes128CbcCrypt takes the 16-byte key
    // itself.
    Qe::aes128CalculateCryptKey(key.data(), enc);
    Qe::aes128CryptWithCryptKey(one.data(), enc);
    EXPECT_EQ(0, std::memcmp(same.data(), one.data(), 16));

    // 1000 is 62 * 16 + 8, so the round trip covers many chained blocks plus an 8-byte tail that
    // both directions have to leave alone.
    Bytes round(1000);
    for (size_t i = 0; i < round.size(); ++i) round[i] = static_cast<u8>(i * 13);
    Bytes copy = round;
    Qe::aes128CbcCrypt(copy.data(), 1000, key.data());
    Qe::aes128CbcDecrypt(copy.data(), 1000, key.data());
    EXPECT_EQ(copy, round);

    Qe::aes128CbcCrypt(copy.data(), 0, key.data());     // nothing to do
    Qe::aes128CbcCrypt(copy.data(), -5, key.data());
    EXPECT_EQ(copy, round);
}

} // namespace

namespace {

TEST(ChecksumAes128Paths, EitherPathDecryptsWhatTheOtherEncrypted)
{
    const Bytes key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    // 1008 is exactly 63 blocks, so every byte goes through the cipher and none passes merely
    // because it was an untouched tail.
    Bytes plain(1008);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<u8>(i * 29 + 3);
    for (bool encryptFast : {true, false}) {
        Bytes data = plain;
        Qe::ChecksumDetail::setHardwareAcceleration(encryptFast);
        Qe::aes128CbcCrypt(data.data(), 1008, key.data());
        Qe::ChecksumDetail::setHardwareAcceleration(!encryptFast);
        Qe::aes128CbcDecrypt(data.data(), 1008, key.data());
        // There is no fixture here to restore the switch, so each round turns acceleration back on
        // itself.
        Qe::ChecksumDetail::setHardwareAcceleration(true);
        EXPECT_EQ(data, plain) << encryptFast;
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
