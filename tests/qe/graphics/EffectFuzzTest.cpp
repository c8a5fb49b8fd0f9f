// Damaged and hostile effect sources: fixed-seed mutations of the fixtures
// through the preprocessor tree, the effect parser and the section filter.
// The sanitizers turn any read or write outside a buffer into a failure;
// the checks here ask that every failure is a message and that line counts
// hold where the design promises them.
#include "qe/CppTree.h"
#include "qe/EffectMaterial.h"
#include "qe/EffectMaterialCompiler.h"

#include "EffectFixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Qe;
using EffectTest::countLineFeeds;
using EffectTest::fixture;
using EffectTest::str;
using EffectTest::view;

namespace {

// Pieces that steer the mutations into the interesting states: directives,
// comment and string delimiters, declarations and the filter's markers.
const char* const kTokens[] = {
    "#ifdef QE_GLSL\n", "#ifndef QE_D3D11\n", "#if A\n", "#else\n", "#elif B\n", "#endif\n", "#endif",
    "#define X 1\n", "#line 7 \"b.fx\"\n", "#line 2147483647\n", "#line\n", "#ifdef", "/*", "*/", "\"", "//",
    "\r", "\n", "technique T {", "pass P {", "}", "{", "=", ";", " = ", "sampler2D s", "sampler_state",
    "int2(", "float2(", ")", ",", "<", ">", "QeBlend = add;", "BlendFunc", "VertexShader = compile vs f();",
    "// QEBEGIN mainVS\n", "// QEEND\n", " = color4_t(", "lowp ", "NULL", "0x", "-",
};

std::string mutate(std::string text, std::mt19937& rng)
{
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        switch (rng() % 7) {
        case 0:
            if (!text.empty())
                text[rng() % text.size()] ^= static_cast<char>(1u << (rng() % 8));
            break;
        case 1:
            if (!text.empty())
                text[rng() % text.size()] = static_cast<char>(rng());
            break;
        case 2:
        case 3: text.insert(at, kTokens[rng() % (sizeof(kTokens) / sizeof(kTokens[0]))]); break;
        case 4: text.erase(at, rng() % 64); break;
        case 5: {
            const size_t from = text.empty() ? 0 : rng() % text.size();
            const std::string piece = text.substr(from, rng() % 200);
            text.insert(at, piece);
            break;
        }
        default: text.resize(at); break;
        }
    }
    return text;
}

// Lines of the code that the filter keeps (all but "#line" lines).
size_t keptLines(const std::string& code)
{
    size_t n = 0;
    size_t start = 0;
    while (start < code.size()) {
        size_t end = code.find('\n', start);
        const size_t next = end == std::string::npos ? code.size() : end + 1;
        if (code.compare(start, 5, "#line") != 0)
            ++n;
        start = next;
    }
    return n;
}

void checkFilter(const std::string& code)
{
    for (const char* function : {"mainVS", "mainPS", ""}) {
        String out;
        EffectMaterial::getFilteredShaderCode(view(code), function, function[0] == 0, out);
        ASSERT_EQ(countLineFeeds(str(out)), keptLines(code)) << code;
    }
}

void run(const std::string& source)
{
    TextFileMessages messages("x.fx");
    String filteredText;
    if (!EffectMaterialCompiler::preprocess(view(source), messages, filteredText)) {
        ASSERT_FALSE(messages.isEmpty()) << source;
        checkFilter(source);
        return;
    }
    const std::string filtered = str(filteredText);
    // Resolving never loses a line: diagnostics keep pointing at the source.
    ASSERT_GE(countLineFeeds(filtered), countLineFeeds(source)) << source;

    DynamicArray<EffectMaterial::Sampler> samplers;
    DynamicArray<EffectMaterial::Technique> techniques;
    TextFileMessages parseMessages("x.fx");
    if (!EffectMaterialCompiler::parse(EffectMaterialCompiler::ParseMode_OpenGlEs, view(filtered), samplers,
                                       techniques, parseMessages))
        ASSERT_FALSE(parseMessages.isEmpty()) << filtered;
    else
        for (const EffectMaterial::Technique& t : techniques)
            ASSERT_GT(t.passes.count, 0);
    checkFilter(filtered);
}

TEST(EffectFuzz, MutatedSourcesFailWithMessagesOnly)
{
    std::vector<std::string> seeds = {
        fixture("basic.fx"),
        fixture("platforms.fx"),
        "#ifdef QE_GLSL\n/* a\n#else */\n\"s // t\"\n#elif\n#endif\n",
        "sampler2D s = sampler_state { AddressU = Wrap; MipMapLodBias = 0.5; };\n"
        "technique T < a > { pass P { AlphaFunc = float2(Less, 0.5); BlendFunc = int2(One, Zero); } }\n",
    };
    std::mt19937 rng(20261217);
    for (int round = 0; round < 8000; ++round) {
        std::string input = seeds[rng() % seeds.size()];
        const int generations = 1 + static_cast<int>(rng() % 3);
        for (int g = 0; g < generations; ++g)
            input = mutate(input, rng);
        ASSERT_NO_FATAL_FAILURE(run(input)) << "round " << round;
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
