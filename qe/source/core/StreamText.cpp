// The text reads of InputStream: length-prefixed strings and lines.
#include "qe/Stream.h"

#include "qe/IString.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

#include <algorithm>

namespace Qe {

namespace {

constexpr int StackStaging = 1024;

// Collects kept characters into `out` (capacity `max`); returns the count, or
// -1 when the data ended before any character of the line.
template <class Char, class ReadOne>
int collectLine(Char* out, int max, ReadOne readOne)
{
    int kept = 0;
    int c;
    while (readOne(c)) {
        if (c == '\n') return kept;
        if (c == '\r') continue;
        if (kept < max) {
            out[kept++] = static_cast<Char>(c);
            continue;
        }
        // Too long: the rest of the line goes unread.
        while (readOne(c) && c != '\n') {}
        return kept;
    }
    // A line of dropped carriage returns only is no line.
    return kept > 0 ? kept : -1;
}

} // namespace

bool InputStream::mayHold_(s64 n)
{
    if (n < 0) return false;
    const s64 here = position();
    if (n > m_areaEnd - here) return false;
    s64 size;
    if (getSize(size) && n > size - here) return false;
    return true;
}

bool InputStream::read_1l(StaticString& s)
{
    u8 length;
    if (!read_u8(length)) return false;
    // The caller's buffer bounds the text; what does not fit is skipped, so
    // the stream stays in step, and the read reports failure.
    const int keep = std::min<int>(length, s.capacity());
    s.setLength(keep);
    if (keep > 0 && read(s.data(), keep) != keep) return false;
    if (keep < length) {
        skip(length - keep);
        return false;
    }
    return true;
}

namespace {

// Reads n bytes (already checked against the data) and hands them to `store`,
// staged on the stack when short and on the heap otherwise.
template <class Store>
void readStaged(InputStream& in, int n, Store store)
{
    if (n <= StackStaging) {
        char staging[StackStaging];
        in.fread(staging, n);
        store(staging, n);
        return;
    }
    char* heap = new char[static_cast<size_t>(n)];
    if (in.read(heap, n) != n) {
        delete[] heap;
        in.failFatal_("stream: data ended before a must-succeed read");
    }
    store(heap, n);
    delete[] heap;
}

// A four-byte stored length: 0xFFFFFFFF is the null string (-1); a length the
// data cannot hold stops before anything is allocated for it.
int fread4Length(InputStream& in)
{
    const u32 length = in.fread_u32();
    if (length == 0xFFFFFFFFu) return -1;
    if (length > 0x7FFFFFFFu || !in.mayHold_(length)) in.failFatal_("stream: stored text longer than its data");
    return static_cast<int>(length);
}

} // namespace

void InputStream::fread_4ln(String& s)
{
    const int n = fread4Length(*this);
    if (n < 0) s.clear();
    else readStaged(*this, n, [&s](const char* p, int k) { s.set(k ? p : "", k); });
}

void InputStream::fread_4ln(IString& s)
{
    const int n = fread4Length(*this);
    if (n < 0) s.set(nullptr, 0);
    else readStaged(*this, n, [&s](const char* p, int k) { s.set(k ? p : "", k); });
}

void InputStream::fread_1l(IString& s)
{
    const int n = fread_u8();
    char staging[255];
    fread(staging, n);
    s.set(staging, n);
}

void InputStream::fread_1ln(IString& s)
{
    const int n = fread_u8();
    if (n == 255) {
        s.set(nullptr, 0);
        return;
    }
    char staging[255];
    fread(staging, n);
    s.set(staging, n);
}

bool InputStream::readLine(StaticString& line, int max)
{
    max = std::clamp(max, 0, line.capacity());
    const int kept = collectLine(line.data(), max, [this](int& c) {
        char ch;
        if (!read_char(ch)) return false;
        c = static_cast<u8>(ch);
        return true;
    });
    if (kept < 0) return false;
    line.setLength(kept);
    return true;
}

bool InputStream::readLine(String& line, int max)
{
    if (max < 0) max = 0;
    char staging[StackStaging];
    char* buffer = max <= StackStaging ? staging : new char[static_cast<size_t>(max)];
    const int kept = collectLine(buffer, max, [this](int& c) {
        char ch;
        if (!read_char(ch)) return false;
        c = static_cast<u8>(ch);
        return true;
    });
    if (kept >= 0) {
        // An empty line is an empty text, not the null string.
        if (kept == 0) line.set("", 0);
        else line.set(buffer, kept);
    }
    if (buffer != staging) delete[] buffer;
    return kept >= 0;
}

bool InputStream::readLine_utf8(Ucs2& line, int max)
{
    if (max < 0) max = 0;
    u16 staging[StackStaging];
    u16* buffer = max <= StackStaging ? staging : new u16[static_cast<size_t>(max)];
    const int kept = collectLine(buffer, max, [this](int& c) {
        if (!read_utf8(c)) return false;
        if (c < 0 || c > 0xFFFF) c = 0xFFFD;
        return true;
    });
    if (kept >= 0) {
        static const u16 empty = 0;
        line.set(kept > 0 ? buffer : &empty, kept);
    }
    if (buffer != staging) delete[] buffer;
    return kept >= 0;
}

} // namespace Qe
