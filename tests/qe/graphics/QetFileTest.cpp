// The .qet reader: layouts per file code, strips, the cube form, and the
// refusal of bad, unknown and cut-short files.
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace GraphicsTest;

// Consecutive values make a moved or lost byte visible. The cast wraps after 255, so long payloads
// repeat every 256 bytes.
Bytes counting(int n, int start = 0)
{
    Bytes out;
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<unsigned char>(start + i));
    return out;
}

// The header is taken by value, so the caller's copy stays as it was and can be joined with
// another payload.
Bytes with(Bytes header, const Bytes& payload)
{
    header.insert(header.end(), payload.begin(), payload.end());
    return header;
}

TEST(QetFileTest, PlainCodesLoadAsTheirFormatWithTheirByteCount)
{
    struct Case {
        u32 code;
        int w, h, levels;
        Qe::PixelFormat format;
        int bytes;
    };
    // Byte counts cover the whole mip chain. Code 20 has 2 x 2 and 1 x 1 texels, 5 * 3 = 15 bytes;
    // code 192 has the same 5 texels at 4 bytes, 20. For code 131 the 8 x 8 level takes 32 bytes
    // and each of the three smaller ones takes 32 as well, 128 together.
    const Case cases[] = {
        {20, 2, 2, 2, Qe::RGB888, 15},
        {22, 4, 2, 3, Qe::RGBA8888, 32 + 8 + 4},
        {23, 1, 1, 1, Qe::ARGB8888, 4},
        {131, 8, 8, 4, Qe::PVRTC_RGBA_4BPP, 128},
        {132, 8, 8, 1, static_cast<Qe::PixelFormat>(44), 16},  // written by the plane writer, so read too
        {135, 8, 8, 1, static_cast<Qe::PixelFormat>(47), 32},
        {138, 8, 4, 1, Qe::ETC1, 16},
        {145, 2, 2, 1, Qe::ABGR8888_TILED, 16},
        {160, 2, 2, 1, static_cast<Qe::PixelFormat>(78), 12},
        {192, 2, 2, 2, Qe::RGBA8888_MORTON, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Bytes payload = counting(c.bytes, 5);
        auto t = load(with(qetPlane(c.code, static_cast<u32>(c.w), static_cast<u32>(c.h), static_cast<u32>(c.levels)), payload));
        ASSERT_NE(asPlane(t), nullptr);
        EXPECT_EQ(t->format, c.format);
        EXPECT_EQ(asPlane(t)->width, c.w);
        EXPECT_EQ(t->mipmapCount, c.levels);
        EXPECT_EQ(texels(*asPlane(t)), payload);
    }
}

TEST(QetFileTest, RgbCodeGainsOpaqueFourthByte)
{
    auto t = load(with(qetPlane(24, 1, 1, 1), {7, 8, 9}));
    ASSERT_NE(asPlane(t), nullptr);
    EXPECT_EQ(t->format, Qe::RGBX8888);
    EXPECT_EQ(texels(*asPlane(t)), (Bytes{7, 8, 9, 255}));

    // Two levels hold 4 + 1 texels, so 15 bytes in the file become 20 in memory. The added 255
    // must continue into the second level.
    auto two = load(with(qetPlane(24, 2, 2, 2), counting(15, 1)));
    ASSERT_NE(asPlane(two), nullptr);
    EXPECT_EQ(texels(*asPlane(two)),
              (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255}));
}

TEST(QetFileTest, BlockCodesAreStoredInStrips)
{
    // DXT1 8 x 4: word 0 of blocks 0 and 1, then word 1 of both.
    auto dxt1 = load(with(qetPlane(64, 8, 4, 1), counting(16)));
    ASSERT_NE(asPlane(dxt1), nullptr);
    EXPECT_EQ(dxt1->format, Qe::DXT1);
    EXPECT_EQ(texels(*asPlane(dxt1)), (Bytes{0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15}));

    // DXT3 8 x 4: bytes 0-7 of both blocks, then word 2 of both, then word 3.
    auto dxt3 = load(with(qetPlane(66, 8, 4, 1), counting(32)));
    ASSERT_NE(asPlane(dxt3), nullptr);
    EXPECT_EQ(dxt3->format, Qe::DXT3);
    // The file starts with 16 bytes for the first halves of both blocks. Word 2 of the blocks
    // follows at 16 and 20, and word 3 at 24 and 28.
    const Bytes block0{0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 24, 25, 26, 27};
    const Bytes block1{8, 9, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31};
    Bytes both = block0;
    both.insert(both.end(), block1.begin(), block1.end());
    EXPECT_EQ(texels(*asPlane(dxt3)), both);

    // DXT5 4 x 4 with 3 levels: three blocks, 24 + 12 + 12 bytes.
    auto dxt5 = load(with(qetPlane(68, 4, 4, 3), counting(48)));
    ASSERT_NE(asPlane(dxt5), nullptr);
    // The strips run across all levels and do not restart at each one. Block 1 therefore has its
    // first half at file bytes 8 to 15. Block 2 finds word 2 at 24 + 8 = 32 and word 3 at 36 + 8 =
    // 44.
    const Bytes got = texels(*asPlane(dxt5));
    ASSERT_EQ(got.size(), 48u);
    EXPECT_EQ(Bytes(got.begin() + 16, got.begin() + 24), (Bytes{8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(Bytes(got.begin() + 40, got.begin() + 48), (Bytes{32, 33, 34, 35, 44, 45, 46, 47}));

    // The byte-swapped and Morton families keep their codes' formats.
    EXPECT_EQ(load(with(qetPlane(80, 4, 4, 1), counting(8)))->format, Qe::DXT1_BE);
    EXPECT_EQ(load(with(qetPlane(100, 4, 4, 1), counting(16)))->format, Qe::DXT5_MORTON);
}

TEST(QetFileTest, ProbeAcceptsOnlyPlaneAndCubeVersionsAndLeavesTheStream)
{
    for (u32 version : {15u, 16u, 17u, 18u, 19u}) {
        Bytes file = qetPlane(20, 1, 1, 1);
        // The version follows the four magic bytes in little-endian order, so changing its low
        // byte is enough for these small numbers.
        file[4] = static_cast<unsigned char>(version);
        Qe::MemoryInputStream stream(file.data(), static_cast<int>(file.size()));
        EXPECT_EQ(Qe::bitmapLoader_qe.canLoad(stream), version == 16 || version == 18) << version;
        EXPECT_EQ(stream.position(), 0);
    }
    // Correct magic, but the file ends inside the version word. The probe must refuse it and still
    // put the stream back to its start.
    const Bytes shortFile{0x51, 0x45, 0x1A, 0xCD, 16, 0};
    Qe::MemoryInputStream stream(shortFile.data(), static_cast<int>(shortFile.size()));
    EXPECT_FALSE(Qe::bitmapLoader_qe.canLoad(stream));
    EXPECT_EQ(stream.position(), 0);
}

TEST(QetFileTest, BadFilesAreRefusedWithoutStoppingTheProgram)
{
    struct Case {
        const char* why;
        Bytes file;
    };
    Bytes cubeRgb;
    put32(cubeRgb, 0xCD1A4551u);
    put32(cubeRgb, 18);
    put32(cubeRgb, 20);
    put32(cubeRgb, 1);
    put32(cubeRgb, 1);
    // Six faces of one RGB texel, 6 * 3 = 18 bytes. The payload is complete, so the refusal can
    // only come from the colour code in a cube file.
    cubeRgb.resize(cubeRgb.size() + 18);
    Bytes cutHeader = qetPlane(20, 1, 1, 1);
    cutHeader.resize(18);
    // The short files lack a single byte: 15 of 16 and 11 of 12. A 4 x 4 image has three levels,
    // 4, 2 and 1, so four are too many. The 32768 x 32768 file has a valid chain of 16 levels, but
    // its first level alone needs 4 GiB and only 64 bytes follow.
    const Case cases[] = {
        {"unknown plane code", with(qetPlane(21, 1, 1, 1), counting(4))},
        {"header-only code 224", with(qetPlane(224, 1, 1, 1), counting(4))},
        {"header-only code 240", with(qetPlane(240, 4, 4, 1), counting(8))},
        {"cut short in the header", cutHeader},
        {"cut short in the strips", with(qetPlane(64, 8, 4, 1), counting(15))},
        {"cut short RGB", with(qetPlane(24, 2, 2, 1), counting(11))},
        {"side above 32768", with(qetPlane(20, 32769, 1, 1), counting(64))},
        {"more levels than the chain", with(qetPlane(20, 4, 4, 4), counting(64))},
        {"claims gigabytes", with(qetPlane(22, 32768, 32768, 16), counting(64))},
        {"cube in a plain colour code", cubeRgb},
    };
    for (const Case& c : cases)
        EXPECT_EQ(load(c.file), nullptr) << c.why;
}

TEST(QetFileTest, CubeFilesHoldSixFacesAsStored)
{
    for (u32 code : {68u, 132u, 160u}) {
        SCOPED_TRACE(code);
        Bytes file;
        put32(file, 0xCD1A4551u);
        put32(file, 18);
        put32(file, code);
        put32(file, 8);
        put32(file, 2);
        // Bytes of one face with both its levels, 8 x 8 and 4 x 4; the numbers are the pixel
        // formats that belong to the three codes.
        const int face = static_cast<int>(Qe::levelsSizeInBytes(code == 68 ? 38 : (code == 132 ? 44 : 78), 8, 8, 2, true));
        const Bytes payload = counting(6 * face, 9);
        auto t = load(with(file, payload));
        ASSERT_NE(asCube(t), nullptr);
        EXPECT_EQ(asCube(t)->size, 8);
        // Faces come back byte for byte, also for code 68, whose plane form is rearranged from
        // strips.
        EXPECT_EQ(texels(*asCube(t)), payload);
        EXPECT_EQ(load(with(file, Bytes(payload.begin(), payload.end() - 1))), nullptr) << "cut short";
    }
}

TEST(QetFileTest, ReloadReplacesAPlaneTexturesContents)
{
    // Starts with another size and format, so the checks show that width, format and pixels are
    // all replaced.
    auto t = plane(4, 4, Qe::RGBA8888, 1);
    const Bytes file = with(qetPlane(20, 2, 1, 1), {1, 2, 3, 4, 5, 6});
    Qe::MemoryInputStream stream(file.data(), static_cast<int>(file.size()));
    EXPECT_TRUE(Qe::bitmapLoader_qe.reloadTexture(stream, *t));
    EXPECT_EQ(t->format, Qe::RGB888);
    EXPECT_EQ(t->width, 2);
    EXPECT_EQ(texels(*t), (Bytes{1, 2, 3, 4, 5, 6}));

    // A reload reads a file again, which may have changed on disk since.
    Bytes cube = qetPlane(20, 1, 1, 1);
    cube[4] = 18;
    // A file that ends inside the version word, eight zero bytes without the magic, and a cube
    // file, which cannot be loaded into a plane texture. Each must return false and not stop the
    // program.
    const Bytes badFiles[] = {Bytes(file.begin(), file.begin() + 6), Bytes(8, 0), cube};
    for (const Bytes& bad : badFiles) {
        Qe::MemoryInputStream badStream(bad.data(), static_cast<int>(bad.size()));
        EXPECT_FALSE(Qe::bitmapLoader_qe.reloadTexture(badStream, *t));
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
