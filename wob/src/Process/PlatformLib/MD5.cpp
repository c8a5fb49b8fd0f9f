#include "Process/PlatformLib/MD5.h"

#include <cstring>

namespace PlatformLib {

namespace {
constexpr u32 kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                            14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

u32 rotl(u32 x, int s) { return (x << s) | (x >> (32 - s)); }
} // namespace

void MD5::Encode(const u32* words, u8* bytes, int byteCount) {
    for (int i = 0; i < byteCount; ++i) bytes[i] = static_cast<u8>(words[i / 4] >> (8 * (i % 4)));
}

void MD5::Decode(const u8* bytes, u32* words, int byteCount) {
    for (int i = 0; i < byteCount / 4; ++i)
        words[i] = u32(bytes[4 * i]) | u32(bytes[4 * i + 1]) << 8 | u32(bytes[4 * i + 2]) << 16 |
                   u32(bytes[4 * i + 3]) << 24;
}

void MD5::Transform(const u8 block[64]) {
    u32 x[16];
    Decode(block, x, 64);
    u32 a = m_State[0], b = m_State[1], c = m_State[2], d = m_State[3];
    for (int i = 0; i < 64; ++i) {
        u32 f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const u32 rotated = rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    m_State[0] += a;
    m_State[1] += b;
    m_State[2] += c;
    m_State[3] += d;
}

void MD5::CalcDigest(const char* data, int n) {
    m_State[0] = 0x67452301;
    m_State[1] = 0xefcdab89;
    m_State[2] = 0x98badcfe;
    m_State[3] = 0x10325476;
    if (n < 0 || !data) n = 0;
    const u8* p = reinterpret_cast<const u8*>(data);
    int whole = n / 64;
    for (int i = 0; i < whole; ++i) Transform(p + 64 * i);
    // Padding: 0x80, zeros to 56 mod 64, then the bit count little-endian.
    u8 tail[128] = {};
    const int rest = n - whole * 64;
    if (rest) std::memcpy(tail, p + whole * 64, static_cast<size_t>(rest));
    tail[rest] = 0x80;
    const int tailLength = rest < 56 ? 64 : 128;
    const u64 bits = static_cast<u64>(n) * 8;
    for (int i = 0; i < 8; ++i) tail[tailLength - 8 + i] = static_cast<u8>(bits >> (8 * i));
    Transform(tail);
    if (tailLength == 128) Transform(tail + 64);
    Encode(m_State, m_Digest, 16);
}

MD5::operator u64() const {
    u64 first = 0, second = 0;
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
