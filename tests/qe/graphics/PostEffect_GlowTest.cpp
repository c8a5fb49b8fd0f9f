// The glow post effect: its frame buffers and filters, the passes of a
// frame on the recording GL table, the composite choice, configuration from
// a table's "pe" block (also with bad values); on llvmpipe the glow of a
// bright patch.
#include "GlTestSupport.h"
#include "PostEffectTestSupport.h"
#include "qe/Camera.h"
#include "qe/Config.h"
#include "qe/FrameBuffer.h"
#include "qe/Graphics.h"
#include "qe/PostEffect_Glow.h"
#include "qe/Log.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using PostEffectTest::Pass;
using PostEffectTest::RegisteredTexture;
using QeTest::RecordingContext;

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns a Config. Text that fails to parse marks the test as failed, and the caller still
// gets a Config.
Qe::Config config(const char* text)
{
    Qe::Config c;
    Qe::TextFileMessages messages("pe.cfg");
    EXPECT_TRUE(c.load(Qe::ConstString(text), messages)) << text;
    return c;
}

// Member order matters: graphics is built from the context in r, and destruction runs backwards,
// so glow and scene go while the context still exists.
class GlowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The scene gets no pixels here. Its size and GL name are written by hand, which is enough
        // for the recorded bindings to show where a pass reads the scene.
        scene.texture.width = 640;
        scene.texture.height = 360;
        r.context->bitmapManager->nodes[scene.texture.repositoryIndex].name = sceneName;
    }

    // Goes from the slot's colour texture through its repository index to the GL name in this
    // context. The slot must hold a frame buffer: slot 0 is null with OwnSource_None and would be
    // dereferenced here.
    GLuint slotTexture(int slot)
    {
        return r.context->bitmapManager->nodes[glow.frameBuffer(slot)->colorTexture.repositoryIndex].name;
    }
    double slotBuffer(int slot) { return glow.frameBuffer(slot)->name; }

    // The uniform values a filter's program holds for `name`.
    const float* values(Qe::RenderTargetFilter& f, const char* name)
    {
        // The recorder gives a location for a name, and the filter's own float parameters are then
        // searched for that location. A null result means that this program has no such parameter,
        // so callers check it before reading.
        const GLint location = r.recorder.uniformLocation(name);
        for (int i = 0; i < f.program.nFloatParameters(); ++i)
            if (f.program.floatParameter(i).location == location)
                return f.program.floatParameter(i).values;
        return nullptr;
    }

    static constexpr GLuint sceneName = 9000;
    RecordingContext r{"", 640, 360};
    Qe::Graphics graphics{*r.context};
    RegisteredTexture scene;
    Qe::PostEffect_Glow glow;
};

TEST_F(GlowTest, InitializeMakesTheFrameBuffersOfTheDownScale)
{
    // A down-scale of 4 needs one halving between full size and quarter size, so four slots are
    // expected: the own source, two working buffers and one chain buffer.
    glow.initialize(*r.context, 640, 360, 4, Qe::PostEffect_Glow::Type_Glow,
                    Qe::PostEffect_Glow::OwnSource_FrameBuffer);
    ASSERT_EQ(glow.nFrameBuffers, 4);
    struct Expect {
        int w, h, depth;
    };
    // Slot 0 keeps 640 x 360 and is the only one expected with a depth format. Slots 1 and 2 are
    // 640 / 4 by 360 / 4, and slot 3 is the half-size step of 320 x 180.
    const Expect expect[] = {{640, 360, 89}, {160, 90, -1}, {160, 90, -1}, {320, 180, -1}};
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        Qe::FrameBuffer* buffer = glow.frameBuffer(slot);
        // Stops the test on a null slot, since the checks below dereference it.
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->width, expect[slot].w);
        EXPECT_EQ(buffer->height, expect[slot].h);
        EXPECT_EQ(buffer->colorTexture.format, Qe::RGBA8888);
        EXPECT_EQ(buffer->depthTexture.format, expect[slot].depth);
    }
    EXPECT_EQ(glow.thresholdSource, 1);
    EXPECT_EQ(glow.thresholdTarget, 2);
    EXPECT_EQ(glow.firstChainSlot, 3);
    ASSERT_EQ(glow.nFilters(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(glow.filter(i).isEmpty()) << i;

    // Blur deltas are multiples of d / w and d / h.
    const float* h = values(glow.filter(2), "delta3");
    const float* v = values(glow.filter(3), "delta3");
    ASSERT_TRUE(h && v);
    // Each delta holds two x, y offsets, and delta3 holds steps 7 and 8. Horizontally that gives 7
    // * 4 / 640 = 0.04375 and 8 * 4 / 640 = 0.05 in the x places; vertically 7 * 4 / 360 = 0.0778
    // in the first y place.
    EXPECT_FLOAT_EQ(h[0], 7 * 4.0f / 640);
    EXPECT_FLOAT_EQ(h[2], 8 * 4.0f / 640);
    EXPECT_FLOAT_EQ(v[1], 7 * 4.0f / 360);

    // Sizes by down-scale: d = 8 halves to 1/2 and 1/4; d = 1 has no chain.
    glow.destroy();
    // The count includes slot 0 even though it is empty here. Slot 1 is 1024 / 8 = 128 wide, slot
    // 3 is 1024 / 2 = 512 wide, and slot 4 is 768 / 4 = 192 high.
    glow.initialize(*r.context, 1024, 768, 8, Qe::PostEffect_Glow::Type_Glow, Qe::PostEffect_Glow::OwnSource_None);
    ASSERT_EQ(glow.nFrameBuffers, 5);
    EXPECT_EQ(glow.frameBuffer(0), nullptr);
    EXPECT_EQ(glow.frameBuffer(1)->width, 128);
    EXPECT_EQ(glow.frameBuffer(3)->width, 512);
    EXPECT_EQ(glow.frameBuffer(4)->height, 192);
    glow.destroy();
    glow.initialize(*r.context, 64, 32, 1, Qe::PostEffect_Glow::Type_DepthGlow, static_cast<Qe::PostEffect_Glow::OwnSource>(2));
    ASSERT_EQ(glow.nFrameBuffers, 2) << "no slot 0";
    EXPECT_EQ(glow.frameBuffer(0)->width, 64);
    EXPECT_EQ(glow.thresholdSource, 0);
    // A down-scale of 1 draws no reduction pass, and filter 0 is empty. Filter 5 is the short
    // composite of a neutral type 0, which the depth-aware types do not have; they draw with
    // filter 4.
    EXPECT_TRUE(glow.filter(0).isEmpty());
    EXPECT_TRUE(glow.filter(5).isEmpty());
    EXPECT_FALSE(glow.filter(4).isEmpty());
}

TEST_F(GlowTest, CalculateReducesThresholdsAndBlursInOrder)
{
    glow.initialize(*r.context, 640, 360, 4, Qe::PostEffect_Glow::Type_Glow,
                    Qe::PostEffect_Glow::OwnSource_FrameBuffer);
    // An offset viewport of a size no slot has, so that the checks after calculate can tell a
    // restored viewport from one left over by a pass.
    graphics.setViewport(10, 20, 300, 200);
    // Drops the calls made by initialize, so that the recording holds the passes of this one
    // frame.
    r.recorder.clear();
    glow.calculate(graphics, nullptr, scene.texture, nullptr);
    const std::vector<Pass> passes = PostEffectTest::passes(r.recorder);
    ASSERT_EQ(passes.size(), 5u);
    // scene -> 3 -> 1, threshold 1 -> 2, blur 2 -> 1, blur 1 -> 2.
    const double expected[5][2] = {{slotBuffer(3), sceneName},
                                   {slotBuffer(1), double(slotTexture(3))},
                                   {slotBuffer(2), double(slotTexture(1))},
                                   {slotBuffer(1), double(slotTexture(2))},
                                   {slotBuffer(2), double(slotTexture(1))}};
    // Slots 1 and 2 take turns as source and target, because a pass must not sample the texture it
    // draws into. After threshold and two blurs the result lies in slot 2, the texture that apply
    // binds on unit 1.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(passes[i].frameBuffer, expected[i][0]) << "pass " << i;
        EXPECT_EQ(passes[i].source, expected[i][1]) << "pass " << i;
    }
    EXPECT_EQ(passes[2].program, glow.filter(1).program.program);
    // The arguments are location, count and then the values, so index 2 is the threshold itself.
    // The check relies on the blur passes after it sending no uniform through glUniform1fv, as
    // findLast would return that call instead.
    const Qe::GlCall* threshold = r.recorder.findLast("glUniform1fv");
    ASSERT_NE(threshold, nullptr);
    EXPECT_FLOAT_EQ((*threshold)[2], 0.25f);
    // The caller's viewport comes back; the glow's buffer stays bound.
    EXPECT_EQ(graphics.viewport[2], 300);
    EXPECT_EQ(graphics.viewport[3], 200);
    EXPECT_EQ(r.context->frameBuffer, glow.frameBuffer(2));

    // A second frame draws the same passes without allocating GL objects.
    r.recorder.clear();
    glow.calculate(graphics, nullptr, scene.texture, nullptr);
    EXPECT_EQ(PostEffectTest::passes(r.recorder).size(), 5u);
    // Counts cannot be negative, so a sum of zero means that none of the three calls was made.
    EXPECT_EQ(r.recorder.countOf("glCreateProgram") + r.recorder.countOf("glGenFramebuffers") +
                  r.recorder.countOf("glGenTextures"),
              0);
}

TEST_F(GlowTest, DownScaleOneThresholdsTheSceneItself)
{
    glow.initialize(*r.context, 640, 360, 1, Qe::PostEffect_Glow::Type_Glow, Qe::PostEffect_Glow::OwnSource_None);
    r.recorder.clear();
    glow.calculate(graphics, nullptr, scene.texture, nullptr);
    const std::vector<Pass> passes = PostEffectTest::passes(r.recorder);
    // Threshold and two blurs remain of the five passes that a down-scale of 4 draws. The
    // threshold reads the scene directly and writes slot 2, as it does at other down-scales.
    ASSERT_EQ(passes.size(), 3u) << "no down-scale pass";
    EXPECT_EQ(passes[0].frameBuffer, slotBuffer(2));
    EXPECT_EQ(passes[0].source, sceneName);
    const Qe::GlCall* viewport = r.recorder.findLast("glViewport");
    ASSERT_NE(viewport, nullptr);

    // d = 2: one copy into the half-size slot 1, no chain.
    glow.destroy();
    glow.initialize(*r.context, 640, 360, 2, Qe::PostEffect_Glow::Type_Glow, Qe::PostEffect_Glow::OwnSource_None);
    EXPECT_EQ(glow.nFrameBuffers, 3);
    r.recorder.clear();
    glow.calculate(graphics, nullptr, scene.texture, nullptr);
    const std::vector<Pass> half = PostEffectTest::passes(r.recorder);
    // One copy, the threshold and two blurs. The second pass is the threshold, which reads the
    // half-size copy in slot 1 and not the scene.
    ASSERT_EQ(half.size(), 4u);
    EXPECT_EQ(half[0].frameBuffer, slotBuffer(1));
    EXPECT_EQ(half[0].source, sceneName);
    EXPECT_EQ(half[1].source, slotTexture(1));
}

TEST_F(GlowTest, TheCompositeFollowsTypeAndValues)
{
    struct Case {
        const char* what;
        int type;
        float sceneAmount, gamma, saturation;
        int filter;
        const char* uniform;
        std::vector<float> sent;  // glow amount 0.5 throughout
        float threshold;
    };
    // Filter 5 takes the glow amount alone and serves type 0 while scene amount, gamma and
    // saturation are all 1. Changing one of them selects filter 4, which gets glow amount, scene
    // amount, 1 / gamma and saturation; gamma 2.2 is sent as about 0.4545. Type 1 uses filter 4
    // even with neutral values: it doubles 0.5 to 1.0 and 1.0 to 2.0, and halves the threshold
    // from 0.25 to 0.125.
    const Case cases[] = {
        {"type 0, neutral", 0, 1.0f, 1.0f, 1.0f, 5, "parameter", {0.5f}, 0.25f},
        {"type 0, gamma 2.2", 0, 1.0f, 2.2f, 1.0f, 4, "parameters", {0.5f, 1.0f, 1 / 2.2f, 1.0f}, 0.25f},
        {"type 0, scene 0.8", 0, 0.8f, 1.0f, 1.0f, 4, "parameters", {0.5f, 0.8f, 1.0f, 1.0f}, 0.25f},
        {"type 0, saturation 0.5", 0, 1.0f, 1.0f, 0.5f, 4, "parameters", {0.5f, 1.0f, 1.0f, 0.5f}, 0.25f},
        {"type 1", 1, 1.0f, 1.0f, 1.0f, 4, "parameters", {1.0f, 2.0f, 1.0f, 1.0f}, 0.125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glow.initialize(*r.context, 640, 360, 4, static_cast<Qe::PostEffect_Glow::Type>(c.type),
                        Qe::PostEffect_Glow::OwnSource_None);
        // Settings survive destroy(), so each round sets all four; otherwise the gamma of one case
        // would carry over into the next.
        glow.glowAmount = 0.5f;
        glow.sceneAmount = c.sceneAmount;
        glow.gamma = c.gamma;
        glow.saturation = c.saturation;
        glow.calculate(graphics, nullptr, scene.texture, nullptr);
        // Read after calculate, which is where the threshold for the current type reaches the
        // program.
        const float* threshold = values(glow.filter(1), "threshold");
        ASSERT_NE(threshold, nullptr);
        EXPECT_FLOAT_EQ(threshold[0], c.threshold);

        // calculate leaves slot 2 bound, and apply samples slot 2's texture. Without this switch
        // the composite would draw into the texture it reads, which GL leaves undefined.
        r.context->setBackFrameBuffer();
        // The bind above is dropped from the recording too, so the frame buffer in the recorded
        // pass says nothing here; the test compares the source, and takes the program from the
        // context.
        r.recorder.clear();
        glow.apply(graphics, scene.texture, nullptr, 640, 360);
        const std::vector<Pass> passes = PostEffectTest::passes(r.recorder);
        ASSERT_EQ(passes.size(), 1u);
        Qe::RenderTargetFilter& composite = glow.filter(c.filter);
        EXPECT_EQ(r.context->currentProgram, composite.program.program);
        EXPECT_EQ(passes[0].source, sceneName) << "the scene on unit 0";
        const float* sent = values(composite, c.uniform);
        ASSERT_NE(sent, nullptr);
        // The length of the expected list decides how much is compared: one value for filter 5,
        // four for filter 4.
        for (size_t i = 0; i < c.sent.size(); ++i)
            EXPECT_FLOAT_EQ(sent[i], c.sent[i]) << i;
        // The glow on unit 1 with linear filtering.
        const Qe::GlCall* glowBound = r.recorder.findLast("glBindTexture", GL_TEXTURE_2D, slotTexture(2));
        EXPECT_NE(glowBound, nullptr);
        EXPECT_NE(r.recorder.findLast("glViewport", 0, 0), nullptr);
        // Ends the round so that the next case can initialize the same object with another type.
        glow.destroy();
    }
}

TEST_F(GlowTest, DepthAwareTypesSetTheirCompositeFromTheCamera)
{
    glow.initialize(*r.context, 640, 360, 4, Qe::PostEffect_Glow::Type_DepthGlowSigned,
                    Qe::PostEffect_Glow::OwnSource_None);
    glow.contrast = 2.0f;
    glow.tintRed = 0.5f;
    glow.brightness = 0.1f;
    Qe::Fp::PerspectiveCamera camera;
    // Distances 1 and 101 make near - far exactly -100, which keeps the expected quotients below
    // easy to follow.
    camera.perspectiveFrustum.nearPlane = 1.0f;
    camera.perspectiveFrustum.farPlane = 101.0f;
    // apply takes no camera, so calculate has to store the camera's near and far distances in the
    // glow for the composite to use later.
    glow.calculate(graphics, &camera, scene.texture, nullptr);
    EXPECT_EQ(glow.nearDistance, 1.0f);
    EXPECT_EQ(glow.farDistance, 101.0f);
    RegisteredTexture depth;
    glow.apply(graphics, scene.texture, &depth.texture, 640, 360);
    Qe::RenderTargetFilter& composite = glow.filter(4);
    const float* p1 = values(composite, "parameters1");
    const float* p2 = values(composite, "parameters2");
    const float* p3 = values(composite, "parameters3");
    ASSERT_TRUE(p1 && p2 && p3);
    // 101 / (1 - 101) = -1.01, and in the next component 1 / (1 - 101) = -0.01.
    EXPECT_FLOAT_EQ(p1[0], 101.0f / -100.0f);
    EXPECT_FLOAT_EQ(p1[1], 1.0f / -100.0f);
    EXPECT_FLOAT_EQ(p1[2], 1.0e-4f);
    EXPECT_FLOAT_EQ(p2[0], 1.0f);
    EXPECT_FLOAT_EQ(p2[1], 2.0f);
    EXPECT_FLOAT_EQ(p2[3], 0.1f);
    // The size of one pixel of the 640 x 360 target: the x step sits in component 0 and the y step
    // in component 3.
    EXPECT_FLOAT_EQ(p3[0], 1.0f / 640);
    EXPECT_FLOAT_EQ(p3[3], 1.0f / 360);
    EXPECT_EQ(composite.program.nTextureParameters(), 3) << "scene, glow, depth";
    EXPECT_TRUE(glow.filter(5).isEmpty());
}

TEST_F(GlowTest, SetConfigRebuildsOnlyForANewTypeOrDownScale)
{
    glow.initialize(*r.context, 640, 360, 4, Qe::PostEffect_Glow::Type_Glow,
                    Qe::PostEffect_Glow::OwnSource_FrameBuffer);
    r.recorder.clear();
    // Type and down-scale are named in the text but equal the current ones. A rebuild must depend
    // on a changed value and not on the key being present, while the plain amounts are taken over
    // at once.
    glow.setConfig(config("glowAmount = 0.7\ngamma = 1.5\ntype = 0\nglowDownScale = 4\n"));
    EXPECT_FLOAT_EQ(glow.glowAmount, 0.7f);
    EXPECT_FLOAT_EQ(glow.gamma, 1.5f);
    EXPECT_EQ(r.recorder.countOf("glCreateProgram"), 0) << "no rebuild";

    glow.setConfig(config("glowDownScale = 8\nglowThreshold = 0.5\n"));
    // One program for each of the six filters; twelve would mean that the down-scale and the other
    // values each caused a rebuild.
    EXPECT_EQ(r.recorder.countOf("glCreateProgram"), 6) << "rebuilt once";
    EXPECT_EQ(glow.downScale, 8);
    EXPECT_FLOAT_EQ(glow.glowThreshold, 0.5f);
    ASSERT_EQ(glow.nFrameBuffers, 5);
    EXPECT_EQ(glow.frameBuffer(0)->width, 640) << "the own source is kept";
    EXPECT_EQ(glow.frameBuffer(1)->width, 80);
    r.recorder.clear();
    glow.setConfig(config("glowDownScale = 8\n"));
    EXPECT_EQ(r.recorder.countOf("glCreateProgram"), 0);

    // Not initialized: values are only stored.
    Qe::PostEffect_Glow idle;
    // Without a context there is nothing to build, so type and down-scale wait in the object, and
    // storing them must not make it count as initialized.
    idle.setConfig(config("type = 2\nglowDownScale = 2\n"));
    EXPECT_EQ(idle.type, 2);
    EXPECT_EQ(idle.downScale, 2);
    EXPECT_FALSE(idle.isInitialized());
}

TEST_F(GlowTest, SetConfigRefusesBadValuesAndKeepsTheOldOnes)
{
    // Adds 1 for each entry whose level is exactly WARNING; entries of other levels add 0.
    struct LogCollector : Qe::LogOutput {
        int warnings = 0;
        void output(const Qe::LogEntry& entry) override { warnings += entry.level == Qe::WARNING; }
    };
    Qe::Log::update();
    LogCollector collector;
    // The log is global and the collector is local, so the former output is put back at the end;
    // otherwise the log would keep a pointer to a dead object. The code in between uses EXPECT
    // only, because a failed ASSERT would return before the restore.
    Qe::LogOutput* const previous = Qe::log_glow.output(0);
    Qe::log_glow.setOutput(0, &collector);

    glow.initialize(*r.context, 640, 360, 4, Qe::PostEffect_Glow::Type_Glow, Qe::PostEffect_Glow::OwnSource_None);
    // Every text must still parse, as config() expects that; the refusal is up to setConfig. The
    // list covers non-finite and overflowing numbers, words and nested values, types outside 0 to
    // 3, fractions, and down-scales that are too small or too large.
    const char* refused[] = {
        "glowAmount = nan",
        "glowAmount = inf",
        "glowAmount = -1e99",
        "glowAmount = bright",
        "glowAmount = {a = 1}",
        "glowAmount = [1 2]",
        "type = 4",
        "type = -1",
        "type = 1.5",
        "type = x",
        "glowDownScale = 0",
        "glowDownScale = -8",
        "glowDownScale = 400",   // 360 / 400 leaves no texel row
        "glowDownScale = 257",   // a chain of eight halvings: eleven frame buffers
        "glowDownScale = 99999999999",
        // The shader divides by 1 - threshold and by the gamma.
        "glowThreshold = 1.0",
        "glowThreshold = 1",
        "gamma = 0",
        "gamma = -0.0",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        // Reset for each text, so that the check below demands exactly one warning from each and
        // not a total.
        collector.warnings = 0;
        r.recorder.clear();
        glow.setConfig(config(text));
        EXPECT_EQ(collector.warnings, 1);
        // All five settings are compared whichever was refused, so a bad value may neither be
        // stored nor disturb the others. The numbers are the defaults, plus the down-scale of 4
        // given above.
        EXPECT_FLOAT_EQ(glow.glowAmount, 1.0f);
        EXPECT_FLOAT_EQ(glow.glowThreshold, 0.25f);
        EXPECT_FLOAT_EQ(glow.gamma, 1.0f);
        EXPECT_EQ(glow.type, 0);
        EXPECT_EQ(glow.downScale, 4);
        EXPECT_EQ(r.recorder.countOf("glCreateProgram"), 0);
    }
    // The largest down-scale whose chain fits the ten frame buffers.
    glow.setConfig(config("glowDownScale = 256"));
    EXPECT_EQ(glow.downScale, 256);
    // The empty slot 0, two working buffers, and seven chain steps from 1/2 to 1/128 make ten. The
    // height 360 / 256 truncates to 1, so one texel row is left.
    EXPECT_EQ(glow.nFrameBuffers, 1 + 2 + 7);
    EXPECT_EQ(glow.frameBuffer(1)->height, 1);
    Qe::log_glow.setOutput(0, previous);
}

TEST_F(GlowTest, ProgrammingErrorsAtInitializeAreFatal)
{
    // The same values in a config only cause a warning. Passed directly to initialize they are
    // fatal, and afterwards the glow must still count as not initialized.
    EXPECT_FATAL(glow.initialize(*r.context, 640, 360, 4, static_cast<Qe::PostEffect_Glow::Type>(4),
                                 Qe::PostEffect_Glow::OwnSource_None));
    EXPECT_FATAL(glow.initialize(*r.context, 640, 360, 0, Qe::PostEffect_Glow::Type_Glow,
                                 Qe::PostEffect_Glow::OwnSource_None));
    EXPECT_FALSE(glow.isInitialized());
}

TEST_F(GlowTest, DestroyRemovesEverythingAndKeepsTheSettings)
{
    glow.initialize(*r.context, 640, 360, 4, Qe::PostEffect_Glow::Type_GlowDoubled,
                    Qe::PostEffect_Glow::OwnSource_FrameBuffer);
    glow.glowBlurRadius = 3.0f;
    r.recorder.clear();
    glow.destroy();
    EXPECT_FALSE(glow.isInitialized());
    EXPECT_EQ(glow.nFrameBuffers, 0);
    EXPECT_EQ(glow.nFilters(), 0);
    // Four frame buffers for a down-scale of 4 with an own source, and six filter programs:
    // everything that initialize made has to be given back.
    EXPECT_EQ(r.recorder.countOf("glDeleteFramebuffers"), 4);
    EXPECT_EQ(r.recorder.countOf("glDeleteProgram"), 6);
    EXPECT_EQ(glow.type, 1);
    EXPECT_EQ(glow.downScale, 4);
    EXPECT_EQ(glow.glowBlurRadius, 3.0f);
    r.recorder.clear();
    // Both calls are allowed on a destroyed glow and must return without a single GL call.
    glow.calculate(graphics, nullptr, scene.texture, nullptr);
    glow.apply(graphics, scene.texture, nullptr, 640, 360);
    EXPECT_EQ(r.recorder.calls().count, 0) << "nothing to draw with";
}

// A bright patch on a dark scene: its glow lights the pixels around it and
// leaves pixels far from it as the scene had them.
TEST(GlowGl, ABrightPatchGlowsIntoItsSurroundings)
{
    constexpr int size = 64;
    QeTest::HeadlessContext headless(size, size);
    ASSERT_NE(headless.context, nullptr);
    Qe::GraphicsContext& context = *headless.context;
    Qe::Graphics graphics(context);
    graphics.lock();
    RegisteredTexture scene;
    scene.texture.createPixels(size, size, Qe::RGBA8888, 1);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            unsigned char* p = scene.texture.pixels + 4 * (y * size + x);
            // An 8 x 8 patch covering 28 to 35 on both axes. The background is 40 / 255 = 0.157,
            // under the default threshold of 0.25, so only the patch feeds the glow.
            const bool bright = x >= 28 && x < 36 && y >= 28 && y < 36;
            p[0] = p[1] = p[2] = bright ? 255 : 40;
            p[3] = 255;
        }
    scene.texture.upload(context, false);
    // Uploads ask for 2x anisotropy, which can mix neighbouring texels. Setting it to 1 lets the
    // composite read the scene texel by texel, as the comparison with 40 below needs.
    Qe::gl.bindTexture(GL_TEXTURE_2D, scene.name(context));
    Qe::gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1);

    std::vector<unsigned char> pixels;
    {
        Qe::PostEffect_Glow glow;
        glow.initialize(context, size, size, 4, Qe::PostEffect_Glow::Type_Glow, Qe::PostEffect_Glow::OwnSource_None);
        glow.glowBlurRadius = 2.0f;
        glow.calculate(graphics, nullptr, scene.texture, nullptr);
        context.setBackFrameBuffer();
        glow.apply(graphics, scene.texture, nullptr, size, size);
        pixels = QeTest::readPixels(0, 0, size, size);
        glow.destroy();
    }
    // Four bytes per pixel, rows counted from the bottom as GL reads them back, which is why y =
    // 24 lies below the patch.
    auto red = [&](int x, int y) { return int(pixels[4 * (y * size + x)]); };
    // Saved only by a failing check (a message is built only on failure).
    auto frame = [&] { return QeTest::saveFailedFrame("glow-patch", pixels, size, size); };
    EXPECT_EQ(red(32, 32), 255) << frame();
    // Pixel 40 is five to the right of the patch's last column, 35. A margin of 10 levels keeps
    // rounding from passing as glow.
    EXPECT_GT(red(40, 32), 40 + 10) << "right of the patch, frame " << frame();
    EXPECT_GT(red(32, 24), 40 + 10) << "below the patch, frame " << frame();
    EXPECT_GT(red(40, 32), red(46, 32)) << "fading with distance, frame " << frame();
    // Points near the four corners, over 20 pixels from the patch on each axis; one level of
    // rounding is allowed.
    for (auto [x, y] : {std::pair{2, 2}, std::pair{61, 3}, std::pair{4, 60}, std::pair{60, 60}})
        EXPECT_NEAR(red(x, y), 40, 1) << x << "," << y << " frame " << frame();
    scene.texture.removeFrom(context);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
