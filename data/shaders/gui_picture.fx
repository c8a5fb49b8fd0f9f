// GUI pictures: a plane showing the texture a screen sets on it (the
// loading screen's table picture), times a tint. Drawn opaque, and a texel
// less than half covered is left out, colour and depth: the clear corners
// of round art (icons, plates) show what lies behind, whether that is drawn
// before or after (the menus' backgrounds are drawn after the screens).
// The blending is stated, not left to whatever the last drawn pass set (a
// text's), so a picture looks the same wherever it comes in a frame.
//
// Parameters (name, kind):
//   textureSampler   8   texture; unbound, it samples the missing texture
//   tint             2   float4, times the texture
#ifdef QE_GLSL
precision mediump float;
#else
#error this effect needs GLSL
#endif

uniform highp mat4 worldViewProjection;
uniform sampler2D textureSampler;
uniform lowp vec4 tint;
varying mediump vec2 v_tex;

// QEBEGIN pictureVS
attribute vec3 pos;
attribute vec2 tex0;
void main()
{
    gl_Position = vec4(pos, 1.0) * worldViewProjection;
    v_tex = tex0;
}
// QEEND

// QEBEGIN picturePS
void main()
{
    lowp vec4 colour = texture2D(textureSampler, v_tex) * tint;
    if (colour.a < 0.5)
        discard;
    gl_FragColor = colour;
}
// QEEND

technique Picture
{
    pass P0
    {
        VertexShader = compile vs_2_0 pictureVS();
        PixelShader = compile ps_2_0 picturePS();
        QeCullFace = back;
        QeBlend = none;
    }
}
