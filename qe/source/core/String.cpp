/*
 * Compares, searches, parses, formats and stores byte text given by pointer and length. The views
 * only point at characters and move their own start and length, the fixed-buffer strings write
 * into storage of bounded capacity, and String owns a heap block that it replaces as a whole.
 * Ordered comparisons meet in compareViews(), which takes a ranking function for the bytes, and
 * number parsing goes through strtol and its relatives. A null pointer is a text of its own,
 * sorted before an empty one, so the pointer matters as well as the length.
 */
#include "qe/String.h"

#include "TextCommon.h"
#include "qe/Fatal.h"
#include "qe/Print.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Qe {

namespace {

using TextDetail::clampedLength;

// Bytes rank as signed values, so 0xE9 counts as -23 and sorts before 'A' at 65.
s8 asSigned(char c)
{
    return static_cast<s8>(c);
}

s8 foldUpperSigned(char c)
{
    // Only ASCII letters fold; 'b' (98) ranks as 66, and other bytes keep their value.
    return static_cast<s8>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
}

// The order of compare, compareIgnoreCase and the file-name order: a null
// side sorts first, then units as `key` ranks them, then the length.
template <class Key>
int compareViews(PureString a, PureString b, Key key)
{
    if (a.data() == b.data() && a.length() == b.length())
        return 0;
    if (a.data() == nullptr)
        return -1;
    if (b.data() == nullptr)
        return 1;
    return TextDetail::compareUnits(a.data(), clampedLength(a.length()), b.data(), clampedLength(b.length()), key);
}

int compareBytes(PureString a, PureString b)
{
    return compareViews(a, b, asSigned);
}

} // namespace

// PureString ---------------------------------------------------------------

bool PureString::operator==(PureString other) const
{
    return TextDetail::equalUnits(m_data, m_length, other.m_data, other.m_length);
}

int PureString::compare(PureString other) const
{
    return compareBytes(*this, other);
}

int PureString::compareIgnoreCase(const char* text) const
{
    return compareViews(*this, PureString(text), foldUpperSigned);
}

bool PureString::startsWith(PureString prefix) const
{
    const s32 n = clampedLength(prefix.m_length);
    if (m_data == nullptr)
        return n == 0;
    if (n > m_length)
        return false;
    return n == 0 || std::memcmp(m_data, prefix.m_data, static_cast<size_t>(n)) == 0;
}

bool PureString::endsWith(PureString suffix) const
{
    const s32 n = clampedLength(suffix.m_length);
    if (m_data == nullptr)
        return n == 0;
    if (n > m_length)
        return false;
    // "file.txt" with ".txt" compares from offset 8 - 4 = 4. The test for 0 keeps a null suffix
    // pointer away from memcmp.
    return n == 0 || std::memcmp(m_data + m_length - n, suffix.m_data, static_cast<size_t>(n)) == 0;
}

// An empty needle is found at 0, except in a null text, which contains nothing and gives -1.
int PureString::firstIndexOf(PureString needle) const
{
    if (m_data == nullptr)
        return -1;
    const s32 n = clampedLength(needle.m_length);
    if (n == 0)
        return 0;
    const char first = needle.m_data[0];
    for (s32 i = 0; i + n <= m_length; ++i) {
        if (m_data[i] == first && std::memcmp(m_data + i, needle.m_data, static_cast<size_t>(n)) == 0)
            return i;
    }
    return -1;
}

bool PureString::isS32() const
{
    // A number outside int would come back from asS32 cut to 32 bits, some
    // other number: callers that test first take their fallback instead.
    bool inRange = true;
    const bool whole = TextDetail::isWholeNumber(m_data, m_length, [&inRange](const char* t, char** end) {
        // strtol sets errno on overflow but never clears it, so a stale ERANGE would reject a good
        // number.
        errno = 0;
        const long value = std::strtol(t, end, 0);
        // Where long has 32 bits ERANGE catches the overflow; where it has 64 the limits do.
        // 4294967297 fits a 64-bit long, yet asS32() would return 1 for it.
        inRange = errno != ERANGE && value >= std::numeric_limits<s32>::min() && value <= std::numeric_limits<s32>::max();
        return value;
    });
    return whole && inRange;
}

bool PureString::isS64() const
{
    return TextDetail::isWholeNumber(m_data, m_length, [](const char* t, char** end) { return std::strtoll(t, end, 0); });
}

bool PureString::isFloat() const
{
    return TextDetail::isWholeNumber(m_data, m_length, [](const char* t, char** end) { return std::strtof(t, end); });
}

namespace {

constexpr const char* notANumber = "text is not a number";

} // namespace

// Base 0 lets the prefix choose: "0x10" is 16 and "010" is 8.
s32 PureString::asS32() const
{
    const long value = TextDetail::wholeNumber(m_data, m_length, false, notANumber,
                                               [](const char* t, char** end) { return std::strtol(t, end, 0); });
    // Keeps the low 32 bits: with a 64-bit long, "0xFFFFFFFF" is read as 4294967295 and returned
    // as -1.
    return static_cast<s32>(static_cast<u32>(static_cast<unsigned long>(value)));
}

u32 PureString::asU32() const
{
    return static_cast<u32>(TextDetail::wholeNumber(m_data, m_length, false, notANumber,
                                                    [](const char* t, char** end) { return std::strtoul(t, end, 0); }));
}

s64 PureString::asS64() const
{
    return static_cast<s64>(TextDetail::wholeNumber(m_data, m_length, false, notANumber,
                                                    [](const char* t, char** end) { return std::strtoll(t, end, 0); }));
}

u64 PureString::asU64() const
{
    return static_cast<u64>(TextDetail::wholeNumber(m_data, m_length, false, notANumber,
                                                    [](const char* t, char** end) { return std::strtoull(t, end, 0); }));
}

float PureString::asFloat() const
{
    return TextDetail::wholeNumber(m_data, m_length, false, notANumber,
                                   [](const char* t, char** end) { return std::strtof(t, end); });
}

// Reads a number from the front and leaves what follows in rest: "12,7" returns 12 with rest ",7".
// Leading white space that strtol skips counts as consumed. Text without a number at its start is
// fatal.
s32 PureString::chopS32(ConstString& rest) const
{
    TextDetail::NumberText<char> t(m_data, m_length);
    char* end = nullptr;
    const long value = std::strtol(t.text(), &end, 0);
    const s32 consumed = static_cast<s32>(end - t.text());
    if (consumed == 0)
        fatal("text does not start with a number");
    // The offset was measured in t and is applied to m_data, so both have to start at the same
    // character. The new view is complete before rest is assigned, so rest may be this very text.
    rest = ConstString(m_data + consumed, m_length - consumed);
    return static_cast<s32>(static_cast<u32>(static_cast<unsigned long>(value)));
}

// Mixes in one byte at a time, then the length, then stirs the result so that the last bytes reach
// more bits. The arithmetic relies on u32 wrapping around. An empty text and a null one of length
// 0 hash alike, since only bytes and length enter.
u32 PureString::hashcode_fast() const
{
    const s32 n = clampedLength(m_length);
    u32 h = 0x7F45A324u;
    for (s32 i = 0; i < n; ++i) {
        const u32 x = h + static_cast<u8>(m_data[i]);
        h = x ^ (x << 13);
        h = h + (h >> 2);
    }
    const u32 x = h + static_cast<u32>(n);
    h = x ^ (x << 3);
    h = h + (h >> 7);
    h = h ^ (h << 2);
    h = h + (h >> 17);
    h = h ^ (h << 23);
    return h + (h >> 4);
}

// Out-of-range arguments are cut to fit: on "abcdef", sub(4, 10) gives "ef" and sub(2, -1) gives
// "cdef". The result points into the same characters, so it is valid only as long as they are.
PureString PureString::sub(s32 start, s32 count) const
{
    const s32 length = clampedLength(m_length);
    if (start < 0)
        start = 0;
    if (start > length)
        start = length;
    if (count < 0 || count > length - start)
        count = length - start;
    return PureString(m_data ? m_data + start : nullptr, count);
}

// ConstString --------------------------------------------------------------

void ConstString::skip(s32 count)
{
    if (count <= 0 || m_data == nullptr)
        return;
    // Skipping too far stops at the end and leaves an empty text that is not null.
    if (count > m_length)
        count = clampedLength(m_length);
    m_data += count;
    m_length -= count;
}

void ConstString::removeLeading_wsnlhc(int& line)
{
    while (m_length > 0) {
        const char c = m_data[0];
        if (c == '\t' || c == '\r' || c == ' ') {
            skip(1);
        } else if (c == '\n') {
            skip(1);
            ++line;
        } else if (c == '#') {
            s32 i = 1;
            while (i < m_length && m_data[i] != '\n')
                ++i;
            if (i < m_length) {
                skip(i + 1);
                ++line;
            } else {
                skip(m_length);
            }
        } else {
            return;
        }
    }
}

// PureStaticString ---------------------------------------------------------

void PureStaticString::toUpperCase()
{
    char* p = data();
    for (s32 i = 0; i < m_length; ++i)
        p[i] = static_cast<char>(foldUpperSigned(p[i]));
}

// StaticString -------------------------------------------------------------

StaticString& StaticString::operator=(PureString text)
{
    m_length = StringDetail::copyBounded(data(), m_capacity, text);
    return *this;
}

// String -------------------------------------------------------------------

String::String(const char* text)
{
    set(text);
}

String::String(const char* data, s32 length)
{
    set(data, length);
}

String::String(PureString text)
{
    set(text.data(), text.length());
}

String::String(const String& other) : PureString()
{
    set(other.m_data, other.m_length);
}

String::String(String&& other) noexcept
{
    TextDetail::moveBuffer(m_data, m_length, other.m_data, other.m_length);
}

// The buffer is released with delete[], so whatever is put into m_data has to come from new
// char[].
String::~String()
{
    delete[] m_data;
}

String& String::operator=(const String& other)
{
    set(other.m_data, other.m_length);
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    TextDetail::moveBuffer(m_data, m_length, other.m_data, other.m_length);
    return *this;
}

String& String::operator=(PureString text)
{
    set(text.data(), text.length());
    return *this;
}

String& String::operator=(const char* text)
{
    set(text);
    return *this;
}

void String::set(const char* data, int length)
{
    TextDetail::assignCopy(m_data, m_length, data, length);
}

void String::set(const char* text)
{
    const PureString view(text);
    set(view.data(), view.length());
}

void String::clear()
{
    TextDetail::adoptBuffer<char>(m_data, m_length, nullptr, 0);
}

String& String::operator+=(PureString text)
{
    const s32 added = clampedLength(text.length());
    if (added == 0 || text.data() == nullptr)
        return *this;
    const s32 old = clampedLength(m_length);
    char* fresh = new char[static_cast<size_t>(old + added)];
    if (old > 0)
        std::memcpy(fresh, m_data, static_cast<size_t>(old));
    std::memcpy(fresh + old, text.data(), static_cast<size_t>(added));
    // The old buffer is given up only after both copies, because text may point into it, as in s
    // += s.
    TextDetail::adoptBuffer(m_data, m_length, fresh, old + added);
    return *this;
}

String& String::operator+=(char c)
{
    return *this += PureString(&c, 1);
}

// Formatting -----------------------------------------------------------------

void String::format(PureString fmt, const FormatParameter& a)
{
    const FormatParameter* p[] = {&a};
    formatParameters(fmt, 1, p);
}

void String::format(PureString fmt, const FormatParameter& a, const FormatParameter& b)
{
    const FormatParameter* p[] = {&a, &b};
    formatParameters(fmt, 2, p);
}

void String::format(PureString fmt, const FormatParameter& a, const FormatParameter& b, const FormatParameter& c)
{
    const FormatParameter* p[] = {&a, &b, &c};
    formatParameters(fmt, 3, p);
}

// Builds the output aside and replaces the string at the end, so the format or a parameter may
// refer to the old text. The parameters arrive as count pointers that must stay valid for the
// whole call.
void String::formatParameters(PureString fmt, s32 count, const FormatParameter* const* parameters)
{
    TextDetail::GrowingOutput out;
    print(out, fmt, count, parameters);
    s32 length = 0;
    char* fresh = out.takeCopy<char>(length);
    TextDetail::adoptBuffer(m_data, m_length, fresh, length);
}

void StaticString::format(PureString fmt, const FormatParameter& a)
{
    const FormatParameter* p[] = {&a};
    m_length = StringDetail::formatBounded(data(), m_capacity, fmt, 1, p);
}

void StaticString::format(PureString fmt, const FormatParameter& a, const FormatParameter& b)
{
    const FormatParameter* p[] = {&a, &b};
    m_length = StringDetail::formatBounded(data(), m_capacity, fmt, 2, p);
}

// Helpers for the fixed-buffer writers ---------------------------------------

namespace StringDetail {

s32 formatBounded(char* buffer, s32 capacity, PureString fmt, s32 count, const FormatParameter* const* parameters)
{
    TextDetail::BoundedOutput<char> out(buffer, capacity);
    print(out, fmt, count, parameters);
    return out.units();
}

// The last byte is not examined: "ab" followed by a zero gives false, a zero between a and b gives
// true.
bool hasInnerZero(PureString text)
{
    const s32 length = text.length();
    return length > 1 && std::memchr(text.data(), 0, static_cast<size_t>(length - 1)) != nullptr;
}

s32 copyBounded(char* buffer, s32 capacity, PureString text)
{
    s32 n = clampedLength(text.length());
    if (text.data() == nullptr)
        n = 0;
    if (n > capacity)
        n = clampedLength(capacity);
    // memmove, since the text may be a part of the buffer itself. No terminating zero is added.
    if (n > 0)
        std::memmove(buffer, text.data(), static_cast<size_t>(n));
    return n;
}

} // namespace StringDetail

// Free functions -----------------------------------------------------------

String getBase64Encoded(const void* data, int length, int lineLength)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    String result;
    if (length <= 0 || data == nullptr)
        return result;

    // Breaks fall before a group of four, so a line holds whole groups: a
    // line length that is not a multiple of 4 is rounded down to one (at
    // least one group), which keeps the size below exact.
    const s32 line = lineLength > 0 ? (lineLength < 4 ? 4 : lineLength / 4 * 4) : 0;
    const s32 groups = (length + 2) / 3;
    const s32 characters = groups * 4;
    const s32 breaks = line > 0 ? (characters - 1) / line : 0;
    const s32 size = characters + 2 * breaks;

    char* out = new char[static_cast<size_t>(size)];
    const u8* in = static_cast<const u8*>(data);
    s32 written = 0;
    s32 onLine = 0;
    for (s32 i = 0; i < length; i += 3) {
        // Checked before a group is written, so no break follows the last line, which is what the
        // count in breaks assumes.
        if (line > 0 && onLine == line) {
            out[written++] = '\r';
            out[written++] = '\n';
            onLine = 0;
        }
        const s32 left = length - i;
        const u32 b0 = in[i];
        const u32 b1 = left > 1 ? in[i + 1] : 0;
        const u32 b2 = left > 2 ? in[i + 2] : 0;
        // The two bytes "Ma" make 0x4D6100, whose six-bit parts 19, 22 and 4 give "TWE"; the
        // missing third byte becomes "=".
        const u32 triple = (b0 << 16) | (b1 << 8) | b2;
        out[written++] = alphabet[(triple >> 18) & 63];
        out[written++] = alphabet[(triple >> 12) & 63];
        out[written++] = left > 1 ? alphabet[(triple >> 6) & 63] : '=';
        out[written++] = left > 2 ? alphabet[triple & 63] : '=';
        onLine += 4;
    }
    result.set(out, written);
    delete[] out;
    return result;
}

// Orders by directory, then extension, then name, all by signed bytes. "a/z.c" comes before
// "a/b.h" because ".c" sorts before ".h", and the names are not looked at.
int directoryExtensionFilenameCompare(ConstString a, ConstString b)
{
    auto directoryEnd = [](PureString s) {
        for (s32 i = s.length() - 1; i >= 0; --i) {
            if (s[i] == '/' || s[i] == '\\')
                return i;
        }
        return 0;
    };
    auto extensionStart = [](PureString s) {
        for (s32 i = s.length() - 1; i >= 0; --i) {
            if (s[i] == '.')
                return i;
        }
        // Without a dot the whole remainder counts as the extension and the name part is empty.
        return 0;
    };
    auto part = [](PureString s, s32 start, s32 count) {
        return PureString(s.data() ? s.data() + start : nullptr, count);
    };

    const s32 da = directoryEnd(a);
    const s32 db = directoryEnd(b);
    int c = compareBytes(part(a, 0, da), part(b, 0, db));
    if (c != 0)
        return c;

    const PureString ra = part(a, da, clampedLength(a.length()) - da);
    const PureString rb = part(b, db, clampedLength(b.length()) - db);
    // Searched in the remainder only, so the dot in "v1.2/readme" is not taken for an extension.
    const s32 ea = extensionStart(ra);
    const s32 eb = extensionStart(rb);
    c = compareBytes(part(ra, ea, ra.length() - ea), part(rb, eb, rb.length() - eb));
    if (c != 0)
        return c;
    return compareBytes(part(ra, 0, ea), part(rb, 0, eb));
}

} // namespace Qe
