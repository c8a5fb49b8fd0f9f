/*
 * Stores text as a reference or an owned copy, compares and widens it, splits source text into
 * tokens and rounds numbers to 32 bits. Ref(), Set() and assignment all pass through Clear(),
 * which frees owned text only, so the mode alone decides who deletes a buffer. The tokenizer does
 * its whole work in the constructor: one pass records offsets, lengths and lines, then
 * joinDecimalPoints() merges number parts. Get() afterwards just builds views into the source.
 */
#include "CTessel/Common/TSString.h"

#include <cmath>
#include <cstring>

// ---- TSTextStore -----------------------------------------------------------

template <class C>
TSTextStore<C>::TSTextStore(TSTextStore&& other) noexcept
    : m_Data(other.m_Data), m_Length(other.m_Length), m_Mode(other.m_Mode) {
    // Emptying the source keeps its destructor from freeing the text that now belongs here.
    other.m_Data = nullptr;
    other.m_Length = 0;
    other.m_Mode = kEmpty;
}

template <class C>
TSTextStore<C>& TSTextStore<C>::operator=(const TSTextStore& other) {
    if (this != &other) {
        // Build the copy before freeing: `other` may view our own text.
        TSTextStore copy(other);
        *this = static_cast<TSTextStore&&>(copy);
    }
    return *this;
}

template <class C>
TSTextStore<C>& TSTextStore<C>::operator=(TSTextStore&& other) noexcept {
    if (this != &other) {
        Clear();
        m_Data = other.m_Data;
        m_Length = other.m_Length;
        m_Mode = other.m_Mode;
        other.m_Data = nullptr;
        other.m_Length = 0;
        other.m_Mode = kEmpty;
    }
    return *this;
}

template <class C>
void TSTextStore<C>::copyFrom(const TSTextStore& other) {
    // Runs on a freshly constructed object, so an empty source needs no branch. A copied reference
    // shares the pointer, so the outside text must outlive the copy too.
    if (other.m_Mode == kOwned)
        Set(other.m_Data, other.m_Length);
    else if (other.m_Mode == kReference)
        Ref(other.m_Data, other.m_Length);
}

template <class C>
void TSTextStore<C>::Ref(const C* text, unsigned length) {
    // This frees owned text first, so `text` must not point into this string's own buffer.
    Clear();
    if (!text) return;
    m_Data = text;
    m_Length = length;
    m_Mode = kReference;
}

template <class C>
void TSTextStore<C>::Set(const C* text, unsigned length) {
    if (!text) {
        Clear();
        return;
    }
    // Copy before freeing: `text` may be our own.
    C* copy = new C[length + 1];
    if (length) std::memcpy(copy, text, length * sizeof(C));
    copy[length] = 0;
    adopt(copy, length);
}

template <class C>
void TSTextStore<C>::adopt(C* copy, unsigned length) {
    // The old text dies here; callers must have finished reading from it.
    Clear();
    m_Data = copy;
    m_Length = length;
    m_Mode = kOwned;
}

template <class C>
void TSTextStore<C>::Clear() {
    if (m_Mode == kOwned) delete[] m_Data;
    m_Data = nullptr;
    m_Length = 0;
    m_Mode = kEmpty;
}

// The header declares both widths extern, so these lines supply the member code. Another width
// needs a line in both places.
template class TSTextStore<char>;
template class TSTextStore<u16>;

// ---- TSStr ------------------------------------------------------------------

void TSStr::Ref(const char* text) { Ref(text, text ? unsigned(std::strlen(text)) : 0u); }

int TSStr::Compare(Qe::PureString a, Qe::PureString b) {
    const int la = a.length() > 0 ? a.length() : 0;
    const int lb = b.length() > 0 ? b.length() : 0;
    const int n = la < lb ? la : lb;
    if (n > 0) {
        const int c = std::memcmp(a.data(), b.data(), size_t(n));
        // memcmp promises only a sign, so it is reduced to -1 or 1.
        if (c != 0) return c < 0 ? -1 : 1;
    }
    // "ab" against "abc" compares two equal bytes, then gives -1 by length.
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

// ---- TSUcs2 -----------------------------------------------------------------

void TSUcs2::SetWidened(Qe::PureString text) {
    const unsigned length = text.length() > 0 ? unsigned(text.length()) : 0u;
    u16* copy = new u16[length + 1];
    // The u8 step prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (unsigned i = 0; i < length; ++i) copy[i] = u16(u8(text[s32(i)]));
    copy[length] = 0;
    adopt(copy, length);
}

// ---- TSTokenizer ------------------------------------------------------------

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isQuote(char c) { return c == '"' || c == '\''; }

} // namespace

bool TSTokenizer::IsSingle(char c) {
    switch (c) {
    case ',': case '.': case '=': case '[': case ']': case '(': case ')': case '#':
        return true;
    default:
        return false;
    }
}

TSTokenizer::TSTokenizer(const Qe::ConstString& text) : m_Text(text) {
    const char* p = text.data();
    const int n = text.length() > 0 && p ? text.length() : 0;
    int line = 1;
    int i = 0;
    while (i < n) {
        const char c = p[i];
        if (isSeparator(c)) {
            // Only '\n' counts, so "\r\n" advances the line by one.
            if (c == '\n') ++line;
            ++i;
            continue;
        }
        if (isQuote(c)) {
            const int start = i + 1;
            int end = start;
            // The token reports the line of its opening quote even when the text spans several.
            const int startLine = line;
            while (end < n && p[end] != c) {
                if (p[end] == '\n') ++line;
                ++end;
            }
            // An empty pair of quotes still adds a token, of length 0.
            m_Tokens.add(Token{start, end - start, startLine, true});
            if (end >= n) {
                m_UnterminatedQuote = true;
                i = n;
            } else {
                i = end + 1;
            }
            continue;
        }
        if (IsSingle(c)) {
            m_Tokens.add(Token{i, 1, line, false});
            ++i;
            continue;
        }
        const int start = i;
        while (i < n && !isSeparator(p[i]) && !isQuote(p[i]) && !IsSingle(p[i])) ++i;
        m_Tokens.add(Token{start, i - start, line, false});
    }
    joinDecimalPoints();
}

// Quoted digits, a lone sign and text already holding a point are not numbers.
bool TSTokenizer::isNumber(const Token& t) const {
    if (t.quoted || t.length <= 0) return false;
    const char* p = m_Text.data() + t.offset;
    int i = 0;
    if (p[0] == '+' || p[0] == '-') i = 1;
    if (i >= t.length) return false;
    for (; i < t.length; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

// Joins rightwards first, because a left join removes the dot's token. For "1.5" the dot becomes
// ".5", then "1" grows to length 3. "1.2.3" ends as "1.2" and ".3", since "1.2" no longer passes
// isNumber().
void TSTokenizer::joinDecimalPoints() {
    // Only neighbours with no gap between them join: "1 . 5" stays apart.
    for (int i = 0; i < m_Tokens.count; ++i) {
        Token& dot = m_Tokens[i];
        if (dot.quoted || dot.length != 1 || m_Text.data()[dot.offset] != '.') continue;
        if (i + 1 < m_Tokens.count) {
            const Token next = m_Tokens[i + 1];
            if (isNumber(next) && next.offset == dot.offset + 1 && next.line == dot.line) {
                dot.length += next.length;
                m_Tokens.removeAt(i + 1);
            }
        }
        if (i > 0) {
            Token& prev = m_Tokens[i - 1];
            if (isNumber(prev) && prev.offset + prev.length == dot.offset && prev.line == dot.line) {
                prev.length += dot.length;
                m_Tokens.removeAt(i);
                // The next token has moved into this index, so step back to visit it.
                --i;
            }
        }
    }
}

Qe::ConstString TSTokenizer::Get(unsigned index) const {
    // An empty quoted token looks the same as this result; GetCount() tells them apart.
    if (index >= unsigned(m_Tokens.count)) return Qe::ConstString("", 0);
    const Token& t = m_Tokens[int(index)];
    return Qe::ConstString(m_Text.data() + t.offset, t.length);
}

// ---- Round ------------------------------------------------------------------

s32 Round(float value) {
    // NaN fails every range test below and would reach an undefined cast.
    if (std::isnan(value)) return 0;
    const float shifted = value >= 0.0f ? value + 0.5f : value - 0.5f;
    // The limits are tested before the cast, which is undefined outside the s32 range. 2147483647
    // has no exact float, so the test uses the next power of two.
    if (shifted >= 2147483648.0f) return 2147483647;
    if (shifted <= -2147483648.0f) return s32(-2147483647 - 1);
    return s32(shifted);
}

// 4294967297 gives 1 and 4294967295 gives -1.
s32 Round(long long value) { return s32(u32(u64(value))); }
