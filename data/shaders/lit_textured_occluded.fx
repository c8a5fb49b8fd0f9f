// The playfield: lit and textured as lit_textured.fx, its baked occlusion
// (1 open, 0 shut) read from a map over the art's coordinates instead of
// the vertices, so the surface needs no grid fine enough to carry the
// shadows and a software rasteriser fills it from a few large triangles.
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
varying mediump vec3 v_normal;
varying highp vec3 v_world;
varying mediump vec2 v_occlusionTex;

// QEBEGIN occludedVS
attribute vec3 pos;
attribute vec3 normal;
attribute vec2 tex0;
void main()
{
    gl_Position = vec4(pos, 1.0) * worldViewProjection;
    // World matrices of the table are rotations and uniform scales, so the
    // world matrix turns normals as well as its inverse transpose would.
    v_normal = (vec4(normal, 0.0) * world).xyz;
    v_world = (vec4(pos, 1.0) * world).xyz;
    v_tex = tex0;
    v_occlusionTex = tex0 * occlusionFrame.xy + occlusionFrame.zw;
}
// QEEND

// QEBEGIN occludedPS
void main()
{
    mediump vec3 n = normalize(v_normal);
    mediump vec3 l = normalize(lightDirection);
    mediump vec3 e = normalize(worldCameraPosition - v_world);
    mediump vec3 h = normalize(l + e);
    mediump float diffuse = max(dot(n, l), 0.0);
    // The highlight x^shininess as (1 - shininess (1 - x) / 16)^16: four
    // products instead of pow's logarithm and exponential, which the
    // software rasteriser works out one pixel at a time; within 0.02 of
    // the power for exponents from 8 to 80.
    mediump float shine = max(1.0 - shininess * 0.0625 * (1.0 - max(dot(n, h), 0.0)), 0.0);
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
