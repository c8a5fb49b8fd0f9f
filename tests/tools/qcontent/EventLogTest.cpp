// The event log of headless table runs: the play table's reports become
// one line each, "FRAME KIND DATA", only when something changed; and the
// command line of `qcontent play`.
#include "ContentTestSupport.h"
#include "support/FreshProcess.h"
#include "qcontent/TableRun.h"

#include "table/PlayTable.h"
#include "table_sample/SampleTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

TEST(EventLog, ThePlayTablesReportsBecomeOneLineEachWhenTheyChange)
{
    PlayTable table(SampleTable::info());
    table.setGameType(2);  // no result screen or events to reach
    QContent::EventLog log;
    log.observe(1, table);
    EXPECT_TRUE(log.lines().empty()) << "attract: nothing to report";
    table.gameBegin_(true);
    table.setNBalls(3);
    log.observe(10, table);
    log.observe(11, table);
    table.setScore(500);
    log.observe(20, table);
    table.setNBalls(2);
    log.add(25, "drain");
    log.observe(30, table);
    table.gameEnd(500, 0, 0, 0, false);
    log.observe(40, table);
    log.observe(41, table);
    table.restart();
    log.observe(50, table);
    // A game begun and ended between two looks still shows both.
    table.gameBegin_(true);
    table.gameEnd(500, 0, 0, 0, false);
    log.observe(60, table);
    EXPECT_EQ(log.text(), "10 game_begin\n10 balls_left 3\n20 score 500\n25 drain\n30 balls_left 2\n"
                          "40 game_end 500\n60 game_begin\n60 game_end 500\n");
}

// A table whose view mode and frame the test sets as the table's camera
// calls and its steps would.
class ViewTable : public PlayTable {
public:
    using PlayTable::PlayTable;
    void setView(s32 mode) { m_CameraMode = mode; }
    void setFrame(u32 frame) { m_Frame = frame; }
};

// The view and the music the table starts with are no news; each change
// of either after the first look is one line, the view by its mode's name.
TEST(EventLog, TheViewsAndTheMusicsChangesAfterTheFirstLookAreOneLineEach)
{
    ViewTable table(SampleTable::info());
    table.setGameType(2);
    table.setView(Table::Camera_Fixed);
    QContent::EventLog log;
    log.observe(1, table);
    EXPECT_TRUE(log.lines().empty()) << log.text();
    table.setView(Table::Camera_SingleBall);
    log.observe(10, table);
    log.observe(11, table);
    table.setView(Table::Camera_Sixaxis);
    log.observe(20, table);
    table.setView(Table::Camera_Fixed);
    table.setFrame(5);
    table.changeMusic(-1);
    log.observe(30, table);
    table.setView(Table::Camera_None);
    log.observe(40, table);
    log.observe(41, table);
    EXPECT_EQ(log.text(), "10 camera ball\n20 camera sixaxis\n30 camera fixed\n30 music table\n40 camera none\n");
}

// The sound log names a wave by its file alone, whether it lies in a
// folder, in a package's folder or at a package's root.
TEST(SoundLog, AWaveIsNamedByItsFileWithoutFolderPackageOrSuffix)
{
    struct Case {
        char const* path;
        char const* name;
    } const cases[] = {
        {"bumper.wav", "bumper"},
        {"tables/harbour/sfx/bumper.wav", "bumper"},
        {"build/data/harbour.qep|bumper.wav", "bumper"},
        {"harbour.qep|sfx/voice_storm.wav", "voice_storm"},
        {"sfx.qep|music.xma", "music"},
        {"sfx.qep|music_multiball", "music_multiball"},
        {"sfx.qep|.wav", ".wav"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(QContent::waveName(c.path), c.name) << c.path;
}

// A bad command line is a usage error (2); a key script that does not read
// or a package without a table fails the run (1) saying why, before the
// engine starts.
TEST(ContentPlay, BadCommandLinesAndTablesThatCannotRunFailWithTheirReason)
{
    using QContentTest::runTool;
    std::vector<std::vector<std::string>> const usage = {
        {"play"},
        {"play", "x.qep"},
        {"play", "x.qep", "--frames", "0"},
        {"play", "x.qep", "--frames", "1000001"},
        {"play", "x.qep", "--frames", "5", "--seed", "-1"},
        {"play", "x.qep", "--frames", "5", "--seed", "4294967296"},
        {"play", "x.qep", "--frames", "5", "--keys"},
        {"play", "x.qep", "y.qep", "--frames", "5"},
        {"play", "x.qep", "--frames", "5", "--bogus"},
    };
    for (auto const& args : usage) {
        QContentTest::RunResult const r = runTool(args);
        EXPECT_EQ(r.code, 2) << ::testing::PrintToString(args) << r.err;
    }
    QContentTest::TempFolder folder;
    folder.write("bad.keys", "5 down f1\n");
    struct Case {
        std::vector<std::string> args;
        char const* why;
    } const cases[] = {
        {{"play", folder.file("none.qep"), "--frames", "5"}, "none.qep|meta/table.cfg cannot be read"},
        {{"play", folder.file("none.qep"), "--frames", "5", "--keys", folder.file("bad.keys")},
         "the key script: line 1"},
        {{"play", folder.file("none.qep"), "--frames", "5", "--keys", folder.file("missing.keys")},
         "cannot read the key script"},
    };
    for (Case const& c : cases) {
        QContentTest::RunResult const r = runTool(c.args);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    }
}

void ledgerOfAScoringGame()
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    std::string const package = std::string(built ? built : "data") + "/demo.qep";
    QContentTest::TempFolder folder;
    // A tap starts the game, the press held a second then shoots the ball.
    folder.write("go.keys", "60 down enter\n63 up enter\n120 down enter\n180 up enter\n");
    QContentTest::RunResult const r =
        QContentTest::runTool({"play", package, "--frames", "900", "--keys", folder.file("go.keys"), "--ledger"});
    EXPECT_EQ(r.code, 0) << r.err;
    size_t const at = r.out.find("game 1 (running): score ");
    ASSERT_NE(at, std::string::npos) << r.out;
    std::istringstream line(r.out.substr(at + 24));
    long long score = -1;
    line >> score;
    EXPECT_GT(score, 0) << r.out;
    EXPECT_NE(r.out.find(", ledger " + std::to_string(score) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  bumperScore "), std::string::npos) << r.out;
}

// --ledger prints each game's ledger after the events; a game whose score
// is its ledger's sum passes. In a process of its own: after a table run in
// this program's process the leak check at its end stops with a fault.
TEST(ContentPlay, TheLedgerOfAScoringGameBalances)
{
    QeTest::inFreshProcess([] { ledgerOfAScoringGame(); });
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
