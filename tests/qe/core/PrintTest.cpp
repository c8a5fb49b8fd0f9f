/*
 * Formats values into in-memory sinks and compares the bytes or 16-bit units that arrive. Most
 * cases go through one of two helpers: one runs a whole format string with its arguments, the
 * other prints a single parameter without any format. The later tests call print() directly, to
 * reach 16-bit formats and buffered streams, and there a flush has to come before the target is
 * compared. Each test builds its own sinks, so the tests do not depend on one another.
 */
#include "qe/Print.h"

#include "support/FatalTrap.h"
#include "support/TextSink.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Qe;

namespace {

using QeTest::TextSink;

// The arguments are taken by reference and stay alive until the caller's full expression ends, so
// parameters that point at them are valid throughout print().
template <class... A>
std::string printed(const char* format, const A&... args) {
    TextSink sink;
    static const int unused = 0;  // keeps the array non-empty without a temporary
    const FormatParameter parameters[] = {FormatParameter(args)..., FormatParameter(unused)};
    // The count leaves out the extra last element. A print() that ignored the count would
    // therefore show a stray "0" where the tests expect nothing.
    print(sink, PureString(format), static_cast<int>(sizeof...(A)), parameters);
    return sink.bytes;
}

// Formatter results such as fs32(...) convert to a temporary parameter that lives until this call
// has returned.
std::string printedOne(const FormatParameter& p) {
    TextSink sink;
    p.print(sink);
    return sink.bytes;
}

PureUcs2 wide(const char16_t* text) { return PureUcs2(text); }

} // namespace

// "%n" takes the next argument and "%" with digits picks one by number, counted from 1. A numbered
// placeholder also moves the cursor: after "%3" the next "%n" takes the fourth argument. The
// closing '%' of a number is swallowed, so in "%1%2" the 2 is plain text.
TEST(Print, Placeholders) {
    EXPECT_EQ(printed("%n + %n = %n", 1, 2, 3), "1 + 2 = 3");
    EXPECT_EQ(printed("%2 %1", "a", "b"), "b a");
    EXPECT_EQ(printed("%3 %n", "a", "b", "c", "d"), "c d");  // the cursor is shared
    EXPECT_EQ(printed("100%%", 0), "100%");
    EXPECT_EQ(printed("%1%mm", 5), "5mm");
    EXPECT_EQ(printed("%1%2", 5), "52");  // '%' behind the digits ends the number
    EXPECT_EQ(printed("%12", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"), "l");
    EXPECT_EQ(printed("no placeholders"), "no placeholders");
    EXPECT_EQ(printed("%n%n", "x", "y"), "xy");
}

// Each format gets the single argument 7. A placeholder whose number has no argument prints
// nothing while the text around it stays, so "%n %n %n" gives 7 and two spaces. The long number
// does not fit in 32 bits and must not wrap round to a valid index.
TEST(Print, MalformedFormatsNeverReadPastTheArguments) {
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%n %n %n", "7  "},       // more placeholders than arguments
        {"[%9]", "[]"},
        {"[%0]", "[]"},
        {"[%99999999999999]", "[]"},
        {"50%", "50%"},            // '%' at the end
        {"%x%y", "%x%y"},          // unknown placeholders stay text
    };
    for (auto c : cases) EXPECT_EQ(printed(c.format, 7), c.expected) << c.format;
    TextSink sink;
    // An empty argument list may come with a null array, and a null format prints nothing.
    print(sink, PureString(), 0, static_cast<const FormatParameter*>(nullptr));
    print(sink, PureString(nullptr));
    EXPECT_EQ(sink.bytes, "");
}

// The formatters take width, alignment, value and base. Width -1 means no field; alignment 0 pads
// on the right, 1 on the left with spaces and 2 on the left with zeros. Zeros go in front of the
// sign, so -5 in width 4 becomes "00-5", and a value wider than its field is never cut. INT_MIN
// and LLONG_MIN are included because their magnitude does not fit the signed type.
TEST(Print, NumberFormatters) {
    const struct {
        std::string got;
        const char* expected;
    } cases[] = {
        {printedOne(fs32(-1, 0, -255, 16)), "-ff"},
        {printedOne(fs32(3, 2, 7)), "007"},
        {printedOne(fs32(3, 0, 7)), "7  "},
        {printedOne(fs32(3, 1, 7)), "  7"},
        {printedOne(fs32(3, 2, 12345)), "12345"},
        {printedOne(fs32(4, 2, -5)), "00-5"},
        {printedOne(fs32(4, 1, -5)), "  -5"},
        {printedOne(fs32(INT_MIN)), "-2147483648"},
        {printedOne(fs32(-1, 0, INT_MIN, 16)), "-80000000"},
        {printedOne(fu32(-1, 0, 5, 2)), "101"},
        {printedOne(fu32(-1, 0, 0x80000001u, 2)), "-1111111111111111111111111111111"},
        {printedOne(fu32(-1, 0, 0xFFFFFFFFu, 16)), "ffffffff"},
        {printedOne(fu32(4294967295u)), "4294967295"},
        {printedOne(fs64(LLONG_MIN)), "-9223372036854775808"},
        {printedOne(fs64(-1, 0, -1, 16)), "-1"},
        {printedOne(fu64(ULLONG_MAX)), "18446744073709551615"},
        {printedOne(fu64(-1, 0, ULLONG_MAX, 7)), "ffffffffffffffff"},
        {printedOne(fu64(20, 1, 0)), "                   0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Pointers print as 16 hexadecimal digits with leading zeros, null included, whether they are
// wrapped in fpointer or passed directly.
TEST(Print, PointersBooleansCharactersAndFloats) {
    const void* none = nullptr;
    EXPECT_EQ(printedOne(fpointer(none)), "0x0000000000000000");
    EXPECT_EQ(printedOne(none), "0x0000000000000000");
    EXPECT_EQ(printedOne(fpointer(reinterpret_cast<const void*>(0xABC123))), "0x0000000000abc123");
    EXPECT_EQ(printed("%n %n %n", true, false, 'x'), "true false x");

    EXPECT_EQ(printed("%n", 1.5f), "1.500000");
    EXPECT_EQ(printedOne(ffloat(2.5f, ".2f")), "2.50");
    EXPECT_EQ(printedOne(ffloat(2.5f, ConstString("08.3f"))), "0002.500");
    EXPECT_EQ(printedOne(ffloat(1e10f, "e")), "1.000000e+10");
    // These bits have all exponent bits set and a nonzero fraction, which makes a NaN. They are
    // copied with memcpy because a conversion would give the number 2139095041 instead.
    u32 bits = 0x7F800001u;
    float marked;
    std::memcpy(&marked, &bits, sizeof marked);
    EXPECT_EQ(printedOne(ffloat(marked, "f")), "specNaN");

    // The conversion reaches the C library: anything that would read another
    // argument or write memory falls back to "f".
    for (const char* unsafe : {"s", "n", "d", "f%s", "*.*f", "123456789.f", "", "%f"})
        EXPECT_EQ(printedOne(ffloat(1.5f, unsafe)), "1.500000") << unsafe;
    // A null conversion also falls back to six decimals.
    EXPECT_EQ(printedOne(ffloat(1.5f, static_cast<const char*>(nullptr))), "1.500000");
}

// Character arrays stop at the first zero or at their end, so the 8-byte buffer prints "buf" and
// the unterminated one "abc". A null pointer prints nothing. An enumerator and an unsigned char
// print as numbers, unlike a plain char.
TEST(Print, ValuesOfEachTypePrintThroughTheirAdapter) {
    enum Colour { Red = 3 };
    const char* text = "zero-terminated";
    const char* null = nullptr;
    char buffer[8] = "buf";
    char unterminated[3] = {'a', 'b', 'c'};
    String owned("owned");
    EmbeddedString<16> inlined("inlined");
    EXPECT_EQ(printed("%n|%n|%n|%n", short(-3), static_cast<unsigned char>(200), Red, 5000000000ll), "-3|200|3|5000000000");
    EXPECT_EQ(printed("%n|%n", static_cast<s64>(-7), static_cast<u64>(7)), "-7|7");
    EXPECT_EQ(printed("%n|%n|%n|%n", text, buffer, unterminated, null), "zero-terminated|buf|abc|");
    EXPECT_EQ(printed("%n|%n|%n|%n", PureString("pure"), ConstString("const"), owned, inlined),
              "pure|const|owned|inlined");
    EXPECT_EQ(printed("%n", 0.25), "0.250000");
}

// The arguments are text, width and alignment. Text longer than the field is printed whole, and
// empty text still fills its field, giving two spaces for width 2.
TEST(Print, TextFields) {
    const struct {
        std::string got;
        const char* expected;
    } cases[] = {
        {printedOne(fstring("ab", 5, 0)), "ab   "},
        {printedOne(fstring("ab", 5, 1)), "   ab"},
        {printedOne(fstring("ab", 5, 7)), ""},  // unknown alignment with a width prints nothing
        {printedOne(fstring("ab", -1, 7)), "ab"},
        {printedOne(fstring("abcdef", 3, 1)), "abcdef"},
        {printedOne(fstring(PureString(), 2, 1)), "  "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Without a field, a unit outside ASCII becomes '*'. With one, only its low byte is kept, so
// U+00E9 comes out as byte E9.
TEST(Print, SixteenBitTextToEightBitOutput) {
    const PureUcs2 cafe = wide(u"caf\u00e9");
    EXPECT_EQ(printed("%n", cafe), "caf*");
    EXPECT_EQ(printedOne(fucs2(cafe, 6, 1)), "  caf\xe9");  // with a field: low bytes
    EXPECT_EQ(printedOne(fucs2(cafe, 6, 0)), "caf\xe9  ");
    // The low byte of U+0100 is zero, so a conversion that merely cut the units down would give
    // zero bytes here, not asterisks.
    std::u16string longText(300, u'\u0100');
    EXPECT_EQ(printedOne(fucs2(PureUcs2(reinterpret_cast<const u16*>(longText.data()), 300))), std::string(300, '*'));
}

TEST(Print, SixteenBitFormats) {
    TextSink sink;
    const char wide8[] = "\xe9";
    // Parameters point at their values, so the values are named here.
    String name("k");
    const int answer = 42;
    const PureUcs2 text = wide(u"\u00e9\u4e2d");
    const fs32 padded(3, 2, 7);
    const PureString high(wide8, 1);
    const FormatParameter_Ucs2 parameters[] = {name, answer, text, padded, high};
    // "%4" picks the padded number and moves the cursor, so the "%n" after it takes the fifth
    // parameter.
    print(sink, wide(u"%n=%n %n %4 %n 100%%"), 5, parameters);
    // 8-bit arguments are widened byte by byte with sign extension.
    EXPECT_EQ(sink.units(), u"k=42 \u00e9\u4e2d 007 \uffe9 100%");

    // The buffered form gives the same units.
    TextSink target;
    {
        BufferedOutputStream buffered(&target, 64);
        // Only two of the five parameters are announced, which is enough for "%1" and "%2".
        print(buffered, wide(u"[%2|%1]"), 2, parameters);
        buffered.flush();
    }
    EXPECT_EQ(target.units(), u"[42|k]");

    TextSink unused;
    // With a width, fucs2 is fatal on 16-bit output, although the plain 16-bit text above prints
    // there.
    EXPECT_FATAL(fucs2(wide(u"x"), 3, 0).printUcs2(unused));
}

// The adapter lets the variadic print() write to a buffered stream. The target is compared only
// after the flush, since output may still sit in the 16-byte buffer.
TEST(Print, BufferedOutputAdapter) {
    TextSink target;
    BufferedOutputStream buffered(&target, 16);
    BufferedOutput out(buffered);
    print(out, "%n-%n", fstring("x", 3, 1), 12);
    buffered.flush();
    EXPECT_EQ(target.bytes, "  x-12");
}

} }  // namespace QE_TEST_FILE_SCOPE
