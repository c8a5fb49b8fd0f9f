// The menus under the keys, with their sounds: the program's engine in this
// process (the program's installs, Qe::initialize, Qe::step) on the build's
// packages, a headless phone surface and OpenAL Soft's null output, which
// plays in real time. The sound manager's start observer tells which voices
// each press started; the menu music is watched on the wall clock.
#include "Catalogue/OnlineServices.h"
#include "CTessel/RGX/TSTable.h"
#include "Events/InstallEvents.h"
#include "GUI/GUIScreen.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "WOB_GUI/GUIMainMenu.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/MenusInstall.h"
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"
#include "WOB_GUI/ResultScreens/LBScreen.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/Components/TableCollectionComponent.h"
#include "WOB_GUI/Screens/PSP2/CollectionScreen.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "qe/BitmapRepository.h"
#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "qe/MaterialRepository.h"
#include "qe/SimpleWav.h"
#include "qe/Stream.h"
#include "qe/System.h"
#include "shell/Applet.h"
#include "shell/Engine.h"
#include "shell/GameFlow.h"
#include "shell/InitAppObject.h"
#include "shell/ScriptedKeys.h"
#include "shell/SoundManager.h"
#include "shell/UserProfile.h"
#include "shell/_linux/InputStandIn.h"
#include "table/GameFlowObject_Table.h"
#include "tablelist/TableList.h"

#include "DemoRunFiles.h"
#include "MenuRun.h"
#include "ProgramEngine.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using MenuRunning::Clock;
using MenuRunning::LogLines;
using MenuRunning::MenuRun;
using MenuRunning::Start;

// The length of a built wave in seconds, read as the sound manager found it
// (0 when it does not read).
double waveSeconds(Sfx wave)
{
    Qe::String const path = sfxManager.wavePath(wave);
    Qe::FileSystem::FileContent content;
    if (path.isEmpty() || !Qe::fileSystem->readFileContent(Qe::PureString(path), content))
        return 0.0;
    Qe::MemoryInputStream stream(content.data, content.byteCount);
    Qe::SimpleWav wav;
    if (!wav.load(stream, nullptr, 0) || wav.sampleRate == 0)
        return 0.0;
    return double(wav.sampleCount) / double(wav.sampleRate);
}

// `run` on a documents folder of its own, in a fresh process.
void inFreshHome(char const* name, void (*run)(std::string const&))
{
    std::string const folder = ::testing::TempDir() + "/" + name + ".home";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder + "/docs");
    QeTest::inFreshProcess([&] { run(folder); });
    std::filesystem::remove_all(folder, ignored);
}

void menusUnderTheKeys(std::string const& folder)
{
    LogLines log;
    MenuRun run(folder);
    ASSERT_TRUE(run.booted());
    ASSERT_TRUE(run.stepUntilScreen("CollectionScreen", 900)) << "no collection after " << run.frame() << " frames";

    // The music started with the main menu, once, on a music voice.
    ASSERT_TRUE(run.started(0, "music", SfxManager::Type_Music)) << "voices started:" << run.startsText();
    ASSERT_TRUE(gGUISFX.m_MusicVoice.isPlaying());
    int const musicVoice = gGUISFX.m_MusicVoice.voiceIndex();
    double const seconds = waveSeconds(gGUISFX.m_Music);
    ASSERT_GT(seconds, 0.5) << "the menu music's wave";
    Clock::time_point musicStart{};
    for (Start const& start : run.starts())
        if (start.name == "music")
            musicStart = start.at;
    // The menus go on, at about their own pace, for twice the wave's
    // length on the wall clock (the null output plays in real time): the
    // sampler loop keeps the same voice playing, never started again.
    auto const twice = std::chrono::duration<double>(2.0 * seconds + 0.25);
    while (Clock::now() - musicStart < twice) {
        run.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    EXPECT_TRUE(gGUISFX.m_MusicVoice.isPlaying()) << "the music stopped within twice its length (" << seconds
                                                  << " s)";
    EXPECT_EQ(gGUISFX.m_MusicVoice.voiceIndex(), musicVoice);
    int musicStarts = 0;
    for (Start const& start : run.starts())
        musicStarts += start.name == "music";
    EXPECT_EQ(musicStarts, 1) << "voices started:" << run.startsText();
    ASSERT_EQ(run.screen(), "CollectionScreen");

    // Down on the collection steps through the grid's rows (its own step
    // sound, "button_navigation2") and then leaves it for the exit button
    // below (the default step sound, "button_navigation"); how many rows
    // the grid has depends on the display's shape. Up as often comes back
    // up the demo's column (the exit button's nearest cell is the grid's
    // lower left one on the upright phone) to the demo.
    size_t mark = run.starts().size();
    int downs = 0;
    while (downs < 6 && !run.started(mark, "button_navigation", SfxManager::Type_Sfx)) {
        run.press(ScriptedKey::Down);
        run.stepUntil([] { return false; }, 30);
        ++downs;
    }
    for (int i = 0; i < downs; ++i) {
        run.press(ScriptedKey::Up);
        run.stepUntil([] { return false; }, 30);
    }
    EXPECT_TRUE(run.started(mark, "button_navigation", SfxManager::Type_Sfx))
        << "voices started:" << run.startsText(mark);
    EXPECT_TRUE(run.started(mark, "button_navigation2", SfxManager::Type_Sfx))
        << "voices started:" << run.startsText(mark);

    // Enter on the demo's icon opens its table screen: the press sound.
    ASSERT_EQ(run.screen(), "CollectionScreen");
    mark = run.starts().size();
    run.press(ScriptedKey::Enter);
    ASSERT_TRUE(run.stepUntilScreen("TableScreen", 180)) << "voices started:" << run.startsText(mark);
    EXPECT_TRUE(run.started(mark, "button_press", SfxManager::Type_Sfx)) << "voices started:" << run.startsText(mark);

    // Escape (the back key) on the table screen goes back to the
    // collection with the back sound, "failed".
    mark = run.starts().size();
    run.press(ScriptedKey::Escape);
    ASSERT_TRUE(run.stepUntilScreen("CollectionScreen", 180)) << "voices started:" << run.startsText(mark);
    EXPECT_TRUE(run.started(mark, "failed", SfxManager::Type_Sfx)) << "voices started:" << run.startsText(mark);

    // Enter again, then Enter on "Play" (the table screen's first entry):
    // the loading screen, then the demo table from the table list.
    run.press(ScriptedKey::Enter);
    ASSERT_TRUE(run.stepUntilScreen("TableScreen", 180));
    mark = run.starts().size();
    size_t const logMark = log.lines.size();
    run.press(ScriptedKey::Enter);
    ASSERT_TRUE(run.stepUntil([&] { return run.screen(false) == "LoadingScreen"; }, 180))
        << "voices started:" << run.startsText(mark);
    EXPECT_TRUE(run.started(mark, "button_press", SfxManager::Type_Sfx)) << "voices started:" << run.startsText(mark);
    ASSERT_TRUE(run.stepUntil(
        [] {
            GameFlowObject_Table* table = GameFlowObject_Table::instance();
            return table && gameFlow.getCurrent() == table;
        },
        900))
        << "the demo table never became current";
    Qe::String const& dataPath = GameFlowObject_Table::instance()->dataPath();
    EXPECT_NE(std::string(dataPath.data(), size_t(dataPath.length())).find("demo.qep|"), std::string::npos);
    // From the press on: the loading screen and the table's files.
    EXPECT_TRUE(log.holds("screen: LoadingScreen", logMark));
    EXPECT_TRUE(log.holds("demo.qep|meta/loading.qet", logMark)) << "the loading screen's picture of the demo";
}

// At the main menu the menu music's voice still plays after twice its
// length (the sampler loop). Then the keys: the arrows move the focus with
// "button_navigation2" (the grid) and "button_navigation" (the exit
// button) voices, Enter on the demo opens its table screen with a
// "button_press" voice, Escape there goes back to the collection with the
// back sound "failed", and Enter twice shows the loading screen (again
// "button_press") and makes the demo's table current.
TEST(MenuKeys, EnterAndEscapeMoveThroughTheMenusWithTheirSoundsOverTheLoopingMusic)
{
    inFreshHome("menu_keys", menusUnderTheKeys);
}

// The key down, then a second to settle (the collection selects a focused
// table after half a second).
void pressAndSettle(MenuRun& run, ScriptedKey key)
{
    run.press(key);
    run.stepUntil([] { return false; }, 60);
}

void arrowsOnTheTablesAndTheBoards(std::string const& folder)
{
    MenuRun run(folder, [] {
        GameCenter::SignInDevicePlayer();
        PlatformLib::NetworkStatus::SetNetworkType(PlatformLib::NetworkStatus::kWifi);
    });
    ASSERT_TRUE(run.booted());
    ASSERT_TRUE(run.stepUntilScreen("CollectionScreen", 900));
    // The collection opens on the demo (0); Harbour Night (1) is right of it.
    pressAndSettle(run, ScriptedKey::Right);
    EXPECT_EQ(gActiveTableID, 1) << "Right on the collection";
    pressAndSettle(run, ScriptedKey::Left);
    ASSERT_EQ(gActiveTableID, 0) << "Left on the collection";

    // The leaderboards: the table switch has the focus; Down gives it to the
    // boards' carousel, whose Right and Left slide the boards, one per
    // press; Up goes back to the switch.
    MenuRunning::pressBottomButton(run, 3);
    ASSERT_TRUE(run.stepUntilScreen("LBScreen", 180));
    auto* lb = run.shown<cLBScreen>();
    ASSERT_NE(lb, nullptr);
    GUI::cGUINavigationLayout* layout = lb->m_NavigationLayout;
    ASSERT_NE(layout, nullptr);
    ASSERT_GE(lb->GetDial()->GetOptionNum(), 3);
    EXPECT_EQ(layout->GetFocusedNode(), lb->GetTableSwitch()->GetNavNode());
    EXPECT_EQ(lb->m_CurrentCategory, 0);
    pressAndSettle(run, ScriptedKey::Down);
    EXPECT_EQ(layout->GetFocusedNode(), lb->GetDial()->GetNavNode()) << "Down from the table switch";
    struct Slide {
        ScriptedKey key;
        int category;
    } const slides[] = {{ScriptedKey::Right, 1}, {ScriptedKey::Right, 2}, {ScriptedKey::Left, 1}};
    for (Slide const& slide : slides) {
        run.press(slide.key);
        EXPECT_TRUE(run.stepUntil([&] { return lb->m_Scrolling == 0 && lb->m_CurrentCategory == slide.category; }, 180))
            << "the carousel shows category " << lb->m_CurrentCategory << ", not " << slide.category;
    }
    pressAndSettle(run, ScriptedKey::Up);
    EXPECT_EQ(layout->GetFocusedNode(), lb->GetTableSwitch()->GetNavNode()) << "Up from the carousel";

    // Down twice from the switch: the carousel, then the filter button,
    // which Enter switches from the friends to everybody as every button
    // takes Enter; Up goes back to the carousel, and Down from the button
    // on to the back plate below it.
    ASSERT_NE(lb->m_FilterButton, nullptr);
    pressAndSettle(run, ScriptedKey::Down);
    pressAndSettle(run, ScriptedKey::Down);
    EXPECT_EQ(layout->GetFocusedNode(), lb->m_FilterButton->GetNavNode()) << "Down from the carousel";
    EXPECT_EQ(lb->m_Filter, 2);
    pressAndSettle(run, ScriptedKey::Enter);
    EXPECT_EQ(lb->m_Filter, 0) << "Enter on the filter button";
    EXPECT_EQ(layout->GetFocusedNode(), lb->m_FilterButton->GetNavNode());
    pressAndSettle(run, ScriptedKey::Up);
    EXPECT_EQ(layout->GetFocusedNode(), lb->GetDial()->GetNavNode()) << "Up from the filter button";
    pressAndSettle(run, ScriptedKey::Down);
    pressAndSettle(run, ScriptedKey::Down);
    EXPECT_EQ(layout->GetFocusedNode(), &lb->m_BackNode) << "Down from the filter button";

    // Back on the collection the focus is on the bottom row's "Scores"; up
    // into the grid it lands on a table, and the arrows move between the
    // tables again (the empty cells used to take the focus).
    run.press(ScriptedKey::Escape);
    ASSERT_TRUE(run.stepUntilScreen("CollectionScreen", 300));
    auto* collection = run.shown<cCollectionScreen>();
    ASSERT_NE(collection, nullptr);
    pressAndSettle(run, ScriptedKey::Up);
    ASSERT_TRUE(MenuRunning::focused(collection->GetGrid()));
    EXPECT_NE(collection->GetGrid()->GetCellEntry(collection->GetGrid()->GetFocusedIcon()), nullptr)
        << "up from the bottom row focused the empty cell " << collection->GetGrid()->GetFocusedIcon();
    int const first = gActiveTableID;
    pressAndSettle(run, first == 0 ? ScriptedKey::Right : ScriptedKey::Left);
    EXPECT_EQ(gActiveTableID, 1 - first) << "the arrows after the leaderboards";
    pressAndSettle(run, first == 0 ? ScriptedKey::Left : ScriptedKey::Right);
    EXPECT_EQ(gActiveTableID, first);
}

// Left and Right move between the collection's tables, also after a visit
// to the leaderboards, and slide the leaderboards' boards once Down has
// given their carousel the focus.
TEST(MenuKeys, TheArrowsReachEveryTableAndEveryBoard)
{
    inFreshHome("menu_arrows", arrowsOnTheTablesAndTheBoards);
}

} }  // namespace QE_TEST_FILE_SCOPE
