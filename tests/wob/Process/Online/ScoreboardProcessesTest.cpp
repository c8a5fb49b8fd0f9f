// Leaderboard pages from the local game service: top-entry and friends'
// requests, failures and time-outs, and the scoreboard viewer.
#include "wob/Process/Online/support/GameServiceFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using GameServiceTest::GameServiceFixture;
using PlatformLib::RCOReference;

// The one leaderboard used by these tests. Processes and the viewer take this number, while the
// local service is keyed by the text that Board(kBoard) makes from it; -1 is the id that means no
// leaderboard.
constexpr int kBoard = 7001;

class Scoreboards : public GameServiceFixture {
protected:
    // n players "G:1".. with scores 10, 20, ... on kBoard; friends when asked.
    void Players(int n, bool friends)
    {
        // Scores rise with the number, so the last player added leads the page: with n = 7, "G:7"
        // holds 70 and comes first, "G:1" holds 10 and comes last.
        for (int i = 1; i <= n; ++i) {
            const std::string id = "G:" + std::to_string(i);
            LocalGameService::Get().AddPlayer(id.c_str(), ("P" + std::to_string(i)).c_str());
            LocalGameService::Get().SetScore(Board(kBoard).c_str(), id.c_str(), 10 * i);
            if (friends) GameCenter::LocalPlayer().friends.add(Qe::String(id.c_str()));
        }
    }

    // Keeps what the latest leaderboardEvent carried. Each field starts at -1, so a test can tell
    // an event that was never raised from one that reported 0.
    struct Heard {
        int kind = -1;
        int friendCount = -1;
        int total = -1;
        int entries = -1;
        void On(void*, const sLBDataInfo& info, PlatformLib::ScoreboardCache* cache)
        {
            kind = info.kind;
            friendCount = info.friendCount;
            total = info.total;
            // An event may come without a page; entries then reads -1, which differs from the 0 of
            // an empty page.
            entries = cache ? cache->GetCount() : -1;
        }
    };
};

TEST_F(Scoreboards, NoLeaderboardMakesNoRequest)
{
    // Create itself refuses the id by returning null, so there is no process to run; the two
    // frames afterwards give anything queued the chance to reach the service and be counted.
    EXPECT_TRUE(cGetHighScoresProcess::Create(-1, 1, 10).IsNull());
    EXPECT_TRUE(GetScoreOfFriendsProcess::Create(-1).IsNull());
    Tick(2);
    EXPECT_EQ(LocalGameService::Get().requestCount, 0);
}

TEST_F(Scoreboards, TopRequestAsksItsCountAndPagesMatchPlayers)
{
    Players(7, false);
    LocalGameService::Get().shortPlayers = 1;  // 7 scores, 6 players
    Heard heard;
    net.leaderboardEvent.Register<Heard, &Heard::On>(&heard);
    RCOReference<cGetHighScoresProcess> top = cGetHighScoresProcess::Create(kBoard, 1, 25);
    RunUntilFinished(top);
    // Unregistered before the first ASSERT: a failing ASSERT returns from the test at once, and
    // the event would go on pointing to a local that no longer exists.
    net.leaderboardEvent.UnregisterEventHandler(&heard);

    EXPECT_EQ(LocalGameService::Get().lastScope, LocalGameService::PlayerScopeGlobal);
    EXPECT_EQ(LocalGameService::Get().lastLocation, 1);
    EXPECT_EQ(LocalGameService::Get().lastLength, 25);
    ASSERT_FALSE(top->HasError());
    ASSERT_FALSE(top->GetResult().IsNull());
    // Seven scores but only six players came back, so the page is cut to the six that pair up, and
    // its total follows the cut page rather than the seven scores.
    EXPECT_EQ(top->GetResult()->GetCount(), 6);
    EXPECT_EQ(top->GetResult()->GetTotal(), 6);
    EXPECT_EQ(top->GetResult()->GetEntry(0).score, 70);
    EXPECT_EQ(top->GetResult()->GetEntry(0).rank, 1);
    EXPECT_EQ(std::string(top->GetResult()->GetEntry(0).name.GetText().data(), 2), "P7");
    // The identifier's text and hash, as the signed-in player's id.
    EXPECT_EQ(top->GetResult()->GetEntry(0).player.id, Net::MakeOnlineID("G:7").id);
    EXPECT_EQ(heard.kind, 0);
    EXPECT_EQ(heard.entries, 6);
}

TEST_F(Scoreboards, FriendsRequestAsksHundredOfFriendsAndTellsTheIds)
{
    Players(3, true);
    // The stranger has the best score on the same board. Were the request not limited to friends,
    // this entry would raise the count to 4 and take the first row from "G:3".
    LocalGameService::Get().AddPlayer("G:9", "Stranger");
    LocalGameService::Get().SetScore(Board(kBoard).c_str(), "G:9", 999);
    Heard heard;
    net.leaderboardEvent.Register<Heard, &Heard::On>(&heard);
    RCOReference<GetScoreOfFriendsProcess> friends = GetScoreOfFriendsProcess::Create(kBoard);
    RunUntilFinished(friends);
    net.leaderboardEvent.UnregisterEventHandler(&heard);

    EXPECT_EQ(LocalGameService::Get().lastScope, LocalGameService::PlayerScopeFriends);
    EXPECT_EQ(LocalGameService::Get().lastLength, 100);
    ASSERT_FALSE(friends->GetResult().IsNull());
    EXPECT_EQ(friends->GetResult()->GetCount(), 3) << "the stranger is no friend";
    ASSERT_EQ(friends->GetFriendIDs().count, 3);
    // The ids follow the order of the page, best score first: "G:3" with 30 precedes "G:2" with
    // 20.
    EXPECT_EQ(friends->GetFriendIDs()[0].id, Net::MakeOnlineID("G:3").id);
    EXPECT_EQ(heard.kind, 2);
    EXPECT_EQ(heard.friendCount, 3);
    EXPECT_EQ(heard.total, 3);
}

TEST_F(Scoreboards, FailuresEndWithErrorAndSilenceTimesOut)
{
    Players(2, true);
    // A platform error is a failure, not an empty page.
    LocalGameService::Get().failNext = 1;
    RCOReference<GetScoreOfFriendsProcess> failed = GetScoreOfFriendsProcess::Create(kBoard);
    RunUntilFinished(failed);
    EXPECT_TRUE(failed->HasError());
    EXPECT_EQ(failed->GetErrorCode(), -1);
    EXPECT_TRUE(failed->GetResult().IsNull());

    // No answer within 30 s: error -1; the answer that comes later is ignored.
    LocalGameService::Get().holdAnswers = true;
    RCOReference<cGetHighScoresProcess> silent = cGetHighScoresProcess::Create(kBoard, 1, 10);
    Tick(3);
    EXPECT_NE(silent->GetState(), PlatformLib::eProcessState::Finished);
    // Together with the three frames before, this passes the 30 s limit; the check ahead of it
    // shows that the process was still waiting, so the time-out is what ends it.
    Wait(31.0);
    Tick(2);
    EXPECT_EQ(silent->GetState(), PlatformLib::eProcessState::Finished);
    EXPECT_EQ(silent->GetErrorCode(), -1);
    // Releases the held answer to a process that has already finished; its result must stay null.
    LocalGameService::Get().holdAnswers = false;
    Tick(3);
    EXPECT_TRUE(silent->GetResult().IsNull());
}

TEST_F(Scoreboards, RequestsDroppedOrCancelledBeforeTheAnswerAreSafe)
{
    Players(2, true);
    LocalGameService::Get().holdAnswers = true;
    {
        // Both references live only in this block, so the answers released after it arrive when
        // the test no longer holds either process.
        RCOReference<cGetHighScoresProcess> top = cGetHighScoresProcess::Create(kBoard, 1, 10);
        RCOReference<GetScoreOfFriendsProcess> friends = GetScoreOfFriendsProcess::Create(kBoard);
        Tick(2);
        friends->Cancel();
        Tick(2);
        EXPECT_EQ(friends->GetState(), PlatformLib::eProcessState::Finished);
    }
    LocalGameService::Get().holdAnswers = false;
    // Two score requests went out inside the block. The top request adds one for its players,
    // giving 3; a fourth would mean that the cancelled friends request had carried on.
    Tick(6);  // the answers reach requests nobody else holds
    // The dropped top request still runs (the manager holds it) and asks
    // for its players; the cancelled friends request ignores its answer.
    EXPECT_EQ(LocalGameService::Get().requestCount, 3);
}

class Viewer : public Scoreboards {
protected:
    void SetUp() override
    {
        Scoreboards::SetUp();
        viewer = cPinballScoreboardViewerBase::Create(100);
    }
    void TearDown() override
    {
        // The viewer is cancelled and given two frames to wind down while the fixture's services
        // still stand; only then is it released and the base torn down.
        viewer->Cancel();
        Tick(2);
        viewer.Clear();
        Scoreboards::TearDown();
    }
    RCOReference<cPinballScoreboardViewerBase> viewer;
};

TEST_F(Viewer, WithoutLeaderboardItNeverQueries)
{
    for (int filter : {0, 2}) {
        viewer->SetFilter(filter);
        Tick(3);
    }
    EXPECT_EQ(LocalGameService::Get().requestCount, 0);
    EXPECT_FALSE(viewer->IsLoading());
    EXPECT_GT(viewer->GetVersion(), 0) << "a viewer without a page raises its version every step";
}

TEST_F(Viewer, FriendsPageHoldingThePlayerRanksItsRows)
{
    Players(4, true);
    LocalGameService::Get().SetScore(Board(kBoard).c_str(), GameServiceTest::kPlayer, 25);
    viewer->SetFilter(2);
    viewer->SetScoreboardID(kBoard);
    // Waiting on IsLoading() alone could end the loop before the viewer has started its query, so
    // rows are awaited too. The limit of 20 frames lets a page that never comes fail at the ASSERT
    // instead of hanging.
    for (int i = 0; i < 20 && (viewer->IsLoading() || viewer->GetScoreboardSize() == 0); ++i) Tick();
    ASSERT_EQ(viewer->GetScoreboardSize(), 5);
    // 40, 30, 25 (the player), 20, 10
    EXPECT_EQ(viewer->GetUserRank(), 3);
    for (int rank = 1; rank <= 5; ++rank) {
        ASSERT_NE(viewer->GetEntry(rank), nullptr) << rank;
        EXPECT_EQ(viewer->GetEntry(rank)->rank, rank);
    }
    // Ranks count from 1, so with five rows both 0 and 6 lie outside the page and give null.
    EXPECT_EQ(viewer->GetEntry(0), nullptr);
    EXPECT_EQ(viewer->GetEntry(6), nullptr);

    const int requests = LocalGameService::Get().requestCount;
    EXPECT_FALSE(viewer->SetFilter(2)) << "same filter with data";
    Tick(3);
    EXPECT_EQ(LocalGameService::Get().requestCount, requests);
    // Reset drops the page and the leaderboard. The same filter is therefore accepted again, yet
    // nothing is asked until SetScoreboardID names a board.
    viewer->Reset();
    EXPECT_TRUE(viewer->SetFilter(2));
    Tick(3);
    EXPECT_EQ(LocalGameService::Get().requestCount, requests) << "no leaderboard after Reset";
    viewer->SetScoreboardID(kBoard);
    Tick(3);
    EXPECT_GT(LocalGameService::Get().requestCount, requests);
}

TEST_F(Viewer, TopPageFindsThePlayerAndAFailedQueryWaitsForRefresh)
{
    Players(2, false);
    LocalGameService::Get().SetScore(Board(kBoard).c_str(), GameServiceTest::kPlayer, 15);
    viewer->SetFilter(0);
    viewer->SetScoreboardID(kBoard);
    for (int i = 0; i < 20 && viewer->GetScoreboardSize() == 0; ++i) Tick();
    EXPECT_EQ(viewer->GetUserRank(), 2) << "20, 15 (the player), 10";

    LocalGameService::Get().failNext = 1;
    viewer->Refresh();
    Tick(6);
    EXPECT_TRUE(viewer->HasError());
    // Counted after the failed query has ended, so any further request in the next three frames
    // could only be a retry.
    const int requests = LocalGameService::Get().requestCount;
    Tick(3);
    EXPECT_EQ(LocalGameService::Get().requestCount, requests) << "no retry until Refresh";
    viewer->Refresh();
    Tick(6);
    EXPECT_FALSE(viewer->HasError());
    // The successful refresh clears the error and brings back all three rows: the two added
    // players and the signed-in one.
    EXPECT_EQ(viewer->GetScoreboardSize(), 3);
}

TEST_F(Viewer, UnknownFiltersAreRefused)
{
    // The tests use 0 and 2 as filters. A refused value returns false and leaves the current
    // filter alone, here the 0 that a new viewer starts with.
    EXPECT_FALSE(viewer->SetFilter(1));
    EXPECT_FALSE(viewer->SetFilter(3));
    EXPECT_EQ(viewer->GetFilter(), 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
