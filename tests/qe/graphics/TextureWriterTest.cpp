// The .qet and DDS writers: layouts, and every format a writer emits reads
// back identically through the loaders.
#include "GraphicsTestSupport.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace GraphicsTest;

// Saves textures with the .qet and DDS writers, checks header words and payload order at fixed
// offsets, then loads the files again and compares texels. Header fields are little-endian and are
// read through one helper. Round trips run over lists of format numbers for planes and cubes,
// while formats that a writer cannot store are expected to end in a fatal error. The comparisons
// rely on the test textures having the same bytes whenever they are built with the same arguments.
u32 word(const Bytes& b, size_t at)
{
    // The top byte is widened to u32 before the shift, since a value of 128 or more shifted by 24
    // would not fit a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<u32>(b[at + 3]) << 24;
}

TEST(TextureWriterTest, QetStripsAndRgbPayloads)
{
    auto dxt5 = plane(4, 4, Qe::DXT5, 1);
    const Bytes file = saveQet(*dxt5);
    ASSERT_EQ(file.size(), 24u + 16u);
    EXPECT_EQ(word(file, 8), 68u);
    EXPECT_EQ(Bytes(file.begin() + 24, file.end()), texels(*dxt5)) << "alpha half, end points, indices";

    auto dxt1 = plane(16, 16, Qe::DXT1, 5);
    const Bytes strips = saveQet(*dxt1);
    ASSERT_EQ(strips.size(), 24u + 184u);
    const Bytes source = texels(*dxt1);
    // The 184 payload bytes are 23 blocks over five levels: 16, 4, 1, 1 and 1. All end points come
    // first, 23 * 4 = 92 bytes, followed by all indices, with no break between levels.
    for (int b = 0; b < 23; ++b)
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(strips[24 + 4 * b + i], source[8 * b + i]);
            EXPECT_EQ(strips[24 + 92 + 4 * b + i], source[8 * b + 4 + i]);
        }

    auto rgbx = plane(2, 2, Qe::RGBX8888, 2);
    const Bytes rgb = saveQet(*rgbx);
    EXPECT_EQ(word(rgb, 8), 24u);
    // Five texels, 4 + 1, at three bytes each. Byte 3 of the payload is thus the red of texel 1,
    // which sits at byte 4 in memory.
    ASSERT_EQ(rgb.size(), 24u + 15u);
    EXPECT_EQ(rgb[24 + 3], rgbx->pixels[4]);

    EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 4), (Bytes{'Q', 'E', 0x1A, 0xCD}));
    EXPECT_EQ(word(rgb, 4), 16u);
}

TEST(TextureWriterTest, DdsHeaderAndByteSwappedFormats)
{
    auto dxt1 = plane(64, 32, Qe::DXT1, 1);
    const Bytes file = saveDds(*dxt1);
    ASSERT_EQ(file.size(), 128u + 1024u);
    EXPECT_EQ(word(file, 8), 0xA1007u);
    // Size of level 0: 64 * 32 texels at half a byte make 1024. The 256x256 DXT5 texture below
    // needs one byte per texel, so 65536.
    EXPECT_EQ(word(file, 20), 1024u);
    EXPECT_EQ(word(file, 84), 0x31545844u);
    EXPECT_EQ(word(file, 108), 0x401008u);

    auto swapped = plane(64, 32, Qe::DXT1, 1);
    Qe::ExporterMessages messages;
    Qe::Texture::ConvertParameters kind1;
    kind1.kind = 1;
    ASSERT_TRUE(swapped->convertTo(kind1, messages));
    ASSERT_EQ(swapped->format, Qe::DXT1_BE);
    // The byte-swapped texture must give the same file as the plain one, so the writer has to undo
    // the swap.
    EXPECT_EQ(saveDds(*swapped), file);

    auto dxt5 = plane(256, 256, Qe::DXT5, 1);
    const Bytes five = saveDds(*dxt5);
    EXPECT_EQ(word(five, 20), 65536u);

    auto back = load(file);
    ASSERT_NE(asPlane(back), nullptr);
    EXPECT_EQ(texels(*asPlane(back)), texels(*dxt1));
}

TEST(TextureWriterTest, EveryWrittenFormatReadsBackIdentically)
{
    const int planeFormats[] = {24, 30, 32, 34, 35, 36, 37, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48,
                                55, 56, 57, 58, 59, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81};
    for (int format : planeFormats) {
        // The square shape goes down to 1x1. The 16x4 one stops at 4x1, which catches swapped
        // dimensions and levels thinner than a block.
        for (auto [w, h, levels] : {std::tuple{8, 8, 4}, std::tuple{16, 4, 3}}) {
            auto t = plane(w, h, static_cast<Qe::PixelFormat>(format), levels);
            auto back = load(saveQet(*t));
            ASSERT_NE(asPlane(back), nullptr) << format;
            EXPECT_EQ(back->format, format);
            EXPECT_EQ(asPlane(back)->width, w);
            EXPECT_EQ(asPlane(back)->height, h);
            EXPECT_EQ(back->mipmapCount, levels);
            EXPECT_EQ(texels(*asPlane(back)), texels(*t)) << format;
        }
    }
    // Shorter than the plane list by 24, 30, 32 and 68.
    const int cubeFormats[] = {34, 35, 36, 37, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 55, 56, 57, 58, 59,
                               69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81};
    for (int format : cubeFormats) {
        auto t = cube(8, static_cast<Qe::PixelFormat>(format), 4);
        auto back = load(saveQet(*t));
        ASSERT_NE(asCube(back), nullptr) << format;
        EXPECT_EQ(back->format, format);
        EXPECT_EQ(texels(*asCube(back)), texels(*t)) << format;
    }
    // XRGB8888 and RGBX8888 travel as RGB and come back opaque RGBX8888.
    auto xrgb = plane(2, 1, Qe::XRGB8888, 1, {9, 1, 2, 3});
    auto back = load(saveQet(*xrgb));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->format, Qe::RGBX8888);
    // The leading 9 is dropped on saving and a 255 is added behind the colour on loading.
    EXPECT_EQ(texels(*asPlane(back)), (Bytes{1, 2, 3, 255, 1, 2, 3, 255}));
}

TEST(TextureWriterTest, UnwritableFormatsAreProgrammingErrors)
{
    Bytes out;
    auto rgbaCube = cube(4, Qe::RGBA8888, 1);
    // The stream is set up by hand so that the bytes written before the fatal error can still be
    // counted.
    Qe::DynamicArray<char> array;
    Qe::ArrayOutputStream<Qe::StaticArrayBase<char>, char> target(array);
    Qe::BufferedOutputStream stream(&target, 4096);
    EXPECT_FATAL(rgbaCube->saveQet(stream));
    // The stream buffers up to 4096 bytes, so without the flush the array would still look empty.
    stream.flush();
    EXPECT_EQ(array.count, 8) << "magic and version only";
    EXPECT_FATAL(rgbaCube->saveDds(stream));
    EXPECT_FATAL(saveDds(*plane(4, 4, Qe::DXT2, 1)));
    EXPECT_FATAL(saveQet(*plane(4, 4, Qe::L8A8, 1)));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
