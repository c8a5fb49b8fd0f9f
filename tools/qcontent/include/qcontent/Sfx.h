#pragma once
// Synthesized sounds: no recorded sound exists, so every sound of the game
// is a recipe (`*.sfx.cfg`), mixed in floating point and written as a 16-bit
// PCM WAV the engine's reader loads. A recipe:
//
//   rate = 22050            frames per second (default 22050)
//   channels = 1            1 or 2
//   length = 0.5            seconds (with a sequencer: its steps by default)
//   seed = 7                the noise generator's seed
//   gain = 0.8              a fixed gain; without it the peak is -1 dBFS
//   loop = 1                a sampler-chunk loop over the whole wave
//   filter = { type = lowpass  cutoff = 500 }          on the mix
//   voice = { osc = sine  freq = 440  sweep = 880  gain = 1  start = 0
//             length = 0.3  pan = 0  attack = 0.01  decay = 0.1
//             sustain = 0.5  release = 0.2  filter = { ... } }
//   sequencer = { tempo = 120  steps = 4 }             steps per beat
//   track = { notes = [C4 - E4 G#4]  voice = { osc = square ... } }
//
// `voice` and `track` may repeat. Every error names the file and line. The
// noise generator is seeded by the recipe: a recipe always gives the same
// bytes.
#include "qcontent/Diagnostics.h"
#include "qe/Types.h"

#include <string>
#include <vector>

namespace QContent {

using Bytes = std::vector<u8>;

enum class Oscillator { Sine, Square, Saw, Triangle, Noise };

// Attack from 0 to 1, decay to the sustain level, hold, release to 0 over
// the last `release` seconds of the voice. Times in seconds.
struct Envelope {
    double attack = 0;
    double decay = 0;
    double sustain = 1;
    double release = 0;

    double length() const { return attack + decay + release; }
    // The level `t` seconds into a voice lasting `duration` seconds.
    double at(double t, double duration) const;
};

// One-pole filter.
struct SfxFilter {
    enum Kind { None, LowPass, HighPass } kind = None;
    double cutoff = 0;  // Hz
};

struct SfxVoice {
    Oscillator oscillator = Oscillator::Sine;
    double frequency = 440;  // Hz at the start
    double sweep = 0;        // Hz at the end (exponential); 0: no sweep
    double gain = 1;
    double start = 0;        // seconds
    double length = 0;       // seconds; 0: to the end of the sound
    double pan = 0;          // -1 left .. 1 right (stereo only)
    Envelope envelope;
    SfxFilter filter;
    int line = 0;            // where the recipe gives it
};

// Music: rows of notes ("C4", "G#3", "Bb5", "-" for a rest) played one per
// step by each track's instrument voice.
struct StepSequencer {
    struct Track {
        std::vector<std::string> notes;
        SfxVoice instrument;
        int line = 0;
    };
    double tempo = 120;     // beats per minute
    int stepsPerBeat = 4;
    std::vector<Track> tracks;

    double stepSeconds() const { return 60.0 / tempo / stepsPerBeat; }
    size_t steps() const;   // the longest track's
};

// The frequency of a note name (A4 = 440 Hz, equal temperament), or 0 when
// the name is not a letter A-G, an optional '#' or 'b' and an octave 0-9.
double noteFrequency(std::string const& name);

struct SfxRecipe {
    int rate = 22050;
    int channels = 1;
    double length = 0;          // seconds; 0 with a sequencer: its length
    u32 seed = 1;
    bool fixedGain = false;
    double gain = 1;
    bool loop = false;
    SfxFilter filter;
    std::vector<SfxVoice> voices;
    bool hasSequencer = false;
    StepSequencer sequencer;

    // Reads and checks the recipe: a frequency at or above half the rate, a
    // length of 0 or below, an envelope longer than its voice, an unknown
    // oscillator or note name, an unknown key are errors at their line.
    bool parse(std::string const& path, std::string const& text, Diagnostics& diagnostics);
    // The sound's length in seconds (the sequence's when no length is given).
    double seconds() const;
};

struct Sound {
    int rate = 0;
    int channels = 1;
    bool loop = false;
    std::vector<s16> samples;  // interleaved
    size_t frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Mixes the voices and tracks in floating point, applies the filter, and
// scales the peak to -1 dBFS (or by the fixed gain). A looped sound runs on
// past its end and that tail is faded into its start, so the wave wraps
// without a click. False with the reason when a fixed gain clips.
bool synthesize(SfxRecipe const& recipe, Sound& out, std::string& why);

class WavWriter {
public:
    // A RIFF WAVE file of 16-bit PCM; with `loop` a sampler chunk whose one
    // loop spans frame 0 to the last frame.
    static Bytes write(Sound const& sound);
};

// The sfx stage: recipe text to WAV bytes, read back by the engine's reader.
bool buildSfx(std::string const& path, Bytes const& source, Bytes& wav, Diagnostics& diagnostics);
// The wav stage: a WAV the engine's reader accepts, as it is.
bool checkWav(std::string const& path, Bytes const& source, Diagnostics& diagnostics);

} // namespace QContent
