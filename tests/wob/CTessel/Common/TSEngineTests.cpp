/*
 * Treats the engine as the owner and index of its objects: it creates them by type name, finds
 * them by id, index, type or interface, and runs their life-cycle passes. The pass tests use a
 * fixture whose TestLife objects write each hook to the shared TestEvents list, so order and
 * repetition can be compared as plain text. The last test covers object references as property
 * values, which are saved by index and parsed by short id.
 */
#include "TestLogicTypes.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// The iterator comes by value, so walking it to its end does not move the caller's. The names are
// copied into strings, and the result can be compared after the engine changes.
std::vector<std::string> Names(TSTypeManager::Iterator it) {
    std::vector<std::string> names;
    TSTarget* object = nullptr;
    while (it.GetNext(object)) names.push_back(Str(object->GetName()));
    return names;
}

TEST(TSEngine, AddsFindsAndFilesObjects) {
    // The second argument is the logic version, read back as 3 further down.
    TSEngine engine(16, 3);
    TSTarget* a = engine.AddObject("TestNode", "A", "a", false);
    TSTarget* b = engine.AddObject("TestNodeDerived", "B", "b", false);
    TSTarget* c = engine.AddObject("TestNode", "A", "c", false); // same short id
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->GetIndex(), 0);
    EXPECT_EQ(b->GetIndex(), 1);
    EXPECT_EQ(c->GetIndex(), 2);
    EXPECT_EQ(engine.GetObject(1), b);
    // Index 3 is one past the last object and 0xFFFF is the index a null reference is saved as;
    // both have to give null instead of reading outside the list.
    EXPECT_EQ(engine.GetObject(3), nullptr);
    EXPECT_EQ(engine.GetObject(0xFFFF), nullptr);
    EXPECT_EQ(engine.FindObjectByShortID("A"), c); // the later object wins
    EXPECT_EQ(engine.FindObjectByID("B"), b);
    EXPECT_EQ(engine.FindObjectByShortID("None"), nullptr);
    EXPECT_EQ(engine.FindObjectByShortID("Z"), nullptr);
    EXPECT_EQ(engine.AddObject("Unknown", "U", "u", false), nullptr);
    // The failed AddObject above took no index: the count is still the three objects made before
    // it.
    EXPECT_EQ(engine.GetObjectCount(), 3);

    // Base types list derived objects, in creation order.
    EXPECT_EQ(Names(engine.GetIterator("TestNode")), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Names(engine.GetIterator("TestNodeDerived")), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(Names(engine.GetIterator("NoSuchType")).empty());
    // A type that keeps out of the index is not listed, not even under its base.
    engine.AddObject("TestHidden", "H", "h", false);
    EXPECT_TRUE(Names(engine.GetIterator("TestHidden")).empty());
    EXPECT_EQ(Names(engine.GetIterator("TestNode")).size(), 3u);

    // Objects are filed under the interface names their types declare.
    engine.AddObject("TestLife", "L1", "l1", false);
    engine.AddObject("TestLife", "L2", "l2", false);
    // The lookup uses the interface name, not the type name, and keeps creation order. A name that
    // no object here is filed under gives an iterator that ends at once.
    EXPECT_EQ(Names(engine.GetInterfaceIterator("TestFace")), (std::vector<std::string>{"l1", "l2"}));
    EXPECT_TRUE(Names(engine.GetInterfaceIterator("Tiltable")).empty());

    EXPECT_EQ(engine.GetSingleton("TestNodeDerived", true), b);
    EXPECT_EQ(engine.GetSingleton("Missing", true), nullptr);
    EXPECT_EQ(engine.GetSingleton("TestNode", true), a); // several: the first

    EXPECT_EQ(engine.GetLogicVersion(), 3);
    EXPECT_FALSE(engine.CheckUserFlag("HotseatSaveMode"));
    EXPECT_TRUE(engine.GetDotmatrixLocalisation());
    EXPECT_TRUE(engine.SetItemOwner(a, "anything", true));
}

class TSEnginePassTest : public ::testing::Test {
protected:
    // The list is global while the engine is a member built anew for each test, so only the list
    // needs clearing.
    void SetUp() override { TestEvents().clear(); }
    TestLife* Add(const char* name) { return static_cast<TestLife*>(engine.AddObject("TestLife", name, name, false)); }

    TSEngine engine;
};

TEST_F(TSEnginePassTest, PassesRunPhaseByPhaseAndEachHookOnce) {
    TestLife* a = Add("a");
    Add("b");
    // An object initialised early, on demand, is not initialised again.
    a->CheckInitialized();
    TestEvents().clear();
    // An object created with `initialize` during a pass is initialised once.
    static_cast<TestLife*>(engine.GetObject(1))->onInitialize = [this](TestLife*) {
        engine.AddObject("TestLife", "late", "late", true);
    };
    engine.PreInitialize();
    engine.InitializeGeometry();
    engine.Initialize();
    engine.PostInitialize();
    // "a" has no init event because it was initialised before the list was cleared. "late" is
    // created inside b's init and goes through pre, init and post there, ahead of a:post, and the
    // later PostInitialize pass does not give it a second post. It has no geometry event, as that
    // pass was already over.
    EXPECT_EQ(TestEvents(), (std::vector<std::string>{"a:pre", "b:pre", "a:geometry", "b:geometry", "b:init",
                                                      "late:pre", "late:init", "late:post", "a:post", "b:post"}));
    // A second round over the same objects must record nothing at all, for "late" as well.
    TestEvents().clear();
    engine.PreInitialize();
    engine.Initialize();
    engine.PostInitialize();
    EXPECT_TRUE(TestEvents().empty());

    // Geometry goes once, only where it was made ("late" never had any).
    engine.DestroyGeometry();
    engine.DestroyGeometry();
    EXPECT_EQ(TestEvents(), (std::vector<std::string>{"a:destroy", "b:destroy"}));
}

TEST_F(TSEnginePassTest, ResetFollowsTheResetOrderStably) {
    // The first argument is the reset order, and the names are the creation order. 0, 2 and 3
    // share 128 and keep their creation order, while 1 has 129 and goes last although it was made
    // second.
    Add("0")->SetOrders(128, 0);
    Add("1")->SetOrders(129, 0);
    Add("2")->SetOrders(128, 0);
    engine.PostInitialize();
    Add("3")->SetOrders(128, 0); // added later: at its sorted place
    TestEvents().clear();
    engine.Reset();
    EXPECT_EQ(TestEvents(), (std::vector<std::string>{"0:reset", "2:reset", "3:reset", "1:reset"}));
}

TEST(TSEngine, ObjectReferencesSaveAsIndicesAndPrintAsNames) {
    TSEngine engine;
    for (const char* n : {"n0", "n1", "n2"}) engine.AddObject("TestNode", n, n, false);
    TSTarget* three = engine.AddObject("TestNode", "S3", "Third", false);
    TSTarget* life = engine.AddObject("TestLife", "L", "life", false);
    TestNodePVP provider;
    // n0, n1 and n2 take the indices 0 to 2, so this object has index 3 and the TestLife object
    // index 4.
    auto* obj = static_cast<TestNode*>(three);

    u8 buffer[4] = {};
    DataBufferIOHandler h(buffer, sizeof buffer);
    provider.SaveValue(h, obj, 0);
    provider.SaveValue(h, static_cast<TestNode*>(nullptr), 0);
    // A reference takes two bytes, low byte first: 03 00 for index 3, and FF FF for null.
    EXPECT_EQ(std::vector<u8>(buffer, buffer + 4), (std::vector<u8>{0x03, 0x00, 0xFF, 0xFF}));
    DataBufferIOHandler r(buffer, sizeof buffer);
    EXPECT_EQ(provider.LoadValue(&engine, r, 0), obj);
    EXPECT_EQ(provider.LoadValue(&engine, r, 0), nullptr);

    EXPECT_EQ(Str(provider.ToString(&engine, obj)), "Third"); // the name, not the short id
    EXPECT_EQ(provider.ParseValue(&engine, "S3"), obj);
    EXPECT_EQ(provider.ParseValue(&engine, "None"), nullptr);
    EXPECT_EQ(provider.ParseValue(&engine, "Nobody"), nullptr);
    // An object of another class is refused, with the provider's error set.
    EXPECT_EQ(provider.ParseValue(&engine, "L"), nullptr);
    EXPECT_TRUE(provider.HasError());
    // Index 4 exists, but its object is a TestLife. The load has to check the class and give null,
    // or the caller would use it as a TestNode.
    u8 wrong[2] = {u8(life->GetIndex()), 0};
    DataBufferIOHandler w(wrong, 2);
    EXPECT_EQ(provider.LoadValue(&engine, w, 0), nullptr);

    auto* n0 = static_cast<TestNode*>(engine.GetObject(0));
    auto* n1 = static_cast<TestNode*>(engine.GetObject(1));
    // Null sorts behind an object, whichever side it stands on, and n0 sorts ahead of n1.
    EXPECT_EQ(provider.Compare(static_cast<TestNode*>(nullptr), n0), 1);
    EXPECT_EQ(provider.Compare(n0, static_cast<TestNode*>(nullptr)), -1);
    EXPECT_EQ(provider.Compare(n0, n1), -1);
    EXPECT_EQ(provider.Compare(n1, n1), 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
