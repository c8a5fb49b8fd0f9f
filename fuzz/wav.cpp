// Sound files: the WAV reader, then for a 4-bit file the ADPCM decoder over
// every frame, as the voices decode a sample stretch by stretch.
#include "FuzzTarget.h"
#include "support/SeedHelpers.h"

#include "qcontent/Sfx.h"
#include "qe/SimpleWav.h"
#include "qe/Stream.h"

#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

void run(const uint8_t* data, size_t size) {
    if (size > (4u << 20))
        return;
    Qe::MemoryInputStream stream(data, static_cast<int>(size));
    Qe::SimpleWav wav;
    if (!wav.load(stream, nullptr, 0) || wav.bitsPerSample != 4)
        return;
    if (wav.sampleCount > (1 << 22))
        return;
    Qe::MsAdpcmDecoder decoder;
    decoder.initialize(wav);
    const int channels = wav.stereo ? 2 : 1;
    std::vector<short> out(static_cast<size_t>(wav.sampleCount) * channels + 2);
    const int written = decoder.decode(out.data(), 0, wav.sampleCount);
    if (written < 0 || written > wav.sampleCount)
        QeFuzz::fault("the decoder wrote frames the sample does not have");
    // A stretch from the middle, as a voice that resumes.
    if (wav.sampleCount > 2)
        decoder.decode(out.data(), wav.sampleCount / 2 - 1, 3);
}

void seeds(QeFuzz::Seeds& out) {
    for (const char* name : {"adpcm-mono.wav", "adpcm-stereo.wav", "pcm16-stereo.wav", "pcm8-mono.wav"}) {
        const std::string bytes = QeFuzz::dataFile((std::string("sounds/") + name).c_str());
        if (!bytes.empty())
            out.add(name, QeFuzz::bytesOf(bytes));
    }
    // A looped stereo wave as the content tool writes it: the sampler chunk.
    QContent::SfxRecipe recipe;
    QContent::Diagnostics diagnostics;
    QContent::Sound sound;
    std::string why;
    if (!recipe.parse("hum.sfx.cfg", "length = 0.05\nloop = 1\nchannels = 2\nvoice = { osc = sine freq = 110 }\n",
                      diagnostics) ||
        !QContent::synthesize(recipe, sound, why))
        QeFuzz::fault("the looped recipe no longer makes a sound");
    const QContent::Bytes wav = QContent::WavWriter::write(sound);
    out.add("looped-stereo.wav", QeFuzz::Bytes(wav.begin(), wav.end()));
    // Demo table samples as the game reads them: a one-shot and the music.
    for (auto& [name, bytes] : QeFuzz::contentMembers(".wav"))
        if (name.find("bumper") != std::string::npos || name.find("music") != std::string::npos)
            out.add("content_" + name, std::move(bytes));
}

} // namespace

QE_FUZZ_TARGET(wav, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
