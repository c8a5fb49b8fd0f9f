// The sound manager on OpenAL Soft. OpenAL Soft reads its configuration
// (ALSOFT_CONF, ALSOFT_DRIVERS) once, when the first device of the process
// opens: the cases on the null output hold in any order, and the case
// without any output runs in a fresh process of its own.
#include "shell/SoundManager.h"

#include "ShellTestSupport.h"
#include "qe/FileSystem.h"
#include "qe/Qep.h"
#include "qepack/PackageWriter.h"
#include "shell/GameFlow.h"
#include "shell/_linux/OpenALDevice.h"
#include "support/SoundFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QeTest::pcmWave;

QePack::MemberSpec member(const std::string& name, const std::string& data) {
    QePack::MemberSpec m;
    m.name = name;
    // Copies by range and not as a C string, because wave data contains zero bytes.
    m.data.assign(data.begin(), data.end());
    return m;
}

// Runs a sound manager on a private file system over a temporary folder. Members are destroyed in
// reverse order: the manager goes before the file system it reads from, and the folder goes last.
class SoundManagerTest : public testing::Test {
protected:
    // The null driver of OpenAL Soft needs no sound hardware but still moves its voices along in
    // real time, so playing, pausing and ending can be observed.
    void SetUp() override { useBackend("drivers = null\n"); }

    void useBackend(const std::string& conf) {
        // The variable must be set before a test calls sound.init, since that opens the device and
        // the configuration is read then.
        alsoftConf.set(folder.write("alsoft.conf", conf).c_str());
        Qe::qepManager.setSize(16);
        fs.setNMaxOpenedFiles(16);
        fs.m_baseFolder = Qe::String((folder.path() + "/").c_str());
        // The engine's file system is a global pointer. The old one is kept here and TearDown puts
        // it back.
        saved = Qe::fileSystem;
        Qe::fileSystem = &fs;
    }

    void TearDown() override {
        // The manager's loadables leave the shared repository before it frees them.
        gameFlow.getLoadRepository().removeAll();
        // The manager shuts down while its file system is still in place; only then is the global
        // pointer restored and the private file system destroyed.
        sound.shutdown();
        Qe::fileSystem = saved;
        fs.destroy();
        Qe::qepManager.setSize(16);
    }

    void writePackage(const std::string& name, std::vector<QePack::MemberSpec> const& members) {
        QePack::Bytes bytes;
        // An ASSERT in a helper leaves only the helper. The test itself goes on and fails later,
        // at the first sound it cannot find.
        ASSERT_TRUE(QePack::writePackage(members, {2, 0}, bytes));
        ASSERT_TRUE(QePack::writeFile(folder.file(name), bytes));
    }

    // A wave written as a plain file and read at once; five seconds, so it
    // is still playing when the test looks.
    Sfx loadFile(const std::string& name, int frames = 5 * 22050) {
        folder.write(name, pcmWave(frames));
        // Unlike addWave, this reads the wave immediately, so the index can be played without a
        // loading run.
        return sound.loadWave(Qe::ConstString(name.c_str()), fs, SfxManager::Style_Gui);
    }

    ShellTest::TempFolder folder;
    // Constructed before SetUp runs, so the guard remembers the caller's value and restores it
    // when the fixture is destroyed.
    ShellTest::ScopedEnv alsoftConf{"ALSOFT_CONF"};
    Qe::FileSystem_General fs;
    Qe::FileSystem* saved = nullptr;
    SfxManager sound;
};

TEST_F(SoundManagerTest, AddWaveFindsPackedXmaNameOnceAndFallsBack) {
    // The package is written before init, as in the other package tests, so it is there whenever
    // the manager opens it.
    writePackage("sfx.qep", {member("bumper.xma.wav", pcmWave(64))});
    ASSERT_TRUE(sound.init(4, 1));

    const Sfx bumper = sound.addWave("bumper", SfxManager::Style_Table, -1);
    EXPECT_GE(bumper, 0);
    // Asking again for a known name gives the index it already has, not a second slot.
    EXPECT_EQ(sound.addWave("bumper", SfxManager::Style_Table, -1), bumper);
    EXPECT_EQ(sound.addWave("bumper.xma.wav", SfxManager::Style_Table, -1), bumper) << "suffixes are dropped first";
    // The last argument is what comes back when the name is not found, here 7.
    EXPECT_EQ(sound.addWave("none", SfxManager::Style_Gui, 7), 7);
    // A GUI sound looks in the GUI package, not in the table sounds.
    EXPECT_EQ(sound.addWave("bumper", SfxManager::Style_Gui, 3), 3);

    // Queued on the game flow's repository; readable after the run.
    EXPECT_FALSE(sound.isWaveReady(bumper));
    // addWave only reserves the index and queues the reading; this run does the reading, and only
    // after it is the wave ready to play.
    ASSERT_TRUE(gameFlow.getLoadRepository().load_(nullptr, true));
    EXPECT_TRUE(sound.isWaveReady(bumper));
    EXPECT_TRUE(sound.play(bumper, 1.0f, SfxManager::Type_Physical, false).isValid());
}

TEST_F(SoundManagerTest, MalformedWavesNeverPlay) {
    // The second text is given its length of 16 because it holds zero bytes: as a plain C string
    // it would end after "RIFF" and the 0x10, five characters in.
    const std::string bad[] = {
        "RIFF",                                       // cut in the header
        std::string("RIFF\x10\0\0\0WAVEjunk", 16),    // no format chunk
        pcmWave(100).substr(0, 50),                   // data chunk runs past the end
    };
    writePackage("sfx.qep", {member("b0.wav", bad[0]), member("b1.wav", bad[1]), member("b2.wav", bad[2])});
    ASSERT_TRUE(sound.init(4, 1));
    // Each bad wave takes both routes. Read directly, it is refused with -1 at once. Queued from
    // the package, it gets an index, as only its name has been looked up, but it never becomes
    // ready.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        folder.write("direct.wav", bad[i]);
        EXPECT_EQ(sound.loadWave("direct.wav", fs, SfxManager::Style_Gui), -1);
        const std::string name = "b" + std::to_string(i);
        const Sfx queued = sound.addWave(Qe::ConstString(name.c_str()), SfxManager::Style_Table, -1);
        ASSERT_GE(queued, 0);
        // The loading run goes on (a failed load there would stop the program).
        EXPECT_TRUE(gameFlow.getLoadRepository().load_(nullptr, false));
        EXPECT_FALSE(sound.isWaveReady(queued));
        EXPECT_FALSE(sound.play(queued, 1.0f, 0, false).isValid());
    }
}

TEST_F(SoundManagerTest, GainIsTypeVolumeTimesVolumeTimesHalf) {
    ASSERT_TRUE(sound.init(4, 1));
    const Sfx w = loadFile("beep.wav");
    ASSERT_GE(w, 0);

    sound.setVolume(SfxManager::Type_Sfx, 0.5f);
    SfxInstance effect = sound.play(w, 1.0f, SfxManager::Type_Sfx, false);
    ASSERT_TRUE(effect.isValid());
    // Type volume 0.5, play volume 1.0 and the fixed half give 0.5 * 1.0 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(OpenALDevice::getGain(effect.source()), 0.25f);

    sound.setVolume(SfxManager::Type_Music, 0.5f);
    sound.setMusicMasterFactor(0.5f);
    SfxInstance music = sound.playMusic(w);
    ASSERT_TRUE(music.isValid());
    // The master factor comes on top for music: 0.5 * 0.5 * 0.5 = 0.125.
    EXPECT_FLOAT_EQ(OpenALDevice::getGain(music.source()), 0.125f);

    sound.setVolume(SfxManager::Type_Sfx, 1.0f);
    // A change of a type's volume reaches voices that have already started: 1.0 * 1.0 * 0.5 = 0.5.
    EXPECT_FLOAT_EQ(OpenALDevice::getGain(effect.source()), 0.5f) << "re-applied to the playing voice";
    EXPECT_FLOAT_EQ(OpenALDevice::getGain(music.source()), 0.125f) << "other types keep theirs";
}

TEST_F(SoundManagerTest, LoopingFollowsTheNameOrTheSamplerLoop) {
    ASSERT_TRUE(sound.init(4, 1));
    // The table's music is named "music": only its sampler chunk says it loops.
    folder.write("music.wav", QeTest::withSamplerLoop(pcmWave(22050), 0, 22049));
    // The loop points 0 and 22049 are the first and the last of the 22050 frames, so the whole
    // wave repeats.
    const Sfx music = sound.loadWave(Qe::ConstString("music.wav"), fs, SfxManager::Style_Table);
    // These two waves have no sampler chunk and differ only in their names, so the name alone must
    // decide.
    const Sfx named = loadFile("AMB_LOOP_1.wav");
    const Sfx once = loadFile("AMB_ONCE_1.wav");
    EXPECT_TRUE(sound.waveLoops(music));
    EXPECT_TRUE(sound.waveLoops(named));
    EXPECT_FALSE(sound.waveLoops(once));
    EXPECT_FALSE(sound.waveLoops(-1));
    SfxInstance musicVoice = sound.playMusic(music);
    // No argument of play asks for a loop; the voice takes it from the wave.
    SfxInstance namedVoice = sound.play(named, 1.0f, 0, false);
    SfxInstance onceVoice = sound.play(once, 1.0f, 0, false);
    ASSERT_TRUE(musicVoice.isValid() && namedVoice.isValid() && onceVoice.isValid());
    EXPECT_TRUE(OpenALDevice::isLooping(musicVoice.source()));
    EXPECT_TRUE(OpenALDevice::isLooping(namedVoice.source()));
    EXPECT_FALSE(OpenALDevice::isLooping(onceVoice.source()));
}

// On the null output the voices play in real time: a short wave without a
// loop comes to its end, one with a sampler loop plays on.
TEST_F(SoundManagerTest, AWaveWithoutALoopStopsAtItsEndAndALoopedOnePlaysOn) {
    ASSERT_TRUE(sound.init(4, 1));
    folder.write("music.wav", QeTest::withSamplerLoop(pcmWave(441), 0, 440));
    const Sfx looped = sound.loadWave(Qe::ConstString("music.wav"), fs, SfxManager::Style_Table);
    // 441 frames at 22050 a second last 20 ms, and the looped wave above is just as long.
    const Sfx once = loadFile("bumper.wav", 441);
    std::vector<std::string> started;
    // The lambda captures nothing; the list to fill travels as the context pointer instead.
    sound.setPlayObserver([](void* context, Sfx, Qe::PureString path) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(path.data(), size_t(path.length()));
    }, &started);
    SfxInstance music = sound.playMusic(looped);
    SfxInstance bumper = sound.play(once, 1.0f, 0, false);
    // The observer is taken off while the list still exists. The manager belongs to the fixture
    // and outlives this local, so a later play would write through a dangling pointer.
    sound.setPlayObserver(nullptr, nullptr);
    EXPECT_EQ(started, (std::vector<std::string>{"music.wav", "bumper.wav"}));
    ASSERT_TRUE(sound.isWavePlaying(looped) && sound.isWavePlaying(once));
    // 20 ms of sound: the one-shot ends well within the wait.
    for (int i = 0; i < 200 && sound.isWavePlaying(once); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait gives up after 200 * 10 ms = 2 s, a hundred times the length of the sound, so a
    // wave still playing here did not stop at its end.
    EXPECT_FALSE(sound.isWavePlaying(once));
    EXPECT_TRUE(sound.isWavePlaying(looped));
    EXPECT_EQ(std::string(sound.wavePath(looped).data(), size_t(sound.wavePath(looped).length())), "music.wav");
}

// The start observer hears of the voices that start, with their type: not
// of a play that found no voice (the play observer hears of that one too),
// and of muted music, which starts paused.
TEST_F(SoundManagerTest, TheStartObserverHearsOfEveryVoiceThatStarts) {
    // One ordinary voice and one pool voice: the last argument of play chooses between them, and
    // each kind can run out in this test.
    ASSERT_TRUE(sound.init(1, 1));
    const Sfx beep = loadFile("beep.wav");
    const Sfx music = loadFile("music.wav");
    struct Heard {
        std::vector<std::string> played, started;
        std::vector<int> types;
    } heard;
    sound.setPlayObserver([](void* context, Sfx, Qe::PureString path) {
        static_cast<Heard*>(context)->played.emplace_back(path.data(), size_t(path.length()));
    }, &heard);
    sound.setStartObserver([](void* context, Sfx, Qe::PureString path, int type) {
        static_cast<Heard*>(context)->started.emplace_back(path.data(), size_t(path.length()));
        static_cast<Heard*>(context)->types.push_back(type);
    }, &heard);
    SfxInstance first = sound.play(beep, 1.0f, SfxManager::Type_Sfx, false);
    SfxInstance none = sound.play(beep, 1.0f, SfxManager::Type_Sfx, false);  // the one voice is taken
    sound.setMusicMuted(true);
    // The ordinary voice is still busy, so the music asks for the pool voice. Muted, it starts
    // paused, which the start observer is to hear of all the same.
    SfxInstance waiting = sound.play(music, 1.0f, SfxManager::Type_Music, true);
    sound.setMusicMuted(false);
    // An index that names no wave reaches neither observer, so it adds nothing to the lists below.
    EXPECT_FALSE(sound.play(-1, 1.0f, SfxManager::Type_Sfx, true).isValid());
    sound.setPlayObserver(nullptr, nullptr);
    sound.setStartObserver(nullptr, nullptr);
    ASSERT_TRUE(first.isValid() && waiting.isValid());
    EXPECT_FALSE(none.isValid());
    // Three plays of a real wave were asked for and two found a voice; the second beep appears
    // here but not among the started ones.
    EXPECT_EQ(heard.played, (std::vector<std::string>{"beep.wav", "beep.wav", "music.wav"}));
    EXPECT_EQ(heard.started, (std::vector<std::string>{"beep.wav", "music.wav"}));
    EXPECT_EQ(heard.types, (std::vector<int>{SfxManager::Type_Sfx, SfxManager::Type_Music}));
}

TEST_F(SoundManagerTest, EmptyHandles) {
    ASSERT_TRUE(sound.init(2, 1));
    const Sfx w = loadFile("beep.wav");
    struct Case {
        const char* what;
        Sfx wave;
    } cases[] = {{"no wave", -1}, {"beyond the table", 99}, {"a very negative index", -12345}};
    // An index outside the table gives an empty handle, whether it is negative or too large.
    for (const Case& c : cases) EXPECT_FALSE(sound.play(c.wave, 1.0f, 0, false).isValid()) << c.what;

    // Every ordinary voice busy: nothing more there, the pool still answers.
    SfxInstance a = sound.play(w, 1.0f, 0, false);
    SfxInstance b = sound.play(w, 1.0f, 0, false);
    ASSERT_TRUE(a.isValid() && b.isValid());
    // One wave can sound on several voices at once.
    EXPECT_NE(a.voiceIndex(), b.voiceIndex());
    // A play without the pool flag does not fall back on the pool, although the pool voice is
    // still free here.
    EXPECT_FALSE(sound.play(w, 1.0f, 0, false).isValid());
    SfxInstance pooled = sound.play(w, 1.0f, 0, true);
    ASSERT_TRUE(pooled.isValid());
    EXPECT_FALSE(sound.play(w, 1.0f, 0, true).isValid());

    // A destroyed wave's slot answers empty handles too.
    sound.destroyWave(w);
    EXPECT_FALSE(sound.play(w, 1.0f, 0, true).isValid());
}

TEST_F(SoundManagerTest, OwnerStopSurvivesResumeWhilePausedVoicesResume) {
    ASSERT_TRUE(sound.init(4, 1));
    const Sfx w = loadFile("beep.wav");
    SfxInstance stopped = sound.play(w, 1.0f, 0, false);
    SfxInstance paused = sound.play(w, 1.0f, 0, false);
    // This voice has type 1 and shows that pausing and resuming touch type 0 alone.
    SfxInstance other = sound.play(w, 1.0f, 1, false);
    ASSERT_TRUE(stopped.isValid() && paused.isValid() && other.isValid());

    sound.pauseAllByType(0);
    EXPECT_TRUE(OpenALDevice::isPaused(paused.source()));
    EXPECT_TRUE(OpenALDevice::isPlaying(other.source())) << "another type is left alone";
    // Stopped while paused by type: the owner's stop has to win, so the resume that follows must
    // start one of the two voices of type 0 and leave this one silent.
    stopped.stop();
    sound.resumeAllByType(0);

    EXPECT_TRUE(paused.isPlaying());
    EXPECT_FALSE(stopped.isPlaying());
    sound.resumeAllByType(0);
    EXPECT_FALSE(stopped.isPlaying()) << "its paused mark is gone: a second resume does not start it";

    sound.killAllByType(1);
    EXPECT_FALSE(other.isPlaying());
}

TEST_F(SoundManagerTest, VoicesAreReusedOnlyWithoutHandles) {
    // With a single voice and no pool, every play competes for the same voice, so a valid handle
    // means that voice was free.
    ASSERT_TRUE(sound.init(1, 0));
    const Sfx w = loadFile("beep.wav");
    SfxInstance first = sound.play(w, 1.0f, 0, false);
    ASSERT_TRUE(first.isValid());
    first.stop();  // no longer playing, but a handle still holds it
    // Even the manager's regular update must not free the voice while a handle points at it.
    sound.process();
    EXPECT_FALSE(sound.play(w, 1.0f, 0, false).isValid());

    SfxInstance copy = first;  // copies count
    first.release();
    // The first handle is gone but its copy still counts, so the voice stays taken.
    EXPECT_FALSE(sound.play(w, 1.0f, 0, false).isValid());
    copy.release();
    // Now the voice is both stopped and without handles, and only the two together make it free.
    SfxInstance again = sound.play(w, 1.0f, 0, false);
    EXPECT_TRUE(again.isValid());
    EXPECT_TRUE(again.isPlaying());

    // A playing voice without handles is not taken either.
    again.release();
    // The five-second beep is still sounding; dropping its last handle does not cut it off.
    EXPECT_FALSE(sound.play(w, 1.0f, 0, false).isValid());
}

TEST_F(SoundManagerTest, MutedMusicWaitsForTheUnmute) {
    ASSERT_TRUE(sound.init(2, 0));
    const Sfx w = loadFile("music.wav");
    sound.setMusicMuted(true);
    SfxInstance music = sound.playMusic(w);
    // The handle is valid although nothing is heard: the voice is held, paused, from the moment of
    // the play.
    ASSERT_TRUE(music.isValid());
    EXPECT_FALSE(music.isPlaying());
    sound.setMusicMuted(false);
    // Playing is checked after the unmute and a resume of the music type together, so this test
    // does not tell whether the unmute alone would start the voice.
    sound.resumeAllByType(SfxManager::Type_Music);
    EXPECT_TRUE(music.isPlaying());
}

TEST_F(SoundManagerTest, InterruptionsPauseAndResumeTheOutput) {
    ASSERT_TRUE(sound.init(2, 0));
    AudioNotifyHandler handler(&sound);
    handler.handleInterruption(AudioNotifyHandler::InterruptionBegan);
    EXPECT_TRUE(sound.isOutputPaused());
    handler.handleInterruption(AudioNotifyHandler::InterruptionEnded);
    EXPECT_FALSE(sound.isOutputPaused());
    // The frame flag pauses the output on its own, with no interruption in progress.
    sound.setFrameFlags(true);
    EXPECT_TRUE(sound.isOutputPaused());
}

TEST_F(SoundManagerTest, CleanupKeepsOnlyGuiSounds) {
    // The style picks the package: table sounds are looked up in sfx.qep and GUI sounds in
    // gui_sfx.qep.
    writePackage("sfx.qep", {member("table.wav", pcmWave(64))});
    writePackage("gui_sfx.qep", {member("click.wav", pcmWave(64))});
    ASSERT_TRUE(sound.init(2, 0));
    const Sfx table = sound.addWave("table", SfxManager::Style_Table, -1);
    const Sfx click = sound.addWave("click", SfxManager::Style_Gui, -1);
    ASSERT_TRUE(gameFlow.getLoadRepository().load_(nullptr, true));
    sound.cleanupNonGui();
    EXPECT_FALSE(sound.play(table, 1.0f, 0, false).isValid());
    EXPECT_TRUE(sound.play(click, 1.0f, 0, false).isValid());
    // The freed slot is taken by the next wave.
    EXPECT_EQ(sound.addWave("table", SfxManager::Style_Table, -1), table);
}

TEST_F(SoundManagerTest, EveryStoredFormatPlays) {
    const char* data = std::getenv("QE_TEST_DATA");
    // The sample files come from a folder named by the environment; without it the test fails
    // instead of being skipped.
    ASSERT_NE(data, nullptr);
    // Points the private file system away from the temporary folder for this test only; SetUp sets
    // it again for the next.
    fs.m_baseFolder = Qe::String((std::string(data) + "/sounds/").c_str());
    // Each handle goes at the end of its round while its sound may still play, and such a voice is
    // not reused, so there must be at least one voice per file.
    ASSERT_TRUE(sound.init(8, 0));
    for (const char* name : {"adpcm-mono.wav", "adpcm-stereo.wav", "pcm8-mono.wav", "pcm16-stereo.wav"}) {
        SCOPED_TRACE(name);
        const Sfx w = sound.loadWave(name, fs, SfxManager::Style_Gui);
        ASSERT_GE(w, 0);
        SfxInstance h = sound.play(w, 1.0f, 0, false);
        EXPECT_TRUE(h.isValid());
    }
}

TEST_F(SoundManagerTest, AddWaveLooksUnderTheSearchPaths) {
    std::filesystem::create_directories(folder.file("sounds"));
    folder.write("sounds/ramp.wav", pcmWave(64));
    ASSERT_TRUE(sound.init(2, 0));
    // Without a search path the wave in the subfolder is not found and the fallback -1 comes back.
    // The same call succeeds once the path is added.
    EXPECT_EQ(sound.addWave("ramp", SfxManager::Style_Table, -1), -1);
    gameFlow.getLoadRepository().addSearchPath("sounds/");
    const Sfx w = sound.addWave("ramp", SfxManager::Style_Table, -1);
    EXPECT_GE(w, 0);
    ASSERT_TRUE(gameFlow.getLoadRepository().load_(nullptr, true));
    EXPECT_TRUE(sound.play(w, 1.0f, 0, false).isValid());
    // The repository belongs to the global game flow, so a path left in it would also change what
    // later tests find.
    gameFlow.getLoadRepository().searchPaths.destroy();
}

TEST_F(SoundManagerTest, HandlesOutliveTheManager) {
    ASSERT_TRUE(sound.init(2, 0));
    SfxInstance kept = sound.play(loadFile("beep.wav"), 1.0f, 0, false);
    ASSERT_TRUE(kept.isValid());
    // TearDown shuts the manager down again, so shutdown has to bear being called twice.
    sound.shutdown();
    EXPECT_FALSE(kept.isPlaying());
    kept.stop();
    kept.setVolume(0.3f);
    // Copying and releasing change the count of handles, which must also work when the manager
    // holds no voice for them any more.
    SfxInstance copy = kept;
    copy.release();
    kept.release();  // nothing left to reach: no crash, no stray write
}

TEST(SoundManagerNoDevice, RunsSilent) {
    // The whole body runs in the other process, because the configuration counts only before the
    // first device opens and other tests here may have opened one.
    QeTest::inFreshProcess([] {
        ShellTest::TempFolder folder;
        ShellTest::ScopedEnv conf("ALSOFT_CONF", folder.write("alsoft.conf", "drivers = no-such-backend\n").c_str());
        // This variable would take precedence over the drivers line of the file, so it is removed
        // for the test.
        ShellTest::ScopedEnv drivers("ALSOFT_DRIVERS", nullptr);
        SfxManager sound;
        // Init reports that there is no output, yet the manager stays usable: waves still load and
        // the calls below do nothing harmful.
        EXPECT_FALSE(sound.init(2, 0));
        EXPECT_TRUE(sound.isSilent());
        folder.write("beep.wav", pcmWave(64));
        Qe::FileSystem_General fs;
        fs.setNMaxOpenedFiles(4);
        fs.m_baseFolder = Qe::String((folder.path() + "/").c_str());
        const Sfx w = sound.loadWave("beep.wav", fs, SfxManager::Style_Gui);
        EXPECT_GE(w, 0) << "waves keep their indices";
        EXPECT_FALSE(sound.play(w, 1.0f, 0, false).isValid());
        sound.pauseAllByType(0);
        sound.process();
        fs.destroy();
    });
}

// The loader thread registers waves while the main thread plays; run in the
// ThreadSanitizer build too.
TEST_F(SoundManagerTest, ThreadsAddWavesWhilePlaying) {
    writePackage("sfx.qep", {member("bumper.xma.wav", pcmWave(64)), member("kick.wav", pcmWave(64))});
    ASSERT_TRUE(sound.init(8, 0));
    // 64 frames last about 3 ms, so the voices come free quickly.
    const Sfx w = loadFile("beep.wav", 64);
    ASSERT_GE(w, 0);
    // -2 means not asked for yet. It has to differ from -1, which addWave gives back when it finds
    // nothing.
    Sfx seen[2] = {-2, -2};
    bool stable = true;
    std::thread loader([&] {
        for (int i = 0; i < 1000; ++i) {
            // Even rounds ask for bumper and odd ones for kick, matching seen[0] and seen[1];
            // after the first round of each, the index must not change.
            const Sfx s = sound.addWave(i % 2 ? "kick" : "bumper", SfxManager::Style_Table, -1);
            if (seen[i % 2] == -2) seen[i % 2] = s;
            stable = stable && s == seen[i % 2];
        }
    });
    int played = 0;
    for (int i = 0; i < 1000; ++i) {
        SfxInstance h = sound.play(w, 1.0f, 0, false);
        played += h.isValid();
        // Stopping the voice and dropping the handle at the end of the round frees it for the
        // next, so a thousand plays get by with eight voices.
        h.stop();
    }
    // The loader alone writes seen and stable, and they are read only after this join, so they
    // need no lock.
    loader.join();
    EXPECT_EQ(played, 1000);
    EXPECT_TRUE(stable);
    EXPECT_GE(seen[0], 0);
    EXPECT_GE(seen[1], 0);
    EXPECT_NE(seen[0], seen[1]);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
