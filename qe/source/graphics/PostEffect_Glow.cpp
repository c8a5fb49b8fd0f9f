// The glow post effect.
#include "qe/PostEffect_Glow.h"

#include "qe/Camera.h"
#include "qe/Config.h"
#include "qe/Fatal.h"
#include "qe/FrameBuffer.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/Log.h"
#include "qe/ShaderCode.h"
#include "qe/Texture.h"

#include <cmath>

namespace Qe {

Log log_glow(log_qe, "glow", NOTICE);

namespace {

// Halving frame buffers between the full size and 1/d: one per power of
// two g with 2 <= g < d, when d >= 3.
int chainLength(int d)
{
    // A d of 1 or 2 needs no chain, 4 needs one buffer (1/2) and 8 needs two (1/2 and 1/4); the
    // step to 1/d itself goes to the reduced buffer. The 64-bit g keeps the doubling from
    // overflowing when the config supplies a d near the int limit.
    int n = 0;
    if (d >= 3)
        for (s64 g = 2; g < d; g *= 2)
            ++n;
    return n;
}

} // namespace

PostEffect_Glow::~PostEffect_Glow()
{
    // The base destructor releases only shaders and programs, so the frame buffers have to be
    // given back to the context here.
    destroy();
}

// Needs effectContext, which initialize sets before its first call. The result goes into a
// frameBuffers slot so that destroy can remove it.
FrameBuffer* PostEffect_Glow::addFrameBuffer_(int w, int h, int depthFormat)
{
    FrameBufferConfig config;
    config.width = w;
    config.height = h;
    config.colorFormat = RGBA8888;
    config.depthFormat = depthFormat;
    return effectContext->addFrameBuffer(config);
}

// Returns the end of the warning that setConfig logs, or null when d can be used. The test for d
// below 1 has to come first because the size test divides by d.
const char* PostEffect_Glow::downScaleProblem_(int d, int slotsBefore) const
{
    if (d < 1)
        return "below 1";
    // The 2 stands for the pair of reduced buffers that the blur alternates between. With one slot
    // before them and d = 8, the effect needs 1 + 2 + 2 = 5 slots.
    if (slotsBefore + 2 + chainLength(d) > MaxFrameBuffers)
        return "needs more frame buffers than the effect has";
    // Integer division drops the remainder, so a width of 100 at d = 128 would give a buffer 0
    // texels wide. While the size is not yet set, this test is skipped.
    if (width > 0 && height > 0 && (width / d < 1 || height / d < 1))
        return "leaves a frame buffer without texels";
    return nullptr;
}

// Builds the filter list in a fixed order that calculate and apply index by number: 0 scales down,
// 1 applies the threshold, 2 and 3 blur horizontally and vertically, 4 and 5 composite. Empty
// filters fill unused places so that these numbers hold for each type and down-scale.
void PostEffect_Glow::initialize(GraphicsContext& context_, int w, int h, int d, Type type_, OwnSource ownSource)
{
    if (type_ < Type_Glow || type_ > Type_DepthGlowSigned)
        fatal("PostEffect_Glow: a type outside 0 to 3");
    const int slotsBefore = ownSource == OwnSource_None || ownSource == OwnSource_FrameBuffer ? 1 : 0;
    // Has to run before the divisions by d and before frameBuffers is filled, since the slot
    // writes below have no bounds check of their own.
    if (d < 1 || slotsBefore + 2 + chainLength(d) > MaxFrameBuffers)
        fatal("PostEffect_Glow: a down-scale below 1 or beyond the frame buffers the effect has");
    width = w;
    height = h;
    downScale = d;
    effectContext = &context_;
    type = type_;

    nFrameBuffers = 0;
    if (ownSource == OwnSource_FrameBuffer)
        frameBuffers[nFrameBuffers++] = addFrameBuffer_(w, h, 89);
    else if (ownSource == OwnSource_None)
        frameBuffers[nFrameBuffers++] = nullptr;
    // c is the first slot after the optional slot 0. With c = 1 and d = 8 the reduced pair is
    // slots 1 and 2, and the chain is slots 3 (1/2) and 4 (1/4). The threshold then reads 1 and
    // writes 2, the horizontal blur reads 2 and writes 1, and the vertical blur reads 1 and writes
    // 2, so no pass samples the buffer it draws into.
    const int c = nFrameBuffers;
    thresholdSource = d > 1 ? c : 0;
    thresholdTarget = c + 1;
    horizontalBlurTarget = c;
    verticalBlurTarget = c + 1;
    firstChainSlot = c + 2;

    // Sets the context and compiles the shared vertex shader, both of which the add calls below
    // use.
    RenderTargetFilters::initialize(context_);
    frameBuffers[nFrameBuffers++] = addFrameBuffer_(w / d, h / d, -1);
    frameBuffers[nFrameBuffers++] = addFrameBuffer_(w / d, h / d, -1);

    if (d == 1) {
        // At full size there is nothing to scale down; the placeholder keeps the threshold at
        // index 1.
        addEmpty(*this);
    } else {
        RenderTargetFilter& copy = addNone(*this);
        // When a copy halves an even size, each target texel centre falls on the corner shared by
        // four source texels, so linear filtering averages them. This is why large down-scales go
        // through halving steps: one direct jump would skip most source texels.
        copy.program.setLinearFilterw("TextureSampler");
        copy.program.setClampWrapw("TextureSampler");
        // Creates the buffers in the order calculate walks them, largest first, and as many as
        // chainLength counted. An int is enough for g here because the slot check has already
        // bounded d.
        for (int g = 2; d >= 3 && g < d; g *= 2)
            frameBuffers[nFrameBuffers++] = addFrameBuffer_(w / g, h / g, -1);
    }

    RenderTargetFilter& threshold =
        add(ShaderCode::render_target_filter_pre_glow_fp, ShaderCode::render_target_filter_pre_glow_fp_size, "main");
    threshold.program.setClampWrapw("TextureSampler");

    addGaussianBlur_sep15x15(*this);
    RenderTargetFilter& horizontal = filters[2];
    RenderTargetFilter& vertical = filters[3];
    // One texel of the reduced buffer in texture coordinates: w = 1280 and d = 4 give 4 / 1280 = 1
    // / 320. The blur radius is therefore measured in reduced texels and covers more of the screen
    // as d grows.
    setBlurHorizontalDeltas_s15tap(horizontal, static_cast<float>(d) / static_cast<float>(w));
    horizontal.program.setClampWrapw("TextureSampler");
    // The blur inputs stay the same until the effect is rebuilt, so they are set once here, while
    // calculate sets the inputs of the down-scale and threshold filters on each run.
    horizontal.program.setParameterw("TextureSampler", frameBuffers[c + 1]->colorTexture);
    setBlurVerticalDeltas_s15tap(vertical, static_cast<float>(d) / static_cast<float>(h));
    vertical.program.setClampWrapw("TextureSampler");
    vertical.program.setParameterw("TextureSampler", frameBuffers[c]->colorTexture);

    switch (type) {
    case Type_Glow:
    case Type_GlowDoubled:
        // Index 4 takes a weight for the scene as well as the glow; index 5 is the shorter shader
        // with a glow weight only. Both are built because apply chooses between them from the
        // current settings, which can change without a rebuild.
        add(ShaderCode::render_target_filter_glow1_fp, ShaderCode::render_target_filter_glow1_fp_size, "main");
        add(ShaderCode::render_target_filter_glow1_000_fp, ShaderCode::render_target_filter_glow1_000_fp_size,
            "main");
        break;
    case Type_DepthGlow:
        add(ShaderCode::render_target_filter_glow_depth_fp, ShaderCode::render_target_filter_glow_depth_fp_size,
            "main");
        addEmpty(*this);
        break;
    default:
        add(ShaderCode::render_target_filter_glow_depth_signed_fp,
            ShaderCode::render_target_filter_glow_depth_signed_fp_size, "main");
        addEmpty(*this);
        break;
    }
}

void PostEffect_Glow::destroy()
{
    // Releases the programs before the frame buffers whose textures they were given. A second call
    // does nothing harmful: the base returns early and effectContext is already null.
    RenderTargetFilters::destroy();
    if (effectContext)
        for (int i = 0; i < nFrameBuffers; ++i)
            if (frameBuffers[i])
                effectContext->removeFrameBuffer(frameBuffers[i]);
    for (FrameBuffer*& buffer : frameBuffers)
        buffer = nullptr;
    nFrameBuffers = 0;
    effectContext = nullptr;
}

namespace {

// A key's value as a finite float; absent keys say nothing, bad ones warn.
// `divides` names the value the shader divides by (1 - value for the
// threshold, value itself for the gamma): that value is refused.
bool readFloat(Config const& config, const char* key, float& out, const float* divides = nullptr)
{
    const ConfigValue* value = config.findConfigValue(ConstString(key));
    if (!value)
        return false;
    const PureString text = value->getString();
    // The finite test matters because an infinity or NaN would pass through the shader arithmetic
    // into the picture.
    if (!value->isText() || !text.isFloat() || !std::isfinite(text.asFloat())) {
        log_glow.write(WARNING, "glow: \"%n\" is not a finite number; %n kept", key, out);
        return false;
    }
    if (divides && text.asFloat() == *divides) {
        log_glow.write(WARNING, "glow: \"%n\" = %n would divide by zero; %n kept", key, text.asFloat(), out);
        return false;
    }
    out = text.asFloat();
    return true;
}

bool readInt(Config const& config, const char* key, int& out)
{
    // On a missing or bad value out is left as it was, so callers load it with the current setting
    // first.
    const ConfigValue* value = config.findConfigValue(ConstString(key));
    if (!value)
        return false;
    const PureString text = value->getString();
    if (!value->isText() || !text.isS32()) {
        log_glow.write(WARNING, "glow: \"%n\" is not a whole number; %n kept", key, out);
        return false;
    }
    out = text.asS32();
    return true;
}

} // namespace

// The float settings are read again by calculate or apply and take effect on their next run. The
// type and down-scale decide which shaders and buffers exist, so changing either on an initialized
// effect rebuilds it.
void PostEffect_Glow::setConfig(Config const& config)
{
    readFloat(config, "originalAmount", sceneAmount);
    const float zero = 0.0f, one = 1.0f;
    readFloat(config, "gamma", gamma, &zero);
    readFloat(config, "brightness", brightness);
    readFloat(config, "contrast", contrast);
    readFloat(config, "tintRed", tintRed);
    readFloat(config, "tintGreen", tintGreen);
    readFloat(config, "tintBlue", tintBlue);
    readFloat(config, "saturation", saturation);
    readFloat(config, "glowBlurRadius", glowBlurRadius);
    readFloat(config, "glowThreshold", glowThreshold, &one);
    readFloat(config, "glowAmount", glowAmount);
    readFloat(config, "zThreshold", zThreshold);

    int newType = type;
    if (readInt(config, "type", newType) && (newType < Type_Glow || newType > Type_DepthGlowSigned)) {
        log_glow.write(WARNING, "glow: type %n is not 0 to 3; %n kept", newType, type);
        // readInt has already stored the out-of-range number, so the current type has to be put
        // back before the comparison below.
        newType = type;
    }
    // A threshold target of 2 means c was 1, so slot 0 was set apart for the source. Without that
    // test, an effect with no such slot would have its first reduced buffer mistaken for an own
    // source buffer.
    const bool ownBuffer = isInitialized() && nFrameBuffers > 0 && frameBuffers[0] && thresholdTarget == 2;
    int newDownScale = downScale;
    if (readInt(config, "glowDownScale", newDownScale)) {
        // The rebuilt effect keeps a slot 0 (own buffer or empty).
        if (const char* problem = downScaleProblem_(newDownScale, 1)) {
            log_glow.write(WARNING, "glow: down-scale %n %n; %n kept", newDownScale, problem, downScale);
            newDownScale = downScale;
        }
    }
    if (isInitialized() && (newType != type || newDownScale != downScale)) {
        // Taken before destroy, which sets effectContext to null. The width and height fields
        // survive destroy and can be passed on directly.
        GraphicsContext& on = *effectContext;
        destroy();
        initialize(on, width, height, newDownScale, static_cast<Type>(newType),
                   ownBuffer ? OwnSource_FrameBuffer : OwnSource_None);
    }
    type = newType;
    downScale = newDownScale;
}

// Produces the blurred glow in verticalBlurTarget, which apply later reads, so it has to run
// before apply. The viewport is restored at the end but the frame buffer is not: the caller has to
// bind its output before apply, which would otherwise sample the buffer it draws into.
void PostEffect_Glow::calculate(Graphics& graphics, Fp::PerspectiveCamera* camera, PlaneTexture& scene,
                                PlaneTexture*)
{
    if (!isInitialized())
        return;
    // Without a camera the distances from an earlier call stay in use; the depth types need them
    // in apply.
    if (camera) {
        nearDistance = camera->perspectiveFrustum.nearPlane;
        farDistance = camera->perspectiveFrustum.farPlane;
    }
    const s32 saved[4] = {graphics.viewport[0], graphics.viewport[1], graphics.viewport[2], graphics.viewport[3]};
    GraphicsContext& c = *effectContext;
    // Each down-scale step draws into a buffer of another size, so the viewport has to follow the
    // buffer for the quad to fill it.
    auto bind = [&](int slot) {
        FrameBuffer& buffer = *frameBuffers[slot];
        c.setFrameBuffer(buffer);
        graphics.setViewport(0, 0, buffer.width, buffer.height);
    };

    RenderTargetFilter& down = filters[0];
    const int reduced = horizontalBlurTarget;
    if (downScale >= 3) {
        // For d = 8 and a 1280 by 720 scene this draws 640 by 360 and then 320 by 180, each step
        // reading the one before; the pass after the loop reduces that to 160 by 90.
        for (int slot = firstChainSlot; slot < nFrameBuffers; ++slot) {
            bind(slot);
            if (slot == firstChainSlot)
                down.program.setParameterw("TextureSampler", scene);
            else
                down.program.setParameterw("TextureSampler", frameBuffers[slot - 1]->colorTexture);
            down.filter(graphics, 0, 0, 1, 1);
        }
        bind(reduced);
        down.program.setParameterw("TextureSampler", frameBuffers[nFrameBuffers - 1]->colorTexture);
        down.filter(graphics, 0, 0, 1, 1);
    } else {
        bind(reduced);
        down.program.setParameterw("TextureSampler", scene);
        down.filter(graphics, 0, 0, 1, 1);
    }

    // Slot 0 as the source stands for the scene itself, which is what a down-scale of 1 needs
    // because nothing was copied.
    PlaneTexture& source = thresholdSource == 0 ? scene : frameBuffers[thresholdSource]->colorTexture;
    RenderTargetFilter& threshold = filters[1];
    threshold.program.setParameterw("TextureSampler", source);
    c.setFrameBuffer(*frameBuffers[thresholdTarget]);
    graphics.setViewport(0, 0, source.width, source.height);
    // The doubled type halves the threshold here and doubles both composite amounts in apply, so a
    // glowThreshold of 0.8 cuts at 0.4.
    threshold.program.setParameterw("threshold", type == Type_GlowDoubled ? glowThreshold * 0.5f : glowThreshold);
    threshold.filter(graphics, 0, 0, 1, 1);

    // Neither blur pass sets a viewport: both targets have the same reduced size, so the one from
    // the threshold pass still fits. The weights are computed on each run so that a changed
    // glowBlurRadius needs no rebuild.
    c.setFrameBuffer(*frameBuffers[horizontalBlurTarget]);
    setGaussianBlurSigma_s15tap(filters[2], glowBlurRadius, 1.0f);
    filters[2].filter(graphics, 0, 0, 1, 1);
    c.setFrameBuffer(*frameBuffers[verticalBlurTarget]);
    setGaussianBlurSigma_s15tap(filters[3], glowBlurRadius, 1.0f);
    filters[3].filter(graphics, 0, 0, 1, 1);

    graphics.setViewport(saved[0], saved[1], saved[2], saved[3]);
}

// Draws scene plus glow into whichever frame buffer is bound, over a viewport of w by h. It leaves
// that viewport set, unlike calculate.
void PostEffect_Glow::apply(Graphics& graphics, PlaneTexture& scene, PlaneTexture* depth, int w, int h)
{
    if (!isInitialized())
        return;
    graphics.setViewport(0, 0, w, h);
    RenderTargetFilter* composite = &filters[4];
    const float inverseGamma = 1.0f / gamma;
    switch (type) {
    case Type_Glow:
        // The short shader adds the scene with a fixed weight of 1, so it cannot stand in when
        // sceneAmount differs from 1.
        if (sceneAmount == 1.0f && gamma == 1.0f && saturation == 1.0f) {
            composite = &filters[5];
            composite->program.setParameterw("parameter", glowAmount);
        } else {
            composite->program.setParameterw("parameters", glowAmount, sceneAmount, inverseGamma, saturation);
        }
        break;
    case Type_GlowDoubled:
        // Doubling both weights brings a scene held at half intensity back to full: a stored 0.4
        // with sceneAmount 1 contributes 0.8.
        composite->program.setParameterw("parameters", 2.0f * glowAmount, 2.0f * sceneAmount, inverseGamma,
                                         saturation);
        break;
    default: {
        ShaderProgram& p = composite->program;
        // With near 1 and far 100, a is about -1.0101 and b about -0.0101. The shader's b / (depth
        // + a) then gives 0.01 at depth 0 and 1 at depth 1, so distances, and zThreshold with
        // them, are in units of the far distance. Equal planes give a and b of 0 instead of a
        // division by zero.
        const float span = nearDistance - farDistance;
        const float a = span != 0.0f ? farDistance / span : 0.0f;
        const float b = span != 0.0f ? nearDistance / span : 0.0f;
        p.setParameterw("parameters0", glowAmount, sceneAmount, inverseGamma, saturation);
        p.setParameterw("parameters1", a, b, zThreshold);
        // Contrast is folded into the tint so that the shader needs one multiplication. Brightness
        // is added after it, and saturation and gamma act on the sum.
        p.setParameterw("parameters2", tintRed * contrast, tintGreen * contrast, tintBlue * contrast, brightness);
        // The first pair is a step of one texel in x, the second a step of one texel in y; the
        // edge test uses them to reach its four neighbours. Both w and h have to be non-zero.
        p.setParameterw("parameters3", 1.0f / static_cast<float>(w), 0.0f, 0.0f, 1.0f / static_cast<float>(h));
        if (depth)
            p.setParameterw("DepthTextureSampler", *depth);
        break;
    }
    }
    ShaderProgram& p = composite->program;
    p.setParameterw("OrigTextureSampler", scene);
    p.setParameterw("GlowTextureSampler", frameBuffers[verticalBlurTarget]->colorTexture);
    // The glow may be smaller than the output, and linear filtering smooths its enlargement.
    // Clamping keeps the opposite border from bleeding in at the edges.
    p.setLinearFilterw("GlowTextureSampler");
    p.setClampWrapw("OrigTextureSampler");
    p.setClampWrapw("GlowTextureSampler");
    char sampler[] = "userTexture0";
    for (int i = 0; i < 8; ++i) {
        if (!userTextures[i])
            continue;
        // The array holds 12 characters and a terminating zero, so index 13 - 2 = 11 is the digit.
        // One digit is enough because the slots run from 0 to 7.
        sampler[sizeof(sampler) - 2] = static_cast<char>('0' + i);
        p.setParameterw(sampler, *userTextures[i]);
    }
    composite->filter(graphics, 0, 0, 1, 1);
}

} // namespace Qe
