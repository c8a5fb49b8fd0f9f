// The DDS and TGA readers: accepted layouts, orientation, run-length
// packets, cubes, and the refusal of everything outside the subset.
#include "GraphicsTestSupport.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace GraphicsTest;

// Builds DDS and TGA files byte by byte and loads them through the loader list. The header
// structure starts as a valid 1 x 1 image of 32 bits, and a test changes the fields it is about
// before the builder turns it into bytes. Accepted files are checked by their texels, which come
// out as red, green, blue and alpha from the top row down; refused ones have to give null. A few
// tests call the two loaders directly to check that probing leaves the stream where it was.
struct DdsHeader {
    u32 flags = 0x1007;
    u32 width = 1, height = 1, levels = 0;
    u32 pixelFlags = 0x41;
    u32 code = 0;
    u32 bits = 32;
    u32 masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    u32 caps2 = 0;
    u32 headerSize = 124;
};

// Writes the four identifying bytes and then 31 values of 4 bytes, which make the 124 of the
// header. Height comes before width. The headerSize field is just written, so changing it makes
// the header claim another size without altering its real length.
Bytes dds(const DdsHeader& h, const Bytes& data)
{
    Bytes out;
    put32(out, 0x20534444u);
    put32(out, h.headerSize);
    put32(out, h.flags);
    put32(out, h.height);
    put32(out, h.width);
    put32(out, 0);
    put32(out, 0);
    put32(out, h.levels);
    for (int i = 0; i < 11; ++i)
        put32(out, 0);
    put32(out, 32);
    put32(out, h.pixelFlags);
    put32(out, h.code);
    put32(out, h.bits);
    for (u32 m : h.masks)
        put32(out, m);
    put32(out, 0x1000);
    put32(out, h.caps2);
    for (int i = 0; i < 3; ++i)
        put32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Packs four characters with the first in the lowest byte, so a little-endian write puts them in
// the file in reading order. The string needs at least four characters, and they have to be plain
// ASCII: a negative char would spread its sign into the higher bytes.
constexpr u32 fourCc(const char* s)
{
    return static_cast<u32>(s[0]) | static_cast<u32>(s[1]) << 8 | static_cast<u32>(s[2]) << 16 |
           static_cast<u32>(s[3]) << 24;
}

TEST(DdsFileTest, BgraBecomesRgbaAndFourCcsPickTheDxtFormat)
{
    auto rgba = load(dds(DdsHeader{}, {10, 20, 30, 40}));
    ASSERT_NE(asPlane(rgba), nullptr);
    EXPECT_EQ(rgba->format, Qe::RGBA8888);
    // The red mask 0x00FF0000 is the third byte of a little-endian pixel, so the file holds blue,
    // green, red, alpha. Blue 10 and red 30 change places; green and alpha stay.
    EXPECT_EQ(texels(*asPlane(rgba)), (Bytes{30, 20, 10, 40}));

    const struct {
        const char* code;
        Qe::PixelFormat format;
        int block;
    } codes[] = {{"DXT1", Qe::DXT1, 8}, {"DXT2", Qe::DXT2, 16}, {"DXT3", Qe::DXT3, 16}, {"DXT4", Qe::DXT4, 16},
                 {"DXT5", Qe::DXT5, 16}};
    for (const auto& c : codes) {
        DdsHeader h;
        h.pixelFlags = 4;
        h.code = fourCc(c.code);
        h.width = 8;
        h.height = 4;
        // An image of 8 x 4 is two blocks of 4 x 4: 16 bytes for DXT1 and 32 for the others.
        // Compressed data is taken over unchanged.
        const Bytes data(static_cast<size_t>(2 * c.block), 0x5A);
        auto t = load(dds(h, data));
        ASSERT_NE(t, nullptr) << c.code;
        EXPECT_EQ(t->format, c.format);
        EXPECT_EQ(texels(*asPlane(t)), data);
    }
}

TEST(DdsFileTest, MipCountCountsOnlyWithItsFlag)
{
    DdsHeader h;
    h.width = h.height = 4;
    h.levels = 3;
    h.pixelFlags = 4;
    h.code = fourCc("DXT1");
    // The sides 4, 2 and 1 take one block of 8 bytes each, 24 in all. Without the flag the level
    // count of 3 is ignored, one level is read and the 16 bytes left over do no harm.
    auto one = load(dds(h, Bytes(24, 1)));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->mipmapCount, 1);
    h.flags |= 0x20000;
    auto three = load(dds(h, Bytes(24, 1)));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->mipmapCount, 3);
}

TEST(DdsFileTest, ProbeNeedsFourBytesAndReloadingIsForEngineFilesOnly)
{
    const Bytes shortFile{'D', 'D', 'S'};
    Qe::MemoryInputStream stream(shortFile.data(), static_cast<int>(shortFile.size()));
    EXPECT_FALSE(Qe::bitmapLoader_dds.canLoad(stream));
    // A probe has to put the stream back, also when it fails, because the next loader in the list
    // reads from the same position.
    EXPECT_EQ(stream.position(), 0);
    Qe::PlaneTexture t;
    EXPECT_FATAL(Qe::bitmapLoader_dds.reloadTexture(stream, t));
    EXPECT_FATAL(Qe::bitmapLoader_tga.reloadTexture(stream, t));
}

TEST(DdsFileTest, CubeReadsThePresentFacesIntoTheirSlots)
{
    DdsHeader h;
    h.width = h.height = 1;
    // The bits 0x400 and 0x800 announce two faces, so the file holds two pixels of 4 bytes. The
    // texture still has six faces, 24 bytes, and the 16 without data must be zero.
    h.caps2 = 0x200 | 0x400 | 0x800;
    auto t = load(dds(h, {1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_NE(asCube(t), nullptr);
    const Bytes got = texels(*asCube(t));
    ASSERT_EQ(got.size(), 24u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 8), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
    EXPECT_EQ(Bytes(got.begin() + 8, got.end()), Bytes(16, 0)) << "absent faces are black, not undefined";
}

TEST(DdsFileTest, LayoutsOutsideTheSubsetAreRefused)
{
    // The unchanged 2 x 2 image needs 16 bytes and gets 64, so a case such as the header size
    // cannot be refused merely for want of data.
    auto variant = [](auto change) {
        DdsHeader h;
        h.width = h.height = 2;
        change(h);
        return dds(h, Bytes(64, 9));
    };
    // A 2 x 2 image has two levels, so asking for 3 goes past the chain. The image of 32768 x
    // 32768 keeps to the side limit, but its size is 2^32 bytes, which a 32-bit count would wrap
    // to 0 and so find covered by 64 bytes.
    const struct {
        const char* why;
        Bytes file;
    } cases[] = {
        {"header size", variant([](DdsHeader& h) { h.headerSize = 100; })},
        {"flags", variant([](DdsHeader& h) { h.flags = 0x1006; })},
        {"four-character code", variant([](DdsHeader& h) { h.pixelFlags = 4, h.code = fourCc("ATI2"); })},
        {"24-bit RGB", variant([](DdsHeader& h) { h.bits = 24; })},
        {"other masks", variant([](DdsHeader& h) { h.masks[0] = 0xFF; })},
        {"no alpha flag", variant([](DdsHeader& h) { h.pixelFlags = 0x40; })},
        {"volume", variant([](DdsHeader& h) { h.caps2 = 0x200000; })},
        {"cube not square", variant([](DdsHeader& h) { h.caps2 = 0xFE00, h.width = 4; })},
        {"side above 32768", variant([](DdsHeader& h) { h.width = 40000; })},
        {"levels beyond the chain", variant([](DdsHeader& h) { h.flags |= 0x20000, h.levels = 3; })},
        {"more data than the file", variant([](DdsHeader& h) { h.width = h.height = 32768; })},
        {"header cut short", Bytes{'D', 'D', 'S', ' ', 124, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(load(c.file), nullptr) << c.why;
}

// Writes the 18-byte header, then filler for the ID field and the colour map, then the pixels. The
// filler is 0xEE, a value the pixel data does not use, so a reader that failed to skip it would
// show it in the texels.
Bytes tga(int type, int width, int height, int depth, int descriptor, const Bytes& data, int idLength = 0,
          int mapType = 0, int mapLength = 0, int mapBits = 0)
{
    Bytes out;
    putBytes(out, {idLength, mapType, type});
    put16(out, 0);
    put16(out, static_cast<unsigned>(mapLength));
    putBytes(out, {mapBits});
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(width));
    put16(out, static_cast<unsigned>(height));
    putBytes(out, {depth, descriptor});
    out.insert(out.end(), static_cast<size_t>(idLength + mapLength * mapBits / 8), 0xEE);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(TgaFileTest, BottomLeftRowsAreTurnedAndBytesReordered)
{
    // File rows: bottom p0 p1, top p2 p3, each pixel B, G, R.
    const Bytes data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto t = load(tga(2, 2, 2, 24, 0x00, data));
    ASSERT_NE(asPlane(t), nullptr);
    EXPECT_EQ(t->format, Qe::RGB888);
    ASSERT_EQ(t->mipmapCount, 2) << "powers of two get their missing levels";
    const Bytes got = texels(*asPlane(t));
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 12), (Bytes{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
    // Red of the four pixels is 9, 12, 3 and 6: (30 + 2) >> 2 gives 8. Green gives 28 >> 2 = 7 and
    // blue 24 >> 2 = 6.
    EXPECT_EQ(Bytes(got.begin() + 12, got.end()), (Bytes{8, 7, 6})) << "rounded mean of the four";

    // Descriptor 0x20 puts the first row at the top, so the rows stay in file order. The 3 ID
    // bytes and a map of 2 entries of 3 bytes put 9 bytes of filler before the pixels.
    auto topLeft = load(tga(2, 2, 2, 24, 0x20, data, 3, 1, 2, 24));
    ASSERT_NE(asPlane(topLeft), nullptr);
    const Bytes kept = texels(*asPlane(topLeft));
    EXPECT_EQ(Bytes(kept.begin(), kept.begin() + 6), (Bytes{3, 2, 1, 6, 5, 4})) << "ID field and map skipped";
}

TEST(TgaFileTest, RunLengthPacketsRepeatOrCopyAndNeverPassTheLastPixel)
{
    // 3 x 2 (not a power of two: one level), 32-bit, top-left origin.
    const Bytes packets{0x83, 1, 2, 3, 4, /* four equal */ 0x00, 5, 6, 7, 8, /* one */
                        0x81, 9, 9, 9, 9 /* two more would make 7: cut at 6 */};
    // The high bit of a packet byte means repeat, and the low seven bits are the count less one:
    // 0x83 repeats a pixel 4 times, 0x00 copies 1 and 0x81 repeats 2. That makes 7 for an image of
    // 6, so the last repeat is cut by one.
    auto t = load(tga(10, 3, 2, 32, 0x20, packets));
    ASSERT_NE(asPlane(t), nullptr);
    EXPECT_EQ(t->mipmapCount, 1);
    EXPECT_EQ(texels(*asPlane(t)), (Bytes{3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 7, 6, 5, 8, 9, 9, 9, 9}));

    // The single packet covers 4 of the 6 pixels, and a partly filled image is refused.
    EXPECT_EQ(load(tga(10, 3, 2, 32, 0x20, Bytes{0x83, 1, 2, 3, 4})), nullptr) << "packets end too soon";
}

TEST(TgaFileTest, ProbeAndRefusals)
{
    for (int type = 0; type < 12; ++type) {
        const Bytes file = tga(type, 1, 1, 24, 0x20, {1, 2, 3});
        Qe::MemoryInputStream stream(file.data(), static_cast<int>(file.size()));
        // The probe also accepts the colour-mapped and greyscale types that loading refuses below:
        // it answers whether this is a TGA, not whether the layout is supported.
        const bool expected = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
        EXPECT_EQ(Qe::bitmapLoader_tga.canLoad(stream), expected) << type;
        EXPECT_EQ(stream.position(), 0);
    }
    // The map entry size is checked even for an image that does not use the map. In the huge case
    // one packet gives 128 pixels where 2^30 are due, so five bytes of data must not be enough to
    // get a texture of 4 GiB.
    const struct {
        const char* why;
        Bytes file;
    } cases[] = {
        {"colour-mapped", tga(1, 1, 1, 24, 0x20, {1, 2, 3}, 0, 1, 1, 24)},
        {"greyscale", tga(3, 1, 1, 24, 0x20, {1, 2, 3})},
        {"16-bit", tga(2, 1, 1, 16, 0x20, {1, 2})},
        {"map entry size", tga(2, 1, 1, 24, 0x20, {1, 2, 3}, 0, 1, 1, 8)},
        {"right to left", tga(2, 1, 1, 24, 0x30, {1, 2, 3})},
        {"no pixels", tga(2, 0, 4, 24, 0x20, {})},
        {"cut short", tga(2, 2, 2, 24, 0x20, {1, 2, 3})},
        {"huge run-length image from a tiny file", tga(10, 32768, 32768, 32, 0x20, {0xFF, 1, 2, 3, 4})},
        {"header cut short", Bytes{0, 0, 2, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(load(c.file), nullptr) << c.why;
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
