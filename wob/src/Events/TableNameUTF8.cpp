#include "Events/TableNameUTF8.h"

#include "qe/Utf8Util.h"

namespace {

bool tableNameIsHighSurrogate(u16 c) { return c >= 0xD800 && c <= 0xDBFF; }
bool tableNameIsLowSurrogate(u16 c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

void cTableNameUTF8::Set(Qe::PureUcs2 name)
{
    m_Length = 0;
    const u16* text = name.data();
    const int length = text ? name.length() : 0;
    if (length <= 0) return;
    // Most names fit whole: one pass.
    const int whole = Qe::Utf8Util::encodedSize(text, length);
    if (whole > 0 && whole <= MaxBytes) {
        m_Length = Qe::Utf8Util::encode(text, length, m_Bytes, MaxBytes);
        if (m_Length >= 0) return;
        m_Length = 0;
    }
    for (int i = 0; i < length;) {
        // A surrogate pair is one character: both units or neither.
        const int units =
            (tableNameIsHighSurrogate(text[i]) && i + 1 < length && tableNameIsLowSurrogate(text[i + 1])) ? 2 : 1;
        const int size = Qe::Utf8Util::encodedSize(text + i, units);
        if (size <= 0 || m_Length + size > MaxBytes) break;
        m_Length += Qe::Utf8Util::encode(text + i, units, m_Bytes + m_Length, MaxBytes - m_Length);
        i += units;
    }
}
