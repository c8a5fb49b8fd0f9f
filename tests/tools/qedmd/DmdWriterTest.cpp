// The dot-matrix writer: dot packing, the three file layouts, the text form
// the program reads, and the input it refuses.
#include "qedmd/DmdWriter.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QeDmd::Bytes;

TEST(DmdWriter, FilesHoldTheFormatsLayouts) {
    Bytes image, movie, font;
    std::string error;
    // 5 x 1: one byte (dots 0-3, first in the low bits), the fifth dropped.
    ASSERT_TRUE(QeDmd::writeImage({".-# #"}, image, error)) << error;
    EXPECT_EQ(image, (Bytes{5, 0, 1, 0, 0xE4}));
    ASSERT_TRUE(QeDmd::writeMovie({{"# -."}, {".-# "}}, movie, error)) << error;
    EXPECT_EQ(movie, (Bytes{2, 0, 4, 0, 1, 0, 0x1E, 4, 0, 1, 0, 0xE4}));
    // A refused font writes nothing; a glyph keeps its last partial byte,
    // transparent where unused.
    EXPECT_FALSE(QeDmd::writeFont({{0x41, 6, {"#-."}}, {0x42, 6, {"#-", "."}}}, font, error));
    EXPECT_TRUE(font.empty());
    ASSERT_TRUE(QeDmd::writeFont({{0x41, 6, {"#-."}}}, font, error)) << error;
    EXPECT_EQ(font, (Bytes{1, 0, 0x41, 0, 6, 0, 3, 0, 1, 0, 0xC6}));
}

TEST(DmdWriter, TheTextFormSplitsBlocksAtEqualsLines) {
    std::vector<QeDmd::Glyph> glyphs;
    std::string error;
    ASSERT_TRUE(QeDmd::parseGlyphs("= 'A' 4\n # |\n# #\n= 0x42 5\n##\n", glyphs, error)) << error;
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].code, 'A');
    EXPECT_EQ(glyphs[0].advance, 4);
    EXPECT_EQ(glyphs[0].inner, (QeDmd::Art{" # ", "# #"}));
    EXPECT_EQ(glyphs[1].code, 0x42);
    std::vector<QeDmd::Art> frames;
    ASSERT_TRUE(QeDmd::parseFrames("=\n#.\n=\n.#\n", frames, error)) << error;
    EXPECT_EQ(frames.size(), 2u);
}

TEST(DmdWriter, BadInputIsRefusedWithAReason) {
    struct Case {
        const char* what;
        bool ok;
        const char* reason;
    };
    Bytes out;
    std::string e1, e2, e3, e4, e5;
    std::vector<QeDmd::Glyph> glyphs;
    std::vector<QeDmd::Art> frames;
    const Case cases[] = {
        {"ragged rows", QeDmd::writeImage({"##", "#"}, out, e1), "row 2"},
        {"unknown dot", QeDmd::writeImage({"#x"}, out, e2), "unknown dot 'x'"},
        {"glyph code", QeDmd::writeFont({{0x10000, 1, {"#"}}}, out, e3), "out of range"},
        {"glyph header", QeDmd::parseGlyphs("= A\n#\n", glyphs, e4), "CODE"},
        {"no frame", QeDmd::parseFrames("##\n", frames, e5), "no frame"},
    };
    const std::string* errors[] = {&e1, &e2, &e3, &e4, &e5};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FALSE(cases[i].ok) << cases[i].what;
        EXPECT_NE(errors[i]->find(cases[i].reason), std::string::npos) << cases[i].what << ": " << *errors[i];
    }
}

// The content tool's entry points: a font of whole cells comes out sorted by
// code; a glyph of another height, a code given twice, a movie whose frames
// differ in size are refused.
TEST(DmdWriter, BuiltFontsAreWholeCellsAndMoviesOneSize) {
    Bytes font, expected;
    std::string error;
    ASSERT_TRUE(QeDmd::buildDmdFont({{'B', 2, {"##", "# "}}, {'A', 2, {" #", "##"}}}, 2, font, error)) << error;
    ASSERT_TRUE(QeDmd::writeFont({{'A', 2, {" #", "##"}}, {'B', 2, {"##", "# "}}}, expected, error)) << error;
    EXPECT_EQ(font, expected);
    Bytes movie;
    ASSERT_TRUE(QeDmd::buildDmdMovie("art\n=\n#.\n=\n.#\n", movie, error)) << error;
    EXPECT_EQ(movie[0], 2);

    struct Case {
        const char* what;
        bool ok;
        std::string error;
        const char* reason;
    };
    Bytes out;
    std::string e[5];
    const Case cases[] = {
        {"short glyph", QeDmd::buildDmdFont({{'A', 1, {"#"}}, {'B', 1, {"#", "#"}}}, 2, out, e[0]), e[0],
         "glyph 65 is 1 rows high"},
        {"code twice", QeDmd::buildDmdFont({{'A', 1, {"#"}}, {'A', 1, {"."}}}, 1, out, e[1]), e[1], "given twice"},
        {"no glyph", QeDmd::buildDmdFont({}, 7, out, e[2]), e[2], "without glyphs"},
        {"frame sizes", QeDmd::buildDmdMovie("=\n##\n=\n#\n", out, e[3]), e[3], "frame 2 is 1 x 1"},
        {"no frame", QeDmd::buildDmdMovie("##\n", out, e[4]), e[4], "no frame"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.ok) << c.what;
        EXPECT_NE(c.error.find(c.reason), std::string::npos) << c.what << ": " << c.error;
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
