/*
 * Computes CRC-32, two Jenkins-style hashes, SHA-256 and AES-128, both on single blocks and in CBC
 * mode. CRC-32, SHA-256 and CBC each have a portable path and, on x86-64, one on special processor
 * instructions; cpu() chooses between them at each call, so both must give identical bits. The
 * streaming hashers keep a partly filled block between calls to add and finish on copies, so more
 * data can follow a getValue. AES first expands a key into eleven round keys, with separate
 * schedules for encryption and decryption. The one piece of shared state that can change is the
 * switch that allows the hardware paths.
 */
#include "qe/Checksum.h"

#include "qe/Stream.h"

#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
// Guards everything that uses x86 intrinsics. Elsewhere it stays undefined, which #if reads as 0,
// and the portable paths remain.
#define QE_CHECKSUM_X86 1
#endif

namespace Qe {

// ---------------------------------------------------------------------------
// CRC-32

alignas(64) const u32 crc32Table[256] = {
    0x00000000u, 0x77073096u, 0xEE0E612Cu, 0x990951BAu, 0x076DC419u, 0x706AF48Fu,
    0xE963A535u, 0x9E6495A3u, 0x0EDB8832u, 0x79DCB8A4u, 0xE0D5E91Eu, 0x97D2D988u,
    0x09B64C2Bu, 0x7EB17CBDu, 0xE7B82D07u, 0x90BF1D91u, 0x1DB71064u, 0x6AB020F2u,
    0xF3B97148u, 0x84BE41DEu, 0x1ADAD47Du, 0x6DDDE4EBu, 0xF4D4B551u, 0x83D385C7u,
    0x136C9856u, 0x646BA8C0u, 0xFD62F97Au, 0x8A65C9ECu, 0x14015C4Fu, 0x63066CD9u,
    0xFA0F3D63u, 0x8D080DF5u, 0x3B6E20C8u, 0x4C69105Eu, 0xD56041E4u, 0xA2677172u,
    0x3C03E4D1u, 0x4B04D447u, 0xD20D85FDu, 0xA50AB56Bu, 0x35B5A8FAu, 0x42B2986Cu,
    0xDBBBC9D6u, 0xACBCF940u, 0x32D86CE3u, 0x45DF5C75u, 0xDCD60DCFu, 0xABD13D59u,
    0x26D930ACu, 0x51DE003Au, 0xC8D75180u, 0xBFD06116u, 0x21B4F4B5u, 0x56B3C423u,
    0xCFBA9599u, 0xB8BDA50Fu, 0x2802B89Eu, 0x5F058808u, 0xC60CD9B2u, 0xB10BE924u,
    0x2F6F7C87u, 0x58684C11u, 0xC1611DABu, 0xB6662D3Du, 0x76DC4190u, 0x01DB7106u,
    0x98D220BCu, 0xEFD5102Au, 0x71B18589u, 0x06B6B51Fu, 0x9FBFE4A5u, 0xE8B8D433u,
    0x7807C9A2u, 0x0F00F934u, 0x9609A88Eu, 0xE10E9818u, 0x7F6A0DBBu, 0x086D3D2Du,
    0x91646C97u, 0xE6635C01u, 0x6B6B51F4u, 0x1C6C6162u, 0x856530D8u, 0xF262004Eu,
    0x6C0695EDu, 0x1B01A57Bu, 0x8208F4C1u, 0xF50FC457u, 0x65B0D9C6u, 0x12B7E950u,
    0x8BBEB8EAu, 0xFCB9887Cu, 0x62DD1DDFu, 0x15DA2D49u, 0x8CD37CF3u, 0xFBD44C65u,
    0x4DB26158u, 0x3AB551CEu, 0xA3BC0074u, 0xD4BB30E2u, 0x4ADFA541u, 0x3DD895D7u,
    0xA4D1C46Du, 0xD3D6F4FBu, 0x4369E96Au, 0x346ED9FCu, 0xAD678846u, 0xDA60B8D0u,
    0x44042D73u, 0x33031DE5u, 0xAA0A4C5Fu, 0xDD0D7CC9u, 0x5005713Cu, 0x270241AAu,
    0xBE0B1010u, 0xC90C2086u, 0x5768B525u, 0x206F85B3u, 0xB966D409u, 0xCE61E49Fu,
    0x5EDEF90Eu, 0x29D9C998u, 0xB0D09822u, 0xC7D7A8B4u, 0x59B33D17u, 0x2EB40D81u,
    0xB7BD5C3Bu, 0xC0BA6CADu, 0xEDB88320u, 0x9ABFB3B6u, 0x03B6E20Cu, 0x74B1D29Au,
    0xEAD54739u, 0x9DD277AFu, 0x04DB2615u, 0x73DC1683u, 0xE3630B12u, 0x94643B84u,
    0x0D6D6A3Eu, 0x7A6A5AA8u, 0xE40ECF0Bu, 0x9309FF9Du, 0x0A00AE27u, 0x7D079EB1u,
    0xF00F9344u, 0x8708A3D2u, 0x1E01F268u, 0x6906C2FEu, 0xF762575Du, 0x806567CBu,
    0x196C3671u, 0x6E6B06E7u, 0xFED41B76u, 0x89D32BE0u, 0x10DA7A5Au, 0x67DD4ACCu,
    0xF9B9DF6Fu, 0x8EBEEFF9u, 0x17B7BE43u, 0x60B08ED5u, 0xD6D6A3E8u, 0xA1D1937Eu,
    0x38D8C2C4u, 0x4FDFF252u, 0xD1BB67F1u, 0xA6BC5767u, 0x3FB506DDu, 0x48B2364Bu,
    0xD80D2BDAu, 0xAF0A1B4Cu, 0x36034AF6u, 0x41047A60u, 0xDF60EFC3u, 0xA867DF55u,
    0x316E8EEFu, 0x4669BE79u, 0xCB61B38Cu, 0xBC66831Au, 0x256FD2A0u, 0x5268E236u,
    0xCC0C7795u, 0xBB0B4703u, 0x220216B9u, 0x5505262Fu, 0xC5BA3BBEu, 0xB2BD0B28u,
    0x2BB45A92u, 0x5CB36A04u, 0xC2D7FFA7u, 0xB5D0CF31u, 0x2CD99E8Bu, 0x5BDEAE1Du,
    0x9B64C2B0u, 0xEC63F226u, 0x756AA39Cu, 0x026D930Au, 0x9C0906A9u, 0xEB0E363Fu,
    0x72076785u, 0x05005713u, 0x95BF4A82u, 0xE2B87A14u, 0x7BB12BAEu, 0x0CB61B38u,
    0x92D28E9Bu, 0xE5D5BE0Du, 0x7CDCEFB7u, 0x0BDBDF21u, 0x86D3D2D4u, 0xF1D4E242u,
    0x68DDB3F8u, 0x1FDA836Eu, 0x81BE16CDu, 0xF6B9265Bu, 0x6FB077E1u, 0x18B74777u,
    0x88085AE6u, 0xFF0F6A70u, 0x66063BCAu, 0x11010B5Cu, 0x8F659EFFu, 0xF862AE69u,
    0x616BFFD3u, 0x166CCF45u, 0xA00AE278u, 0xD70DD2EEu, 0x4E048354u, 0x3903B3C2u,
    0xA7672661u, 0xD06016F7u, 0x4969474Du, 0x3E6E77DBu, 0xAED16A4Au, 0xD9D65ADCu,
    0x40DF0B66u, 0x37D83BF0u, 0xA9BCAE53u, 0xDEBB9EC5u, 0x47B2CF7Fu, 0x30B5FFE9u,
    0xBDBDF21Cu, 0xCABAC28Au, 0x53B39330u, 0x24B4A3A6u, 0xBAD03605u, 0xCDD70693u,
    0x54DE5729u, 0x23D967BFu, 0xB3667A2Eu, 0xC4614AB8u, 0x5D681B02u, 0x2A6F2B94u,
    0xB40BBE37u, 0xC30C8EA1u, 0x5A05DF1Bu, 0x2D02EF8Du,
};

namespace {

// Slicing-by-16: table k advances a byte through k further zero bytes, so
// sixteen independent lookups fold sixteen bytes per step instead of one.
struct CrcSlices {
    // Indexed by the number of bytes that still follow within the step, then by the byte's value.
    u32 t[16][256];
};

// Runs at compile time. Row 0 holds the same values as crc32Table, and each later row is derived
// from the one before it.
constexpr CrcSlices makeCrcSlices()
{
    CrcSlices s{};
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        // Divides bit by bit, lowest bit first. For i = 128 seven shifts bring the bit down to 1,
        // and the eighth shifts it out and leaves 0xEDB88320, which is entry 128 of crc32Table.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0u);
        s.t[0][i] = c;
    }
    // Pushes the previous row's value through one more zero byte, the same step as the bytewise
    // loop with an input of 0. Row 0 must be complete before this starts.
    for (int k = 1; k < 16; ++k)
        for (u32 i = 0; i < 256; ++i)
            s.t[k][i] = (s.t[k - 1][i] >> 8) ^ s.t[0][s.t[k - 1][i] & 0xFF];
    return s;
}

alignas(64) constexpr CrcSlices crcSlices = makeCrcSlices();

// memcpy allows any alignment. The bytes 01 02 03 04 give 0x04030201 on every machine, so results
// don't depend on the processor's byte order.
inline u32 loadLe32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

// The bytes 01 02 03 04 give 0x01020304, the order in which SHA-256 and the AES tables treat their
// words.
inline u32 loadBe32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return v;
}

inline void storeBe32(u8* p, u32 v)
{
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

} // namespace

namespace {

#if QE_CHECKSUM_X86

// What this processor offers beyond the baseline, read once.
struct CpuFeatures {
    bool pclmul = false;
    bool sha = false;
    bool aes = false;

    CpuFeatures()
    {
        unsigned a, b, c, d;
        // Without this CPUID leaf every feature stays false and the portable paths are used.
        if (!__get_cpuid(1, &a, &b, &c, &d)) return;
        const bool ssse3 = c & (1u << 9);
        const bool sse41 = c & (1u << 19);
        // crc32Fold also extracts its result with an SSE4.1 instruction, so carry-less
        // multiplication alone is not enough.
        pclmul = (c & (1u << 1)) && sse41;
        aes = (c & (1u << 25)) && sse41;
        // sha256BlocksSha shuffles with SSSE3 and blends with SSE4.1 besides the SHA instructions,
        // so all three must be there.
        if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) sha = (b & (1u << 29)) && ssse3 && sse41;
    }
};

// Relaxed order is enough: the flag guards no other data, and either path gives the same result.
std::atomic<bool> hardwareAllowed{true};

const CpuFeatures& detectedCpu()
{
    // A function-local static: probed on first use, and threads that arrive together wait for one
    // initialisation.
    static const CpuFeatures features;
    return features;
}

// The single place where a path is chosen: the detected features, or a set with all of them off
// while the hardware is not allowed.
const CpuFeatures& cpu()
{
    static const CpuFeatures none = [] {
        CpuFeatures f;
        // The constructor has already probed the processor, so its findings are cleared here.
        f.pclmul = f.sha = f.aes = false;
        return f;
    }();
    return hardwareAllowed.load(std::memory_order_relaxed) ? detectedCpu() : none;
}

// CRC folding with carry-less multiplication: four 128-bit lanes are folded
// 64 bytes ahead, then into one lane, then reduced to 32 bits (Barrett).
// The constants are powers of x modulo the CRC polynomial, bit-reflected.
// Needs n >= 64 and a multiple of 16.
inline __m128i load(const u8* q)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// Moves a lane ahead in the data: its low and high halves are each multiplied by their own
// constant, and the two products are XORed into the data found there.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse4.1"))) u32 crc32Fold(const u8* p, int n, u32 state)
{
    // k1k2 carries a lane 64 bytes ahead, k3k4 carries it 16 bytes; k5 and poly serve the final
    // reduction.
    const __m128i k1k2 = _mm_set_epi64x(0x1C6E41596ll, 0x154442BD4ll);
    const __m128i k3k4 = _mm_set_epi64x(0x0CCAA009Ell, 0x1751997D0ll);
    const __m128i k5 = _mm_set_epi64x(0, 0x163CD6124ll);
    const __m128i poly = _mm_set_epi64x(0x1F7011641ll, 0x1DB710641ll);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

    // The running state goes into the first four bytes, just as the table loop XORs it into w0.
    // That is what lets a checksum continue across calls.
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    p += 64;
    n -= 64;
    while (n >= 64) {
        x1 = fold(x1, k1k2, load(p));
        x2 = fold(x2, k1k2, load(p + 16));
        x3 = fold(x3, k1k2, load(p + 32));
        x4 = fold(x4, k1k2, load(p + 48));
        p += 64;
        n -= 64;
    }
    // Lanes join in data order, oldest first; each fold moves x1 16 bytes on, exactly onto the
    // next lane.
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    // Takes the 16-byte blocks left after the 64-byte loop, at most three.
    while (n >= 16) {
        x1 = fold(x1, k3k4, load(p));
        p += 16;
        n -= 16;
    }
    // 128 to 64 bits, then 64 to 32 bits.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(k3k4, x1, 0x01), _mm_srli_si128(x1, 8));
    const __m128i high = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), high);
    // Barrett reduction.
    const __m128i t = x1;
    // The selector 0x10 pairs the low half of x1 with the high half of poly, which estimates the
    // quotient. The next line multiplies that by the low half, and the XOR with t cancels all but
    // the remainder.
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x00);
    x1 = _mm_xor_si128(x1, t);
    // The remainder lies in the second 32-bit word, not the lowest.
    return static_cast<u32>(_mm_extract_epi32(x1, 1));
}

#endif

} // namespace

// Advances a raw CRC state, without the inversions at start and end, which crc32 does. Data may
// therefore be split anywhere: feeding each piece with the state from the last gives the same
// result as one call. An empty piece returns the state unchanged.
u32 crc32Kernel(void const* data, int n, u32 state)
{
    const u8* p = static_cast<const u8*>(data);
    if (n <= 0) return state;
#if QE_CHECKSUM_X86
    // The fold needs at least 64 bytes; the higher limit leaves short inputs to the tables.
    if (n >= 128 && cpu().pclmul) {
        // Rounded down to a multiple of 16: of 150 bytes, 144 are folded and the last 6 go through
        // the byte loop.
        const int folded = n & ~15;
        state = crc32Fold(p, folded, state);
        p += folded;
        n -= folded;
    }
#endif
    const auto& t = crcSlices.t;
    while (n >= 16) {
        // The state is 32 bits wide, so it meets only the first four bytes of a step.
        const u32 w0 = loadLe32(p) ^ state;
        const u32 w1 = loadLe32(p + 4);
        const u32 w2 = loadLe32(p + 8);
        const u32 w3 = loadLe32(p + 12);
        // The first byte has fifteen more behind it in this step and uses t[15]; the last has none
        // and uses t[0].
        state = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24]
              ^ t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24]
              ^ t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24]
              ^ t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
        p += 16;
        n -= 16;
    }
    while (n-- > 0) state = crc32Table[(state ^ *p++) & 0xFF] ^ (state >> 8);
    return state;
}

// Checksums the next n bytes of the stream and leaves it just after them. An empty range gives 0
// without touching the stream. On false, out is not written, though earlier pieces have been
// consumed.
bool crc32(InputStream& s, int n, u32& out)
{
    if (n <= 0) {
        out = 0;
        return true;
    }
    u32 state = 0xFFFFFFFFu;
    u8 staging[4096];
    while (n > 0) {
        // Pieces of at most 4096 bytes fit the staging buffer: 10000 bytes go as 4096, 4096 and
        // 1808.
        const int piece = n < 4096 ? n : 4096;
        // When the whole piece is already buffered it is summed where it lies and the cursor is
        // moved by hand. Otherwise read_ gathers it into the staging buffer.
        if (s.available() >= piece) {
            state = crc32Kernel(s.m_cursor, piece, state);
            s.m_cursor += piece;
        } else {
            if (s.read_(staging, piece) != piece) return false;
            state = crc32Kernel(staging, piece, state);
        }
        n -= piece;
    }
    // Undoes the all-ones start convention: the standard CRC-32 is the inverted state.
    out = ~state;
    return true;
}

// ---------------------------------------------------------------------------
// Jenkins' 1996 hash

void JenkinsHasher::mix(u32& a, u32& b, u32& c)
{
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}

// Gathers bytes into three words, lowest byte first, and mixes after each twelve. m_pending stays
// between 0 and 11 between calls, so the way data is split over calls does not change the result.
void JenkinsHasher::add(void const* data, int n)
{
    const u8* p = static_cast<const u8*>(data);
    for (int i = 0; i < n; ++i) {
        // The sixth byte of a group has m_pending 5: it is shifted by 8 and added to m_b, since 5
        // lies in 4 to 7.
        const u32 v = static_cast<u32>(p[i]) << (8 * (m_pending & 3));
        if (m_pending < 4) m_a += v;
        else if (m_pending < 8) m_b += v;
        else m_c += v;
        if (++m_pending == 12) {
            mix(m_a, m_b, m_c);
            m_pending = 0;
        }
    }
    if (n > 0) m_total += n;
}

void JenkinsHasher::add_u32(u32 v)
{
    // Spelled out lowest byte first, so the hash of a number is the same on any byte order.
    const u8 bytes[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
    add(bytes, 4);
}

void JenkinsHasher::add_u64(u64 v)
{
    u8 bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = u8(v >> (8 * i));
    add(bytes, 8);
}

// Works on copies and leaves the hasher ready for more data. The final mix runs even when no bytes
// are pending.
void JenkinsHasher::getValue(u32& a, u32& b, u32& c) const
{
    a = m_a;
    b = m_b;
    // At most eleven bytes are pending, so new bytes reach only the low three bytes of c, and the
    // length goes to the top one. Its low 8 bits alone survive the shift: a total of 260 counts as
    // 4.
    c = m_c + (static_cast<u32>(m_total) << 24);
    mix(a, b, c);
}

// The last of the three mixed words serves as the 32-bit hash.
u32 JenkinsHasher::getValue() const
{
    u32 a, b, c;
    getValue(a, b, c);
    return c;
}

// ---------------------------------------------------------------------------
// One-shot hash on the mixing of Jenkins' 2006 hash

u32 fastJenkinsHash(void const* data, int n)
{
    // The engine's own starting values: the hash only keys in-memory tables.
    constexpr u32 A0 = 0x2545F491u;
    constexpr u32 C0 = 0x61C88647u;
    const u8* p = static_cast<const u8*>(data);
    // A negative length counts as empty.
    if (n < 0) n = 0;
    // The length is part of the start value, so keys that differ only by trailing zero bytes begin
    // from different states.
    u32 a = A0, b = 0xDEADBEEFu, c = static_cast<u32>(n) + C0;
    int words = n / 4;
    // Strictly more than three, so that the last one to three words are left for the final mixing.
    // 12 bytes skip the loop; 16 bytes run it once and leave one word.
    while (words > 3) {
        a += loadLe32(p);
        b += loadLe32(p + 4);
        c += loadLe32(p + 8);
        a -= c; a ^= std::rotl(c, 4);  c += b;
        b -= a; b ^= std::rotl(a, 6);  a += c;
        c -= b; c ^= std::rotl(b, 8);  b += a;
        a -= c; a ^= std::rotl(c, 16); c += b;
        b -= a; b ^= std::rotl(a, 19); a += c;
        c -= b; c ^= std::rotl(b, 4);  b += a;
        p += 12;
        words -= 3;
    }
    // From the highest word down, each test covers its own word, so two remaining words go to b
    // and a.
    if (words >= 3) c += loadLe32(p + 8);
    if (words >= 2) b += loadLe32(p + 4);
    if (words >= 1) a += loadLe32(p);
    p += 4 * words;
    // The last 0 to 3 bytes are added one each to the low end of a, b and c, on top of any words
    // just added there.
    const int rest = n & 3;
    if (rest >= 3) c += p[2];
    if (rest >= 2) b += p[1];
    if (rest >= 1) a += p[0];
    // Spreads the last words over all bits of c, which the loop has not yet done for them. It also
    // runs for an empty key.
    c ^= b; c -= std::rotl(b, 14);
    a ^= c; a -= std::rotl(c, 11);
    b ^= a; b -= std::rotl(a, 25);
    c ^= b; c -= std::rotl(b, 16);
    a ^= c; a -= std::rotl(c, 4);
    b ^= a; b -= std::rotl(a, 14);
    c ^= b; c -= std::rotl(b, 24);
    return c;
}

// ---------------------------------------------------------------------------
// SHA-256

namespace {

// The standard's round constants, in natural word order. Both SHA-256 paths read this table, the
// hardware one four entries at a time.
constexpr u32 sha256K[64] = {
    0x428A2F98u, 0x71374491u, 0xB5C0FBCFu, 0xE9B5DBA5u, 0x3956C25Bu, 0x59F111F1u, 0x923F82A4u, 0xAB1C5ED5u,
    0xD807AA98u, 0x12835B01u, 0x243185BEu, 0x550C7DC3u, 0x72BE5D74u, 0x80DEB1FEu, 0x9BDC06A7u, 0xC19BF174u,
    0xE49B69C1u, 0xEFBE4786u, 0x0FC19DC6u, 0x240CA1CCu, 0x2DE92C6Fu, 0x4A7484AAu, 0x5CB0A9DCu, 0x76F988DAu,
    0x983E5152u, 0xA831C66Du, 0xB00327C8u, 0xBF597FC7u, 0xC6E00BF3u, 0xD5A79147u, 0x06CA6351u, 0x14292967u,
    0x27B70A85u, 0x2E1B2138u, 0x4D2C6DFCu, 0x53380D13u, 0x650A7354u, 0x766A0ABBu, 0x81C2C92Eu, 0x92722C85u,
    0xA2BFE8A1u, 0xA81A664Bu, 0xC24B8B70u, 0xC76C51A3u, 0xD192E819u, 0xD6990624u, 0xF40E3585u, 0x106AA070u,
    0x19A4C116u, 0x1E376C08u, 0x2748774Cu, 0x34B0BCB5u, 0x391C0CB3u, 0x4ED8AA4Au, 0x5B9CCA4Fu, 0x682E6FF3u,
    0x748F82EEu, 0x78A5636Fu, 0x84C87814u, 0x8CC70208u, 0x90BEFFFAu, 0xA4506CEBu, 0xBEF9A3F7u, 0xC67178F2u,
};

// Portable compression of consecutive 64-byte blocks into state. Padding and length are the
// business of Sha256::getValue.
void sha256Blocks(u32 state[8], const u8* p, int blocks)
{
    while (blocks-- > 0) {
        u32 w[64];
        for (int i = 0; i < 16; ++i) w[i] = loadBe32(p + 4 * i);
        // Stretches the 16 message words to 64, each from four earlier ones, so every round gets a
        // word of its own.
        for (int i = 16; i < 64; ++i) {
            const u32 s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const u32 s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        u32 a = state[0], b = state[1], c = state[2], d = state[3];
        u32 e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const u32 s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
            const u32 ch = (e & f) ^ (~e & g);
            const u32 t1 = h + s1 + ch + sha256K[i] + w[i];
            const u32 s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
            const u32 maj = (a & b) ^ (a & c) ^ (b & c);
            const u32 t2 = s0 + maj;
            // The eight variables move down one place per round; only e and a take new values. The
            // assignments run from h backwards so that no value is overwritten before it is
            // copied.
            h = g; g = f; f = e; e = d + t1;
            d = c; c = b; b = a; a = t1 + t2;
        }
        // Adding the block's starting state makes the result depend on it in a way the rounds
        // alone, which can be run backwards, would not.
        state[0] += a; state[1] += b; state[2] += c; state[3] += d;
        state[4] += e; state[5] += f; state[6] += g; state[7] += h;
        p += 64;
    }
}

#if QE_CHECKSUM_X86

// The SHA extensions: two rounds per instruction on the state split into
// (A, B, E, F) and (C, D, G, H).
__attribute__((target("sha,sse4.1,ssse3"))) void sha256BlocksSha(u32 state[8], const u8* p, int blocks)
{
    // Reverses the bytes inside each 32-bit word, the vector form of loadBe32.
    const __m128i byteSwap = _mm_set_epi64x(0x0C0D0E0F08090A0Bll, 0x0405060700010203ll);
    // These four steps regroup the state from its stored order a to h into the two halves the
    // instructions want. It stays that way across blocks and is put back after the loop.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i s1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);
    s1 = _mm_blend_epi16(s1, tmp, 0xF0);

    while (blocks-- > 0) {
        const __m128i save0 = s0;
        const __m128i save1 = s1;
        __m128i m[4];
        // Each turn does four rounds, so sixteen turns make the 64. m is a ring of the last four
        // word groups: i & 3 is the oldest, about to be replaced, and (i + 3) & 3 the newest.
        for (int i = 0; i < 16; ++i) {
            __m128i w;
            if (i < 4) {
                w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), byteSwap);
            } else {
                w = _mm_sha256msg1_epu32(m[i & 3], m[(i + 1) & 3]);
                // Shifting across two neighbouring groups by one word picks the words seven places
                // back, the w[i - 7] term of the portable path.
                w = _mm_add_epi32(w, _mm_alignr_epi8(m[(i + 3) & 3], m[(i + 2) & 3], 4));
                w = _mm_sha256msg2_epu32(w, m[(i + 3) & 3]);
            }
            m[i & 3] = w;
            __m128i k = _mm_add_epi32(w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sha256K + 4 * i)));
            // The instruction reads its two round inputs from the low half of k, so the shuffle
            // brings the upper pair down for the second call. The halves swap roles at each call
            // and are back in place after two.
            s1 = _mm_sha256rnds2_epu32(s1, s0, k);
            k = _mm_shuffle_epi32(k, 0x0E);
            s0 = _mm_sha256rnds2_epu32(s0, s1, k);
        }
        s0 = _mm_add_epi32(s0, save0);
        s1 = _mm_add_epi32(s1, save1);
        p += 64;
    }

    // Reverses the regrouping, so the stored state has the same layout whichever path ran.
    tmp = _mm_shuffle_epi32(s0, 0x1B);
    s1 = _mm_shuffle_epi32(s1, 0xB1);
    s0 = _mm_blend_epi16(tmp, s1, 0xF0);
    s1 = _mm_alignr_epi8(s1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), s0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), s1);
}

#endif

// The choice is made at each call. A hash may change paths midway because both keep the same state
// between calls.
void sha256Run(u32 state[8], const u8* p, int blocks)
{
#if QE_CHECKSUM_X86
    if (cpu().sha) {
        sha256BlocksSha(state, p, blocks);
        return;
    }
#endif
    sha256Blocks(state, p, blocks);
}

} // namespace

// Fills a started block first, hashes whole blocks straight from the input, then keeps the rest.
// With 10 bytes held and 150 added, 54 complete the first block, 64 are hashed in place and 32 are
// kept. Between calls m_blockCount is 0 to 63.
void Sha256::add(void const* data, int n)
{
    if (n <= 0) return;
    const u8* p = static_cast<const u8*>(data);
    // Counted before n is reduced below; getValue writes this total into the padding.
    m_bitCount += static_cast<u64>(n) * 8;
    if (m_blockCount > 0) {
        const int take = n < 64 - m_blockCount ? n : 64 - m_blockCount;
        std::memcpy(m_block + m_blockCount, p, static_cast<size_t>(take));
        m_blockCount += take;
        p += take;
        n -= take;
        // Still not full, so all the input has been stored.
        if (m_blockCount < 64) return;
        sha256Run(m_state, m_block, 1);
        m_blockCount = 0;
    }
    if (n >= 64) {
        sha256Run(m_state, p, n / 64);
        p += n & ~63;
        n &= 63;
    }
    if (n > 0) {
        // No bytes are held at this point, so the remainder starts at the front of the block.
        std::memcpy(m_block, p, static_cast<size_t>(n));
        m_blockCount = n;
    }
}

// Pads and finishes on copies of the state and the held bytes, so it can be called repeatedly and
// add can go on afterwards.
void Sha256::getValue(u32 out[8]) const
{
    u32 state[8];
    std::memcpy(state, m_state, sizeof(state));
    u8 tail[128] = {};
    std::memcpy(tail, m_block, static_cast<size_t>(m_blockCount));
    tail[m_blockCount] = 0x80;
    // The marker takes one byte and the length eight. 55 held bytes make exactly 64; 56 would
    // leave too little room, so a second block carries the length.
    const int blocks = m_blockCount < 56 ? 1 : 2;
    // The length in bits, highest byte first, fills the last eight bytes of the final block; the
    // zeroed buffer supplies the padding between.
    for (int i = 0; i < 8; ++i) tail[blocks * 64 - 1 - i] = static_cast<u8>(m_bitCount >> (8 * i));
    sha256Run(state, tail, blocks);
    std::memcpy(out, state, sizeof(state));
}

// The digest in its usual byte order, highest byte of each word first, whatever the machine's own
// order.
void Sha256::getBytes(u8 out[32]) const
{
    u32 words[8];
    getValue(words);
    for (int i = 0; i < 8; ++i) storeBe32(out + 4 * i, words[i]);
}

// ---------------------------------------------------------------------------
// AES-128

// Declared in the header; constant here so the round tables below are
// built from them at compile time.
constexpr u8 forwardSBoxTable[256] = {
    0x63, 0x7C, 0x77, 0x7B, 0xF2, 0x6B, 0x6F, 0xC5, 0x30, 0x01, 0x67, 0x2B, 0xFE, 0xD7, 0xAB, 0x76,
    0xCA, 0x82, 0xC9, 0x7D, 0xFA, 0x59, 0x47, 0xF0, 0xAD, 0xD4, 0xA2, 0xAF, 0x9C, 0xA4, 0x72, 0xC0,
    0xB7, 0xFD, 0x93, 0x26, 0x36, 0x3F, 0xF7, 0xCC, 0x34, 0xA5, 0xE5, 0xF1, 0x71, 0xD8, 0x31, 0x15,
    0x04, 0xC7, 0x23, 0xC3, 0x18, 0x96, 0x05, 0x9A, 0x07, 0x12, 0x80, 0xE2, 0xEB, 0x27, 0xB2, 0x75,
    0x09, 0x83, 0x2C, 0x1A, 0x1B, 0x6E, 0x5A, 0xA0, 0x52, 0x3B, 0xD6, 0xB3, 0x29, 0xE3, 0x2F, 0x84,
    0x53, 0xD1, 0x00, 0xED, 0x20, 0xFC, 0xB1, 0x5B, 0x6A, 0xCB, 0xBE, 0x39, 0x4A, 0x4C, 0x58, 0xCF,
    0xD0, 0xEF, 0xAA, 0xFB, 0x43, 0x4D, 0x33, 0x85, 0x45, 0xF9, 0x02, 0x7F, 0x50, 0x3C, 0x9F, 0xA8,
    0x51, 0xA3, 0x40, 0x8F, 0x92, 0x9D, 0x38, 0xF5, 0xBC, 0xB6, 0xDA, 0x21, 0x10, 0xFF, 0xF3, 0xD2,
    0xCD, 0x0C, 0x13, 0xEC, 0x5F, 0x97, 0x44, 0x17, 0xC4, 0xA7, 0x7E, 0x3D, 0x64, 0x5D, 0x19, 0x73,
    0x60, 0x81, 0x4F, 0xDC, 0x22, 0x2A, 0x90, 0x88, 0x46, 0xEE, 0xB8, 0x14, 0xDE, 0x5E, 0x0B, 0xDB,
    0xE0, 0x32, 0x3A, 0x0A, 0x49, 0x06, 0x24, 0x5C, 0xC2, 0xD3, 0xAC, 0x62, 0x91, 0x95, 0xE4, 0x79,
    0xE7, 0xC8, 0x37, 0x6D, 0x8D, 0xD5, 0x4E, 0xA9, 0x6C, 0x56, 0xF4, 0xEA, 0x65, 0x7A, 0xAE, 0x08,
    0xBA, 0x78, 0x25, 0x2E, 0x1C, 0xA6, 0xB4, 0xC6, 0xE8, 0xDD, 0x74, 0x1F, 0x4B, 0xBD, 0x8B, 0x8A,
    0x70, 0x3E, 0xB5, 0x66, 0x48, 0x03, 0xF6, 0x0E, 0x61, 0x35, 0x57, 0xB9, 0x86, 0xC1, 0x1D, 0x9E,
    0xE1, 0xF8, 0x98, 0x11, 0x69, 0xD9, 0x8E, 0x94, 0x9B, 0x1E, 0x87, 0xE9, 0xCE, 0x55, 0x28, 0xDF,
    0x8C, 0xA1, 0x89, 0x0D, 0xBF, 0xE6, 0x42, 0x68, 0x41, 0x99, 0x2D, 0x0F, 0xB0, 0x54, 0xBB, 0x16,
};
// Undoes forwardSBoxTable: that one maps 0x00 to 0x63, and entry 0x63 here is 0x00. The two must
// stay exact inverses, or decryption and its key schedule break.
constexpr u8 backwardSBoxTable[256] = {
    0x52, 0x09, 0x6A, 0xD5, 0x30, 0x36, 0xA5, 0x38, 0xBF, 0x40, 0xA3, 0x9E, 0x81, 0xF3, 0xD7, 0xFB,
    0x7C, 0xE3, 0x39, 0x82, 0x9B, 0x2F, 0xFF, 0x87, 0x34, 0x8E, 0x43, 0x44, 0xC4, 0xDE, 0xE9, 0xCB,
    0x54, 0x7B, 0x94, 0x32, 0xA6, 0xC2, 0x23, 0x3D, 0xEE, 0x4C, 0x95, 0x0B, 0x42, 0xFA, 0xC3, 0x4E,
    0x08, 0x2E, 0xA1, 0x66, 0x28, 0xD9, 0x24, 0xB2, 0x76, 0x5B, 0xA2, 0x49, 0x6D, 0x8B, 0xD1, 0x25,
    0x72, 0xF8, 0xF6, 0x64, 0x86, 0x68, 0x98, 0x16, 0xD4, 0xA4, 0x5C, 0xCC, 0x5D, 0x65, 0xB6, 0x92,
    0x6C, 0x70, 0x48, 0x50, 0xFD, 0xED, 0xB9, 0xDA, 0x5E, 0x15, 0x46, 0x57, 0xA7, 0x8D, 0x9D, 0x84,
    0x90, 0xD8, 0xAB, 0x00, 0x8C, 0xBC, 0xD3, 0x0A, 0xF7, 0xE4, 0x58, 0x05, 0xB8, 0xB3, 0x45, 0x06,
    0xD0, 0x2C, 0x1E, 0x8F, 0xCA, 0x3F, 0x0F, 0x02, 0xC1, 0xAF, 0xBD, 0x03, 0x01, 0x13, 0x8A, 0x6B,
    0x3A, 0x91, 0x11, 0x41, 0x4F, 0x67, 0xDC, 0xEA, 0x97, 0xF2, 0xCF, 0xCE, 0xF0, 0xB4, 0xE6, 0x73,
    0x96, 0xAC, 0x74, 0x22, 0xE7, 0xAD, 0x35, 0x85, 0xE2, 0xF9, 0x37, 0xE8, 0x1C, 0x75, 0xDF, 0x6E,
    0x47, 0xF1, 0x1A, 0x71, 0x1D, 0x29, 0xC5, 0x89, 0x6F, 0xB7, 0x62, 0x0E, 0xAA, 0x18, 0xBE, 0x1B,
    0xFC, 0x56, 0x3E, 0x4B, 0xC6, 0xD2, 0x79, 0x20, 0x9A, 0xDB, 0xC0, 0xFE, 0x78, 0xCD, 0x5A, 0xF4,
    0x1F, 0xDD, 0xA8, 0x33, 0x88, 0x07, 0xC7, 0x31, 0xB1, 0x12, 0x10, 0x59, 0x27, 0x80, 0xEC, 0x5F,
    0x60, 0x51, 0x7F, 0xA9, 0x19, 0xB5, 0x4A, 0x0D, 0x2D, 0xE5, 0x7A, 0x9F, 0x93, 0xC9, 0x9C, 0xEF,
    0xA0, 0xE0, 0x3B, 0x4D, 0xAE, 0x2A, 0xF5, 0xB0, 0xC8, 0xEB, 0xBB, 0x3C, 0x83, 0x53, 0x99, 0x61,
    0x17, 0x2B, 0x04, 0x7E, 0xBA, 0x77, 0xD6, 0x26, 0xE1, 0x69, 0x14, 0x63, 0x55, 0x21, 0x0C, 0x7D,
};

namespace {

// Doubles a value in AES's field of 256 elements. If a bit falls out at the top, 0x1B folds it
// back in: 0x80 becomes 0x1B, while 0x57 is simply 0xAE.
constexpr u8 xtime(u8 a)
{
    return static_cast<u8>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
}

// Multiplies in the same field by doubling and adding, with XOR as the addition. For b = 3 the
// result is a XOR xtime(a).
constexpr u8 gmul(u8 a, u8 b)
{
    u8 r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return r;
}

// Round tables: one column of SubBytes + MixColumns (encryption) or
// InvSubBytes + InvMixColumns (decryption) per byte value; the other three
// columns are rotations of it. Columns are big-endian words.
struct AesTables {
    u32 te[256];
    u32 td[256];
};

constexpr AesTables makeAesTables()
{
    AesTables t{};
    for (int i = 0; i < 256; ++i) {
        const u8 s = forwardSBoxTable[i];
        // The column's factors are 2, 1, 1 and 3 from the top byte down. For i = 0, s is 0x63, its
        // double 0xC6 and its triple 0xA5, so the entry is 0xC66363A5.
        t.te[i] = (u32(gmul(s, 2)) << 24) | (u32(s) << 16) | (u32(s) << 8) | u32(gmul(s, 3));
        const u8 is = backwardSBoxTable[i];
        // The inverse factors 14, 9, 13 and 11, applied after the inverse substitution.
        t.td[i] = (u32(gmul(is, 14)) << 24) | (u32(gmul(is, 9)) << 16) | (u32(gmul(is, 13)) << 8) | u32(gmul(is, 11));
    }
    return t;
}

alignas(64) constexpr AesTables aesTables = makeAesTables();

// x must already be cut to 0 to 255, since the index is not checked. The digit names the byte's
// row in its column: the rotation moves the stored column down that many places.
inline u32 te0(u32 x) { return aesTables.te[x]; }
inline u32 te1(u32 x) { return std::rotr(aesTables.te[x], 8); }
inline u32 te2(u32 x) { return std::rotr(aesTables.te[x], 16); }
inline u32 te3(u32 x) { return std::rotr(aesTables.te[x], 24); }
inline u32 td0(u32 x) { return aesTables.td[x]; }
inline u32 td1(u32 x) { return std::rotr(aesTables.td[x], 8); }
inline u32 td2(u32 x) { return std::rotr(aesTables.td[x], 16); }
inline u32 td3(u32 x) { return std::rotr(aesTables.td[x], 24); }

// Encrypts 16 bytes in place with the 176 bytes from aes128CalculateCryptKey. Each of the nine
// middle rounds is four table lookups and a key word per column.
void encryptBlock(u8* block, const u8* roundKeys)
{
    u32 s0 = loadBe32(block) ^ loadBe32(roundKeys);
    u32 s1 = loadBe32(block + 4) ^ loadBe32(roundKeys + 4);
    u32 s2 = loadBe32(block + 8) ^ loadBe32(roundKeys + 8);
    u32 s3 = loadBe32(block + 12) ^ loadBe32(roundKeys + 12);
    for (int round = 1; round < 10; ++round) {
        const u8* rk = roundKeys + 16 * round;
        // Taking the bytes from s0, s1, s2 and s3 in turn performs ShiftRows. All four results
        // wait in temporaries because each of them needs the old values of every column.
        const u32 t0 = te0(s0 >> 24) ^ te1((s1 >> 16) & 0xFF) ^ te2((s2 >> 8) & 0xFF) ^ te3(s3 & 0xFF) ^ loadBe32(rk);
        const u32 t1 = te0(s1 >> 24) ^ te1((s2 >> 16) & 0xFF) ^ te2((s3 >> 8) & 0xFF) ^ te3(s0 & 0xFF) ^ loadBe32(rk + 4);
        const u32 t2 = te0(s2 >> 24) ^ te1((s3 >> 16) & 0xFF) ^ te2((s0 >> 8) & 0xFF) ^ te3(s1 & 0xFF) ^ loadBe32(rk + 8);
        const u32 t3 = te0(s3 >> 24) ^ te1((s0 >> 16) & 0xFF) ^ te2((s1 >> 8) & 0xFF) ^ te3(s2 & 0xFF) ^ loadBe32(rk + 12);
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    const u8* rk = roundKeys + 160;
    const u8* S = forwardSBoxTable;
    // The last round mixes no columns, so it uses the plain S-box instead of the round tables.
    auto last = [S](u32 a, u32 b, u32 c, u32 d) {
        return (u32(S[a >> 24]) << 24) | (u32(S[(b >> 16) & 0xFF]) << 16) | (u32(S[(c >> 8) & 0xFF]) << 8) | u32(S[d & 0xFF]);
    };
    storeBe32(block, last(s0, s1, s2, s3) ^ loadBe32(rk));
    storeBe32(block + 4, last(s1, s2, s3, s0) ^ loadBe32(rk + 4));
    storeBe32(block + 8, last(s2, s3, s0, s1) ^ loadBe32(rk + 8));
    storeBe32(block + 12, last(s3, s0, s1, s2) ^ loadBe32(rk + 12));
}

// The same structure as encryptBlock, but the schedule must come from aes128CalculateDecryptKey,
// whose keys are already reversed and transformed.
void decryptBlock(u8* block, const u8* roundKeys)
{
    u32 s0 = loadBe32(block) ^ loadBe32(roundKeys);
    u32 s1 = loadBe32(block + 4) ^ loadBe32(roundKeys + 4);
    u32 s2 = loadBe32(block + 8) ^ loadBe32(roundKeys + 8);
    u32 s3 = loadBe32(block + 12) ^ loadBe32(roundKeys + 12);
    for (int round = 1; round < 10; ++round) {
        const u8* rk = roundKeys + 16 * round;
        // Rows shift the other way here, so the columns are picked in the order s0, s3, s2, s1.
        const u32 t0 = td0(s0 >> 24) ^ td1((s3 >> 16) & 0xFF) ^ td2((s2 >> 8) & 0xFF) ^ td3(s1 & 0xFF) ^ loadBe32(rk);
        const u32 t1 = td0(s1 >> 24) ^ td1((s0 >> 16) & 0xFF) ^ td2((s3 >> 8) & 0xFF) ^ td3(s2 & 0xFF) ^ loadBe32(rk + 4);
        const u32 t2 = td0(s2 >> 24) ^ td1((s1 >> 16) & 0xFF) ^ td2((s0 >> 8) & 0xFF) ^ td3(s3 & 0xFF) ^ loadBe32(rk + 8);
        const u32 t3 = td0(s3 >> 24) ^ td1((s2 >> 16) & 0xFF) ^ td2((s1 >> 8) & 0xFF) ^ td3(s0 & 0xFF) ^ loadBe32(rk + 12);
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    const u8* rk = roundKeys + 160;
    const u8* S = backwardSBoxTable;
    auto last = [S](u32 a, u32 b, u32 c, u32 d) {
        return (u32(S[a >> 24]) << 24) | (u32(S[(b >> 16) & 0xFF]) << 16) | (u32(S[(c >> 8) & 0xFF]) << 8) | u32(S[d & 0xFF]);
    };
    storeBe32(block, last(s0, s3, s2, s1) ^ loadBe32(rk));
    storeBe32(block + 4, last(s1, s0, s3, s2) ^ loadBe32(rk + 4));
    storeBe32(block + 8, last(s2, s1, s0, s3) ^ loadBe32(rk + 8));
    storeBe32(block + 12, last(s3, s2, s1, s0) ^ loadBe32(rk + 12));
}

#if QE_CHECKSUM_X86

// AES instructions on the same schedules: the decryption schedule already is
// the equivalent inverse cipher's, which is what the instructions expect.
__attribute__((target("aes,sse4.1"))) void cbcEncryptNi(u8* p, int blocks, const u8* roundKeys)
{
    __m128i k[11];
    for (int i = 0; i < 11; ++i) k[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys + 16 * i));
    // The chain starts at zero, as it does in the portable path and in decryption; all of them
    // must agree.
    __m128i chain = _mm_setzero_si128();
    // Each block needs the finished ciphertext of the one before, so encryption cannot run several
    // at once.
    for (; blocks > 0; --blocks, p += 16) {
        __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), chain);
        b = _mm_xor_si128(b, k[0]);
        for (int r = 1; r < 10; ++r) b = _mm_aesenc_si128(b, k[r]);
        chain = _mm_aesenclast_si128(b, k[10]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), chain);
    }
}

__attribute__((target("aes,sse4.1"))) void cbcDecryptNi(u8* p, int blocks, const u8* roundKeys)
{
    __m128i k[11];
    for (int i = 0; i < 11; ++i) k[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys + 16 * i));
    __m128i previous = _mm_setzero_si128();
    // Decryption does not chain through the cipher, so four blocks run at once.
    for (; blocks >= 4; blocks -= 4, p += 64) {
        // The ciphertext is kept in c because the store below overwrites it in place, and each
        // next block still needs it.
        __m128i c[4], b[4];
        for (int j = 0; j < 4; ++j) {
            c[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
            b[j] = _mm_xor_si128(c[j], k[0]);
        }
        // Taking one round across all four blocks lets the processor overlap the instructions, as
        // no block waits for another.
        for (int r = 1; r < 10; ++r)
            for (int j = 0; j < 4; ++j) b[j] = _mm_aesdec_si128(b[j], k[r]);
        for (int j = 0; j < 4; ++j) {
            b[j] = _mm_xor_si128(_mm_aesdeclast_si128(b[j], k[10]), j == 0 ? previous : c[j - 1]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * j), b[j]);
        }
        // Links this group to the next one, or to the single blocks below.
        previous = c[3];
    }
    // The remaining 0 to 3 blocks: seven blocks are one group of four and three single ones.
    for (; blocks > 0; --blocks, p += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i b = _mm_xor_si128(c, k[0]);
        for (int r = 1; r < 10; ++r) b = _mm_aesdec_si128(b, k[r]);
        b = _mm_xor_si128(_mm_aesdeclast_si128(b, k[10]), previous);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b);
        previous = c;
    }
}

#endif

} // namespace

// Expands a 16-byte key into 44 words, the eleven round keys, so roundKeys must hold 176 bytes.
// Words are handled as bytes, which keeps the schedule independent of byte order.
void aes128CalculateCryptKey(unsigned char const* key, unsigned char* roundKeys)
{
    std::memcpy(roundKeys, key, 16);
    u8 rcon = 1;
    for (int i = 4; i < 44; ++i) {
        u8 t[4];
        std::memcpy(t, roundKeys + 4 * (i - 1), 4);
        // The first word of each round key is rotated by one byte, substituted and marked with the
        // round constant; the other three just chain on.
        if (i % 4 == 0) {
            // Saved because t[0] is overwritten before its old value is needed for t[3].
            const u8 first = t[0];
            t[0] = static_cast<u8>(forwardSBoxTable[t[1]] ^ rcon);
            t[1] = forwardSBoxTable[t[2]];
            t[2] = forwardSBoxTable[t[3]];
            t[3] = forwardSBoxTable[first];
            // Doubling in the field yields the ten constants: after 0x80 comes 0x1B, then 0x36.
            rcon = xtime(rcon);
        }
        for (int k = 0; k < 4; ++k) roundKeys[4 * i + k] = static_cast<u8>(roundKeys[4 * (i - 4) + k] ^ t[k]);
    }
}

void aes128CalculateDecryptKey(unsigned char const* key, unsigned char* roundKeys)
{
    // The equivalent inverse cipher: round keys in reverse order, the inner
    // ones passed through InvMixColumns so that decryption runs on tables too.
    u8 forward[176];
    // The encryption schedule is made first; roundKeys, also 176 bytes, is then filled from it
    // back to front.
    aes128CalculateCryptKey(key, forward);
    for (int round = 0; round <= 10; ++round) {
        const u8* src = forward + 16 * (10 - round);
        u8* dst = roundKeys + 16 * round;
        for (int col = 0; col < 4; ++col) {
            const u8* c = src + 4 * col;
            u32 w = loadBe32(c);
            // The first and last keys are applied outside the column mixing, so they are copied
            // unchanged.
            if (round != 0 && round != 10) {
                // The td tables begin with the inverse S-box. Passing each byte through the
                // forward S-box first cancels that, and InvMixColumns alone remains.
                w = td0(forwardSBoxTable[c[0]]) ^ td1(forwardSBoxTable[c[1]]) ^ td2(forwardSBoxTable[c[2]])
                  ^ td3(forwardSBoxTable[c[3]]);
            }
            storeBe32(dst + 4 * col, w);
        }
    }
}

// Single blocks use the tables whatever the hardware switch says; only the CBC functions have an
// instruction path.
void aes128CryptWithCryptKey(unsigned char* block, unsigned char const* roundKeys)
{
    encryptBlock(block, roundKeys);
}

void aes128DecryptWithDecryptKey(unsigned char* block, unsigned char const* roundKeys)
{
    decryptBlock(block, roundKeys);
}

// Encrypts in place, whole blocks only: for n = 40 the first 32 bytes change and the last 8 stay
// as they were. A length below 16, or a negative one, changes nothing.
void aes128CbcCrypt(void* data, int n, unsigned char const* key)
{
    u8 roundKeys[176];
    aes128CalculateCryptKey(key, roundKeys);
    u8* p = static_cast<u8*>(data);
#if QE_CHECKSUM_X86
    if (cpu().aes) {
        cbcEncryptNi(p, n > 0 ? n / 16 : 0, roundKeys);
        return;
    }
#endif
    u8 chain[16] = {};
    for (int blocks = n > 0 ? n / 16 : 0; blocks > 0; --blocks, p += 16) {
        // Mixing in the previous ciphertext makes equal blocks of input come out different.
        for (int i = 0; i < 16; ++i) p[i] ^= chain[i];
        encryptBlock(p, roundKeys);
        std::memcpy(chain, p, 16);
    }
}

// Undoes aes128CbcCrypt for the same key and length, including the trailing bytes that it leaves
// alone.
void aes128CbcDecrypt(void* data, int n, unsigned char const* key)
{
    u8 roundKeys[176];
    aes128CalculateDecryptKey(key, roundKeys);
    u8* p = static_cast<u8*>(data);
#if QE_CHECKSUM_X86
    if (cpu().aes) {
        cbcDecryptNi(p, n > 0 ? n / 16 : 0, roundKeys);
        return;
    }
#endif
    u8 chain[16] = {};
    for (int blocks = n > 0 ? n / 16 : 0; blocks > 0; --blocks, p += 16) {
        // decryptBlock overwrites the ciphertext, which is still needed to unchain the next block,
        // so it is copied first.
        u8 cipher[16];
        std::memcpy(cipher, p, 16);
        decryptBlock(p, roundKeys);
        for (int i = 0; i < 16; ++i) p[i] ^= chain[i];
        std::memcpy(chain, cipher, 16);
    }
}

namespace ChecksumDetail {

// Takes effect from the next call that asks cpu(). Without the x86 paths it does nothing.
void setHardwareAcceleration(bool enabled)
{
#if QE_CHECKSUM_X86
    hardwareAllowed.store(enabled, std::memory_order_relaxed);
#else
    (void)enabled;
#endif
}

// Tells whether the hardware paths are allowed, not whether this processor has the instructions.
bool hardwareAcceleration()
{
#if QE_CHECKSUM_X86
    return hardwareAllowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

} // namespace ChecksumDetail

} // namespace Qe
