#pragma once
// Byte buffers of the platform library: every packet, record, cache and save
// file is built in a WriteBuffer and parsed through a ReadBuffer.
//
// Integers are stored big-endian; 32-bit floats keep the processor's
// little-endian order. Two block formats live here: the checksummed block (a
// SHA-256 check value in front of the data) and the sealed block
// (checksummed, length-prefixed and enciphered with AES-128-CBC).
#include "CTessel/Common/Memory/ObjectPool.h"
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "qe/Checksum.h"
#include "qe/String.h"

#include <cstddef>
#include <cstdint>

namespace PlatformLib {

// The most bytes a download or an unpacked member may bring in (an HTTP
// body, a package member claimed by its table): more is refused before
// anything is allocated for it.
constexpr uint32_t kMaxDownloadBytes = 16 * 1024 * 1024;

struct Key128Bit {
    u8 bytes[16];
};

class DataBuffer : public ReferenceCountedObject {
public:
    DataBuffer() = default;
    // n bytes in use, owned.
    DataBuffer(int n, bool flag);
    // Takes `p` (allocated with new[]) as its owned data.
    DataBuffer(char* p, int n);
    ~DataBuffer() override;

    static void* operator new(std::size_t n) { return PooledObject<DataBuffer>::Allocate(n); }
    static void operator delete(void* p) { PooledObject<DataBuffer>::Release(p); }

    // A new buffer holding a copy of p; null when p is null.
    static RCOReference<DataBuffer> Copy(const char* p, int n);
    // A new buffer over p that never frees it.
    static RCOReference<DataBuffer> Attach(char* p, int n);

    void Set(char* p, int n);
    void Clear();
    void Resize(int n);
    // Grows the storage (doubling) to hold at least n bytes. Growth moves the
    // bytes: views taken before it must not be read after it.
    void CheckSize(int n);
    void SetLength(int n);

    char* GetData() const { return m_Data; }
    int GetLength() const { return m_Length; }
    int GetCapacity() const { return m_Capacity; }
    bool OwnsData() const { return m_OwnsData; }

    // Raw bytes at a caller-held position, which advances.
    void Write(int& pos, int n, const char* src);
    int Read(int& pos, int n, char* dst) const;
    // A new buffer of n bytes: the available ones, then zeros.
    RCOReference<DataBuffer> Read(int& pos, int n) const;

    void WriteUInt8(int& pos, u8 v);
    void WriteInt16(int& pos, s16 v);
    void WriteUInt16(int& pos, u16 v);
    void WriteInt32(int& pos, s32 v);
    void WriteUInt32(int& pos, u32 v);
    void WriteInt64(int& pos, s64 v);
    void WriteUInt64(int& pos, u64 v);
    void WriteFloat32(int& pos, f32 v);

    // A read with no byte left gives 0 and leaves the position; a short one
    // takes the bytes there as the first bytes of the stored form.
    u8 ReadUInt8(int& pos) const;
    s16 ReadInt16(int& pos) const;
    u16 ReadUInt16(int& pos) const;
    s32 ReadInt32(int& pos) const;
    u32 ReadUInt32(int& pos) const;
    s64 ReadInt64(int& pos) const;
    u64 ReadUInt64(int& pos) const;
    f32 ReadFloat32(int& pos) const;

    // Length-prefixed texts: 1-byte (at most 255 bytes) and big-endian
    // 2-byte (at most 65535) lengths; longer texts are cut.
    void WriteQeString1L(int& pos, Qe::PureString s);
    void WriteQeString2L(int& pos, Qe::PureString s);
    // Views into the buffer, valid while it lives and does not grow; a length
    // running past the end is cut to the bytes there.
    Qe::PureString ReadQeString1L(int& pos) const;
    Qe::PureString ReadQeString2L(int& pos) const;
    // Up to the next 0 byte (or the end); the position moves past the 0.
    Qe::PureString ReadQePureString(int& pos) const;
    Qe::String ReadQeString(int& pos) const;

    // An engine package header (magic and version 5) starts at `offset`.
    bool IsQEP(int offset) const;
    // MD5 of the bytes in use, 32 upper-case hex digits.
    Qe::String GetMD5Hash() const;

    // A new sealed block holding n bytes of p.
    static RCOReference<DataBuffer> Encrypt(const char* p, int n, const Key128Bit& key);
    // Opens the sealed block in p (deciphered in place): a copy of its
    // payload, or null when the block does not verify.
    static RCOReference<DataBuffer> Decrypt(char* p, int n, const Key128Bit& key);

protected:
    friend class SubBuffer;

    // Moves the bytes in use to new storage of `capacity` bytes, which the
    // buffer owns from then on.
    void Reallocate(int capacity);
    // Reads up to `width` bytes into `out` (zero-filled); false when none.
    bool ReadBytes(int& pos, int width, u8* out) const;
    void WriteBigEndian(int& pos, u64 v, int width);
    u64 ReadBigEndian(int& pos, int width) const;

    char* m_Data = nullptr;
    s32 m_Length = 0;
    s32 m_Capacity = 0;
    bool m_Flag = false;      // kept from the constructor, not used
    bool m_LittleEndian = false; // always clear: integers are network order
    bool m_OwnsData = true;
};

class ReadBuffer;

// A running SHA-256 check value, stored as its eight digest words, each in
// little-endian byte order.
class Hash {
public:
    static constexpr int kSize = 32;

    Hash() = default;
    void Add(const char* p, int n);
    // A fixed value read at the reader's position (which advances by 32).
    static Hash Read(ReadBuffer& reader);
    static Hash FromBytes(const u8* bytes);
    // 1, -1 or 0 comparing the words from the first, as unsigned integers.
    static int Compare(const Hash& a, const Hash& b);
    void GetBytes(u8* out) const;
    bool IsFixed() const { return m_Fixed; }

private:
    bool m_Fixed = false;
    u32 m_Digest[8] = {};
    Qe::Sha256 m_State;
};

class WriteBuffer : public DataBuffer {
public:
    static constexpr int kCheckSumLength = 32;
    static constexpr int kEncryptionHeaderLength = 52;

    WriteBuffer() = default;
    WriteBuffer(int capacity);

    static void* operator new(std::size_t n) { return PooledObject<WriteBuffer>::Allocate(n); }
    static void operator delete(void* p) { PooledObject<WriteBuffer>::Release(p); }

    // An empty write buffer over caller memory of capacity n, not owning it.
    static RCOReference<WriteBuffer> Attach(char* p, int n);
    // An empty write buffer owning storage of capacity n that is not
    // cleared first: for a writer that appends to it and reads back only
    // what it wrote (its length), such as a download of announced size.
    static RCOReference<WriteBuffer> Uncleared(int n);

    int GetPosition() const { return m_Position; }
    void SetPosition(int pos) { m_Position = pos; }

    // The typed writes at the buffer's own position.
    using DataBuffer::Write;
    using DataBuffer::WriteUInt8;
    using DataBuffer::WriteInt16;
    using DataBuffer::WriteUInt16;
    using DataBuffer::WriteInt32;
    using DataBuffer::WriteUInt32;
    using DataBuffer::WriteInt64;
    using DataBuffer::WriteUInt64;
    using DataBuffer::WriteFloat32;
    using DataBuffer::WriteQeString1L;
    using DataBuffer::WriteQeString2L;
    void Write(int n, const char* src) { DataBuffer::Write(m_Position, n, src); }
    void WriteUInt8(u8 v) { DataBuffer::WriteUInt8(m_Position, v); }
    void WriteInt16(s16 v) { DataBuffer::WriteInt16(m_Position, v); }
    void WriteUInt16(u16 v) { DataBuffer::WriteUInt16(m_Position, v); }
    void WriteInt32(s32 v) { DataBuffer::WriteInt32(m_Position, v); }
    void WriteUInt32(u32 v) { DataBuffer::WriteUInt32(m_Position, v); }
    void WriteInt64(s64 v) { DataBuffer::WriteInt64(m_Position, v); }
    void WriteUInt64(u64 v) { DataBuffer::WriteUInt64(m_Position, v); }
    void WriteFloat32(f32 v) { DataBuffer::WriteFloat32(m_Position, v); }
    void WriteQeString1L(Qe::PureString s) { DataBuffer::WriteQeString1L(m_Position, s); }
    void WriteQeString2L(Qe::PureString s) { DataBuffer::WriteQeString2L(m_Position, s); }
    // Text bytes without a length.
    void WriteText(Qe::PureString s) { DataBuffer::Write(m_Position, s.length(), s.data()); }

    // n random bytes from the engine's good generator.
    void WriteRandom(int n);
    int GetCheckSumLength() const { return kCheckSumLength; }
    // 32 placeholder bytes for the check value.
    void ReserveSpaceForCheckSum();
    // The hash of bytes 32 to the end, stored at offset 0.
    void SetCheckSum();
    // Check value, 16 random bytes and the length placeholder: 52 bytes.
    void ReserveSpaceForEncryption();
    // Seals the buffer (prepared with ReserveSpaceForEncryption) in place.
    void Encrypt(const Key128Bit& key);

private:
    s32 m_Position = 0;
};

// A window into a shared buffer; it keeps the source alive.
class SubBuffer {
public:
    SubBuffer() { m_View.m_OwnsData = false; }
    explicit SubBuffer(RCOReference<DataBuffer> source);
    SubBuffer(const SubBuffer& other);
    SubBuffer& operator=(const SubBuffer& other);
    ~SubBuffer();

    // A window of n bytes from `offset`, cut to the source's bytes in use.
    void Set(RCOReference<DataBuffer> source, unsigned offset, unsigned n);
    const RCOReference<DataBuffer>& GetSource() const { return m_Source; }
    DataBuffer& GetView() { return m_View; }
    const DataBuffer& GetView() const { return m_View; }
    int GetOffset() const;

private:
    RCOReference<DataBuffer> m_Source;
    DataBuffer m_View; // not pooled, never frees its bytes
};

class ReadBuffer {
public:
    ReadBuffer() = default;
    explicit ReadBuffer(RCOReference<DataBuffer> source) { Set(source); }
    void Set(RCOReference<DataBuffer> source);
    void Set(RCOReference<WriteBuffer> source) { Set(RCOReference<DataBuffer>(source)); }

    int GetPosition() const { return m_Position; }
    void SetPosition(int pos) { m_Position = pos; }
    int GetLength() const { return m_Window.GetView().GetLength(); }
    int GetRemaining() const { return GetLength() > m_Position ? GetLength() - m_Position : 0; }
    const char* GetData() const { return m_Window.GetView().GetData(); }
    const SubBuffer& GetWindow() const { return m_Window; }
    DataBuffer& GetView() { return m_Window.GetView(); }

    int Read(int n, char* dst) { return m_Window.GetView().Read(m_Position, n, dst); }
    RCOReference<DataBuffer> Read(int n) { return m_Window.GetView().Read(m_Position, n); }
    u8 ReadUInt8() { return m_Window.GetView().ReadUInt8(m_Position); }
    s16 ReadInt16() { return m_Window.GetView().ReadInt16(m_Position); }
    u16 ReadUInt16() { return m_Window.GetView().ReadUInt16(m_Position); }
    s32 ReadInt32() { return m_Window.GetView().ReadInt32(m_Position); }
    u32 ReadUInt32() { return m_Window.GetView().ReadUInt32(m_Position); }
    s64 ReadInt64() { return m_Window.GetView().ReadInt64(m_Position); }
    u64 ReadUInt64() { return m_Window.GetView().ReadUInt64(m_Position); }
    f32 ReadFloat32() { return m_Window.GetView().ReadFloat32(m_Position); }
    Qe::PureString ReadQeString1L() { return m_Window.GetView().ReadQeString1L(m_Position); }
    Qe::PureString ReadQeString2L() { return m_Window.GetView().ReadQeString2L(m_Position); }
    Qe::PureString ReadQePureString() { return m_Window.GetView().ReadQePureString(m_Position); }
    Qe::String ReadQeString() { return m_Window.GetView().ReadQeString(m_Position); }

    // The stored check value at the position against the hash of bytes 32
    // to the end; the position is kept.
    bool CheckChecksum();
    // Opens a sealed block in place: on success the position is at the
    // payload and the window ends with it.
    bool Decrypt(const Key128Bit& key);
    // One member of a package embedded at the position (n bytes, or the
    // rest with -1); the first member when `member` is empty. Null when the
    // package or the member cannot be read, or when the member claims more
    // than `maxBytes`: the buffer grows with the bytes the member really
    // gives, so a forged size allocates nothing.
    RCOReference<DataBuffer> UnQEP(Qe::PureString member, int n, int maxBytes = kMaxDownloadBytes);

private:
    s32 m_Position = 0;
    SubBuffer m_Window;
};

} // namespace PlatformLib
