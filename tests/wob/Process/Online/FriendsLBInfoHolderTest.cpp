// The friends' leaderboard holder (pages, merge of the player's own best,
// the refresh queue, failures) and the king holder.
#include "wob/Process/Online/support/GameServiceFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using GameServiceTest::GameServiceFixture;
using GameServiceTest::kPlayer;
using PlatformLib::RCOReference;
using Holder = FriendsLBInfoHolder;

// The id serves as the display name too, so an expected order can be written with ids.
struct Row {
    const char* id;
    long long score;
    int rank;
};

// Entries keep the order of the rows and the ranks given there, sorted or not; putting them in
// order is left to the code under test. The id pointers must stay valid until this returns.
RCOReference<PlatformLib::ScoreboardCache> Page(const std::vector<Row>& rows)
{
    const int n = static_cast<int>(rows.size());
    RCOReference<PlatformLib::ScoreboardCache> cache(new PlatformLib::ScoreboardCache(n, n));
    for (int i = 0; i < n; ++i)
        cache->SetEntry(i, Net::MakeOnlineID(rows[i].id), rows[i].rank, rows[i].id, rows[i].score);
    return cache;
}

class FriendsPages : public GameServiceFixture {
protected:
    PlatformLib::OnlineID Me() const { return Net::MakeOnlineID(kPlayer); }
    // The player is recognised by id and written as "me", whatever name the entry carries; the
    // others appear by name.
    std::vector<std::string> Order(const Holder::FriendLBData& data) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < data.GetCount(); ++i)
            out.push_back(data.GetEntry(i).id.id == Me().id ? "me" : Utf8(data.GetEntry(i).name));
        return out;
    }
};

TEST_F(FriendsPages, EqualScoresOrderByRankWithTheMergedPlayerFirst)
{
    // The player's local best of 50 ties with two friends.
    userProfile.scoreList().AddEntry(5, 50, RCOReference<PlatformLib::DataBuffer>(), 0);
    Holder::FriendLBData data(5);
    data.Update(Page({{"G:2", 50, 4}, {"G:3", 80, 1}, {"G:4", 50, 2}}), Me(), false);
    // 80 leads. Of the three scores of 50 the merged player has rank 0, G:4 rank 2 and G:2 rank 4,
    // so they follow in that order.
    EXPECT_EQ(Order(data), (std::vector<std::string>{"G:3", "me", "G:4", "G:2"}));
    EXPECT_EQ(data.GetUserIndex(), 1);
    EXPECT_EQ(data.GetEntry(1).rank, 0);
    EXPECT_EQ(Utf8(data.GetEntry(1).name), "Me");
}

TEST_F(FriendsPages, MergeLimitsAndOwnPlatformScore)
{
    userProfile.scoreList().AddEntry(5, 500, RCOReference<PlatformLib::DataBuffer>(), 0);
    // 101 friends without the player: no room for the player.
    std::vector<std::string> ids;
    std::vector<Row> rows;
    // The ids are complete before any row takes a c_str() pointer. In a single loop, a growing
    // vector would move its strings and leave earlier rows pointing at freed memory.
    for (int i = 0; i < 101; ++i) ids.push_back("G:" + std::to_string(1000 + i));
    for (int i = 0; i < 101; ++i) rows.push_back({ids[i].c_str(), 1000 - i, i + 1});
    Holder::FriendLBData full(5);
    // The friends score 1000 down to 900 and fill the page, so the player's 500 is not merged and
    // the user index stays -1.
    full.Update(Page(rows), Me(), false);
    EXPECT_EQ(full.GetCount(), 101);
    EXPECT_EQ(full.GetUserIndex(), -1);

    // A local best below the player's platform score changes nothing.
    Holder::FriendLBData own(5);
    // The page already holds the player with 600. The local best of 500 is lower, so it neither
    // replaces that entry nor adds a second one.
    own.Update(Page({{"G:7", 900, 1}, {kPlayer, 600, 2}}), Me(), true);
    EXPECT_EQ(own.GetCount(), 2);
    EXPECT_EQ(own.GetEntry(1).score, 600);
    EXPECT_EQ(own.GetUserIndex(), 1);
    // 599 is below the 600 shown and is turned down. 901 is accepted and also passes the friend's
    // 900, which moves the player to the front.
    EXPECT_FALSE(own.UpdateUserScore(599, Me(), false));
    EXPECT_TRUE(own.UpdateUserScore(901, Me(), false));
    EXPECT_EQ(Order(own), (std::vector<std::string>{"me", "G:7"}));
}

TEST_F(FriendsPages, LongNamesAreCutWithAnEllipsis)
{
    // 40 characters, more than the 32 an entry's name can hold.
    const std::string longName(40, 'x');
    RCOReference<PlatformLib::ScoreboardCache> cache(new PlatformLib::ScoreboardCache(1, 1));
    cache->SetEntry(0, Net::MakeOnlineID("G:2"), 1, longName.c_str(), 10);
    Holder::FriendLBData data(5);
    data.Update(cache, Me(), false);
    const Qe::EmbeddedUcs2<32>& name = data.GetEntry(0).name;
    ASSERT_GT(name.length(), 0);
    EXPECT_LE(name.length(), 32);
    // 0x2026 is the single ellipsis character. It takes the last place within the limit instead of
    // being added after it.
    EXPECT_EQ(name.data()[name.length() - 1], 0x2026);
}

// Works on the shared holder from Holder::Get(), which the fixture only borrows, and records the
// index of each node reported as updated.
class FriendsHolder : public GameServiceFixture {
protected:
    void SetUp() override
    {
        GameServiceFixture::SetUp();
        holder = Holder::Get();
        holder->nodeUpdatedEvent.Register<FriendsHolder, &FriendsHolder::OnNode>(this);
        Tick();  // started: active with the player online
    }
    // The registration holds a pointer to this fixture, so it has to be gone before the fixture
    // is.
    void TearDown() override
    {
        holder->nodeUpdatedEvent.UnregisterEventHandler(this);
        GameServiceFixture::TearDown();
    }
    void OnNode(int index) { updated.push_back(index); }
    // Copies the update list as stored. The last element is the one served next, so {11, 12} means
    // that 12 is fetched first.
    std::vector<int> Queue() const
    {
        std::vector<int> out;
        for (int i = 0; i < holder->GetUpdateList().count; ++i) out.push_back(holder->GetUpdateList()[i]);
        return out;
    }

    Holder* holder = nullptr;
    std::vector<int> updated;
};

TEST_F(FriendsHolder, QueueRulesAndNoLeaderboard)
{
    ASSERT_EQ(holder->GetHolderState(), 1);
    // Asking creates the node even when nothing is to be fetched.
    RCOReference<Holder::FriendLBNode> a = holder->GetLBData(11, -1.0f);
    EXPECT_EQ(holder->GetNodeCount(), 1);
    EXPECT_TRUE(Queue().empty()) << "a negative age never fetches";
    RCOReference<Holder::FriendLBNode> b = holder->GetLBData(12, 300.0f);
    // Node 11 exists already but is queued only now, when asked with a real age, and lands behind
    // 12.
    a = holder->GetLBData(11, 300.0f);
    EXPECT_EQ(Queue(), (std::vector<int>{12, 11}));
    // 12 is already waiting, so it moves to the end instead of being listed twice.
    b = holder->GetLBData(12, 300.0f);
    EXPECT_EQ(Queue(), (std::vector<int>{11, 12})) << "asked again: served next";

    // An entry without a leaderboard never blocks the queue.
    RCOReference<Holder::FriendLBNode> none = holder->GetLBData(-1, 300.0f);
    EXPECT_EQ(Queue(), (std::vector<int>{11, 12}));
}

TEST_F(FriendsHolder, AnsweredPageFillsTheNodeAndAFailurePauses)
{
    Friend("G:2", "Ann", Board(21), 70);
    RCOReference<Holder::FriendLBNode> node = holder->GetLBData(21, 300.0f);
    // The answer takes several ticks. The limit lets a missing answer fail the test rather than
    // hang it.
    for (int i = 0; i < 20 && !node->HasData(); ++i) Tick();
    ASSERT_TRUE(node->HasData());
    // Only the friend is on the page, as the player has no score yet.
    EXPECT_EQ(node->m_Data->GetCount(), 1);
    EXPECT_GT(node->m_LastUpdate, 0.0f);
    EXPECT_EQ(updated, (std::vector<int>{0}));

    // A failed refresh keeps the data, pauses 300 frames and queues the
    // node again (it is in use).
    LocalGameService::Get().failNext = 1;
    // Just beyond the allowed age of 300, so the page is due again and the refresh runs into the
    // prepared failure.
    Wait(301.0);
    // Phase 2 is the pause after a failure.
    for (int i = 0; i < 10 && holder->GetRequestPhase() != 2; ++i) Tick();
    ASSERT_EQ(holder->GetRequestPhase(), 2);
    EXPECT_EQ(holder->GetPauseCounter(), Holder::PauseFrames);
    EXPECT_EQ(Queue(), (std::vector<int>{21}));
    EXPECT_TRUE(node->HasData());
    // Checks the pause to the frame: one tick short of its length it still holds, and the next
    // tick returns the phase to 0.
    Tick(Holder::PauseFrames - 1);
    EXPECT_EQ(holder->GetRequestPhase(), 2);
    Tick(1);
    EXPECT_EQ(holder->GetRequestPhase(), 0);

    // A finished game's score reaches the page at once.
    updated.clear();
    holder->UpdateNode(21, 95);
    // 95 beats the friend's 70, so the player enters at the top. No tick runs in between: the page
    // and the update event change within the call.
    EXPECT_EQ(node->m_Data->GetUserIndex(), 0);
    EXPECT_EQ(node->m_Data->GetEntry(0).score, 95);
    EXPECT_EQ(updated, (std::vector<int>{0}));
}

TEST_F(FriendsHolder, SignOutResetsTheNodes)
{
    Friend("G:2", "Ann", Board(21), 70);
    RCOReference<Holder::FriendLBNode> node = holder->GetLBData(21, 300.0f);
    for (int i = 0; i < 20 && !node->HasData(); ++i) Tick();
    ASSERT_TRUE(node->HasData());
    net.userEvent.Trigger(Net::UserLoggedOut);
    EXPECT_EQ(holder->GetHolderState(), 0);
    // The test's reference keeps the same node object; only its data is dropped.
    EXPECT_FALSE(node->HasData());
    EXPECT_EQ(holder->GetNodeCount(), 1) << "nodes stay";
}

// Builds on the friends' holder because the king is derived from a friends' leaderboard page.
class King : public FriendsHolder {
protected:
    void SetUp() override
    {
        FriendsHolder::SetUp();
        king = PinballKingInfoHolder::Get();
    }
    // Runs a fixed number of ticks, since the cases have no common sign of completion to wait for.
    void Settle()
    {
        for (int i = 0; i < 20; ++i) Tick();
    }
    PinballKingInfoHolder* king = nullptr;
};

TEST_F(King, StatesFollowTheSuperScorePage)
{
    const char* board = "VP_LB_ProScore";
    struct Case {
        const char* what;
        long long friendScore;  // -1: no friend
        long long myScore;      // -1: none
        int state;
    };
    // The order matters: the checks after the loop need the player as king, so "the player leads"
    // stays last. A leader with a score of 0 does not count as king.
    const Case cases[] = {
        {"alone", -1, 10, PinballKingInfoHolder::KingAlone},
        {"leader with score 0", 0, -1, PinballKingInfoHolder::KingNoKing},
        {"a friend leads", 40, 10, PinballKingInfoHolder::KingFriend},
        {"the player leads", 5, 10, PinballKingInfoHolder::KingPlayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Boards and friends live in shared objects, so both are emptied or a former case's friend
        // would still compete.
        LocalGameService::Get().m_Boards.destroy();
        GameCenter::LocalPlayer().friends.destroy();
        if (c.friendScore >= 0) Friend("G:2", "Ann", board, c.friendScore);
        if (c.myScore >= 0) LocalGameService::Get().SetScore(board, kPlayer, c.myScore);
        net.userEvent.Trigger(Net::UserChanged);  // reset and fetch again
        Settle();
        EXPECT_EQ(king->GetKingState(), c.state);
    }
    // Signing out keeps the former king as the previous one.
    EXPECT_EQ(king->GetKingID().id, Net::MakeOnlineID(kPlayer).id);
    // The player's id moves to the previous king and the current id becomes -1, without any tick.
    net.userEvent.Trigger(Net::UserLoggedOut);
    EXPECT_EQ(king->GetKingState(), PinballKingInfoHolder::KingNone);
    EXPECT_EQ(king->GetPreviousKingID().id, Net::MakeOnlineID(kPlayer).id);
    EXPECT_EQ(king->GetKingID().id, -1);
}

} }  // namespace QE_TEST_FILE_SCOPE
