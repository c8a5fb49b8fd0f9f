// GUI text: glyph quads drawn in the text colour, the font texture's alpha
// as coverage, times the text's alpha and the four edge fades of its box.
//
// Parameters (name, kind):
//   alpha            1   float, the text's opacity
//   color            14  float3, the text's colour
//   fadeHorizontal   2   float4 (l0, l1, r1, r0): left fade 1 - l0 + l1 x,
//                        right fade 1 - r0 + r1 x
//   fadeVertical     2   float4 (b0, b1, t1, t0): bottom fade 1 - b0 + b1 y,
//                        top fade 1 - t0 + t1 y
//   textureSampler   8   texture, the font's glyph atlas
//
// x and y are the mesh's own coordinates: the box's top-left corner at the
// origin, x to the right and y up (the text runs to negative y). Each fade
// is clamped to 0..1, so the text's default border (fadeHorizontal
// (0, 20/W, -20/W, -20), fadeVertical (-20, 20/H, -20/H, 0)) is 1 inside
// the W x H box and falls to 0 over a twentieth of it outside.
#ifdef QE_GLSL
precision mediump float;
#else
#error this effect needs GLSL
#endif

uniform highp mat4 worldViewProjection;
uniform sampler2D textureSampler;
uniform lowp float alpha;
uniform lowp vec3 color;
uniform highp vec4 fadeHorizontal;
uniform highp vec4 fadeVertical;
varying mediump vec2 v_tex;
varying highp vec2 v_pos;

// QEBEGIN textVS
attribute vec3 pos;
attribute vec2 tex0;
void main()
{
    gl_Position = vec4(pos, 1.0) * worldViewProjection;
    v_tex = tex0;
    v_pos = pos.xy;
}
// QEEND

// QEBEGIN textPS
void main()
{
    // Per fragment: a glyph straddling a fade edge fades along it exactly.
    highp vec4 ramps = 1.0 - vec4(fadeHorizontal.x, fadeHorizontal.w, fadeVertical.x, fadeVertical.w)
                       + vec4(fadeHorizontal.y, fadeHorizontal.z, fadeVertical.y, fadeVertical.z) * v_pos.xxyy;
    ramps = clamp(ramps, 0.0, 1.0);
    lowp float fade = ramps.x * ramps.y * ramps.z * ramps.w;
    gl_FragColor = vec4(color, texture2D(textureSampler, v_tex).a * alpha * fade);
}
// QEEND

technique Text
{
    pass P0
    {
        VertexShader = compile vs_2_0 textVS();
        PixelShader = compile ps_2_0 textPS();
        QeBlend = blend;
        QeDepthWriteEnable = false;
    }
}
