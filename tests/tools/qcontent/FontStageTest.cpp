// The font stage: a recipe renders through guifont's renderer into a font
// the game's reader takes with every listed character; a recipe that would
// steer a path, names an unknown key, a size out of range, a bad character
// list, a face that is not one, or a character the face lacks fails at the
// recipe.
#include "qcontent/Font.h"

#include "GUI/Font/GUIQEFont.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
