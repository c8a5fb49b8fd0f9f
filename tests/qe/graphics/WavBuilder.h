#pragma once
// WAV files built in memory, chunk by chunk, so a test can lay out any chunk
// order and size; and a small Microsoft ADPCM block maker.
#include "GraphicsTestSupport.h"

#include <string>

namespace GraphicsTest {

class WavBuilder {
public:
    // A chunk with any id and body; odd bodies get their pad byte unless
    // told otherwise.
    WavBuilder& chunk(const std::string& id, const Bytes& body, bool pad = true)
    {
        m_body.insert(m_body.end(), id.begin(), id.end());
        put32(m_body, static_cast<u32>(body.size()));
        m_body.insert(m_body.end(), body.begin(), body.end());
        if (pad && (body.size() & 1))
            m_body.push_back(0);
        return *this;
    }
    WavBuilder& pcmFormat(int channels, int bits, u32 rate = 22050)
    {
        Bytes b;
        const int align = channels * bits / 8;
        put16(b, 1);
        put16(b, static_cast<unsigned>(channels));
        put32(b, rate);
        put32(b, rate * static_cast<u32>(align));
        put16(b, static_cast<unsigned>(align));
        put16(b, static_cast<unsigned>(bits));
        return chunk("fmt ", b);
    }
    WavBuilder& extensibleFormat(int channels, int bits, u32 rate = 22050)
    {
        Bytes b;
        const int align = channels * bits / 8;
        put16(b, 0xFFFE);
        put16(b, static_cast<unsigned>(channels));
        put32(b, rate);
        put32(b, rate * static_cast<u32>(align));
        put16(b, static_cast<unsigned>(align));
        put16(b, static_cast<unsigned>(bits));
        put16(b, 22);
        put16(b, static_cast<unsigned>(bits));
        put32(b, channels == 2 ? 3 : 4);
        for (int i = 0; i < 16; ++i)
            b.push_back(static_cast<unsigned char>(i == 0 ? 1 : 0));
        return chunk("fmt ", b);
    }
    // The standard coefficient set unless others are given.
    WavBuilder& adpcmFormat(int channels, int blockAlign, int samplesPerBlock, u32 rate = 22050,
                            int extra = 32, int coefficientCount = 7)
    {
        static const int standard[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
        Bytes b;
        put16(b, 2);
        put16(b, static_cast<unsigned>(channels));
        put32(b, rate);
        put32(b, rate * static_cast<u32>(blockAlign) / static_cast<u32>(samplesPerBlock));
        put16(b, static_cast<unsigned>(blockAlign));
        put16(b, 4);
        put16(b, static_cast<unsigned>(extra));
        put16(b, static_cast<unsigned>(samplesPerBlock));
        put16(b, static_cast<unsigned>(coefficientCount));
        for (const auto& pair : standard) {
            put16(b, static_cast<unsigned>(pair[0] & 0xFFFF));
            put16(b, static_cast<unsigned>(pair[1] & 0xFFFF));
        }
        return chunk("fmt ", b);
    }
    WavBuilder& data(const Bytes& bytes, bool pad = true) { return chunk("data", bytes, pad); }
    // A sampler chunk with the given (start, end) loops and sampler data.
    WavBuilder& sampler(const std::vector<std::pair<u32, u32>>& loops, int samplerDataBytes = 0)
    {
        Bytes b;
        for (int i = 0; i < 7; ++i)
            put32(b, i == 3 ? 60 : 0);
        put32(b, static_cast<u32>(loops.size()));
        put32(b, static_cast<u32>(samplerDataBytes));
        for (const auto& [start, end] : loops) {
            put32(b, 1);
            put32(b, 0);
            put32(b, start);
            put32(b, end);
            put32(b, 0);
            put32(b, 0);
        }
        // Sampler data that would read as a chunk header if it were not
        // skipped.
        for (int i = 0; i < samplerDataBytes; ++i)
            b.push_back(static_cast<unsigned char>("data\xff\xff\xff\x7f"[i % 8]));
        return chunk("smpl", b);
    }
    Bytes raw() const { return m_body; }
    // RIFF header with the right size (or the given one) over the chunks.
    Bytes file(long long riffSize = -1) const
    {
        Bytes out{'R', 'I', 'F', 'F'};
        put32(out, static_cast<u32>(riffSize >= 0 ? riffSize : static_cast<long long>(m_body.size()) + 4));
        putBytes(out, {'W', 'A', 'V', 'E'});
        out.insert(out.end(), m_body.begin(), m_body.end());
        return out;
    }

private:
    Bytes m_body;
};

// One ADPCM block: per channel predictor, step, sample 1, sample 2, then
// `codes` (bytes as they go into the block, padded with zero codes to the
// block size).
inline Bytes adpcmBlock(int blockAlign, const std::vector<int>& predictors, const std::vector<int>& steps,
                        const std::vector<int>& sample1, const std::vector<int>& sample2, const Bytes& codes)
{
    Bytes b;
    for (int p : predictors)
        b.push_back(static_cast<unsigned char>(p));
    for (int s : steps)
        put16(b, static_cast<unsigned>(s & 0xFFFF));
    for (int s : sample1)
        put16(b, static_cast<unsigned>(s & 0xFFFF));
    for (int s : sample2)
        put16(b, static_cast<unsigned>(s & 0xFFFF));
    b.insert(b.end(), codes.begin(), codes.end());
    b.resize(static_cast<size_t>(blockAlign), 0);
    return b;
}

} // namespace GraphicsTest
