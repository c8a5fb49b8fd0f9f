// Dot-matrix faces: the display's texture, of which the face shows the
// rectangle from topLeft to bottomRight (texture coordinates): the face's
// own 0..1 coordinates are mapped onto it, so one texture holds several
// faces (or frames) and the face picks one. Times tint. Each dot is one
// texel, sampled at its centre (textureSize), so no filter blurs one dot
// into the next.
//
// Parameters (name, kind):
//   textureSampler   8   texture, the display's dots; unbound, the missing texture
//   topLeft         13   float2, the texture coordinate of the face's (0, 0)
//   bottomRight     13   float2, the texture coordinate of the face's (1, 1)
//   textureSize     13   float2, the texture's width and height in texels
//   tint             2   float4, times the texture
#ifdef QE_GLSL
precision mediump float;
#else
#error this effect needs GLSL
#endif

uniform highp mat4 worldViewProjection;
uniform sampler2D textureSampler;
uniform mediump vec2 topLeft;
uniform mediump vec2 bottomRight;
uniform mediump vec2 textureSize;
uniform lowp vec4 tint;
varying mediump vec2 v_tex;

// QEBEGIN faceVS
attribute vec3 pos;
attribute vec2 tex0;
void main()
{
    gl_Position = vec4(pos, 1.0) * worldViewProjection;
    v_tex = mix(topLeft, bottomRight, tex0);
}
// QEEND

// QEBEGIN facePS
void main()
{
    mediump vec2 size = max(textureSize, vec2(1.0));
    gl_FragColor = texture2D(textureSampler, (floor(v_tex * size) + 0.5) / size) * tint;
}
// QEEND

technique Face
{
    pass P0
    {
        VertexShader = compile vs_2_0 faceVS();
        PixelShader = compile ps_2_0 facePS();
        QeCullFace = back;
    }
}
