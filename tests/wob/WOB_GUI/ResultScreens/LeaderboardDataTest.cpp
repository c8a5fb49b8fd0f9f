// The leaderboard lists against the local game service: loading rows and
// the empty text, ranks and scores as painted, the player's own row, the
// jump to the player's rank, the boards each source type reads for a table
// or an extra entry, and the configurations that are refused.
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"

#include "Process/Online/ScoreboardProcesses.h"
#include "WOB_GUI/ResultScreens/LBScreen.h"
#include "WOB_GUI/ResultScreens/LeaderboardData.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"
#include "qe/HelperShapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using ResultRig::RowTexts;
using ResultRig::Utf8;

constexpr int kBoard = 7001;

class LeaderboardData : public ResultRig::ScreenFixture {
protected:
    cLBScreen& Make(const std::string& sources, const std::string& keys = "")
    {
        cLBScreen& lb = MakeScreen<cLBScreen>("LBScreen", ResultRig::LBScreenBlock(sources, keys));
        return lb;
    }
    // Table 1 reads kBoard; it is the table of the menus.
    cLBScreen& MakeAllTime()
    {
        Table(1, kBoard, kBoard + 1, kBoard + 2);
        gActiveTableID = 1;
        return Make(ResultRig::OnlineSource("AllTime", "NameKey = LB_ALLTIME Type = 0"));
    }
    cGUIListBox& ShownList(cLBScreen& lb)
    {
        const int slot = lb.FindSlot(lb.m_CurrentCategory);
        EXPECT_GE(slot, 0);
        return *lb.GetSlot(slot < 0 ? 0 : slot).list;
    }
    static cOnlineHighscoreData& Source(cLBScreen& lb, int i)
    {
        return *static_cast<cOnlineHighscoreData*>(lb.GetCategory(i));
    }
    // Frames until the shown source's viewer has answered.
    void Load(cLBScreen& lb)
    {
        for (int i = 0; i < 30; ++i) {
            Frame();
            const cOnlineHighscoreData& source = Source(lb, lb.m_CurrentCategory < 0 ? 0 : lb.m_CurrentCategory);
            if (source.GetViewer() && !source.GetViewer()->IsLoading() && i > 3) break;
        }
        Frames(2);
    }
};

TEST_F(LeaderboardData, AFullWindowOfLoadingRowsThenTheEmptyTextOfTheFilter)
{
    cLBScreen& lb = MakeAllTime();
    LocalGameService::Get().holdAnswers = true;
    Activate(0);
    Settle();
    Frames(3);
    cGUIListBox& list = ShownList(lb);
    ASSERT_EQ(list.GetRows(), 8) << "ten row nodes: eight rows and the two partly shown scroll rows";
    std::vector<std::string> loading = {""};
    for (int r = 1; r <= 8; ++r) loading.push_back(std::to_string(r) + ". Loading");
    loading.push_back("");
    EXPECT_EQ(RowTexts(list), loading);
    const auto& data = *static_cast<const cBasicLeaderboardData*>(list.GetHandler().get());
    EXPECT_FALSE(data.GetEmptyTextNode().GetNode()->IsVisibleFlag());

    // Nobody has a score: the friends filter's text, then the overall one's.
    LocalGameService::Get().holdAnswers = false;
    Load(lb);
    EXPECT_EQ(Utf8(data.GetShownEmptyText()), "No friends yet");
    EXPECT_TRUE(data.GetEmptyTextNode().GetNode()->IsVisibleFlag());
    for (const std::string& row : RowTexts(list)) EXPECT_EQ(row, "");
    ASSERT_TRUE(Button(3));
    Load(lb);
    EXPECT_EQ(lb.m_Filter, 0);
    EXPECT_EQ(Utf8(static_cast<const cBasicLeaderboardData*>(ShownList(lb).GetHandler().get())->GetShownEmptyText()),
              "Not ranked yet");
}

TEST_F(LeaderboardData, ScoresRanksAndTheOwnRowAsPainted)
{
    Player("G:1", "Big", kBoard, 1000000000LL, true);
    Player("G:2", "Nine", kBoard, 999999999LL, true);
    LocalGameService::Get().SetScore(GameCenter::convertLB(kBoard), "G:100", 5);
    cLBScreen& lb = MakeAllTime();
    Activate(0);
    Settle();
    Load(lb);
    cGUIListBox& list = ShownList(lb);
    auto& data = *static_cast<cBasicLeaderboardData*>(list.GetHandler().get());
    ASSERT_EQ(data.GetDataSize(), 3);
    // Slot 0 is the scroll row above the first item.
    auto row = [&](int item) { return static_cast<cBasicLeaderboardDataDefaultRow*>(data.GetRow(item + 1)); };
    EXPECT_EQ(Utf8(row(0)->GetScoreText()), "1,000M") << "a billion in millions with the sign";
    EXPECT_EQ(Utf8(row(1)->GetScoreText()), "999,999,999");
    EXPECT_EQ(Utf8(row(2)->GetScoreText()), "5");
    EXPECT_EQ(RowTexts(list)[3], "3. Me");
    EXPECT_EQ(row(2)->GetRowState(), cBasicLeaderboardDataDefaultRow::Row_Data);
    // The player's own row is highlighted, the selection plays no part.
    EXPECT_FALSE(row(0)->IsHighlighted());
    EXPECT_FALSE(row(1)->IsHighlighted());
    EXPECT_TRUE(row(2)->IsHighlighted());
    EXPECT_TRUE(row(2)->m_BackgroundOn.GetNode()->IsVisibleFlag());
    EXPECT_FALSE(row(2)->m_BackgroundOff.GetNode()->IsVisibleFlag());
    EXPECT_EQ(row(2)->GetOnlineID().id, Net::MakeOnlineID("G:100").id);
    EXPECT_EQ(row(-1)->GetRowState(), cBasicLeaderboardDataDefaultRow::Row_Empty);
    EXPECT_EQ(row(-1)->GetOnlineID().id, -1);
}

TEST_F(LeaderboardData, RanksShareOneRightEdgeAtLeastAsWideAsThreeDigits)
{
    cLBScreen& lb = MakeAllTime();
    LocalGameService::Get().holdAnswers = true;
    Activate(0);
    Settle();
    Frames(2);
    cGUIListBox& list = ShownList(lb);
    auto& data = *static_cast<cBasicLeaderboardData*>(list.GetHandler().get());
    auto row = [&](int slot) { return static_cast<cBasicLeaderboardDataDefaultRow*>(data.GetRow(slot)); };
    const float minimum = row(1)->GetMinRankWidth();
    ASSERT_GT(minimum, 0.0f);
    const std::vector<int> ranks = {1, 9, 1000, 123456};
    // Names centred in their boxes: their letters still start at the column.
    for (int slot = 1; slot <= 4; ++slot) static_cast<cGUIQETextNode*>(row(slot)->m_Name.GetNode())->m_HAlign = 2;
    for (size_t i = 0; i < ranks.size(); ++i) row(static_cast<int>(i) + 1)->SetRowData(ranks[i], Qe::PureUcs2(u"x"), 1);
    data.PostUpdate();
    const float width = data.GetRankWidth();
    EXPECT_GE(width, minimum);
    EXPECT_GE(width, row(4)->GetRankWidth()) << "the widest rank widens the column";
    const float edge = row(1)->GetRankX() + row(1)->GetRankWidth();
    for (size_t i = 0; i < ranks.size(); ++i) {
        cBasicLeaderboardDataDefaultRow* r = row(static_cast<int>(i) + 1);
        EXPECT_NEAR(r->GetRankX() + r->GetRankWidth(), edge, 1e-4f) << ranks[i];
        EXPECT_NEAR(r->GetNameX(), row(1)->GetNameX(), 1e-6f) << "names start after the column";
    }
    EXPECT_GT(row(1)->GetNameX(), edge - 1e-4f);

    // A list that moves (a board sliding in) lays its texts out on their
    // boxes again: the rank and the name stay in their columns, the name
    // right of the rank.
    auto textX = [](cGUIQEMovieNodeOwner& node) {
        return static_cast<cGUIQETextNode*>(node.GetNode())->GetTextObject()->GetRenderable().getWorldMatrix().m[12];
    };
    const float rankX = textX(row(1)->m_Rank), nameX = textX(row(1)->m_Name);
    EXPECT_GT(nameX, rankX);
    for (cGUIQEMovieNodeOwner* node : {&row(1)->m_Rank, &row(1)->m_Name}) {
        auto* text = static_cast<cGUIQETextNode*>(node->GetNode());
        text->GetTextObject()->SetWorldMatrix(text->GetRectangle()->getWorldMatrix());
    }
    EXPECT_FLOAT_EQ(textX(row(1)->m_Rank), rankX);
    EXPECT_FLOAT_EQ(textX(row(1)->m_Name), nameX);
    // The letters themselves start where the columns say.
    auto object = [](cGUIQEMovieNodeOwner& node) { return static_cast<cGUIQETextNode*>(node.GetNode())->GetTextObject(); };
    auto lettersX = [&](cGUIQEMovieNodeOwner& node) {
        return object(node)->GetOffsetX() + object(node)->GetTextInfo().x;
    };
    for (size_t i = 0; i < ranks.size(); ++i) {
        cBasicLeaderboardDataDefaultRow* r = row(static_cast<int>(i) + 1);
        EXPECT_NEAR(lettersX(r->m_Rank), r->GetRankX(), 1e-4f) << ranks[i];
        EXPECT_NEAR(lettersX(r->m_Name), r->GetNameX(), 1e-4f) << ranks[i];
    }

    // Larger letters (the upright lists) stand the names as much farther
    // from the ranks: twice the gap at twice the size it was chosen at (24).
    for (int slot = 1; slot <= 4; ++slot)
        for (cGUIQEMovieNodeOwner* node : {&row(slot)->m_Rank, &row(slot)->m_Name})
            static_cast<cGUIQETextNode*>(node->GetNode())->m_FontSize = 48;
    data.PostUpdate();
    EXPECT_NEAR(row(1)->GetNameX() - edge, 0.1f, 1e-4f);
}

TEST_F(LeaderboardData, WithFriendsTheListJumpsOnceToThePlayersRank)
{
    for (int i = 1; i <= 30; ++i) Player("G:" + std::to_string(i), "F" + std::to_string(i), kBoard, 1000 + 2 * i, true);
    LocalGameService::Get().SetScore(GameCenter::convertLB(kBoard), "G:100", 10);
    cLBScreen& lb = MakeAllTime();
    Activate(0);
    Settle();
    Load(lb);
    cGUIListBox& list = ShownList(lb);
    EXPECT_EQ(list.GetSelectedItem(), 30) << "rank 31 is item 30";
    EXPECT_FALSE(Source(lb, 0).IsJumpPending());
    // A new page later does not pull the list back.
    list.SetSelection(0, 0);
    Source(lb, 0).GetViewer()->Refresh();
    Load(lb);
    EXPECT_EQ(list.GetSelectedItem(), 0);

    // Ranked in the middle of the list: last, the list's own clamp would
    // hide a jump one row too far.
    screen.reset();
    LocalGameService::Get().SetScore(GameCenter::convertLB(kBoard), "G:100", 1021);
    cLBScreen& again = MakeAllTime();
    Activate(0);
    Settle();
    Load(again);
    EXPECT_EQ(ShownList(again).GetSelectedItem(), 20) << "rank 21 is item 20";
}

TEST_F(LeaderboardData, EachTypeReadsItsBoardForTablesAndExtraEntries)
{
    Table(1, 7001, 7002, 7003);
    Table(2, 8001, 8002, 8003);
    cLBScreen& lb = Make(ResultRig::OnlineSource("AllTime", "Type = 0") + ResultRig::OnlineSource("Weekly", "Type = 1") +
                         ResultRig::OnlineSource("Multi", "Type = 2") + ResultRig::OnlineSource("Three", "Type = 3") +
                         ResultRig::OnlineSource("Super", "Superscore = 1") +
                         ResultRig::OnlineSource("Wizard", "Wizardscore = 1") +
                         ResultRig::OnlineSource("Fixed", "Type = 4 LBID = 555") +
                         "  Extra = { Class = cLBScreenExtraTableListEntry ID = -5 AllTimeLBID = 4242 Texture = pic.tga }\n");
    ASSERT_EQ(lb.GetCategoryCount(), 7);
    ASSERT_EQ(lb.GetExtraEntryCount(), 1);
    const int t1 = gTableInfoHolder.FindTableInfoByContextID(1);
    const int t2 = gTableInfoHolder.FindTableInfoByContextID(2);
    struct Case {
        int contextId, index;
        std::vector<int> boards;
    };
    const std::vector<Case> cases = {
        {1, t1, {7001, 7002, 7003, 7001, 900001, 900002, 555}},
        {2, t2, {8001, 8002, 8003, 8001, 900001, 900002, 555}},
        // An index outside the catalogue changes nothing; -1 keeps the board.
        {3, 99, {8001, 8002, 8003, 8001, 900001, 900002, 555}},
        {-1, -1, {8001, 8002, 8003, 8001, 900001, 900002, 555}},
        // The extra entry: its own all-time board, the fixed ones, none else.
        {-5, -1, {4242, -1, -1, -1, 900001, 900002, 555}},
        // An extra entry the screen does not have.
        {-9, -1, {-1, -1, -1, -1, 900001, 900002, 555}},
    };
    for (const Case& c : cases) {
        std::vector<int> boards;
        for (int i = 0; i < lb.GetCategoryCount(); ++i) {
            Source(lb, i).OnTableChanged(c.contextId, c.index);
            boards.push_back(Source(lb, i).GetLeaderboardID());
        }
        EXPECT_EQ(boards, c.boards) << "context " << c.contextId;
    }
}

TEST_F(LeaderboardData, ConfigurationsBeyondTheLimitsAreRefused)
{
    std::string sources;
    // Ids that are none or a catalogue table's come first and are refused.
    for (int id : {-1, 0, 3})
        sources += "  Table" + std::to_string(id + 1) + " = { Class = cLBScreenExtraTableListEntry ID = " +
                   std::to_string(id) + " }\n";
    for (int i = 0; i < 17; ++i) sources += ResultRig::OnlineSource("S" + std::to_string(i), "Type = 0");
    for (int i = 0; i < 5; ++i)
        sources += "  E" + std::to_string(i) + " = { Class = cLBScreenExtraTableListEntry ID = " + std::to_string(-2 - i) +
                   " AllTimeLBID = 1 }\n";
    sources += "  Other = { Class = cRigIndicator }\n";
    cLBScreen& lb = Make(sources);
    EXPECT_EQ(lb.GetCategoryCount(), 16) << "a 17th source is refused";
    EXPECT_EQ(lb.GetExtraEntryCount(), 4) << "a 5th extra entry is refused";
    for (int i = 0; i < lb.GetExtraEntryCount(); ++i)
        EXPECT_LT(lb.GetExtraEntry(i)->m_ID, -1) << "no table's or none's id";
    screen.reset();

    Table(1, 7001);
    const std::string longKey(65, 'K');
    cLBScreen& refused = Make(ResultRig::OnlineSource("Seven", "Type = 7") + ResultRig::OnlineSource("Big", "Type = 260") +
                              ResultRig::OnlineSource("Unset", "") +
                              ResultRig::OnlineSource("Long", "Type = 0 NameKey = " + longKey) +
                              ResultRig::OnlineSource("Key", "Type = 0 NameKey = " + std::string(64, 'K')));
    ASSERT_EQ(refused.GetCategoryCount(), 5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Source(refused, i).IsRefused()) << i;
        Source(refused, i).OnTableChanged(1, gTableInfoHolder.FindTableInfoByContextID(1));
        EXPECT_EQ(Source(refused, i).GetLeaderboardID(), -1) << "a refused source shows no board";
    }
    EXPECT_FALSE(Source(refused, 3).IsRefused());
    EXPECT_EQ(Source(refused, 3).GetNameKey().length(), 0) << "a key over 64 bytes is refused";
    EXPECT_EQ(Source(refused, 4).GetNameKey().length(), 64);
}

}} // namespace
