#pragma once
// Render-target filters: one quad over the current frame buffer (or a part
// of it) drawn with a small program that reads textures, usually another
// frame buffer's colour. A list holds up to 16 filters in the object
// itself, sharing one vertex program; the free functions below append the
// filters the engine knows and set their parameters. Post effects build on
// it. Nothing here allocates per frame.
#include "qe/ShaderProgram.h"
#include "qe/Types.h"

namespace Qe {

class Graphics;
class GraphicsContext;
class RenderTargetFilters;

class RenderTargetFilter {
public:
    // Draws the rectangle (x, y, w, h), in texture space 0..1 of the target,
    // with the filter's program and its stored parameters. An empty filter
    // draws nothing and calls no GL.
    void filter(Graphics& graphics, float x, float y, float w, float h);
    bool isEmpty() const { return owner == nullptr; }

    GraphicsContext* context = nullptr;
    RenderTargetFilters* owner = nullptr;
    VertexShaderProgram vertexShader;  // only for filters with their own vertex text
    FragmentShaderProgram fragmentShader;
    ShaderProgram program;
};

class RenderTargetFilters {
public:
    static constexpr int MaxFilters = 16;

    RenderTargetFilters() = default;
    ~RenderTargetFilters();
    RenderTargetFilters(const RenderTargetFilters&) = delete;
    RenderTargetFilters& operator=(const RenderTargetFilters&) = delete;

    // Stores the context and compiles the shared vertex program.
    void initialize(GraphicsContext& context_);
    // Appends a filter with the shared vertex program and this fragment
    // text (or with a vertex text of its own). The names are not used.
    RenderTargetFilter& add(unsigned char const* fragmentText, int length, char const* name);
    RenderTargetFilter& add(unsigned char const* vertexText, int vertexLength, unsigned char const* fragmentText,
                            int fragmentLength, char const* vertexName, char const* fragmentName);
    // Appends a filter that draws nothing.
    RenderTargetFilter& addEmpty_();
    // Deletes every program and shader and empties the list, which can then
    // be initialized and filled again; a list never initialized is left.
    void destroy();

    int nFilters() const { return count; }
    RenderTargetFilter& filter(int i) { return filters[i]; }

    GraphicsContext* context = nullptr;
    VertexShaderProgram vertexShader;
    RenderTargetFilter filters[MaxFilters];
    s32 count = 0;

private:
    // The next filter, reset to empty; a 17th is a programming error.
    RenderTargetFilter& append_();
    void destroyFilters_();
};

// Appenders and parameter setters; "TextureSampler" is the sampler every
// one of these programs reads.
RenderTargetFilter& addEmpty(RenderTargetFilters& filters);
RenderTargetFilter& addNone(RenderTargetFilters& filters);
// Four samples at the texel corners around each pixel (dx, dy one texel).
RenderTargetFilter& addBoxFilter_2x2(RenderTargetFilters& filters, float dx, float dy);
// Sixteen samples on the grid {+-1, +-3} dx x {+-1, +-3} dy.
RenderTargetFilter& addBoxFilter_4x4(RenderTargetFilters& filters, float dx, float dy);
// Two filters: the horizontal, then the vertical 15-tap pass.
void addGaussianBlur_sep15x15(RenderTargetFilters& filters);
void setBlurHorizontalDeltas_s15tap(RenderTargetFilter& filter, float d);
void setBlurVerticalDeltas_s15tap(RenderTargetFilter& filter, float d);
// Normalised Gaussian weights of standard deviation sigma (in taps), times scale.
void setGaussianBlurSigma_s15tap(RenderTargetFilter& filter, float sigma, float scale);

} // namespace Qe
