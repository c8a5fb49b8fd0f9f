#include "qe/String.h"

#include "qe/Array.h"
#include "qe/Fatal.h"
#include "qe/Print.h"
#include "qe/Stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Qe {

namespace {

// Number conversions need a zero-terminated copy; texts below 512 bytes get
// one on the stack.
class NumberText {
public:
    explicit NumberText(PureString text)
    {
        const s32 length = text.length() > 0 ? text.length() : 0;
        m_length = length;
        char* target = m_inline;
        if (length + 1 >= static_cast<s32>(sizeof(m_inline))) {
            m_heap = new char[length + 1];
            target = m_heap;
        }
        if (length > 0)
            std::memcpy(target, text.data(), static_cast<size_t>(length));
        target[length] = 0;
        m_text = target;
    }
    ~NumberText() { delete[] m_heap; }
    NumberText(const NumberText&) = delete;
    NumberText& operator=(const NumberText&) = delete;

    const char* text() const { return m_text; }
    s32 length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    bool reachedEnd(const char* end) const { return end == m_text + m_length; }

private:
    char m_inline[513];
    char* m_heap = nullptr;
    const char* m_text = nullptr;
    s32 m_length = 0;
};

// The comparison rule shared by compare and the file-name order.
int compareBytes(PureString a, PureString b)
{
    if (a.data() == b.data() && a.length() == b.length())
        return 0;
    if (a.data() == nullptr)
        return -1;
    if (b.data() == nullptr)
        return 1;
    const s32 la = a.length() > 0 ? a.length() : 0;
    const s32 lb = b.length() > 0 ? b.length() : 0;
    const s32 common = la < lb ? la : lb;
    for (s32 i = 0; i < common; ++i) {
        const s8 x = static_cast<s8>(a.data()[i]);
        const s8 y = static_cast<s8>(b.data()[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (la == lb)
        return 0;
    return la < lb ? -1 : 1;
}

char foldUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

s32 clampedLength(s32 length)
{
    return length > 0 ? length : 0;
}

} // namespace

// PureString ---------------------------------------------------------------

bool PureString::operator==(PureString other) const
{
    if (m_length != other.m_length)
        return false;
    if (m_data == nullptr || other.m_data == nullptr)
        return m_data == other.m_data;
    return m_length <= 0 || std::memcmp(m_data, other.m_data, static_cast<size_t>(m_length)) == 0;
}

int PureString::compare(PureString other) const
{
    return compareBytes(*this, other);
}

int PureString::compareIgnoreCase(const char* text) const
{
    const PureString other(text);
    if (m_data == other.m_data && m_length == other.m_length)
        return 0;
    if (m_data == nullptr)
        return -1;
    if (other.m_data == nullptr)
        return 1;
    const s32 la = clampedLength(m_length);
    const s32 lb = other.m_length;
    const s32 common = la < lb ? la : lb;
    for (s32 i = 0; i < common; ++i) {
        const s8 x = static_cast<s8>(foldUpper(m_data[i]));
        const s8 y = static_cast<s8>(foldUpper(other.m_data[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (la == lb)
        return 0;
    return la < lb ? -1 : 1;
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
    return n == 0 || std::memcmp(m_data + m_length - n, suffix.m_data, static_cast<size_t>(n)) == 0;
}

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
    NumberText t(*this);
    if (t.isEmpty())
        return false;
    char* end = nullptr;
    std::strtol(t.text(), &end, 0);
    return t.reachedEnd(end);
}

bool PureString::isS64() const
{
    NumberText t(*this);
    if (t.isEmpty())
        return false;
    char* end = nullptr;
    std::strtoll(t.text(), &end, 0);
    return t.reachedEnd(end);
}

bool PureString::isFloat() const
{
    NumberText t(*this);
    if (t.isEmpty())
        return false;
    char* end = nullptr;
    std::strtof(t.text(), &end);
    return t.reachedEnd(end);
}

s32 PureString::asS32() const
{
    NumberText t(*this);
    char* end = nullptr;
    const long value = t.isEmpty() ? 0 : std::strtol(t.text(), &end, 0);
    if (t.isEmpty() || !t.reachedEnd(end))
        fatal("text is not a number");
    return static_cast<s32>(static_cast<u32>(static_cast<unsigned long>(value)));
}

u32 PureString::asU32() const
{
    NumberText t(*this);
    char* end = nullptr;
    const unsigned long value = t.isEmpty() ? 0 : std::strtoul(t.text(), &end, 0);
    if (t.isEmpty() || !t.reachedEnd(end))
        fatal("text is not a number");
    return static_cast<u32>(value);
}

s64 PureString::asS64() const
{
    NumberText t(*this);
    char* end = nullptr;
    const long long value = t.isEmpty() ? 0 : std::strtoll(t.text(), &end, 0);
    if (t.isEmpty() || !t.reachedEnd(end))
        fatal("text is not a number");
    return static_cast<s64>(value);
}

u64 PureString::asU64() const
{
    NumberText t(*this);
    char* end = nullptr;
    const unsigned long long value = t.isEmpty() ? 0 : std::strtoull(t.text(), &end, 0);
    if (t.isEmpty() || !t.reachedEnd(end))
        fatal("text is not a number");
    return static_cast<u64>(value);
}

float PureString::asFloat() const
{
    NumberText t(*this);
    char* end = nullptr;
    const float value = t.isEmpty() ? 0.0f : std::strtof(t.text(), &end);
    if (t.isEmpty() || !t.reachedEnd(end))
        fatal("text is not a number");
    return value;
}

s32 PureString::chopS32(ConstString& rest) const
{
    NumberText t(*this);
    char* end = nullptr;
    const long value = std::strtol(t.text(), &end, 0);
    const s32 consumed = static_cast<s32>(end - t.text());
    if (consumed == 0)
        fatal("text does not start with a number");
    rest = ConstString(m_data + consumed, m_length - consumed);
    return static_cast<s32>(static_cast<u32>(static_cast<unsigned long>(value)));
}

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
        p[i] = foldUpper(p[i]);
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

String::String(String&& other) noexcept : PureString(other.m_data, other.m_length)
{
    other.m_data = nullptr;
    other.m_length = 0;
}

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
    if (this != &other) {
        delete[] m_data;
        m_data = other.m_data;
        m_length = other.m_length;
        other.m_data = nullptr;
        other.m_length = 0;
    }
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
    // A null text is the null string whatever length comes with it: a null
    // pointer paired with a length would be read by every byte operation.
    char* fresh = nullptr;
    s32 freshLength = 0;
    if (data != nullptr) {
        freshLength = clampedLength(length);
        fresh = new char[static_cast<size_t>(freshLength)];
        if (freshLength > 0)
            std::memcpy(fresh, data, static_cast<size_t>(freshLength));
    }
    delete[] m_data;
    m_data = fresh;
    m_length = freshLength;
}

void String::set(const char* text)
{
    const PureString view(text);
    set(view.data(), view.length());
}

void String::clear()
{
    delete[] m_data;
    m_data = nullptr;
    m_length = 0;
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
    delete[] m_data;
    m_data = fresh;
    m_length = old + added;
    return *this;
}

String& String::operator+=(char c)
{
    return *this += PureString(&c, 1);
}

// Formatting -----------------------------------------------------------------

namespace {

// Formatted text lands in 1024 inline bytes before it spills to the heap.
class GrowingTextOutput : public OutputStream {
public:
    void close() override {}
    int writeRaw(void const* p, int n) override
    {
        writeSafe(p, n);
        return n;
    }
    void writeSafe(void const* p, int n) override
    {
        if (n > 0)
            m_text.addArray(static_cast<const char*>(p), n);
    }
    int position() const override { return m_text.length(); }
    void copyTo(char* target) const { m_text.copyTo(target); }

private:
    CompoundCharArray m_text;
};

// Writes into a fixed buffer and drops what passes its capacity.
class BoundedTextOutput : public OutputStream {
public:
    BoundedTextOutput(char* buffer, s32 capacity) : m_buffer(buffer), m_capacity(capacity) {}
    void close() override {}
    int writeRaw(void const* p, int n) override
    {
        const s32 before = m_written;
        writeSafe(p, n);
        return m_written - before;
    }
    void writeSafe(void const* p, int n) override
    {
        const s32 room = m_capacity - m_written;
        if (n > room)
            n = room;
        if (n <= 0)
            return;
        std::memcpy(m_buffer + m_written, p, static_cast<size_t>(n));
        m_written += n;
    }
    int position() const override { return m_written; }

private:
    char* m_buffer;
    s32 m_capacity;
    s32 m_written = 0;
};

} // namespace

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

void String::formatParameters(PureString fmt, s32 count, const FormatParameter* const* parameters)
{
    // Printed aside first, so a parameter may be this string itself.
    GrowingTextOutput out;
    print(out, fmt, count, parameters);
    const s32 length = out.position();
    char* fresh = new char[static_cast<size_t>(length)];
    out.copyTo(fresh);
    delete[] m_data;
    m_data = fresh;
    m_length = length;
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
    BoundedTextOutput out(buffer, capacity);
    print(out, fmt, count, parameters);
    return out.position();
}

s32 copyBounded(char* buffer, s32 capacity, PureString text)
{
    s32 n = clampedLength(text.length());
    if (text.data() == nullptr)
        n = 0;
    if (n > capacity)
        n = clampedLength(capacity);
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
        if (line > 0 && onLine == line) {
            out[written++] = '\r';
            out[written++] = '\n';
            onLine = 0;
        }
        const s32 left = length - i;
        const u32 b0 = in[i];
        const u32 b1 = left > 1 ? in[i + 1] : 0;
        const u32 b2 = left > 2 ? in[i + 2] : 0;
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
    const s32 ea = extensionStart(ra);
    const s32 eb = extensionStart(rb);
    c = compareBytes(part(ra, ea, ra.length() - ea), part(rb, eb, rb.length() - eb));
    if (c != 0)
        return c;
    return compareBytes(part(ra, 0, ea), part(rb, 0, eb));
}

} // namespace Qe
