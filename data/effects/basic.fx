// A textured, vertex-lit material with alpha blending: the shared code, a
// vertex and a fragment section, one texture unit and two ways to draw.
// (The effect parser reads comments as words too: the words that start
// declarations must not stand alone in them.)
#ifdef QE_GLSL
precision mediump float;
#define tex2D texture2D
#define saturate(x) clamp(x, 0.0, 1.0)
#define mul(a, b) ((b) * (a))
#define pos4_t highp vec4
#define color4_t lowp vec4
#define color3_t lowp vec3
#define tex2_t mediump vec2
#else
#error this effect needs GLSL
#endif

uniform highp mat4 worldViewProj;
uniform lowp vec4 ambientColor;
uniform lowp vec3 lightDiffuseColor;
uniform mediump vec3 lightDir;
uniform sampler2D diffuseMap;
varying mediump vec2 v_tex;
varying lowp vec4 o_color;

/* The sections below are cut apart by the material's upload:
   each shader sees the shared lines and its own section. */
// QEBEGIN mainVS
attribute vec3 pos;
attribute vec3 normal;
attribute vec2 tex;
void main()
{
    gl_Position = mul(pos4_t(pos, 1.0), worldViewProj);
    lowp float light = saturate(dot(normal, -lightDir));
    o_color = color4_t(ambientColor.rgb + lightDiffuseColor * light, ambientColor.a);
    v_tex = tex;
}
// QEEND

// QEBEGIN mainPS
void main()
{
    color4_t c = color4_t(tex2D(diffuseMap, v_tex));
    gl_FragColor = c * o_color;
}
// QEEND

technique Blended < string group = "scene"; >
{
    pass P0
    {
        VertexShader = compile vs_2_0 mainVS();
        PixelShader = compile ps_2_0 mainPS();
        QeBlend = blend;
        QeDepthWriteEnable = false;
        DepthFunc = LEqual;
    }
}

// Declared below the first way to draw, these stay out of the shader code
// that the GLSL compiler reads.
// The first declaration of a name wins: diffuseMap keeps no states, the
// GLSL uniform above declared it. detailMap has its states.
sampler2D diffuseMap = sampler_state { MinFilter = Point; };
sampler2D detailMap = sampler_state
{
    Texture = <diffuseTexture>;
    AddressU = Wrap;
    AddressV = Clamp;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Point;
};

technique Opaque
{
    pass P0
    {
        VertexShader = compile vs_2_0 mainVS();
        PixelShader = compile ps_2_0 mainPS();
#ifdef QE_D3D11
        CullMode = CCW;
#else
        QeCullFace = back;
#endif
        QeAlphaRef = 0.25;
    }
}
