// Texture rewrites: decompression, compression, luminance-alpha, alpha
// tools, mip tools and target layouts.
#include "GraphicsTestSupport.h"
#include "qe/Dxt.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace GraphicsTest;
using Kind = Qe::Texture::ConvertParameters;

// Runs each in-place texture rewrite on small textures with known texels and compares the bytes,
// format and level count that result. Expected values come from hand arithmetic, from decoding or
// encoding single blocks directly with Qe::Dxt, or from a copy of the texels taken before the
// rewrite. Such copies must come first, since a rewrite changes the texture itself. Two kinds of
// failure are kept apart: unsuitable sizes return false with a message, while formats a rewrite
// does not handle are fatal. The last test sweeps awkward sizes and checks only that storage and
// format agree.
Kind kind(int k, bool etc1 = false)
{
    Kind p;
    p.kind = k;
    p.useEtc1 = etc1;
    return p;
}

std::string text(const Qe::ExporterMessages& m)
{
    // A null data() is replaced by an empty literal, because std::string must not be built from a
    // null pointer even when the length is 0.
    return std::string(m.text.data() ? m.text.data() : "", static_cast<size_t>(m.text.length()));
}

TEST(TextureToolsTest, LuminanceAlphaUsesItsOwnRoundingTerm)
{
    auto t = plane(2, 1, Qe::RGBA8888, 1, {255, 255, 255, 128, 0, 23, 0, 9});
    t->convertTo(Qe::L8A8);
    EXPECT_EQ(t->format, Qe::L8A8);
    // The second texel has only green 23, and 23 * 38470 / 65536 is about 13.5011. Adding the
    // usual half, 32768, before the shift would give 14, so the expected 13 pins a smaller
    // rounding term.
    EXPECT_EQ(texels(*t), (Bytes{255, 128, 13, 9}));
    EXPECT_FATAL(plane(2, 1, Qe::RGB888, 1)->convertTo(Qe::L8A8));
}

TEST(TextureToolsTest, RemovingAlphaFromDxtKeepsTheLook)
{
    // Blocks with c0 > c1, c0 < c1 and c0 = c1 in their colour halves.
    const Bytes blocks{
        255, 255, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0x1B, 0xE4, 0x4E, 0xB1,
        255, 255, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0xF8, 0x1B, 0xE4, 0x4E, 0xB1,
        255, 255, 0, 0, 0, 0, 0, 0, 0xE0, 0x07, 0xE0, 0x07, 0x1B, 0xE4, 0x4E, 0xB1,
        255, 255, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0xFF, 0x00, 0xAA, 0x55,
    };
    // The colour half of a DXT5 block always has four colours, but DXT1 switches to three colours
    // plus black when c0 <= c1. Copying the halves unchanged would therefore alter the look of the
    // blocks whose end points are reversed or equal. All four index values occur in the blocks, so
    // a wrong remapping shows.
    auto t = plane(8, 8, Qe::DXT5, 1, blocks);
    Bytes before;
    for (int b = 0; b < 4; ++b) {
        // Alpha is decoded only because the decoder delivers it; the comparison covers the 16 RGB
        // texels of each block.
        unsigned char rgb[48], alpha[16];
        Qe::Dxt::decompressDxt5(t->pixels + 16 * b, rgb, alpha);
        before.insert(before.end(), rgb, rgb + 48);
    }
    t->removeAlphaChannel();
    EXPECT_EQ(t->format, Qe::DXT1);
    ASSERT_EQ(t->pixelsSizeInBytes(), 32);
    Bytes after;
    for (int b = 0; b < 4; ++b) {
        unsigned char rgb[48];
        Qe::Dxt::decompressDxt1(t->pixels + 8 * b, rgb);
        after.insert(after.end(), rgb, rgb + 48);
    }
    EXPECT_EQ(after, before);

    auto argb = plane(1, 1, Qe::ARGB8888, 1, {9, 1, 2, 3});
    argb->removeAlphaChannel();
    // ARGB8888 stores alpha first, so the 9 goes and the three bytes after it move down.
    EXPECT_EQ(texels(*argb), (Bytes{1, 2, 3}));
    EXPECT_FATAL(plane(4, 4, Qe::DXT1, 1)->removeAlphaChannel());
}

TEST(TextureToolsTest, MissingMipmapsAreBoxMeansOfLevel0)
{
    Bytes rgba;
    int sum[4] = {};
    for (int i = 0; i < 64; ++i) {
        rgba.push_back(static_cast<unsigned char>(i * 37 % 256));
        // Bytes cycle through the four channels, so i % 4 collects one sum per channel over the 16
        // texels.
        sum[i % 4] += rgba.back();
    }
    auto t = plane(4, 4, Qe::RGBA8888, 1, rgba);
    Qe::ExporterMessages messages;
    EXPECT_TRUE(t->generateMissingMipmaps(messages));
    EXPECT_EQ(t->mipmapCount, 3);
    // The 1x1 level is the rounded mean of all 16 level 0 texels. Averaging the already rounded
    // 2x2 level instead would round twice and could differ by one.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(t->pixels[t->levelOffset(2) + c], (sum[c] + 8) >> 4);

    Bytes rgb;
    for (int i = 0; i < 48; ++i)
        rgb.push_back(static_cast<unsigned char>(i * 5));
    auto wide = plane(8, 2, Qe::RGB888, 1, rgb);
    EXPECT_TRUE(wide->generateMissingMipmaps(messages));
    EXPECT_EQ(wide->mipmapCount, 4);
    // Texel 0 of the 2 x 1 level: the 4 x 2 box at the left.
    int box = 0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            box += rgb[static_cast<size_t>((y * 8 + x) * 3)];
    // Eight texels give a rounding term of 4 and a shift of 3. The red values are 0, 15, 30, 45
    // and 120, 135, 150, 165, which sum to 660, so the texel is 664 >> 3 = 83.
    EXPECT_EQ(wide->pixels[wide->levelOffset(2)], (box + 4) >> 3);

    auto odd = plane(6, 4, Qe::RGBA8888, 1);
    // A width of 6 is refused with a message and the texture keeps its single level.
    EXPECT_FALSE(odd->generateMissingMipmaps(messages));
    EXPECT_EQ(odd->mipmapCount, 1);
    EXPECT_NE(text(messages).find("is not power-of-2 size"), std::string::npos);
    EXPECT_FATAL(plane(4, 4, Qe::DXT1, 1)->generateMissingMipmaps(messages));
}

TEST(TextureToolsTest, DroppingLevels)
{
    auto t = plane(16, 8, Qe::RGBA8888, 3);
    // Level 2 is the last one, so its bytes run from its offset to the end of the texels.
    const Bytes smallest(t->pixels + t->levelOffset(2), t->pixels + t->pixelsSizeInBytes());
    // Asking for more drops than there are levels stops at the last level: 16x8 becomes 8x4, then
    // 4x2, and three of the five requests have no effect.
    t->dropTopMipmapIfPossible(5);
    EXPECT_EQ(t->mipmapCount, 1);
    EXPECT_EQ(t->width, 4);
    EXPECT_EQ(t->height, 2);
    EXPECT_EQ(texels(*t), smallest);

    auto bottom = plane(8, 8, Qe::DXT1, 4);
    // The top level of an 8x8 DXT1 texture is 4 blocks of 8 bytes, and these 32 bytes are all that
    // may remain.
    const Bytes top(bottom->pixels, bottom->pixels + 32);
    Qe::ExporterMessages messages;
    EXPECT_TRUE(bottom->dropBottomMipmaps(messages));
    EXPECT_EQ(texels(*bottom), top);
}

TEST(TextureToolsTest, TintingDxt1KeepsItsModeAndClearsIndicesOfEqualEndPoints)
{
    // The end points are 1 and 0, so close that tinting makes them equal. DXT1 then reads index 3
    // as black, which is why the indices have to be cleared as well.
    auto t = plane(4, 4, Qe::DXT1, 1, {0x01, 0x00, 0x00, 0x00, 0x1B, 0xE4, 0x4E, 0xB1});
    t->tintMipmaps();
    EXPECT_EQ(t->pixels[0] | t->pixels[1] << 8, t->pixels[2] | t->pixels[3] << 8);
    EXPECT_EQ(Bytes(t->pixels + 4, t->pixels + 8), Bytes(4, 0));

    // The colour half of DXT2-5 always has four colours: tinting changes its
    // end points only, whatever their order becomes.
    const Bytes half{0x00, 0x00, 0xFF, 0xFF, 0x1B, 0xE4, 0x4E, 0xB1};
    Bytes dxt5(8, 255);
    dxt5.insert(dxt5.end(), half.begin(), half.end());
    auto five = plane(4, 4, Qe::DXT5, 1, dxt5);
    five->tintMipmaps();
    EXPECT_EQ(Bytes(five->pixels + 12, five->pixels + 16), Bytes(half.begin() + 4, half.end()));
    EXPECT_NE(Bytes(five->pixels + 8, five->pixels + 12), Bytes(half.begin(), half.begin() + 4));

    auto rgb = plane(1, 1, Qe::RGB888, 1, {100, 150, 200});
    rgb->tintMipmaps();
    // Fixed-point luminance with weights that sum to 65536 and a half added for rounding. Here s
    // is 9256968, so s >> 16 is 141 and s >> 17 is 70. The tinted texel is 70 + 128 = 198, (150 +
    // 141) >> 2 = 72 and (200 + 141) >> 2 = 85.
    const int s = 100 * 19595 + 150 * 38470 + 200 * 7471 + 32768;
    EXPECT_EQ(texels(*rgb), (Bytes{static_cast<unsigned char>((s >> 17) + 128), static_cast<unsigned char>((150 + (s >> 16)) >> 2),
                                   static_cast<unsigned char>((200 + (s >> 16)) >> 2)}));
    EXPECT_FATAL(plane(1, 1, Qe::RGBX8888, 1)->tintMipmaps());
}

TEST(TextureToolsTest, DecompressionPerFormat)
{
    // A 2 x 2 DXT1 level writes its 4 texels from one block.
    unsigned char rgb[48];
    const Bytes block{0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    Qe::Dxt::decompressDxt1(block.data(), rgb);
    auto small = plane(2, 2, Qe::DXT1, 1, block);
    small->decompress();
    EXPECT_EQ(small->format, Qe::RGB888);
    // A decoded block has rows of 4 texels, 12 bytes each. The 2x2 level takes the first 6 bytes
    // of row 0 and of row 1, hence the offsets 0 and 12.
    Bytes expected(rgb, rgb + 6);
    expected.insert(expected.end(), rgb + 12, rgb + 18);
    EXPECT_EQ(texels(*small), expected);

    // A byte-swapped texture decodes like the one it came from.
    auto dxt1 = plane(8, 8, Qe::DXT1, 2);
    auto swapped = plane(8, 8, Qe::DXT1, 2);
    Qe::ExporterMessages messages;
    swapped->convertTo(kind(1), messages);
    dxt1->decompress();
    swapped->decompress();
    EXPECT_EQ(texels(*swapped), texels(*dxt1));

    // ETC1: columns 0-1 and 2-3 are the two sub-blocks without the flip bit.
    auto etc = plane(4, 4, Qe::ETC1, 1, {0xF0, 0x00, 0x00, 0x00, 0, 0, 0, 0});
    etc->decompress();
    EXPECT_EQ(etc->format, Qe::RGBX8888);
    // The first sub-block has base colour (255, 0, 0) and the second (0, 0, 0). Index 0 of
    // modifier table 0 adds 2 to every channel, and 255 + 2 is clamped to 255.
    EXPECT_EQ(Bytes(etc->pixels, etc->pixels + 16), (Bytes{255, 2, 2, 255, 255, 2, 2, 255, 2, 2, 2, 255, 2, 2, 2, 255}));
    // Only the lowest bit of the fourth byte differs. It stacks the sub-blocks, so rows 2 and 3
    // take the second base colour; row 2 starts at byte 2 * 16 = 32.
    auto flipped = plane(4, 4, Qe::ETC1, 1, {0xF0, 0x00, 0x00, 0x01, 0, 0, 0, 0});
    flipped->decompress();
    EXPECT_EQ(Bytes(flipped->pixels + 32, flipped->pixels + 36), (Bytes{2, 2, 2, 255})) << "row 2, lower sub-block";

    // Tiled ETC1 levels smaller than a unit decode from a padded copy.
    auto tiled = plane(8, 8, Qe::ETC1A4_TILED, 4);
    tiled->decompress();
    EXPECT_EQ(tiled->format, Qe::RGBA8888);
    // Levels of 8x8, 4x4, 2x2 and 1x1 texels at 4 bytes each; none of the padding may reach the
    // result.
    EXPECT_EQ(tiled->pixelsSizeInBytes(), 4 * (64 + 16 + 4 + 1));

    // The first 8 bytes hold luminance and the last 8 alpha. Equal end points with zero indices
    // make every texel (200, 50).
    auto la = plane(4, 4, Qe::DXT_LA, 1, {200, 200, 0, 0, 0, 0, 0, 0, 50, 50, 0, 0, 0, 0, 0, 0});
    la->decompress();
    EXPECT_EQ(la->format, Qe::L8A8);
    EXPECT_EQ(Bytes(la->pixels, la->pixels + 2), (Bytes{200, 50}));

    EXPECT_FATAL(plane(8, 8, Qe::PVRTC_RGBA_4BPP, 1)->decompress());
    EXPECT_FATAL(plane(4, 4, Qe::DXT2, 1)->decompress());
}

TEST(TextureToolsTest, CompressingSmallLevelsRepeatsTheirTexels)
{
    auto t = plane(2, 1, Qe::RGBA8888, 1, {10, 200, 30, 255, 250, 20, 90, 128});
    t->compressToDxt();
    EXPECT_EQ(t->format, Qe::DXT5);
    unsigned char rgb[48], alpha[16], block[16];
    // Builds the 4x4 block by hand: columns alternate between the two texels, and the single row
    // is repeated four times.
    for (int k = 0; k < 16; ++k) {
        const int x = k % 2;
        rgb[3 * k] = x ? 250 : 10, rgb[3 * k + 1] = x ? 20 : 200, rgb[3 * k + 2] = x ? 90 : 30;
        alpha[k] = x ? 128 : 255;
    }
    Qe::Dxt::initialize();
    Qe::Dxt::compressDxt5_YCbCr(rgb, alpha, block, 0.5f);
    EXPECT_EQ(texels(*t), Bytes(block, block + 16));

    auto la = plane(4, 4, Qe::L8A8, 1);
    la->compressToDxt();
    EXPECT_EQ(la->format, Qe::DXT_LA);
    EXPECT_FATAL(plane(4, 4, Qe::L8, 1)->compressToDxt());
}

TEST(TextureToolsTest, AlphaOpacity)
{
    // The four given bytes repeat over all four texels, so the last one is the alpha of each.
    EXPECT_TRUE(plane(2, 2, Qe::RGBA8888, 1, {1, 2, 3, 255})->isAlphaChannelFullyOpaque());
    EXPECT_FALSE(plane(2, 2, Qe::RGBA8888, 1, {1, 2, 3, 254})->isAlphaChannelFullyOpaque());
    EXPECT_TRUE(plane(2, 2, Qe::ARGB8888, 1, {255, 2, 3, 4})->isAlphaChannelFullyOpaque());
    EXPECT_TRUE(plane(4, 4, Qe::DXT5, 1, {255, 255, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8})->isAlphaChannelFullyOpaque());
    // DXT3 stores 4-bit alphas, so the byte 0xFE holds one texel at 14 of 15, and that one is
    // enough to make the answer false.
    EXPECT_FALSE(plane(4, 4, Qe::DXT3, 1, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8})
                     ->isAlphaChannelFullyOpaque());
    EXPECT_FALSE(plane(8, 8, Qe::PVRTC_RGBA_4BPP, 1)->isAlphaChannelFullyOpaque());
    EXPECT_FATAL(plane(2, 2, Qe::RGB888, 1)->isAlphaChannelFullyOpaque());
}

TEST(TextureToolsTest, LayoutConversionsRoundTrip)
{
    const struct {
        Qe::PixelFormat format;
        // Conversion kinds: `there` leads to the `between` format, and kind 2 brings either layout
        // back to the starting one.
        int there, back;
        Qe::PixelFormat between;
    } cases[] = {
        {Qe::DXT5, 1, 2, Qe::DXT5_BE},
        {Qe::DXT1, 4, 2, Qe::DXT1_MORTON},
        {Qe::DXT5, 4, 2, Qe::DXT5_MORTON},
        {Qe::RGBA8888, 4, 2, Qe::RGBA8888_MORTON},
    };
    for (const auto& c : cases) {
        auto t = plane(16, 8, c.format, 4);
        const Bytes before = texels(*t);
        Qe::ExporterMessages messages;
        EXPECT_TRUE(t->convertTo(kind(c.there), messages));
        EXPECT_EQ(t->format, c.between);
        // Without this check a conversion that only changed the format field would pass the round
        // trip.
        EXPECT_NE(texels(*t), before);
        EXPECT_TRUE(t->convertTo(kind(c.back), messages));
        EXPECT_EQ(t->format, c.format);
        EXPECT_EQ(texels(*t), before) << c.format;
    }
    // Kind 6 tiles RGBA8888 as ABGR; decompressing the tiles gives it back.
    auto tiles = plane(16, 8, Qe::RGBA8888, 4);
    const Bytes before = texels(*tiles);
    Qe::ExporterMessages messages;
    EXPECT_TRUE(tiles->convertTo(kind(6), messages));
    EXPECT_EQ(tiles->format, Qe::ABGR8888_TILED);
    tiles->decompress();
    EXPECT_EQ(texels(*tiles), before);

    auto rgb = plane(1, 1, Qe::RGB888, 1, {1, 2, 3});
    EXPECT_TRUE(rgb->convertTo(kind(2), messages));
    // Kind 2 widens RGB888 to four bytes and puts an opaque 255 in front of the colour.
    EXPECT_EQ(texels(*rgb), (Bytes{255, 1, 2, 3}));
}

TEST(TextureToolsTest, TargetsThatDoNotFitAreReported)
{
    Qe::ExporterMessages messages;
    auto big = plane(8192, 8192, Qe::DXT1, 1);
    big->name = "big.dds";
    EXPECT_FALSE(big->convertTo(kind(4), messages));
    EXPECT_EQ(text(messages), "texture 'big.dds' is too big (8192x8192), max. 4096\n");
    EXPECT_EQ(big->format, Qe::DXT1);

    Qe::ExporterMessages cafe;
    // Text already present shows that this target replaces the message instead of appending to it.
    cafe.text = "earlier";
    EXPECT_FALSE(plane(8, 8, Qe::RGBA8888, 1)->convertTo(kind(9), cafe));
    EXPECT_EQ(text(cafe), "cafe sdk is not available");

    // Kind 6 drops levels above 1024, then tiles.
    auto huge = plane(2048, 2048, Qe::RGBA8888, 12);
    Qe::ExporterMessages six;
    EXPECT_TRUE(huge->convertTo(kind(6), six));
    EXPECT_EQ(huge->format, Qe::ABGR8888_TILED);
    EXPECT_EQ(huge->width, 1024);
    EXPECT_EQ(huge->mipmapCount, 11);

    // ... but a texture without smaller levels, or a cube, cannot fit.
    auto single = plane(2048, 1024, Qe::DXT1, 1);
    single->name = "one.qet";
    Qe::ExporterMessages none;
    EXPECT_FALSE(single->convertTo(kind(6), none));
    EXPECT_EQ(text(none), "texture 'one.qet' is too big (2048x1024), max. 1024\n");
    // A refused conversion leaves the only level in place instead of dropping it.
    EXPECT_EQ(single->mipmapCount, 1);
    auto bigCube = cube(2048, Qe::DXT1, 1);
    EXPECT_FALSE(bigCube->convertTo(kind(6), none));

    const struct {
        int w, h;
        const char* message;
    } sizes[] = {{12, 16, "texture 'x' is not power-of-2 size\n"}, {4, 16, "texture 'x' is smaller than 8x8\n"}};
    // The first size fails on 12 not being a power of two. The second passes that test but is
    // narrower than 8.
    for (const auto& s : sizes) {
        auto t = plane(s.w, s.h, Qe::RGBA8888, 1);
        t->name = "x";
        Qe::ExporterMessages m;
        EXPECT_FALSE(t->convertTo(kind(6), m));
        EXPECT_EQ(text(m), s.message);
    }

    // ETC1 targets: ARGB8888 is reordered to RGBA8888 for the ETC1 step.
    auto argb = plane(16, 16, Qe::ARGB8888, 1, {9, 1, 2, 3});
    Qe::ExporterMessages etc;
    // The call returns true even though the ETC1 step only leaves a message here. The reordering
    // has already happened, so the texture ends as RGBA8888.
    EXPECT_TRUE(argb->convertTo(kind(6, true), etc));
    EXPECT_EQ(argb->format, Qe::RGBA8888);
    EXPECT_EQ(Bytes(argb->pixels, argb->pixels + 4), (Bytes{1, 2, 3, 9}));
    EXPECT_EQ(text(etc), "compressToCtrEtc1 works on windows/linux only\n");
}

TEST(TextureToolsTest, CubesDecompressAndRoundTripTheirLayouts)
{
    auto t = cube(8, Qe::DXT5, 2);
    const Bytes before = texels(*t);
    Qe::ExporterMessages messages;
    EXPECT_TRUE(t->convertTo(kind(4), messages));
    EXPECT_EQ(t->format, Qe::DXT5_MORTON);
    EXPECT_TRUE(t->convertTo(kind(2), messages));
    EXPECT_EQ(texels(*t), before);
    t->decompress();
    EXPECT_EQ(t->format, Qe::RGBA8888);
    // Each face holds 64 + 16 texels of 4 bytes, 320 bytes, and all six together 1920.
    EXPECT_EQ(6 * t->pixelsSizeInBytes_face(), 6 * 4 * (64 + 16));
    // The conversion to L8A8 accepts a plane in RGBA8888, but the same format on a cube is fatal.
    EXPECT_FATAL(t->convertTo(Qe::L8A8));
}

} // namespace

namespace {

// Sizes that are not multiples of a block, not powers of two, or thin:
// every rewrite stays inside the levels it reads and writes (the sanitizers
// check), and the result has the size its format says.
TEST(TextureToolsTest, OddSizesStayInsideTheirLevels)
{
    // Width, height and level count. In 5x3 with 3 levels, for example, the levels are 5x3, 2x1
    // and 1x1, all of which need padding to fill a block.
    const int sizes[][3] = {{5, 3, 3}, {1, 7, 3}, {2, 32, 6}, {12, 4, 2}, {3, 3, 1}};
    const Qe::PixelFormat decodable[] = {Qe::DXT1, Qe::DXT3, Qe::DXT5, Qe::DXT_LA, Qe::ETC1, Qe::ETC1_TILED,
                                         Qe::ETC1A4_TILED, Qe::ABGR8888_TILED, Qe::DXT5_BE, Qe::DXT1_MORTON};
    const Qe::PixelFormat compressible[] = {Qe::RGB888, Qe::XRGB8888, Qe::RGBX8888, Qe::ARGB8888, Qe::RGBA8888,
                                            Qe::L8A8};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        for (Qe::PixelFormat f : decodable) {
            auto t = plane(s[0], s[1], f, s[2]);
            t->decompress();
            // Decompression keeps the shape, so the expected size uses the original width, height
            // and levels with the new format.
            EXPECT_EQ(t->sizeInMainMemory(), static_cast<int>(Qe::levelsSizeInBytes(t->format, s[0], s[1], s[2], false)));
        }
        for (Qe::PixelFormat f : compressible) {
            auto t = plane(s[0], s[1], f, s[2]);
            t->compressToDxt();
            // L8A8 compresses to DXT_LA, which is left out of tinting; the other sources are
            // tinted while compressed.
            if (t->format != Qe::DXT_LA)
                t->tintMipmaps();
            t->decompress();
            EXPECT_EQ(t->sizeInMainMemory(), static_cast<int>(Qe::levelsSizeInBytes(t->format, s[0], s[1], s[2], false)));
        }
        for (Qe::PixelFormat f : {Qe::RGB888, Qe::RGBA8888, Qe::DXT1, Qe::DXT5}) {
            for (int k : {1, 2, 4, 6}) {
                auto u = plane(s[0], s[1], f, s[2]);
                Qe::ExporterMessages messages;
                // The result is ignored on purpose, since some of these sizes are refused.
                // Converted or not, the storage has to match the format.
                u->convertTo(kind(k), messages);
                // Shape is read back from the texture rather than from the table, because a
                // conversion may drop levels.
                EXPECT_EQ(u->sizeInMainMemory(), static_cast<int>(Qe::levelsSizeInBytes(u->format, u->width, u->height, u->mipmapCount, false)));
            }
        }
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
