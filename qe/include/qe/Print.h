#pragma once
// The print engine: every piece of formatted text in the system goes through
// it. A format holds placeholders ("%n" the next argument, "%2" the second,
// "%%" a percent sign); each argument is type-erased into a FormatParameter
// that knows how to print itself, and the formatter records (fs32, fstring,
// ffloat ...) add field width, alignment and number base.
//
//   print(out, "%n of %n", done, total);
//   print(out, "[%n]", fs32(8, 2, value, 16));     // 8 hex digits, zero-filled
//
// Formats are fixed texts of the program, but some come from data (string
// tables), so a malformed placeholder or one beyond the arguments prints as
// text or nothing; it never reads outside the argument list.
#include "qe/Stream.h"
#include "qe/String.h"
#include "qe/Types.h"
#include "qe/Ucs2.h"

#include <type_traits>

namespace Qe {

// Alignment codes of the formatter records.
enum FormatAlignment : s32 {
    AlignLeft = 0,        // text, then spaces
    AlignRight = 1,       // spaces, then text
    AlignZeroFill = 2,    // numbers only: '0' in front of the whole text, sign included
};

// ---- formatter records ------------------------------------------------------
// Width below 0 means no field width. Bases: 10 is decimal; fs32, fs64 and
// fu64 print any other base in hexadecimal; fu32 prints 16 in hexadecimal and
// any other base in binary (reading the value as signed).

struct fs32 {
    s32 width;
    s32 alignment;
    s32 value;
    s32 base;
    fs32(s32 value_) : width(-1), alignment(0), value(value_), base(10) {}
    fs32(s32 width_, s32 alignment_, s32 value_, s32 base_ = 10)
        : width(width_), alignment(alignment_), value(value_), base(base_) {}
    void print(OutputStream& out) const;
    void printUcs2(OutputStream& out) const;
    void printUcs2(BufferedOutputStream& out) const;
};

struct fu32 {
    s32 width;
    s32 alignment;
    u32 value;
    s32 base;
    fu32(u32 value_) : width(-1), alignment(0), value(value_), base(10) {}
    fu32(s32 width_, s32 alignment_, u32 value_, s32 base_ = 10)
        : width(width_), alignment(alignment_), value(value_), base(base_) {}
    void print(OutputStream& out) const;
    void printUcs2(OutputStream& out) const;
    void printUcs2(BufferedOutputStream& out) const;
};

struct fs64 {
    s32 width;
    s32 alignment;
    s64 value;
    s32 base;
    fs64(s64 value_) : width(-1), alignment(0), value(value_), base(10) {}
    fs64(s32 width_, s32 alignment_, s64 value_, s32 base_ = 10)
        : width(width_), alignment(alignment_), value(value_), base(base_) {}
    void print(OutputStream& out) const;
    void printUcs2(OutputStream& out) const;
    void printUcs2(BufferedOutputStream& out) const;
};

struct fu64 {
    s32 width;
    s32 alignment;
    u64 value;
    s32 base;
    fu64(u64 value_) : width(-1), alignment(0), value(value_), base(10) {}
    fu64(s32 width_, s32 alignment_, u64 value_, s32 base_ = 10)
        : width(width_), alignment(alignment_), value(value_), base(base_) {}
    void print(OutputStream& out) const;
    void printUcs2(OutputStream& out) const;
    void printUcs2(BufferedOutputStream& out) const;
};

// A float through the C library: '%' + conversion (flags, width, precision
// and one of f F e E g G a A, at most 10 characters). Any other conversion
// text falls back to "f": the text reaches snprintf, so nothing that could
// read further arguments or write memory may pass.
struct ffloat {
    float value;
    char format[12];
    explicit ffloat(float value_) : ffloat(value_, "f") {}
    ffloat(float value_, const char* conversion);
    ffloat(float value_, ConstString conversion);
    void print(OutputStream& out) const;
    void printUcs2(OutputStream& out) const;
    void printUcs2(BufferedOutputStream& out) const;
};

struct fchar {
    char value;
    fchar(char value_) : value(value_) {}
    void print(OutputStream& out) const;
    void printUcs2(OutputStream& out) const;
    void printUcs2(BufferedOutputStream& out) const;
};

struct fbool {
    bool value;
    fbool(bool value_) : value(value_) {}
    void print(OutputStream& out) const;
};

// "0x" and 16 lower-case hexadecimal digits.
struct fpointer {
    const void* value;
    fpointer(const void* value_) : value(value_) {}
    void print(OutputStream& out) const;
};

// Text with an optional field: alignment 0 pads after the text, 1 before;
// with a width of 0 or more any other alignment prints nothing.
struct fstring {
    const char* text;
    s32 length;
    s32 width;
    s32 alignment;
    fstring(PureString text_, s32 width_ = -1, s32 alignment_ = 0)
        : text(text_.data()), length(text_.data() ? text_.length() : 0), width(width_), alignment(alignment_) {}
    fstring(const char* text_, s32 length_, s32 width_, s32 alignment_)
        : text(text_), length(text_ ? length_ : 0), width(width_), alignment(alignment_) {}
    void print(OutputStream& out) const;
    void printUcs2(OutputStream& out) const;
    void printUcs2(BufferedOutputStream& out) const;
};

// 16-bit text. To 8-bit output without a width, characters above 127 become
// '*'; with a width each character is written as its low byte. To 16-bit
// output the characters go unchanged; a width there is a fatal error.
struct fucs2 {
    const u16* text;
    s32 length;
    s32 width;
    s32 alignment;
    fucs2(PureUcs2 text_, s32 width_ = -1, s32 alignment_ = 0)
        : text(text_.data()), length(text_.data() ? text_.length() : 0), width(width_), alignment(alignment_) {}
    void print(OutputStream& out) const;
    void printUcs2(OutputStream& out) const;
    void printUcs2(BufferedOutputStream& out) const;
};

// ---- what a value prints as -------------------------------------------------
// PrintObject<T>::print(out, const void* value) prints a T. Types of other
// parts add their own form by specialising PrintObject:
//   template <> struct PrintObject<MyType> {
//       static void print(OutputStream& out, const void* v);
//       // for 16-bit formats, optionally:
//       static void printUcs2(OutputStream& out, const void* v);
//       static void printUcs2(BufferedOutputStream& out, const void* v);
//   };

namespace PrintDetail {
// A zero-terminated text, read at most `limit` bytes (arrays of char).
fstring zeroTerminated(const char* text, s32 limit);
void printDouble(OutputStream& out, double value);

template <class T>
concept HasPrint = requires(const T& t, OutputStream& out) { t.print(out); };

// What the value turns into for printing: a formatter record, or the value
// itself when it prints itself.
template <class T>
decltype(auto) formatterOf(const T& v) {
    using U = std::remove_cv_t<T>;
    if constexpr (HasPrint<U>) {
        return (v);
    } else if constexpr (std::is_same_v<U, bool>) {
        return fbool(v);
    } else if constexpr (std::is_same_v<U, char>) {
        return fchar(v);
    } else if constexpr (std::is_enum_v<U>) {
        return formatterOf(static_cast<std::underlying_type_t<U>>(v));
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U> && sizeof(U) <= 4) {
        return fs32(static_cast<s32>(v));
    } else if constexpr (std::is_integral_v<U> && sizeof(U) <= 4) {
        return fu32(static_cast<u32>(v));
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        return fs64(static_cast<s64>(v));
    } else if constexpr (std::is_integral_v<U>) {
        return fu64(static_cast<u64>(v));
    } else if constexpr (std::is_same_v<U, float>) {
        return ffloat(v, "f");
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        return zeroTerminated(v, 0x7FFFFFFF);
    } else if constexpr (std::is_array_v<U> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>) {
        return zeroTerminated(v, static_cast<s32>(std::extent_v<U>));
    } else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>) {
        return fpointer(v);
    } else if constexpr (std::is_convertible_v<const U&, PureUcs2>) {
        return fucs2(static_cast<PureUcs2>(v));
    } else if constexpr (std::is_convertible_v<const U&, PureString>) {
        return fstring(static_cast<PureString>(v));
    } else {
        static_assert(sizeof(U) == 0, "no print form for this type: specialise Qe::PrintObject");
    }
}
} // namespace PrintDetail

template <class T>
struct PrintObject {
    static void print(OutputStream& out, const void* v) {
        if constexpr (std::is_same_v<std::remove_cv_t<T>, double>)
            PrintDetail::printDouble(out, *static_cast<const T*>(v));
        else
            PrintDetail::formatterOf(*static_cast<const T*>(v)).print(out);
    }
    // 16-bit output: the 8-bit text widened, 16-bit text unchanged.
    template <class Out>
    static void printUcs2(Out& out, const void* v) {
        if constexpr (std::is_same_v<std::remove_cv_t<T>, double>) {
            widened(out, v);
        } else {
            decltype(auto) f = PrintDetail::formatterOf(*static_cast<const T*>(v));
            using F = std::remove_cvref_t<decltype(f)>;
            if constexpr (requires { f.printUcs2(out); })
                f.printUcs2(out);
            else
                widened<F>(out, &f);
        }
    }

private:
    template <class F = T, class Out>
    static void widened(Out& out, const void* v) {
        if constexpr (std::is_same_v<Out, BufferedOutputStream>) {
            CharToUcs2_BufferedOutputStream_OutputStreamWrapper wide(out);
            PrintObject<F>::print(wide, v);
        } else {
            CharToUcs2_OutputStream_OutputStreamWrapper wide(out);
            PrintObject<F>::print(wide, v);
        }
    }
};

// ---- type-erased arguments --------------------------------------------------
// A parameter points at its value: build it in the call that prints, as the
// value must outlive the parameter.

struct FormatParameter {
    using PrintFunction = void (*)(OutputStream& out, const void* value);

    const void* value;
    PrintFunction printFunction;

    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, FormatParameter>)
    FormatParameter(const T& v) : value(&v), printFunction(&PrintObject<T>::print) {}
    FormatParameter(const void* value_, PrintFunction function) : value(value_), printFunction(function) {}

    void print(OutputStream& out) const { printFunction(out, value); }
};

struct FormatParameter_Ucs2 {
    using PrintFunction = void (*)(OutputStream& out, const void* value);
    using PrintBufferedFunction = void (*)(BufferedOutputStream& out, const void* value);

    const void* value;
    PrintFunction printFunction;
    PrintBufferedFunction printBufferedFunction;

    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, FormatParameter_Ucs2>)
    FormatParameter_Ucs2(const T& v)
        : value(&v),
          printFunction(&PrintObject<T>::printUcs2),
          printBufferedFunction(&PrintObject<T>::printUcs2) {}

    void print(OutputStream& out) const { printFunction(out, value); }
    void print(BufferedOutputStream& out) const { printBufferedFunction(out, value); }
};

// ---- print ------------------------------------------------------------------

// The text unchanged.
void print(OutputStream& out, const PureString& text);
// `format` with `count` parameters.
void print(OutputStream& out, const PureString& format, int count, const FormatParameter* parameters);
void print(OutputStream& out, const PureString& format, int count, const FormatParameter* const* parameters);
// 16-bit formats: every output character is one 16-bit unit.
void print(OutputStream& out, const PureUcs2& format, int count, const FormatParameter_Ucs2* parameters);
void print(OutputStream& out, const PureUcs2& format, int count, const FormatParameter_Ucs2* const* parameters);
void print(BufferedOutputStream& out, const PureUcs2& format, int count, const FormatParameter_Ucs2* parameters);
void print(BufferedOutputStream& out, const PureUcs2& format, int count,
           const FormatParameter_Ucs2* const* parameters);

inline void print(OutputStream& out, const PureString& format, const FormatParameter& a) {
    print(out, format, 1, &a);
}
inline void print(OutputStream& out, const PureString& format, const FormatParameter& a, const FormatParameter& b) {
    const FormatParameter p[] = {a, b};
    print(out, format, 2, p);
}
inline void print(OutputStream& out, const PureString& format, const FormatParameter& a, const FormatParameter& b,
                  const FormatParameter& c) {
    const FormatParameter p[] = {a, b, c};
    print(out, format, 3, p);
}
inline void print(OutputStream& out, const PureString& format, const FormatParameter& a, const FormatParameter& b,
                  const FormatParameter& c, const FormatParameter& d) {
    const FormatParameter p[] = {a, b, c, d};
    print(out, format, 4, p);
}
inline void print(OutputStream& out, const PureString& format, const FormatParameter& a, const FormatParameter& b,
                  const FormatParameter& c, const FormatParameter& d, const FormatParameter& e) {
    const FormatParameter p[] = {a, b, c, d, e};
    print(out, format, 5, p);
}
inline void print(OutputStream& out, const PureString& format, const FormatParameter& a, const FormatParameter& b,
                  const FormatParameter& c, const FormatParameter& d, const FormatParameter& e,
                  const FormatParameter& f) {
    const FormatParameter p[] = {a, b, c, d, e, f};
    print(out, format, 6, p);
}

// An OutputStream in front of a BufferedOutputStream, so 8-bit formats can go
// to the buffered standard streams:
//   BufferedOutput err(bestr);
//   print(err, "%n\n", message);
class BufferedOutput : public OutputStream {
public:
    explicit BufferedOutput(BufferedOutputStream& target) : m_target(&target) {}
    void close() override {}
    int writeRaw(void const* p, int n) override;
    void writeSafe(void const* p, int n) override { m_target->write(p, n); }
    int position() const override { return m_target->position(); }
    void fill(char c, int n) override { m_target->fill(c, n); }

private:
    BufferedOutputStream* m_target;
};

} // namespace Qe
