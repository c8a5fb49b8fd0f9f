#pragma once
// The UTF-8 form of a table name as events stamp it: at most 128 bytes, cut
// after the last whole character that fits, so analytics and telemetry never
// receive a split character. Table names come from downloaded descriptions:
// any length and any 16-bit text encode without reading or writing past the
// buffer.
#include "qe/String.h"
#include "qe/Ucs2.h"

class cTableNameUTF8 {
public:
    static constexpr int MaxBytes = 128;
    void Set(Qe::PureUcs2 name);
    // Encodes `text` into at most `capacity` bytes of `out`, cut after the
    // last whole character that fits; the byte count.
    static int EncodeCut(Qe::PureUcs2 text, char* out, int capacity);
    void Clear() { m_Length = 0; }
    Qe::PureString Get() const { return Qe::PureString(m_Bytes, m_Length); }
    int GetLength() const { return m_Length; }

private:
    s32 m_Length = 0;
    char m_Bytes[MaxBytes] = {};
};
