/*
 * Checks small platform helpers against fixed expected values: byte swapping, hex parsing, MD5
 * digests, packed dates and spans, a seeded 64-bit generator and ids hashed from names. Dates and
 * spans are tested as a pair: a date plus a span gives a date, and the difference of two dates
 * gives the span back. Each test builds its own objects. The time zone test changes the TZ
 * variable of the whole process and puts it back before it ends.
 */
#include "Process/PlatformLib/ByteOrder.h"
#include "Process/PlatformLib/DateTime.h"
#include "Process/PlatformLib/Hex.h"
#include "Process/PlatformLib/MD5.h"
#include "Process/PlatformLib/OnlineID.h"
#include "Process/PlatformLib/Random64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <ctime>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

TEST(ByteOrder, IntegersReverseAndFloatsStay) {
    EXPECT_EQ(ToNBOUI32(0x11223344u), 0x44332211u);
    EXPECT_EQ(FromNBOUI16(0x1122), 0x2211);
    EXPECT_EQ(ToNBOI64(0x0102030405060708ll), 0x0807060504030201ll);
    EXPECT_EQ(ToNBOF32(1.0f), 1.0f);
}

TEST(ParseHex, ReadsDigitsAndCountsOtherCharacters) {
    struct Case {
        const char* text;
        u64 value;
    };
    // A character that is no hex digit still adds a value: '-' (45) minus '0' (48) is -3, or 253
    // as an unsigned byte, so "1-" gives 1 * 16 + 253 = 269.
    const Case cases[] = {{"0x1F", 31}, {"1f", 31}, {"", 0}, {"0x", 0}, {"1-", 16 + 253}, {"FFFFFFFFFFFFFFFFF", ~0ull}};
    for (const Case& c : cases) EXPECT_EQ(ParseHex(c.text), c.value) << c.text;
}

TEST(MD5, MatchesTheReferenceDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
        {std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"}, // padding spills into a second block
    };
    for (const Case& c : cases) {
        MD5 md5(c.input.data(), static_cast<int>(c.input.size()));
        EXPECT_EQ(md5.ToString(), Qe::PureString(c.digest)) << c.input;
    }
    // Fed in pieces of any size, the digest is the same.
    const std::string& longest = cases[3].input;
    // The sizes lie around MD5's 64-byte block. With 63, the 80 bytes arrive as 63 and 17, so the
    // second piece has to finish one block and start the next.
    for (int piece : {1, 7, 63, 64, 65}) {
        MD5 pieces;
        pieces.Begin();
        for (size_t at = 0; at < longest.size(); at += static_cast<size_t>(piece))
            pieces.Add(longest.data() + at, static_cast<int>(std::min(longest.size() - at, static_cast<size_t>(piece))));
        pieces.End();
        EXPECT_EQ(pieces.ToString(), Qe::PureString(cases[3].digest)) << piece;
        EXPECT_EQ(pieces.GetLength(), longest.size());
    }
        // The 64-bit form adds the two little-endian halves of the digest.
    MD5 empty("", 0);
    EXPECT_EQ(static_cast<u64>(empty), 0x04B2008FD98C1DD4ull + 0x7E42F8EC980980E9ull);
}

TEST(DateTime, PacksFieldsAndScalesMilliseconds) {
    DateTime t(2024, 2, 29, 23, 59, 58, 500);
    EXPECT_EQ(t.GetYear(), 2024);
    EXPECT_EQ(t.GetMonth(), 2);
    EXPECT_EQ(t.GetDay(), 29);
    EXPECT_EQ(t.GetHour(), 23);
    EXPECT_EQ(t.GetMinute(), 59);
    EXPECT_EQ(t.GetSecond(), 58);
    EXPECT_EQ(t.GetMilisec(), 500);
    // A second has 2^24 ticks. 500 ms is exactly half of them, but 1 ms is 16777.216 ticks, cut to
    // 16777, which scales back to just under 1 and reads as 0.
    EXPECT_EQ(DateTime(2024, 1, 1, 0, 0, 0, 1).GetMilisec(), 0); // integer scaling both ways
    EXPECT_EQ(t.GetDayOfWeek(), 0);
}

TEST(DateTime, UnixTimesAreUtcWhateverTheZone) {
    const char* old = std::getenv("TZ");
    // A copy is needed because setenv may invalidate the text that getenv returned.
    const std::string saved = old ? old : "";
    for (const char* zone : {"UTC0", "EST5EDT", "Europe/Berlin"}) {
        setenv("TZ", zone, 1);
        tzset();
        // A summer date: a DST flag of 0 with local time would be an hour off.
        DateTime summer(2023, 7, 1, 12, 0, 0, 0);
        EXPECT_EQ(summer.ToUnixTime(), 1688212800) << zone;
        DateTime back;
        back.FromUnixTime(1688212800);
        EXPECT_EQ(back, summer) << zone;
    }
    // An unset TZ and an empty one mean different zones, so a variable that was absent is removed,
    // not set to "".
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(DateTime, AddsAndSubtractsSpans) {
    DateTime t(2023, 12, 31, 23, 59, 30, 0);
    DateTime later = t + DateTimeSpan(45000000); // 45 s
    EXPECT_EQ(later, DateTime(2024, 1, 1, 0, 0, 15, 0));
    EXPECT_EQ((later - t).m_Microseconds, 45000000);
    EXPECT_EQ((t - later).m_Microseconds, -45000000);
    // Halves go to the even neighbour: 2.5 down to 2, 3.5 up to 4.
    EXPECT_EQ(DateTimeSpan::_Round(2.5), 2.0);
    EXPECT_EQ(DateTimeSpan::_Round(3.5), 4.0);
}

// Spans go in and come back to the microsecond, however long.
TEST(DateTime, LongSpansKeepEveryMicrosecond) {
    const DateTime t(2000, 6, 15, 12, 0, 0, 0);
    const s64 year = 31556952LL * 1000000;  // a mean Gregorian year
    // 1900 years are about 6.0e16 microseconds, more than the 2^53 up to which a double holds
    // every integer, so a detour through floating point would lose the last digits. From 2000 both
    // long spans stay within years 1 to 4095.
    for (s64 span : std::initializer_list<s64>{1, -1, 999999, 86400LL * 1000000 + 1, 100 * year + 7, 1900 * year + 123457,
                                                -1900 * year - 3}) {
        SCOPED_TRACE(span);
        const DateTime moved = t + DateTimeSpan(span);
        // A microsecond is 16.78 ticks: the nearest tick gives it back.
        EXPECT_EQ((moved - t).m_Microseconds, span);
        EXPECT_EQ((t - moved).m_Microseconds, -span);
    }
}

// A sum beyond the years a packed date holds stops at the first or last
// tick instead of wrapping the fields.
TEST(DateTime, SumsStopAtTheEndsOfThePackedYears) {
    const DateTime t(2000, 6, 15, 12, 0, 0, 0);
    DateTime last;
    // The last tick before year 4096: whole seconds up to that new year, shifted to ticks, less
    // one.
    last.FromQeTime((static_cast<s64>(Qe::daysSinceEpoch(4096, 1, 1)) * 86400 << 24) - 1);
    const DateTime first(1, 1, 1, 0, 0, 0, 0);
    const s64 year = 31556952LL * 1000000;
    struct Case {
        const char* what;
        s64 span;
        DateTime expected;
    };
    // 870000 weeks are about 16,700 years. The span itself fits in an s64, even as ticks (8.8e18
    // of at most 9.2e18), so the date's range has to be checked as well as the arithmetic.
    const Case cases[] = {
        {"the largest span", std::numeric_limits<s64>::max(), last},
        {"the smallest span", std::numeric_limits<s64>::min(), first},
        {"870000 weeks", 870000LL * 604800 * 1000000, last},
        {"3000 years back", -3000 * year, first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(t + DateTimeSpan(c.span), c.expected);
    }
    EXPECT_EQ(last.GetYear(), 4095);
}

TEST(DateTimeSpan, ParsesTermsOfNumbersAndUnitWords) {
    struct Case {
        const char* text;
        s64 microseconds;
    };
    // A bare number counts as seconds, also when a space parts it from its word, so "1 week" is
    // one second. An unknown word keeps the unit of the term before: "1h 2bogus" is 1 + 2 = 3
    // hours. With no earlier unit the term is worth 0.
    const Case cases[] = {
        {"90s", 90000000ll},        {"2h 30m", 9000000000ll}, {"-1d", -86400000000ll}, {"5", 5000000ll},
        {"1 week", 1000000ll},      {"3xyz", 0},              {"", 0},                 {"   ", 0},
        {"2MIN", 120000000ll},      {"1w", 604800000000ll},   {"1h 2bogus", 10800000000ll},
        {"1averyveryverylongunitwordindeed", 0},
    };
    for (const Case& c : cases) {
        DateTimeSpan span;
        EXPECT_TRUE(span.Parse(c.text));
        EXPECT_EQ(span.m_Microseconds, c.microseconds) << c.text;
    }
    s64 unit = 7;
    ParseUnit("fortnight", unit);
    EXPECT_EQ(unit, 7);
}

TEST(Random64, MatchesTheReferenceSequence) {
    // 5489 is the default seed of the standard 64-bit Mersenne Twister, and these are its first
    // outputs.
    Random64 a(5489);
    EXPECT_EQ(a.GetNext(), 14514284786278117030ull);
    EXPECT_EQ(a.GetNext(), 4620546740167642908ull);
    Random64 b(42), c(42);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(b.GetNext(), c.GetNext());
    for (int i = 0; i < 1000; ++i) {
        const f32 v = b.GetFloat32(2.0f, 3.0f);
        ASSERT_GE(v, 2.0f);
        ASSERT_LT(v, 3.0f);
    }
}

TEST(OnlineID, NamesHashToTheirId) {
    EXPECT_EQ(OnlineID().id, -1);
    EXPECT_EQ(OnlineID(s64(77)).id, 77);
    const OnlineID named(Qe::PureString("player"));
    EXPECT_EQ(named.id, static_cast<s64>(Qe::PureString("player").hashcode_fast()));
    // A name's id is not negative, so it cannot equal the -1 of a default OnlineID.
    EXPECT_GE(named.id, 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
