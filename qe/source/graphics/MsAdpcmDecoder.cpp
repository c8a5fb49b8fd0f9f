// Microsoft ADPCM to 16-bit PCM, from any frame of a sample. Each block
// starts afresh from its header (predictor index, step, two samples per
// channel), so a stretch is decoded by starting at the block that holds its
// first frame.
#include "qe/SimpleWav.h"

#include <algorithm>

namespace Qe {

namespace {

constexpr int Adaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
constexpr int MinimumStep = 16;
// Far above any step a real encoder reaches; keeps a damaged block's step
// from overflowing.
constexpr int MaximumStep = 1 << 21;

inline int readS16(const unsigned char* p)
{
    return static_cast<s16>(static_cast<u16>(p[0] | p[1] << 8));
}

struct Channel {
    int coefficient1;
    int coefficient2;
    int step;
    int sample1;    // the newer of the two
    int sample2;

    // The next sample from one 4-bit code.
    inline int next(unsigned code)
    {
        const s64 predicted = (s64(sample1) * coefficient1 + s64(sample2) * coefficient2) >> 8;
        const int signedCode = static_cast<int>(code ^ 8) - 8;
        s64 value = predicted + signedCode * step;
        value = value < -32768 ? -32768 : value > 32767 ? 32767 : value;
        sample2 = sample1;
        sample1 = static_cast<int>(value);
        step = (Adaptation[code] * step) >> 8;
        step = step < MinimumStep ? MinimumStep : step > MaximumStep ? MaximumStep : step;
        return sample1;
    }
};

} // namespace

void MsAdpcmDecoder::initialize(const SimpleWav& wav)
{
    data = wav.data;
    dataSize = wav.dataSize;
    blockAlign = wav.blockAlign;
    stereo = wav.stereo;
    samplesPerBlock = wav.samplesPerBlock;
    std::copy(&wav.coefficients[0][0], &wav.coefficients[0][0] + 14, &coefficients[0][0]);
    sampleCount = wav.sampleCount;
}

template <int Channels>
void MsAdpcmDecoder::decodeBlock_(short* out, int block, int from, int to) const
{
    const unsigned char* p = data + s64(block) * blockAlign;
    Channel channel[Channels];
    for (int c = 0; c < Channels; ++c) {
        const unsigned index = p[c] < 7 ? p[c] : 0;    // checked at load
        channel[c].coefficient1 = coefficients[index][0];
        channel[c].coefficient2 = coefficients[index][1];
        channel[c].step = readS16(p + Channels + 2 * c);
        channel[c].sample1 = readS16(p + 3 * Channels + 2 * c);
        channel[c].sample2 = readS16(p + 5 * Channels + 2 * c);
    }
    int frame = from;
    if (frame == 0 && frame < to) {
        for (int c = 0; c < Channels; ++c)
            *out++ = static_cast<short>(channel[c].sample2);
        ++frame;
    }
    if (frame == 1 && frame < to) {
        for (int c = 0; c < Channels; ++c)
            *out++ = static_cast<short>(channel[c].sample1);
        ++frame;
    }
    if (frame >= to)
        return;

    const unsigned char* codes = p + SimpleWav::AdpcmHeaderBytes * Channels;
    if constexpr (Channels == 2) {
        // One byte per frame: left in the high nibble.
        for (int n = 2; n < frame; ++n, ++codes) {
            channel[0].next(*codes >> 4);
            channel[1].next(*codes & 15);
        }
        for (; frame < to; ++frame, ++codes) {
            out[0] = static_cast<short>(channel[0].next(*codes >> 4));
            out[1] = static_cast<short>(channel[1].next(*codes & 15));
            out += 2;
        }
    } else {
        // Two frames per byte, the high nibble first.
        int n = 2;
        for (; n + 1 < frame; n += 2, ++codes) {
            channel[0].next(*codes >> 4);
            channel[0].next(*codes & 15);
        }
        if (n < frame) {
            channel[0].next(*codes >> 4);
            *out++ = static_cast<short>(channel[0].next(*codes++ & 15));
            n += 2;
            ++frame;
        }
        for (; frame + 1 < to; frame += 2, ++codes) {
            out[0] = static_cast<short>(channel[0].next(*codes >> 4));
            out[1] = static_cast<short>(channel[0].next(*codes & 15));
            out += 2;
        }
        if (frame < to)
            *out = static_cast<short>(channel[0].next(*codes >> 4));
    }
}

int MsAdpcmDecoder::decode(short* out, int start, int count) const
{
    const int channels = stereo ? 2 : 1;
    if (count <= 0 || samplesPerBlock <= 0 || !data ||
        blockAlign < SimpleWav::AdpcmHeaderBytes * channels ||
        samplesPerBlock > 2 + (blockAlign - SimpleWav::AdpcmHeaderBytes * channels) * 2 / channels)
        return 0;
    // Only frames the sample holds, whole blocks of its data among them.
    const s64 held = std::min<s64>(sampleCount, s64(samplesPerBlock) * (dataSize / blockAlign));
    s64 first = std::max<s64>(start, 0);
    const s64 last = std::min<s64>(s64(start) + count, held);
    if (first >= last)
        return 0;
    short* at = out + (first - start) * channels;
    int block = static_cast<int>(first / samplesPerBlock);
    int offset = static_cast<int>(first % samplesPerBlock);
    const s64 written = last - first;
    while (first < last) {
        const int to = static_cast<int>(std::min<s64>(samplesPerBlock, offset + (last - first)));
        if (stereo)
            decodeBlock_<2>(at, block, offset, to);
        else
            decodeBlock_<1>(at, block, offset, to);
        at += (to - offset) * channels;
        first += to - offset;
        ++block;
        offset = 0;
    }
    return static_cast<int>(written);
}

} // namespace Qe
