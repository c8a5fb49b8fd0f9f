// The pause screens over a running table: restart with and without a game
// in progress (the fixed and the scripted screen take the same steps), the
// buttons of each game type, the keys' way along the column into the row
// of shortcuts and each shortcut's screen and back, home swallowing a later
// back, the rule sheet in the table guide, the leaderboards behind a
// sign-in, and the skin-only screen's tips.
#include "wob/WOB_GUI/rig/PauseMenuRig.h"

#include "Catalogue/TableInfoHolder.h"
#include "Events/TableEvents.h"
#include "GUI/Components/TextComponents.h"
#include "GUI/GUIScreen.h"
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/Screens/PSP2/PauseScreens.h"
#include "qe/Random.h"
#include "shell/GameFlow.h"
#include "shell/Globals.h"
#include "shell/Net.h"
#include "shell/ShellHooks.h"
#include "table/PlayTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Registered in SetUp for the restart event and unregistered by address in TearDown, so the
// counter must stay at one address in between, which a fixture member does. The event's object is
// ignored.
struct Restarts {
    void On(cObjectPtr) { ++count; }
    int count = 0;
};

// The sign-in the leaderboards shortcut starts, answered by the test.
Qe::Delegate<void(bool)>& PendingSignIn()
{
    // The static outlives the test that bound it, so the leaderboards test assigns an empty
    // delegate when it is done.
    static Qe::Delegate<void(bool)> pending;
    return pending;
}
void StartSignIn(Qe::Delegate<void(bool)> done)
{
    // The callback is kept and not called, which leaves the sign-in pending until the test invokes
    // it with true or false. A later sign-in would replace it.
    PendingSignIn() = done;
}

GUI::sButtonEventData Press(int button, s16 type = GUI::sButtonEventData::Pressed)
{
    GUI::sButtonEventData event;
    event.button = button;
    event.type = type;
    return event;
}

// The first screen names no GameType, the next two give 1 and -1, and these three are what the
// button test compares. ScriptedPause has another handler class and a movie of its own, so it is
// driven through its methods and not through component ids.
const char* const kPauseScreens =
    "  PauseScreen = { Handler = cPauseScreen Movie = pause_test.cfg UseAutoNav = 0 }\n"
    "  MultiPauseScreen = { Handler = cPauseScreen Movie = pause_test.cfg GameType = 1 }\n"
    "  SSPauseScreen = { Handler = cPauseScreen Movie = pause_test.cfg GameType = -1 }\n"
    "  ScriptedPause = { Handler = cScriptedPauseScreen Movie = plain_test.cfg"
    " CustomInterface = cPauseMenuScreenInterface }\n";

// Each test makes its PausedTable as a local, so the table is already gone when TearDown finishes
// the processes and clears the game flow.
class PauseScreensTest : public testing::Test {
protected:
    void SetUp() override
    {
        rig.Mount(MenuRig::PausePackages());
        // HTP_DEMO_01 texts exist for the short name "demo" alone, which is why the rule sheet
        // test expects no guide for "other". The five LOAD_TIP keys are those the skin-only test
        // looks for.
        rig.SetStrings("RESTARTGAME_REALLY=Restart?\nYES=Yes\nGUI_NO=No\nOP_MENU_WARNING=Sure?\nCONTINUE=Go\n"
                       "MBCANCEL=No\nLOAD_TIP_01=One\nLOAD_TIP_02=Two\nLOAD_TIP_06=Six\nLOAD_TIP_07=Seven\n"
                       "LOAD_TIP_08=Eight\nHTP_DEMO_01_HEAD=Rules\nHTP_DEMO_01_1=Shoot the ramp\n");
        rig.AddConfig("pause_menu.cfg", MenuRig::PauseMenuFile(true, std::string(kPauseScreens) +
                                                                         MenuRig::PauseSupportScreens()));
        // The event is a static of its class and outlives the fixture. Without the matching call
        // in TearDown it would keep a pointer to a destroyed counter.
        cPinballRestartTableEvent::s_ClassRTI.m_Event.Register<Restarts, &Restarts::On>(&restarts);
        // The table list is global, so it is emptied here and again in TearDown to keep one test's
        // entries out of the next.
        gTableInfoHolder.Reset();
    }
    void TearDown() override
    {
        cPinballRestartTableEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&restarts);
        MenuRig::FinishProcesses(now);
        gameFlow.changeTo(nullptr);
        gTableInfoHolder.Reset();
    }
    // Opens `name` and lets it come in.
    template <class T>
    T& Open(MenuRig::PausedTable& table, const char* name)
    {
        // EXPECT is used because ASSERT needs a function returning void. The cast at the end is
        // unchecked: T has to be the Handler class that the configuration gives for `name`, so
        // "ScriptedPause" goes with cScriptedPauseScreen.
        EXPECT_TRUE(table.Menu().Activate(name, 0));
        table.Frames(10);
        EXPECT_EQ(table.Current(), name);
        return *static_cast<T*>(table.Screens().GetScreenByName(name)->GetHandler());
    }
    // The box's button `index` is pressed.
    void Answer(cGUIMsgBoxProcess& box, int index)
    {
        // One tick runs the box's process before its instance is touched, and the second lets the
        // process see the closed box and deliver the result. The index follows the order of the
        // box's buttons, 0 for "YES" and 1 for "GUI_NO", and must fit a u8.
        Tick();
        box.GetInstance()->m_Open = false;
        box.GetInstance()->m_Result = static_cast<u8>(index);
        Tick();
    }
    void Tick()
    {
        now += 1.0 / 60;
        PlatformLib::gProcessManager.UpdateAt(now);
    }

    MenuRig::Rig rig;
    Restarts restarts;
    // The process manager is global, so the clock goes on from its last time instead of starting
    // again at zero.
    double now = PlatformLib::gProcessManager.GetLastTime();
};

// ---- restart ---------------------------------------------------------------------------------

TEST_F(PauseScreensTest, RestartAsksOnlyDuringAGameAndBothScreensTakeTheSameSteps)
{
    // Without a game there is no question and the restart raises no event. With a game, "GUI_NO"
    // changes nothing, while "YES" gives one restart and one event.
    const struct {
        const char* screen;
        bool game;
        int answer;  // -1 none asked, 0 "YES", 1 "GUI_NO"
        bool restarted;
        int events;
    } cases[] = {
        {"PauseScreen", false, -1, true, 0},  {"PauseScreen", true, 1, false, 0},  {"PauseScreen", true, 0, true, 1},
        {"ScriptedPause", false, -1, true, 0}, {"ScriptedPause", true, 1, false, 0}, {"ScriptedPause", true, 0, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + (c.game ? " in a game, answer " + std::to_string(c.answer) : ""));
        MenuRig::PausedTable table;
        // Set before the restart is asked for, since this flag decides whether the question
        // appears.
        table.Table().Table().m_GameInProgress = c.game;
        // Both counters run on through the loop, so each round compares with the values taken here
        // and not with zero.
        const int before = MenuRig::RunningTable::Restarts();
        const int eventsBefore = restarts.count;
        // The base class shared by both screens holds m_LastBox, which lets the checks below serve
        // either of them.
        cDelayedActivationScreen* screen = nullptr;
        if (std::string(c.screen) == "PauseScreen") {
            auto& fixed = Open<cPauseScreen>(table, c.screen);
            fixed.OnComponentEvent(0, cPauseScreen::RestartId);
            screen = &fixed;
        } else {
            auto& scripted = Open<cScriptedPauseScreen>(table, c.screen);
            scripted.OnRestart();
            screen = &scripted;
        }
        if (c.answer >= 0) {
            // ASSERT, because the box is dereferenced right below.
            ASSERT_TRUE(screen->m_LastBox);
            // The key is cut to 18 characters, the length of "RESTARTGAME_REALLY", so just that
            // prefix is compared.
            EXPECT_EQ(std::string(screen->m_LastBox->GetTextKey().data(), 18), "RESTARTGAME_REALLY");
            EXPECT_EQ(screen->m_LastBox->GetFunctionCount(), 2);
            Answer(*screen->m_LastBox, c.answer);
        } else {
            EXPECT_FALSE(screen->m_LastBox);
        }
        // A restart closes the pause menu once its screen has gone out;
        // "GUI_NO" leaves it as it was.
        for (int i = 0; i < 60 && table.Menu().IsPauseMenuActive() && c.restarted; ++i) table.Frames(1);
        // The loop above waits at most 60 frames and is skipped when no restart is expected. In
        // that case these two frames are the menu's whole chance to close by mistake.
        table.Frames(2);
        EXPECT_EQ(MenuRig::RunningTable::Restarts(), before + (c.restarted ? 1 : 0));
        EXPECT_EQ(restarts.count, eventsBefore + c.events);
        EXPECT_EQ(table.Menu().IsPauseMenuActive(), !c.restarted);
        if (!c.restarted) {
            EXPECT_EQ(table.Current(), c.screen);
        }
        // The flag is taken back before the table goes out of scope at the end of the round.
        table.Table().Table().m_GameInProgress = false;
    }
}

// ---- the buttons -----------------------------------------------------------------------------

TEST_F(PauseScreensTest, TheButtonsFollowTheGameType)
{
    // Game type 1 loses buttons 1, 2 and 4, and game type -1 loses 2 and 4. The screen without a
    // GameType has all six.
    const struct {
        const char* screen;
        std::set<int> buttons;
    } cases[] = {
        {"PauseScreen", {0, 1, 2, 3, 4, 5}},
        {"MultiPauseScreen", {0, 3, 5}},
        {"SSPauseScreen", {0, 1, 3, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        MenuRig::PausedTable table;
        auto& screen = Open<cPauseScreen>(table, c.screen);
        // Absence is checked as well as presence. For id 4 on MultiPauseScreen the lookup must be
        // negative, so both sides are false.
        for (int id = 0; id <= 5; ++id)
            EXPECT_EQ(screen.m_ComponentGroup->FindComponent(id) >= 0, c.buttons.count(id) == 1) << id;
        // The shortcut row: options and its layout area.
        EXPECT_GE(screen.m_ComponentGroup->FindComponent(cPauseScreen::OptionsId), 0);
        EXPECT_GE(screen.m_ComponentGroup->FindComponent(cPauseScreen::LayoutAreaId), 0);
    }
}

// Down from the column's last button (home) reaches the row's first
// shortcut, right walks along the row, up goes back to home; each shortcut
// opens its screen, and back there comes back to the pause screen.
TEST_F(PauseScreensTest, TheKeysReachTheShortcutsWhoseScreensComeBackToThePauseScreen)
{
    MenuRig::PausedTable table;
    auto& screen = Open<cPauseScreen>(table, "PauseScreen");
    GUI::cGUINavigationLayout& keys = *screen.m_NavigationLayout;
    // A component that is no navigation component gives null. The two assertions below rule that
    // out, as otherwise a null focus could match a null node and pass.
    auto node = [&](int id) {
        auto* button = dynamic_cast<cBasicNavComponent*>(screen.m_ComponentGroup->GetComponent(id));
        return button ? button->GetNavNode() : nullptr;
    };
    ASSERT_NE(node(cPauseScreen::OptionsId), nullptr);
    ASSERT_NE(node(cPauseScreen::HelpId), nullptr);
    keys.SetFocused(node(cPauseScreen::HomeId));
    // Each step starts from the focus the previous one left: home, options, options, help,
    // options, help, home. The second down has nowhere to go and stays. Right from options lands
    // on help, with no stop at the trophy shortcut, and up returns to home from help too.
    const struct {
        int button;  // 4 down, 5 right, 6 left, 7 up
        int focused;
    } steps[] = {{4, cPauseScreen::OptionsId}, {4, cPauseScreen::OptionsId}, {5, cPauseScreen::HelpId},
                 {6, cPauseScreen::OptionsId}, {5, cPauseScreen::HelpId},    {7, cPauseScreen::HomeId}};
    for (const auto& step : steps) {
        GUI::sButtonEventData press = Press(step.button);
        keys.OnButtonEvent(press);
        EXPECT_EQ(keys.GetFocusedNode(), node(step.focused)) << "after button " << step.button;
    }
    const struct {
        int id;
        const char* opens;
    } shortcuts[] = {{cPauseScreen::OptionsId, "OptionsScreen"},
                     {cPauseScreen::TrophyId, "TrophyScreen"},
                     {cPauseScreen::HelpId, "HelpScreen"}};
    for (const auto& shortcut : shortcuts) {
        SCOPED_TRACE(shortcut.opens);
        // The shortcut is triggered by its component id, so the focus left by the steps above has
        // no influence. The same `screen` reference serves all rounds and must survive while
        // another screen is current.
        screen.OnComponentEvent(0, shortcut.id);
        table.Frames(10);
        EXPECT_EQ(table.Current(), shortcut.opens);
        // Back is sent to the layer and not to a particular screen, so the layer has to route it
        // to the shortcut's screen.
        GUI::sButtonEventData back = Press(1);
        table.Screens().OnButtonEvent(back);
        table.Frames(10);
        EXPECT_EQ(table.Current(), "PauseScreen");
        EXPECT_TRUE(table.Menu().IsPauseMenuActive());
    }
}

TEST_F(PauseScreensTest, BackResumesAndAfterHomeInTheSameFrameIsSwallowed)
{
    MenuRig::PausedTable table;
    auto& screen = Open<cPauseScreen>(table, "PauseScreen");
    // A held back is not handled; a pressed one resumes.
    GUI::sButtonEventData held = Press(1, GUI::sButtonEventData::Held), back = Press(1), home = Press(3);
    EXPECT_FALSE(screen.OnButtonEvent(held));
    EXPECT_TRUE(screen.OnButtonEvent(back));
    table.Frames(4);
    EXPECT_FALSE(table.Menu().IsPauseMenuActive());

    // The menu is opened a second time over the same table, so resuming must leave it able to come
    // up again.
    auto& again = Open<cPauseScreen>(table, "PauseScreen");
    EXPECT_TRUE(again.OnButtonEvent(home));
    EXPECT_TRUE(again.IsLeaving());
    // While the screen is leaving, back still answers true, as it did when it resumed the table.
    // The two cases differ in their effect, which the checks after the frames tell apart.
    EXPECT_TRUE(again.OnButtonEvent(back));
    table.Frames(3);
    // Home went on to the loading screen; the back did not close the menu.
    EXPECT_EQ(table.Current(), "LoadingScreen");
    EXPECT_TRUE(table.Menu().IsPauseMenuActive());
}

TEST_F(PauseScreensTest, TheRuleSheetOpensTheGuideOnlyWhenTheTableHasRulePages)
{
    const struct {
        const char* shortName;
        const char* after;
    } cases[] = {{"demo", "TableGuide"}, {"other", "PauseScreen"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortName);
        // Both rounds may get the same table ID. Without the reset, the second could find the
        // entry filled for "demo".
        gTableInfoHolder.Reset();
        MenuRig::PausedTable table;
        // The entry is filled in before the rule sheet button is pressed, because its short name
        // selects the rule pages.
        Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(table.Table().Flow().GetPlayTableID());
        entry->m_TableInfo.contextId = table.Table().Flow().GetPlayTableID();
        entry->m_TableInfo.shortName = Qe::String(c.shortName);
        entry->m_Installed = true;
        auto& screen = Open<cPauseScreen>(table, "PauseScreen");
        screen.OnComponentEvent(0, cPauseScreen::RuleSheetId);
        table.Frames(4);
        EXPECT_EQ(table.Current(), c.after);
    }
}

TEST_F(PauseScreensTest, TheLeaderboardsOpenOnlyAfterASuccessfulSignIn)
{
    // The hook, the network type and the pending delegate are all global, so the end of the test
    // undoes each of them.
    shellHooks.startSignIn.add(HookRank::Default, &StartSignIn);
    PlatformLib::NetworkStatus::SetNetworkType(2);
    net.Update();
    // An empty online ID stands for a user who is not signed in, so the shortcut has to ask for a
    // sign-in before it opens anything.
    net.SetUserOnlineID(PlatformLib::OnlineID());
    MenuRig::PausedTable table;
    auto& screen = Open<cPauseScreen>(table, "PauseScreen");
    screen.OnComponentEvent(0, cPauseScreen::LeaderboardsId);
    table.Frames(3);
    EXPECT_EQ(table.Current(), "PauseScreen");
    ASSERT_TRUE(PendingSignIn().isBound());
    // The stored delegate stays bound after the refusal. The success below goes through the same
    // one, without a second press of the button.
    PendingSignIn()(false);
    table.Frames(3);
    EXPECT_EQ(table.Current(), "PauseScreen");
    PendingSignIn()(true);
    table.Frames(3);
    EXPECT_EQ(table.Current(), "LBScreen");
    PlatformLib::NetworkStatus::SetNetworkType(0);
    net.Update();
    shellHooks.startSignIn.remove(&StartSignIn);
    // The delegate came from this table's pause screen and must not be kept beyond it.
    PendingSignIn() = Qe::Delegate<void(bool)>();
}

// ---- the skin-only screen --------------------------------------------------------------------

TEST_F(PauseScreensTest, TheSkinOnlyScreenShowsTheFiveTipsInOneShuffledOrderEach480Frames)
{
    // The seed is fixed before the screen exists, so the shuffle gives the same order on every
    // run.
    Qe::fastRandom = Qe::FastRandom(7);
    MenuRig::PausedTable table;
    auto& screen = Open<cSkinOnlyScreen>(table, "SkinOnlyScreen");
    ASSERT_EQ(screen.GetTipCount(), 5);
    std::set<std::string> keys;
    // Collecting into a set ignores the shuffled order but still shows that no tip is repeated,
    // since five insertions must leave five different keys.
    for (int i = 0; i < 5; ++i) keys.insert(std::string(screen.GetTipKey(i).data(), size_t(screen.GetTipKey(i).length())));
    EXPECT_EQ(keys, (std::set<std::string>{"LOAD_TIP_01", "LOAD_TIP_02", "LOAD_TIP_06", "LOAD_TIP_07", "LOAD_TIP_08"}));
    // The table is not paused under it; the tip changes every 480 frames
    // and the order starts again after the fifth.
    EXPECT_FALSE(table.Menu().IsTablePaused());
    const int first = screen.GetCurrentTip();
    // Open has already run ten frames, so the remaining count is read and not taken to be 480.
    // With 470 left, for instance, 469 frames keep the tip and one more changes it.
    const int left = screen.GetFramesLeft();
    table.Frames(left - 1);
    EXPECT_EQ(screen.GetCurrentTip(), first);
    table.Frames(1);
    EXPECT_EQ(screen.GetCurrentTip(), (first + 1) % 5);
    EXPECT_EQ(screen.GetFramesLeft(), cSkinOnlyScreen::TipFrames);
    // One automatic change and these four make five steps, a full round. From first = 3 the tips
    // go 4, 0, 1, 2 and back to 3.
    for (int i = 0; i < 4; ++i) screen.SetNextTip();
    EXPECT_EQ(screen.GetCurrentTip(), first);
}

} // namespace
} }  // namespace QE_TEST_FILE_SCOPE
