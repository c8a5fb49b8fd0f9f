// qepack: writes .qep packages, lists them and extracts members.
#include "qepack/PackageWriter.h"

#include "qe/FileSystem.h"
#include "qe/Qep.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

char const kHelp[] =
    "Usage:\n"
    "  qepack [options] -o PACKAGE.qep NAME...   write a package\n"
    "  qepack -l PACKAGE.qep                     list its members\n"
    "  qepack -x PACKAGE.qep MEMBER OUTFILE      extract one member, unpacked\n"
    "\n"
    "Each NAME is a file or folder below the source folder (-C); folders are\n"
    "added with everything in them. Member names are the paths relative to the\n"
    "source folder with '/' between folders; names that are absolute or hold\n"
    "'..' are refused.\n"
    "\n"
    "Options for writing:\n"
    "  -o FILE         the package to write\n"
    "  -C DIR          source folder (default: the current folder)\n"
    "  -v 1|2          package variant; 2 adds check words and a table CRC (default 2)\n"
    "  -m MODE         0 stored (default); compressed: 1 LZSS (4 KB blocks),\n"
    "                  2 Huffman with repeat distances (512 KB blocks),\n"
    "                  3 Huffman LZ with a 32 KB window, 4 LZ variants (64 KB blocks)\n"
    "  -c              compressed blocks carry checks (CRC-32 and check bytes)\n"
    "  --variant N     mode 4: use LZ variant N (1-15) for every block\n"
    "  --stored-blocks compressed members made of stored blocks only\n"
    "  -b DIR          base folder: a member whose file also exists below DIR is\n"
    "                  written as differences to it (base-copy blocks)\n"
    "  -h, --help      this text\n";

// Returns 2 so callers can report and leave in one statement; main passes it on as the exit
// status.
int usage(char const* message)
{
    std::fprintf(stderr, "qepack: %s\n(qepack --help explains the options)\n", message);
    return 2;
}

// Appends to names and returns false when the path is neither a readable folder nor a regular
// file. Names are not validated here; main does that afterwards.
bool addPath(std::filesystem::path const& root, std::string const& name, std::vector<std::string>& names)
{
    std::filesystem::path full = root / name;
    std::error_code ec;
    if (std::filesystem::is_directory(full, ec)) {
        std::vector<std::string> found;
        for (auto const& e : std::filesystem::recursive_directory_iterator(full, ec)) {
            if (e.is_regular_file())
                found.push_back(std::filesystem::relative(e.path(), root).generic_string());
        }
        // Directory iteration has no fixed order, so sorting gives the same member order for the
        // same folder. Only this folder's files are sorted; the arguments keep their own order.
        std::sort(found.begin(), found.end());
        names.insert(names.end(), found.begin(), found.end());
        // ec is set when the folder cannot be opened. An empty folder is fine and adds nothing.
        return !ec;
    }
    if (!std::filesystem::is_regular_file(full, ec))
        return false;
    // Folds forms like a/./b.txt into a/b.txt, so the member name does not depend on how the path
    // was typed.
    names.push_back(std::filesystem::path(name).lexically_normal().generic_string());
    return true;
}

// Opens a package through the engine's own reader.
bool openPackage(std::string const& package)
{
    // Both shared objects get their limits before the first lookup. list and extract call this
    // function first and then go on through the same globals.
    Qe::qepManager.setSize(4);
    Qe::fileSystem_default.setNMaxOpenedFiles(8);
    Qe::FileSystemEntryInformation info;
    std::string abs = std::filesystem::absolute(package).string();
    return Qe::fileSystem_default.eexists(Qe::PureString(abs.c_str())) == 0;
}

int list(std::string const& package)
{
    if (!openPackage(package))
        return usage("cannot read the package");
    std::string abs = std::filesystem::absolute(package).string();
    Qe::Qep* q = nullptr;
    if (Qe::qepManager.eopen(Qe::PureString(abs.c_str()), q, &Qe::fileSystem_default) != 0)
        return usage("not a package, or a damaged one");
    Qe::QepHeader::Entry e;
    s32 at = 0;
    s32 next = 0;
    // entryAt hands back the position of the following entry in next, and the walk ends when it
    // returns false.
    while (q->header->entryAt(at, e, next)) {
        at = next;
        // The low three bits and 0x80 are laid out as in memberFlags; 0x40 marks a member with a
        // base. The name is printed by its length and so needs no terminator.
        std::printf("%10u %10u  mode %d%s%s  %.*s\n", e.size, e.storedSize, e.flags & 7, (e.flags & 0x80) ? " checked" : "",
                    (e.flags & 0x40) ? " base" : "", e.nameLength, e.name);
    }
    Qe::qepManager.close(*q);
    return 0;
}

int extract(std::string const& package, std::string const& member, std::string const& outFile)
{
    if (!openPackage(package))
        return usage("cannot read the package");
    // The file system addresses a member as package path, '|' and member name.
    std::string name = std::filesystem::absolute(package).string() + "|" + member;
    Qe::PureString pname(name.c_str());
    Qe::FileSystemEntryInformation info;
    if (!Qe::fileSystem_default.getInformation(pname, info))
        return usage("no such member");
    Qe::InputStream* s = Qe::fileSystem_default.eopen(pname);
    if (!s)
        return usage("cannot open the member (it may need its base file)");
    // The buffer has the size the file system reports, so one read must fill it. An empty member
    // reads 0 bytes and still gives an output file.
    QePack::Bytes data(static_cast<size_t>(info.size));
    int got = s->read(data.data(), static_cast<int>(data.size()));
    // Fetched before close, since the stream must not be used afterwards.
    int code = s->lastError().code;
    Qe::fileSystem_default.close(*s);
    // A short read ends with status 1, unlike the 2 that usage gives, and leaves the output file
    // unwritten.
    if (got != static_cast<int>(data.size())) {
        std::fprintf(stderr, "qepack: member is damaged (error %d)\n", code);
        return 1;
    }
    if (!QePack::writeFile(outFile, data))
        return usage("cannot write the output file");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    std::string source = ".";
    std::string baseDir;
    QePack::PackageOptions options;
    options.variant = 2;
    int mode = 0;
    QePack::EncodeOptions enc;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and advances the loop's own i, so the value is not read again as
        // an option or input. A missing value ends the program.
        auto value = [&](char const* what) -> char const* {
            if (i + 1 >= argc) {
                usage(what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "-l") {
            // -l and -x act as soon as they are met: later arguments are not parsed, and earlier
            // writing options have no effect.
            return list(value("-l needs a package"));
        } else if (a == "-x") {
            if (i + 3 >= argc)
                return usage("-x needs a package, a member and an output file");
            std::string p = argv[i + 1], m = argv[i + 2], o = argv[i + 3];
            return extract(p, m, o);
        } else if (a == "-o") {
            out = value("-o needs a file");
        } else if (a == "-C") {
            source = value("-C needs a folder");
        } else if (a == "-b") {
            baseDir = value("-b needs a folder");
        } else if (a == "-v") {
            // atoi gives 0 for text that is not a number, which the range check after the loop
            // refuses.
            options.variant = std::atoi(value("-v needs 1 or 2"));
        } else if (a == "-m") {
            mode = std::atoi(value("-m needs a mode"));
        } else if (a == "-c") {
            enc.checked = true;
        } else if (a == "--variant") {
            enc.variant = std::atoi(value("--variant needs 1-15"));
        } else if (a == "--stored-blocks") {
            enc.storedOnly = true;
        } else if (!a.empty() && a[0] == '-') {
            // A source file whose name starts with a dash can be given as ./-name; addPath strips
            // the ./ again.
            return usage(("unknown option " + a).c_str());
        } else {
            inputs.push_back(a);
        }
    }
    if (out.empty())
        return usage("no package to write (-o)");
    if (options.variant != 1 && options.variant != 2)
        return usage("the variant must be 1 or 2");
    if (mode < 0 || mode > 4)
        return usage("the mode must be 0-4");
    // 0 passes too: packT2 takes it as a request to try several variants and keep the smallest.
    if (enc.variant < 0 || enc.variant > 15)
        return usage("the LZ variant must be 1-15");

    std::vector<std::string> names;
    // All names are expanded before any file is read, so a mistyped input fails early.
    for (auto const& in : inputs) {
        std::string why;
        if (!addPath(source, in, names))
            return usage(("cannot read " + in).c_str());
    }
    std::vector<QePack::MemberSpec> members;
    for (auto const& name : names) {
        std::string why;
        if (!QePack::isValidMemberName(name, &why))
            return usage((name + ": " + why).c_str());
        QePack::MemberSpec m;
        m.name = name;
        m.mode = mode;
        m.options = enc;
        if (!QePack::readFile((std::filesystem::path(source) / name).string(), m.data))
            return usage(("cannot read " + name).c_str());
        // A member without a counterpart in the base folder is no error; it just stays without the
        // baseFile mark. Mode 0 does not look for one, since base copies are blocks of the
        // compressed modes.
        if (!baseDir.empty() && mode != 0 && QePack::readFile((std::filesystem::path(baseDir) / name).string(), m.base))
            m.baseFile = true;
        members.push_back(std::move(m));
    }
    QePack::Bytes package;
    std::string error;
    // The package is built wholly in memory and written only on success, so an error up to here
    // leaves an existing output file as it was.
    if (!QePack::writePackage(members, options, package, &error))
        return usage(error.c_str());
    if (!QePack::writeFile(out, package))
        return usage(("cannot write " + out).c_str());
    std::printf("%s: %zu members, %zu bytes\n", out.c_str(), members.size(), package.size());
    return 0;
}
