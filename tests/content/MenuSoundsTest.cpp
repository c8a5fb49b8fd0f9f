// The menus' sounds this build made, read as the game reads them: every
// wave the menus ask for by name is a member of gui_sfx.qep that the wave
// reader takes, and the music loops over the whole wave on the sampler;
// every file and wave the menus open by a fixed name is in the built
// packages (a table of names, each with the Part that gives it), the layers
// the Parts name are among the shared ones, and no menu sound falls back to
// another's wave.
#include "WOB_GUI/GUISFX.h"
#include "shell/GameFlow.h"
#include "shell/SoundManager.h"
#include "qe/Animation.h"
#include "qe/Config.h"
#include "qe/Log.h"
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

// The names the menus and their classes open without asking any list, each
// with what opens it: the splash and the main menu, the menu waves, the
// message box and its sounds, the operator-menu icons, the collection's
// icon movie and its play mark, and the other files the menus name (the
// button layer names none: its textures are the data "layers.cfg" gives).
struct Named {
    char const* user;
    char const* member;
};
Named const kNamed[] = {
    {"splash", "gui.qep|gui_splash_screen.qem"},
    {"splash", "gui.qep|gui_splash_screen.qea"},
    {"splash", "gui.qep|gui_splash_screen_p.qem"},
    {"splash", "gui.qep|gui_splash_screen_p.qea"},
    {"splash", "gui_cfg.qep|main_menu.cfg"},
    {"menu waves", "gui_sfx.qep|failed.wav"},
    {"menu waves", "gui_sfx.qep|failed02.wav"},
    {"menu waves", "gui_sfx.qep|button_navigation.wav"},
    {"menu waves", "gui_sfx.qep|button_navigation2.wav"},
    {"menu waves", "gui_sfx.qep|button_press.wav"},
    {"menu waves", "gui_sfx.qep|popup.wav"},
    {"menu waves", "gui_sfx.qep|home.wav"},
    {"menu waves", "gui_sfx.qep|pageturn02.wav"},
    {"menu waves", "gui_sfx.qep|pageturn02r.wav"},
    {"menu waves", "gui_sfx.qep|pageturn04.wav"},
    {"menu waves", "gui_sfx.qep|pageturn04r.wav"},
    {"menu waves", "gui_sfx.qep|hotseat_result.wav"},
    {"menu waves", "gui_sfx.qep|trophy.wav"},
    {"menu waves", "gui_sfx.qep|settings_onoff.wav"},
    {"menu waves", "sfx.qep|sligshot_right.wav"},
    {"menu waves", "gui_sfx.qep|sr_count.wav"},
    {"menu waves", "gui_sfx.qep|sr_clack2.wav"},
    {"menu waves", "gui_sfx.qep|sr_clack1.wav"},
    {"menu waves", "gui_sfx.qep|music.wav"},
    {"message box", "gui_cfg.qep|msgbox_screen.cfg"},
    {"message box", "gui_sfx.qep|button_press.wav"},
    {"message box", "gui_sfx.qep|failed.wav"},
    {"operator-menu icons", "gui.qep|gui_icon_ok.qet"},
    {"operator-menu icons", "gui.qep|gui_icon_cancel.qet"},
    {"collection icon", "gui_cfg.qep|table_icon.cfg"},
    {"collection icon", "gui.qep|icon_status_play.qet"},
    // Others: the collection's default icon, the hot-seat result's medals,
    // the GUI's start and colours.
    {"collection", "gui.qep|gui_table_icon.qet"},
    {"hot-seat result", "gui.qep|gui_rank_gold.qet"},
    {"hot-seat result", "gui.qep|gui_rank_silver.qet"},
    {"hot-seat result", "gui.qep|gui_rank_bronze.qet"},
    {"GUI start", "gui_cfg.qep|preinit.cfg"},
    {"GUI start", "gui_cfg.qep|colors.cfg"},
    {"GUI start", "gui_cfg.qep|layers.cfg"},
};

TEST(MenuContent, EveryFileTheMenusOpenByNameIsInTheBuiltPackages)
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    if (!built) GTEST_SKIP() << "QE_CONTENT_DIR is not set";
    Qe::qepManager.setSize(16);
    Qe::FileSystem_General fs;
    fs.setNMaxOpenedFiles(4);
    for (Named const& named : kNamed) {
        SCOPED_TRACE(std::string(named.user) + ": " + named.member);
        std::string const path = std::string(built) + "/" + named.member;
        Qe::FileSystem::FileContent content;
        EXPECT_TRUE(fs.readFileContent(Qe::PureString(path.c_str()), content));
        EXPECT_GT(content.byteCount, 0);
    }
    fs.destroy();
}

// The layers the message boxes, the button row and the operator menu need are among the shared layers the
// menus load behind the splash ("layers.cfg"): "ButtonLayer" (the button
// row), "OpMenuLayer" (the operator menu's keys), and a message-box layer.
TEST(MenuContent, TheLayersThePartsNameAreInTheSharedLayers)
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    if (!built) GTEST_SKIP() << "QE_CONTENT_DIR is not set";
    Qe::qepManager.setSize(16);
    Qe::FileSystem_General fs;
    fs.setNMaxOpenedFiles(4);
    std::string const path = std::string(built) + "/gui_cfg.qep|layers.cfg";
    Qe::Config layers;
    Qe::TextFileMessages messages;
    ASSERT_TRUE(layers.eloadFromFile(Qe::ConstString(path.c_str()), messages, &fs))
        << std::string(messages.text.data(), size_t(messages.text.length()));
    auto classIn = [](Qe::ConfigValue const* value) {
        Qe::Config const* block = value ? value->getConfig() : nullptr;
        Qe::ConfigValue const* cls = block ? block->findConfigValue(Qe::ConstString("Class")) : nullptr;
        Qe::PureString const text = cls ? cls->getString() : Qe::PureString();
        return std::string(text.data(), size_t(text.length()));
    };
    EXPECT_EQ(classIn(layers.findConfigValue(Qe::ConstString("ButtonLayer"))), "cButtonLayer") << "layers.cfg";
    EXPECT_EQ(classIn(layers.findConfigValue(Qe::ConstString("OpMenuLayer"))), "cOpMenuModeLayer") << "layers.cfg";
    int boxes = 0;
    for (s32 i = 0; i < layers.nodes.count; ++i)
        boxes += classIn(&layers.nodes[i].value) == "cGUIMsgBoxLayer";
    EXPECT_EQ(boxes, 1) << "one message-box layer";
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
