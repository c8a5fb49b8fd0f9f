// The leaderboard pane in an info-pane layer, fed from preloaded friends'
// views and the local game service: friends or the top ten, the texts that
// say why a list is empty, offline and deferred loading, local high scores,
// refused configurations; and its list's rows.
#include "support/InfoPaneFixture.h"

#include "Events/DownloadEvents.h"
#include "GUI/Components/GUIListBox.h"
#include "GUI/GUIScreen.h"
#include "Process/Online/ScoreboardProcesses.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "WOB_GUI/InfoPane/LBPane.h"
#include "WOB_GUI/InfoPane/LBPaneData.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "shell/UserProfile.h"
#include "shell/UserProfileProcesses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using InfoPaneRig::FriendsView;
using InfoPaneRig::Released;

// Other ids in the tests are offsets from these: table 4 with board 4101 for a table change, board
// 4150 for multiplayer. They must stay distinct, or a check on the board id would prove nothing.
constexpr int kTable = 3;
constexpr int kBoard = 4100;

// Gives one complete node definition ending in a newline, so calls can be strung together inside a
// block. Name and rectangle go in as they are, without quoting.
std::string Text(const char* name, const char* rect)
{
    return std::string(name) + " = { Class = cGUIQEDynamicTextNode Rectangle = " + rect +
           " Font = test.guifont FontSize = 20 }\n";
}

// The pane's movie: "OfflineText" and `rows` rows "Row1".. of "Rank",
// "NameScore.Name", "NameScore.Score", "BackgroundOn", "BackgroundOff".
std::string PaneMovie(int rows)
{
    // The Root block opened here is closed only by the final return, so the text and all the rows
    // become its children.
    std::string text = "Root = { Class = cGUIQEModelNode File = lb.qem\n  " + Text("OfflineText", "lbclip");
    for (int r = 1; r <= rows; ++r)
        text += "  Row" + std::to_string(r) + " = { Class = cGUIQEGroupNode\n    " + Text("Rank", "rank") +
                "    NameScore = { Class = cGUIQEGroupNode\n      " + Text("Name", "name") + "      " +
                Text("Score", "score") + "    }\n"
                "    BackgroundOn = { Class = cGUIQESpaceOwnerNode SpaceName = plane }\n"
                "    BackgroundOff = { Class = cGUIQESpaceOwnerNode SpaceName = button } }\n";
    return text + "}\n";
}

// Narrows each UTF-16 unit to one char, which keeps the text intact only for ASCII. The strings
// compared through it have to stay within that range.
std::string Ascii(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

class LBPaneTest : public InfoPaneRig::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // The two tables are joined into one text. The first ends in a newline, so the first entry
        // of the second starts on its own line.
        rig.SetStrings(std::string(InfoPaneRig::PaneStrings()) + ResultRig::LBStrings());
        // The entry is in the catalogue before its table is selected. A test that needs another
        // state or board calls Released again for the same id, which overwrites these fields.
        Released(kTable, kBoard);
        gActiveTableID = kTable;
    }
    // A layer of leaderboard panes, one per key string, on movies of `rows`
    // rows.
    void Build(const std::vector<std::string>& panes, int rows = 6)
    {
        // The movie is registered before the layer is built, because the layer text below refers
        // to it by file name.
        rig.AddConfig("iplbpane.cfg", PaneMovie(rows));
        std::string text = "InfoPane = { Class = cInfoPaneLayer Movie = iplayer.cfg\n";
        // Each key string is pasted into its pane's Handler block. It may hold several keys, such
        // as "Type = 1 DataRow = cPSLBPaneLocalRow", and an empty one leaves the handler with its
        // header alone.
        for (size_t i = 0; i < panes.size(); ++i)
            text += "  LBPane" + std::to_string(i) + " = { Handler = { Class = cLBPane Header = LBHEADER " + panes[i] +
                    " } Movie = iplbpane.cfg }\n";
        BuildLayer(text + "}\n");
    }
    // The index counts the panes the layer kept, not the strings given to Build: once two of four
    // are refused, Pane(0) is the third string. The cast is unchecked, so every pane must be a
    // cLBPane.
    cLBPane& Pane(int i = 0) const { return *static_cast<cLBPane*>(cInfoPaneLayer::PaneOf(layer->GetPanes()[i])); }
    void Show()
    {
        // Steps the layer until it is shown, for at most 100 steps of 1/60 second, about 1.7
        // seconds. A failed ASSERT here leaves only this helper; the calling test goes on.
        layer->Activate(0);
        for (int i = 0; i < 100 && layer->GetState() != cInfoPaneLayer::StateShown; ++i) Step();
        ASSERT_EQ(layer->GetState(), cInfoPaneLayer::StateShown);
    }
    // Lists the pane's data entries as "rank name", for example "1 G:7". Scores are left out, and
    // the row objects that display the entries are not looked at.
    std::vector<std::string> Names(const cLBPane& pane) const
    {
        std::vector<std::string> names;
        for (const LBPaneData::sEntry& entry : pane.GetData()->GetEntries()) {
            std::string name;
            for (int i = 0; i < entry.name.length(); ++i) name += static_cast<char>(entry.name.data()[i]);
            names.push_back(std::to_string(entry.rank) + " " + name);
        }
        return names;
    }
    static void Offline()
    {
        // The network type is changed first and net.Update() then lets the net object take it up.
        // The pane reacts only when the layer is next stepped.
        PlatformLib::NetworkStatus::SetNetworkType(0);
        net.Update();
    }
};

TEST_F(LBPaneTest, FriendsShowWithTwoScoresElseTheTopTenAreAskedFor)
{
    struct Case {
        const char* what;
        std::vector<InfoPaneRig::FriendRow> friends;
        const char* keys;
        bool friendsShown;
        int state;
    };
    // What counts is the number of scores above zero. 800 and 300 make two, so the friends are
    // shown; 300 alone or two zeros fall short and the top ten are requested. With
    // UseOnlyFriendsScore the pane stays with the friends even when nobody has scored.
    const Case cases[] = {
        {"one friend and the player", {{"G:7", 800}, {"G:100", 300}}, "", true, cLBPane::OnlineShown},
        {"the player alone", {{"G:100", 300}}, "", false, cLBPane::OnlineTopScoresWait},
        {"nobody has scored", {{"G:7", 0}, {"G:100", 0}}, "", false, cLBPane::OnlineTopScoresWait},
        {"nobody has scored, friends only", {{"G:7", 0}, {"G:100", 0}}, "UseOnlyFriendsScore = 1", true,
         cLBPane::OnlineShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FriendsView(kBoard, c.friends);
        Build({c.keys});
        Show();
        Steps(2);
        cLBPane& pane = Pane();
        EXPECT_EQ(pane.GetLeaderboard(), kBoard);
        EXPECT_EQ(pane.IsFriendsShown(), c.friendsShown);
        EXPECT_EQ(pane.GetOnlineState(), c.state);
        // Ticks of the game service are left out of this test, so the request is still pending and
        // can be inspected. First 1 and count 10 ask for ranks 1 to 10.
        if (c.state == cLBPane::OnlineTopScoresWait) {
            ASSERT_FALSE(pane.GetRequest().IsNull());
            EXPECT_EQ(pane.GetRequest()->GetLeaderboardID(), kBoard);
            EXPECT_EQ(pane.GetRequest()->GetFirst(), 1);
            EXPECT_EQ(pane.GetRequest()->GetCount(), 10);
        } else {
            EXPECT_TRUE(pane.GetRequest().IsNull());
        }
        // The first friend's score separates the two cases that show friends: 800 means a filled
        // list and no note, 0 means an empty list with a note.
        if (c.friendsShown && c.friends[0].score > 0) {
            EXPECT_EQ(Names(pane), (std::vector<std::string>{"1 G:7", "2 G:100"}));
            EXPECT_EQ(pane.GetHeaderText(), Qe::PureUcs2(u"Scores (Friends)"));
            EXPECT_EQ(Ascii(pane.GetInfoText()), "");
        }
        if (c.friendsShown && c.friends[0].score == 0) {
            EXPECT_EQ(Ascii(pane.GetInfoText()), "Not ranked yet");
        }
        // Each case needs a fresh layer. The pointer is cleared along with the list that owns the
        // layer, since TearDown would otherwise use a destroyed one, and Create expects exactly
        // one layer in the list.
        layer->Deactivate(0);
        Steps(3);
        layer->Destroy();
        layer = nullptr;
        layers.removeAll();
    }
}

TEST_F(LBPaneTest, TheTopTenComeFromTheGameServiceWhenTooFewFriendsScored)
{
    // Scores rise with the index, 1000, 2000 and 3000, so the expected ranking is the reverse of
    // the order of insertion: P3 first, P1 last.
    for (int i = 1; i <= 3; ++i) Player("G:" + std::to_string(i), "P" + std::to_string(i), kBoard, 1000 * i, false);
    FriendsView(kBoard, {{"G:100", 300}});
    Build({""});
    Show();
    // Service and layer take turns, because the answer must arrive before the pane can take it up.
    // After 60 rounds the loop gives up and the state check below reports it.
    for (int i = 0; i < 60 && Pane().GetOnlineState() != cLBPane::OnlineShown; ++i) {
        Tick();
        Step();
    }
    EXPECT_EQ(Pane().GetOnlineState(), cLBPane::OnlineShown);
    EXPECT_FALSE(Pane().IsFriendsShown());
    EXPECT_EQ(Names(Pane()), (std::vector<std::string>{"1 P3", "2 P2", "3 P1"}));
    EXPECT_EQ(Pane().GetHeaderText(), Qe::PureUcs2(u"Scores"));
}

TEST_F(LBPaneTest, AnUnreleasedTableSaysComingSoonAndAsksForNothing)
{
    // Replaces the installed state from SetUp with 2. The friends' view that follows holds two
    // scores, so an empty list can only come from the table's state.
    Released(kTable, kBoard, 2);
    FriendsView(kBoard, {{"G:7", 800}, {"G:100", 300}});
    // Set up before the pane exists, so that an event raised while it loads is also recorded.
    ResultRig::FilterEvents events;
    Build({""});
    Show();
    Steps(2);
    EXPECT_EQ(Pane().GetOnlineState(), cLBPane::OnlineComingSoon);
    EXPECT_EQ(Ascii(Pane().GetInfoText()), "Coming soon");
    EXPECT_TRUE(Pane().GetData()->GetEntries().count == 0);
    ASSERT_EQ(events.seen.size(), 1u) << "the board was still reported";
    EXPECT_EQ(events.seen[0].contextId, kTable);
}

TEST_F(LBPaneTest, OfflineATableChangeKeepsTheSignInTextAndRequestsNothing)
{
    // The second table is installed and has its own board 4101. The board staying at 4100 later is
    // therefore not due to a missing catalogue entry.
    Released(kTable + 1, kBoard + 1);
    FriendsView(kBoard, {{"G:7", 800}, {"G:100", 300}});
    Build({""});
    Show();
    Steps(2);
    // Makes sure the list was filled while online; otherwise the count of 0 after going offline
    // would show nothing.
    ASSERT_EQ(Pane().GetData()->GetEntries().count, 2);
    Offline();
    Step();
    EXPECT_EQ(Pane().GetOnlineState(), cLBPane::OnlineOffline);
    EXPECT_EQ(Pane().GetData()->GetEntries().count, 0);
    EXPECT_EQ(Ascii(Pane().GetInfoText()), "Offline");
    gActiveTableID = kTable + 1;
    Steps(3);
    EXPECT_EQ(Pane().GetOnlineState(), cLBPane::OnlineOffline);
    EXPECT_TRUE(Pane().GetRequest().IsNull());
    EXPECT_EQ(Pane().GetLeaderboard(), kBoard) << "no new board is looked up offline";
}

TEST_F(LBPaneTest, AnOptimizedPaneLoadsOnlyOnceShown)
{
    FriendsView(kBoard, {{"G:7", 800}, {"G:100", 300}});
    Build({"", "Optimized = 1"});
    Show();
    Steps(3);
    // Both panes have the same friends' view at hand, so the start state here comes from the
    // deferral and not from missing data.
    EXPECT_EQ(Pane(1).GetOnlineState(), cLBPane::OnlineStart);
    EXPECT_TRUE(Pane(1).GetData()->GetEntries().count == 0);
    GUI::sButtonEventData next;
    next.button = 29;
    layer->OnButtonEvent(next);
    // The state is tested before the first step, so the loop relies on the button event having
    // taken the layer out of StateShown. The focus check below confirms that the second pane was
    // reached.
    for (int i = 0; i < 200 && layer->GetState() != cInfoPaneLayer::StateShown; ++i) Step();
    Steps(2);
    EXPECT_EQ(layer->GetFocusedPane(), layer->GetPanes()[1]);
    EXPECT_EQ(Pane(1).GetOnlineState(), cLBPane::OnlineShown);
    EXPECT_EQ(Pane(1).GetData()->GetEntries().count, 2);
}

TEST_F(LBPaneTest, ALocalPaneWithoutHighScoresLeavesThePagesAfterAProfileLoad)
{
    Build({"", "Type = 1"});
    Show();
    Steps(2);
    EXPECT_EQ(layer->GetValidPanes().count, 2);
    userProfile.tableNode(kTable)->highScoreCount = 0;
    // The second pair of parentheses fires the event. The layer is then stepped once before its
    // valid pages are counted again.
    cUserProfileHandler::Get()->GetProfileChangedEvent()();
    Step();
    // An ASSERT, because the next line reads element 0. The page left must be the online pane, the
    // first one built.
    ASSERT_EQ(layer->GetValidPanes().count, 1);
    EXPECT_EQ(layer->GetValidPanes()[0], layer->GetPanes()[0]);

    userProfile.AddLocalHighScore(kTable, Qe::PureUcs2(u"ABC"), 4200);
    cUserProfileHandler::Get()->GetProfileChangedEvent()();
    Step();
    EXPECT_EQ(layer->GetValidPanes().count, 2);
    EXPECT_EQ(Names(Pane(1)), (std::vector<std::string>{"1 ABC"}));
}

// Before any table is selected (a table entered straight from the command
// line, a catalogue without the id) neither pane has a list or a note to
// give: both leave the pages instead of showing an empty box, and come
// back with their rows once a table is selected.
TEST_F(LBPaneTest, WithoutASelectedTableBothPanesLeaveThePagesAndComeBackWithRows)
{
    FriendsView(kBoard, {{"G:7", 800}, {"G:100", 300}});
    // Empties the table's local list first, so that ABC is its only entry and gets rank 1.
    userProfile.tableNode(kTable)->highScoreCount = 0;
    userProfile.AddLocalHighScore(kTable, Qe::PureUcs2(u"ABC"), 4200);
    // Undoes the selection made in SetUp before the panes are built, so they start without a table
    // instead of losing one.
    gActiveTableID = -1;
    Build({"", "Type = 1"});
    Show();
    Steps(3);
    EXPECT_EQ(layer->GetValidPanes().count, 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(Pane(i).IsDataValid()) << "pane " << i;
        EXPECT_EQ(Pane(i).GetData()->GetEntries().count, 0) << "pane " << i;
    }
    gActiveTableID = kTable;
    Steps(3);
    EXPECT_EQ(layer->GetValidPanes().count, 2);
    EXPECT_EQ(Names(Pane(0)), (std::vector<std::string>{"1 G:7", "2 G:100"}));
    EXPECT_EQ(Names(Pane(1)), (std::vector<std::string>{"1 ABC"}));
}

TEST_F(LBPaneTest, TypesAndSubTypesItCannotServeAreRefusedAndAWeeklyPaneIsNotRanked)
{
    // The first two strings are refused, so Pane(0) below is SubType 1, the weekly one, and
    // Pane(1) is SubType 2, the multiplayer one.
    Build({"Type = 2", "SubType = 3", "SubType = 1", "SubType = 2"});
    ASSERT_EQ(layer->GetPanes().count, 2) << "Type 2 and SubType 3 are left out";
    // Adds multiplayer board 4150 to the entry. Released sets no weekly board, which is why the
    // weekly pane ends up with -1.
    Released(kTable, kBoard, 6, kBoard + 50);
    gActiveTableID = kTable;
    Show();
    Steps(2);
    EXPECT_EQ(Pane(0).GetLeaderboard(), -1) << "the catalogue has no weekly board";
    EXPECT_EQ(Ascii(Pane(0).GetInfoText()), "Not ranked yet");
    EXPECT_EQ(Pane(1).GetLeaderboard(), kBoard + 50) << "the multiplayer board";
}

// ---- the list and its rows ---------------------------------------------------------------------

class LBPaneListTest : public LBPaneTest {
protected:
    // Lists the rows as displayed, "rank name score", with " *" added to a highlighted one. Empty
    // slots are skipped, so a position in the result need not be the row's slot.
    std::vector<std::string> Rows(const cLBPane& pane) const
    {
        std::vector<std::string> rows;
        const LBPaneData& data = *pane.GetData();
        for (int i = 0; i < data.GetRowCount(); ++i) {
            // The cast is unchecked: a pane passed in must use a row class derived from
            // cLBPaneDefaultRow.
            const auto* row = static_cast<const cLBPaneDefaultRow*>(data.GetRow(i));
            if (row->IsEmpty()) continue;
            rows.push_back(Ascii(row->GetRankText()) + " " + Ascii(row->GetNameText()) + " " +
                           Ascii(row->GetScoreText()) + (row->IsHighlighted() ? " *" : ""));
        }
        return rows;
    }
};

TEST_F(LBPaneListTest, WhileLoadingEveryVisibleRowShowsItsNumber)
{
    Build({"DataRow = cPSLBPaneOnlineRow"}, 11);
    Show();
    Steps(2);
    ASSERT_EQ(Pane().GetOnlineState(), cLBPane::OnlineFriends) << "no friends' view yet";
    EXPECT_EQ(Pane().GetData()->GetRowCount(), 11);
    // Of the 11 rows in the movie, 9 carry data; the other two are the partly visible slots.
    EXPECT_EQ(Pane().GetData()->GetDataSize(), 9);
    const std::vector<std::string> rows = Rows(Pane());
    ASSERT_EQ(rows.size(), 9u) << "the partly visible slots stay empty";
    // The expected text ends in a space because Rows puts one before the score, and the score is
    // still empty.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(rows[i], std::to_string(i + 1) + ". Loading ") << i;
}

TEST_F(LBPaneListTest, FriendsWithoutAScoreAreLeftOutAndOnlyThePlayersOwnRowIsLit)
{
    // Ranks follow the order given here, 1 to 4. Dropping the two zero scores does not close the
    // gap, so the player keeps rank 4. The two remaining scores lie on either side of the switch
    // to millions.
    FriendsView(kBoard, {{"G:7", 1000000000}, {"G:8", 0}, {"G:9", 0}, {"G:100", 999999999}});
    Build({"DataRow = cPSLBPaneOnlineRow"});
    Show();
    Steps(3);
    EXPECT_EQ(Names(Pane()), (std::vector<std::string>{"1 G:7", "4 G:100"}));
    const std::vector<std::string> rows = Rows(Pane());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "1. G:7 1,000M") << "from 1000000000 on in millions";
    EXPECT_EQ(rows[1], "4. G:100 999,999,999 *");
}

TEST_F(LBPaneListTest, LocalRowsAreNeverLit)
{
    userProfile.tableNode(kTable)->highScoreCount = 0;
    userProfile.AddLocalHighScore(kTable, Qe::PureUcs2(u"ME"), 800);
    // A local score of 0 still gets its row, unlike a friend's score of 0.
    userProfile.AddLocalHighScore(kTable, Qe::PureUcs2(u"YOU"), 0);
    Build({"Type = 1 DataRow = cPSLBPaneLocalRow"});
    Show();
    Steps(3);
    EXPECT_EQ(Rows(Pane()), (std::vector<std::string>{"1. ME 800", "2. YOU 0"}));
}

// The selection leaving every table (the table list reloading) takes the
// local list's rows with it in the same frame, and selecting the same table again brings
// them back.
TEST_F(LBPaneListTest, ALocalListEmptiesWithoutASelectedTableAndFillsAgainWithIt)
{
    userProfile.tableNode(kTable)->highScoreCount = 0;
    userProfile.AddLocalHighScore(kTable, Qe::PureUcs2(u"ME"), 800);
    Build({"Type = 1 DataRow = cPSLBPaneLocalRow"});
    Show();
    Steps(3);
    ASSERT_EQ(Rows(Pane()), (std::vector<std::string>{"1. ME 800"}));
    gActiveTableID = -1;
    // A single step on purpose: the rows must be gone in the very frame that sees the selection
    // cleared. Filling the list again is given two.
    Step();
    EXPECT_FALSE(Pane().IsDataValid());
    EXPECT_EQ(Pane().GetData()->GetEntries().count, 0);
    EXPECT_EQ(Rows(Pane()), std::vector<std::string>{}) << "no rows left standing";
    gActiveTableID = kTable;
    Steps(2);
    EXPECT_TRUE(Pane().IsDataValid());
    EXPECT_EQ(Rows(Pane()), (std::vector<std::string>{"1. ME 800"}));
}

}} // namespace
