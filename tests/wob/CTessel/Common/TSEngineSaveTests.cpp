/*
 * Saves engines into byte buffers and loads those bytes back, into the same engine or a
 * differently built one, to pin the state's layout, what a load restores and what makes it refuse.
 * Saved and LoadInto carry the bytes, and the tests then compare object fields, logic time and the
 * hooks recorded in TestEvents. That event list is shared, so a test clears it just before the
 * load or pass it wants to observe. The last test looks at the hash itself, which follows from the
 * registered types and a version number.
 */
#include "TestLogicTypes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <cstring>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// The handler writes into a fixed 4096-byte buffer, and its end position then gives the true
// length. An engine built here has to save into that space; a test with many more objects needs a
// larger buffer.
std::vector<u8> Saved(TSEngine& engine, bool withHash) {
    std::vector<u8> buffer(4096);
    DataBufferIOHandler h(buffer.data(), int(buffer.size()));
    engine.Save(h, withHash);
    buffer.resize(size_t(h.GetPosition()));
    return buffer;
}

// The bytes are taken by value because the handler wants writable memory, so a caller can load the
// same state several times. The vector holds exactly the bytes of the state, which puts any read
// past the end outside the allocation.
bool LoadInto(TSEngine& engine, std::vector<u8> data, bool checkHash, bool loadTime) {
    DataBufferIOHandler h(data.data(), int(data.size()));
    return engine.Load(h, checkHash, loadTime);
}

TEST(TSEngineSave, TwoDefaultNodesSaveAsHashTimeAndEmptyMasks) {
    TSEngine engine;
    engine.AddObject("TestNode", "a", "a", false);
    engine.AddObject("TestNode", "b", "b", false);
    engine.SetLogicTime(1.5f);
    // Saved without a hash, the state still keeps 32 zero bytes in its place, so the offsets
    // behind it do not move.
    std::vector<u8> expected(32, 0x00);
    // 00 00 C0 3F is 1.5f in little-endian order (0x3FC00000). The two zero bytes after it are the
    // masks of a and b, one byte each, with no bit set because both nodes hold their defaults.
    for (u8 b : {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00}) expected.push_back(b);
    EXPECT_EQ(Saved(engine, false), expected);

    const u64 first = engine.GetSavePassID();
    // The bytes are dropped here; the call matters only because each save has to draw a new pass
    // id.
    Saved(engine, false);
    EXPECT_NE(engine.GetSavePassID(), first);
}

TEST(TSEngineSave, RoundTripRestoresValuesAndTimeOnlyWhenAsked) {
    TSEngine engine;
    auto* a = static_cast<TestNode*>(engine.AddObject("TestNode", "a", "a", false));
    auto* b = static_cast<TestNode*>(engine.AddObject("TestNode", "b", "b", false));
    a->m_Value = 9;
    b->m_Count = -5;
    engine.SetLogicTime(1.5f);
    const std::vector<u8> state = Saved(engine, true);

    a->m_Value = 1;
    b->m_Count = 2;
    engine.SetLogicTime(3.0f);
    // With loadTime false the values come back but the clock stays at 3.0. The second load of the
    // same bytes, with loadTime true, brings back 1.5.
    EXPECT_TRUE(LoadInto(engine, state, true, false));
    EXPECT_EQ(a->m_Value, 9);
    EXPECT_EQ(b->m_Count, -5);
    EXPECT_EQ(engine.GetLogicTime(), 3.0f);
    EXPECT_TRUE(LoadInto(engine, state, true, true));
    EXPECT_EQ(engine.GetLogicTime(), 1.5f);

    // Every cut of the state loads without reading past it.
    for (size_t n = 0; n < state.size(); ++n)
        LoadInto(engine, std::vector<u8>(state.begin(), state.begin() + long(n)), false, true);
}

TEST(TSEngineSave, AStateOfAnotherEngineIsRefusedBeforeAnythingChanges) {
    TSEngine source;
    source.AddObject("TestLife", "a", "a", false);
    const std::vector<u8> state = Saved(source, true);

    TSEngine other;
    other.AddObject("TestLife", "a", "a", false);
    other.AddObject("TestLife", "b", "b", false);
    TestEvents().clear();
    // One saved object against two in the engine: the hash check fails, and the empty event list
    // shows that it ran ahead of the first hook.
    EXPECT_FALSE(LoadInto(other, state, true, true));
    EXPECT_TRUE(TestEvents().empty()); // no PreLoad

    // Another type at the same place is refused as well.
    TSEngine retyped;
    retyped.AddObject("TestNode", "a", "a", false);
    EXPECT_FALSE(LoadInto(retyped, state, true, true));
    // Same objects: accepted.
    TSEngine same;
    // The object is called "x" here and "a" in the source, yet the state loads: names do not count
    // towards the match, types and their order do.
    same.AddObject("TestLife", "x", "x", false);
    EXPECT_TRUE(LoadInto(same, state, true, true));
}

// The instance count is part of what a state was saved for: the same type
// with another count holds other data and is refused, either way round.
TEST(TSEngineSave, AStateOfObjectsWithOtherInstanceCountsIsRefused) {
    struct Case {
        const char* saved;
        const char* loaded;
        bool loads;
    };
    const Case cases[] = {
        {"TestNode", "TestNodeX2", false},
        {"TestNodeX2", "TestNode", false},
        {"TestNodeX2", "TestNodeX3", false},
        {"TestNodeX2", "TestNodeX2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.saved) + " -> " + c.loaded);
        TSEngine source;
        auto* a = static_cast<TestNode*>(source.AddObject(c.saved, "a", "a", false));
        ASSERT_NE(a, nullptr);
        a->m_Value = 9;
        const std::vector<u8> state = Saved(source, true);
        TSEngine target;
        auto* b = static_cast<TestNode*>(target.AddObject(c.loaded, "a", "a", false));
        ASSERT_NE(b, nullptr);
        // The value a fresh object starts with may depend on the type in the row, so it is read
        // here instead of being written into the table. A refused load must leave exactly this
        // value.
        const s64 before = b->m_Value;
        EXPECT_EQ(LoadInto(target, state, true, true), c.loads);
        EXPECT_EQ(b->m_Value, c.loads ? 9 : before);
    }
}

// A state that ends before its last value or runs on past it is checked
// whole and refused before anything changes: no PreLoad, no value taken,
// no default given, the logic time kept.
TEST(TSEngineSave, AStateCutShortOrRunningOnIsRefusedBeforeAnythingChanges) {
    TSEngine source;
    auto* a = static_cast<TestNode*>(source.AddObject("TestNode", "a", "a", false));
    auto* b = static_cast<TestNode*>(source.AddObject("TestNode", "b", "b", false));
    source.AddObject("TestLife", "life", "life", false);
    a->m_Count = 3;  // a's value stays the default: its bit is clear
    b->m_Value = 9;
    b->m_Count = -5;
    source.SetLogicTime(1.5f);
    const std::vector<u8> state = Saved(source, true);
    std::vector<u8> longer = state;
    longer.push_back(0);
    const struct {
        const char* what;
        std::vector<u8> bytes;
        bool loads;
    } cases[] = {
        {"whole", state, true},
        {"one byte short", std::vector<u8>(state.begin(), state.end() - 1), false},
        {"a byte left over", longer, false},
    };
    for (const auto& c : cases) {
        // Every case starts from values that differ from both the saved ones and the defaults. For
        // a->m_Value that is 1, while 7 is the default, so a refused load that had already handed
        // out defaults would show up as 7.
        a->m_Value = 1;
        a->m_Count = 0;
        b->m_Value = 2;
        b->m_Count = 2;
        source.SetLogicTime(4.0f);
        TestEvents().clear();
        QeTest::LogCapture log(Qe::ERROR);
        EXPECT_EQ(LoadInto(source, c.bytes, true, true), c.loads) << c.what;
        // The 7 was never written to the state: a clear bit in the mask makes the load set the
        // default. The same goes for a loaded object whose current value is something else, here
        // 1.
        EXPECT_EQ(a->m_Value, c.loads ? 7 : 1) << c.what;
        EXPECT_EQ(a->m_Count, c.loads ? 3 : 0) << c.what;
        EXPECT_EQ(b->m_Value, c.loads ? 9 : 2) << c.what;
        EXPECT_EQ(b->m_Count, c.loads ? -5 : 2) << c.what;
        EXPECT_EQ(source.GetLogicTime(), c.loads ? 1.5f : 4.0f) << c.what;
        // The TestLife object is in the engine for this line: it records its load hooks, so an
        // empty list means that no hook ran.
        EXPECT_EQ(TestEvents().empty(), !c.loads) << c.what;
        // A refusal is reported with exactly one error line, and a good load logs none.
        EXPECT_EQ(log.lines.size(), c.loads ? 0u : 1u) << c.what;
    }
}

TEST(TSEngineSave, PostPostLoadRunsInPostLoadOrderAfterEveryPostLoad) {
    TSEngine engine;
    const int orders[] = {100, 0, 42, 110};
    for (int i = 0; i < 4; ++i) {
        // The object's name is its post-load order, so the expected events can be read as numbers.
        const std::string name = std::to_string(orders[i]);
        auto* life = static_cast<TestLife*>(engine.AddObject("TestLife", name.c_str(), name.c_str(), false));
        life->SetOrders(128, u8(orders[i]));
        life->wantsPostPostLoad = true;
    }
    auto* skip = static_cast<TestLife*>(engine.AddObject("TestLife", "none", "none", false));
    (void)skip;
    const std::vector<u8> state = Saved(engine, false);
    TestEvents().clear();
    ASSERT_TRUE(LoadInto(engine, state, false, false));
    // PreLoad and PostLoad go in creation order (100, 0, 42, 110, none). Only the third round is
    // sorted, to 0, 42, 100, 110, and "none" is missing from it because it never set
    // wantsPostPostLoad.
    EXPECT_EQ(TestEvents(),
              (std::vector<std::string>{"100:preload", "0:preload", "42:preload", "110:preload", "none:preload",
                                        "100:postload", "0:postload", "42:postload", "110:postload", "none:postload",
                                        "0:postpostload", "42:postpostload", "100:postpostload", "110:postpostload"}));
}

// A processable whose saved flag says "on" is back in its queue after the load.
TEST(TSEngineSave, LoadedProcessFlagsRefillTheQueues) {
    TSEngine engine;
    auto* on = static_cast<TestTicker*>(engine.AddObject("TestTicker", "on", "on", false));
    auto* off = static_cast<TestTicker*>(engine.AddObject("TestTicker", "off", "off", false));
    engine.Initialize();
    on->EnableProcess();
    const std::vector<u8> state = Saved(engine, false);
    on->DisableProcess();
    off->EnableProcess();
    // This pass lets the disabled `on` drop out of the queue, since members leave only at the end
    // of a pass, and leaves `off` in it. The load then has to reverse both: put `on` back at
    // position 0 and make `off` inactive.
    engine.ProcessQueue(kProcessTimers, 0.0f);
    ASSERT_TRUE(LoadInto(engine, state, false, false));
    EXPECT_TRUE(on->IsActive());
    EXPECT_TRUE(on->m_ProcessEnabled);
    EXPECT_FALSE(off->IsActive());
    EXPECT_EQ(on->GetQueuePosition(), 0);
    TestEvents().clear();
    engine.ProcessQueue(kProcessTimers, 0.0f);
    EXPECT_EQ(TestEvents(), (std::vector<std::string>{"on:process"}));
}

TEST(TSEngineSave, HashesFollowTheSavedLayout) {
    const TSHash h18 = TSEngine::GetSaveGameHash(18);
    EXPECT_TRUE(TSEngine::GetSaveGameHash(18) == h18);
    // "count" is saved only from version 14 on.
    EXPECT_FALSE(TSEngine::GetSaveGameHash(13) == h18);
    const u8 zeros[32] = {};
    // An all-zero digest is what a state saved without its hash carries, so a real hash must
    // differ from it.
    EXPECT_NE(std::memcmp(h18.GetDigest(), zeros, 32), 0);
    // Old indices are the current numbers.
    TSTargetDesc* node = TSTypeRegistry::GetGlobal().Find("TestNode");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(TSTarget::GetTypeByOldIndex(node->m_TypeNumber), node);

    // A type of the test's own: its saved layout enters the hash; members
    // that are not saved do not.
    static TSTargetDesc probe;
    // The probe and its provider are static because the global registry keeps pointers to them
    // after the test ends. The flag stops a repeated run in the same process from registering the
    // probe twice.
    static TSIntPVP provider;
    static bool registered = false;
    if (!registered) {
        probe.m_Name = "TestLayoutProbe";
        probe.AddProperty("saved", TSSetter(), TSGetter(), &provider, 2);
        registered = TSTypeRegistry::GetGlobal().Register(&probe);
    }
    ASSERT_TRUE(registered);
    const TSHash base = TSEngine::GetSaveGameHash(18);
    probe.AddProperty("notSaved", TSSetter(), TSGetter(), &provider, 0);
    EXPECT_TRUE(TSEngine::GetSaveGameHash(18) == base);
    // Changing only the type text of a saved property has to change the hash, and putting the
    // provider's signature back has to restore it. The hash is thus worked out from the current
    // descriptions on each call.
    probe.m_Properties[0].typeText = "float";
    EXPECT_FALSE(TSEngine::GetSaveGameHash(18) == base);
    probe.m_Properties[0].typeText = provider.GetSignature();
    EXPECT_TRUE(TSEngine::GetSaveGameHash(18) == base);
    probe.m_Properties[1].flags = 2;
    EXPECT_FALSE(TSEngine::GetSaveGameHash(18) == base);
    // The registry outlives this test, so the flag is put back to keep the probe's saved layout as
    // it was for base.
    probe.m_Properties[1].flags = 0;
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
