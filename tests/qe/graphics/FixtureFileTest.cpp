// Files made by another program (data/textures, see make-fixtures.sh): a
// run-length TGA and DXT1/DXT5 DDS with mip levels, checked against that
// program's own decoding of their first level.
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace GraphicsTest;

TEST(FixtureFileTest, RunLengthTgaMatchesItsPixels)
{
    auto t = load(readFixture("textures/rle.tga"));
    ASSERT_NE(asPlane(t), nullptr);
    EXPECT_EQ(t->format, Qe::RGBA8888);
    EXPECT_EQ(asPlane(t)->width, 16);
    // The levels halve the width down to one texel: 16, 8, 4, 2, 1.
    EXPECT_EQ(t->mipmapCount, 5);
    const Bytes expected = readFixture("textures/rle.rgba");
    // 512 bytes at four per pixel are 128 pixels, or 8 rows of 16. The size is checked before as
    // many bytes are taken from the texture.
    ASSERT_EQ(expected.size(), 512u);
    EXPECT_EQ(Bytes(t->pixels, t->pixels + 512), expected);
}

TEST(FixtureFileTest, DdsWithMipLevelsDecodesLikeTheirMaker)
{
    // The level count follows the longer side: 32x16 has six levels just like 32x32, from 32 down
    // to 1.
    const struct {
        const char* file;
        const char* rgba;
        int w, h, levels;
        Qe::PixelFormat format;
    } cases[] = {
        {"textures/dxt1.dds", "textures/dxt1.rgba", 32, 32, 6, Qe::DXT1},
        {"textures/dxt5.dds", "textures/dxt5.rgba", 32, 16, 6, Qe::DXT5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto t = load(readFixture(c.file));
        ASSERT_NE(asPlane(t), nullptr);
        EXPECT_EQ(t->format, c.format);
        EXPECT_EQ(asPlane(t)->width, c.w);
        EXPECT_EQ(asPlane(t)->height, c.h);
        EXPECT_EQ(t->mipmapCount, c.levels);
        // Through the engine's own file and back.
        auto again = load(saveQet(*t));
        ASSERT_NE(asPlane(again), nullptr);
        // This has to come before decompress(), which changes t in place and would leave nothing
        // compressed to compare.
        EXPECT_EQ(texels(*asPlane(again)), texels(*asPlane(t)));

        t->decompress();
        // The decoded texture may have three or four bytes per pixel, while the reference file has
        // four. Hence the two strides below; with three, alpha is not compared.
        const int bpp = t->format == Qe::RGB888 ? 3 : 4;
        const Bytes expected = readFixture(c.rgba);
        ASSERT_EQ(expected.size(), static_cast<size_t>(c.w * c.h * 4));
        int worst = 0;
        for (int i = 0; i < c.w * c.h; ++i)
            for (int ch = 0; ch < bpp; ++ch)
                worst = std::max(worst, std::abs(t->pixels[i * bpp + ch] - expected[static_cast<size_t>(i * 4 + ch)]));
        // Decoders may round the interpolated colours differently, so a channel may be off by up
        // to 2.
        EXPECT_LE(worst, 2);
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
