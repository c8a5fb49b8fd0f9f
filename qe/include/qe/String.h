#pragma once
// The engine's 8-bit text types.
//
// Text is counted (pointer and length) and never zero-terminated inside the
// engine. A null data pointer is the null string, which is distinct from an
// empty text with a non-null pointer. Text is treated as bytes here; UTF-8 is
// the business of Utf8Util.
//
//   PureString        const view
//   ConstString       const view that parsers consume from the front
//   PureStaticString  view over writable characters
//   StaticString      text in a caller's fixed buffer (bounded by its capacity)
//   String            owning heap string with an exact-size buffer
//   EmbeddedString<N> text in inline storage of N bytes
//
// Formatting into these types (the `format` members) sits on the print engine
// (qe/Print.h, which callers include to build the parameters); the members
// are defined in String.cpp.
#include "qe/Types.h"

namespace Qe {

class ConstString;
struct FormatParameter;

class PureString {
public:
    constexpr PureString() : m_data(nullptr), m_length(0) {}
    constexpr PureString(const char* data, s32 length) : m_data(data), m_length(length) {}
    // A zero-terminated text; a null pointer gives the null string.
    constexpr PureString(const char* text) : m_data(text), m_length(text ? zeroTerminatedLength(text) : 0) {}

    const char* data() const { return m_data; }
    s32 length() const { return m_length; }
    bool isNull() const { return m_data == nullptr; }
    bool isEmpty() const { return m_length <= 0; }
    char operator[](s32 index) const { return m_data[index]; }
    const char* begin() const { return m_data; }
    const char* end() const { return m_data + (m_length > 0 ? m_length : 0); }

    // Equal when the lengths are equal and both are null or both non-null
    // with equal bytes.
    bool operator==(PureString other) const;
    bool operator!=(PureString other) const { return !(*this == other); }
    // `text` is zero-terminated; null is taken as the null string.
    bool operator==(const char* text) const { return *this == PureString(text); }
    bool operator!=(const char* text) const { return !(*this == PureString(text)); }

    // -1, 0 or 1. Bytes compare as signed 8-bit values; a null side sorts first.
    int compare(PureString other) const;
    bool operator<(PureString other) const { return compare(other) < 0; }
    // As compare, with ASCII a-z folded to A-Z on both sides.
    int compareIgnoreCase(const char* text) const;

    bool startsWith(PureString prefix) const;
    bool endsWith(PureString suffix) const;
    // Index of the first occurrence, -1 when none or when this is null; an
    // empty needle is found at 0.
    int firstIndexOf(PureString needle) const;

    // The whole text is a number of that kind (leading white space, a sign,
    // 0x for hexadecimal and a leading 0 for octal are accepted). isS32
    // refuses a number outside int.
    bool isS32() const;
    bool isS64() const;
    bool isFloat() const;
    // The number; an empty text or one that is not wholly a number is fatal.
    s32 asS32() const;
    u32 asU32() const;
    s64 asS64() const;
    u64 asU64() const;
    float asFloat() const;
    // Parses a leading number; `rest` receives the text behind it. No number
    // at the start is fatal.
    s32 chopS32(ConstString& rest) const;

    u32 hashcode_fast() const;

    // The text from `start`, `count` bytes long (both clamped to the text).
    PureString sub(s32 start, s32 count) const;

protected:
    static constexpr s32 zeroTerminatedLength(const char* text)
    {
        s32 n = 0;
        while (text[n] != 0)
            ++n;
        return n;
    }

    const char* m_data;
    s32 m_length;
};

// A view that parsers consume from the front.
class ConstString : public PureString {
public:
    constexpr ConstString() = default;
    constexpr ConstString(const char* data, s32 length) : PureString(data, length) {}
    constexpr ConstString(const char* text) : PureString(text) {}
    constexpr ConstString(PureString view) : PureString(view) {}

    // Drops `count` bytes from the front (at most the whole text).
    void skip(s32 count);
    // Drops leading tabs, carriage returns, spaces, newlines and '#' comments
    // (to the end of their line), adding the newlines dropped to `line`.
    void removeLeading_wsnlhc(int& line);
};

// A view over writable characters.
class PureStaticString : public PureString {
public:
    constexpr PureStaticString() = default;
    constexpr PureStaticString(char* data, s32 length) : PureString(data, length) {}

    char* data() const { return const_cast<char*>(m_data); }
    // ASCII a-z become A-Z in place; no other byte changes.
    void toUpperCase();
};

// Text in a caller-supplied buffer. Writers start at the buffer's start and
// stop at its capacity, so text from outside cannot run past the buffer.
class StaticString : public PureString {
public:
    constexpr StaticString() : m_capacity(0) {}
    constexpr StaticString(char* buffer, s32 capacity, s32 length = 0)
        : PureString(buffer, length), m_capacity(capacity)
    {
    }

    char* data() const { return const_cast<char*>(m_data); }
    s32 capacity() const { return m_capacity; }
    void setLength(s32 length) { m_length = length < 0 ? 0 : (length > m_capacity ? m_capacity : length); }

    // Copies `text` into the buffer (cut at the capacity).
    StaticString& operator=(PureString text);

    // Prints into the buffer from its start and sets the length; output
    // beyond the capacity is dropped.
    void format(PureString fmt, const FormatParameter& a);
    void format(PureString fmt, const FormatParameter& a, const FormatParameter& b);

private:
    s32 m_capacity;
};

// Owning string: an exact-size buffer from array new, null data when unset.
// Every change builds a new buffer, copies, then frees the old one, so a
// string may be set from or appended to a view of itself.
class String : public PureString {
public:
    String() = default;
    String(const char* text);
    String(const char* data, s32 length);
    String(PureString text);
    String(const String& other);
    String(String&& other) noexcept;
    ~String();

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(PureString text);
    String& operator=(const char* text);

    char* data() const { return const_cast<char*>(m_data); }

    // Copies `length` bytes; null data stores the null string.
    void set(const char* data, int length);
    // Copies a zero-terminated text; null stores the null string.
    void set(const char* text);
    // Frees the buffer: back to the null string.
    void clear();

    String& operator+=(PureString text);
    String& operator+=(char c);

    // Replaces the contents with the formatted text.
    void format(PureString fmt, const FormatParameter& a);
    void format(PureString fmt, const FormatParameter& a, const FormatParameter& b);
    void format(PureString fmt, const FormatParameter& a, const FormatParameter& b, const FormatParameter& c);
    void formatParameters(PureString fmt, s32 count, const FormatParameter* const* parameters);
};

namespace StringDetail {
// A zero byte before the last byte: the system's calls would cut the text
// there and name something else. A single trailing zero is a terminator.
bool hasInnerZero(PureString text);
// Copies at most `capacity` bytes of `text` into `buffer`; returns the count.
s32 copyBounded(char* buffer, s32 capacity, PureString text);
// Formats into `buffer`, dropping what passes `capacity`; returns the count.
s32 formatBounded(char* buffer, s32 capacity, PureString fmt, s32 count, const FormatParameter* const* parameters);
} // namespace StringDetail

// Text in inline storage of N bytes. Writers stop at N.
template <int N>
class EmbeddedString {
public:
    static_assert(N > 0, "EmbeddedString needs room");

    EmbeddedString() = default;
    EmbeddedString(PureString text) { *this = text; }
    EmbeddedString(const char* text) { *this = PureString(text); }

    EmbeddedString& operator=(PureString text)
    {
        m_length = StringDetail::copyBounded(m_data, N, text);
        return *this;
    }
    EmbeddedString& operator=(const char* text) { return *this = PureString(text); }

    const char* data() const { return m_data; }
    char* data() { return m_data; }
    s32 length() const { return m_length; }
    static constexpr s32 capacity() { return N; }
    void setLength(s32 length) { m_length = length < 0 ? 0 : (length > N ? N : length); }

    PureString view() const { return PureString(m_data, m_length); }
    operator PureString() const { return view(); }
    operator ConstString() const { return ConstString(m_data, m_length); }
    bool operator==(PureString other) const { return view() == other; }
    bool operator!=(PureString other) const { return view() != other; }

    void format(PureString fmt, const FormatParameter& a)
    {
        const FormatParameter* p[] = {&a};
        m_length = StringDetail::formatBounded(m_data, N, fmt, 1, p);
    }
    void format(PureString fmt, const FormatParameter& a, const FormatParameter& b)
    {
        const FormatParameter* p[] = {&a, &b};
        m_length = StringDetail::formatBounded(m_data, N, fmt, 2, p);
    }
    void format(PureString fmt, const FormatParameter& a, const FormatParameter& b, const FormatParameter& c)
    {
        const FormatParameter* p[] = {&a, &b, &c};
        m_length = StringDetail::formatBounded(m_data, N, fmt, 3, p);
    }

private:
    s32 m_length = 0;
    char m_data[N];
};

// A temporary zero-terminated copy of a view, for platform calls that take
// zero-terminated text. A view that already ends in a zero byte is used as
// it is; otherwise the bytes go to the inline buffer when they fit with the
// terminator, or to a heap buffer freed with the object. A null or empty
// view gives "".
template <int N>
class StringZeroTerminator {
public:
    explicit StringZeroTerminator(PureString text)
    {
        const s32 length = text.length() > 0 ? text.length() : 0;
        if (length > 0 && text.data()[length - 1] == 0) {
            m_result = text.data();
            return;
        }
        char* target = m_inline;
        if (length + 1 > N) {
            m_heap = new char[length + 1];
            target = m_heap;
        }
        for (s32 i = 0; i < length; ++i)
            target[i] = text.data()[i];
        target[length] = 0;
        m_result = target;
    }
    ~StringZeroTerminator() { delete[] m_heap; }
    StringZeroTerminator(const StringZeroTerminator&) = delete;
    StringZeroTerminator& operator=(const StringZeroTerminator&) = delete;

    const char* get() const { return m_result; }
    operator const char*() const { return m_result; }

private:
    char m_inline[N];
    char* m_heap = nullptr;
    const char* m_result = nullptr;
};

// Base64 (standard alphabet, '=' padding). With lineLength > 0 a CR LF is
// written before each group of four characters that would start a line past
// lineLength characters; no break at the very end. Empty input gives the null
// string.
String getBase64Encoded(const void* data, int length, int lineLength);

// The order file lists are sorted in: directory part, then extension, then
// the name in front of the extension.
int directoryExtensionFilenameCompare(ConstString a, ConstString b);

} // namespace Qe
