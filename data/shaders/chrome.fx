// Chrome (the ball): a sphere-mapped environment texture looked up by the
// view direction reflected about the normal (world axes: the map's centre
// is what lies along +Z), x tint, plus the key light's Blinn-Phong
// specular.
//
// Parameters (name, kind):
//   environmentTexture  8   texture, a sphere map; unbound, the missing texture
//   tint                2   float4, times the reflection
//   lightDirection      9   space axis: the key light node's Z axis (towards the light)
//   lightColor         10   light: the key light's colour x intensity
//   specular            2   float4, the specular colour (rgb)
//   shininess           1   float, the Blinn-Phong exponent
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
/* sampler2D environmentTexture = sampler_state { MaxAnisotropy = 1; }; */
uniform sampler2D environmentTexture;
uniform lowp vec4 tint;
uniform mediump vec3 lightDirection;
uniform mediump vec3 lightColor;
uniform lowp vec4 specular;
uniform mediump float shininess;
varying mediump vec3 v_normal;
varying highp vec3 v_world;

// QEBEGIN chromeVS
attribute vec3 pos;
attribute vec3 normal;
void main()
{
    gl_Position = vec4(pos, 1.0) * worldViewProjection;
    v_normal = (vec4(normal, 0.0) * world).xyz;
    v_world = (vec4(pos, 1.0) * world).xyz;
}
// QEEND

// QEBEGIN chromePS
void main()
{
    mediump vec3 n = normalize(v_normal);
    mediump vec3 e = normalize(worldCameraPosition - v_world);
    mediump vec3 r = reflect(-e, n);
    mediump float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
    mediump vec2 uv = r.xy / max(m, 0.0001) + 0.5;
    mediump vec3 l = normalize(lightDirection);
    mediump vec3 h = normalize(l + e);
    // The highlight x^shininess as (1 - shininess (1 - x) / 16)^16: four
    // products instead of pow's logarithm and exponential, which the
    // software rasteriser works out one pixel at a time; within 0.02 of
    // the power for exponents from 8 to 80.
    mediump float shine = max(1.0 - shininess * 0.0625 * (1.0 - max(dot(n, h), 0.0)), 0.0);
    shine *= shine;
    shine *= shine;
    shine *= shine;
    shine *= shine;
    shine = dot(n, l) > 0.0 ? shine : 0.0;
    lowp vec4 c = texture2D(environmentTexture, uv) * tint;
    gl_FragColor = vec4(c.rgb + specular.rgb * lightColor * shine, c.a);
}
// QEEND

technique Chrome
{
    pass P0
    {
        VertexShader = compile vs_2_0 chromeVS();
        PixelShader = compile ps_2_0 chromePS();
        QeCullFace = back;
    }
}
