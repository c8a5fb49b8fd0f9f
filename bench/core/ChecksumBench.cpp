// CRC-32, SHA-256 and AES-128-CBC over 1 MiB, each beside the reference
// implementation (zlib, OpenSSL) on the same data in the same run.
#include "qe/Checksum.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Measures checksum and cipher throughput in bytes per second over one shared 1 MiB block. data()
// builds that block on first use, and the hash runs read it directly while the Qe cipher runs work
// on a private copy. The portable variants call the plain Qe benchmark with hardware acceleration
// switched off around it, so both time the same loop. Both OpenSSL cipher directions go through
// opensslCbc, with the same key as the Qe calls.
constexpr int Size = 1 << 20;

const std::vector<unsigned char>& data()
{
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> v(Size);
        u32 x = 0x12345678u;
        for (auto& b : v) {
            // The top byte is taken because the low bits of such a generator repeat quickly:
            // multiplier and increment are both odd, so bit 0 merely flips at each step. The fixed
            // seed gives the same bytes in each run.
            x = x * 1664525u + 1013904223u;
            b = static_cast<unsigned char>(x >> 24);
        }
        return v;
    }();
    return bytes;
}

const unsigned char key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                               0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

void BM_Crc32_Qe(benchmark::State& state)
{
    const auto& d = data();
    for (auto _ : state) benchmark::DoNotOptimize(Qe::crc32(d.data(), Size));
    state.SetBytesProcessed(state.iterations() * Size);
}
BENCHMARK(BM_Crc32_Qe);

// The portable code, for machines without the CRC, SHA and AES instructions.
void BM_Crc32_QePortable(benchmark::State& state)
{
    // The switch must be off before the inner benchmark starts and on again after it, since
    // benchmarks that run later in this process use the same functions.
    Qe::ChecksumDetail::setHardwareAcceleration(false);
    BM_Crc32_Qe(state);
    Qe::ChecksumDetail::setHardwareAcceleration(true);
}
BENCHMARK(BM_Crc32_QePortable);

void BM_Crc32_Zlib(benchmark::State& state)
{
    const auto& d = data();
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, d.data(), Size));
    state.SetBytesProcessed(state.iterations() * Size);
}
BENCHMARK(BM_Crc32_Zlib);

void BM_Sha256_Qe(benchmark::State& state)
{
    const auto& d = data();
    for (auto _ : state) {
        // A new hash object in each iteration puts setup and finishing inside the measured time,
        // as the one-shot SHA256 call does for OpenSSL.
        Qe::Sha256 h;
        h.add(d.data(), Size);
        u32 out[8];
        h.getValue(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * Size);
}
BENCHMARK(BM_Sha256_Qe);

void BM_Sha256_QePortable(benchmark::State& state)
{
    Qe::ChecksumDetail::setHardwareAcceleration(false);
    BM_Sha256_Qe(state);
    Qe::ChecksumDetail::setHardwareAcceleration(true);
}
BENCHMARK(BM_Sha256_QePortable);

void BM_Sha256_OpenSsl(benchmark::State& state)
{
    const auto& d = data();
    for (auto _ : state) {
        unsigned char out[32];
        SHA256(d.data(), Size, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * Size);
}
BENCHMARK(BM_Sha256_OpenSsl);

void BM_Aes128CbcCrypt_Qe(benchmark::State& state)
{
    // A copy, because the cipher overwrites its buffer and data() is shared. Each iteration works
    // on the output of the one before.
    std::vector<unsigned char> buffer = data();
    for (auto _ : state) {
        Qe::aes128CbcCrypt(buffer.data(), Size, key);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Size);
}
BENCHMARK(BM_Aes128CbcCrypt_Qe);

void BM_Aes128CbcDecrypt_Qe(benchmark::State& state)
{
    std::vector<unsigned char> buffer = data();
    for (auto _ : state) {
        Qe::aes128CbcDecrypt(buffer.data(), Size, key);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Size);
}
BENCHMARK(BM_Aes128CbcDecrypt_Qe);

void BM_Aes128CbcCrypt_QePortable(benchmark::State& state)
{
    Qe::ChecksumDetail::setHardwareAcceleration(false);
    BM_Aes128CbcCrypt_Qe(state);
    Qe::ChecksumDetail::setHardwareAcceleration(true);
}
BENCHMARK(BM_Aes128CbcCrypt_QePortable);

void BM_Aes128CbcDecrypt_QePortable(benchmark::State& state)
{
    Qe::ChecksumDetail::setHardwareAcceleration(false);
    BM_Aes128CbcDecrypt_Qe(state);
    Qe::ChecksumDetail::setHardwareAcceleration(true);
}
BENCHMARK(BM_Aes128CbcDecrypt_QePortable);

void opensslCbc(benchmark::State& state, bool encrypt)
{
    const auto& d = data();
    // Size is 65536 whole blocks of 16 bytes, so the output needs Size bytes; the extra 16 leave
    // room for one more block.
    std::vector<unsigned char> out(Size + 16);
    const unsigned char iv[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0;
        // Initialising inside the loop restarts the chain from iv and includes key setup in the
        // time, as the Qe calls take the raw key each time.
        EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
        // With padding on, decryption would hold back the last block until a final call; with it
        // off, the update alone handles all of Size.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_CipherUpdate(ctx, out.data(), &n, d.data(), Size);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(state.iterations() * Size);
}

void BM_Aes128CbcCrypt_OpenSsl(benchmark::State& state) { opensslCbc(state, true); }
BENCHMARK(BM_Aes128CbcCrypt_OpenSsl);

void BM_Aes128CbcDecrypt_OpenSsl(benchmark::State& state) { opensslCbc(state, false); }
BENCHMARK(BM_Aes128CbcDecrypt_OpenSsl);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
