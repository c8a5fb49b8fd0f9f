// The playfield: lit and textured as lit_textured.fx, its baked occlusion
// (1 open, 0 shut) read from a map over the art's coordinates instead of
// the vertices, so the surface needs no grid fine enough to carry the
// shadows and a software rasteriser fills it from a few large triangles.
// For a flat surface only: its normal is one vector, so N.L and the
// products of the normal and the light with the way to the eye are linear
// across it and are interpolated; a pixel works out only the eye's
// distance (the same picture for about half the arithmetic).
//
// Parameters (name, kind):
//   diffuseTexture   8   texture; unbound, it samples the missing texture
//   tint             2   float4, times the texture
//   ambient          2   float4, the ambient light (rgb)
//   lightDirection   9   space axis: the key light node's Z axis, which
//                        points towards the light (the light shines down -Z)
//   lightColor      10   light: the key light's colour x intensity
//   specular         2   float4, the specular colour (rgb)
//   shininess        1   float, the Blinn-Phong exponent
//   occlusionTexture 8   texture, the occlusion in its red channel
//   occlusionFrame   2   float4, the map's coordinates: the art's times xy
//                        plus zw
#ifdef QE_GLSL
precision mediump float;
#else
#error this effect needs GLSL
#endif

uniform highp mat4 worldViewProjection;
uniform highp mat4 world;
uniform highp vec3 worldCameraPosition;
// Its filter states sit in a GLSL comment ahead of the uniform (see
// dotmatrix.fx). One anisotropic probe: the table is seen at little more
// than two to one at its far end, where the isotropic level the footprint
// picks shows the same picture, and the software rasteriser's anisotropic
// path took half of the frame's time.
/* sampler2D diffuseTexture = sampler_state { MaxAnisotropy = 1; }; */
uniform sampler2D diffuseTexture;
/* sampler2D occlusionTexture = sampler_state { MaxAnisotropy = 1; }; */
uniform sampler2D occlusionTexture;
uniform highp vec4 occlusionFrame;
uniform lowp vec4 tint;
uniform lowp vec4 ambient;
uniform mediump vec3 lightDirection;
uniform mediump vec3 lightColor;
uniform lowp vec4 specular;
uniform mediump float shininess;
varying mediump vec2 v_tex;
varying mediump vec2 v_occlusionTex;
// xyz: from the surface to the eye; w: the normal's product with it.
varying highp vec4 v_eye;
// x: N.L; y: the light's product with v_eye.xyz.
varying mediump vec2 v_light;

// QEBEGIN occludedVS
attribute vec3 pos;
attribute vec3 normal;
attribute vec2 tex0;
void main()
{
    gl_Position = vec4(pos, 1.0) * worldViewProjection;
    // World matrices of the table are rotations and uniform scales, so the
    // world matrix turns normals as well as its inverse transpose would.
    mediump vec3 n = normalize((vec4(normal, 0.0) * world).xyz);
    mediump vec3 l = normalize(lightDirection);
    highp vec3 eye = worldCameraPosition - (vec4(pos, 1.0) * world).xyz;
    v_eye = vec4(eye, dot(n, eye));
    v_light = vec2(dot(n, l), dot(l, eye));
    v_tex = tex0;
    v_occlusionTex = tex0 * occlusionFrame.xy + occlusionFrame.zw;
}
// QEEND

// QEBEGIN occludedPS
void main()
{
    // With e the unit way to the eye and h = (l + e) / |l + e|:
    // N.H = (N.L + N.e) / sqrt(2 + 2 L.e).
    highp float toEye = inversesqrt(dot(v_eye.xyz, v_eye.xyz));
    mediump float diffuse = max(v_light.x, 0.0);
    mediump float nh = (v_light.x + v_eye.w * toEye) * inversesqrt(max(2.0 + 2.0 * v_light.y * toEye, 1e-6));
    // The highlight x^shininess as (1 - shininess (1 - x) / 16)^16: four
    // products instead of pow's logarithm and exponential, which the
    // software rasteriser works out one pixel at a time; within 0.02 of
    // the power for exponents from 8 to 80.
    mediump float shine = max(1.0 - shininess * 0.0625 * (1.0 - max(nh, 0.0)), 0.0);
    shine *= shine;
    shine *= shine;
    shine *= shine;
    shine *= shine;
    shine = diffuse > 0.0 ? shine : 0.0;
    lowp vec4 base = texture2D(diffuseTexture, v_tex) * tint;
    lowp float occlusion = texture2D(occlusionTexture, v_occlusionTex).r;
    mediump vec3 lit = base.rgb * (ambient.rgb + lightColor * diffuse) * occlusion + specular.rgb * lightColor * shine;
    gl_FragColor = vec4(lit, base.a);
}
// QEEND

technique Lit
{
    pass P0
    {
        VertexShader = compile vs_2_0 occludedVS();
        PixelShader = compile ps_2_0 occludedPS();
        QeCullFace = back;
    }
}
