#pragma once
// The logic system's string values, its tokenizer and its rounding rule.
//
// TSStr (8-bit) and TSUcs2 (16-bit) are a pointer, a length and a mode: empty,
// a reference to text someone else keeps alive, or an owned copy. Copies keep
// the mode (a reference stays a reference), so descriptors, providers and
// objects can pass texts that live in a block allocator around for free;
// Set() always makes an owned copy. Owned text carries a terminating zero.
#include "qe/Array.h"
#include "qe/String.h"
#include "qe/Types.h"
#include "qe/Ucs2.h"

// The storage both widths share: a pointer, a length and a mode. Owned text
// is a copy with a terminating zero; referenced text belongs to someone else.
template <class C>
class TSTextStore {
public:
    enum Mode : u8 { kEmpty = 0, kReference = 1, kOwned = 2 };

    TSTextStore() = default;
    TSTextStore(const TSTextStore& other) { copyFrom(other); }
    TSTextStore(TSTextStore&& other) noexcept;
    ~TSTextStore() { Clear(); }
    TSTextStore& operator=(const TSTextStore& other);
    TSTextStore& operator=(TSTextStore&& other) noexcept;

    // References text kept alive elsewhere. Null gives the empty string.
    void Ref(const C* text, unsigned length);
    // Always an owned copy. Null gives the empty string.
    void Set(const C* text, unsigned length);
    // Frees owned text; the string becomes empty.
    void Clear();

    // Never null: an empty string gives a zero-length text.
    const C* GetData() const { return m_Length ? m_Data : kNoText; }
    unsigned GetLength() const { return m_Length; }
    bool IsEmpty() const { return m_Length == 0; }
    Mode GetMode() const { return m_Mode; }

protected:
    // Takes `copy` (new[]-allocated, zero-terminated) as the owned text.
    void adopt(C* copy, unsigned length);

private:
    static constexpr C kNoText[1] = {0};

    void copyFrom(const TSTextStore& other);

    const C* m_Data = nullptr;
    unsigned m_Length = 0;
    Mode m_Mode = kEmpty;
};

extern template class TSTextStore<char>;
extern template class TSTextStore<u16>;

class TSStr : public TSTextStore<char> {
public:
    using TSTextStore<char>::Ref;
    using TSTextStore<char>::Set;

    TSStr() = default;
    // References a zero-terminated text (a literal, or text in an allocator
    // that outlives the string). Null gives the empty string.
    TSStr(const char* text) { Ref(text); }

    void Ref(const char* text);
    void Set(Qe::PureString text) { Set(text.data(), text.length() > 0 ? unsigned(text.length()) : 0u); }

    // Never the null view: an empty string views "" so it equals any other.
    Qe::PureString view() const { return Qe::PureString(GetData(), s32(GetLength())); }
    operator Qe::PureString() const { return view(); }

    // -1, 0 or 1, byte by byte as unsigned values; on a common prefix the
    // shorter text is smaller.
    int Compare(const TSStr& other) const { return Compare(view(), other.view()); }
    static int Compare(Qe::PureString a, Qe::PureString b);
    bool operator==(const TSStr& other) const { return Compare(other) == 0; }
    bool operator!=(const TSStr& other) const { return Compare(other) != 0; }
    bool operator<(const TSStr& other) const { return Compare(other) < 0; }
    bool operator==(const char* text) const { return Compare(view(), Qe::PureString(text ? text : "")) == 0; }
    bool operator!=(const char* text) const { return !(*this == text); }
};

class TSUcs2 : public TSTextStore<u16> {
public:
    using TSTextStore<u16>::Set;

    // Attach is Ref for an outside buffer the string must never free.
    void Attach(const unsigned short* text, unsigned length) { Ref(text, length); }
    void Set(Qe::PureUcs2 text) { Set(text.data(), text.length() > 0 ? unsigned(text.length()) : 0u); }
    // One unit per byte (no UTF-8 decoding).
    void SetWidened(Qe::PureString text);

    Qe::PureUcs2 view() const { return Qe::PureUcs2(GetData(), s32(GetLength())); }
    operator Qe::PureUcs2() const { return view(); }

    // Units in order as unsigned values, then the shorter first.
    int Compare(const TSUcs2& other) const { return view().compare(other.view()); }
    bool operator==(const TSUcs2& other) const { return Compare(other) == 0; }
    bool operator!=(const TSUcs2& other) const { return Compare(other) != 0; }
    bool operator<(const TSUcs2& other) const { return Compare(other) < 0; }
};

// 16-bit text in an inline buffer of N units (display texts under edit).
template <int N>
class TSEmbeddedUcs2 {
public:
    static_assert(N > 0, "TSEmbeddedUcs2 needs room");

    TSEmbeddedUcs2() = default;

    // Copies at most N units.
    void Set(Qe::PureUcs2 text) {
        const int n = text.length() < N ? (text.length() > 0 ? text.length() : 0) : N;
        for (int i = 0; i < n; ++i) m_Buffer[i] = text[i];
        m_Length = n;
    }
    void SetWidened(Qe::PureString text) { m_Length = Qe::Ucs2Detail::widenBounded(m_Buffer, N, text); }
    // Appends one unit; false when the buffer is full.
    bool Append(u16 unit) {
        if (m_Length >= N) return false;
        m_Buffer[m_Length++] = unit;
        return true;
    }
    // Removes min(n, length - pos) units at pos and closes the gap.
    void DeleteAt(int pos, int n) {
        if (pos < 0 || pos >= m_Length || n <= 0) return;
        if (n > m_Length - pos) n = m_Length - pos;
        for (int i = pos; i + n < m_Length; ++i) m_Buffer[i] = m_Buffer[i + n];
        m_Length -= n;
    }
    void Clear() { m_Length = 0; }

    int GetLength() const { return m_Length; }
    static constexpr int GetCapacity() { return N; }
    const u16* GetData() const { return m_Buffer; }
    Qe::PureUcs2 view() const { return Qe::PureUcs2(m_Buffer, m_Length); }
    operator Qe::PureUcs2() const { return view(); }

private:
    int m_Length = 0;
    u16 m_Buffer[N] = {};
};

// Splits a text into tokens:
//   - blanks, tabs and line ends separate tokens;
//   - a text between two equal quote characters (" or ') is one token,
//     without the quotes;
//   - each of , . = [ ] ( ) # is a token by itself;
//   - any other run of characters is one token, so "{a" is one token;
//   - afterwards a "." is joined to a number ([+-]?[0-9]+) directly before
//     it and to one directly after it, so 1.5 and -2.25 stay whole.
// Tokens are views into the source text, which must outlive the tokenizer.
class TSTokenizer {
public:
    explicit TSTokenizer(const Qe::ConstString& text);

    unsigned GetCount() const { return unsigned(m_Tokens.count); }
    Qe::ConstString Get(unsigned index) const;
    // Byte offset of the token in the source (after its opening quote).
    int GetOffset(unsigned index) const { return m_Tokens[int(index)].offset; }
    // 1-based source line of the token.
    int GetLine(unsigned index) const { return m_Tokens[int(index)].line; }
    bool IsQuoted(unsigned index) const { return m_Tokens[int(index)].quoted; }
    // A quote was opened and never closed; its token runs to the end.
    bool HasUnterminatedQuote() const { return m_UnterminatedQuote; }
    // One of the characters that are a token by themselves: , . = [ ] ( ) #
    static bool IsSingle(char c);

private:
    struct Token {
        s32 offset;
        s32 length;
        s32 line;
        bool quoted;
    };

    void joinDecimalPoints();
    bool isNumber(const Token& t) const;

    Qe::ConstString m_Text;
    Qe::DynamicArray<Token> m_Tokens;
    bool m_UnterminatedQuote = false;
};

// Nearest integer, halves away from zero: 0.5 is added to values at or above
// zero (and to NaN), subtracted from the others, and the result is cut toward
// zero. Values beyond the 32-bit range give the nearest limit; NaN gives 0.
s32 Round(float value);
// The low 32 bits as a signed value.
s32 Round(long long value);
