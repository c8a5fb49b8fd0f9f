/*
 * Stores bytes in a growable buffer, reads them back at positions the caller holds, and builds and
 * opens checksummed and enciphered blocks on top. Typed writes end in the raw Write, which grows
 * the storage and the length; numeric reads go through the raw Read, which stops at the length.
 * WriteBuffer adds a position of its own, while ReadBuffer keeps one over a SubBuffer, a window
 * sharing its source's bytes, so deciphering changes the source too. Sealing has a fixed order:
 * reserve the header, write the payload, then encrypt. Opening deciphers, checks the hash, then
 * trims the window to the stored length.
 */
#include "Process/PlatformLib/DataBuffer.h"

#include "Process/PlatformLib/MD5.h"
#include "qe/FileSystem.h"
#include "qe/Random.h"
#include "qe/Stream.h"

#include <bit>
#include <cstring>

namespace PlatformLib {

namespace {
// Rounds up to the cipher's 16-byte block: 62 gives 64, and 64 stays 64.
int roundUp16(int n) { return (n + 15) & ~15; }
} // namespace

// ------------------------------------------------------------- DataBuffer

DataBuffer::DataBuffer(int n, bool flag) : m_Flag(flag) {
    if (n < 0) n = 0;
    m_Data = n ? new char[n] : nullptr;
    if (n) std::memset(m_Data, 0, static_cast<size_t>(n));
    m_Length = m_Capacity = n;
}

DataBuffer::DataBuffer(char* p, int n) : m_Data(p), m_Length(n), m_Capacity(n) {}

DataBuffer::~DataBuffer() { Clear(); }

// A null p gives a null reference, but a non-null p with n of 0 gives an empty buffer, so callers
// can tell the two apart.
RCOReference<DataBuffer> DataBuffer::Copy(const char* p, int n) {
    if (!p) return RCOReference<DataBuffer>();
    if (n < 0) n = 0;
    // Every byte is copied over, so the storage is not cleared first.
    char* bytes = n ? new char[n] : nullptr;
    if (n > 0) std::memcpy(bytes, p, static_cast<size_t>(n));
    return RCOReference<DataBuffer>(new DataBuffer(bytes, n));
}

// Writes go through to p only while they fit in n bytes: growth moves the contents to storage the
// buffer owns and leaves p behind.
RCOReference<DataBuffer> DataBuffer::Attach(char* p, int n) {
    RCOReference<DataBuffer> buffer(new DataBuffer(p, n));
    buffer->m_OwnsData = false;
    return buffer;
}

// The ownership flag stays as it was: a buffer that owned its old bytes will also delete[] p, so p
// must then come from new[], while an attached buffer will not free it.
void DataBuffer::Set(char* p, int n) {
    if (m_OwnsData) delete[] m_Data;
    m_Data = p;
    m_Length = m_Capacity = n;
}

void DataBuffer::Clear() {
    if (m_OwnsData) delete[] m_Data;
    m_Data = nullptr;
}

void DataBuffer::Reallocate(int capacity) {
    char* fresh = capacity > 0 ? new char[capacity] : nullptr;
    // Only bytes within the length survive, not the whole old capacity. With length 10, going from
    // capacity 16 to 32 copies 10 bytes and zeroes the other 22.
    const int keep = m_Length < capacity ? m_Length : capacity;
    if (keep > 0) std::memcpy(fresh, m_Data, static_cast<size_t>(keep));
    if (capacity > keep) std::memset(fresh + keep, 0, static_cast<size_t>(capacity - keep));
    if (m_OwnsData) delete[] m_Data;
    m_Data = fresh;
    m_Capacity = capacity;
    if (m_Length > capacity) m_Length = capacity;
    m_OwnsData = true;
}

// Sets the capacity exactly, without doubling. The length never rises here: from length 10,
// Resize(20) keeps 10 and Resize(4) cuts it to 4.
void DataBuffer::Resize(int n) { Reallocate(n < 0 ? 0 : n); }

void DataBuffer::CheckSize(int n) {
    if (m_Capacity >= n) return;
    // Doubling starts at 1 for an empty buffer and runs in 64 bits so it cannot wrap. Capacity 48
    // asked for 100 goes 96, then 192; when doubling passes the largest int, exactly n is
    // allocated instead.
    s64 capacity = m_Capacity > 0 ? m_Capacity : 1;
    while (capacity < n) capacity *= 2;
    Reallocate(capacity > 0x7FFFFFFF ? n : static_cast<int>(capacity));
}

void DataBuffer::SetLength(int n) {
    if (n < 0) n = 0;
    // Grows to exactly n, with new bytes zeroed. Raising the length within the capacity clears
    // nothing, so it exposes whatever the storage already holds.
    if (m_Capacity < n) Reallocate(n);
    m_Length = n;
}

void DataBuffer::Write(int& pos, int n, const char* src) {
    if (n <= 0 || pos < 0 || !src) return;
    // Growth may free the old storage before the copy, so src must not point into this buffer.
    CheckSize(pos + n);
    std::memcpy(m_Data + pos, src, static_cast<size_t>(n));
    pos += n;
    // Overwriting earlier bytes leaves the length alone, which lets WriteBuffer::Encrypt fill in
    // the length field of a finished block.
    if (pos > m_Length) m_Length = pos;
}

int DataBuffer::Read(int& pos, int n, char* dst) const {
    if (n <= 0 || pos < 0 || pos >= m_Length) return 0;
    const int available = m_Length - pos;
    // A short read copies what is there and leaves the rest of dst untouched; callers that need
    // defined bytes clear dst first, as ReadBytes does.
    const int count = n < available ? n : available;
    std::memcpy(dst, m_Data + pos, static_cast<size_t>(count));
    pos += count;
    return count;
}

RCOReference<DataBuffer> DataBuffer::Read(int& pos, int n) const {
    RCOReference<DataBuffer> out(new DataBuffer(n > 0 ? n : 0, false));
    if (n > 0) Read(pos, n, out->m_Data);
    return out;
}

bool DataBuffer::ReadBytes(int& pos, int width, u8* out) const {
    std::memset(out, 0, static_cast<size_t>(width));
    return Read(pos, width, reinterpret_cast<char*>(out)) > 0;
}

void DataBuffer::WriteBigEndian(int& pos, u64 v, int width) {
    char bytes[8];
    // Puts the highest of the low `width` bytes first: 0x1234 with width 2 gives shifts 8 and 0,
    // so bytes 12 34. The local array limits width to 8.
    for (int i = 0; i < width; ++i) bytes[i] = static_cast<char>(v >> (8 * (width - 1 - i)));
    Write(pos, width, bytes);
}

u64 DataBuffer::ReadBigEndian(int& pos, int width) const {
    u8 bytes[8];
    if (!ReadBytes(pos, width, bytes)) return 0;
    u64 v = 0;
    // Bytes missing at the end were zero-filled, so they count as low-order zeros: a 4-byte read
    // with only 01 02 left gives 0x01020000 and moves the position to the end.
    for (int i = 0; i < width; ++i) v = v << 8 | bytes[i];
    return v;
}

void DataBuffer::WriteUInt8(int& pos, u8 v) { WriteBigEndian(pos, v, 1); }
void DataBuffer::WriteInt16(int& pos, s16 v) { WriteBigEndian(pos, static_cast<u16>(v), 2); }
void DataBuffer::WriteUInt16(int& pos, u16 v) { WriteBigEndian(pos, v, 2); }
void DataBuffer::WriteInt32(int& pos, s32 v) { WriteBigEndian(pos, static_cast<u32>(v), 4); }
void DataBuffer::WriteUInt32(int& pos, u32 v) { WriteBigEndian(pos, v, 4); }
void DataBuffer::WriteInt64(int& pos, s64 v) { WriteBigEndian(pos, static_cast<u64>(v), 8); }
void DataBuffer::WriteUInt64(int& pos, u64 v) { WriteBigEndian(pos, v, 8); }

void DataBuffer::WriteFloat32(int& pos, f32 v) {
    // Floats keep the processor's little-endian order on the wire.
    const u32 bits = std::bit_cast<u32>(v);
    // Written byte by byte, so the order does not depend on the machine: 1.0f is 0x3F800000 and is
    // stored as 00 00 80 3F.
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(bits >> (8 * i));
    Write(pos, 4, bytes);
}

u8 DataBuffer::ReadUInt8(int& pos) const { return static_cast<u8>(ReadBigEndian(pos, 1)); }
s16 DataBuffer::ReadInt16(int& pos) const { return static_cast<s16>(ReadBigEndian(pos, 2)); }
u16 DataBuffer::ReadUInt16(int& pos) const { return static_cast<u16>(ReadBigEndian(pos, 2)); }
s32 DataBuffer::ReadInt32(int& pos) const { return static_cast<s32>(ReadBigEndian(pos, 4)); }
u32 DataBuffer::ReadUInt32(int& pos) const { return static_cast<u32>(ReadBigEndian(pos, 4)); }
s64 DataBuffer::ReadInt64(int& pos) const { return static_cast<s64>(ReadBigEndian(pos, 8)); }
u64 DataBuffer::ReadUInt64(int& pos) const { return ReadBigEndian(pos, 8); }

f32 DataBuffer::ReadFloat32(int& pos) const {
    u8 bytes[4];
    if (!ReadBytes(pos, 4, bytes)) return 0.0f;
    const u32 bits = u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
    return std::bit_cast<f32>(bits);
}

void DataBuffer::WriteQeString1L(int& pos, Qe::PureString s) {
    // A null or empty text becomes a lone 0 length byte. The prefix holds the length after the
    // cut, so 300 bytes are stored as 255 followed by 255 bytes, and the reader stays in step.
    const int n = s.data() && s.length() > 0 ? (s.length() < 255 ? s.length() : 255) : 0;
    WriteUInt8(pos, static_cast<u8>(n));
    Write(pos, n, s.data());
}

void DataBuffer::WriteQeString2L(int& pos, Qe::PureString s) {
    const int n = s.data() && s.length() > 0 ? (s.length() < 65535 ? s.length() : 65535) : 0;
    WriteUInt16(pos, static_cast<u16>(n));
    Write(pos, n, s.data());
}

namespace {
// Needs pos at or below length, which holds after the prefix reads because they stop at the end. A
// prefix of 10 with 4 bytes left gives a 4-byte view and puts pos at the end.
Qe::PureString viewOf(const char* data, int& pos, int n, int length) {
    const int available = length - pos;
    const int count = n < available ? n : available;
    Qe::PureString view(data + pos, count);
    pos += count;
    return view;
}
} // namespace

Qe::PureString DataBuffer::ReadQeString1L(int& pos) const {
    if (pos < 0 || pos >= m_Length) return Qe::PureString("", 0);
    const int n = ReadUInt8(pos);
    if (n == 0) return Qe::PureString("", 0);
    return viewOf(m_Data, pos, n, m_Length);
}

Qe::PureString DataBuffer::ReadQeString2L(int& pos) const {
    if (pos < 0 || pos >= m_Length) return Qe::PureString("", 0);
    const int n = ReadUInt16(pos);
    if (n == 0) return Qe::PureString("", 0);
    return viewOf(m_Data, pos, n, m_Length);
}

Qe::PureString DataBuffer::ReadQePureString(int& pos) const {
    if (pos < 0 || pos >= m_Length) return Qe::PureString("", 0);
    const int start = pos;
    int end = start;
    while (end < m_Length && m_Data[end] != 0) ++end;
    // Without a closing 0 the position stops at the length instead of going one past it. For "ab",
    // 0, "c" read from 0, the view is "ab" and the position becomes 3.
    pos = end < m_Length ? end + 1 : end;
    return Qe::PureString(m_Data + start, end - start);
}

Qe::String DataBuffer::ReadQeString(int& pos) const { return Qe::String(ReadQePureString(pos)); }

bool DataBuffer::IsQEP(int offset) const {
    if (offset < 0 || m_Length - offset < 8) return false;
    const u8* p = reinterpret_cast<const u8*>(m_Data + offset);
    const u32 magic = u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
    const u32 version = u32(p[4]) | u32(p[5]) << 8 | u32(p[6]) << 16 | u32(p[7]) << 24;
    return magic == 0xCD1A4551u && version == 5;
}

Qe::String DataBuffer::GetMD5Hash() const { return MD5(m_Data, m_Length).ToString(); }

RCOReference<DataBuffer> DataBuffer::Encrypt(const char* p, int n, const Key128Bit& key) {
    if (n < 0) n = 0;
    // The capacity already includes header and padding, so nothing grows on the way: 10 payload
    // bytes need 62, rounded up to 64.
    RCOReference<WriteBuffer> sealed(new WriteBuffer(roundUp16(n + WriteBuffer::kEncryptionHeaderLength)));
    sealed->ReserveSpaceForEncryption();
    sealed->Write(n, p);
    sealed->Encrypt(key);
    return RCOReference<DataBuffer>(sealed);
}

RCOReference<DataBuffer> DataBuffer::Decrypt(char* p, int n, const Key128Bit& key) {
    // The reader works directly on p, so p's bytes are changed even when the check value then
    // fails to match.
    ReadBuffer reader(Attach(p, n));
    if (!reader.Decrypt(key)) return RCOReference<DataBuffer>();
    // After a successful open the window's length is the stored one and the position is 52, so
    // this reads exactly the payload. An empty payload gives an empty buffer, not null.
    return reader.Read(reader.GetLength() - WriteBuffer::kEncryptionHeaderLength);
}

// ------------------------------------------------------------------- Hash

void Hash::Add(const char* p, int n) {
    // A value made by FromBytes or Read has only its digest and no running state, so adding to it
    // is ignored.
    if (m_Fixed) return;
    // No bytes still refresh the digest: the check value of empty data is
    // the SHA-256 of nothing, not zeros.
    if (n > 0) m_State.add(p, n);
    // Refreshed on every call, so Compare and GetBytes can use m_Digest without a finishing step.
    m_State.getValue(m_Digest);
}

Hash Hash::FromBytes(const u8* bytes) {
    Hash h;
    h.m_Fixed = true;
    for (int i = 0; i < 8; ++i)
        h.m_Digest[i] = u32(bytes[4 * i]) | u32(bytes[4 * i + 1]) << 8 | u32(bytes[4 * i + 2]) << 16 |
                        u32(bytes[4 * i + 3]) << 24;
    return h;
}

Hash Hash::Read(ReadBuffer& reader) {
    u8 bytes[kSize] = {};
    // With fewer than 32 bytes left, the missing ones stay zero.
    reader.Read(kSize, reinterpret_cast<char*>(bytes));
    return FromBytes(bytes);
}

// The order is that of the little-endian words, not of the stored bytes: 01 00 00 00 is word 1 and
// sorts below 00 01 00 00, which is word 256. Equality is the same either way.
int Hash::Compare(const Hash& a, const Hash& b) {
    for (int i = 0; i < 8; ++i) {
        if (a.m_Digest[i] > b.m_Digest[i]) return 1;
        if (a.m_Digest[i] < b.m_Digest[i]) return -1;
    }
    return 0;
}

// The exact inverse of FromBytes: word 0x04030201 gives bytes 01 02 03 04.
void Hash::GetBytes(u8* out) const {
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<u8>(m_Digest[i] >> (8 * k));
}

// ------------------------------------------------------------ WriteBuffer

WriteBuffer::WriteBuffer(int capacity) : DataBuffer(capacity, false) { m_Length = 0; }

// If the writes outgrow n, the contents move to owned storage and p no longer receives them, so a
// caller that reads the result from p must make n large enough.
RCOReference<WriteBuffer> WriteBuffer::Attach(char* p, int n) {
    RCOReference<WriteBuffer> buffer(new WriteBuffer());
    buffer->m_Data = p;
    buffer->m_Capacity = n;
    buffer->m_Length = 0;
    buffer->m_OwnsData = false;
    return buffer;
}

RCOReference<WriteBuffer> WriteBuffer::Uncleared(int n) {
    RCOReference<WriteBuffer> buffer(new WriteBuffer());
    buffer->m_Data = n > 0 ? new char[n] : nullptr;
    buffer->m_Capacity = n > 0 ? n : 0;
    buffer->m_Length = 0;
    buffer->m_OwnsData = true;
    return buffer;
}

void WriteBuffer::WriteRandom(int n) {
    // Whole words first, then single bytes for the remainder: n of 6 takes one word and two bytes,
    // each byte from bits 16 to 23 of a fresh number.
    for (int i = 0; i < n / 4; ++i) WriteUInt32(Qe::goodRandom.getU32());
    for (int i = 0; i < n % 4; ++i) WriteUInt8(static_cast<u8>(Qe::goodRandom.getU32() >> 16));
}

// Appends at the current position, while SetCheckSum writes at offset 0, so this must come first
// in an empty buffer.
void WriteBuffer::ReserveSpaceForCheckSum() {
    for (int i = 0; i < 4; ++i) WriteText("CHECKSUM");
}

void WriteBuffer::SetCheckSum() {
    if (m_Length < kCheckSumLength) return;
    Hash hash;
    // The check value's own bytes are left out of the hash. Any later change from byte 32 on makes
    // the stored value stale until this is called again.
    hash.Add(m_Data + kCheckSumLength, m_Length - kCheckSumLength);
    u8 bytes[Hash::kSize];
    hash.GetBytes(bytes);
    std::memcpy(m_Data, bytes, Hash::kSize);
}

// The random bytes fall under the hash, so sealing the same payload twice gives different check
// values and, through the cipher's chaining, different blocks.
void WriteBuffer::ReserveSpaceForEncryption() {
    ReserveSpaceForCheckSum();
    WriteRandom(16);
    WriteUInt32(0);
}

void WriteBuffer::Encrypt(const Key128Bit& key) {
    // The length field follows the 32-byte check value and 16 random bytes. It takes the length
    // before padding, 62 for a 10-byte payload, so the reader can drop the padding again.
    int at = 48;
    DataBuffer::WriteUInt32(at, static_cast<u32>(m_Length));
    // The padding bytes are zero: storage beyond the length is cleared on
    // allocation, and a caller's memory is cleared here.
    const int padded = roundUp16(m_Length);
    CheckSize(padded);
    if (padded > m_Length) std::memset(m_Data + m_Length, 0, static_cast<size_t>(padded - m_Length));
    m_Length = padded;
    // Hashes after padding, because the reader checks the whole padded block before it knows the
    // real length, and before enciphering, because the check value is enciphered too.
    SetCheckSum();
    Qe::aes128CbcCrypt(m_Data, m_Length, key.bytes);
}

// -------------------------------------------------------------- SubBuffer

SubBuffer::SubBuffer(RCOReference<DataBuffer> source) {
    m_View.m_OwnsData = false;
    Set(source, 0, source ? static_cast<unsigned>(source->GetLength()) : 0u);
}

SubBuffer::SubBuffer(const SubBuffer& other) {
    m_View.m_OwnsData = false;
    *this = other;
}

SubBuffer::~SubBuffer() { m_View.Clear(); }

// The offset is derived from the two data pointers, so it holds only while the source's storage
// stays where it was when the window was set.
int SubBuffer::GetOffset() const {
    return m_Source && m_View.m_Data ? static_cast<int>(m_View.m_Data - m_Source->GetData()) : 0;
}

SubBuffer& SubBuffer::operator=(const SubBuffer& other) {
    // Copies share the source's bytes and take the window's current length, so one trimmed by
    // Decrypt is copied trimmed.
    if (this != &other) Set(other.m_Source, static_cast<unsigned>(other.GetOffset()), static_cast<unsigned>(other.m_View.m_Length));
    return *this;
}

void SubBuffer::Set(RCOReference<DataBuffer> source, unsigned offset, unsigned n) {
    m_View.Clear();
    // Growing the view gives it storage of its own. Clear has just freed that, and the flag must
    // drop again before the view points at the source, or the window would free bytes it does not
    // own.
    m_View.m_OwnsData = false;
    m_Source = source;
    const unsigned length = source ? static_cast<unsigned>(source->GetLength()) : 0u;
    // Cutting the offset first keeps length - offset from wrapping. On a 100-byte source, offset
    // 90 with n 20 gives 10 bytes, and offset 120 gives an empty window at the end.
    if (offset > length) offset = length;
    if (n > length - offset) n = length - offset;
    m_View.m_Data = source && source->GetData() ? source->GetData() + offset : nullptr;
    m_View.m_Length = m_View.m_Capacity = static_cast<s32>(n);
}

// ------------------------------------------------------------- ReadBuffer

void ReadBuffer::Set(RCOReference<DataBuffer> source) {
    m_Window = SubBuffer(source);
    m_Position = 0;
}

bool ReadBuffer::CheckChecksum() {
    DataBuffer& view = m_Window.GetView();
    if (view.GetLength() < WriteBuffer::kCheckSumLength) return false;
    Hash computed;
    computed.Add(view.GetData() + WriteBuffer::kCheckSumLength, view.GetLength() - WriteBuffer::kCheckSumLength);
    const int keep = m_Position;
    const Hash stored = Hash::Read(*this);
    m_Position = keep;
    return Hash::Compare(computed, stored) == 0;
}

// Expects the position at 0: deciphering and hashing start at the window's beginning, but the
// stored check value and the length are found relative to the position.
bool ReadBuffer::Decrypt(const Key128Bit& key) {
    DataBuffer& view = m_Window.GetView();
    const int n = view.GetLength();
    if (n < WriteBuffer::kEncryptionHeaderLength || n % 16 != 0) return false;
    Qe::aes128CbcDecrypt(view.GetData(), n, key.bytes);
    if (!CheckChecksum()) return false;
    m_Position += 48;
    const u32 sealedLength = ReadUInt32();
    // The length covers the header; anything shorter than the header or
    // longer than the block is a damaged or forged block.
    if (sealedLength < static_cast<u32>(WriteBuffer::kEncryptionHeaderLength) ||
        sealedLength > static_cast<u32>(view.GetCapacity()))
        return false;
    // The length was checked against the capacity, so this only trims the view and never
    // reallocates it away from the shared bytes.
    view.SetLength(static_cast<int>(sealedLength));
    m_Position = WriteBuffer::kEncryptionHeaderLength;
    return true;
}

// Presents the bytes to the engine as an in-memory package file and reads one member through it.
// The reader's position does not move, and a member of size 0 gives an empty buffer, not null.
RCOReference<DataBuffer> ReadBuffer::UnQEP(Qe::PureString member, int n, int maxBytes) {
    const int available = GetRemaining();
    if (n < 0 || n > available) n = available;
    if (n <= 0) return RCOReference<DataBuffer>();
    Qe::SimpleMemoryFileSystem memory;
    memory.setNMaxOpenedFiles(8);
    Qe::SimpleMemoryFileSystem::File& file = memory.m_files.add();
    file.name = Qe::String("Dummy.qep");
    file.data = GetData() + m_Position;
    file.size = n;

    Qe::String name(member);
    if (member.isEmpty()) {
        Qe::FileList list;
        memory.getFileList("Dummy.qep|", list, 1);
        if (list.count == 0) {
            memory.destroy();
            return RCOReference<DataBuffer>();
        }
        name = list.items[0];
    }
    // Members are addressed as the package's name, a '|' and the member's name.
    Qe::String path("Dummy.qep|");
    path += name;
    RCOReference<DataBuffer> result;
    // The bytes are outside data: eexists answers for a package that cannot
    // be read where getInformation would stop the program.
    Qe::FileSystemEntryInformation info;
    const bool present = memory.eexists(path) == 0 && memory.getInformation(path, info);
    const s64 size = info.size;
    // The size is compared in 64 bits before the narrowing below, so the int total cannot be cut
    // off.
    Qe::InputStream* stream = present && size >= 0 && size <= maxBytes ? memory.eopen(path) : nullptr;
    if (stream) {
        constexpr int kChunk = 64 * 1024;
        const int total = static_cast<int>(size);
        RCOReference<DataBuffer> buffer(new DataBuffer());
        int done = 0;
        bool ok = true;
        while (ok && done < total) {
            // Reads at most 64 KiB at a time: 150000 bytes arrive as 65536, 65536 and 18928. A
            // chunk that comes up short fails the whole member, so no partial result is returned.
            const int want = total - done < kChunk ? total - done : kChunk;
            buffer->CheckSize(done + want);
            const int got = stream->read(buffer->GetData() + done, want);
            if (got != want) {
                ok = false;
            } else {
                done += got;
                // Growth keeps only the bytes in use: the length follows
                // every chunk, or the next growth drops what was read.
                buffer->SetLength(done);
            }
        }
        if (ok) {
            buffer->SetLength(total);
            result = buffer;
        }
        memory.close(*stream);
    }
    memory.destroy();
    return result;
}

} // namespace PlatformLib
