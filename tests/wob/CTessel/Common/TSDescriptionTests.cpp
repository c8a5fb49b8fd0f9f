/*
 * Checks that a description of logic objects, their property values and their connections builds
 * the right engine, from its text form and from the binary form compiled out of that text. The
 * helpers at the top wrap strings and byte vectors in memory streams, run one reader or the
 * compiler and hand back the messages as a plain string. Tests then look objects up by short id,
 * compare their fields, and emit signals to see which node receives them. The binary tests compare
 * both forms with each other, then build or damage bytes by hand. Strict and lenient reading
 * differ in the answer they give to a faulty statement, so many cases run both ways.
 */
#include "TSDescriptionTests.h"

#include "CTessel/Common/TSDescription.h"
#include "CTessel/Common/TSResource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>

// ---- shared helpers ------------------------------------------------------------------------

std::string ReadFixture(const char* name) {
    // QE_TEST_DATA names the data directory. Without it the path climbs four directories from this
    // source file and enters data there; in both cases the fixture lies in its logic subdirectory.
    const char* root = std::getenv("QE_TEST_DATA");
    std::string here(__FILE__);
    here.resize(here.rfind('/'));
    std::string path = root ? std::string(root) : here + "/../../../../data";
    path += "/logic/";
    path += name;
    // Binary mode keeps CR LF pairs as they are in the file. If the file cannot be opened the
    // result is an empty string, so a wrong path shows up in the caller's checks.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// *messages is replaced on each call, with an empty string if nothing was reported, so one string
// can serve several parses; pass null to ignore it. "table.py" is just the label that messages
// begin with, as in "table.py:3: error: ", and no such file is opened.
bool ParseText(TSEngine& engine, const std::string& text, bool strict, std::string* messages) {
    Qe::MemoryInputStream in(text.data(), int(text.size()));
    Qe::TextFileMessages list("table.py");
    const bool ok = engine.ParseTxt(in, strict, &list);
    // data() is tested first because a std::string must not be built from a null pointer.
    if (messages) *messages = std::string(list.text.data() ? list.text.data() : "", size_t(list.text.length()));
    return ok;
}

bool ParseBinary(TSEngine& engine, const std::vector<u8>& data, bool strict, std::string* messages) {
    Qe::MemoryInputStream in(data.data(), int(data.size()));
    Qe::TextFileMessages list("table.bts");
    const bool ok = engine.ParseBin(in, strict, &list);
    if (messages) *messages = std::string(list.text.data() ? list.text.data() : "", size_t(list.text.length()));
    return ok;
}

// An empty vector is the sign that compiling failed; callers test empty() and find the reason in
// messages.
std::vector<u8> CompileText(const std::string& text, bool debug, std::string* messages) {
    Qe::MemoryInputStream in(text.data(), int(text.size()));
    Qe::TextFileMessages list("table.py");
    Qe::DynamicArray<u8> out;
    TSDescriptionCompiler::Compile(in, out, debug, &list);
    if (messages) *messages = std::string(list.text.data() ? list.text.data() : "", size_t(list.text.length()));
    return std::vector<u8>(out.begin(), out.begin() + out.count);
}

// The state has to fit in 4096 bytes, since the handler drops a write that has no room. The result
// is cut to the final position so that two states can be compared with ==, without unused bytes
// behind them.
std::vector<u8> SaveState(TSEngine& engine) {
    std::vector<u8> buffer(4096);
    DataBufferIOHandler handler(buffer.data(), int(buffer.size()));
    engine.Save(handler, true);
    buffer.resize(size_t(handler.GetPosition()));
    return buffer;
}

namespace {

// The cast is not checked, so shortId must name a TestNode and not, say, a TestBank. An unknown id
// gives null, which callers can test for.
TestNode* Node(TSEngine& engine, const char* shortId) {
    return static_cast<TestNode*>(engine.FindObjectByShortID(shortId));
}

// A type with numbered properties "limit_1".."limit_4" (thresholds 0..3);
// objects hold two unless their type name says otherwise.
class TestBank : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic() {
        static bool done = false;
        // Static because the returned pointer is used after this call ends; limit below is static
        // for the same reason, as its address is handed to the description.
        static TSTargetDesc desc;
        auto describe = [](TSTargetDesc& d) {
            static TSIntPVP limit;
            // Names count from 1 and the bound numbers from 0: i = 3 gives "limit_4", whose setter
            // and getter work on m_Limits[3].
            for (int i = 0; i < 4; ++i)
                d.AddProperty("limit_", i, TSNumberedName("limit_", i + 1), TSBindSetter<&TestBank::SetLimit>(u16(i)),
                              TSBindGetter<&TestBank::GetLimit>(u16(i)), &limit, 2);
            d.SetMultiSizes({2});
        };
        return TSDescribeClass<TestBank>(desc, done, TSTarget::GetDescStatic(), "TestBank", describe);
    }
    // A number outside 0..3 is ignored, so a wrong binding cannot write past the array.
    void SetLimit(u16 number, const s32& value) {
        if (number < 4) m_Limits[number] = value;
    }
    // A reference has to refer to something, so a number outside 0..3 falls back to the first
    // limit. Writing through such a reference would change that limit.
    s32& GetLimit(u16 number) { return m_Limits[number < 4 ? number : 0]; }

    s32 m_Limits[4] = {};
};

// Initialised before the tests run, so the readers and the compiler already know the name
// "TestBank" when the first description uses it.
const bool registered = TSTypeInitializer::Get().Add(&TestBank::GetDescStatic);

// ---- the text form ------------------------------------------------------------------------

TEST(TSDescriptionText, ExampleBuildsObjectsValuesAndConnections) {
    ASSERT_TRUE(registered);
    TSEngine engine(64);
    std::string messages;
    ASSERT_TRUE(ParseText(engine, ReadFixture("test_table.py"), true, &messages)) << messages;
    EXPECT_EQ(messages, "");
    ASSERT_EQ(engine.GetObjectCount(), 2);
    EXPECT_EQ(Str(engine.GetID()), "TEST_TABLE");
    TestNode* a = Node(engine, "a");
    TestNode* b = Node(engine, "b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetIndex(), 0);
    EXPECT_EQ(b->GetIndex(), 1);
    EXPECT_EQ(Str(a->GetName()), "first");
    EXPECT_EQ(b->GetInstanceCount(), 3);
    EXPECT_EQ(a->m_Value, 12);
    EXPECT_EQ(a->m_Count, -5);
    EXPECT_EQ(b->m_Value, 7); // the default
    EXPECT_EQ(a->m_Target, b); // declared after the line that names it
    EXPECT_EQ(Str(b->m_Label), "hello world");
    ASSERT_EQ(b->m_List.count, 2);
    EXPECT_EQ(b->m_List[0], a);
    EXPECT_EQ(b->m_List[1], b);
    // Not initialised while the description is read.
    EXPECT_EQ(a->GetInitFlags(), 0);

    // Delivery is immediate: the value is in b's list as soon as EmitInt returns. The second emit
    // goes the other way, with the signal's number looked up by name.
    a->EmitInt(TestNode::SignalOut, 5);
    EXPECT_EQ(b->received, (std::vector<s64>{5}));
    b->EmitInt(b->FindSignal("Signal3"), 9);
    EXPECT_EQ(a->received, (std::vector<s64>{9}));
}

TEST(TSDescriptionText, LayoutDetails) {
    TSEngine engine(64);
    std::string messages;
    // Line ends are mixed on purpose. Where a property or ID is set more than once, the last line
    // wins, so {x} is tested through the absence of a message and not through m's final label.
    const std::string text = "\r\n"
                             "   # only a comment\r\n"
                             "n = TestNode()\r\n"
                             "\t\r\n"
                             "n.label = \"a # b\"   # the hash inside quotes stays\r\n"
                             "m = TestNode('second one')\n"
                             "m.label =   two words   \n"
                             "m.label = {x}\n" // a plain text keeps its braces, unwarned
                             "m.label =   two words   \n"
                             "ID = \"one\"\n"
                             "ID = \"two\"\n";
    ASSERT_TRUE(ParseText(engine, text, true, &messages)) << messages;
    // Strict reading lets warnings pass, so an empty string is needed to show that there were
    // none.
    EXPECT_EQ(messages, "");
    EXPECT_EQ(Str(Node(engine, "n")->GetName()), "n"); // "()" names the object after its short id
    EXPECT_EQ(Str(Node(engine, "m")->GetName()), "second one");
    EXPECT_EQ(Str(Node(engine, "n")->m_Label), "a # b");
    EXPECT_EQ(Str(Node(engine, "m")->m_Label), "two words");
    EXPECT_EQ(Str(engine.GetID()), "two");
}

// A statement in error: strict reading fails naming the line; lenient
// reading skips that statement and keeps the rest.
TEST(TSDescriptionText, ErrorsNameTheLineAndSkipTheStatement) {
    struct Case {
        const char* line;
        const char* expect; // part of the message
    };
    // Each line fails for one reason, and expect is the part of the message that tells it apart.
    // 99999999999 is a well-formed number but far above 2147483647, and it is refused rather than
    // wrapped.
    const Case cases[] = {
        {"x = NoSuchType()", "unknown logic type"},
        {"x = TestNodeX9()", "instance count"},
        {"a.nothing = 1", "no property \"nothing\""},
        {"a.value = twelve", "a.value"},
        {"a.value = 99999999999", "a.value"},
        {"z.value = 1", "no object \"z\""},
        {"connect(a.nosignal, a.in)", "no signal \"nosignal\""},
        {"connect(a.out, a.noslot)", "no slot \"noslot\""},
        {"connect(a.out, z.in)", "no object \"z\""},
        {"connect(l.flag, a.in)", "cannot connect"}, // a bool signal into an s64 slot
        {"connect(a.out a.in)", "expected connect"},
        {"a value = 1", "not a statement"},
        {"None = TestNode()", "reserved"},
        {"x = TestNode(\"n\"", "expected shortId"},
        {"a.label = \"open", "quote is not closed"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("a = TestNode()\nl = TestLife()\n") + c.line + "\na.value = 3\n";
        for (bool strict : {true, false}) {
            SCOPED_TRACE(std::string(c.line) + (strict ? " (strict)" : " (lenient)"));
            TSEngine engine(64);
            std::string messages;
            EXPECT_EQ(ParseText(engine, text, strict, &messages), !strict);
            EXPECT_NE(messages.find("table.py:3: error: "), std::string::npos) << messages;
            EXPECT_NE(messages.find(c.expect), std::string::npos) << messages;
            ASSERT_TRUE(Node(engine, "a"));
            // Holds for strict reading too: it also carries on after the error and differs in its
            // answer, so a failed parse leaves objects and values in the engine.
            EXPECT_EQ(Node(engine, "a")->m_Value, 3);
        }
    }
}

TEST(TSDescriptionText, WarningsDoNotFailTheParse) {
    TSEngine engine(64);
    std::string messages;
    const std::string text = "a = TestNode()\n"
                             "b = TestNode()\n"
                             "c = TestNode()\n"
                             "a = TestNode(\"again\")\n" // the later object takes the short id
                             "a.list = {b, c}\n"         // glued braces: "{b" and "c}" name nothing
                             "b.target = nobody\n"
                             "connect(b.out, c.in)\n"
                             "connect(b.out, a.in)\n"; // replaces the first connection
    ASSERT_TRUE(ParseText(engine, text, true, &messages)) << messages;
    // Both objects called "a" exist, which makes four. The first one is no longer found by its
    // short id, but it keeps its place in the engine.
    EXPECT_EQ(engine.GetObjectCount(), 4);
    TestNode* a = Node(engine, "a");
    EXPECT_EQ(Str(a->GetName()), "again");
    ASSERT_EQ(a->m_List.count, 2);
    // Names that match nothing still take up an entry, so the list has two empty places instead of
    // being shorter.
    EXPECT_EQ(a->m_List[0], nullptr);
    EXPECT_EQ(a->m_List[1], nullptr);
    EXPECT_EQ(Node(engine, "b")->m_Target, nullptr);
    Node(engine, "b")->EmitInt(TestNode::SignalOut, 4);
    EXPECT_TRUE(Node(engine, "c")->received.empty());
    EXPECT_EQ(a->received, (std::vector<s64>{4}));
    for (const char* expect : {"table.py:4: warning", "table.py:5: warning: a.list: braces need blanks",
                               "table.py:6: warning: b.target: no object \"nobody\"", "table.py:8: warning"})
        EXPECT_NE(messages.find(expect), std::string::npos) << expect << "\n" << messages;
}

// Files written on other systems end their lines with CR LF: an unquoted
// value at the end of such a line is the value without the CR.
TEST(TSDescriptionText, CrLfLineEnds) {
    const std::string text = "ID = \"CRLF\"\r\n"
                             "a = TestNode()\r\n"
                             "b = TestNode(\"second\")\r\n"
                             "a.value = 12\r\n"
                             "a.target = b\r\n"
                             "b.value = -3 # comment\r\n"
                             "a.label = \"quoted\"\r\n"
                             "connect(a.out, b.in)\r\n";
    TSEngine engine(64);
    std::string messages;
    ASSERT_TRUE(ParseText(engine, text, true, &messages)) << messages;
    EXPECT_EQ(messages, "");
    EXPECT_EQ(Str(engine.GetID()), "CRLF");
    // These values fail if the CR is kept: "12\r" is not a plain number, and "b\r" names no
    // object.
    EXPECT_EQ(Node(engine, "a")->m_Value, 12);
    EXPECT_EQ(Node(engine, "b")->m_Value, -3);
    EXPECT_EQ(Node(engine, "a")->m_Target, Node(engine, "b"));
    EXPECT_EQ(Str(Node(engine, "a")->m_Label), "quoted");
    EXPECT_EQ(Str(Node(engine, "b")->GetName()), "second");
    Node(engine, "a")->EmitInt(TestNode::SignalOut, 5);
    EXPECT_EQ(Node(engine, "b")->received, (std::vector<s64>{5}));
}

// An object reference to an object of another class is refused with a
// message, in both readers' strictness, and the property stays empty.
TEST(TSDescriptionText, ObjectReferenceOfTheWrongClassIsRefused) {
    const std::string text = "a = ResourceInterface()\n"
                             "m = ResourceOwner()\n"
                             "a.Owner = a\n"
                             "b = ResourceInterface()\n"
                             "b.Owner = m\n";
    for (bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "lenient");
        TSEngine engine(64);
        std::string messages;
        EXPECT_EQ(ParseText(engine, text, strict, &messages), !strict);
        EXPECT_NE(messages.find("table.py:3: error: "), std::string::npos) << messages;
        EXPECT_NE(messages.find("is not a ResourceOwnerBase"), std::string::npos) << messages;
        // Strict reading has already shown its refusal; the properties are looked at where the
        // parse as a whole is accepted.
        if (strict) continue;
        auto* a = static_cast<TSResourceInterface*>(engine.FindObjectByShortID("a"));
        auto* b = static_cast<TSResourceInterface*>(engine.FindObjectByShortID("b"));
        ASSERT_TRUE(a && b);
        // Without the class check, a would be stored as a pointer to a class it does not have, and
        // using it would be undefined behaviour.
        EXPECT_EQ(a->m_OwnerProperty, nullptr);
        // The cast brings the owner pointer to the common base, so any offset between the two
        // classes is taken into account and the addresses can be compared.
        EXPECT_EQ(static_cast<TSTarget*>(b->m_OwnerProperty), engine.FindObjectByShortID("m"));
    }
}

TEST(TSDescriptionText, NumberedPropertyAboveTheInstanceCountIsSkipped) {
    TSEngine engine(64);
    std::string messages;
    const std::string text = "k = TestBank()\nk.limit_2 = 5\nk.limit_3 = 6\nw = TestBankX4()\nw.limit_4 = 8\n";
    ASSERT_TRUE(ParseText(engine, text, true, &messages)) << messages;
    auto* k = static_cast<TestBank*>(engine.FindObjectByShortID("k"));
    auto* w = static_cast<TestBank*>(engine.FindObjectByShortID("w"));
    // limit_2 is the second limit and so index 1. limit_3 is a known name but lies above this
    // bank's count of two, hence a warning and not an error, and the strict parse still succeeds.
    EXPECT_EQ(k->m_Limits[1], 5);
    EXPECT_EQ(k->m_Limits[2], 0); // a two-limit bank has no third limit
    EXPECT_EQ(w->m_Limits[3], 8);
    EXPECT_NE(messages.find("table.py:3: warning: k.limit_3 does not apply"), std::string::npos) << messages;
    // A count the type cannot hold is refused outright.
    TSEngine other(64);
    EXPECT_FALSE(ParseText(other, "k = TestBankX40()\n", true, &messages));
}

// ---- the binary form and the compiler ---------------------------------------------------

TEST(TSDescriptionBinary, CompiledFixtureReadsBackToTheSameEngine) {
    std::string messages;
    const std::string text = ReadFixture("test_table.py");
    const std::vector<u8> bin = CompileText(text, false, &messages);
    ASSERT_FALSE(bin.empty()) << messages;
    // Four letters, then version 1 and flags 0 as 16-bit numbers, low byte first. The length 8 is
    // passed because the literal holds zero bytes, at the first of which a plain string would end.
    EXPECT_EQ(std::string(bin.begin(), bin.begin() + 8), std::string("TSLB\x01\x00\x00\x00", 8));

    TSEngine fromText(64);
    TSEngine fromBinary(64);
    ASSERT_TRUE(ParseText(fromText, text, true, nullptr));
    ASSERT_TRUE(ParseBinary(fromBinary, bin, true, &messages)) << messages;
    EXPECT_EQ(messages, "");
    // Compares the saved bytes rather than single fields, so a saved property that one reader sets
    // differently shows up without being named here.
    EXPECT_EQ(SaveState(fromText), SaveState(fromBinary));
    // The saved state leaves out the unsaved properties: the text forms and
    // the connections show them.
    ASSERT_EQ(fromBinary.GetObjectCount(), 2);
    EXPECT_EQ(Str(fromBinary.GetID()), "TEST_TABLE");
    for (int i = 0; i < 2; ++i) {
        const Qe::String t = fromText.GetObject(unsigned(i))->ToString();
        const Qe::String b = fromBinary.GetObject(unsigned(i))->ToString();
        EXPECT_EQ(std::string(t.data(), size_t(t.length())), std::string(b.data(), size_t(b.length())));
    }
    Node(fromBinary, "a")->EmitInt(TestNode::SignalOut, 5);
    EXPECT_EQ(Node(fromBinary, "b")->received, (std::vector<s64>{5}));

    // The debug form differs in its flags only.
    std::vector<u8> debug = CompileText(text, true, nullptr);
    ASSERT_EQ(debug.size(), bin.size());
    // Byte 6 is the low byte of the flags, after four bytes of letters and two of version. Setting
    // it back to 0 must give the plain form exactly.
    EXPECT_EQ(debug[6], 1);
    debug[6] = 0;
    EXPECT_EQ(debug, bin);
}

// A reference read from the binary form reaches the object through its
// setter, as the text's assignment does: a setter that keeps more than the
// reference (a hit target's mechanism of its type) is not bypassed.
TEST(TSDescriptionBinary, ReferencesGoThroughTheirSetters) {
    const std::string text = "a = TestNode()\nb = TestNode()\na.target = b\nb.target = None\n";
    std::string messages;
    const std::vector<u8> bin = CompileText(text, false, &messages);
    ASSERT_FALSE(bin.empty()) << messages;
    TSEngine engine(8);
    TSEngine fromText(8);
    ASSERT_TRUE(ParseBinary(engine, bin, true, &messages)) << messages;
    ASSERT_TRUE(ParseText(fromText, text, true, nullptr));
    EXPECT_EQ(Node(engine, "a")->m_Target, Node(engine, "b"));
    EXPECT_EQ(Node(engine, "b")->m_Target, nullptr);
    for (const char* name : {"a", "b"}) {
        // None counts as an assignment as well: b's setter has to be called though its target
        // stays empty. The count must equal that of the text reader, so calling the setter twice
        // would fail too.
        EXPECT_GE(Node(engine, name)->setterCalls[TestNode::kTarget], 1) << name;
        EXPECT_EQ(Node(engine, name)->setterCalls[TestNode::kTarget],
                  Node(fromText, name)->setterCalls[TestNode::kTarget])
            << name;
    }
}

TEST(TSDescriptionBinary, CompilerRefusesTextWithErrors) {
    std::string messages;
    EXPECT_TRUE(CompileText("a = TestNode()\na.nothing = 1\n", false, &messages).empty());
    EXPECT_NE(messages.find("table.py:2: error"), std::string::npos) << messages;
    // Warnings compile; the skipped statement is left out.
    EXPECT_FALSE(CompileText("k = TestBank()\nk.limit_3 = 6\n", false, &messages).empty());
}

TEST(TSDescriptionBinary, EveryTruncationFails) {
    const std::vector<u8> bin = CompileText(ReadFixture("test_table.py"), false, nullptr);
    ASSERT_FALSE(bin.empty());
    // Runs from no bytes at all to one byte short. Lenient reading is used because it forgives the
    // most, and even that must not accept a description that ends early.
    for (size_t n = 0; n < bin.size(); ++n) {
        TSEngine engine(64);
        const std::vector<u8> prefix(bin.begin(), bin.begin() + long(n));
        EXPECT_FALSE(ParseBinary(engine, prefix, false, nullptr)) << n;
    }
}

// Hand-made binary descriptions: one TestNode "a" and one TestBank "k".
class BinaryBuilder {
public:
    BinaryBuilder() {
        // The order matters, as the records below refer to these by index: 0 TestNode, 1 a, 2
        // target, 3 value, 4 "7", 5 TestBank, 6 k, 7 out, 8 in.
        for (const char* s : {"TestNode", "a", "target", "value", "7", "TestBank", "k", "out", "in"}) strings.push_back(s);
    }
    void U8(u8 v) { bytes.push_back(v); }
    // Low byte first, so 0x0102 becomes 02 01; U32 keeps the same order by writing its low half
    // first.
    void U16(u16 v) {
        U8(u8(v));
        U8(u8(v >> 8));
    }
    void U32(u32 v) {
        U16(u16(v));
        U16(u16(v >> 16));
    }
    // The header, dictionary, no id, and the two objects.
    void Start(u16 version = 1, u16 flags = 0) {
        for (char c : std::string("TSLB")) U8(u8(c));
        U16(version);
        U16(flags);
        U32(u32(strings.size()));
        for (const std::string& s : strings) {
            U16(u16(s.size()));
            for (char c : s) U8(u8(c));
        }
        // An index of all ones stands for "no entry", here for a description without an ID.
        U32(0xFFFFFFFF);
        U16(2);
        U32(0), U32(1), U32(1); // TestNode a
        U32(5), U32(6), U32(6); // TestBank k
    }

    std::vector<std::string> strings;
    std::vector<u8> bytes;
};

TEST(TSDescriptionBinary, ValueRecords) {
    struct Case {
        const char* what;
        // Each object has a block: a 16-bit count, then for each value the property's index, a
        // kind byte and its data, a 32-bit text index for kind 0 or a 16-bit object number for
        // kind 1. After the blocks comes a 32-bit count of connections, each made of object,
        // signal, object and slot.
        std::function<void(BinaryBuilder&)> values; // the two value blocks and the connections
        bool strict;                                 // the strict answer
        bool lenient;                                // the lenient answer
    };
    // Damage to the structure fails both ways: a bad index, or an unknown kind, whose data has no
    // known length and so cannot be stepped over. A well-formed record that does not suit its
    // object, such as an unknown property, fails strict reading alone. 0xFFFF means "none" for a
    // reference, but a connection needs a real object at its end.
    const Case cases[] = {
        {"object reference 0xFFFF is none",
         [](BinaryBuilder& b) { b.U16(1), b.U32(2), b.U8(1), b.U16(0xFFFF), b.U16(0), b.U32(0); }, true, true},
        {"kind 0 text value",
         [](BinaryBuilder& b) { b.U16(1), b.U32(3), b.U8(0), b.U32(4), b.U16(0), b.U32(0); }, true, true},
        {"dictionary index past the end",
         [](BinaryBuilder& b) { b.U16(1), b.U32(3), b.U8(0), b.U32(99), b.U16(0), b.U32(0); }, false, false},
        {"object index past the end",
         [](BinaryBuilder& b) { b.U16(1), b.U32(2), b.U8(1), b.U16(2), b.U16(0), b.U32(0); }, false, false},
        {"kind 1 on a number property",
         [](BinaryBuilder& b) { b.U16(1), b.U32(3), b.U8(1), b.U16(0), b.U16(0), b.U32(0); }, false, true},
        {"kind 1 naming an object of another type",
         [](BinaryBuilder& b) { b.U16(1), b.U32(2), b.U8(1), b.U16(1), b.U16(0), b.U32(0); }, false, true},
        {"unknown kind", [](BinaryBuilder& b) { b.U16(1), b.U32(3), b.U8(7), b.U32(4), b.U16(0), b.U32(0); }, false,
         false},
        {"unknown property",
         [](BinaryBuilder& b) { b.U16(1), b.U32(0), b.U8(0), b.U32(4), b.U16(0), b.U32(0); }, false, true},
        {"connection", [](BinaryBuilder& b) { b.U16(0), b.U16(0), b.U32(1), b.U16(0), b.U32(7), b.U16(0), b.U32(8); },
         true, true},
        {"connection to object 0xFFFF",
         [](BinaryBuilder& b) { b.U16(0), b.U16(0), b.U32(1), b.U16(0), b.U32(7), b.U16(0xFFFF), b.U32(8); }, false,
         false},
        {"trailing bytes", [](BinaryBuilder& b) { b.U16(0), b.U16(0), b.U32(0), b.U8(0xAB); }, true, true},
    };
    for (const Case& c : cases) {
        for (bool strict : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (strict ? " (strict)" : " (lenient)"));
            BinaryBuilder b;
            b.Start();
            c.values(b);
            TSEngine engine(64);
            std::string messages;
            EXPECT_EQ(ParseBinary(engine, b.bytes, strict, &messages), strict ? c.strict : c.lenient) << messages;
            // Records that both ways of reading accept must also pass without a message. Trailing
            // bytes are accepted too, but nothing is asked about their messages.
            if (c.strict && c.lenient == c.strict && std::string(c.what) != "trailing bytes") {
                EXPECT_EQ(messages, "");
            }
        }
    }
    // What the accepted records did.
    BinaryBuilder b;
    b.Start();
    // Two values for a: property 3 (value) as text 4 ("7"), then property 2 (target) as object 0,
    // which is a itself.
    b.U16(2), b.U32(3), b.U8(0), b.U32(4), b.U32(2), b.U8(1), b.U16(0);
    // No values for k, then one connection from a's out (7) to a's own in (8), so the value
    // emitted below comes back to the sender.
    b.U16(0), b.U32(1), b.U16(0), b.U32(7), b.U16(0), b.U32(8);
    TSEngine engine(64);
    ASSERT_TRUE(ParseBinary(engine, b.bytes, true, nullptr));
    TestNode* a = Node(engine, "a");
    EXPECT_EQ(a->m_Value, 7);
    EXPECT_EQ(a->m_Target, a);
    a->EmitInt(TestNode::SignalOut, 2);
    EXPECT_EQ(a->received, (std::vector<s64>{2}));
}

TEST(TSDescriptionBinary, HeaderIsChecked) {
    struct Case {
        const char* what;
        std::function<void(std::vector<u8>&)> patch;
    };
    // The offsets follow the header: letters at 0, version at 4, flags at 6 and the dictionary's
    // 32-bit count at 8. Byte 11 is the top byte of that count, so 0x7F there claims more than two
    // thousand million entries.
    const Case cases[] = {
        {"magic", [](std::vector<u8>& d) { d[0] = 'X'; }},
        {"version", [](std::vector<u8>& d) { d[4] = 2; }},
        {"unknown flag", [](std::vector<u8>& d) { d[6] = 2; }},
        {"huge dictionary", [](std::vector<u8>& d) { d[11] = 0x7F; }},
    };
    const std::vector<u8> good = CompileText(ReadFixture("test_table.py"), false, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that one patch at a time is at fault.
        std::vector<u8> data = good;
        c.patch(data);
        TSEngine engine(64);
        EXPECT_FALSE(ParseBinary(engine, data, false, nullptr));
        // The header has to be refused before objects are made, unlike a faulty statement in the
        // text form, which leaves earlier objects behind.
        EXPECT_EQ(engine.GetObjectCount(), 0);
    }
}

} // namespace
