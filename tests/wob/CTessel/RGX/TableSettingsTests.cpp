// The dot-matrix handler, table settings and nudge interfaces on the table
// rig.
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/DotMatrixHandler.h"
#include "CTessel/RGX/TSTable.h"
#include "rig/TableCalls.h"
#include "rig/TableRig.h"
#include "shell/UserProfile.h"
#include "shell/UserProfileSections.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using Lines = std::vector<std::string>;

// The physics table's dot-matrix values: operator-menu mode, size class, position.
struct DMView {
    // On leaves 3 here and Off leaves 0; 1 and 2 stand for an open operator menu, which a load
    // must not close.
    int mode;
    // Small gives 1, medium 2 and large 3.
    int size;
    // topRight gives 2 and bottomLeft 3; -1 leaves the place to the HUD.
    int position;
    bool operator==(const DMView&) const = default;
};
std::ostream& operator<<(std::ostream& out, const DMView& v) {
    return out << "(" << v.mode << ", " << v.size << ", " << v.position << ")";
}
// Copies the values out, so a view taken earlier can be compared with the table's state after
// further calls.
DMView view(RecordingPlayTable& play) { return {play.operatorMenuMode(), play.m_DMSize, play.m_DMPosition}; }

// The handler keeps the chosen size and position itself and hands them to the physics table
// together with mode 3 when it goes on. The choice therefore survives Off, but not a logic reset.
TEST(DotMatrixHandler, OnShowsTheSizeAndPositionChosenLast) {
    TableRig rig(TableRig::Minimal() + "dmh = DotMatrixHandler()\n");
    rig.Start();
    TSTarget* dmh = rig.Find("dmh");
    RecordingPlayTable& play = rig.Play();
    // Taken after Start, so the check below holds whatever values the rig starts with.
    const DMView before = view(play);
    // Chosen while off: nothing on screen yet.
    Call(dmh, "DMD_size_Small");
    Call(dmh, "DMD_Position_topRight");
    EXPECT_EQ(view(play), before);
    Call(dmh, "On");
    EXPECT_EQ(view(play), (DMView{3, 1, 2}));
    // While on, at once.
    Call(dmh, "DMD_size_Medium");
    Call(dmh, "DMD_Position_bottomLeft");
    EXPECT_EQ(view(play), (DMView{3, 2, 3}));
    // Only the mode is checked after Off; the On that follows must bring back medium (2) and
    // bottomLeft (3) without a new choice.
    Call(dmh, "Off");
    EXPECT_EQ(play.operatorMenuMode(), 0);
    Call(dmh, "On");
    EXPECT_EQ(view(play), (DMView{3, 2, 3}));
    // A logic reset forgets the choice: large, at the HUD's position.
    rig.Table().Reset();
    EXPECT_EQ(play.operatorMenuMode(), 0);
    Call(dmh, "On");
    EXPECT_EQ(view(play), (DMView{3, 3, -1}));
}

TEST(DotMatrixHandler, TheColourPresetOnlyWhileOn) {
    TableRig rig(TableRig::Minimal() + "dmh = DotMatrixHandler()\n");
    rig.Start();
    TSTarget* dmh = rig.Find("dmh");
    DotMatrix& dm = *rig.Table().m_DotMatrix;
    const int before = dm.GetPreset();
    // Ask for a preset that differs from the current one (4 if it is 5, otherwise 5); with an
    // equal value an ignored call would look the same as one that took effect.
    CallInt(dmh, "setDotmatrixColorPreset", before == 5 ? 4 : 5);
    EXPECT_EQ(dm.GetPreset(), before);
    Call(dmh, "On");
    CallInt(dmh, "setDotmatrixColorPreset", 12);
    // 12 is above the range and is read back as 7, so a caller can't rely on getting the number it
    // passed.
    EXPECT_EQ(dm.GetPreset(), 7);
}

// Runs PostLoad by hand on each pairing of menu mode and On flag. With On set, modes 0 and 3 end
// at 3, while 1 and 2 stay, and the stored size and position are applied in all four cases. With
// On clear, 3 falls back to 0, 1 stays, and size and position are left alone.
TEST(DotMatrixHandler, ALoadFollowsOnUnlessTheOperatorMenuIsOpen) {
    struct Case {
        int modeBefore;
        bool on;
        DMView expected;
    };
    const Case cases[] = {
        {0, true, {3, 1, 4}},
        {3, true, {3, 1, 4}},
        {1, true, {1, 1, 4}},
        {2, true, {2, 1, 4}},
        {3, false, {0, 0, -1}},
        {0, false, {0, 0, -1}},
        {1, false, {1, 0, -1}},
    };
    for (const Case& c : cases) {
        TableRig rig(TableRig::Minimal() + "dmh = DotMatrixHandler()\n");
        rig.Start();
        RecordingPlayTable& play = rig.Play();
        play.setOperatorMenuMode(c.modeBefore, false);
        // Start values that differ from the stored 1 and 4 below, so the expected view shows
        // whether PostLoad wrote them.
        play.m_DMSize = 0;
        play.m_DMPosition = -1;
        auto* dmh = rig.Get<DotMatrixHandler>("dmh");
        // These fields are set directly, as a load would have left them; going through the slots
        // would already change the play table before PostLoad runs.
        dmh->m_On = c.on;
        dmh->m_LastSize = 1;
        dmh->m_LastPos = 4;
        EXPECT_FALSE(dmh->PostLoad());
        EXPECT_EQ(view(play), c.expected) << "mode " << c.modeBefore << ", On " << c.on;
    }
}

// ---- table settings --------------------------------------------------------------------------

const char* const kSettings =
    "ts = TableSettingsInterface()\n"
    "eng = SignalProbe()\nfr = SignalProbe()\nit = SignalProbe()\nger = SignalProbe()\nspa = SignalProbe()\n"
    "jap = SignalProbe()\n"
    "connect(ts.lang_ENG, eng.void)\nconnect(ts.lang_FR, fr.void)\nconnect(ts.lang_IT, it.void)\n"
    "connect(ts.lang_GER, ger.void)\nconnect(ts.lang_SPA, spa.void)\nconnect(ts.lang_JAP, jap.void)\n";

// The system language follows the current LANG_LANG text. The dot-matrix language follows the same
// text when localisation is on and the English one when it is off: with lang_GER and lang_JAP that
// gives jap or ger. A text that matches no language, such as klingon, ends in lang_ENG.
TEST(TableSettingsInterface, LanguageSignalsByTheLangLangText) {
    struct Case {
        const char* english;
        const char* current;
        bool localised;
        Lines expected; // system language, then dot-matrix language
    };
    const Case cases[] = {
        {"lang_GER", "lang_JAP", true, {"jap.void", "jap.void"}},
        {"lang_GER", "lang_JAP", false, {"jap.void", "ger.void"}},
        {"lang_FR", "klingon", true, {"eng.void", "eng.void"}},
        {"lang_SPA", "lang_IT", false, {"it.void", "spa.void"}},
    };
    for (const Case& c : cases) {
        // Declared before the rig, so it is destroyed after it and is there for as long as the
        // probes can signal.
        ProbeJournal journal;
        TableRig rig(TableRig::Minimal() + kSettings);
        rig.SetStrings({{"LANG_LANG", c.english}}, {{"LANG_LANG", c.current}});
        rig.Start();
        TSTarget* ts = rig.Find("ts");
        CallBool(ts, "setDotmatrixLocalisation", c.localised);
        Call(ts, "getSystemLanguage");
        Call(ts, "getDotmatrixLanguage");
        EXPECT_EQ(journal.Take(), c.expected) << c.current << (c.localised ? " localised" : "");
        EXPECT_EQ(rig.Table().GetDotmatrixLocalisation(), c.localised);
    }
}

// The same request for preset 3 is made in both modes. Mode 0 takes it; in mode 2 the display
// keeps 6, the colour that goes with player index 1.
TEST(TableSettingsInterface, TheColourPresetIsIgnoredInHotSeatPlay) {
    for (int mode : {0, 2}) {
        TableRig::Options options;
        options.mode = mode;
        TableRig rig(TableRig::Minimal() + kSettings, options);
        // The current hot-seat player's colour; none outside hot-seat play.
        rig.Play().playerIndex = mode == 2 ? 1 : -1;
        rig.Start();
        CallInt(rig.Find("ts"), "setDotmatrixColorPreset", 3);
        EXPECT_EQ(rig.Table().m_DotMatrix->GetPreset(), mode == 2 ? 6 : 3) << "mode " << mode;
    }
}

// Each slot writes to a different object: the score feedback switch to m_Spec of the ball manager,
// the subtitles to the dot matrix, and the nudge limit to the table itself.
TEST(TableSettingsInterface, SwitchesReachTheBallManagerDisplayAndTable) {
    TableRig rig(TableRig::Minimal() + kSettings);
    rig.Start();
    TSTarget* ts = rig.Find("ts");
    CallBool(ts, "setDetailedScoreFeedback", false);
    CallBool(ts, "setDotmatrixSubtitles", true);
    CallFloat(ts, "setBallCollisionNudgeLimit", 2.5f);
    EXPECT_FALSE(rig.Table().m_BallManager->m_Spec);
    EXPECT_TRUE(rig.Table().m_DotMatrix->GetSubtitles());
    EXPECT_EQ(rig.Table().m_BallCollisionNudgeLimit, 2.5f);
}

// The profile's node of a table, put back when the test ends.
struct ProfileNodeScope {
    // The copy in saved is made before the body clears the count, so the old count is restored
    // too. The profile must already have a node for this id, since the pointer is dereferenced
    // unchecked.
    explicit ProfileNodeScope(int id) : contextId(id), saved(*userProfile.tableNode(id)) {
        userProfile.tableNode(id)->highScoreCount = 0;
    }
    // Runs on a failed ASSERT as well, because that returns from the test body; later tests then
    // still find the shared profile as it was.
    ~ProfileNodeScope() { *userProfile.tableNode(contextId) = saved; }
    int contextId;
    sTableNodeBase saved;
};

// Cuts each 16-bit unit down to a char, which is enough for the plain ASCII initials used here but
// would garble other text.
std::string narrow(const TSUcs2& text) {
    std::string out;
    for (unsigned i = 0; i < text.GetLength(); ++i) out += char(text.GetData()[i]);
    return out;
}

// registerHighscore and registerInitial only store their value; AddLocalHighScore makes the entry,
// in the table's list and in the profile, and uses up what was stored.
TEST(TableSettingsInterface, ANewHighScoreGoesToTheProfileOnce) {
    constexpr int kContext = 17;
    ProfileNodeScope node(kContext);
    TableRig rig(TableRig::Minimal() + kSettings);
    // Both infos get the id before Start, so that the score lands in the node which the scope
    // above saves and restores.
    const_cast<TableInfo*>(rig.Table().GetTableInfo())->contextId = kContext;
    const_cast<TableInfo&>(rig.Play().info()).contextId = kContext;
    rig.Start();
    TSTarget* ts = rig.Find("ts");
    CallInt(ts, "registerHighscore", 5000);
    CallUcs2(ts, "registerInitial", u"ABC");
    Call(ts, "AddLocalHighScore");
    // A second trigger without a new score records nothing (no empty entry).
    Call(ts, "AddLocalHighScore");
    // Initials without a score make no entry, but they stay stored and go with the next score, the
    // 7 further down.
    CallUcs2(ts, "registerInitial", u"XY");
    Call(ts, "AddLocalHighScore");
    sTableNodeBase& profile = *userProfile.tableNode(kContext);
    // Three triggers so far, one entry. The ASSERT also keeps the lines below from reading an
    // entry that isn't there.
    ASSERT_EQ(profile.highScoreCount, 1);
    EXPECT_EQ(profile.highScores[0].score, 5000);
    ASSERT_EQ(rig.Table().m_HighScores.count, 1);
    EXPECT_EQ(narrow(rig.Table().m_HighScores[0].name), "ABC");
    EXPECT_EQ(rig.Table().m_HighScores[0].score, 5000);
    // The initials wait for a score; a score alone goes with empty ones.
    CallInt(ts, "registerHighscore", 7);
    Call(ts, "AddLocalHighScore");
    // A registered score of 0 still counts as a score, so it makes the third entry. XY was used up
    // by the 7 and doesn't appear again.
    CallInt(ts, "registerHighscore", 0);
    Call(ts, "AddLocalHighScore");
    ASSERT_EQ(rig.Table().m_HighScores.count, 3);
    EXPECT_EQ(narrow(rig.Table().m_HighScores[1].name), "XY");
    EXPECT_EQ(narrow(rig.Table().m_HighScores[2].name), "");
    // The reset clears the profile's list along with the table's.
    Call(ts, "resetLocalHighScores");
    EXPECT_EQ(profile.highScoreCount, 0);
    EXPECT_EQ(rig.Table().m_HighScores.count, 0);
}

// One axis other than zero is enough: X = 0.25 with Y = 0 goes through as nudge(0.25, 0).
TEST(TableNudgeInterface, NudgesByTheStoredAmountUnlessBothAreZero) {
    TableRig rig(TableRig::Minimal() + "tn = TableNudgeInterface()\ntn.X = 0.0\ntn.Y = 0.0\n");
    rig.Start();
    TSTarget* tn = rig.Find("tn");
    Call(tn, "nudge");
    EXPECT_EQ(rig.Play().Calls("nudge"), Lines{});
    CallFloat(tn, "setX", 0.25f);
    Call(tn, "nudge");
    // The list holds this one call, so the trigger with both amounts at zero left nothing behind.
    EXPECT_EQ(rig.Play().Calls("nudge"), Lines{"nudge(0.25, 0)"});
}

} }  // namespace QE_TEST_FILE_SCOPE
