/*
 * Checks the text tools: splitting into tokens, rounding to 32 bits, and the strings of bytes and
 * of 16-bit units. Tokens are compared as plain vectors through the helper below. The string tests
 * follow one question through the classes: whether a text is merely referenced or copied, which
 * they read off the data pointer.
 */
#include "CTessel/Common/TSString.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Copies each token by its length, so the result stays valid after the tokenizer is gone.
std::vector<std::string> tokens(const char* text) {
    TSTokenizer t{Qe::ConstString(text)};
    std::vector<std::string> out;
    for (unsigned i = 0; i < t.GetCount(); ++i) out.emplace_back(t.Get(i).data(), size_t(t.Get(i).length()));
    return out;
}

using Tokens = std::vector<std::string>;

// A dot belongs to a number when a digit stands directly next to it: "1.5" is one token, "a.5"
// gives "a" and ".5", and "a.b" gives three. An opening brace stays attached to the text that
// follows it, while brackets and parentheses stand alone. Quotes are removed, and an empty pair
// still yields an empty token, unlike blank text, which yields none.
TEST(TSTokenizer, SplitsAsTheDescriptionsNeed) {
    struct Case {
        const char* text;
        Tokens expected;
    } cases[] = {
        {"a.b = 1.5 # c", {"a", ".", "b", "=", "1.5", "#", "c"}},
        {"{a, b}", {"{a", ",", "b}"}},
        {"{ a , b }", {"{", "a", ",", "b", "}"}},
        {"x = 'hello world'", {"x", "=", "hello world"}},
        {"-2.25", {"-2.25"}},
        {"f(x)[2]", {"f", "(", "x", ")", "[", "2", "]"}},
        {"a\t\"b 'c'\"  d", {"a", "b 'c'", "d"}},
        {"x = 3.", {"x", "=", "3."}},
        {"1 . 5", {"1", ".", "5"}},
        {"a.5", {"a", ".5"}},
        {"", {}},
        {"   \t ", {}},
        {"k = ''", {"k", "=", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.text;
}

TEST(TSTokenizer, UnterminatedQuoteRunsToTheEndAndIsFlagged) {
    TSTokenizer t{Qe::ConstString("a = \"open text")};
    // The tokens are "a", "=" and the open text, which keeps its blank.
    ASSERT_EQ(t.GetCount(), 3u);
    EXPECT_TRUE(t.HasUnterminatedQuote());
    EXPECT_EQ(std::string(t.Get(2).data(), size_t(t.Get(2).length())), "open text");
    EXPECT_FALSE(TSTokenizer(Qe::ConstString("a = 'b'")).HasUnterminatedQuote());
}

TEST(TSTokenizer, KnowsLinesAndOffsets) {
    TSTokenizer t{Qe::ConstString("a = 1\nb = 'x'")};
    ASSERT_EQ(t.GetCount(), 6u);
    EXPECT_EQ(t.GetLine(0), 1);
    EXPECT_EQ(t.GetLine(3), 2);
    // The first line takes offsets 0 to 5 with its line break, so b is at 6, the equals sign at 8,
    // the quote at 10 and x at 11.
    EXPECT_EQ(t.GetOffset(5), 11); // after the opening quote
    EXPECT_TRUE(t.IsQuoted(5));
    EXPECT_EQ(t.Get(99).length(), 0); // out of range: empty
}

// Floats beyond the 32-bit range stop at its limits and NaN becomes 0. The 64-bit form does not
// clamp but keeps the low 32 bits: 0x100000005 gives 5, and 0xFFFFFFFF reads as -1.
TEST(Round, HalvesGoAwayFromZeroAndLimitsHold) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float in;
        s32 out;
    } cases[] = {
        {2.5f, 3},   {-2.5f, -3},         {-1.7f, -2},          {1.49f, 1},        {0.0f, 0},
        {nan, 0},    {3e9f, 2147483647},  {-3e9f, -2147483647 - 1}, {-0.4f, 0},
        {std::numeric_limits<float>::infinity(), 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(Round(c.in), c.out) << c.in;
    EXPECT_EQ(Round(0x100000005LL), 5);
    EXPECT_EQ(Round(-1LL), -1);
    EXPECT_EQ(Round(0xFFFFFFFFLL), -1);
}

TEST(TSStr, ReferencesCopiesAndClears) {
    static const char text[] = "abc";
    TSStr ref;
    ref.Ref(text);
    EXPECT_EQ(ref.GetData(), text);
    EXPECT_EQ(ref.GetMode(), TSStr::kReference);

    TSStr copyOfRef(ref);
    EXPECT_EQ(copyOfRef.GetData(), text); // a reference stays a reference

    TSStr owned;
    // Set copies the characters even when its source is a mere reference, unlike the copy
    // constructor above.
    owned.Set(ref);
    EXPECT_NE(owned.GetData(), text);
    EXPECT_EQ(owned.GetMode(), TSStr::kOwned);
    EXPECT_EQ(owned, ref);
    // The copy carries a terminating zero behind its three characters.
    EXPECT_EQ(owned.GetData()[3], 0);

    TSStr copyOfOwned(owned);
    EXPECT_NE(copyOfOwned.GetData(), owned.GetData()); // owned text is copied deeply
    EXPECT_EQ(copyOfOwned, owned);

    ref.Clear();
    EXPECT_TRUE(ref.IsEmpty());
    EXPECT_EQ(ref.GetMode(), TSStr::kEmpty);
    EXPECT_STREQ(text, "abc"); // the referenced source is untouched

    owned = owned; // self-assignment keeps the text
    EXPECT_EQ(owned, "abc");
}

// A prefix sorts before the longer text, and otherwise the first differing byte decides: Z is 0x5A
// and a is 0x61. 0xC3 counts as 195; read as a signed byte it would be negative and sort first.
TEST(TSStr, ComparesBytewiseWithTheShorterFirst) {
    EXPECT_LT(TSStr("ab").Compare(TSStr("abc")), 0);
    EXPECT_GT(TSStr("b").Compare(TSStr("abc")), 0);
    EXPECT_EQ(TSStr().Compare(TSStr("")), 0);
    EXPECT_LT(TSStr("Z").Compare(TSStr("a")), 0);
    EXPECT_GT(TSStr("\xC3").Compare(TSStr("a")), 0); // bytes are unsigned
}

TEST(TSUcs2, AttachSetAndCompare) {
    static const u16 units[] = {'H', 'i'};
    TSUcs2 attached;
    // The units have no terminator, so the length must be passed.
    attached.Attach(units, 2);
    EXPECT_EQ(attached.GetData(), units);
    TSUcs2 copy(attached);
    EXPECT_EQ(copy.GetData(), units);
    TSUcs2 owned;
    owned.Set(attached);
    EXPECT_NE(owned.GetData(), units);
    EXPECT_EQ(owned, attached);
    TSUcs2 widened;
    widened.SetWidened("\xE9");
    EXPECT_EQ(widened.GetData()[0], 0xE9); // one unit per byte, not sign-extended
    TSUcs2 longer;
    longer.SetWidened("Hi!");
    EXPECT_LT(attached.Compare(longer), 0);
}

// A count that reaches too far is cut at the end of the text: removing 10 units at position 3 of
// ABCDE leaves ABC.
TEST(TSEmbeddedUcs2, DeleteAtClampsToTheText) {
    TSEmbeddedUcs2<16> text;
    text.SetWidened("ABCDE");
    text.DeleteAt(3, 10);
    EXPECT_EQ(text.view(), Qe::PureUcs2(u"ABC"));
    text.DeleteAt(0, 1);
    EXPECT_EQ(text.view(), Qe::PureUcs2(u"BC"));
    text.DeleteAt(5, 1); // past the end: nothing
    EXPECT_EQ(text.GetLength(), 2);

    TSEmbeddedUcs2<4> small;
    small.SetWidened("ABCDEFG");
    // The capacity is four units, so the other three of the seven letters are dropped. Appending
    // to the full text then reports failure and adds nothing.
    EXPECT_EQ(small.GetLength(), 4);
    EXPECT_FALSE(small.Append('X'));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
