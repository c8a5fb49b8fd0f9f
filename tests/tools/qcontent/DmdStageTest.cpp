// The dmd stage: a font recipe draws a face 1-bit into whole cells the
// device reads with every listed character at the recipe's height; a movie
// in text art reads back with its frames; bad recipes and art fail at the
// source.
#include "qcontent/Dmd.h"
#include "qcontent/Font.h"

#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "qe/Loadable.h"
#include "qe/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Copies the characters without a terminating null, so a builder gets exactly the text written in
// the literal.
QContent::Bytes bytesOf(std::string const& text) { return QContent::Bytes(text.begin(), text.end()); }

// Looks only for the bold mono face the font test draws with, so a machine without it skips that
// test instead of failing it.
bool haveFace()
{
    return std::filesystem::exists(std::string(QContent::fontFaceFolder) + "/DejaVuSansMono-Bold.ttf");
}

struct Device {
    // The device gets the address of a member, so the repository is declared before the device and
    // is already built when this body runs.
    Device() { device->setLoadRepository(&repository); }
    ~Device()
    {
        // The device goes first, while the image repository it may have used still stands; only
        // then is that shared repository emptied, so the next test starts without this one's
        // images.
        device.reset();
        dotMatrixImageRepository.destroy();
    }
    Qe::LoadRepository repository;
    std::unique_ptr<DotMatrixDevice> device = std::make_unique<DotMatrixDevice>();
};

TEST(DmdStage, AFontRecipeDrawsEveryCharacterInCellsOfItsHeight)
{
    if (!haveFace()) GTEST_SKIP() << "no DejaVu Sans Mono Bold (fonts-dejavu-core)";
    QContent::Diagnostics diagnostics;
    QContent::Bytes font;
    std::string face;
    // The list asks for code 44, the ten digits 48 to 57 and the 26 capitals 65 to 90, which makes
    // the 37 glyphs counted further down.
    bool const built = QContent::buildDmd(
        "big.dmf.cfg", "dotmatrix/big.dmf",
        bytesOf("face = DejaVuSansMono-Bold.ttf\nheight = 16\nchars = \"44,48-57,65-90\"\n"), font, diagnostics, &face);
    // Only the message about the missing renderer skips the test; a failure for another reason
    // goes on to the assertion and prints its diagnostics.
    if (!built && diagnostics.text().find("no font renderer") != std::string::npos)
        GTEST_SKIP() << "this build has no FreeType";
    ASSERT_TRUE(built) << diagnostics.text();
    EXPECT_EQ(face, std::string(QContent::fontFaceFolder) + "/DejaVuSansMono-Bold.ttf");

    Device d;
    DotMatrixFont* back = d.device->addFont(1, 4, 0);
    Qe::MemoryInputStream stream(font.data(), static_cast<int>(font.size()));
    ASSERT_TRUE(back->loadableLoad("big.dmf", stream, nullptr));
    EXPECT_EQ(back->m_Glyphs.count, 1 + 10 + 26);
    EXPECT_EQ(back->m_Height, 16 + 2) << "the cell and its outline";
    // Drawn 1-bit: every dot the text lights is full; a capital fills the
    // cell's rows from top to bottom, '1' is as wide as '8' (a mono face).
    DotMatrixText text;
    back->getText(text, u"H");
    d.device->clearPresentBuffer(0);
    d.device->drawText(text, 1, 1, 0, 0, 128, 32);
    // Both start outside the rows 0 to 31, so a text that lights nothing leaves 99 and -1 and
    // fails the two row checks below.
    int top = 99, bottom = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x) {
            u8 const dot = d.device->presentBuffer()[y * 128 + x];
            EXPECT_TRUE(dot == 0 || dot == 2) << x << "," << y;
            if (dot == 2) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    // Rows 1 to 16 inclusive are 16 rows, the recipe's height without the outline.
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 16);
    EXPECT_EQ(back->findGlyph('1')->advance, back->findGlyph('8')->advance);
}

TEST(DmdStage, AMovieReadsBackWithItsFrames)
{
    QContent::Diagnostics diagnostics;
    QContent::Bytes movie;
    // Each "=" line opens a frame and the lines after it are its rows, so this art holds three
    // frames of 3 x 1 dots.
    ASSERT_TRUE(QContent::buildDmd("sel.dmm.txt", "dotmatrix/sel.dmm", bytesOf("=\n#-#\n=\n-#-\n=\n#.#\n"), movie,
                                   diagnostics))
        << diagnostics.text();
    Device d;
    DotMatrixMovie* back = d.device->createMovie("sel.dmm", 30.0f);
    Qe::MemoryInputStream stream(movie.data(), static_cast<int>(movie.size()));
    ASSERT_TRUE(back->loadableLoad("sel.dmm", stream, nullptr));
    EXPECT_EQ(back->frameCount(), 3);
}

TEST(DmdStage, BadSourcesFailAtTheSource)
{
    struct Case {
        char const* member;
        char const* source;
        char const* message;
    } const cases[] = {
        {"f.dmf", "face = ../DejaVuSansMono-Bold.ttf\nheight = 7\n", "no folders"},
        {"f.dmf", "face = DejaVuSansMono-Bold.ttf\n", "no 'height'"},
        {"f.dmf", "face = DejaVuSansMono-Bold.ttf\nheight = 40\n", "'height' is a whole number of dots from 1 to 32"},
        {"f.dmf", "face = DejaVuSansMono-Bold.ttf\nheight = 7\nsize = 9\n", "unknown key 'size'"},
        {"f.dmf", "face = DejaVuSansMono-Bold.ttf\nheight = 7\nchars = \"0x4E00\"\n", "has no glyph for U+4E00"},
        {"m.dmm", "##\n", "no frame"},
        {"m.dmm", "=\n##\n=\n#\n", "frame 2 is 1 x 1"},
        {"m.dmm", "=\n#x\n", "unknown dot"},
        {"x.dmx", "=\n#\n", "a dmd member is a font (.dmf) or a movie (.dmm)"},
    };
    for (Case const& c : cases) {
        QContent::Diagnostics diagnostics;
        QContent::Bytes out;
        // The member's suffix decides how the source is read: the last case holds art that would
        // do for a movie, yet it is refused for its name.
        EXPECT_FALSE(QContent::buildDmd("src", c.member, bytesOf(c.source), out, diagnostics)) << c.source;
        // Without a renderer a recipe may stop at that message before its own fault is found, so
        // such a build checks only that the source was refused.
        if (diagnostics.text().find("no font renderer") != std::string::npos) continue;
        EXPECT_NE(diagnostics.text().find(c.message), std::string::npos) << c.source << diagnostics.text();
        EXPECT_NE(diagnostics.text().find("src"), std::string::npos) << diagnostics.text();
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
