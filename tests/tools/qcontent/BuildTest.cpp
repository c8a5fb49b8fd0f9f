// The content tool's command line on small data folders: what fails the
// build (with file and line, writing nothing), and what a build writes.
#include "ContentTestSupport.h"

#include "qcontent/Lint.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace QContentTest;

// A data folder with a manifest; a package from an earlier build sits in the
// output folder, so a failed build can be seen to keep it.
struct Fixture {
    TempFolder data;
    TempFolder out;

    // The "old" text is only a marker: expectFailure reads it back, so a failed build that touched
    // p.qep shows up.
    explicit Fixture(std::string const& manifest) { data.write("content.cfg", manifest); out.write("p.qep", "old"); }

    RunResult build() const { return runTool({"build", data.path(), out.path()}); }
    // Failed, naming `where`, and the old package is still there.
    void expectFailure(RunResult const& r, std::string const& where) const
    {
        // Code 1 means the content failed; a wrong command line gives 2.
        EXPECT_EQ(r.code, 1) << r.err;
        // `where` is a path, or a path with ":line" when the fault has a line. The text after it
        // must follow directly, so passing a bare path also checks that no line number is printed.
        EXPECT_NE(r.err.find(where + ": error: "), std::string::npos) << r.err;
        EXPECT_EQ(out.read("p.qep"), "old");
    }
};

// The members of a package, in table order, read by the engine's reader.
std::vector<std::pair<std::string, std::string>> membersOf(std::string const& package)
{
    std::vector<QContent::PackageMember> members;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(QContent::readPackage(QContent::Bytes(package.begin(), package.end()), members));
    std::vector<std::pair<std::string, std::string>> out;
    for (auto const& m : members)
        out.emplace_back(m.name, std::string(m.data.begin(), m.data.end()));
    return out;
}

// The member name makes this table "s" (the part before the last underscore), the name that
// required.cfg uses for it below.
std::string const kStringsMember = "name = s_eng.lst source = t/s_eng.lst stage = strings";

TEST(ContentStrings, EveryLineTheGameWouldSkipFailsWithFileAndLine)
{
    // Each line breaks one limit by the least amount. "K=" plus 4095 letters is 4097 bytes, one
    // over 4096. The 256-byte key makes a line of only 258 bytes, so the key limit is what stops
    // it.
    struct Case {
        char const* name;
        std::string line;
        char const* complaint;
    } const cases[] = {
        {"no '='", "JUST_A_KEY", "no '='"},
        {"value not UTF-8", "K=caf\xE9", "not UTF-8"},
        {"character above U+FFFF", "K=\xF0\x9F\x8E\xB1", "16-bit"},
        {"line of 4097 bytes", "K=" + std::string(4095, 'a'), "longer than 4096"},
        {"key of 256 bytes", std::string(256, 'K') + "=v", "longer than 255"},
        {"repeated key", "GOOD=again", "'GOOD' repeated (first at line 2)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(manifestOf({kStringsMember}));
        std::string const table = f.data.write("t/s_eng.lst", "# texts\nGOOD=fine\n" + c.line + "\nLAST=ok\n");
        RunResult const r = f.build();
        f.expectFailure(r, table + ":3");
        EXPECT_NE(r.err.find(c.complaint), std::string::npos) << r.err;
    }
}

TEST(ContentStrings, ByteOrderMarkCrlfAndEscapesPass)
{
    Fixture f(manifestOf({kStringsMember}));
    std::string const text = "\xEF\xBB\xBF# texts\r\nA=one\\ntwo\r\nB=tab\\there\r\nC=back\\\\slash\r\nD=x\\=y\r\n";
    f.data.write("t/s_eng.lst", text);
    RunResult const r = f.build();
    ASSERT_EQ(r.code, 0) << r.err;
    auto const members = membersOf(f.out.read("p.qep"));
    ASSERT_EQ(members.size(), 1u);
    // The strings stage checks the table but packs its bytes unchanged: the byte order mark, the
    // carriage returns and the escapes are all still there.
    EXPECT_EQ(members[0].second, text);
}

TEST(ContentStrings, KeysTheCodeAsksForMustBeThere)
{
    Fixture f(manifestOf({kStringsMember}));
    std::string const table = f.data.write("t/s_eng.lst", "MBOK=OK\n");
    // The outer key is the package file without its .qep, the inner one the table, and the list
    // holds the keys that table must have.
    f.data.write("strings/required.cfg", "p = { s = [ MBOK GO_ONLINE ] }\n");
    RunResult r = f.build();
    // A missing key has no line of its own, so the error names the table file alone.
    f.expectFailure(r, table);
    EXPECT_NE(r.err.find("'GO_ONLINE' missing"), std::string::npos) << r.err;
    // The quotes matter: only the missing key may be reported, not the one that is present.
    EXPECT_EQ(r.err.find("'MBOK'"), std::string::npos) << r.err;

    // A table required.cfg names that no package has is a stale entry.
    f.data.write("strings/required.cfg", "p = { s = [ MBOK ] other = [ X ] }\n");
    r = f.build();
    // The blame moves from the table to required.cfg, since the table now has every key asked of
    // it.
    f.expectFailure(r, f.data.file("strings/required.cfg"));
    EXPECT_NE(r.err.find("p.other"), std::string::npos) << r.err;
}

TEST(ContentStrings, TheTableIsTheNameBeforeTheLastUnderscore)
{
    // The folder is dropped before the split, so the underscore in "a/b_c/" does not count and
    // menu_text_fra gives "menu_text". The result is empty without an underscore, with nothing
    // before or after it, or with an extension other than .lst.
    struct Case {
        char const* member;
        char const* table;
    } const cases[] = {
        {"gui/strings_eng.lst", "strings"},
        {"table_strings_eng.lst", "table_strings"},
        {"a/b_c/menu_text_fra.lst", "menu_text"},
        {"strings.lst", ""},
        {"_eng.lst", ""},
        {"strings_.lst", ""},
        {"strings_eng.txt", ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(QContent::stringTableName(c.member), c.table) << c.member;
}

TEST(ContentConfig, AnUnclosedBlockFailsWhereTheParserStopped)
{
    Fixture f(manifestOf({"name = c.cfg source = c/c.cfg stage = config"}));
    std::string const file = f.data.write("c/c.cfg", "a = 1\nb = {\n  c = 2\n");
    RunResult const r = f.build();
    f.expectFailure(r, file + ":3");
}

TEST(ContentManifest, BadRecipesFailNamingTheFile)
{
    TempFolder art;
    // A 4 by 4 picture of 4 bytes a pixel takes the 64 bytes given. It lives in a separate folder
    // and only supplies bytes for the damaged PNG below.
    ASSERT_TRUE(writePng(art.file("ok.png"), QContent::Picture{4, 4, std::vector<u8>(64, 9)}, PngForm::Rgba8));
    std::string const png = art.read("ok.png");
    // Faults of the recipe itself are reported against content.cfg, faults of a source against
    // that source. For the unreadable PNG, 20 bytes are cut: the closing IEND chunk is 12 bytes,
    // so the cut also takes 8 bytes from the chunk before it.
    struct Case {
        char const* name;
        std::string member;
        std::string source, content;  // a source file to write, if any
        std::string where;            // the file named, relative to the data folder
        char const* complaint;
    } const cases[] = {
        {"missing source", "name = a source = t/missing.txt stage = copy", "", "", "t/missing.txt", "cannot read"},
        {"unknown stage", "name = a source = t/a.txt stage = compile", "t/a.txt", "x", "content.cfg",
         "unknown stage 'compile'"},
        {"member climbing out", "name = \"../x\" source = t/a.txt stage = copy", "t/a.txt", "x", "content.cfg",
         "bad member name"},
        {"absolute member", "name = /x source = t/a.txt stage = copy", "t/a.txt", "x", "content.cfg",
         "bad member name"},
        {"source outside the data folder", "name = a source = \"../a.txt\" stage = copy", "", "", "content.cfg",
         "bad source path"},
        {"unknown option", "name = a source = t/a.txt stage = copy format = dxt1", "t/a.txt", "x", "content.cfg",
         "takes no option 'format'"},
        {"unreadable PNG", "name = a.qet source = t/a.png stage = texture", "t/a.png",
         png.substr(0, png.size() - 20), "t/a.png", "unreadable PNG"},
        {"SVG that does not parse", "name = a.qet source = t/a.svg stage = texture width = 8 height = 8", "t/a.svg",
         "<svg><g>", "t/a.svg", "SVG does not parse"},
        {"SVG without a size", "name = a.qet source = t/a.svg stage = texture", "t/a.svg",
         "<svg xmlns='http://www.w3.org/2000/svg'/>", "t/a.svg", "'width' and 'height'"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(manifestOf({c.member}));
        // Left out when the source must not exist (t/missing.txt) or when its path is refused
        // (../a.txt).
        if (!c.source.empty())
            f.data.write(c.source, c.content);
        RunResult const r = f.build();
        f.expectFailure(r, f.data.file(c.where));
        EXPECT_NE(r.err.find(c.complaint), std::string::npos) << r.err;
    }
}

TEST(ContentManifest, MalformedManifestsFail)
{
    struct Case {
        std::string text;
        char const* complaint;
    } const cases[] = {
        {"packages += {\n  file = p.qep\n  members += { name = a\n", "content.cfg:3: error:"},
        {"package += { file = p.qep }\n", "unknown key 'package'"},
        {"packages += { file = p.zip }\n", "ending in .qep"},
        {"packages += { file = p.qep mode = 7 }\n", "'mode'"},
        {"packages += { file = p.qep }\npackages += { file = p.qep }\n", "two packages write p.qep"},
        {manifestOf({"name = a source = t/a.txt stage = copy", "name = a source = t/b.txt stage = copy"}),
         "two members named 'a'"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        Fixture f(c.text);
        // Both sources exist in every case, so the duplicate member name cannot be hidden behind a
        // source that cannot be read.
        f.data.write("t/a.txt", "a");
        f.data.write("t/b.txt", "b");
        RunResult const r = f.build();
        // The same three checks as expectFailure, but the complaint is searched for alone because
        // not every case fixes the text before it.
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.complaint), std::string::npos) << r.err;
        EXPECT_EQ(f.out.read("p.qep"), "old");
    }
}

TEST(ContentManifest, AFileNoMemberNamesFailsTheCheck)
{
    Fixture f(manifestOf({"name = a.txt source = t/a.txt stage = copy"}));
    f.data.write("t/a.txt", "a");
    f.data.write("t/.a.txt.swp", "editor state");
    // Passing with the editor's swap file present shows that this hidden file is not counted as
    // forgotten, and that the later failure comes from the added file alone.
    ASSERT_EQ(runTool({"check", f.data.path()}).code, 0);
    std::string const added = f.data.write("t/added.txt", "forgotten");
    RunResult const r = runTool({"check", f.data.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(added + ": error: no member"), std::string::npos) << r.err;
}

TEST(ContentBuild, EqualSourcesGiveByteIdenticalPackagesInNameOrder)
{
    TempFolder data, first, second;
    // The members are listed as z, gui/b, a, the reverse of name order, and use three different
    // stages, so the order checked at the end cannot come from the manifest.
    data.write("content.cfg", manifestOf({"name = z.txt source = t/z.txt stage = copy",
                                          "name = gui/b.cfg source = t/b.cfg stage = config",
                                          "name = a.qet source = t/a.png stage = texture format = dxt5 mips = 1"},
                                         3));
    data.write("t/z.txt", std::string(3000, 'z'));
    data.write("t/b.cfg", "x = { y = [1 2] }\n");
    QContent::Picture const picture{16, 16, std::vector<u8>(16 * 16 * 4, 77)};
    ASSERT_TRUE(writePng(data.file("t/a.png"), picture, PngForm::Rgba8));
    ASSERT_EQ(runTool({"build", data.path(), first.path()}).code, 0);
    // Changes the source's time but not its content: a package that stored file times would differ
    // between the two builds.
    std::filesystem::last_write_time(data.file("t/z.txt"), std::filesystem::file_time_type::clock::now());
    ASSERT_EQ(runTool({"build", data.path(), second.path()}).code, 0);
    std::string const package = first.read("p.qep");
    EXPECT_EQ(package, second.read("p.qep"));
    std::vector<std::string> names;
    for (auto const& m : membersOf(package))
        names.push_back(m.first);
    // Sorted by the full member name including its folder, so "gui/b.cfg" falls between "a.qet"
    // and "z.txt".
    EXPECT_EQ(names, (std::vector<std::string>{"a.qet", "gui/b.cfg", "z.txt"}));
}

TEST(ContentBuild, OnePackageWithItsDepfile)
{
    TempFolder data, out;
    // The source path is quoted because its folder has a space in it, which the depfile then has
    // to escape. The second package is there to be left out by --package.
    data.write("content.cfg", manifestOf({"name = a.txt source = \"t t/a.txt\" stage = copy"}) +
                                  "packages += { file = q.qep members += { name = b source = u/b stage = copy } }\n");
    data.write("t t/a.txt", "a");
    data.write("u/b", "b");
    RunResult const r = runTool({"build", data.path(), out.path(), "--package", "p.qep", "--depfile", out.file("p.d")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(out.exists("p.qep"));
    EXPECT_FALSE(out.exists("q.qep"));
    std::string const depfile = out.read("p.d");
    // In a depfile a space inside a path is written as backslash and space, or it would end the
    // path.
    std::string const escaped = data.path() + "/t\\ t";
    // The entry with a space on both sides is the source folder itself, listed as a dependency
    // apart from the file in it. "/qcontent" is the program path that runTool passes in.
    for (std::string const& want : {out.file("p.qep") + ":", data.file("content.cfg"), escaped + "/a.txt",
                                    " " + escaped + " ", std::string("/qcontent")})
        EXPECT_NE(depfile.find(want), std::string::npos) << want << "\n" << depfile;
    // u/b belongs only to q.qep, so it must not make p.qep rebuild.
    EXPECT_EQ(depfile.find("u/b"), std::string::npos) << depfile;
}

TEST(ContentBuild, CommandLineUsage)
{
    RunResult r = runTool({"--help"});
    EXPECT_EQ(r.code, 0);
    for (char const* word : {"build", "check", "--package", "--depfile", "copy", "config", "strings", "texture"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    // In turn: no command, an unknown command, one folder too few, one too many, an unknown
    // option, and an option without its value.
    for (std::vector<std::string> const& args : std::vector<std::vector<std::string>>{
             {}, {"make"}, {"build", "data"}, {"check", "a", "b"}, {"build", "a", "b", "--zip"}, {"build", "a", "b", "--package"}}) {
        r = runTool(args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("qcontent: "), std::string::npos);
    }
    // The command line is right here and only the manifest is absent, so the code is 1 and not 2.
    TempFolder empty;
    r = runTool({"check", empty.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("content.cfg: error: cannot read"), std::string::npos) << r.err;
}

// One build of the whole data folder: it passes every stage and check (as
// `qcontent check` would; a build runs them all before it writes), and its
// packages are those the build system made, byte for byte: two builds give
// the same bytes. (A build of every package is the costliest step of
// these tests in a sanitizer build: the data folder is built here once.)
TEST(ContentShipped, TheDataFolderBuildsToThePackagesOfThisBuildByteForByte)
{
    char const* data = std::getenv("QE_TEST_DATA");
    char const* built = std::getenv("QE_CONTENT_DIR");
    // ASSERT stops the test here; going on would build strings from a null pointer.
    ASSERT_NE(data, nullptr);
    ASSERT_NE(built, nullptr);
    TempFolder fresh;
    RunResult const r = runTool({"build", data, fresh.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    int packages = 0;
    for (auto const& entry : std::filesystem::directory_iterator(fresh.path())) {
        std::string const name = entry.path().filename().string();
        SCOPED_TRACE(name);
        // A package absent from the build's folder reads as empty text, so the comparison below
        // fails and the trace gives its name.
        std::ifstream in(std::string(built) + "/" + name, std::ios::binary);
        std::string const ours((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(fresh.read(name), ours);
        ++packages;
    }
    // Without this, a build that wrote nothing would pass, as the loop would have compared
    // nothing.
    EXPECT_GE(packages, 1);
}

TEST(ContentShipped, TheBuiltGameConfigListsItsMembersInNameOrder)
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    ASSERT_NE(built, nullptr);
    std::ifstream in(std::string(built) + "/game_cfg.qep", std::ios::binary);
    ASSERT_TRUE(in) << "the build's game_cfg.qep";
    std::string const package((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    for (auto const& m : membersOf(package))
        names.push_back(m.first);
    // An empty list counts as sorted, so the order check below needs this one to mean anything.
    EXPECT_FALSE(names.empty());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), "Config.cfg"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "strings_eng.lst"), names.end());
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
