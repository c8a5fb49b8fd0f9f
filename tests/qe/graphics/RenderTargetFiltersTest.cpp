// Render-target filters: the quad each pass draws, the state it leaves, the
// parameters of the engine's filters, list life cycle; and on llvmpipe a
// copy that reproduces its source.
#include "GlTestSupport.h"
#include "PostEffectTestSupport.h"
#include "qe/FrameBuffer.h"
#include "qe/Graphics.h"
#include "qe/RenderTargetFilters.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QeTest::RecordingContext;

// The filter list is declared after the context it is initialized with, so it is destroyed first.
class RenderTargetFiltersTest : public testing::Test {
protected:
    void SetUp() override { filters.initialize(*r.context); }

    // The float parameter named `uniform` of a filter's program.
    const float* values(Qe::RenderTargetFilter& f, const char* uniform)
    {
        // Parameters are found by location and not by name, so the name is first turned into the
        // recorder's location. Null means that the filter's program has no such float parameter.
        const GLint location = r.recorder.uniformLocation(uniform);
        for (int i = 0; i < f.program.nFloatParameters(); ++i)
            if (f.program.floatParameter(i).location == location)
                return f.program.floatParameter(i).values;
        return nullptr;
    }

    RecordingContext r;
    Qe::Graphics graphics{*r.context};
    Qe::RenderTargetFilters filters;
};

TEST_F(RenderTargetFiltersTest, AFilterDrawsOneStripOverItsRectangle)
{
    struct Case {
        float x, y, w, h;
        std::vector<float> positions;  // x, y per vertex
        std::vector<float> texture;    // u, v per vertex
    };
    // Texture coordinates are the rectangle itself, and positions map it from 0..1 to -1..1 as 2 *
    // p - 1. In the last case x runs from 0.25 to 0.75, giving -0.5 to 0.5, and y from 0.5 to
    // 0.75, giving 0 to 0.5.
    const Case cases[] = {
        {0, 0, 1, 1, {-1, -1, 1, -1, -1, 1, 1, 1}, {0, 0, 1, 0, 0, 1, 1, 1}},
        {0.5f, 0, 0.5f, 1, {0, -1, 1, -1, 0, 1, 1, 1}, {0.5f, 0, 1, 0, 0.5f, 1, 1, 1}},
        {0.25f, 0.5f, 0.5f, 0.25f, {-0.5f, 0, 0.5f, 0, -0.5f, 0.5f, 0.5f, 0.5f},
         {0.25f, 0.5f, 0.75f, 0.5f, 0.25f, 0.75f, 0.75f, 0.75f}},
    };
    Qe::RenderTargetFilter& copy = Qe::addNone(filters);
    for (const Case& c : cases) {
        r.recorder.clear();
        copy.filter(graphics, c.x, c.y, c.w, c.h);
        const auto& pos = r.recorder.lastDrawnAttribute[0];
        const auto& tex = r.recorder.lastDrawnAttribute[2];
        EXPECT_EQ(std::vector<float>(pos.items, pos.items + pos.count), c.positions);
        EXPECT_EQ(std::vector<float>(tex.items, tex.items + tex.count), c.texture);
        const Qe::GlCall* draw = r.recorder.findLast("glDrawArrays");
        ASSERT_NE(draw, nullptr);
        EXPECT_EQ((*draw)[0], GL_TRIANGLE_STRIP);
        EXPECT_EQ((*draw)[2], 4);
        const Qe::GlCall* pointer = r.recorder.findLast("glVertexAttribPointer", 2);
        ASSERT_NE(pointer, nullptr);
        // Two floats of position and two of texture coordinates are interleaved, 4 * 4 = 16 bytes
        // per vertex.
        EXPECT_EQ((*pointer)[4], 16) << "stride";
    }
    // Attributes 0 and 2 for the draw (mask 5), none after it.
    std::vector<std::string> arrays;
    // The recording was cleared in each round, so it holds the last case alone. Taking six letters
    // after the "gl" prefix shortens the names to "Enable" and "Disabl".
    for (const Qe::GlCall& call : r.recorder.calls()) {
        const std::string name = call.name;
        if (name == "glEnableVertexAttribArray" || name == "glDisableVertexAttribArray" || name == "glDrawArrays")
            arrays.push_back(name == "glDrawArrays" ? "draw" : name.substr(2, 6) + std::to_string(int(call[0])));
    }
    EXPECT_EQ(arrays, (std::vector<std::string>{"Enable0", "Enable2", "draw", "Disabl0", "Disabl2"}));
    EXPECT_EQ(r.context->enabledAttributes, 0u);
}

TEST_F(RenderTargetFiltersTest, AFilterTurnsOffDepthTestBlendingAndCullingThroughTheCache)
{
    // Every state is switched on through the context, so that its cached values are true and the
    // filter has something to turn off.
    r.context->setDepthTest(true);
    r.context->setBlendEnabled(true);
    r.context->setFaceCulling_(Qe::FaceCullingBack);
    r.context->auxiliaryFlag = true;
    Qe::RenderTargetFilter& copy = Qe::addNone(filters);
    r.recorder.clear();
    copy.filter(graphics, 0, 0, 1, 1);
    EXPECT_FALSE(r.context->depthTest);
    EXPECT_FALSE(r.context->blendEnabled);
    EXPECT_FALSE(r.context->cullEnabled);
    EXPECT_FALSE(r.context->auxiliaryFlag);
    // One call each for depth test, blending and culling; the auxiliary flag is cleared without a
    // fourth.
    EXPECT_EQ(r.recorder.countOf("glDisable"), 3);
    EXPECT_EQ(r.context->currentProgram, copy.program.program);
    // The program stays current in the context after the draw, but its active mark is taken back.
    EXPECT_FALSE(copy.program.active);
    r.recorder.clear();
    // The second run finds the cached states already as it needs them, so repeated passes cost no
    // further state calls.
    copy.filter(graphics, 0, 0, 1, 1);
    EXPECT_EQ(r.recorder.countOf("glDisable"), 0) << "states already off";
    EXPECT_EQ(r.recorder.countOf("glUseProgram"), 0) << "program already current";
}

TEST_F(RenderTargetFiltersTest, AnEmptyFilterMakesNoGlCall)
{
    Qe::RenderTargetFilter& empty = Qe::addEmpty(filters);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.program.program, 0u);
    r.recorder.clear();
    empty.filter(graphics, 0, 0, 1, 1);
    // An empty filter has no program to look in, so setting a parameter reports false and reaches
    // GL no more than the draw does.
    EXPECT_FALSE(empty.program.setParameterw("TextureSampler", 1.0f));
    EXPECT_EQ(r.recorder.calls().count, 0);
}

TEST_F(RenderTargetFiltersTest, BlurDeltasAndGaussianWeights)
{
    // One call adds two filters, the horizontal pass first and the vertical pass second.
    Qe::addGaussianBlur_sep15x15(filters);
    ASSERT_EQ(filters.nFilters(), 2);
    Qe::RenderTargetFilter& h = filters.filter(0);
    Qe::RenderTargetFilter& v = filters.filter(1);
    Qe::setBlurHorizontalDeltas_s15tap(h, 0.01f);
    Qe::setBlurVerticalDeltas_s15tap(v, 0.01f);
    // Each delta packs two x, y offsets, so four of them hold steps 1 to 8. The index i ^ 1 below
    // swaps x and y within each pair, which turns the horizontal table into the vertical one.
    const float expectH[4][4] = {{0.01f, 0, 0.02f, 0}, {0.03f, 0, 0.04f, 0}, {0.05f, 0, 0.06f, 0}, {0.07f, 0, 0.08f, 0}};
    for (int k = 0; k < 4; ++k) {
        const std::string name = "delta" + std::to_string(k);
        const float* dh = values(h, name.c_str());
        const float* dv = values(v, name.c_str());
        ASSERT_NE(dh, nullptr);
        ASSERT_NE(dv, nullptr);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(dh[i], expectH[k][i]) << name << "[" << i << "]";
            EXPECT_FLOAT_EQ(dv[i], expectH[k][i ^ 1]) << name << "[" << i << "] vertical";
        }
    }

    struct Case {
        float sigma, scale, centre;
    };
    // The centre weight is the scale divided by the sum of the 15 unscaled taps. For sigma 1 this
    // is close to 1 / sqrt(2 pi) = 0.39894. For sigma 3 the missing tails raise it from 0.13298 to
    // 0.13460. Scale 2 doubles the first value.
    for (const Case& c : {Case{1.0f, 1.0f, 0.39894f}, Case{3.0f, 1.0f, 0.13460f}, Case{1.0f, 2.0f, 0.79788f}}) {
        Qe::setGaussianBlurSigma_s15tap(h, c.sigma, c.scale);
        const float* w0 = values(h, "weights0");
        const float* w1 = values(h, "weights1");
        ASSERT_NE(w0, nullptr);
        ASSERT_NE(w1, nullptr);
        const float taps[8] = {w0[0], w0[1], w0[2], w0[3], w1[0], w1[1], w1[2], w1[3]};
        // The centre counts once and taps 1 to 7 count twice, once for each side: 1 + 2 * 7 = 15.
        // Their sum must equal the scale, or the blur would change the brightness by another
        // factor.
        float sum = taps[0];
        for (int k = 1; k < 8; ++k) {
            sum += 2 * taps[k];
            EXPECT_NEAR(taps[k], taps[0] * std::exp(-k * k / (2 * c.sigma * c.sigma)), 1e-6f);
        }
        EXPECT_NEAR(sum, c.scale, 1e-5f) << "sigma " << c.sigma;
        EXPECT_NEAR(taps[0], c.centre, 2e-4f) << "sigma " << c.sigma;
    }
}

TEST_F(RenderTargetFiltersTest, BoxFiltersSampleAroundEachPixel)
{
    Qe::RenderTargetFilter& box2 = Qe::addBoxFilter_2x2(filters, 0.5f, 0.25f);
    const float* d0 = values(box2, "delta0");
    const float* d1 = values(box2, "delta1");
    ASSERT_TRUE(d0 && d1);
    // Two offsets per delta: the lower pair of the 2 x 2 square in delta0 and the upper pair in
    // delta1, each half the spacing from the centre.
    EXPECT_EQ(std::vector<float>(d0, d0 + 4), (std::vector<float>{-0.5f, -0.25f, 0.5f, -0.25f}));
    EXPECT_EQ(std::vector<float>(d1, d1 + 4), (std::vector<float>{-0.5f, 0.25f, 0.5f, 0.25f}));

    Qe::RenderTargetFilter& box4 = Qe::addBoxFilter_4x4(filters, 1.0f, 2.0f);
    EXPECT_NE(box4.vertexShader.shader, 0u) << "its own vertex program";
    // The 16 offsets cover the grid {+-1, +-3} x {+-2, +-6} once each.
    std::vector<std::pair<float, float>> offsets;
    for (int k = 0; k < 8; ++k) {
        const float* d = values(box4, ("delta" + std::to_string(k)).c_str());
        ASSERT_NE(d, nullptr);
        offsets.emplace_back(d[0], d[1]);
        offsets.emplace_back(d[2], d[3]);
    }
    // Which delta holds which offset does not matter, so the offsets are sorted. The grid is built
    // with x outside and y inside, both rising, which is the same order. A duplicate offset would
    // leave another one missing and fail the comparison.
    std::sort(offsets.begin(), offsets.end());
    std::vector<std::pair<float, float>> grid;
    for (float x : {-3.0f, -1.0f, 1.0f, 3.0f})
        for (float y : {-6.0f, -2.0f, 2.0f, 6.0f})
            grid.emplace_back(x, y);
    EXPECT_EQ(offsets, grid);
}

TEST_F(RenderTargetFiltersTest, DestroyEmptiesAnInitializedListForRefilling)
{
    Qe::addNone(filters);
    Qe::addEmpty(filters);
    Qe::addBoxFilter_4x4(filters, 1, 1);
    r.recorder.clear();
    filters.destroy();
    EXPECT_EQ(filters.nFilters(), 0);
    EXPECT_EQ(filters.vertexShader.shader, 0u);
    // The empty filter has no program, so only the copy and the 4 x 4 box count.
    EXPECT_EQ(r.recorder.countOf("glDeleteProgram"), 2);
    EXPECT_EQ(r.recorder.countOf("glDeleteShader"), 4) << "shared vertex, two fragment, one own vertex";

    // After destroy the list can be initialized again, and slot 0 is reused. Its parameter lists
    // must be empty, or values of the former filter would be sent with the new program.
    filters.initialize(*r.context);
    Qe::RenderTargetFilter& again = Qe::addNone(filters);
    EXPECT_EQ(again.program.nFloatParameters(), 0) << "a filled slot starts afresh";
    EXPECT_EQ(again.program.nTextureParameters(), 0);
    EXPECT_EQ(filters.nFilters(), 1);

    // A list never initialized keeps its count.
    Qe::RenderTargetFilters loose;
    // An empty filter needs no context, so it can be added before initialize. destroy then returns
    // without touching the list.
    Qe::addEmpty(loose);
    loose.destroy();
    EXPECT_EQ(loose.nFilters(), 1);
}

TEST_F(RenderTargetFiltersTest, ASeventeenthFilterIsAProgrammingError)
{
    // Empty filters fill the list without building any program. Both ways of adding are then tried
    // on the full list, and the count must stay at the maximum.
    for (int i = 0; i < Qe::RenderTargetFilters::MaxFilters; ++i)
        Qe::addEmpty(filters);
    EXPECT_FATAL(Qe::addEmpty(filters));
    EXPECT_FATAL(Qe::addNone(filters));
    EXPECT_EQ(filters.nFilters(), Qe::RenderTargetFilters::MaxFilters);
}

TEST(RenderTargetFiltersGl, TheCopyFilterReproducesItsSource)
{
    QeTest::HeadlessContext headless(16, 16);
    ASSERT_NE(headless.context, nullptr);
    Qe::GraphicsContext& context = *headless.context;
    Qe::Graphics graphics(context);
    graphics.lock();
    PostEffectTest::RegisteredTexture source;
    source.texture.createPixels(16, 16, Qe::RGBA8888, 1);
    // A fixed seed gives the same texels in every run, so a failure can be repeated. Random bytes
    // make a shifted, flipped or filtered copy visible.
    std::mt19937 random(7);
    for (int i = 0; i < source.texture.pixelsSizeInBytes(); ++i)
        source.texture.pixels[i] = static_cast<unsigned char>(random());
    source.texture.upload(context, false);
    // Uploads ask for 2x anisotropy, which llvmpipe applies even to nearest
    // sampling; a copy must read texels one to one.
    Qe::gl.bindTexture(GL_TEXTURE_2D, source.name(context));
    Qe::gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1);

    Qe::FrameBufferConfig config;
    // The target has the source's size, so with the full viewport each pixel centre falls on one
    // texel centre.
    config.width = 16;
    config.height = 16;
    config.colorFormat = Qe::RGBA8888;
    Qe::FrameBuffer* target = context.addFrameBuffer(config);
    context.setFrameBuffer(*target);
    graphics.setViewport(0, 0, 16, 16);
    {
        // The inner scope ends the filter list while the context is still there.
        Qe::RenderTargetFilters filters;
        filters.initialize(context);
        Qe::RenderTargetFilter& copy = Qe::addNone(filters);
        ASSERT_TRUE(copy.program.setParameterw("TextureSampler", source.texture));
        copy.filter(graphics, 0, 0, 1, 1);
        // Reads from the target that is still bound. Both arrays begin with the same row, so the
        // comparison also shows that the copy is not upside down.
        const auto pixels = QeTest::readPixels(0, 0, 16, 16);
        const std::vector<unsigned char> expected(source.texture.pixels, source.texture.pixels + 16 * 16 * 4);
        EXPECT_TRUE(pixels == expected) << "frame saved as " << QeTest::saveFailedFrame("copy-filter", pixels, 16, 16);
        filters.destroy();
    }
    // The context made the frame buffer, so it is given back there and not deleted by the test.
    context.removeFrameBuffer(target);
    source.texture.removeFrom(context);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
