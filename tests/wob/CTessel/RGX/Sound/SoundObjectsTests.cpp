// The table's sound objects on OpenAL Soft's null backend: samples and
// their interval, the saved LastPlayed, the voice holder and the juke box,
// the announcement channel, sample interfaces and sound groups. Waves are
// written into a folder of their own, which the load repository searches;
// logic time moves only with the rig's frames. One case renders through the
// wave-file backend in a process of its own and reads the written file.
#include "CTessel/RGX/Sound/DirectPositionedSound.h"
#include "CTessel/RGX/Sound/SampleInterface.h"
#include "CTessel/RGX/Sound/SoundHelpers.h"
#include "FreshProcess.h"
#include "LogCapture.h"
#include "rig/TableCalls.h"
#include "rig/SoundFolder.h"
#include "rig/TableRig.h"
#include "shell/GameFlow.h"
#include "shell/_linux/OpenALDevice.h"
#include "support/SoundFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Journal = std::vector<std::string>;

// Frames of 22050 Hz: a wave that outlives any test, and one of 5 ms.
constexpr int kLong = 5 * 22050;
constexpr int kShort = 110;

// Until the voice has ended by itself (a wave of a few milliseconds), at
// most two seconds.
bool waitForEnd(const SfxInstance& voice) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (voice.isPlaying() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !voice.isPlaying();
}

// A rig with the sound folder's waves loaded and the table started; logic
// time at `start`.
struct SoundTable {
    SoundTable(SoundFolder& folder, const std::string& description, f32 start = 1.0f,
               const TableRig::Options& options = TableRig::Options())
        : rig(TableRig::Minimal() + description, options) {
        (void)folder;
        EXPECT_TRUE(rig.Table().IsLoaded());
        SoundFolder::Load(rig);
        rig.Start();
        if (start > 0.0f) rig.Frame(start);
    }
    template <class T = SampleBase>
    T* Get(const char* id) {
        return rig.Get<T>(id);
    }
    f32 LastPlayed(const char* id) { return Get(id)->m_LastPlayed; }
    std::vector<u8> Save() {
        std::vector<u8> bytes(1 << 16);
        DataBufferIOHandler out(bytes.data(), int(bytes.size()));
        rig.Table().Save(out, true);
        bytes.resize(size_t(out.GetPosition()));
        return bytes;
    }
    // The table's logic time stays; the loaded times count from it.
    bool Load(std::vector<u8> bytes) {
        DataBufferIOHandler in(bytes.data(), int(bytes.size()));
        return rig.Table().Load(in, true, false);
    }
    f32 Now() { return rig.Table().GetLogicTime(); }
    SfxInstance& Channel() { return rig.Table().m_DPSVoice; }

    TableRig rig;
    ProbeJournal probes;
};

// ---- the vocabulary ------------------------------------------------------------------------

TEST(SoundVocabulary, TypesMembersAndDefaults) {
    const std::string base = "LastPlayed:float:2 skipTest:bool:0 sample:TSStr:0 vol:float:0 ";
    const std::string baseCalls = "playCheck(void) play(void) playCheckResult->bool ";
    const std::string channels =
        "volume_Chanel_FrontLeft:float:2 volume_Chanel_FrontRight:float:2 volume_Chanel_FrontCenter:float:2 "
        "volume_Chanel_LowFreqEmiter:float:2 volume_Chanel_RearLeft:float:2 volume_Chanel_RearRight:float:2 "
        "volume_Chanel_XtraLeft:float:2 volume_Chanel_XtraRight:float:2 ";
    struct Case {
        const char* type;
        std::string members;
        std::string defaults; // the object's text form below its header (an empty text prints "None")
    } cases[] = {
        {"SampleBase", base + baseCalls,
         "LastPlayed = 0.000\nskipTest = False\nsample = None\nvol = 1.000\n"},
        {"Sample", base + "maxRepeat:float:0 efx:bool:2 " + baseCalls,
         "LastPlayed = 0.000\nskipTest = False\nsample = None\nvol = 1.000\nmaxRepeat = 0.000\nefx = True\n"},
        {"DirectPositionedSoundBase", base + "maxTimeOut:float:2 " + baseCalls,
         "LastPlayed = 0.000\nskipTest = False\nsample = None\nvol = 1.000\nmaxTimeOut = 2.000\n"},
        {"VoiceOver", base + "maxTimeOut:float:2 maxRepeat:float:0 " + baseCalls,
         "LastPlayed = 0.000\nskipTest = False\nsample = None\nvol = 1.000\nmaxTimeOut = 2.000\n"
         "maxRepeat = 120.000\n"},
        {"DirectPositionedSound", base + "maxTimeOut:float:2 maxRepeat:float:0 " + channels + baseCalls,
         "LastPlayed = 0.000\nskipTest = False\nsample = None\nvol = 1.000\nmaxTimeOut = 2.000\n"
         "maxRepeat = 0.000\nvolume_Chanel_FrontLeft = 1.000\nvolume_Chanel_FrontRight = 1.000\n"
         "volume_Chanel_FrontCenter = 1.000\nvolume_Chanel_LowFreqEmiter = 0.000\nvolume_Chanel_RearLeft = 0.000\n"
         "volume_Chanel_RearRight = 0.000\nvolume_Chanel_XtraLeft = 0.000\nvolume_Chanel_XtraRight = 0.000\n"},
        {"SampleInterface",
         "originalProcessEnabled:bool:3 processEnabled:bool:2 sample:SampleBase:0 forceInstance:bool:0 "
         "enableProcess(void) disableProcess(void) play(void) stop(void) playLooped(void) playCheck(void) "
         "playCheckResult->bool ",
         "originalProcessEnabled = False\nprocessEnabled = False\nsample = None\nforceInstance = False\n"},
        {"GrouppedSampleInterface",
         "sample:SampleBase:0 soundGroup:s64:0 priority:s64:0 play(void) playCheck(void) notPlay->void "
         "playCheckResult->bool ",
         "sample = None\nsoundGroup = None\npriority = None\n"},
        {"PositionedPlay", "sample:SampleBase:0 geometry:TSStr:0 play(void) ", "sample = None\ngeometry = None\n"},
        {"SfxInstance", "set(SfxInstance) stop(void) changed->SfxInstance ", ""},
        {"JukeBox", "sample:SampleBase:2 Playing:bool:2 play(void) restore(void) ", "sample = None\nPlaying = False\n"},
    };
    std::string description;
    for (const Case& c : cases) description += std::string("o") + c.type + " = " + c.type + "()\n";
    TableRig rig(TableRig::Minimal() + description);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TSTarget* object = rig.Find((std::string("o") + c.type).c_str());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Vocabulary(*object->GetDesc()), c.members);
        EXPECT_EQ(PropertiesText(*object), c.defaults);
    }
}

// ---- samples -------------------------------------------------------------------------------

TEST(SoundSamples, WaveNamesResolveInsideTheTablesDataOnly) {
    SoundFolder folder;
    folder.Write("ramp.wav", 64);
    folder.Write("deep.xma.wav", 64);
    folder.Write("fx.v2/hit.wav", 64);
    const std::string outside = folder.Path() + "/ramp";
    const std::string leaf = std::filesystem::path(folder.Path()).filename().string();
    struct Case {
        const char* id;
        std::string sample;
        const char* file; // the wave the sample must get; null: none
    } cases[] = {
        {"noDot", "ramp", "ramp.wav"},          // registered as "ramp.xma"
        {"xmaWave", "deep", "deep.xma.wav"},
        {"dotInFolder", "fx.v2/hit", "fx.v2/hit.wav"},  // unchanged
        {"missing", "nowhere", nullptr},
        {"absolute", outside, nullptr},
        {"climbing", "../" + leaf + "/ramp", nullptr},
        {"climbingInside", "fx.v2/../ramp", nullptr},
        {"empty", "", nullptr},
    };
    std::string description;
    for (const Case& c : cases)
        description += std::string(c.id) + " = Sample()\n" + c.id + ".sample = \"" + c.sample + "\"\n";
    QeTest::LogCapture log;
    SoundTable t(folder, description);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Sfx wave = t.Get(c.id)->GetSoundID();
        if (!c.file) {
            EXPECT_EQ(wave, -1);
            // Its start hands no wave to the manager (which answers -1 with nothing too).
            EXPECT_FALSE(t.Get(c.id)->Play().isValid());
            continue;
        }
        ASSERT_GE(wave, 0);
        EXPECT_EQ(sfxManager.addWave(c.file, SfxManager::Style_Table, -1), wave);
        EXPECT_TRUE(t.Get(c.id)->Play().isPlaying());
    }
    EXPECT_FALSE(sfxManager.play(-1, 1.0f, 0, false).isValid());
    int refused = 0;
    for (const std::string& line : log.lines) refused += line.find("outside the table's data") != std::string::npos;
    EXPECT_EQ(refused, 3);
}

TEST(SoundSamples, StartsWithinMaxRepeatAreHeldBackAndPlayCheckChangesNothing) {
    SoundFolder folder;
    folder.Write("w.wav", kLong);
    SoundTable t(folder,
                 "s = Sample()\ns.sample = \"w\"\ns.maxRepeat = 0.25\n"
                 "p = SignalProbe()\nconnect(s.playCheckResult, p.bool)\n",
                 5.0f);
    Sample* s = t.Get<Sample>("s");
    struct Step {
        f32 dt;
        bool plays;
        f32 lastPlayed;
    } steps[] = {{0.0f, true, 5.0f}, {0.2f, false, 5.0f}, {0.05f, true, 5.25f}};
    for (const Step& step : steps) {
        if (step.dt > 0.0f) t.rig.Frame(step.dt);
        SCOPED_TRACE(t.Now());
        const f32 before = s->m_LastPlayed;
        Call(s, "playCheck");
        EXPECT_EQ(t.probes.Take(), Journal{step.plays ? "p.bool(true)" : "p.bool(false)"});
        EXPECT_EQ(s->m_LastPlayed, before) << "playCheck changed LastPlayed";
        EXPECT_EQ(s->Play().isValid(), step.plays);
        EXPECT_EQ(s->m_LastPlayed, step.lastPlayed);
    }
    EXPECT_EQ(t.Now(), 5.25f);
}

TEST(SoundSamples, EfxChoosesTheVoiceTypeAndTheSoundTest) {
    SoundFolder folder;
    folder.Write("w.wav", kLong);
    sfxManager.setVolume(SfxManager::Type_Physical, 0.2f);
    SoundTable t(folder,
                 "fx = Sample()\nfx.sample = \"w\"\nfx.vol = 0.5\n"
                 "phys = Sample()\nphys.sample = \"w\"\nphys.vol = 0.5\nphys.efx = False\n"
                 "plain = SampleBase()\nplain.sample = \"w\"\n");
    struct Case {
        const char* id;
        bool physical;
        float gain; // type volume x vol x 0.5
    } cases[] = {{"fx", false, 0.25f}, {"phys", true, 0.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(t.Get(c.id)->IsPhysicalSound(), c.physical);
        SfxInstance voice = t.Get(c.id)->Play();
        ASSERT_TRUE(voice.isValid());
        EXPECT_FLOAT_EQ(OpenALDevice::getGain(voice.source()), c.gain);
    }
    // A plain SampleBase starts nothing and takes part in the sound test.
    EXPECT_FALSE(t.Get("plain")->Play().isValid());
    EXPECT_FALSE(t.Get("plain")->IsPhysicalSound());
}

TEST(SoundSamples, LastPlayedIsSavedRelativeAndStaysAbsoluteWhilePlayGoesOn) {
    SoundFolder folder;
    folder.Write("w.wav", kLong);
    SoundTable t(folder, "s = Sample()\ns.sample = \"w\"\ns.maxRepeat = 2.0\n", 10.0f);
    Sample* s = t.Get<Sample>("s");
    ASSERT_TRUE(s->Play().isValid());
    t.rig.Frame(1.5f);
    const std::vector<u8> state = t.Save();
    // The stored table state is written while play goes on.
    EXPECT_EQ(s->m_LastPlayed, 10.0f);
    EXPECT_FALSE(s->Play().isValid()) << "the interval still runs after a save";

    t.rig.Frame(30.0f - t.Now());
    ASSERT_TRUE(t.Load(state));
    EXPECT_EQ(s->m_LastPlayed, 28.5f);
    EXPECT_FALSE(s->CheckPlayability());

    // Values that are not numbers: infinities as saved, a NaN forged into
    // the saved bytes of one (a NaN itself is never written: it compares
    // equal to the default, so the state holding one is refused whole and
    // the sample keeps its own).
    const u32 infinity = 0x7F800000u, nan = 0x7FC00000u;
    struct Case {
        const char* what;
        f32 kept;
        bool forgeNaN;
    } cases[] = {{"infinity", std::numeric_limits<f32>::infinity(), false},
                 {"minus infinity", -std::numeric_limits<f32>::infinity(), false},
                 {"NaN", std::numeric_limits<f32>::infinity(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s->m_LastPlayed = c.kept;
        std::vector<u8> bytes = t.Save();
        if (c.forgeNaN) {
            size_t found = 0;
            for (size_t at = 0; at + 4 <= bytes.size(); ++at)
                if (std::memcmp(&bytes[at], &infinity, 4) == 0) {
                    std::memcpy(&bytes[at], &nan, 4);
                    ++found;
                }
            ASSERT_EQ(found, 1u);
            s->m_LastPlayed = 5.0f;
            EXPECT_FALSE(t.Load(bytes));
            EXPECT_EQ(s->m_LastPlayed, 5.0f);
            continue;
        }
        ASSERT_TRUE(t.Load(bytes));
        EXPECT_EQ(s->m_LastPlayed, SampleBase::kNeverPlayed) << "counts as never played";
        EXPECT_TRUE(s->Play().isValid());
    }
}

// ---- voice holder, juke box, positioned player ------------------------------------------------------

TEST(SoundHelpers, AHeldVoiceStopsForGoodAndTheJukeBoxSwitchesTheMusic) {
    SoundFolder folder;
    folder.Write("w.wav", kLong);
    SoundTable t(folder,
                 "s = Sample()\ns.sample = \"w\"\nh = SfxInstance()\n"
                 "tune = Sample()\ntune.sample = \"w\"\nbox = JukeBox()\nbox.sample = tune\n"
                 "gone = Sample()\ngone.sample = \"nowhere\"\nsilent = JukeBox()\nsilent.sample = gone\n");
    SfxInstance voice = t.Get("s")->Play();
    SfxInstance other = t.Get("s")->Play();
    ASSERT_TRUE(voice.isPlaying() && other.isPlaying());
    CallSlot(t.rig.Find("h"), "set", &voice);
    sfxManager.pauseAllByType(SfxManager::Type_Sfx);
    Call(t.rig.Find("h"), "stop");
    sfxManager.resumeAllByType(SfxManager::Type_Sfx);
    EXPECT_FALSE(voice.isPlaying()) << "a resume restarted the voice its owner stopped";
    EXPECT_TRUE(other.isPlaying());
    EXPECT_EQ(t.Get<TSSfxInstance>("h")->m_Voice.voiceIndex(), voice.voiceIndex()) << "still held";
    CallSlot(t.rig.Find("h"), "set", &other);
    EXPECT_EQ(t.Get<TSSfxInstance>("h")->m_Voice.voiceIndex(), other.voiceIndex());

    PlayTable& play = t.rig.Play();
    Call(t.rig.Find("box"), "play");
    EXPECT_EQ(play.requestedMusic(), t.Get("tune")->GetSoundID());
    Call(t.rig.Find("silent"), "play");
    EXPECT_EQ(play.requestedMusic(), t.Get("tune")->GetSoundID()) << "a missing wave asks for no music";
    Call(t.rig.Find("box"), "restore");
    EXPECT_EQ(play.requestedMusic(), -1);

    // A state saved while the juke box plays asks for its wave again when
    // it loads; one saved after the restore asks for nothing.
    Call(t.rig.Find("box"), "play");
    const std::vector<u8> playing = t.Save();
    Call(t.rig.Find("box"), "restore");
    const std::vector<u8> restored = t.Save();
    ASSERT_TRUE(t.Load(playing));
    EXPECT_EQ(play.requestedMusic(), t.Get("tune")->GetSoundID());
    Call(t.rig.Find("box"), "restore");
    ASSERT_TRUE(t.Load(restored));
    EXPECT_EQ(play.requestedMusic(), -1);
}

TEST(SoundHelpers, APositionedPlayerPlaysAtItsSpaceOrIsInertWithoutIt) {
    SoundFolder folder;
    folder.Write("w.wav", kLong);
    TableRig::Options options;
    options.sampleModels = true;
    QeTest::LogCapture log;
    SoundTable t(folder,
                 "s = Sample()\ns.sample = \"w\"\n"
                 "here = PositionedPlay()\nhere.sample = s\nhere.geometry = \"col_playfield\"\n"
                 "lost = PositionedPlay()\nlost.sample = s\nlost.geometry = \"nowhere\"\n",
                 1.0f, options);
    ASSERT_NE(t.Get<PositionedPlay>("here")->m_Space, nullptr);
    Call(t.rig.Find("lost"), "play");
    EXPECT_EQ(t.LastPlayed("s"), SampleBase::kNeverPlayed) << "a player without its space starts nothing";
    Call(t.rig.Find("here"), "play");
    EXPECT_EQ(t.LastPlayed("s"), t.Now());
    EXPECT_TRUE(t.Get("s")->PositionedPlay(t.Get<PositionedPlay>("here")->m_Space).isPlaying());
    int reports = 0;
    for (const std::string& line : log.lines) reports += line.find("nowhere") != std::string::npos;
    EXPECT_EQ(reports, 1);
}

// ---- the announcement channel ---------------------------------------------------------------------

std::string voiceOvers(int count, const char* wave = "w") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string id = "v" + std::to_string(i);
        text += id + " = VoiceOver()\n" + id + ".sample = \"" + wave + "\"\n" + id + ".maxTimeOut = 1.0\n";
    }
    return text;
}

TEST(SoundAnnouncements, ASecondRequestWaitsUntilTheFirstEndsButNotItsTimeOut) {
    struct Case {
        f32 wait; // from the request to the step after the first voice ended
        bool plays;
    } cases[] = {{0.5f, true}, {0.75f, true}, {1.0f, false}, {1.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        SoundFolder folder;
        folder.Write("w.wav", kLong);
        SoundTable t(folder, voiceOvers(2));
        ASSERT_TRUE(t.Get("v0")->Play().isValid());
        EXPECT_FALSE(t.Get("v1")->Play().isValid()) << "the channel is busy";
        EXPECT_EQ(t.rig.Table().GetDPSStackSize(), 1);
        const f32 requested = t.Now();
        t.rig.Frame(0.25f);
        EXPECT_EQ(t.rig.Table().GetDPSStackSize(), 1) << "waits while the first plays";
        SfxInstance first = t.Channel();
        first.stop();
        t.rig.Frame(c.wait - 0.25f);
        EXPECT_EQ(t.rig.Table().GetDPSStackSize(), 0);
        EXPECT_EQ(t.LastPlayed("v1") == requested + c.wait, c.plays);
        EXPECT_EQ(t.Channel().isPlaying(), c.plays);
    }
}

// The channel follows the game's time: the first announcement holds it for
// its wave's 5 s of logic time, though the device, which plays in real
// time, is still playing it when the second starts.
TEST(SoundAnnouncements, AnAnnouncementHoldsTheChannelForItsWavesLengthOfGameTime) {
    SoundFolder folder;
    folder.Write("w.wav", kLong);
    SoundTable t(folder, voiceOvers(2) + "v1.maxTimeOut = 10.0\n");
    ASSERT_TRUE(t.Get("v0")->Play().isValid());
    SfxInstance const first = t.Channel();
    const f32 started = t.Now();
    t.Get("v1")->Play();
    for (int i = 0; i < 49; ++i) t.rig.Frame(0.1f);
    EXPECT_EQ(t.rig.Table().GetDPSStackSize(), 1) << "waits while the first one's wave lasts";
    EXPECT_FALSE(t.Get("v1")->CheckPlayability());
    t.rig.Frame(0.1f);
    t.rig.Frame(0.1f);
    EXPECT_EQ(t.rig.Table().GetDPSStackSize(), 0);
    EXPECT_GE(t.LastPlayed("v1"), started + 5.0f);
    EXPECT_TRUE(first.isPlaying()) << "the device has played only some milliseconds of it";
}

// A looping wave has no end of its own: its announcement holds the channel
// until its voice stops, however long that takes.
TEST(SoundAnnouncements, ALoopingAnnouncementHoldsTheChannelUntilItsVoiceStops) {
    SoundFolder folder;
    folder.Write("AMB_LOOP.wav", kLong);
    SoundTable t(folder, voiceOvers(2, "AMB_LOOP") + "v1.maxTimeOut = 20.0\n");
    ASSERT_TRUE(t.Get("v0")->Play().isValid());
    SfxInstance first = t.Channel();
    EXPECT_FALSE(t.Get("v1")->Play().isValid()) << "the channel is busy";
    EXPECT_EQ(t.rig.Table().GetDPSStackSize(), 1);
    for (int i = 0; i < 6; ++i) t.rig.Frame(1.0f);
    EXPECT_EQ(t.rig.Table().GetDPSStackSize(), 1) << "waits past the wave's 5 s while the loop plays";
    EXPECT_FALSE(t.Get("v1")->CheckPlayability());
    first.stop();
    t.rig.Frame(0.1f);
    EXPECT_EQ(t.rig.Table().GetDPSStackSize(), 0);
    EXPECT_TRUE(t.Channel().isPlaying());
}

TEST(SoundAnnouncements, QueueLimitRepeatIntervalAndReset) {
    SoundFolder folder;
    folder.Write("w.wav", kLong);
    SoundTable t(folder, voiceOvers(7), 3.0f);
    ASSERT_TRUE(t.Get("v0")->Play().isValid());
    for (int i = 1; i <= 6; ++i) t.Get(("v" + std::to_string(i)).c_str())->Play();
    EXPECT_EQ(t.rig.Table().GetDPSStackSize(), 5) << "the sixth waiting request is dropped";

    // v0's own requests are ignored, not queued, until its 120 s are over.
    t.Get("v0")->Play();
    EXPECT_EQ(t.rig.Table().GetDPSStackSize(), 5);
    EXPECT_FALSE(t.Get("v0")->CheckPlayability());

    // After the reset nothing queued plays.
    t.rig.Table().Reset();
    EXPECT_EQ(t.rig.Table().GetDPSStackSize(), 0);
    EXPECT_FALSE(t.Channel().isValid());
    t.rig.Frame(0.1f);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(t.LastPlayed(("v" + std::to_string(i)).c_str()), SampleBase::kNeverPlayed);

    // The reset also forgot v0's start: a VoiceOver started at 3 is ignored
    // until 123.
    t.rig.Frame(3.0f - t.Now());
    ASSERT_TRUE(t.Get("v0")->Play().isValid());
    t.Channel().stop();
    t.rig.Frame(119.5f);
    EXPECT_FALSE(t.Get("v0")->Play().isValid());
    EXPECT_EQ(t.rig.Table().GetDPSStackSize(), 0) << "held back by its interval, not queued";
    t.rig.Frame(0.5f);
    ASSERT_EQ(t.Now(), 123.0f);
    EXPECT_TRUE(t.Get("v0")->Play().isValid());
}

TEST(SoundAnnouncements, AQueuedRequestHeldBackByItsIntervalIsUsedUp) {
    SoundFolder folder;
    folder.Write("w.wav", kLong);
    SoundTable t(folder, voiceOvers(2));
    ASSERT_TRUE(t.Get("v0")->Play().isValid());
    t.Get("v1")->Play();
    t.Get("v1")->Play();
    ASSERT_EQ(t.rig.Table().GetDPSStackSize(), 2);
    t.Channel().stop();
    t.rig.Frame(0.1f);
    const f32 started = t.LastPlayed("v1");
    EXPECT_EQ(started, t.Now());
    t.Channel().stop();
    t.rig.Frame(0.1f);
    EXPECT_EQ(t.rig.Table().GetDPSStackSize(), 0) << "used up";
    EXPECT_EQ(t.LastPlayed("v1"), started);
    EXPECT_FALSE(t.Channel().isValid()) << "nothing plays in that step";
}

TEST(SoundAnnouncements, VolumesOfBothKinds) {
    SoundFolder folder;
    folder.Write("w.wav", kLong);
    SoundTable t(folder,
                 "vo = VoiceOver()\nvo.sample = \"w\"\nvo.vol = 0.3\n"
                 "dps = DirectPositionedSound()\ndps.sample = \"w\"\ndps.vol = 0.3\n"
                 "dps.volume_Chanel_FrontLeft = 0.5\ndps.volume_Chanel_RearLeft = 0.7\n");
    struct Case {
        const char* id;
        float gain; // type volume 1 x volume x 0.5
    } cases[] = {{"vo", 0.15f}, {"dps", 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        t.Channel().stop();
        SfxInstance voice = t.Get(c.id)->Play();
        ASSERT_TRUE(voice.isValid());
        EXPECT_FLOAT_EQ(OpenALDevice::getGain(voice.source()), c.gain);
        EXPECT_FALSE(t.Get(c.id)->IsPhysicalSound());
    }
    EXPECT_EQ(t.Get<DirectPositionedSound>("dps")->m_Channels[4], 0.7f);
}

// ---- sample interfaces ---------------------------------------------------------------------------

TEST(SoundInterfaces, StopReachesOnlyTheVoicesTheInterfaceHolds) {
    struct Case {
        const char* what;
        const char* wave;
        bool force;
        const char* slot;
        bool stoppable;
    } cases[] = {
        {"play", "w", false, "play", false},
        {"play of a looping wave", "AMB_LOOP", false, "play", false},
        {"play with forceInstance", "w", true, "play", true},
        {"playLooped", "AMB_LOOP", false, "playLooped", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundFolder folder;
        folder.Write("w.wav", kLong);
        folder.Write("AMB_LOOP.wav", kLong);
        SoundTable t(folder, std::string("s = Sample()\ns.sample = \"") + c.wave +
                                 "\"\ni = SampleInterface()\ni.sample = s\ni.forceInstance = " +
                                 (c.force ? "True" : "False") + "\n");
        SampleInterface* i = t.Get<SampleInterface>("i");
        // A fresh manager: the sample's voice is the first one.
        Call(i, c.slot);
        EXPECT_EQ(i->m_Voice.isValid(), c.stoppable);
        sfxManager.pauseAllByType(SfxManager::Type_Sfx);
        Call(i, "stop");
        sfxManager.resumeAllByType(SfxManager::Type_Sfx);
        // A voice stopped, not resumed and without handles is free again,
        // and the next start takes it.
        SfxInstance next = t.Get("s")->Play();
        ASSERT_TRUE(next.isValid());
        EXPECT_EQ(next.voiceIndex() == 0, c.stoppable);
        EXPECT_FALSE(i->m_Voice.isValid());
    }
}

TEST(SoundInterfaces, AnEndedLoopRestartsOncePerEnableProcess) {
    for (bool enable : {true, false}) {
        SCOPED_TRACE(enable);
        SoundFolder folder;
        folder.Write("blip.wav", kShort);
        SoundTable t(folder, "s = Sample()\ns.sample = \"blip\"\ni = SampleInterface()\ni.sample = s\n");
        SampleInterface* i = t.Get<SampleInterface>("i");
        Call(i, "playLooped");
        if (enable) Call(i, "enableProcess");
        ASSERT_TRUE(i->m_Voice.isValid());
        ASSERT_TRUE(waitForEnd(i->m_Voice));
        const f32 first = t.LastPlayed("s");
        t.rig.Frame(0.1f);
        EXPECT_EQ(t.LastPlayed("s") == t.Now(), enable);
        EXPECT_TRUE(i->m_Voice.isValid()) << "the ended voice, or its restart, stays held";
        EXPECT_EQ(i->m_Voice.isPlaying(), enable);
        EXPECT_FALSE(i->m_ProcessEnabled) << "the restart ends processing";
        if (!enable) {
            EXPECT_EQ(t.LastPlayed("s"), first);
            continue;
        }
        ASSERT_TRUE(waitForEnd(i->m_Voice));
        const f32 second = t.LastPlayed("s");
        t.rig.Frame(0.1f);
        EXPECT_EQ(t.LastPlayed("s"), second) << "restarted twice";
    }
}

// ---- sound groups ----------------------------------------------------------------------------------

std::string grouped(const char* id, const char* sample, s64 group, s64 priority) {
    const std::string s(id);
    return s + " = GrouppedSampleInterface()\n" + s + ".sample = " + sample + "\n" + s +
           ".soundGroup = " + std::to_string(group) + "\n" + s + ".priority = " + std::to_string(priority) + "\n" +
           "np_" + s + " = SignalProbe()\nconnect(" + s + ".notPlay, np_" + s + ".void)\n";
}

std::string samples(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string id = "s" + std::to_string(i);
        text += id + " = Sample()\n" + id + ".sample = \"w\"\n";
    }
    return text;
}

TEST(SoundGroups, OfOneStepsRequestsTheFirstOfTheHighestPriorityPlaysAtTheStepsEnd) {
    SoundFolder folder;
    folder.Write("w.wav", kLong);
    SoundTable t(folder, samples(3) + grouped("a", "s0", 1, 3) + grouped("b", "s1", 1, 8) + grouped("c", "s2", 1, 8));
    for (const char* id : {"a", "b", "c"}) Call(t.rig.Find(id), "play");
    // Made after this step's HandleGroups: nothing yet.
    for (const char* id : {"s0", "s1", "s2"}) EXPECT_EQ(t.LastPlayed(id), SampleBase::kNeverPlayed);
    t.rig.Frame(0.1f);
    const f32 step = t.Now();
    EXPECT_EQ(t.LastPlayed("s0"), SampleBase::kNeverPlayed);
    EXPECT_EQ(t.LastPlayed("s1"), step);
    EXPECT_EQ(t.LastPlayed("s2"), SampleBase::kNeverPlayed);
    EXPECT_TRUE(t.probes.Take().empty()) << "the displaced and refused requests get no signal";
    t.rig.Frame(0.1f);
    EXPECT_EQ(t.LastPlayed("s1"), step) << "the list was emptied";
}

TEST(SoundGroups, GroupsStartInAscendingOrderBeforeTheAnnouncementStep) {
    SoundFolder folder;
    folder.Write("w.wav", kLong);
    SoundTable t(folder, voiceOvers(2) + grouped("late", "v1", 2, 0) + grouped("early", "v0", 0, 0));
    Call(t.rig.Find("late"), "play");
    Call(t.rig.Find("early"), "play");
    t.rig.Frame(0.1f);
    // Group 0's voice took the channel, group 2's waits behind it.
    EXPECT_EQ(t.LastPlayed("v0"), t.Now());
    EXPECT_TRUE(t.Channel().isPlaying());
    EXPECT_EQ(t.rig.Table().GetDPSStackSize(), 1);
    // A request for a busy channel is refused at once.
    Call(t.rig.Find("late"), "play");
    EXPECT_EQ(t.probes.Take(), Journal{"np_late.void"});
}

TEST(SoundGroups, UnplayableRequestsAndGroupsOutOfRangeTakeNoSlot) {
    SoundFolder folder;
    folder.Write("w.wav", kLong);
    const s64 unset = std::numeric_limits<s64>::min();
    std::string description = samples(6) + "held = Sample()\nheld.sample = \"w\"\nheld.maxRepeat = 1.0\n" +
                              grouped("low", "s0", 1, 1) + grouped("recent", "held", 1, 9) +
                              grouped("top", "s1", 1023, 0) + grouped("negative", "s2", -1, 0) +
                              grouped("beyond", "s3", 1024, 0) + grouped("huge", "s4", s64(1) << 40, 0) +
                              "unset = GrouppedSampleInterface()\nunset.sample = s5\n"
                              "np_unset = SignalProbe()\nconnect(unset.notPlay, np_unset.void)\n";
    SoundTable t(folder, description);
    EXPECT_EQ(t.Get<GrouppedSampleInterface>("unset")->m_soundGroup, unset);
    ASSERT_TRUE(t.Get("held")->Play().isValid());
    t.rig.Frame(0.2f);
    for (const char* id : {"low", "recent", "top", "negative", "beyond", "huge", "unset"}) Call(t.rig.Find(id), "play");
    EXPECT_EQ(t.probes.Take(),
              (Journal{"np_recent.void", "np_negative.void", "np_beyond.void", "np_huge.void", "np_unset.void"}));
    EXPECT_EQ(GrouppedSampleInterface::m_Groups[&t.rig.Table()].size(), 1024u) << "grown no further than 1024";
    t.rig.Frame(0.1f);
    EXPECT_EQ(t.LastPlayed("s0"), t.Now()) << "the refused request did not displace it";
    EXPECT_EQ(t.LastPlayed("s1"), t.Now());
    for (const char* id : {"s2", "s3", "s4", "s5"}) EXPECT_EQ(t.LastPlayed(id), SampleBase::kNeverPlayed) << id;
}

TEST(SoundGroups, AnEnginesRequestsGoWithItsObjects) {
    SoundFolder folder;
    folder.Write("w.wav", kLong);
    const TSEngine* engine = nullptr;
    {
        SoundTable t(folder, samples(1) + grouped("g", "s0", 3, 0));
        engine = &t.rig.Table();
        Call(t.rig.Find("g"), "play");
        EXPECT_EQ(GrouppedSampleInterface::m_Groups.count(engine), 1u);
    }
    EXPECT_EQ(GrouppedSampleInterface::m_Groups.count(engine), 0u) << "a later table at this address would start it";
    // The global clean-up empties every list.
    SoundTable t(folder, samples(1) + grouped("g", "s0", 3, 0));
    Call(t.rig.Find("g"), "play");
    GrouppedSampleInterface::CleanupGlobalMemory();
    t.rig.Frame(0.1f);
    EXPECT_EQ(t.LastPlayed("s0"), SampleBase::kNeverPlayed);
}

// ---- real sound ------------------------------------------------------------------------------------

// The peak of a WAV file OpenAL Soft's wave writer made, as a fraction of
// full scale; -1 when the file is not of a known form.
double peakOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return -1.0;
    auto u16at = [&](size_t at) { return unsigned(u8(bytes[at])) | unsigned(u8(bytes[at + 1])) << 8; };
    auto u32at = [&](size_t at) { return u16at(at) | u16at(at + 2) << 16; };
    unsigned format = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        size_t size = u32at(at + 4);
        const size_t body = at + 8;
        if (id == "fmt ") {
            format = u16at(body);
            bits = u16at(body + 14);
            if (format == 0xFFFE) format = u16at(body + 24);  // the extensible form's sub-format
        } else if (id == "data") {
            size = std::min(size, bytes.size() - body);
            double peak = 0.0;
            if (format == 1 && bits == 16) {
                for (size_t i = 0; i + 1 < size; i += 2)
                    peak = std::max(peak, std::abs(double(s16(u16at(body + i)))) / 32768.0);
            } else if (format == 3 && bits == 32) {
                for (size_t i = 0; i + 3 < size; i += 4) {
                    const u32 word = u32at(body + i);
                    float value;
                    std::memcpy(&value, &word, 4);
                    peak = std::max(peak, double(std::fabs(value)));
                }
            } else {
                return -1.0;
            }
            return peak;
        }
        at = body + size + (size & 1);
    }
    return -1.0;
}

TEST(SoundRendering, TheGroupsWinnerAndAnAnnouncementReachTheOutput) {
    QeTest::inFreshProcess([] {
        const std::string dir = (std::filesystem::temp_directory_path() /
                                 ("sound_render_" + std::to_string(::getpid())))
                                    .string();
        std::filesystem::create_directories(dir);
        const std::string output = dir + "/out.wav";
        std::ofstream(dir + "/alsoft.conf") << "drivers = wave\n[wave]\nfile = " << output << "\n";
        ::setenv("ALSOFT_CONF", (dir + "/alsoft.conf").c_str(), 1);
        // One output run: a frame with what `request` asks for, the voices
        // heard to their end (0.1 s waves), the device closed; the file's peak.
        auto render = [&](const std::string& description, auto request) {
            double peak = -1.0;
            {
                SoundFolder folder(false);
                folder.Write("loud.wav", 2205, 30000);
                folder.Write("quiet.wav", 2205, 3000);
                SoundTable t(folder, description);
                request(t);
                t.rig.Frame(0.1f);
                // The output is written as it is mixed, in real time.
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
                while (std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            peak = peakOf(output);
            std::filesystem::remove(output);
            return peak;
        };
        const std::string waves = "l = Sample()\nl.sample = \"loud\"\nq = Sample()\nq.sample = \"quiet\"\n";
        const double quiet = render(waves + grouped("gq", "q", 4, 6), [](SoundTable& t) { Call(t.rig.Find("gq"), "play"); });
        const double grouped_ =
            render(waves + grouped("gl", "l", 4, 2) + grouped("gq", "q", 4, 6), [](SoundTable& t) {
                Call(t.rig.Find("gl"), "play");
                Call(t.rig.Find("gq"), "play");
            });
        const double loud = render(waves + grouped("gl", "l", 4, 2), [](SoundTable& t) { Call(t.rig.Find("gl"), "play"); });
        EXPECT_GT(quiet, 0.0);
        EXPECT_GT(loud, 4.0 * quiet) << "the loud wave is not louder";
        EXPECT_NEAR(grouped_, quiet, 0.1 * quiet) << "the loud request of lower priority was heard";
        const double voice = render(waves + "v = VoiceOver()\nv.sample = \"quiet\"\n",
                                    [](SoundTable& t) { t.Get("v")->Play(); });
        EXPECT_GT(voice, 0.5 * quiet) << "the announcement wrote silence";
        std::filesystem::remove_all(dir);
    });
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
