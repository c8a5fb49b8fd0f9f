// Textures from PNG and SVG pictures: what the texture stage writes, read
// back through the engine's texture reader.
#include "ContentTestSupport.h"

#include "qe/BitmapLoader.h"
#include "qe/Stream.h"
#include "qe/Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace QContentTest;
using QContent::Bytes;
using QContent::Picture;
using QContent::TextureFormat;
using QContent::TextureRecipe;

// Checks the content tool's texture path from picture bytes to finished texture. PNG or SVG bytes
// are decoded into a Picture of straight RGBA, built() turns a Picture and a TextureRecipe into
// packed bytes, and loaded() hands those bytes to the engine and returns the texture it makes. The
// tests then compare pixels exactly for plain RGBA and within an error limit for the block
// formats. Failure cases check both the false result and a telling word in the reason.
Bytes bytesOf(std::string const& text) { return Bytes(text.begin(), text.end()); }

// The caller owns the result. It is null when the engine returns nothing or a texture that is not
// a PlaneTexture, so tests assert on it before touching its fields.
std::unique_ptr<Qe::PlaneTexture> loaded(Bytes const& qet)
{
    Qe::MemoryInputStream stream(qet.data(), static_cast<int>(qet.size()));
    Qe::Texture* texture = Qe::BitmapLoader::sloadTexture(stream, nullptr, nullptr);
    auto* plane = dynamic_cast<Qe::PlaneTexture*>(texture);
    // A failed cast leaves the object without an owner, so it is deleted here; deleting a null
    // pointer does nothing.
    if (!plane)
        delete texture;
    return std::unique_ptr<Qe::PlaneTexture>(plane);
}

std::unique_ptr<Qe::PlaneTexture> built(Picture const& picture, TextureRecipe const& recipe)
{
    Bytes qet;
    std::string why;
    // EXPECT rather than ASSERT, because ASSERT needs a void function. After a failed build the
    // load still runs, on whatever qet holds.
    EXPECT_TRUE(QContent::buildTexture(picture, recipe, qet, why)) << why;
    return loaded(qet);
}

// Eight colours with opaque, half and clear alpha, in a 8 x 4 picture.
Picture smallPicture()
{
    static u8 const colours[8][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0},   {10, 20, 30, 255},
                                     {200, 100, 50, 1}, {7, 7, 7, 254},  {255, 255, 255, 255}, {0, 0, 0, 0}};
    Picture p{8, 4, {}};
    // Stepping by 3 through 8 colours visits each once per row, and i / 8 shifts the next row by
    // one: row 0 uses colours 0, 3, 6, 1, 4, 7, 2, 5 and row 1 starts at colour 1. Swapped rows or
    // columns therefore show up in a comparison.
    for (int i = 0; i < 32; ++i)
        p.rgba.insert(p.rgba.end(), colours[(i * 3 + i / 8) % 8], colours[(i * 3 + i / 8) % 8] + 4);
    return p;
}

// Red rises with x, green with y, blue along the diagonal, and alpha falls from 255 to 0 with x.
// The size must be at least 2, since size - 1 is a divisor. At size 64, x = 1 gives red 255 / 63 =
// 4 and x = 63 gives 255.
Picture gradient(int size)
{
    Picture p{size, size, {}};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            p.rgba.insert(p.rgba.end(), {static_cast<u8>(x * 255 / (size - 1)), static_cast<u8>(y * 255 / (size - 1)),
                                         static_cast<u8>((x + y) * 255 / (2 * size - 2)),
                                         static_cast<u8>(255 - x * 255 / (size - 1))});
    return p;
}

TEST(ContentTexture, EveryPngFormReadsAsTheSameRgba)
{
    Picture const colour = smallPicture();
    // Each form is compared with a picture it can hold without loss: the grey pictures copy red
    // into green and blue, and the 16-bit grey case also expects full alpha.
    Picture grey = colour;
    for (size_t i = 0; i < grey.rgba.size(); i += 4)
        grey.rgba[i + 1] = grey.rgba[i + 2] = grey.rgba[i];
    Picture opaqueGrey = grey;
    for (size_t i = 3; i < opaqueGrey.rgba.size(); i += 4)
        opaqueGrey.rgba[i] = 255;
    struct Case {
        char const* name;
        PngForm form;
        Picture const* picture;
    } const cases[] = {
        {"rgba8", PngForm::Rgba8, &colour},
        {"palette with tRNS", PngForm::PaletteWithTrns, &colour},
        {"16-bit", PngForm::Rgba16, &colour},
        {"interlaced", PngForm::Interlaced, &colour},
        {"grey with alpha", PngForm::GreyAlpha8, &grey},
        {"16-bit grey", PngForm::Grey16, &opaqueGrey},
    };
    TempFolder folder;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const path = folder.file("p.png");
        ASSERT_TRUE(writePng(path, *c.picture, c.form));
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        Bytes const file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Picture read;
        std::string why;
        ASSERT_TRUE(QContent::readPng(file, read, why)) << why;
        EXPECT_EQ(read.width, 8);
        EXPECT_EQ(read.height, 4);
        EXPECT_EQ(read.rgba, c.picture->rgba);
    }
}

TEST(ContentTexture, Rgba8ReadsBackPixelIdentical)
{
    Picture const picture = smallPicture();
    auto texture = built(picture, TextureRecipe{});
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->format, Qe::RGBA8888);
    EXPECT_EQ(texture->mipmapCount, 1);
    // An ASSERT, because the next line reads 128 bytes through a raw pointer.
    ASSERT_EQ(texture->pixelsSizeInBytes(), 8 * 4 * 4);
    EXPECT_EQ(Bytes(texture->pixels, texture->pixels + 128), picture.rgba);
}

TEST(ContentTexture, PremultiplyScalesColourByAlpha)
{
    Picture picture{4, 4, {}};
    for (int i = 0; i < 16; ++i)
        picture.rgba.insert(picture.rgba.end(), {255, 0, 0, 128});
    TextureRecipe recipe;
    recipe.premultiply = true;
    auto texture = built(picture, recipe);
    ASSERT_TRUE(texture);
    // 255 * 128 / 255 = 128 for red, while alpha itself stays at 128.
    EXPECT_EQ(Bytes(texture->pixels, texture->pixels + 4), (Bytes{128, 0, 0, 128}));
}

// Root mean square error of one channel over n pixels. Separate strides let a 3-byte RGB result be
// compared with a 4-byte RGBA source.
double rmse(u8 const* a, int strideA, u8 const* b, int strideB, int n, int channel)
{
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        double const d = double(a[i * strideA + channel]) - double(b[i * strideB + channel]);
        sum += d * d;
    }
    return std::sqrt(sum / n);
}

TEST(ContentTexture, Dxt1WithMipsHasTheWholeChainAndStaysClose)
{
    Picture const picture = gradient(64);
    TextureRecipe recipe;
    recipe.format = TextureFormat::Dxt1;
    recipe.mips = true;
    auto texture = built(picture, recipe);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->format, Qe::DXT1);
    EXPECT_EQ(texture->mipmapCount, 7);  // 64, 32, 16, 8, 4, 2, 1
    texture->decompress();
    // decompress() replaces the format, and the stride of 3 below holds only for RGB888, so
    // another format must stop the test here.
    ASSERT_EQ(texture->format, Qe::RGB888);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_LE(rmse(texture->pixels, 3, picture.rgba.data(), 4, 64 * 64, channel), 6.0) << "channel " << channel;
}

TEST(ContentTexture, Dxt5KeepsAlphaWithinFour)
{
    Picture const picture = gradient(64);
    TextureRecipe recipe;
    recipe.format = TextureFormat::Dxt5;
    auto texture = built(picture, recipe);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->format, Qe::DXT5);
    texture->decompress();
    ASSERT_EQ(texture->format, Qe::RGBA8888);
    // The largest single error counts, not the mean, so one bad pixel fails the test.
    int worst = 0;
    for (int i = 0; i < 64 * 64; ++i)
        worst = std::max(worst, std::abs(int(texture->pixels[i * 4 + 3]) - int(picture.rgba[i * 4 + 3])));
    EXPECT_LE(worst, 4);
}

TEST(ContentTexture, SidesTheDeviceCannotUseFailNamingTheSize)
{
    // Both sides divide by 4 but neither is a power of two, so whole 4 x 4 blocks are not enough
    // for the block formats to be accepted.
    Picture const picture{100, 60, Bytes(100 * 60 * 4, 200)};
    TextureRecipe mips, dxt1, dxt5, plain;
    mips.mips = true;
    dxt1.format = TextureFormat::Dxt1;
    dxt5.format = TextureFormat::Dxt5;
    for (TextureRecipe const* recipe : {&mips, &dxt1, &dxt5}) {
        Bytes qet;
        std::string why;
        EXPECT_FALSE(QContent::buildTexture(picture, *recipe, qet, why));
        EXPECT_NE(why.find("100 x 60"), std::string::npos) << why;
    }
    // Without mips or blocks any size is drawn.
    EXPECT_TRUE(built(picture, plain));
}

// Opaque red, green and blue plus half-clear white, one per quadrant, so a flipped axis or swapped
// channel changes a sample.
std::string quadrantSvg()
{
    return "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20' viewBox='0 0 20 20'>"
           "<rect x='0' y='0' width='10' height='10' fill='#ff0000'/>"
           "<rect x='10' y='0' width='10' height='10' fill='#00ff00'/>"
           "<rect x='0' y='10' width='10' height='10' fill='#0000ff'/>"
           "<rect x='10' y='10' width='10' height='10' fill='#ffffff' fill-opacity='0.5'/>"
           "</svg>";
}

TEST(ContentTexture, SvgRendersAtTheSizeAsked)
{
    Bytes const svg = bytesOf(quadrantSvg());
    u8 const fills[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
    for (int size : {64, 256}) {
        SCOPED_TRACE(size);
        Picture picture;
        std::string why;
        ASSERT_TRUE(QContent::rasterizeSvg(svg, size, size, picture, why)) << why;
        ASSERT_EQ(picture.width, size);
        ASSERT_EQ(picture.height, size);
        for (int q = 0; q < 4; ++q) {
            // The centre of quadrant q, well away from blended edges. At size 64, q = 1 samples
            // (48, 16) and q = 2 samples (16, 48).
            int const x = (q % 2) * size / 2 + size / 4, y = (q / 2) * size / 2 + size / 4;
            u8 const* p = &picture.rgba[(static_cast<size_t>(y) * size + x) * 4];
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(p[c], fills[q][c], 1) << "quadrant " << q << " channel " << c;
        }
    }
}

TEST(ContentTexture, BadPicturesFailWithAReason)
{
    Picture picture;
    std::string why;
    EXPECT_FALSE(QContent::readPng(bytesOf("not a png at all"), picture, why));
    EXPECT_NE(why.find("PNG"), std::string::npos) << why;
    // A real PNG cut in the middle of its data.
    TempFolder folder;
    ASSERT_TRUE(writePng(folder.file("p.png"), gradient(64), PngForm::Rgba8));
    std::string const whole = folder.read("p.png");
    // Cleared so that the earlier message cannot satisfy the next search.
    why.clear();
    // The first half still carries the PNG signature, so the failure has to come from the decoding
    // and not from the signature.
    EXPECT_FALSE(QContent::readPng(bytesOf(whole.substr(0, whole.size() / 2)), picture, why));
    EXPECT_NE(why.find("unreadable PNG"), std::string::npos) << why;
    why.clear();
    EXPECT_FALSE(QContent::rasterizeSvg(bytesOf("<svg><rect"), 16, 16, picture, why));
    EXPECT_NE(why.find("SVG"), std::string::npos) << why;
}

TEST(ContentTexture, RecipeOptionsAreChecked)
{
    struct Case {
        std::map<std::string, std::string> options;
        char const* complaint;  // empty: accepted
    } const cases[] = {
        {{{"format", "dxt5"}, {"mips", "1"}, {"premultiply", "0"}}, ""},
        {{{"width", "256"}, {"height", "8192"}}, ""},
        {{{"format", "dxt3"}}, "'format'"},
        {{{"mips", "yes"}}, "'mips'"},
        {{{"width", "0"}}, "'width'"},
        {{{"height", "9000"}}, "'height'"},
        {{{"colour", "red"}}, "'colour'"},
    };
    for (Case const& c : cases) {
        TextureRecipe recipe;
        std::string why;
        bool const ok = QContent::parseTextureRecipe(c.options, recipe, why);
        // An empty complaint has a zero first character, so acceptance is expected exactly for
        // those cases. 8192 passes as a height while 9000 and a width of 0 are refused.
        EXPECT_EQ(ok, *c.complaint == 0) << why;
        if (!ok) {
            EXPECT_NE(why.find(c.complaint), std::string::npos) << why;
        }
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
