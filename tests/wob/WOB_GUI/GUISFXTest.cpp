// The menu sound player: the fallbacks of missing waves, the four voices
// (a free one first, else the sound's own, else the cursor's), the menu
// music and what a limited device leaves out, on OpenAL's null output.
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "support/SoundFixtures.h"

#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "shell/GameFlow.h"
#include "shell/SoundManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Names carry no extension; MountSounds appends ".wav". It filters this list, so a name in
// `missing` that is not spelled as here leaves nothing out.
const std::vector<std::string> kAllWaves = {
    "failed", "failed02", "button_navigation", "button_navigation2", "button_press", "pageturn02", "pageturn02r",
    "pageturn04", "pageturn04r", "hotseat_result", "trophy", "settings_onoff", "sr_count", "sr_clack2", "sr_clack1",
    "music", "popup", "home"};

class GUISFXTest : public testing::Test {
protected:
    // The menu sounds present in "gui_sfx.qep": every one but `missing`;
    // five seconds each, so they still play when the test looks.
    void MountSounds(const std::vector<std::string>& missing = {})
    {
        MenuRig::GuiPackages packages = MenuRig::GuiPackages::Standard();
        for (const std::string& name : kAllWaves)
            if (std::find(missing.begin(), missing.end(), name) == missing.end())
                packages.sounds[name + ".wav"] = QeTest::pcmWave(5 * 22050);
        rig.Mount(packages);
    }
    // Registers the sounds and reads the waves.
    void Start()
    {
        // Initialize has to come first: it registers the sounds whose waves load_ then reads. A
        // failed ASSERT leaves only Start, and the calling test runs on.
        gGUISFX.Initialize();
        ASSERT_TRUE(gameFlow.getLoadRepository().load_(nullptr, false));
    }
    // True when the rig got an output and the manager is not silent. Tests that look at playing
    // voices skip themselves otherwise.
    bool Voices()
    {
        return sound && !sfxManager.isSilent();
    }

    // `rig` must stay declared above `sound`: members are initialised in declaration order, and
    // the initialiser of `sound` calls into the rig.
    MenuRig::Rig rig;
    bool sound = rig.StartSound();
};

// Compares ids alone and plays nothing, so unlike the other tests it needs no sound output.
TEST_F(GUISFXTest, MissingWavesFallBackAsTheTableSays)
{
    // The last case chains two fallbacks: without pageturn04 the id m_PageTurn4 becomes
    // m_PageTurn, and without pageturn04r m_PageTurn4Back becomes m_PageTurn4, so all three end up
    // equal.
    struct Case {
        const char* what;
        std::vector<std::string> missing;
    } cases[] = {{"all there", {}}, {"no pageturn02r", {"pageturn02r"}}, {"no hotseat_result", {"hotseat_result"}},
                 {"no pageturn04 either", {"pageturn04", "pageturn04r", "button_navigation2"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MountSounds(c.missing);
        // A fresh player, so no id of the previous case survives into this one.
        gGUISFX = cGUISFX();
        gGUISFX.Initialize();
        auto missing = [&](const char* name) {
            return std::find(c.missing.begin(), c.missing.end(), name) != c.missing.end();
        };
        const cGUISFX& s = gGUISFX;
        EXPECT_NE(s.m_PageTurn, -1);
        // Comparing two booleans checks both directions: the ids are equal when the wave is
        // missing and differ when it is there.
        EXPECT_EQ(s.m_PageTurnBack == s.m_PageTurn, missing("pageturn02r"));
        EXPECT_EQ(s.m_PageTurn4 == s.m_PageTurn, missing("pageturn04"));
        EXPECT_EQ(s.m_PageTurn4Back == s.m_PageTurn4, missing("pageturn04r"));
        EXPECT_EQ(s.m_Step2 == s.m_Step, missing("button_navigation2"));
        EXPECT_EQ(s.m_HotSeatResult == s.m_PageTurn, missing("hotseat_result"));
        EXPECT_EQ(s.m_HotSeatResult2, s.m_HotSeatResult) << "one wave, one id";
        EXPECT_EQ(s.m_PressCopy, s.m_Press);
        EXPECT_EQ(s.m_PressCopy2, s.m_Press);
        EXPECT_EQ(s.m_Slingshot, -1) << "no table package mounted";
        EXPECT_NE(s.m_Music, -1);
        EXPECT_EQ(s.m_Cursor, 0);
        EXPECT_FALSE(s.m_MusicWanted);
        // This loop never runs load_, so the repository is emptied by hand before the next case
        // mounts other packages.
        gameFlow.getLoadRepository().removeAll();
    }
}

TEST_F(GUISFXTest, FiveSoundsInOneFrameTakeTheCursorsVoice)
{
    if (!Voices()) GTEST_SKIP() << "no sound output here";
    MountSounds();
    Start();
    const cGUISFX& s = gGUISFX;
    // The order matters: with all voices free, sounds[i] lands in voice i, and the checks below
    // rely on that.
    const Sfx sounds[] = {s.m_Failed, s.m_Failed2, s.m_Step, s.m_Press, s.m_Popup};
    for (int i = 0; i < 4; ++i) gGUISFX.PlaySFX(sounds[i]);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(s.m_Voices[i].isPlaying()) << i;
    // Each free voice taken moves the cursor one on, and after voice 3 it wraps: 0, 1, 2, 3, 0.
    EXPECT_EQ(s.m_Cursor, 0) << "four voices taken in turn";

    gGUISFX.PlaySFX(sounds[4]);
    EXPECT_FALSE(gGUISFX.IsSFXPlaying(sounds[0])) << "the cursor's voice was stopped";
    EXPECT_EQ(s.m_Voices[0].soundId(), sounds[4]);
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(gGUISFX.IsSFXPlaying(sounds[i])) << i;
    EXPECT_EQ(s.m_Cursor, 1);

    // All busy again: a sound that still plays takes its own voice back and
    // the cursor stays.
    gGUISFX.PlaySFX(sounds[2]);
    EXPECT_EQ(s.m_Voices[2].soundId(), sounds[2]);
    // The cursor stands at voice 1, so this is the voice that would have been replaced had the
    // cursor been used.
    EXPECT_TRUE(s.m_Voices[1].isPlaying());
    EXPECT_EQ(s.m_Voices[1].soundId(), sounds[1]);
    EXPECT_EQ(s.m_Cursor, 1);

    // A stopped voice is free: it is taken before any playing one.
    const_cast<SfxInstance&>(s.m_Voices[3]).stop();
    // m_Home plays nowhere yet and the cursor points at voice 1, so landing in voice 3 can only
    // come from the search for a free voice.
    gGUISFX.PlaySFX(s.m_Home);
    EXPECT_EQ(s.m_Voices[3].soundId(), s.m_Home);
    EXPECT_TRUE(gGUISFX.IsSFXPlaying(sounds[1]));
}

TEST_F(GUISFXTest, TheHolderPlaysThroughThePlayerAndMinusOneIsNothing)
{
    if (!Voices()) GTEST_SKIP() << "no sound output here";
    MountSounds();
    Start();
    cWOBGUIParamHolder& holder = MenuRig::Rig::Holder();
    holder.PlaySFX(-1);
    gGUISFX.PlaySFX(-1);
    for (const SfxInstance& voice : gGUISFX.m_Voices) EXPECT_FALSE(voice.isValid());
    EXPECT_EQ(gGUISFX.m_Cursor, 0);
    holder.PlayDefaultStepSFX();
    EXPECT_TRUE(gGUISFX.IsSFXPlaying(gGUISFX.m_Step));
    holder.PlaySFX(gGUISFX.m_Trophy);
    EXPECT_TRUE(gGUISFX.IsSFXPlaying(gGUISFX.m_Trophy));
    // Two sounds on two free voices move the cursor from 0 to 2; the two calls with -1 did not
    // count.
    EXPECT_EQ(gGUISFX.m_Cursor, 2);
}

TEST_F(GUISFXTest, MenuMusicStartsStopsAndIsNeverThereOnALimitedDevice)
{
    if (!Voices()) GTEST_SKIP() << "no sound output here";
    MountSounds();
    Start();
    gGUISFX.StartMenuMusic();
    // The music has a voice of its own, apart from the four in m_Voices.
    EXPECT_TRUE(gGUISFX.m_MusicVoice.isPlaying());
    const Sfx music = gGUISFX.m_Music;
    gGUISFX.CheckMenuMusic();  // playing: not started twice
    EXPECT_EQ(sfxManager.isWaveReady(music), true);
    gGUISFX.StopMenuMusic();
    EXPECT_FALSE(gGUISFX.m_MusicVoice.isValid());
    EXPECT_EQ(gGUISFX.m_Music, -1) << "the wave is given back";
    gGUISFX.LoadMenuMusicIfNotLoaded();
    EXPECT_NE(gGUISFX.m_Music, -1);

    // The limit is set before the new player registers its sounds, because Initialize is where the
    // music is left out. The old player would still hold the id loaded above.
    rig.SetLimitedDevice(true);
    gGUISFX = cGUISFX();
    Start();
    EXPECT_EQ(gGUISFX.m_Music, -1) << "never registered";
    gGUISFX.StartMenuMusic();
    // Not even the wish for music is kept.
    EXPECT_FALSE(gGUISFX.m_MusicWanted);
    EXPECT_FALSE(gGUISFX.m_MusicVoice.isValid());
    gGUISFX.LoadMenuMusicIfNotLoaded();
    EXPECT_EQ(gGUISFX.m_Music, -1);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
