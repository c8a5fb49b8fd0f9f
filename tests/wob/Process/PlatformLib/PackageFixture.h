#pragma once
// Packages for the platform library's tests, made by the project's package
// writer, and member contents large enough to cross the unpacker's chunks.
#include "qepack/PackageWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace PlatformTest {

struct PackedMember {
    std::string name;
    std::string data;
    int mode = 0;  // 0 stored, 1-4 compressed
};

inline std::string packageOf(const std::vector<PackedMember>& members) {
    std::vector<QePack::MemberSpec> specs;
    for (const PackedMember& m : members) {
        QePack::MemberSpec spec;
        spec.name = m.name;
        spec.data.assign(m.data.begin(), m.data.end());
        spec.mode = m.mode;
        spec.options.mode = m.mode > 0 ? m.mode : 1;
        specs.push_back(spec);
    }
    QePack::Bytes bytes;
    EXPECT_TRUE(QePack::writePackage(specs, QePack::PackageOptions{}, bytes));
    return std::string(bytes.begin(), bytes.end());
}

// n bytes of configuration text, a = "...", z = "end", never zeros: a
// member read back as zeros or cut short fails to give z.
inline std::string configTextOf(int n) {
    const std::string head = "a = \"";
    const std::string tail = "\"\nz = \"end\"\n";
    std::string text = head;
    for (int i = 0; static_cast<int>(text.size() + tail.size()) < n; ++i)
        text += static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return text + tail;
}

// The sizes around the unpacker's 64 KiB chunk, and a large one.
inline const std::vector<int>& chunkEdgeSizes() {
    static const std::vector<int> sizes = {65535, 65536, 65537, 1 << 20};
    return sizes;
}

// A package whose first member "c.cfg" is configTextOf(size) in `mode`,
// followed by a small stored member. Packing a mebibyte takes a while, so
// each package is made once per program.
inline const std::string& chunkEdgePackage(int size, int mode) {
    static std::map<std::pair<int, int>, std::string> made;
    std::string& package = made[{size, mode}];
    if (package.empty()) package = packageOf({{"c.cfg", configTextOf(size), mode}, {"next.cfg", "tail", 0}});
    return package;
}

} // namespace PlatformTest
