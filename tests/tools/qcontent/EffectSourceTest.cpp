// The effect sources under data/shaders: each compiles through the engine's
// effect compiler without a message, every pass's programs compile and link
// on llvmpipe, and the parameter list in each header names exactly the
// uniforms the code declares (apart from the matrices the renderer feeds),
// so an author reading the header sets what the shader reads.
#include "../../qe/graphics/GlTestSupport.h"

#include "qe/EffectMaterialCompiler.h"
#include "qe/GlslManager.h"
#include "qe/String.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Names of the .fx files without folder or suffix. Both tests walk this list, so a new effect is
// covered only once it is added here.
char const* const kEffects[] = {"lit_textured", "lit_textured_occluded", "lit_color", "unlit_textured", "lamp",
                                "plastic",      "plastic_textured", "chrome", "dotmatrix", "gui_text", "icon"};

// A file that cannot be opened comes back as an empty string, not as an error, so callers have to
// check for that. Without QE_TEST_DATA the path is relative to the working directory.
std::string readEffect(std::string const& name)
{
    char const* root = std::getenv("QE_TEST_DATA");
    std::ifstream in(std::string(root ? root : "data") + "/shaders/" + name + ".fx", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The header's "//   name   kind" lines.
std::map<std::string, int> headerParameters(std::string const& source)
{
    std::map<std::string, int> out;
    // Wants exactly three spaces after the slashes and a blank after the number: "//   tint   2
    // a colour" gives tint = 2, while a line that ends right at the number is passed over.
    std::regex const line(R"(^//   ([A-Za-z]\w*)\s+(\d+)\s)");
    std::istringstream in(source);
    // Reading stops at the first line that does not begin with "//", an empty one included, so
    // comments further down the source are never taken for parameters.
    for (std::string text; std::getline(in, text) && text.rfind("//", 0) == 0;) {
        std::smatch m;
        if (std::regex_search(text, m, line))
            out[m[1]] = std::stoi(m[2]);
    }
    return out;
}

// The kind of parameter a uniform of this GLSL type takes.
std::set<int> kindsFor(std::string const& type)
{
    if (type == "sampler2D")
        return {8};
    if (type == "vec4")
        return {2};
    // Several kinds share this type, so the check can tell only that the header's number is one of
    // them, not that it is the right one.
    if (type == "vec3")
        return {9, 10, 11, 12, 14};
    if (type == "vec2")
        return {13};
    if (type == "float")
        return {1};
    // No kind fits another type, so a uniform such as a mat4 that is not in the fed list fails the
    // test even when the header names it.
    return {};
}

TEST(EffectSources, CompileWithoutAMessageAndHeadersNameWhatTheCodeReads)
{
    // These are passed over before they are recorded as declared, so a header that lists one of
    // them fails the reverse check at the end of the loop.
    std::set<std::string> const fed = {"world", "worldViewProjection", "worldCameraPosition"};
    // Group 1 is the type and group 2 the name, with a precision word skipped: "uniform lowp vec4
    // tint;" gives vec4 and tint. Arrays and several names in one declaration do not match. The
    // search covers the whole source, comments included.
    std::regex const uniform(R"(uniform\s+(?:(?:lowp|mediump|highp)\s+)?(\w+)\s+(\w+)\s*;)");
    for (char const* name : kEffects) {
        SCOPED_TRACE(name);
        std::string const source = readEffect(name);
        ASSERT_FALSE(source.empty());
        Qe::EffectMaterialCompiler::ParserNode node;
        Qe::TextFileMessages messages{Qe::PureString(name)};
        EXPECT_TRUE(Qe::EffectMaterialCompiler::compile(Qe::ConstString(source.data(), static_cast<s32>(source.size())),
                                                        Qe::ConstString(name), node, messages));
        // A compile that succeeds but leaves a message behind fails here too.
        EXPECT_EQ(messages.text.length(), 0) << std::string(messages.text.data(), messages.text.length());
        EXPECT_GE(node.techniques.count, 1);
        messages.destroy();

        std::map<std::string, int> const header = headerParameters(source);
        std::set<std::string> declared;
        for (std::sregex_iterator it(source.begin(), source.end(), uniform), end; it != end; ++it) {
            std::string const type = (*it)[1], uniformName = (*it)[2];
            if (fed.count(uniformName))
                continue;
            declared.insert(uniformName);
            auto const found = header.find(uniformName);
            if (found == header.end())
                ADD_FAILURE() << "the header does not name " << uniformName;
            else
                EXPECT_TRUE(kindsFor(type).count(found->second)) << uniformName << " (" << type << ") of kind "
                                                                 << found->second;
        }
        // The loop above finds uniforms the header leaves out; this one finds header lines whose
        // uniform is gone from the code.
        for (auto const& [parameter, kind] : header)
            EXPECT_TRUE(declared.count(parameter)) << "the header names " << parameter << ", the code does not";
    }
}

TEST(EffectSources, EveryPassLinksOnLlvmpipe)
{
    QeTest::HeadlessContext headless(16, 16);
    ASSERT_NE(headless.context, nullptr);
    Qe::GraphicsContext& context = *headless.context;
    // The shader calls below act on the current context, so this has to come before the first of
    // them.
    context.makeCurrent();
    Qe::GlslManager& glsl = *context.glslManager;
    for (char const* name : kEffects) {
        SCOPED_TRACE(name);
        std::string const source = readEffect(name);
        Qe::EffectMaterialCompiler::ParserNode node;
        Qe::TextFileMessages messages{Qe::PureString(name)};
        // Asserted rather than expected, because the passes walked below come out of the node this
        // call fills.
        ASSERT_TRUE(Qe::EffectMaterialCompiler::compile(Qe::ConstString(source.data(), static_cast<s32>(source.size())),
                                                        Qe::ConstString(name), node, messages));
        messages.destroy();
        for (Qe::EffectMaterial::Technique const& technique : node.techniques)
            for (Qe::EffectMaterial::Pass const& pass : technique.passes) {
                Qe::String vertex, fragment;
                // The passes of an effect share one source text; it is filtered once for each
                // entry function, so the vertex and fragment shaders are built from separate
                // strings.
                Qe::EffectMaterial::getFilteredShaderCode(node.shaderCode, pass.vertexFunction, false, vertex);
                Qe::EffectMaterial::getFilteredShaderCode(node.shaderCode, pass.fragmentFunction, false, fragment);
                // A compile or link failure is a fatal stop, which the test
                // program turns into an exception.
                EXPECT_NO_THROW({
                    int const vs = glsl.createVertexShader(Qe::ConstString(vertex));
                    int const fs = glsl.createFragmentShader(Qe::ConstString(fragment));
                    EXPECT_NE(glsl.createProgram(vs, fs), 0);
                });
            }
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
