/*
 * Turns the text of a sound recipe into the bytes of a 16-bit PCM WAV, and checks finished WAV
 * files with the engine's own reader. TextReader first splits the text into nested Items that
 * remember their line; RecipeReader then gives them meaning and ranges while SfxRecipe::parse
 * fills itself, and parse last checks what depends on the whole recipe. synthesize mixes voices
 * and sequencer notes in doubles, filters, closes the loop and scales, relying on the limits parse
 * has enforced. WavWriter lays out the chunks, and buildSfx runs the chain and reads its own
 * result back before reporting success. Errors with a known place go to Diagnostics with their
 * line, while synthesize hands back a reason without one.
 */
#include "qcontent/Sfx.h"

#include "qe/SimpleWav.h"
#include "qe/Stream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace QContent {

namespace {

constexpr double Pi = 3.14159265358979323846;
// Upper bound for the whole sound and for start and envelope times. It also bounds the size of the
// mix buffer, which is allocated from the recipe's length.
constexpr double MaxSeconds = 60;
// -1 dBFS: the peak a normalised sound reaches.
double const NormalPeak = std::pow(10.0, -1.0 / 20.0);

// ---- the recipe's text: key = value lines, { } blocks, [ ] lists ----------
//
// A small reader of its own rather than the configuration parser, so every
// value keeps the line it was written on.

struct Item {
    // One `key = value` entry. `kind` tells which of word, list and block was filled; the other
    // two stay empty, so test it before reading a value.
    std::string key;
    int line = 0;
    enum Kind { Word, List, Block } kind = Word;
    std::string word;
    std::vector<std::string> list;
    // Blocks nest, so an Item holds Items: a track's voice may itself hold a filter block.
    std::vector<Item> block;
};

class TextReader {
public:
    // Path, text and diagnostics are kept by reference and must outlive the reader.
    TextReader(std::string const& path, std::string const& text, Diagnostics& diagnostics)
        : m_path(path), m_text(text), m_diagnostics(diagnostics)
    {
    }

    // False after a syntax error. `out` may then hold the entries read before it, so the caller
    // must drop it.
    bool read(std::vector<Item>& out) { return entries(out, 0) && m_ok; }

private:
    struct Token {
        enum Kind { End, Word, Equals, Open, Close, OpenList, CloseList } kind = End;
        std::string text;
        int line = 0;
    };

    // Reports the first error alone, because later ones would mostly be a result of the parser
    // having lost its place. Returns false so that callers can fail and return in one statement.
    bool fail(int line, std::string const& why)
    {
        if (m_ok)
            m_diagnostics.error(m_path, line, why);
        m_ok = false;
        return false;
    }

    // Returns the next token, with End once the text is used up. Whitespace separates words but
    // line breaks have no other meaning, so `type = lowpass cutoff = 500` is two entries on one
    // line.
    Token next()
    {
        Token t;
        // Loops because a comment may be followed by more blanks and further comments.
        for (;;) {
            while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) {
                if (m_text[m_at] == '\n')
                    ++m_line;
                ++m_at;
            }
            if (m_at < m_text.size() && m_text[m_at] == '#') {
                // Stops on the newline without consuming it, so that the whitespace loop above
                // counts the line.
                while (m_at < m_text.size() && m_text[m_at] != '\n')
                    ++m_at;
                continue;
            }
            break;
        }
        t.line = m_line;
        if (m_at >= m_text.size())
            return t;
        char const c = m_text[m_at];
        // Punctuation needs no blanks around it: `a={b=1}` gives Word, Equals, Open, Word, Equals,
        // Word, Close.
        if (c == '=' || c == '{' || c == '}' || c == '[' || c == ']') {
            ++m_at;
            t.kind = c == '=' ? Token::Equals : c == '{' ? Token::Open : c == '}' ? Token::Close
                   : c == '[' ? Token::OpenList : Token::CloseList;
            return t;
        }
        t.kind = Token::Word;
        if (c == '"') {
            size_t const end = m_text.find('"', m_at + 1);
            // find gives npos, the largest size_t, when no newline is left, so the comparison
            // holds only if a newline comes before the closing quote. Since quoted text can't span
            // lines, the line count stays right.
            if (end == std::string::npos || m_text.find('\n', m_at) < end) {
                fail(m_line, "a quoted text has no closing '\"' on its line");
                // Jumps to the end so that later calls give End and the callers' loops finish.
                m_at = m_text.size();
                t.kind = Token::End;
                return t;
            }
            // Quoted text is taken as it stands, without escapes, and may hold blanks, '#' and
            // brackets. It may also be empty, which number() has to refuse.
            t.text = m_text.substr(m_at + 1, end - m_at - 1);
            m_at = end + 1;
            return t;
        }
        // '#' inside a word belongs to it (a note such as G#4).
        while (m_at < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_at])) &&
               std::strchr("={}[]\"", m_text[m_at]) == nullptr)
            t.text += m_text[m_at++];
        return t;
    }

    // `openedAt`: the line of the block's '{', 0 at the top level.
    bool entries(std::vector<Item>& out, int openedAt)
    {
        // Lines count from 1, so 0 is free to mean the top level.
        bool const inBlock = openedAt > 0;
        for (;;) {
            Token key = next();
            // A bad quote comes back as End, which at the top level would otherwise pass for a
            // normal end of the recipe.
            if (!m_ok)
                return false;
            if (key.kind == Token::End) {
                // Blames the line of the opening brace; the end of the text would tell the writer
                // nothing about which block is open.
                if (inBlock)
                    return fail(openedAt, "a block '{' has no closing '}'");
                return true;
            }
            // At the top level a '}' falls through to the next test and is refused as a missing
            // key.
            if (key.kind == Token::Close && inBlock)
                return true;
            if (key.kind != Token::Word)
                return fail(key.line, "expected a key");
            Token equals = next();
            if (equals.kind != Token::Equals)
                return fail(key.line, "expected '=' after '" + key.text + "'");
            Item item;
            item.key = key.text;
            item.line = key.line;
            Token value = next();
            if (value.kind == Token::Word) {
                item.word = value.text;
            } else if (value.kind == Token::Open) {
                item.kind = Item::Block;
                // Recursion reads up to and including the matching '}', so the loop goes on with
                // the entry after the block.
                if (!entries(item.block, value.line))
                    return false;
            } else if (value.kind == Token::OpenList) {
                item.kind = Item::List;
                // `[C4 - E4]` gives three words, the dash being an ordinary one. Lists don't nest,
                // and the test for a non-word also catches the end of the text, so an unclosed
                // list can't loop on.
                for (Token t = next(); t.kind != Token::CloseList; t = next()) {
                    if (t.kind != Token::Word)
                        return fail(t.kind == Token::End ? key.line : t.line, "a list '[' of '" + key.text +
                                                                                  "' has no closing ']'");
                    item.list.push_back(t.text);
                }
            } else {
                return fail(key.line, "'" + key.text + "' has no value");
            }
            // Repeated keys stay separate entries in written order, which is how a recipe gets
            // several voices and tracks.
            out.push_back(std::move(item));
        }
    }

    std::string const& m_path;
    std::string const& m_text;
    Diagnostics& m_diagnostics;
    size_t m_at = 0;
    int m_line = 1;
    bool m_ok = true;
};

// ---- the recipe's meaning -------------------------------------------------

class RecipeReader {
public:
    RecipeReader(std::string const& path, Diagnostics& diagnostics) : m_path(path), m_diagnostics(diagnostics) {}

    // Unlike the text reader, this reports each error it is given and lets reading go on, so one
    // run can show several mistakes. m_ok remembers that there was one.
    bool error(int line, std::string const& why)
    {
        m_diagnostics.error(m_path, line, why);
        m_ok = false;
        return false;
    }
    bool ok() const { return m_ok; }

    bool word(Item const& item, std::string& out)
    {
        if (item.kind != Item::Word)
            return error(item.line, "'" + item.key + "' takes one value");
        out = item.word;
        return true;
    }

    // Writes `out` only on success, so a refused value leaves the field as it was. Both limits are
    // allowed values.
    bool number(Item const& item, double& out, double low, double high)
    {
        std::string text;
        if (!word(item, text))
            return false;
        char* end = nullptr;
        double const value = std::strtod(text.c_str(), &end);
        // strtod stops at the first character it can't use, so `12x` leaves `end` on the x and is
        // refused. Empty text would also leave `end` on the terminator, hence its own test;
        // isfinite turns away `inf` and `nan`.
        if (text.empty() || *end != 0 || !std::isfinite(value))
            return error(item.line, "'" + item.key + "' is not a number: '" + text + "'");
        if (value < low || value > high)
            return error(item.line, "'" + item.key + "' of " + text + " is outside " + shortText(low) + " to " +
                                        shortText(high));
        out = value;
        return true;
    }

    // Goes through double, which holds whole numbers exactly up to 2^53. The widest range asked
    // for here is the seed's 32 bits, so nothing is lost.
    bool integer(Item const& item, long long& out, long long low, long long high)
    {
        double value = 0;
        if (!number(item, value, static_cast<double>(low), static_cast<double>(high)))
            return false;
        if (value != std::floor(value))
            return error(item.line, "'" + item.key + "' must be a whole number");
        out = static_cast<long long>(value);
        return true;
    }

    // Needs both keys, in either order. An unknown key inside is reported but doesn't by itself
    // make the result false; ok() carries that error.
    bool filter(Item const& item, SfxFilter& out)
    {
        if (item.kind != Item::Block)
            return error(item.line, "'filter' is a block { type = lowpass cutoff = 500 }");
        bool haveCutoff = false;
        out.kind = SfxFilter::None;
        for (Item const& i : item.block) {
            std::string text;
            if (i.key == "type") {
                if (!word(i, text))
                    continue;
                if (text == "lowpass")
                    out.kind = SfxFilter::LowPass;
                else if (text == "highpass")
                    out.kind = SfxFilter::HighPass;
                else
                    error(i.line, "unknown filter type '" + text + "' (lowpass, highpass)");
            } else if (i.key == "cutoff") {
                haveCutoff = number(i, out.cutoff, 1e-3, 1e6);
            } else {
                error(i.line, "unknown key '" + i.key + "' in a filter");
            }
        }
        if (out.kind == SfxFilter::None)
            return error(item.line, "a filter needs its 'type'");
        if (!haveCutoff)
            return error(item.line, "a filter needs its 'cutoff'");
        return true;
    }

    // Reads a free voice or, with `instrument` set, the voice of a track. An instrument refuses
    // `freq` and `start`, since each note supplies its own. Keys that are left out keep the
    // defaults of `out`.
    bool voice(Item const& item, SfxVoice& out, bool instrument)
    {
        out.line = item.line;
        if (item.kind != Item::Block)
            return error(item.line, "'" + item.key + "' is a block { osc = sine freq = 440 ... }");
        bool ok = true;
        for (Item const& i : item.block) {
            std::string text;
            if (i.key == "osc") {
                if (!word(i, text)) {
                    ok = false;
                    continue;
                }
                // The position in this list is cast to Oscillator, so the order must match the
                // enum's: "saw" at index 2 becomes the value 2.
                static char const* const names[] = {"sine", "square", "saw", "triangle", "noise"};
                auto const found = std::find(std::begin(names), std::end(names), text);
                if (found == std::end(names))
                    ok = error(i.line, "unknown oscillator '" + text + "' (sine, square, saw, triangle, noise)");
                else
                    out.oscillator = static_cast<Oscillator>(found - std::begin(names));
            } else if (i.key == "freq" && !instrument) {
                // The reading stands before `&& ok` here and below, so that a value is still read
                // and its errors reported after an earlier one has failed.
                ok = number(i, out.frequency, 1e-3, 1e9) && ok;
            } else if (i.key == "sweep") {
                ok = number(i, out.sweep, 1e-3, 1e9) && ok;
            } else if (i.key == "gain") {
                ok = number(i, out.gain, 0, 1e3) && ok;
            } else if (i.key == "start" && !instrument) {
                ok = number(i, out.start, 0, MaxSeconds) && ok;
            } else if (i.key == "length") {
                ok = number(i, out.length, -1e9, 1e9) && ok;
                if (out.length <= 0)
                    ok = error(i.line, "a voice's 'length' must be above 0");
            } else if (i.key == "pan") {
                ok = number(i, out.pan, -1, 1) && ok;
            } else if (i.key == "attack") {
                ok = number(i, out.envelope.attack, 0, MaxSeconds) && ok;
            } else if (i.key == "decay") {
                ok = number(i, out.envelope.decay, 0, MaxSeconds) && ok;
            } else if (i.key == "sustain") {
                ok = number(i, out.envelope.sustain, 0, 1) && ok;
            } else if (i.key == "release") {
                ok = number(i, out.envelope.release, 0, MaxSeconds) && ok;
            } else if (i.key == "filter") {
                ok = filter(i, out.filter) && ok;
            } else {
                ok = error(i.line, "unknown key '" + i.key + "' in " +
                                       (instrument ? "an instrument (a note gives its frequency and start)"
                                                   : "a voice"));
            }
        }
        return ok;
    }

    bool sequencer(Item const& item, StepSequencer& out)
    {
        if (item.kind != Item::Block)
            return error(item.line, "'sequencer' is a block { tempo = 120 steps = 4 }");
        for (Item const& i : item.block) {
            long long steps = 0;
            if (i.key == "tempo")
                number(i, out.tempo, 1, 1000);
            else if (i.key == "steps" && integer(i, steps, 1, 64))
                out.stepsPerBeat = static_cast<int>(steps);
            else if (i.key != "steps")
                error(i.line, "unknown key '" + i.key + "' in the sequencer");
        }
        // The reader's state as a whole, so false also after an error in an earlier entry. parse
        // ignores the result and asks ok() at the end.
        return m_ok;
    }

    bool track(Item const& item, StepSequencer::Track& out)
    {
        out.line = item.line;
        if (item.kind != Item::Block)
            return error(item.line, "'track' is a block { notes = [C4 - E4] voice = { ... } }");
        bool haveVoice = false;
        for (Item const& i : item.block) {
            if (i.key == "notes") {
                if (i.kind != Item::List) {
                    error(i.line, "'notes' is a list [C4 - E4 G4]");
                    continue;
                }
                // noteFrequency gives 0 for a name it can't read, and this is where such names are
                // stopped. Later steps use its result without testing again.
                for (std::string const& note : i.list)
                    if (note != "-" && noteFrequency(note) == 0)
                        error(i.line, "unknown note name '" + note + "' (such as C4, G#3, Bb5, or - for a rest)");
                out.notes = i.list;
            } else if (i.key == "voice") {
                haveVoice = voice(i, out.instrument, true);
            } else {
                error(i.line, "unknown key '" + i.key + "' in a track");
            }
        }
        // haveVoice is also false when a voice was given but faulty. That has been reported
        // already, so m_ok keeps this message for a track without one.
        if (!haveVoice && m_ok)
            error(item.line, "a track needs its instrument 'voice'");
        return m_ok;
    }

    // `%g` drops trailing zeros, so 22050.0 appears as 22050 in messages. Public and static
    // because parse uses it for its own messages.
    static std::string shortText(double value)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", value);
        return buffer;
    }

private:
    std::string const& m_path;
    Diagnostics& m_diagnostics;
    bool m_ok = true;
};

// xorshift32: small, fast, and the same on every machine.
class NoiseGenerator {
public:
    // xorshift maps 0 to 0 for ever, which would give a constant instead of noise, so a zero seed
    // is replaced.
    explicit NoiseGenerator(u32 seed) : m_state(seed ? seed : 0x9E3779B9u) {}
    double next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        // The state runs from 1 to 4294967295, which this maps to about -1 up to 1.
        return static_cast<double>(m_state) / 2147483647.5 - 1.0;
    }

private:
    u32 m_state;
};

// One-pole filter, in place. `stride` is the distance between samples of one channel: 1 for a
// single voice, the channel count for an interleaved mix.
void applyFilter(SfxFilter const& filter, int rate, double* samples, size_t count, size_t stride)
{
    if (filter.kind == SfxFilter::None)
        return;
    // The share of the distance to the input that `low` covers per sample. A cutoff of 500 Hz at a
    // rate of 44100 gives about 0.069; a higher cutoff brings it nearer to 1 and lets more
    // through.
    double const a = 1.0 - std::exp(-2.0 * Pi * filter.cutoff / rate);
    double low = 0;
    for (size_t i = 0; i < count; ++i) {
        double& x = samples[i * stride];
        low += a * (x - low);
        // The high-pass is what the low-pass leaves over. `x` must be read by the line above
        // before it is overwritten here.
        x = filter.kind == SfxFilter::LowPass ? low : x - low;
    }
}

// One sample in -1 to 1 at a position counted in cycles. Noise ignores the position and takes the
// generator's next value instead.
double wave(Oscillator oscillator, double cycles, NoiseGenerator& noise)
{
    double const phase = cycles - std::floor(cycles);
    switch (oscillator) {
    case Oscillator::Sine:
        return std::sin(2.0 * Pi * phase);
    case Oscillator::Square:
        return phase < 0.5 ? 1.0 : -1.0;
    case Oscillator::Saw: {
        // Starts at 0, so a voice starts without a click.
        double const p = phase + 0.5;
        return 2.0 * (p - std::floor(p)) - 1.0;
    }
    case Oscillator::Triangle: {
        // The quarter cycle shifts the start to 0: phase 0 gives 0, 0.25 gives 1, 0.5 gives 0 and
        // 0.75 gives -1.
        double const p = phase + 0.25;
        return 1.0 - 4.0 * std::fabs(p - std::floor(p) - 0.5);
    }
    case Oscillator::Noise:
        return noise.next();
    }
    return 0;
}

// Adds one voice to the interleaved mix of `frames` frames.
void addVoice(SfxVoice const& voice, int rate, int channels, size_t first, size_t count, std::vector<double>& mix,
              NoiseGenerator& noise)
{
    size_t const frames = mix.size() / static_cast<size_t>(channels);
    // Must come before the subtraction below, which would wrap round for a voice starting past the
    // end.
    if (first >= frames || count == 0)
        return;
    // A voice running past the mix is shortened, and its envelope with it: the duration is taken
    // from the shortened count, so the release ends at the cut.
    count = std::min(count, frames - first);
    // Rendered apart from the mix, so that the voice's filter doesn't touch what other voices have
    // added.
    std::vector<double> own(count);
    // The envelope ends on the voice's last frame, so the last frame is 0.
    double const duration = count > 1 ? static_cast<double>(count - 1) / rate : 1.0 / rate;
    double const f0 = voice.frequency;
    // `sweep` is the frequency reached at the end, not a factor: 440 to 880 gives a ratio of 2.
    // Without a sweep the ratio is 1.
    double const ratio = voice.sweep > 0 ? voice.sweep / f0 : 1.0;
    double const logRatio = std::log(ratio);
    for (size_t i = 0; i < count; ++i) {
        // A sweep moves by equal ratios in equal times, f0 * ratio^(t / duration), and the second
        // formula is that integrated from 0 to t. It divides by the ratio's logarithm, which is 0
        // at a constant pitch, so that case uses f0 * t.
        double const t = static_cast<double>(i) / rate;
        // The phase is the frequency's integral: exact for a sweep too.
        double const cycles = std::fabs(logRatio) < 1e-12
                                  ? f0 * t
                                  : f0 * duration / logRatio * (std::pow(ratio, t / duration) - 1.0);
        own[i] = voice.gain * voice.envelope.at(t, duration) * wave(voice.oscillator, cycles, noise);
    }
    applyFilter(voice.filter, rate, own.data(), count, 1);
    // Panning turns down the far side and leaves the near one at full level: 0.5 gives left 0.5
    // and right 1, and 0 gives 1 on both. Mono ignores the pan.
    double const left = channels == 2 ? std::min(1.0, 1.0 - voice.pan) : 1.0;
    double const right = std::min(1.0, 1.0 + voice.pan);
    for (size_t i = 0; i < count; ++i) {
        size_t const at = (first + i) * static_cast<size_t>(channels);
        mix[at] += own[i] * left;
        if (channels == 2)
            mix[at + 1] += own[i] * right;
    }
}

// Rounds to the nearest frame, so a product that falls a hair below a whole number doesn't lose
// one: 0.05 s at 44100 is 2205 frames.
size_t framesOf(double seconds, int rate) { return static_cast<size_t>(std::llround(seconds * rate)); }

} // namespace

// Level at `t` seconds into a voice of `duration` seconds. With attack 0.1, decay 0.2 and sustain
// 0.5, the level at 0.2 s is 1 - 0.5 * 0.1 / 0.2 = 0.75. A zero attack or decay fails its
// comparison, so neither is ever divided by.
double Envelope::at(double t, double duration) const
{
    double level = sustain;
    if (t < attack)
        level = t / attack;
    else if (t < attack + decay)
        level = 1.0 - (1.0 - sustain) * (t - attack) / decay;
    // The release is counted back from the end and overrides the other stages. With a duration of
    // 1, a release of 0.2 and a level of 0.5 at its start, 0.9 s gives 0.5 * 0.1 / 0.2 = 0.25.
    double const releaseStart = duration - release;
    if (release > 0 && t > releaseStart) {
        // From the level the voice had when the release began down to 0.
        double const from = at(releaseStart, 1e300);
        // The 1e300 above puts the release out of reach for the inner call, so it recurses once
        // and returns the plain attack, decay or sustain level.
        level = std::max(0.0, from * (duration - t) / release);
    }
    return level;
}

// The longest track sets the length; shorter ones are silent after their last note and do not
// repeat.
size_t StepSequencer::steps() const
{
    size_t most = 0;
    for (Track const& t : tracks)
        most = std::max(most, t.notes.size());
    return most;
}

// Reads a capital letter, an optional # or b, and one octave digit, in equal temperament with A4
// at 440 Hz. Anything else gives 0, which no real note has.
double noteFrequency(std::string const& name)
{
    static int const semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (name.size() < 2 || name.size() > 3 || name[0] < 'A' || name[0] > 'G')
        return 0;
    int semitone = semitones[name[0] - 'A'];
    size_t at = 1;
    // `at` moves past the sign only if there is one, so the length test below refuses both `C#`
    // without an octave and `C44`.
    if (name[at] == '#' || name[at] == 'b')
        semitone += name[at++] == '#' ? 1 : -1;
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '9')
        return 0;
    int const octave = name[at] - '0';
    // Octaves change at C and A lies 9 semitones above it. C4 gives 0 - 9 = -9, about 261.6 Hz;
    // Bb5 gives 12 + 10 - 9 = 13, about 932.3 Hz.
    int const fromA4 = (octave - 4) * 12 + semitone - 9;
    return 440.0 * std::pow(2.0, fromA4 / 12.0);
}

double SfxRecipe::seconds() const
{
    // A length in the recipe wins over the sequencer's, cutting its notes short or leaving room
    // for them to ring. With neither, the unset length is returned for parse to refuse.
    if (length > 0 || !hasSequencer)
        return length;
    return static_cast<double>(sequencer.steps()) * sequencer.stepSeconds();
}

bool SfxRecipe::parse(std::string const& path, std::string const& text, Diagnostics& diagnostics)
{
    *this = SfxRecipe();
    std::vector<Item> items;
    // A syntax error ends here, as the entries read so far would give misleading errors about
    // their meaning.
    if (!TextReader(path, text, diagnostics).read(items))
        return false;
    RecipeReader reader(path, diagnostics);
    // Kept for the checks after the loop, which have no entry at hand. 0 means the key wasn't
    // given.
    int lengthLine = 0, sequencerLine = 0;
    for (Item const& i : items) {
        long long whole = 0;
        if (i.key == "rate") {
            if (reader.integer(i, whole, 1000, 192000))
                rate = static_cast<int>(whole);
        } else if (i.key == "channels") {
            if (reader.integer(i, whole, 1, 2))
                channels = static_cast<int>(whole);
        } else if (i.key == "length") {
            lengthLine = i.line;
            // The wide range lets zero and negative lengths through to the clearer message on the
            // next line.
            if (reader.number(i, length, -1e9, 1e9) && length <= 0)
                reader.error(i.line, "'length' must be above 0 seconds");
        } else if (i.key == "seed") {
            if (reader.integer(i, whole, 0, 0xFFFFFFFFll))
                seed = static_cast<u32>(whole);
        } else if (i.key == "gain") {
            // A valid gain turns off normalising: synthesize then uses it as it is and refuses to
            // clip.
            fixedGain = reader.number(i, gain, 0, 1e3);
        } else if (i.key == "loop") {
            if (reader.integer(i, whole, 0, 1))
                loop = whole == 1;
        } else if (i.key == "filter") {
            reader.filter(i, filter);
        } else if (i.key == "voice") {
            voices.emplace_back();
            reader.voice(i, voices.back(), false);
        } else if (i.key == "sequencer") {
            hasSequencer = true;
            sequencerLine = i.line;
            reader.sequencer(i, sequencer);
        } else if (i.key == "track") {
            // Tracks may stand before the `sequencer` block, because reading that block sets just
            // the tempo and steps. Whether the block exists is therefore checked after the loop.
            sequencer.tracks.emplace_back();
            reader.track(i, sequencer.tracks.back());
        } else {
            reader.error(i.line, "unknown key '" + i.key + "'");
        }
    }
    // The checks below combine several values, so they need each one to have been read properly.
    if (!reader.ok())
        return false;

    // What needs the whole recipe: the rate, the length.
    if (!sequencer.tracks.empty() && !hasSequencer)
        reader.error(sequencer.tracks.front().line, "a track needs a 'sequencer' (tempo and steps per beat)");
    if (hasSequencer && sequencer.tracks.empty())
        reader.error(sequencerLine, "a sequencer needs at least one 'track'");
    double const total = seconds();
    // The ok() test avoids a second message when a sequencer without tracks, already reported, has
    // made the total 0.
    if (total <= 0 && reader.ok())
        reader.error(lengthLine ? lengthLine : 1, "the sound needs a 'length' above 0 seconds");
    else if (total > MaxSeconds)
        reader.error(lengthLine ? lengthLine : sequencerLine, "the sound is longer than 60 seconds");
    double const nyquist = rate / 2.0;
    // Half the rate itself is refused too: at 22050 the limit is 11025, and a tone must stay below
    // it.
    auto const checkFrequency = [&](int line, double hz, char const* what) {
        if (hz >= nyquist)
            reader.error(line, std::string(what) + " of " + RecipeReader::shortText(hz) +
                                   " Hz is at or above half the rate (" + RecipeReader::shortText(nyquist) +
                                   " Hz) and would alias");
    };
    auto const checkVoice = [&](SfxVoice const& v, double duration, char const* what) {
        // Noise has no pitch, so its frequency and sweep mean nothing. Its filter is still
        // checked.
        if (v.oscillator != Oscillator::Noise) {
            checkFrequency(v.line, v.frequency, "the frequency");
            if (v.sweep > 0)
                checkFrequency(v.line, v.sweep, "the sweep's end");
        }
        if (v.filter.kind != SfxFilter::None)
            checkFrequency(v.line, v.filter.cutoff, "the filter's cutoff");
        // The small allowance is for rounding: 0.1 + 0.2 comes out slightly above 0.3 in doubles
        // and must still fit a voice of 0.3 s.
        if (v.envelope.length() > duration + 1e-9)
            reader.error(v.line, "the envelope (" + RecipeReader::shortText(v.envelope.length()) +
                                     " s of attack, decay and release) is longer than the " + what + " (" +
                                     RecipeReader::shortText(duration) + " s) and would click");
    };
    if (filter.kind != SfxFilter::None)
        checkFrequency(1, filter.cutoff, "the filter's cutoff");
    for (SfxVoice const& v : voices) {
        if (v.start >= total && total > 0)
            reader.error(v.line, "the voice starts at or after the end of the sound");
        // A voice without a length lasts from its start to the end of the sound; synthesize makes
        // the same choice.
        double const duration = v.length > 0 ? v.length : total - v.start;
        checkVoice(v, duration, v.length > 0 ? "voice" : "sound");
    }
    for (StepSequencer::Track const& t : sequencer.tracks) {
        SfxVoice v = t.instrument;
        for (std::string const& note : t.notes)
            if (note != "-")
                checkFrequency(t.line, noteFrequency(note), ("note " + note).c_str());
        v.frequency = 1;
        checkVoice(v, v.length > 0 ? v.length : sequencer.stepSeconds(), v.length > 0 ? "note" : "step");
    }
    return reader.ok();
}

// Expects a recipe that parse has accepted. On failure `why` holds the reason and `out` has its
// format but no samples.
bool synthesize(SfxRecipe const& recipe, Sound& out, std::string& why)
{
    out = Sound();
    out.rate = recipe.rate;
    out.channels = recipe.channels;
    out.loop = recipe.loop;
    size_t const frames = framesOf(recipe.seconds(), recipe.rate);
    // A length above 0 can still round to nothing: 0.0001 s at a rate of 1000 is 0.1 frames.
    if (frames == 0) {
        why = "the sound has no frames";
        return false;
    }
    // A loop is rendered on past its end; that tail is faded into the start
    // below, so the last frame leads into the first as into the next.
    size_t const tail = recipe.loop ? std::min(frames / 4, framesOf(0.05, recipe.rate)) : 0;
    size_t const rendered = frames + tail;
    size_t const channels = static_cast<size_t>(recipe.channels);
    std::vector<double> mix(rendered * channels, 0.0);
    // One generator serves all voices and then all tracks, in recipe order. The same seed repeats
    // the sound exactly, but adding or moving a noise voice changes the noise of those after it.
    NoiseGenerator noise(recipe.seed);
    for (SfxVoice const& v : recipe.voices) {
        size_t const first = framesOf(v.start, recipe.rate);
        // Without a length the voice also fills the loop's tail, so there is something to fade.
        // The min keeps the subtraction from going below zero.
        size_t const count = v.length > 0 ? framesOf(v.length, recipe.rate) : rendered - std::min(first, rendered);
        addVoice(v, recipe.rate, recipe.channels, first, count, mix, noise);
    }
    if (recipe.hasSequencer) {
        double const step = recipe.sequencer.stepSeconds();
        for (StepSequencer::Track const& t : recipe.sequencer.tracks) {
            SfxVoice v = t.instrument;
            // An instrument's own length may exceed the step; the notes then overlap and add up.
            double const noteSeconds = v.length > 0 ? v.length : step;
            for (size_t s = 0; s < t.notes.size(); ++s) {
                if (t.notes[s] == "-")
                    continue;
                v.frequency = noteFrequency(t.notes[s]);
                // Each start is worked out from the step's number, not from the previous note, so
                // rounding to frames doesn't add up over a long track.
                addVoice(v, recipe.rate, recipe.channels, framesOf(static_cast<double>(s) * step, recipe.rate),
                         framesOf(noteSeconds, recipe.rate), mix, noise);
            }
        }
    }
    // Starting at channel c and stepping by the channel count filters each channel by itself. The
    // tail is included and must be, since it is blended into the start afterwards.
    for (size_t c = 0; c < channels; ++c)
        applyFilter(recipe.filter, recipe.rate, mix.data() + c, rendered, channels);
    if (tail > 0) {
        for (size_t i = 0; i < tail; ++i) {
            // At i = 0 the weight is 0, so the first frame is purely the one that followed the
            // last frame. The original start then fades in, reaching (tail - 1) / tail before the
            // untouched part begins.
            double const w = static_cast<double>(i) / static_cast<double>(tail);
            for (size_t c = 0; c < channels; ++c)
                mix[i * channels + c] = mix[i * channels + c] * w + mix[(frames + i) * channels + c] * (1.0 - w);
        }
        mix.resize(frames * channels);
    }
    // Measured after the fade and the cut, so that the level depends on the frames that are kept.
    double peak = 0;
    for (double x : mix)
        peak = std::max(peak, std::fabs(x));
    double scale = 1.0;
    if (recipe.fixedGain) {
        scale = recipe.gain;
        // A peak of 2 with a gain of 0.8 would reach 1.6, so it is refused and the message names 1
        // / 2 = 0.5 as the most allowed. The allowance lets exactly that limit through despite
        // rounding.
        if (peak * scale > 1.0 + 1e-9) {
            char text[160];
            std::snprintf(text, sizeof text, "the mix peaks at %.3g; a gain of %g clips it (at most %.3g)", peak,
                          recipe.gain, 1.0 / peak);
            why = text;
            return false;
        }
    } else if (peak > 0) {
        // A silent mix skips this and keeps a scale of 1, which avoids dividing by zero.
        scale = NormalPeak / peak;
    }
    out.samples.resize(mix.size());
    // Full scale is 32767 on both sides, so a normalised peak ends up at 29204 or -29204.
    for (size_t i = 0; i < mix.size(); ++i)
        out.samples[i] = static_cast<s16>(std::clamp<long>(std::lround(mix[i] * scale * 32767.0), -32768, 32767));
    return true;
}

namespace {

// Low byte first, as RIFF requires: 0x0102 is written as 02 01. Bits above 16 are dropped.
void put16(Bytes& out, u32 v)
{
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
}
void put32(Bytes& out, u32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Copies exactly four characters, without the terminator, so `id` needs at least four; hence the
// blank in "fmt ".
void putId(Bytes& out, char const* id) { out.insert(out.end(), id, id + 4); }

} // namespace

Bytes WavWriter::write(Sound const& sound)
{
    u32 const channels = static_cast<u32>(sound.channels);
    u32 const dataBytes = static_cast<u32>(sound.samples.size() * 2);
    u32 const frames = static_cast<u32>(sound.frames());
    // The loop's end is written as frames - 1, which would wrap round for an empty sound.
    bool const loop = sound.loop && frames > 0;
    // The smpl chunk has 36 bytes of fixed fields and 24 for its one loop. The puts at the end
    // must add up to this.
    u32 const samplerBytes = loop ? 36 + 24 : 0;
    Bytes out;
    putId(out, "RIFF");
    // Counts what follows this field: the WAVE id, then each chunk with its 8-byte header. 100
    // mono frames without a loop give 4 + 8 + 16 + 8 + 200 = 236, in a file of 244 bytes.
    put32(out, 4 + 8 + 16 + 8 + dataBytes + (loop ? 8 + samplerBytes : 0));
    putId(out, "WAVE");
    putId(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, channels);
    put32(out, static_cast<u32>(sound.rate));
    // Bytes per second, then bytes per frame: 44100 in stereo gives 176400 and 4.
    put32(out, static_cast<u32>(sound.rate) * channels * 2);
    put16(out, channels * 2);
    put16(out, 16);
    putId(out, "data");
    put32(out, dataBytes);
    // The cast keeps the two's complement bits, so -1 is written as FF FF. Two bytes a sample keep
    // the chunk even, so it needs no padding byte.
    for (s16 s : sound.samples)
        put16(out, static_cast<u16>(s));
    if (loop) {
        putId(out, "smpl");
        put32(out, samplerBytes);
        put32(out, 0);                                                  // manufacturer
        put32(out, 0);                                                  // product
        put32(out, static_cast<u32>(1000000000.0 / sound.rate + 0.5));  // sample period, ns
        put32(out, 60);                                                 // MIDI unity note
        put32(out, 0);                                                  // pitch fraction
        put32(out, 0);                                                  // SMPTE format
        put32(out, 0);                                                  // SMPTE offset
        put32(out, 1);                                                  // loops
        put32(out, 0);                                                  // sampler data bytes
        put32(out, 0);                                                  // cue id
        put32(out, 0);                                                  // forward
        put32(out, 0);                                                  // start
        put32(out, frames - 1);                                         // end: the last frame
        put32(out, 0);                                                  // fraction
        put32(out, 0);                                                  // play for ever
    }
    return out;
}

namespace {

// Shared by buildSfx and checkWav, so generated and ready-made files are held to the same reader.
bool readWav(Bytes const& bytes, Qe::SimpleWav& wav)
{
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    return wav.load(stream, nullptr, 0);
}

} // namespace

// `wav` is filled before the read-back check, so it may hold bytes even when the result is false;
// go by the return value.
bool buildSfx(std::string const& path, Bytes const& source, Bytes& wav, Diagnostics& diagnostics)
{
    SfxRecipe recipe;
    if (!recipe.parse(path, std::string(source.begin(), source.end()), diagnostics))
        return false;
    Sound sound;
    std::string why;
    if (!synthesize(recipe, sound, why)) {
        diagnostics.error(path, why);
        return false;
    }
    wav = WavWriter::write(sound);
    Qe::SimpleWav back;
    // Compares the frame count and, for a loop, both of its ends. A mismatch means the writer and
    // the engine's reader disagree about the format, not that the recipe is wrong.
    if (!readWav(wav, back) || back.sampleCount != static_cast<int>(sound.frames()) ||
        (sound.loop && (back.loopStart != 0 || back.loopEnd != back.sampleCount - 1))) {
        diagnostics.error(path, "the engine's reader does not read the WAV written as it was written");
        return false;
    }
    return true;
}

// The loaded sound is dropped; what counts is whether the engine accepts the bytes. Nothing in
// them is changed.
bool checkWav(std::string const& path, Bytes const& source, Diagnostics& diagnostics)
{
    Qe::SimpleWav wav;
    if (!readWav(source, wav)) {
        diagnostics.error(path, "the engine's WAV reader refuses this file (its log says why)");
        return false;
    }
    return true;
}

} // namespace QContent
