// Image, font and movie files: the formats as read, shared image data, text
// layout, and files that are missing, short or lie about their sizes.
#include "DotMatrixFixtures.h"

#include "support/LogCapture.h"

#include "qe/FileSystem.h"
#include "qe/Loadable.h"


namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmdTest::DeviceTest;
using DmdTest::loadBytes;
using QeDmd::Bytes;

// Joins the rows with no separator, so a 3 x 3 image gives nine characters. '3' stands for a
// transparent dot and '0' to '2' for the levels that get drawn.
std::string dots(const DotMatrixImage& image) {
    std::string s;
    for (int y = 0; y < image.m_Height; ++y)
        for (int x = 0; x < image.m_Width; ++x) s += static_cast<char>('0' + image.dot(x, y));
    return s;
}

// The check on the writer is an EXPECT because gtest's ASSERT macros need a function that returns
// void. After a failed write the test goes on with whatever bytes there are.
Bytes fontFile(const std::vector<QeDmd::Glyph>& glyphs) {
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(QeDmd::writeFont(glyphs, bytes, error)) << error;
    return bytes;
}

using FileTest = DeviceTest;

TEST_F(FileTest, MovieFramesReadAsTheFormatSays) {
    DotMatrixMovie* movie = device->createMovie("unused", 25.0f);
    // Little-endian 16-bit numbers: two frames, then each frame's width 4, height 1 and its dots.
    // Four dots share a byte, the leftmost in the lowest two bits: 0x1B is 00 01 10 11 in binary
    // and reads from the right as 3, 2, 1, 0.
    ASSERT_TRUE(loadBytes(*movie, Bytes{0x02, 0x00, 0x04, 0x00, 0x01, 0x00, 0x1B, 0x04, 0x00, 0x01, 0x00, 0xE4}));
    ASSERT_EQ(movie->frameCount(), 2);
    EXPECT_EQ(dots(movie->frame(0)), "3210");
    EXPECT_EQ(dots(movie->frame(1)), "0123");
    // Identical frames share one copy of their bytes; frames that differ in
    // one byte do not.
    QeDmd::Art a{"#-.#", "...."}, b{"#-.#", "...-"};
    Bytes file;
    std::string error;
    ASSERT_TRUE(QeDmd::writeMovie({a, a, b}, file, error)) << error;
    // A second load into the same movie replaces its frames: three are left, not five.
    ASSERT_TRUE(loadBytes(*movie, file));
    ASSERT_EQ(movie->frameCount(), 3);
    // Compares addresses, not contents: equal frames must point at the same stored bytes.
    EXPECT_EQ(movie->frame(0).m_Data, movie->frame(1).m_Data);
    EXPECT_NE(movie->frame(0).m_Data, movie->frame(2).m_Data);
}

TEST_F(FileTest, APlainImageOfNoMultipleOfFourKeepsItsLastDotsTransparent) {
    // 3 x 1: the file stores no byte; 5 x 1: one byte and a missing dot.
    const Bytes three{0x03, 0x00, 0x01, 0x00};
    // The byte count of a plain image rounds down, 5 / 4 = 1. 0xE4 gives the dots 0, 1, 2, 3, and
    // the fifth dot, which has no byte, reads as 3.
    const Bytes five{0x05, 0x00, 0x01, 0x00, 0xE4};
    DotMatrixImage* a = DmdTest::loadImage(three);
    DotMatrixImage* b = DmdTest::loadImage(five);
    EXPECT_EQ(dots(*a), "333");
    EXPECT_EQ(dots(*b), "01233");
    device->clearPresentBuffer(1);
    device->drawImage(b, 0, 0, 0, 0, 128, 32);
    // Dots 0 to 2 replace the buffer's 1s. The fourth and fifth are transparent and the sixth
    // column lies outside the image, so all three keep the 1.
    EXPECT_EQ(DmdTest::row(*device, 0, 0, 6), "012111");
}

TEST_F(FileTest, GlyphsGetAnOutlineAtTheBorderLevel) {
    struct Case {
        const char* inner;
        int border;
        const char* image;
    };
    // The image is one dot larger than the inner glyph on each side. A dot that is not transparent
    // gives its four direct neighbours the border level, while the corners stay 3. A transparent
    // inner dot gets no outline, and a border level of 3 leaves the outline itself transparent.
    const Case cases[] = {
        {"#", 1, "313"
                 "121"
                 "313"},
        {" ", 1, "333333333"},
        {"-", 0, "303010303"},
        {"#", 3, "333323333"},
    };
    for (const Case& c : cases) {
        DotMatrixFont* font = dmxNew<DotMatrixFont>(const_cast<DmxSafeDump&>(device->safeList()), 1, 3,
                                                    static_cast<unsigned char>(c.border));
        ASSERT_TRUE(loadBytes(*font, fontFile({{'A', 4, {c.inner}}})));
        ASSERT_EQ(font->m_Glyphs.count, 1);
        EXPECT_EQ(dots(*font->m_Glyphs[0].image), c.image) << c.inner << " border " << c.border;
        EXPECT_EQ(font->m_Height, 3);
        // An explicit destructor call ends the font's lifetime but does not by itself give its
        // memory back.
        font->~DotMatrixFont();
    }
}

TEST_F(FileTest, GlyphRecordsFollowEachOtherAndSortByCode) {
    // 3 x 3 inner dots take three bytes (9 dots, the last byte partly used);
    // the next record must start right after them.
    DotMatrixFont* font = device->createFont("unused", 1, 3, 1);
    // Unlike plain images, glyphs round their byte count up: 9 dots take 3 bytes, where rounding
    // down would give 2 and start the record of 'B' one byte early. 'Z' is passed first, yet 'B'
    // must end up at index 0.
    ASSERT_TRUE(loadBytes(*font, fontFile({{'Z', 4, {"#.#", ".#.", "#.#"}}, {'B', 5, {"##", "##"}}})));
    ASSERT_EQ(font->m_Glyphs.count, 2);
    EXPECT_EQ(font->m_Glyphs[0].code, 'B');
    EXPECT_EQ(font->m_Glyphs[0].advance, 5);
    EXPECT_EQ(font->m_Glyphs[1].code, 'Z');
    // Unlit inner dots count as part of the glyph: they stay 0 and cause an outline just as lit
    // ones do. Only the four outer corners, which touch no inner dot directly, remain transparent.
    EXPECT_EQ(dots(*font->m_Glyphs[1].image), "31113"
                                              "12021"
                                              "10201"
                                              "12021"
                                              "31113");
    // Two inner rows plus the outline make 4. The taller 'Z', with 5 rows, does not raise the
    // font's height.
    EXPECT_EQ(font->m_Height, 4);  // the lowest code's glyph
}

TEST_F(FileTest, TextLayoutPlacesGlyphsAndSpaces) {
    DotMatrixFont* font = device->createFont("unused", 1, 3, 0);
    ASSERT_TRUE(loadBytes(*font, fontFile({{'B', 5, {"###"}}, {'A', 5, {"#"}}, {'C', 2, {"-"}}})));
    DotMatrixText text;
    font->getText(text, u"A B");
    // The space moves the next glyph on but gets no entry of its own.
    ASSERT_EQ(text.m_Count, 2u);
    EXPECT_EQ(text.m_Entries[0].x, 0);
    // A's advance of 5 and 4 more for the gap put B at 9. B's own advance of 5 then makes the
    // width 14.
    EXPECT_EQ(text.m_Entries[1].x, 9);
    // An entry points at the font's own glyph image, not at a copy.
    EXPECT_EQ(text.m_Entries[0].image, font->findGlyph('A')->image);
    EXPECT_EQ(text.m_Width, 14);
    EXPECT_EQ(text.m_Height, font->m_Height);
    // A character without a glyph takes the lowest code's glyph and advance;
    // a no-break space is a space.
    const char16_t nbsp[] = {u'?', 0x00A0, u'C', 0};
    // Laying out into a used text starts afresh, so the count is 2 again and not 4. C starts at 9
    // as B did, and its advance of 2 gives the width 11.
    font->getText(text, nbsp);
    ASSERT_EQ(text.m_Count, 2u);
    EXPECT_EQ(text.m_Entries[0].image, font->findGlyph('A')->image);
    EXPECT_EQ(text.m_Entries[1].x, 9);
    EXPECT_EQ(text.m_Width, 11);
    // The buffer grows only when the string is longer than its capacity.
    DotMatrixText buffer;
    buffer.setBufferSize(10);
    const DotMatrixText::Entry* before = buffer.m_Entries;
    // Ten characters fill a capacity of ten exactly, with no room kept for a terminator. The
    // eleventh forces a new capacity of just 11.
    font->getText(buffer, u"AAAAAAAAAA");
    EXPECT_EQ(buffer.m_Entries, before);
    EXPECT_EQ(buffer.m_Capacity, 10u);
    font->getText(buffer, u"AAAAAAAAAAA");
    EXPECT_EQ(buffer.m_Capacity, 11u);
    EXPECT_EQ(buffer.m_Count, 11u);
}

TEST_F(FileTest, AFontWithoutGlyphsLaysOutNothing) {
    DotMatrixFont* font = device->createFont("unused", 1, 3, 0);
    // A count of zero is a valid font, so the load succeeds, whereas a file without even the count
    // fails. With no lowest code to fall back on, findGlyph returns null and the layout stays
    // empty.
    ASSERT_TRUE(loadBytes(*font, Bytes{0x00, 0x00}));
    EXPECT_EQ(font->m_Height, 0);
    EXPECT_EQ(font->findGlyph('A'), nullptr);
    DotMatrixText text;
    font->getText(text, u"A B");
    EXPECT_EQ(text.m_Count, 0u);
    EXPECT_EQ(text.m_Width, 0);
    EXPECT_EQ(text.m_Height, 0);
}

// Broken files are reported and leave the font without glyphs or the movie
// without frames; nothing stops the program.
TEST_F(FileTest, BrokenFilesAreReportedAndLeaveNothingLoaded) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool font;
    };
    const Bytes goodFont = fontFile({{'A', 4, {"#.#", ".#."}}});
    // A count of 0xFFFF promises 65535 records where one follows. A size of 0xFFFF by 0xFFFF is
    // about 4.29 billion dots, more than a signed 32-bit int holds. In the last case the first
    // frame is complete and only the second lacks its byte, yet the movie must end up with no
    // frames at all.
    const Case cases[] = {
        {"empty font", {}, true},
        {"font count cut short", {0x01}, true},
        {"font count past the file", {0xFF, 0xFF, 'A', 0, 4, 0, 1, 0, 1, 0, 0}, true},
        {"glyph cut short", Bytes(goodFont.begin(), goodFont.end() - 1), true},
        {"glyph larger than the file", {0x01, 0x00, 'A', 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, true},
        {"empty movie", {}, false},
        {"frame count past the file", {0xFF, 0xFF, 4, 0, 1, 0, 0}, false},
        {"frame larger than the file", {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, false},
        {"frame cut short", {0x02, 0x00, 4, 0, 1, 0, 0x1B, 4, 0, 1, 0}, false},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the single line expected below belongs to that case
        // alone.
        QeTest::LogCapture errors;
        if (c.font) {
            DotMatrixFont* font = device->createFont("unused", 1, 3, 0);
            EXPECT_FALSE(loadBytes(*font, c.bytes)) << c.what;
            EXPECT_EQ(font->m_Glyphs.count, 0) << c.what;
            EXPECT_EQ(font->m_Height, 0) << c.what;
        } else {
            DotMatrixMovie* movie = device->createMovie("unused", 25.0f);
            EXPECT_FALSE(loadBytes(*movie, c.bytes)) << c.what;
            EXPECT_EQ(movie->frameCount(), 0) << c.what;
            EXPECT_EQ(movie->currentImage(), nullptr) << c.what;
        }
        // Stops the test here if the count is wrong, since the next line reads lines[0].
        ASSERT_EQ(errors.lines.size(), 1u) << c.what;
        EXPECT_NE(errors.lines[0].find("test/dotmatrix/file"), std::string::npos) << errors.lines[0];
    }
}

// Through the load repository: files come from the table's folder; a
// missing file or a name that leaves the folder is reported, not fatal.
TEST_F(FileTest, TheRepositoryReadsFromTheTablesFolderAndSurvivesMissingFiles) {
    const Bytes bytes = fontFile({{'A', 4, {"#"}}});
    Qe::FileSystem_General files;
    files.setNMaxOpenedFiles(4);
    files.m_memoryOnly = true;
    Qe::FileSystem_General::MemoryFile& file = files.m_memoryFiles.add();
    file.name = Qe::String("tables/t/dotmatrix/font.dmf");
    // Points into bytes, which is declared before files and so is destroyed after it.
    file.data = reinterpret_cast<const char*>(bytes.data());
    file.size = static_cast<s32>(bytes.size());
    // Puts the global file system back when the test ends, also when an ASSERT returns early.
    // Being declared after files, swap is destroyed first, so the global no longer points at files
    // when that goes.
    struct Swap {
        explicit Swap(Qe::FileSystem* f) : saved(Qe::fileSystem) { Qe::fileSystem = f; }
        ~Swap() { Qe::fileSystem = saved; }
        Qe::FileSystem* saved;
    } swap(&files);
    device->m_Prefix = Qe::String("tables/t/dotmatrix/");
    Qe::LoadRepository repository;
    device->setLoadRepository(&repository);
    QeTest::LogCapture errors;
    DotMatrixFont* font = device->createFont("font.dmf", 1, 3, 0);
    DotMatrixMovie* missing = device->createMovie("missing.dmm", 25.0f);
    DotMatrixFont* outside = device->createFont("../font.dmf", 1, 3, 0);
    DotMatrixMovie* absolute = device->createMovie("/etc/passwd", 25.0f);
    // Four objects were created but only two were queued: the names that leave the folder are
    // refused, though the caller still gets an empty font or movie to use.
    EXPECT_EQ(repository.loadables.count, 2);
    EXPECT_TRUE(repository.load_(nullptr, false));
    EXPECT_EQ(font->m_Glyphs.count, 1);
    EXPECT_EQ(missing->frameCount(), 0);
    EXPECT_EQ(outside->m_Glyphs.count, 0);
    EXPECT_EQ(absolute->frameCount(), 0);
    // The two refused names are reported at creation, so the missing file, found out only by
    // load_, comes third.
    ASSERT_EQ(errors.lines.size(), 3u);
    EXPECT_NE(errors.lines[2].find("missing.dmm"), std::string::npos) << errors.lines[2];
    // The refused movie still counts among the device's movies.
    EXPECT_EQ(device->movieCount(), 2);
}

TEST(ImageRepository, CopiesAreFreedOnlyWhenNoDeviceIsAlive) {
    dotMatrixImageRepository.destroy();
    const u8 bytes[3] = {1, 2, 3};
    // Taken after the clearing call above, so only later calls show in the difference.
    const int destroys = dotMatrixImageRepository.destroyCount();
    auto leaving = std::make_unique<DotMatrixDevice>();
    const u8* copy = dotMatrixImageRepository.add(bytes, 3);
    EXPECT_EQ(dotMatrixImageRepository.add(bytes, 3), copy);
    // The next table's device exists before the leaving one goes.
    auto arriving = std::make_unique<DotMatrixDevice>();
    leaving.reset();
    // Refused while the arriving device lives: the copy keeps its address and contents, and the
    // refusal does not add to destroyCount.
    EXPECT_FALSE(dotMatrixImageRepository.destroy());
    EXPECT_EQ(dotMatrixImageRepository.add(bytes, 3), copy);
    EXPECT_EQ(copy[2], 3);
    arriving.reset();
    EXPECT_TRUE(dotMatrixImageRepository.destroy());
    EXPECT_EQ(dotMatrixImageRepository.copyCount(), 0);
    EXPECT_EQ(dotMatrixImageRepository.destroyCount(), destroys + 1);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
