#pragma once
// MD5 digests (RFC 1321) of the platform library: file checks and the
// identifiers derived from them. Not a security primitive.
#include "qe/String.h"
#include "qe/Types.h"

namespace PlatformLib {

class MD5 {
public:
    MD5() = default;
    MD5(const char* data, int n) { CalcDigest(data, n); }

    // The digest of n bytes in one call.
    void CalcDigest(const char* data, int n);
    // The same digest for bytes that come in pieces (a download as it
    // arrives): Begin, Add each piece in order, then End.
    void Begin();
    void Add(const char* data, int n);
    void End();
    // The bytes added since Begin.
    u64 GetLength() const { return m_Length; }

    const u8* GetDigest() const { return m_Digest; }
    // The first 8 digest bytes and the last 8, each read as a little-endian
    // number, added (wrapping).
    explicit operator u64() const;
    // 32 upper-case hexadecimal digits.
    Qe::String ToString() const;

    static void Encode(const u32* words, u8* bytes, int byteCount);
    static void Decode(const u8* bytes, u32* words, int byteCount);

private:
    void Transform(const u8 block[64]);

    u32 m_State[4] = {};
    u8 m_Digest[16] = {};
    u8 m_Pending[64] = {}; // the start of a block not complete yet
    int m_PendingBytes = 0;
    u64 m_Length = 0;
};

} // namespace PlatformLib
