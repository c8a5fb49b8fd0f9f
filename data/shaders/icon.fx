// Icons over the table (the operator menu's touch keys): the texture a GUI
// layer may set on the plane x tint, blended by its alpha over everything
// the table draws (no depth test, no depth writes; the material's render
// priority puts it after the table's surfaces).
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

// QEBEGIN iconVS
attribute vec3 pos;
attribute vec2 tex0;
void main()
{
    gl_Position = vec4(pos, 1.0) * worldViewProjection;
    v_tex = tex0;
}
// QEEND

// QEBEGIN iconPS
void main()
{
    gl_FragColor = texture2D(textureSampler, v_tex) * tint;
}
// QEEND

technique Icon
{
    pass P0
    {
        VertexShader = compile vs_2_0 iconVS();
        PixelShader = compile ps_2_0 iconPS();
        QeCullFace = back;
        QeBlend = blend;
        QeDepthTestEnable = false;
        QeDepthWriteEnable = false;
    }
}
