// String tables: the file chosen by language, the ".lst" format and its
// refusals, lookups sorted and unsorted, and the score texts.
#include "qe/FileSystem.h"
#include "qe/Qep.h"
#include "qepack/PackageWriter.h"
#include "shell/Applet.h"
#include "shell/ScoreText.h"
#include "shell/StringTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Copies the units into a std::u16string so that EXPECT_EQ compares contents; a text whose data
// pointer is null comes back as the empty string.
std::u16string text(Qe::PureUcs2 t) {
    return t.data() ? std::u16string(reinterpret_cast<const char16_t*>(t.data()), static_cast<size_t>(t.length())) : u"";
}
// Cuts every 16-bit unit down to one char, so it suits only texts of plain ASCII. Values with
// other characters are compared through text() instead.
std::string ascii(Qe::PureUcs2 t) {
    std::string s;
    for (int i = 0; i < t.length(); ++i) s += static_cast<char>(t[i]);
    return s;
}

// Files served from memory; the contents live as long as the object.
class Files {
public:
    Files() { fs.setNMaxOpenedFiles(4); }
    void add(const std::string& name, const std::string& content) {
        // The content is stored first because the file entry keeps a bare pointer and a size into
        // that stored copy, not into the caller's string.
        m_contents.push_back(content);
        Qe::SimpleMemoryFileSystem::File& f = fs.m_files.add();
        f.name = Qe::String(name.c_str());
        f.data = m_contents.back().data();
        f.size = static_cast<s32>(m_contents.back().size());
    }
    Qe::SimpleMemoryFileSystem fs;

private:
    // A deque leaves its elements where they are when it grows at the end. A vector would move the
    // strings, and the pointers already handed to fs.m_files, above all those into short strings
    // held inline, would dangle.
    std::deque<std::string> m_contents;
};

// Sets the applet's global language pair for one scope. The destructor puts back the fixed pair
// "eng" and "", not the values found before, so a nested Language would not restore the outer one.
class Language {
public:
    Language(const char* code, const char* second) {
        gApplet.SetLanguage(code);
        gApplet.SetSecondLanguage(second);
    }
    ~Language() {
        gApplet.SetLanguage("eng");
        gApplet.SetSecondLanguage("");
    }
};

TEST(StringTable, FileChosenByLanguageThenSecondLanguageThenEnglish) {
    struct Case {
        const char* language;
        const char* second;
        std::vector<const char*> present;
        const char* expected;  // null: no file at all
    };
    // Each file holds its own language code as the value of HELLO, so the text found tells which
    // file was read. With "ger" and "ita" asked for and only "ita" and "eng" present, x_ger.lst is
    // missing and x_ita.lst wins. In the last row neither "spa" nor "eng" exists; the "fr" file
    // that does is no substitute, so addFile() returns false and the table stays empty.
    const Case cases[] = {
        {"fr", "", {"fr", "eng"}, "fr"},
        {"fr", "", {"eng"}, "eng"},
        {"ger", "ita", {"ita", "eng"}, "ita"},
        {"ger", "ita", {"eng"}, "eng"},
        {"spa", "", {"fr"}, nullptr},
    };
    for (const Case& c : cases) {
        Language language(c.language, c.second);
        Files files;
        for (const char* code : c.present) files.add(std::string("x_") + code + ".lst", std::string("HELLO=") + code + "\n");
        StringTable table;
        EXPECT_EQ(table.addFile(files.fs, "x", true), c.expected != nullptr) << c.language;
        if (c.expected)
            EXPECT_EQ(ascii(table.getData("HELLO")), c.expected) << c.language;
        else
            EXPECT_EQ(table.getCount(), 0);
    }
}

// A stored member is read through the package's own stream: the table
// takes the member's bytes and stops there, in every file system.
TEST(StringTable, AStoredMemberEndsWhereThePackageSaysIt) {
    Qe::qepManager.setSize(16);
    const std::string strings = "HELLO=hi\n";
    std::vector<QePack::MemberSpec> members(2);
    members[0].name = "strings_eng.lst";
    members[0].data.assign(strings.begin(), strings.end());
    // This text is itself a well-formed table line. A reader that ran on from the strings member
    // into it would gain a BEHIND key and count 2 entries instead of 1.
    const std::string behind = "BEHIND=not a string of the table\n";
    members[1].name = "z.cfg";
    members[1].data.assign(behind.begin(), behind.end());
    QePack::Bytes package;
    ASSERT_TRUE(QePack::writePackage(members, QePack::PackageOptions{}, package));
    Language language("eng", "");
    Files files;
    files.add("boot.qep", std::string(package.begin(), package.end()));
    Qe::FileSystem_General general;
    general.setNMaxOpenedFiles(4);
    general.m_memoryOnly = true;
    Qe::FileSystem_General::MemoryFile& file = general.m_memoryFiles.add();
    file.name = "boot.qep";
    // Unlike Files, which took its own copy of the package, this entry points straight into
    // package, so package must stay unchanged until general is done with it.
    file.data = package.data();
    file.size = static_cast<s32>(package.size());
    Qe::FileSystem* const previous = Qe::fileSystem;
    // Only EXPECT checks stand between here and the restore below. A failing ASSERT would return
    // at once and leave the global pointer aimed at a local that no longer exists.
    Qe::fileSystem = &general;  // its existence checks open packages through the global one
    for (Qe::FileSystem* fs : {static_cast<Qe::FileSystem*>(&files.fs), static_cast<Qe::FileSystem*>(&general)}) {
        StringTable table;
        // The part before the bar names the package, the part after it the base name of the
        // member; with "eng" set that leads to strings_eng.lst, just as "x" leads to x_eng.lst
        // among loose files.
        EXPECT_TRUE(table.addFile(*fs, "boot.qep|strings", false));
        EXPECT_EQ(ascii(table.getData("HELLO")), "hi");
        EXPECT_EQ(table.getIndex("BEHIND"), -1);
        EXPECT_EQ(table.getCount(), 1);
    }
    Qe::fileSystem = previous;
    general.destroy();
    Qe::qepManager.setSize(16);
}

TEST(StringTable, LinesOfTheFormat) {
    struct Case {
        const char* name;
        std::string file;
        const char* key;
        std::u16string value;
    };
    // The C++ escapes hide one level: "A=x\\=y\\n\n" is the file line A=x\=y\n, and its value is
    // x=y followed by a line feed. In the UTF-8 row the bytes C3 A9 become the single unit 00E9
    // and E2 82 AC becomes 20AC.
    const Case cases[] = {
        {"escapes", "A=x\\=y\\n\n", "A", u"x=y\n"},
        {"all escapes", "E=\\t\\\\\\n\\=\n", "E", u"\t\\\n="},
        {"unknown escape and trailing backslash stay", "U=a\\qb\\\n", "U", u"a\\qb\\"},
        {"byte-order mark skipped", "\xEF\xBB\xBFK=v\n", "K", u"v"},
        {"CR LF", "K=v\r\nL=w\r\n", "K", u"v"},
        {"blanks around the key go, the value stays", "  KEY\t = v \n", "KEY", u" v "},
        {"comments and blank lines", "# C=1\n\n   \n  # D=2\nD=3", "D", u"3"},
        {"UTF-8 value", "F=caf\xC3\xA9 \xE2\x82\xAC\n", "F", u"caf\u00e9 \u20ac"},
        {"empty value", "Z=\n", "Z", u""},
        {"later duplicate wins", "K=1\nK=2\n", "K", u"2"},
        {"only the first '=' splits", "K=a=b\n", "K", u"a=b"},
        {"last line without line feed", "K=v", "K", u"v"},
    };
    for (bool sort : {false, true}) {
        for (const Case& c : cases) {
            StringTable table;
            table.addText("t.lst", c.file.data(), static_cast<int>(c.file.size()), sort);
            const int index = table.getIndex(c.key);
            // The index is checked by itself because a lookup by a bad index gives an empty text,
            // which the "empty value" row would take for a pass. ASSERT ends the whole test here,
            // so later rows are not tried.
            ASSERT_GE(index, 0) << c.name << (sort ? " sorted" : "");
            EXPECT_EQ(text(table.getData(index)), c.value) << c.name << (sort ? " sorted" : "");
            EXPECT_EQ(table.getRejectedLineCount(), 0) << c.name;
        }
    }
}

TEST(StringTable, MalformedLinesAreSkippedAndTheRestIsRead) {
    struct Case {
        const char* name;
        std::string line;
    };
    // The long rows lie one past the limits: 256 key bytes, and 2 + 4095 = 4097 line bytes. C0 AF
    // spells '/' (2F) in two bytes where one is enough, which UTF-8 forbids. F0 9F 98 80 is
    // U+1F600, too large for a single 16-bit unit.
    const Case cases[] = {
        {"no '='", "NOEQUALS"},
        {"empty key", "=value"},
        {"blank key", "   =value"},
        {"key of 256 bytes", std::string(256, 'K') + "=v"},
        {"line of 4097 bytes", "L=" + std::string(4095, 'v')},
        {"broken UTF-8", "B=\xFF"},
        {"UTF-8 cut short", "B=\xC3"},
        {"overlong UTF-8", "B=\xC0\xAF"},
        {"character above U+FFFF", "B=\xF0\x9F\x98\x80"},
        {"control character in the key", "K\x01=v"},
    };
    for (const Case& c : cases) {
        // Good lines on both sides show that just the bad one is lost. For the value cut short
        // after C3 this matters most: a decoder that took the line feed for the missing second
        // byte would swallow AFTER as well.
        const std::string file = "BEFORE=1\n" + c.line + "\nAFTER=2\n";
        StringTable table;
        table.addText("t.lst", file.data(), static_cast<int>(file.size()), true);
        EXPECT_EQ(table.getRejectedLineCount(), 1) << c.name;
        EXPECT_EQ(table.getCount(), 2) << c.name;
        EXPECT_EQ(ascii(table.getData("AFTER")), "2") << c.name;
    }
    // The limits themselves are accepted.
    const std::string longest = std::string(255, 'K') + "=" + std::string(4096 - 256, 'v') + "\r\n";
    StringTable table;
    // The key has 255 bytes, '=' one and the value 3840, which makes 4096. The CR LF comes on top,
    // so the line ending does not count towards the limit.
    table.addText("t.lst", longest.data(), static_cast<int>(longest.size()), false);
    EXPECT_EQ(table.getRejectedLineCount(), 0);
    EXPECT_EQ(table.getData(std::string(255, 'K').c_str()).length(), 4096 - 256);
}

// A failed lookup shows in two ways: by key it yields the visible placeholder NOT_LOCALIZED_YET,
// by an index outside the table it yields an empty text. An empty key counts as missing.
TEST(StringTable, MissingKeysAndTheEmptyText) {
    StringTable table;
    const std::string file = "A=1\n";
    table.addText("t.lst", file.data(), static_cast<int>(file.size()), true);
    EXPECT_EQ(table.getIndex("NOPE"), -1);
    EXPECT_EQ(ascii(table.getData("NOPE")), "NOT_LOCALIZED_YET");
    EXPECT_EQ(table.getIndex(""), -1);
    EXPECT_EQ(table.getData(-1).length(), 0);
    EXPECT_EQ(table.getData(99).length(), 0);
    EXPECT_EQ(table.getEmptyText().length(), 0);
}

TEST(StringTable, SortedAndUnsortedTablesFindEveryKeyAlike) {
    // Keys sharing their first eight bytes, prefixes of each other, and
    // bytes above 0x7F exercise every branch of the comparison.
    std::vector<std::string> keys = {"A", "AB", "ABCDEFGH", "ABCDEFGHI", "ABCDEFGHJ", "ABCDEFG", "\xC3\xA9t\xC3\xA9", "z"};
    // 7919 and 1000 have no common factor, so the 500 numbers are all different, and they come out
    // of order: 0, 919, 838, 757 and so on. The sorted table therefore has real sorting to do.
    for (int i = 0; i < 500; ++i) keys.push_back("KEY_LONG_PREFIX_" + std::to_string(i * 7919 % 1000));
    std::string file;
    for (size_t i = 0; i < keys.size(); ++i) file += keys[i] + "=" + std::to_string(i) + "\n";
    // A second file repeats some keys: its values win.
    std::string second = "A=new\nKEY_LONG_PREFIX_919=new\n";
    StringTable unsorted, sorted;
    unsorted.addText("1.lst", file.data(), static_cast<int>(file.size()), false);
    unsorted.addText("2.lst", second.data(), static_cast<int>(second.size()), false);
    sorted.addText("1.lst", file.data(), static_cast<int>(file.size()), true);
    sorted.addText("2.lst", second.data(), static_cast<int>(second.size()), true);
    EXPECT_TRUE(sorted.isSorted());
    // The two keys repeated by the second file replace their entries and add none.
    // KEY_LONG_PREFIX_919 is keys[9], so its value changes from "9" to "new".
    EXPECT_EQ(sorted.getCount(), static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string want = (keys[i] == "A" || keys[i] == "KEY_LONG_PREFIX_919") ? "new" : std::to_string(i);
        EXPECT_EQ(ascii(sorted.getData(keys[i].c_str())), want) << keys[i];
        EXPECT_EQ(ascii(unsorted.getData(keys[i].c_str())), want) << keys[i];
    }
    // Near misses: one key that extends a stored key, two that are mere prefixes, "0" which sorts
    // before everything stored, and "AA" which falls between "A" and "AB".
    for (const char* missing : {"ABCDEFGHIJ", "ABCDEF", "KEY_LONG_PREFIX_", "0", "zz", "AA"}) {
        EXPECT_EQ(sorted.getIndex(missing), -1) << missing;
        EXPECT_EQ(unsorted.getIndex(missing), -1) << missing;
    }
}

TEST(StringTable, ArbitraryBytesNeverBreakTheReader) {
    // Deterministic noise with many line feeds, '=' and backslashes.
    uint32_t state = 12345;
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        const int n = static_cast<int>(state % 6000);
        for (int i = 0; i < n; ++i) {
            // The unsigned product wraps at 32 bits, which is well defined, so every run sees the
            // same bytes. The state carries over from round to round; the first has 12345 % 6000 =
            // 345 bytes. The choice below uses the bits from 16 up, as the low bits of such a
            // generator repeat after a short period.
            state = state * 1664525u + 1013904223u;
            const char pick[] = {'\n', '=', '\\', 'A', '\r', '#', static_cast<char>(state >> 24)};
            bytes += pick[(state >> 16) % 7];
        }
        StringTable table;
        table.addText("noise.lst", bytes.data(), static_cast<int>(bytes.size()), (round & 1) != 0);
        for (int i = 0; i < table.getCount(); ++i) {
            const Qe::PureString key = table.getKey(i);
            // Only presence is asked for, not index i: noise can hold the same key twice, and then
            // the lookup may rightly answer with the other entry.
            EXPECT_EQ(table.getIndex(key) >= 0, true);
        }
    }
}

TEST(ScoreText, GroupsOfThreeAndMillionsFromTheLimit) {
    // The million sign is looked up in this shared table, so the test fills it with its own and
    // clears it again at the end, lest other tests find the entry.
    StringTable::sInstance.clear();
    const std::string signs = "MILLION_SIGN=\xC2\xA0M\n";
    StringTable::sInstance.addText("gui_eng.lst", signs.data(), static_cast<int>(signs.size()), true);
    struct Case {
        long long value;
        long long limit;
        std::u16string expected;
    };
    // A value that reaches the limit is shown in whole millions, cut and not rounded: 1234567890
    // gives 1,234 and the sign, though 1234.57 is nearer to 1,235. The limit itself is already
    // shortened, 999999999 is not. LLONG_MIN has no positive counterpart in long long, so simply
    // negating it would overflow.
    const Case cases[] = {
        {7654321, 1000000000, u"7,654,321"},
        {0, 1000000000, u"0"},
        {999, 1000000000, u"999"},
        {1000, 1000000000, u"1,000"},
        {999999999, 1000000000, u"999,999,999"},
        {1000000000, 1000000000, u"1,000\u00a0M"},
        {1234567890, 1000000000, u"1,234\u00a0M"},
        {-1234567, 1000000000, u"-1,234,567"},
        {LLONG_MIN, 1000000000, u"-9,223,372,036,854,775,808"},
        {5000000000LL, 0, u"5,000,000,000"},  // no limit
        {5000000000LL, -1, u"5,000,000,000"},
        {LLONG_MAX - 1, LLONG_MAX, u"9,223,372,036,854,775,806"},
    };
    for (const Case& c : cases) {
        u16 buffer[64];
        Qe::StaticUcs2 out(buffer, 64);
        getScoreString(c.value, out, c.limit);
        EXPECT_EQ(text(out), c.expected) << c.value;
    }
    // A short buffer keeps what fits.
    u16 small[3];
    // All three units hold text, so none is set aside for a terminator; the digits beyond are
    // dropped without an error.
    Qe::StaticUcs2 out(small, 3);
    getScoreString(7654321, out, 1000000000);
    EXPECT_EQ(text(out), u"7,6");
    StringTable::sInstance.clear();
}

TEST(ScoreText, UserIdsAndTheUndecidedTables) {
    u16 buffer[32];
    Qe::StaticUcs2 out(buffer, 32);
    // The largest id would read -1 if it passed through a signed type. The second call reuses the
    // same buffer and must replace the 20 digits, not append to them.
    getUserIDString(UINT64_MAX, out);
    EXPECT_EQ(ascii(out), "18446744073709551615");
    getUserIDString(0, out);
    EXPECT_EQ(ascii(out), "0");
    for (int value : {0, 1, 1000000, -1}) {
        EXPECT_EQ(getScoreLimitString(value).length(), 0);
        EXPECT_EQ(getPenaltyString(value).length(), 0);
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
