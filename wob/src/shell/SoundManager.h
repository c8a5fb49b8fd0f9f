#pragma once
// The sound manager (global sfxManager): every GUI sound, table sample and
// physical sound of the game goes through it. Waves are registered by name
// into a wave table and read on the loader thread through the game flow's
// load repository; voices are OpenAL sources, ordinary ones and a small
// reserved pool, handed out as counted handles (SfxInstance).
//
// Threads: addWave runs on the loader thread while the main thread plays,
// so the wave table is under a mutex; everything else is main-thread only.
// Without an audio device (a headless machine) the manager runs silent:
// waves still get their indices, every play answers an empty handle.
#include "qe/AudioSession.h"
#include "qe/Loadable.h"
#include "qe/SimpleWav.h"
#include "qe/String.h"
#include "qe/Thread.h"
#include "qe/Vector.h"

#include <atomic>

namespace Qe {
class FileSystem;
}

// A wave index; -1 is none.
using Sfx = s32;

class SfxManager;
struct SfxVoiceRecord;

// One OpenAL source and what the manager knows of it.
class OpenALVoice {
public:
    // A queued stream is pending or the source plays.
    bool isPlaying() const;
    // Stops the source; the voice is no longer playing.
    void stop();

    u32 source = 0;
    bool playing = false;
    bool streamPending = false;
    Sfx soundId = -1;
    // Set when the source came to its end by itself.
    bool finished = false;
};

// A counted voice handle: copies add a reference, the last one dropped lets
// the voice be reused once it no longer plays. Empty when play found no
// voice.
class SfxInstance {
public:
    SfxInstance() = default;
    SfxInstance(const SfxInstance& other);
    SfxInstance(SfxInstance&& other) noexcept;
    SfxInstance& operator=(const SfxInstance& other);
    SfxInstance& operator=(SfxInstance&& other) noexcept;
    ~SfxInstance() { release(); }

    bool isValid() const { return m_Manager != nullptr; }
    explicit operator bool() const { return isValid(); }
    // Drops this handle's reference; the handle is empty afterwards.
    void release();

    // Stopped by its owner: a later resumeAllByType leaves it stopped.
    void stop();
    void pause();
    void resume();
    // The volume argument of play, re-applied through the type's gain.
    void setVolume(float volume);
    bool isPlaying() const;
    // Its owner stopped it (stop); false for an empty handle.
    bool isStoppedByOwner() const;
    // The wave the voice plays (-1 for an empty handle).
    Sfx soundId() const;
    // Marks the voice finished, as when it came to its end by itself.
    void markFinished();
    int voiceIndex() const { return m_Voice; }
    // The OpenAL source (0 for an empty handle).
    u32 source() const;

private:
    friend class SfxManager;
    SfxInstance(SfxManager* manager, int voice);
    // Null for an empty handle, or one kept past the manager's shutdown.
    SfxVoiceRecord* voice_() const;

    SfxManager* m_Manager = nullptr;
    int m_Voice = -1;
};

// A voice of the manager: its handles, type, volume, marks and source.
struct SfxVoiceRecord {
    int refs = 0;
    int type = 0;
    float volume = 1.0f;
    bool paused = false;
    bool stoppedByOwner = false;
    OpenALVoice al;
};

class SfxManager : public Qe::AudioOutputUnit {
public:
    enum SourceVoiceType : int { Type_Sfx = 0, Type_Physical = 1, Type_Music = 2, TypeCount = 3 };
    enum SfxStyle : int { Style_Gui = 0, Style_Table = 1 };

    static constexpr int DefaultVoices = 28;
    static constexpr int DefaultPoolVoices = 4;
    static constexpr float DefaultVolume = 0.5f;

    SfxManager() = default;
    ~SfxManager() override;
    SfxManager(const SfxManager&) = delete;
    SfxManager& operator=(const SfxManager&) = delete;

    // Opens the audio device and makes the voices. False when no device
    // opens: the manager then runs silent (one log line).
    bool init(int voices = DefaultVoices, int poolVoices = DefaultPoolVoices);
    // Stops every voice, frees every wave and closes the device.
    void shutdown();
    bool isSilent() const { return !m_Open; }

    // Registers a wave by name (a trailing ".wav", then ".xma", dropped):
    // name + ".wav" or name + ".xma.wav", as given, under each search path of
    // the game flow's load repository, then inside "sfx.qep|" (table sounds)
    // or "gui_sfx.qep|" (GUI sounds). A path registered already answers its
    // index; a new one is queued on the load repository. `fallback` when no
    // file exists.
    Sfx addWave(Qe::ConstString name, int style, int fallback);
    // Reads the file at once through fs; -1 when it is missing or malformed.
    Sfx loadWave(Qe::ConstString name, Qe::FileSystem& fs, int style);
    // Drops one registration; the slot is freed (voices on it stopped) when
    // none is left.
    void destroyWave(Sfx wave);
    // Frees every wave that is not a GUI sound.
    void cleanupNonGui();
    // The wave was read and can be played.
    bool isWaveReady(Sfx wave);
    int waveCount();

    // The wave plays in a loop: its name holds "LOOP" (known at once), or
    // its file carries a sampler loop (known once it is read: the table's
    // and the menus' music are both named "music").
    bool waveLoops(Sfx wave);
    // The wave's length in seconds once it is read; 0 before, for a wave
    // that failed to read and for none.
    float waveSeconds(Sfx wave);

    // A free voice (ordinary or from the pool) playing the wave, looping
    // as waveLoops says. Gain = type volume x volume x 0.5, music
    // also x the music master factor. Empty for wave -1, a free slot, a wave
    // not read (or unreadable), no free voice, or a silent manager.
    SfxInstance play(Sfx wave, float volume, int type, bool pool);
    // Per-channel volumes and positions are not used by this mixer: the
    // first volume (or the volume) plays as above.
    SfxInstance play(Sfx wave, const float volumes[8], int type, bool pool);
    SfxInstance play(Sfx wave, float volume, const Qe::Point3_float& position, int type, bool pool);
    SfxInstance playMusic(Sfx wave);

    // Stores the type's volume and re-applies the gain of its voices.
    void setVolume(int type, float volume);
    float getVolume(int type) const;
    void setMusicMasterFactor(float factor);
    float musicMasterFactor() const { return m_MusicMaster; }
    // Muted music starts paused; unmuting resumes it (cBackgroundMusicHandler).
    void setMusicMuted(bool muted) { m_MusicMuted = muted; }
    bool isMusicMuted() const { return m_MusicMuted; }

    void pauseAllByType(int type);
    // Resumes paused voices of the type; a voice its owner stopped only loses
    // its paused mark.
    void resumeAllByType(int type);
    void killAllByType(int type);

    // Before the frame is rendered: the frame's pause state (paused while the
    // application is in the background).
    void setFrameFlags(bool paused);
    // Once per frame after rendering: notes voices that came to their end.
    void process();

    // The audio output, for AudioNotifyHandler.
    void start() override;
    void stop() override;
    bool isOutputPaused() const { return m_OutputPaused; }

    int voiceCount() const { return m_Voices.count; }
    // Some voice plays the wave (a paused one does not).
    bool isWavePlaying(Sfx wave);
    // The path the wave was registered under; empty for none.
    Qe::String wavePath(Sfx wave);

    // Told of every play of a wave that can be played, with the wave and
    // its path, before a voice is looked for: what the game asked for,
    // whether or not a voice was free (which depends on how far the device
    // has played). A headless run logs the sounds of a game with it; null
    // for none.
    using PlayObserver = void (*)(void* context, Sfx wave, Qe::PureString path);
    void setPlayObserver(PlayObserver observer, void* context) {
        m_PlayObserver = observer;
        m_PlayObserverContext = context;
    }
    // Told of every voice a play set going (muted music too, which waits
    // paused): the wave, its path and the voice type, after the source was
    // started. Tests see with it which voices a key press started; null for
    // none.
    using StartObserver = void (*)(void* context, Sfx wave, Qe::PureString path, int type);
    void setStartObserver(StartObserver observer, void* context) {
        m_StartObserver = observer;
        m_StartObserverContext = context;
    }

private:
    friend class SfxInstance;

    struct WaveLoadable : Qe::LoadableSimpleWav {
        bool loadableLoad(const Qe::PureString& path, Qe::InputStream& stream, Qe::LoadEvents* events) override;
        // Set (release) by the loader thread once the sample is complete.
        std::atomic<bool> ready{false};
        std::atomic<bool> failed{false};
    };
    struct Wave {
        Qe::String path;
        int style = Style_Gui;
        int refs = 0;
        bool loop = false;
        u32 buffer = 0;
        WaveLoadable* loadable = nullptr;
    };
    using Voice = SfxVoiceRecord;

    Sfx register_(const Qe::String& path, int style, WaveLoadable* loaded);
    Sfx findPath_(Qe::PureString path) const;
    bool loops_(const Wave& wave) const;
    // The wave's buffer, made from the read sample on first use; 0 when it
    // cannot be played (yet).
    u32 bufferOf_(Sfx wave);
    void freeSlot_(Sfx wave);
    float gainOf_(const Voice& voice) const;
    void refresh_(Voice& voice);
    bool isFree_(Voice& voice);
    void addRef_(int voice) {
        if (Voice* v = voiceOf_(voice)) ++v->refs;
    }
    // Null for an index that is not a voice (a handle kept past shutdown).
    Voice* voiceOf_(int voice) { return voice >= 0 && voice < m_Voices.count ? &m_Voices[voice] : nullptr; }
    void releaseRef_(int voice);

    Qe::Mutex m_WaveLock;
    Qe::DynamicArray<Wave*> m_Waves;           // null: a free slot
    Qe::DynamicArray<WaveLoadable*> m_Retired; // queued loads of freed slots
    Qe::DynamicArray<Voice> m_Voices;
    int m_OrdinaryVoices = 0;
    float m_Volume[TypeCount] = {DefaultVolume, DefaultVolume, DefaultVolume};
    float m_MusicMaster = 1.0f;
    bool m_MusicMuted = false;
    bool m_Open = false;
    bool m_OutputPaused = false;
    PlayObserver m_PlayObserver = nullptr;
    void* m_PlayObserverContext = nullptr;
    StartObserver m_StartObserver = nullptr;
    void* m_StartObserverContext = nullptr;
};

extern SfxManager sfxManager;

// The background music's mute switch, created on first use.
class cBackgroundMusicHandler {
public:
    static cBackgroundMusicHandler& Get();
    void MuteMusic();
    // Clears the mute and resumes paused music voices.
    void UnmuteMusic();
    bool IsMuted() const;
};
