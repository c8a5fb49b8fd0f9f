// The effect language: pass and sampler states, shader assignments, the
// diagnostics, and the cached compile of whole sources.
#include "qe/EffectMaterialCompiler.h"

#include "EffectFixtures.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Qe;
using EffectTest::countLineFeeds;
using EffectTest::fixture;
using EffectTest::messagesOf;
using EffectTest::str;
using EffectTest::view;

namespace {

using States = std::vector<std::pair<s32, u32>>;

// Keeps the pairs in their stored order, so the comparisons check order and repeats as well as
// values. The cast to u32 lets a value with the top bit set, such as 0x80030307, compare equal to
// its literal.
States statesOf(const DynamicArray<EffectMaterial::StatePair>& pairs)
{
    States out;
    for (const EffectMaterial::StatePair& p : pairs)
        out.emplace_back(p.id, static_cast<u32>(p.value));
    return out;
}

// Copies the representation and does not convert the number: 0.5f gives 0x3F000000, not 0. The
// memcpy avoids reading a float through a u32 pointer, which the language does not allow.
u32 bitsOf(float f)
{
    u32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Everything one parse produces. The name given to messages is the prefix of each expected
// diagnostic until a #line directive in the text replaces it.
struct Parsed {
    bool ok = false;
    DynamicArray<EffectMaterial::Sampler> samplers;
    DynamicArray<EffectMaterial::Technique> techniques;
    TextFileMessages messages{"e.fx"};
};

// Runs the parser alone, without the preprocess step, so the text must not rely on #ifdef being
// resolved. Line counting starts from the value set here, which is why a fault on the first line
// reads "e.fx:1:".
void parseText(const std::string& text, Parsed& out)
{
    out.messages.line = 1;
    out.ok = EffectMaterialCompiler::parse(EffectMaterialCompiler::ParseMode_OpenGlEs, view(text), out.samplers,
                                           out.techniques, out.messages);
}

// ---- pass states ---------------------------------------------------------------

struct PassCase {
    const char* body;
    // Expected (state id, value) pairs. A blend function is one value with the GL source factor in
    // the high 16 bits and the destination factor in the low 16: int2(SrcAlpha, OneMinusSrcAlpha)
    // is 0x0302 and 0x0303, giving 0x03020303.
    States states;
};

// googletest finds this overload by argument lookup and names a failing case by its source text
// instead of dumping the bytes of the struct.
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.body; }

class EffectPassStates : public ::testing::TestWithParam<PassCase> {};

TEST_P(EffectPassStates, CompileToPairsInSourceOrder)
{
    const PassCase& c = GetParam();
    Parsed parsed;
    parseText(std::string("technique T { pass P {\n") + c.body + "\n} }", parsed);
    ASSERT_TRUE(parsed.ok) << messagesOf(parsed.messages);
    ASSERT_EQ(parsed.techniques.count, 1);
    ASSERT_EQ(parsed.techniques[0].passes.count, 1);
    EXPECT_EQ(statesOf(parsed.techniques[0].passes[0].compiledStates), c.states);
}

// State 8 packs the alpha test into one value: the reference's float bits with the comparison in
// the lowest three. 0.25 is 0x3E800000, and with Greater (4) it becomes 0x3E800004. QeAlphaRef
// alone implies Greater and QeAlphaFunc alone implies 0.5; given both, they merge into one pair.
// Other repeated states are not merged: CullFaceEnable and QeCullFace both write state 1 and leave
// two pairs. Names and values match in any case, and QeBlend expands to the enable plus a factor
// pair, except for none, which only switches blending off.
INSTANTIATE_TEST_SUITE_P(
    Cases, EffectPassStates,
    ::testing::Values(
        PassCase{"BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);", {{6, 0x03020303}}},
        PassCase{"blendfunc = int2(  one,zero) ;", {{6, 0x00010000}}},
        PassCase{"BlendFunc = int2(ConstantAlpha, OneMinusDestColor);", {{6, 0x80030307}}},
        PassCase{"QeBlend = none;", {{4, 0}}},
        PassCase{"QeBlend = blend;", {{4, 1}, {6, 0x03020303}}},
        PassCase{"QeBlend = add;", {{4, 1}, {6, 0x03020001}}},
        PassCase{"QeBlend = sub;", {{4, 1}, {6, 0x03020001}}},
        PassCase{"QeBlend = mul;", {{4, 1}, {6, 0x03060000}}},
        PassCase{"QeBlend = PBLEND;", {{4, 1}, {6, 0x00010303}}},
        PassCase{"DepthFunc = GEqual;", {{7, 6}}},
        PassCase{"DepthFunc = never ;", {{7, 0}}},
        PassCase{"QeAlphaRef = 0.25;", {{8, 0x3E800004}}},
        PassCase{"QeAlphaFunc = Less;", {{8, bitsOf(0.5f) | 1}}},
        PassCase{"QeAlphaFunc = Always; QeDepthTestEnable = true; QeAlphaRef = 0.25;", {{2, 1}, {8, 0x3E800007}}},
        PassCase{"AlphaFunc = float2(Greater, 0.75);", {{8, bitsOf(0.75f) | 4}}},
        PassCase{"CullFaceEnable = TRUE; DepthMask = false; QeCullFace = front; QeDepthWriteEnable = true;",
                 {{1, 1}, {3, 0}, {1, 2}, {3, 1}}},
        PassCase{"BlendEnable = true;\nAlphaTestEnable\n=\nfalse\n;", {{4, 1}, {5, 0}}},
        PassCase{"VertexShader = NULL; PixelShader = NULL;", {}}));

// The depth states by every name the effects use: each comparison is its GL
// constant less GL_NEVER (0x200), and both spellings of the depth test and
// the depth write land on their own state.
TEST(EffectPass, DepthComparisonsAndSwitchesCompileToTheirOwnStates)
{
    // The ids come from the enum here, while the table above spells them as numbers (7 for the
    // comparison, 2 for the test, 3 for the write). Renumbering the enum would therefore pass this
    // test and fail that one.
    const struct {
        const char* body;
        States states;
    } cases[] = {
        {"DepthFunc = Never;", {{EffectMaterial::PassState_DepthFunc, 0x200 - 0x200}}},
        {"DepthFunc = Less;", {{EffectMaterial::PassState_DepthFunc, 0x201 - 0x200}}},
        {"DepthFunc = Equal;", {{EffectMaterial::PassState_DepthFunc, 0x202 - 0x200}}},
        {"DepthFunc = LEqual;", {{EffectMaterial::PassState_DepthFunc, 0x203 - 0x200}}},
        {"DepthFunc = Greater;", {{EffectMaterial::PassState_DepthFunc, 0x204 - 0x200}}},
        {"DepthFunc = NotEqual;", {{EffectMaterial::PassState_DepthFunc, 0x205 - 0x200}}},
        {"DepthFunc = GEqual;", {{EffectMaterial::PassState_DepthFunc, 0x206 - 0x200}}},
        {"DepthFunc = Always;", {{EffectMaterial::PassState_DepthFunc, 0x207 - 0x200}}},
        {"DepthTestEnable = true;", {{EffectMaterial::PassState_DepthTest, 1}}},
        {"QeDepthTestEnable = false;", {{EffectMaterial::PassState_DepthTest, 0}}},
        {"DepthMask = true;", {{EffectMaterial::PassState_DepthWrite, 1}}},
        {"QeDepthWriteEnable = false;", {{EffectMaterial::PassState_DepthWrite, 0}}},
    };
    for (const auto& c : cases) {
        // Names the case in any failure below, since all of them share the same source lines. A
        // failed ASSERT leaves the whole test, so the cases after it do not run.
        SCOPED_TRACE(c.body);
        // A fresh result for each case, so that states or messages of one cannot show up in the
        // next.
        Parsed parsed;
        parseText(std::string("technique T { pass P { ") + c.body + " } }", parsed);
        ASSERT_TRUE(parsed.ok) << messagesOf(parsed.messages);
        EXPECT_EQ(statesOf(parsed.techniques[0].passes[0].compiledStates), c.states);
    }
}

// The parentheses after an entry function are optional and are not part of its name: "mainVS()"
// and "mainPS ;" give mainVS and mainPS.
TEST(EffectPass, ShaderAssignmentsNameTheEntryAndProfile)
{
    Parsed parsed;
    parseText("technique A { pass P0 {\n"
              "  VertexShader = compile vs_2_0 mainVS();\n"
              "  PixelShader = compile ps_2_0 mainPS ;\n"
              "}\n"
              "pass P1 { VertexShader = compile vs_3_0 otherVS(); PixelShader = NULL; } }\n"
              "technique B { pass Q { PixelShader = compile ps_2_0 mainPS; } }",
              parsed);
    ASSERT_TRUE(parsed.ok) << messagesOf(parsed.messages);
    ASSERT_EQ(parsed.techniques.count, 2);
    const EffectMaterial::Technique& a = parsed.techniques[0];
    EXPECT_EQ(str(a.name), "A");
    ASSERT_EQ(a.passes.count, 2);
    EXPECT_EQ(str(a.passes[0].name), "P0");
    EXPECT_EQ(str(a.passes[0].vertexFunction), "mainVS");
    EXPECT_EQ(str(a.passes[0].vertexProfile), "vs_2_0");
    EXPECT_EQ(str(a.passes[0].fragmentFunction), "mainPS");
    EXPECT_EQ(str(a.passes[0].fragmentProfile), "ps_2_0");
    EXPECT_EQ(str(a.passes[1].vertexFunction), "otherVS");
    // An explicit NULL leaves the function and profile null, the same result as never assigning
    // the shader, which technique B checks for its vertex function.
    EXPECT_TRUE(a.passes[1].fragmentFunction.isNull());
    EXPECT_TRUE(a.passes[1].fragmentProfile.isNull());
    const EffectMaterial::Technique& b = parsed.techniques[1];
    EXPECT_EQ(str(b.passes[0].fragmentFunction), "mainPS");
    EXPECT_TRUE(b.passes[0].vertexFunction.isNull());
    // After parsing, all 16 entries of a technique's table hold that technique's own index: 0
    // throughout A and 1 throughout B.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(a.techniqueTable[i], 0);
        EXPECT_EQ(b.techniqueTable[i], 1);
    }
    EXPECT_EQ(a.flags, 0u);
}

// ---- samplers ------------------------------------------------------------------

struct SamplerCase {
    const char* declaration;
    const char* name;
    // Integer and enum values are stored as they are and floats as their bits, so a MipMapLodBias
    // of -0.5 is expected as bitsOf(-0.5f).
    States states;
};

void PrintTo(const SamplerCase& c, std::ostream* os) { *os << c.declaration; }

class EffectSamplers : public ::testing::TestWithParam<SamplerCase> {};

TEST_P(EffectSamplers, CompileToNamedStates)
{
    const SamplerCase& c = GetParam();
    Parsed parsed;
    // The technique is appended because a source without one fails with "no techniques found". An
    // empty pass is enough to satisfy the parser.
    parseText(std::string(c.declaration) + "\ntechnique T { pass P { } }", parsed);
    ASSERT_TRUE(parsed.ok) << messagesOf(parsed.messages);
    ASSERT_EQ(parsed.samplers.count, 1);
    EXPECT_EQ(str(parsed.samplers[0].name), c.name);
    EXPECT_EQ(statesOf(parsed.samplers[0].states), c.states);
}

// Texture assignments are parsed but produce no pair. Integers follow C notation, so 0x8 and 010
// both mean 8. When a sampler is declared twice the first declaration wins: s keeps Clamp (3), and
// the later Wrap (1) is neither merged nor added as a second sampler.
INSTANTIATE_TEST_SUITE_P(
    Cases, EffectSamplers,
    ::testing::Values(
        SamplerCase{"uniform sampler2D diffuseMap;", "diffuseMap", {}},
        SamplerCase{"samplerCUBE env ;", "env", {}},
        SamplerCase{"sampler2D s = sampler_state {\n  Texture = <t>;\n  AddressU = Wrap;\n  MinFilter = linear;\n"
                    "  MipMapLodBias = -0.5;\n  MaxAnisotropy = 0x8;\n};",
                    "s",
                    {{1, 1}, {5, 3}, {7, bitsOf(-0.5f)}, {9, 8}}},
        SamplerCase{"sampler3D v = sampler_state { texture = <t> ; AddressW = MirrorOnceBorder ; MaxMipLevel = 010; }",
                    "v",
                    {{3, 8}, {8, 8}}},
        SamplerCase{"sampler s = sampler_state { AddressU = Clamp; }; sampler s = sampler_state { AddressU = Wrap; };",
                    "s",
                    {{1, 3}}}));

// ---- diagnostics ---------------------------------------------------------------

struct DiagnosticCase {
    const char* text;
    const char* message;
};

void PrintTo(const DiagnosticCase& c, std::ostream* os) { *os << c.text; }

class EffectDiagnostics : public ::testing::TestWithParam<DiagnosticCase> {};

// Compares the whole message text, so a second diagnostic after the first fails the case just as a
// wrong line number does.
TEST_P(EffectDiagnostics, StopAtTheFirstErrorWithItsLine)
{
    const DiagnosticCase& c = GetParam();
    Parsed parsed;
    parseText(c.text, parsed);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(messagesOf(parsed.messages), c.message);
}

#define PASS(body) "technique T {\npass P {\n" body "\n} }"

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectDiagnostics,
    ::testing::Values(
        DiagnosticCase{"uniform sampler2D s;\nvoid main() { gl_FragColor = vec4(1.0); }\n",
                       "e.fx:3: no techniques found\n"},
        DiagnosticCase{"sampler2D", "e.fx:1: sampler name expected\n"},
        DiagnosticCase{"vec4 f( sampler2D t , vec2 uv )", "e.fx:1: '=' expected\n"},
        DiagnosticCase{"sampler2D s = state {", "e.fx:1: sampler_state expected\n"},
        DiagnosticCase{"sampler2D s = sampler_state (", "e.fx:1: '{' expected\n"},
        DiagnosticCase{"sampler2D s = sampler_state {\nAddressU = Nowhere; }", "e.fx:2: unknown value 'Nowhere'\n"},
        DiagnosticCase{"sampler2D s = sampler_state {\nBorderColor = 1; }", "e.fx:2: unknown state 'BorderColor'\n"},
        DiagnosticCase{"sampler2D s = sampler_state { MaxMipLevel = 1.5; }", "e.fx:1: <integer> expected\n"},
        DiagnosticCase{"sampler2D s = sampler_state { MaxMipLevel = 4294967296; }", "e.fx:1: <integer> expected\n"},
        DiagnosticCase{"sampler2D s = sampler_state { MipMapLodBias = x; }", "e.fx:1: <float> expected\n"},
        DiagnosticCase{"sampler2D s = sampler_state { Texture = <t>\n}", "e.fx:2: ';' expected\n"},
        DiagnosticCase{"sampler2D s = sampler_state { Texture =", "e.fx:1: texture expected\n"},
        DiagnosticCase{"sampler2D s = sampler_state { AddressU", "e.fx:1: '=' expected\n"},
        DiagnosticCase{"technique", "e.fx:1: technique name expected\n"},
        DiagnosticCase{"technique T < string a = \"\n\";", "e.fx:2: annotation parse error\n"},
        DiagnosticCase{"technique T\n{\n}", "e.fx:3: no passes found\n"},
        DiagnosticCase{"technique T { Pass P { } }", "e.fx:1: pass or '}' expected\n"},
        DiagnosticCase{"technique T { pass", "e.fx:1: pass name expected\n"},
        DiagnosticCase{PASS("QeBlend=add;"), "e.fx:4: '=' expected\n"},
        DiagnosticCase{PASS("QeBlend = multiply;"), "e.fx:3: unknown value 'multiply'\n"},
        DiagnosticCase{PASS("QeBlend = add"), "e.fx:4: ';' expected\n"},
        DiagnosticCase{PASS("BlendFunc = int2(SrcAlpha , One);"), "e.fx:3: invalid BlendFunc 'SrcAlpha '\n\n"},
        DiagnosticCase{PASS("BlendFunc = float2(One, Zero);"), "e.fx:3: 'int2' expected\n"},
        DiagnosticCase{PASS("BlendFunc = int2 One, Zero);"), "e.fx:3: '(' expected\n"},
        DiagnosticCase{PASS("BlendFunc = int2(One Zero);"), "e.fx:3: ',' expected\n"},
        DiagnosticCase{PASS("BlendFunc = int2(One, Zero;"), "e.fx:3: ')' expected\n"},
        DiagnosticCase{PASS("DepthFunc = Sometimes;"), "e.fx:3: invalid DepthFunc 'Sometimes'\n\n"},
        DiagnosticCase{"technique T { pass P { DepthFunc =", "e.fx:1: DepthFunc expected\n\n"},
        DiagnosticCase{PASS("alphaFunc = float2(Maybe, 0.5);"), "e.fx:3: invalid alphaFunc 'Maybe'\n\n"},
        DiagnosticCase{PASS("AlphaFunc = float2(Less, half);"), "e.fx:3: float expected instead of 'half'\n\n"},
        DiagnosticCase{PASS("VertexShader = vs();"), "e.fx:3: 'compile' or 'NULL' expected\n"},
        DiagnosticCase{"technique T { pass P { VertexShader = compile", "e.fx:1: <profile> expected\n"},
        DiagnosticCase{"technique T { pass P { VertexShader = compile vs_2_0", "e.fx:1: <functionname> expected\n"},
        DiagnosticCase{PASS("CullMode = CCW;"), "e.fx:3: unknown state 'CullMode'\n"},
        DiagnosticCase{"technique T { pass P { QeAlphaRef = ; } }", "e.fx:1: <float> expected\n"},
        DiagnosticCase{"x\n#line 7 \"b.fx\"\ntechnique", "b.fx:7: technique name expected\n"},
        DiagnosticCase{"#line 7\n\ntechnique", ":8: technique name expected\n"},
        DiagnosticCase{"#line x.fx\n", "e.fx:1: number expected\n"},
        DiagnosticCase{"#line -2147483649\n", "e.fx:1: line number out of range\n"}));

// The underscore before sampler2D makes it part of a longer word. With a blank or bracket there it
// would count as a declaration and fail with "'=' expected" at the comma, as the "vec4 f(
// sampler2D t" case above does.
TEST(EffectParser, SamplerKeywordInsideAWordIsSkipped)
{
    Parsed parsed;
    parseText("vec4 f(mediump_sampler2D t, vec2 uv) { return texture2D(t, uv); }\n"
              "technique T { pass P { } }",
              parsed);
    EXPECT_TRUE(parsed.ok) << messagesOf(parsed.messages);
    EXPECT_EQ(parsed.samplers.count, 0);
}

// ---- the cached compile --------------------------------------------------------

class EffectCompile : public ::testing::Test {
protected:
    // The compiler is a global whose cache outlives a single test. The tests below check exact
    // cache sizes, so each one has to start from an empty cache.
    void SetUp() override { effectMaterialCompiler.destroy(); }
    void TearDown() override { effectMaterialCompiler.destroy(); }
};

TEST_F(EffectCompile, ResolvesThePlatformNamesAndKeepsLines)
{
    const std::string source = fixture("platforms.fx");
    ConstString code;
    StaticArrayBase<EffectMaterial::Sampler> samplers;
    StaticArrayBase<EffectMaterial::Technique> techniques;
    effectMaterialCompiler.parse(view(source), "platforms.fx", code, samplers, techniques);

    const std::string text = str(code);
    for (const char* kept : {"not_d3d11();", "opengl_es();", "glsl_cg();", "kept_if();", "kept_elif();"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    // The line feed in "\nd3d11();" is needed because the kept "not_d3d11();" contains the rest of
    // the string. The search is case-sensitive, so "ps3" does not hit the QE_PS3 in the #if line
    // that stays.
    for (const char* dropped : {"xbox360", "wiiu", "\nd3d11();", "ps3", "psp2", "ctr_only", "#ifdef", "#ifndef"})
        EXPECT_EQ(text.find(dropped), std::string::npos) << dropped;
    // Only #ifdef and #ifndef on the platform names are resolved here; an #if with an expression
    // stays in the code word for word, together with its branches.
    EXPECT_NE(text.find("#if defined(QE_PS3) || defined(QE_PSP2)\n"), std::string::npos);
    // Line for line: the code is the source up to the technique line.
    EXPECT_EQ(countLineFeeds(text), countLineFeeds(source) - 1);
    // Dropped lines leave their line feeds behind. Eight in a row must stand directly before the
    // first not_d3d11, and adding 8 moves from the start of that run to the name itself.
    EXPECT_EQ(text.find("not_d3d11"), text.find("\n\n\n\n\n\n\n\nnot_d3d11") + 8);

    ASSERT_EQ(samplers.count, 1);
    EXPECT_EQ(str(samplers[0].name), "unusedMap");
    ASSERT_EQ(techniques.count, 1);
    EXPECT_EQ(str(techniques[0].passes[0].vertexFunction), "vs");
}

TEST_F(EffectCompile, CompilesASourceOnce)
{
    const std::string source = fixture("basic.fx");
    ConstString code1;
    ConstString code2;
    StaticArrayBase<EffectMaterial::Sampler> samplers1;
    StaticArrayBase<EffectMaterial::Sampler> samplers2;
    StaticArrayBase<EffectMaterial::Technique> techniques1;
    StaticArrayBase<EffectMaterial::Technique> techniques2;
    effectMaterialCompiler.parse(view(source), "basic.fx", code1, samplers1, techniques1);
    // Passes a temporary copy under another file name, so neither the address of the text nor its
    // name can be what finds the cached result. Only the contents are the same.
    effectMaterialCompiler.parse(view(std::string(source)), "other.fx", code2, samplers2, techniques2);
    EXPECT_EQ(effectMaterialCompiler.cacheSize(), 1);
    // Compares addresses, not contents: a second compile would give equal text and states but in
    // other storage.
    EXPECT_EQ(code1.data(), code2.data());
    EXPECT_EQ(samplers1.items, samplers2.items);
    EXPECT_EQ(techniques1.items, techniques2.items);

    // One changed byte anywhere is another source.
    std::string changed = source;
    // Flips a single bit, which turns a letter into its other case, such as 'a' (0x61) into 'A'
    // (0x41). The length stays the same, so size alone cannot tell the two sources apart. The
    // result must still compile, because a failed compile ends in a fatal error.
    changed[changed.size() / 2] ^= 0x20;
    changed.back() = ' ';
    ConstString code3;
    // Reuses samplers2 and techniques2, which from here on refer to the changed source. The checks
    // further down therefore read only the results numbered 1.
    effectMaterialCompiler.parse(view(changed), "basic.fx", code3, samplers2, techniques2);
    EXPECT_EQ(effectMaterialCompiler.cacheSize(), 2);
    EXPECT_NE(samplers1.items, samplers2.items);

    const std::string text = str(code1);
    EXPECT_TRUE(text.ends_with("gl_FragColor = c * o_color;\n}\n// QEEND\n\n")) << text;
    EXPECT_EQ(text.find("technique"), std::string::npos);
    EXPECT_NE(text.find("#define color4_t lowp vec4\n"), std::string::npos);
    EXPECT_EQ(text.find("#error"), std::string::npos);
    ASSERT_EQ(samplers1.count, 2);
    EXPECT_EQ(str(samplers1[0].name), "diffuseMap");  // the GLSL uniform came first
    EXPECT_TRUE(samplers1[0].states.isEmpty());
    EXPECT_EQ(str(samplers1[1].name), "detailMap");
    EXPECT_EQ(statesOf(samplers1[1].states), (States{{1, 1}, {2, 3}, {5, 3}, {4, 3}, {6, 2}}));
    ASSERT_EQ(techniques1.count, 2);
    EXPECT_EQ(str(techniques1[0].name), "Blended");
    // By the pass tables above: blending on with SrcAlpha and OneMinusSrcAlpha, depth writes off,
    // and a depth comparison of LEqual (0x203 - 0x200 = 3). The second technique has culling on
    // and an alpha test of Greater against 0.25.
    EXPECT_EQ(statesOf(techniques1[0].passes[0].compiledStates), (States{{4, 1}, {6, 0x03020303}, {3, 0}, {7, 3}}));
    EXPECT_EQ(statesOf(techniques1[1].passes[0].compiledStates), (States{{1, 1}, {8, 0x3E800004}}));
}

// The cut is a plain byte search that does not respect comments or word ends. Here it falls inside
// "techniques", after 16 bytes of the first line and 7 of the comment. Shader code above the first
// technique must therefore not contain that word, even in a comment.
TEST_F(EffectCompile, CutsTheShaderCodeAtTheFirstTechniqueBytes)
{
    const std::string source = "uniform vec4 a;\n// the techniques follow\ntechnique T { pass P { } }\n";
    ConstString code;
    StaticArrayBase<EffectMaterial::Sampler> samplers;
    StaticArrayBase<EffectMaterial::Technique> techniques;
    effectMaterialCompiler.parse(view(source), "", code, samplers, techniques);
    EXPECT_EQ(str(code), "uniform vec4 a;\n// the ");
}

TEST_F(EffectCompile, ThreadsCompilingAtOnceShareOneNodePerSource)
{
    const std::string sources[2] = {fixture("basic.fx"), fixture("platforms.fx")};
    // One row per thread and one column per source. Each thread writes only its own row, so the
    // array needs no lock.
    const void* seen[4][2] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and must live until they are joined.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (int k = 0; k < 2; ++k) {
                    ConstString code;
                    StaticArrayBase<EffectMaterial::Sampler> samplers;
                    StaticArrayBase<EffectMaterial::Technique> techniques;
                    // Odd threads begin with the other source: for t = 1, k = 0 picks source 1 and
                    // k = 1 picks source 0. Both sources are thus requested by several threads
                    // from the first round on.
                    effectMaterialCompiler.parse(view(sources[(k + t) % 2]), "", code, samplers, techniques);
                    // Each round overwrites the last, so the comparison below sees the address
                    // from the final round.
                    seen[t][(k + t) % 2] = techniques.items;
                }
            }
        });
    }
    // The rows may be read only after the joins, which make the threads' writes visible here.
    for (std::thread& thread : threads)
        thread.join();
    // 4 threads, 20 rounds and 2 sources make 160 calls, which must leave just one node per
    // source.
    EXPECT_EQ(effectMaterialCompiler.cacheSize(), 2);
    for (int t = 1; t < 4; ++t) {
        EXPECT_EQ(seen[t][0], seen[0][0]);
        EXPECT_EQ(seen[t][1], seen[0][1]);
    }
}

// Gathers log entries into one string, each closed with a line feed, so a test can compare
// everything logged at once. The text is appended by its length and need not end in a zero byte.
struct LogCollector : LogOutput {
    std::string lines;
    void output(const LogEntry& entry) override
    {
        lines.append(entry.text.data(), static_cast<size_t>(entry.text.length()));
        lines += '\n';
    }
};

TEST_F(EffectCompile, AFailedCompileLogsItsDiagnosticsThenStops)
{
    // Comes before the collector is installed, so anything this call sends out does not reach it.
    Log::update();
    LogCollector collector;
    LogOutput* const previous = log_effect.output(0);
    log_effect.setOutput(0, &collector);
    struct Cases {
        const char* source;
        const char* logged;
    };
    // The first two sources fail in preprocessing: an #ifdef left open, and an #elif on a
    // conditional that is already being resolved. The third passes that step and fails in the
    // parser, whose message takes the same route to the log.
    for (const Cases& c : {Cases{"#ifdef QE_GLSL\nx\n", "bad.fx:2: error\n"},
                           Cases{"#ifdef QE_GLSL\n#elif A\n#endif\n", "bad.fx:1: #elif in a resolved conditional\n"},
                           Cases{"x\n\ntechnique T { pass P { QeBlend = odd; } }",
                                 "bad.fx:3: unknown value 'odd'\n"}}) {
        // The collector is shared by the cases, so without this each comparison would also see the
        // lines of the earlier ones.
        collector.lines.clear();
        ConstString code;
        StaticArrayBase<EffectMaterial::Sampler> samplers;
        StaticArrayBase<EffectMaterial::Technique> techniques;
        EXPECT_FATAL(effectMaterialCompiler.parse(c.source, "bad.fx", code, samplers, techniques));
        EXPECT_EQ(collector.lines, c.logged);
    }
    // The collector is a local object, so the earlier output has to be back in place before the
    // test returns, or the log would keep a dangling pointer.
    log_effect.setOutput(0, previous);
    // A failed compile leaves no node behind, so a broken source cannot later be served from the
    // cache.
    EXPECT_EQ(effectMaterialCompiler.cacheSize(), 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
