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

} // namespace QeFuzz

namespace QeFuzz {
// A fixture file under data/ (empty when missing).
std::string dataFile(const char* relativePath);

// The packages the content tool builds from data/ (file name and bytes),
// and their members whose names end in `suffix` (".cfg", ".lst", ".qet"):
// what the game really reads, as seeds.
std::vector<std::pair<std::string, Bytes>> contentPackages();
std::vector<std::pair<std::string, Bytes>> contentMembers(const std::string& suffix);
} // namespace QeFuzz
