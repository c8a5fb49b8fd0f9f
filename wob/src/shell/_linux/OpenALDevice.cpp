/*
 * Holds one OpenAL device and its context in file-level variables and hands out sources and
 * buffers as plain numbers, 0 meaning none. open() must succeed first; before that, and after
 * close(), the other calls do nothing or return a neutral value. Samples travel from
 * createBuffer() through setBuffer() to a source, which play() then starts.
 */
#include "shell/_linux/OpenALDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

namespace OpenALDevice {
namespace {
// Set once the context is current, so a non-null device also means a usable context. The functions
// below test just this pointer.
ALCdevice* gDevice = nullptr;
ALCcontext* gContext = nullptr;
// Both stay null when the device lacks the pause extension; pauseOutput() and resumeOutput() then
// work on the context instead.
LPALCDEVICEPAUSESOFT gPauseDevice = nullptr;
LPALCDEVICERESUMESOFT gResumeDevice = nullptr;
bool gSilent = false;

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Whether any output could answer: a sound server's socket, an ALSA
// playback device or an OSS one. Machines without a sound card (servers,
// containers, CI) are common, and there the library's ALSA backend prints
// a page of errors from the ALSA library before it gives up.
bool anOutputMayAnswer() {
    // Being set is enough here, even to an empty text, whereas XDG_RUNTIME_DIR must not be empty
    // because paths are built from it.
    if (std::getenv("PULSE_SERVER")) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string folder(runtime);
        if (exists(folder + "/pulse/native") || exists(folder + "/pipewire-0")) return true;
    }
    if (exists("/dev/dsp")) return true;
    DIR* snd = ::opendir("/dev/snd");
    if (!snd) return false;
    bool playback = false;
    // ALSA ends playback nodes in p and capture nodes in c: pcmC0D0p counts, pcmC0D0c does not.
    // The prefix test runs first, so the last-character index is never taken from an empty name.
    while (const dirent* entry = ::readdir(snd))
        if (!std::strncmp(entry->d_name, "pcmC", 4) && entry->d_name[std::strlen(entry->d_name) - 1] == 'p') {
            playback = true;
            break;
        }
    ::closedir(snd);
    return playback;
}
} // namespace

bool open() {
    if (gDevice) return true;
    // Without an output to try, the library's null output plays: the sound
    // manager runs as it does with a card (voices, music timing), silently.
    // The library reads ALSOFT_DRIVERS once, when its first device opens; a
    // list the user set, or a configuration file named for this run, stays
    // theirs.
    gSilent = false;
    if (!std::getenv("ALSOFT_DRIVERS") && !std::getenv("ALSOFT_CONF") && !anOutputMayAnswer()) {
        ::setenv("ALSOFT_DRIVERS", "null", 0);
        gSilent = true;
    }
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return false;
    ALCcontext* context = alcCreateContext(device, nullptr);
    // On failure the context goes before its device, and the globals are still untouched, so a
    // later open() can try again.
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    gDevice = device;
    gContext = context;
    if (alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) {
        gPauseDevice = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device, "alcDevicePauseSOFT"));
        gResumeDevice = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device, "alcDeviceResumeSOFT"));
    }
    return true;
}

void close() {
    if (!gDevice) return;
    // The context has to stop being current before it is destroyed, and the device is closed after
    // its context is gone.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(gContext);
    alcCloseDevice(gDevice);
    gDevice = nullptr;
    gContext = nullptr;
    gPauseDevice = nullptr;
    gResumeDevice = nullptr;
}

bool isOpen() { return gDevice != nullptr; }

bool isSilent() { return gDevice != nullptr && gSilent; }

void pauseOutput() {
    if (!gDevice) return;
    if (gPauseDevice)
        gPauseDevice(gDevice);
    else
        alcSuspendContext(gContext);
}

void resumeOutput() {
    if (!gDevice) return;
    if (gResumeDevice)
        gResumeDevice(gDevice);
    else
        alcProcessContext(gContext);
}

u32 createSource() {
    if (!gDevice) return 0;
    // AL keeps an error until it is read. Reading here drops an old one, so the check below judges
    // this call alone.
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    return alGetError() == AL_NO_ERROR ? source : 0;
}

void deleteSource(u32 source) {
    if (!gDevice || !source) return;
    ALuint s = source;
    alSourceStop(s);
    alDeleteSources(1, &s);
}

u32 createBuffer(const void* samples, int bytes, int bitsPerSample, bool stereo, int sampleRate) {
    // bytes is the size of the whole block, not a frame count: one second of 16-bit stereo at
    // 44100 Hz is 44100 x 2 x 2 = 176400.
    if (!gDevice || !samples || bytes <= 0 || sampleRate <= 0) return 0;
    ALenum format;
    // Other sample sizes, such as 24 bits, leave with 0 before a buffer name is generated, so
    // there is nothing to give back.
    if (bitsPerSample == 8)
        format = stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    else if (bitsPerSample == 16)
        format = stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    else
        return 0;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    // AL copies the samples during this call, so the caller may release its memory afterwards.
    alBufferData(buffer, format, samples, bytes, sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        // The name exists although filling it failed; without this delete it would leak.
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

// AL refuses to delete a buffer that is still attached to a source, so unbind it with
// setBuffer(source, 0) or delete the source first.
void deleteBuffer(u32 buffer) {
    if (!gDevice || !buffer) return;
    ALuint b = buffer;
    alDeleteBuffers(1, &b);
}

void setBuffer(u32 source, u32 buffer) {
    if (gDevice && source) alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
}
void setLooping(u32 source, bool loop) {
    if (gDevice && source) alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}
void setGain(u32 source, float gain) {
    if (gDevice && source) alSourcef(source, AL_GAIN, gain);
}
float getGain(u32 source) {
    ALfloat gain = 0.0f;
    if (gDevice && source) alGetSourcef(source, AL_GAIN, &gain);
    return gain;
}
bool isLooping(u32 source) {
    ALint loop = AL_FALSE;
    if (gDevice && source) alGetSourcei(source, AL_LOOPING, &loop);
    return loop == AL_TRUE;
}
void play(u32 source) {
    if (gDevice && source) alSourcePlay(source);
}
void pause(u32 source) {
    if (gDevice && source) alSourcePause(source);
}
void stop(u32 source) {
    if (gDevice && source) alSourceStop(source);
}

namespace {
// Without a device or source the answer is AL_INITIAL, which makes isPlaying() and isPaused() both
// false. A source that reaches the end of its sound without looping becomes AL_STOPPED, so
// isPlaying() turns false without a call to stop().
ALint stateOf(u32 source) {
    ALint state = AL_INITIAL;
    if (gDevice && source) alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}
} // namespace

bool isPlaying(u32 source) { return stateOf(source) == AL_PLAYING; }
bool isPaused(u32 source) { return stateOf(source) == AL_PAUSED; }

} // namespace OpenALDevice
