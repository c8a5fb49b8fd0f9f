// The menus' sounds this build made, read as the game reads them: every
// wave the menus ask for by name is a member of gui_sfx.qep that the wave
// reader takes, and the music loops over the whole wave on the sampler;
// every file the menus open by a fixed name is in the built packages, and
// no menu sound falls back to another's wave.
#include "WOB_GUI/GUISFX.h"
#include "shell/GameFlow.h"
#include "shell/SoundManager.h"
#include "qe/Animation.h"
#include "qe/TypeInfo.h"
#include "qe/FileSystem.h"
#include "qe/Qep.h"
#include "qe/SimpleWav.h"
#include "qe/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

TEST(MenuSounds, EveryWaveTheMenusNameIsInTheirPackage)
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    if (!built) GTEST_SKIP() << "QE_CONTENT_DIR is not set";
    Qe::qepManager.setSize(16);
    Qe::FileSystem_General fs;
    fs.setNMaxOpenedFiles(4);
    char const* const names[] = {"failed",      "failed02",       "button_navigation", "button_navigation2",
                                 "button_press", "popup",         "home",              "pageturn02",
                                 "pageturn02r", "pageturn04",     "pageturn04r",       "hotseat_result",
                                 "trophy",      "settings_onoff", "sr_count",          "sr_clack2",
                                 "sr_clack1",   "music"};
    for (char const* name : names) {
        SCOPED_TRACE(name);
        std::string const path = std::string(built) + "/gui_sfx.qep|" + name + ".wav";
        Qe::FileSystem::FileContent content;
        ASSERT_TRUE(fs.readFileContent(Qe::PureString(path.c_str()), content));
        Qe::MemoryInputStream stream(static_cast<u8 const*>(content.data), static_cast<int>(content.byteCount));
        Qe::SimpleWav wav;
        ASSERT_TRUE(wav.load(stream, nullptr, 0));
        EXPECT_GT(wav.sampleCount, 0);
        if (std::string(name) == "music") {
            EXPECT_EQ(wav.loopStart, 0) << "the sampler loops the music";
            EXPECT_EQ(wav.loopEnd, wav.sampleCount - 1);
        } else {
            EXPECT_EQ(wav.loopStart, -1) << "a menu sound plays once";
            EXPECT_LT(wav.sampleCount, static_cast<int>(wav.sampleRate)) << "under a second";
        }
    }
    fs.destroy();
}

// The names the menus and their classes open without asking any list.
TEST(MenuContent, EveryFileTheMenusOpenByNameIsInTheBuiltPackages)
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    if (!built) GTEST_SKIP() << "QE_CONTENT_DIR is not set";
    Qe::qepManager.setSize(16);
    Qe::FileSystem_General fs;
    fs.setNMaxOpenedFiles(4);
    char const* const names[] = {
        // the splash, both orientations
        "gui.qep|gui_splash_screen.qem", "gui.qep|gui_splash_screen.qea", "gui.qep|gui_splash_screen_p.qem",
        "gui.qep|gui_splash_screen_p.qea",
        // the button row's icons, the collection's default icon and play mark
        "gui.qep|gui_icon_ok.qet", "gui.qep|gui_icon_cancel.qet", "gui.qep|gui_table_icon.qet",
        "gui.qep|icon_status_play.qet",
        // the hot-seat result's medals of the first three places
        "gui.qep|gui_rank_gold.qet", "gui.qep|gui_rank_silver.qet", "gui.qep|gui_rank_bronze.qet",
        // the GUI's start, the shared layers, the main menu and the movies
        // the classes name themselves
        "gui_cfg.qep|preinit.cfg", "gui_cfg.qep|colors.cfg", "gui_cfg.qep|layers.cfg", "gui_cfg.qep|main_menu.cfg",
        "gui_cfg.qep|msgbox_screen.cfg", "gui_cfg.qep|table_icon.cfg",
        // the table sound the result screens play
        "sfx.qep|sligshot_right.wav"};
    for (char const* name : names) {
        SCOPED_TRACE(name);
        std::string const path = std::string(built) + "/" + name;
        Qe::FileSystem::FileContent content;
        EXPECT_TRUE(fs.readFileContent(Qe::PureString(path.c_str()), content));
    }
    fs.destroy();
}

// The splash lasts as long as clip 0 of its clip file: two seconds, 120
// frames of the program's 60, in both orientations.
TEST(MenuContent, TheSplashClipLastsTwoSeconds)
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    if (!built) GTEST_SKIP() << "QE_CONTENT_DIR is not set";
    Qe::TypeInfo::update();  // the channel classes
    Qe::qepManager.setSize(16);
    Qe::FileSystem_General fs;
    fs.setNMaxOpenedFiles(4);
    for (char const* name : {"gui_splash_screen.qea", "gui_splash_screen_p.qea"}) {
        SCOPED_TRACE(name);
        std::string const path = std::string(built) + "/gui.qep|" + name;
        Qe::InputStream* stream = fs.eopen(Qe::PureString(path.c_str()));
        ASSERT_NE(stream, nullptr);
        Qe::Fp::Animation clip;
        bool const loaded = clip.loadableLoad(Qe::PureString(path.c_str()), *stream, nullptr);
        fs.close(*stream);
        ASSERT_TRUE(loaded);
        ASSERT_GE(clip.clips.count, 1);
        EXPECT_NEAR((clip.clips[0].end - clip.clips[0].start) / clip.framesPerSecond * 60.0f, 120.0f, 0.5f);
    }
    fs.destroy();
}

// With the shipped packages every sound field has a wave of its own: a
// fallback would give the player the wrong sound without a word.
TEST(MenuContent, NoMenuSoundFallsBackToAnotherWave)
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    if (!built) GTEST_SKIP() << "QE_CONTENT_DIR is not set";
    Qe::qepManager.setSize(16);
    Qe::FileSystem_General fs;
    fs.setNMaxOpenedFiles(4);
    fs.m_baseFolder = built;
    fs.m_baseFolder += "/";
    Qe::FileSystem* const previous = Qe::fileSystem;
    Qe::fileSystem = &fs;
    gGUISFX = cGUISFX();
    gGUISFX.Initialize();
    cGUISFX const& s = gGUISFX;
    int const fields[] = {s.m_Failed,        s.m_Failed2,       s.m_Step,          s.m_Step2,       s.m_Press,
                          s.m_PageTurn,      s.m_PageTurnBack,  s.m_PageTurn4,     s.m_PageTurn4Back,
                          s.m_HotSeatResult, s.m_Trophy,        s.m_SettingsSwitch, s.m_Slingshot,
                          s.m_ScoreCount,    s.m_ScoreHit2,     s.m_ScoreHit1,     s.m_Music,       s.m_Popup,
                          s.m_Home};
    std::vector<int> seen;
    for (int id : fields) {
        EXPECT_NE(id, -1);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0) << "wave " << id << " shared";
        seen.push_back(id);
    }
    EXPECT_EQ(s.m_HotSeatResult2, s.m_HotSeatResult) << "one name, one wave";
    gameFlow.getLoadRepository().removeAll();
    gGUISFX = cGUISFX();
    Qe::fileSystem = previous;
    fs.destroy();
}

} }  // namespace QE_TEST_FILE_SCOPE
