// The print engine: placeholders, number and text formatters.
#include "qe/Print.h"

#include "qe/Fatal.h"

#include <cstdio>
#include <cstring>

namespace Qe {

namespace {

const char hexDigits[] = "0123456789abcdef";

// Writes `text` into a field of `width` (below 0: no field). Alignment 1 pads
// with spaces in front, 2 with '0' in front of the whole text (sign
// included), anything else pads behind. A longer text is written whole.
void writeNumberField(OutputStream& out, const char* text, int length, s32 width, s32 alignment) {
    if (width < 0 || length >= width) {
        out.writeSafe(text, length);
        return;
    }
    const int pad = width - length;
    if (alignment == AlignRight) {
        out.fill(' ', pad);
        out.writeSafe(text, length);
    } else if (alignment == AlignZeroFill) {
        out.fill('0', pad);
        out.writeSafe(text, length);
    } else {
        out.writeSafe(text, length);
        out.fill(' ', pad);
    }
}

// Digits of `value` in `base`, written backwards ending at `end`; returns the
// first character. A negative value gets its digits from dividing the
// negative number, so the most negative value needs no magnitude that does
// not fit, and a leading '-'.
template <class S>
char* signedDigits(char* end, S value, int base) {
    char* p = end;
    if (value < 0) {
        do {
            const S q = value / base;
            *--p = hexDigits[q * base - value];
            value = q;
        } while (value != 0);
        *--p = '-';
    } else {
        do {
            const S q = value / base;
            *--p = hexDigits[value - q * base];
            value = q;
        } while (value != 0);
    }
    return p;
}

template <class U>
char* unsignedDigits(char* end, U value, int base) {
    char* p = end;
    do {
        const U q = value / static_cast<U>(base);
        *--p = hexDigits[value - q * static_cast<U>(base)];
        value = q;
    } while (value != 0);
    return p;
}

// Room for 64 binary digits and a sign.
constexpr int NumberScratch = 72;

// Pads a text field: alignment 0 after the text, 1 before; a width of 0 or
// more with any other alignment prints nothing.
template <class WriteText>
void writeTextField(OutputStream& out, int length, s32 width, s32 alignment, const WriteText& writeText) {
    if (width < 0) {
        writeText();
        return;
    }
    const int pad = width > length ? width - length : 0;
    if (alignment == AlignLeft) {
        writeText();
        out.fill(' ', pad);
    } else if (alignment == AlignRight) {
        out.fill(' ', pad);
        writeText();
    }
}

// Accepts flags, width, precision and one floating conversion: nothing that
// makes the C library read another argument or write memory.
bool isFloatConversion(const char* text, int length) {
    if (length < 1 || length > 10) return false;
    const char last = text[length - 1];
    if (!std::strchr("fFeEgGaA", last) || last == 0) return false;
    for (int i = 0; i < length - 1; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == ' ' || c == '#')) return false;
    }
    return true;
}

void setFloatFormat(char (&format)[12], const char* conversion, int length) {
    if (!conversion || !isFloatConversion(conversion, length)) {
        conversion = "f";
        length = 1;
    }
    format[0] = '%';
    std::memcpy(format + 1, conversion, static_cast<size_t>(length));
    format[length + 1] = 0;
}

// ---- placeholders -------------------------------------------------------------

// Sinks for the 16-bit form: units go out as two bytes each.
struct Ucs2ToStream {
    OutputStream& out;
    void write(const u16* p, int n) { out.writeSafe(p, n * 2); }
};
struct Ucs2ToBuffered {
    BufferedOutputStream& out;
    void write(const u16* p, int n) { out.write(p, n * 2); }
};
struct CharToStream {
    OutputStream& out;
    void write(const char* p, int n) { out.writeSafe(p, n); }
};

// Runs of text up to each '%' go out in one piece; "%n" prints the argument
// after the one printed last, "%<digits>" argument <digits> (from 1) and moves
// the cursor there, a '%' right behind the digits is consumed, "%%" prints
// '%'. A placeholder beyond the arguments prints nothing; a '%' before any
// other character or at the end prints as itself.
template <class Char, class Sink, class PrintArgument>
void formatPlaceholders(Sink sink, const Char* p, int length, int count, const PrintArgument& printArgument) {
    static const Char percent = '%';
    const Char* end = p + (p && length > 0 ? length : 0);
    int cursor = -1;
    auto emit = [&](int index) {
        if (index >= 0 && index < count) printArgument(index);
    };
    while (p < end) {
        const Char* run = p;
        while (p < end && *p != '%') ++p;
        if (p > run) sink.write(run, static_cast<int>(p - run));
        if (p == end) break;
        ++p;
        if (p == end) {
            sink.write(&percent, 1);
            break;
        }
        const Char c = *p;
        if (c == 'n') {
            ++p;
            emit(++cursor);
        } else if (c == '%') {
            ++p;
            sink.write(&percent, 1);
        } else if (c >= '0' && c <= '9') {
            int number = 0;
            while (p < end && *p >= '0' && *p <= '9') {
                if (number < 1000000) number = number * 10 + (*p - '0');
                ++p;
            }
            cursor = number - 1;
            emit(cursor);
            if (p < end && *p == '%') ++p;
        } else {
            sink.write(&percent, 1);  // the character behind stays text
        }
    }
}

} // namespace

namespace PrintDetail {

fstring zeroTerminated(const char* text, s32 limit) {
    if (!text) return fstring(nullptr, 0, -1, 0);
    return fstring(text, static_cast<s32>(strnlen(text, static_cast<size_t>(limit))), -1, 0);
}

void printDouble(OutputStream& out, double value) {
    char buffer[128];
    int n = std::snprintf(buffer, sizeof buffer, "%f", value);
    if (n < 0) n = 0;
    if (n > 127) n = 127;
    out.writeSafe(buffer, n);
}

} // namespace PrintDetail

// ---- numbers ------------------------------------------------------------------

void fs32::print(OutputStream& out) const {
    char scratch[NumberScratch];
    char* end = scratch + NumberScratch;
    const char* text = signedDigits<s32>(end, value, base == 10 ? 10 : 16);
    writeNumberField(out, text, static_cast<int>(end - text), width, alignment);
}

void fu32::print(OutputStream& out) const {
    char scratch[NumberScratch];
    char* end = scratch + NumberScratch;
    const char* text;
    if (base == 10 || base == 16)
        text = unsignedDigits<u32>(end, value, base);
    else
        text = signedDigits<s32>(end, static_cast<s32>(value), 2);
    writeNumberField(out, text, static_cast<int>(end - text), width, alignment);
}

void fs64::print(OutputStream& out) const {
    char scratch[NumberScratch];
    char* end = scratch + NumberScratch;
    const char* text = signedDigits<s64>(end, value, base == 10 ? 10 : 16);
    writeNumberField(out, text, static_cast<int>(end - text), width, alignment);
}

void fu64::print(OutputStream& out) const {
    char scratch[NumberScratch];
    char* end = scratch + NumberScratch;
    const char* text = unsignedDigits<u64>(end, value, base == 10 ? 10 : 16);
    writeNumberField(out, text, static_cast<int>(end - text), width, alignment);
}

// ---- floats, characters, booleans, pointers -------------------------------------

ffloat::ffloat(float value_, const char* conversion) : value(value_) {
    setFloatFormat(format, conversion, conversion ? static_cast<int>(strnlen(conversion, 11)) : 0);
}

ffloat::ffloat(float value_, ConstString conversion) : value(value_) {
    setFloatFormat(format, conversion.data(), conversion.length());
}

void ffloat::print(OutputStream& out) const {
    u32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    // One particular NaN marks an unset value in the data.
    if (bits == 0x7F800001u) {
        out.writeSafe("specNaN", 7);
        return;
    }
    char buffer[128];
    int n = std::snprintf(buffer, sizeof buffer, format, static_cast<double>(value));
    if (n < 0) n = 0;
    if (n > 127) n = 127;
    out.writeSafe(buffer, n);
}

void fchar::print(OutputStream& out) const { out.writeSafe(&value, 1); }

void fbool::print(OutputStream& out) const {
    if (value)
        out.writeSafe("true", 4);
    else
        out.writeSafe("false", 5);
}

void fpointer::print(OutputStream& out) const {
    out.writeSafe("0x", 2);
    fu64(16, AlignZeroFill, static_cast<u64>(reinterpret_cast<uintptr_t>(value)), 16).print(out);
}

// ---- text -----------------------------------------------------------------------

void fstring::print(OutputStream& out) const {
    writeTextField(out, length, width, alignment, [&] {
        if (length > 0) out.writeSafe(text, length);
    });
}

void fucs2::print(OutputStream& out) const {
    char piece[128];
    if (width < 0) {
        // Without a field, characters beyond ASCII show as '*'.
        for (int done = 0; done < length;) {
            const int n = length - done < 128 ? length - done : 128;
            for (int i = 0; i < n; ++i) {
                const u16 c = text[done + i];
                piece[i] = c > 127 ? '*' : static_cast<char>(c);
            }
            out.writeSafe(piece, n);
            done += n;
        }
        return;
    }
    writeTextField(out, length, width, alignment, [&] {
        for (int done = 0; done < length;) {
            const int n = length - done < 128 ? length - done : 128;
            for (int i = 0; i < n; ++i) piece[i] = static_cast<char>(text[done + i] & 0xFF);
            out.writeSafe(piece, n);
            done += n;
        }
    });
}

void fucs2::printUcs2(OutputStream& out) const {
    if (width >= 0) fatal("fucs2: a field width is not supported for 16-bit output");
    if (length > 0) out.writeSafe(text, length * 2);
}

void fucs2::printUcs2(BufferedOutputStream& out) const {
    if (width >= 0) fatal("fucs2: a field width is not supported for 16-bit output");
    if (length > 0) out.write(text, length * 2);
}

// ---- 16-bit output of the 8-bit formatters: widened byte by byte --------------------

#define QE_PRINT_WIDENED(Type)                                       \
    void Type::printUcs2(OutputStream& out) const {                  \
        CharToUcs2_OutputStream_OutputStreamWrapper wide(out);       \
        print(wide);                                                 \
    }                                                                \
    void Type::printUcs2(BufferedOutputStream& out) const {          \
        CharToUcs2_BufferedOutputStream_OutputStreamWrapper wide(out); \
        print(wide);                                                 \
    }
QE_PRINT_WIDENED(fs32)
QE_PRINT_WIDENED(fu32)
QE_PRINT_WIDENED(fs64)
QE_PRINT_WIDENED(fu64)
QE_PRINT_WIDENED(ffloat)
QE_PRINT_WIDENED(fchar)
QE_PRINT_WIDENED(fstring)
#undef QE_PRINT_WIDENED

// ---- print ------------------------------------------------------------------------

void print(OutputStream& out, const PureString& text) {
    if (text.data() && text.length() > 0) out.writeSafe(text.data(), text.length());
}

void print(OutputStream& out, const PureString& format, int count, const FormatParameter* parameters) {
    formatPlaceholders<char>(CharToStream{out}, format.data(), format.length(), count,
                             [&](int i) { parameters[i].print(out); });
}

void print(OutputStream& out, const PureString& format, int count, const FormatParameter* const* parameters) {
    formatPlaceholders<char>(CharToStream{out}, format.data(), format.length(), count,
                             [&](int i) { parameters[i]->print(out); });
}

void print(OutputStream& out, const PureUcs2& format, int count, const FormatParameter_Ucs2* parameters) {
    formatPlaceholders<u16>(Ucs2ToStream{out}, format.data(), format.length(), count,
                            [&](int i) { parameters[i].print(out); });
}

void print(OutputStream& out, const PureUcs2& format, int count, const FormatParameter_Ucs2* const* parameters) {
    formatPlaceholders<u16>(Ucs2ToStream{out}, format.data(), format.length(), count,
                            [&](int i) { parameters[i]->print(out); });
}

void print(BufferedOutputStream& out, const PureUcs2& format, int count, const FormatParameter_Ucs2* parameters) {
    formatPlaceholders<u16>(Ucs2ToBuffered{out}, format.data(), format.length(), count,
                            [&](int i) { parameters[i].print(out); });
}

void print(BufferedOutputStream& out, const PureUcs2& format, int count,
           const FormatParameter_Ucs2* const* parameters) {
    formatPlaceholders<u16>(Ucs2ToBuffered{out}, format.data(), format.length(), count,
                            [&](int i) { parameters[i]->print(out); });
}

int BufferedOutput::writeRaw(void const* p, int n) {
    m_target->write(p, n);
    return n;
}

} // namespace Qe
