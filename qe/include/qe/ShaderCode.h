#pragma once
// The engine's own GLSL ES texts for full-screen passes: render-target
// filters and the glow composites. Each text has its byte length beside it
// under the same name with `_size`; the texts are handed to GL with that
// length and need no terminator.
namespace Qe::ShaderCode {

#define QE_SHADER_TEXT(name)                 \
    extern const unsigned char name[];       \
    extern const int name##_size;

// The shared vertex program: position and texture coordinate through.
QE_SHADER_TEXT(render_target_filter_vp)
// Copy.
QE_SHADER_TEXT(render_target_filter_none_fp)
// Mean of four samples at delta0.xy, delta0.zw, delta1.xy, delta1.zw.
QE_SHADER_TEXT(render_target_filter_uni4_fp)
// Mean of sixteen samples, their coordinates made in the vertex program.
QE_SHADER_TEXT(render_target_filter_uni16_2_vp)
QE_SHADER_TEXT(render_target_filter_uni16_2_fp)
// One axis of a separable 15-tap Gaussian.
QE_SHADER_TEXT(render_target_filter_s15tap_fp)
// What lies above "threshold", stretched back to 0..1.
QE_SHADER_TEXT(render_target_filter_pre_glow_fp)
// Glow composites: glow and scene each scaled; glow scaled, scene added.
QE_SHADER_TEXT(render_target_filter_glow1_fp)
QE_SHADER_TEXT(render_target_filter_glow1_000_fp)
// Depth-aware glow composites: the scene dimmed at depth edges, tinted,
// contrast, brightness, saturation and gamma. Type 2 finds edges by the
// size of the depth Laplacian, type 3 by its signed value.
QE_SHADER_TEXT(render_target_filter_glow_depth_fp)
QE_SHADER_TEXT(render_target_filter_glow_depth_signed_fp)

#undef QE_SHADER_TEXT

} // namespace Qe::ShaderCode
