// Circular random switches: every connected output once per cycle, none of
// the last minDistance draws again, and the subclass contract.
#include "CTessel/Common/TSCommonObjects3/CircularRandomSwitches.h"

#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

// A switch "s" read from `text`, with the outputs watched before the
// initialisation collects the connected ones.
void build(LogicRig& rig, const std::string& text, std::initializer_list<const char*> outputs) {
    ASSERT_TRUE(rig.Parse(text));
    for (const char* output : outputs) rig.Watch("s", output);
    rig.Initialize();
}

Lines draw(LogicRig& rig, int inputs) {
    rig.Journal().clear();
    for (int i = 0; i < inputs; ++i) rig.Call("s", "input");
    return rig.TakeLines();
}

Lines slice(const Lines& lines, size_t from, size_t count) {
    return Lines(lines.begin() + long(from), lines.begin() + long(from + count));
}

TEST(CircularRandomSwitch, EachOutputOncePerCycleAndTheWindowAcrossCycles) {
    for (u32 seed : {1u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        // minDistance 0: three inputs use each output once.
        LogicRig plain;
        build(plain, "s = CircularRandomSwitchVOIDX4()\n", {"Signal1", "Signal2", "Signal3"});
        plain.Seed(seed);
        const Lines d0 = draw(plain, 30);
        ASSERT_EQ(d0.size(), 30u);
        for (size_t c = 0; c < 30; c += 3) {
            const Lines cycle = slice(d0, c, 3);
            EXPECT_EQ(std::set<std::string>(cycle.begin(), cycle.end()).size(), 3u);
        }
        // minDistance 1: a cycle never starts with the previous one's last.
        LogicRig one;
        build(one, "s = CircularRandomSwitchVOIDX4()\ns.minDistance = 1\n", {"Signal1", "Signal2", "Signal3"});
        one.Seed(seed);
        const Lines d1 = draw(one, 30);
        for (size_t c = 3; c < 30; c += 3) EXPECT_NE(d1[c], d1[c - 1]);
        // minDistance 2: every later cycle repeats the first one's order.
        LogicRig two;
        build(two, "s = CircularRandomSwitchVOIDX4()\ns.minDistance = 2\n", {"Signal1", "Signal2", "Signal3"});
        two.Seed(seed);
        const Lines d2 = draw(two, 30);
        for (size_t c = 3; c < 30; c += 3) EXPECT_EQ(slice(d2, c, 3), slice(d2, 0, 3));
    }
}

TEST(CircularRandomSwitch, DrawsEndWhenEveryCaseIsRecent) {
    // minDistance 3 with three outputs, and a description's LastCases that
    // names every output: the no-repeat rule gives way instead of looping.
    for (const char* extra : {"s.minDistance = 3\n", "s.LastCases = { 0 , 1 , 2 }\n"}) {
        SCOPED_TRACE(extra);
        LogicRig rig;
        build(rig, std::string("s = CircularRandomSwitchVOIDX4()\n") + extra, {"Signal1", "Signal2", "Signal3"});
        rig.Seed(3);
        const Lines d = draw(rig, 9);
        ASSERT_EQ(d.size(), 9u);
        for (size_t c = 0; c < 9; c += 3) {
            const Lines cycle = slice(d, c, 3);
            EXPECT_EQ(std::set<std::string>(cycle.begin(), cycle.end()).size(), 3u);
        }
    }
}

TEST(CircularRandomSwitch, OnlyConnectedOutputsWithinTheCountAreDrawn) {
    LogicRig rig;
    build(rig, "s = CircularRandomSwitchINTX4()\n", {"Signal2", "Signal5"});
    rig.Seed(9);
    for (int i = 0; i < 6; ++i) rig.CallInt("s", "input", 40 + i);
    EXPECT_EQ(rig.TakeLines(), (Lines{"s.Signal2(40)", "s.Signal2(41)", "s.Signal2(42)", "s.Signal2(43)",
                                      "s.Signal2(44)", "s.Signal2(45)"}));
    LogicRig none;
    build(none, "s = CircularRandomSwitchVOID()\n", {});
    EXPECT_TRUE(draw(none, 3).empty());
    EXPECT_EQ(none.Get<CircularRandomSwitchBase>("s")->m_Cases.count, 0);
}

TEST(CircularRandomSwitch, ResetRefillsButKeepsTheWindowAndSavesCarryTheCycle) {
    LogicRig rig;
    build(rig, "s = CircularRandomSwitchVOIDX4()\ns.minDistance = 1\n", {"Signal1", "Signal2", "Signal3"});
    rig.Seed(5);
    auto* s = rig.Get<CircularRandomSwitchBase>("s");
    const Lines first = draw(rig, 1);
    rig.Call("s", "reset");
    EXPECT_EQ(s->m_Cases.count, 3);
    ASSERT_EQ(s->m_LastCases.count, 1);
    // The next draw is anything but the last one.
    EXPECT_NE(draw(rig, 1), first);

    const std::vector<u8> state = rig.Save();
    const Lines rest = draw(rig, 2);
    ASSERT_TRUE(rig.Load(state, true));
    EXPECT_EQ(s->m_Cases.count, 2);
    rig.Seed(5);
    const Lines again = draw(rig, 2);
    EXPECT_EQ(std::set<std::string>(again.begin(), again.end()), std::set<std::string>(rest.begin(), rest.end()));
}

// A switch of a payload of its own, written to the subclass contract: the
// descriptor on the base's, "input" routed to HandleInput, CallSignal
// emitting with the payload pointer unchanged.
class TestTextCircularSwitch : public CircularRandomSwitchBase {
public:
    static TSTargetDesc* GetDescStatic() {
        return TSDescribeClassOnce<TestTextCircularSwitch>(*CircularRandomSwitchBase::GetDescStatic(),
                                                           "TestTextCircularSwitch");
    }
    static void Describe(TSTargetDesc& desc) {
        desc.SetMultiSizes({4});
        desc.AddSlot("input", TSBindSlot<&TestTextCircularSwitch::Oninput>(), "TSUcs2");
        desc.AddSignalRun("Signal", 1, kOutputs, "TSUcs2");
    }
    void Oninput(const TSUcs2& text) { HandleInput(const_cast<TSUcs2*>(&text)); }
    void CallSignal(int index, void* data) override { GetConnection(unsigned(index))._Call(this, data); }
};

const bool registered = TSTypeInitializer::Get().Add(&TestTextCircularSwitch::GetDescStatic);

TEST(CircularRandomSwitch, SubclassPassesItsOwnPayloadThroughTheDraw) {
    ASSERT_TRUE(registered);
    LogicRig rig;
    build(rig, "s = TestTextCircularSwitch()\ns.minDistance = 1\n", {"Signal1", "Signal4"});
    rig.Seed(2);
    for (int i = 0; i < 4; ++i) rig.CallText("s", "input", u"hi");
    const Lines d = rig.TakeLines();
    ASSERT_EQ(d.size(), 4u);
    for (const std::string& line : d) EXPECT_TRUE(line == "s.Signal1(\"hi\")" || line == "s.Signal4(\"hi\")") << line;
    // Two outputs, window 1: they alternate.
    for (size_t i = 1; i < d.size(); ++i) EXPECT_NE(d[i], d[i - 1]);
    // Properties and "reset" come from the base.
    EXPECT_NE(rig.Find("s")->FindProperty("LastCases"), TSTarget::kNotFound);
    EXPECT_TRUE(rig.Call("s", "reset"));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
