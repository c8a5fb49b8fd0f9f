// The achievement handler: the trophy list, asking and unlocking, the
// background check and unlocked achievements outliving a restart.
#include "wob/Process/Online/support/GameServiceFixture.h"

#include "Process/PlatformLib/FileJob.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using GameServiceTest::GameServiceFixture;
using GameServiceTest::kPlayer;

// Listens to the handler's unlock event and notes the ids, so a test can tell an unlock announced
// by the handler from one that merely shows in its flags.
class Achievements : public GameServiceFixture {
public:
    void OnUnlocked(int id) { unlocked.push_back(id); }

protected:
    void SetUp() override
    {
        GameServiceFixture::SetUp();
        handler = cPinballAchievementHandler::Get();
        handler->unlockedEvent.Register<Achievements, &Achievements::OnUnlocked>(this);
    }
    void TearDown() override
    {
        // Done before the base class tears down, as the handler is shared and would otherwise keep
        // a pointer to a fixture that is gone.
        handler->unlockedEvent.UnregisterEventHandler(this);
        GameServiceFixture::TearDown();
    }
    // Reads a trophy list written to the test's folder.
    void ReadList(const std::string& text)
    {
        const std::filesystem::path path = folder.path() / "SocialTrophyList.cfg";
        // The stream is a temporary, closed at the end of this statement, so Init reads a complete
        // file. A second call overwrites the first list.
        std::ofstream(path) << text;
        handler->Init(path.c_str());
    }
    // The handler's player follows the network layer's after its 1 s delay.
    void StartChecks()
    {
        Tick();
        // The extra tenth takes the wait clearly past the delay. The check itself still needs the
        // ticks that the tests add afterwards.
        Wait(1.1);
    }

    // Not owned. The restart test destroys the handler and has to fetch this again.
    cPinballAchievementHandler* handler = nullptr;
    // Ids in the order announced, repeats included, so a second announcement would show.
    std::vector<int> unlocked;
};

TEST_F(Achievements, TrophyListReadsGroupsAndSkipsWhatItCannotUse)
{
    const std::string longText(40, 'n');
    QeTest::LogCapture log(Qe::WARNING);
    // Of the four Trophies entries in A, the one without a SystemID and the plain string are
    // skipped. B repeats A's ID and has no texture, and C is of another class.
    ReadList("A = {\n Class = cPinballSocialTrophyGroup\n ID = 5\n TextureName = \"demo_icon.qet\"\n"
             " Trophies += { SystemID = 11  Name = \"N1\"  Desc = \"D1\"  Texture = \"t1.qet\" }\n"
             " Trophies += { SystemID = 12  Name = \"" + longText + "\"  Desc = \"D2\"  UnlockedDesc = \"U2\""
             "  Texture = \"t2.qet\" }\n"
             " Trophies += { Name = \"no id\"  Desc = \"D\"  Texture = \"t.qet\" }\n"
             " Trophies += \"not a block\"\n"
             "}\n"
             "B = {\n Class = cPinballSocialTrophyGroup\n ID = 5\n}\n"
             "C = {\n Class = cDate\n Year = 2020\n Month = 1\n Day = 1\n}\n");
    ASSERT_EQ(handler->GetSocialTrophyGrpCount(), 2) << "the date is no group";
    const cPinballSocialTrophyGroup& a = *handler->GetSocialTrophyGrp(0);
    ASSERT_EQ(a.GetTrophyCount(), 2);
    EXPECT_EQ(a.GetTrophy(0).systemId, 11);
    EXPECT_TRUE(a.GetTrophy(0).unlockedDesc == "D1") << "no UnlockedDesc: Desc";
    EXPECT_TRUE(a.GetTrophy(1).unlockedDesc == "U2");
    // The 40-character name is cut to the limit; the trophy is kept.
    EXPECT_EQ(a.GetTrophy(1).name.length(), cPinballSocialTrophyGroup::MaxText);
    EXPECT_FALSE(handler->GetSocialTrophyGrp(1)->HasIcon());
    // The result is an index into the groups, with -1 for an unknown id.
    EXPECT_EQ(handler->FindSocialTrophyGrp(5), 0) << "the first of two groups with the id";
    EXPECT_EQ(handler->FindSocialTrophyGrp(6), -1);
    EXPECT_FALSE(log.lines.empty());

    // A missing or broken file leaves no groups.
    ReadList("A = { Class = cPinballSocialTrophyGroup\n");
    // The two groups read before are gone as well: reading a list replaces the old one even when
    // the new one fails.
    EXPECT_EQ(handler->GetSocialTrophyGrpCount(), 0);
}

TEST_F(Achievements, AskingBeforeAndAfterTheFullGame)
{
    EXPECT_FALSE(handler->IsAchivementUnlocked(11));
    EXPECT_EQ(handler->GetAchiInfoCount(), 0) << "nothing asked before the full game";
    EXPECT_FALSE(handler->AchievementsEnabled());

    handler->InitFullGame(true);
    EXPECT_TRUE(handler->AchievementsEnabled());
    // The first question after InitFullGame creates the entry for 11, still locked.
    EXPECT_FALSE(handler->IsAchivementUnlocked(11));
    ASSERT_EQ(handler->GetAchiInfoCount(), 1);
    EXPECT_EQ(handler->GetAchiInfo(0).id, 11);
    EXPECT_FALSE(handler->GetAchiInfo(0).unlocked);

    // The service holds it unlocked: the background check finds out.
    GameCenter::LocalPlayer().unlocked.add(GameCenter::convertAchievement(11));
    StartChecks();
    // Taken after the player change, so a higher number later comes from the check.
    const int version = handler->GetVersion();
    Tick(4);
    EXPECT_TRUE(handler->IsAchivementUnlocked(11));
    EXPECT_GT(handler->GetVersion(), version);
    EXPECT_TRUE(unlocked.empty()) << "found by the check, not unlocked here";
}

TEST_F(Achievements, UnlockingTwiceReportsTwiceAndTellsOnce)
{
    handler->InitFullGame(true);
    Tick();  // the handler takes the player (which resets the flags)
    GameCenter::LocalPlayer().reportError = Qe::String("refused");  // each report is logged
    QeTest::LogCapture log(Qe::WARNING);
    handler->SetUnlocked(11);
    handler->SetUnlocked(11);
    Tick(3);
    int reports = 0;
    // The comparison adds 1 for a line that holds the message and 0 otherwise.
    for (const std::string& line : log.lines) reports += line.find("Error in reporting achievements") != std::string::npos;
    EXPECT_EQ(reports, 2);
    // Both calls reach the service, but the event fires for the first alone. The flag stays set
    // even though the service refused both reports.
    EXPECT_EQ(unlocked, (std::vector<int>{11}));
    EXPECT_TRUE(handler->IsAchivementUnlocked(11));

    // Signing in as another player resets the flags.
    handler->Reset();
    EXPECT_FALSE(handler->IsAchivementUnlocked(11));
}

TEST_F(Achievements, UnlockedAchievementOutlivesARestart)
{
    LocalGameService& service = LocalGameService::Get();
    service.Load();  // no file yet: empty, and saves from now on
    GameCenter::OnAuthenticated();
    handler->InitFullGame(true);
    handler->SetUnlocked(11);
    Tick(3);
    // Saving runs as a job of its own, so without this wait the Load below could come before the
    // file is written.
    PlatformLib::SaveFileJob::WaitForAllSaves();

    // The program ends and starts again.
    cPinballAchievementHandler::Destroy();
    // Clearing the service and the player's list leaves the file as the one place that still knows
    // about 11.
    service.Clear();
    GameCenter::LocalPlayer().unlocked.destroy();
    ASSERT_TRUE(service.Load());
    GameCenter::OnAuthenticated();
    // The old pointer died with Destroy. The new handler has no listeners, so the fixture
    // registers again, which also gives TearDown something to unregister.
    handler = cPinballAchievementHandler::Get();
    handler->unlockedEvent.Register<Achievements, &Achievements::OnUnlocked>(this);
    handler->InitFullGame(true);
    // The new handler starts with the flag down; the unlock comes back through the background
    // check, not at start-up.
    EXPECT_FALSE(handler->IsAchivementUnlocked(11));
    StartChecks();
    Tick(4);
    EXPECT_TRUE(handler->IsAchivementUnlocked(11));
}

} }  // namespace QE_TEST_FILE_SCOPE
