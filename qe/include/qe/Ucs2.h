#pragma once
// The engine's 16-bit text types (one unit per character, no surrogate
// pairs), mirroring the 8-bit ones of qe/String.h. Characters are stored in
// the machine's byte order.
//
//   PureUcs2          const view (null data is the null string)
//   ConstUcs2         const view used as a parameter type
//   PureStaticUcs2    view over writable characters
//   StaticUcs2        text in a caller's fixed buffer (bounded by its capacity)
//   Ucs2              owning heap string with an exact-size buffer
//   EmbeddedUcs2<N>   text in inline storage of N characters
//
// The `format` members sit on the print engine (qe/Print.h, which callers
// include to build the parameters) and are defined in Ucs2.cpp.
#include "qe/String.h"
#include "qe/Types.h"

namespace Qe {

struct FormatParameter_Ucs2;

class PureUcs2 {
public:
    constexpr PureUcs2() : m_data(nullptr), m_length(0) {}
    constexpr PureUcs2(const u16* data, s32 length) : m_data(data), m_length(length) {}
    // A zero-terminated 16-bit text such as u"abc"; null gives the null string.
    PureUcs2(const char16_t* text);

    const u16* data() const { return m_data; }
    s32 length() const { return m_length; }
    bool isNull() const { return m_data == nullptr; }
    bool isEmpty() const { return m_length <= 0; }
    u16 operator[](s32 index) const { return m_data[index]; }

    bool operator==(PureUcs2 other) const;
    bool operator!=(PureUcs2 other) const { return !(*this == other); }
    // Characters compare as unsigned 16-bit values; on a common prefix the
    // shorter text is smaller.
    int compare(PureUcs2 other) const;
    bool operator<(PureUcs2 other) const { return compare(other) < 0; }
    bool operator>(PureUcs2 other) const { return compare(other) > 0; }

    // The text must be an ASCII number; anything else is fatal. An empty
    // text converts to 0.
    s32 asS32() const;
    float asFloat() const;

protected:
    const u16* m_data;
    s32 m_length;
};

class ConstUcs2 : public PureUcs2 {
public:
    constexpr ConstUcs2() = default;
    constexpr ConstUcs2(const u16* data, s32 length) : PureUcs2(data, length) {}
    ConstUcs2(const char16_t* text) : PureUcs2(text) {}
    constexpr ConstUcs2(PureUcs2 view) : PureUcs2(view) {}
};

class PureStaticUcs2 : public PureUcs2 {
public:
    constexpr PureStaticUcs2() = default;
    constexpr PureStaticUcs2(u16* data, s32 length) : PureUcs2(data, length) {}

    u16* data() const { return const_cast<u16*>(m_data); }
    // The standard-library toupper on every character (a-z in the C locale).
    void toUpperCase();
};

// Text in a caller-supplied buffer of `capacity` characters. Writers start at
// the buffer's start and stop at its capacity.
class StaticUcs2 : public PureUcs2 {
public:
    constexpr StaticUcs2() : m_capacity(0) {}
    constexpr StaticUcs2(u16* buffer, s32 capacity, s32 length = 0)
        : PureUcs2(buffer, length), m_capacity(capacity)
    {
    }

    u16* data() const { return const_cast<u16*>(m_data); }
    s32 capacity() const { return m_capacity; }
    void setLength(s32 length) { m_length = length < 0 ? 0 : (length > m_capacity ? m_capacity : length); }

    // Prints into the buffer from its start and sets the length; output
    // beyond the capacity is dropped.
    void format(PureUcs2 fmt, const FormatParameter_Ucs2& a);
    void format(PureUcs2 fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b);
    void format(PureUcs2 fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b,
                const FormatParameter_Ucs2& c);
    void format(PureUcs2 fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b,
                const FormatParameter_Ucs2& c, const FormatParameter_Ucs2& d);
    void format(PureUcs2 fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b,
                const FormatParameter_Ucs2& c, const FormatParameter_Ucs2& d, const FormatParameter_Ucs2& e);
    // An ASCII format, widened byte by byte.
    void format(PureString fmt, const FormatParameter_Ucs2& a);
    void format(PureString fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b);
    void format(PureString fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b,
                const FormatParameter_Ucs2& c);

private:
    s32 m_capacity;
};

// Owning 16-bit string: an exact-size buffer from array new, null data when
// unset. Changes build the new buffer before freeing the old one.
class Ucs2 : public PureUcs2 {
public:
    Ucs2() = default;
    Ucs2(PureUcs2 text);
    Ucs2(const Ucs2& other);
    Ucs2(Ucs2&& other) noexcept;
    ~Ucs2();

    Ucs2& operator=(const Ucs2& other);
    Ucs2& operator=(Ucs2&& other) noexcept;
    Ucs2& operator=(PureUcs2 text);

    u16* data() const { return const_cast<u16*>(m_data); }

    // Copies `length` characters; null data stores the null string.
    void set(const u16* data, int length);
    // Decodes UTF-8. False, with the string unchanged, when the text holds a
    // broken sequence or a character above 0xFFFF. Null stores the null
    // string and answers true.
    bool set(const char* utf8, int length);
    // Frees the buffer and allocates `n` characters (contents undefined).
    void allocate(int n);
    void clear();

    // Replaces the contents with the formatted text.
    void format(PureUcs2 fmt, const FormatParameter_Ucs2& a);
    void format(PureUcs2 fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b);
    void format(PureUcs2 fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b,
                const FormatParameter_Ucs2& c);
    // A UTF-8 format, decoded first.
    void format(PureString fmt, const FormatParameter_Ucs2& a);
    void formatParameters(PureUcs2 fmt, s32 count, const FormatParameter_Ucs2* const* parameters);
};

namespace Ucs2Detail {
// Widens each byte (sign-extended) into `buffer`, at most `capacity`.
s32 widenBounded(u16* buffer, s32 capacity, PureString text);
// Decodes UTF-8 into `buffer`, at most `capacity` characters; a sequence cut
// short by the end of the input is dropped.
s32 decodeBounded(u16* buffer, s32 capacity, const char* utf8, s32 length);
// Formats an ASCII format into `buffer`, dropping what passes `capacity`.
s32 formatBounded(u16* buffer, s32 capacity, PureString fmt, s32 count,
                  const FormatParameter_Ucs2* const* parameters);
} // namespace Ucs2Detail

// Text in inline storage of N characters. Writers stop at N.
template <int N>
class EmbeddedUcs2 {
public:
    static_assert(N > 0, "EmbeddedUcs2 needs room");

    EmbeddedUcs2() = default;

    const u16* data() const { return m_data; }
    u16* data() { return m_data; }
    s32 length() const { return m_length; }
    static constexpr s32 capacity() { return N; }
    void setLength(s32 length) { m_length = length < 0 ? 0 : (length > N ? N : length); }

    PureUcs2 view() const { return PureUcs2(m_data, m_length); }
    operator PureUcs2() const { return view(); }
    operator ConstUcs2() const { return ConstUcs2(m_data, m_length); }
    bool operator==(PureUcs2 other) const { return view() == other; }
    bool operator!=(PureUcs2 other) const { return view() != other; }

    // Widens each byte (sign-extended); a null view gives length 0.
    void set(PureString text) { m_length = Ucs2Detail::widenBounded(m_data, N, text); }
    // Decodes UTF-8 without validation until the input or the storage is
    // used up, dropping the rest.
    void setAsUtf8(const char* utf8, int length) { m_length = Ucs2Detail::decodeBounded(m_data, N, utf8, length); }

    void format(PureString fmt, const FormatParameter_Ucs2& a)
    {
        const FormatParameter_Ucs2* p[] = {&a};
        m_length = Ucs2Detail::formatBounded(m_data, N, fmt, 1, p);
    }
    void format(PureString fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b)
    {
        const FormatParameter_Ucs2* p[] = {&a, &b};
        m_length = Ucs2Detail::formatBounded(m_data, N, fmt, 2, p);
    }
    void format(PureString fmt, const FormatParameter_Ucs2& a, const FormatParameter_Ucs2& b,
                const FormatParameter_Ucs2& c)
    {
        const FormatParameter_Ucs2* p[] = {&a, &b, &c};
        m_length = Ucs2Detail::formatBounded(m_data, N, fmt, 3, p);
    }

private:
    s32 m_length = 0;
    u16 m_data[N];
};

} // namespace Qe
