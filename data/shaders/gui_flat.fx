// Flat GUI panels: one colour, no light and no texture (the placeholder
// menus' backgrounds and panels).
//
// Parameters (name, kind):
//   tint   2   float4, the colour
#ifdef QE_GLSL
precision mediump float;
#else
#error this effect needs GLSL
#endif

uniform highp mat4 worldViewProjection;
uniform lowp vec4 tint;

// QEBEGIN flatVS
attribute vec3 pos;
void main()
{
    gl_Position = vec4(pos, 1.0) * worldViewProjection;
}
// QEEND

// QEBEGIN flatPS
void main()
{
    gl_FragColor = tint;
}
// QEEND

technique Flat
{
    pass P0
    {
        VertexShader = compile vs_2_0 flatVS();
        PixelShader = compile ps_2_0 flatPS();
    }
}
