// The font stage: a recipe renders through guifont's renderer into a font
// the game's reader takes with every listed character; a recipe that would
// steer a path, names an unknown key, a size out of range, a bad character
// list, a face that is not one, or a character the face lacks fails at the
// recipe. A picture stands for a code no face has, scaled to the line; the
// shipped fonts carry the table-name glyph that way.
#include "ContentTestSupport.h"

#include "qcontent/Font.h"

#include "GUI/Font/GUIQEFont.h"
#include "GUI/Font/GUITextCreator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

QContent::Bytes bytesOf(std::string const& text) { return QContent::Bytes(text.begin(), text.end()); }

bool haveFace()
{
    return std::filesystem::exists(std::string(QContent::fontFaceFolder) + "/DejaVuSans.ttf");
}

TEST(FontStage, ARecipeRendersAFontTheGameReadsWithEveryListedCharacter)
{
    if (!haveFace()) GTEST_SKIP() << "no DejaVu Sans (fonts-dejavu-core)";
    QContent::Diagnostics diagnostics;
    QContent::Bytes font;
    std::string face;
    const bool built = QContent::buildFont(
        "menu.font.cfg", bytesOf("face = DejaVuSans.ttf\nsize = 16\nchars = \"65-70,0x2026\"\nlineHeight = 20\n"), font,
        diagnostics, &face);
    if (!built && diagnostics.text().find("no font renderer") != std::string::npos)
        GTEST_SKIP() << "this build has no FreeType";
    ASSERT_TRUE(built) << diagnostics.text();
    EXPECT_EQ(face, std::string(QContent::fontFaceFolder) + "/DejaVuSans.ttf");
    GUI::cGUIQEFont back;
    ASSERT_TRUE(back.Load(font.data(), static_cast<s64>(font.size()), "menu"));
    for (int c : {int('A'), int('F'), 0x2026}) EXPECT_TRUE(back.HasGlyph(static_cast<unsigned short>(c))) << c;
    EXPECT_FALSE(back.HasGlyph('G')) << "not listed";
    EXPECT_EQ(back.GetLineHeight(), 20);
}

TEST(FontStage, BadRecipesFailAtTheRecipe)
{
    struct Case {
        const char* recipe;
        const char* message;
    } cases[] = {
        {"face = ../fonts/DejaVuSans.ttf\nsize = 16\n", "no folders"},
        {"face = /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\nsize = 16\n", "no folders"},
        {"size = 16\n", "no folders"},
        {"face = DejaVuSans.ttf\n", "no 'size'"},
        {"face = DejaVuSans.ttf\nsize = 300\n", "'size' is a whole number from 1 to 256"},
        {"face = DejaVuSans.ttf\nsize = 16\ncolour = red\n", "unknown key 'colour'"},
        {"face = DejaVuSans.ttf\nsize = 16\nchars = \"0-5\"\n", "'chars' is a list"},
        {"face = NoSuchFace.ttf\nsize = 16\n", "is not a face FreeType reads"},
        {"face = DejaVuSans.ttf\nsize = 16\nchars = \"0x4E00\"\n", "has no glyph for U+4E00"},
        {"face = DejaVuSans.ttf\nsize = 16\natlasWidth = 0\n", "'atlasWidth' is a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe);
        QContent::Diagnostics diagnostics;
        QContent::Bytes font;
        EXPECT_FALSE(QContent::buildFont("bad.font.cfg", bytesOf(c.recipe), font, diagnostics));
        const std::string text = diagnostics.text();
        if (text.find("no font renderer") != std::string::npos) continue;  // checked before rendering or not at all
        EXPECT_NE(text.find("bad.font.cfg: error: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_TRUE(font.empty());
    }
}

// The glyph's cell: its advance and the share of its cell it covers.
struct GlyphCoverage {
    float advance = 0;
    float covered = 0;
};

GlyphCoverage CoverageOf(const QContent::Bytes& font, unsigned short code)
{
    // The file: format, width, height, the RGBA pixels, line height, glyph
    // count, then per glyph its code, x, y and width (little-endian).
    auto u16 = [&](size_t at) { return static_cast<unsigned>(font[at] | font[at + 1] << 8); };
    const unsigned width = u16(2), height = u16(4);
    const size_t glyphs = 6 + size_t(width) * height * 4;
    const unsigned line = u16(glyphs), count = u16(glyphs + 2);
    GlyphCoverage out;
    for (unsigned i = 0; i < count; ++i) {
        const size_t at = glyphs + 4 + 8 * size_t(i);
        if (u16(at) != code) continue;
        const unsigned x = u16(at + 2), y = u16(at + 4), w = u16(at + 6);
        double sum = 0;
        for (unsigned r = 0; r < line; ++r)
            for (unsigned c = 0; c < w; ++c) sum += font[6 + ((size_t(y) + r) * width + x + c) * 4 + 3];
        out.advance = static_cast<float>(w) / static_cast<float>(line);
        out.covered = static_cast<float>(sum / (255.0 * line * w));
    }
    return out;
}

constexpr const char* kSquareSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
                                   "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#000\"/></svg>";

TEST(FontStage, APictureIsTheGlyphOfItsCodeScaledToTheLine)
{
    if (!haveFace()) GTEST_SKIP() << "no DejaVu Sans (fonts-dejavu-core)";
    QContentTest::TempFolder data;
    // 40 x 20, its left half ink: a glyph two lines wide, half covered.
    data.write("gui/images/half.svg", kSquareSvg);
    QContent::Diagnostics diagnostics;
    QContent::Bytes font;
    std::vector<std::string> images;
    const bool built = QContent::buildFont(
        "glyph.font.cfg",
        bytesOf("face = DejaVuSans.ttf\nsize = 16\nchars = \"65,0xF000\"\nlineHeight = 20\n"
                "imageGlyph = \"0xF000=gui/images/half.svg\"\n"),
        font, diagnostics, nullptr, data.path(), &images);
    if (!built && diagnostics.text().find("no font renderer") != std::string::npos)
        GTEST_SKIP() << "this build has no FreeType";
    ASSERT_TRUE(built) << diagnostics.text();
    EXPECT_EQ(images, std::vector<std::string>{data.file("gui/images/half.svg")}) << "a dependency of the package";
    GUI::cGUIQEFont back;
    ASSERT_TRUE(back.Load(font.data(), static_cast<s64>(font.size()), "glyph"));
    EXPECT_TRUE(back.HasGlyph(0xF000));
    const GlyphCoverage glyph = CoverageOf(font, 0xF000);
    EXPECT_FLOAT_EQ(glyph.advance, 2.0f) << "the picture's proportions at the line's height";
    EXPECT_NEAR(glyph.covered, 0.5f, 0.03f);
}

TEST(FontStage, BadGlyphPicturesFailAtTheRecipe)
{
    QContentTest::TempFolder data;
    data.write("gui/images/half.svg", kSquareSvg);
    data.write("gui/images/sizeless.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"5\" height=\"5\"/></svg>");
    data.write("gui/images/broken.png", "not a picture");
    struct Case {
        const char* value;
        const char* message;
    } cases[] = {
        {"0xF000=../half.svg", "'imageGlyph' is"},
        {"0xF000=/etc/passwd.svg", "'imageGlyph' is"},
        {"0xF000=gui\\\\images\\\\half.svg", "'imageGlyph' is"},
        {"0xF000=gui/images/half.txt", "'imageGlyph' is"},
        {"0=gui/images/half.svg", "'imageGlyph' is"},
        {"0x10000=gui/images/half.svg", "'imageGlyph' is"},
        {"gui/images/half.svg", "'imageGlyph' is"},
        {"0xF000=gui/images/missing.svg", "image glyph gui/images/missing.svg: cannot be read"},
        {"0xF000=gui/images/sizeless.svg", "states no width and height"},
        {"0xF000=gui/images/broken.png", "image glyph gui/images/broken.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QContent::Diagnostics diagnostics;
        QContent::Bytes font;
        const std::string recipe = std::string("face = DejaVuSans.ttf\nsize = 16\nimageGlyph = \"") + c.value + "\"\n";
        EXPECT_FALSE(QContent::buildFont("bad.font.cfg", bytesOf(recipe), font, diagnostics, nullptr, data.path()));
        const std::string text = diagnostics.text();
        if (text.find("no font renderer") != std::string::npos) continue;
        EXPECT_NE(text.find("bad.font.cfg: error: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

// The menus' fonts as shipped: the table-name glyph is at least 0.8 of a
// line wide and covers at least 30 % of its cell in each.
TEST(FontStage, TheShippedFontsCarryTheTableNameGlyph)
{
    if (!haveFace()) GTEST_SKIP() << "no DejaVu (fonts-dejavu-core)";
    const char* data = std::getenv("QE_TEST_DATA");
    if (!data) GTEST_SKIP() << "QE_TEST_DATA is not set";
    for (const char* name : {"bold24", "bold36", "bold56", "condensed20"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(data) + "/gui/fonts/" + name + ".font.cfg";
        std::ifstream in(path, std::ios::binary);
        const std::string recipe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(recipe.empty()) << path;
        QContent::Diagnostics diagnostics;
        QContent::Bytes font;
        const bool built = QContent::buildFont(path, bytesOf(recipe), font, diagnostics, nullptr, data);
        if (!built && diagnostics.text().find("no font renderer") != std::string::npos)
            GTEST_SKIP() << "this build has no FreeType";
        ASSERT_TRUE(built) << diagnostics.text();
        const GlyphCoverage glyph = CoverageOf(font, 0xF000);
        EXPECT_GE(glyph.advance, 0.8f);
        EXPECT_GE(glyph.covered, 0.3f);

        // The name as the table list writes it, glyph first, is laid out
        // that glyph and a space wider than the bare name.
        GUI::cGUIQEFont back;
        ASSERT_TRUE(back.Load(font.data(), static_cast<s64>(font.size()), name));
        GUI::cGUITextCreator layout;
        const float line = back.GetLineHeight();
        const int size = static_cast<int>(line);
        auto widthOf = [&](const char16_t* text) {
            return layout.GetTextInfo(Qe::PureUcs2(text), back, size, 100 * line, 2 * line, 0, 0, 0, false, 1).width;
        };
        const float bare = widthOf(u"Demo");
        const float named = widthOf(u"\uF000 Demo");
        ASSERT_NE(back.GetGlyphInfo(0xF000), nullptr);
        const float extra = (back.GetGlyphInfo(0xF000)->advance + back.GetGlyphInfo(' ')->advance) * layout.GetScale();
        EXPECT_GT(bare, 0.0f);
        EXPECT_NEAR(named - bare, extra, 0.01f * line) << "bare " << bare << ", named " << named;
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
