/*
 * Turns sound names into playing OpenAL sources in two stages. addWave or loadWave puts a wave
 * into a slot of the wave table; once its sample is read, the first play builds the device buffer
 * from it, picks a free voice and answers a SfxInstance that steers this voice by its index. A
 * voice is free when no handle refers to it and it neither plays nor is paused, so a handle kept
 * for long holds its voice back. init must have opened the device before play can answer a voice.
 */
#include "shell/SoundManager.h"

#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "qe/Stream.h"
#include "shell/GameFlow.h"
#include "shell/_linux/OpenALDevice.h"

#include <cstring>

SfxManager sfxManager;

namespace {
Qe::Log log_sound(Qe::log, "sound", Qe::INFO);

// Only the text is lowered, so the tail must be given in lower case: "HIT.WAV" ends with ".wav".
bool endsWith(Qe::PureString text, const char* tail) {
    const s32 n = static_cast<s32>(std::strlen(tail));
    if (text.length() < n) return false;
    for (s32 i = 0; i < n; ++i) {
        char c = text.data()[text.length() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

// Case counts here, unlike in endsWith: "LOOP" does not match "loop". A part longer than the text
// is not found.
bool contains(Qe::PureString text, const char* part) {
    const s32 n = static_cast<s32>(std::strlen(part));
    for (s32 i = 0; i + n <= text.length(); ++i)
        if (std::memcmp(text.data() + i, part, static_cast<size_t>(n)) == 0) return true;
    return false;
}

Qe::String join(Qe::PureString a, Qe::PureString b) {
    Qe::String s(a);
    s += b;
    return s;
}

// eexists answers 0 for a file that is there; with no file system set, no file exists.
bool fileExists(Qe::PureString path) {
    return Qe::fileSystem && Qe::fileSystem->eexists(path) == 0;
}
} // namespace

// --- OpenALVoice -----------------------------------------------------------

bool OpenALVoice::isPlaying() const { return streamPending || (playing && OpenALDevice::isPlaying(source)); }

// Clearing playing here keeps refresh_ from taking the stop for a natural end, so finished stays
// as it was.
void OpenALVoice::stop() {
    OpenALDevice::stop(source);
    playing = false;
    streamPending = false;
}

// --- SfxInstance -----------------------------------------------------------

SfxInstance::SfxInstance(SfxManager* manager, int voice) : m_Manager(manager), m_Voice(voice) {
    m_Manager->addRef_(m_Voice);
}

SfxInstance::SfxInstance(const SfxInstance& other) : m_Manager(other.m_Manager), m_Voice(other.m_Voice) {
    if (m_Manager) m_Manager->addRef_(m_Voice);
}

// The reference moves over without a change of the count; emptying the other handle keeps its
// destructor from dropping it.
SfxInstance::SfxInstance(SfxInstance&& other) noexcept : m_Manager(other.m_Manager), m_Voice(other.m_Voice) {
    other.m_Manager = nullptr;
    other.m_Voice = -1;
}

SfxInstance& SfxInstance::operator=(const SfxInstance& other) {
    if (this == &other) return *this;
    // Taken before the old reference is dropped, so when both handles share a voice its count goes
    // 2, 3, 2 and does not dip.
    if (other.m_Manager) other.m_Manager->addRef_(other.m_Voice);
    release();
    m_Manager = other.m_Manager;
    m_Voice = other.m_Voice;
    return *this;
}

SfxInstance& SfxInstance::operator=(SfxInstance&& other) noexcept {
    if (this == &other) return *this;
    release();
    m_Manager = other.m_Manager;
    m_Voice = other.m_Voice;
    other.m_Manager = nullptr;
    other.m_Voice = -1;
    return *this;
}

// Looked up anew on each use, because init and shutdown rebuild the voice array and a kept pointer
// would dangle.
SfxVoiceRecord* SfxInstance::voice_() const { return m_Manager ? m_Manager->voiceOf_(m_Voice) : nullptr; }

void SfxInstance::release() {
    if (m_Manager) m_Manager->releaseRef_(m_Voice);
    m_Manager = nullptr;
    m_Voice = -1;
}

void SfxInstance::stop() {
    SfxManager::Voice* found = voice_();
    if (!found) return;
    SfxManager::Voice& v = *found;
    v.stoppedByOwner = true;
    v.al.stop();
}

void SfxInstance::pause() {
    SfxManager::Voice* found = voice_();
    if (!found) return;
    SfxManager::Voice& v = *found;
    // A voice that has already ended gets no paused mark; otherwise resume would start it again
    // from the beginning.
    if (!v.al.isPlaying()) return;
    OpenALDevice::pause(v.al.source);
    v.paused = true;
}

void SfxInstance::resume() {
    SfxManager::Voice* found = voice_();
    if (!found) return;
    SfxManager::Voice& v = *found;
    if (!v.paused) return;
    // Cleared even for a voice its owner stopped: isFree_ refuses paused voices, so a mark left
    // standing would keep this one from being reused.
    v.paused = false;
    if (v.stoppedByOwner) return;
    OpenALDevice::play(v.al.source);
    // Needed for music begun while muted, which play leaves paused with playing still false.
    v.al.playing = true;
}

void SfxInstance::setVolume(float volume) {
    SfxManager::Voice* found = voice_();
    if (!found) return;
    SfxManager::Voice& v = *found;
    // Kept in the voice so that a later change of the type's volume can work out the gain again.
    v.volume = volume;
    OpenALDevice::setGain(v.al.source, m_Manager->gainOf_(v));
}

bool SfxInstance::isPlaying() const {
    const SfxManager::Voice* v = voice_();
    return v && v->al.isPlaying();
}

bool SfxInstance::isStoppedByOwner() const {
    const SfxManager::Voice* v = voice_();
    return v && v->stoppedByOwner;
}

// Still names the last wave after the voice has ended, until a new play or the freeing of that
// wave changes it.
Sfx SfxInstance::soundId() const {
    const SfxManager::Voice* v = voice_();
    return v ? v->al.soundId : -1;
}

void SfxInstance::markFinished() {
    if (SfxManager::Voice* v = voice_()) v->al.finished = true;
}

u32 SfxInstance::source() const {
    const SfxManager::Voice* v = voice_();
    return v ? v->al.source : 0;
}

// --- SfxManager ------------------------------------------------------------

bool SfxManager::WaveLoadable::loadableLoad(const Qe::PureString& path, Qe::InputStream& stream,
                                            Qe::LoadEvents* events) {
    // A malformed sample must not stop the loading run (which treats a
    // failed load as fatal): it is noted, and the wave never plays.
    if (!LoadableSimpleWav::loadableLoad(path, stream, events)) {
        log_sound.write(Qe::WARNING, "%n: not a playable wave, the sound stays silent", path);
        failed.store(true, std::memory_order_release);
    }
    // Stored last, with release: a thread that reads ready with acquire then also sees the
    // complete sample and the failed mark.
    ready.store(true, std::memory_order_release);
    return true;
}

SfxManager::~SfxManager() { shutdown(); }

// May be called again, since shutdown first drops the old voices and waves. Counts are clamped, so
// init(0, -1) makes one ordinary voice and no pool.
bool SfxManager::init(int voices, int poolVoices) {
    shutdown();
    if (voices < 1) voices = 1;
    if (poolVoices < 0) poolVoices = 0;
    m_OrdinaryVoices = voices;
    m_Voices.resize(voices + poolVoices);
    if (!OpenALDevice::open()) {
        // The voice records exist by now but keep source 0; play turns back on m_Open before it
        // looks at them.
        log_sound.write(Qe::WARNING, "no audio device could be opened: sounds are off");
        m_Open = false;
        return false;
    }
    m_Open = true;
    if (OpenALDevice::isSilent()) log_sound.write(Qe::WARNING, "no audio device answers: sounds are off");
    for (Voice& v : m_Voices) v.al.source = OpenALDevice::createSource();
    return true;
}

// Volumes, the mute and the observers are kept, so a later init goes on with them. Handles still
// held find no voice afterwards and do nothing.
void SfxManager::shutdown() {
    for (Voice& v : m_Voices) {
        // Sources go before the buffers, because OpenAL does not delete a buffer that is still
        // attached to a source.
        OpenALDevice::deleteSource(v.al.source);
        v.al.source = 0;
    }
    m_Voices.destroy();
    {
        Qe::MutexLock lock(m_WaveLock);
        for (int i = 0; i < m_Waves.count; ++i) {
            if (!m_Waves[i]) continue;
            OpenALDevice::deleteBuffer(m_Waves[i]->buffer);
            delete m_Waves[i]->loadable;
            delete m_Waves[i];
        }
        m_Waves.destroy();
        for (WaveLoadable* l : m_Retired) delete l;
        m_Retired.destroy();
    }
    if (m_Open) OpenALDevice::close();
    m_Open = false;
    m_OutputPaused = false;
}

// The caller holds the wave lock, as the table may be changed by another thread. Freed slots are
// null and skipped.
Sfx SfxManager::findPath_(Qe::PureString path) const {
    for (int i = 0; i < m_Waves.count; ++i)
        if (m_Waves[i] && m_Waves[i]->path == path) return i;
    return -1;
}

// Takes ownership of loaded whatever the outcome. Null means the sample is still to be read, so a
// fresh loadable is queued on the repository.
Sfx SfxManager::register_(const Qe::String& path, int style, WaveLoadable* loaded) {
    Qe::MutexLock lock(m_WaveLock);
    Sfx found = findPath_(path);
    if (found >= 0) {
        // A known path keeps its first style and gains a reference: registered twice, it needs two
        // destroyWave calls to go.
        ++m_Waves[found]->refs;
        delete loaded;
        return found;
    }
    Wave* wave = new Wave;
    wave->path = path;
    wave->style = style;
    wave->refs = 1;
    wave->loop = contains(path, "LOOP");
    wave->loadable = loaded ? loaded : new WaveLoadable;
    Sfx index = -1;
    // The lowest free slot is reused and freeSlot_ leaves a null behind, so other waves keep their
    // index: in [A, null, C] a new wave becomes 1 and C stays 2.
    for (int i = 0; i < m_Waves.count && index < 0; ++i)
        if (!m_Waves[i]) index = i;
    if (index < 0)
        index = m_Waves.addI(wave);
    else
        m_Waves[index] = wave;
    if (!loaded) {
        // The repository mutex is taken inside the wave lock. Code that needs both must keep this
        // order, or two threads can block each other; addWave has let go of the repository mutex
        // before it calls register_.
        Qe::LoadRepository& repository = gameFlow.getLoadRepository();
        Qe::MutexLock repositoryLock(repository.mutex);
        repository.add(path, *wave->loadable);
    }
    return index;
}

Sfx SfxManager::addWave(Qe::ConstString name, int style, int fallback) {
    Qe::PureString base = name;
    // The order of the two tests matters: "hit.xma.wav" loses both endings and becomes "hit",
    // while "hit.wav.xma" loses only the last and is looked up as "hit.wav.wav".
    if (endsWith(base, ".wav")) base = Qe::PureString(base.data(), base.length() - 4);
    if (endsWith(base, ".xma")) base = Qe::PureString(base.data(), base.length() - 4);
    if (base.length() <= 0) return fallback;
    const Qe::String candidates[2] = {join(base, ".wav"), join(base, ".xma.wav")};

    // The first match wins, as each later check runs only while found is empty; within one place
    // ".wav" beats ".xma.wav".
    Qe::String found;
    for (const Qe::String& c : candidates)
        if (found.length() == 0 && fileExists(c)) found = c;
    if (found.length() == 0) {
        Qe::DynamicArray<Qe::String> paths;
        {
            // The paths are copied under the mutex so that the file checks below run without
            // holding up the loader.
            Qe::LoadRepository& repository = gameFlow.getLoadRepository();
            Qe::MutexLock lock(repository.mutex);
            paths = repository.searchPaths;
        }
        for (const Qe::String& p : paths)
            for (const Qe::String& c : candidates)
                // Registered by its name: the repository puts the search path in front.
                if (found.length() == 0 && fileExists(join(p, c))) found = c;
    }
    if (found.length() == 0) {
        // Here the package prefix becomes part of the registered path. A style other than
        // Style_Table looks in the GUI package.
        const char* package = style == Style_Table ? "sfx.qep|" : "gui_sfx.qep|";
        for (const Qe::String& c : candidates)
            if (found.length() == 0 && fileExists(join(package, c))) found = join(package, c);
    }
    if (found.length() == 0) return fallback;
    return register_(found, style, nullptr);
}

// Reads on the calling thread, so the wave is ready when its index is returned. For a path already
// registered the fresh sample is dropped and the existing wave gains a reference.
Sfx SfxManager::loadWave(Qe::ConstString name, Qe::FileSystem& fs, int style) {
    Qe::InputStream* stream = fs.eopen(name);
    if (!stream) return -1;
    WaveLoadable* loadable = new WaveLoadable;
    loadable->loadableLoad(name, *stream, nullptr);
    fs.close(*stream);
    // loadableLoad answers true even for a malformed sample, so the failed mark has to be asked.
    if (loadable->failed.load(std::memory_order_acquire)) {
        delete loadable;
        return -1;
    }
    return register_(Qe::String(name), style, loadable);
}

void SfxManager::freeSlot_(Sfx wave) {
    // Called with the wave lock held.
    Wave* w = m_Waves[wave];
    // Every voice on the wave must let go of the buffer before it is deleted. Resetting soundId
    // also keeps a voice from being taken for one that plays the next wave in this slot.
    for (Voice& v : m_Voices) {
        if (v.al.soundId != wave) continue;
        v.al.stop();
        OpenALDevice::setBuffer(v.al.source, 0);
        v.al.soundId = -1;
        v.paused = false;
    }
    OpenALDevice::deleteBuffer(w->buffer);
    // A load still queued on the repository keeps its loadable alive.
    if (w->loadable->ready.load(std::memory_order_acquire))
        delete w->loadable;
    else
        m_Retired.add(w->loadable);
    delete w;
    m_Waves[wave] = nullptr;
}

void SfxManager::destroyWave(Sfx wave) {
    Qe::MutexLock lock(m_WaveLock);
    if (wave < 0 || wave >= m_Waves.count || !m_Waves[wave]) return;
    if (--m_Waves[wave]->refs <= 0) freeSlot_(wave);
}

// Registrations are not counted here: a wave goes even if several callers hold its index, and that
// index may name another wave once the slot is reused.
void SfxManager::cleanupNonGui() {
    Qe::MutexLock lock(m_WaveLock);
    for (int i = 0; i < m_Waves.count; ++i)
        if (m_Waves[i] && m_Waves[i]->style != Style_Gui) freeSlot_(i);
}

bool SfxManager::isWaveReady(Sfx wave) {
    Qe::MutexLock lock(m_WaveLock);
    if (wave < 0 || wave >= m_Waves.count || !m_Waves[wave]) return false;
    const WaveLoadable* l = m_Waves[wave]->loadable;
    return l->ready.load(std::memory_order_acquire) && !l->failed.load(std::memory_order_acquire);
}

bool SfxManager::loops_(const Wave& wave) const {
    // Called with the wave lock held. The sampler loop is known once the
    // sample is read; the name is known at once.
    if (wave.loop) return true;
    // The sample's fields may be read only after ready is seen, since the loader thread writes
    // them before it.
    const WaveLoadable* l = wave.loadable;
    return l->ready.load(std::memory_order_acquire) && !l->failed.load(std::memory_order_acquire) &&
           l->wav.loopStart >= 0 && l->wav.loopEnd >= 0;
}

bool SfxManager::waveLoops(Sfx wave) {
    Qe::MutexLock lock(m_WaveLock);
    if (wave < 0 || wave >= m_Waves.count || !m_Waves[wave]) return false;
    return loops_(*m_Waves[wave]);
}

float SfxManager::waveSeconds(Sfx wave) {
    Qe::MutexLock lock(m_WaveLock);
    if (wave < 0 || wave >= m_Waves.count || !m_Waves[wave]) return 0.0f;
    const WaveLoadable* l = m_Waves[wave]->loadable;
    if (!l->ready.load(std::memory_order_acquire) || l->failed.load(std::memory_order_acquire) ||
        l->wav.sampleRate == 0)
        return 0.0f;
    // sampleCount counts per channel, so stereo needs no halving: 66150 samples at 44100 per
    // second are 1.5 seconds.
    return float(l->wav.sampleCount) / float(l->wav.sampleRate);
}

bool SfxManager::isWavePlaying(Sfx wave) {
    if (wave < 0) return false;
    for (Voice& v : m_Voices) {
        // Brings the marks up to date first, so a voice that ended since the last process does not
        // count.
        refresh_(v);
        if (v.al.soundId == wave && v.al.isPlaying() && !v.paused) return true;
    }
    return false;
}

Qe::String SfxManager::wavePath(Sfx wave) {
    Qe::MutexLock lock(m_WaveLock);
    if (wave < 0 || wave >= m_Waves.count || !m_Waves[wave]) return Qe::String();
    return m_Waves[wave]->path;
}

int SfxManager::waveCount() {
    Qe::MutexLock lock(m_WaveLock);
    int n = 0;
    for (Wave* w : m_Waves) n += w != nullptr;
    return n;
}

u32 SfxManager::bufferOf_(Sfx wave) {
    // Called with the wave lock held.
    Wave* w = m_Waves[wave];
    // Made once and then shared by every voice that plays the wave, until the slot is freed.
    if (w->buffer) return w->buffer;
    WaveLoadable* l = w->loadable;
    if (!l->ready.load(std::memory_order_acquire) || l->failed.load(std::memory_order_acquire)) return 0;
    const Qe::SimpleWav& wav = l->wav;
    // Four-bit samples are MS ADPCM and are unpacked to 16-bit PCM first; other depths go to the
    // device as they were read.
    if (wav.bitsPerSample == 4) {
        Qe::MsAdpcmDecoder decoder;
        decoder.initialize(wav);
        const int channels = wav.stereo ? 2 : 1;
        Qe::DynamicArray<short> pcm;
        pcm.resize(wav.sampleCount * channels);
        const int frames = decoder.decode(pcm.data(), 0, wav.sampleCount);
        // The size is in bytes and follows the frames really decoded: 1000 stereo frames give 1000
        // x 2 x 2 = 4000.
        w->buffer = OpenALDevice::createBuffer(pcm.data(), frames * channels * 2, 16, wav.stereo,
                                               static_cast<int>(wav.sampleRate));
    } else {
        w->buffer = OpenALDevice::createBuffer(wav.data, wav.dataSize, wav.bitsPerSample, wav.stereo,
                                               static_cast<int>(wav.sampleRate));
    }
    if (!w->buffer) {
        log_sound.write(Qe::WARNING, "%n: the audio device refused the sample", w->path);
        // Marked as failed so that later plays give up above instead of trying, and warning,
        // again; isWaveReady then answers false.
        l->failed.store(true, std::memory_order_release);
    }
    return w->buffer;
}

// At the default type volume a sound played at 1.0 gets 0.5 x 1.0 x 0.5 = 0.25; music with a
// master factor of 0.5 gets 0.125. An unknown type counts as Type_Sfx.
float SfxManager::gainOf_(const Voice& voice) const {
    const int type = voice.type >= 0 && voice.type < TypeCount ? voice.type : Type_Sfx;
    float gain = m_Volume[type] * voice.volume * 0.5f;
    if (type == Type_Music) gain *= m_MusicMaster;
    return gain;
}

// Tells a natural end from a pause: a paused source does not play either, so both our own mark and
// the device's state are asked before the voice is called finished.
void SfxManager::refresh_(Voice& voice) {
    if (voice.al.playing && !voice.paused && !OpenALDevice::isPlaying(voice.al.source) &&
        !OpenALDevice::isPaused(voice.al.source)) {
        voice.al.playing = false;
        voice.al.finished = true;
    }
}

// The paused test also covers music waiting for the unmute, which has playing false and would
// otherwise look free.
bool SfxManager::isFree_(Voice& voice) {
    refresh_(voice);
    return voice.refs == 0 && !voice.al.isPlaying() && !voice.paused;
}

// Handles may outlive the voices, so an index out of range is ignored and the count does not go
// below zero.
void SfxManager::releaseRef_(int voice) {
    if (voice >= 0 && voice < m_Voices.count && m_Voices[voice].refs > 0) --m_Voices[voice].refs;
}

SfxInstance SfxManager::play(Sfx wave, float volume, int type, bool pool) {
    if (wave < 0 || !m_Open) return SfxInstance();
    u32 buffer = 0;
    bool loop = false;
    {
        // The loader thread may be adding waves, so buffer and loop are fetched under the lock. It
        // is let go before the observers are called, and wavePath takes it for itself.
        Qe::MutexLock lock(m_WaveLock);
        if (wave >= m_Waves.count || !m_Waves[wave]) return SfxInstance();
        buffer = bufferOf_(wave);
        loop = loops_(*m_Waves[wave]);
    }
    if (!buffer) return SfxInstance();
    // Before a voice is looked for: which voices are free depends on how
    // far the device has played, not on the game.
    if (m_PlayObserver) m_PlayObserver(m_PlayObserverContext, wave, wavePath(wave));
    // Ordinary voices come first in the array, the pool behind them: with 28 and 4 they are 0 to
    // 27 and 28 to 31. Neither group borrows from the other, so a full one gives an empty handle.
    const int first = pool ? m_OrdinaryVoices : 0;
    const int end = pool ? m_Voices.count : m_OrdinaryVoices;
    int chosen = -1;
    for (int i = first; i < end && chosen < 0; ++i)
        if (isFree_(m_Voices[i])) chosen = i;
    if (chosen < 0) return SfxInstance();

    Voice& v = m_Voices[chosen];
    // OpenAL accepts a new buffer only on a source that is not playing or paused, so the stop
    // comes before setBuffer.
    v.al.stop();
    v.type = type >= 0 && type < TypeCount ? type : Type_Sfx;
    v.volume = volume;
    v.stoppedByOwner = false;
    v.paused = false;
    v.al.finished = false;
    v.al.soundId = wave;
    OpenALDevice::setBuffer(v.al.source, buffer);
    OpenALDevice::setLooping(v.al.source, loop);
    OpenALDevice::setGain(v.al.source, gainOf_(v));
    if (v.type == Type_Music && m_MusicMuted) {
        // Muted music waits, paused, for the unmute.
        v.paused = true;
    } else {
        OpenALDevice::play(v.al.source);
        v.al.playing = true;
    }
    if (m_StartObserver) m_StartObserver(m_StartObserverContext, wave, wavePath(wave), v.type);
    // The handle takes the voice's first reference. A caller that drops it at once does not stop
    // the sound; the voice is merely free again after its end.
    return SfxInstance(this, chosen);
}

SfxInstance SfxManager::play(Sfx wave, const float volumes[8], int type, bool pool) {
    // Null volumes count as full volume.
    return play(wave, volumes ? volumes[0] : 1.0f, type, pool);
}

SfxInstance SfxManager::play(Sfx wave, float volume, const Qe::Point3_float& position, int type, bool pool) {
    (void)position;
    return play(wave, volume, type, pool);
}

SfxInstance SfxManager::playMusic(Sfx wave) { return play(wave, 1.0f, Type_Music, false); }

void SfxManager::setVolume(int type, float volume) {
    if (type < 0 || type >= TypeCount) return;
    m_Volume[type] = volume;
    // Paused voices are included, so they come back at the new volume; voices that hold no wave
    // are passed over.
    for (Voice& v : m_Voices)
        if (v.type == type && v.al.soundId >= 0) OpenALDevice::setGain(v.al.source, gainOf_(v));
}

float SfxManager::getVolume(int type) const { return type >= 0 && type < TypeCount ? m_Volume[type] : 0.0f; }

void SfxManager::setMusicMasterFactor(float factor) {
    m_MusicMaster = factor;
    // Setting the volume to its own value re-applies the gain of the music voices, now with the
    // new factor.
    setVolume(Type_Music, m_Volume[Type_Music]);
}

void SfxManager::pauseAllByType(int type) {
    for (Voice& v : m_Voices) {
        // Voices that have ended are left unmarked, or resumeAllByType would play them again.
        if (v.type != type || !v.al.isPlaying()) continue;
        OpenALDevice::pause(v.al.source);
        v.paused = true;
    }
}

// Pauses are not told apart: a voice paused through its own handle resumes here as well.
void SfxManager::resumeAllByType(int type) {
    for (Voice& v : m_Voices) {
        if (v.type != type || !v.paused) continue;
        v.paused = false;
        if (v.stoppedByOwner) continue;
        OpenALDevice::play(v.al.source);
        v.al.playing = true;
    }
}

void SfxManager::killAllByType(int type) {
    for (Voice& v : m_Voices) {
        if (v.type != type) continue;
        v.al.stop();
        // Without this a killed voice that had been paused would not become free, and a later
        // resume would start it again. Handles stay valid and isStoppedByOwner does not change.
        v.paused = false;
    }
}

void SfxManager::setFrameFlags(bool paused) {
    // Acts only on a change. start and stop record the state themselves, so a call that reaches
    // them from elsewhere is taken into account here.
    if (paused != m_OutputPaused) paused ? stop() : start();
}

void SfxManager::process() {
    for (Voice& v : m_Voices) refresh_(v);
}

void SfxManager::start() {
    OpenALDevice::resumeOutput();
    m_OutputPaused = false;
}

void SfxManager::stop() {
    // Pauses the output as a whole; the voices' own paused marks stay untouched, so start brings
    // back just what was playing.
    OpenALDevice::pauseOutput();
    m_OutputPaused = true;
}

// --- cBackgroundMusicHandler -------------------------------------------------

cBackgroundMusicHandler& cBackgroundMusicHandler::Get() {
    static cBackgroundMusicHandler handler;
    return handler;
}

void cBackgroundMusicHandler::MuteMusic() {
    // The flag holds back music played from now on, while pauseAllByType silences what is playing
    // already; the mute needs both.
    sfxManager.setMusicMuted(true);
    sfxManager.pauseAllByType(SfxManager::Type_Music);
}

void cBackgroundMusicHandler::UnmuteMusic() {
    sfxManager.setMusicMuted(false);
    sfxManager.resumeAllByType(SfxManager::Type_Music);
}

bool cBackgroundMusicHandler::IsMuted() const { return sfxManager.isMusicMuted(); }
