/*
 * Turns 16-bit text into UTF-8 that never exceeds the given buffer. Set keeps the result in the
 * object, while the static EncodeCut does the work for any buffer. It measures the text first and
 * encodes it in one call if it fits; otherwise it goes on character by character until the next
 * one would overflow.
 */
#include "Events/TableNameUTF8.h"

#include "qe/Utf8Util.h"

namespace {

bool tableNameIsHighSurrogate(u16 c) { return c >= 0xD800 && c <= 0xDBFF; }
bool tableNameIsLowSurrogate(u16 c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

void cTableNameUTF8::Set(Qe::PureUcs2 name) { m_Length = EncodeCut(name, m_Bytes, MaxBytes); }

int cTableNameUTF8::EncodeCut(Qe::PureUcs2 name, char* out, int capacity)
{
    const u16* text = name.data();
    // A null text counts as empty, so nothing reads through the pointer.
    const int length = text ? name.length() : 0;
    if (length <= 0 || capacity <= 0) return 0;
    // Most texts fit whole: one pass.
    const int whole = Qe::Utf8Util::encodedSize(text, length);
    if (whole > 0 && whole <= capacity) {
        const int written = Qe::Utf8Util::encode(text, length, out, capacity);
        if (written >= 0) return written;
    }
    int used = 0;
    for (int i = 0; i < length;) {
        // A surrogate pair is one character: both units or neither.
        const int units =
            (tableNameIsHighSurrogate(text[i]) && i + 1 < length && tableNameIsLowSurrogate(text[i + 1])) ? 2 : 1;
        const int size = Qe::Utf8Util::encodedSize(text + i, units);
        // With 128 bytes and three-byte characters, 42 fit (126 bytes); the next would need 129,
        // so the loop stops at 126.
        if (size <= 0 || used + size > capacity) break;
        used += Qe::Utf8Util::encode(text + i, units, out + used, capacity - used);
        i += units;
    }
    return used;
}
