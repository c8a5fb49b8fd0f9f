/*
 * Checks how records of a waiting call, a caller with its argument, are saved, loaded, printed,
 * parsed and compared. Each provider turns a value into bytes or text and back, and the callers
 * come from a small table built in a logic rig, because a record names its caller by object index.
 * Save and load go through helpers around one buffer handler, which also tells whether the loaded
 * bytes were refused. Further cases give damaged bytes and check what is left in the value. The
 * last test looks at a whole function object and when it saves its record.
 */
#include "CTessel/Common/FunctionCall/FCStackEntry.h"
#include "CTessel/Common/FunctionCall/FunctionCall.h"
#include "CTessel/Common/TSEngine.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Bytes = std::vector<u8>;

// Takes the length from the string itself, so nothing depends on a terminator.
std::string str(const TSStr& s) { return std::string(s.GetData(), s.GetLength()); }

// Callers c0..c4 (object indices 0..4, c2 named "Ramp") of FLOAT, STRING
// and INT functions.
const char* const kCallers = "c0 = FunctionCaller_FLOAT_VOID()\nc1 = FunctionCaller_STRING_VOID()\n"
                             "c2 = FunctionCaller_FLOAT_VOID(\"Ramp\")\nc3 = FunctionCaller_INT_VOID()\n"
                             "c4 = FunctionCaller_STRING_VOID()\n";

// The saved form of `value` through provider `p`.
template <class P, class V>
Bytes Saved(P& p, const V& value, int byteOrder = DataBufferIOHandler::kLittleEndian) {
    // The buffer is larger than these tests need and is cut to the handler's position, so
    // comparisons see only the bytes written.
    Bytes buffer(4096);
    DataBufferIOHandler handler(buffer.data(), int(buffer.size()));
    // Little-endian is left to the handler's own default, so the default is tested along with it.
    if (byteOrder == DataBufferIOHandler::kBigEndian) handler.SetByteOrder(byteOrder);
    p.SaveValue(handler, value, TSTarget::kAllVersions);
    buffer.resize(size_t(handler.GetPosition()));
    return buffer;
}

// Loads `bytes` into `value`; whether the reading refused them (the state
// they are in would be refused whole).
template <class P, class V>
bool Load(P& p, TSEngine* engine, Bytes bytes, V& value) {
    DataBufferIOHandler handler(bytes.data(), int(bytes.size()));
    p.LoadValue(engine, handler, value, TSTarget::kAllVersions);
    return handler.HasRefused();
}

using FloatQueue = TSFCQueuePVP<f32, TSFloatPVP>;
using TextQueue = TSFCQueuePVP<TSUcs2, TSUcs2PVP>;
using IntQueue = TSFCQueuePVP<s64, TSInt64PVP>;

FunctionCallerBase* Caller(LogicRig& rig, const char* id) { return rig.Get<FunctionCallerBase>(id); }

// Both types are 16 bits wide; the length is passed on, so an empty string works too.
TSUcs2 Text(const std::u16string& s) {
    TSUcs2 t;
    t.Set(reinterpret_cast<const u16*>(s.data()), unsigned(s.size()));
    return t;
}

TEST(FCStackEntry, SavedBytes) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(kCallers));
    FloatQueue floats;
    Qe::DynamicArray<FCStackEntry<f32>> queue;
    queue.add(FCStackEntry<f32>(Caller(rig, "c2"), 1.5f));
    // A count of 1 and index 2, two bytes each, then 1.5f, which is 0x3FC00000 with its lowest
    // byte first.
    EXPECT_EQ(Saved(floats, queue), (Bytes{0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0xC0, 0x3F}));
    // Big-endian: the count and index swap, the float stays little-endian.
    EXPECT_EQ(Saved(floats, queue, DataBufferIOHandler::kBigEndian),
              (Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0xC0, 0x3F}));
    EXPECT_EQ(Saved(floats, Qe::DynamicArray<FCStackEntry<f32>>()), (Bytes{0x00, 0x00}));

    TSFCStackEntryPVP<TSUcs2, TSUcs2PVP> texts;
    // Index 4, a length byte, then the characters as UTF-8. An empty text still writes its zero
    // length.
    EXPECT_EQ(Saved(texts, FCStackEntry<TSUcs2>(Caller(rig, "c4"), Text(u"ab"))),
              (Bytes{0x04, 0x00, 0x02, 0x61, 0x62}));
    EXPECT_EQ(Saved(texts, FCStackEntry<TSUcs2>(Caller(rig, "c4"), TSUcs2())), (Bytes{0x04, 0x00, 0x00}));

    TSFCStackEntryPVP<TSVoid, TSVoidPVP> voids;
    EXPECT_EQ(Saved(voids, FCStackEntry<TSVoid>(Caller(rig, "c3"), TSVoid())), (Bytes{0x03, 0x00}));
    // A record without a caller is written as index 0xFFFF, and a void argument adds no bytes.
    EXPECT_EQ(Saved(voids, FCStackEntry<TSVoid>()), (Bytes{0xFF, 0xFF}));

    TSFCStackEntryPVP<s64, TSInt64PVP> ints;
    const FCStackEntry<s64> minusOne(Caller(rig, "c3"), -1);
    EXPECT_EQ(Saved(ints, minusOne), (Bytes{0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Unlike the float, the 64-bit integer follows the handler's byte order, as the index does.
    EXPECT_EQ(Saved(ints, FCStackEntry<s64>(Caller(rig, "c3"), 2), DataBufferIOHandler::kBigEndian),
              (Bytes{0x00, 0x03, 0, 0, 0, 0, 0, 0, 0, 0x02}));

    TSFCStackEntryPVP<bool, TSBoolPVP> bools;
    FCStackEntry<bool> loaded;
    // Any non-zero byte loads as true and is saved again as 1, so saving after loading need not
    // give the bytes that were read.
    Load(bools, &rig.Engine(), Bytes{0x01, 0x00, 0x02}, loaded);
    EXPECT_EQ(loaded.caller, Caller(rig, "c1"));
    EXPECT_TRUE(loaded.argument);
    EXPECT_EQ(Saved(bools, loaded), (Bytes{0x01, 0x00, 0x01}));
}

// A text argument longer than the 255 bytes a length byte counts is cut at a
// character boundary; the records behind it still read back.
TEST(FCStackEntry, LongTextArgumentsAreCutWhole) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(kCallers));
    TextQueue provider;
    Qe::DynamicArray<FCStackEntry<TSUcs2>> queue;
    // Each of these characters takes two bytes in UTF-8, so 300 of them need 600. At most 255 fit,
    // and since 255 is odd the cut falls at 254.
    queue.add(FCStackEntry<TSUcs2>(Caller(rig, "c1"), Text(std::u16string(300, u'\u00E9'))));
    queue.add(FCStackEntry<TSUcs2>(Caller(rig, "c4"), Text(u"ab")));
    const Bytes bytes = Saved(provider, queue);
    // Two bytes of count and two of index come first, so byte 4 is the first record's length byte.
    EXPECT_EQ(bytes[4], 254); // 127 two-byte characters
    Qe::DynamicArray<FCStackEntry<TSUcs2>> back;
    Load(provider, &rig.Engine(), bytes, back);
    ASSERT_EQ(back.count, 2);
    EXPECT_EQ(back[0].argument, Text(std::u16string(127, u'\u00E9')));
    EXPECT_EQ(back[1].caller, Caller(rig, "c4"));
    EXPECT_EQ(back[1].argument, Text(u"ab"));
}

// Saved state is outside data: short, forged or foreign bytes read as
// nothing, never as a wrong object or more records than the bytes hold.
TEST(FCStackEntry, ForgedSavedStateReadsSafely) {
    LogicRig rig;
    // The function becomes object 5, behind the five callers: an index that exists but names no
    // caller.
    ASSERT_TRUE(rig.Build(kCallers + std::string("f = FunctionCall_INT_VOID()\n")));
    TSFCStackEntryPVP<s64, TSInt64PVP> ints;
    struct Case {
        const char* what;
        Bytes bytes;
    } const noCaller[] = {
        {"cut short", {0x01}},
        {"no object", {0xFF, 0xFF}},
        {"past the objects", {0x40, 0x00}},
        {"not a caller", {0x05, 0x00}},
    };
    for (const Case& c : noCaller) {
        // Starts with a real caller and a non-zero argument, so the checks show that loading
        // cleared both and did not just leave them alone.
        FCStackEntry<s64> entry(Caller(rig, "c3"), 1);
        Load(ints, &rig.Engine(), c.bytes, entry);
        EXPECT_EQ(entry.caller, nullptr) << c.what;
        EXPECT_EQ(entry.argument, 0) << c.what;
    }

    IntQueue queues;
    Qe::DynamicArray<FCStackEntry<s64>> queue;
    queue.add(FCStackEntry<s64>(Caller(rig, "c3"), 5));
    Load(queues, &rig.Engine(), Bytes{0x00, 0x80, 0x03, 0x00}, queue); // count -32768
    EXPECT_EQ(queue.count, 0);
    // Claims 32767 records but holds the bytes of one: two of count, two of index and eight of
    // argument. The queue may not grow past the 12 bytes given, and the whole first record must
    // still be read.
    Load(queues, &rig.Engine(), Bytes{0xFF, 0x7F, 0x03, 0x00, 1, 0, 0, 0, 0, 0, 0, 0}, queue); // 32767
    EXPECT_LE(queue.count, 12);
    ASSERT_GE(queue.count, 1);
    EXPECT_EQ(queue[0].caller, Caller(rig, "c3"));
    EXPECT_EQ(queue[0].argument, 1);

    // What this engine never writes refuses the state it is in: a caller
    // index of no caller, or a count past the records the bytes hold. No
    // caller (0xFFFF) and a whole queue are written.
    const Bytes one = {1, 0, 0, 0, 0, 0, 0, 0};
    // Puts a complete argument behind the index, so that only the caller decides whether the bytes
    // are refused.
    auto entry = [&](Bytes caller) {
        caller.insert(caller.end(), one.begin(), one.end());
        return caller;
    };
    const struct {
        const char* what;
        Bytes bytes;
        bool refused;
    } entries[] = {
        {"a caller", entry({0x03, 0x00}), false},
        {"no caller", entry({0xFF, 0xFF}), false},
        {"past the objects", entry({0x40, 0x00}), true},
        {"not a caller", entry({0x05, 0x00}), true},
        {"caller cut short", {0x03}, true},
    };
    for (const auto& e : entries) {
        FCStackEntry<s64> loaded(nullptr, 0);
        EXPECT_EQ(Load(ints, &rig.Engine(), e.bytes, loaded), e.refused) << e.what;
    }
    // A caller the data ends before, as the last value of a state.
    for (const Bytes& cut : {Bytes{}, Bytes{0x03}}) {
        // Set to a real caller first, so the null below proves that a cut index clears the
        // pointer.
        FunctionCallerBase* caller = Caller(rig, "c3");
        EXPECT_TRUE(Load(FCStackEntryDetail::CallerProvider(), &rig.Engine(), cut, caller)) << cut.size();
        EXPECT_EQ(caller, nullptr);
    }
    EXPECT_FALSE(Load(queues, &rig.Engine(), Bytes{0x01, 0x00, 0x03, 0x00, 1, 0, 0, 0, 0, 0, 0, 0}, queue));
    // Refusing does not empty the queue: the one record that was whole stays in it.
    EXPECT_TRUE(Load(queues, &rig.Engine(), Bytes{0x02, 0x00, 0x03, 0x00, 1, 0, 0, 0, 0, 0, 0, 0}, queue))
        << "the second record missing";
    EXPECT_EQ(queue.count, 1);

    TSQueueTypePVP types;
    struct Type {
        u8 byte;
        int value;
    } const types_[] = {{0, 0}, {1, 1}, {2, INT_MIN}, {0xFF, INT_MIN}};
    // Only 0 and 1 are known types; any other byte tried here loads as INT_MIN. The start value 7
    // shows that loading always writes.
    for (const Type& t : types_) {
        int value = 7;
        Load(types, &rig.Engine(), Bytes{t.byte}, value);
        EXPECT_EQ(value, t.value) << int(t.byte);
    }
}

TEST(FCStackEntry, TextForms) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(kCallers));
    TSFCStackEntryPVP<TSVoid, TSVoidPVP> voids;
    TSFCStackEntryPVP<f32, TSFloatPVP> floats;
    TSFCStackEntryPVP<TSUcs2, TSUcs2PVP> texts;
    TSEngine* engine = &rig.Engine();
    EXPECT_EQ(str(voids.ToString(engine, FCStackEntry<TSVoid>())), "None calls(None)");
    // A caller with a name is printed by it, "Ramp" for c2, and one without by its identifier. An
    // empty text argument prints as None.
    EXPECT_EQ(str(floats.ToString(engine, FCStackEntry<f32>(Caller(rig, "c2"), 1.5f))), "Ramp calls(1.500)");
    EXPECT_EQ(str(texts.ToString(engine, FCStackEntry<TSUcs2>(Caller(rig, "c4"), TSUcs2()))), "c4 calls(None)");
    // The printed form fits its 2048-byte buffer, cut between characters.
    const std::string longText =
        str(texts.ToString(engine, FCStackEntry<TSUcs2>(Caller(rig, "c4"), Text(std::u16string(1500, u'\u00E9')))));
    // The text before the first character takes 10 bytes, and 1018 two-byte characters bring it to
    // 2046. One more would make 2048 and leave no room for the terminator.
    EXPECT_EQ(longText.size(), 2046u);
    EXPECT_EQ(longText.substr(0, 11), "c4 calls(\"\xC3");

    FloatQueue queues;
    Qe::DynamicArray<FCStackEntry<f32>> queue;
    // This printed form does not parse: the reader wants the braces as separate tokens, as the
    // test of queue texts shows.
    EXPECT_EQ(str(queues.ToString(engine, queue)), "{}");
    queue.add(FCStackEntry<f32>(Caller(rig, "c2"), 1.5f));
    queue.add(FCStackEntry<f32>(Caller(rig, "c0"), 2.0f));
    EXPECT_EQ(str(queues.ToString(engine, queue)), "{Ramp calls(1.500), c0 calls(2.000)}");
    EXPECT_EQ(str(queues.GetSignature()), "[FCStackEntry]");
    EXPECT_EQ(str(queues.GetDefinition(0)), "FCStackEntry[]");
    EXPECT_EQ(str(floats.GetSignature()), "FCStackEntry");

    TSQueueTypePVP types;
    EXPECT_EQ(str(types.ToString(engine, 0)), "\"STACK\"");
    EXPECT_EQ(str(types.GetDefinition(0)), "StringListProvider([\"STACK\", \"QUEUE\"])");
    EXPECT_EQ(str(types.GetSignature()), "int");
}

// Queue texts hold no records: only the tokens "{", "," and "}" read, as
// the empty queue; anything else is a reported error.
TEST(FCStackEntry, QueueTextsReadOnlyEmpty) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(kCallers));
    FloatQueue queues;
    struct Case {
        const char* text;
        bool accepted;
    } const cases[] = {
        {"", true}, {"{ }", true}, {"{ , }", true}, {"{}", false}, {"None", false}, {"{ c0 }", false},
        {"{ 1.5 }", false},
    };
    for (const Case& c : cases) {
        // One provider serves all rows, so the error of an earlier row must be cleared or it would
        // count against the next.
        queues.ClearError();
        const auto* parsed =
            static_cast<const Qe::DynamicArray<FCStackEntry<f32>>*>(queues.Parse(&rig.Engine(), Qe::PureString(c.text)));
        EXPECT_EQ(!queues.HasError(), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(parsed->count, 0) << c.text;
        }
    }
    // In a description, a refused queue text refuses the table.
    for (const char* value : {"{}", "\"None\""}) {
        // Each refused text gets an engine of its own, so nothing left by a failed parse reaches
        // the next one.
        LogicRig strict;
        const std::string text = std::string("f = FunctionCall_FLOAT_VOID()\nf.Queue = ") + value + "\n";
        Qe::MemoryInputStream in(text.data(), int(text.size()));
        EXPECT_FALSE(strict.Engine().ParseTxt(in, true)) << value;
    }
    LogicRig fine;
    EXPECT_TRUE(fine.Build("f = FunctionCall_FLOAT_VOID()\nf.Queue = { }\n"));
}

TEST(FCStackEntry, QueueTypeTexts) {
    TSQueueTypePVP types;
    struct Case {
        const char* text;
        int value;
        bool error;
    } const cases[] = {{"STACK", 0, false}, {"QUEUE", 1, false}, {"Queue", INT_MIN, true}, {"stack", INT_MIN, true}};
    // Names match in exact case only. A refused one gives INT_MIN and sets the error.
    for (const Case& c : cases) {
        types.ClearError();
        EXPECT_EQ(*static_cast<const int*>(types.Parse(nullptr, Qe::PureString(c.text))), c.value) << c.text;
        EXPECT_EQ(types.HasError(), c.error) << c.text;
    }
    // Nothing clears the error after the loop, so this is the message for its last row, "stack".
    const Qe::String& error = types.GetErrorText();
    EXPECT_NE(std::string(error.data(), size_t(error.length())).find("Invalid enum value : stack"), std::string::npos);
    EXPECT_EQ(Saved(types, 0), Bytes{0x00});
    EXPECT_EQ(Saved(types, 1), Bytes{0x01});
    // The unknown type is written as 0xFF, which loads as INT_MIN again.
    EXPECT_EQ(Saved(types, INT_MIN), Bytes{0xFF});
    const int stack = 0, queue = 1;
    // The sign is second minus first: comparing 0 with 1 gives 1.
    EXPECT_EQ(types.Compare(stack, queue), 1);
    EXPECT_EQ(types.Compare(queue, stack), -1);
}

TEST(FCStackEntry, ComparisonNamesTheCallersOnly) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build(kCallers));
    TSFCStackEntryPVP<s64, TSInt64PVP> ints;
    // Two records with the same caller and different arguments, one with another caller and one
    // with none.
    const FCStackEntry<s64> a1(Caller(rig, "c3"), 1), a2(Caller(rig, "c3"), 2), b(Caller(rig, "c0"), 1), none;
    EXPECT_EQ(ints.Compare(a1, a2), 0);
    EXPECT_NE(ints.Compare(a1, b), 0);
    EXPECT_NE(ints.Compare(a1, none), 0);
    EXPECT_EQ(ints.Compare(none, FCStackEntry<s64>(nullptr, 5)), 0);

    IntQueue queues;
    Qe::DynamicArray<FCStackEntry<s64>> three, one, otherArguments, otherCallers;
    for (int i = 0; i < 3; ++i) three.add(a1);
    one.add(a1);
    for (int i = 0; i < 3; ++i) otherArguments.add(a2);
    otherCallers.add(a1);
    otherCallers.add(b);
    otherCallers.add(a1);
    // Different lengths give the second count minus the first: 1 - 3 = -2.
    EXPECT_EQ(queues.Compare(three, one), -2);
    EXPECT_EQ(queues.Compare(three, otherArguments), 0);
    // With equal lengths a differing caller gives 1 in both directions. The result says that the
    // queues differ, not which comes first, so it cannot be used for sorting.
    EXPECT_EQ(queues.Compare(three, otherCallers), 1);
    EXPECT_EQ(queues.Compare(otherCallers, three), 1);
}

// An idle function's record is its default whatever the argument field
// holds, so it writes nothing; a running one writes it.
TEST(FCStackEntry, OnlyARunningCallIsSaved) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("f = FunctionCall_INT_VOID()\nc = FunctionCaller_INT_VOID()\nc.Function = f\n"));
    auto* f = rig.Get<FunctionCall_INT_VOID>("f");
    // Saves the function alone and cuts the buffer to the bytes written, so an omitted record
    // shows as an equal state.
    auto state = [&] {
        Bytes buffer(256);
        DataBufferIOHandler handler(buffer.data(), int(buffer.size()));
        f->Save(handler, TSTarget::kAllVersions);
        buffer.resize(size_t(handler.GetPosition()));
        return buffer;
    };
    const Bytes fresh = state();
    // Changes the argument behind the function's back while no call is running; the saved bytes
    // must stay the same.
    f->m_CallInProgress.argument = 9;
    EXPECT_EQ(state(), fresh);
    // A real call through the caller puts the function to work, and only now does its record enter
    // the saved state.
    rig.CallInt("c", "Call", 3);
    EXPECT_NE(state(), fresh);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
