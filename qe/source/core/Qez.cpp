/*
 * Unpacks a compressed member block by block from a source stream, strictly front to back, and can
 * also copy runs of bytes from a base stream. setStream must come first: it sizes the buffers by
 * the mode in the flags and resets the state. lread then parses block headers and has decodeBlock_
 * unpack into the caller's memory, or into the spill buffer when the caller wants less than a
 * block. Decoded blocks are also appended to a ring window that the windowed decoders are given. A
 * parsed header, spilled bytes or an unfinished base copy can carry over to the next lread.
 */
#include "qe/Qez.h"

#include "qe/Checksum.h"
#include "qe/Fatal.h"

#include <cstdlib>
#include <cstring>

namespace Qe {

// A result of 0 means an unknown mode, which setStream turns into a fatal error. The value also
// caps the block size lread accepts and sets the size of the spill buffer.
int qezLargestBlock(int mode)
{
    switch (mode) {
    case 1: return 4096;
    case 2: return 524288;
    case 3: return 32768;
    case 4: return 65536;
    default: return 0;
    }
}

// Each size is somewhat above the mode's largest block, so a block whose packed form outgrew its
// contents still fits: mode 2 takes up to 525312 packed bytes for at most 524288 unpacked ones.
// fetchPacked_ refuses longer input.
int qezBlockBufferSize(int mode)
{
    switch (mode) {
    case 1: return 4100;
    case 2: return 525312;
    case 3: return 36864;
    case 4: return 66560;
    default: return 0;
    }
}

// Nonzero sizes must be powers of two, because appendToWindow_ wraps with a mask of size minus
// one. Modes 2 and 4 get 0, hence no window, and appendToWindow_ then does nothing.
int qezWindowSize(int mode)
{
    return mode == 1 ? 4096 : (mode == 3 ? 32768 : 0);
}

// Mixes one byte of the packed length with one byte of the unpacked size per output byte; the size
// byte is taken one place further on. Both fields are gone through twice, with different
// constants. For unpackedSize 0x010203 and packedLength 0x10, out[0] is 0x10 * 0x1D + 0x51 =
// 0x221, xored with 0x02 and cut to 0x23.
void qezBlockCheckBytes(u32 unpackedSize, u32 packedLength, u8 out[6])
{
    static constexpr u8 kAdd[6] = {0x51, 0xA7, 0x3C, 0xE2, 0x96, 0x0D};
    static constexpr u8 kMul[6] = {0x1D, 0x35, 0x4B, 0x63, 0x79, 0x8F};
    for (int i = 0; i < 6; ++i) {
        u8 p = static_cast<u8>(packedLength >> (8 * (i % 3)));
        u8 s = static_cast<u8>(unpackedSize >> (8 * ((i + 1) % 3)));
        out[i] = static_cast<u8>((p * kMul[i] + kAdd[i]) ^ s);
    }
}

// lread passes 0 for the copy size and 1 for the skip distance. Headers with 16-bit fields hold
// just the low half, so lread masks the result: a size of 0 gives 0x9E3779B9 and is compared as
// 0x79B9.
u32 qezBaseCheckWord(u32 value, int which)
{
    return which == 0 ? (value ^ 0x9E3779B9u) : ((value ^ 0x7F4A7C15u) * 0x2545F491u);
}

QezInputStream::QezInputStream() = default;

QezInputStream::~QezInputStream()
{
    freeAll_();
}

// The sizes are zeroed along with the pointers because setStream compares sizes to decide whether
// to allocate; a stale size would leave it with a null buffer. Calling this twice, as ldestroy
// followed by the destructor does, is harmless since free accepts null.
void QezInputStream::freeAll_()
{
    std::free(m_blockBuffer);
    std::free(m_window);
    std::free(m_spill);
    m_blockBuffer = nullptr;
    m_window = nullptr;
    m_spill = nullptr;
    m_blockBufferSize = 0;
    m_windowSize = 0;
    m_spillSize = 0;
    m_spillStart = m_spillEnd = 0;
}

// The source is kept as a pointer and must outlive the reads. The base stream is left as it was. A
// negative size is treated as an empty member.
void QezInputStream::setStream(InputStream& source, int size, unsigned flags)
{
    int mode = static_cast<int>(flags & QezFlags::ModeMask);
    int largest = qezLargestBlock(mode);
    if (largest == 0)
        fatal("QezInputStream: unsupported compression mode");
    m_source = &source;
    m_size = size > 0 ? size : 0;
    m_remaining = m_size;
    m_flags = static_cast<s32>(flags);
    // -1 means no header is waiting, since lread takes any value from 0 up as a block type.
    m_pendingType = -1;
    m_pendingSize = 0;
    m_baseBytesLeft = 0;
    m_spillStart = m_spillEnd = 0;

    allocateBuffer_(largest);
    int blockBytes = qezBlockBufferSize(mode);
    // An unchanged size keeps the buffer, so consecutive members of one mode share a single
    // allocation.
    if (m_blockBufferSize != blockBytes) {
        std::free(m_blockBuffer);
        m_blockBuffer = static_cast<u8*>(std::malloc(static_cast<size_t>(blockBytes)));
        m_blockBufferSize = blockBytes;
    }
    int windowBytes = qezWindowSize(mode);
    if (m_windowSize != windowBytes) {
        std::free(m_window);
        m_window = windowBytes ? static_cast<u8*>(std::calloc(static_cast<size_t>(windowBytes), 1)) : nullptr;
        m_windowSize = windowBytes;
    }
    // Matches never reach before the start of the member, so every member
    // starts with an empty history (for mode 1 as well: a match into the
    // previous member's bytes is refused, not served).
    m_windowPosition = 0;
    // A spill buffer of the wrong size is dropped but not replaced; lread allocates one when a
    // read first ends inside a block.
    if (m_spillSize != 0 && m_spillSize != largest) {
        std::free(m_spill);
        m_spill = nullptr;
        m_spillSize = 0;
    }
    m_sourcePosition = 0;
    m_areaEnd = UnboundedArea;
    m_lastError.clear();
}

bool QezInputStream::getSize(s64& size)
{
    size = m_size;
    return true;
}

void QezInputStream::ldestroy()
{
    freeBuffer_();
    freeAll_();
}

// Old output is not kept for rereading, so every seek is fatal, even one to the current position.
bool QezInputStream::lseekSet(s64, SysError&)
{
    fatal("QezInputStream: a compressed member is read front to back only");
}

void QezInputStream::lsetWholeArea()
{
    fatal("QezInputStream: a compressed member is read front to back only");
}

// Refuses to run unless the window has the 4096 bytes of mode 1; decodeBlock_ reports a false
// result as CheckFailed.
bool QezInputStream::decompress_m1(void const* packed, int packedLength, void* out, int n)
{
    if (!m_window || m_windowSize != 4096)
        return false;
    return lzssDecode(static_cast<unsigned char const*>(packed), packedLength, static_cast<unsigned char*>(out), n,
                      m_window, m_windowPosition);
}

bool QezInputStream::decompress_m2(InputBitStream_Memory& in, void* out, int n)
{
    if (!m_window || m_windowSize != 32768)
        return false;
    return huffmanDecodeWindowed(in, static_cast<unsigned char*>(out), n, m_window, m_windowPosition);
}

// Copies freshly decoded bytes into the ring. m_windowPosition counts all bytes appended since
// setStream and is reduced to an index only on use; its wrap at 2^32 does no harm because the
// window size divides that number.
void QezInputStream::appendToWindow_(u8 const* data, int n)
{
    if (!m_window || n <= 0)
        return;
    u32 const total = static_cast<u32>(n);
    u32 pos = m_windowPosition;
    int const w = m_windowSize;
    // Just the last w bytes can survive, so the rest is skipped and the position moved along with
    // it, which puts each byte where a full copy would have. With w = 4096 and n = 5000, 904 bytes
    // are skipped.
    if (n > w) {
        data += n - w;
        pos += static_cast<u32>(n - w);
        n = w;
    }
    // The copy splits where the ring ends: at position 4000 in a 4096-byte window, 200 bytes go in
    // as 96 at index 4000 and 104 at index 0.
    int idx = static_cast<int>(pos & static_cast<u32>(w - 1));
    int first = n < w - idx ? n : w - idx;
    std::memcpy(m_window + idx, data, static_cast<size_t>(first));
    if (n > first)
        std::memcpy(m_window, data + first, static_cast<size_t>(n - first));
    m_windowPosition += total;
}

// Yields a pointer to the packed bytes in one of two ways. In place, the source's cursor has not
// moved, so the caller must finish with releasePacked_ and must not read the source before that.
// Otherwise the bytes were copied to m_blockBuffer and the source has already advanced.
bool QezInputStream::fetchPacked_(int packedLength, u8 const*& packed, SysError& error)
{
    if (packedLength < 0 || packedLength > m_blockBufferSize) {
        error.code = SysError::CheckFailed;
        return false;
    }
    // Packed bytes already in the source's buffer are decoded where they lie.
    if (m_source->available() >= packedLength) {
        packed = m_source->m_cursor;
        return true;
    }
    if (m_source->read(m_blockBuffer, packedLength) != packedLength) {
        error = m_source->lastError();
        // A short read with no error recorded by the source means the data ran out, so the caller
        // still gets a nonzero code.
        if (error.code == 0)
            error.code = SysError::EndOfData;
        return false;
    }
    packed = m_blockBuffer;
    return true;
}

void QezInputStream::releasePacked_(int packedLength, bool inPlace)
{
    if (inPlace)
        m_source->m_cursor += packedLength;
}

namespace {

// Low byte first: 00 00 08 gives 0x080000 = 524288. On a short read v keeps its value.
bool readU24(InputStream& s, u32& v)
{
    u8 b[3];
    if (s.read(b, 3) != 3)
        return false;
    v = b[0] | (b[1] << 8) | (static_cast<u32>(b[2]) << 16);
    return true;
}

void takeSourceError(InputStream& s, SysError& error)
{
    error = s.lastError();
    if (error.code == 0)
        error.code = SysError::EndOfData;
}

} // namespace

// Decodes the block whose type and unpacked size are known into dst (which
// holds size bytes). The block's remaining header fields come first.
int QezInputStream::decodeBlock_(int type, int size, u8* dst, SysError& error)
{
    // Returns size, or -1 with error set. lread has already checked the type and size, so neither
    // is tested again here.
    bool const checked = (m_flags & QezFlags::Checked) != 0;
    InputStream& src = *m_source;
    if (type == QezBlock::Stored) {
        u32 checkWord;
        if (checked && !src.read_u32(checkWord)) {
            takeSourceError(src, error);
            return -1;
        }
        if (src.read(dst, size) != size) {
            takeSourceError(src, error);
            return -1;
        }
        // Stored bytes belong to the history too; leaving them out would shift the window position
        // for the blocks that follow.
        appendToWindow_(dst, size);
        return size;
    }

    u32 packedLength = 0;
    u32 crc = 0;
    // Windowed blocks have a 16-bit packed length, the others a 24-bit one followed, when checked,
    // by six check bytes. The && and || chains read the fields in stream order, so the operands
    // must not be rearranged.
    if (type == QezBlock::Lzss || type == QezBlock::HuffmanWindow) {
        u16 p;
        if (!src.read_u16(p) || (checked && !src.read_u32(crc))) {
            takeSourceError(src, error);
            return -1;
        }
        packedLength = p;
    } else {
        u8 check[6];
        if (!readU24(src, packedLength) || (checked && (src.read(check, 6) != 6 || !src.read_u32(crc)))) {
            takeSourceError(src, error);
            return -1;
        }
        // The lengths are verified before packedLength is used to fetch anything.
        if (checked) {
            u8 expected[6];
            qezBlockCheckBytes(static_cast<u32>(size), packedLength, expected);
            if (std::memcmp(check, expected, 6) != 0) {
                error.code = SysError::CheckFailed;
                return -1;
            }
        }
    }

    int const p = static_cast<int>(packedLength);
    u8 const* packed = nullptr;
    if (!fetchPacked_(p, packed, error))
        return -1;
    // Comparing the pointer tells which way fetchPacked_ went, and so whether the cursor still has
    // to move.
    bool const inPlace = packed != m_blockBuffer;
    // The checksum covers the packed bytes, so damage is caught before a decoder sees them.
    if (checked && crc32(packed, p) != crc) {
        releasePacked_(p, inPlace);
        error.code = SysError::CheckFailed;
        return -1;
    }
    bool ok;
    switch (type) {
    case QezBlock::Lzss:
        ok = decompress_m1(packed, p, dst, size);
        break;
    case QezBlock::HuffmanWindow: {
        InputBitStream_Memory bits(packed, p);
        ok = decompress_m2(bits, dst, size);
        break;
    }
    case QezBlock::RepeatFull:
    case QezBlock::Repeat:
        ok = qezDecompressT1(packed, p, dst, size);
        break;
    // lread lets no unknown type through, so what arrives here is Variant or VariantFull.
    default:
        ok = qezDecompressT2(packed, p, dst, size);
        break;
    }
    // Done before ok is looked at, so the source ends up past the block even when decoding failed.
    releasePacked_(p, inPlace);
    if (!ok) {
        error.code = SysError::CheckFailed;
        return -1;
    }
    appendToWindow_(dst, size);
    return size;
}

int QezInputStream::lread(void* dstv, int n, SysError& error)
{
    u8* dst = static_cast<u8*>(dstv);
    // Requests are clamped to the rest of the member. Zero or negative n returns 0 without an
    // error; EndOfData is set only once nothing remains.
    int const c = n < m_remaining ? n : m_remaining;
    if (c <= 0) {
        if (m_remaining <= 0)
            error.code = SysError::EndOfData;
        return 0;
    }
    if (!m_source) {
        error.code = SysError::OsError;
        return 0;
    }
    int const mode = m_flags & static_cast<int>(QezFlags::ModeMask);
    int const largest = qezLargestBlock(mode);
    int delivered = 0;

    // Leftovers of the previous call go first. Spilled bytes and an open base copy cannot both
    // exist, because either one arises only when a call has been filled completely.
    if (m_spillStart < m_spillEnd) {
        int k = m_spillEnd - m_spillStart;
        if (k > c)
            k = c;
        std::memcpy(dst, m_spill + m_spillStart, static_cast<size_t>(k));
        m_spillStart += k;
        delivered = k;
    } else if (m_baseBytesLeft > 0) {
        int k = m_baseBytesLeft < c ? m_baseBytesLeft : c;
        int got = m_baseStream ? m_baseStream->read(dst, k) : 0;
        if (got != k) {
            if (m_baseStream)
                takeSourceError(*m_baseStream, error);
            else
                error.code = SysError::OsError;
            m_baseBytesLeft = 0;
            return 0;
        }
        m_baseBytesLeft -= k;
        delivered = k;
    }

    while (delivered < c) {
        int type;
        int size;
        // This header passed the size checks when it was parsed, and the count of bytes left has
        // not changed since, so it is used as is.
        if (m_pendingType >= 0) {
            type = m_pendingType;
            size = m_pendingSize;
            m_pendingType = -1;
        } else {
            u8 t;
            if (!m_source->read_u8(t)) {
                takeSourceError(*m_source, error);
                break;
            }
            type = t;
            if (type == QezBlock::BaseCopy16 || type == QezBlock::BaseCopy32) {
                bool const checked = (m_flags & QezFlags::Checked) != 0;
                u32 copySize = 0;
                u32 skip = 0;
                u32 check0 = 0;
                u32 check1 = 0;
                bool ok;
                if (type == QezBlock::BaseCopy16) {
                    // A short header leaves the words unread: they are
                    // copied before `ok` is looked at.
                    u16 a = 0, b = 0, x = 0, y = 0;
                    ok = m_source->read_u16(a) && m_source->read_u16(b) &&
                         (!checked || (m_source->read_u16(x) && m_source->read_u16(y)));
                    copySize = a;
                    skip = b;
                    check0 = x;
                    check1 = y;
                } else {
                    ok = m_source->read_u32(copySize) && m_source->read_u32(skip) &&
                         (!checked || (m_source->read_u32(check0) && m_source->read_u32(check1)));
                }
                if (!ok) {
                    takeSourceError(*m_source, error);
                    break;
                }
                u32 const mask = type == QezBlock::BaseCopy16 ? 0xFFFFu : 0xFFFFFFFFu;
                if (checked && ((qezBaseCheckWord(copySize, 0) & mask) != check0 ||
                                (qezBaseCheckWord(skip, 1) & mask) != check1)) {
                    error.code = SysError::CheckFailed;
                    break;
                }
                if (!m_baseStream) {
                    error.code = SysError::OsError;
                    break;
                }
                // Compared as unsigned, so a huge 32-bit size is refused here and the cast to int
                // below cannot overflow.
                if (copySize > static_cast<u32>(m_remaining - delivered)) {
                    error.code = SysError::CheckFailed;
                    break;
                }
                if (skip && !m_baseStream->skip(static_cast<s64>(skip))) {
                    takeSourceError(*m_baseStream, error);
                    break;
                }
                int const want = static_cast<int>(copySize);
                // A copy longer than the request is split: with 100 bytes wanted and a copySize of
                // 300, 100 are read now and 200 stay in m_baseBytesLeft.
                int k = want < c - delivered ? want : c - delivered;
                if (m_baseStream->read(dst + delivered, k) != k) {
                    takeSourceError(*m_baseStream, error);
                    break;
                }
                delivered += k;
                m_baseBytesLeft = want - k;
                continue;
            }
            bool sized = true;
            u16 s16v = 0;
            u32 s24v = 0;
            switch (type) {
            case QezBlock::Stored:
                sized = m_source->read_u16(s16v);
                size = s16v;
                break;
            case QezBlock::Lzss:
            case QezBlock::HuffmanWindow:
                // These decoders need the window of their own mode.
                if ((type == QezBlock::Lzss && mode != 1) || (type == QezBlock::HuffmanWindow && mode != 3)) {
                    error.code = SysError::OsError;
                    size = -1;
                    break;
                }
                sized = m_source->read_u16(s16v);
                size = s16v;
                break;
            // The two Full types carry no size field; their size is fixed by the type.
            case QezBlock::RepeatFull:
                size = 524288;
                break;
            case QezBlock::VariantFull:
                size = 65536;
                break;
            case QezBlock::Repeat:
            case QezBlock::Variant:
                sized = readU24(*m_source, s24v);
                size = static_cast<int>(s24v);
                break;
            default:
                error.code = SysError::OsError;
                size = -1;
                break;
            }
            // A break inside the switch leaves only the switch, so -1 carries the failure out to
            // this point, with error already set.
            if (size < 0)
                break;
            if (!sized) {
                takeSourceError(*m_source, error);
                break;
            }
            // A block larger than its mode allows, or than what is left of
            // the member, cannot belong to it.
            if (size > largest || size > m_remaining - delivered) {
                error.code = SysError::CheckFailed;
                break;
            }
        }

        int const room = c - delivered;
        if (size > room) {
            // Something can be returned already, so the block is put off. The next call starts
            // with this header and may have room to decode directly, sparing a copy through the
            // spill buffer.
            if (delivered > 0) {
                m_pendingType = type;
                m_pendingSize = size;
                break;
            }
            // Nothing has been delivered in this call, so the spill buffer holds no unread bytes
            // and may be overwritten. For a request of 100 and a block of 4096, bytes 100 to 4095
            // wait for later calls.
            if (!m_spill) {
                m_spill = static_cast<u8*>(std::malloc(static_cast<size_t>(largest)));
                m_spillSize = largest;
            }
            if (decodeBlock_(type, size, m_spill, error) < 0)
                break;
            std::memcpy(dst, m_spill, static_cast<size_t>(room));
            m_spillStart = room;
            m_spillEnd = size;
            delivered = c;
            break;
        }
        if (decodeBlock_(type, size, dst + delivered, error) < 0)
            break;
        delivered += size;
    }
    // Bytes delivered before an error still count, so a caller can get a short result together
    // with an error code.
    m_remaining -= delivered;
    return delivered;
}

} // namespace Qe
