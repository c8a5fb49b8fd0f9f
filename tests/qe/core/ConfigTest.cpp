// The configuration language: statements, operators, values, messages, files.
#include "qe/Config.h"

#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Qe;

namespace {

// A compact picture of a tree: none "~", text as is, list "(a b)",
// block "{k=v k=v}".
std::string dump(const ConfigValue& value);

// Writes nodes in stored order and without outer braces; the braces come from the overload for
// values when the tree is a nested block. The two overloads call each other, one level of nesting
// at a time, so "b = { x = 1 }" becomes "b={x=1}".
std::string dump(const Config& config)
{
    std::string out;
    for (int i = 0; i < config.nodes.count; ++i) {
        const ConfigNode& node = config.nodes.items[i];
        if (i) out += ' ';
        out.append(node.name.data(), node.name.length());
        out += '=';
        out += dump(node.value);
    }
    return out;
}

std::string dump(const ConfigValue& value)
{
    switch (value.kind()) {
    // Text is written without quotes, so an empty text gives nothing where a missing value gives
    // "~". A text with a space looks like two list items: "q r" inside a list is one item,
    // although its picture reads q r.
    case ConfigValue::Text:
        return std::string(value.getString().data(), value.getString().length());
    case ConfigValue::Block:
        return "{" + dump(*value.getConfig()) + "}";
    case ConfigValue::List: {
        std::string out = "(";
        for (int i = 0; i < value.count(); ++i) {
            if (i) out += ' ';
            out += dump(value[i]);
        }
        return out + ")";
    }
    default:
        return "~";
    }
}

// Swaps a null data pointer for "" before the string is built, so a message object with no text
// gives an empty string.
std::string messagesOf(const TextFileMessages& messages)
{
    return std::string(messages.text.data() ? messages.text.data() : "", messages.text.length());
}

struct LoadCase {
    const char* text;
    // What load returns, which is separate from whether something was reported: a statement
    // without an operator leaves a message, yet the load succeeds.
    bool ok;
    const char* tree;      // dump after the load
    const char* message;   // expected in the messages ("" for none)
};

// GoogleTest finds this by argument type and prints the configuration text when a case fails,
// instead of the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// "3_c_1_c_2" for case 3, "c += 1 c += 2": the case's number and the start
// of its text in letters, digits and underscores.
std::string loadCaseName(const ::testing::TestParamInfo<LoadCase>& info)
{
    // The index in front keeps names unique when two texts start alike, as test names have to be
    // within a suite.
    std::string name = std::to_string(info.index);
    bool gap = true;
    // The limit is tested before each character, and one round can add an underscore and a letter,
    // so a name may reach 29 characters.
    for (const char* p = info.param.text; *p && name.size() < 28; ++p) {
        const bool word = (*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z');
        if (word) {
            if (gap) name += '_';
            name += *p;
        }
        // A run of other characters leaves a single mark here, so " += " turns into one
        // underscore, written when the next word begins. A run at the end leaves none.
        gap = !word;
    }
    return name;
}

class ConfigLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ConfigLoad, BuildsTheTreeAndReports)
{
    const LoadCase& c = GetParam();
    Config config;
    // The name given here becomes the prefix of reported positions, as in "t.cfg:2:".
    TextFileMessages messages("t.cfg");
    EXPECT_EQ(config.load(c.text, messages), c.ok);
    EXPECT_EQ(dump(config), c.tree);
    // An empty expectation is strict: the load must report nothing at all. Otherwise a part of the
    // message is enough.
    if (*c.message)
        EXPECT_NE(messagesOf(messages).find(c.message), std::string::npos) << messagesOf(messages);
    else
        EXPECT_TRUE(messages.isEmpty()) << messagesOf(messages);
}

// "=" merges a block into an existing one, while ":=" replaces it. "+=" turns a single text into a
// list and appends the items of a list one by one; "-=" removes the first match, so [1 2 1] minus
// 1 leaves (2 1), and removing the last item leaves none. An index beyond the end fills the gap
// with none. A colon can belong to a key: "x:= 1" sets "x:", so ":=" needs a space before it.
INSTANTIATE_TEST_SUITE_P(
    Operators, ConfigLoad,
    ::testing::Values(
        LoadCase{"a = 1\na = 2", true, "a=2", ""},
        LoadCase{"b = { x = 1 }\nb = { y = 2 }", true, "b={x=1 y=2}", ""},
        LoadCase{"b = { x = 1 }\nb := { y = 2 }", true, "b={y=2}", ""},
        LoadCase{"c += 1", true, "c=1", ""},
        LoadCase{"c += 1 c += 2", true, "c=(1 2)", ""},
        LoadCase{"c += 1\nc += 2\nc += [3 4]\nc -= 2", true, "c=(1 3 4)", ""},
        LoadCase{"c = [1 2 1]\nc -= 1", true, "c=(2 1)", ""},
        LoadCase{"c = x\nc -= x", true, "c=~", ""},
        LoadCase{"c = x\nc -= [x]", true, "c=~", ""},
        LoadCase{"c = x\nc -= y", true, "c=x", ""},
        LoadCase{"c = { k = 1 }\nc -= { k = 1 }", true, "c=~", ""},
        LoadCase{"m -= 1", true, "", ""},
        LoadCase{"d[2] = x", true, "d=(~ ~ x)", ""},
        LoadCase{"d[] = y", true, "d=(y)", ""},
        LoadCase{"d = a\nd[1] = b", true, "d=(a b)", ""},
        LoadCase{"d[ 1 ] = b", true, "d=(~ b)", ""},
        LoadCase{"d[0].k = v", true, "d=({k=v})", ""},
        LoadCase{"e.f.g = 1", true, "e={f={g=1}}", ""},
        LoadCase{"h = 1\nh.i = 2", false, "", "h is not a struct"},
        LoadCase{"x := 1", true, "x=1", ""},
        LoadCase{"x:= 1", true, "x:=1", ""},
        LoadCase{"x: = 1", true, "x:=1", ""},
        LoadCase{"z = {}", true, "z=~", ""},
        LoadCase{"z = { k = 1 }\nz = {}", true, "z={k=1}", ""},
        LoadCase{"l = [a [b c] { k = v } \"q r\"]", true, "l=(a (b c) {k=v} q r)", ""},
        LoadCase{"w = -1.5e+3/x\\y|z%*@:_", true, "w=-1.5e+3/x\\y|z%*@:_", ""}),
    loadCaseName);

// A hex escape takes exactly two digits: in \x41b the 41 becomes A and the b stays, although b is
// a hex digit too. The escapes accepted here are \", \\, \n and \x; a \t is an error, while a real
// line break inside quotes is kept. Quotes with nothing between them give an empty text, not none.
INSTANTIATE_TEST_SUITE_P(
    TextAndComments, ConfigLoad,
    ::testing::Values(
        LoadCase{"q = \"a\\x41b\"", true, "q=aAb", ""},
        LoadCase{"q = \"\\\"\\\\\\n\"", true, "q=\"\\\n", ""},
        LoadCase{"q = \"\"", true, "q=", ""},
        LoadCase{"q = \"two\nlines\"", true, "q=two\nlines", ""},
        LoadCase{"q = \"a\\tb\"", false, "", "unknown escape sequence"},
        LoadCase{"q = \"abc", false, "", "\" expected"},
        LoadCase{"q = \"abc\\", false, "", "character expected after '\\'"},
        LoadCase{"q = \"\\x4\"", false, "", "bad hex escape sequence"},
        LoadCase{"q = \"\\x4g\"", false, "", "bad hex escape sequence"},
        LoadCase{"# comment\na = 1 # trailing\n\n", true, "a=1", ""},
        LoadCase{"a = 1 \t\r\n  \n", true, "a=1", ""},
        LoadCase{"", true, "", ""}),
    loadCaseName);

INSTANTIATE_TEST_SUITE_P(
    Errors, ConfigLoad,
    ::testing::Values(
        LoadCase{"k = a,b", false, "", "syntax error"},
        LoadCase{"a = 1\nkey", true, "a=1", "t.cfg:2: '=' or ':=' or '+=' or '-=' expected"},
        LoadCase{"a = 1 b c = 2", true, "a=1 c=2", "'=' or ':=' or '+=' or '-=' expected"},
        LoadCase{"b = { x = 1", false, "", "'}' expected"},
        LoadCase{"l = [1 2", false, "", "']' expected"},
        LoadCase{"c = 1\nc += [1 2", false, "", "']' expected"},
        LoadCase{"a =", false, "", "value expected"},
        LoadCase{"a = ,", false, "", "value expected"},
        LoadCase{"d[1 = x", false, "", "syntax error"},
        LoadCase{"d[", false, "", "syntax error"},
        LoadCase{"d[99999999999] = x", false, "", "list index too large"},
        LoadCase{"a = 1\n\n  !", false, "", "t.cfg:3: syntax error"},
        // Lines inside a quoted text count for the messages after it.
        LoadCase{"q = \"two\nlines\"\nkey", true, "q=two\nlines", "t.cfg:3: '=' or ':=' or '+=' or '-=' expected"},
        LoadCase{"q = \"a\n\nb\" r = \"c\nd\"\n\n!", false, "", "t.cfg:6: syntax error"}),
    loadCaseName);

// A statement without an operator is reported and leaves nothing behind:
// no block or list node its key would have made.
INSTANTIATE_TEST_SUITE_P(
    StatementsWithoutOperator, ConfigLoad,
    ::testing::Values(
        LoadCase{"a.b.c", true, "", "t.cfg:1: '=' or ':=' or '+=' or '-=' expected"},
        LoadCase{"a.b.c\nd = 1", true, "d=1", "'=' or ':=' or '+=' or '-=' expected"},
        LoadCase{"a.b.c d = 1", true, "d=1", "'=' or ':=' or '+=' or '-=' expected"},
        LoadCase{"x = { k = 1 }\nx.y.z", true, "x={k=1}", "t.cfg:2: '='"},
        LoadCase{"x = { k = 1 }\nx.y.z = 2\nx.y.w.v", true, "x={k=1 y={z=2}}", "t.cfg:3: '='"},
        LoadCase{"n = {}\nn.a.b", true, "n=~", "t.cfg:2: '='"},
        LoadCase{"d[2]", true, "", "'=' or ':=' or '+=' or '-=' expected"},
        LoadCase{"d[0].k", true, "", "'=' or ':=' or '+=' or '-=' expected"}),
    loadCaseName);

TEST(Config, ZeroByteEndsTheTopLevel)
{
    const char text[] = "a = 1\n\0garbage !!!";
    Config config;
    TextFileMessages messages;
    // The explicit length reaches past the zero byte to the end of the garbage, so it is the
    // parser that stops there and not the length of the string.
    EXPECT_TRUE(config.load(ConstString(text, sizeof(text) - 1), messages));
    EXPECT_EQ(dump(config), "a=1");
}

TEST(Config, DeepNestingFailsInsteadOfOverrunningTheStack)
{
    // Neither text is ever closed, so without the bound the parser would go down one level per
    // bracket or brace. It has to report the depth before it gets as far as a missing bracket, and
    // must leave no half-built tree.
    std::string lists = "a = " + std::string(100000, '[');
    std::string blocks;
    for (int i = 0; i < 10000; ++i) blocks += "a={";
    for (const std::string& text : {lists, blocks}) {
        Config config;
        TextFileMessages messages;
        EXPECT_FALSE(config.load(ConstString(text.data(), static_cast<s32>(text.size())), messages));
        EXPECT_NE(messagesOf(messages).find("nesting too deep"), std::string::npos);
        EXPECT_EQ(config.nodes.count, 0);
    }
}

namespace {
// "a.a.a...a = 1" with `dots` dots, optionally inside blocks "b = { ... }".
std::string dotted(int dots, int blocks)
{
    // For example, 2 dots and 1 block give "b = { a.a.a = 1 }".
    std::string text;
    for (int i = 0; i < blocks; ++i) text += "b = { ";
    for (int i = 0; i < dots; ++i) text += "a.";
    text += "a = 1";
    for (int i = 0; i < blocks; ++i) text += " }";
    return text;
}
} // namespace

// Dotted keys go down one block per dot: they count against the same bound
// as braces, so a long key cannot build a tree too deep to copy or free.
TEST(Config, DottedKeysCountAgainstTheNestingBound)
{
    struct Case {
        const char* name;
        int dots;
        int blocks;
        bool ok;
    };
    // Dots and enclosing blocks add up, and their sum may reach MaxDepth - 1: with 10 blocks
    // around it a key may have MaxDepth - 11 dots, and one more fails. The long key is 48000 times
    // "a.", or 96000 bytes.
    const Case cases[] = {
        {"dots up to the bound", Config::MaxDepth - 1, 0, true},
        {"one dot too many", Config::MaxDepth, 0, false},
        {"dots inside blocks up to the bound", Config::MaxDepth - 11, 10, true},
        {"dots inside blocks, one too many", Config::MaxDepth - 10, 10, false},
        {"a key of 96 KB", 48000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = dotted(c.dots, c.blocks);
        Config config;
        TextFileMessages messages;
        EXPECT_EQ(config.load(ConstString(text.data(), static_cast<s32>(text.size())), messages), c.ok);
        if (c.ok) {
            EXPECT_TRUE(messages.isEmpty()) << messagesOf(messages);
            // The deepest tree the language allows copies, compares and frees.
            const Config copy(config);
            // Copying, comparing and destroying walk down the nested blocks, so the deepest
            // accepted tree also has to get through these without exhausting the stack.
            EXPECT_TRUE(copy == config);
            Config assigned;
            assigned = copy;
            EXPECT_TRUE(assigned == config);
        } else {
            EXPECT_NE(messagesOf(messages).find("nesting too deep"), std::string::npos) << messagesOf(messages);
            EXPECT_EQ(config.nodes.count, 0);
        }
    }
    // Braces and dots mixed in one key's value: the value counts from the
    // key's depth.
    const std::string mixed = dotted(Config::MaxDepth - 1, 0).substr(0, 2 * (Config::MaxDepth - 1)) + "a = { b = 1 }";
    Config config;
    TextFileMessages messages;
    // The text is MaxDepth - 1 times "a." followed by "a = { b = 1 }". That many dots are accepted
    // with a plain value, so the block in the value is the one level too many.
    EXPECT_FALSE(config.load(ConstString(mixed.data(), static_cast<s32>(mixed.size())), messages));
    EXPECT_NE(messagesOf(messages).find("nesting too deep"), std::string::npos) << messagesOf(messages);
}

TEST(Config, ListIndexBound)
{
    Config config;
    TextFileMessages messages;
    ASSERT_TRUE(config.load("d[65535] = x", messages));
    EXPECT_TRUE(messages.isEmpty());
    // Asserted before the items are read: index 65535 makes a list of 65536, in which the places
    // before the last are filled with none.
    ASSERT_EQ(config["d"].count(), Config::MaxIndex + 1);
    EXPECT_TRUE(config["d"][Config::MaxIndex - 1].isNone());
    EXPECT_EQ(std::string(config["d"][Config::MaxIndex].getString().data(), 1), "x");
    Config over;
    // The message object is used again; it was still empty after the first load, so the text found
    // below comes from this one.
    EXPECT_FALSE(over.load("d[65536] = x", messages));
    EXPECT_NE(messagesOf(messages).find("list index too large"), std::string::npos);
}

TEST(Config, LookupsAndNumbers)
{
    Config config;
    TextFileMessages messages;
    ASSERT_TRUE(config.load("n = 12\nf = 2.5\nb = { c = 3 }\nw = word\nl = [1 2]\nz = {}", messages));

    int n = -1;
    float f = 0;
    config.getl("n", n);
    config.getl("f", f);
    EXPECT_EQ(n, 12);
    EXPECT_FLOAT_EQ(f, 2.5f);
    // getl leaves its output alone when the name is absent, so a caller can put a default there
    // first. A value that is present but is a word or a block is fatal instead.
    int untouched = 7;
    config.getl("missing", untouched);
    EXPECT_EQ(untouched, 7);
    EXPECT_FATAL(config.getl("w", n));
    EXPECT_FATAL(config.getl("b", n));

    ASSERT_NE(config.findConfigValue("b.c"), nullptr);
    EXPECT_EQ(config.findConfigValue("b.c")->getString(), "3");
    EXPECT_EQ(config.findConfigValue("nothing"), nullptr);
    EXPECT_EQ(config.findConfigValue("n.x"), nullptr);  // n is no block
    // Inside the block the rest is one name, added empty when absent.
    const ConfigValue* added = config.findConfigValue("b.d.e");
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->isNone());
    // The added name is "d.e" with the dot in it. In a loaded text, b.d.e = 1 would have made a
    // block d holding e.
    EXPECT_EQ(dump(config["b"]), "{c=3 d.e=~}");

    // The const reference selects the const operator[], which treats a missing name as fatal. The
    // other one, used further down with "added", creates the entry.
    const Config& constConfig = config;
    EXPECT_EQ(constConfig["n"].getString(), "12");
    EXPECT_FATAL(constConfig["absent"]);

    EXPECT_EQ(constConfig["l"][1].getString(), "2");
    // A single text answers to index 0 as if it were a list of one, so callers need not tell "n =
    // 12" from "n = [12]".
    EXPECT_EQ(constConfig["n"][0].getString(), "12");
    EXPECT_FATAL(constConfig["l"][2]);

    // The pointer leads to the block inside the tree, not to a copy.
    EXPECT_EQ(config.subConfig("b"), config["b"].getConfig());
    EXPECT_NE(config.subConfig("z"), nullptr);       // "{}" left none: it becomes a block
    EXPECT_TRUE(config["z"].isBlock());
    // A missing name is created as an empty block. A name that holds text is not converted; that
    // is fatal, as the last call shows.
    EXPECT_NE(config.subConfig("fresh"), nullptr);
    EXPECT_TRUE(config["fresh"].isBlock());
    EXPECT_FATAL(config.subConfig("n"));

    config["added"].setText("v");
    // New names go to the end, so the order of nodes is the order in which they were first added.
    EXPECT_EQ(config.nodes.items[config.nodes.count - 1].name, "added");
}

TEST(Config, CopiesCompareEqual)
{
    Config a;
    TextFileMessages messages;
    // Covers each kind of nesting, a list in a block and a block in a list, plus an empty text,
    // which must still compare equal after the copy.
    ASSERT_TRUE(a.load("x = { y = [1 { z = 2 }] }\nt = \"\"", messages));
    Config b = a;
    EXPECT_TRUE(a == b);
}

TEST(Config, CopiesAreIndependent)
{
    Config a;
    TextFileMessages messages;
    ASSERT_TRUE(a.load("x = { y = [1 { z = 2 }] }", messages));
    // The change made through b sits below a block, a list and another block. If the copy shared
    // any of these with a, the new 3 would show up in both trees.
    Config b = a;
    (*(*b["x"].getConfig())["y"][1].getConfig())["z"].setText("3");
    EXPECT_FALSE(a == b);
    EXPECT_EQ(dump(a), "x={y=(1 {z=2})}");
    EXPECT_EQ(dump(b), "x={y=(1 {z=3})}");

    ConfigValue nullText;
    nullText.setText(PureString());
    ConfigValue emptyText;
    emptyText.setText(PureString("", 0));
    // Both have length 0, but a text without data and an empty text count as different values, so
    // code that compares trees must keep them apart.
    EXPECT_FALSE(nullText == emptyText);
}

TEST(Config, FailedLoadEmptiesTheTree)
{
    Config config;
    TextFileMessages messages;
    ASSERT_TRUE(config.load("a = 1", messages));
    // The statement before the error was fine, and "a" came from an earlier, successful load. Both
    // are gone afterwards: a failed load does not fall back to the former tree.
    EXPECT_FALSE(config.load("b = 2\n!", messages));
    EXPECT_EQ(config.nodes.count, 0);
}

TEST(Config, LoadsFromFileSystems)
{
    const char good[] = "a = 1\nb = { c = 2 }\n";
    const char bad[] = "a = \"open";
    SimpleMemoryFileSystem fs;
    fs.setNMaxOpenedFiles(4);
    fs.m_files.add().name = "good.cfg";
    fs.m_files[0].data = good;
    // Leaves out the terminating zero, so the file holds just the text.
    fs.m_files[0].size = sizeof(good) - 1;
    fs.m_files.add().name = "bad.cfg";
    fs.m_files[1].data = bad;
    fs.m_files[1].size = sizeof(bad) - 1;

    Config config;
    TextFileMessages messages;
    EXPECT_TRUE(config.loadFromFile("good.cfg", messages, &fs));
    EXPECT_EQ(dump(config), "a=1 b={c=2}");
    // Loading from a file puts its name into the messages, which is how later reports get their
    // prefix although none was given here.
    EXPECT_EQ(messages.fileName, "good.cfg");

    Config again;
    TextFileMessages eMessages;
    EXPECT_TRUE(again.eloadFromFile("good.cfg", eMessages, &fs));
    EXPECT_TRUE(again == config);

    Config broken;
    TextFileMessages badMessages;
    EXPECT_FALSE(broken.eloadFromFile("bad.cfg", badMessages, &fs));
    // A parse error names file and line. The missing file below is reported with the name alone,
    // as no line was read.
    EXPECT_NE(messagesOf(badMessages).find("bad.cfg:1: \" expected"), std::string::npos);

    Config missing;
    TextFileMessages missingMessages;
    EXPECT_FALSE(missing.eloadFromFile("none.cfg", missingMessages, &fs));
    EXPECT_NE(messagesOf(missingMessages).find("none.cfg: cannot get size of file"), std::string::npos);
    // The same missing file that eloadFromFile turns into a message and a false result is fatal
    // through loadFromFile, so use the former where a file may be absent.
    EXPECT_FATAL(missing.loadFromFile("none.cfg", missingMessages, &fs));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
