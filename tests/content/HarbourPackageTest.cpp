// Harbour Night's package as this build made it: the table list shows it
// beside the demo with its own icon, its rules bind every element of its
// layout by name, and a headless run starts a game and serves a ball with
// no element left inert.
#include "CTessel/RGX/TSTable.h"
#include "qcontent/Build.h"
#include "qcontent/Logic.h"
#include "qcontent/TableLayout.h"
#include "qe/BitmapRepository.h"
#include "qe/FileSystem.h"
#include "qe/MaterialRepository.h"
#include "qe/Qep.h"
#include "qe/TypeInfo.h"
#include "support/LogCapture.h"
#include "table/PlayTable.h"
#include "tablelist/TableList.h"

#include "DemoRunFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using DemoRun::contentDir;

QContent::Bytes packageBytes(std::string const& file)
{
    std::ifstream in(contentDir() + "/" + file, std::ios::binary);
    return QContent::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The table list scanning the data folder finds both tables, each by its
// own meta/table.cfg: distinct names, short names and context ids, and an
// icon each.
TEST(HarbourPackage, TheTableListShowsItBesideTheDemoWithItsOwnIcon)
{
    Qe::TypeInfo::update();
    Qe::qepManager.setSize(16);
    Qe::FileSystem_General fs;
    fs.setNMaxOpenedFiles(4);
    Qe::FileSystem* previous = Qe::fileSystem;
    Qe::fileSystem = &fs;
    TableListRoots const saved = tableListRoots;
    tableListRoots.application = Qe::String(contentDir().c_str());
    std::string const none = contentDir() + "/no_such_folder";
    tableListRoots.library = tableListRoots.libraryCaches = Qe::String(none.c_str());
    refreshFsTableInfo();
    TableInfo const* demo = nullptr;
    TableInfo const* harbour = nullptr;
    for (int i = 0; i < tableInfo.count; ++i) {
        std::string const path(tableInfo[i].dataPath.data(), size_t(tableInfo[i].dataPath.length()));
        if (path == contentDir() + "/demo.qep|")
            demo = &tableInfo[i];
        if (path == contentDir() + "/harbour.qep|")
            harbour = &tableInfo[i];
    }
    ASSERT_NE(demo, nullptr);
    ASSERT_NE(harbour, nullptr);
    EXPECT_EQ(harbour->name, Qe::PureUcs2(u"Harbour Night"));
    EXPECT_EQ(std::string(harbour->shortName.data(), size_t(harbour->shortName.length())), "HARBOUR");
    EXPECT_NE(harbour->contextId, demo->contextId);
    EXPECT_EQ(harbour->highScoreCount, 10);
    EXPECT_TRUE(harbour->iconsLoaded);
    EXPECT_NE(harbour->icon, nullptr) << "meta/icon.qet";
    EXPECT_NE(harbour->icon, demo->icon);
    eraseTableInfo(fsTableInfo);
    tableInfo.destroy();
    Qe::bitmapRepository.cleanup();
    tableListRoots = saved;
    Qe::fileSystem = previous;
    fs.destroy();
    Qe::qepManager.setSize(16);
}

// Every element of the layout (each name of the contract but the spaces the
// table itself binds: views, lights, the display's faces, the operator
// menu's keys) is bound by some object of the compiled rules, and every
// name they bind is in the package.
TEST(HarbourPackage, TheRulesBindEveryElementOfTheLayout)
{
    QContent::Bytes const bytes = packageBytes("harbour.qep");
    std::vector<QContent::PackageMember> members;
    ASSERT_TRUE(QContent::readPackage(bytes, members));
    QContent::PackageContents contents;
    QContent::Bytes const* compiled = nullptr;
    for (QContent::PackageMember const& m : members) {
        contents.members.emplace_back(m.name, &m.data);
        if (m.name == "game/TS/skeleton.bts")
            compiled = &m.data;
    }
    ASSERT_NE(compiled, nullptr);
    std::vector<QContent::BoundName> names;
    std::string why;
    ASSERT_TRUE(QContent::collectBoundNames(*compiled, names, why)) << why;
    QContent::Diagnostics diagnostics;
    EXPECT_TRUE(QContent::checkBoundNames("skeleton_00.py", names, contents, diagnostics)) << diagnostics.text();
    std::set<std::string> bound;
    for (QContent::BoundName const& n : names)
        if (n.kind == QContent::BoundName::Space)
            bound.insert(n.name);
    std::set<std::string> const theTables = {"col_playfield", "camera", "3d_camera", "camera_top", "cam_center",
                                             "cam_bottom", "cam_top", "default_shadow", "icon_pause",
                                             "light_key", "light_fill", "dotmatrix_01", "dotmatrix_02",
                                             "dotmatrix_03"};
    for (std::string const& name : QContent::contractNames("harbour")) {
        if (theTables.count(name) || name.find("icon_") != std::string::npos)
            continue;
        EXPECT_EQ(bound.count(name), 1u) << name << " is bound by no object of the rules";
    }
}

// The launch key starts a game and the ball is served to the plunger lane
// and shot; no object of the rules reports a space, clip or sound the table
// lacks, or anything else. The view key goes from the whole table to the
// follow camera and back.
TEST(HarbourPackage, AGameStartsAndServesABallWithNothingInert)
{
    QeTest::LogCapture errors;
    QContent::TableRun run(contentDir(), "harbour.qep");
    std::string why;
    ASSERT_TRUE(run.start(DemoRun::keyScript("idle.keys"), 1, true, why)) << why;
    ASSERT_TRUE(DemoRun::stepUntilEvent(run, "game_begin", 400)) << run.events().text();
    ASSERT_TRUE(DemoRun::stepUntilEvent(run, "launch", 400)) << run.events().text();
    PlayTable& table = *run.playTable();
    auto cameraY = [&] { return table.camera().getWorldMatrix().getTranslation().y; };
    auto heightOf = [&](char const* space) { return table.space(space).getWorldMatrix().getTranslation().y; };
    f32 const whole = heightOf("camera");
    f32 const follow = 0.5f * (heightOf("camera_follow_bottom") + heightOf("camera_follow_top"));
    f32 const spread = 0.5f * std::fabs(heightOf("camera_follow_bottom") - heightOf("camera_follow_top")) + 0.005f;
    EXPECT_NEAR(cameraY(), whole, 1e-3f) << "the start's view is the whole table";
    for (bool const following : {true, false}) {
        // A short press (a long one is the free camera's), then the ease.
        ASSERT_TRUE(run.queueKeys("1 down view\n3 up view\n", why)) << why;
        for (int i = 0; i < 90; ++i)
            run.step();
        if (following)
            EXPECT_NEAR(cameraY(), follow, spread) << "the follow camera, between its two views";
        else
            EXPECT_NEAR(cameraY(), whole, 1e-3f) << "the whole table again";
    }
    for (std::string const& line : errors.lines)
        ADD_FAILURE() << line;
    Qe::materialRepository.shutdown();
}

} }  // namespace QE_TEST_FILE_SCOPE
