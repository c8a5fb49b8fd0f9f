/*
 * Turns a byte stream into a 16-byte MD5 digest. Begin loads the starting state, Add sends each
 * full 64-byte block through Transform and holds back a remainder in m_Pending, and End pads that
 * remainder, hashes it and writes m_Digest; CalcDigest runs the three for one buffer. After End
 * the state already contains the padding, so more input needs a new Begin. The u64 conversion and
 * ToString read m_Digest alone, which changes only in End.
 */
#include "Process/PlatformLib/MD5.h"

#include <bit>
#include <cstring>

namespace PlatformLib {

// Lowest byte first on any host: byte i is shifted out of word i / 4, so 0x67452301 is written as
// 01 23 45 67.
void MD5::Encode(const u32* words, u8* bytes, int byteCount) {
    for (int i = 0; i < byteCount; ++i) bytes[i] = static_cast<u8>(words[i / 4] >> (8 * (i % 4)));
}

void MD5::Decode(const u8* bytes, u32* words, int byteCount) {
    // The casts keep the shift by 24 unsigned: a u8 promotes to int, where a byte of 0x80 or more
    // would reach the sign bit. Bytes past the last full word are ignored.
    for (int i = 0; i < byteCount / 4; ++i)
        words[i] = u32(bytes[4 * i]) | u32(bytes[4 * i + 1]) << 8 | u32(bytes[4 * i + 2]) << 16 |
                   u32(bytes[4 * i + 3]) << 24;
}

// The 64 steps unrolled, with the round functions in their cheaper forms:
// F as d ^ (b & (c ^ d)); G as (c & ~d) + (b & d), two terms that cannot
// carry into each other, the one without b (the value just computed) added
// first so it overlaps the previous step. The checksum of every event group
// and of every downloaded configuration runs through here.
#define MD5_STEP(f, a, b, c, d, x, s, k) \
    do {                                 \
        a += f + x + k;                  \
        a = ((a << s) | (a >> (32 - s))) + b; \
    } while (0)
// Picks c where b has a 1 bit and d where it has a 0: with b = 1 the form becomes d ^ c ^ d, which
// is c.
#define StepF(a, b, c, d, x, s, k) MD5_STEP(((d) ^ ((b) & ((c) ^ (d)))), a, b, c, d, x, s, k)
#define StepG(a, b, c, d, x, s, k)            \
    do {                                      \
        a += x + k + ((c) & ~(d));            \
        a += (b) & (d);                       \
        a = ((a << s) | (a >> (32 - s))) + b; \
    } while (0)
#define StepH(a, b, c, d, x, s, k) MD5_STEP(((b) ^ (c) ^ (d)), a, b, c, d, x, s, k)
#define StepI(a, b, c, d, x, s, k) MD5_STEP(((c) ^ ((b) | ~(d))), a, b, c, d, x, s, k)

void MD5::Transform(const u8 block[64]) {
    u32 x[16];
    if constexpr (std::endian::native == std::endian::little) std::memcpy(x, block, 64);
    else Decode(block, x, 64);
    u32 a = m_State[0], b = m_State[1], c = m_State[2], d = m_State[3];
    // Each step overwrites the variable named first, and the names shift by one place per call, so
    // after four steps they are back in order without moving values.
    StepF(a, b, c, d, x[0], 7, 0xd76aa478u);
    StepF(d, a, b, c, x[1], 12, 0xe8c7b756u);
    StepF(c, d, a, b, x[2], 17, 0x242070dbu);
    StepF(b, c, d, a, x[3], 22, 0xc1bdceeeu);
    StepF(a, b, c, d, x[4], 7, 0xf57c0fafu);
    StepF(d, a, b, c, x[5], 12, 0x4787c62au);
    StepF(c, d, a, b, x[6], 17, 0xa8304613u);
    StepF(b, c, d, a, x[7], 22, 0xfd469501u);
    StepF(a, b, c, d, x[8], 7, 0x698098d8u);
    StepF(d, a, b, c, x[9], 12, 0x8b44f7afu);
    StepF(c, d, a, b, x[10], 17, 0xffff5bb1u);
    StepF(b, c, d, a, x[11], 22, 0x895cd7beu);
    StepF(a, b, c, d, x[12], 7, 0x6b901122u);
    StepF(d, a, b, c, x[13], 12, 0xfd987193u);
    StepF(c, d, a, b, x[14], 17, 0xa679438eu);
    StepF(b, c, d, a, x[15], 22, 0x49b40821u);
    // The second round reads word (5 * i + 1) % 16 at its step i: 1, 6, 11, 0 and so on.
    StepG(a, b, c, d, x[1], 5, 0xf61e2562u);
    StepG(d, a, b, c, x[6], 9, 0xc040b340u);
    StepG(c, d, a, b, x[11], 14, 0x265e5a51u);
    StepG(b, c, d, a, x[0], 20, 0xe9b6c7aau);
    StepG(a, b, c, d, x[5], 5, 0xd62f105du);
    StepG(d, a, b, c, x[10], 9, 0x02441453u);
    StepG(c, d, a, b, x[15], 14, 0xd8a1e681u);
    StepG(b, c, d, a, x[4], 20, 0xe7d3fbc8u);
    StepG(a, b, c, d, x[9], 5, 0x21e1cde6u);
    StepG(d, a, b, c, x[14], 9, 0xc33707d6u);
    StepG(c, d, a, b, x[3], 14, 0xf4d50d87u);
    StepG(b, c, d, a, x[8], 20, 0x455a14edu);
    StepG(a, b, c, d, x[13], 5, 0xa9e3e905u);
    StepG(d, a, b, c, x[2], 9, 0xfcefa3f8u);
    StepG(c, d, a, b, x[7], 14, 0x676f02d9u);
    StepG(b, c, d, a, x[12], 20, 0x8d2a4c8au);
    // The third round reads word (3 * i + 5) % 16: 5, 8, 11, 14 and so on.
    StepH(a, b, c, d, x[5], 4, 0xfffa3942u);
    StepH(d, a, b, c, x[8], 11, 0x8771f681u);
    StepH(c, d, a, b, x[11], 16, 0x6d9d6122u);
    StepH(b, c, d, a, x[14], 23, 0xfde5380cu);
    StepH(a, b, c, d, x[1], 4, 0xa4beea44u);
    StepH(d, a, b, c, x[4], 11, 0x4bdecfa9u);
    StepH(c, d, a, b, x[7], 16, 0xf6bb4b60u);
    StepH(b, c, d, a, x[10], 23, 0xbebfbc70u);
    StepH(a, b, c, d, x[13], 4, 0x289b7ec6u);
    StepH(d, a, b, c, x[0], 11, 0xeaa127fau);
    StepH(c, d, a, b, x[3], 16, 0xd4ef3085u);
    StepH(b, c, d, a, x[6], 23, 0x04881d05u);
    StepH(a, b, c, d, x[9], 4, 0xd9d4d039u);
    StepH(d, a, b, c, x[12], 11, 0xe6db99e5u);
    StepH(c, d, a, b, x[15], 16, 0x1fa27cf8u);
    StepH(b, c, d, a, x[2], 23, 0xc4ac5665u);
    // The fourth round reads word 7 * i % 16: 0, 7, 14, 5 and so on.
    StepI(a, b, c, d, x[0], 6, 0xf4292244u);
    StepI(d, a, b, c, x[7], 10, 0x432aff97u);
    StepI(c, d, a, b, x[14], 15, 0xab9423a7u);
    StepI(b, c, d, a, x[5], 21, 0xfc93a039u);
    StepI(a, b, c, d, x[12], 6, 0x655b59c3u);
    StepI(d, a, b, c, x[3], 10, 0x8f0ccc92u);
    StepI(c, d, a, b, x[10], 15, 0xffeff47du);
    StepI(b, c, d, a, x[1], 21, 0x85845dd1u);
    StepI(a, b, c, d, x[8], 6, 0x6fa87e4fu);
    StepI(d, a, b, c, x[15], 10, 0xfe2ce6e0u);
    StepI(c, d, a, b, x[6], 15, 0xa3014314u);
    StepI(b, c, d, a, x[13], 21, 0x4e0811a1u);
    StepI(a, b, c, d, x[4], 6, 0xf7537e82u);
    StepI(d, a, b, c, x[11], 10, 0xbd3af235u);
    StepI(c, d, a, b, x[2], 15, 0x2ad7d2bbu);
    StepI(b, c, d, a, x[9], 21, 0xeb86d391u);
    // Adding to the old state, not replacing it, chains the blocks.
    m_State[0] += a;
    m_State[1] += b;
    m_State[2] += c;
    m_State[3] += d;
}

#undef StepF
#undef StepG
#undef StepH
#undef StepI
#undef MD5_STEP

void MD5::CalcDigest(const char* data, int n) {
    Begin();
    Add(data, n);
    End();
}

void MD5::Begin() {
    m_State[0] = 0x67452301;
    m_State[1] = 0xefcdab89;
    m_State[2] = 0x98badcfe;
    m_State[3] = 0x10325476;
    m_PendingBytes = 0;
    m_Length = 0;
}

// Pieces may be cut anywhere. With 100 bytes and then 50, the first call hashes 64 and keeps 36;
// the second takes 28 to fill the block, hashes it and keeps 22.
void MD5::Add(const char* data, int n) {
    if (n <= 0 || !data) return;
    const u8* p = reinterpret_cast<const u8*>(data);
    m_Length += static_cast<u64>(n);
    if (m_PendingBytes > 0) {
        const int take = n < 64 - m_PendingBytes ? n : 64 - m_PendingBytes;
        std::memcpy(m_Pending + m_PendingBytes, p, static_cast<size_t>(take));
        m_PendingBytes += take;
        p += take;
        n -= take;
        // Falling through instead would set m_PendingBytes to the remaining n, which is 0 here,
        // and lose the held bytes.
        if (m_PendingBytes < 64) return;
        Transform(m_Pending);
        m_PendingBytes = 0;
    }
    for (; n >= 64; p += 64, n -= 64) Transform(p);
    if (n > 0) std::memcpy(m_Pending, p, static_cast<size_t>(n));
    m_PendingBytes = n;
}

void MD5::End() {
    // Padding: 0x80, zeros to 56 mod 64, then the bit count little-endian.
    u8 tail[128] = {};
    const int rest = m_PendingBytes;
    if (rest) std::memcpy(tail, m_Pending, static_cast<size_t>(rest));
    tail[rest] = 0x80;
    // The 0x80 byte and the 8 length bytes need 9 places, so a rest of up to 55 fits one block and
    // a rest of 56 to 63 takes a second.
    const int tailLength = rest < 56 ? 64 : 128;
    const u64 bits = m_Length * 8;
    for (int i = 0; i < 8; ++i) tail[tailLength - 8 + i] = static_cast<u8>(bits >> (8 * i));
    Transform(tail);
    if (tailLength == 128) Transform(tail + 64);
    Encode(m_State, m_Digest, 16);
    m_PendingBytes = 0;
}

MD5::operator u64() const {
    u64 first = 0, second = 0;
    // Counting down shifts the highest byte in first and leaves bytes 0 and 8 lowest.
    for (int i = 7; i >= 0; --i) {
        first = first << 8 | m_Digest[i];
        second = second << 8 | m_Digest[8 + i];
    }
    return first + second;
}

Qe::String MD5::ToString() const {
    static const char kHex[] = "0123456789ABCDEF";
    char text[32];
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = kHex[m_Digest[i] >> 4];
        text[2 * i + 1] = kHex[m_Digest[i] & 15];
    }
    return Qe::String(text, 32);
}

} // namespace PlatformLib
