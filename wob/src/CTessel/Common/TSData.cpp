/*
 * Moves bytes between memory or a stream and the logic system's values. The buffer handler keeps
 * one position for reads and writes, and ends them at different limits. Its failures show up as
 * flags that a caller can ask for after a whole block. The stream reader has one error flag
 * instead, and once it is set the stream is left alone. The hash collects data and works out its
 * digest on demand, and saves or loads that digest through the buffer handler.
 */
#include "CTessel/Common/TSData.h"

#include "qe/Utf8Util.h"

// ---- DataBufferIOHandler ------------------------------------------------------

DataBufferIOHandler::DataBufferIOHandler(PlatformLib::DataBuffer* buffer, int byteOrder)
    : m_Buffer(buffer), m_ByteOrder(byteOrder) {
    if (buffer) {
        m_Data = reinterpret_cast<unsigned char*>(buffer->GetData());
        m_Capacity = m_Data ? buffer->GetCapacity() : 0;
        m_ReadLimit = m_Data ? buffer->GetLength() : 0;
        // A length beyond the capacity is cut, so GetRemaining cannot promise bytes outside the
        // memory.
        if (m_ReadLimit > m_Capacity) m_ReadLimit = m_Capacity;
    }
}

DataBufferIOHandler::DataBufferIOHandler(unsigned char* data, int size)
    : m_Data(data), m_Capacity(data && size > 0 ? size : 0), m_ReadLimit(m_Capacity) {}

void DataBufferIOHandler::SetPosition(int position) {
    if (position < 0) position = 0;
    if (position > m_Capacity) position = m_Capacity;
    m_Position = position;
}

bool DataBufferIOHandler::WriteRaw(const void* data, int n) {
    if (n < 0 || n > GetRoom()) {
        m_Overflowed = true;
        return false;
    }
    // The test keeps memcpy away from a null m_Data, which is not allowed even for zero bytes.
    if (n) std::memcpy(m_Data + m_Position, data, size_t(n));
    m_Position += n;
    return true;
}

int DataBufferIOHandler::ReadRaw(void* out, int n) {
    if (n <= 0) return 0;
    const int have = n < GetRemaining() ? n : GetRemaining();
    if (have) std::memcpy(out, m_Data + m_Position, size_t(have));
    if (have < n) {
        std::memset(static_cast<u8*>(out) + have, 0, size_t(n - have));
        m_Refused = true;
    }
    // Unlike se_read, a short read here still uses up the bytes that were there.
    m_Position += have;
    return have;
}

bool DataBufferIOHandler::WriteF32(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, 4);
    const u8 bytes[4] = {u8(bits), u8(bits >> 8), u8(bits >> 16), u8(bits >> 24)};
    return WriteRaw(bytes, 4);
}

f32 DataBufferIOHandler::ReadF32() {
    // Tested before ReadRaw, which would move past a partial value; here the position has to stay.
    if (GetRemaining() < 4) {
        m_Refused = true;
        return 0.0f;
    }
    u8 bytes[4];
    ReadRaw(bytes, 4);
    const u32 bits = u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16) | (u32(bytes[3]) << 24);
    f32 value;
    std::memcpy(&value, &bits, 4);
    return value;
}

namespace {

// The longest prefix of at most `limit` bytes that does not end inside a
// UTF-8 sequence. Text that is not UTF-8 is cut at the limit.
int utf8Cut(const char* text, int length, int limit) {
    if (length <= limit) return length;
    // With limit 255 and a three-byte character starting at 254, text[255] is a continuation byte.
    // The search steps back to the lead byte at 254 and the cut becomes 254.
    int cut = limit;
    // Step back over continuation bytes to the lead byte of the sequence
    // that the limit splits, when there is one.
    int back = cut;
    while (back > 0 && back > limit - 4 && (u8(text[back]) & 0xC0) == 0x80) --back;
    if (back < cut && (u8(text[back]) & 0xC0) == 0xC0) cut = back;
    return cut;
}

} // namespace

void DataBufferIOHandler::Write_str(const Qe::PureString& text) {
    const int length = text.data() && text.length() > 0 ? utf8Cut(text.data(), text.length(), kMaxShortText) : 0;
    if (!WriteU8(u8(length))) return;
    WriteRaw(text.data(), length);
}

Qe::String DataBufferIOHandler::Read_str() {
    const int length = ReadU8();
    const int have = length < GetRemaining() ? length : GetRemaining();
    if (have < length) m_Refused = true;
    Qe::String result(reinterpret_cast<const char*>(m_Data ? m_Data + m_Position : nullptr), have);
    if (!m_Data) result.set("", 0);
    m_Position += have;
    return result;
}

void DataBufferIOHandler::Write_ucs2(const Qe::PureUcs2& text) {
    int length = text.data() && text.length() > 0 ? text.length() : 0;
    if (length > kMaxShortText) length = kMaxShortText;
    if (!WriteU8(u8(length))) return;
    // Room for the whole text is checked before the first unit, so the loop cannot stop halfway
    // through it.
    if (GetRoom() < length * 2) {
        m_Overflowed = true;
        return;
    }
    for (int i = 0; i < length; ++i) {
        const u16 unit = text[i];
        const u8 bytes[2] = {u8(unit), u8(unit >> 8)};
        WriteRaw(bytes, 2);
    }
}

Qe::Ucs2 DataBufferIOHandler::Read_ucs2() {
    const int length = ReadU8();
    // Only whole units count: with 5 bytes left at most 2 units are read and the odd byte stays.
    const int have = length < GetRemaining() / 2 ? length : GetRemaining() / 2;
    if (have < length) m_Refused = true;
    u16 units[kMaxShortText];
    for (int i = 0; i < have; ++i) {
        u8 bytes[2];
        ReadRaw(bytes, 2);
        units[i] = u16(bytes[0] | (bytes[1] << 8));
    }
    Qe::Ucs2 result;
    result.set(units, have);
    return result;
}

// ---- TSStreamReader -----------------------------------------------------------

bool TSStreamReader::ReadLE(void* out, int n) {
    if (n <= 0) return true;
    if (m_Error) {
        std::memset(out, 0, size_t(n));
        return false;
    }
    const int got = m_Stream->read(out, n);
    if (got == n) return true;
    // A negative count from the stream is taken as 0, so the whole of `out` is cleared.
    std::memset(static_cast<u8*>(out) + (got > 0 ? got : 0), 0, size_t(n - (got > 0 ? got : 0)));
    m_Error = true;
    return false;
}

TSUcs2 TSStreamReader::ReadUcs2(bool* isNull) {
    TSUcs2 result;
    const u8 length = Read<u8>();
    if (isNull) *isNull = (length == 255 && !m_Error);
    if (length == 255 || m_Error) return result;
    u16 units[255];
    for (int i = 0; i < length; ++i) units[i] = Read<u16>();
    // A text cut short is dropped, not returned with zeros in place of the missing units.
    if (m_Error) return result;
    result.Set(units, length);
    return result;
}

// ---- TSHash -------------------------------------------------------------------

void TSHash::Add(const void* data, unsigned length) {
    m_State.add(data, int(length));
    m_Stale = true;
}

const u8* TSHash::GetDigest() const {
    // Add only marks the digest stale, so repeated calls without new data reuse the stored bytes.
    if (m_Stale) {
        m_State.getBytes(m_Digest);
        m_Stale = false;
    }
    return m_Digest;
}

void TSHash::Read(DataBufferIOHandler& handler) {
    // Only the digest is loaded, not m_State: a later Add continues from m_State, and the next
    // GetDigest replaces the loaded bytes.
    handler.ReadRaw(m_Digest, kSize);
    m_Stale = false;
}

void TSHash::Write(DataBufferIOHandler& handler) const { handler.WriteRaw(GetDigest(), kSize); }

int TSHash::Compare(const TSHash& a, const TSHash& b) { return std::memcmp(a.GetDigest(), b.GetDigest(), kSize); }
