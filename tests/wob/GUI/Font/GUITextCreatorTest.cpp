// Text layout: wrapping, trimming, cutting, alignment, measuring, lists,
// upper case and the glyph mesh, with a font of known advances laid out at
// one layout unit per pixel (height 10, size 1000; a space is 3 wide).
#include "wob/GUI/support/GUITestHolder.h"
#include "wob/GUI/support/TestFonts.h"

#include "GUI/Font/GUIEmbeddedFont.h"
#include "GUI/Font/GUITextCreator.h"
#include "qe/SimpleDynamicRenderable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using GUI::cGUITextCreator;
using Line = cGUITextCreator::sTextLine;

// Lays out short texts with a fixed-width test font and compares lines, positions and vertices
// with sums done by hand. A line is a pointer and a count into the text and not a string of its
// own, so this helper copies it out for comparison and the text must outlive the lines. The usual
// order is wrapping, which gives lines and widths, then SetAlign, which gives x and y, then
// measuring or meshing. The list tests instead make one CreateListText call that also picks the
// size.
std::u16string LineText(const Line& line)
{
    return std::u16string(reinterpret_cast<const char16_t*>(line.start), static_cast<size_t>(line.count));
}

class TextCreatorTest : public testing::Test {
protected:
    // Copies the text into the fixture first, since callers pass temporaries and the lines are
    // read after this returns. The result describes the latest call only; another Wrap replaces
    // both text and lines.
    const Qe::DynamicArray<Line>& Wrap(const std::u16string& text, float maxWidth, bool trim = true,
                                       float lineSpacing = 0, float letterSpacing = 0)
    {
        m_Text = text;
        creator.WrapText(Qe::PureUcs2(m_Text.c_str()), font, 1000, maxWidth, 100, letterSpacing, trim, lineSpacing);
        return creator.GetLines();
    }
    std::vector<std::u16string> Texts() const
    {
        std::vector<std::u16string> out;
        for (int i = 0; i < creator.GetLines().count; ++i) out.push_back(LineText(creator.GetLines()[i]));
        return out;
    }
    cGUITextCreator::sTextInfo Info() const
    {
        cGUITextCreator::sTextInfo info;
        creator.GetTextInfo(info);
        return info;
    }

    // Letters not named here are 10 wide, so "ab" measures 20 and "a b" 23. The wide 'W' and
    // narrow 'i' are there for overflow and for lines of unequal width.
    GUITest::FixedFont font{10, {{'W', 50}, {'i', 6}}};
    cGUITextCreator creator;
    std::u16string m_Text;
};

TEST_F(TextCreatorTest, LinesOfNewlinesAndSpaces)
{
    struct Case {
        const char* what;
        std::u16string text;
        bool trim;
        std::vector<std::u16string> lines;
        std::vector<float> widths;
        // Line spacing is part of a line's height except on the last line: with height 10 and
        // spacing 2, three lines give 12, 12 and 10. Kept trailing spaces count in the width, 10 +
        // 10 + 3 + 3 = 26.
        std::vector<float> heights;
    } cases[] = {
        {"empty", u"", true, {}, {}, {}},
        {"a single newline: one empty line without spacing", u"\n", true, {u""}, {0}, {10}},
        {"a trailing newline adds no line", u"ab\n", true, {u"ab"}, {20}, {10}},
        {"two newlines inside: an empty full-height line", u"a\n\nb", true, {u"a", u"", u"b"}, {10, 0, 10},
         {12, 12, 10}},
        {"trailing spaces trimmed", u"ab  ", true, {u"ab"}, {20}, {10}},
        {"trailing spaces kept", u"ab  ", false, {u"ab  "}, {26}, {10}},
        {"spaces only, trimmed", u"   \nx", true, {u"", u"x"}, {0, 10}, {12, 10}},
        {"no-break spaces are spaces", u"a\u00A0", false, {u"a\u00A0"}, {13}, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit of 1000 is far beyond these texts, so only newlines can split them.
        Wrap(c.text, 1000, c.trim, 2);
        // Stops the test on a different line count, because the loop below indexes the lines by
        // the expected number.
        ASSERT_EQ(Texts(), c.lines);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_FLOAT_EQ(creator.GetLines()[static_cast<int>(i)].width, c.widths[i]) << i;
            EXPECT_FLOAT_EQ(creator.GetLines()[static_cast<int>(i)].height, c.heights[i]) << i;
        }
    }
    // Aligning and measuring must also work with no lines at all, even when centring in a real
    // box.
    Wrap(u"", 100);
    creator.SetAlign(GUI::eAlign_Center, GUI::eAlign_Center, 100, 100, Qe::PureUcs2(), 0);
    const cGUITextCreator::sTextInfo empty = Info();
    EXPECT_EQ(empty.lineCount, 0);
    EXPECT_EQ(empty.width + empty.height + empty.x + empty.y, 0);
}

TEST_F(TextCreatorTest, BreaksAtSpacesAndCutsWordsThatDoNotFit)
{
    struct Case {
        const char* what;
        std::u16string text;
        float maxWidth;
        std::vector<std::u16string> lines;
        // True where a line ends inside a word. A break at a space or the end of the text leaves
        // it false.
        std::vector<bool> broken;
    } cases[] = {
        {"the second word moves down whole", u"ab cd", 35, {u"ab", u"cd"}, {false, false}},
        {"a long word cut where it overflows", u"abcdef", 25, {u"ab", u"cd", u"ef"}, {true, true, false}},
        {"one character wider than the line", u"W", 20, {u"", u"W"}, {true, false}},
        {"a no-break space never breaks", u"ab\u00A0cd", 40, {u"ab\u00A0c", u"d"}, {true, false}},
        {"where a plain space breaks", u"ab cd", 40, {u"ab", u"cd"}, {false, false}},
        {"exactly full is no overflow", u"abcd", 40, {u"abcd"}, {false}},
    };
    // In "abcdef" at 25, "ab" takes 20 and 'c' would make 30, so the cut falls before 'c'. With a
    // no-break space, "ab c" takes 33 and 'd' would make 43, over 40, so only 'd' moves; with a
    // plain space the whole "cd" moves. A 'W' of 50 in a line of 20 leaves an empty line and is
    // then placed anyway, so layout always advances.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Wrap(c.text, c.maxWidth);
        ASSERT_EQ(Texts(), c.lines);
        for (size_t i = 0; i < c.broken.size(); ++i)
            EXPECT_EQ(creator.GetLines()[static_cast<int>(i)].broken, c.broken[i]) << i;
        // In this table the first line is cut whenever any line is, so its flag stands for the
        // whole text.
        EXPECT_EQ(Info().broken, c.broken[0]);
    }
    // Letter spacing counts between characters, not after the last.
    Wrap(u"abc", 34, true, 0, 2);
    EXPECT_EQ(Texts(), std::vector<std::u16string>({u"abc"}));
    // Three letters and two gaps: 3 x 10 + 2 x 2 = 34, exactly the limit.
    EXPECT_FLOAT_EQ(creator.GetLines()[0].width, 34);
    // A limit just under 34 is enough to push 'c' onto the next line.
    Wrap(u"abc", 33.9f, true, 0, 2);
    EXPECT_EQ(Texts(), std::vector<std::u16string>({u"ab", u"c"}));
}

TEST_F(TextCreatorTest, AlignsAndMeasures)
{
    struct Case {
        const char* what;
        std::u16string text;
        // Both directions share one set of numbers: 0 is none, 2 is centre in either, 1 and 3 are
        // top and bottom, 4, 5 and 6 are left, right and block centre.
        int vertical, horizontal;
        std::vector<float> xs, ys;
        // The measured block starts at the smallest x and is as wide as the widest line.
        float infoX, infoWidth;
    } cases[] = {
        {"none stays at 0", u"ab\niiiii", 0, 0, {0, 0}, {0, 0}, 0, 30},
        {"top left", u"ab\niii", 1, 4, {0, 0}, {0, 10}, 0, 20},
        {"centre", u"ab\niii", 2, 2, {40, 41}, {40, 50}, 40, 20},
        {"bottom right", u"ab\niii", 3, 5, {80, 82}, {80, 90}, 80, 20},
        {"block centre: widths 10 and 6 in 20 share x 5", u"a\ni", 1, 6, {45, 45}, {0, 10}, 45, 10},
    };
    // For "ab" and "iii", 20 and 18 wide, in a box of 100, centring gives (100 - 20)/2 = 40 and
    // (100 - 18)/2 = 41, and the right edge gives 80 and 82. Two lines of 10 are 20 high, so y
    // starts at 40 for centre and 80 for bottom. Block centre places the widest line, 10, at 45
    // and gives the others the same x.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Wrap(c.text, 100);
        creator.SetAlign(c.vertical, c.horizontal, c.what[0] == 'b' && c.what[1] == 'l' ? 100 : 100, 100,
                         Qe::PureUcs2(), 0);
        for (size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_FLOAT_EQ(creator.GetLines()[static_cast<int>(i)].x, c.xs[i]) << i;
            EXPECT_FLOAT_EQ(creator.GetLines()[static_cast<int>(i)].y, c.ys[i]) << i;
        }
        const cGUITextCreator::sTextInfo info = Info();
        EXPECT_FLOAT_EQ(info.x, c.infoX);
        EXPECT_FLOAT_EQ(info.width, c.infoWidth);
        EXPECT_FLOAT_EQ(info.height, 20);
        EXPECT_EQ(info.lineCount, 2);
    }
    Wrap(u"a\ni", 100);
    // In a box of 20 the shared x is (20 - 10)/2 = 5; centring each line by itself would put the
    // 'i' at 7.
    creator.SetAlign(GUI::eAlign_Top, GUI::eAlign_BlockCenter, 20, 100, Qe::PureUcs2(), 0);
    EXPECT_FLOAT_EQ(creator.GetLines()[0].x, 5);
    EXPECT_FLOAT_EQ(creator.GetLines()[1].x, 5);

    // Lines taller than the box centre above it.
    Wrap(u"a\nb\nc", 100);
    // Three lines are 30 high in a box of 10, so y is (10 - 30)/2 = -10, without clamping to 0.
    creator.SetAlign(GUI::eAlign_Center, GUI::eAlign_Left, 100, 10, Qe::PureUcs2(), 0);
    EXPECT_FLOAT_EQ(Info().y, -10);

    // An alignment a direction does not have is refused, not followed.
    Wrap(u"ab", 100);
    // 4 is a horizontal value given as the vertical one, and 1 the reverse.
    creator.SetAlign(4, 1, 100, 100, Qe::PureUcs2(), 0);
    creator.SetAlign(9, 3, 100, 100, Qe::PureUcs2(), 0);
    EXPECT_EQ(creator.GetLines()[0].x, 0);
    EXPECT_EQ(creator.GetLines()[0].y, 0);
}

TEST_F(TextCreatorTest, SizeAndFontScaleSetTheScale)
{
    GUITest::TestParamHolder holder;
    holder.fontScale = 2;
    creator.SetParamHolder(&holder);
    std::u16string text = u"ab";
    creator.WrapText(Qe::PureUcs2(text.c_str()), font, 500, 100, 100, 0, true, 0);
    // 500 / 1000 x 2 = 1, so "ab" keeps its width of 20.
    EXPECT_FLOAT_EQ(creator.GetScale(), 1);
    EXPECT_FLOAT_EQ(creator.GetLines()[0].width, 20);
    // The creator belongs to the fixture and outlives the local holder, so the pointer is taken
    // back before the holder goes. It also leaves the size alone to set the scale.
    creator.SetParamHolder(nullptr);
    creator.WrapText(Qe::PureUcs2(text.c_str()), font, 333, 100, 100, 0, true, 0);
    EXPECT_FLOAT_EQ(creator.GetSpaceWidth(), 0.99f) << "3 x 0.333, cut to hundredths";
}

TEST_F(TextCreatorTest, AFontWithoutGlyphsLaysOutNothing)
{
    // A slot with no inner font returns null for every glyph, spaces included, so there is nothing
    // to measure with.
    GUI::cGUIEmbeddedFont empty;
    std::u16string text = u"abc\ndef";
    creator.WrapText(Qe::PureUcs2(text.c_str()), empty, 1000, 100, 100, 0, true, 0);
    EXPECT_EQ(creator.GetLines().count, 0);
    Qe::SimpleDynamicRenderable renderable;
    cGUITextCreator::cRenderable target(&renderable, 0, 0, nullptr);
    // Meshing after an empty layout has to be a harmless call that leaves no vertices.
    creator.CreateRenderable(target, empty);
    EXPECT_EQ(target.vertexCount, 0);
}

TEST_F(TextCreatorTest, MeshesGlyphQuadsAndStopsAtTheCapacity)
{
    Wrap(u"a b", 100);
    creator.SetAlign(GUI::eAlign_Top, GUI::eAlign_Left, 100, 100, Qe::PureUcs2(), 0);
    // Sized to the limits from the start because the same arrays also take the overlong text
    // further down.
    std::vector<cGUITextCreator::sVertex> vertices(cGUITextCreator::MaxVertices);
    std::vector<u16> indices(cGUITextCreator::MaxIndices);
    int nv = 0, ni = 0;
    creator.BuildGeometry(font, vertices.data(), indices.data(), nv, ni);
    // Two visible letters at 4 vertices and 6 indices each.
    ASSERT_EQ(nv, 8) << "spaces draw nothing";
    ASSERT_EQ(ni, 12);
    // Corners run top left, bottom left, bottom right, top right. y falls going down, so the lower
    // two are at -10.
    const float expected[4][4] = {{0, 0, 0.25f, 0}, {0, -10, 0.25f, 0}, {10, -10, 0.75f, 0}, {10, 0, 0.25f, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(vertices[k].x, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(vertices[k].y, expected[k][1]) << k;
        EXPECT_FLOAT_EQ(vertices[k].v, k == 1 || k == 2 ? 0.75f : 0.25f) << k;
    }
    // 10 for 'a' plus 3 for the space.
    EXPECT_FLOAT_EQ(vertices[4].x, 13) << "after the space";
    // The test font derives u from the character code, so this also shows which glyph the second
    // quad belongs to.
    EXPECT_FLOAT_EQ(vertices[4].u, 'b' / 65536.0f);
    // Two triangles per quad; the second quad repeats the pattern with 4 added.
    const u16 order[12] = {1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(indices[k], order[k]) << k;

    // 1700 characters: the first 1600 are meshed, the arrays are not
    // written past (the sanitizer checks).
    Wrap(std::u16string(1700, u'a'), 1e9f);
    creator.BuildGeometry(font, vertices.data(), indices.data(), nv, ni);
    // 1600 characters at 4 vertices make 6400, which 16-bit indices can still address.
    EXPECT_EQ(nv, cGUITextCreator::MaxVertices);
    EXPECT_EQ(ni, cGUITextCreator::MaxIndices);
    Qe::SimpleDynamicRenderable renderable;
    renderable.indexType = 1;
    cGUITextCreator::cRenderable target(&renderable, 0, 0, nullptr);
    creator.CreateRenderable(target, font);
    EXPECT_EQ(target.vertexCapacity, cGUITextCreator::MaxVertices) << "grown to exactly what the mesh needs";
}

TEST_F(TextCreatorTest, ListTextsHangTheirContinuationsUnderTheText)
{
    // Bullet "- " is 10 + 2 and 3 + 2 wide at this size: 17.
    std::u16string text = u"- aaa bbb\n- cc";
    Qe::SimpleDynamicRenderable renderable;
    cGUITextCreator::cRenderable target(&renderable, 0, 0, nullptr);
    // Beside the bullet 45 remain. "aaa bbb" needs 30 + 3 + 30 = 63, so "bbb" wraps.
    creator.CreateListText(Qe::PureUcs2(text.c_str()), Qe::PureUcs2(u"- "), target, font, 1000, 1000, 17 + 45, 100,
                           GUI::eAlign_Top, GUI::eAlign_List, true, 0);
    ASSERT_EQ(Texts(), std::vector<std::u16string>({u"- aaa", u"bbb", u"- cc"}));
    EXPECT_FLOAT_EQ(creator.GetLines()[0].x, 0);
    // A continuation starts after the bullet's width, while a line with its own bullet goes back
    // to 0.
    EXPECT_FLOAT_EQ(creator.GetLines()[1].x, 17);
    EXPECT_FLOAT_EQ(creator.GetLines()[2].x, 0);
    EXPECT_FLOAT_EQ(creator.GetLines()[0].width, 33 + 17);
    EXPECT_EQ(creator.GetLines()[0].start, reinterpret_cast<const u16*>(text.c_str())) << "the caller's text";

    // Shrinks by 2 until it fits; one line of 20 'a' needs 200 + 17 at
    // size 1000, so 1000 and 998 do not fit in 120 x 12 but 500 does.
    std::u16string one = u"- " + std::u16string(11, u'a');
    // Eleven 'a' and the bullet take 110 + 17 = 127 at size 1000, over the width of 120, and a
    // height of 12 has no room for a second line of 10. The size therefore has to come down from
    // 1000, with 500 as the smallest allowed.
    creator.CreateListText(Qe::PureUcs2(one.c_str()), Qe::PureUcs2(u"- "), target, font, 1000, 500, 120, 12,
                           GUI::eAlign_Top, GUI::eAlign_List, true, 0);
    EXPECT_LT(creator.GetSize(), 1000);
    EXPECT_EQ(creator.GetLines().count, 1);

    // A size below the smallest is laid out as given, its own text.
    creator.CreateListText(Qe::PureUcs2(one.c_str()), Qe::PureUcs2(u"- "), target, font, 400, 500, 1000, 100,
                           GUI::eAlign_Top, GUI::eAlign_List, true, 0);
    // 400 is already below the minimum of 500, so it is neither raised nor reduced.
    EXPECT_EQ(creator.GetSize(), 400);
    ASSERT_EQ(creator.GetLines().count, 1);
    EXPECT_EQ(LineText(creator.GetLines()[0]), one);
}

TEST_F(TextCreatorTest, ListTextsAreCutAtTheirCapacities)
{
    std::u16string many;
    for (int i = 0; i < 150; ++i) many += u"-x\n";
    std::u16string longText(3000, u'y');
    Qe::SimpleDynamicRenderable renderable;
    cGUITextCreator::cRenderable target(&renderable, 0, 0, nullptr);
    // The starting size equals the smallest and the box is huge, so the result depends on the line
    // count alone and not on shrinking.
    creator.CreateListText(Qe::PureUcs2(many.c_str()), Qe::PureUcs2(u"-"), target, font, 1000, 1000, 1e6f, 1e6f,
                           GUI::eAlign_Top, GUI::eAlign_List, true, 0);
    EXPECT_EQ(creator.GetLines().count, 150);
    creator.CreateListText(Qe::PureUcs2(longText.c_str()), Qe::PureUcs2(u"-"), target, font, 1000, 1000, 1e9f, 100,
                           GUI::eAlign_Top, GUI::eAlign_List, true, 0);
    ASSERT_EQ(creator.GetLines().count, 1);
    // The width of 1e9 would hold all 3000 characters in one line, so the shorter count can only
    // come from the capacity.
    EXPECT_EQ(creator.GetLines()[0].count, cGUITextCreator::MaxListCharacters);
}

TEST(TextCreatorUpper, MapsLatinOneLettersAndStopsAtTheCapacity)
{
    std::u16string in = u"az\u00E9\u00E0\u00F6\u00F8\u00FD\u00DF\u00F7\u00FE\u00FF1!";
    u16 buffer[32];
    Qe::StaticUcs2 out(buffer, 32);
    cGUITextCreator::MakeUpper(Qe::PureUcs2(in.c_str()), out);
    // Mapped letters move down by 0x20, as U+00E9 to U+00C9. The sharp s, the division sign,
    // U+00FE and U+00FF stay as they are, and so do digits and punctuation.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.data()), static_cast<size_t>(out.length())),
              u"AZ\u00C9\u00C0\u00D6\u00D8\u00DD\u00DF\u00F7\u00FE\u00FF1!");
    // One element more than the capacity given below; a third mapped letter written there would
    // make it non-zero.
    u16 small[3] = {0, 0, 0};
    Qe::StaticUcs2 cut(small, 2);
    cGUITextCreator::MakeUpper(Qe::PureUcs2(in.c_str()), cut);
    EXPECT_EQ(cut.length(), 2);
    EXPECT_EQ(small[1], 'Z');
    EXPECT_EQ(small[2], 0) << "nothing past the capacity";
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
