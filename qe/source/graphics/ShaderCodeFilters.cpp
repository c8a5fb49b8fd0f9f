// The full-screen GLSL ES texts of the render-target filters and the glow.
#include "qe/ShaderCode.h"

namespace Qe::ShaderCode {

// Defines a text and its length together. The text has to be an array, not a pointer, for sizeof
// to count its characters; the 1 taken off is the terminating zero, so "abc" gives 3. Adjacent
// literals, including those made by the helper macros below, join into one text. A const at
// namespace scope is local to its source file unless it was declared extern before, so a new name
// also needs an extern declaration for other files to link to it.
#define QE_SHADER_DEFINE(name, text)           \
    const unsigned char name[] = text;         \
    const int name##_size = sizeof(name) - 1;

// Shared by the filters that bring only a fragment text. Positions arrive in clip space from
// RenderTargetFilter::filter and pass through unchanged, so the quad's placement is decided there.
// The varying o_tex is the link to the fragment texts: renaming it here or changing its type would
// stop them from linking. Uniform names in the texts below likewise have to match the strings
// given to setParameterw, which the C++ compiler cannot check.
QE_SHADER_DEFINE(render_target_filter_vp,
                 "attribute highp vec2 pos;\n"
                 "attribute mediump vec2 tex;\n"
                 "varying mediump vec2 o_tex;\n"
                 "void main()\n"
                 "{\n"
                 "    gl_Position = vec4(pos, 0.0, 1.0);\n"
                 "    o_tex = tex;\n"
                 "}\n")

QE_SHADER_DEFINE(render_target_filter_none_fp,
                 "precision mediump float;\n"
                 "varying mediump vec2 o_tex;\n"
                 "uniform sampler2D TextureSampler;\n"
                 "void main()\n"
                 "{\n"
                 "    gl_FragColor = texture2D(TextureSampler, o_tex);\n"
                 "}\n")

QE_SHADER_DEFINE(render_target_filter_uni4_fp,
                 "precision mediump float;\n"
                 "varying mediump vec2 o_tex;\n"
                 "uniform sampler2D TextureSampler;\n"
                 "uniform mediump vec4 delta0;\n"
                 "uniform mediump vec4 delta1;\n"
                 "void main()\n"
                 "{\n"
                 "    gl_FragColor = 0.25 * (texture2D(TextureSampler, o_tex + delta0.xy)\n"
                 "                         + texture2D(TextureSampler, o_tex + delta0.zw)\n"
                 "                         + texture2D(TextureSampler, o_tex + delta1.xy)\n"
                 "                         + texture2D(TextureSampler, o_tex + delta1.zw));\n"
                 "}\n")

#define QE_EIGHT(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7)
#define QE_DELTA_UNIFORM(k) "uniform mediump vec4 delta" #k ";\n"
#define QE_TEX_VARYING(k) "varying mediump vec4 o_tex" #k ";\n"
#define QE_TEX_ASSIGN(k) "    o_tex" #k " = tex.xyxy + delta" #k ";\n"
#define QE_TEX_SAMPLE(k) \
    "    sum += texture2D(TextureSampler, o_tex" #k ".xy) + texture2D(TextureSampler, o_tex" #k ".zw);\n"

QE_SHADER_DEFINE(render_target_filter_uni16_2_vp,
                 "attribute highp vec2 pos;\n"
                 "attribute mediump vec2 tex;\n"
                 QE_EIGHT(QE_DELTA_UNIFORM)
                 QE_EIGHT(QE_TEX_VARYING)
                 "void main()\n"
                 "{\n"
                 "    gl_Position = vec4(pos, 0.0, 1.0);\n"
                 QE_EIGHT(QE_TEX_ASSIGN)
                 "}\n")

QE_SHADER_DEFINE(render_target_filter_uni16_2_fp,
                 "precision mediump float;\n"
                 QE_EIGHT(QE_TEX_VARYING)
                 "uniform sampler2D TextureSampler;\n"
                 "void main()\n"
                 "{\n"
                 "    vec4 sum = vec4(0.0);\n"
                 QE_EIGHT(QE_TEX_SAMPLE)
                 "    gl_FragColor = 0.0625 * sum;\n"
                 "}\n")

#undef QE_EIGHT
#undef QE_DELTA_UNIFORM
#undef QE_TEX_VARYING
#undef QE_TEX_ASSIGN
#undef QE_TEX_SAMPLE

// Tap k sits at +-k d: delta0.xy is tap 1, delta0.zw tap 2, ... delta3.xy tap 7.
#define QE_TAP_PAIR(offset, weight)                                                        \
    "    c += (texture2D(TextureSampler, o_tex + " offset ") + texture2D(TextureSampler, o_tex - " offset \
    ")) * " weight ";\n"

QE_SHADER_DEFINE(render_target_filter_s15tap_fp,
                 "precision mediump float;\n"
                 "varying mediump vec2 o_tex;\n"
                 "uniform sampler2D TextureSampler;\n"
                 "uniform mediump vec4 delta0;\n"
                 "uniform mediump vec4 delta1;\n"
                 "uniform mediump vec4 delta2;\n"
                 "uniform mediump vec4 delta3;\n"
                 "uniform mediump vec4 weights0;\n"
                 "uniform mediump vec4 weights1;\n"
                 "void main()\n"
                 "{\n"
                 "    vec4 c = texture2D(TextureSampler, o_tex) * weights0.x;\n"
                 QE_TAP_PAIR("delta0.xy", "weights0.y")
                 QE_TAP_PAIR("delta0.zw", "weights0.z")
                 QE_TAP_PAIR("delta1.xy", "weights0.w")
                 QE_TAP_PAIR("delta1.zw", "weights1.x")
                 QE_TAP_PAIR("delta2.xy", "weights1.y")
                 QE_TAP_PAIR("delta2.zw", "weights1.z")
                 QE_TAP_PAIR("delta3.xy", "weights1.w")
                 "    gl_FragColor = c;\n"
                 "}\n")

#undef QE_TAP_PAIR

QE_SHADER_DEFINE(render_target_filter_pre_glow_fp,
                 "precision mediump float;\n"
                 "varying mediump vec2 o_tex;\n"
                 "uniform sampler2D TextureSampler;\n"
                 "uniform lowp float threshold;\n"
                 "void main()\n"
                 "{\n"
                 "    gl_FragColor = (texture2D(TextureSampler, o_tex) - threshold) / (1.0 - threshold);\n"
                 "}\n")

QE_SHADER_DEFINE(render_target_filter_glow1_fp,
                 "precision mediump float;\n"
                 "varying mediump vec2 o_tex;\n"
                 "uniform sampler2D OrigTextureSampler;\n"
                 "uniform sampler2D GlowTextureSampler;\n"
                 "uniform mediump vec4 parameters;\n"
                 "void main()\n"
                 "{\n"
                 "    lowp vec3 g = texture2D(GlowTextureSampler, o_tex).rgb;\n"
                 "    lowp vec3 o = texture2D(OrigTextureSampler, o_tex).rgb;\n"
                 "    gl_FragColor = vec4(g * parameters.x + o * parameters.y, 1.0);\n"
                 "}\n")

QE_SHADER_DEFINE(render_target_filter_glow1_000_fp,
                 "precision mediump float;\n"
                 "varying mediump vec2 o_tex;\n"
                 "uniform sampler2D OrigTextureSampler;\n"
                 "uniform sampler2D GlowTextureSampler;\n"
                 "uniform lowp float parameter;\n"
                 "void main()\n"
                 "{\n"
                 "    lowp vec3 g = texture2D(GlowTextureSampler, o_tex).rgb;\n"
                 "    lowp vec3 o = texture2D(OrigTextureSampler, o_tex).rgb;\n"
                 "    gl_FragColor = vec4(g * parameter + o, 1.0);\n"
                 "}\n")

// Depth is read as eye distance Z = parameters1.y / (depth + parameters1.x);
// a texel is on an edge when the depth Laplacian over its four neighbours
// (parameters3.xy and .zw one texel apart) passes parameters1.z. The scene
// is dimmed by the share of edge texels around it.
#define QE_GLOW_DEPTH(edgeTest)                                                                      \
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"                                                            \
    "precision highp float;\n"                                                                       \
    "#else\n"                                                                                        \
    "precision mediump float;\n"                                                                     \
    "#endif\n"                                                                                       \
    "varying mediump vec2 o_tex;\n"                                                                  \
    "uniform sampler2D OrigTextureSampler;\n"                                                        \
    "uniform sampler2D GlowTextureSampler;\n"                                                        \
    "uniform sampler2D DepthTextureSampler;\n"                                                       \
    "uniform vec4 parameters0;\n"                                                                    \
    "uniform vec3 parameters1;\n"                                                                    \
    "uniform vec4 parameters2;\n"                                                                    \
    "uniform vec4 parameters3;\n"                                                                    \
    "float eyeZ(vec2 p)\n"                                                                           \
    "{\n"                                                                                            \
    "    return parameters1.y / (texture2D(DepthTextureSampler, p).r + parameters1.x);\n"            \
    "}\n"                                                                                            \
    "float edge(vec2 p)\n"                                                                           \
    "{\n"                                                                                            \
    "    float s = eyeZ(p + parameters3.xy) + eyeZ(p - parameters3.xy)\n"                            \
    "            + eyeZ(p + parameters3.zw) + eyeZ(p - parameters3.zw) - 4.0 * eyeZ(p);\n"           \
    "    return " edgeTest " > parameters1.z ? 1.0 : 0.0;\n"                                         \
    "}\n"                                                                                            \
    "void main()\n"                                                                                  \
    "{\n"                                                                                            \
    "    vec3 g = texture2D(GlowTextureSampler, o_tex).rgb;\n"                                       \
    "    vec3 o = texture2D(OrigTextureSampler, o_tex).rgb;\n"                                       \
    "    float e = 4.0 * edge(o_tex) + edge(o_tex + parameters3.xy) + edge(o_tex - parameters3.xy)\n" \
    "            + edge(o_tex + parameters3.zw) + edge(o_tex - parameters3.zw);\n"                   \
    "    float z = 1.0 - e / 8.0;\n"                                                                 \
    "    vec3 res = (g * parameters0.x + o * parameters0.y * z) * parameters2.xyz + parameters2.w;\n" \
    "    float lum = dot(res, vec3(0.299, 0.587, 0.114));\n"                                         \
    "    res = mix(vec3(lum), res, parameters0.w);\n"                                                \
    "    gl_FragColor = vec4(pow(max(res, vec3(0.0)), vec3(parameters0.z)), 1.0);\n"                 \
    "}\n"

QE_SHADER_DEFINE(render_target_filter_glow_depth_fp, QE_GLOW_DEPTH("abs(s)"))
QE_SHADER_DEFINE(render_target_filter_glow_depth_signed_fp, QE_GLOW_DEPTH("s"))

#undef QE_GLOW_DEPTH
#undef QE_SHADER_DEFINE

} // namespace Qe::ShaderCode
