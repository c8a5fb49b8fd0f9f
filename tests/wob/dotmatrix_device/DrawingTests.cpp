// Drawing into the present buffer: clearing, clipping, transparency, the
// four-dot path and text placement.
#include "DotMatrixFixtures.h"

#include <climits>
#include <random>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmdTest::DeviceTest;
using DmdTest::loadImage;
using DmdTest::row;

// A w x h image whose dot (x, y) is 0, 1 or 2 by position, so every dot
// drawn can be told apart from its neighbours.
QeDmd::Art counting(int w, int h) {
    QeDmd::Art art(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) art[y][x] = ".-#"[(x + 2 * y) % 3];
    return art;
}

char expected(int x, int y) { return static_cast<char>('0' + (x + 2 * y) % 3); }

using DrawingTest = DeviceTest;

TEST_F(DrawingTest, ClearTakesTheLowByteOfTheValue) {
    device->clearPresentBuffer(0x102);
    for (int i = 0; i < DotMatrixDevice::kDots; ++i) ASSERT_EQ(device->presentBuffer()[i], 2) << i;
}

TEST_F(DrawingTest, ClipRectanglesLimitWhatIsDrawn) {
    DotMatrixImage* full = loadImage(QeDmd::Art(32, std::string(128, '#')));
    struct Case {
        int clip[4];
        int drawn;  // dots set to 2
    };
    const Case cases[] = {
        {{10, 0, 0, 32}, 0},            // no width
        {{0, 10, 128, 0}, 0},           // no height
        {{-10, -10, 300, 300}, 4096},   // the whole area
        {{120, 30, 50, 50}, 8 * 2},     // cut by the right and bottom edges
        {{-5, -5, 6, 6}, 1},            // one dot left of the edges
        {{5, 7, 1, 1}, 1},              // one dot wide and high
        {{200, 0, 10, 32}, 0},          // right of the area
    };
    for (const Case& c : cases) {
        device->clearPresentBuffer(0);
        device->drawImage(full, 0, 0, c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        int drawn = 0;
        for (int i = 0; i < DotMatrixDevice::kDots; ++i) drawn += device->presentBuffer()[i] == 2;
        EXPECT_EQ(drawn, c.drawn) << c.clip[0] << " " << c.clip[1] << " " << c.clip[2] << " " << c.clip[3];
    }
}

TEST_F(DrawingTest, ImagesPartlyOutsideShowTheirVisibleDots) {
    DotMatrixImage* image = loadImage(counting(12, 8));
    device->clearPresentBuffer(0);
    device->drawImage(image, -5, -3, 0, 0, 128, 32);
    // From its sixth column and fourth row on.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(row(*device, y, x, x + 1)[0], expected(x + 5, y + 3)) << x << "," << y;
    EXPECT_EQ(row(*device, 0, 7, 8), "0");
    EXPECT_EQ(row(*device, 5, 0, 1), "0");

    DotMatrixImage* small = loadImage(QeDmd::Art{"#-..", "-#..", "....", "...."});
    device->clearPresentBuffer(0);
    device->drawImage(small, 126, 30, 0, 0, 128, 32);
    EXPECT_EQ(row(*device, 30, 124), "0021");
    EXPECT_EQ(row(*device, 31, 124), "0012");
}

TEST_F(DrawingTest, PartsOneDotWideOrHighAreDrawn) {
    DotMatrixImage* image = loadImage(counting(4, 4));
    device->clearPresentBuffer(0);
    device->drawImage(image, 127, 10, 0, 0, 128, 32);  // one column visible
    for (int y = 0; y < 4; ++y) EXPECT_EQ(row(*device, 10 + y, 127)[0], expected(0, y)) << y;
    device->clearPresentBuffer(0);
    device->drawImage(image, 20, -3, 0, 0, 128, 32);  // one row visible
    const std::string lastRow{expected(0, 3), expected(1, 3), expected(2, 3), expected(3, 3)};
    EXPECT_EQ(row(*device, 0, 20, 24), lastRow);
}

TEST_F(DrawingTest, TransparentDotsKeepTheBuffer) {
    // Row of 8: byte 0xFF (all transparent), then byte 0x00 (four unlit).
    DotMatrixImage* image = loadImage(QeDmd::Art{"    ...."});
    device->clearPresentBuffer(2);
    device->drawImage(image, 0, 0, 0, 0, 128, 32);
    EXPECT_EQ(row(*device, 0, 0, 9), "222200002");
    DotMatrixImage* mixed = loadImage(QeDmd::Art{"- # . - "});
    device->clearPresentBuffer(2);
    device->drawImage(mixed, 1, 0, 0, 0, 128, 32);
    EXPECT_EQ(row(*device, 0, 0, 10), "2122202122");
}

// The four-dot path against the dot-by-dot rule, for every start inside a
// byte and every width up to two whole bytes beyond.
TEST_F(DrawingTest, TheFourDotPathEqualsDotByDot) {
    std::mt19937 random(7);
    QeDmd::Art art(3, std::string(13, ' '));
    for (auto& r : art)
        for (char& c : r) c = " .-#"[random() % 4];
    DotMatrixImage* image = loadImage(art);
    for (int offset = 0; offset < 4; ++offset)
        for (int width = 1; width <= 9; ++width) {
            device->clearPresentBuffer(1);
            // The clip starts the visible part `offset` dots into the image.
            device->drawImage(image, 10, 5, 10 + offset, 0, width, 32);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 13; ++x) {
                    const int v = image->dot(x, y);
                    const bool visible = x >= offset && x < offset + width;
                    const int want = visible && v != 3 ? v : 1;
                    ASSERT_EQ(device->presentBuffer()[(5 + y) * 128 + 10 + x], want)
                        << "offset " << offset << " width " << width << " dot " << x << "," << y;
                }
        }
}

TEST_F(DrawingTest, TextEntriesLandOneDotUpAndLeftOfTheirPlace) {
    DotMatrixImage* glyph = loadImage(QeDmd::Art{"#  ", "   ", "   "});
    DotMatrixText text;
    text.setBufferSize(2);
    text.m_Entries[0] = {glyph, 0, 0};
    text.m_Entries[1] = {glyph, 7, 0};
    text.m_Count = 2;
    device->clearPresentBuffer(0);
    device->drawText(text, 1, 1, 0, 0, 128, 32);
    EXPECT_EQ(row(*device, 0, 0, 9), "200000020");
    DotMatrixText empty;
    device->clearPresentBuffer(0);
    device->drawText(empty, 1, 1, 0, 0, 128, 32);
    device->drawImage(nullptr, 0, 0, 0, 0, 128, 32);
    EXPECT_EQ(row(*device, 0, 0, 9), "000000000");
}

// A text placed at either end of the int range (a message swung far off the
// display) draws nothing and computes no position past the range.
TEST_F(DrawingTest, TextAtTheEndsOfTheIntRangeDrawsNothing) {
    DotMatrixImage* glyph = loadImage(QeDmd::Art{"#  ", "   ", "   "});
    DotMatrixText text;
    text.setBufferSize(2);
    text.m_Entries[0] = {glyph, 0, 0};
    text.m_Entries[1] = {glyph, 7, 9};
    text.m_Count = 2;
    const struct {
        int x, y;
    } places[] = {{INT_MAX, 1}, {INT_MIN, 1}, {1, INT_MAX}, {1, INT_MIN}, {INT_MAX, INT_MIN}};
    for (const auto& at : places) {
        device->clearPresentBuffer(0);
        device->drawText(text, at.x, at.y, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
        for (int y = 0; y < 32; ++y) ASSERT_EQ(row(*device, y, 0, 128), std::string(128, '0')) << at.x << "," << at.y;
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
