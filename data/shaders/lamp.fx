// Lamp inserts: the insert's texture x tint, dimmed to a quarter when the
// lamp is off and at full strength when it is on (0.25 + 0.75 x
// additiveAmount), then a second, additive pass of the same texture x
// haloColor x additiveAmount: the glow a lit lamp throws over its insert.
// The lamp's controller animates additiveAmount (0 off .. 1 on).
//
// Parameters (name, kind):
//   diffuseTexture   8   texture; unbound, it samples the missing texture
//   tint             2   float4, times the texture
//   haloColor        2   float4, the glow's colour (rgb)
//   additiveAmount   1   float, the lamp's strength, 0 .. 1
#ifdef QE_GLSL
precision mediump float;
#else
#error this effect needs GLSL
#endif

uniform highp mat4 worldViewProjection;
// Its filter states sit in a GLSL comment ahead of the uniform (see
// dotmatrix.fx). One anisotropic probe: the table is seen at little more
// than two to one at its far end, where the isotropic level the footprint
// picks shows the same picture, and the software rasteriser's anisotropic
// path took half of the frame's time.
/* sampler2D diffuseTexture = sampler_state { MaxAnisotropy = 1; }; */
uniform sampler2D diffuseTexture;
uniform lowp vec4 tint;
uniform lowp vec4 haloColor;
uniform mediump float additiveAmount;
varying mediump vec2 v_tex;

// QEBEGIN lampVS
attribute vec3 pos;
attribute vec2 tex0;
void main()
{
    gl_Position = vec4(pos, 1.0) * worldViewProjection;
    v_tex = tex0;
}
// QEEND

// QEBEGIN insertPS
void main()
{
    lowp vec4 c = texture2D(diffuseTexture, v_tex) * tint;
    gl_FragColor = vec4(c.rgb * (0.25 + 0.75 * clamp(additiveAmount, 0.0, 1.0)), c.a);
}
// QEEND

// QEBEGIN haloPS
void main()
{
    lowp vec4 c = texture2D(diffuseTexture, v_tex);
    gl_FragColor = vec4(c.rgb * haloColor.rgb * clamp(additiveAmount, 0.0, 1.0), 1.0);
}
// QEEND

technique Lamp
{
    pass Insert
    {
        VertexShader = compile vs_2_0 lampVS();
        PixelShader = compile ps_2_0 insertPS();
        QeCullFace = back;
    }
    pass Halo
    {
        VertexShader = compile vs_2_0 lampVS();
        PixelShader = compile ps_2_0 haloPS();
        QeBlend = add;
        QeDepthWriteEnable = false;
        QeCullFace = back;
    }
}
