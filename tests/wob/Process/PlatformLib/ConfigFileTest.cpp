/*
 * Checks the configuration text parser and writer by turning their results into plain strings.
 * Parsed takes a text through a buffer, a reader and ConfigFile::Parse; tokens and dump then
 * flatten what came out, so an expected result fits in one short literal. The writer is checked by
 * its exact output and by parsing that output with a second ConfigFile. The loading cases go
 * through temporary files that hold either plain text or a package.
 */
#include "Process/PlatformLib/ConfigFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "qe/Qep.h"
#include "PackageFixture.h"
#include "qepack/PackageWriter.h"
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

namespace {
// The result of Parse is kept in ok rather than asserted here, so that a case can also expect a
// failure. Members are destroyed in reverse order, so the text buffer outlives the ConfigFile
// parsed from it.
struct Parsed {
    RCOReference<DataBuffer> text;
    ConfigFile file;
    bool ok = false;
    explicit Parsed(const std::string& source) {
        text = DataBuffer::Copy(source.data(), static_cast<int>(source.size()));
        ReadBuffer reader(text);
        ok = file.Parse(reader, false);
    }
};

// Null and empty must stay distinguishable: a NULL value prints as <null>, while an empty quoted
// value prints as nothing.
std::string str(Qe::PureString s) { return s.isNull() ? "<null>" : std::string(s.data(), s.length()); }

std::vector<std::string> tokens(const ConfigFile& f) {
    std::vector<std::string> out;
    for (int i = 0; i < f.GetTokenCount(); ++i) out.push_back(str(f.GetToken(i)));
    return out;
}

// The tree as text: name=value for values, name{...} and name[...] for
// containers; unnamed entries without the name.
std::string dump(ConfigPosition p) {
    // Recurses into containers and puts one space between siblings, none at the ends. The name of
    // p itself is not printed, so the root's name needs its own check.
    std::string out;
    for (ConfigPosition c = p.GetFirstChild(); c.IsValid(); c = c.GetNextSibling()) {
        if (!out.empty()) out += ' ';
        out += str(c.GetName());
        if (c.GetType() == ConfigNode_Value)
            out += (c.GetName().isEmpty() ? "" : "=") + str(c.GetValue());
        else
            out += (c.GetType() == ConfigNode_Struct ? "{" : "[") + dump(c) + (c.GetType() == ConfigNode_Struct ? "}" : "]");
    }
    return out;
}
} // namespace

TEST(ConfigFile, Tokenizes) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // Quotes are stripped, and a # inside them is text, while outside it drops the rest of the
    // line. An empty quoted string still counts as a token. The byte order mark is a separate
    // literal because a hex escape takes every hex digit that follows: written together, the a
    // would become part of the escape.
    const Case cases[] = {
        {"a=\"x y\"", {"a", "=", "x y"}},
        {"a = \"#x\" # \"c\" comment\nb", {"a", "=", "#x", "b"}},
        {"a = 1\r\nb = 2\r\n", {"a", "=", "1", "b", "=", "2"}},
        {"\xEF\xBB\xBF" "a = 1", {"a", "=", "1"}},
        {"s={k=[\"\"]}", {"s", "=", "{", "k", "=", "[", "", "]", "}"}},
        {"ab", {}},
    };
    for (const Case& c : cases) {
        Parsed p(c.text);
        EXPECT_EQ(tokens(p.file), c.expected) << c.text;
    }
}

TEST(ConfigFile, BuildsTrees) {
    struct Case {
        const char* text;
        const char* tree;
    };
    // Siblings that share a name are gathered into an array of that name, and each child keeps the
    // name: k = 1 k = 2 becomes k[k=1 k=2]. Writing that array out explicitly gives the same tree,
    // not a nested one, and unnamed entries are not gathered. Closing brackets without an opening
    // one are skipped. NULL means null with or without quotes.
    const Case cases[] = {
        {"ab", ""},
        {"a = 1 b = \"two\"", "a=1 b=two"},
        {"s = { k = 1 k = 2 k = 3 m = 4 }", "s{k[k=1 k=2 k=3] m=4}"},
        {"} ] a = 1", "a=1"},
        {"a = NULL b = \"NULL\" c = \"\"", "a=<null> b=<null> c="},
        {"l = [ \"x\" \"x\" ]", "l[x x]"},
        {"k = 1 k = 2", "k[k=1 k=2]"},
        {"s = { k = 1 k = 2 } t = 3", "s{k[k=1 k=2]} t=3"},
        {"s = { k = 1 k = 2 } t = { }", "s{k[k=1 k=2]} t{}"},
        {"k = [ k = 1 k = 2 ]", "k[k=1 k=2]"},
        {"\xEF\xBB\xBF" "a = 1", "a=1"},
    };
    for (const Case& c : cases) {
        Parsed p(c.text);
        ASSERT_TRUE(p.ok) << c.text;
        EXPECT_EQ(dump(p.file.GetRoot()), c.tree) << c.text;
        EXPECT_EQ(str(p.file.GetRoot().GetName()), "ROOT");
    }
}

TEST(ConfigFile, ImplicitArrayChildrenPointAtTheArray) {
    Parsed p("s = { k = 1 k = 2 k = 3 }");
    // The source has no array, yet looking up k finds the gathered array and not the first value.
    ConfigPosition k = p.file.GetRoot().FindChild("s").FindChild("k");
    ASSERT_EQ(k.GetType(), ConfigNode_Array);
    int children = 0;
    for (ConfigPosition c = k.GetFirstChild(); c.IsValid(); c = c.GetNextSibling(), ++children) {
        // The values have to be linked to the array that was put above them; a parent index still
        // naming the struct s would make a walk upwards skip a level.
        EXPECT_EQ(c.GetParent().index, k.index);
        EXPECT_EQ(str(c.GetValue()), std::to_string(children + 1));
    }
    EXPECT_EQ(children, 3);
}

TEST(ConfigFile, MoreNodesThanTheFormatCanNumberAreRejected) {
    std::string text;
    for (int i = 0; i < 65534; ++i) text += "\"v\" ";
    Parsed fits(text); // root + 65534 values: the largest tree
    EXPECT_TRUE(fits.ok);
    EXPECT_EQ(fits.file.GetNodeCount(), 65535);
    // One value more would need 65536 nodes with the root. The parse then fails as a whole and
    // leaves no valid root, so a caller cannot mistake a partial tree for the full one.
    Parsed over(text + "\"v\"");
    EXPECT_FALSE(over.ok);
    EXPECT_FALSE(over.file.GetRoot().IsValid());
}

TEST(ConfigFile, WriterOutputParsesBackToTheSameTree) {
    ConfigFile writer;
    // Entries go into the container opened last until its End call, so the order of the calls is
    // the structure of the output.
    writer.AddStruct("s");
    writer.AddValue("name", "a value # with hash");
    // A null string is written as NULL without quotes, which reads back as null and not as empty
    // text.
    writer.AddValue("nothing", Qe::PureString());
    writer.AddArray("list");
    writer.AddValue("", "one");
    writer.AddValue("", "two");
    writer.EndArray();
    writer.EndStruct();
    RCOReference<WriteBuffer> out = writer.GetOutput();
    EXPECT_EQ(std::string(out->GetData(), out->GetLength()),
              "s = {\n\tname = \"a value # with hash\"\n\tnothing = NULL\n\tlist = [\n\t\t\"one\"\n\t\t\"two\"\n\t]\n}\n");
    ConfigFile reader;
    ReadBuffer text(out);
    ASSERT_TRUE(reader.Parse(text, false));
    EXPECT_EQ(dump(reader.GetRoot()), "s{name=a value # with hash nothing=<null> list[one two]}");
}

TEST(ConfigFile, WriterRefusesTextsThatWouldInjectStructure) {
    ConfigFile writer;
    writer.AddValue("ok", "1");
    // Each refused text would end its entry early or change the nesting when read back. A # is
    // refused in names only: inside a quoted value it is plain text, as the round trip above
    // shows.
    EXPECT_FALSE(writer.AddValue("a", "x\" admin = \"1"));
    EXPECT_FALSE(writer.AddValue("b", "x\nadmin = 1"));
    EXPECT_FALSE(writer.AddValue("c", "}"));
    EXPECT_FALSE(writer.AddValue("d e", "1"));
    // A name with '#' would read back as the start of a comment, losing the
    // entry (and, in an array or struct name, its contents).
    EXPECT_FALSE(writer.AddValue("f#g", "1"));
    EXPECT_FALSE(writer.AddValue("#h", "1"));
    // A refused container still has to be closed. Until its EndArray or EndStruct, entries are
    // refused too, instead of landing in the parent; afterwards the writer accepts again, so
    // "last" ends up beside "ok".
    EXPECT_FALSE(writer.AddArray("i#"));
    EXPECT_FALSE(writer.AddValue("inner", "dropped with its container"));
    writer.EndArray();
    EXPECT_FALSE(writer.AddStruct("x=y"));
    EXPECT_FALSE(writer.AddValue("inner", "dropped with its container"));
    writer.EndStruct();
    EXPECT_TRUE(writer.AddValue("last", "2"));
    ConfigFile reader;
    ReadBuffer text(writer.GetOutput());
    reader.Parse(text, false);
    EXPECT_EQ(dump(reader.GetRoot()), "ok=1 last=2");
}

TEST(ConfigFile, LoadsAFileOrThePackageEmbeddedInIt) {
    Qe::fileSystem->setNMaxOpenedFiles(16);
    Qe::qepManager.setSize(16);
    // A package with the one stored member "c.cfg".
    QePack::MemberSpec member;
    member.name = "c.cfg";
    const std::string text = "a = \"1\"";
    member.data.assign(text.begin(), text.end());
    QePack::Bytes bytes;
    ASSERT_TRUE(QePack::writePackage({member}, QePack::PackageOptions{}, bytes));
    const std::string packaged(bytes.begin(), bytes.end());

    struct Case {
        const char* name;
        std::string bytes;
    };
    // Both contents define a as "1", so one lookup serves both. In the plain text it comes second,
    // behind b.
    const Case cases[] = {{"plain", "b = \"2\" a = \"1\""}, {"packaged", packaged}};
    for (const Case& c : cases) {
        // Declared inside the loop because mkstemp overwrites the X characters; a used path would
        // no longer be a valid template.
        char path[] = "/tmp/platform-config-XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        close(fd);
        ConfigFile file;
        ASSERT_TRUE(file.LoadFromFile(path, false)) << c.name;
        EXPECT_EQ(str(file.GetRoot().FindChild("a").GetValue()), "1") << c.name;
        // With the file gone the second load must fail without touching the tree from the first.
        std::remove(path);
        EXPECT_FALSE(file.LoadFromFile(path, false)) << c.name;
        EXPECT_EQ(str(file.GetRoot().FindChild("a").GetValue()), "1") << c.name; // tree kept
    }
}

// A configuration packed into a file is unpacked whole, whatever its size
// against the unpacker's 64 KiB chunks and whatever the member's mode.
TEST(ConfigFile, LoadsAPackagedFileAcrossTheUnpackersChunksInEveryMode) {
    Qe::fileSystem->setNMaxOpenedFiles(16);
    Qe::qepManager.setSize(16);
    char path[] = "/tmp/platform-config-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (int size : PlatformTest::chunkEdgeSizes()) {
        for (int mode = 0; mode <= 4; ++mode) {
            SCOPED_TRACE(testing::Message() << size << " bytes, mode " << mode);
            const std::string& packaged = PlatformTest::chunkEdgePackage(size, mode);
            // Mode "wb" truncates, so a shorter package leaves no tail of a longer one from an
            // earlier round.
            FILE* out = std::fopen(path, "wb");
            ASSERT_TRUE(out);
            ASSERT_EQ(std::fwrite(packaged.data(), 1, packaged.size(), out), packaged.size());
            std::fclose(out);
            ConfigFile file;
            ASSERT_TRUE(file.LoadFromFile(path, false));
            EXPECT_EQ(str(file.GetRoot().FindChild("z").GetValue()), "end");
            // Of the size bytes of text, 17 are not part of a's value: a text of 1000 bytes would
            // give a value of 983. Together with the check of z this shows that neither the long
            // value nor the entry z was lost.
            EXPECT_EQ(file.GetRoot().FindChild("a").GetValue().length(), size - 17);
        }
    }
    std::remove(path);
}

} }  // namespace QE_TEST_FILE_SCOPE
