// A single game's end in the program reaches the result screen: the table's
// game end hands the end-of-game process to the result screen through the
// table hooks and shows "ResultScreen" on the pause menu's screen layer,
// which then shows the score; from there a record goes to the publish
// screen beside it.
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"
#include "wob/WOB_GUI/rig/PauseMenuRig.h"

#include "Process/Online/FinishSingleGameProcess.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
#include "WOB_GUI/MenusInstall.h"
#include "WOB_GUI/ResultScreens/PublishToFBScreen.h"
#include "WOB_GUI/ResultScreens/SingleResultScreen.h"
#include "shell/GameFlow.h"
#include "shell/Net.h"
#include "shell/ShellHooks.h"
#include "table/PlayTable.h"
#include "table/TableGuiHooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using ResultRig::Utf8;

// The online services' answer to the table's request for an end-of-game
// process.
void* CreateFinish(int contextId, u64 score, int legalState, bool flag)
{
    return cPinballFinishSingleGameProcess::Create(contextId, static_cast<long long>(score), legalState, flag).Get();
}

// The sign-ins asked for, their callbacks kept for the test to answer.
std::vector<Qe::Delegate<void(bool)>>& SignIns()
{
    static std::vector<Qe::Delegate<void(bool)>> asked;
    return asked;
}
void RecordSignIn(Qe::Delegate<void(bool)> done) { SignIns().push_back(done); }

class ResultScreenGameEndTest : public ResultRig::ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        for (const auto& [name, text] : MenuRig::PausePackages().config)
            if (!packages.config.count(name)) packages.config[name] = text;
        packages.config["pause_menu.cfg"] = MenuRig::PauseMenuFile(
            true, "  PauseScreen = { Handler = cDelayedActivationScreen Movie = plain_test.cfg }\n" +
                      ResultRig::ResultScreenBlock() + ResultRig::PublishScreenBlock() +
                      MenuRig::PauseSupportScreens());
        rig.Mount(packages);
        rig.SetStrings(std::string(ResultRig::ResultStrings()) + ResultRig::PublishStrings());
        installMenus();
        tableGuiHooks.createFinishSingleGameProcess.add(HookRank::Default, &CreateFinish);
    }
    void TearDown() override
    {
        shellHooks.startSignIn.remove(&RecordSignIn);
        SignIns().clear();
        tableGuiHooks.createFinishSingleGameProcess.remove(&CreateFinish);
        removeMenus();
        cPinballFinishSingleGameProcess::ClearLast();
        MenuRig::FinishProcesses(now);
        gameFlow.changeTo(nullptr);
        ScreenFixture::TearDown();
    }

    // The table's game end with `score`, on to the result screen with every
    // line counted (null when it never shows).
    cSingleResultScreen* EndGame(MenuRig::PausedTable& table, u64 score)
    {
        table.Table().Table().gameEnd(score, 0, 0, 0, false);
        cSingleResultScreen* sr = nullptr;
        for (int i = 0; i < 460; ++i) {
            sr = table.Current() == "ResultScreen" ? cSingleResultScreen::GetInstance() : nullptr;
            if (sr && sr->AreLinesQueued() && !sr->GetQueue().IsPending()) return sr;
            table.Frames(1);
            Tick();
        }
        return nullptr;
    }
    // Frames until `done` (at most 200): a screen shows only once the one
    // it replaces has played its way out.
    void Until(MenuRig::PausedTable& table, const std::function<bool()>& done)
    {
        for (int i = 0; i < 200 && !done(); ++i) {
            table.Frames(1);
            Tick();
        }
    }
    static bool Press(GUI::cGUIScreenHandler& screen, int button)
    {
        GUI::sButtonEventData event;
        event.button = button;
        event.type = GUI::sButtonEventData::Pressed;
        return screen.OnButtonEvent(event);
    }
};

TEST_F(ResultScreenGameEndTest, AGameEndShowsTheResultScreenWithTheScore)
{
    MenuRig::PausedTable table;
    ASSERT_FALSE(table.Menu().IsRefused());
    EXPECT_EQ(table.Current(), "") << "the menu is closed while the game runs";
    table.Table().Table().gameEnd(12345, 0, 0, 0, false);
    for (int i = 0; i < 60 && table.Current() != "ResultScreen"; ++i) {
        table.Frames(1);
        Tick();
    }
    ASSERT_EQ(table.Current(), "ResultScreen");
    EXPECT_TRUE(table.Menu().IsTablePaused());
    cSingleResultScreen* sr = cSingleResultScreen::GetInstance();
    ASSERT_NE(sr, nullptr);
    ASSERT_NE(sr->GetProcess(), nullptr) << "the table's end-of-game process reached the screen";
    ASSERT_NE(sr->GetLabel(cSingleResultScreen::ScoreId), nullptr);
    EXPECT_EQ(Utf8(sr->GetLabel(cSingleResultScreen::ScoreId)->GetShownText()), "Score 12,345");
    // Once the process has finished the lines count up to their end.
    for (int i = 0; i < 400 && !(sr->AreLinesQueued() && !sr->GetQueue().IsPending()); ++i) {
        table.Frames(1);
        Tick();
    }
    EXPECT_TRUE(sr->AreLinesQueued());
    EXPECT_FALSE(sr->GetQueue().IsPending());
}

// A record that counts is offered for publishing: the Facebook button goes
// straight to "PublishToFBScreen" with the offer's kind and score; GUI
// button 3 asks for the sign-in first and goes on only once it succeeds
// (on this platform it never does: the player stays on the result screen).
TEST_F(ResultScreenGameEndTest, ARecordGoesToThePublishScreenBesideTheResultScreen)
{
    MenuRig::PausedTable table;
    ASSERT_FALSE(table.Menu().IsRefused());
    cSingleResultScreen* sr = EndGame(table, 12345);
    ASSERT_NE(sr, nullptr);
    ASSERT_EQ(sr->GetPublishKind(), 1) << "a new best that counts";
    GUI::cGUIScreen* target = table.Screens().GetScreenByName(Qe::PureString("PublishToFBScreen"));
    ASSERT_NE(target, nullptr);
    auto& publish = *static_cast<cPublishToFBScreen*>(target->GetHandler());

    sr->OnComponentEvent(0, cSingleResultScreen::FacebookId);
    Until(table, [&] { return publish.GetStory().length() > 0; });
    ASSERT_EQ(table.Current(), "PublishToFBScreen");
    EXPECT_EQ(publish.GetState(), cPublishToFBScreen::Ready);
    EXPECT_EQ(publish.GetKind(), 1);
    EXPECT_TRUE(publish.HasCallback());
    const std::string story = Utf8(std::u16string(reinterpret_cast<const char16_t*>(publish.GetStory().data()),
                                                  static_cast<size_t>(publish.GetStory().length())));
    EXPECT_EQ(story.rfind("best", 0), 0u) << story;
    EXPECT_NE(story.find("12,345"), std::string::npos) << story;

    // Cancel: back on the result screen, the offer still there.
    EXPECT_TRUE(Press(publish, 1));
    Until(table, [&] { return !publish.HasCallback(); });
    EXPECT_FALSE(publish.HasCallback()) << "the callback goes when the publish screen is left";
    ASSERT_EQ(table.Current(), "ResultScreen");
    EXPECT_EQ(sr->GetPublishKind(), 1);

    // Button 3 without a signed-in player: the sign-in is asked for; its
    // failure leaves the player here, its success goes on.
    shellHooks.startSignIn.add(HookRank::Default, &RecordSignIn);
    net.SetUserOnlineID(PlatformLib::OnlineID());
    ASSERT_TRUE(net.IsInternet());
    EXPECT_TRUE(Press(*sr, 3));
    ASSERT_EQ(SignIns().size(), 1u);
    SignIns()[0](false);
    table.Frames(5);
    EXPECT_EQ(table.Current(), "ResultScreen");
    SignIns()[0](true);
    Until(table, [&] { return publish.HasCallback() && publish.GetState() == cPublishToFBScreen::Ready; });
    EXPECT_EQ(table.Current(), "PublishToFBScreen");
    EXPECT_EQ(publish.GetKind(), 1);
}

} } // namespace QE_TEST_FILE_SCOPE
