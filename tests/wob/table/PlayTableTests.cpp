// What a play table reports: game begin and end with the flags the menus
// read, the single-play end (finish process, result screen, events in
// their order, the play time in whole seconds), the hot-seat end with its
// player records, achievements and every reason to refuse one, and the
// factory-settings warning with its operator-menu button.
#include "TableFlowTestHelpers.h"

#include "shell/GameServiceGlue.h"
#include "shell/UserProfile.h"
#include "support/LogCapture.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableFlowTest;

namespace {

// Copies by length, so it does not depend on a terminating zero.
std::string text(Qe::PureString s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

// Null until a message box is shown in the current test; SetUp resets it. It points at g_Box,
// which keeps the contents of an earlier box, so tests go through this pointer.
const TableMessageBox* g_LastBox = nullptr;
TableMessageBox g_Box;

// Each hook writes one journal line with its arguments. Since all write into the same journal, a
// test can compare the order of calls across different hooks as well as their values.
void hookReports() {
    tableGuiHooks.createFinishSingleGameProcess.add(
        HookRank::Default, +[](int contextId, u64 score, int legal, bool) -> void* {
            note("finish " + std::to_string(contextId) + " " + std::to_string(score) + " " + std::to_string(legal));
            // The address of a static serves as a non-null handle that stays valid after the call.
            // Its contents are not used.
            static int process;
            return &process;
        });
    tableGuiHooks.onSingleResultScreen.add(HookRank::Default,
                                           +[](void* process, const TableInfo&) {
                                               // The two texts tell whether the handle from
                                               // createFinishSingleGameProcess was passed on to the
                                               // result screen.
                                               note(process ? "result screen with process" : "result screen");
                                           });
    tableGuiHooks.showScreen.add(HookRank::Default, +[](Qe::PureString layer, Qe::PureString screen, int flags) {
        note("show " + text(layer) + " " + text(screen) + " " + std::to_string(flags));
    });
    // The line lists score, seconds, score speed, best minute and legal state. gameEnd takes the
    // best minute before the score speed, so those two appear swapped compared with the call.
    tableGuiHooks.onSingleGameEnd.add(HookRank::Default, +[](const SingleGameEnd& e) {
        note("event single end " + std::to_string(e.score) + " " + std::to_string(e.playSeconds) + " " +
             std::to_string(e.scoreSpeed) + " " + std::to_string(e.bestOneMinute) + " " +
             std::to_string(e.legalState));
    });
    tableGuiHooks.onContentProgress.add(HookRank::Default, +[] { note("event content progress"); });
    tableGuiHooks.clearHotseatResults.add(HookRank::Default, +[] { note("hotseat clear"); });
    tableGuiHooks.addHotseatResult.add(HookRank::Default, +[](int player, u64 score) {
        note("hotseat " + std::to_string(player) + " " + std::to_string(score));
    });
    tableGuiHooks.reportMetric.add(HookRank::Default, +[](Qe::PureString name) { note("metric " + text(name)); });
    tableGuiHooks.onHotseatGameEnd.add(HookRank::Default, +[] { note("event hotseat end"); });
    tableGuiHooks.showMessageBox.add(HookRank::Default, +[](const TableMessageBox& box) {
        // Copied because the test reads the box and calls its buttons after this hook has
        // returned.
        g_Box = box;
        g_LastBox = &g_Box;
        note("message box " + text(box.text));
    });
}

class PlayTableReports : public HookFixture {
protected:
    // The table info is filled in before the logic table is built from it. Context id 7 appears in
    // the finish line and picks the profile node in the high-score test. Achievement index i has
    // id 100 + i.
    void SetUp() override {
        HookFixture::SetUp();
        hookReports();
        g_LastBox = nullptr;
        TableInfo info;
        info.contextId = 7;
        for (int i = 0; i < TableInfo::kAchievements; ++i) info.achievementIds[i] = 100 + i;
        // Index 3 stands for a table entry without an achievement; the refusal cases use it.
        info.achievementIds[3] = -1;
        logic = std::make_unique<FakeLogicTable>(info, 0);
        table = logic->play.get();
    }
    // The logic table goes first, while the base fixture is still set up. The table pointer is
    // invalid from here on.
    void TearDown() override {
        logic.reset();
        HookFixture::TearDown();
    }

    std::unique_ptr<FakeLogicTable> logic;
    // Not owned: it points to the play table inside logic.
    PlayTable* table = nullptr;
};

TEST_F(PlayTableReports, TheGameFlagsFollowBeginEndAndRestart) {
    // Game type 2 is hot seat, so gameEnd changes the flags without the reports of a single game.
    table->setGameType(2);
    table->initialize(false);
    EXPECT_FALSE(table->m_GameInProgress);
    EXPECT_FALSE(table->m_GameOver);
    table->gameBegin_(true);
    EXPECT_TRUE(table->m_GameInProgress);
    EXPECT_FALSE(table->m_GameOver);
    table->gameEnd(10, 0, 0, 0, false);
    EXPECT_FALSE(table->m_GameInProgress);
    EXPECT_TRUE(table->m_GameOver);
    table->restart();
    EXPECT_FALSE(table->m_GameOver);
    // Sets m_GameOver again after restart() cleared it, so that initialize() has something to
    // clear in the next step.
    table->gameEnd(10, 0, 0, 0, false);
    table->initialize(false);
    EXPECT_FALSE(table->m_GameOver);
    // Not a single game: no finish process, no screens, no events.
    EXPECT_EQ(count("event content progress"), 0);
    // This is the line the finish hook would write for context 7, score 10 and legal state 0; -1
    // means it is not in the journal.
    EXPECT_EQ(indexOf("finish 7 10 0"), -1);
}

// A headless run's log tells how its games went: the begin, each change of
// the balls left (a repeated count is not logged again) and the end.
TEST_F(PlayTableReports, TheGamesReportsAreLoggedAtInfo) {
    table->setGameType(2);
    // Collects the log lines from here to the end of the test, so the game has to begin after it.
    QeTest::LogCapture capture(Qe::INFO);
    table->gameBegin_(true);
    table->setNBalls(3);
    table->setNBalls(3);
    table->setNBalls(2);
    table->gameEnd(1250, 0, 0, 0, false);
    std::vector<std::string> game;
    // Other lines may be logged at the same level, so only those about the game and the balls are
    // compared.
    for (const std::string& line : capture.lines)
        if (line.find("game") != std::string::npos || line.find("balls left") != std::string::npos)
            game.push_back(line);
    const std::vector<std::string> expected = {"game begin", "balls left 3", "balls left 2", "game end, score 1250"};
    EXPECT_EQ(game, expected);
    EXPECT_EQ(table->nBalls(), 2);
}

// A hot-seat game's log names the player whose ball ends, counted from 1,
// and its end the number of players.
TEST_F(PlayTableReports, AHotSeatGamesBallEndsAndItsEndAreLogged) {
    QeTest::LogCapture capture(Qe::INFO);
    table->gameBegin_(true);
    // The player index counts from 0 and is logged plus one, while the ball number is logged as
    // given: index 2 with ball 3 becomes "player 3: ball 3".
    table->playerBallEnded(0, 1, 1200);
    table->playerBallEnded(2, 3, 800);
    table->endHotseatGame(3, 1200, 0, 800, 0);
    std::vector<std::string> game;
    // rfind with position 0 tests whether the line starts with the text.
    for (const std::string& line : capture.lines)
        if (line.rfind("player ", 0) == 0 || line.rfind("hot-seat", 0) == 0) game.push_back(line);
    const std::vector<std::string> expected = {"player 1: ball 1 over, score 1200", "player 3: ball 3 over, score 800",
                                               "hot-seat game end, 3 players"};
    EXPECT_EQ(game, expected);
}

TEST_F(PlayTableReports, ASingleGameEndHandsTheGameToTheResultScreenThenRaisesItsEventsInOrder) {
    // The difference of 12.6 s is reported as 13 seconds.
    logic->gameStart = 100.0f;
    logic->logicTime = 112.6f;
    table->gameBegin_(true);
    table->gameEnd(123456, 9000, 77, 2, false);
    // The finish process comes first because its handle is needed by the result screen. The
    // single-end event is raised before that screen is announced and shown, the content progress
    // after it.
    const std::vector<std::string> expected = {
        "finish 7 123456 2",
        "event single end 123456 13 77 9000 2",
        "result screen with process",
        "show Screens ResultScreen 128",
        "event content progress",
    };
    EXPECT_EQ(journal(), expected);
}

TEST_F(PlayTableReports, ThePlayTimeIsRoundedToWholeSecondsAndNeverNegative) {
    struct Case {
        float start, now;
        u32 seconds;
    } cases[] = {{100.0f, 112.6f, 13}, {100.0f, 112.4f, 12}, {5.0f, 5.0f, 0}, {0.0f, 0.49f, 0}, {50.0f, 10.0f, 0}};
    for (const Case& c : cases) {
        journal().clear();
        logic->gameStart = c.start;
        logic->logicTime = c.now;
        table->gameEnd(1, 2, 3, -1, false);
        // Entry 0 is the finish line, so the event is entry 1. The legal state passed as -1
        // arrives in the event as 0.
        EXPECT_EQ(journal().at(1), "event single end 1 " + std::to_string(c.seconds) + " 3 2 0")
            << c.start << " -> " << c.now;
    }
}

TEST_F(PlayTableReports, AHotSeatEndListsThePlayersFromTheLastAndRefusesOtherCounts) {
    table->gameBegin_(true);
    table->endHotseatGame(4, 5, 6, 7, 8);
    EXPECT_FALSE(table->m_GameInProgress) << "a finished hot-seat game is no longer running";
    // The old results are cleared before new ones are added. Players are added from the last to
    // the first, numbered from 1, each with the score at its own place: player 4 has 8, player 1
    // has 5.
    const std::vector<std::string> expected = {
        "hotseat clear", "hotseat 4 8", "hotseat 3 7", "hotseat 2 6", "hotseat 1 5",
        "show Screens HSResultScreen 0", "metric Local Hotseat GameEnd", "event hotseat end",
    };
    EXPECT_EQ(journal(), expected);
    EXPECT_TRUE(table->m_GameOver);

    journal().clear();
    // With two players the third and fourth scores are not used, so the list starts with player 2.
    table->endHotseatGame(2, 5, 6, 0, 0);
    EXPECT_EQ(journal().at(1), "hotseat 2 6");
    EXPECT_EQ(journal().at(2), "hotseat 1 5");

    // Counts outside 2 to 4 are refused before anything is reported. The empty journal shows that
    // even the earlier results were not cleared.
    for (int players : {1, 5, 0, -2}) {
        journal().clear();
        EXPECT_FATAL(table->endHotseatGame(players, 1, 2, 3, 4)) << players;
        EXPECT_TRUE(journal().empty()) << players;
    }
}

TEST_F(PlayTableReports, AnAchievementUnlocksOnceAndNeverWhenTheGameDoesNotCount) {
    // The hooks below are plain function pointers and cannot capture, so they share these statics.
    // Statics outlive the test, which is why both are set again at the start.
    static std::vector<int> unlocked;
    static bool enabled;
    unlocked.clear();
    enabled = true;
    tableGuiHooks.achievementsEnabled.add(HookRank::Default, +[] { return enabled; });
    tableGuiHooks.isAchievementUnlocked.add(HookRank::Default, +[](int id) {
        for (int u : unlocked)
            if (u == id) return true;
        return false;
    });
    tableGuiHooks.setAchievementUnlocked.add(HookRank::Default, +[](int id) { unlocked.push_back(id); });

    // Index 2 has id 102. On the second call the isAchievementUnlocked hook finds it in the list,
    // so it is not unlocked again.
    table->achievementEarned(2);
    table->achievementEarned(2);
    EXPECT_EQ(unlocked, std::vector<int>{102});

    struct Case {
        const char* why;
        int index;
        int gameType;
        bool invalid;
        bool enabled;
    } refused[] = {
        {"past the count", TableInfo::kAchievements, 0, false, true},
        {"negative index", -1, 0, false, true},
        {"id -1", 3, 0, false, true},
        {"hot seat", 5, 2, false, true},
        {"split play", 5, -1, false, true},
        {"invalidated game", 5, 0, true, true},
        {"achievements off", 5, 0, false, false},
    };
    for (const Case& c : refused) {
        table->setGameType(c.gameType);
        table->gameBegin_(true);
        // Comes after gameBegin_ because a new game counts again: the unlock at the end succeeds
        // although an earlier game was invalidated.
        if (c.invalid) table->invalidateGame(1);
        enabled = c.enabled;
        table->achievementEarned(c.index);
        // The list still holds just id 102 from the start of the test.
        EXPECT_EQ(unlocked.size(), 1u) << c.why;
    }
    // Refused, it was not used up: once the game counts it unlocks.
    table->setGameType(0);
    table->gameBegin_(true);
    enabled = true;
    table->achievementEarned(5);
    EXPECT_EQ(unlocked, (std::vector<int>{102, 105}));
}

TEST_F(PlayTableReports, TheFactorySettingsWarningsOperatorMenuButtonResetsAndRestarts) {
    // The warning goes through the showMessageBox hook, which leaves its copy in g_LastBox.
    table->ActivateFactorySettingsWarningWindow();
    ASSERT_NE(g_LastBox, nullptr);
    EXPECT_EQ(text(g_LastBox->text), "NOT_FACTORY_SETTINGS_POPUP");
    // ASSERT ends the test here if the count is wrong, before the second button is read.
    ASSERT_EQ(g_LastBox->buttonCount, 2);
    EXPECT_EQ(text(g_LastBox->buttons[0].text), "MBOK");
    EXPECT_EQ(g_LastBox->buttons[0].style, 0);
    // The OK button has no action bound, so a caller must check isBound() before calling one.
    EXPECT_FALSE(g_LastBox->buttons[0].action.isBound());
    EXPECT_EQ(text(g_LastBox->buttons[1].text), "OPERATOR_MENU");
    EXPECT_EQ(g_LastBox->buttons[1].style, 1);
    // Removes the message box line, so that what follows is just the effect of the button.
    journal().clear();
    // The settings are put back before the restart, so the new game starts with them.
    g_LastBox->buttons[1].action();
    EXPECT_EQ(journal(), (std::vector<std::string>{"logic.SetFactorySettings", "logic.Restart"}));
}

TEST_F(PlayTableReports, TheMultiplayPenaltyIsTheMetaGamesAndZeroWithoutOne) {
    EXPECT_EQ(table->multiplayPenalty(), 0);
    cHotSeatMetaGame meta;
    meta.SetPenalty(2500);
    // The table keeps the pointer, as the next line reads the penalty through it.
    table->setMetaGame(&meta, 0);
    EXPECT_EQ(table->multiplayPenalty(), 2500);
    // meta ends with this function, but the table lives until TearDown, so the pointer is taken
    // back first.
    table->setMetaGame(nullptr, 0);
}

TEST_F(PlayTableReports, ResettingTheLocalHighScoresRefillsTheTablesDefaults) {
    // The hook is global and outlives this test, so the previous one is kept and put back at the
    // end.
    UserProfile::DefaultHighscoresHook saved = UserProfile::defaultHighscoresHook;
    // Writes up to max entries into out and returns how many it wrote. For another context, or
    // with room for fewer than two, it returns 0.
    UserProfile::defaultHighscoresHook = +[](int contextId, sLocalHighScore* out, int max) {
        if (contextId != 7 || max < 2) return 0;
        out[0].score = 5000;
        out[1].score = 1000;
        return 2;
    };
    sTableNodeBase* node = userProfile.tableNode(7);
    ASSERT_NE(node, nullptr);
    node->highScoreCount = 0;
    // One of the old scores, 9000000, is higher than both defaults. It must still disappear, so
    // the reset has to empty the list and not merge the defaults into it.
    for (long long score : {9000000LL, 12LL, 700LL}) node->AddLocalHighScore(Qe::PureUcs2(), score);
    table->ResetLocalHighScore();
    ASSERT_EQ(node->highScoreCount, 2);
    EXPECT_EQ(node->highScores[0].score, 5000);
    EXPECT_EQ(node->highScores[1].score, 1000);
    // The node belongs to the global profile, so the list is emptied again for the tests that
    // follow.
    node->highScoreCount = 0;
    UserProfile::defaultHighscoresHook = saved;
}

TEST_F(PlayTableReports, ABeatenCompetitionEntryRaisesTheEventOnlyForThePlayersOwnBest) {
    tableGuiHooks.onBeatOwnHighscore.add(HookRank::Default, +[] { note("event beat own highscore"); });
    // Three kinds are set, but the whole journal must hold a single line, so two of them raise
    // nothing.
    for (int kind : {1, 2, 0}) table->SetCompetitionInfo(kind, Qe::PureUcs2());
    EXPECT_EQ(journal(), std::vector<std::string>{"event beat own highscore"});
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
