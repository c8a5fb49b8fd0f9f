// RIFF WAVE files: PCM and Microsoft ADPCM, mono or stereo, with the first
// loop of a sampler chunk. Every length in the file is checked against the
// RIFF size and the stream before anything is read or allocated for it.
#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/SimpleWav.h"
#include "qe/Stream.h"

#include <climits>
#include <cstring>

namespace Qe {

Log log_wav(log_qe, "wav", NOTICE);

namespace {

constexpr u32 fourCc(const char (&id)[5])
{
    // The first character goes in the lowest byte, so "RIFF" gives 0x46464952. The casts to u8
    // keep a character with its top bit set from spreading over the higher bytes.
    return u32(u8(id[0])) | u32(u8(id[1])) << 8 | u32(u8(id[2])) << 16 | u32(u8(id[3])) << 24;
}

constexpr u16 FormatPcm = 1;
constexpr u16 FormatMsAdpcm = 2;
constexpr u16 FormatExtensible = 0xFFFE;

// Reads and discards in pieces of at most 256 bytes: 600 bytes take 256, 256 and 88. Zero or a
// negative count succeeds without touching the stream.
bool skipBytes(InputStream& stream, s64 n)
{
    unsigned char scratch[256];
    while (n > 0) {
        const int step = n < s64(sizeof scratch) ? static_cast<int>(n) : static_cast<int>(sizeof scratch);
        if (stream.read(scratch, step) != step)
            return false;
        n -= step;
    }
    return true;
}

} // namespace

// Releases whatever was read so far and returns false, so load can leave with a single return
// statement from any depth.
bool SimpleWav::fail_(const char* why)
{
    log_wav.write(WARNING, "bad WAV file: %n", why);
    destroy();
    return false;
}

bool SimpleWav::fail_(const char* why, s64 value)
{
    log_wav.write(WARNING, "bad WAV file: %n (%n)", why, value);
    destroy();
    return false;
}

void SimpleWav::destroy()
{
    // A buffer supplied by the caller is only forgotten, never freed. Clearing both fields makes
    // repeated calls harmless.
    if (ownsData)
        delete[] data;
    data = nullptr;
    ownsData = false;
}

bool SimpleWav::load(InputStream& stream, void* buffer, int bufferSize)
{
    // The object may hold an earlier sound. Its data is released and the loop set to -1, meaning
    // none, before the first check can fail.
    destroy();
    dataSize = 0;
    sampleCount = 0;
    samplesPerBlock = 0;
    loopStart = loopEnd = -1;

    // Offsets count from where the stream stands now, so the WAV data need not begin at position
    // 0.
    const s64 origin = stream.position();
    u32 riff, riffSize, wave;
    if (!stream.read_u32(riff) || !stream.read_u32(riffSize) || !stream.read_u32(wave))
        return fail_("shorter than its RIFF header");
    if (riff != fourCc("RIFF") || wave != fourCc("WAVE"))
        return fail_("not a RIFF WAVE file");
    // The RIFF size leaves out its own eight-byte head. With origin 0 and a size of 36, the data
    // ends at 44. The sum is formed in s64 so that a large size cannot wrap.
    const s64 end = origin + 8 + s64(riffSize);

    bool haveFormat = false;
    bool haveData = false;
    bool haveLoop = false;
    int channels = 0;
    // A chunk header alone takes eight bytes, so eight or fewer left over cannot contain any chunk
    // data and are ignored.
    while (end - stream.position() > 8) {
        u32 id, size;
        if (!stream.read_u32(id) || !stream.read_u32(size))
            return fail_("cut short in a chunk header");
        const s64 left = end - stream.position();
        if (s64(size) > left)
            return fail_("a chunk runs past the RIFF data", size);
        if (!stream.mayHold_(size))
            return fail_("a chunk runs past the end of the file", size);
        // Chunks are padded to even sizes; a pad the RIFF data leaves out is
        // not looked for.
        const s64 next = stream.position() + size + ((size & 1) && s64(size) < left ? 1 : 0);

        if (id == fourCc("fmt ")) {
            if (haveFormat)
                return fail_("a second format chunk");
            u16 tag, channelCount, align, bits;
            u32 rate, bytesPerSecond;
            if (!stream.read_u16(tag) || !stream.read_u16(channelCount) || !stream.read_u32(rate) ||
                !stream.read_u32(bytesPerSecond) || !stream.read_u16(align) || !stream.read_u16(bits))
                return fail_("cut short in the format chunk");
            // The format chunk must have exactly the size its tag calls for: 16 for PCM, 16 + 6 +
            // 28 = 50 for ADPCM with its seven coefficient pairs, 16 + 2 + 22 = 40 for extensible.
            // Zero marks an unknown tag.
            const u32 expected = tag == FormatPcm ? 16 : tag == FormatMsAdpcm ? 50 : tag == FormatExtensible ? 40 : 0;
            if (!expected)
                return fail_("unsupported format tag", tag);
            if (size != expected)
                return fail_("format chunk of the wrong size", size);
            if (channelCount != 1 && channelCount != 2)
                return fail_("unsupported channel count", channelCount);
            // The frame count of ADPCM data divides by the block align.
            if (align == 0)
                return fail_("block align 0");
            if (tag == FormatMsAdpcm) {
                u16 extra, perBlock, coefficientCount;
                if (!stream.read_u16(extra) || !stream.read_u16(perBlock) || !stream.read_u16(coefficientCount))
                    return fail_("cut short in the format chunk");
                if (extra != 32)
                    return fail_("ADPCM extra size other than 32", extra);
                if (coefficientCount != 7)
                    return fail_("ADPCM coefficient count other than 7", coefficientCount);
                for (auto& pair : coefficients)
                    for (s16& c : pair) {
                        u16 v;
                        if (!stream.read_u16(v))
                            return fail_("cut short in the format chunk");
                        c = static_cast<s16>(v);
                    }
                // Since the PCM branch accepts only 8 and 16, a stored value of 4 later serves as
                // the mark of ADPCM data.
                if (bits != 4)
                    return fail_("ADPCM bits per sample other than 4", bits);
                // A block holds the headers and then two frames per byte and
                // channel beyond them.
                if (align < AdpcmHeaderBytes * channelCount)
                    return fail_("ADPCM block smaller than its headers", align);
                // With 10 bytes beyond the headers, a mono block holds at most 2 + 20 = 22 frames
                // and a stereo block 2 + 10 = 12.
                const int fitting = 2 + (align - AdpcmHeaderBytes * channelCount) * 2 / channelCount;
                // A block may declare fewer frames than fit, but not more, and not zero, since the
                // predictor check divides by this value.
                if (perBlock == 0 || perBlock > fitting)
                    return fail_("ADPCM samples per block do not fit the block", perBlock);
                samplesPerBlock = perBlock;
            } else {
                if (tag == FormatExtensible) {
                    u16 extra;
                    if (!stream.read_u16(extra))
                        return fail_("cut short in the format chunk");
                    if (extra != 22)
                        return fail_("extensible extra size other than 22", extra);
                    // Valid bits, channel mask and sub-format: the bits per
                    // sample decide.
                }
                if (bits != 8 && bits != 16)
                    return fail_("PCM bits per sample other than 8 or 16", bits);
            }
            channels = channelCount;
            stereo = channelCount == 2;
            sampleRate = rate;
            byteRate = bytesPerSecond;
            blockAlign = align;
            bitsPerSample = bits;
            haveFormat = true;
        } else if (id == fourCc("data")) {
            // Counting the frames needs the channel count, sample width and block size, so the
            // format must come first.
            if (!haveFormat)
                return fail_("sample data before the format chunk");
            if (haveData)
                return fail_("a second data chunk");
            if (size > u32(INT_MAX))
                return fail_("data chunk too large", size);
            s64 frames;
            // ADPCM counts whole blocks only: 600 bytes in blocks of 256 with 500 frames each give
            // 2 * 500 = 1000 frames. For 16-bit stereo PCM, 4000 bytes give 4000 / 2 / 2 = 1000.
            if (bitsPerSample == 4)
                frames = s64(samplesPerBlock) * (size / u32(blockAlign));
            else
                frames = s64(size) / channels / (bitsPerSample / 8);
            if (frames > INT_MAX)
                return fail_("more sample frames than a sample can count", frames);
            // Checked before the read, which writes the whole chunk into the caller's buffer.
            if (buffer && s64(size) > bufferSize)
                return fail_("data chunk larger than the buffer given", size);
            dataSize = static_cast<int>(size);
            sampleCount = static_cast<int>(frames);
            if (buffer) {
                // ownsData is still false from the destroy at the start, so the caller keeps
                // ownership of the buffer.
                data = static_cast<unsigned char*>(buffer);
            } else {
                // An empty chunk still gets one byte, so data is not null after a successful load.
                // ownsData is set straight away so that a failed read below frees the array.
                data = new unsigned char[size ? size : 1];
                ownsData = true;
            }
            if (stream.read(data, dataSize) != dataSize)
                return fail_("cut short in the data chunk");
            // Each block starts with one predictor byte per channel, and the limit of 7 matches
            // the seven coefficient pairs required in the format chunk. Dividing the frame count
            // by the frames per block gives the number of whole blocks.
            if (bitsPerSample == 4) {
                // The decoder indexes the coefficient table with these.
                for (int b = 0; b < sampleCount / samplesPerBlock; ++b)
                    for (int c = 0; c < channels; ++c)
                        if (data[s64(b) * blockAlign + c] >= 7)
                            return fail_("ADPCM predictor index out of range in block", b);
            }
            haveData = true;
        } else if (id == fourCc("smpl")) {
            // The fixed part is nine words, 36 bytes. The check also keeps the subtraction below
            // from wrapping.
            if (size < 36)
                return fail_("sampler chunk too short", size);
            u32 fields[9];
            for (u32& f : fields)
                if (!stream.read_u32(f))
                    return fail_("cut short in the sampler chunk");
            const u32 loops = fields[7];
            // Each loop takes 24 bytes, so a chunk of 84 bytes has room for two. Dividing the
            // size, not multiplying the count, avoids overflow with a huge count.
            if (loops > (size - 36) / 24)
                return fail_("sampler chunk too short for its loops", loops);
            if (loops > 0 && !haveLoop) {
                u32 loop[6];
                for (u32& f : loop)
                    if (!stream.read_u32(f))
                        return fail_("cut short in the sampler chunk");
                // A position too large for an int becomes -2, which the range check after the loop
                // rejects. That check has to wait because the sampler chunk may come before the
                // data chunk that sets the frame count.
                loopStart = static_cast<int>(loop[2] > u32(INT_MAX) ? -2 : s64(loop[2]));
                loopEnd = static_cast<int>(loop[3] > u32(INT_MAX) ? -2 : s64(loop[3]));
                haveLoop = true;
            }
            // The other loops and the sampler data are skipped with the rest.
        }
        // Read, not sought over: a packed member is read front to back only.
        if (!skipBytes(stream, next - stream.position()))
            return fail_("cut short in a chunk", id);
    }
    if (!haveData)
        return fail_(haveFormat ? "no data chunk" : "no format chunk");
    // A loop that does not fit costs only the loop: the sound still loads and plays without one.
    // An end equal to the frame count is accepted.
    if (haveLoop && (loopStart < 0 || loopEnd < loopStart || loopEnd > sampleCount)) {
        log_wav.write(WARNING, "WAV loop %n to %n outside the %n frames dropped", loopStart, loopEnd, sampleCount);
        loopStart = loopEnd = -1;
    }
    return true;
}

bool LoadableSimpleWav::loadableLoad(const PureString& path, InputStream& stream, LoadEvents*)
{
    // Passing no buffer makes wav allocate and own its data.
    if (wav.load(stream, nullptr, 0))
        return true;
    // The reason was already logged by load, which does not know the path; this line adds which
    // sound it was.
    log_wav.write(WARNING, "sound %n not loaded", path);
    return false;
}

void LoadableSimpleWav::loadableDestroy()
{
    fatal("LoadableSimpleWav: samples are not unloaded through a load repository");
}

} // namespace Qe
