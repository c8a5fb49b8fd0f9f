// The general file system over real files and packages, and the memory file
// system.
#include "qe/FileSystem.h"

#include "qe/Config.h"
#include "qe/Qep.h"
#include "qepack/PackageWriter.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

namespace fsys = std::filesystem;
using QePack::Bytes;

// Builds one package entry in memory. The mode returns in the low three bits of the flags that
// readFileContent reports, as the 3 of gui/x/c.cfg does.
QePack::MemberSpec member(std::string name, std::string data, int mode = 0)
{
    QePack::MemberSpec m;
    m.name = std::move(name);
    m.data.assign(data.begin(), data.end());
    m.mode = mode;
    return m;
}

// Gives a test a temporary folder with plain files and one package, and a general file system
// based on it. Names in tests are relative to that folder unless they start with a slash. The
// data/b.cfg on disk and the one under patch/ differ on purpose, so the text read tells which file
// was opened.
class FileSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qe_fs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        Qe::qepManager.setSize(16);
        fs.setNMaxOpenedFiles(16);
        // The slash belongs to the base folder, since names are joined straight onto it: "a.cfg"
        // becomes root + "/a.cfg".
        fs.m_baseFolder = Qe::String((root + "/").c_str());
        // Some operations open packages through the global file system.
        savedGlobal = Qe::fileSystem;
        Qe::fileSystem = &fs;
        write("a.cfg", "alpha");
        write("data/b.cfg", "patched-away");
        write("patch/data/b.cfg", "bravo");
        write("p2/a.qet", "texture");
        writePackage("pkg.qep", {member("a.cfg", "in-package"), member("gui/b.cfg", "gui b", 1),
                                 member("gui/x/c.cfg", std::string(5000, 'c'), 3)});
    }
    void TearDown() override
    {
        // The global pointer is restored first, so that it does not point at a file system that is
        // being destroyed and that ends with the fixture.
        Qe::fileSystem = savedGlobal;
        fs.destroy();
        Qe::qepManager.setSize(16);
        fsys::remove_all(root);
    }
    void write(std::string const& name, std::string const& text)
    {
        fsys::create_directories(fsys::path(root + "/" + name).parent_path());
        // A failed assertion in this helper returns from the helper alone; the calling test goes
        // on.
        ASSERT_TRUE(QePack::writeFile(root + "/" + name, Bytes(text.begin(), text.end())));
    }
    void writePackage(std::string const& name, std::vector<QePack::MemberSpec> const& members)
    {
        Bytes bytes;
        ASSERT_TRUE(QePack::writePackage(members, {2, 0}, bytes));
        ASSERT_TRUE(QePack::writeFile(root + "/" + name, bytes));
    }
    // The whole content through open, or "<null>".
    std::string read(std::string const& name)
    {
        // A stored member's stream is the package's own: readers stop at the
        // size they know.
        Qe::FileSystemEntryInformation info;
        // The size is looked up before opening and bounds the read. For a name that is not found
        // the result of eopen decides, so the information is not used.
        fs.getInformation(Qe::PureString(name.c_str()), info);
        Qe::InputStream* s = fs.eopen(Qe::PureString(name.c_str()));
        if (!s)
            return "<null>";
        std::string out(static_cast<size_t>(info.size), '\0');
        out.resize(static_cast<size_t>(s->read(out.data(), static_cast<int>(out.size()))));
        // The stream goes back through the file system that handed it out, which frees its place
        // for later opens; tests with a low limit depend on this.
        fs.close(*s);
        return out;
    }
    // Adds a rule that replaces the leading part from with to. The order of calls matters when two
    // rules have equally long from parts.
    void patch(char const* from, char const* to)
    {
        Qe::FileSystem_General::Patch& p = fs.m_patches.add();
        p.from = from;
        p.to = to;
    }

    std::string root;
    Qe::FileSystem_General fs;
    Qe::FileSystem* savedGlobal = nullptr;
};

TEST_F(FileSystemTest, PatchNameChoosesTheLongestPatch)
{
    patch("data/", "patch/data/");
    patch("data/tex/", "p2/");
    patch("data/tex/", "never/");    // same length: the first one wins
    struct Case {
        char const* name;
        std::string patched;
        std::string unpatched;
    };
    std::string const base = root + "/";
    // "data/tex/a.qet" matches "data/" and "data/tex/"; the longer one wins and the remaining
    // "a.qet" is joined to "p2/". A leading "./" is dropped before matching. Without a matching
    // patch the unpatched result stays empty, and an absolute name gets no base folder.
    Case const cases[] = {
        {"data/tex/a.qet", base + "p2/a.qet", base + "data/tex/a.qet"},
        {"data/b.cfg", base + "patch/data/b.cfg", base + "data/b.cfg"},
        {"./data/b.cfg", base + "patch/data/b.cfg", base + "data/b.cfg"},
        {"other/x", base + "other/x", ""},
        {"/abs/a.cfg", "/abs/a.cfg", ""},
    };
    for (auto const& c : cases) {
        Qe::String patched;
        Qe::String unpatched;
        Qe::ConstString prefix;
        fs.patchName(Qe::ConstString(c.name), patched, prefix, &unpatched);
        EXPECT_EQ(std::string(patched.data(), static_cast<size_t>(patched.length())), c.patched) << c.name;
        // An empty string may have null data, so an empty literal stands in for it.
        EXPECT_EQ(std::string(unpatched.data() ? unpatched.data() : "", static_cast<size_t>(unpatched.length())),
                  c.unpatched)
            << c.name;
    }
}

TEST_F(FileSystemTest, OpensPlainFilesThroughPatches)
{
    patch("data/", "patch/data/");
    patch("data/tex/", "p2/");
    EXPECT_EQ(read("data/tex/a.qet"), "texture");
    // data/b.cfg also exists on disk with the text "patched-away", so "bravo" shows that the patch
    // takes precedence over a real file of that name.
    EXPECT_EQ(read("data/b.cfg"), "bravo");
    EXPECT_EQ(read("./a.cfg"), "alpha");
    EXPECT_EQ(read("a.cfg"), "alpha");
    EXPECT_EQ(read(root + "/a.cfg"), "alpha") << "absolute names ignore the base folder";
    EXPECT_EQ(read("missing.cfg"), "<null>");
    // eopen reports a missing file with null, which read turns into "<null>"; open treats the same
    // case as fatal.
    EXPECT_FATAL(fs.open("missing.cfg"));
}

TEST_F(FileSystemTest, OpensPackageMembers)
{
    EXPECT_EQ(read("pkg.qep|a.cfg"), "in-package");
    EXPECT_EQ(read("pkg.qep|gui/b.cfg"), "gui b");
    EXPECT_EQ(read("pkg.qep|gui/x/c.cfg"), std::string(5000, 'c'));
    // Member names are matched with their case: the package holds "gui/b.cfg".
    EXPECT_EQ(read("pkg.qep|GUI/b.cfg"), "<null>");
    EXPECT_EQ(read("pkg.qep|../a.cfg"), "<null>") << "a member name never leaves the package";
    EXPECT_EQ(read("nothere.qep|a.cfg"), "<null>");
}

TEST_F(FileSystemTest, ExistenceAndInformation)
{
    struct Case {
        char const* name;
        int eexists;
        bool exists;
        s32 kind;
        s64 size;
    };
    // eexists gives 0 for found, 1 for not found and 2 when the package itself cannot be opened. A
    // folder exists but has kind 0 and size 0, just like a missing name, so kind alone does not
    // tell the two apart.
    Case const cases[] = {
        {"a.cfg", 0, true, 1, 5},
        {"missing.cfg", 1, false, 0, 0},
        {"data", 0, true, 0, 0},
        {"pkg.qep|gui/x/c.cfg", 0, true, 1, 5000},
        {"pkg.qep|nope.cfg", 1, false, 0, 0},
        {"nothere.qep|a.cfg", 2, false, 0, 0},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(fs.eexists(c.name), c.eexists) << c.name;
        EXPECT_EQ(fs.exists(c.name), c.exists) << c.name;
        Qe::FileSystemEntryInformation info;
        fs.getInformation(c.name, info);
        EXPECT_EQ(info.kind, c.kind) << c.name;
        EXPECT_EQ(info.size, c.size) << c.name;
    }
    EXPECT_EQ(fs.size("pkg.qep|gui/b.cfg"), 5);
    EXPECT_FATAL(fs.size("missing.cfg"));
}

// Copies the entries with their explicit lengths, so the comparison does not rely on terminators
// in the list.
std::vector<std::string> names(Qe::FileList const& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.size(); ++i)
        out.emplace_back(list[i].data(), static_cast<size_t>(list[i].length()));
    return out;
}

TEST_F(FileSystemTest, ListsPackageFoldersByDepth)
{
    using V = std::vector<std::string>;
    struct Case {
        char const* folder;
        int depth;
        V expected;
    };
    // Depth counts path levels below the listed folder, and results are relative to it. The
    // package has just three members, so "gui" and "gui/x" are derived from member paths: depth 2
    // stops at "gui/x", and depth 3 also reaches "gui/x/c.cfg". A trailing slash on the folder
    // makes no difference.
    Case const cases[] = {
        {"pkg.qep|", 1, V{"a.cfg", "gui"}},
        {"pkg.qep|", 2, V{"a.cfg", "gui", "gui/b.cfg", "gui/x"}},
        {"pkg.qep|", 3, V{"a.cfg", "gui", "gui/b.cfg", "gui/x", "gui/x/c.cfg"}},
        {"pkg.qep|gui/", 1, V{"b.cfg", "x"}},
        {"pkg.qep|gui", 2, V{"b.cfg", "x", "x/c.cfg"}},
    };
    for (auto const& c : cases) {
        Qe::FileList list;
        EXPECT_EQ(fs.getFileList(c.folder, list, c.depth), 0) << c.folder;
        EXPECT_EQ(names(list), c.expected) << c.folder << " depth " << c.depth;
    }
    Qe::FileList list;
    EXPECT_EQ(fs.getFileList("nothere.qep|", list, 1), 2);
}

TEST_F(FileSystemTest, ListsPlainFolders)
{
    write("tree/one.txt", "1");
    write("tree/sub/two.txt", "2");
    Qe::FileList flat;
    ASSERT_EQ(fs.getFileList("tree", flat, 1), 0);
    auto got = names(flat);
    // The file system returns folder entries in no fixed order, so they are sorted before
    // comparing.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"one.txt", "sub"}));
    Qe::FileList deep;
    ASSERT_EQ(fs.getFileList("tree/", deep, 2), 0);
    got = names(deep);
    std::sort(got.begin(), got.end());
    // At depth 2 the folder "sub" is replaced by its content. Package listings differ here: they
    // keep the folder entry beside what it contains.
    EXPECT_EQ(got, (std::vector<std::string>{"one.txt", "sub/two.txt"}));
    Qe::FileList none;
    EXPECT_EQ(fs.getFileList("no-such-folder", none, 1), 2);
}

TEST_F(FileSystemTest, NamesWithAZeroByteInsideNameNothing)
{
    // "<root>/tree\0/one.txt" cut at the zero would be the folder "<root>/tree".
    write("tree/one.txt", "1");
    const std::string folder = root + "/tree";
    // The zero is built as a one-character string, because a literal starting with it would append
    // nothing.
    const std::string inner = folder + std::string(1, '\0') + "/one.txt";
    const Qe::PureString innerName(inner.data(), static_cast<s32>(inner.size()));

    Qe::File file{Qe::ConstString(innerName)};
    // stat succeeds here: that nothing has this name is an answer, given in state, and not an
    // error of the call.
    EXPECT_TRUE(file.stat());
    EXPECT_EQ(file.state, Qe::File::Missing);
    Qe::File gone{Qe::ConstString(innerName)};
    // A name cut at the zero would aim this at the real folder; the last check confirms that
    // tree/one.txt is still there.
    EXPECT_FALSE(gone.remove());
    Qe::Directory dir;
    EXPECT_FALSE(dir.open(innerName, true));
    EXPECT_FALSE(dir.hasEntry());

    // One trailing zero only ends the name.
    const std::string terminated = folder + std::string(1, '\0');
    Qe::File named{Qe::ConstString(terminated.data(), static_cast<s32>(terminated.size()))};
    EXPECT_TRUE(named.stat());
    EXPECT_EQ(named.state, Qe::File::Directory);
    EXPECT_TRUE(fsys::exists(root + "/tree/one.txt"));
}

TEST_F(FileSystemTest, TwoMembersInTurnReadTheHeaderOnce)
{
    // The counter is a running total, so the test compares against its value from before. An
    // increase of one over two reads shows that the package stayed open between them.
    int const reads = Qe::qepManager.headerReads();
    EXPECT_EQ(read("pkg.qep|a.cfg"), "in-package");
    EXPECT_EQ(read("pkg.qep|gui/b.cfg"), "gui b");
    EXPECT_EQ(Qe::qepManager.headerReads(), reads + 1);
}

TEST_F(FileSystemTest, CachedPackageStreamsMakeRoomForPlainFiles)
{
    // With a limit of 2, the cached package stream and a.cfg fill both places. Opening p2/a.qet
    // pushes out the cached stream, as nobody is using it. The next open finds two streams still
    // held by the caller and returns null.
    fs.setNMaxOpenedFiles(2);
    EXPECT_EQ(read("pkg.qep|a.cfg"), "in-package");   // its stream stays cached
    Qe::InputStream* one = fs.eopen("a.cfg");
    ASSERT_NE(one, nullptr);
    Qe::InputStream* two = fs.eopen("p2/a.qet");
    ASSERT_NE(two, nullptr) << "the cached package stream was closed for it";
    EXPECT_EQ(fs.eopen("data/b.cfg"), nullptr) << "nothing left to close";
    fs.close(*one);
    fs.close(*two);
}

TEST_F(FileSystemTest, MemoryFilesAndMemoryOnly)
{
    static char const text[] = "from memory";
    Qe::FileSystem_General::MemoryFile& mf = fs.m_memoryFiles.add();
    // Memory files are registered under the full name, with the base folder in front, because
    // "mem.cfg" is looked up in that form.
    mf.name = Qe::String((root + "/mem.cfg").c_str());
    mf.data = text;
    // The length of the text without its terminator.
    mf.size = 11;
    EXPECT_EQ(read("mem.cfg"), "from memory");
    EXPECT_EQ(fs.eexists("mem.cfg"), 0);
    // From here on the disk is ignored: a.cfg still exists there but is reported missing, and
    // listing the base folder gives 2.
    fs.m_memoryOnly = true;
    EXPECT_EQ(read("a.cfg"), "<null>");
    EXPECT_EQ(fs.eexists("a.cfg"), 1);
    EXPECT_FALSE(fs.exists("a.cfg"));
    EXPECT_EQ(read("mem.cfg"), "from memory");
    Qe::FileList list;
    EXPECT_EQ(fs.getFileList("", list, 1), 2);
}

TEST_F(FileSystemTest, ReadFileContent)
{
    Qe::FileSystem::FileContent content;
    ASSERT_TRUE(fs.readFileContent("a.cfg", content));
    // The string is built with an explicit length of 5, so nothing is assumed about a terminator
    // after the content.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(content.data), 5), "alpha");
    EXPECT_EQ(content.flags, 0);
    ASSERT_TRUE(fs.readFileContent("pkg.qep|gui/x/c.cfg", content));
    EXPECT_EQ(content.unpackedSize, 5000);
    // The low three bits hold the member's mode, 3 as given in SetUp; the plain file above has
    // flags of 0.
    EXPECT_EQ(content.flags & 7, 3);
    EXPECT_FALSE(fs.readFileContent("missing.cfg", content));
    EXPECT_FALSE(fs.readFileContent("pkg.qep|missing", content));
}

TEST_F(FileSystemTest, PatchedMemberCopiesFromTheFileItReplaces)
{
    // "data/big.bin" is patched into a package whose member keeps only the
    // changed bytes and copies the rest from the unpatched file.
    std::string original(20000, 'o');
    // Marks every seventh byte with a changing letter, such as 'h' at index 7, so that bytes
    // copied from a wrong offset are likely to differ.
    for (size_t i = 0; i < original.size(); i += 7)
        original[i] = static_cast<char>('a' + i % 26);
    std::string changed = original;
    // Four bytes replace four, so the length stays 20000 and the bytes behind the change keep
    // their offsets.
    changed.replace(9000, 4, "NEW!");
    write("data/big.bin", original);
    QePack::MemberSpec m = member("big.bin", changed, 1);
    m.baseFile = true;
    // The writer gets the original content here, whereas the reader has to fetch it from
    // data/big.bin. That file must therefore stay on disk unchanged for the patched read to work.
    m.base.assign(original.begin(), original.end());
    writePackage("upd.qep", {m});
    // "data/big.bin" now resolves to "upd.qep|big.bin", so a patch can lead from a plain folder
    // into a package.
    patch("data/", "upd.qep|");
    EXPECT_EQ(read("data/big.bin"), changed);
    fs.m_patches.removeAll();
    EXPECT_EQ(read("data/big.bin"), original);
}

// A package held in a memory file: its stored member's stream is the pool
// stream the package manager holds, and closing it gives the manager its slot
// back instead of freeing that stream under it.
TEST_F(FileSystemTest, StoredMembersOfAMemoryPackageGiveTheirPackageSlotBack)
{
    // The memory file below refers to these bytes. They go when the test body ends, before
    // TearDown runs, which is why the file system is destroyed inside the body.
    Bytes pkg;
    ASSERT_TRUE(QePack::writePackage({member("a.cfg", "stored"), member("b.cfg", "packed", 1)}, {1, 0}, pkg));
    Qe::FileSystem_General::MemoryFile& mf = fs.m_memoryFiles.add();
    mf.name = Qe::String((root + "/mem.qep").c_str());
    mf.data = pkg.data();
    mf.size = static_cast<s32>(pkg.size());
    // Adds up the use counts of the manager's slots; zero means that no slot is held, even if a
    // package is still cached.
    auto inUse = [] {
        int n = 0;
        for (int i = 0; i < Qe::qepManager.size(); ++i)
            n += Qe::qepManager.entries()[i].inUse.load();
        return n;
    };
    // More reads than the manager has slots.
    for (int i = 0; i < 2 * Qe::qepManager.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(read("mem.qep|a.cfg"), "stored");
        ASSERT_EQ(read("mem.qep|b.cfg"), "packed");
        // Checked in each round, so a slot that is not given back shows at once and not when the
        // manager runs out of slots.
        ASSERT_EQ(inUse(), 0);
    }
    // The pools go while the package is cached: the manager lets go first.
    fs.destroy();
    // Gives the manager and the file system their usual sizes again, as TearDown still runs and
    // calls destroy a second time.
    Qe::qepManager.setSize(16);
    fs.setNMaxOpenedFiles(16);
}

// Downloaded packages that do not open are answered as missing, with a
// message where the caller collects one; only the must-succeed forms stop.
TEST(SimpleMemoryFileSystem, APackageThatDoesNotOpenIsReportedNotFatal)
{
    // This test does not use the fixture, so it has to size the shared package manager itself.
    Qe::qepManager.setSize(16);
    Bytes valid;
    ASSERT_TRUE(QePack::writePackage({member("Config.cfg", "a = \"1\"")}, {1, 0}, valid));
    struct Case {
        char const* what;
        Bytes bytes;
    };
    // The last two cases are the first 12 and 24 bytes of a valid package, so reading fails at
    // different stages for data that starts out correct.
    Case const cases[] = {
        {"one byte", Bytes{0x51}},
        {"the header alone", Bytes(valid.begin(), valid.begin() + 12)},
        {"the table cut", Bytes(valid.begin(), valid.begin() + 24)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Qe::SimpleMemoryFileSystem fs;
        fs.setNMaxOpenedFiles(4);
        // The entry points into the bytes of the case, which outlive fs because it is created anew
        // inside the loop.
        fs.m_files.add(Qe::SimpleMemoryFileSystem::File{Qe::String("dl.qep"), c.bytes.data(), static_cast<s32>(c.bytes.size())});
        Qe::FileSystemEntryInformation info;
        EXPECT_FALSE(fs.getInformation("dl.qep|Config.cfg", info));
        EXPECT_EQ(info.kind, 0);
        EXPECT_FALSE(fs.exists("dl.qep|Config.cfg"));
        // The result is 2, not 1: a file named dl.qep is stored, but it cannot be opened as a
        // package.
        EXPECT_EQ(fs.eexists("dl.qep|Config.cfg"), 2);
        EXPECT_EQ(fs.eopen("dl.qep|Config.cfg"), nullptr);
        Qe::Config config;
        Qe::TextFileMessages messages;
        // The file system is passed explicitly, so the global one is not involved. Loading fails
        // at the size lookup, and the caller learns of it through the collected messages.
        EXPECT_FALSE(config.eloadFromFile("dl.qep|Config.cfg", messages, &fs));
        EXPECT_NE(std::string(messages.text.data(), static_cast<size_t>(messages.text.length())).find("cannot get size of file"),
                  std::string::npos);
        EXPECT_FATAL(fs.open("dl.qep|Config.cfg"));
        fs.destroy();
    }
}

TEST(SimpleMemoryFileSystem, ServesStoredFilesAndTheirPackages)
{
    Qe::qepManager.setSize(16);
    Bytes pkg;
    // One member has mode 0 and the other mode 4; the second is read below, so its two bytes come
    // from a member with a nonzero mode.
    ASSERT_TRUE(QePack::writePackage({member("a.cfg", "pa"), member("gui/b.cfg", "pb", 4)}, {1, 0}, pkg));
    static char const raw[] = "raw bytes";
    Qe::SimpleMemoryFileSystem fs;
    fs.setNMaxOpenedFiles(8);
    fs.m_files.add(Qe::SimpleMemoryFileSystem::File{Qe::String("dl.qep"), pkg.data(), static_cast<s32>(pkg.size())});
    fs.m_files.add(Qe::SimpleMemoryFileSystem::File{Qe::String("raw"), raw, 9});
    Qe::InputStream* s = fs.eopen("dl.qep|gui/b.cfg");
    ASSERT_NE(s, nullptr);
    char buf[2];
    EXPECT_EQ(s->read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "pb");
    fs.close(*s);
    EXPECT_EQ(fs.eexists("raw"), 0);
    EXPECT_EQ(fs.eexists("dl.qep|nope"), 1);
    // A package that is not stored at all gives 1 here, while the general file system answers 2
    // for "nothere.qep|a.cfg".
    EXPECT_EQ(fs.eexists("other.qep|a.cfg"), 1);
    EXPECT_EQ(fs.eopen("nope"), nullptr);
    EXPECT_FATAL(fs.open("nope"));
    Qe::FileList list;
    EXPECT_EQ(fs.getFileList("dl.qep|", list, 1), 0);
    // At depth 1 this file system lists "gui/b.cfg" with its path, where the general one would
    // give just the folder "gui".
    EXPECT_EQ(names(list), (std::vector<std::string>{"a.cfg", "gui/b.cfg"}));
    Qe::FileList gui;
    // Repeated slashes after the folder are tolerated, and the result is relative to that folder.
    EXPECT_EQ(fs.getFileList("dl.qep|gui//", gui, 1), 0);
    EXPECT_EQ(names(gui), (std::vector<std::string>{"b.cfg"}));
    // "raw" has no package separator, and listing such a name is fatal here instead of returning a
    // code.
    EXPECT_FATAL(fs.getFileList("raw", gui, 1));
    fs.destroy();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
