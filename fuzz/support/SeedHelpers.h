#pragma once
// Small makers shared by the targets' seed functions.
#include "FuzzTarget.h"

#include <string>
#include <utility>
#include <vector>

namespace QeFuzz {

// Text-like bytes with repeats at many distances, so every compressed mode
// has matches to find.
Bytes sampleBytes(int n, unsigned seed);

struct Member {
    std::string name;
    Bytes data;
    int mode = 0;          // 0 stored, 1-4 compressed
    bool checked = false;  // block checks
};

// A package made by the package writer (variant 1 or 2).
Bytes package(const std::vector<Member>& members, int variant = 1);

// A package whose one stored member "a.cfg" claims `claimedSize` bytes but
// holds only `stored`: a table written by a hostile tool.
Bytes packageClaiming(uint32_t claimedSize, const Bytes& stored);

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Reads a target's input front to back; past its end every number is 0 and
// every run of bytes is cut.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool has(size_t n) const { return size - at >= n; }
    unsigned u8() { return has(1) ? data[at++] : 0; }
    unsigned u16() { return u8() | u8() << 8; }
    std::string bytes(size_t n)
    {
        n = has(n) ? n : size - at;
        std::string out(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return out;
    }
};

} // namespace QeFuzz

namespace QeFuzz {
// A fixture file under data/ (empty when missing).
std::string dataFile(const char* relativePath);

// The packages the content tool builds from data/ (file name and bytes),
// and their members whose names end in `suffix` (".cfg", ".lst", ".qet"):
// what the game really reads, as seeds. The packages are built at the
// first call and kept for the process.
const std::vector<std::pair<std::string, Bytes>>& contentPackages();
std::vector<std::pair<std::string, Bytes>> contentMembers(const std::string& suffix);
} // namespace QeFuzz
