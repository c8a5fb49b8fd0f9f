// GUI fonts: the font file's glyph table and its fallbacks, refused files,
// the embedded slot and the font table built from the "Fonts" entries.
#include "wob/GUI/support/GUIFixture.h"
#include "wob/GUI/support/TestFonts.h"

#include "GUI/Font/GUIEmbeddedFont.h"
#include "GUI/Font/GUIFontStorage.h"
#include "GUI/Font/GUIQEFont.h"
#include "qe/BitmapRepository.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using GUITest::FontFile;

// Builds small font files in memory, loads them without an upload and compares the glyph records
// with numbers worked out by hand. A file has to be added to `files` under its name before a font
// can load it by that name. The first fixture holds a bare font; the second holds a font storage,
// set up in its constructor, and checks keys, indices and embedded slots. In the small files 'A'
// stands first because the first record doubles as the fallback, which leaves 'B' as the letter
// that can count as present.
class GUIFontTest : public GUITest::GUIFixture {
protected:
    GUI::cGUIQEFont font;
};

TEST_F(GUIFontTest, ReadsTheGlyphTableWithItsFallbackAndSpaceRecords)
{
    files.add("f.fnt", FontFile(4, 4, 32, {{'A', 1, 2, 3}, {'B', 0, 0, 2}}));
    ASSERT_TRUE(font.Create_NoUpload(nullptr, "f.fnt"));
    EXPECT_EQ(font.GetFontHeight(), 32);
    EXPECT_EQ(font.GetTexture(), &font.GetPlaneTexture());
    EXPECT_EQ(font.GetPlaneTexture().width, 4);
    EXPECT_EQ(font.GetPlaneTexture().format, Qe::RGBA8888);

    const GUI::sGlyphInfo& a = *font.GetGlyphInfo('A');
    EXPECT_EQ(a.advance, 3);
    // A record is code, x, y and advance, and the rectangle is divided by the texture size: left
    // 1/4, top 2/4, right (1 + 3)/4.
    EXPECT_FLOAT_EQ(a.left, 0.25f);
    EXPECT_FLOAT_EQ(a.top, 0.5f);
    EXPECT_FLOAT_EQ(a.right, 1.0f);
    // Bottom is y plus the line height, (2 + 32)/4 = 8.5; it is not clamped to the texture.
    EXPECT_FLOAT_EQ(a.bottom, 34.0f / 4);
    EXPECT_EQ(font.GetGlyphInfo('B')->advance, 2);

    EXPECT_EQ(font.GetGlyphInfo(0x20)->advance, 10) << "line height 32 / 3, truncated";
    // The pointers are compared, so both kinds of space must share one record.
    EXPECT_EQ(font.GetGlyphInfo(0xA0), font.GetGlyphInfo(0x20));
    EXPECT_EQ(font.GetGlyphInfo('z'), font.GetGlyphInfo('A')) << "unlisted: the first record";
    EXPECT_FALSE(font.HasGlyph('z'));
    EXPECT_FALSE(font.HasGlyph('A')) << "the first listed counts as missing";
    EXPECT_TRUE(font.HasGlyph('B'));
}

TEST_F(GUIFontTest, SpacesListedInTheFileAndRepeatedCodes)
{
    // The file gives both spaces an advance of 4, yet the record made from the line height, 32 / 3
    // = 10, has to win.
    files.add("f.fnt", FontFile(4, 4, 32, {{'A', 0, 0, 1}, {0x20, 0, 0, 4}, {0xA0, 0, 0, 4}, {'B', 0, 0, 2},
                                           {'B', 0, 0, 3}}));
    ASSERT_TRUE(font.Create_NoUpload(nullptr, "f.fnt"));
    EXPECT_EQ(font.GetGlyphInfo(0x20)->advance, 10);
    EXPECT_EQ(font.GetGlyphInfo(0xA0)->advance, 10);
    EXPECT_EQ(font.GetGlyphInfo('B')->advance, 3) << "the later entry wins";
}

TEST_F(GUIFontTest, AFileWithoutGlyphsHasOnlyTheSpaceRecord)
{
    // With no first record to fall back on, unknown codes get the space record, 9 / 3 = 3 wide.
    files.add("f.fnt", FontFile(4, 4, 9, {}));
    ASSERT_TRUE(font.Create_NoUpload(nullptr, "f.fnt"));
    EXPECT_EQ(font.GetGlyphInfo('x'), font.GetGlyphInfo(0x20));
    EXPECT_EQ(font.GetGlyphInfo('x')->advance, 3);
    EXPECT_FALSE(font.HasGlyph('x'));
}

TEST_F(GUIFontTest, BadFilesAreRefusedAndLeaveAFontWithoutGlyphs)
{
    // Bytes 0 to 5 hold the format code, width and height. Then come 4 x 4 x 4 = 64 bytes of
    // pixels, which puts the line height at 6 + 64 and the glyph count at 8 + 64.
    const std::string good = FontFile(4, 4, 32, {{'A', 0, 0, 3}});
    std::string code4 = good, code6 = good, zeroLine = good, manyGlyphs = good;
    code4[0] = 4;
    code6[0] = 6;
    zeroLine[6 + 64] = zeroLine[7 + 64] = 0;
    manyGlyphs[8 + 64] = static_cast<char>(0xFF);  // 255 glyphs, one present
    struct Case {
        const char* what;
        // The last case gives its length explicitly because its second byte is zero and would end
        // a C string. Its 65535 x 65535 pixels at 4 bytes each need 17179344900 bytes, more than
        // 32 bits can count.
        std::string bytes;
    } cases[] = {
        {"format code 4", code4},
        {"format code 6", code6},
        {"line height 0", zeroLine},
        {"more glyphs than bytes", manyGlyphs},
        {"zero width", FontFile(0, 4, 32, {})},
        {"zero height", FontFile(4, 0, 32, {})},
        {"cut in the header", good.substr(0, 5)},
        {"cut in the pixels", good.substr(0, 40)},
        {"cut in the glyphs", good.substr(0, good.size() - 1)},
        {"pixels past the file", std::string("\x02\x00\xff\xff\xff\xff", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GUITest::MemoryFiles own;
        own.add("bad.fnt", c.bytes);
        // A new font for each case, so that one result cannot carry over into the next.
        GUI::cGUIQEFont bad;
        EXPECT_FALSE(bad.Create_NoUpload(nullptr, "bad.fnt"));
        EXPECT_EQ(bad.GetGlyphInfo('A'), nullptr);
        // Not even the space record may exist here, unlike after a valid file that lists no
        // glyphs.
        EXPECT_EQ(bad.GetGlyphInfo(0x20), nullptr);
        EXPECT_FALSE(bad.HasGlyph('A'));
    }
    EXPECT_FALSE(font.Create_NoUpload(nullptr, "missing.fnt"));
    EXPECT_EQ(font.GetGlyphInfo(0x20), nullptr);
}

TEST_F(GUIFontTest, TheTextureStaysRegisteredWhileTheFontLives)
{
    // Kept outside the block because it is needed once the font is gone.
    int index;
    {
        GUI::cGUIQEFont own;
        index = own.GetPlaneTexture().repositoryIndex;
        ASSERT_GE(index, 0);
        EXPECT_EQ(Qe::bitmapRepository.texture(index), &own.GetPlaneTexture());
        EXPECT_EQ(own.GetPlaneTexture().getReferenceCount(), 2) << "the repository's and the font's";
    }
    EXPECT_FALSE(Qe::bitmapRepository.hasTexture(index));
}

TEST_F(GUIFontTest, TheEmbeddedSlotForwardsToItsInnerFont)
{
    GUI::cGUIEmbeddedFont slot;
    EXPECT_FALSE(slot.HasGlyph('B'));
    EXPECT_FALSE(slot.IsUploaded());
    EXPECT_EQ(slot.GetGlyphInfo('B'), nullptr) << "nothing to lay out with";

    files.add("f.fnt", FontFile(4, 4, 32, {{'A', 0, 0, 3}, {'B', 0, 0, 2}}));
    auto* inner = new GUI::cGUIQEFont();
    ASSERT_TRUE(inner->Create_NoUpload(nullptr, "f.fnt"));
    slot.SetInnerFont(inner, true);
    EXPECT_TRUE(slot.HasGlyph('B'));
    // Equal pointers show that the slot hands on the inner font's own records and not copies.
    EXPECT_EQ(slot.GetGlyphInfo('B'), inner->GetGlyphInfo('B'));
    EXPECT_EQ(slot.GetTexture(), inner->GetTexture());
    EXPECT_EQ(slot.GetFontHeight(), 32);
}

// The holder is declared before the storage that receives its address, so it is constructed before
// the storage and destroyed after it.
class GUIFontStorageTest : public GUITest::GUIFixture {
protected:
    GUIFontStorageTest() { storage.Initialize(&holder); }

    GUITest::TestParamHolder holder;
    GUI::cGUIFontStorage storage;
};

TEST_F(GUIFontStorageTest, OneFontPerKeyAndEmbeddedSlots)
{
    files.add("gui/fonts/menu.fnt", FontFile(4, 4, 32, {{'A', 0, 0, 3}, {'B', 0, 0, 2}}));
    // Two calls with one name make one entry, so the count below is 4: this font and three slots.
    storage.CreateQEFont("menu.fnt");
    storage.CreateQEFont("menu.fnt");
    storage.CreateEmbeddedFont("Title", "");
    storage.CreateEmbeddedFont("Body", "menu.fnt");
    storage.CreateEmbeddedFont("Other", "absent.fnt");
    ASSERT_EQ(storage.GetCount(), 4);
    EXPECT_EQ(storage.GetName(0), "gui/fonts/menu.fnt");
    // Claiming accepts the short name and finds the entry stored under the full path; FindFont
    // below compares the key as given.
    EXPECT_EQ(storage.ClaimFontIndex("menu.fnt"), 0);
    EXPECT_EQ(storage.ClaimFontIndex("Title"), 1);
    EXPECT_EQ(storage.ClaimFontIndex("nothing.fnt"), -1);
    EXPECT_EQ(storage.FindFont("menu.fnt"), -1) << "keys are full paths";

    EXPECT_FALSE(storage.GetFont(1)->HasGlyph('B')) << "an empty default: no glyphs";
    EXPECT_EQ(storage.GetFont(1)->GetGlyphInfo(0x20), nullptr);
    EXPECT_TRUE(storage.GetFont(2)->HasGlyph('B'));
    EXPECT_EQ(storage.GetFont(3)->GetGlyphInfo(0x20), nullptr) << "a missing default: no glyphs";
    // Valid indices are 0 to 3, and the first one past them gives null.
    EXPECT_EQ(storage.GetFont(4), nullptr);
}

TEST_F(GUIFontStorageTest, AFontThatDoesNotLoadStillTakesItsIndex)
{
    storage.CreateQEFont("absent.fnt");
    ASSERT_EQ(storage.ClaimFontIndex("absent.fnt"), 0);
    EXPECT_EQ(storage.GetFont(0)->GetGlyphInfo('A'), nullptr);
}

#ifdef GUI_TEST_FONT
// The font guifont made from DejaVu Sans at build time.
TEST_F(GUIFontTest, TheFontToolsFaceReadsBackWithEveryRequestedCharacter)
{
    // Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
    // cannot be opened yields an empty string and shows up at the load below.
    std::ifstream in(GUI_TEST_FONT, std::ios::binary);
    files.add("dejavu.fnt", std::string(std::istreambuf_iterator<char>(in), {}));
    QeTest::LogCapture log;
    ASSERT_TRUE(font.Create_NoUpload(nullptr, "dejavu.fnt")) << (log.lines.empty() ? "" : log.lines[0]);
    // As the first listed record counts as missing, this passes only if the file begins with a
    // code outside the range.
    for (unsigned short c = 33; c <= 126; ++c) EXPECT_TRUE(font.HasGlyph(c)) << c;
    for (unsigned short c : {0xE9, 0xFF, 0x2026, 0x265C}) EXPECT_TRUE(font.HasGlyph(c)) << c;
    EXPECT_FALSE(font.HasGlyph(0x4E00)) << "not requested";
    EXPECT_EQ(font.GetPlaneTexture().format, Qe::RGBA8888);
    const GUI::sGlyphInfo& m = *font.GetGlyphInfo('M');
    // Texture coordinates are fractions, so their difference times the texture height is a height
    // in pixels.
    EXPECT_NEAR((m.bottom - m.top) * font.GetTextureHeight(), font.GetLineHeight(), 1e-3)
        << "cells are one line high";
    EXPECT_GE(font.GetLineHeight(), 24);
    EXPECT_GT(m.advance, font.GetGlyphInfo('i')->advance);
}
#endif

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
