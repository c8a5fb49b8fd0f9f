// Harbour Night's layout: its own contract of names, refused with the file
// and line when an element is missing, named twice or out of range, and its
// shots on the physics: every element does its job, and the same shots with
// what the logic does taken away fail.
#include "ContentTestSupport.h"
#include "qcontent/TableLayout.h"
#include "qe/MaterialRepository.h"
#include "qepack/PackageWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace { namespace QE_TEST_FILE_SCOPE {

std::string dataDir()
{
    char const* root = std::getenv("QE_TEST_DATA");
    return root ? root : "data";
}

std::string harbourPath() { return dataDir() + "/tables/harbour/layout.cfg"; }

std::string harbourText() { return QContentTest::fileText(harbourPath()); }

using QContentTest::edited;

// The line (from 1) on which `what` is written in the text.
int lineOf(std::string const& text, std::string const& what)
{
    size_t const at = text.find(what);
    return at == std::string::npos ? 0 : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

class HarbourLayout : public testing::Test {
protected:
    void TearDown() override { Qe::materialRepository.shutdown(); }
};

// The layout reads and generates, every name of its contract is a space of
// the table, and each clip-driven element has its clip member.
TEST_F(HarbourLayout, ReadsWithItsOwnContractAndEveryElementIsInTheTable)
{
    QContent::TableLayout layout;
    QContent::Diagnostics diagnostics;
    ASSERT_TRUE(QContent::readLayout(harbourPath(), harbourText(), layout, diagnostics)) << diagnostics.text();
    EXPECT_EQ(layout.name, "harbour");
    QContent::GeneratedTable table;
    std::string error;
    ASSERT_TRUE(QContent::generateTable(layout, table, error, dataDir() + "/shaders")) << error;
    std::set<std::string> spaces;
    std::function<void(QeModel::Node const&)> walk = [&](QeModel::Node const& n) {
        spaces.insert(n.name);
        for (QeModel::Node const& c : n.children)
            walk(c);
    };
    walk(table.model.root);
    for (std::string const& name : QContent::contractNames("harbour"))
        EXPECT_EQ(spaces.count(name), 1u) << name;
    EXPECT_TRUE(QContent::contractNames("no_such_table").empty());
    QContent::Diagnostics clips;
    std::string const text = harbourText();
    std::vector<u8> const source(text.begin(), text.end());
    QContent::TableStage stage;
    for (char const* member : {"kickback.qea", "drop_1.qea", "drop_3.qea", "lock_post.qea", "bumper_2.qea"}) {
        std::vector<u8> bytes;
        EXPECT_TRUE(stage.build(harbourPath(), member, source, bytes, clips, dataDir())) << member;
        EXPECT_FALSE(bytes.empty()) << member;
    }
    std::vector<u8> none;
    EXPECT_FALSE(stage.build(harbourPath(), "drop_4.qea", source, none, clips, dataDir()));
    EXPECT_NE(clips.text().find("drop_4.qea: no element col_drop_4 with a clip"), std::string::npos) << clips.text();
}

// A missing, duplicated or out-of-range element fails with the file and the
// line of the element.
TEST_F(HarbourLayout, ABrokenElementFailsWithTheFileAndLine)
{
    std::string const harbour = harbourText();
    std::string const twice = harbour + "liftPosts += { name = col_lock_post  at = [ 0.1 0.1 ] }\n";
    int const lastLine = static_cast<int>(std::count(twice.begin(), twice.end(), '\n'));
    std::string const path = harbourPath();
    struct Case {
        char const* what;
        std::string text;
        std::string complaint;
    } const cases[] = {
        {"an element left out", edited(harbour, "variTargets += { name = col_vari", "variTargets += { name = col_drop_1"),
         path + ": error: 'col_vari' is missing"},
        {"an element named twice", twice,
         path + ":" + std::to_string(lastLine) + ": error: 'col_lock_post' is named twice"},
        {"a bank past its range", edited(harbour, "count = 3", "count = 9"),
         path + ":" + std::to_string(lineOf(harbour, "name = col_drop ")) + ": error: banks 1: 'count' is 1 to 8"},
        {"a name outside the contract", edited(harbour, "name = mag_crane", "name = mag_tug"),
         path + ":" + std::to_string(lineOf(harbour, "name = mag_crane")) +
             ": error: the magnet 'mag_tug' is not a name of the table's contract"},
        {"a flipper's side", edited(harbour, "side = right", "side = up"), "its 'side' is left or right"},
        {"a table without a contract", edited(harbour, "name = harbour", "name = marina"),
         "'marina' is no table with a contract of names"},
        {"a wire ramp short of points", edited(harbour, "-0.19 0.02 0.10 ] }", "] }"),
         "wireRamps 1: 'points' takes 1 + 3n control points"},
        {"a shot dropping no bank target", edited(harbour, "drop = col_drop_1", "drop = col_vari"),
         "shot drop_1: 'col_vari' is not a bank target"},
        {"a shot attaching to no spline", edited(harbour, "attach = [ sen_wire_in spl_wire ]", "attach = [ sen_wire_in sen_wire_out ]"),
         "shot wire_ramp: 'sen_wire_out' is not a wire ramp"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QContent::TableLayout layout;
        QContent::Diagnostics diagnostics;
        EXPECT_FALSE(QContent::readLayout(path, c.text, layout, diagnostics));
        EXPECT_NE(diagnostics.text().find(c.complaint), std::string::npos) << diagnostics.text();
    }
}

class HarbourShots : public HarbourLayout {
protected:
    void SetUp() override
    {
        char const* built = std::getenv("QE_CONTENT_DIR");
        ASSERT_NE(built, nullptr);
        std::ifstream in(std::string(built) + "/harbour.qep", std::ios::binary);
        package.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(package.empty());
    }
    // Each shot's result by name, from the layout text; only the shots
    // named in `only` when it names some.
    std::map<std::string, QContent::ShotResult> replay(std::string const& text, std::set<std::string> const& only = {})
    {
        QContent::TableLayout layout;
        QContent::Diagnostics diagnostics;
        EXPECT_TRUE(QContent::readLayout(harbourPath(), text, layout, diagnostics)) << diagnostics.text();
        if (!only.empty())
            std::erase_if(layout.shots, [&](QContent::LayoutShot const& shot) { return !only.count(shot.name); });
        std::vector<QContent::ShotResult> results;
        std::string error;
        EXPECT_TRUE(QContent::replayShots(layout, package, results, error)) << error;
        std::map<std::string, QContent::ShotResult> out;
        for (QContent::ShotResult const& r : results)
            out[r.name] = r;
        return out;
    }
    std::vector<u8> package;
};

// Every element does its job on the package this build made: the targets
// sink and rise, the magnet holds and lets go, the lock holds the ball with
// its post up and lets it through with it down, the diverter sends the ball
// each way, the wire ramp delivers it to its exit, and the drop sweep ends
// every ball somewhere the logic takes it.
TEST_F(HarbourShots, EveryElementDoesItsJobAndTheDropSweepPasses)
{
    std::map<std::string, QContent::ShotResult> const results = replay(harbourText());
    for (auto const& [name, r] : results)
        EXPECT_TRUE(r.passed) << name << ": " << r.detail;
    for (char const* name : {"plunger_full", "upper_flipper", "bumper", "sling", "spinner", "drop_1", "drop_3",
                             "vari", "magnet", "diverter_open", "diverter_shut", "lock_hold", "lock_release",
                             "lock_shot", "wire_ramp", "pendulum", "slow_lane", "saucer", "kickback"})
        EXPECT_EQ(results.count(name), 1u) << "the layout keeps the shot " << name;
    QContent::TableLayout layout;
    QContent::Diagnostics diagnostics;
    ASSERT_TRUE(QContent::readLayout(harbourPath(), harbourText(), layout, diagnostics));
    QContent::SweepResult sweep;
    std::string error;
    ASSERT_TRUE(QContent::dropSweep(layout, package, sweep, error)) << error;
    EXPECT_TRUE(sweep.passed()) << sweep.failures;
    EXPECT_EQ(sweep.drops, sweep.drained + sweep.onFlipper + sweep.inLane + sweep.inPocket + sweep.held);
}

// Without what the logic does, the same starts fail: the lock lets the ball
// through with its post down, the diverter shut turns it away from the
// open lane, the magnet switched off at once holds nothing, and a ball
// never put on the wire ramp never reaches its exit.
TEST_F(HarbourShots, TheSameStartsFailWithoutTheirElementsAction)
{
    std::string text = harbourText();
    text = edited(text, "pose = [ col_lock_post up ]", "pose = [ col_lock_post down ]");
    text = edited(text, "diverter = col_diverter  enter = [ sen_div_pass ]", "diverter = col_diverter  block = 1  enter = [ sen_div_pass ]");
    text = edited(text, "magnet = mag_crane  hold = 1.0", "magnet = mag_crane  hold = 0.02");
    text = edited(text, "attach = [ sen_wire_in spl_wire ]  enter = [ sen_wire_in sen_wire_out ]",
                  "enter = [ sen_wire_in sen_wire_out ]");
    std::map<std::string, QContent::ShotResult> const results =
        replay(text, {"lock_hold", "diverter_open", "magnet", "wire_ramp", "lock_release", "drop_1"});
    for (char const* name : {"lock_hold", "diverter_open", "magnet", "wire_ramp"}) {
        ASSERT_EQ(results.count(name), 1u) << name;
        EXPECT_FALSE(results.at(name).passed) << name << ": " << results.at(name).detail;
    }
    EXPECT_TRUE(results.at("lock_release").passed) << results.at("lock_release").detail;
    EXPECT_TRUE(results.at("drop_1").passed) << results.at("drop_1").detail;
}

} }  // namespace QE_TEST_FILE_SCOPE
