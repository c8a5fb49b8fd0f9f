#include "qe/Ucs2.h"

#include "qe/Array.h"
#include "qe/Fatal.h"
#include "qe/Print.h"
#include "qe/Stream.h"
#include "qe/Utf8Util.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace Qe {

namespace {

s32 clampedLength(s32 length)
{
    return length > 0 ? length : 0;
}

// An ASCII copy of a 16-bit number text, zero-terminated, inline below 513
// bytes. Any character of 128 or more is fatal.
class AsciiNumberText {
public:
    explicit AsciiNumberText(PureUcs2 text)
    {
        const s32 length = clampedLength(text.length());
        m_length = length;
        char* target = m_inline;
        if (length + 1 >= static_cast<s32>(sizeof(m_inline))) {
            m_heap = new char[length + 1];
            target = m_heap;
        }
        m_text = target;
        for (s32 i = 0; i < length; ++i) {
            const u16 c = text[i];
            if (c >= 128)
                fatal("16-bit number text holds a character that is not ASCII");
            target[i] = static_cast<char>(c);
        }
        target[length] = 0;
    }
    ~AsciiNumberText() { delete[] m_heap; }
    AsciiNumberText(const AsciiNumberText&) = delete;
    AsciiNumberText& operator=(const AsciiNumberText&) = delete;

    const char* text() const { return m_text; }
    bool reachedEnd(const char* end) const { return end == m_text + m_length; }

private:
    char m_inline[513];
    char* m_heap = nullptr;
    const char* m_text = nullptr;
    s32 m_length = 0;
};

// 16-bit print output arrives as bytes, two per character; it lands in 1024
// inline bytes before it spills to the heap.
class GrowingUnitOutput : public OutputStream {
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
            m_bytes.addArray(static_cast<const char*>(p), n);
    }
    int position() const override { return m_bytes.length(); }
    // An exact-size copy of the characters written.
    u16* takeCopy(s32& length) const
    {
        length = m_bytes.length() / 2;
        u16* units = new u16[static_cast<size_t>(length)];
        if (m_bytes.isInline()) {
            std::memcpy(units, m_bytes.inlinePart.items, static_cast<size_t>(length) * 2);
        } else {
            char* bytes = new char[static_cast<size_t>(m_bytes.length())];
            m_bytes.copyTo(bytes);
            std::memcpy(units, bytes, static_cast<size_t>(length) * 2);
            delete[] bytes;
        }
        return units;
    }

private:
    CompoundCharArray m_bytes;
};

// Writes whole characters into a fixed buffer and drops what passes its
// capacity.
class BoundedUnitOutput : public OutputStream {
public:
    BoundedUnitOutput(u16* buffer, s32 capacity) : m_buffer(buffer), m_capacity(capacity) {}
    void close() override {}
    int writeRaw(void const* p, int n) override
    {
        const s32 before = m_bytes;
        writeSafe(p, n);
        return m_bytes - before;
    }
    void writeSafe(void const* p, int n) override
    {
        const s32 room = m_capacity * 2 - m_bytes;
        if (n > room)
            n = room;
        if (n <= 0)
            return;
        std::memcpy(reinterpret_cast<char*>(m_buffer) + m_bytes, p, static_cast<size_t>(n));
        m_bytes += n;
    }
    int position() const override { return m_bytes; }
    s32 characters() const { return m_bytes / 2; }

private:
    u16* m_buffer;
    s32 m_capacity;
    s32 m_bytes = 0;
};

// An ASCII format widened byte by byte (sign-extended, not decoded): 1024
// characters inline, the heap beyond.
class WidenedFormat {
public:
    explicit WidenedFormat(PureString text)
    {
        const s32 length = text.data() ? clampedLength(text.length()) : 0;
        u16* target = m_inline;
        if (length > static_cast<s32>(sizeof(m_inline) / sizeof(m_inline[0]))) {
            m_heap = new u16[static_cast<size_t>(length)];
            target = m_heap;
        }
        m_view = PureUcs2(text.data() ? target : nullptr, Ucs2Detail::widenBounded(target, length, text));
    }
    ~WidenedFormat() { delete[] m_heap; }
    WidenedFormat(const WidenedFormat&) = delete;
    WidenedFormat& operator=(const WidenedFormat&) = delete;

    PureUcs2 view() const { return m_view; }

private:
    u16 m_inline[1024];
    u16* m_heap = nullptr;
    PureUcs2 m_view;
};

s32 formatInto(u16* buffer, s32 capacity, PureUcs2 fmt, s32 count, const FormatParameter_Ucs2* const* parameters)
{
    BoundedUnitOutput out(buffer, capacity);
    print(out, fmt, count, parameters);
    return out.characters();
}

} // namespace

// PureUcs2 -----------------------------------------------------------------

PureUcs2::PureUcs2(const char16_t* text) : m_data(reinterpret_cast<const u16*>(text)), m_length(0)
{
    if (text) {
        while (text[m_length] != 0)
            ++m_length;
    }
}

bool PureUcs2::operator==(PureUcs2 other) const
{
    if (m_length != other.m_length)
        return false;
    if (m_data == nullptr || other.m_data == nullptr)
        return m_data == other.m_data;
    return m_length <= 0 || std::memcmp(m_data, other.m_data, static_cast<size_t>(m_length) * 2) == 0;
}

int PureUcs2::compare(PureUcs2 other) const
{
    const s32 la = clampedLength(m_length);
    const s32 lb = clampedLength(other.m_length);
    const s32 common = la < lb ? la : lb;
    for (s32 i = 0; i < common; ++i) {
        if (m_data[i] != other.m_data[i])
            return m_data[i] < other.m_data[i] ? -1 : 1;
    }
    if (la == lb)
        return 0;
    return la < lb ? -1 : 1;
}

s32 PureUcs2::asS32() const
{
    AsciiNumberText t(*this);
    char* end = nullptr;
    const long value = std::strtol(t.text(), &end, 0);
    if (!t.reachedEnd(end))
        fatal("16-bit text is not a number");
    return static_cast<s32>(static_cast<u32>(static_cast<unsigned long>(value)));
}

float PureUcs2::asFloat() const
{
    AsciiNumberText t(*this);
    char* end = nullptr;
    const double value = std::strtod(t.text(), &end);
    if (!t.reachedEnd(end))
        fatal("16-bit text is not a number");
    return static_cast<float>(value);
}

// PureStaticUcs2 -----------------------------------------------------------

void PureStaticUcs2::toUpperCase()
{
    u16* p = data();
    for (s32 i = 0; i < m_length; ++i) {
        // Only values a byte can hold are defined for toupper; the C locale
        // changes nothing above 'z' anyway.
        if (p[i] < 128)
            p[i] = static_cast<u16>(std::toupper(p[i]));
    }
}

// Ucs2 ---------------------------------------------------------------------

Ucs2::Ucs2(PureUcs2 text)
{
    set(text.data(), text.length());
}

Ucs2::Ucs2(const Ucs2& other) : PureUcs2()
{
    set(other.m_data, other.m_length);
}

Ucs2::Ucs2(Ucs2&& other) noexcept : PureUcs2(other.m_data, other.m_length)
{
    other.m_data = nullptr;
    other.m_length = 0;
}

Ucs2::~Ucs2()
{
    delete[] m_data;
}

Ucs2& Ucs2::operator=(const Ucs2& other)
{
    set(other.m_data, other.m_length);
    return *this;
}

Ucs2& Ucs2::operator=(Ucs2&& other) noexcept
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

Ucs2& Ucs2::operator=(PureUcs2 text)
{
    set(text.data(), text.length());
    return *this;
}

void Ucs2::set(const u16* data, int length)
{
    // A null text is the null string whatever length comes with it.
    u16* fresh = nullptr;
    s32 freshLength = 0;
    if (data != nullptr) {
        freshLength = clampedLength(length);
        fresh = new u16[static_cast<size_t>(freshLength)];
        if (freshLength > 0)
            std::memcpy(fresh, data, static_cast<size_t>(freshLength) * 2);
    }
    delete[] m_data;
    m_data = fresh;
    m_length = freshLength;
}

bool Ucs2::set(const char* utf8, int length)
{
    if (utf8 == nullptr) {
        clear();
        return true;
    }
    const char* end = utf8 + clampedLength(length);
    s32 count = 0;
    for (const char* p = utf8; p < end; ++count) {
        if (Utf8Util::getAndAdvance(p, end) > 0xFFFF)
            return false;
    }
    u16* fresh = new u16[static_cast<size_t>(count)];
    const char* p = utf8;
    for (s32 i = 0; i < count; ++i)
        fresh[i] = static_cast<u16>(Utf8Util::getAndAdvance(p));
    delete[] m_data;
    m_data = fresh;
    m_length = count;
    return true;
}

void Ucs2::allocate(int n)
{
    delete[] m_data;
    m_length = clampedLength(n);
    m_data = new u16[static_cast<size_t>(m_length)];
}

void Ucs2::clear()
{
    delete[] m_data;
    m_data = nullptr;
    m_length = 0;
}

// Formatting -----------------------------------------------------------------

void Ucs2::format(PureUcs2 fmt, const FormatParameter_Ucs2& a)
{
    const FormatParameter_Ucs2* p[] = {&a};
    formatParameters(fmt, 1, p);
}

void Ucs2::format(PureUcs2 fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b)
{
    const FormatParameter_Ucs2* p[] = {&a, &b};
    formatParameters(fmt, 2, p);
}

void Ucs2::format(PureUcs2 fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b,
                  const FormatParameter_Ucs2& c)
{
    const FormatParameter_Ucs2* p[] = {&a, &b, &c};
    formatParameters(fmt, 3, p);
}

void Ucs2::format(PureString fmt, const FormatParameter_Ucs2& a)
{
    Ucs2 decoded;
    decoded.set(fmt.data(), fmt.length());
    format(decoded, a);
}

void Ucs2::formatParameters(PureUcs2 fmt, s32 count, const FormatParameter_Ucs2* const* parameters)
{
    // Printed aside first, so a parameter may be this string itself.
    GrowingUnitOutput out;
    print(out, fmt, count, parameters);
    s32 length = 0;
    u16* fresh = out.takeCopy(length);
    delete[] m_data;
    m_data = fresh;
    m_length = length;
}

void StaticUcs2::format(PureUcs2 fmt, const FormatParameter_Ucs2& a)
{
    const FormatParameter_Ucs2* p[] = {&a};
    m_length = formatInto(data(), m_capacity, fmt, 1, p);
}

void StaticUcs2::format(PureUcs2 fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b)
{
    const FormatParameter_Ucs2* p[] = {&a, &b};
    m_length = formatInto(data(), m_capacity, fmt, 2, p);
}

void StaticUcs2::format(PureUcs2 fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b,
                        const FormatParameter_Ucs2& c)
{
    const FormatParameter_Ucs2* p[] = {&a, &b, &c};
    m_length = formatInto(data(), m_capacity, fmt, 3, p);
}

void StaticUcs2::format(PureUcs2 fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b,
                        const FormatParameter_Ucs2& c, const FormatParameter_Ucs2& d)
{
    const FormatParameter_Ucs2* p[] = {&a, &b, &c, &d};
    m_length = formatInto(data(), m_capacity, fmt, 4, p);
}

void StaticUcs2::format(PureUcs2 fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b,
                        const FormatParameter_Ucs2& c, const FormatParameter_Ucs2& d, const FormatParameter_Ucs2& e)
{
    const FormatParameter_Ucs2* p[] = {&a, &b, &c, &d, &e};
    m_length = formatInto(data(), m_capacity, fmt, 5, p);
}

void StaticUcs2::format(PureString fmt, const FormatParameter_Ucs2& a)
{
    const FormatParameter_Ucs2* p[] = {&a};
    m_length = Ucs2Detail::formatBounded(data(), m_capacity, fmt, 1, p);
}

void StaticUcs2::format(PureString fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b)
{
    const FormatParameter_Ucs2* p[] = {&a, &b};
    m_length = Ucs2Detail::formatBounded(data(), m_capacity, fmt, 2, p);
}

void StaticUcs2::format(PureString fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b,
                        const FormatParameter_Ucs2& c)
{
    const FormatParameter_Ucs2* p[] = {&a, &b, &c};
    m_length = Ucs2Detail::formatBounded(data(), m_capacity, fmt, 3, p);
}

// Helpers for the fixed-buffer writers ---------------------------------------

namespace Ucs2Detail {

s32 widenBounded(u16* buffer, s32 capacity, PureString text)
{
    s32 n = text.data() ? clampedLength(text.length()) : 0;
    if (n > capacity)
        n = clampedLength(capacity);
    for (s32 i = 0; i < n; ++i)
        buffer[i] = static_cast<u16>(static_cast<s16>(static_cast<s8>(text.data()[i])));
    return n;
}

s32 decodeBounded(u16* buffer, s32 capacity, const char* utf8, s32 length)
{
    if (utf8 == nullptr)
        return 0;
    const char* p = utf8;
    const char* end = utf8 + clampedLength(length);
    s32 n = 0;
    // The unvalidating decoder reads a whole sequence; one cut short by the
    // end of the input would be read past it, so it is dropped instead.
    while (p < end && n < capacity && Utf8Util::sequenceLength(*p) <= end - p)
        buffer[n++] = static_cast<u16>(Utf8Util::getAndAdvance(p));
    return n;
}

s32 formatBounded(u16* buffer, s32 capacity, PureString fmt, s32 count,
                  const FormatParameter_Ucs2* const* parameters)
{
    const WidenedFormat wide(fmt);
    return formatInto(buffer, capacity, wide.view(), count, parameters);
}

} // namespace Ucs2Detail

} // namespace Qe
