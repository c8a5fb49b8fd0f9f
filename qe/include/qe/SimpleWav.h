#pragma once
// Sound samples: RIFF WAVE files read into memory (8- or 16-bit PCM, or
// Microsoft ADPCM at 4 bits per sample; mono or stereo; an optional loop from
// the sampler chunk), the loadable that reads one on the loader thread, and
// the ADPCM decoder the sound voices call to turn any stretch of a sample
// into 16-bit PCM.
//
// Samples arrive in downloaded table packages, so the reader trusts nothing:
// a malformed file makes `load` log why and return false, and the decoder
// writes only frames the sample holds.
#include "qe/Loadable.h"
#include "qe/Types.h"

namespace Qe {

class InputStream;

class SimpleWav {
public:
    // Microsoft ADPCM blocks start with one header of this many bytes per
    // channel: predictor index, step, two samples.
    static constexpr int AdpcmHeaderBytes = 7;

    SimpleWav() = default;
    ~SimpleWav() { destroy(); }
    SimpleWav(const SimpleWav&) = delete;
    SimpleWav& operator=(const SimpleWav&) = delete;

    // Reads a whole file from the stream. With a buffer the sample bytes go
    // there (the "data" chunk must fit in bufferSize) and stay the caller's;
    // without one they are allocated and owned. False, with the reason
    // logged and nothing owned, for a malformed or truncated file.
    bool load(InputStream& stream, void* buffer, int bufferSize);
    // Frees owned sample bytes; the sample is empty afterwards.
    void destroy();

    bool stereo = false;
    u32 sampleRate = 0;
    int bitsPerSample = 0;          // 8 or 16 PCM, 4 ADPCM
    int dataSize = 0;               // bytes of sample data
    u32 byteRate = 0;               // as stored
    int blockAlign = 0;             // bytes per ADPCM block or PCM frame
    int sampleCount = 0;            // frames (one value per channel each)
    unsigned char* data = nullptr;  // as stored in the file
    int loopStart = -1;             // frames; both -1 without a loop
    int loopEnd = -1;
    int samplesPerBlock = 0;        // ADPCM frames per block, 0 for PCM
    s16 coefficients[7][2] = {};    // ADPCM predictor pairs, as stored
    bool ownsData = false;

private:
    bool fail_(const char* why);
    bool fail_(const char* why, s64 value);
};

class LoadableSimpleWav : public Loadable {
public:
    LoadableSimpleWav() = default;
    ~LoadableSimpleWav() override = default;

    bool loadableLoad(const PureString& path, InputStream& stream, LoadEvents* events) override;
    // Samples are never unloaded through a load repository.
    void loadableDestroy() override;

    SimpleWav wav;
};

class MsAdpcmDecoder {
public:
    // Copies what decoding needs; the sample bytes stay the sample's.
    void initialize(const SimpleWav& wav);

    // Writes frames start .. start + count - 1 as interleaved signed 16-bit
    // PCM (left, then right), frame start + i at out[i * channels]. Frames
    // outside [0, sampleCount) are not written; the result is the number of
    // frames written.
    int decode(short* out, int start, int count) const;

    const unsigned char* data = nullptr;
    int dataSize = 0;
    int blockAlign = 0;
    bool stereo = false;
    int samplesPerBlock = 0;
    s16 coefficients[7][2] = {};
    int sampleCount = 0;

private:
    // Frames [from, to) of block `block` to out (interleaved).
    template <int Channels>
    void decodeBlock_(short* out, int block, int from, int to) const;
};

} // namespace Qe
