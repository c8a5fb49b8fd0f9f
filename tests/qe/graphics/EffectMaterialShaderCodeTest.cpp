// Cutting one shader out of a material's shader code: sections, removed
// #line lines, line numbers kept, constructor spellings rewritten.
#include "qe/EffectMaterial.h"

#include "EffectFixtures.h"
#include "qe/EffectMaterialCompiler.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Qe;
using EffectTest::countLineFeeds;
using EffectTest::fixture;
using EffectTest::str;
using EffectTest::view;

namespace {

std::string filtered(const std::string& code, const char* function, bool sectionOnly = false)
{
    // The old text must be gone from the result, which shows that the call replaces the string and
    // does not append to it.
    String out("previous contents");
    EffectMaterial::getFilteredShaderCode(view(code), function, sectionOnly, out);
    return str(out);
}

// The second section varies the markers: two spaces before the name, a blank and a carriage return
// after it, and extra words after QEEND. The last line has no line feed.
const std::string kTwoSections = "shared1\n"
                                 "// QEBEGIN mainVS\n"
                                 "vs1\n"
                                 "// QEEND\n"
                                 "#line 5\n"
                                 "// QEBEGIN  mainPS \r\n"
                                 "ps1\r\n"
                                 "// QEEND trailing words\n"
                                 "shared2";

// With sectionOnly the shared lines are blanked as well, except when the function name is empty,
// which leaves just the shared lines.
struct SectionCase {
    const char* function;
    bool sectionOnly;
    const char* expected;
};

class ShaderSections : public ::testing::TestWithParam<SectionCase> {};

TEST_P(ShaderSections, PassTheSharedLinesAndTheOwnSection)
{
    const SectionCase& c = GetParam();
    const std::string out = filtered(kTwoSections, c.function, c.sectionOnly);
    EXPECT_EQ(out, c.expected);
    // One line less than the code: the #line line; the last line gets its line feed.
    EXPECT_EQ(countLineFeeds(out), countLineFeeds(kTwoSections) + 1 - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShaderSections,
    ::testing::Values(SectionCase{"mainVS", false, "shared1\n\nvs1\n\n\n\n\nshared2\n"},
                      SectionCase{"mainPS", false, "shared1\n\n\n\n\nps1\n\nshared2\n"},
                      SectionCase{"", true, "shared1\n\n\n\n\n\n\nshared2\n"},
                      SectionCase{"mainVS", true, "\n\nvs1\n\n\n\n\n\n"},
                      SectionCase{"other", false, "shared1\n\n\n\n\n\n\nshared2\n"}));

struct RewriteCase {
    const char* line;
    const char* rewritten;
};

class ShaderRewrites : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(ShaderRewrites, UseThePlainConstructors)
{
    const RewriteCase& c = GetParam();
    // The line lies outside any section, so an empty function name lets it through, and it gains a
    // line feed at its end.
    EXPECT_EQ(filtered(c.line, ""), std::string(c.rewritten) + "\n");
}

// The exact spelling around the assignment matters. "c=color4_t(" without blanks stays as it is,
// while "c = color4_t(" in an indented line becomes vec4. " c = color3_t(1, 0, 0);" loses the
// blank before the equals sign, yet the nested color3_t case keeps it. The lowp qualifier
// disappears in front of the types, on both sides of an assignment.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShaderRewrites,
    ::testing::Values(
        RewriteCase{"c=color4_t(tex2D(s, t));", "c=color4_t(tex2D(s, t));"},
        RewriteCase{"c = a; c = b;", "c = a; c = b;"},
        RewriteCase{"    c = color4_t(tex2D(s, t));", "    c = vec4(tex2D(s, t));"},
        RewriteCase{" a = color4_t(tex2D(s, t)); b = color4_t(tex2D(s, u));",
                    " a = vec4(tex2D(s, t)); b = vec4(tex2D(s, u));"},
        RewriteCase{" c = color3_t(1, 0, 0);", " c= vec3(1, 0, 0);"},
        RewriteCase{"gl_Position = mul(pos4_t(pos, 1.0), m);", "gl_Position = mul(vec4(pos, 1.0), m);"},
        RewriteCase{"p = pos4_t(pos, 1.0);", "p = vec4(pos, 1.0);"},
        RewriteCase{"lowp ivec4 vm_indices = lowp ivec4(jointIndices);", "ivec4 vm_indices = ivec4(jointIndices);"},
        RewriteCase{"  vertexMatrix[3] = lowp vec4(0, 0, 0, 1);", "  vertexMatrix[3] = vec4(0, 0, 0, 1);"},
        RewriteCase{" c = color4_t(color3_t(1.0, 1.0, 1.0), a);", " c = vec4(vec3(1.0, 1.0, 1.0), a);"},
        RewriteCase{" c = color3_t(color3_t(1.0) * k) + d*color4_t(diffuse);",
                    " c = vec3(vec3(1.0) * k) + d*vec4(diffuse);"},
        RewriteCase{" uv = tex2_t(0.5, 0.5) + tex2_t(0.5, 0.25);", " uv = vec2(0.5, 0.5) + vec2(0.5, 0.25);"},
        RewriteCase{" c.rgb += color3_t((lightSpecularColor*s));", " c.rgb += vec3((lightSpecularColor*s));"},
        RewriteCase{"\tx = tex_t(sin(a)) + tex_t(cos(a));", "\tx = float(sin(a)) + float(cos(a));"}));

TEST(ShaderCode, LongLinesPassWhole)
{
    // The text to rewrite starts after 20000 characters, so splitting the line at some fixed
    // length would add a line feed or miss the constructor. The second copy comes after the
    // section and has no line feed of its own.
    std::string longLine(20000, 'x');
    std::string code = "// QEBEGIN f\n" + longLine + " = color4_t(tex2D(s, t));\n// QEEND\n" + longLine;
    const std::string out = filtered(code, "f");
    EXPECT_EQ(out, "\n" + longLine + " = vec4(tex2D(s, t));\n\n" + longLine + "\n");
}

TEST(ShaderCode, EveryLineEndsInALineFeed)
{
    // Empty code has no line and so gets no line feed, while "a" and "a\n" give the same result.
    EXPECT_EQ(filtered("", ""), "");
    EXPECT_EQ(filtered("a", ""), "a\n");
    EXPECT_EQ(filtered("a\n", ""), "a\n");
    EXPECT_EQ(filtered("\n\n", ""), "\n\n");
    // Removed #line lines leave nothing behind, not even when the last one lacks a line feed.
    EXPECT_EQ(filtered("#line 3\n#line 4", ""), "");
    EXPECT_EQ(filtered("// QEBEGIN", "f"), "// QEBEGIN\n");  // too short to open a section
}

// The road the material's upload takes: compile, then cut each shader.
TEST(ShaderCode, CutsTheFixtureShadersLineForLine)
{
    const std::string source = fixture("basic.fx");
    EffectMaterialCompiler::ParserNode node;
    TextFileMessages messages;
    // The rest reads node.shaderCode, so a failed compile must stop the test here, with the
    // compiler's messages.
    ASSERT_TRUE(EffectMaterialCompiler::compile(view(source), "basic.fx", node, messages)) << str(messages.text);
    const std::string code = str(node.shaderCode);
    const std::string vs = filtered(code, "mainVS");
    const std::string ps = filtered(code, "mainPS");
    // Equal counts need compiled code that ends in a line feed and holds no #line lines: each
    // #line would take one off, and a missing final line feed would add one.
    EXPECT_EQ(countLineFeeds(vs), countLineFeeds(code));
    EXPECT_EQ(countLineFeeds(ps), countLineFeeds(code));
    EXPECT_NE(vs.find("gl_Position = mul(vec4(pos, 1.0), worldViewProj);"), std::string::npos);
    EXPECT_EQ(vs.find("gl_FragColor"), std::string::npos);
    // Only the constructor is rewritten; the declared type color4_t in front of c stays.
    EXPECT_NE(ps.find("color4_t c = vec4(tex2D(diffuseMap, v_tex));"), std::string::npos);
    EXPECT_EQ(ps.find("attribute"), std::string::npos);
    EXPECT_NE(ps.find("uniform sampler2D diffuseMap;"), std::string::npos);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
