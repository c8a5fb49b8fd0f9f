// Display textures: colour conversion, the frame, the dot blocks of the
// three styles, the alternating uploads, the material binding, and what
// llvmpipe reads from the uploaded texture.
#include "DotMatrixFixtures.h"

#include "qe/graphics/GlTestSupport.h"
#include "support/LogCapture.h"

#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/Gl.h"
#include "qe/Graphics.h"
#include "qe/Texture.h"

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmdTest::DeviceTest;

// Fixture for the display tests. The displays, palettes and present buffer come from the inherited
// device, and no test here deletes them itself.
struct DisplayTest : DeviceTest {
    DotMatrixPalette* palette(int preset) {
        DotMatrixPalette* p = device->createPalette();
        p->setPreset(preset);
        return p;
    }
    // Gives the 16-bit texel expected for palette entry i. Entries are grouped by level, four
    // shades each, so i is level * 4 + shade: 0 centre, 1 edge, 2 corner, 3 single texel. Entry 9
    // is the edge of level 2.
    u16 P(const DotMatrixPalette& p, int i) { return DotMatrixDisplay::convert(p.m_Colors[i]); }
};

TEST_F(DisplayTest, ColoursConvertToFourBitsAChannel) {
    const u8 yellow[4] = {0xFF, 0xFF, 0x00, 0xFF};
    // Alpha 0xD0 pins down the conversion: keeping the high four bits gives D, while rounding 208
    // / 17 would give C. Red lands in the top nibble and alpha in the lowest.
    const u8 dim[4] = {0x99, 0x99, 0x00, 0xD0};
    EXPECT_EQ(DotMatrixDisplay::convert(yellow), 0xFF0F);
    EXPECT_EQ(DotMatrixDisplay::convert(dim), 0x990D);
}

TEST_F(DisplayTest, TheFrameSurroundsTheDotsOfEachStyle) {
    const DotMatrixPalette* p = palette(0);
    device->clearPresentBuffer(0);
    for (int style = 1; style <= 3; ++style) {
        // Each pass makes a new display, so the style 1 display is the device's display 0, which
        // is read again after the loop.
        DotMatrixDisplay* d = device->createDisplay();
        d->initialize(style);
        d->refresh(device->presentBuffer(), p);
        // The frame is three texels wide on each side, so the image covers W + 6 by H + 6 texels.
        // Style 3 gives 390 x 102, which still fits the 512 x 128 texture; texels beyond the frame
        // stay zero.
        const int W = 128 * style, H = 32 * style;
        EXPECT_EQ(d->texel(0, 0), 0x000F) << style;
        EXPECT_EQ(d->texel(1, H + 5), 0x000F) << style;
        EXPECT_EQ(d->texel(W + 5, 0), 0x000F) << style;
        EXPECT_EQ(d->texel(W + 6, 0), 0x0000) << style;
        EXPECT_EQ(d->texel(0, H + 6), 0x0000) << style;
        EXPECT_EQ(d->texel(511, 127), 0x0000) << style;
        // The innermost ring of the frame, at 2 and at W + 3 or H + 3, has alpha A instead of the
        // F of the two rings outside it.
        EXPECT_EQ(d->texel(2, 2), 0x000A) << style;
        EXPECT_EQ(d->texel(W + 3, H + 3), 0x000A) << style;
        EXPECT_EQ(d->texel(W + 4, 2), 0x000F) << style;
    }
    // Style 1: every dot one texel in the single-texel shade, unlit dots in
    // their colour too.
    const DotMatrixDisplay& one = device->display(0);
    // The dots start at 3 behind the frame, so 128 x 32 of them end at 130 and 34. Entry 3 is
    // black with alpha 200, which converts to 0x000C and so differs from both frame values.
    for (int y = 3; y <= 34; ++y)
        for (int x = 3; x <= 130; ++x) ASSERT_EQ(one.texel(x, y), P(*p, 3)) << x << "," << y;
}

TEST_F(DisplayTest, DotsBecomeBlocksOfTheirLevelsShades) {
    const DotMatrixPalette* p = palette(5);
    device->clearPresentBuffer(0);
    // The buffer is row-major with 128 dots a row, so this is the last dot, (127, 31). Its block
    // starts at 3 + 127 * 2 = 257 and 3 + 31 * 2 = 65 in style 2, and at 384 and 96 in style 3.
    device->presentBuffer()[31 * 128 + 127] = 2;
    device->presentBuffer()[0] = 1;
    DotMatrixDisplay* two = device->createDisplay();
    DotMatrixDisplay* three = device->createDisplay();
    two->initialize(2);
    three->initialize(3);
    two->refresh(device->presentBuffer(), p);
    three->refresh(device->presentBuffer(), p);
    // Dot (127, 31): texels 257...258 x 65...66 in style 2.
    EXPECT_EQ(two->texel(257, 65), P(*p, 8));
    // A 2 x 2 block has its centre shade at the top left, edge shades to the right and below, and
    // the corner shade diagonally opposite.
    EXPECT_EQ(two->texel(258, 65), P(*p, 9));
    EXPECT_EQ(two->texel(257, 66), P(*p, 9));
    EXPECT_EQ(two->texel(258, 66), P(*p, 10));
    EXPECT_EQ(two->texel(256, 65), P(*p, 1));  // the unlit neighbour's edge
    // And 384...386 x 96...98 in style 3: corners, edges, centre.
    const int shade[3][3] = {{2, 1, 2}, {1, 0, 1}, {2, 1, 2}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(three->texel(384 + x, 96 + y), P(*p, 8 + shade[y][x])) << x << "," << y;
            EXPECT_EQ(three->texel(3 + x, 3 + y), P(*p, 4 + shade[y][x])) << x << "," << y;
        }
}

TEST_F(DisplayTest, WithoutAPaletteTheDotsShowDark) {
    DotMatrixDisplay* d = device->createDisplay();
    d->initialize(2);
    // Every dot is at level 2, whose centre is coloured in the presets, so the dark texels below
    // come from the null palette and not from unlit dots.
    device->clearPresentBuffer(2);
    d->refresh(device->presentBuffer(), nullptr);
    EXPECT_EQ(d->texel(3, 3), 0x000F);
    EXPECT_EQ(d->texel(258, 66), 0x000F);
    EXPECT_EQ(d->texel(2, 2), 0x000A);
}

TEST_F(DisplayTest, UploadsAlternateBetweenTwoTexturesCreatedOnce) {
    QeTest::RecordingContext recording;
    Qe::GraphicsContext& context = *recording.context;
    DotMatrixDisplay* d = device->createDisplay();
    d->initialize(1);
    const DotMatrixPalette* p = palette(0);
    Qe::EffectMaterial material;
    for (const char* name : {"textureSampler", "topLeft", "bottomRight"}) material.parameters.add().name = Qe::IString(name);
    material.parameters[1].kind = material.parameters[2].kind = Qe::EffectMaterial::Kind_Float2;
    // The index flips before the upload, so the first refresh fills texture 1.
    const int expected[3] = {1, 0, 1};
    for (int frame = 0; frame < 3; ++frame) {
        // Passing a context makes refresh upload as well; without one, as in the tests above, only
        // the staging image read by texel() is filled.
        d->refresh(device->presentBuffer(), p, &context);
        d->setOnMaterial(material);
        EXPECT_EQ(d->currentTexture(), expected[frame]);
        EXPECT_EQ(material.parameters[0].texture.get(), &d->texture(expected[frame]));
        const GLuint name = context.bitmapManager->nodes[d->texture(expected[frame]).repositoryIndex].name;
        // The last bind recorded in this frame must name the texture the material now refers to.
        // Argument 0 of glBindTexture is the target, argument 1 the texture name.
        const Qe::GlCall* bound = recording.recorder.findLast("glBindTexture");
        ASSERT_NE(bound, nullptr);
        EXPECT_EQ((*bound)[1], name) << frame;
    }
    EXPECT_EQ(recording.recorder.countOf("glGenTextures"), 2);
    // Three refreshes upload three times, but into the two textures generated once.
    EXPECT_EQ(recording.recorder.countOf("glTexSubImage2D"), 3);
    EXPECT_EQ(material.parameters[1].floatValue(0), 0.0f);
    // The bottom right corner is the framed image's share of the texture: 128 + 6 of 512 across
    // and 32 + 6 of 128 down.
    EXPECT_EQ(material.parameters[2].floatValue(0), 134.0f / 512.0f);
    EXPECT_EQ(material.parameters[2].floatValue(1), 38.0f / 128.0f);
    d->removeFrom();
    EXPECT_EQ(recording.recorder.countOf("glDeleteTextures"), 2);

    // A material without the sampler is reported once and left alone.
    QeTest::LogCapture errors;
    Qe::EffectMaterial bare;
    bare.name = Qe::IString("bare");
    d->setOnMaterial(bare);
    d->setOnMaterial(bare);
    EXPECT_EQ(errors.lines.size(), 1u);
}

// On llvmpipe the texture drawn over a frame buffer of its size shows the
// staging image texel for texel, in each style, with all three levels.
TEST_F(DisplayTest, TheUploadedTextureEqualsTheStagingImage) {
    // The frame buffer has the texture's size, so each pixel samples one texel and can be compared
    // exactly.
    QeTest::HeadlessContext headless(512, 128);
    ASSERT_NE(headless.context, nullptr);
    Qe::Graphics graphics(*headless.context);
    graphics.lock();
    const DotMatrixPalette* p = palette(3);
    // Integer arithmetic from left to right gives 0, 1, 2, 1, 2, 1 and so on. The quotient grows
    // by 1 or 2 per step, so consecutive dots always differ in level and a shifted image would
    // show up.
    for (int i = 0; i < DotMatrixDevice::kDots; ++i) device->presentBuffer()[i] = static_cast<u8>((i * 7 / 5) % 3);
    for (int style = 1; style <= 3; ++style) {
        DotMatrixDisplay* d = device->createDisplay();
        d->initialize(style);
        d->refresh(device->presentBuffer(), p, headless.context.get());
        const Qe::PlaneTexture& t = d->texture(d->currentTexture());
        Qe::gl.bindTexture(GL_TEXTURE_2D, headless.context->bitmapManager->nodes[t.repositoryIndex].name);
        graphics.setViewport(0, 0, 512, 128);
        QeTest::drawTexturedQuad();
        const std::vector<unsigned char> pixels = QeTest::readPixels(0, 0, 512, 128);
        int wrong = 0;
        for (int y = 0; y < 128 && wrong < 5; ++y)
            for (int x = 0; x < 512 && wrong < 5; ++x) {
                const u16 texel = d->texel(x, y);
                const unsigned char* px = &pixels[(static_cast<size_t>(y) * 512 + x) * 4];
                // Four bits widen to eight by multiplying by 17, so 15 becomes 255; a texel 0x990D
                // reads back as 153, 153, 0, 221.
                const int want[4] = {(texel >> 12) * 17, ((texel >> 8) & 15) * 17, ((texel >> 4) & 15) * 17,
                                     (texel & 15) * 17};
                // The break counts a texel once however many channels differ, and both outer loops
                // stop after five wrong texels to keep the log short.
                for (int k = 0; k < 4; ++k)
                    if (px[k] != want[k]) {
                        ADD_FAILURE() << "style " << style << " texel " << x << "," << y << " channel " << k << ": "
                                      << int(px[k]) << " instead of " << want[k];
                        ++wrong;
                        break;
                    }
            }
        if (wrong) QeTest::saveFailedFrame("dotmatrix_style" + std::to_string(style), pixels, 512, 128);
        // The textures are released while the headless context still exists, before the next style
        // creates its own.
        d->removeFrom();
    }
}

TEST(DotMatrixColors, PresetsFollowTheirRule) {
    const u8 level2Preset4[4][4] = {{102, 102, 255, 255}, {51, 51, 153, 208}, {17, 17, 51, 200}, {51, 51, 153, 200}};
    for (int shade = 0; shade < 4; ++shade)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(DotMatrixColors[4][8 + shade][k], level2Preset4[shade][k]) << shade;
    // Alpha depends only on the shade, not on the level or preset, hence the index i % 4.
    const u8 alpha[4] = {255, 208, 200, 200};
    for (int preset = 0; preset < kDotMatrixPresets; ++preset) {
        const auto& c = DotMatrixColors[preset];
        // Leaves alpha out, since entries of equal colour can differ there: 9 is an edge with 208,
        // 4 a centre with 255.
        auto rgb = [&](int i) { return std::array<int, 3>{c[i][0], c[i][1], c[i][2]}; };
        const std::array<int, 3> black{0, 0, 0};
        for (int i = 0; i < 12; ++i) EXPECT_EQ(c[i][3], alpha[i % 4]) << preset << " " << i;
        // Level-1 centre in the level-2 edge and single texel; level-0
        // centre in the level-1 edge and single texel and level-2 corner.
        EXPECT_EQ(rgb(9), rgb(4)) << preset;
        EXPECT_EQ(rgb(11), rgb(4)) << preset;
        EXPECT_EQ(rgb(5), rgb(0)) << preset;
        EXPECT_EQ(rgb(7), rgb(0)) << preset;
        EXPECT_EQ(rgb(10), rgb(0)) << preset;
        // These are the edge, corner and single texel of level 0 and the corner of level 1.
        for (int i : {1, 2, 3, 6}) EXPECT_EQ(rgb(i), black) << preset << " " << i;
        EXPECT_NE(rgb(8), black) << preset;
    }
    DotMatrixPalette p;
    // Preset numbers out of range are clamped: 99 ends at preset 7 and -3 at preset 0. The
    // comparison covers the whole colour array, alpha included.
    p.setPreset(99);
    EXPECT_EQ(std::memcmp(p.m_Colors, DotMatrixColors[7], sizeof p.m_Colors), 0);
    p.setPreset(-3);
    EXPECT_EQ(std::memcmp(p.m_Colors, DotMatrixColors[0], sizeof p.m_Colors), 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
