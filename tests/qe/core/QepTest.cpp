// The package format and the package manager.
#include "qe/Qep.h"

#include "qe/FileSystem.h"
#include "qepack/PackageWriter.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QePack::Bytes;

// Data is copied with its full length, so zero bytes inside it survive. Mode 0 stores the bytes as
// they are; the other modes used in these tests compress them.
QePack::MemberSpec member(std::string name, std::string data, int mode = 0, bool checked = false)
{
    QePack::MemberSpec m;
    m.name = std::move(name);
    m.data.assign(data.begin(), data.end());
    m.mode = mode;
    m.options.checked = checked;
    return m;
}

// A failed write is reported but the function still returns, because gtest's ASSERT macros cannot
// be used in a function that returns a value.
Bytes package(std::vector<QePack::MemberSpec> const& members, int variant = 1)
{
    Bytes out;
    EXPECT_TRUE(QePack::writePackage(members, QePack::PackageOptions{variant, 0}, out));
    return out;
}

// Overwrites four bytes with v, lowest byte first: 0x12345678 becomes 78 56 34 12. Nothing checks
// the position, so at + 4 must not exceed the size of b.
void putU32(Bytes& b, size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// Packages served from memory, as downloaded packages are.
class QepManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The manager is shared by the whole program and outlives the fixture. The test with
        // seventeen packages relies on this size of 16.
        Qe::qepManager.setSize(16);
        fs.setNMaxOpenedFiles(32);
    }
    void TearDown() override
    {
        fs.destroy();
        Qe::qepManager.setSize(16);
    }
    // The bytes are copied into stored first, and the file is registered with a pointer to that
    // copy, so the caller's bytes may be temporary. Stored elements must not be resized or removed
    // while the file system is in use.
    void add(std::string name, Bytes const& bytes)
    {
        stored.push_back(bytes);
        fs.m_files.add(Qe::SimpleMemoryFileSystem::File{Qe::String(name.c_str()), stored.back().data(),
                                                        static_cast<s32>(stored.back().size())});
    }
    // Returns 0 on success; the tests below expect 2 for a refused package or a missing file. Each
    // successful open is paired with a close on the manager.
    int open(std::string const& name, Qe::Qep*& q) { return Qe::qepManager.eopen(Qe::PureString(name.c_str()), q, &fs); }

    std::vector<Bytes> stored;      // the buffers stay where they are when this grows
    // Declared after stored, so it is destroyed first, while the buffers its files point at still
    // exist.
    Qe::SimpleMemoryFileSystem fs;
};

// Data starts behind the header and the table. With one stored entry of 16 bytes it starts at 36,
// which leaves 20 for the header; a compressed entry takes 4 bytes more and moves it to 40.
TEST(QepFormat, StoredAndCompressedEntriesHaveTheirSizes)
{
    std::vector<QePack::MemberLayout> layout;
    Bytes out;
    ASSERT_TRUE(QePack::writePackage({member("a.cfg", "hello")}, {1, 0}, out, layout));
    EXPECT_EQ(layout[0].tableEntrySize, 16u);
    EXPECT_EQ(layout[0].dataOffset, 36u);
    // The member's bytes lie unchanged at the data offset and nothing follows them.
    EXPECT_EQ(std::string(out.begin() + 36, out.end()), "hello");

    ASSERT_TRUE(QePack::writePackage({member("a.cfg", "hello", 1)}, {1, 0}, out, layout));
    EXPECT_EQ(layout[0].tableEntrySize, 20u);

    Qe::MemoryInputStream in(out.data(), static_cast<int>(out.size()));
    Qe::QepHeader h;
    ASSERT_TRUE(h.read(in));
    Qe::QepHeader::Entry e;
    ASSERT_TRUE(h.findEntry("a.cfg", e));
    EXPECT_EQ(e.size, 5u);
    EXPECT_EQ(e.offset, 40u);
    EXPECT_EQ(e.storedSize, layout[0].storedSize);
    EXPECT_FALSE(h.findEntry("A.cfg", e)) << "names compare byte for byte";
    // A prefix of a member's name is not a match, and neither is an empty name.
    EXPECT_FALSE(h.findEntry("a.cf", e));
    EXPECT_FALSE(h.findEntry(Qe::PureString(), e));
}

// A name must match a member's whole name: neither a longer nor a shorter
// name finds it, whichever comes first in the table.
TEST(QepFormat, LookupMatchesWholeNamesOnly)
{
    struct Case {
        const char* name;
        std::vector<std::string> members;  // member i holds i + 1 bytes
        const char* lookup;
        int found;                         // index of the member found, -1 none
    };
    const Case cases[] = {
        {"longer lookup", {"a.cfg"}, "a.cfg.bak", -1},
        {"shorter lookup", {"a.cfg.bak"}, "a.cfg", -1},
        {"prefix member first", {"a.cfg", "a.cfg.bak"}, "a.cfg.bak", 1},
        {"prefix member last", {"a.cfg.bak", "a.cfg"}, "a.cfg", 1},
        {"longer member first", {"a.cfg.bak", "a.cfg"}, "a.cfg.bak", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QePack::MemberSpec> specs;
        // Sizes tell the members apart: the first holds one byte and the second two, so finding
        // index 1 must give size 2.
        for (size_t i = 0; i < c.members.size(); ++i)
            specs.push_back(member(c.members[i].c_str(), std::string(i + 1, 'x').c_str()));
        Bytes out;
        std::vector<QePack::MemberLayout> layout;
        ASSERT_TRUE(QePack::writePackage(specs, {1, 0}, out, layout));
        Qe::MemoryInputStream in(out.data(), static_cast<int>(out.size()));
        Qe::QepHeader h;
        ASSERT_TRUE(h.read(in));
        Qe::QepHeader::Entry e;
        // The entry is examined only after a successful lookup.
        ASSERT_EQ(h.findEntry(c.lookup, e), c.found >= 0);
        if (c.found >= 0) {
            EXPECT_EQ(e.size, static_cast<u32>(c.found + 1));
        }
    }
}

TEST_F(QepManagerTest, StoredMemberReadsBack)
{
    // One member is stored plainly and the other is compressed with checks, so both ways of
    // reading run through the same open package.
    add("p.qep", package({member("a.cfg", "hello"), member("b/c.txt", "world", 3, true)}));
    Qe::Qep* q = nullptr;
    ASSERT_EQ(open("p.qep", q), 0);
    for (auto [name, text] : {std::pair{"a.cfg", "hello"}, std::pair{"b/c.txt", "world"}}) {
        // Set to true beforehand, so the check below proves that eopen() wrote false.
        bool base = true;
        Qe::InputStream* s = q->eopen(name, base);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_FALSE(base);
        char buf[5];
        ASSERT_EQ(s->read(buf, 5), 5);
        EXPECT_EQ(std::string(buf, 5), text);
    }
    bool base;
    // The two calls treat a missing member differently: eopen() returns null, while open() is
    // fatal.
    EXPECT_EQ(q->eopen("A.cfg", base), nullptr);
    EXPECT_FATAL(q->open("missing", base));
    Qe::qepManager.close(*q);
}

TEST_F(QepManagerTest, RejectedPackagesGiveCode2)
{
    // Variant 2 carries check words and a table CRC. Its table starts at byte 40, behind a longer
    // header than that of variant 1.
    Bytes const v2 = package({member("a.cfg", "hello"), member("gui/b.cfg", "12345678")}, 2);
    struct Case {
        char const* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh copy of the good package and changes one 32-bit field.
    auto altered = [&](char const* name, size_t at, u32 value) {
        Bytes b = v2;
        putU32(b, at, value);
        cases.push_back({name, b});
    };
    {
        Bytes b = v2;
        // Flips one bit in the fourth byte of the table while the stored CRC stays the same, so
        // the two no longer agree.
        b[40 + 3] ^= 0x20;
        cases.push_back({"table byte altered", b});
    }
    altered("first check word", 20, 0x12345678);
    altered("third check word", 28, 0);
    altered("table CRC", 36, 0);
    altered("version 4", 4, 4);
    altered("version 6", 4, 6);
    // 0 and 3 lie just outside the two variants that the writer is asked for in these tests.
    altered("variant 0", 8, 0);
    altered("variant 3", 8, 3);
    altered("magic", 0, 0x12345678);
    altered("table longer than the file", 16, 0x7FFFFF00);
    // Keeps the whole 40-byte header but only four bytes of the table. The next case ends inside
    // the header itself.
    cases.push_back({"truncated table", Bytes(v2.begin(), v2.begin() + 44)});
    cases.push_back({"truncated header", Bytes(v2.begin(), v2.begin() + 10)});
    cases.push_back({"empty file", Bytes()});

    for (size_t i = 0; i < cases.size(); ++i)
        add("bad" + std::to_string(i), cases[i].bytes);
    add("good", v2);
    for (size_t i = 0; i < cases.size(); ++i) {
        Qe::Qep* q = nullptr;
        EXPECT_EQ(open("bad" + std::to_string(i), q), 2) << cases[i].name;
        // A refused open leaves the caller's pointer null.
        EXPECT_EQ(q, nullptr);
    }
    Qe::Qep* q = nullptr;
    EXPECT_EQ(open("missing.qep", q), 2);
    // The unaltered package must open, which shows that the refusals above come from the changes
    // and not from the setup.
    ASSERT_EQ(open("good", q), 0);
    Qe::qepManager.close(*q);
}

TEST_F(QepManagerTest, MembersOfOnePackageShareTheEntryAndTheHeader)
{
    add("p.qep", package({member("a.cfg", "hello"), member("b.cfg", "other")}));
    // The counter keeps running across tests, so only its increase is compared.
    int const reads = Qe::qepManager.headerReads();
    Qe::Qep* first = nullptr;
    Qe::Qep* second = nullptr;
    ASSERT_EQ(open("p.qep", first), 0);
    bool base;
    ASSERT_NE(first->eopen("a.cfg", base), nullptr);
    // Closing before the second open shows that the entry and its parsed header outlast the last
    // user: the reopen gives the same pointer without reading the header again.
    Qe::qepManager.close(*first);
    ASSERT_EQ(open("p.qep", second), 0);
    ASSERT_NE(second->eopen("b.cfg", base), nullptr);
    Qe::qepManager.close(*second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Qe::qepManager.headerReads(), reads + 1);
}

// Closing a package only marks it unused and keeps its stream open. closeCached(n) then closes up
// to n such streams and returns how many it closed; with two idle, asking for one takes the first
// package's.
TEST_F(QepManagerTest, ClosingCachedStreams)
{
    add("a.qep", package({member("x", "1")}));
    add("b.qep", package({member("y", "2")}));
    Qe::Qep* a = nullptr;
    Qe::Qep* b = nullptr;
    ASSERT_EQ(open("a.qep", a), 0);
    ASSERT_EQ(open("b.qep", b), 0);
    Qe::qepManager.close(*a);
    Qe::qepManager.close(*b);
    EXPECT_EQ(Qe::qepManager.closeCached(1), 1);
    EXPECT_EQ(a->packageStream, nullptr);
    EXPECT_NE(b->packageStream, nullptr);
    // A limit far above the number of idle streams closes the one that is left, and a further call
    // finds none.
    EXPECT_EQ(Qe::qepManager.closeCached(0x7FFFFFFF), 1);
    EXPECT_EQ(Qe::qepManager.closeCached(1), 0);
}

// All 16 entries are held open here, so none can be reused and the next package gets code 2.
// Closing any one of them is enough for the same open to succeed.
TEST_F(QepManagerTest, SeventeenthPackageIsRefusedWhileSixteenAreInUse)
{
    std::vector<Qe::Qep*> open16;
    for (int i = 0; i < 17; ++i)
        add("p" + std::to_string(i), package({member("m", std::to_string(i))}));
    for (int i = 0; i < 16; ++i) {
        Qe::Qep* q = nullptr;
        ASSERT_EQ(open("p" + std::to_string(i), q), 0);
        open16.push_back(q);
    }
    Qe::Qep* q = nullptr;
    EXPECT_EQ(open("p16", q), 2);
    Qe::qepManager.close(*open16[3]);
    EXPECT_EQ(open("p16", q), 0) << "a closed entry is taken over";
    for (Qe::Qep* e : open16)
        Qe::qepManager.close(*e);
    Qe::qepManager.close(*q);
}

TEST_F(QepManagerTest, HostileTablesStayInsideTheirBuffers)
{
    // Entries pointing past the package, names running past the table, and a
    // compressed entry cut before its stored size are all refused.
    Bytes good = package({member("a.cfg", "hello")});
    Bytes pastEnd = good;
    // The package is only 41 bytes long (data at 36 plus 5 bytes), so offset 1000 lies far outside
    // it.
    putU32(pastEnd, 20, 1000);            // member offset
    Bytes hugeSize = good;
    // Added to offset 36 in 32 bits, this size wraps round to 20, which would look like an end
    // inside the file. The bounds check must not be fooled by that.
    putU32(hugeSize, 24, 0xFFFFFFF0u);    // stored size of a stored member
    Bytes longName = good;
    longName[29] = 200;                    // name length beyond the table
    // A raw member lets the test set the flags, the size and the stored bytes itself, so the entry
    // can promise 10 bytes that its data does not deliver.
    QePack::MemberSpec raw;
    raw.raw = true;
    raw.name = "z";
    raw.rawFlags = 1;
    raw.rawSize = 10;
    raw.rawStored = {0, 10, 0};           // a stored block cut short
    Bytes cut = package({raw});

    add("pastEnd", pastEnd);
    add("hugeSize", hugeSize);
    add("longName", longName);
    add("cut", cut);
    for (char const* name : {"pastEnd", "hugeSize", "longName"}) {
        EXPECT_EQ(fs.eopen((std::string(name) + "|a.cfg").c_str()), nullptr) << name;
        Qe::Qep* q = nullptr;
        // The package itself still opens, because variant 1 does not refuse these altered tables
        // up front. The refusal comes when the member is requested, both by path and through the
        // manager.
        ASSERT_EQ(open(name, q), 0);
        Qe::FileSystem::FileContent content;
        bool base;
        EXPECT_FALSE(q->readFileContent("a.cfg", base, content)) << name;
        EXPECT_EQ(content.data, nullptr);
        Qe::qepManager.close(*q);
    }
    // The table entry of this member is sound, so opening succeeds and the damage shows only as a
    // short or failed read.
    Qe::InputStream* s = fs.eopen("cut|z");
    ASSERT_NE(s, nullptr);
    char buf[10];
    EXPECT_LT(s->read(buf, 10), 10);
    fs.close(*s);
}

// A compressed member is handed out still packed, together with the size and flags needed to
// unpack it. A stored member comes out as plain bytes.
TEST_F(QepManagerTest, ReadFileContentGivesTheStoredBytes)
{
    QePack::MemberSpec m = member("c.bin", std::string(3000, 'q'), 1, true);
    add("p.qep", package({m, member("s.txt", "plain")}));
    Qe::Qep* q = nullptr;
    ASSERT_EQ(open("p.qep", q), 0);
    Qe::FileSystem::FileContent content;
    bool base;
    ASSERT_TRUE(q->readFileContent("c.bin", base, content));
    EXPECT_EQ(content.unpackedSize, 3000);
    // 0x81 is 0x80 plus 1, matching a checked member packed with mode 1.
    EXPECT_EQ(content.flags, 0x81);
    EXPECT_LT(content.byteCount, 3000);
    Qe::MemoryInputStream packed(content.data, content.byteCount);
    Qe::QezInputStream qez;
    // The unpacked size and flags must come from the same content as the bytes, since the packed
    // data is read according to them.
    qez.setStream(packed, content.unpackedSize, static_cast<unsigned>(content.flags));
    std::string out(3000, '\0');
    EXPECT_EQ(qez.read(out.data(), 3000), 3000);
    EXPECT_EQ(out, std::string(3000, 'q'));
    // The same content object is filled again, so the packed stream above must not be read after
    // this point.
    ASSERT_TRUE(q->readFileContent("s.txt", base, content));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(content.data), 5), "plain");
    EXPECT_FALSE(q->readFileContent("nope", base, content));
    Qe::qepManager.close(*q);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
