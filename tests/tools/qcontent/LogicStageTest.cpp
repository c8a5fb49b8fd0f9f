// The logic stage: a table's text logic description compiled into the
// binary form the table loads, strictly (a warning fails the build too),
// with the object count printed.
#include "ContentTestSupport.h"

#include "CTessel/Common/TSEngine.h"
#include "qcontent/Build.h"
#include "qcontent/Logic.h"
#include "qe/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace QContentTest;

std::string const kLogicMember = "name = game/TS/skeleton.bts source = t/skeleton_00.py stage = logic";

std::string memberOf(std::string const& package, std::string const& name)
{
    std::vector<QContent::PackageMember> members;
    EXPECT_TRUE(QContent::readPackage(QContent::Bytes(package.begin(), package.end()), members));
    for (auto const& m : members)
        if (m.name == name)
            return std::string(m.data.begin(), m.data.end());
    return {};
}

TEST(ContentLogic, TheDescriptionIsCompiledIntoTheBinaryFormTheTableLoads)
{
    TempFolder data, out;
    data.write("content.cfg", manifestOf({kLogicMember}));
    data.write("t/skeleton_00.py", "ID = \"T\"\nclock = Timer()\nscore = IntNumber(\"score\")\nstep = ConstINT()\n");
    RunResult const r = runTool({"build", data.path(), out.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("p.qep|game/TS/skeleton.bts: 3 logic objects"), std::string::npos) << r.out;
    std::string const binary = memberOf(out.read("p.qep"), "game/TS/skeleton.bts");
    ASSERT_GE(binary.size(), 4u);
    EXPECT_EQ(binary.substr(0, 4), "TSLB");
    EXPECT_EQ(QContent::logicObjectCount(QContent::Bytes(binary.begin(), binary.end())), 3);
    TSEngine engine(16);
    Qe::MemoryInputStream in(binary.data(), static_cast<int>(binary.size()));
    ASSERT_TRUE(engine.ParseBin(in, true));
    EXPECT_EQ(engine.GetObjectCount(), 3);
    EXPECT_NE(engine.FindObjectByShortID("score"), nullptr);
}

// Errors and warnings alike fail the build, naming the source and line,
// and the package is not written.
TEST(ContentLogic, AnyCompilerMessageFailsTheBuildWithFileAndLine)
{
    struct Case {
        char const* text;
        char const* line;
    } const cases[] = {
        {"a = Timer()\nb = NoSuchType()\n", ":2: "},
        {"a = Timer()\na.noSuchProperty = 3\n", ":2: "},
        {"a = Timer()\na = Timer()\n", ":2: "},  // declared again: only a warning
    };
    for (Case const& c : cases) {
        TempFolder data, out;
        data.write("content.cfg", manifestOf({kLogicMember}));
        data.write("t/skeleton_00.py", c.text);
        RunResult const r = runTool({"build", data.path(), out.path()});
        EXPECT_EQ(r.code, 1) << c.text;
        EXPECT_NE(r.err.find(data.file("t/skeleton_00.py") + c.line), std::string::npos) << c.text << r.err;
        EXPECT_FALSE(out.exists("p.qep")) << c.text;
    }
    QContent::Bytes const shortHeader = {'T', 'S', 'L', 'B', 1, 0};
    EXPECT_EQ(QContent::logicObjectCount(shortHeader), -1);
    EXPECT_EQ(QContent::logicObjectCount(QContent::Bytes(12, 0)), -1);
}

// A space the logic binds must be in the model: the build fails naming the
// object, the property and the missing name at its line, and only that one. Lamps
// select from the playfield, which is the table's model.
TEST(ContentLogic, ASpaceTheModelLacksFailsTheBuild)
{
    std::string const model = "root = { type = Transformable name = root children = [ { type = Transformable name = "
                              "col_bumper_1 } { type = Transformable name = lamp_a } ] }\n";
    std::string const bound =
        "bump1 = Collider()\nbump1.geometry = col_bumper_1\nfree = Collider()\nlamp = Light()\nlamp.geometry = lamp_a\n";
    for (bool lacking : {false, true}) {
        TempFolder data, out;
        data.write("content.cfg",
                   manifestOf({kLogicMember, "name = table.qem source = t/table.cfg stage = model"}));
        data.write("t/table.cfg", model);
        data.write("t/skeleton_00.py",
                   bound + (lacking ? "bump9 = Collider()\nbump9.geometry = col_bumper_9\nl9 = Light()\nl9.geometry = lamp_9\n"
                                    : ""));
        RunResult const r = runTool({"build", data.path(), out.path()});
        if (!lacking) {
            EXPECT_EQ(r.code, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("object \"bump9\", property geometry: no space \"col_bumper_9\" in table.qem"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("object \"l9\", property geometry: no space \"lamp_9\" in table.qem"), std::string::npos)
            << r.err;
        // Each at the line of the description that sets it.
        EXPECT_NE(r.err.find(data.file("t/skeleton_00.py") + ":7: error: object \"bump9\""), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(data.file("t/skeleton_00.py") + ":9: error: object \"l9\""), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("bump1"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("\"lamp\""), std::string::npos) << r.err;
        EXPECT_FALSE(out.exists("p.qep"));
    }
}

// A display text's key the table's strings lack fails the build, naming the
// object and the key; a text that is no "DMD_" key is left alone.
TEST(ContentLogic, ADisplayKeyTheStringsLackFailsTheBuild)
{
    std::string const logic = "ramp = Message()\nramp.msg = \"DMD_RAMP\"\nfree = Message()\nfree.msg = \"$\"\n"
                              "tilt = Message()\ntilt.msg = \"DMD_TILT\"\n";
    for (bool lacking : {false, true}) {
        TempFolder data, out;
        data.write("content.cfg",
                   manifestOf({kLogicMember, "name = strings_eng.lst source = t/strings_eng.lst stage = strings"}));
        data.write("t/skeleton_00.py", logic);
        data.write("t/strings_eng.lst", lacking ? "DMD_RAMP=RAMP\n" : "DMD_RAMP=RAMP\nDMD_TILT=TILT\n");
        RunResult const r = runTool({"build", data.path(), out.path()});
        if (!lacking) {
            EXPECT_EQ(r.code, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("object \"tilt\", property msg: no key \"DMD_TILT\" in strings_eng.lst"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("DMD_RAMP"), std::string::npos) << r.err;
    }
}

// Each kind of bound name against a package that lacks it, and one that has
// it.
TEST(ContentLogic, EveryKindOfBoundNameIsLookedUpInThePackage)
{
    QContent::Bytes const wave = {'R', 'I', 'F', 'F'};
    std::string const stringsText = "DMD_RAMP=RAMP\nDMD_TILT=TILT\n";
    QContent::Bytes const strings(stringsText.begin(), stringsText.end());
    QContent::PackageContents package;
    package.members.emplace_back("sfx/kick.wav", &wave);
    package.members.emplace_back("plunger.qea", &wave);
    package.members.emplace_back("strings_eng.lst", &strings);
    using K = QContent::BoundName;
    struct Case {
        QContent::BoundName name;
        char const* error;  // null: found
    } const cases[] = {
        {{"s", "hit", K::Wave, "", "kick"}, nullptr},
        {{"s", "hit", K::Wave, "", "kick.wav"}, nullptr},
        {{"s", "hit", K::Wave, "", "snare"}, "object \"s\", property hit: no wave \"snare\" under sfx/"},
        // The table loads the animation NAME.qea.
        {{"p", "Animation", K::AnimationFile, "", "plunger"}, nullptr},
        {{"p", "Animation", K::AnimationFile, "", "plunger.qea"}, "no animation file \"plunger.qea.qea\""},
        {{"p", "Animation", K::AnimationFile, "", "gate"}, "no animation file \"gate.qea\""},
        {{"p", "Clipname", K::Clip, "", "pull"}, "no clip \"pull\" in the package's animations"},
        {{"c", "geometry", K::Space, "table.qem", "wall"}, "no model \"table.qem\" that loads"},
        {{"b", "Geometry", K::Model, "", "ball.qem"}, "no model \"ball.qem\" that loads in the package"},
        // A display text's key: a missing one would show "NOT_LOCALIZED_YET".
        {{"m", "text", K::StringKey, "", "DMD_TILT"}, nullptr},
        {{"m", "text", K::StringKey, "", "DMD_TILTED"}, "property text: no key \"DMD_TILTED\" in strings_eng.lst"},
    };
    // With the description's text, at the line that sets the name: not at
    // another object's property of that name, a comment or a line that only
    // reads it.
    for (std::string const& source :
         {std::string("s = Sample()\n\ns.hit = \"snare\"\n"),
          std::string("bs.hit = \"kick\"\n# s.hit is set below\nq = s.hit\ns.hit = \"snare\"\n")}) {
        SCOPED_TRACE(source);
        QContent::Diagnostics diagnostics;
        EXPECT_FALSE(QContent::checkBoundNames("d.py", {{"s", "hit", K::Wave, "", "snare"}}, package, diagnostics,
                                               &source));
        int const line = 1 + static_cast<int>(std::count(source.begin(), source.begin() + static_cast<long>(source.find("\ns.hit")) + 1, '\n'));
        EXPECT_NE(diagnostics.text().find("d.py:" + std::to_string(line) + ": error: object \"s\", property hit"),
                  std::string::npos)
            << diagnostics.text();
    }
    for (Case const& c : cases) {
        QContent::Diagnostics diagnostics;
        bool const ok = QContent::checkBoundNames("d.py", {c.name}, package, diagnostics);
        EXPECT_EQ(ok, c.error == nullptr) << c.name.name;
        if (c.error) {
            EXPECT_NE(diagnostics.text().find(c.error), std::string::npos) << diagnostics.text();
        }
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
