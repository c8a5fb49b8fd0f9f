// Unlit, textured surfaces: the texture x tint, as painted (backglass art,
// decals, anything that glows by itself).
//
// Parameters (name, kind):
//   diffuseTexture   8   texture; unbound, it samples the missing texture
//   tint             2   float4, times the texture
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
varying mediump vec2 v_tex;

// QEBEGIN unlitVS
attribute vec3 pos;
attribute vec2 tex0;
void main()
{
    gl_Position = vec4(pos, 1.0) * worldViewProjection;
    v_tex = tex0;
}
// QEEND

// QEBEGIN unlitPS
void main()
{
    gl_FragColor = texture2D(diffuseTexture, v_tex) * tint;
}
// QEEND

technique Unlit
{
    pass P0
    {
        VertexShader = compile vs_2_0 unlitVS();
        PixelShader = compile ps_2_0 unlitPS();
        QeCullFace = back;
    }
}
