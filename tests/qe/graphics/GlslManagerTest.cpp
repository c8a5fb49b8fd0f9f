// The GLSL cache of a context on the recording GL table: sharing by key,
// use counts, the clean-up's order, failures to build and the fatal paths.
#include "GlTestSupport.h"
#include "qe/Checksum.h"
#include "qe/GlslManager.h"
#include "qe/MaterialManager.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QeTest::RecordingContext;

// Gathers the text of each log entry, one per line, so a test can compare the whole output with a
// single string.
struct LogCollector : Qe::LogOutput {
    std::string lines;
    void output(const Qe::LogEntry& entry) override
    {
        lines.append(entry.text.data(), static_cast<size_t>(entry.text.length()));
        lines += '\n';
    }
};

// Gives each test a fresh recording context and a short name for its shader cache. The reference
// is bound through `r`, so `r` has to be declared first.
class GlslManagerTest : public testing::Test {
protected:
    RecordingContext r;
    Qe::GlslManager& glsl = *r.context->glslManager;

    // The GL names in list order, which matters because cleanup() rearranges the entries.
    std::vector<u32> names(const Qe::DynamicArray<Qe::GlslManager::ShaderEntry>& list)
    {
        std::vector<u32> out;
        for (const auto& e : list)
            out.push_back(e.shader);
        return out;
    }
};

TEST_F(GlslManagerTest, OneTextIsCompiledOnceAndDeletedAfterItsLastUse)
{
    const Qe::ConstString text("void main() { gl_Position = vec4(0.0); }\n");
    const int a = glsl.createVertexShader(text);
    const int b = glsl.createVertexShader(text);
    EXPECT_EQ(a, b);
    EXPECT_EQ(r.recorder.countOf("glCompileShader"), 1);
    ASSERT_EQ(glsl.vertexShaders.count, 1);
    // The second request found the first entry and only raised its count.
    EXPECT_EQ(glsl.vertexShaders[0].uses, 2);
    const Qe::GlCall* source = r.recorder.findLast("glShaderSource");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ((*source)[1], 1);
    EXPECT_EQ((*source)[3], text.length()) << "the explicit length";

    // The same text as a fragment shader is another object.
    const int f = glsl.createFragmentShader(text);
    EXPECT_NE(f, a);
    EXPECT_EQ(r.recorder.findLast("glCreateShader")->arguments[0], GL_FRAGMENT_SHADER);

    // Takes back one of the two uses; cleanup() deletes an entry only when its count has reached
    // 0.
    glsl.deleteVertexShader(a);
    glsl.cleanup();
    EXPECT_EQ(glsl.vertexShaders.count, 1) << "one use left";
    EXPECT_EQ(r.recorder.countOf("glDeleteShader"), 0);
    glsl.deleteVertexShader(a);
    EXPECT_EQ(r.recorder.countOf("glDeleteShader"), 0) << "deleting only counts down";
    glsl.cleanup();
    EXPECT_EQ(glsl.vertexShaders.count, 0);
    ASSERT_EQ(r.recorder.countOf("glDeleteShader"), 1);
    EXPECT_EQ(r.recorder.findLast("glDeleteShader")->arguments[0], a);
    // The fragment shader with the same text has its own entry and use count, so it survives.
    EXPECT_EQ(glsl.fragmentShaders.count, 1);
}

// Every text gets the same Jenkins words: only the CRC-32 tells them apart.
Qe::ShaderKey collidingKey(Qe::ConstString text)
{
    return Qe::ShaderKey{{1, 2, 3, Qe::crc32(text.data(), text.length())}};
}

TEST_F(GlslManagerTest, KeysWithCollidingJenkinsWordsButOtherCrcCompileApart)
{
    // Replaced before the first shader is made, so all the entries in this cache are keyed by the
    // same function.
    glsl.keyOf = &collidingKey;
    const int a = glsl.createVertexShader("attribute vec4 a; void main() { gl_Position = a; }");
    const int b = glsl.createVertexShader("attribute vec4 b; void main() { gl_Position = b; }");
    // The same text as b gives the same CRC and shares b's entry, which is why three requests make
    // two compiles.
    const int again = glsl.createVertexShader("attribute vec4 b; void main() { gl_Position = b; }");
    EXPECT_NE(a, b);
    EXPECT_EQ(again, b);
    EXPECT_EQ(r.recorder.countOf("glCompileShader"), 2);
}

TEST_F(GlslManagerTest, TheKeyIsTheJenkinsWordsWithTheLengthAndTheCrc)
{
    // Lengths around the 12-byte groups the key takes a word at a time.
    std::string text;
    // The literal has 39 plain characters, two bytes above 0x7F and its closing zero, 42 in all,
    // so the modulus takes in the zero too. Lengths 60 and 61 therefore cover bytes that a signed
    // char or a stop at zero would get wrong.
    for (int i = 0; i < 61; ++i)
        text += static_cast<char>("precision mediump float; void main() {}\xE9\x80"[i % 42]);
    // Takes 12, 24 and 36 with a neighbour on either side, five full groups at 60, and the empty
    // text.
    for (int n : {0, 1, 11, 12, 13, 23, 24, 25, 35, 36, 37, 60, 61}) {
        SCOPED_TRACE(n);
        Qe::JenkinsHasher hasher;
        hasher.add(text.data(), n);
        u32 a, b, c;
        hasher.getValue(a, b, c);
        const Qe::ShaderKey key = Qe::shaderKey(Qe::ConstString(text.data(), n));
        EXPECT_EQ(key.words[0], a);
        EXPECT_EQ(key.words[1], b);
        EXPECT_EQ(key.words[2], c);
        EXPECT_EQ(key.words[3], Qe::crc32(text.data(), n));
    }
    // getValue mixes the length into c once more.
    Qe::JenkinsHasher hasher;
    hasher.add(text.data(), 5);
    // Repeats the last step by hand on copies of the hasher's words: the length 5 goes into the
    // top byte of c, then one more mix. getValue has not been called on this hasher, so the words
    // are as add left them.
    u32 a = hasher.m_a, b = hasher.m_b, c = hasher.m_c + (5u << 24);
    Qe::JenkinsHasher::mix(a, b, c);
    EXPECT_EQ(Qe::shaderKey(Qe::ConstString(text.data(), 5)).words[2], c);
}

TEST_F(GlslManagerTest, ProgramsAreSharedPerExactPair)
{
    // The recorder compiles nothing, so any distinct texts will do as shaders.
    const int v = glsl.createVertexShader("v1");
    const int v2 = glsl.createVertexShader("v2");
    const int f = glsl.createFragmentShader("f");
    const int p = glsl.createProgram(v, f);
    const int p2 = glsl.createProgram(v2, f);
    EXPECT_NE(p, p2);
    EXPECT_EQ(glsl.createProgram(v, f), p);
    EXPECT_EQ(r.recorder.countOf("glLinkProgram"), 2);
    // Two programs with two shaders each; the repeated request for (v, f) attaches and links
    // nothing.
    EXPECT_EQ(r.recorder.countOf("glAttachShader"), 4);
    EXPECT_EQ(r.recorder.countOf("glBindAttribLocation"), 0) << "the material asks GL after linking";
    ASSERT_EQ(glsl.programs.count, 2);
    EXPECT_EQ(glsl.programs[0].uses, 2);

    glsl.deleteProgram(p2);
    glsl.cleanup();
    ASSERT_EQ(glsl.programs.count, 1);
    EXPECT_EQ(glsl.programs[0].program, static_cast<u32>(p));
    // p2 was the second entry and had its single use taken back; p still has two.
    EXPECT_EQ(r.recorder.findLast("glDeleteProgram")->arguments[0], p2);
}

TEST_F(GlslManagerTest, CleanupMovesTheLastEntryIntoAFreedPlace)
{
    const int a = glsl.createVertexShader("A");
    const int b = glsl.createVertexShader("B");
    const int c = glsl.createVertexShader("C");
    glsl.deleteVertexShader(a);
    glsl.deleteVertexShader(c);
    glsl.cleanup();
    // Traced: the uses are A 0, B 1, C 0. A is deleted and C takes place 0, C is deleted there,
    // and B remains.
    EXPECT_EQ(names(glsl.vertexShaders), std::vector<u32>{static_cast<u32>(b)});
    const auto deleted = r.recorder.callsTo("glDeleteShader");
    ASSERT_EQ(deleted.count, 2);
    EXPECT_EQ(deleted[0][0], a) << "C moves into A's place and is looked at again";
    EXPECT_EQ(deleted[1][0], c);

    // [D(1), E(0), F(1)]: F takes E's place.
    glsl.deleteVertexShader(b);
    glsl.cleanup();
    const int d = glsl.createVertexShader("D");
    const int e = glsl.createVertexShader("E");
    const int f = glsl.createVertexShader("F");
    glsl.deleteVertexShader(e);
    glsl.cleanup();
    EXPECT_EQ(names(glsl.vertexShaders), (std::vector<u32>{static_cast<u32>(d), static_cast<u32>(f)}));
}

TEST_F(GlslManagerTest, ReleasingANameTheCacheDoesNotHoldIsFatal)
{
    const int v = glsl.createVertexShader("v");
    EXPECT_FATAL(glsl.deleteVertexShader(v + 100));
    // v is a name the cache holds, but as a vertex shader. Each kind is looked up in its own list,
    // so it is unknown to the other two.
    EXPECT_FATAL(glsl.deleteFragmentShader(v));
    EXPECT_FATAL(glsl.deleteProgram(v));
}

// A text that does not build gives 0 and one line with GL's info log (and
// who asked, when given); nothing is cached and the GL object is deleted,
// so the same text is tried afresh next time.
TEST_F(GlslManagerTest, AFailedCompileOrLinkLogsGlsInfoLogAndGivesNoName)
{
    Qe::Log::update();
    LogCollector collector;
    // The log outlives this test and the collector does not, so the previous output is kept and
    // put back at the end.
    Qe::LogOutput* const previous = Qe::log_glsl.output(0);
    Qe::log_glsl.setOutput(0, &collector);

    r.recorder.infoLog = "0:3(7): error: syntax error";
    r.recorder.compileFails = true;
    EXPECT_EQ(glsl.createFragmentShader("void main() { oops }"), 0);
    EXPECT_EQ(collector.lines, "fragment shader compile failed: 0:3(7): error: syntax error\n");
    EXPECT_EQ(glsl.fragmentShaders.count, 0);
    EXPECT_EQ(r.recorder.countOf("glGetShaderInfoLog"), 1);
    EXPECT_EQ(r.recorder.countOf("glDeleteShader"), 1);
    collector.lines.clear();
    // The second argument names who asked and is put in front of the message.
    EXPECT_EQ(glsl.createVertexShader("void main() { oops }", "material M"), 0);
    EXPECT_EQ(collector.lines, "material M: vertex shader compile failed: 0:3(7): error: syntax error\n");
    EXPECT_EQ(glsl.vertexShaders.count, 0);

    r.recorder.compileFails = false;
    r.recorder.linkFails = true;
    r.recorder.infoLog = "error: no main";
    collector.lines.clear();
    // Both shaders compile now, so the failure below comes from the link alone.
    const int v = glsl.createVertexShader("v");
    const int f = glsl.createFragmentShader("f");
    EXPECT_EQ(glsl.createProgram(v, f), 0);
    EXPECT_EQ(collector.lines, "program link failed: error: no main\n");
    EXPECT_EQ(glsl.programs.count, 0);
    EXPECT_EQ(r.recorder.countOf("glDeleteProgram"), 1);
    collector.lines.clear();
    EXPECT_EQ(glsl.createProgram(v, 0), 0) << "a shader that did not compile links nothing";
    // No log line for the missing shader: its own failed compile has already been reported.
    EXPECT_EQ(collector.lines, "");

    r.recorder.linkFails = false;
    // The same pair that failed above links now, so the failed attempt left no entry behind.
    EXPECT_NE(glsl.createProgram(v, f), 0) << "a failure is not remembered";
    Qe::log_glsl.setOutput(0, previous);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
