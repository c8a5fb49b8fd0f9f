#pragma once
// Bytes in and out of the logic system: the cursor every saved state goes
// through, the reader of binary logic descriptions, and the running SHA-256
// hash of saved layouts.
//
// Saved states and descriptions come from outside (profiles, downloaded
// tables), so every read here is bounded by the data that is there: a short
// read gives zeros and never moves past the end.
#include "CTessel/Common/TSString.h"
#include "Process/PlatformLib/DataBuffer.h"
#include "qe/Checksum.h"
#include "qe/Stream.h"
#include "qe/String.h"
#include "qe/Types.h"
#include "qe/Ucs2.h"

#include <cstring>
#include <type_traits>

// A read and write cursor over a byte buffer, with a byte order. Writes stop
// at the capacity and are all or nothing: a value that does not fit is not
// written and the position stays. Reads stop at the buffer's length (the
// bytes in use): a value that is not all there reads as 0 and the position
// stays. The handler never changes the buffer's length; its owner sets it.
class DataBufferIOHandler {
public:
    // Byte orders: 2 swaps the bytes of every multi-byte value (big-endian);
    // any other value is little-endian.
    static constexpr int kLittleEndian = 0;
    static constexpr int kBigEndian = 2;
    // The longest text Write_str and Write_ucs2 can carry after their length byte.
    static constexpr int kMaxShortText = 255;

    // Over a shared buffer, which the handler keeps alive.
    explicit DataBufferIOHandler(PlatformLib::DataBuffer* buffer, int byteOrder = kLittleEndian);
    // Over raw memory of `size` bytes, read and written alike; not owned.
    DataBufferIOHandler(unsigned char* data, int size);

    // Integers of 1, 2, 4 or 8 bytes in the handler's order.
    template <class T>
    bool se_write(T value) {
        static_assert(std::is_integral_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8));
        using U = std::make_unsigned_t<T>;
        U bits = static_cast<U>(value);
        u8 bytes[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = u8(bits >> (8 * i));
        if (m_ByteOrder == kBigEndian) reverse(bytes, sizeof(T));
        return WriteRaw(bytes, int(sizeof(T)));
    }
    template <class T>
    T se_read() {
        static_assert(std::is_integral_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8));
        if (GetRemaining() < int(sizeof(T))) {
            m_Refused = true;
            return T(0);
        }
        u8 bytes[sizeof(T)];
        std::memcpy(bytes, m_Data + m_Position, sizeof(T));
        m_Position += int(sizeof(T));
        if (m_ByteOrder == kBigEndian) reverse(bytes, sizeof(T));
        using U = std::make_unsigned_t<T>;
        U bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i) bits = U(bits | (U(bytes[i]) << (8 * i)));
        return static_cast<T>(bits);
    }

    bool WriteU8(u8 value) { return WriteRaw(&value, 1); }
    u8 ReadU8() { return se_read<u8>(); }
    // Floats are little-endian whatever the handler's order.
    bool WriteF32(f32 value);
    f32 ReadF32();

    // All n bytes or none.
    bool WriteRaw(const void* data, int n);
    // Up to n bytes; the missing ones are zero. The count actually there.
    int ReadRaw(void* out, int n);

    // A length byte (when one byte of room remains), then the text's bytes
    // (only when they all fit). Texts over 255 bytes are cut to 255, at a
    // UTF-8 character boundary, so the length byte always tells the truth
    // and the fields behind stay in step.
    void Write_str(const Qe::PureString& text);
    // The length byte (0 when none is left) and that many bytes, fewer when
    // the data ends first.
    Qe::String Read_str();
    // A length byte counting 16-bit units (at most 255), then the units,
    // little-endian.
    void Write_ucs2(const Qe::PureUcs2& text);
    Qe::Ucs2 Read_ucs2();

    int GetPosition() const { return m_Position; }
    // Clamped to 0..capacity.
    void SetPosition(int position);
    // Moves by n (backwards too), clamped like SetPosition.
    void Skip(int n) { SetPosition(m_Position + n); }
    // Bytes left to read.
    int GetRemaining() const { return m_Position < m_ReadLimit ? m_ReadLimit - m_Position : 0; }
    // Room left to write.
    int GetRoom() const { return m_Position < m_Capacity ? m_Capacity - m_Position : 0; }
    int GetCapacity() const { return m_Capacity; }
    // Whether a write was dropped for want of room since the handler was
    // made (or the flag cleared): a writer that must not keep a cut state
    // asks once at the end.
    bool HasOverflowed() const { return m_Overflowed; }
    void ClearOverflow() { m_Overflowed = false; }
    // Whether a read found less than it asked for, or a reader met a value
    // its type cannot hold (a float that is no number, an index past its
    // list, a count past the data) and said so with Refuse: whoever reads a
    // block that must load whole asks once at the end and refuses all of it.
    void Refuse() { m_Refused = true; }
    bool HasRefused() const { return m_Refused; }
    void ClearRefused() { m_Refused = false; }
    int GetReadLimit() const { return m_ReadLimit; }
    unsigned char* GetData() const { return m_Data; }
    PlatformLib::DataBuffer* GetBuffer() const { return m_Buffer.Get(); }
    int GetByteOrder() const { return m_ByteOrder; }
    void SetByteOrder(int order) { m_ByteOrder = order; }

private:
    static void reverse(u8* bytes, size_t n) {
        for (size_t i = 0; i < n / 2; ++i) {
            const u8 t = bytes[i];
            bytes[i] = bytes[n - 1 - i];
            bytes[n - 1 - i] = t;
        }
    }

    PlatformLib::RCOReference<PlatformLib::DataBuffer> m_Buffer;
    unsigned char* m_Data = nullptr;
    int m_Capacity = 0;
    int m_ReadLimit = 0;
    int m_Position = 0;
    int m_ByteOrder = kLittleEndian;
    bool m_Overflowed = false;
    bool m_Refused = false;
};

// Reads a binary logic description. Values are little-endian. A failed or
// short read sets a sticky error flag, which the parser checks after every
// record; the values read after a failure are 0.
class TSStreamReader {
public:
    explicit TSStreamReader(Qe::InputStream& stream) : m_Stream(&stream) {}

    // n bytes into `out`; false (and the rest of `out` zero) when fewer were there.
    bool ReadLE(void* out, int n);
    template <class T>
    T Read() {
        static_assert(std::is_arithmetic_v<T>);
        u8 bytes[sizeof(T)] = {};
        ReadLE(bytes, int(sizeof(T)));
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    // A length byte counting 16-bit units (255: the null text), then the
    // units. `isNull` (when given) tells a null text from an empty one.
    TSUcs2 ReadUcs2(bool* isNull = nullptr);

    bool HasError() const { return m_Error; }
    void ClearError() { m_Error = false; }
    Qe::InputStream& GetStream() { return *m_Stream; }

private:
    Qe::InputStream* m_Stream;
    bool m_Error = false;
};

// A running SHA-256. A hash that was never fed has a digest of 32 zero bytes
// (not the SHA-256 of nothing): a group without members has that digest.
class TSHash {
public:
    static constexpr int kSize = 32;

    void Add(const void* data, unsigned length);
    const u8* GetDigest() const;

    // 32 raw bytes; the ones missing from the data read as 0.
    void Read(DataBufferIOHandler& handler);
    void Write(DataBufferIOHandler& handler) const;

    // 0 when equal, else the byte order of the digests (memcmp).
    static int Compare(const TSHash& a, const TSHash& b);
    bool operator==(const TSHash& other) const { return Compare(*this, other) == 0; }

private:
    Qe::Sha256 m_State;
    // Finished from m_State only when asked for: a hash is fed many small
    // pieces and read once.
    mutable u8 m_Digest[kSize] = {};
    mutable bool m_Stale = false;
};
