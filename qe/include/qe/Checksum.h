#pragma once
// The engine's integrity and hashing toolbox: CRC-32 (package tables,
// compressed blocks, profiles, downloads, shader sources), the incremental
// Jenkins hash (material and shader keys), a one-shot hash on the mixing of
// Jenkins' later hash (in-memory deduplication), SHA-256 (sealed blocks and
// state hashes) and AES-128 in CBC mode (sealed blocks).
//
// Keys and data always come from the callers; nothing here stores a key.
// Every function is reentrant and the tables are constant.
#include "qe/Types.h"

namespace Qe {

class InputStream;

// ---- CRC-32 (reflected, polynomial 0xEDB88320: the CRC of zlib and PNG) ------

extern const u32 crc32Table[256];

// The state after folding n bytes in; no inversion before or after.
u32 crc32Kernel(void const* p, int n, u32 state);
// The standard CRC-32 of the bytes (0 for none).
inline u32 crc32(void const* p, int n) { return ~crc32Kernel(p, n, 0xFFFFFFFFu); }
// The CRC-32 of the stream's next n bytes into `out`; false (out untouched)
// when the stream ends early. n <= 0 stores 0.
bool crc32(InputStream& s, int n, u32& out);

class Crc32 {
public:
    void add(void const* p, int n) { m_state = crc32Kernel(p, n, m_state); }
    u32 value() const { return ~m_state; }
    void reset() { m_state = 0xFFFFFFFFu; }

    u32 m_state = 0xFFFFFFFFu;
};

// ---- Jenkins' 1996 hash, incremental ----------------------------------------

class JenkinsHasher {
public:
    void add(void const* p, int n);
    void add_u8(u8 v) { add(&v, 1); }
    void add_u32(u32 v);        // least significant byte first
    void add_u64(u64 v);        // least significant byte first
    static void mix(u32& a, u32& b, u32& c);
    // The finished hash, computed on a copy; the hasher stays open.
    u32 getValue() const;
    // The finished words, for users that need a key wider than 32 bits.
    void getValue(u32& a, u32& b, u32& c) const;

    u32 m_a = 0x9E3779B9u;      // the golden ratio
    u32 m_b = 0x9E3779B9u;
    u32 m_c = 0;
    s32 m_pending = 0;          // bytes in the current 12-byte group
    s32 m_total = 0;            // bytes added in all
};

// A one-shot 32-bit hash of a block on the mixing of Jenkins' 2006 hash.
// Only for in-memory keys: its starting values are the engine's own.
u32 fastJenkinsHash(void const* p, int n);

// ---- SHA-256 ----------------------------------------------------------------

class Sha256 {
public:
    void add(void const* p, int n);
    void add_u8(u8 v) { add(&v, 1); }
    // The eight digest words H0..H7 (as integers) of the bytes added so far,
    // finished on a copy: more bytes may be added afterwards.
    void getValue(u32 out[8]) const;
    // The same as the 32 digest bytes, most significant byte of H0 first.
    void getBytes(u8 out[32]) const;

    u32 m_state[8] = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
                      0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u};
    u8 m_block[64] = {};
    s32 m_blockCount = 0;       // bytes waiting in m_block
    u64 m_bitCount = 0;         // message length in bits
};

// ---- AES-128 ----------------------------------------------------------------

extern const u8 forwardSBoxTable[256];
extern const u8 backwardSBoxTable[256];

// 176-byte schedules (11 round keys) of a 16-byte key.
void aes128CalculateCryptKey(unsigned char const* key, unsigned char* roundKeys);
void aes128CalculateDecryptKey(unsigned char const* key, unsigned char* roundKeys);
// One 16-byte block in place.
void aes128CryptWithCryptKey(unsigned char* block, unsigned char const* roundKeys);
void aes128DecryptWithDecryptKey(unsigned char* block, unsigned char const* roundKeys);
// CBC with a zero initialisation vector, in place. Only whole blocks are
// processed: the last n mod 16 bytes stay as they are.
void aes128CbcCrypt(void* data, int n, unsigned char const* key);
void aes128CbcDecrypt(void* data, int n, unsigned char const* key);

namespace ChecksumDetail {
// CRC-32, SHA-256 and AES-CBC use the processor's instructions for them when
// it has them. Tests and benchmarks switch that off to reach the portable code.
void setHardwareAcceleration(bool enabled);
bool hardwareAcceleration();
} // namespace ChecksumDetail

} // namespace Qe
