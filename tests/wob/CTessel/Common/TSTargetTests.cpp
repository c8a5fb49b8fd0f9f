/*
 * Exercises objects built from type descriptions: creation with defaults, signals and slots,
 * property access, the binary and text forms, numbered members and reference counts. Each test
 * makes its own engine and creates objects by type name. The test node counts the calls of its
 * setters and stores what its slot receives, which shows whether a value went through a setter and
 * when a signal arrived. Expected bytes and texts are written out in full, so a change of either
 * form fails here.
 */
#include "TestLogicTypes.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

std::vector<u8> bytes(const u8* data, int n) { return std::vector<u8>(data, data + n); }

TEST(TSTarget, CreateWritesEveryDefaultOnceThroughItsSetter) {
    TSEngine engine;
    TSTarget* object = TSTarget::Create(&engine, "TestNode", "n1", false);
    ASSERT_NE(object, nullptr);
    auto* node = static_cast<TestNode*>(object);
    // One call per property: a default is neither skipped nor written twice. The value 7 below
    // shows that defaults are applied after the constructor.
    for (int calls : node->setterCalls) EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->m_Value, 7); // the constructor wrote 123
    EXPECT_EQ(node->GetIndex(), 0xFFFF); // not added to the engine
    EXPECT_EQ(engine.GetObjectCount(), 0);
    EXPECT_EQ(Str(node->GetName()), "n1");
    EXPECT_EQ(node->GetInstanceCount(), 4); // the type's first count
    EXPECT_EQ(node->GetInitFlags(), 0);

    EXPECT_EQ(TSTarget::Create(&engine, "NoSuchType", "x", false), nullptr);

    // With a count in the type name, and initialised at once.
    TSTarget* two = TSTarget::Create(&engine, "TestNodeX2", "n2", true);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetInstanceCount(), 2);
    EXPECT_TRUE(two->IsInitialized());
    // More signals than the type has numbered members cannot be asked for.
    EXPECT_EQ(TSTarget::Create(&engine, "TestNodeX9", "n9", false), nullptr);
    // The objects were created without being added to the engine, so the test has to delete them.
    delete object;
    delete two;
}

TEST(TSTarget, SignalsDeliverSynchronouslyToTheirOneConnection) {
    TSEngine engine;
    auto* a = static_cast<TestNode*>(engine.AddObject("TestNode", "a", "a", false));
    auto* b = static_cast<TestNode*>(engine.AddObject("TestNode", "b", "b", false));
    auto* c = static_cast<TestNode*>(engine.AddObject("TestNode", "c", "c", false));
    const unsigned out = a->FindSignal("out");
    const unsigned in = b->FindSlot("in");
    ASSERT_EQ(out, TestNode::SignalOut);

    // Unconnected, out of range, or "not found": the empty connector.
    EXPECT_FALSE(a->GetConnection(out).IsConnected());
    // A bad index yields an empty connector instead of failing, and calling that connector does
    // nothing. Code that emits a signal therefore needs no check of its own.
    EXPECT_FALSE(a->GetConnection(99).IsConnected());
    EXPECT_FALSE(a->GetConnection(TSTarget::kNotFound).IsConnected());
    a->EmitInt(out, 1);
    a->GetConnection(99)._Call(a, nullptr);
    EXPECT_TRUE(b->received.empty());

    ASSERT_TRUE(engine.Connect(a, out, b, in));
    a->EmitInt(out, 42);
    ASSERT_EQ(b->received.size(), 1u); // before the emit returned
    EXPECT_EQ(b->received[0], 42);

    // A second connection of the same signal replaces the first.
    ASSERT_TRUE(engine.Connect(a, out, c, in));
    a->EmitInt(out, 5);
    // The count is still one: b is no longer reached after c took over the connection.
    EXPECT_EQ(b->received.size(), 1u);
    ASSERT_EQ(c->received.size(), 1u);
    EXPECT_EQ(c->received[0], 5);

    EXPECT_NE(a->FindSignal("Signal3"), TSTarget::kNotFound);
    // Numbered names start at 1, so "Signal3" is the third member and lies two behind the first.
    EXPECT_EQ(a->FindSignal("Signal3"), TestNode::SignalFirstNumbered + 2);
    // Lookups respect capitals, and slots and signals are searched apart: "out" exists, but not as
    // a slot.
    EXPECT_EQ(a->FindSignal("signal3"), TSTarget::kNotFound);
    EXPECT_EQ(a->FindSlot("out"), TSTarget::kNotFound);
    EXPECT_EQ(a->FindProperty("count"), unsigned(TestNode::kCount));
}

TEST(TSTarget, ConnectRefusesMismatchedPayloadsAndBadIndices) {
    TSEngine engine;
    TSTarget* a = engine.AddObject("TestNode", "a", "a", false);
    TSTarget* t = engine.AddObject("TestTicker", "t", "t", false);
    // Any signal may drive a "void" slot: the handler reads nothing.
    EXPECT_TRUE(engine.Connect(a, a->FindSignal("out"), t, t->FindSlot("enableProcess")));
    // A bool signal cannot feed a slot that reads a 64-bit number.
    TSTarget* life = engine.AddObject("TestLife", "l", "l", false);
    EXPECT_FALSE(engine.Connect(life, life->FindSignal("flag"), a, a->FindSlot("in")));
    // The refused connection left nothing behind; the one counted is the "void" connection made
    // above.
    EXPECT_EQ(engine.GetConnectorCount(), 1);
    EXPECT_FALSE(engine.Connect(a, 99, a, a->FindSlot("in")));
    EXPECT_FALSE(engine.Connect(a, a->FindSignal("out"), a, 99));
    // A missing source is refused like a bad index.
    EXPECT_FALSE(engine.Connect(nullptr, 0, a, 0));
}

TEST(TSTarget, GetPropertyReadsThroughTheGetterAndChecksTheType) {
    TSEngine engine;
    TSTarget* a = engine.AddObject("TestNode", "a", "a", false);
    EXPECT_EQ(a->GetProperty<s32>("value"), 7);
    // The result is a reference to the member itself, so assigning to it changes m_Count.
    a->GetProperty<s64>("count") = 11;
    EXPECT_EQ(static_cast<TestNode*>(a)->m_Count, 11);
    // Missing, or of another C++ type: a static zero, never reinterpreted memory.
    EXPECT_EQ(a->GetProperty<s64>("missing"), 0);
    // "value" holds 32 bits. Asking for 64 gives the zero although the property exists and is 7.
    EXPECT_EQ(a->GetProperty<s64>("value"), 0);
    EXPECT_FALSE(a->GetProperty<bool>("count"));
}

// Bit 0 of the mask stands for "value" and bit 1 for "count". With value 9 and count 0 the mask is
// 0x01 and the four bytes of 9 follow, lowest first. With value 7 no bit is set, since 7 is the
// default. A count of -2 gives mask 0x02 and eight bytes starting with 0xFE.
TEST(TSTarget, SaveWritesAMaskThenTheValuesThatDifferFromDefault) {
    TSEngine engine;
    auto* a = static_cast<TestNode*>(engine.AddObject("TestNode", "a", "a", false));
    struct Case {
        unsigned version;
        s32 value;
        s64 count;
        std::vector<u8> expected;
    } cases[] = {
        {18, 9, 0, {0x01, 0x09, 0x00, 0x00, 0x00}},
        {18, 7, 0, {0x00}},
        {18, 7, -2, {0x02, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {13, 9, 5, {0x01, 0x09, 0x00, 0x00, 0x00}}, // "count" starts at 14
    };
    for (const Case& c : cases) {
        a->m_Value = c.value;
        a->m_Count = c.count;
        // The label differs from its default, yet it must show up neither in the mask nor in the
        // values.
        a->m_Label = "not saved";
        u8 buffer[32] = {};
        DataBufferIOHandler h(buffer, sizeof buffer);
        a->Save(h, c.version);
        EXPECT_EQ(bytes(buffer, h.GetPosition()), c.expected) << c.version << " " << c.value;
    }
}

TEST(TSTarget, LoadWritesStorageForSetBitsAndDefaultsThroughSetters) {
    TSEngine engine;
    auto* a = static_cast<TestNode*>(engine.AddObject("TestNode", "a", "a", false));
    u8 data[] = {0x01, 0x09, 0x00, 0x00, 0x00};
    a->m_Count = 99;
    a->m_Label = "kept";
    // The setters have already run once for the defaults when the object was created, so the
    // checks compare with the counts taken here.
    const int valueCalls = a->setterCalls[TestNode::kValue];
    const int countCalls = a->setterCalls[TestNode::kCount];
    DataBufferIOHandler h(data, sizeof data);
    // Mask 0x01 announces "value" alone. The four bytes after it make 9, and with the mask byte
    // that puts the position at 5.
    a->Load(h, 18);
    EXPECT_EQ(a->m_Value, 9);
    EXPECT_EQ(a->setterCalls[TestNode::kValue], valueCalls); // straight into storage
    EXPECT_EQ(a->m_Count, 0);                                 // clear bit: the default
    EXPECT_EQ(a->setterCalls[TestNode::kCount], countCalls + 1);
    EXPECT_EQ(Str(a->m_Label), "kept"); // not saved: untouched
    EXPECT_EQ(h.GetPosition(), 5);

    // Cut short: whatever is missing reads as zeros, never past the data.
    u8 shortData[] = {0x03, 0x01};
    DataBufferIOHandler s(shortData, sizeof shortData);
    a->Load(s, 18);
    // The mask 0x03 promises both values, but one byte is left. The incomplete number becomes 0,
    // not 1, and "count" finds nothing at all.
    EXPECT_EQ(a->m_Value, 0);
    EXPECT_EQ(a->m_Count, 0);
}

TEST(TSTarget, TextFormPrintsEveryPropertyAndParsesTheHeader) {
    TSEngine engine;
    // The two names differ on purpose: the text form prints the last one, "n1".
    auto* a = static_cast<TestNode*>(engine.AddObject("TestNode", "a", "n1", false));
    auto* b = static_cast<TestNode*>(engine.AddObject("TestNode", "b", "other", false));
    const Qe::String fresh = a->ToString();
    // An empty text is the string provider's invalid value: "None".
    EXPECT_EQ(std::string(fresh.data(), fresh.length()),
              "[TestNode]n1 = \n{\nvalue = 7\nlabel = None\ncount = 0\ntarget = None\nlist = {}\n}\n");
    a->m_Target = b;
    // The list holds the object itself as well. Printing names instead of contents keeps this from
    // running in circles.
    a->m_List.add(b);
    a->m_List.add(a);
    const Qe::String text = a->ToString();
    // References print as the object's name.
    EXPECT_NE(std::string(text.data(), text.length()).find("target = other\nlist = {other, n1}\n"), std::string::npos);

    TSTarget* x = TSTarget::Parse(&engine, "[TestNode]x = \n{\nvalue = 3\n}\n");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(Str(x->GetTypeName()), "TestNode");
    EXPECT_EQ(Str(x->GetName()), "x");
    EXPECT_TRUE(x->IsInitialized());
    // Parse hands over an object that is initialised but belongs to the caller.
    delete x;
    // In turn: empty text, no opening bracket, no closing bracket, no equals sign, an empty type
    // name and an unknown type. Each must give null.
    for (const char* bad : {"", "TestNode]x = ", "[TestNode x = ", "[TestNode]x", "[]x = ", "[Nope]x = "})
        EXPECT_EQ(TSTarget::Parse(&engine, bad), nullptr) << bad;
}

// Numbered members: the setter and getter receive the member's number.
class TestLimits : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic() {
        static bool done = false;
        static TSTargetDesc desc;
        auto describe = [](TSTargetDesc& d) {
            // The properties keep using this provider after the description is built, so it must
            // be static. Its default is written to the members on creation.
            static TSIntPVP provider;
            provider.SetDefaultValue(-1);
            // The bound number counts from 0 and the visible name from 1: "limit_1" calls SetLimit
            // with 0.
            for (u16 i = 0; i < 3; ++i)
                d.AddProperty("limit_", i, TSNumberedName("limit_", i + 1), TSBindSetter<&TestLimits::SetLimit>(i),
                              TSBindGetter<&TestLimits::GetLimit>(i), &provider, 2);
            // Three members are described, but an object gets two unless its type name says
            // otherwise.
            d.SetMultiSizes({2});
        };
        return TSDescribeClass<TestLimits>(desc, done, TSTarget::GetDescStatic(), "TestLimits", describe);
    }
    // Mixes the number into the stored value so that a wrong binding shows: the default -1 becomes
    // -10 for member 0 and -9 for member 1.
    void SetLimit(u16 number, const s32& value) { limits[number] = value * 10 + number; }
    s32& GetLimit(u16 number) { return limits[number]; }
    s32 limits[3] = {};
};

TEST(TSTarget, NumberedMembersBindTheirNumberAndFollowTheInstanceCount) {
    // The type is not in the initialiser's list, so it must be registered before the engine can
    // create it.
    TSTypeRegistry::GetGlobal().Register(TestLimits::GetDescStatic());
    TSEngine engine;
    auto* two = static_cast<TestLimits*>(engine.AddObject("TestLimits", "t", "t", false));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->limits[0], -10);
    EXPECT_EQ(two->limits[1], -9);
    EXPECT_EQ(two->GetProperty<s32>("limit_2"), -9); // through the numbered getter
    // Only members below the instance count are saved: a mask of two bits.
    two->limits[1] = 4;
    u8 buffer[16] = {};
    DataBufferIOHandler h(buffer, sizeof buffer);
    two->Save(h, 18);
    // Both stored values differ from the default -1, so both bits are set and the mask is 0x03.
    // 0xFFFFFFF6 is -10, lowest byte first, and the 4 follows.
    EXPECT_EQ(bytes(buffer, h.GetPosition()), (std::vector<u8>{0x03, 0xF6, 0xFF, 0xFF, 0xFF, 0x04, 0, 0, 0}));
    const Qe::String text = two->ToString();
    // The third member lies beyond the instance count of two and is left out of the text too.
    EXPECT_EQ(std::string(text.data(), text.length()), "[TestLimits]t = \n{\nlimit_1 = -10\nlimit_2 = 4\n}\n");
}

TEST(TSTarget, CountedReferencesNeverDestroyAnEngineObject) {
    TSEngine engine;
    TSTarget* a = engine.AddObject("TestNode", "a", "a", false);
    {
        TSPtr<TSTarget> p(a);
        // The pointer adds its own count to the engine's and gives it back at the end of the
        // block.
        EXPECT_EQ(a->GetRefCount(), 2);
    }
    EXPECT_EQ(a->GetRefCount(), 1); // the engine's own
    EXPECT_EQ(engine.GetObject(0), a);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
