// Render-target filter lists and the filters the engine knows.
#include "qe/RenderTargetFilters.h"

#include "qe/Fatal.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/ShaderCode.h"

#include <cmath>

namespace Qe {

// Draws one quad over a rectangle given in fractions of the viewport and samples the same
// fractions of the source, so 0, 0, 1, 1 processes the full image. The target frame buffer and
// viewport have to be set by the caller.
void RenderTargetFilter::filter(Graphics& graphics, float x, float y, float w, float h)
{
    if (isEmpty())
        return;
    program.begin();
    // Position, then texture coordinate; 16 bytes a vertex.
    const float x0 = 2.0f * x - 1.0f;
    // Maps 0..1 to the clip range -1..1: a rectangle from 0.5 with size 0.5 spans 0 to 1 in clip
    // space, the upper right quarter.
    const float y0 = 2.0f * y - 1.0f;
    const float x1 = 2.0f * (x + w) - 1.0f;
    const float y1 = 2.0f * (y + h) - 1.0f;
    const float vertices[16] = {
        x0, y0, x, y,  x1, y0, x + w, y,  x0, y1, x, y + h,  x1, y1, x + w, y + h,
    };
    GraphicsContext& c = *context;
    // The output has to replace the target's texels whatever depth or blending the last mesh used.
    // These settings are not put back afterwards, so later drawing has to set its own.
    c.setDepthTest(false);
    c.auxiliaryFlag = false;
    c.setBlendEnabled(false);
    c.setFaceCulling_(FaceCullingNone);
    // Client-side arrays: no vertex buffer may stay bound from a mesh.
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    gl.vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, vertices);
    // Texture coordinates start two floats into each 16-byte vertex. The pointers refer to a local
    // array, so the draw has to happen before this method returns.
    gl.vertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 16, vertices + 2);
    // 5 is binary 101, matching attributes 0 and 2 set above. Passing 0 after the draw keeps later
    // draws from reading the local array once it is gone.
    graphics.setVertexAttribArrayEnable(5);
    gl.drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    graphics.setVertexAttribArrayEnable(0);
    program.end();
}

// ---- lists ------------------------------------------------------------------------

RenderTargetFilters::~RenderTargetFilters()
{
    destroy();
    // destroy returns early if the shared vertex shader does not exist, so filters could still be
    // listed. After a complete destroy the count is 0 and this does nothing.
    destroyFilters_();
    vertexShader.destroy();
}

// Has to run before the add methods, which use both the context and the shared vertex shader.
void RenderTargetFilters::initialize(GraphicsContext& context_)
{
    context = &context_;
    vertexShader.create(context_, ShaderCode::render_target_filter_vp, ShaderCode::render_target_filter_vp_size,
                        "main");
}

RenderTargetFilter& RenderTargetFilters::append_()
{
    // Stops before the write past the end of the fixed array; count is also the index of the next
    // free entry.
    if (count >= MaxFilters)
        fatal("RenderTargetFilters: a 17th filter; a list holds 16");
    RenderTargetFilter& f = filters[count++];
    // destroy resets the count but not the entries, so a reused entry still holds its old state
    // and is cleared here.
    f.context = nullptr;
    f.owner = nullptr;
    f.vertexShader = VertexShaderProgram();
    f.fragmentShader = FragmentShaderProgram();
    f.program = ShaderProgram();
    return f;
}

RenderTargetFilter& RenderTargetFilters::addEmpty_()
{
    // The entry has no program and a null context, so the isEmpty test in filter has to stop it
    // before the context is used. It still takes up an index.
    return append_();
}

// Links the fragment text with the list's shared vertex shader, so the text has to read its
// coordinate from the o_tex varying. The entry's own vertexShader stays unset.
RenderTargetFilter& RenderTargetFilters::add(unsigned char const* fragmentText, int length, char const* name)
{
    RenderTargetFilter& f = append_();
    f.owner = this;
    f.context = context;
    f.fragmentShader.create(*context, fragmentText, length, name);
    f.program.create(vertexShader, f.fragmentShader);
    return f;
}

// For filters whose vertex stage does work of its own, such as the 4x4 box; the entry then owns
// both shaders and the shared one is not used.
RenderTargetFilter& RenderTargetFilters::add(unsigned char const* vertexText, int vertexLength,
                                             unsigned char const* fragmentText, int fragmentLength,
                                             char const* vertexName, char const* fragmentName)
{
    RenderTargetFilter& f = append_();
    f.owner = this;
    f.context = context;
    f.vertexShader.create(*context, vertexText, vertexLength, vertexName);
    f.fragmentShader.create(*context, fragmentText, fragmentLength, fragmentName);
    f.program.create(f.vertexShader, f.fragmentShader);
    return f;
}

void RenderTargetFilters::destroyFilters_()
{
    // Programs go before the shaders they were linked from. The count is left to the caller, as
    // the destructor needs no reset.
    for (int i = 0; i < count; ++i) {
        filters[i].program.destroy();
        filters[i].vertexShader.destroy();
        filters[i].fragmentShader.destroy();
    }
}

void RenderTargetFilters::destroy()
{
    // The shared vertex shader doubles as the mark of an initialized list, which makes repeated
    // calls harmless.
    if (!vertexShader.shader)
        return;
    vertexShader.destroy();
    destroyFilters_();
    count = 0;
}

// ---- the engine's filters --------------------------------------------------------------

RenderTargetFilter& addEmpty(RenderTargetFilters& filters)
{
    return filters.addEmpty_();
}

RenderTargetFilter& addNone(RenderTargetFilters& filters)
{
    return filters.add(ShaderCode::render_target_filter_none_fp, ShaderCode::render_target_filter_none_fp_size,
                       "main");
}

RenderTargetFilter& addBoxFilter_2x2(RenderTargetFilters& filters, float dx, float dy)
{
    RenderTargetFilter& f = filters.add(ShaderCode::render_target_filter_uni4_fp,
                                        ShaderCode::render_target_filter_uni4_fp_size, "main");
    // Each vec4 packs two offsets, so two uniforms cover the four diagonal samples. With dx and dy
    // at half a texel these are the centres of a 2 by 2 block.
    f.program.setParameterw("delta0", -dx, -dy, dx, -dy);
    f.program.setParameterw("delta1", -dx, dy, dx, dy);
    return f;
}

RenderTargetFilter& addBoxFilter_4x4(RenderTargetFilters& filters, float dx, float dy)
{
    RenderTargetFilter& f = filters.add(
        ShaderCode::render_target_filter_uni16_2_vp, ShaderCode::render_target_filter_uni16_2_vp_size,
        ShaderCode::render_target_filter_uni16_2_fp, ShaderCode::render_target_filter_uni16_2_fp_size, "main", "main");
    // Samples lie at one and three times dx and dy on either side. With dx at half a texel that is
    // -1.5, -0.5, 0.5 and 1.5 texels, the centres of a 4 by 4 block. The eight uniforms hold two
    // offsets each, 16 in all.
    const float X = 3.0f * dx;
    const float Y = 3.0f * dy;
    ShaderProgram& p = f.program;
    p.setParameterw("delta0", -X, -Y, -dx, -Y);
    p.setParameterw("delta1", X, -Y, dx, -Y);
    p.setParameterw("delta2", -X, -dy, -dx, -dy);
    p.setParameterw("delta3", X, -dy, dx, -dy);
    p.setParameterw("delta4", -X, dy, -dx, dy);
    p.setParameterw("delta5", X, dy, dx, dy);
    p.setParameterw("delta6", -X, Y, -dx, Y);
    p.setParameterw("delta7", X, Y, dx, Y);
    return f;
}

// A two-dimensional Gaussian is the product of two one-dimensional ones, so two passes of 15
// samples replace 225. Both entries are identical at first; the caller has to give each its
// offsets and weights before filtering.
void addGaussianBlur_sep15x15(RenderTargetFilters& filters)
{
    for (int pass = 0; pass < 2; ++pass)
        filters.add(ShaderCode::render_target_filter_s15tap_fp, ShaderCode::render_target_filter_s15tap_fp_size,
                    "main");
}

// d is the distance between taps in texture coordinates, normally one source texel. The shader
// mirrors each offset, so only the positive side is passed.
void setBlurHorizontalDeltas_s15tap(RenderTargetFilter& filter, float d)
{
    ShaderProgram& p = filter.program;
    p.setParameterw("delta0", d, 0.0f, 2.0f * d, 0.0f);
    p.setParameterw("delta1", 3.0f * d, 0.0f, 4.0f * d, 0.0f);
    p.setParameterw("delta2", 5.0f * d, 0.0f, 6.0f * d, 0.0f);
    p.setParameterw("delta3", 7.0f * d, 0.0f, 8.0f * d, 0.0f);
}

// The same packing with the steps in y; d has to come from the height, because a texel's size in
// texture coordinates differs between the axes when the image is not square.
void setBlurVerticalDeltas_s15tap(RenderTargetFilter& filter, float d)
{
    ShaderProgram& p = filter.program;
    p.setParameterw("delta0", 0.0f, d, 0.0f, 2.0f * d);
    p.setParameterw("delta1", 0.0f, 3.0f * d, 0.0f, 4.0f * d);
    p.setParameterw("delta2", 0.0f, 5.0f * d, 0.0f, 6.0f * d);
    p.setParameterw("delta3", 0.0f, 7.0f * d, 0.0f, 8.0f * d);
}

// Computes the centre weight and seven side weights, which both sides share. A sigma of 0 makes
// each exponent minus infinity and each side weight 0, so the image passes through unblurred,
// multiplied by scale.
void setGaussianBlurSigma_s15tap(RenderTargetFilter& filter, float sigma, float scale)
{
    const float s = sigma * sigma;
    float g[8];
    float sum = 0.0f;
    for (int k = 1; k <= 7; ++k) {
        g[k] = std::exp(-static_cast<float>(k * k) / (2.0f * s));
        sum += g[k];
    }
    // The centre counts once and each side weight twice, so dividing by this total makes the 15
    // weights add up to scale and keeps the brightness. For sigma 1 and scale 1 the sum is about
    // 0.753 and n about 0.399, followed by 0.242, 0.054 and 0.004.
    const float n = scale / (1.0f + 2.0f * sum);
    filter.program.setParameterw("weights0", n, g[1] * n, g[2] * n, g[3] * n);
    filter.program.setParameterw("weights1", g[4] * n, g[5] * n, g[6] * n, g[7] * n);
}

} // namespace Qe
