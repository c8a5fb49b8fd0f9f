// The ball manager's game flow on the rig: games of one to four players,
// drains against the ball-out threshold, the saver, tilt and extra balls,
// hot-seat turns with their snapshots, the multiplayer penalty, the score
// texts, the ranking, the rules' interface and the stored-state block. The
// rules are the test: it answers startBallOutGame, penalty and
// prepareGameOver by calling the answering slots when it is ready.
#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/DotMatrix/DMInterface.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/CallJournal.h"
#include "CTessel/RGX/TSTable.h"
#include "LogCapture.h"
#include "rig/TableCalls.h"
#include "rig/TableRig.h"
#include "shell/GameServiceGlue.h"
#include "shell/UserProfile.h"
#include "table/TableHudLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Lines = std::vector<std::string>;

// A launcher with a saver, the score display, three ball-out hooks of
// priorities 5, 10 and 1, a hot-seat hook and a probe on every signal the
// rules hear.
const char* const kGame =
    "launch = PlungerLauncher()\nsaver = BallSaver()\nsaver.defaultTime = 10.0\n"
    "dmi = DMInterface()\npts = Message()\npts.ReplaceOnly = True\nwho = Message()\nwho.ReplaceOnly = True\n"
    "num = Message()\nnum.ReplaceOnly = True\nspd = Message()\nspd.ReplaceOnly = True\nbest = Message()\n"
    "best.ReplaceOnly = True\n"
    "setup = ScoreDisplaySetup()\nsetup.pointsMsg = pts\nsetup.playersMsg = who\nsetup.ballsLeftMsg = num\n"
    "setup.ScoreSpeedMessage = spd\nsetup.BestOneMinute = best\n"
    "bm.DMI = dmi\nbm.DefaultScoreDisplaySetup = setup\nbm.noBalls = 2\n"
    "h5 = Ballout()\nh5.Priority = 5\nh10 = Ballout()\nh10.Priority = 10\nh1 = Ballout()\nh1.Priority = 1\n"
    "b5 = SignalProbe()\nb10 = SignalProbe()\nb1 = SignalProbe()\n"
    "connect(h5.ballout, b5.void)\nconnect(h10.ballout, b10.void)\nconnect(h1.ballout, b1.void)\n"
    "hot = HotSeatHandler()\nloaded = SignalProbe()\nconnect(hot.loaded, loaded.void)\n"
    "out = SignalProbe()\nover = SignalProbe()\npen = SignalProbe()\nsel = SignalProbe()\ngo = SignalProbe()\n"
    "again = SignalProbe()\nhide = SignalProbe()\nleft = SignalProbe()\nauto = SignalProbe()\n"
    "connect(bm.startBallOutGame, out.void)\nconnect(bm.prepareGameOver, over.void)\n"
    "connect(bm.penalty, pen.int)\nconnect(bm.playerSelected, sel.int)\nconnect(bm.gameOver, go.void)\n"
    "connect(bm.shootAgain, again.void)\nconnect(bm.hideBall, hide.int)\n"
    "connect(bm.ballsLeftOnThePlayfield, left.int)\nconnect(bm.autoLaunchNeed, auto.void)\n";

// A running minimal table with the kGame script on top. Construction starts the table, runs one
// frame and picks up the ball manager, so a test can call slots at once. Drains and answers go in
// through the helpers, and what the rules would hear comes back from Take as text in signal order.
struct GameRig {
    explicit GameRig(int mode = 0, const std::string& more = "") : rig(TableRig::Minimal() + kGame + more, Mode(mode)) {
        // The texts that the ScoreTexts tests expect grow from these entries: "BALL" becomes "BALL
        // 1", "pLayer" becomes "PLAYER 1" and "Best1Min" becomes "BEST: 0".
        rig.SetStrings({{"pLayer", "PLAYER"}, {"BALL", "BALL"}, {"ScoreSpd", "SPEED"}, {"Best1Min", "BEST"}}, {});
        rig.Start();
        rig.Frame(kStep);
        bm = rig.Table().m_BallManager;
        // Throws away what the start and the first frame signalled, so a test's first Take holds
        // only what the test itself caused.
        journal.Take();
    }
    // The tests use 0 for a single player, 1 for the multiplayer game with its penalty, 2 to 4 for
    // a hot seat of that many, and -1 to let the startGame payload decide. It is static because
    // the constructor needs it before `rig` exists.
    static TableRig::Options Mode(int mode) {
        TableRig::Options o;
        o.mode = mode;
        return o;
    }
    TSTarget* BM() { return bm; }
    // The payload counts only in mode -1; in the other modes the table's own setting wins, so
    // StartGame(3) in mode 0 still gives one player.
    void StartGame(s64 players = 1) { CallInt(bm, "startGame", players); }
    // `n` balls in play (not captured), none in the launcher.
    void InPlay(int n) { rig.Table().m_BallsInPlay = n >= 32 ? ~0u : (1u << n) - 1u; }
    // Sends only the drain and leaves m_BallsInPlay as it is, so call InPlay first: the balls left
    // are worked out from that mask. After InPlay(2) the first drain reports 1 left.
    void Drain(s64 ball) { CallInt(bm, "ballout", ball); }
    void Step() { rig.Frame(kStep); }
    Lines Take() { return journal.Take(); }
    // The rules end the ball: balloutFinished, then the next logic step.
    Lines EndBall(s64 ball) {
        // With one ball in play the drain leaves 0, which reaches even the lowest threshold, so
        // the ball really ends.
        InPlay(1);
        Drain(ball);
        Call(bm, "balloutFinished");
        Step();
        return Take();
    }

    static constexpr float kStep = 1.0f / 60;
    TableRig rig;
    BallManager* bm = nullptr;
    ProbeJournal journal;
};

TEST(GameFlow, ASinglePlayerGameEndsItsBallsThroughTheHooksAndReportsTheResult) {
    GameRig g;
    g.StartGame(1);
    EXPECT_EQ(g.Take(), Lines{"sel.int(0)"});
    EXPECT_EQ(g.bm->m_Players, 1);
    EXPECT_EQ(g.bm->m_BallsLeft, 2);
    EXPECT_EQ(g.rig.Play().Calls("gameBegin").size(), 1u);

    g.InPlay(1);
    g.Drain(0);
    // The hooks fire from the highest priority down, 10, 5, 1, although the script declares them
    // 5, 10, 1. The rules' startBallOutGame comes last, once the hooks have run.
    EXPECT_EQ(g.Take(), (Lines{"hide.int(0)", "left.int(0)", "b10.void", "b5.void", "b1.void", "out.void"}));
    Call(g.BM(), "balloutFinished");
    g.Step();
    // The script sets noBalls to 2, so after the first ball one is left and the same player is
    // selected again.
    EXPECT_EQ(g.Take(), Lines{"sel.int(0)"});
    EXPECT_EQ(g.bm->m_BallsLeft, 1);
    EXPECT_FALSE(g.bm->m_EndingGame) << "a ball is in play";
    // The second ball uses up the count: prepareGameOver takes the place of the next
    // playerSelected.
    EXPECT_EQ(g.EndBall(0), (Lines{"hide.int(0)", "left.int(0)", "b10.void", "b5.void", "b1.void", "out.void",
                                   "over.void"}));
    // From the game's end being prepared to the game over no ball is in
    // play (the stuck-ball watch rests).
    EXPECT_TRUE(g.bm->m_EndingGame);

    // The result: the highest score, the best minute, the speed as a 32-bit
    // count (truncated, clamped, not a number as 0) and fair play.
    struct Case {
        s64 score;
        f32 seconds;
        u64 speed;
    };
    // The speed is score over seconds. 39 / 10 = 3.9 is cut to 3; 5000000000 / 1 does not fit and
    // is held at 2147483647; 0 / 0 is not a number and gives 0.
    for (const Case& c : {Case{39, 10.0f, 3}, Case{5000000000LL, 1.0f, 2147483647}, Case{0, 0.0f, 0}}) {
        ScoreBoard& board = *g.rig.Table().m_ScoreBoard;
        board.m_Score = c.score;
        board.m_BestOneMinute = 77;
        // Puts the score board's start time back by the case's seconds, so the time played comes
        // out as that number without running frames.
        board.m_Time = g.rig.Table().GetLogicTime() - c.seconds;
        // The gameOverPrepared of the previous case stopped the manager, so each case has to set
        // it running again.
        g.bm->m_Run = true;
        Call(g.BM(), "gameOverPrepared");
        EXPECT_EQ(g.Take(), Lines{"go.void"});
        EXPECT_FALSE(g.bm->m_Run);
        EXPECT_FALSE(g.bm->m_EndingGame);
        EXPECT_EQ(g.rig.Play().lastGameEnd[0], u64(c.score));
        EXPECT_EQ(g.rig.Play().lastGameEnd[1], 77u);
        EXPECT_EQ(g.rig.Play().lastGameEnd[2], c.speed) << c.score;
    }
    // Stopped until the runtime's game-over flag clears; then the table
    // starts again and waits for a game.
    g.Step();
    EXPECT_FALSE(g.bm->m_Run);
    g.rig.Play().m_GameOver = false;
    g.Step();
    EXPECT_TRUE(g.bm->m_Run);
    EXPECT_EQ(g.bm->m_BallsLeft, 0);
    // A table reset between the two (the game left during the initials)
    // ends the rest as well.
    g.StartGame(1);
    // Two ball ends use up the two balls of noBalls, which brings the game to its prepared end
    // without gameOverPrepared being called.
    g.EndBall(0);
    g.EndBall(0);
    ASSERT_TRUE(g.bm->m_EndingGame);
    g.rig.Table().Reset();
    EXPECT_FALSE(g.bm->m_EndingGame);
}

// A ball ends when the balls left after a drain are at or below m_BalloutAt. Two in play leave 1:
// with threshold 0 play goes on, with threshold 1 the hooks and the rules are called.
TEST(GameFlow, DrainsEndTheBallOnlyAtTheThreshold) {
    struct Case {
        const char* what;
        int balloutAt;
        int inPlay;
        bool saving;
        bool game;
        // The complete journal of the drain in order, so a signal too many fails the case just as
        // a missing one does.
        Lines heard;
    };
    const Case cases[] = {
        {"two balls, threshold 0", 0, 2, false, true, {"hide.int(1)", "left.int(1)"}},
        {"two balls, threshold 1", 1, 2, false, true,
         {"hide.int(1)", "left.int(1)", "b10.void", "b5.void", "b1.void", "out.void"}},
        {"the saver gives it back", 0, 1, true, true, {"hide.int(1)", "auto.void"}},
        {"no game runs", 0, 1, false, false, {"hide.int(1)", "left.int(0)"}},
    };
    for (const Case& c : cases) {
        GameRig g;
        if (c.game) g.StartGame(1);
        g.Take();
        g.bm->m_BalloutAt = c.balloutAt;
        // A saver that is saving turns the drain into an automatic launch: neither
        // ballsLeftOnThePlayfield nor the hooks are heard.
        if (c.saving) Call(g.rig.Find("saver"), "saveBall");
        g.Take();
        g.InPlay(c.inPlay);
        g.Drain(1);
        EXPECT_EQ(g.Take(), c.heard) << c.what;
        // The drain alone does not touch the player's ball count, not even when it ends the ball.
        // The count goes down in the step after balloutFinished.
        EXPECT_EQ(g.bm->m_BallsLeft, c.game ? 2 : 0) << c.what;
    }
    // Two drains in one step count down one after the other.
    GameRig g;
    g.StartGame(1);
    // The mask keeps both bits through the two drains. The second drain must therefore go on from
    // the cached count, 2 to 1 to 0; counting the mask afresh would report 1 twice and the ball
    // would not end.
    g.InPlay(2);
    g.Drain(0);
    g.Drain(1);
    EXPECT_EQ(g.Take(), (Lines{"sel.int(0)", "hide.int(0)", "left.int(1)", "hide.int(1)", "left.int(0)", "b10.void",
                               "b5.void", "b1.void", "out.void"}));
    // A drain of no particular ball is counted but names none.
    g.Step();
    g.InPlay(2);
    g.Drain(-1);
    EXPECT_EQ(g.Take(), Lines{});
    // The count had reached 0 before the step. The 1 shows that after a step it is taken from the
    // mask again, 2 - 1.
    EXPECT_EQ(g.bm->m_CachedBallsLeft, 1);
}

// The saver is saving here as well, yet no auto.void is expected, and out.void is missing because
// the rules are not asked. With an extra ball waiting, shootAgain follows the hooks.
TEST(GameFlow, ATiltedDrainAsksNoSaverAndEndsTheBallWithoutTheRules) {
    for (bool extra : {false, true}) {
        GameRig g;
        g.StartGame(1);
        Call(g.rig.Find("saver"), "saveBall");
        if (extra) g.bm->ExtraReached();
        g.Take();
        NudgeManager& nudge = *g.rig.Table().m_NudgeManager;
        nudge.m_TiltLimit = 3;
        // A tilt value equal to the limit already counts as tilted.
        nudge.m_Tilt = 3;
        CallJournal::Recording() = true;
        CallJournal::Clear();
        g.InPlay(1);
        g.Drain(0);
        const Lines calls = CallJournal::Calls();
        CallJournal::Recording() = false;
        CallJournal::Clear();
        Lines expected = {"hide.int(0)", "left.int(0)", "b10.void", "b5.void", "b1.void"};
        if (extra) expected.push_back("again.void");
        EXPECT_EQ(g.Take(), expected) << extra;
        EXPECT_FALSE(nudge.IsTilted()) << "the full reset lifted the tilt" << extra;
        EXPECT_EQ(nudge.m_Tilt, 0) << extra;
        g.Step();
        // Nobody calls balloutFinished in this test: the step alone completes the ball. The count
        // drops from 2 to 1, unless the extra ball pays for it.
        EXPECT_EQ(g.bm->m_BallsLeft, extra ? 2 : 1) << extra;
    }
}

// m_Limit is how many extra balls may still be earned and m_Reached how many are waiting. From a
// limit of 2, two requests succeed and the third is refused. Each ball end then uses up one
// waiting ball, so only the third ball end lowers m_BallsLeft.
TEST(GameFlow, ExtraBallsShootAgainAndKeepTheBallCount) {
    GameRig g;
    g.StartGame(1);
    g.Take();
    EXPECT_EQ(g.bm->m_Limit, 2);
    EXPECT_TRUE(g.bm->ExtraReached());
    EXPECT_TRUE(g.bm->ExtraReached());
    EXPECT_FALSE(g.bm->ExtraReached());
    EXPECT_EQ(g.bm->m_Reached, 2);
    for (int i = 0; i < 2; ++i) {
        const Lines heard = g.EndBall(0);
        EXPECT_EQ(heard.back(), "again.void") << i;
        EXPECT_EQ(g.bm->m_BallsLeft, 2) << i;
    }
    EXPECT_EQ(g.EndBall(0).back(), "sel.int(0)");
    EXPECT_EQ(g.bm->m_BallsLeft, 1);
    // setExtraPerBall sets both at once.
    CallInt(g.BM(), "setExtraPerBall", 1);
    EXPECT_EQ(g.bm->m_Limit, 1);
    EXPECT_EQ(g.bm->m_ExtraPerBall, 1);
}

TEST(GameFlow, ThePlayerCountComesFromTheTableOrThePayload) {
    struct Case {
        int mode;
        s64 payload;
        s32 players;
    };
    // Mode 2 beats a payload of 3, and mode 4 a payload of 1. In mode -1 the payload is held
    // within 1 to 4: 9 gives 4, 0 gives 1 and 3 stays 3. Mode 0 gives one player whatever is
    // asked.
    for (const Case& c : {Case{2, 3, 2}, Case{-1, 9, 4}, Case{-1, 0, 1}, Case{-1, 3, 3}, Case{4, 1, 4}, Case{0, 3, 1}}) {
        GameRig g(c.mode);
        g.StartGame(c.payload);
        EXPECT_EQ(g.bm->m_Players, c.players) << c.mode << " " << c.payload;
    }
}

// The picture-in-picture mode lives in the player's profile; a change
// during play reaches the rules once, with the new mode (0 among them).
TEST(GameFlow, APictureInPictureChangeDuringPlayReachesTheRulesOnce) {
    // The profile is global and outlives the test, so the layout found at the start is put back by
    // the destructor, also when the test leaves early.
    struct ProfileLayout {
        const unsigned short saved = userProfile.tableHudLayout();
        ~ProfileLayout() { userProfile.setTableHudLayout(saved); }
        void SetPip(int mode) {
            TableHudLayout layout(userProfile.tableHudLayout());
            layout.setPipMode(mode);
            userProfile.setTableHudLayout(layout.get());
        }
    } profile;
    // Set before the rig is built, so that the game begins with mode 1 and its first step has no
    // change to report.
    profile.SetPip(1);
    GameRig g(0, "pip = SignalProbe()\nconnect(bm.PIP_Config_Changed, pip.int)\n");
    g.StartGame(1);
    g.Step();
    EXPECT_EQ(g.Take(), Lines{"sel.int(0)"});
    // The second Step would repeat the signal if the new mode were not remembered. Going from 3 to
    // 0 checks that 0 is reported like any other mode.
    for (const int mode : {3, 0}) {
        profile.SetPip(mode);
        g.Step();
        g.Step();
        EXPECT_EQ(g.Take(), Lines{"pip.int(" + std::to_string(mode) + ")"});
    }
}

// At each turn change the leaving player's state is stored and the next player's loaded, then
// HotSeatHandler fires `loaded`, then playerSelected names the player. The order matters to rules
// that read their state on playerSelected.
TEST(HotSeat, ThreePlayersTakeTurnsEachWithTheirOwnState) {
    GameRig g(3);
    g.StartGame(3);
    EXPECT_TRUE(g.rig.Table().CheckUserFlag(TSStr(TSUserFlags::kHotseatSaveMode)));
    EXPECT_EQ(g.Take(), Lines{"sel.int(0)"});
    // Player 0 changes what belongs to them and to the game.
    g.bm->m_BalloutAt = 1;
    g.bm->m_Limit = 0;
    g.rig.Table().m_ScoreBoard->m_Score = 500;
    Lines selected;
    QeTest::LogCapture log(Qe::INFO);
    // Three players with two balls each make six ball ends. The five here each lead to another
    // turn; the sixth, after the loop, ends the game.
    for (int turn = 0; turn < 5; ++turn) {
        g.InPlay(1);
        g.Drain(0);
        Call(g.BM(), "balloutFinished");
        g.Step();
        const Lines heard = g.Take();
        ASSERT_GE(heard.size(), 2u);
        EXPECT_EQ(heard[heard.size() - 2], "loaded.void") << turn;
        selected.push_back(heard.back());
        if (turn == 0) {
            // Player 1 starts from the game's first state: their own
            // threshold, not player 0's; the game's values carry on.
            EXPECT_EQ(g.bm->m_BalloutAt, 0);
            EXPECT_EQ(g.bm->m_Limit, 2);
            EXPECT_EQ(g.bm->m_Players, 3);
            EXPECT_EQ(g.bm->m_Player, 1);
            // The score board now belongs to player 1, so player 0's 500 has to come from the
            // score kept at the turn change.
            EXPECT_EQ(g.bm->GetPlayerScore(0), 500u);
        }
        // After turn 2 the order has wrapped to player 0, who gets back the threshold of 1 set
        // before the loop and has used one ball of two.
        if (turn == 2) {
            EXPECT_EQ(g.bm->m_BalloutAt, 1) << "player 0's own again";
            EXPECT_EQ(g.bm->m_BallsLeft, 1);
        }
    }
    EXPECT_EQ(selected, (Lines{"sel.int(1)", "sel.int(2)", "sel.int(0)", "sel.int(1)", "sel.int(2)"}));
    // The log names the player whose ball ended, the ball and their score.
    Lines ended;
    for (const std::string& line : log.lines)
        if (line.find(" over, score ") != line.npos) ended.push_back(line);
    // The log counts players and balls from 1, the code from 0: "player 1" here is m_Player 0.
    EXPECT_EQ(ended, (Lines{"player 1: ball 1 over, score 500", "player 2: ball 1 over, score 0",
                            "player 3: ball 1 over, score 0", "player 1: ball 2 over, score 500",
                            "player 2: ball 2 over, score 0"}));
    g.InPlay(1);
    g.Drain(0);
    Call(g.BM(), "balloutFinished");
    g.Step();
    EXPECT_EQ(g.Take().back(), "over.void");
    EXPECT_EQ(g.bm->m_Player, 2);
    Call(g.BM(), "gameOverPrepared");
    // The player count comes first, then four scores in player order; the places of players
    // without points, and of the fourth who does not exist, hold 0.
    EXPECT_EQ(g.rig.Play().Calls("endHotseatGame"), Lines{"endHotseatGame(3, 500, 0, 0, 0)"});
}

// Each turn tells the play table whose it is: the hot-seat colour, which
// the play table answers from its meta game and current player, follows.
TEST(HotSeat, EachTurnTellsThePlayTableWhoseTurnBegins) {
    GameRig g(3);
    RecordingPlayTable& play = g.rig.Play();
    cHotSeatMetaGame meta;
    play.ownPlayerIndex = true;
    play.setMetaGame(&meta, 2);
    g.StartGame(3);
    EXPECT_EQ(play.multiPlayerIndex(-1), 0);
    std::vector<int> colours;
    for (int turn = 0; turn < 4; ++turn) {
        g.EndBall(0);
        colours.push_back(play.multiPlayerIndex(-1));
        EXPECT_FALSE(g.rig.Table().m_DefaultDmdColour);
    }
    // Player 0 begins, so the first ball end already moves on to 1; after 2 the turn wraps to 0.
    EXPECT_EQ(colours, (std::vector<int>{1, 2, 0, 1}));
    // `meta` is declared after `g` and so destroyed before it. The play table must let go of the
    // pointer while the object still exists.
    play.setMetaGame(nullptr, 0);
}

// The penalty goes between the hooks and the rules' ball-out game: startBallOutGame waits until
// penaltyFinished has answered. 10 percent of 1000 is 100, which is signalled and already taken
// from the score by then, leaving 900.
TEST(Multiplayer, ABallEndTakesThePenaltyFirst) {
    GameRig g(1);
    g.rig.Table().m_MultiplayPenalty = 10;
    g.StartGame(1);
    g.Take();
    g.rig.Table().m_ScoreBoard->m_Score = 1000;
    g.InPlay(1);
    g.Drain(0);
    EXPECT_EQ(g.Take(), (Lines{"hide.int(0)", "left.int(0)", "b10.void", "b5.void", "b1.void", "pen.int(100)"}));
    EXPECT_EQ(g.rig.Table().m_ScoreBoard->m_Score, 900);
    Call(g.BM(), "penaltyFinished");
    EXPECT_EQ(g.Take(), Lines{"out.void"});
    Call(g.BM(), "balloutFinished");
    g.Step();
    // The game never ends by balls here: the count goes down, the player
    // plays on.
    EXPECT_EQ(g.Take(), Lines{"sel.int(0)"});
    EXPECT_EQ(g.bm->m_BallsLeft, 1);
}

// ---- score texts ---------------------------------------------------------------------------

std::string Narrow(const TSUcs2& text) {
    // Keeps only the low byte of each character, which is enough for the plain ASCII texts
    // compared here but would garble others.
    std::string out;
    for (unsigned i = 0; i < text.GetLength(); ++i) out += char(text.GetData()[i]);
    return out;
}

TEST(ScoreTexts, SinglePlayShowsFiveMessagesAndHotSeatThree) {
    GameRig g;
    g.bm->m_Spec = true;
    g.StartGame(1);
    const DMInterface& dmi = *g.rig.Get<DMInterface>("dmi");
    Lines keys;
    for (int i = 0; i < dmi.m_Messages.count; ++i)
        keys.emplace_back(dmi.m_Messages[i]->m_Key.GetData(), dmi.m_Messages[i]->m_Key.GetLength());
    EXPECT_EQ(keys, (Lines{"best", "spd", "pts", "num", "who"}));
    EXPECT_EQ(Narrow(g.bm->m_PlayerMsg->m_Txt), "");
    EXPECT_EQ(Narrow(g.bm->m_BallMsg->m_Txt), "BALL 1");
    // The score text is still blank right after startGame; the next step fills it in.
    EXPECT_EQ(Narrow(g.bm->m_ScoreMsg->m_Txt), "");
    g.Step();
    EXPECT_EQ(Narrow(g.bm->m_ScoreMsg->m_Txt), "0");
    EXPECT_EQ(Narrow(g.bm->m_BestOneMinuteMsg->m_Txt), "BEST: 0");
    // Detailed feedback off blanks the two at once.
    g.bm->SetDetailedScoreFeedback(false);
    // No Step in between: the call itself has to blank both texts.
    EXPECT_EQ(Narrow(g.bm->m_BestOneMinuteMsg->m_Txt), "");
    EXPECT_EQ(Narrow(g.bm->m_ScoreSpeedMsg->m_Txt), "");

    GameRig two(2);
    two.bm->m_Spec = true;
    two.StartGame(2);
    EXPECT_FALSE(two.bm->m_ScoreSpeedMsg);
    EXPECT_FALSE(two.bm->m_BestOneMinuteMsg);
    EXPECT_EQ(two.rig.Get<DMInterface>("dmi")->m_Messages.count, 3);
    EXPECT_EQ(Narrow(two.bm->m_PlayerMsg->m_Txt), "PLAYER 1");
}

// ---- ranking ---------------------------------------------------------------------------------

TEST(Ranking, PlacesGoLowestScoreFirstAndCycle) {
    // The numbered score signals follow the place, not the player: player1_score carries the score
    // in place 0, here the 200 of the player with index 1. After the last place getNext starts
    // again at place 0.
    GameRig g(0, "rank = Ranking()\nplace = SignalProbe()\ns1 = SignalProbe()\ns2 = SignalProbe()\n"
                 "s3 = SignalProbe()\nconnect(rank.place, place.int)\nconnect(rank.player1_score, s1.int)\n"
                 "connect(rank.player2_score, s2.int)\nconnect(rank.player3_score, s3.int)\n");
    TSTarget* rank = g.rig.Find("rank");
    // Nobody playing: nothing to hand out.
    Call(rank, "reset");
    Call(rank, "getNext");
    EXPECT_EQ(g.Take(), Lines{});
    g.bm->m_Players = 3;
    g.bm->m_Player = 2;
    g.bm->m_PlayerScores[0] = 500;
    g.bm->m_PlayerScores[1] = 200;
    // Player 2 is the current one, so their score is read from the score board; the other two come
    // from m_PlayerScores. That gives 500, 200, 900 and the order 1, 0, 2.
    g.rig.Table().m_ScoreBoard->m_Score = 900;
    Call(rank, "reset");
    const auto& order = static_cast<Ranking*>(rank)->m_Players;
    EXPECT_EQ(std::vector<s64>(order.items, order.items + order.count), (std::vector<s64>{1, 0, 2}));
    for (int i = 0; i < 4; ++i) Call(rank, "getNext");
    EXPECT_EQ(g.Take(), (Lines{"place.int(0)", "s1.int(200)", "place.int(1)", "s2.int(500)", "place.int(2)",
                               "s3.int(900)", "place.int(0)", "s1.int(200)"}));
    // More players since the reset: a place past the lists says nothing.
    static_cast<Ranking*>(rank)->m_PlaceCounter = 3;
    // With four players, place 3 is within the player count but past the three entries made by the
    // last reset, so getNext has to check the lists' own length.
    g.bm->m_Players = 4;
    Call(rank, "getNext");
    EXPECT_EQ(g.Take(), Lines{});
}

// ---- ball-out hooks ----------------------------------------------------------------------------

TEST(BalloutHooks, AModesHookSortsWithTheModeAndFiresOnlyWhileItRuns) {
    // The owned hook takes its place from its owner's priority 7, between the hooks of 10 and 5.
    GameRig g(0, "mode = ResourceOwner()\nmode.priority = 7\nowned = OwnedBallout()\nowned.owner = mode\n"
                 "o = SignalProbe()\nconnect(owned.Ballout, o.void)\n");
    g.StartGame(1);
    g.Take();
    g.InPlay(1);
    g.Drain(0);
    EXPECT_EQ(g.Take(), (Lines{"hide.int(0)", "left.int(0)", "b10.void", "b5.void", "b1.void", "out.void"}));
    Call(g.rig.Find("mode"), "activate");
    g.Take();
    // No step runs between the two drains, so the cached count is still 0. Clearing it makes the
    // second drain count the mask again and end the ball a second time.
    g.bm->m_CachedBallsLeft = BallManager::kNoCount;
    g.Drain(0);
    EXPECT_EQ(g.Take(), (Lines{"hide.int(0)", "left.int(0)", "b10.void", "o.void", "b5.void", "b1.void", "out.void"}));
}

// ---- the rules' interface -------------------------------------------------------------------

const char* const kInterface =
    "bmi = BallManagerInterface()\nscore = SignalProbe()\nacc = SignalProbe()\nden = SignalProbe()\n"
    "av = SignalProbe()\ntot = SignalProbe()\nlock = SignalProbe()\navail = SignalProbe()\nneed = SignalProbe()\n"
    "connect(bmi.PlayerScore, score.int)\nconnect(bmi.extraBallAccepted, acc.void)\n"
    "connect(bmi.extraBallDenied, den.void)\neb = SignalProbe()\nconnect(bm.extraBall, eb.void)\n"
    "connect(bmi.extraballAvailable, av.bool)\nconnect(bmi.totalExtraBalls, tot.int)\n"
    "connect(bmi.lockedExtraBalls, lock.int)\nconnect(bmi.availableExtraBalls, avail.int)\n"
    "connect(launch.autoLaunchNeed, need.void)\n";

TEST(BallManagerInterface, AnswersAtOnceAndPassesCommandsOn) {
    GameRig g(0, kInterface);
    TSTarget* bmi = g.rig.Find("bmi");
    g.StartGame(1);
    g.Take();
    g.rig.Table().m_ScoreBoard->m_Score = 1234;
    // In a one-player game -1 and 1 name nobody and answer 0; index 0 is the current player, whose
    // score comes live from the score board.
    for (s64 index : {s64(-1), s64(1), s64(0)}) CallInt(bmi, "getPlayerScore", index);
    EXPECT_EQ(g.Take(), (Lines{"score.int(0)", "score.int(0)", "score.int(1234)"}));

    g.bm->m_Limit = 2;
    Call(bmi, "extraBallReached");
    EXPECT_EQ(g.Take(), (Lines{"eb.void", "acc.void"}));
    EXPECT_EQ(g.bm->m_Limit, 1);
    Call(bmi, "getExtraballAvailable");
    // Of the 2 extra balls one has just been taken, which leaves 1 locked and 1 available.
    EXPECT_EQ(g.Take(), (Lines{"av.bool(true)", "tot.int(2)", "lock.int(1)", "avail.int(1)"}));
    g.bm->m_Limit = 0;
    Call(bmi, "extraBallReached");
    EXPECT_EQ(g.Take(), Lines{"den.void"});

    // A new ball: the plunger launcher asks the rules for it.
    Call(bmi, "launcANewBall");
    EXPECT_EQ(g.Take(), Lines{"need.void"});
    CallInt(bmi, "setBallsNumberOfBallout", 2);
    EXPECT_EQ(g.bm->m_BalloutAt, 2);

    // A Launcher takes the automatic request as launchAuto and has no
    // manual one.
    TableRig other(TableRig::Minimal() + "launch = Launcher()\nbmi = BallManagerInterface()\n");
    other.Start();
    auto* launcher = other.Get<LauncherBase>("launch");
    Call(other.Find("bmi"), "launcANewBall_manual");
    // The manual request must leave the launcher untouched; the count of 1 below then comes from
    // the automatic request alone.
    EXPECT_EQ(launcher->m_LaunchRequests, 0);
    Call(other.Find("bmi"), "launcANewBall");
    EXPECT_EQ(launcher->m_LaunchRequests, 1);
    EXPECT_TRUE(launcher->m_AutoLaunch);
}

// ---- the stored-state block -----------------------------------------------------------------

std::vector<u8> Block(BallManager& bm, int capacity = 1 << 20) {
    // The non-zero fill keeps bytes that were skipped in writing from passing as stored zeros. An
    // empty result means that GetStoredState refused.
    std::vector<u8> bytes(size_t(capacity), 0xEE);
    DataBufferIOHandler out(bytes.data(), capacity);
    if (!bm.GetStoredState(out)) return {};
    bytes.resize(size_t(out.GetPosition()));
    return bytes;
}

bool ReadBlock(BallManager& bm, std::vector<u8> bytes, unsigned version) {
    DataBufferIOHandler in(bytes.data(), int(bytes.size()));
    return bm.SetStoredState(in, version);
}

TEST(StoredPlayers, ASinglePlayerBlockHoldsTheWholeStateInSlotZero) {
    GameRig g;
    g.StartGame(1);
    g.rig.Table().m_ScoreBoard->m_Score = 4321;
    const std::vector<u8> block = Block(*g.bm);
    // The block is two bytes, player count and current player, followed by four slots of an 8-byte
    // score, a 4-byte length and the snapshot itself. Without snapshots that is 2 + 4 * 12 = 50
    // bytes.
    ASSERT_GE(block.size(), 50u);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[1], 0);
    u64 score = 0;
    u32 length = 0;
    // Slot 0 starts at byte 2 with its score, and its length follows at byte 10. Neither offset is
    // aligned for its type, hence memcpy.
    std::memcpy(&score, &block[2], 8);
    std::memcpy(&length, &block[10], 4);
    EXPECT_EQ(score, 4321u);
    EXPECT_EQ(block.size(), 50u + length);
    // The last 36 bytes are the three unused slots, 12 bytes each, with score and length 0.
    EXPECT_TRUE(std::all_of(block.end() - 36, block.end(), [](u8 b) { return b == 0; }));
    // Storing a single player's game must not leave the table in hot-seat save mode, in which
    // balls are left out of a save.
    EXPECT_FALSE(g.rig.Table().CheckUserFlag(TSStr(TSUserFlags::kHotseatSaveMode)));

    // Read back into another table: the game's state comes with it.
    GameRig other;
    ASSERT_TRUE(ReadBlock(*other.bm, block, 18));
    EXPECT_EQ(other.bm->m_Players, 1);
    EXPECT_EQ(other.bm->m_BallsLeft, 2);
    EXPECT_TRUE(other.bm->m_Run);
}

TEST(StoredPlayers, OldLayoutsReadTheirOwnFields) {
    struct Case {
        unsigned version;
        std::vector<u8> head;
        bool scores;
    };
    // Version 1 has a two-byte head and slots with a length only; version 14 has three head bytes
    // and a score in each slot. The 9 in each head must not end up as the current player.
    const Case cases[] = {{1, {0, 9}, false}, {14, {3, 1, 9}, true}};
    for (const Case& c : cases) {
        GameRig g;
        std::vector<u8> block = c.head;
        for (int k = 0; k < 4; ++k) {
            if (c.scores)
                for (int b = 0; b < 8; ++b) block.push_back(b == 0 ? u8(10 + k) : 0);
            for (int b = 0; b < 4; ++b) block.push_back(0);
        }
        g.bm->m_Players = 2;
        ASSERT_TRUE(ReadBlock(*g.bm, block, c.version)) << c.version;
        // An empty current slot resets the table's logic (scores too).
        EXPECT_EQ(g.bm->m_Run, false) << c.version;
        EXPECT_EQ(g.bm->m_Player, c.version == 1 ? 0 : 1) << c.version;
        for (u32 length : g.bm->m_SnapshotLengths) EXPECT_EQ(length, 0u);
    }
    // A block cut short reads zeros: no players, player 0, empty slots.
    GameRig g;
    ASSERT_TRUE(ReadBlock(*g.bm, {}, 18));
    EXPECT_EQ(g.bm->m_Players, 0);
}

TEST(StoredPlayers, OutsideBlocksAreRefusedWithNothingTakenOver) {
    GameRig source;
    source.StartGame(1);
    const std::vector<u8> good = Block(*source.bm);
    ASSERT_FALSE(good.empty());
    // Returns a copy of the good block with a few bytes replaced from `at` on, so each case is
    // wrong in one place only. The bytes must fit within the block.
    const auto with = [&](size_t at, std::vector<u8> bytes) {
        std::vector<u8> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    u32 length = 0;
    std::memcpy(&length, &good[10], 4);
    // Slot 1 begins after the 2 head bytes, slot 0's 12 bytes of score and length, and its
    // snapshot. Its own length field is then at slot1 + 8.
    const size_t slot1 = 14 + length;
    struct Case {
        const char* what;
        std::vector<u8> block;
    };
    // The bytes a snapshot past its slot claims are all there: only the
    // slot's size refuses it.
    std::vector<u8> pastTheSlot = with(slot1 + 8, {0xA1, 0x86, 0x01, 0x00});
    // 0xA1, 0x86, 0x01, 0x00 is 100001 with the low byte first, and as many bytes are added. The
    // 24 bytes that followed slot 1's length are still enough for the heads of slots 2 and 3.
    pastTheSlot.resize(pastTheSlot.size() + 100001, 0);
    // The head {2, 2} fails because two players have only the indices 0 and 1. A length of 0x40
    // claims 64 bytes where 24 are left.
    const Case cases[] = {
        {"five players", with(0, {5})},
        {"current player 4", with(1, {4})},
        {"current player negative", with(1, {0xFF})},
        {"current player past the count", with(0, {2, 2})},
        {"a snapshot past its slot", with(slot1 + 8, {0xA1, 0x86, 0x01, 0x00})},
        {"a snapshot past the bytes left", with(slot1 + 8, {0x40, 0, 0, 0})},
        {"a snapshot past its slot with its bytes there", pastTheSlot},
    };
    for (const Case& c : cases) {
        QeTest::LogCapture log;
        GameRig g;
        // A marker: slot 3 of the good block holds score 0, so the 99 would be overwritten if
        // scores were taken over before the whole block had been checked.
        g.bm->m_PlayerScores[3] = 99;
        EXPECT_FALSE(ReadBlock(*g.bm, c.block, 18)) << c.what;
        EXPECT_FALSE(log.lines.empty()) << c.what;
        EXPECT_EQ(g.bm->m_PlayerScores[3], 99u) << c.what;
    }
}

TEST(StoredPlayers, AStateLargerThanItsSlotIsNeitherStoredNorWritten) {
    GameRig g(0, "rank = Ranking()\n");
    g.StartGame(1);
    ASSERT_FALSE(Block(*g.bm).empty());
    const u32 kept = g.bm->m_SnapshotLengths[0];
    auto& filler = g.rig.Get<Ranking>("rank")->m_Scores;
    // 20000 scores of 8 bytes make 160000 bytes, more than a slot takes, while the buffer of
    // 1048576 bytes has ample room. Only the slot's size can be the reason for the refusal.
    for (int i = 0; i < 20000; ++i) filler.add(s64(0x0102030405060708LL));
    QeTest::LogCapture log;
    std::vector<u8> bytes(1 << 20, 0xEE);
    DataBufferIOHandler out(bytes.data(), int(bytes.size()));
    EXPECT_FALSE(g.bm->GetStoredState(out));
    EXPECT_EQ(out.GetPosition(), 0) << "nothing written";
    EXPECT_EQ(g.bm->m_SnapshotLengths[0], kept) << "the slot keeps its snapshot";
    EXPECT_FALSE(log.lines.empty());
    // A block that does not fit the room left writes nothing either.
    filler.removeAll();
    // 40 bytes are fewer than the 50 that a block needs even with four empty slots.
    std::vector<u8> small(40);
    DataBufferIOHandler tight(small.data(), int(small.size()));
    EXPECT_FALSE(g.bm->GetStoredState(tight));
    EXPECT_EQ(tight.GetPosition(), 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
