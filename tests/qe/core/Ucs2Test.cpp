/*
 * Checks 16-bit strings, from plain views to owning, fixed-buffer and embedded ones. It covers
 * comparison, number parsing, conversion from bytes and UTF-8, and formatting. The kinds treat
 * trouble differently: the owning string refuses bad UTF-8 and keeps its old text, while the
 * embedded one keeps what was decoded and stops at its capacity. A null string and an empty one
 * are distinct throughout, except in compare().
 */
#include "qe/Ucs2.h"
#include "qe/Print.h"

#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using Qe::PureString;
using Qe::PureUcs2;
using Qe::Ucs2;

namespace {

// Copies by length, so the text needs no terminator, and turns it into a type that can be compared
// with u"" literals.
std::u16string str(PureUcs2 s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.data()), static_cast<size_t>(s.length()));
}

} // namespace

TEST(PureUcs2Test, EqualityAndOrder)
{
    EXPECT_TRUE(PureUcs2(u"ab") == PureUcs2(u"ab"));
    // Null and empty differ under ==, although compare() below calls them equal.
    EXPECT_FALSE(PureUcs2() == PureUcs2(u""));
    EXPECT_TRUE(PureUcs2() == PureUcs2());
    struct Case {
        const char16_t* a;
        const char16_t* b;
        // The result is checked exactly, so compare() must return -1, 0 or 1 and not just a value
        // of the right sign.
        int expected;
    } cases[] = {
        {u"ab", u"abc", -1},
        {u"b", u"ab", 1},
        {u"abc", u"abc", 0},
        {u"\u00E9", u"A", 1},  // unsigned: no special place for high characters
        {u"\uFFFF", u"\u8000", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PureUcs2(c.a).compare(c.b), c.expected);
        EXPECT_EQ(PureUcs2(c.a) < PureUcs2(c.b), c.expected < 0);
        EXPECT_EQ(PureUcs2(c.a) > PureUcs2(c.b), c.expected > 0);
    }
    EXPECT_EQ(PureUcs2().compare(u""), 0);  // null gets no special treatment
}

TEST(PureUcs2Test, NumberConversion)
{
    EXPECT_EQ(PureUcs2(u"42").asS32(), 42);
    EXPECT_EQ(PureUcs2(u"0x10").asS32(), 16);
    EXPECT_EQ(PureUcs2(u"-7").asS32(), -7);
    EXPECT_EQ(PureUcs2(u"").asS32(), 0);
    EXPECT_FLOAT_EQ(PureUcs2(u"2.25").asFloat(), 2.25f);
    EXPECT_FLOAT_EQ(PureUcs2(u"").asFloat(), 0.0f);
    // Anything left over after the number is fatal, whether or not it is ASCII, whereas an empty
    // text is simply 0.
    EXPECT_FATAL(PureUcs2(u"4\u00E9").asS32());
    EXPECT_FATAL(PureUcs2(u"12a").asS32());
    EXPECT_FATAL(PureUcs2(u"1.5x").asFloat());
    // The digit comes after 600 blanks, so a conversion that cut the text to a shorter buffer
    // would return 0.
    std::u16string longText(600, u' ');
    longText += u"9";
    EXPECT_EQ(PureUcs2(longText.c_str()).asS32(), 9);
}

TEST(PureStaticUcs2Test, ToUpperCaseChangesAsciiLettersOnly)
{
    char16_t buffer[] = u"az\u00E9\u0430Z1";
    // All six characters are in range of the call, so the accented and Cyrillic letters stay
    // unchanged by rule and not because they lie past the end.
    Qe::PureStaticUcs2 text(reinterpret_cast<u16*>(buffer), 6);
    text.toUpperCase();
    EXPECT_EQ(std::u16string(buffer), u"AZ\u00E9\u0430Z1");
}

TEST(Ucs2Test, CopyAndSet)
{
    const Ucs2 text(PureUcs2(u"hello"));
    const Ucs2 copy(text);
    // Different addresses show that a copy owns its own characters.
    EXPECT_NE(copy.data(), text.data());
    EXPECT_TRUE(copy == text);
    EXPECT_TRUE(Ucs2(PureUcs2()).isNull());
    EXPECT_FALSE(Ucs2(PureUcs2(u"")).isNull());

    Ucs2 s;
    const u16 units[] = {1, 2, 3};
    s.set(units, 2);
    EXPECT_EQ(s.length(), 2);
    EXPECT_EQ(s[1], 2);
    // The cast selects the overload for 16-bit units. A null pointer wins over the length 4 and
    // gives a null string of length 0.
    s.set(static_cast<const u16*>(nullptr), 4);
    EXPECT_TRUE(s.isNull());
    EXPECT_EQ(s.length(), 0);

    s.allocate(3);
    EXPECT_EQ(s.length(), 3);
    EXPECT_FALSE(s.isNull());

    // The cast to an rvalue selects the move, which must leave the source null.
    Ucs2 moved(static_cast<Ucs2&&>(s));
    EXPECT_TRUE(s.isNull());
    EXPECT_EQ(moved.length(), 3);
}

TEST(Ucs2Test, SetFromUtf8)
{
    Ucs2 s;
    // Six bytes, in sequences of one, two and three, become three characters.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";
    EXPECT_TRUE(s.set(text.data(), static_cast<int>(text.size())));
    EXPECT_EQ(str(s), u"a\u00E9\u20AC");

    // Rejected texts leave the old contents.
    const char* rejected[] = {"x\xF0\x9F\x98\x80", "\xC1\xA9", "ab\xE2\x82", "\x80"};
    for (const char* bad : rejected) {
        EXPECT_FALSE(s.set(bad, static_cast<int>(std::char_traits<char>::length(bad)))) << bad;
        EXPECT_EQ(str(s), u"a\u00E9\u20AC");
    }

    EXPECT_TRUE(s.set("", 0));
    EXPECT_FALSE(s.isNull());
    EXPECT_EQ(s.length(), 0);
    EXPECT_TRUE(s.set(static_cast<const char*>(nullptr), 3));
    EXPECT_TRUE(s.isNull());
}

TEST(EmbeddedUcs2Test, SetWidensBytesWithSignExtension)
{
    Qe::EmbeddedUcs2<8> e;
    e.set(PureString("ab\xE9"));
    ASSERT_EQ(e.length(), 3);
    EXPECT_EQ(e.data()[0], u'a');
    // 0xE9 as a signed byte is -23, which is 0xFFE9 in 16 bits. set() does not decode; setAsUtf8()
    // does.
    EXPECT_EQ(e.data()[2], 0xFFE9);
    e.set(PureString());
    EXPECT_EQ(e.length(), 0);
    e.set(PureString("0123456789"));
    EXPECT_EQ(e.length(), 8);  // stops at N
}

TEST(EmbeddedUcs2Test, SetAsUtf8StopsAtCapacityAndAtTheInputsEnd)
{
    const std::string ascii(2000, 'x');
    static Qe::EmbeddedUcs2<1024> large;
    large.setAsUtf8(ascii.data(), static_cast<int>(ascii.size()));
    EXPECT_EQ(large.length(), 1024);

    Qe::EmbeddedUcs2<3> small;
    small.setAsUtf8(ascii.data(), static_cast<int>(ascii.size()));
    EXPECT_EQ(small.length(), 3);

    Qe::EmbeddedUcs2<8> e;
    const std::string mixed = "\xC3\xA9z";
    e.setAsUtf8(mixed.data(), static_cast<int>(mixed.size()));
    EXPECT_EQ(str(e), u"\u00E9z");

    // A sequence cut short by the end is dropped rather than read past it.
    const std::string cut = "ab\xE2\x82";
    e.setAsUtf8(cut.data(), static_cast<int>(cut.size()));
    // The complete characters before the cut are kept, unlike Ucs2::set, which rejects such a text
    // as a whole.
    EXPECT_EQ(str(e), u"ab");
    e.setAsUtf8(nullptr, 5);
    EXPECT_EQ(e.length(), 0);
}

TEST(Ucs2FormatTest, FormatsIntoEachStringKind)
{
    Ucs2 s;
    s.format(PureUcs2(u"%n/%n"), 3, 4);
    EXPECT_EQ(str(s), u"3/4");
    s.format(PureString("caf\xC3\xA9 %n"), PureUcs2(u"\u20AC"));  // a UTF-8 format is decoded
    EXPECT_EQ(str(s), u"caf\u00E9 \u20AC");
    // The string is its own argument, so the result has to be finished before the old text is
    // given up.
    s.format(PureUcs2(u"(%n)"), s);
    EXPECT_EQ(str(s), u"(caf\u00E9 \u20AC)");

    u16 buffer[16];
    Qe::StaticUcs2 fixed(buffer, 16);
    fixed.format(PureUcs2(u"%n%n%n%n%n"), 1, 2, 3, 4, 5);
    EXPECT_EQ(str(fixed), u"12345");
    fixed.format(PureString("%n:%n"), PureString("ab"), 9);  // an ASCII format is widened
    EXPECT_EQ(str(fixed), u"ab:9");

    Qe::EmbeddedUcs2<16> embedded;
    embedded.format(PureString("x=%n"), -5);
    EXPECT_EQ(str(embedded), u"x=-5");
}

TEST(Ucs2FormatTest, LongOutputSpillsPastTheInlineBlock)
{
    // With the final "!" the result has 1501 characters.
    const std::u16string text(1500, u'\u00E9');
    Ucs2 s;
    s.format(PureUcs2(u"%n!"), PureUcs2(text.c_str()));
    EXPECT_EQ(str(s), text + u"!");
}

TEST(Ucs2FormatTest, FixedBuffersStopAtTheirCapacity)
{
    const std::u16string outside(50, u'w');
    u16 buffer[8];
    // Marks every unit, so a write past the five the string is given shows up in buffer[5].
    for (u16& unit : buffer)
        unit = u'#';
    Qe::StaticUcs2 fixed(buffer, 5);
    fixed.format(PureUcs2(u"<%n>"), PureUcs2(outside.c_str()));
    // The full output would be 52 characters; the first five are "<" and four of the letters.
    EXPECT_EQ(str(fixed), u"<wwww");
    EXPECT_EQ(buffer[5], u'#');

    Qe::EmbeddedUcs2<3> embedded;
    embedded.format(PureString("%n"), 98765);
    // A number is cut like any other text: the leading digits stay and the rest is lost.
    EXPECT_EQ(str(embedded), u"987");
}

} }  // namespace QE_TEST_FILE_SCOPE
