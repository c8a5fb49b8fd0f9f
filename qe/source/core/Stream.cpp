/*
 * Moves bytes between callers and their sources or targets through buffers. An input stream keeps
 * a readable view (m_dataStart, m_cursor, m_dataEnd) over its buffer, while m_sourcePosition tells
 * how far the source itself has been read; read_() drains the view and then calls lread(), and a
 * seek drops the view and calls lseekSet(). For a memory stream the block itself is the buffer and
 * the source already stands at its end. The buffered output collects bytes for a target and has to
 * flush before anything bypasses its buffer, or the order would break. The wrappers at the end
 * widen 8-bit text to 16 bits on its way out.
 */
#include "qe/Stream.h"

#include "qe/Fatal.h"

#include <algorithm>
#include <cerrno>

namespace Qe {

NullInputStreamErrorHandler nullInputStreamErrorHandler;
InputStreamErrorHandler* defaultInputStreamErrorHandler = &nullInputStreamErrorHandler;

BufferedOutputStream bostr;
BufferedOutputStream bestr;

// ---------------------------------------------------------------------------
// SysError

void SysError::setFromErrno()
{
    // errno must still hold the failure, so call this before any other library call that could
    // change it.
    setFromErrno(errno);
}

void SysError::setFromErrno(int error)
{
    systemError = error;
    code = error == 0 ? None : (error == ENOENT ? OsNoSuchFile : OsError);
}

// ---------------------------------------------------------------------------
// InputStream

InputStream::InputStream() : m_errorHandler(defaultInputStreamErrorHandler) {}

InputStream::~InputStream()
{
    if (m_ownsBuffer) delete[] m_buffer;
}

void InputStream::failFatal_(const char* message)
{
    // The handler has to run first, because fatal() does not come back.
    if (m_errorHandler) m_errorHandler->onError();
    fatal(message);
}

namespace {

// A source that delivered nothing without saying why has simply ended.
void takeSourceError(SysError& last, const SysError& source)
{
    if (source.code != SysError::None) last = source;
    else last = SysError{SysError::EndOfData, 0};
}

} // namespace

// Returns the number of bytes delivered. A count below a positive n means m_lastError has been
// set; n of zero or less gives 0 and leaves m_lastError alone.
int InputStream::read_(void* dst, int n)
{
    if (n <= 0) return 0;
    u8* out = static_cast<u8*>(dst);

    // 1. What the buffer still holds.
    int done = std::min(available(), n);
    if (done > 0) {
        std::memcpy(out, m_cursor, static_cast<size_t>(done));
        m_cursor += done;
        out += done;
        if (done == n) return done;
    }
    s64 r = n - done;

    // 2. Never read past the end of the readable area.
    bool clamped = false;
    // With m_areaEnd at 100, the source at 90 and 30 bytes still wanted, r becomes 10 and the
    // shortfall is reported at the end.
    if (m_sourcePosition + r > m_areaEnd) {
        r = m_areaEnd - m_sourcePosition;
        clamped = true;
        if (r <= 0) {
            m_cursor = m_dataEnd;
            m_lastError = SysError{SysError::EndOfData, 0};
            return done;
        }
    }

    // 3. The buffer is used up.
    m_dataStart = m_dataEnd = m_cursor = nullptr;
    // Near the end of the area c can fall below 64 even with a larger buffer; r was cut to that
    // same rest, so it cannot exceed c and the direct path is not needed.
    s64 c = std::min<s64>(m_bufferSize, m_areaEnd - m_sourcePosition);

    SysError error;
    if (c >= 64 || m_bufferSize == 0) {
        // 4. Large requests go straight into the caller's memory, in whole
        // multiples of 64 bytes while the buffer takes the tail; without a
        // buffer (c is 0) all of it.
        const bool unbuffered = m_bufferSize == 0;
        // With 1000 bytes wanted, a buffer of 256 and enough area left, 960 go directly to the
        // caller and the last 40 come out of a refilled buffer. A source may deliver less than
        // asked, so the request is worked out anew each time.
        while (r > c) {
            const int want = unbuffered ? static_cast<int>(r) : static_cast<int>(std::min<s64>(r, 0x7FFFFFC0) & ~s64(63));
            const int got = lread(out, want, error);
            if (got < 1) {
                takeSourceError(m_lastError, error);
                return done;
            }
            m_sourcePosition += got;
            out += got;
            done += got;
            r -= got;
        }
    }

    // 5. Refill the buffer and hand out the rest from it.
    if (r > 0) {
        // Direct reads may have moved m_sourcePosition since c was computed, so the area is
        // measured again.
        const int want = static_cast<int>(std::min<s64>(c, m_areaEnd - m_sourcePosition));
        int got = 0;
        while (got < want) {
            const int k = lread(m_buffer + got, want - got, error);
            // A source that stops early ends the refill, not the read: if 100 bytes arrived and 40
            // are wanted, the call succeeds and the error is left for a later read to meet.
            if (k < 1) break;
            got += k;
            m_sourcePosition += k;
        }
        m_dataStart = m_buffer;
        m_dataEnd = m_buffer + got;
        const int take = static_cast<int>(std::min<s64>(r, got));
        std::memcpy(out, m_buffer, static_cast<size_t>(take));
        m_cursor = m_buffer + take;
        done += take;
        if (take < r) {
            takeSourceError(m_lastError, error);
            return done;
        }
    }

    if (clamped) m_lastError = SysError{SysError::EndOfData, 0};
    return done;
}

void InputStream::fread_(void* dst, int n)
{
    if (n < 0 || read_(dst, n) < n) failFatal_("stream: data ended before a must-succeed read");
}

bool InputStream::skip(s64 n)
{
    // Moves within the view cost no source call, backwards as well: with 10 bytes consumed and 54
    // left, n from -10 to 54 stays here.
    if (n <= m_dataEnd - m_cursor && -n <= m_cursor - m_dataStart) {
        m_cursor += n;
        return true;
    }
    return seekSet_(position() + n);
}

bool InputStream::seekSet_(s64 p)
{
    if (p < 0) {
        m_lastError = SysError{SysError::OsError, EINVAL};
        return false;
    }
    // The buffer is emptied before the source is asked, so that a source whose
    // data is its buffer (a memory block) can set the view up again itself.
    const u8* start = m_dataStart;
    const u8* end = m_dataEnd;
    const u8* cursor = m_cursor;
    const s64 source = m_sourcePosition;
    m_dataStart = m_dataEnd = m_cursor = nullptr;
    // Set before lseekSet(), because a memory stream replaces it with a value of its own.
    m_sourcePosition = p;
    if (!lseekSet(p, m_lastError)) {
        m_dataStart = start;
        m_dataEnd = end;
        m_cursor = cursor;
        m_sourcePosition = source;
        return false;
    }
    return true;
}

void InputStream::allocateBuffer_(int n)
{
    if (n <= 0) {
        freeBuffer_();
        return;
    }
    // The slow path needs either no buffer or at least 64 bytes.
    n = std::max(n, 64);
    // An owned buffer of the right size is reused. A borrowed block is replaced even at equal
    // size, as a refill would write into it.
    if (!(m_ownsBuffer && m_buffer && m_bufferSize == n)) {
        if (m_ownsBuffer) delete[] m_buffer;
        m_buffer = new u8[static_cast<size_t>(n)];
        m_bufferSize = n;
        m_ownsBuffer = 1;
    }
    m_dataStart = m_dataEnd = m_cursor = nullptr;
}

void InputStream::freeBuffer_()
{
    if (m_ownsBuffer) delete[] m_buffer;
    m_buffer = nullptr;
    m_bufferSize = 0;
    m_ownsBuffer = 0;
    m_dataStart = m_dataEnd = m_cursor = nullptr;
}

void InputStream::setm_(void const* data, int n)
{
    // Showing the stream's own buffer again (a memory stream making its whole
    // block readable) must not free it under the reader: it stays owned.
    if (data != m_buffer) {
        if (m_ownsBuffer) delete[] m_buffer;
        m_ownsBuffer = 0;
    }
    if (n < 0 || !data) n = 0;
    // Never written: the slow path never refills a memory block, because its
    // area ends where the block ends.
    m_buffer = static_cast<u8*>(const_cast<void*>(data));
    m_dataStart = m_cursor = m_buffer;
    m_dataEnd = m_buffer ? m_buffer + n : nullptr;
    m_bufferSize = n;
    // The whole block is already in view, so the source counts as read to its end. Asking a
    // 100-byte block for 120 bytes copies 100, finds nothing left in the area and reports
    // EndOfData.
    m_sourcePosition = n;
    m_areaEnd = n;
}

// False means a byte could not be read, even in the middle of a character; malformed input is a
// successful read with out set to -1. The bytes E2 82 AC give 2, then 0x82, then 0x20AC.
bool InputStream::read_utf8(int& out)
{
    char lead;
    if (!read_char(lead)) return false;
    const u8 b = static_cast<u8>(lead);
    if (b < 0x80) {
        out = b;
        return true;
    }
    int follow;
    u32 value;
    u32 lowest;
    u32 highest = 0x10FFFF;
    if ((b & 0xE0) == 0xC0) { follow = 1; value = b & 0x1F; lowest = 0x80; }
    else if ((b & 0xF0) == 0xE0) { follow = 2; value = b & 0x0F; lowest = 0x800; }
    else if ((b & 0xF8) == 0xF0) { follow = 3; value = b & 0x07; lowest = 0x10000; }
    else {
        out = -1;
        return true;
    }
    for (int i = 0; i < follow; ++i) {
        char next;
        if (!read_char(next)) return false;
        const u8 nb = static_cast<u8>(next);
        if ((nb & 0xC0) != 0x80) {
            out = -1;
            return true;
        }
        value = (value << 6) | (nb & 0x3F);
    }
    // The lower bound rejects overlong forms: C0 80 decodes to 0, below 0x80, and becomes -1.
    out = (value >= lowest && value <= highest) ? static_cast<int>(value) : -1;
    return true;
}

// ---------------------------------------------------------------------------
// MemoryInputStream

bool MemoryInputStream::getSize(s64& size)
{
    size = m_bufferSize;
    return true;
}

int MemoryInputStream::lread(void*, int, SysError&)
{
    fatal("MemoryInputStream: the block is read from its buffer only");
}

bool MemoryInputStream::lseekSet(s64 position, SysError&)
{
    // The block is the buffer: show it again with the cursor at the position.
    if (!m_buffer) return true;
    m_dataStart = m_buffer;
    m_dataEnd = m_buffer + m_bufferSize;
    m_cursor = m_buffer + std::min<s64>(position, m_bufferSize);
    // Position 30 in a 100-byte block keeps the source at 100 with the cursor at 30. Position 150
    // puts the cursor at the end and the source at 150, past an area end of 100, so the next read
    // delivers nothing.
    m_sourcePosition = std::max<s64>(position, m_bufferSize);
    if (position > m_bufferSize) m_cursor = m_dataEnd;
    return true;
}

void MemoryInputStream::lsetWholeArea()
{
    setm_(m_buffer, m_bufferSize);
}

// ---------------------------------------------------------------------------
// OutputStream

bool OutputStream::seekSet(int)
{
    fatal("OutputStream: this stream cannot seek");
}

bool OutputStream::seekCurrent(int)
{
    fatal("OutputStream: this stream cannot seek");
}

void OutputStream::fill(char c, int n)
{
    char chunk[1024];
    std::memset(chunk, c, sizeof(chunk));
    while (n > 0) {
        // 2500 characters go out as 1024, 1024 and 452.
        const int k = std::min(n, static_cast<int>(sizeof(chunk)));
        writeSafe(chunk, k);
        n -= k;
    }
}

// ---------------------------------------------------------------------------
// BufferedOutputStream

BufferedOutputStream::BufferedOutputStream(OutputStream* target, int capacity, bool flushAtEndline)
{
    connect(target, capacity, flushAtEndline);
}

BufferedOutputStream::~BufferedOutputStream()
{
    // Nothing is flushed here; bytes still held are dropped unless flush() ran before.
    delete[] m_buffer;
}

void BufferedOutputStream::connect(OutputStream* target, int capacity, bool flushAtEndline)
{
    // Held bytes belong to the old target and must leave before m_target changes.
    flush();
    if (capacity != m_capacity) {
        delete[] m_buffer;
        m_buffer = capacity > 0 ? new char[static_cast<size_t>(capacity)] : nullptr;
        m_capacity = capacity > 0 ? capacity : 0;
    }
    m_target = target;
    m_used = 0;
    m_flushAtEndline = flushAtEndline;
}

void BufferedOutputStream::writeTarget_(void const* p, int n)
{
    if (m_target && n > 0) m_target->writeSafe(p, n);
}

void BufferedOutputStream::flush()
{
    if (m_used > 0) writeTarget_(m_buffer, m_used);
    // Cleared even without a target, in which case the bytes are discarded.
    m_used = 0;
}

void BufferedOutputStream::freeBuffer()
{
    flush();
    delete[] m_buffer;
    m_buffer = nullptr;
    m_capacity = 0;
}

int BufferedOutputStream::position() const
{
    return (m_target ? m_target->position() : 0) + m_used;
}

// Tops up the buffer, empties it, then keeps a small rest or sends a large one directly. With
// capacity 100 and 90 used, 50 bytes send 100 and leave 40 held; 250 bytes send 100 and then 240.
// The buffer is flushed even if everything fitted, so a caller that wants to keep collecting
// checks for room first.
void BufferedOutputStream::write_(void const* p, int n)
{
    if (n <= 0) return;
    const char* src = static_cast<const char*>(p);
    const int head = std::min(n, m_capacity - m_used);
    if (head > 0) {
        std::memcpy(m_buffer + m_used, src, static_cast<size_t>(head));
        m_used += head;
        src += head;
        n -= head;
    }
    flush();
    if (n <= 0) return;
    if (n < m_capacity) {
        std::memcpy(m_buffer, src, static_cast<size_t>(n));
        m_used = n;
    } else {
        writeTarget_(src, n);
    }
}

void BufferedOutputStream::writeWithFlushAtEndline(void const* p, int n)
{
    if (n <= 0) return;
    const char* src = static_cast<const char*>(p);
    if (std::memchr(src, '\n', static_cast<size_t>(n)) || std::memchr(src, '\r', static_cast<size_t>(n))) {
        flush();
        writeTarget_(src, n);
        return;
    }
    if (m_used + n <= m_capacity) {
        std::memcpy(m_buffer + m_used, src, static_cast<size_t>(n));
        m_used += n;
    } else {
        write_(src, n);
    }
}

void BufferedOutputStream::fill_(char c, int n)
{
    if (n <= 0) return;
    const int head = std::min(n, m_capacity - m_used);
    if (head > 0) {
        std::memset(m_buffer + m_used, c, static_cast<size_t>(head));
        m_used += head;
        n -= head;
    }
    flush();
    if (n <= 0) return;
    if (n >= m_capacity) {
        // The target repeats the character itself, so no large block has to be built here.
        if (m_target) m_target->fill(c, n);
    } else {
        std::memset(m_buffer, c, static_cast<size_t>(n));
        m_used = n;
    }
}

bool BufferedOutputStream::seekSet_(int p)
{
    // Bytes still in the buffer belong before the new position.
    flush();
    return m_target ? m_target->seekSet(p) : false;
}

// ---------------------------------------------------------------------------
// 8-bit to 16-bit wrappers

void CharToUcs2_OutputStream_OutputStreamWrapper::close()
{
    fatal("CharToUcs2 wrapper: close is not supported");
}

int CharToUcs2_OutputStream_OutputStreamWrapper::writeRaw(void const*, int)
{
    fatal("CharToUcs2 wrapper: writeRaw is not supported");
}

namespace {

// Widens bytes (sign-extended) a chunk at a time and hands each chunk on as
// bytes of 16-bit characters.
template <class Emit>
void widenInChunks(void const* p, int n, Emit emit)
{
    const signed char* src = static_cast<const signed char*>(p);
    u16 chunk[256];
    while (n > 0) {
        const int k = std::min(n, 256);
        // The sign extension turns 0x41 into 0x0041 but 0xE9 into 0xFFE9.
        for (int i = 0; i < k; ++i) chunk[i] = static_cast<u16>(static_cast<s16>(src[i]));
        emit(chunk, k * 2);
        src += k;
        n -= k;
    }
}

} // namespace

void CharToUcs2_OutputStream_OutputStreamWrapper::writeSafe(void const* p, int n)
{
    widenInChunks(p, n, [this](const u16* chunk, int bytes) { m_target->writeSafe(chunk, bytes); });
}

int CharToUcs2_OutputStream_OutputStreamWrapper::position() const
{
    return m_target->position();
}

void CharToUcs2_BufferedOutputStream_OutputStreamWrapper::close()
{
    fatal("CharToUcs2 wrapper: close is not supported");
}

int CharToUcs2_BufferedOutputStream_OutputStreamWrapper::writeRaw(void const*, int)
{
    fatal("CharToUcs2 wrapper: writeRaw is not supported");
}

void CharToUcs2_BufferedOutputStream_OutputStreamWrapper::writeSafe(void const* p, int n)
{
    widenInChunks(p, n, [this](const u16* chunk, int bytes) { m_target->write(chunk, bytes); });
}

int CharToUcs2_BufferedOutputStream_OutputStreamWrapper::position() const
{
    return m_target->position();
}

} // namespace Qe
