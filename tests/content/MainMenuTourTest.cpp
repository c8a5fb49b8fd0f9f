// The main menu's own screens under the keys, as a newcomer tours them: the
// program's engine in this process (the program's installs, Qe::initialize,
// Qe::step) on the build's packages, a headless phone surface, the device's
// player signed in to the local game service, started twice on one
// documents folder (each start a fresh process, as a restart of the
// program). The first start goes through the options to the sound settings
// (the effects' volume moved with the keys), the controls and the help book
// (paged through to its end), then, after two finished games, the
// leaderboards with the player's row and the trophies with the one won;
// the second start
// finds the volume the first one left.
#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUI.h"
#include "Process/Online/AchievementHandler.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "WOB_GUI/Components/Choosers.h"
#include "WOB_GUI/Components/Slider.h"
#include "WOB_GUI/ResultScreens/LBScreen.h"
#include "WOB_GUI/ResultScreens/LeaderboardData.h"
#include "WOB_GUI/ResultScreens/TrophyScreen.h"
#include "WOB_GUI/Screens/PSP2/BookScreen.h"
#include "WOB_GUI/Screens/PSP2/CollectionScreen.h"
#include "WOB_GUI/Screens/PSP2/ControlsScreen.h"
#include "WOB_GUI/Screens/PSP2/SettingsScreens.h"
#include "shell/GameServiceGlue.h"
#include "shell/SoundManager.h"
#include "shell/UserProfile.h"
#include "table/TableGuiHooks.h"

#include "MenuRun.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using MenuRunning::LogLines;
using MenuRunning::MenuRun;
using MenuRunning::focused;
using MenuRunning::pressBottomButton;
using MenuRunning::pressUntil;
using MenuRunning::showWizardTrophies;

// The program's start as its main does it, with the network up.
void signedIn()
{
    GameCenter::SignInDevicePlayer();
    PlatformLib::NetworkStatus::SetNetworkType(PlatformLib::NetworkStatus::kWifi);
}

// The table's info box beside (on the phone: below) the menus is shown.
bool infoPaneShown()
{
    Qe::SharedPointer<GUI::cGUILayer> const layer = GUI::gGUI.GetGUILayerByName("InfoPane");
    return layer && layer->IsActive();
}

// `key`, then the screen `name` settled (in 180 frames at most); false
// when it never came.
bool keyTo(MenuRun& run, ScriptedKey key, char const* name)
{
    run.press(key);
    return run.stepUntilScreen(name, 180);
}
// The same, answering the screen's handler as a T (null when the screen
// never came or its handler is another class).
template <class T>
T* keyTo(MenuRun& run, ScriptedKey key, char const* name)
{
    return keyTo(run, key, name) ? run.shown<T>() : nullptr;
}

// A finished single game of the catalogue's first table with `score`, as
// the table reports its end: the finish process records the score on the
// boards and hands them to the game service; done once none is left to
// send.
void finishGame(MenuRun& run, long long score)
{
    int const table = gTableInfoHolder.GetTableInfo(0)->GetContextID();
    ASSERT_NE(tableGuiHooks.createFinishSingleGameProcess.callFirst<void*>(nullptr, table, u64(score), 0, false),
              nullptr);
    ASSERT_TRUE(run.stepUntil([] { return userProfile.scoreList().GetCount() == 0; }, 120))
        << "the scores were never sent";
}

cGUISlider* focusedSlider(cMenuScreen& screen)
{
    for (cBasicGUIComponent* component : screen.GetComponents())
        if (auto* slider = dynamic_cast<cGUISlider*>(component); slider && slider->IsFocused())
            return slider;
    return nullptr;
}

void firstStart(std::string const& folder)
{
    LogLines log;
    MenuRun run(folder, signedIn);
    ASSERT_TRUE(run.booted());
    ASSERT_TRUE(run.stepUntilScreen("CollectionScreen", 900)) << "no collection after " << run.frame() << " frames";

    EXPECT_TRUE(infoPaneShown()) << "on the collection";

    // Options, then its first entry, the sound settings: the menus' window
    // takes the info box's place.
    pressBottomButton(run, 1);
    ASSERT_TRUE(run.stepUntilScreen("OptionsScreen", 180));
    EXPECT_FALSE(infoPaneShown()) << "under the options";
    auto* audio = keyTo<cAudioSettingsScreen>(run, ScriptedKey::Enter, "AudioSettingsScreen");
    ASSERT_NE(audio, nullptr);
    // The first slider is the effects' volume: up to it, Right held for 20
    // frames raises it; let go, the screen plays its sample at the new
    // volume.
    cGUISlider* effects = dynamic_cast<cGUISlider*>(audio->GetComponents()[9]);
    ASSERT_NE(effects, nullptr);
    ASSERT_TRUE(pressUntil(run, ScriptedKey::Up, [&] { return focusedSlider(*audio) == effects; }, 6))
        << "the effects' slider never took the focus";
    float const before = userProfile.sfxVolume();
    size_t const mark = run.starts().size();
    run.press(ScriptedKey::Right, 20);
    run.stepUntil([] { return false; }, 40);
    float const after = userProfile.sfxVolume();
    EXPECT_GT(after, before + 0.1f) << "the effects' volume in the profile";
    EXPECT_FLOAT_EQ(effects->GetValue(), after);
    EXPECT_FLOAT_EQ(sfxManager.getVolume(SfxManager::Type_Sfx), after) << "the sound manager's effects";
    EXPECT_TRUE(run.started(mark, "button_press", SfxManager::Type_Sfx)) << "voices started:" << run.startsText(mark);
    std::ofstream(folder + "/volume.txt") << after;

    // Back to the options (the profile is written as the screen goes), down
    // to the controls: the nudge as the profile has it.
    auto* options = keyTo<cMenuScreen>(run, ScriptedKey::Escape, "OptionsScreen");
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(pressUntil(
        run, ScriptedKey::Down,
        [&] { return focused(options->GetComponents()[3]); }, 6));
    auto* controls = keyTo<cMobileControlsScreen>(run, ScriptedKey::Enter, "ControlsScreen");
    ASSERT_NE(controls, nullptr);
    auto* nudge = dynamic_cast<cGUIChooserBase*>(controls->GetComponents()[5]);
    ASSERT_NE(nudge, nullptr);
    EXPECT_TRUE(nudge->IsActive());
    EXPECT_EQ(nudge->GetSelected(), userProfile.control_nudge() == 18 ? 0 : 1) << "the nudge chooser";
    ASSERT_TRUE(keyTo(run, ScriptedKey::Escape, "OptionsScreen"));
    ASSERT_TRUE(keyTo(run, ScriptedKey::Escape, "CollectionScreen"));

    // Help: its menu's first entry opens the book, Right turns it page by
    // page to its end, each page's chapter in the header.
    pressBottomButton(run, 4);
    ASSERT_TRUE(run.stepUntilScreen("HelpScreen", 180));
    auto* book = keyTo<cBookScreen>(run, ScriptedKey::Enter, "BookScreen");
    ASSERT_NE(book, nullptr);
    EXPECT_FALSE(infoPaneShown()) << "under the book";
    BookInfo const& info = book->GetInfo();
    ASSERT_EQ(info.GetPageNum(), 8) << "five chapters: two, two, two, one and one pages";
    EXPECT_EQ(std::string(info.m_Pages[0].pageKey.Get().data(), 9), "HELP_01_1");
    EXPECT_EQ(info.m_CurrentPage, 0);
    for (int page = 1; page < info.GetPageNum(); ++page) {
        run.press(ScriptedKey::Right);
        ASSERT_TRUE(run.stepUntil([&] { return info.m_CurrentPage == page; }, 60)) << "page " << page;
    }
    Qe::PureString const last = info.m_Pages[7].chapterKey.Get();
    EXPECT_EQ(std::string(last.data(), size_t(last.length())), "HELP_05_HEAD");
    ASSERT_TRUE(keyTo(run, ScriptedKey::Escape, "HelpScreen"));
    ASSERT_TRUE(keyTo(run, ScriptedKey::Escape, "CollectionScreen"));

    // The first wizard-score trophy won, as a game's end awards it.
    cPinballAchievementHandler::Get()->SetUnlocked(1001);
    // Two finished games of a table, as the table's end reports them: the
    // better one is the player's super score (in millions).
    finishGame(run, 2500000);
    finishGame(run, 7300000);

    // Leaderboards: the super scores first, every table's board, with the
    // player's row on its gold band.
    pressBottomButton(run, 3);
    ASSERT_TRUE(run.stepUntilScreen("LBScreen", 180));
    auto* lb = run.shown<cLBScreen>();
    ASSERT_NE(lb, nullptr);
    EXPECT_FALSE(infoPaneShown()) << "under the leaderboards";
    auto* superScores = dynamic_cast<cOnlineHighscoreData*>(lb->GetCategory(0));
    ASSERT_NE(superScores, nullptr);
    EXPECT_EQ(std::string(superScores->GetNameKey().data(), size_t(superScores->GetNameKey().length())),
              "LB_SUPERSCORE");
    EXPECT_EQ(superScores->GetLeaderboardID(), kSuperScoreLeaderboardID);
    // The list's first row is its scroll row above the window.
    ASSERT_GT(superScores->GetRowCount(), 2);
    auto const& own = *static_cast<cBasicLeaderboardDataDefaultRow*>(superScores->GetRow(1));
    ASSERT_TRUE(run.stepUntil([&] { return own.GetRowState() == cBasicLeaderboardDataDefaultRow::Row_Data; }, 120))
        << "the board's first row never showed a score";
    EXPECT_EQ(own.GetScoreText(), u"7") << "the better game's super score";
    EXPECT_EQ(own.GetRankText(), u"1.");
    EXPECT_TRUE(own.IsHighlighted()) << "the player's row";
    EXPECT_EQ(superScores->GetDataSize(), 1) << "one player, one row";
    ASSERT_TRUE(keyTo(run, ScriptedKey::Escape, "CollectionScreen"));
    EXPECT_TRUE(infoPaneShown()) << "back on the collection";

    // Trophies: the carousel opens on the demo (none of its own); Left
    // turns it to the wizard-score group, the first of its three won.
    cTrophyScreen* trophies = showWizardTrophies(run);
    ASSERT_NE(trophies, nullptr) << "the carousel never showed the wizard-score trophies";
    EXPECT_TRUE(trophies->GetIcon(0)->IsUnlocked());
    EXPECT_FALSE(trophies->GetIcon(1)->IsUnlocked());
    EXPECT_FALSE(trophies->GetIcon(2)->IsUnlocked());
    for (std::string const& line : log.lines)
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
}

void secondStart(std::string const& folder)
{
    MenuRun run(folder, signedIn);
    ASSERT_TRUE(run.booted());
    ASSERT_TRUE(run.stepUntilScreen("CollectionScreen", 900));
    float left = 0;
    std::ifstream(folder + "/volume.txt") >> left;
    ASSERT_GT(left, 0.6f);
    EXPECT_FLOAT_EQ(userProfile.sfxVolume(), left) << "the profile kept the effects' volume";
    EXPECT_FLOAT_EQ(sfxManager.getVolume(SfxManager::Type_Sfx), left) << "and the sound manager took it";
}

TEST(MainMenuTour, OptionsHelpLeaderboardsAndTrophiesUnderTheKeysAndTheVolumeAfterARestart)
{
    // Each fresh process runs this body again up to its own start: only
    // this process makes the folder new and takes it away.
    bool const parent = GTEST_FLAG_GET(internal_run_death_test).empty();
    std::string const folder = ::testing::TempDir() + "/main_menu_tour.home";
    std::error_code ignored;
    if (parent) {
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder + "/docs");
    }
    QeTest::inFreshProcess([&] { firstStart(folder); });
    QeTest::inFreshProcess([&] { secondStart(folder); });
    if (parent)
        std::filesystem::remove_all(folder, ignored);
}

} }  // namespace QE_TEST_FILE_SCOPE
