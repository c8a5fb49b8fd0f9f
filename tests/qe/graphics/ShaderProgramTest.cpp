// Plain shader programs on the recording GL table: attribute bindings, the
// parameter tables with their limits, what begin() applies, and shader
// objects shared between programs.
#include "GlTestSupport.h"
#include "qe/GlslManager.h"
#include "qe/ShaderProgram.h"
#include "qe/Texture.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QeTest::RecordingContext;

// Sets up a program from two small shader objects on a recording context, so that tests can set
// parameters by name and compare the GL calls that follow. A value set while the program is
// inactive is only stored; begin() sends the stored tables, and until end() further changes go to
// GL directly. The recorder keeps every call since its last clear, so tests clear it just before
// the step they measure. The shader objects must be created before the program that links them.
class ShaderProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        vertex.create(*r.context, "v", 1, "main");
        fragment.create(*r.context, "f", 1, "main");
        program.create(vertex, fragment);
        // Drops the calls made while creating and linking, so that counts in the tests start at
        // zero.
        r.recorder.clear();
    }
    // Destroying the program deletes its attached shader objects as well, so vertex and fragment
    // need no call of their own.
    void TearDown() override { program.destroy(); }

    // The calls since the last clear, as "name a b ..." lines.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> out;
        for (const Qe::GlCall& call : r.recorder.calls()) {
            std::string line = call.name;
            for (int i = 0; i < call.argumentCount; ++i) {
                char number[32];
                // With %g, whole numbers below a million print plainly, so 33984 stays "33984".
                // Larger ones would switch to exponent form and no longer match a simple expected
                // string.
                std::snprintf(number, sizeof number, " %g", call.arguments[i]);
                line += number;
            }
            out.push_back(line);
        }
        return out;
    }

    // Declared first so that it is destroyed last: the shader objects and the program keep a
    // pointer to its context.
    RecordingContext r;
    Qe::VertexShaderProgram vertex;
    Qe::FragmentShaderProgram fragment;
    Qe::ShaderProgram program;
};

// Attribute locations take effect when a program is linked. A bind moved behind glLinkProgram
// would have no effect until another link, so the test checks the whole order and not just the
// presence of the calls.
TEST(ShaderProgram, CreateBindsTheFilterAttributesBeforeLinking)
{
    RecordingContext r;
    Qe::VertexShaderProgram v;
    Qe::FragmentShaderProgram f;
    // The length is passed separately, and 6 covers only "vertex" of the longer text.
    v.create(*r.context, "vertex text", 6, "ignored");
    f.create(*r.context, "fragment", 8, "ignored");
    EXPECT_EQ(v.context, r.context.get());
    r.recorder.clear();
    Qe::ShaderProgram p;
    p.create(v, f);
    EXPECT_EQ(p.context, r.context.get());
    // Status queries are left out because they change nothing, and their number does not matter
    // for the order.
    std::vector<std::string> order;
    for (const Qe::GlCall& call : r.recorder.calls())
        if (std::string(call.name) != "glGetProgramiv")
            order.push_back(call.name);
    EXPECT_EQ(order, (std::vector<std::string>{"glCreateProgram", "glAttachShader", "glAttachShader",
                                               "glBindAttribLocation", "glBindAttribLocation",
                                               "glBindAttribLocation", "glLinkProgram"}));
    // Argument 0 is the program and argument 1 the location, so the three attributes must get 0, 1
    // and 2 in that order.
    const auto binds = r.recorder.callsTo("glBindAttribLocation");
    EXPECT_EQ(binds[0][1], 0);
    EXPECT_EQ(binds[1][1], 1);
    EXPECT_EQ(binds[2][1], 2);
    p.destroy();
}

TEST_F(ShaderProgramTest, UnknownUniformsAreRefusedWithoutAnyChange)
{
    // Makes the recorder answer the location lookup for this name as GL does for a uniform the
    // program does not have. Each setter must then return false before it takes a table entry;
    // otherwise misspelt names would use up the limited tables.
    r.recorder.absentUniforms.add("missing");
    Qe::PlaneTexture texture;
    EXPECT_FALSE(program.setParameterw("missing", 1.0f));
    EXPECT_FALSE(program.setParameterw("missing", 1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(program.setParameterw("missing", 1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_FALSE(program.setTextureParameterw("missing", GL_TEXTURE_2D, 5));
    EXPECT_FALSE(program.setParameterw("missing", texture));
    EXPECT_FALSE(program.setLinearFilterw("missing"));
    EXPECT_FALSE(program.setClampWrapw("missing"));
    EXPECT_EQ(program.nFloatParameters(), 0);
    EXPECT_EQ(program.nTextureParameters(), 0);
}

TEST_F(ShaderProgramTest, SettingAgainOverwritesTheEntryAndItsComponentCount)
{
    ASSERT_TRUE(program.setParameterw("amount", 0.5f));
    // The same name leads to the same entry, so the count stays at one while the components go
    // from 1 to 3. begin() picks the GL call by that number, hence glUniform3fv and not
    // glUniform1fv.
    ASSERT_TRUE(program.setParameterw("amount", 1.0f, 2.0f, 3.0f));
    ASSERT_EQ(program.nFloatParameters(), 1);
    EXPECT_EQ(program.floatParameter(0).components, 3);
    EXPECT_EQ(program.floatParameter(0).values[2], 3.0f);
    EXPECT_EQ(r.recorder.countOf("glUniform3fv"), 0) << "inactive: stored only";

    program.begin();
    const Qe::GlCall* sent = r.recorder.findLast("glUniform3fv");
    ASSERT_NE(sent, nullptr);
    // The recorded arguments are the location, the array count and then the values, so index 2
    // holds the first value and index 4 the third. For glUniform4fv below, the fourth value is
    // therefore at index 5.
    EXPECT_EQ((*sent)[1], 1);
    EXPECT_EQ((*sent)[2], 1.0);
    EXPECT_EQ((*sent)[4], 3.0);
    // Active: a change goes to GL at once.
    r.recorder.clear();
    program.setParameterw("amount", 4.0f, 5.0f, 6.0f, 7.0f);
    ASSERT_EQ(r.recorder.countOf("glUniform4fv"), 1);
    EXPECT_EQ(r.recorder.findLast("glUniform4fv")->arguments[5], 7.0);
    program.end();
    r.recorder.clear();
    program.setParameterw("amount", 1.0f);
    EXPECT_EQ(r.recorder.calls().count, 1) << "only the location lookup";
}

TEST_F(ShaderProgramTest, BeginBindsTexturesToTheirUnitsWithTheirFilterAndWrap)
{
    // Looking the names up in advance fixes their locations, which appear as the first argument of
    // glUniform1i in the expected list.
    r.recorder.uniformLocation("first");  // location 0
    r.recorder.uniformLocation("second");  // location 1
    ASSERT_TRUE(program.setTextureParameterw("first", GL_TEXTURE_2D, 41));
    ASSERT_TRUE(program.setTextureParameterw("second", GL_TEXTURE_CUBE_MAP, 42));
    // Only "second" gets a filter and a wrap mode, so "first" shows the defaults, nearest and
    // repeat. The unit follows the order of the entries: "first" uses unit 0 (33984) and "second"
    // unit 1 (33985), and glUniform1i sends that unit number.
    ASSERT_TRUE(program.setLinearFilterw("second"));
    ASSERT_TRUE(program.setClampWrapw("second"));
    r.recorder.clear();
    program.begin();
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "glUseProgram " + std::to_string(program.program),
                           "glActiveTexture 33984",
                           "glBindTexture 3553 41",
                           "glTexParameteri 3553 10241 9728",   // MIN NEAREST
                           "glTexParameteri 3553 10240 9728",   // MAG NEAREST
                           "glTexParameteri 3553 10242 10497",  // WRAP_S REPEAT
                           "glTexParameteri 3553 10243 10497",  // WRAP_T REPEAT
                           "glUniform1i 0 0",
                           "glActiveTexture 33985",
                           "glBindTexture 34067 42",
                           "glTexParameteri 34067 10241 9729",   // LINEAR
                           "glTexParameteri 34067 10240 9729",
                           "glTexParameteri 34067 10242 33071",  // CLAMP_TO_EDGE
                           "glTexParameteri 34067 10243 33071",
                           "glUniform1i 1 1",
                       }));
    // The program is current: binding it again makes no call.
    r.recorder.clear();
    program.end();
    program.begin();
    EXPECT_EQ(r.recorder.countOf("glUseProgram"), 0);

    // While active, a filter change selects the entry's own unit first;
    // unit 1 is selected now and must keep its texture.
    r.recorder.clear();
    program.setLinearFilterw("first");
    // Call 0 is the location lookup, call 1 selects the unit and call 2 binds texture 41 again.
    // The assertion keeps the indexing below within the recorded calls.
    ASSERT_GE(r.recorder.calls().count, 3);
    EXPECT_STREQ(r.recorder.calls()[1].name, "glActiveTexture");
    EXPECT_EQ(r.recorder.calls()[1][0], GL_TEXTURE0);
    EXPECT_EQ(r.recorder.calls()[2][1], 41);
}

TEST_F(ShaderProgramTest, FullTablesRefuseFurtherParametersWithAnError)
{
    for (int i = 0; i < Qe::ShaderProgram::MaxFloatParameters; ++i)
        ASSERT_TRUE(program.setParameterw(("f" + std::to_string(i)).c_str(), float(i)));
    // The names f0 to f11 fill all twelve entries, so "f12" would need a thirteenth. "f3" is found
    // in the table and needs no new one.
    EXPECT_FALSE(program.setParameterw("f12", 12.0f));
    EXPECT_TRUE(program.setParameterw("f3", 30.0f)) << "existing entries can still change";
    EXPECT_EQ(program.nFloatParameters(), 12);
    EXPECT_EQ(program.floatParameter(3).values[0], 30.0f);

    for (int i = 0; i < Qe::ShaderProgram::MaxTextureParameters; ++i)
        ASSERT_TRUE(program.setTextureParameterw(("t" + std::to_string(i)).c_str(), GL_TEXTURE_2D, 100 + i));
    EXPECT_FALSE(program.setTextureParameterw("t8", GL_TEXTURE_2D, 108));
    // Setting a filter or wrap mode for a name not yet in the table needs an entry too, so these
    // fail for lack of room just as the texture does.
    EXPECT_FALSE(program.setLinearFilterw("t9"));
    EXPECT_FALSE(program.setClampWrapw("t10"));
    EXPECT_EQ(program.nTextureParameters(), 8);
    // The refused names must leave no trace: exactly the 12 stored floats and 8 stored textures
    // are sent.
    program.begin();
    EXPECT_EQ(r.recorder.countOf("glUniform1fv"), 12);
    EXPECT_EQ(r.recorder.countOf("glUniform1i"), 8);
}

TEST_F(ShaderProgramTest, AComponentCountOutsideOneToFourIsFatalWhenUploaded)
{
    // The arguments are a location, four values and the component count. The setter accepts a
    // count of 5, and only begin() rejects it. Entries are sent in the order they were added, so
    // the valid one at location 7 has already gone out through glUniform2fv when the fatal error
    // comes.
    EXPECT_TRUE(program.setFloatParameter(7, 1, 2, 3, 4, 2));
    EXPECT_TRUE(program.setFloatParameter(8, 1, 2, 3, 4, 5));
    EXPECT_FATAL(program.begin());
    EXPECT_EQ(r.recorder.countOf("glUniform2fv"), 1);
}

TEST(ShaderProgram, SharedShaderObjectsAreDeletedByTheFirstProgramOnly)
{
    RecordingContext r;
    Qe::VertexShaderProgram v;
    Qe::FragmentShaderProgram f1;
    Qe::FragmentShaderProgram f2;
    v.create(*r.context, "v", 1, "main");
    f1.create(*r.context, "f1", 2, "main");
    f2.create(*r.context, "f2", 2, "main");
    // Saved now because destroying the first program sets the shader's own field to 0.
    const GLuint vertexName = v.shader;
    Qe::ShaderProgram a;
    Qe::ShaderProgram b;
    a.create(v, f1);
    b.create(v, f2);
    // end() leaves the program current in the context, so destroying it now must also reset
    // currentProgram. Otherwise a later program given the same name would be taken for current,
    // and its glUseProgram would be skipped.
    a.begin();
    a.end();
    r.recorder.clear();

    a.destroy();
    EXPECT_EQ(a.program, 0u);
    EXPECT_EQ(r.context->currentProgram, 0u) << "GL may hand the name out again";
    // Program b was built with the same vertex shader object. The zero written here is what keeps
    // b from deleting that name a second time.
    EXPECT_EQ(v.shader, 0u);
    EXPECT_EQ(v.context, nullptr);
    EXPECT_EQ(f1.shader, 0u);
    const auto firstDeletes = r.recorder.callsTo("glDeleteShader");
    ASSERT_EQ(firstDeletes.count, 2);
    EXPECT_EQ(firstDeletes[0][0], vertexName);
    EXPECT_EQ(r.recorder.calls()[0].name, std::string("glDeleteProgram"));

    r.recorder.clear();
    // Still valid, as only b uses this fragment shader. It must be the single shader deleted by
    // the second destroy.
    const GLuint secondFragment = f2.shader;
    b.destroy();
    const auto secondDeletes = r.recorder.callsTo("glDeleteShader");
    ASSERT_EQ(secondDeletes.count, 1) << "the vertex shader is gone already";
    EXPECT_EQ(secondDeletes[0][0], secondFragment);
    EXPECT_EQ(r.recorder.countOf("glDeleteProgram"), 1);
    r.recorder.clear();
    b.destroy();
    EXPECT_EQ(r.recorder.calls().count, 0) << "destroyed twice: nothing more";
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
