/*
 * Checks UTF-8 decoding, stepping and encoding. One decoder takes an end pointer and validates,
 * the other trusts its input; they must agree on well-formed text. The encoder works on 16-bit
 * characters, so it writes at most three bytes for each. The last test runs every 16-bit value
 * through the encoder and back through the validating decoder.
 */
#include "qe/Utf8Util.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using Qe::Utf8Util;

TEST(Utf8UtilTest, DecodesWellFormedSequencesWithBothDecoders)
{
    struct Case {
        std::string bytes;
        u32 expected;
    } cases[] = {
        {"A", 0x41},
        {"\xC3\xA9", 0xE9},
        {"\xE2\x82\xAC", 0x20AC},
        {"\xEF\xBF\xBF", 0xFFFF},
        {"\xF0\x9F\x98\x80", 0x1F600},
        {"\xED\xA0\x80", 0xD800},  // surrogate values are accepted as characters
    };
    // The five low bits of 0xC3 and the six of 0xA9 give 3 * 64 + 0x29 = 0xE9. Both decoders and
    // advance() must also stop exactly at the end.
    for (const Case& c : cases) {
        const char* end = c.bytes.data() + c.bytes.size();
        const char* checked = c.bytes.data();
        EXPECT_EQ(Utf8Util::getAndAdvance(checked, end), c.expected);
        EXPECT_EQ(checked, end);
        const char* unchecked = c.bytes.data();
        EXPECT_EQ(Utf8Util::getAndAdvance(unchecked), c.expected);
        EXPECT_EQ(unchecked, end);
        EXPECT_EQ(Utf8Util::advance(c.bytes.data()), end);
    }
}

TEST(Utf8UtilTest, ValidatingDecoderRejectsBrokenSequences)
{
    // The distance matters to callers that carry on after an error. A bad lead costs one byte, an
    // overlong or too large sequence is skipped whole, and a cut one stops at the end. A wrong
    // continuation byte is itself consumed, so the "A" is passed over. That literal is split
    // because \xE2A would be read as one escape.
    struct Case {
        const char* name;
        std::string bytes;
        int advanced;  // how far p moves
    } cases[] = {
        {"overlong 2-byte", "\xC1\xA9", 2},
        {"overlong 3-byte", "\xE0\x80\xAF", 3},
        {"overlong 4-byte", "\xF0\x8F\xBF\xBF", 4},
        {"above 0x10FFFF", "\xF4\x90\x80\x80", 4},
        {"continuation as lead", "\x80x", 1},
        {"lead 0xF8", "\xF8\x80\x80\x80\x80", 1},
        {"lead 0xFF", "\xFF", 1},
        {"cut after lead", "\xE2", 1},
        {"cut inside", "\xE2\x82", 2},
        {"bad continuation", "\xE2" "A\xAC", 2},
    };
    for (const Case& c : cases) {
        const char* p = c.bytes.data();
        EXPECT_EQ(Utf8Util::getAndAdvance(p, c.bytes.data() + c.bytes.size()), Utf8Util::invalid) << c.name;
        EXPECT_EQ(p - c.bytes.data(), c.advanced) << c.name;
    }
    const char* empty = "x";
    // At the end the decoder returns invalid without moving, so a loop has to test for the end
    // itself or it would never finish.
    EXPECT_EQ(Utf8Util::getAndAdvance(empty, empty), Utf8Util::invalid);
    EXPECT_EQ(*empty, 'x');  // not moved at the end
}

TEST(Utf8UtilTest, AdvanceCountsSequences)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    // Four sequences of 1, 2, 3 and 4 bytes make 10.
    EXPECT_EQ(Utf8Util::advance(text.data(), 4) - text.data(), 10);
    EXPECT_EQ(*Utf8Util::advance(text.data(), 4), 'z');
    EXPECT_EQ(Utf8Util::advance(text.data(), 0), text.data());
}

TEST(Utf8UtilTest, EncodeAndSize)
{
    const u16 text[] = {0x41, 0xE9, 0x20AC};
    char out[8] = {};
    EXPECT_EQ(Utf8Util::encodedSize(text, 3), 6);
    ASSERT_EQ(Utf8Util::encode(text, 3, out, 8), 6);
    EXPECT_EQ(std::string(out, 6), "A\xC3\xA9\xE2\x82\xAC");

    const u16 euro[] = {0x20AC};
    EXPECT_EQ(Utf8Util::encode(euro, 1, out, 3), 3);
    EXPECT_EQ(std::string(out, 3), "\xE2\x82\xAC");
    // A character is written whole or not at all; three bytes do not fit into two.
    EXPECT_EQ(Utf8Util::encode(euro, 1, out, 2), -1);

    // Characters that fit stay written when a later one does not.
    char small[4] = {'#', '#', '#', '#'};
    // "A" and the accented letter take three bytes, and the euro sign needs three more where one
    // is left. The -1 does not tell how much was written.
    EXPECT_EQ(Utf8Util::encode(text, 3, small, 4), -1);
    EXPECT_EQ(std::string(small, 4), "A\xC3\xA9#");

    // The values on both sides of each change in length: one byte up to 0x7F, two up to 0x7FF,
    // three above.
    const u16 boundaries[] = {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF};
    EXPECT_EQ(Utf8Util::encodedSize(boundaries, 5), 1 + 2 + 2 + 3 + 3);
}

TEST(Utf8UtilTest, EncodeThenDecodeRoundTripsEveryCharacter)
{
    // The counter is wider than 16 bits, because a u16 would wrap to 0 after 0xFFFF and the loop
    // would not end.
    for (u32 c = 0; c <= 0xFFFF; ++c) {
        const u16 unit = static_cast<u16>(c);
        char out[3];
        const int n = Utf8Util::encode(&unit, 1, out, 3);
        ASSERT_EQ(n, Utf8Util::encodedSize(&unit, 1));
        const char* p = out;
        ASSERT_EQ(Utf8Util::getAndAdvance(p, out + n), c);
        ASSERT_EQ(p, out + n);
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
