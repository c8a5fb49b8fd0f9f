// The end of a single game: the score list's entries, the combined-score
// trophies, the submission of the pending scores and the profile's save.
#include "wob/Process/Online/support/GameServiceFixture.h"

#include "Process/Online/SubmitScoreProcess.h"
#include "Process/PlatformLib/FileJob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using GameServiceTest::GameServiceFixture;
using PlatformLib::RCOReference;

constexpr int kTable = 3;
// Not derived from the table's id: the fixture writes it into the table's configuration as its
// all-time board.
constexpr int kTableBoard = 3003;
// No table folder is written for this id, so looking it up finds nothing.
constexpr int kUnknownTable = 9;

// Reduces the profile's score list to pairs of board and score. The list's order is kept, so
// comparisons check that as well.
std::vector<std::pair<int, long long>> Entries()
{
    std::vector<std::pair<int, long long>> out;
    const ScoreListHandler& list = userProfile.scoreList();
    for (int i = 0; i < list.GetCount(); ++i) out.emplace_back(list.GetEntry(i).leaderboardId, list.GetEntry(i).score);
    return out;
}

// Kept at file level because the hook is a plain function pointer and cannot carry a fixture with
// it.
std::vector<std::pair<int, long long>> nodeUpdates;
void RecordNodeUpdate(int id, long long score) { nodeUpdates.emplace_back(id, score); }

class Submission : public GameServiceFixture {
protected:
    void SetUp() override
    {
        GameServiceFixture::SetUp();
        nodeUpdates.clear();
        cPinballLocalScoreHolder::updateNodeHook = &RecordNodeUpdate;
    }
    // The hook is static, so it is taken out again and later tests do not record through it.
    void TearDown() override
    {
        cPinballLocalScoreHolder::updateNodeHook = nullptr;
        GameServiceFixture::TearDown();
    }
    // Appends a raw entry with flags chosen freely. AddEntry() would set the pending flag itself,
    // so it cannot produce the unflagged entry needed below.
    static void Pending(int id, long long score, unsigned flags)
    {
        ScoreListHandler::sScoreListEntry e;
        e.leaderboardId = id;
        e.score = score;
        e.flags = flags;
        userProfile.scoreList().Append(e);
    }
};

TEST_F(Submission, EmptyListFinishesAtOnce)
{
    RCOReference<cSubmitScoreProcess> submit = cSubmitScoreProcess::Create();
    // A single tick has to be enough when there is nothing to submit.
    Tick();
    EXPECT_EQ(submit->GetState(), PlatformLib::eProcessState::Finished);
}

TEST_F(Submission, EntriesReachTheViewsAndOnlyAcceptedOnesLeave)
{
    Pending(10, 500, 0);                              // not for the platform
    Pending(-900001, 0, ScoreListHandler::FlagPending);  // nothing to report
    Pending(11, 700, ScoreListHandler::FlagPending);
    RCOReference<cSubmitScoreProcess> submit = cSubmitScoreProcess::Create();
    RunUntilFinished(submit, 40);
    ASSERT_EQ(submit->GetState(), PlatformLib::eProcessState::Finished);
    // All three entries reach the hook in list order, whether or not they are meant for the
    // platform.
    EXPECT_EQ(nodeUpdates, (std::vector<std::pair<int, long long>>{{10, 500}, {-900001, 0}, {11, 700}}));
    EXPECT_EQ(LocalGameService::Get().reportCount, 1) << "only board 11 is sent";
    // 11 leaves because its report was accepted, and -900001 leaves without a report because its
    // score is 0. Entry 10 was never flagged, so it stays.
    EXPECT_EQ(Entries(), (std::vector<std::pair<int, long long>>{{10, 500}}));
    const LocalGameService::Board* board = LocalGameService::Get().FindBoard(GameCenter::convertLB(11));
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->entries[0].value, 700);
}

TEST_F(Submission, RefusedOrImprovedEntriesStay)
{
    // Refused: the entry stays flagged.
    GameCenter::LocalPlayer().reportError = Qe::String("refused");
    userProfile.scoreList().AddEntry(11, 700, RCOReference<PlatformLib::DataBuffer>(), 0);
    RCOReference<cSubmitScoreProcess> refused = cSubmitScoreProcess::Create();
    // A refusal still lets the process finish; it does not wait or try again by itself.
    RunUntilFinished(refused, 40);
    EXPECT_EQ(Entries(), (std::vector<std::pair<int, long long>>{{11, 700}}));
    GameCenter::LocalPlayer().reportError = Qe::String();

    // Raised while its old score is being reported: it stays, new score
    // and flag 16, for the next submission.
    LocalGameService::Get().holdAnswers = true;
    // With answers held back, three ticks leave the report of 700 under way, so the new score
    // arrives between report and answer.
    RCOReference<cSubmitScoreProcess> submit = cSubmitScoreProcess::Create();
    Tick(3);
    userProfile.scoreList().AddEntry(11, 900, RCOReference<PlatformLib::DataBuffer>(), 0);
    LocalGameService::Get().holdAnswers = false;
    RunUntilFinished(submit, 40);
    // The answer to the old report must not remove the entry, or the 900 would be lost unsent.
    ASSERT_EQ(userProfile.scoreList().GetCount(), 1);
    EXPECT_EQ(userProfile.scoreList().GetEntry(0).score, 900);
    EXPECT_EQ(userProfile.scoreList().GetEntry(0).flags, ScoreListHandler::FlagPending);
}

// Before 7.0 a score is reported singly, from 7.0 on as a list. "10.2" is there because comparing
// the versions as text would place it before "7.0".
TEST_F(Submission, SystemVersionChoosesTheReportForm)
{
    const struct {
        const char* version;
        bool list;
    } cases[] = {{"6.1", false}, {"7.0", true}, {"10.2", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        LocalGameService::Get().systemVersion = Qe::String(c.version);
        userProfile.scoreList().AddEntry(11, 100, RCOReference<PlatformLib::DataBuffer>(), 0);
        RCOReference<cSubmitScoreProcess> submit = cSubmitScoreProcess::Create();
        RunUntilFinished(submit, 40);
        EXPECT_EQ(LocalGameService::Get().lastReportWasList, c.list);
        // Each accepted submission empties the list, which also gives the next case a clean start.
        EXPECT_EQ(userProfile.scoreList().GetCount(), 0);
    }
    EXPECT_LT(compareSystemVersions("9.9", "10.0"), 0);
    // A missing part counts as zero, so "7" equals "7.0".
    EXPECT_EQ(compareSystemVersions("7", "7.0"), 0);
}

class FinishGame : public GameServiceFixture {
protected:
    void SetUp() override
    {
        GameServiceFixture::SetUp();
        // The folder is written first, then the folder scan and the table info are renewed, so
        // that table 3 and its board are known before a game ends.
        CatalogueTest::WriteTableFolder(App() / "t3",
                                        Cfg(kTable, "leaderboardId_allTime=" + std::to_string(kTableBoard) + "\n"));
        refreshFsTableInfo();
        gTableInfoHolder.Init();
    }
    // Saves run as jobs of their own, so they must be done before the fixture's teardown.
    void TearDown() override
    {
        PlatformLib::SaveFileJob::WaitForAllSaves();
        GameServiceFixture::TearDown();
    }
    // A group of trophies 1001.. as the first group.
    void Trophies(int count)
    {
        // Identifiers count up from 1001, so a count of 3 gives 1001, 1002 and 1003.
        std::string text = "G = {\n Class = cPinballSocialTrophyGroup\n ID = 1000\n";
        for (int i = 1; i <= count; ++i)
            text += " Trophies += { SystemID = " + std::to_string(1000 + i) +
                    "  Name = \"n\"  Desc = \"d\"  Texture = \"t.qet\" }\n";
        text += "}\n";
        const std::filesystem::path path = folder.path() / "trophies.cfg";
        // The unnamed stream is closed at the end of this statement, so the file is complete when
        // Init() reads it.
        std::ofstream(path) << text;
        cPinballAchievementHandler* handler = cPinballAchievementHandler::Get();
        handler->Init(path.c_str());
        handler->InitFullGame(true);
    }
    // A finished game whose wizard score is given.
    RCOReference<cPinballFinishSingleGameProcess> Game(int contextId, long long score, int legal, long long wizard)
    {
        RCOReference<cPinballFinishSingleGameProcess> game =
            cPinballFinishSingleGameProcess::Create(contextId, score, legal, false);
        // A negative wizard score leaves the counter as it is. Otherwise the value is written and
        // marked as validated before the process gets its first tick.
        if (wizard >= 0) {
            game->GetScoreCounter().m_Validated = true;
            game->GetScoreCounter().m_WizardScore = wizard;
        }
        return game;
    }
    // Lists identifiers in the handler's order, which the expected lists follow.
    std::vector<int> Unlocked()
    {
        std::vector<int> out;
        cPinballAchievementHandler* handler = cPinballAchievementHandler::Get();
        for (int i = 0; i < handler->GetAchiInfoCount(); ++i)
            if (handler->GetAchiInfo(i).unlocked) out.push_back(handler->GetAchiInfo(i).id);
        return out;
    }
};

TEST_F(FinishGame, WizardScoreAwardsTrophiesOfTheFirstGroup)
{
    // 99 earns nothing and 100 earns the first trophy, so that limit is met exactly. 1500 also
    // brings the second and 5000 the third. With only two trophies, 6000 gives both and must not
    // reach past the group's end.
    const struct {
        int trophies;
        long long wizard;
        std::vector<int> awarded;
    } cases[] = {
        {3, 99, {}}, {3, 100, {1001}}, {3, 1500, {1001, 1002}}, {3, 5000, {1001, 1002, 1003}}, {2, 6000, {1001, 1002}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wizard);
        Trophies(c.trophies);
        // Trophies unlocked by the former case would otherwise still show in this one.
        cPinballAchievementHandler::Get()->Reset();
        RCOReference<cPinballFinishSingleGameProcess> game = Game(kTable, 1000, 0, c.wizard);
        RunUntilFinished(game);
        ASSERT_EQ(game->GetState(), PlatformLib::eProcessState::Finished);
        EXPECT_EQ(Unlocked(), c.awarded);
    }
}

TEST_F(FinishGame, RecordsTheTableAndCombinedScoresThenSubmitsAndSaves)
{
    // A small game: its native total stays below 1000000, no 900001 entry.
    const int writes = userProfile.fileWriteCount();
    RCOReference<cPinballFinishSingleGameProcess> game = Game(kTable, 4000, 0, 50);
    RunUntilFinished(game);
    // The table's own board receives the game's score of 4000, and 900002 receives the wizard
    // score of 50.
    EXPECT_EQ(Entries(), (std::vector<std::pair<int, long long>>{{kTableBoard, 4000}, {900002, 50}}));
    EXPECT_FALSE(game->GetSubmitScoreProcess().IsNull());
    // Only an increase is required, so the test does not depend on how many writes a save takes.
    EXPECT_GT(userProfile.fileWriteCount(), writes);
    EXPECT_EQ(cPinballFinishSingleGameProcess::GetLast().Get(), game.Get());

    // A big one adds its public super score.
    RCOReference<cPinballFinishSingleGameProcess> big = Game(kTable, 5000000, 0, 50);
    RunUntilFinished(big);
    const std::vector<std::pair<int, long long>> entries = Entries();
    bool super = false;
    // 5000000 points become a super score of 5, counted in whole millions. The entry is searched
    // for because others share the list.
    for (const auto& e : entries) super |= e.first == 900001 && e.second == 5;
    EXPECT_TRUE(super);
}

TEST_F(FinishGame, GamesThatDoNotCountOrAreCancelledOrUnknown)
{
    Trophies(3);
    // Legal state 1: nothing recorded or awarded, the profile still saved.
    const int writes = userProfile.fileWriteCount();
    // A wizard score of 5000 would earn all three trophies and 9000000 points a super score, so
    // the empty results come from the legal state alone.
    RCOReference<cPinballFinishSingleGameProcess> illegal = Game(kTable, 9000000, 1, 5000);
    RunUntilFinished(illegal);
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(Unlocked().empty());
    EXPECT_TRUE(illegal->GetSubmitScoreProcess().IsNull());
    EXPECT_GT(userProfile.fileWriteCount(), writes);

    // Cancelled before its stop: only the table's entry.
    RCOReference<cPinballFinishSingleGameProcess> cancelled = Game(kTable, 9000000, 0, 5000);
    // One tick is enough to record the table's entry; the cancel then comes before the combined
    // scores and trophies.
    Tick();
    cancelled->Cancel();
    RunUntilFinished(cancelled);
    EXPECT_EQ(Entries(), (std::vector<std::pair<int, long long>>{{kTableBoard, 9000000}}));
    EXPECT_TRUE(Unlocked().empty());
    // Removes the cancelled game's entry, so the next comparison sees only what the unknown table
    // adds.
    userProfile.scoreList().Clear();

    // A table the catalogue does not know: the combined entries still come
    // (the super score holds the cancelled game's best of table 3).
    RCOReference<cPinballFinishSingleGameProcess> unknown = Game(kUnknownTable, 100, 0, 100);
    RunUntilFinished(unknown);
    // The 9 is the cancelled game's 9000000 in millions, and 100 is this game's wizard score. No
    // entry for the table appears, as its board is unknown.
    EXPECT_EQ(Entries(), (std::vector<std::pair<int, long long>>{{900001, 9}, {900002, 100}}));
    // A wizard score of 100 just reaches the first trophy. The two earlier games left none, so
    // 1001 stands alone.
    EXPECT_EQ(Unlocked(), (std::vector<int>{1001}));
}

} }  // namespace QE_TEST_FILE_SCOPE
