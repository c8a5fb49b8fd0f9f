// The model description language's scene records and the model stage: the
// effects test scene loads through the engine, records written as text are
// the ones built in code, and a bad record fails at its file and line.
#include "ContentTestSupport.h"
#include "qcontent/Model.h"
#include "qemodel/Description.h"
#include "physics/Ball.h"
#include "table_sample/SampleTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Tests that read the shipped scenes and clips start from this folder. Without QE_TEST_DATA the
// path is relative, so they find their files only when run from the folder that holds "data".
std::string dataDir()
{
    char const* root = std::getenv("QE_TEST_DATA");
    return root ? root : "data";
}

QContent::Bytes bytesOf(std::string const& text) { return QContent::Bytes(text.begin(), text.end()); }

// Builds the shipped scene directly through buildModel, without the command line tool. The last
// argument collects the source files the build read, which is what the count at the end is taken
// from.
TEST(ModelLanguage, TheEffectsSceneLoadsWithEveryParameterBound)
{
    QContentTest::TempFolder unused;
    std::string const path = dataDir() + "/models/effects_test.cfg";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    QContent::Diagnostics diagnostics;
    QContent::Bytes qem;
    std::vector<std::string> files;
    // An ASSERT, since the list of files means nothing once the build has failed.
    ASSERT_TRUE(QContent::buildModel(path, bytesOf(text.str()), dataDir(), qem, diagnostics, &files))
        << diagnostics.text();
    // Five effect sources, each read once.
    EXPECT_EQ(files.size(), 5u);
}

// Reads one emitter record from text and compares its payload exactly with the one
// SampleTable::ballModel() builds, so a change to the emitter on either side has to be made on the
// other too.
TEST(ModelLanguage, AnEmitterWrittenAsTextIsTheBallTrailBuiltInCode)
{
    char radius[32];
    // Nine significant digits bring a 32-bit float back exactly when read. With fewer, the radius
    // could differ in its last bits and the payload comparison below would fail.
    std::snprintf(radius, sizeof radius, "%.9g", 0.5 * Physics::Ball::kDefaultRadius);
    std::string const text = std::string("root = { name = ball children = [\n"
                                         "  { type = Emitter name = ball_trail duration = 1 looping = 1 maxParticles = 64\n"
                                         "    curves = { emissionRate = 90 lifetimeMin = 0.3 lifetimeMax = 0.3\n"
                                         "               sizeMin = ") + radius + " sizeMax = " + radius + "\n"
                             "               sizeXOverLife = 1 sizeYOverLife = 1 redOverLife = 1 greenOverLife = 1\n"
                             "               blueOverLife = 1 alphaOverLife = [1 0] } }\n] }\n";
    QeModel::Model model;
    std::string error;
    ASSERT_TRUE(QeModel::readDescription(text, "trail.cfg", ".", model, error)) << error;
    // Both child lists are checked for size before children[0] is indexed; the same goes for the
    // sample below.
    ASSERT_EQ(model.root.children.size(), 1u);
    QeModel::Model const sample = SampleTable::ballModel();
    ASSERT_EQ(sample.root.children.size(), 1u);
    EXPECT_EQ(model.root.children[0].type, sample.root.children[0].type);
    EXPECT_EQ(model.root.children[0].payload, sample.root.children[0].payload);
}

// Each case is a description with one mistake. The reader must return false, and its message must
// begin with the file position and contain the complaint.
TEST(ModelLanguage, ABadRecordFailsAtItsFileAndLine)
{
    struct Case {
        char const* text;
        char const* where;
        char const* complaint;
    } const cases[] = {
        {"root = {\n  name = top\n  children = [\n    { type = DirectionalLight name = key }\n"
         "    { type = Transformable_MaterialLib name = lib materials = [0] } ]\n}\n"
         "programs = [\"\" \"\"]\nblocks = [\"\" \"\"]\n"
         "materials = [\n  { effect = lit source = 1\n    lightColor = { light = sun } }\n]\n",
         "m.cfg:10:", "material lit: parameter lightColor: no node 'sun'"},
        {"root = {\n  name = top\n  children = [\n    { type = PerspectiveCamera name = eye near = 5 far = 1 } ]\n}\n",
         "m.cfg:4:", "0 < near < far"},
        {"root = {\n  name = top\n  children = [\n    { type = Lamp name = l } ]\n}\n", "m.cfg:4:",
         "unknown node type \"Lamp\""},
        {"root = { name = top children = [\n\n  { type = Emitter name = fx curves = { glow = 1 } } ] }\n", "m.cfg:3:",
         "unknown curve slot 'glow'"},
        {"meshes = [ { primitive = cone } ]\n", "m.cfg: error: ", "unknown primitive 'cone'"},
        {"materials = [\n  { effect = e sourceFile = ../secret.fx }\n]\n", "m.cfg:2:", "inside the data folder"},
        {"materials = [\n  { effect = e sourceFile = shaders/none.fx }\n]\n", "m.cfg:2:", "cannot read sourceFile"},
        {"root = {\n  name = top\n  children = [\n", "m.cfg:", ": error: "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew for each case, so a message left by the case before cannot satisfy the checks.
        QeModel::Model model;
        std::string error;
        EXPECT_FALSE(QeModel::readDescription(c.text, "m.cfg", dataDir(), model, error));
        // rfind with position 0 can match only at the start, so this is a prefix test; otherwise
        // it gives npos.
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
        EXPECT_NE(error.find(c.complaint), std::string::npos) << error;
    }
}

// Runs the build tool twice on a small data folder: first with a valid effect, checking package
// and depfile, then with the effect broken and everything else unchanged.
TEST(ModelLanguage, TheModelStagePacksModelsAndDependsOnTheirEffectSources)
{
    QContentTest::TempFolder data, out;
    // The package lists only the scene as a source. The effect is named in the scene alone, so the
    // tool can learn of it only by way of the model stage.
    data.write("content.cfg", "packages += {\n file = m.qep\n"
                              " members += { name = scene.qem source = models/scene.cfg stage = model }\n}\n");
    data.write("models/scene.cfg", "materials = [ { effect = flat sourceFile = fx/flat.fx tint = [1 0 0 1] } ]\n"
                                   "meshes = [ { primitive = quad size = [1 1] material = 0 } ]\n"
                                   "root = { type = Transformable_Mesh name = quad mesh = 0 }\n");
    data.write("fx/flat.fx", "precision mediump float;\nuniform vec4 tint;\n"
                             "// QEBEGIN vs\nattribute vec4 pos;\nvoid main() { gl_Position = pos; }\n// QEEND\n"
                             "// QEBEGIN ps\nvoid main() { gl_FragColor = tint; }\n// QEEND\n"
                             "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
                             "PixelShader = compile ps_2_0 ps(); } }\n");
    // Written into the output folder, so that out.read("m.d") below can fetch it by its short
    // name.
    std::string const depfile = out.file("m.d");
    QContentTest::RunResult r =
        QContentTest::runTool({"build", data.path(), out.path(), "--package", "m.qep", "--depfile", depfile});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string const package = out.read("m.qep");
    std::vector<QContent::PackageMember> members;
    ASSERT_TRUE(QContent::readPackage(QContent::Bytes(package.begin(), package.end()), members));
    // Must hold before members[0] is used below.
    ASSERT_EQ(members.size(), 1u);
    std::string why;
    // Checks that the packed bytes load as a model, which a zero exit code and a readable package
    // do not show by themselves.
    EXPECT_TRUE(QContent::modelLoads(members[0].data, "scene.qem", why)) << why;
    // A build that missed this dependency would not rerun when only the shader was edited.
    EXPECT_NE(out.read("m.d").find("fx/flat.fx"), std::string::npos) << out.read("m.d");

    // A source that does not compile fails the stage with what the loader said.
    data.write("fx/flat.fx", "technique T { pass P0 { VertexShader = compile vs_2_0 nothing(); } \n");
    // No --package this time, so the run is not narrowed to one package; the folder describes only
    // m.qep anyway.
    r = QContentTest::runTool({"build", data.path(), out.path()});
    EXPECT_EQ(r.code, 1);
    // The complaint is placed at the scene that uses the effect, although the broken text is in
    // flat.fx.
    EXPECT_NE(r.err.find("scene.cfg: error: the engine's loader refuses the model"), std::string::npos) << r.err;
}

} // namespace

namespace {

// Same pattern as the model stage: one good build from the shipped flap clip, then a rebuild with
// a bad clip under the same name.
TEST(AnimationStage, ClipsArePackedAsTheEngineLoadsThemAndBadOnesFailAtTheirFile)
{
    QContentTest::TempFolder data, out;
    data.write("content.cfg", "packages += {\n file = a.qep\n"
                              " members += { name = flap.qea source = anim/flap.cfg stage = anim }\n}\n");
    // The shipped clip is copied into the temporary folder, so the test can overwrite it later
    // without touching the real data.
    std::ifstream in(dataDir() + "/animations/flap.cfg", std::ios::binary);
    std::ostringstream flap;
    flap << in.rdbuf();
    data.write("anim/flap.cfg", flap.str());
    QContentTest::RunResult r = QContentTest::runTool({"build", data.path(), out.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string const package = out.read("a.qep");
    std::vector<QContent::PackageMember> members;
    ASSERT_TRUE(QContent::readPackage(QContent::Bytes(package.begin(), package.end()), members));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, "flap.qea");

    // Only the channel type is made up here. The message expected below names the file without a
    // line number.
    data.write("anim/flap.cfg", "length = 30\nchannels = [ { key = 0 type = Wobbly_float keys = [[0 1]] } ]\n");
    r = QContentTest::runTool({"build", data.path(), out.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("flap.cfg: error: unknown channel type \"Wobbly_float\""), std::string::npos) << r.err;
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
