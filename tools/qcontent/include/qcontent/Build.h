#pragma once
// Building packages from the manifest: each member's stage runs on its
// source, each output is read back by the engine's own reader, and the
// package is written with its members in name order and no time stamps, so
// equal sources give byte-identical packages.
#include "qcontent/Diagnostics.h"
#include "qcontent/Lint.h"
#include "qcontent/Manifest.h"

#include <cstdio>
#include <string>
#include <vector>

namespace QContent {

struct BuiltPackage {
    std::string file;
    Bytes bytes;
    // What the package was made from: the manifest, every source, the
    // folders the sources lie in (a file added there must be named), the
    // required-keys file when a member is a string table.
    std::vector<std::string> dependencies;
    // What the build says of a member besides errors ("N logic objects").
    std::vector<std::string> notes;
};

struct PackageMember {
    std::string name;
    u8 flags = 0;       // the table's flag byte: mode in bits 0-2
    Bytes data;         // unpacked
};

// Every member of a package in table order, unpacked by the engine's package
// reader. False when the header, the table or a member does not read.
bool readPackage(Bytes const& package, std::vector<PackageMember>& members);

// One package in memory. False, with every error found, when any member
// fails; `out` is then incomplete.
bool buildPackage(Manifest const& manifest, PackageRecipe const& package, RequiredKeys const& required,
                  std::string const& dataDir, BuiltPackage& out, Diagnostics& diagnostics);

// Every file in a folder the packages draw from must be some member's
// source (hidden files aside). `only`: just the folders of that package.
bool checkUnnamedFiles(Manifest const& manifest, std::string const& dataDir, PackageRecipe const* only,
                       Diagnostics& diagnostics);

// Every package and table that required.cfg names must exist.
bool checkRequiredTablesExist(Manifest const& manifest, RequiredKeys const& required, Diagnostics& diagnostics);

// "target: dependency ..." for Ninja, spaces escaped.
bool writeDepfile(std::string const& path, std::string const& target, std::vector<std::string> const& dependencies);

// Writes the file through a temporary beside it, so a reader never sees half
// a package and a failed write keeps the old one.
bool replaceFile(std::string const& path, Bytes const& bytes);

// The command line: build, check, --help. Exit 0 done, 1 content errors,
// 2 usage. `self` is the tool's own path (a dependency of every package).
int run(int argc, char const* const* argv, std::string const& self, std::FILE* out, std::FILE* err);

} // namespace QContent
