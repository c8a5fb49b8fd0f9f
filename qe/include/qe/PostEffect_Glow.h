#pragma once
// The glow post effect: bright parts of the rendered scene bleed light into
// their surroundings. The scene image is reduced in halving steps, what
// lies above a brightness threshold is kept and blurred with a separable
// Gaussian at 1/d of the full size, and the final image is the scene plus
// the glow. Every frame buffer and program is made at `initialize`; a frame
// only sets parameters and draws.
//
// Also the anti-aliasing resolver's filter list, which nothing fills yet.
#include "qe/Log.h"
#include "qe/RenderTargetFilters.h"
#include "qe/Types.h"

namespace Qe {

class Config;
class FrameBuffer;
class Graphics;
class GraphicsContext;
class PlaneTexture;
class Texture;

// Refused configuration values.
extern Log log_glow;

namespace Fp {
class PerspectiveCamera;
} // namespace Fp

class PostEffect_Glow : public RenderTargetFilters {
public:
    // 0: glow; 1: glow with both amounts doubled and the threshold halved;
    // 2 and 3: the depth-aware glow (edges by the size, or by the signed
    // value, of the depth Laplacian).
    enum Type : s32 {
        Type_Glow = 0,
        Type_GlowDoubled = 1,
        Type_DepthGlow = 2,
        Type_DepthGlowSigned = 3,
    };
    // 1: slot 0 holds a full-size frame buffer (colour and depth) for the
    // owner to render into; 0: slot 0 stays empty; other values: no slot 0.
    enum OwnSource : s32 {
        OwnSource_None = 0,
        OwnSource_FrameBuffer = 1,
    };
    static constexpr int MaxFrameBuffers = 10;

    PostEffect_Glow() = default;
    ~PostEffect_Glow();

    // Frame buffers and filters for a w x h target reduced by d. A type
    // outside 0..3, a down-scale below 1 or one needing more than ten
    // frame buffers is a programming error.
    void initialize(GraphicsContext& context_, int w, int h, int d, Type type_, OwnSource ownSource);
    // Programs deleted, frame buffers removed, context forgotten; the
    // tunable values, type and down-scale stay.
    void destroy();
    // Reads the table's "pe" block: each key present and valid replaces its
    // value; a value that is not a finite number, a type outside 0..3 or a
    // down-scale below 1 (or one that leaves a frame buffer without texels
    // or needs more frame buffers than the effect has) is logged and the
    // old value kept. A new type or down-scale rebuilds an initialized
    // effect, once.
    void setConfig(Config const& config);
    // Renders the glow into the vertical-blur target. The camera (may be
    // null) gives the near and far distances of the depth-aware types; the
    // depth texture is not read here.
    void calculate(Graphics& graphics, Fp::PerspectiveCamera* camera, PlaneTexture& scene, PlaneTexture* depth);
    // Draws scene plus glow into the bound frame buffer.
    void apply(Graphics& graphics, PlaneTexture& scene, PlaneTexture* depth, int w, int h);

    bool isInitialized() const { return effectContext != nullptr; }
    FrameBuffer* frameBuffer(int slot) const { return frameBuffers[slot]; }

    s32 width = 0;
    s32 height = 0;
    s32 downScale = 4;
    GraphicsContext* effectContext = nullptr;
    FrameBuffer* frameBuffers[MaxFrameBuffers] = {};
    s32 nFrameBuffers = 0;
    s32 thresholdSource = 0;
    s32 thresholdTarget = 0;
    s32 horizontalBlurTarget = 0;
    s32 verticalBlurTarget = 0;
    s32 firstChainSlot = 0;
    s32 type = Type_Glow;

    float glowThreshold = 0.25f;
    float glowBlurRadius = 1.0f;
    float sceneAmount = 1.0f;
    float glowAmount = 1.0f;
    float gamma = 1.0f;
    float saturation = 1.0f;
    float brightness = 0.0f;
    float contrast = 1.0f;
    float tintRed = 1.0f;
    float tintGreen = 1.0f;
    float tintBlue = 1.0f;
    float zThreshold = 1.0e-4f;

    Texture* userTextures[8] = {};
    float nearDistance = 0.0f;
    float farDistance = 0.0f;

private:
    FrameBuffer* addFrameBuffer_(int w, int h, int depthFormat);
    // Why the down-scale cannot be used at the effect's size, or null.
    const char* downScaleProblem_(int d, int slotsBefore) const;
};

// The anti-aliasing resolver of the display manager: a filter list that
// nothing fills or draws in this system.
class AAResolver {
public:
    s32 unused = 0;
    RenderTargetFilters filters;
};

} // namespace Qe
