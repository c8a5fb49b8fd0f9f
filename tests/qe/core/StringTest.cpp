/*
 * Pins down the behaviour of the Qe string types (views, owning strings and strings with a fixed
 * capacity) together with number parsing, Base64, file name ordering and formatting. Null and
 * empty are checked as separate states throughout, and many inputs are views whose length, not a
 * zero byte, marks their end. Tests with many similar inputs loop over a table and stream the
 * input into the failure message, so a failing row can be identified. Tests that watch for
 * overruns fill the buffer with '#' first and then look at the bytes past the capacity. The tests
 * use local data only, so none relies on another having run.
 */
#include "qe/String.h"
#include "qe/Print.h"

#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using Qe::ConstString;
using Qe::PureString;
using Qe::String;

namespace {

// Copies by length, so views without a terminator and with embedded zero bytes come out whole.
// Null becomes the text <null>, which keeps a null string from passing as an empty one in a
// comparison.
std::string str(PureString s)
{
    return s.data() ? std::string(s.data(), static_cast<size_t>(s.length())) : std::string("<null>");
}

} // namespace

TEST(PureStringTest, NullAndEmptyAreDistinct)
{
    const PureString null;
    const PureString empty("");
    EXPECT_FALSE(null == empty);
    EXPECT_TRUE(null != empty);
    EXPECT_TRUE(null == PureString());
    EXPECT_TRUE(empty == PureString("", 0));
    // Both have length 0, so the order has to come from null versus non-null: null sorts first,
    // and swapping the operands flips the sign.
    EXPECT_EQ(null.compare(empty), -1);
    EXPECT_EQ(empty.compare(null), 1);
    EXPECT_EQ(null.compare(null), 0);
    EXPECT_TRUE(PureString("abc") == "abc");
    EXPECT_TRUE(PureString("abc", 2) == "ab");
    EXPECT_TRUE(PureString("abc") != "abd");
}

// The first differing byte decides, and length counts only when one text is a prefix of the other.
// As a signed byte 0xE9 is -23, below 'A' at 65, so switching to unsigned comparison would reverse
// the last two rows.
TEST(PureStringTest, CompareOrdersSignedBytesThenLength)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"abc", "abd", -1},
        {"abd", "abc", 1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"abc", "abc", 0},
        {"", "a", -1},
        {"\xE9x", "A", -1},  // bytes from 0x80 sort before ASCII
        {"A", "\xE9x", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PureString(c.a).compare(PureString(c.b)), c.expected) << c.a << " vs " << c.b;
        // Ties operator< to compare(), so sorting with either one gives the same order.
        EXPECT_EQ(PureString(c.a) < PureString(c.b), c.expected < 0) << c.a << " vs " << c.b;
    }
}

TEST(PureStringTest, CompareIgnoreCaseFoldsAsciiOnly)
{
    EXPECT_EQ(PureString("Hello").compareIgnoreCase("hELLO"), 0);
    EXPECT_EQ(PureString("abc").compareIgnoreCase("ABD"), -1);
    EXPECT_EQ(PureString("abcd").compareIgnoreCase("ABC"), 1);
    // 0xE9 and 0xC9 are the two cases of one letter in Latin-1, yet they must stay different
    // because folding covers ASCII letters alone.
    EXPECT_NE(PureString("\xE9").compareIgnoreCase("\xC9"), 0);
    EXPECT_EQ(PureString().compareIgnoreCase(""), -1);
}

TEST(PureStringTest, StartsAndEndsWith)
{
    const PureString null;
    const PureString text("config.cfg");
    // A null text has an empty prefix and suffix, although null and empty are not equal under
    // operator==.
    EXPECT_TRUE(null.startsWith(""));
    EXPECT_TRUE(null.startsWith(PureString()));
    EXPECT_FALSE(null.startsWith("a"));
    EXPECT_TRUE(null.endsWith(""));
    EXPECT_FALSE(null.endsWith("a"));
    EXPECT_TRUE(text.startsWith(""));
    EXPECT_TRUE(text.startsWith("conf"));
    EXPECT_FALSE(text.startsWith("cfg"));
    EXPECT_FALSE(PureString("ab").startsWith("abc"));
    EXPECT_TRUE(text.endsWith(".cfg"));
    EXPECT_FALSE(text.endsWith("conf"));
    EXPECT_FALSE(PureString("ab").endsWith("xab"));
}

TEST(PureStringTest, FirstIndexOf)
{
    EXPECT_EQ(PureString("abcabc").firstIndexOf("ca"), 2);
    EXPECT_EQ(PureString("abcabc").firstIndexOf("abc"), 0);
    EXPECT_EQ(PureString("abcabc").firstIndexOf("bcx"), -1);
    EXPECT_EQ(PureString("ab").firstIndexOf("abc"), -1);
    EXPECT_EQ(PureString("abc").firstIndexOf("c"), 2);
    EXPECT_EQ(PureString("abc").firstIndexOf(""), 0);
    // Searching for an empty text gives 0 in a non-null string but -1 in a null one, so callers
    // can't take a match for granted.
    EXPECT_EQ(PureString().firstIndexOf(""), -1);
    EXPECT_EQ(PureString().firstIndexOf("a"), -1);
}

TEST(PureStringTest, NumberRecognition)
{
    // The whole text must be used up by the conversion: leading blanks pass, while a trailing
    // blank or letter fails, including the suffix in 1.5f. The row 4294967376 is 2^32 + 80, so
    // cutting it to 32 bits would quietly give 80; isS32 has to refuse it while isS64 accepts it.
    struct Case {
        const char* text;
        bool s32;
        bool s64;
        bool isFloat;
    } cases[] = {
        {"0x1F", true, true, true},  // strtof reads hexadecimal floats too
        {"010", true, true, true},
        {"-42", true, true, true},
        {"  7", true, true, true},
        {"12a", false, false, false},
        {"", false, false, false},
        {"7 ", false, false, false},
        {"1.5", false, false, true},
        {"1.5f", false, false, false},
        {"1e3", false, false, true},
        // isS32 takes only what fits an int; asS32 would cut the rest.
        {"2147483647", true, true, true},
        {"-2147483648", true, true, true},
        {"0x7FFFFFFF", true, true, true},
        {"2147483648", false, true, true},
        {"-2147483649", false, true, true},
        {"4294967376", false, true, true},
        {"0xFFFFFFFF", false, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PureString(c.text).isS32(), c.s32) << c.text;
        EXPECT_EQ(PureString(c.text).isS64(), c.s64) << c.text;
        EXPECT_EQ(PureString(c.text).isFloat(), c.isFloat) << c.text;
    }
    EXPECT_FALSE(PureString().isS32());
    // A zero byte inside the view ends the conversion short of the end.
    EXPECT_FALSE(PureString("1\0" "2", 3).isS32());
}

TEST(PureStringTest, NumberConversion)
{
    EXPECT_EQ(PureString("0x1F").asS32(), 31);
    // A leading zero selects octal, so 010 is 8 and not 10. Padding decimal numbers with zeros
    // therefore changes their value.
    EXPECT_EQ(PureString("010").asS32(), 8);
    EXPECT_EQ(PureString("-42").asS32(), -42);
    EXPECT_EQ(PureString("4294967295").asU32(), 4294967295u);
    EXPECT_EQ(PureString("0xFFFFFFFF").asS32(), -1);  // truncated to 32 bits
    EXPECT_EQ(PureString("-9000000000").asS64(), -9000000000ll);
    EXPECT_EQ(PureString("18446744073709551615").asU64(), 18446744073709551615ull);
    EXPECT_FLOAT_EQ(PureString("1.5").asFloat(), 1.5f);
    // Only the view's bytes count, not what follows them in memory.
    EXPECT_EQ(PureString("123456", 3).asS32(), 123);
}

TEST(PureStringTest, NumberConversionOfLongTextUsesTheHeap)
{
    // 600 blanks and two digits make 602 characters. The blanks are skipped and the result is 77,
    // so long input must follow the same rules as short input, including the refusal once an x is
    // appended.
    std::string text(600, ' ');
    text += "77";
    EXPECT_TRUE(PureString(text.c_str()).isS32());
    EXPECT_EQ(PureString(text.c_str()).asS32(), 77);
    text += "x";
    EXPECT_FALSE(PureString(text.c_str()).isS32());
    EXPECT_FATAL(PureString(text.c_str()).asS32());
}

// Conversion has no error value to return, so text that might not be a number has to be tested
// with isS32, isS64 or isFloat first.
TEST(PureStringTest, ConvertingNonNumbersIsFatal)
{
    for (const char* text : {"", "12a", "abc", "1.5f"}) {
        const PureString s(text);
        EXPECT_FATAL(s.asS32()) << text;
        EXPECT_FATAL(s.asU32()) << text;
        EXPECT_FATAL(s.asS64()) << text;
        EXPECT_FATAL(s.asU64()) << text;
        EXPECT_FATAL(s.asFloat()) << text;
    }
    EXPECT_FATAL(PureString().asS32());
}

TEST(PureStringTest, ChopS32TakesLeadingNumber)
{
    ConstString rest;
    EXPECT_EQ(PureString("12,34").chopS32(rest), 12);
    EXPECT_EQ(str(rest), ",34");
    // Leading blank, sign and hexadecimal prefix all belong to the number: -0x10 gives -16.
    // Parsing stops at the next blank, which stays in the rest.
    EXPECT_EQ(PureString(" -0x10 tail").chopS32(rest), -16);
    EXPECT_EQ(str(rest), " tail");
    EXPECT_EQ(PureString("99").chopS32(rest), 99);
    EXPECT_EQ(rest.length(), 0);
    // Unlike asS32, trailing text is fine here, but the text must begin with a number; with
    // nothing to convert the call is fatal.
    EXPECT_FATAL(PureString("x1").chopS32(rest));
    EXPECT_FATAL(PureString("").chopS32(rest));
}

TEST(PureStringTest, HashcodeFast)
{
    // Values from an independent implementation of the mixing steps.
    struct Case {
        PureString text;
        u32 expected;
    } cases[] = {
        {"", 2936657373u},
        {"a", 3469258790u},
        {"abc", 2706219667u},
        {"\xFF\x80 high bytes", 3606412507u},  // bytes count as unsigned
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text.hashcode_fast(), c.expected) << c.text.data();
    EXPECT_EQ(PureString("x", -5).hashcode_fast(), 2936657373u);  // negative length hashes as empty
    // Null and empty share a hash although they compare unequal, so equal hashes must still be
    // followed by a real comparison.
    EXPECT_EQ(PureString().hashcode_fast(), 2936657373u);
}

TEST(ConstStringTest, RemoveLeadingWhiteSpaceNewlinesAndComments)
{
    int line = 0;
    // Two newlines are passed, one ending the comment and one on the blank line, so the counter
    // reaches 2. The newline that ends a comment must be counted too, or later line numbers would
    // drift.
    ConstString text(" \t# note\n\n  x");
    text.removeLeading_wsnlhc(line);
    EXPECT_EQ(str(text), "x");
    EXPECT_EQ(line, 2);

    line = 0;
    // A comment without a newline runs to the end of the text and leaves the line count alone.
    ConstString comment("# only a comment");
    comment.removeLeading_wsnlhc(line);
    EXPECT_EQ(comment.length(), 0);
    EXPECT_EQ(line, 0);

    // The counter is added to, not reset: 5 plus two CR LF pairs gives 7, so a pair counts as one
    // line. Removal stops at the first other character, which leaves the comment after key in
    // place.
    line = 5;
    ConstString crlf("\r\n\r\nkey # trailing");
    crlf.removeLeading_wsnlhc(line);
    EXPECT_EQ(str(crlf), "key # trailing");
    EXPECT_EQ(line, 7);

    ConstString null;
    null.removeLeading_wsnlhc(line);
    EXPECT_TRUE(null.isNull());
}

TEST(ConstStringTest, SkipStopsAtTheEnd)
{
    ConstString text("abcdef");
    text.skip(2);
    EXPECT_EQ(str(text), "cdef");
    // Only four characters are left, so the skip is cut to 4. The result is empty but not null,
    // since the data pointer stays set.
    text.skip(100);
    EXPECT_EQ(text.length(), 0);
    EXPECT_FALSE(text.isNull());
}

TEST(PureStaticStringTest, ToUpperCaseChangesAsciiLettersOnly)
{
    char buffer[] = "abc-XYZ \xE9z";
    // The ten characters leave out the literal's terminator. The change is made in place, which is
    // why the check reads buffer and not the view.
    Qe::PureStaticString text(buffer, 10);
    text.toUpperCase();
    EXPECT_EQ(std::string(buffer, 10), "ABC-XYZ \xE9Z");
}

TEST(StringTest, ConstructionKeepsNullAndEmptyApart)
{
    const String fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(fromNull.isNull());
    EXPECT_EQ(fromNull.length(), 0);
    const String empty("");
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.length(), 0);
    const String copyOfNull(fromNull);
    EXPECT_TRUE(copyOfNull.isNull());
    const String copyOfEmpty(empty);
    EXPECT_FALSE(copyOfEmpty.isNull());
    const String text(PureString("abcdef", 3));
    EXPECT_EQ(str(text), "abc");
    const String copy(text);
    // Different pointers show that the copy has storage of its own, so changing one string can't
    // affect the other.
    EXPECT_NE(copy.data(), text.data());
    EXPECT_TRUE(copy == text);
}

TEST(StringTest, SetAndAppend)
{
    String s;
    s.set("hello", 4);
    EXPECT_EQ(str(s), "hell");
    s.set("zero-terminated");
    EXPECT_EQ(str(s), "zero-terminated");
    s.set(static_cast<const char*>(nullptr));
    EXPECT_TRUE(s.isNull());
    EXPECT_EQ(s.length(), 0);

    // s is null here; appending to it works as it would on an empty string.
    s += "ab";
    EXPECT_EQ(str(s), "ab");
    s += 'c';
    EXPECT_EQ(str(s), "abc");
    const char* before = s.data();
    s += "";
    s += PureString();
    EXPECT_EQ(s.data(), before);  // an empty addition changes nothing
    EXPECT_EQ(str(s), "abc");
}

TEST(StringTest, NullDataNeverCarriesALength)
{
    // A null pointer with a length would be read by every byte operation.
    String s("abc");
    s.set(nullptr, 5);
    EXPECT_TRUE(s.isNull());
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.hashcode_fast(), PureString("").hashcode_fast());
}

TEST(StringTest, SelfReferenceIsSafe)
{
    String s("abc");
    // The source lies in the very buffer that has to grow, so the old bytes must stay readable
    // until they have been copied.
    s += s;
    EXPECT_EQ(str(s), "abcabc");
    // Source and destination overlap: bytes 1 to 3 of abcabc are bca. Freeing or overwriting the
    // old text before reading it would break this.
    s = PureString(s.data() + 1, 3);
    EXPECT_EQ(str(s), "bca");
    s = s;
    EXPECT_EQ(str(s), "bca");
}

TEST(StringTest, MoveLeavesTheSourceNull)
{
    String a("moved");
    const char* data = a.data();
    // The cast does what std::move does. Getting the same data pointer back proves that the buffer
    // was handed over and not copied, and the null source no longer refers to it.
    String b(static_cast<String&&>(a));
    EXPECT_EQ(b.data(), data);
    EXPECT_TRUE(a.isNull());
    String c;
    c = static_cast<String&&>(b);
    EXPECT_EQ(c.data(), data);
    EXPECT_TRUE(b.isNull());
}

TEST(StringTest, ConvertsToViews)
{
    const String s("path/name.png");
    const ConstString cursor = s;
    // The view points at the string's own bytes, so it is valid only while s lives and keeps its
    // buffer.
    EXPECT_EQ(cursor.data(), s.data());
    EXPECT_TRUE(s.endsWith(".png"));
    EXPECT_EQ(s.firstIndexOf("/"), 4);
    EXPECT_TRUE(s == "path/name.png");
}

TEST(StaticStringTest, AssignmentStopsAtCapacity)
{
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // The capacity is 4 although the buffer has 8 bytes, so an overrun would show up in the '#'
    // fill. Byte 4 also stays '#', which shows that no terminator is written after a full string.
    Qe::StaticString s(buffer, 4);
    s = PureString("abcdefgh");
    EXPECT_EQ(s.length(), 4);
    EXPECT_EQ(std::string(buffer, 8), "abcd####");
    s = PureString("xy");
    EXPECT_EQ(str(s), "xy");
    s = PureString();
    EXPECT_EQ(s.length(), 0);
}

TEST(EmbeddedStringTest, AssignmentStopsAtN)
{
    // All 8 places hold text; none is set aside for a terminator. The two extra characters are
    // dropped without an error.
    Qe::EmbeddedString<8> e("0123456789");
    EXPECT_EQ(e.length(), 8);
    EXPECT_EQ(str(e), "01234567");
    e = "abc";
    EXPECT_TRUE(e == "abc");
    EXPECT_EQ(PureString(e).compare("abd"), -1);
    e = PureString();
    EXPECT_EQ(e.length(), 0);
    // Its own text is a valid source.
    e = "abcdef";
    e = PureString(e.data() + 2, 3);
    EXPECT_EQ(str(e), "cde");
}

TEST(StringZeroTerminatorTest, TerminatesEveryView)
{
    const char text[] = "abcdef";
    {
        // Byte 3 of text is 'd', not zero, so a terminated copy is needed; the differing pointer
        // below confirms that one was made.
        Qe::StringZeroTerminator<8> z(PureString(text, 3));
        EXPECT_STREQ(z.get(), "abc");
        EXPECT_NE(z.get(), text);
    }
    {
        // Already ending in a zero byte: used unchanged.
        Qe::StringZeroTerminator<8> z(PureString(text, 7));
        EXPECT_EQ(z.get(), text);
    }
    {
        // Length + 1 equal to N still fits inline; one more goes to the heap.
        Qe::StringZeroTerminator<4> fits(PureString(text, 3));
        EXPECT_STREQ(fits.get(), "abc");
        Qe::StringZeroTerminator<4> heap(PureString(text, 6));
        EXPECT_STREQ(heap.get(), "abcdef");
    }
    {
        // Braces are needed: with parentheses this line would declare a function taking a function
        // that returns PureString. A null view must give an empty C string, not a null pointer.
        Qe::StringZeroTerminator<4> null{PureString()};
        EXPECT_STREQ(null.get(), "");
    }
}

TEST(Base64Test, EncodesGroupsAndPadding)
{
    // Three bytes become four symbols. A remainder of two bytes gives three symbols and one '=', a
    // remainder of one gives two symbols and two. The last argument is the line length, and 0
    // means no breaks.
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"Man", "TWFu"},
        {"Ma", "TWE="},
        {"M", "TQ=="},
        {"foobar", "Zm9vYmFy"},
        {"fooba", "Zm9vYmE="},
    };
    for (const Case& c : cases) {
        const String out = Qe::getBase64Encoded(c.input, static_cast<int>(std::strlen(c.input)), 0);
        EXPECT_EQ(str(out), c.expected) << c.input;
    }
    const u8 high[] = {0xFF, 0xFE, 0x00};
    // The 24 bits split into 63, 63, 56 and 0, which are '/', '/', '4' and 'A'. Reading the bytes
    // as signed could spoil the upper bits.
    EXPECT_EQ(str(Qe::getBase64Encoded(high, 3, 0)), "//4A");
    EXPECT_TRUE(Qe::getBase64Encoded("x", 0, 76).isNull());
}

TEST(Base64Test, LineBreaksFallBetweenGroups)
{
    const std::string input(58, 'a');
    // 57 bytes are 19 groups, or exactly 76 characters. A break goes only between lines, so a full
    // last line gets none after it.
    const String full = Qe::getBase64Encoded(input.data(), 57, 76);
    EXPECT_EQ(full.length(), 76);
    EXPECT_EQ(PureString(full).firstIndexOf("\r\n"), -1);

    const String broken = Qe::getBase64Encoded(input.data(), 58, 76);
    // One more byte adds a break and a padded group: 76 + 2 + 4 = 82, with the last group starting
    // at 78. This is an ASSERT because the checks below index by that length.
    ASSERT_EQ(broken.length(), 82);
    EXPECT_EQ(PureString(broken).firstIndexOf("\r\n"), 76);
    EXPECT_EQ(str(PureString(broken).sub(78, 4)), "YQ==");

    // A line length that is not a multiple of 4 still gives whole groups per
    // line and a result exactly as long as what was written.
    const String odd = Qe::getBase64Encoded(input.data(), 9, 5);
    EXPECT_EQ(str(odd), "YWFh\r\nYWFh\r\nYWFh");
}

TEST(FileNameOrderTest, DirectoryThenExtensionThenName)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"b.png", "a/a.png", -1},  // no directory first
        {"x.cfg", "x.png", -1},
        {"a.png", "b.png", -1},
        {"b.cfg", "a.png", -1},  // the extension decides before the name
        {"dir/b.png", "dir/a.png", 1},
        {"a\\z.png", "b/a.png", -1},
        {"name", "name.png", 1},  // no dot: the whole name is the extension
        {"same/x.y", "same/x.y", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Qe::directoryExtensionFilenameCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result; a sort using this comparison depends on
        // that.
        EXPECT_EQ(Qe::directoryExtensionFilenameCompare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
    EXPECT_EQ(Qe::directoryExtensionFilenameCompare(ConstString(), "a"), -1);
    EXPECT_EQ(Qe::directoryExtensionFilenameCompare("a", ConstString()), 1);
}

TEST(StringFormatTest, FormatsIntoEachStringKind)
{
    String s("old");
    s.format("%n + %n = %n", 1, 2, 3);
    EXPECT_EQ(str(s), "1 + 2 = 3");
    s.format("[%n]", PureString("x"));
    EXPECT_EQ(str(s), "[x]");
    // A parameter may be the string being formatted.
    s.format("%n%n", s, s);
    EXPECT_EQ(str(s), "[x][x]");

    char buffer[32];
    Qe::StaticString fixed(buffer, 32);
    fixed.format("%n-%n", 7, PureString("b"));
    EXPECT_EQ(str(fixed), "7-b");

    Qe::EmbeddedString<16> embedded;
    embedded.format("v%n", 42);
    EXPECT_EQ(str(embedded), "v42");
}

TEST(StringFormatTest, LongOutputSpillsPastTheInlineBlock)
{
    const std::string text(3000, 'q');
    String s;
    s.format("<%n>", PureString(text.c_str()));
    // 3000 characters plus the two brackets. Stopping here on a wrong length avoids printing two
    // huge strings.
    ASSERT_EQ(s.length(), 3002);
    EXPECT_EQ(str(s), "<" + text + ">");
}

TEST(StringFormatTest, FixedBuffersStopAtTheirCapacity)
{
    // Text from outside (a long parameter) must not run past the buffer.
    const std::string outside(100, 'z');
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    Qe::StaticString fixed(buffer, 8);
    // The prefix takes 3 of the 8 places, leaving room for five z characters; the other 95 are
    // dropped. Bytes 8 to 11 must still hold '#'.
    fixed.format("id:%n", PureString(outside.c_str()));
    EXPECT_EQ(fixed.length(), 8);
    EXPECT_EQ(std::string(buffer, 12), "id:zzzzz####");

    Qe::EmbeddedString<4> embedded;
    // Numbers are cut like text: 123456 becomes 1234 with no error, so a buffer that is too small
    // can yield a plausible but wrong value.
    embedded.format("%n", 123456);
    EXPECT_EQ(str(embedded), "1234");
}

} }  // namespace QE_TEST_FILE_SCOPE
