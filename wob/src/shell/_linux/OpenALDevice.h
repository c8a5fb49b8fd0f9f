#pragma once
// The sound manager's view of OpenAL Soft: one device with one context, its
// sources and buffers as plain numbers. The AL headers stay in the .cpp, so
// nothing else in the shell sees them.
//
// Which output OpenAL Soft uses (a sound server, a file, nothing) is its own
// setting: the file named by ALSOFT_CONF, read when the first device opens.
#include "qe/Types.h"

namespace OpenALDevice {

// Opens the default device and makes its context current. False (logged
// once by the caller) when no device opens: the sound manager then stays
// silent. On a machine where no output could answer (no sound server, no
// playback device) and neither ALSOFT_DRIVERS nor ALSOFT_CONF is set, the library's null
// output is opened instead, without the library probing for a card.
bool open();
void close();
bool isOpen();
// Open on the null output because no device could answer.
bool isSilent();

// Device output paused (the application is in the background or another
// program took the audio) or running.
void pauseOutput();
void resumeOutput();

// 0 when the source or buffer cannot be made.
u32 createSource();
void deleteSource(u32 source);
// Interleaved 16-bit PCM (or 8-bit unsigned), mono or stereo.
u32 createBuffer(const void* samples, int bytes, int bitsPerSample, bool stereo, int sampleRate);
void deleteBuffer(u32 buffer);

// Binds the buffer (0 unbinds; the source must be stopped).
void setBuffer(u32 source, u32 buffer);
void setLooping(u32 source, bool loop);
void setGain(u32 source, float gain);
float getGain(u32 source);
bool isLooping(u32 source);
void play(u32 source);
void pause(u32 source);
void stop(u32 source);
// The source is playing (not paused, stopped or initial).
bool isPlaying(u32 source);
bool isPaused(u32 source);

} // namespace OpenALDevice
