// GUI pictures: a plane showing the texture a screen sets on it (the
// loading screen's table picture), times a tint.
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
    gl_FragColor = texture2D(textureSampler, v_tex) * tint;
}
// QEEND

technique Picture
{
    pass P0
    {
        VertexShader = compile vs_2_0 pictureVS();
        PixelShader = compile ps_2_0 picturePS();
        QeCullFace = back;
    }
}
