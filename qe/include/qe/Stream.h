#pragma once
// Byte streams: every byte the engine reads goes through InputStream, every
// byte it writes goes through OutputStream (usually behind a
// BufferedOutputStream).
//
// InputStream is a buffered reader over a few virtual hooks (`l...`) that
// each source implements. The typed reads are inline and touch only the cursor
// and the data end while the buffer holds the bytes; a miss goes to the slow
// path `read_`, which refills from the source. Every read comes in a plain
// form that reports a short read (a count or false, the reason in lastError)
// and an `f` form that must succeed: a short `f` read calls the stream's error
// handler and then Qe::fatal. Data from downloaded packages is read with the
// same code, so every read is bounded by what the buffer and the source hold.
#include "qe/Types.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace Qe {

class PureString;
class ConstString;
class StaticString;
class String;
class IString;
class Ucs2;

// The last failure of a stream, file or directory.
struct SysError {
    enum Code : s32 {
        None = 0,
        EndOfData = 1,      // a source returned no bytes, or the readable area ended
        OsError = 2,        // an operating-system error (also: unknown compressed block type)
        OsNoSuchFile = 3,   // the operating system's no-such-file-or-directory
        CheckFailed = 4,    // a compressed block failed its check
    };

    s32 code = 0;
    s32 systemError = 0;    // the errno value behind codes 2 and 3

    void clear() { code = 0; systemError = 0; }
    void setFromErrno();            // takes the current errno
    void setFromErrno(int error);
    bool isError() const { return code != 0; }
};

// Called before a must-succeed read stops the program; an application handler
// may log, or end the process its own way.
class InputStreamErrorHandler {
public:
    virtual ~InputStreamErrorHandler() = default;
    virtual void onError() = 0;
};

class NullInputStreamErrorHandler : public InputStreamErrorHandler {
public:
    void onError() override {}
};

extern NullInputStreamErrorHandler nullInputStreamErrorHandler;
// New streams and file systems take the handler this names at construction.
extern InputStreamErrorHandler* defaultInputStreamErrorHandler;

class InputStream {
public:
    static constexpr s64 UnboundedArea = 0x7FFFFFFFFFFFFFFFll;

    InputStream();
    virtual ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // ---- hooks each source implements --------------------------------------
    virtual bool getSize(s64& size) = 0;            // total size of the source
    virtual void ldestroy() = 0;                    // release the source and the buffer
    // Up to n bytes from the source; 0 at the end (code 1) or on failure.
    virtual int lread(void* dst, int n, SysError& error) = 0;
    virtual bool lseekSet(s64 position, SysError& error) = 0;
    virtual void lsetWholeArea() = 0;               // make the whole source readable again

    // ---- raw reads -----------------------------------------------------------
    // Up to n bytes; the count read. Short: lastError says why (1 = end of data).
    int read(void* dst, int n) {
        if (n >= 0 && n <= available()) {
            if (n) std::memcpy(dst, m_cursor, static_cast<size_t>(n));
            m_cursor += n;
            return n;
        }
        return read_(dst, n);
    }
    // Exactly n bytes, or the error handler and a fatal stop.
    void fread(void* dst, int n) {
        if (n >= 0 && n <= available()) {
            if (n) std::memcpy(dst, m_cursor, static_cast<size_t>(n));
            m_cursor += n;
            return;
        }
        fread_(dst, n);
    }
    bool read_char(char& c) {
        if (m_cursor < m_dataEnd) { c = static_cast<char>(*m_cursor++); return true; }
        return read_(&c, 1) == 1;
    }

    // ---- little-endian values: must succeed ------------------------------------
    u8 fread_u8() { return fetchF_<u8>(false); }
    u16 fread_u16() { return fetchF_<u16>(false); }
    u32 fread_u32() { return fetchF_<u32>(false); }
    s32 fread_s32() { return static_cast<s32>(fetchF_<u32>(false)); }
    u64 fread_u64() { return fetchF_<u64>(false); }
    float fread_float() { return std::bit_cast<float>(fetchF_<u32>(false)); }
    // ---- big-endian values: must succeed ---------------------------------------
    u16 fread_be_u16() { return fetchF_<u16>(true); }
    u32 fread_be_u32() { return fetchF_<u32>(true); }
    s32 fread_be_s32() { return static_cast<s32>(fetchF_<u32>(true)); }
    s64 fread_be_s64() { return static_cast<s64>(fetchF_<u64>(true)); }
    float fread_be_float() { return std::bit_cast<float>(fetchF_<u32>(true)); }

    // ---- plain forms of the same: false on a short read (value untouched) -------
    bool read_u8(u8& v) { return fetch_(v, false); }
    bool read_u16(u16& v) { return fetch_(v, false); }
    bool read_u32(u32& v) { return fetch_(v, false); }
    bool read_s32(s32& v) { u32 u; if (!fetch_(u, false)) return false; v = static_cast<s32>(u); return true; }
    bool read_u64(u64& v) { return fetch_(v, false); }
    bool read_float(float& v) { u32 u; if (!fetch_(u, false)) return false; v = std::bit_cast<float>(u); return true; }
    bool read_be_u16(u16& v) { return fetch_(v, true); }
    bool read_be_u32(u32& v) { return fetch_(v, true); }
    bool read_be_s32(s32& v) { u32 u; if (!fetch_(u, true)) return false; v = static_cast<s32>(u); return true; }
    bool read_be_s64(s64& v) { u64 u; if (!fetch_(u, true)) return false; v = static_cast<s64>(u); return true; }
    bool read_be_float(float& v) { u32 u; if (!fetch_(u, true)) return false; v = std::bit_cast<float>(u); return true; }

    // ---- strings and text ------------------------------------------------------
    // u8 length, then the bytes into the caller's buffer, which must hold 255
    // bytes. The length is set before the bytes are read. False when short.
    bool read_1l(StaticString& s);
    void fread_1l(IString& s);          // u8 length and bytes, interned
    void fread_1ln(IString& s);         // as fread_1l; the length 255 is the null string
    void fread_4ln(IString& s);         // u32 length and bytes; 0xFFFFFFFF is the null string
    void fread_4ln(String& s);
    // One UTF-8 character: -1 for an invalid or over-long sequence (its bytes
    // consumed); false only at the end of data, also inside a sequence.
    bool read_utf8(int& out);
    // One text line: '\r' dropped, '\n' ends it. At most max characters are
    // kept, the rest of a longer line is skipped. False only when the data ends
    // before any character of the line. The StaticString form writes into the
    // caller's buffer, which must hold max bytes.
    bool readLine(StaticString& line, int max);
    bool readLine(String& line, int max);
    bool readLine_utf8(Ucs2& line, int max);    // characters above 0xFFFF and invalid ones become U+FFFD

    // ---- positioning -----------------------------------------------------------
    s64 position() const { return m_sourcePosition - (m_dataEnd - m_cursor); }
    int available() const { return static_cast<int>(m_dataEnd - m_cursor); }
    // Forward by n (backwards within the buffer); false when the seek fails.
    bool skip(s64 n);
    // Absolute position p; false (stream unchanged) when the source refuses.
    bool seekSet_(s64 p);
    // Reads stop at this source position (from the next refill on).
    void setAreaEnd(s64 end) { m_areaEnd = end; }
    s64 areaEnd() const { return m_areaEnd; }

    // ---- buffer management (file systems and package reader) -------------------
    // An owned buffer of n bytes (at least 64; 0 frees it); always emptied.
    void allocateBuffer_(int n);
    void freeBuffer_();
    // Turns the stream into a reader of this block (borrowed, never written).
    void setm_(void const* data, int n);

    // ---- slow paths ------------------------------------------------------------
    int read_(void* dst, int n);
    void fread_(void* dst, int n);
    // Calls the error handler, then stops the program.
    [[noreturn]] void failFatal_(const char* message);
    // Whether n more bytes can exist before the source or the area ends (a
    // stored length is checked with this before anything is allocated for it).
    bool mayHold_(s64 n);

    // ---- errors ----------------------------------------------------------------
    const SysError& lastError() const { return m_lastError; }
    void clearLastError() { m_lastError.clear(); }
    InputStreamErrorHandler* errorHandler() const { return m_errorHandler; }
    void setErrorHandler(InputStreamErrorHandler* handler) { m_errorHandler = handler; }

    // Fields are open to the sources and to the package reader, which position
    // inside the buffered data directly.
    u8* m_buffer = nullptr;
    s32 m_bufferSize = 0;               // 0: reads go straight into the caller's memory
    const u8* m_dataStart = nullptr;
    const u8* m_dataEnd = nullptr;
    const u8* m_cursor = nullptr;
    s64 m_sourcePosition = 0;           // source position of the byte after m_dataEnd
    s64 m_areaEnd = UnboundedArea;
    u8 m_ownsBuffer = 0;
    InputStreamErrorHandler* m_errorHandler;
    SysError m_lastError;

private:
    template <class T>
    static T load_(const u8* p, bool bigEndian) {
        T v;
        std::memcpy(&v, p, sizeof(T));
        if ((std::endian::native == std::endian::big) != bigEndian) v = byteSwap_(v);
        return v;
    }
    template <class T>
    static T byteSwap_(T v) {
        if constexpr (sizeof(T) == 1) return v;
        else if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(v));
        else if constexpr (sizeof(T) == 4) return static_cast<T>(__builtin_bswap32(v));
        else return static_cast<T>(__builtin_bswap64(v));
    }
    template <class T>
    T fetchF_(bool bigEndian) {
        u8 bytes[sizeof(T)];
        const u8* p = m_cursor;
        if (m_dataEnd - p >= static_cast<std::ptrdiff_t>(sizeof(T))) {
            m_cursor += sizeof(T);
        } else {
            fread_(bytes, sizeof(T));
            p = bytes;
        }
        return load_<T>(p, bigEndian);
    }
    template <class T>
    bool fetch_(T& v, bool bigEndian) {
        u8 bytes[sizeof(T)];
        const u8* p = m_cursor;
        if (m_dataEnd - p >= static_cast<std::ptrdiff_t>(sizeof(T))) {
            m_cursor += sizeof(T);
        } else {
            if (read_(bytes, sizeof(T)) != static_cast<int>(sizeof(T))) return false;
            p = bytes;
        }
        v = load_<T>(p, bigEndian);
        return true;
    }
};

// A plain file, read through the system's read().
class FileInputStream : public InputStream {
public:
    FileInputStream() = default;
    ~FileInputStream() override;

    bool getSize(s64& size) override;
    void ldestroy() override;
    int lread(void* dst, int n, SysError& error) override;
    bool lseekSet(s64 position, SysError& error) override;
    void lsetWholeArea() override;

    // Opens read-only; false with lastError set on failure. The path goes
    // through the file-name normaliser (relative names start at the program's
    // folder when it is known).
    bool open(const PureString& path);
    bool open(const PureString& path, int bufferSize);
    void fopen(const PureString& path);         // must succeed
    // True when already closed; false with lastError set when close() fails.
    bool close();
    bool isOpen() const { return m_fd >= 0; }
    s32 descriptor() const { return m_fd; }

    s32 m_fd = -1;
    s32 m_baseOffset = 0;       // added to every absolute position
};

// A reader of a memory block that stays the caller's: the block is the buffer.
class MemoryInputStream : public InputStream {
public:
    MemoryInputStream() = default;
    MemoryInputStream(void const* data, int n) { setm_(data, n); }

    bool getSize(s64& size) override;
    void ldestroy() override {}
    int lread(void* dst, int n, SysError& error) override;     // never reached: fatal
    bool lseekSet(s64 position, SysError& error) override;
    void lsetWholeArea() override;
};

// ---------------------------------------------------------------------------
// Output

class OutputStream {
public:
    OutputStream() = default;
    virtual ~OutputStream() = default;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    virtual void close() = 0;
    // One attempt (file streams only); the count written.
    virtual int writeRaw(void const* p, int n) = 0;
    // All n bytes; every writer of the engine uses this.
    virtual void writeSafe(void const* p, int n) = 0;
    virtual int position() const = 0;           // bytes (or characters) written
    virtual bool seekSet(int p);                // fatal here: not supported
    virtual bool seekCurrent(int delta);        // fatal here: not supported
    virtual void fill(char c, int n);           // n copies of c through writeSafe
};

// A buffer in front of an OutputStream (not an OutputStream itself). The
// destructor frees the buffer without flushing: owners call flush().
// With no target (before the system start-up connects one) writes are dropped.
class BufferedOutputStream {
public:
    BufferedOutputStream() = default;
    BufferedOutputStream(OutputStream* target, int capacity, bool flushAtEndline = false);
    virtual ~BufferedOutputStream();
    BufferedOutputStream(const BufferedOutputStream&) = delete;
    BufferedOutputStream& operator=(const BufferedOutputStream&) = delete;

    // Replaces target and buffer; bytes still buffered are flushed to the old target first.
    void connect(OutputStream* target, int capacity, bool flushAtEndline);
    // Writes the buffered bytes to the target and empties the buffer.
    void flush();
    // Flushes, then frees the buffer (the target stays).
    void freeBuffer();

    void write(void const* p, int n) {
        if (n > 0 && m_used + n <= m_capacity) {
            if (!m_flushAtEndline) {
                std::memcpy(m_buffer + m_used, p, static_cast<size_t>(n));
                m_used += n;
            } else {
                writeWithFlushAtEndline(p, n);
            }
        } else if (n > 0) {
            write_(p, n);
        }
    }
    void write_char(char c) { write(&c, 1); }
    void fill(char c, int n) {
        if (n > 0 && m_used + n <= m_capacity) {
            std::memset(m_buffer + m_used, c, static_cast<size_t>(n));
            m_used += n;
        } else if (n > 0) {
            fill_(c, n);
        }
    }
    // The target's position plus the bytes waiting in the buffer.
    int position() const;
    bool seekSet(int p) { return seekSet_(p); }

    OutputStream* target() const { return m_target; }
    int used() const { return m_used; }
    int capacity() const { return m_capacity; }

    virtual void write_(void const* p, int n);
    virtual void writeWithFlushAtEndline(void const* p, int n);
    virtual void fill_(char c, int n);
    // Flushes the buffer, then seeks the target.
    virtual bool seekSet_(int p);

    OutputStream* m_target = nullptr;
    char* m_buffer = nullptr;           // owned
    s32 m_capacity = 0;
    s32 m_used = 0;
    bool m_flushAtEndline = false;

private:
    void writeTarget_(void const* p, int n);
};

// The buffered standard output and standard error; the system start-up gives
// them their targets and buffers.
extern BufferedOutputStream bostr;
extern BufferedOutputStream bestr;

// Widens 8-bit text into 16-bit characters (each byte sign-extended, as the
// text of the original tools did) for an OutputStream of 16-bit characters.
class CharToUcs2_OutputStream_OutputStreamWrapper : public OutputStream {
public:
    explicit CharToUcs2_OutputStream_OutputStreamWrapper(OutputStream& target) : m_target(&target) {}
    void close() override;                      // fatal
    int writeRaw(void const* p, int n) override;    // fatal
    void writeSafe(void const* p, int n) override;
    int position() const override;
    OutputStream* m_target;
};

class CharToUcs2_BufferedOutputStream_OutputStreamWrapper : public OutputStream {
public:
    explicit CharToUcs2_BufferedOutputStream_OutputStreamWrapper(BufferedOutputStream& target) : m_target(&target) {}
    void close() override;                      // fatal
    int writeRaw(void const* p, int n) override;    // fatal
    void writeSafe(void const* p, int n) override;
    int position() const override;
    BufferedOutputStream* m_target;
};

} // namespace Qe
