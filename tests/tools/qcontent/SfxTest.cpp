// Sound recipes: what the synthesizer makes, measured on the samples, what
// the engine's WAV reader reads back, and the recipes that are refused.
#include "ContentTestSupport.h"
#include "qcontent/Sfx.h"
#include "qe/SimpleWav.h"
#include "qe/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QContent::Sound;

// Parses and synthesizes a recipe that is meant to be good. It uses EXPECT because gtest's ASSERT
// macros need a function returning void; after a failure the caller therefore still gets a Sound,
// perhaps an empty one, which is why tests check the frame count before indexing.
Sound soundOf(std::string const& recipeText)
{
    QContent::Diagnostics diagnostics;
    QContent::SfxRecipe recipe;
    Sound sound;
    std::string why;
    EXPECT_TRUE(recipe.parse("t.sfx.cfg", recipeText, diagnostics)) << diagnostics.text();
    EXPECT_TRUE(QContent::synthesize(recipe, sound, why)) << why;
    return sound;
}

// Counts sign changes between neighbouring samples in [from, to), with zero counted as positive. A
// tone of f Hz gives about 2f a second. Neighbours must belong to the same channel, so this is for
// mono sounds.
int zeroCrossings(Sound const& s, size_t from, size_t to)
{
    int n = 0;
    for (size_t i = from + 1; i < to; ++i)
        n += (s.samples[i - 1] < 0) != (s.samples[i] < 0);
    return n;
}

int peakOf(Sound const& s)
{
    int peak = 0;
    // Widened to int first, so that -32768 has a positive counterpart.
    for (s16 v : s.samples)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
}

// Root mean square over all samples. The squares are summed as doubles because one second at full
// level would overflow an int. The sound must hold at least one sample, as the sum is divided by
// their number.
double rmsOf(Sound const& s)
{
    double sum = 0;
    for (s16 v : s.samples)
        sum += double(v) * v;
    return std::sqrt(sum / static_cast<double>(s.samples.size()));
}

// One second at 22050 Hz is 22050 frames, and 440 cycles cross zero twice each, giving 880. The
// peak is 32767 x 10^(-1/20), about 29204. Dividing RMS by peak takes the level out and leaves the
// wave's shape: 1/sqrt(2) for a sine, 1 for a square.
TEST(Sfx, SineAndSquareHaveTheirFramesCrossingsPeakAndRms)
{
    Sound const sine = soundOf("length = 1\nvoice = { osc = sine freq = 440 }\n");
    EXPECT_EQ(sine.rate, 22050);
    ASSERT_EQ(sine.frames(), 22050u);
    EXPECT_NEAR(zeroCrossings(sine, 0, sine.frames()), 880, 1);
    EXPECT_NEAR(peakOf(sine), 29204, 2);  // -1 dBFS
    EXPECT_NEAR(rmsOf(sine) / peakOf(sine), 0.707, 0.01);

    Sound const square = soundOf("length = 1\nvoice = { osc = square freq = 440 }\n");
    EXPECT_NEAR(rmsOf(square) / peakOf(square), 1.0, 0.02);
}

TEST(Sfx, EnvelopeRisesDecaysHoldsAndEndsAtZero)
{
    // A square wave shows its envelope in the size of every sample.
    Sound const s =
        soundOf("length = 1\nvoice = { osc = square freq = 100 attack = 0.01 decay = 0.1 sustain = 0.5 release = 0.2 }\n");
    // Guards the fixed index 11025 used below.
    ASSERT_EQ(s.frames(), 22050u);
    int peak = 0;
    size_t peakAt = 0;
    // The strict comparison keeps the first of equal peaks, which is the frame where the attack
    // ends.
    for (size_t i = 0; i < s.frames(); ++i)
        if (std::abs(s.samples[i]) > peak) {
            peak = std::abs(s.samples[i]);
            peakAt = i;
        }
    // An attack of 0.01 s is 220.5 frames.
    EXPECT_NEAR(static_cast<double>(peakAt), 220, 1);
    // Frame 11025 is at 0.5 s, after attack and decay end at 0.11 s and before the 0.2 s release,
    // so the level there is the sustain.
    EXPECT_NEAR(std::abs(s.samples[11025]) / double(peak), 0.5, 0.01);
    EXPECT_EQ(s.samples.back(), 0);
    EXPECT_EQ(s.samples.front(), 0);
}

// The pitch follows 200 x 4^t. Its first tenth of a second holds about 21.5 cycles, so 43
// crossings, and its last about 74.7, so 149. A linear sweep would give 46 and 154, outside the
// tolerance of 1.
TEST(Sfx, ExponentialSweepSpeedsUpAsItGoes)
{
    Sound const s = soundOf("length = 1\nvoice = { osc = sine freq = 200 sweep = 800 }\n");
    EXPECT_NEAR(zeroCrossings(s, 0, 2205), 43, 1);
    EXPECT_NEAR(zeroCrossings(s, 22050 - 2205, 22050), 149, 1);
}

TEST(Sfx, NoiseIsTheSeedsOwn)
{
    // Returns the whole wave file as bytes, so equal seeds must agree in every sample and in the
    // header as well.
    auto const noise = [](int seed) {
        return QContent::WavWriter::write(
            soundOf("length = 0.1\nseed = " + std::to_string(seed) + "\nvoice = { osc = noise }\n"));
    };
    EXPECT_EQ(noise(7), noise(7));
    EXPECT_NE(noise(7), noise(8));
}

TEST(Sfx, LowPassTakesTheHighSquareDown)
{
    // A fixed gain, so the normalisation does not put back what the filter
    // took.
    std::string const square = "length = 0.5\ngain = 0.5\nvoice = { osc = square freq = 5000 }\n";
    // The square's 5000 Hz fundamental is ten times the cutoff of both filters: the low-pass has
    // to remove most of it and the high-pass has to let it through. The unfiltered level is the
    // measure for both.
    double const open = rmsOf(soundOf(square));
    double const filtered = rmsOf(soundOf(square + "filter = { type = lowpass cutoff = 500 }\n"));
    EXPECT_LT(filtered, 0.2 * open);
    // The high-pass keeps most of it.
    EXPECT_GT(rmsOf(soundOf(square + "filter = { type = highpass cutoff = 500 }\n")), 0.8 * open);
}

// 16 notes at 120 beats a minute with 4 steps to a beat: a step is 0.125 s or 2756.25 frames, and
// the whole is 2 s or 44100 frames. The silence loop keeps a few frames inside the step's borders
// because they do not fall on whole frames.
TEST(Sfx, SequencerPlaysItsStepsInTime)
{
    Sound const s = soundOf("sequencer = { tempo = 120 steps = 4 }\n"
                            "track = { notes = [C4 - E4 - G4 - C5 - C4 - E4 - G4 - C5 -]\n"
                            "          voice = { osc = triangle attack = 0.01 release = 0.05 } }\n");
    EXPECT_EQ(s.frames(), 44100u);
    // A rest is silent: step 1 is frames 2756 to 5512.
    for (size_t i = 2800; i < 5500; ++i)
        ASSERT_EQ(s.samples[i], 0) << i;
    EXPECT_NEAR(QContent::noteFrequency("A4"), 440.0, 1e-9);
    // C4 lies nine semitones below A4: 440 x 2^(-9/12).
    EXPECT_NEAR(QContent::noteFrequency("C4"), 261.6256, 1e-3);
    EXPECT_NEAR(QContent::noteFrequency("G#3"), QContent::noteFrequency("Ab3"), 1e-9);
}

TEST(Sfx, LoopedWaveReadsBackWithItsLoopAndWrapsWithoutAClick)
{
    Sound const s = soundOf("length = 1\nloop = 1\nchannels = 2\n"
                            "voice = { osc = sine freq = 55 pan = -0.5 }\n"
                            "voice = { osc = triangle freq = 82.5 gain = 0.5 }\n");
    QContent::Bytes const wav = QContent::WavWriter::write(s);
    Qe::MemoryInputStream stream(wav.data(), static_cast<int>(wav.size()));
    Qe::SimpleWav back;
    ASSERT_TRUE(back.load(stream, nullptr, 0));
    EXPECT_TRUE(back.stereo);
    EXPECT_EQ(back.sampleRate, 22050u);
    EXPECT_EQ(back.bitsPerSample, 16);
    // Counted in frames, not single values: one second of stereo is still 22050. It is asserted
    // because the memory comparison below relies on the length.
    ASSERT_EQ(back.sampleCount, 22050);
    EXPECT_EQ(back.loopStart, 0);
    // The loop end is the last frame itself, not one past it.
    EXPECT_EQ(back.loopEnd, back.sampleCount - 1);
    EXPECT_EQ(std::memcmp(back.data, s.samples.data(), s.samples.size() * 2), 0);
    // Playback goes from the last frame straight to the first, so each channel's two values must
    // lie within 2 % of full scale, about 655. Samples are interleaved, hence size - 2 + c for the
    // last frame.
    for (int c = 0; c < 2; ++c)
        EXPECT_LE(std::abs(s.samples[s.samples.size() - 2 + c] - s.samples[c]), 0.02 * 32767) << c;
}

TEST(Sfx, RecipesThatWouldAliasOrClickAreRefusedAtTheirLine)
{
    struct Case {
        char const* recipe;
        char const* where;
        char const* complaint;
    } const cases[] = {
        {"length = 1\nvoice = { osc = sine freq = 11025 }\n", ":2:", "would alias"},
        {"length = 1\nvoice = { osc = sine freq = 440\n  sweep = 12000 }\n", ":2:", "would alias"},
        {"length = 0\nvoice = { osc = sine }\n", ":1:", "above 0"},
        {"length = -1\nvoice = { osc = sine }\n", ":1:", "above 0"},
        {"voice = { osc = sine }\n", ":1:", "needs a 'length'"},
        {"length = 0.2\n\nvoice = { osc = sine attack = 0.1 release = 0.15 }\n", ":3:", "longer than the sound"},
        {"length = 1\nvoice = {\n  osc = sawtooth }\n", ":3:", "unknown oscillator 'sawtooth'"},
        {"sequencer = { tempo = 120 steps = 4 }\ntrack = {\n notes = [C4 H4]\n voice = { osc = sine } }\n", ":3:",
         "unknown note name 'H4'"},
        {"sequencer = { tempo = 120 steps = 4 }\ntrack = { notes = [C4] voice = { osc = sine release = 0.2 } }\n",
         ":2:", "longer than the step"},
        {"length = 1\nvolume = 2\n", ":2:", "unknown key 'volume'"},
        {"length = 1\nvoice = { osc = sine freq = loud }\n", ":2:", "not a number"},
        {"length = 1\nvoice = { osc = sine\n", ":2:", "no closing '}'"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.recipe);
        QContent::Diagnostics diagnostics;
        QContent::SfxRecipe recipe;
        EXPECT_FALSE(recipe.parse("t.sfx.cfg", c.recipe, diagnostics));
        std::string const text = diagnostics.text();
        // Searched for anywhere in the text, so other diagnostics may stand before it.
        EXPECT_NE(text.find(std::string("t.sfx.cfg") + c.where + " error: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.complaint), std::string::npos) << text;
    }
    // A fixed gain that clips is refused when the sound is made.
    QContent::Diagnostics diagnostics;
    QContent::Bytes wav;
    std::string const loud = "length = 0.1\ngain = 2\nvoice = { osc = square }\n";
    // buildSfx takes the recipe's bytes through parsing and synthesis in one call and reports both
    // through diagnostics; soundOf would not do here, as it expects success.
    EXPECT_FALSE(QContent::buildSfx("t.sfx.cfg", QContent::Bytes(loud.begin(), loud.end()), wav, diagnostics));
    EXPECT_NE(diagnostics.text().find("clips"), std::string::npos) << diagnostics.text();
}

TEST(Sfx, StagesWriteWavesTheGameReadsAndRefuseOnesItCannot)
{
    QContentTest::TempFolder data, out;
    data.write("content.cfg", "packages += {\n file = s.qep\n"
                              " members += { name = coin.wav source = s/coin.sfx.cfg stage = sfx }\n"
                              " members += { name = raw.wav source = s/raw.wav stage = wav }\n}\n");
    data.write("s/coin.sfx.cfg", "length = 0.2\nvoice = { osc = square freq = 988 sweep = 1319 release = 0.1 }\n");
    // A wave from the project's own writer, so the wav stage has to accept it, and the comparison
    // below shows that it is packed byte for byte.
    QContent::Bytes const wav = QContent::WavWriter::write(soundOf("length = 0.01\nvoice = { osc = sine }\n"));
    data.write("s/raw.wav", std::string(wav.begin(), wav.end()));
    QContentTest::RunResult r = QContentTest::runTool({"build", data.path(), out.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string const package = out.read("s.qep");
    std::vector<QContent::PackageMember> members;
    ASSERT_TRUE(QContent::readPackage(QContent::Bytes(package.begin(), package.end()), members));
    // The members are then indexed in the order content.cfg lists them: coin first, raw second.
    ASSERT_EQ(members.size(), 2u);
    Qe::MemoryInputStream stream(members[0].data.data(), static_cast<int>(members[0].data.size()));
    Qe::SimpleWav coin;
    ASSERT_TRUE(coin.load(stream, nullptr, 0));
    // 0.2 s x 22050 Hz.
    EXPECT_EQ(coin.sampleCount, 4410);
    EXPECT_EQ(members[1].data, wav);

    // The RIFF and WAVE tags are in their places but no valid chunk follows, so a check of the
    // tags alone would let this through.
    data.write("s/raw.wav", "RIFF....WAVEnot a wave");
    r = QContentTest::runTool({"build", data.path(), out.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("raw.wav: error: "), std::string::npos) << r.err;
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
