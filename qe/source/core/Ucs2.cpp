/*
 * Implements 16-bit text: comparing, number parsing, upper-casing, copying, decoding from UTF-8
 * and formatting. Ucs2 adds ownership of a heap buffer to the pointer and length of PureUcs2,
 * while StaticUcs2 fills a buffer of fixed capacity. The format overloads gather pointers to their
 * parameters and end in print; Ucs2 collects the output before it replaces its buffer, and
 * StaticUcs2 writes in place and drops what does not fit. Lengths are carried explicitly, and a
 * null text is distinct from an empty one.
 */
#include "qe/Ucs2.h"

#include "TextCommon.h"
#include "qe/Fatal.h"
#include "qe/Print.h"
#include "qe/Utf8Util.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace Qe {

namespace {

using TextDetail::clampedLength;

// An ASCII format widened byte by byte (sign-extended, not decoded): 1024
// characters inline, the heap beyond.
class WidenedFormat {
public:
    explicit WidenedFormat(PureString text)
    {
        const s32 length = text.data() ? clampedLength(text.length()) : 0;
        u16* target = m_inline;
        // Exactly 1024 characters still fit inline, as no terminator is stored.
        if (length > static_cast<s32>(sizeof(m_inline) / sizeof(m_inline[0]))) {
            m_heap = new u16[static_cast<size_t>(length)];
            target = m_heap;
        }
        // A null format stays a null view. Otherwise the view points into this object, which is
        // why copying is deleted: a copy's view would still refer to the original's buffer.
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

// Formats straight into the caller's buffer and returns the number of whole units stored, at most
// capacity.
s32 formatInto(u16* buffer, s32 capacity, PureUcs2 fmt, s32 count, const FormatParameter_Ucs2* const* parameters)
{
    TextDetail::BoundedOutput<u16> out(buffer, capacity);
    print(out, fmt, count, parameters);
    return out.units();
}

} // namespace

// PureUcs2 -----------------------------------------------------------------

PureUcs2::PureUcs2(const char16_t* text) : m_data(reinterpret_cast<const u16*>(text)), m_length(0)
{
    // A null pointer gives the null text, while a pointer to a lone zero gives an empty text that
    // is not null.
    if (text) {
        while (text[m_length] != 0)
            ++m_length;
    }
}

bool PureUcs2::operator==(PureUcs2 other) const
{
    // Null and empty texts are unequal here, although compare returns 0 for them.
    return TextDetail::equalUnits(m_data, m_length, other.m_data, other.m_length);
}

int PureUcs2::compare(PureUcs2 other) const
{
    // Orders by the numeric value of the units, not by any language's rules; a text that is a
    // prefix of the other comes first.
    return TextDetail::compareUnits(m_data, clampedLength(m_length), other.m_data, clampedLength(other.m_length),
                                    [](u16 unit) { return unit; });
}

namespace {

constexpr const char* ucs2NotANumber = "16-bit text is not a number";

} // namespace

s32 PureUcs2::asS32() const
{
    // Base 0 lets the prefix choose: "0x10" is 16, "010" is 8 and "10" is 10. An empty text is 0,
    // but text left over after the number is fatal.
    const long value = TextDetail::wholeNumber(m_data, m_length, true, ucs2NotANumber,
                                               [](const char* t, char** end) { return std::strtol(t, end, 0); });
    // Keeps the low 32 bits, so where long has 64 bits "0xFFFFFFFF" becomes -1.
    return static_cast<s32>(static_cast<u32>(static_cast<unsigned long>(value)));
}

float PureUcs2::asFloat() const
{
    // Parsed as a double and then narrowed. strtod takes its decimal point from the current C
    // locale.
    return static_cast<float>(TextDetail::wholeNumber(m_data, m_length, true, ucs2NotANumber,
                                                      [](const char* t, char** end) { return std::strtod(t, end); }));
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

// Starts from an empty base because set frees whatever buffer m_data holds.
Ucs2::Ucs2(const Ucs2& other) : PureUcs2()
{
    set(other.m_data, other.m_length);
}

Ucs2::Ucs2(Ucs2&& other) noexcept
{
    // Takes over the buffer and leaves the source null, so its destructor frees nothing.
    TextDetail::moveBuffer(m_data, m_length, other.m_data, other.m_length);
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
    // Frees the old buffer and takes the other's; moving a string onto itself changes nothing.
    TextDetail::moveBuffer(m_data, m_length, other.m_data, other.m_length);
    return *this;
}

Ucs2& Ucs2::operator=(PureUcs2 text)
{
    set(text.data(), text.length());
    return *this;
}

void Ucs2::set(const u16* data, int length)
{
    // Makes a deep copy before freeing the old buffer, so self-assignment and views of this string
    // work. Null gives the null string, and a length of zero or less gives an empty one.
    TextDetail::assignCopy(m_data, m_length, data, length);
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
        // A code point above 0xFFFF does not fit one unit, so the call returns false with the old
        // text untouched. Malformed bytes are caught here too, as long as Utf8Util::invalid lies
        // above 0xFFFF.
        if (Utf8Util::getAndAdvance(p, end) > 0xFFFF)
            return false;
    }
    u16* fresh = new u16[static_cast<size_t>(count)];
    const char* p = utf8;
    // The first pass has checked and counted the sequences, so the decoder without an end pointer
    // can be used. The bytes E2 82 AC give the single unit 0x20AC.
    for (s32 i = 0; i < count; ++i)
        fresh[i] = static_cast<u16>(Utf8Util::getAndAdvance(p));
    TextDetail::adoptBuffer(m_data, m_length, fresh, count);
    return true;
}

void Ucs2::allocate(int n)
{
    // The old text is discarded and the new units are uninitialised, so the caller must fill all n
    // of them. Zero or less gives an empty text that is not null.
    TextDetail::adoptBuffer(m_data, m_length, new u16[static_cast<size_t>(clampedLength(n))], clampedLength(n));
}

void Ucs2::clear()
{
    // The unit type is spelled out because it cannot be deduced from nullptr.
    TextDetail::adoptBuffer<u16>(m_data, m_length, nullptr, 0);
}

// Formatting -----------------------------------------------------------------

void Ucs2::format(PureUcs2 fmt, const FormatParameter_Ucs2& a)
{
    // Holds addresses of the caller's arguments, valid only for the duration of this call.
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
    // Decodes the format as UTF-8, unlike the StaticUcs2 overloads, which widen it byte by byte.
    Ucs2 decoded;
    decoded.set(fmt.data(), fmt.length());
    format(decoded, a);
}

void Ucs2::formatParameters(PureUcs2 fmt, s32 count, const FormatParameter_Ucs2* const* parameters)
{
    // The old buffer must live until print is done, since the format or a parameter may be a view
    // of this string.
    TextDetail::GrowingOutput out;
    print(out, fmt, count, parameters);
    s32 length = 0;
    u16* fresh = out.takeCopy<u16>(length);
    TextDetail::adoptBuffer(m_data, m_length, fresh, length);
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
    // Widens the ASCII format first; capacity limits the output, not the format.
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
    // A negative capacity ends up as zero, so nothing is written.
    if (n > capacity)
        n = clampedLength(capacity);
    // The casts fix the sign extension whether or not plain char is signed: byte 0x41 gives 0x0041
    // and byte 0xE9 gives 0xFFE9.
    for (s32 i = 0; i < n; ++i)
        buffer[i] = static_cast<u16>(static_cast<s16>(static_cast<s8>(text.data()[i])));
    return n;
}

// Fills the buffer until input or room runs out and returns the units written. With two bytes
// left, a lead byte of E2 asks for three and ends the loop.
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
    // Must stay alive through the call below, because the view points into it.
    const WidenedFormat wide(fmt);
    return formatInto(buffer, capacity, wide.view(), count, parameters);
}

} // namespace Ucs2Detail

} // namespace Qe
