// The high-score road and the fair-play answers on the table rig.
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/HighScores.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/OperatorMenu/Setting.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/TSTable.h"
#include "rig/TableCalls.h"
#include "rig/TableRig.h"
#include "table/TableGuiHooks.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using Lines = std::vector<std::string>;

// Each output is wired to a probe, and the journal line is made of the probe's id, its slot and
// the argument: inputInitial with 0 reads in.int(0). Renaming a probe here changes the lines the
// tests expect.
const char* const kHighScores =
    "hs = HighScoreInterface()\nbox = AchievementAndTrophyBox()\nlegal = LegalStateChecker()\n"
    "in = SignalProbe()\nnot = SignalProbe()\nn = SignalProbe()\nsc = SignalProbe()\nini = SignalProbe()\n"
    "av = SignalProbe()\nlv = SignalProbe()\n"
    "connect(hs.inputInitial, in.int)\nconnect(hs.notHighScore, not.void)\nconnect(hs.numOfHighScores, n.int)\n"
    "connect(hs.score, sc.int)\nconnect(hs.initial, ini.string)\n"
    "connect(box.availailityStatus, av.bool)\nconnect(legal.availailityStatus, lv.bool)\n";

// A list of `count` entries, best first, the lowest `lowest`.
void fillList(TSTable& table, int count, s64 lowest) {
    // Without the clearing, entries already in the table would count towards `count` and could
    // change which entry is lowest.
    table.m_HighScores.removeAll();
    // With count 10 and lowest 500, entry 0 is AAA with 500 + 9 * 100 = 1400 and entry 9 is JJJ
    // with 500.
    for (int i = 0; i < count; ++i) {
        TSUcs2 name;
        const u16 letters[3] = {u16('A' + i), u16('A' + i), u16('A' + i)};
        name.Set(letters, 3);
        table.AddLocalHighScore(name, lowest + (count - 1 - i) * 100, false);
    }
}

// Ten entries make a full list. With nine, even a score of 0 gets in; with ten, the score must be
// greater than the lowest entry, so 500 against 500 is refused and 501 enters. The signal carries
// the player's index.
TEST(HighScoreInterface, EvaluateRanksAgainstTheListsLowestEntry) {
    struct Case {
        int entries;
        s64 lowest;
        s64 player;
        u64 score;
        Lines expected;
    };
    const Case cases[] = {
        {9, 1000, 0, 0, {"in.int(0)"}},
        {9, 1000, 1, 99999, {"in.int(1)"}},
        {10, 500, 1, 500, {"not.void"}},
        {10, 500, 1, 501, {"in.int(1)"}},
        // Beyond the game's two players the ball manager answers 0.
        {10, 500, 3, 99999, {"not.void"}},
        // Scores compare unsigned: a negative entry outranks every score.
        {10, -1, 0, 99999, {"in.int(0)"}},
    };
    for (const Case& c : cases) {
        // The journal and the rig are new for each case, so no signal or list entry carries over.
        // Declared first, the journal is destroyed after the rig.
        ProbeJournal journal;
        TableRig rig(TableRig::Minimal() + kHighScores);
        rig.Start();
        // Filled after Start, so the case's entries replace whatever the table holds by then.
        fillList(rig.Table(), c.entries, c.lowest);
        BallManager& bm = *rig.Table().m_BallManager;
        bm.m_Players = 2;
        // Player 0 plays: the running score; player 1 the stored one.
        rig.Table().m_ScoreBoard->m_Score = s64(c.score);
        // Both sources hold the same score, so a case expects the same answer whichever one its
        // player index leads to.
        for (u64& s : bm.m_PlayerScores) s = c.score;
        CallInt(rig.Find("hs"), "evaluateHighScore", c.player);
        EXPECT_EQ(journal.Take(), c.expected) << c.entries << " entries, lowest " << c.lowest << ", player "
                                              << c.player << ", score " << c.score;
    }
}

// Player 2 of a hot-seat game is asked to enter initials: the dot matrix must take preset 2, the
// player's own index, and the table must no longer count its colour as the default one.
TEST(HighScoreInterface, AnEnteringPlayerGetsTheirHotSeatColour) {
    TableRig::Options options;
    options.mode = 3;
    TableRig rig(TableRig::Minimal() + kHighScores, options);
    rig.Start();
    rig.Play().playerIndex = 2;
    // An empty list takes any score, so the player qualifies without one being set.
    rig.Table().m_HighScores.removeAll();
    CallInt(rig.Find("hs"), "evaluateHighScore", 2);
    EXPECT_EQ(rig.Table().m_DotMatrix->GetPreset(), 2);
    EXPECT_FALSE(rig.Table().m_DefaultDmdColour);
}

// Entries run from 1000 (AAA) at index 0 down to 100 (JJJ) at index 9. Index 10 and index -1 send
// neither a score nor initials, and reset sends nothing, which leaves five lines.
TEST(HighScoreInterface, ListQuestionsAnswerOnlyForEntriesThatExist) {
    ProbeJournal journal;
    TableRig rig(TableRig::Minimal() + kHighScores);
    rig.Start();
    fillList(rig.Table(), 10, 100);
    TSTarget* hs = rig.Find("hs");
    Call(hs, "getNumOfHighScores");
    for (s64 i : {0LL, 9LL, 10LL, -1LL}) {
        CallInt(hs, "getScore", i);
        CallInt(hs, "getInitial", i);
    }
    Call(hs, "reset");
    EXPECT_EQ(journal.Take(), (Lines{"n.int(10)", "sc.int(1000)", "ini.string(\"AAA\")", "sc.int(100)",
                                     "ini.string(\"JJJ\")"}));
}

// What the achievement hooks were asked to unlock.
std::vector<int>& unlocked() {
    // The hooks are plain functions and cannot carry state, so the ids go into one static list
    // shared by the whole file.
    static std::vector<int> ids;
    return ids;
}
bool achievementsOn() { return true; }
void unlock(int id) { unlocked().push_back(id); }

// Installs both hooks for one scope. The list is emptied at both ends, so no id from one case
// shows up in the next.
struct AchievementHooks {
    AchievementHooks() {
        unlocked().clear();
        tableGuiHooks.achievementsEnabled.add(HookRank::Default, &achievementsOn);
        tableGuiHooks.setAchievementUnlocked.add(HookRank::Default, &unlock);
    }
    // The hooks are removed by the same function addresses they were added with; left in place,
    // they would go on answering in later tests.
    ~AchievementHooks() {
        tableGuiHooks.achievementsEnabled.remove(&achievementsOn);
        tableGuiHooks.setAchievementUnlocked.remove(&unlock);
        unlocked().clear();
    }
};

// The box is available in mode 0 and the checker in modes 1 and -1, while mode 2 satisfies
// neither. A reached tilt limit, a legal state other than 0 or changed operator settings turn both
// answers to false.
TEST(FairPlay, TheGameCountsOnlyUntouchedAndUntilted) {
    struct Case {
        const char* what;
        int mode;
        int legalState;
        s64 tilt;
        s64 tiltLimit;
        bool factory;
        bool box;
        bool checker;
    };
    // A tilt of 3 against a limit of 3 already counts as tilted. A limit of 0 switches the check
    // off, so a tilt of 5 still leaves the game valid.
    const Case cases[] = {
        {"single game", 0, 0, 0, 3, true, true, false},
        {"hot seat", 2, 0, 0, 3, true, false, false},
        {"one-table multiplay", 1, 0, 0, 3, true, false, true},
        {"two tables", -1, 0, 0, 3, true, false, true},
        {"tilted", 0, 0, 3, 3, true, false, false},
        {"tilted in multiplay", 1, 0, 3, 3, true, false, false},
        {"tilt limit 0", 0, 0, 5, 0, true, true, false},
        {"slow motion used", 0, 1, 0, 3, true, false, false},
        {"operator settings changed", 1, 0, 0, 3, false, false, false},
    };
    for (const Case& c : cases) {
        ProbeJournal journal;
        AchievementHooks hooks;
        TableRig::Options options;
        options.mode = c.mode;
        // The factory choice of adj is value 1, so Set(0) further down is a real departure from
        // it.
        TableRig rig(TableRig::Minimal() + kHighScores + "box.index = 2\n" +
                         "adj = Setting()\nadj.value_0 = \"a\"\nadj.value_1 = \"b\"\nadj.NormalFactory = 1\n",
                     options);
        // The box's index 2 must lead to id 42. The two numbers differ, so an unlock with the bare
        // index would be noticed.
        const_cast<TableInfo&>(rig.Play().info()).achievementIds[2] = 42;
        rig.Start();
        TSTable& table = rig.Table();
        // The state is set after Start so that starting the table cannot overwrite it.
        table.m_LegalState = c.legalState;
        table.m_NudgeManager->m_Tilt = c.tilt;
        table.m_NudgeManager->m_TiltLimit = c.tiltLimit;
        // A choice other than the factory one changes the operator settings.
        if (!c.factory) rig.Get<Setting>("adj")->Set(0);
        Call(rig.Find("box"), "getAvailabilityStatus");
        Call(rig.Find("legal"), "getAvailabilityStatus");
        // earned adds no journal line; its effect shows in the unlocked list alone.
        Call(rig.Find("box"), "earned");
        const Lines expected{std::string("av.bool(") + (c.box ? "true" : "false") + ")",
                             std::string("lv.bool(") + (c.checker ? "true" : "false") + ")"};
        EXPECT_EQ(journal.Take(), expected) << c.what;
        // The play table also refuses outside single play; a box that is
        // not available never asks.
        EXPECT_EQ(unlocked(), c.box ? std::vector<int>{42} : std::vector<int>{}) << c.what;
    }
}

// The index is absent, negative or 4294967296, which is 2^32. Cut to 32 bits, that last one would
// become 0 and unlock id 100, so the range must be checked on the full value.
TEST(FairPlay, ABoxWithoutAnIndexUnlocksNothing) {
    for (const char* index : {"", "box.index = -1\n", "box.index = 4294967296\n"}) {
        AchievementHooks hooks;
        TableRig rig(TableRig::Minimal() + kHighScores + index);
        // Each slot gets a recognisable id, so a wrongly accepted index would show which slot it
        // reached.
        for (int i = 0; i < TableInfo::kAchievements; ++i)
            const_cast<TableInfo&>(rig.Play().info()).achievementIds[i] = 100 + i;
        rig.Start();
        Call(rig.Find("box"), "earned");
        EXPECT_EQ(unlocked(), std::vector<int>{}) << index;
    }
}

// Each call on the table comes out as one signal, in the order of the calls, and the page number
// is passed on unchanged.
TEST(HowToPlayInterface, TheGuidesStepsBecomeSignals) {
    ProbeJournal journal;
    TableRig rig(TableRig::Minimal() + "guide = HowToPlayInterface()\ns = SignalProbe()\np = SignalProbe()\n"
                                       "f = SignalProbe()\nconnect(guide.start, s.void)\n"
                                       "connect(guide.page, p.int)\nconnect(guide.finish, f.void)\n");
    rig.Start();
    rig.Table().HowToPlayStart();
    rig.Table().HowToPlayPage(3);
    rig.Table().HowToPlayFinish();
    EXPECT_EQ(journal.Take(), (Lines{"s.void", "p.int(3)", "f.void"}));
}

// The plain type counts ten entries and the type ending in 3 counts three. Setting Entry_5 on the
// smaller one does not stop the table from loading, but the text is not stored.
TEST(DefaultHighScoreTable, EntriesUpToItsInstanceCount) {
    TableRig rig(TableRig::Minimal() + "d = DefaultHighScoreTable()\nd.Entry_9 = \"ZED\"\n"
                                       "e = DefaultHighScoreTable3()\ne.Entry_2 = \"TWO\"\ne.Entry_5 = \"FIVE\"\n");
    ASSERT_TRUE(rig.Table().IsLoaded());
    auto* d = rig.Get<DefaultHighScoreTable>("d");
    auto* e = rig.Get<DefaultHighScoreTable>("e");
    EXPECT_EQ(d->GetInstanceCount(), 10);
    EXPECT_EQ(d->m_Entries[9].GetLength(), 3u);
    EXPECT_EQ(e->GetInstanceCount(), 3);
    EXPECT_EQ(e->m_Entries[2].GetLength(), 3u);
    // Slot 5 can be read although the count is 3, so code that walks the entries has to stop at
    // GetInstanceCount.
    EXPECT_TRUE(e->m_Entries[5].IsEmpty());
}

} }  // namespace QE_TEST_FILE_SCOPE
