#pragma once
// Writer of .qep packages (variants 1 and 2) whose members are stored or
// compressed in any mode the engine reads.
#include "qepack/QezEncoder.h"

#include <string>
#include <vector>

namespace QePack {

struct MemberSpec {
    std::string name;           // path inside the package, "/" between folders
    Bytes data;                 // unpacked bytes
    int mode = 0;               // 0 stored, 1-4 compressed
    EncodeOptions options;      // mode and checked are taken from here when mode > 0
    // Replaces a base file: runs equal to it become base-copy blocks.
    bool baseFile = false;
    Bytes base;
    // When set, written as the member's stored bytes as they are (flags and
    // sizes from the fields below): for hand-made and damaged fixtures.
    bool raw = false;
    Bytes rawStored;
    u8 rawFlags = 0;
    u32 rawSize = 0;
};

struct PackageOptions {
    int variant = 1;            // 1 or 2
    u32 reserved = 0;
};

// False (and a message) for a name that could leave the package: empty,
// absolute, with a ".." part or a backslash, or longer than 255 bytes.
bool isValidMemberName(std::string const& name, std::string* why = nullptr);

// The whole package; false when a member cannot be written.
bool writePackage(std::vector<MemberSpec> const& members, PackageOptions const& options, Bytes& out,
                  std::string* error = nullptr);

// Where writePackage put each member (for tests).
struct MemberLayout {
    u32 tableEntryOffset;       // from the start of the table
    u32 tableEntrySize;
    u32 dataOffset;             // from the start of the package
    u32 storedSize;
};
bool writePackage(std::vector<MemberSpec> const& members, PackageOptions const& options, Bytes& out,
                  std::vector<MemberLayout>& layout, std::string* error = nullptr);

bool readFile(std::string const& path, Bytes& out);
bool writeFile(std::string const& path, Bytes const& data);

} // namespace QePack
