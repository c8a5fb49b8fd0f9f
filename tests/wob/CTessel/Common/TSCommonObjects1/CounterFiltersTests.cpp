/*
 * Tests filters that count their inputs and pass each one on as "true" or "false", depending on an
 * expression over the limit and the counter. An input first raises the counter, then sends
 * "count", and only then evaluates, so a slot on "count" can still change the outcome. The payload
 * goes through unchanged, and the count is never sent in its place. The tests also cover what a
 * reset or a load restores and how extreme numbers behave.
 */
#include "CTessel/Common/TSCommonObjects1/CounterFilters.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

// "t" or "f" per input.
std::string outcomes(LogicRig& rig) {
    // Ignores other signals and empties the journal, so the next call starts with new inputs.
    std::string out;
    for (const ProbeEntry& e : rig.Journal())
        if (e.label == "c.true" || e.label == "c.false") out += e.label == "c.true" ? 't' : 'f';
    rig.Journal().clear();
    return out;
}

TEST(CounterFilter, EachExpressionPassesItsOccurrences) {
    // The expressions read with the limit on the left: ">= Occurrence" with limit 2 asks 2 >= 1, 2
    // >= 2, 2 >= 3 and so passes the first two inputs. The mod form passes multiples of the limit,
    // where -3 acts like 3, and a limit of 0 passes nothing instead of dividing by zero.
    struct Case {
        const char* expression; // null: the default
        s64 limit;
        const char* expected; // inputs 1 to 7
    } const cases[] = {
        {nullptr, 1, "tffffff"},
        {"Every Occurrence (mod)", 3, "fftfftf"},
        {"Every Occurrence (mod)", 0, "fffffff"},
        {"Every Occurrence (mod)", -3, "fftfftf"},
        {">= Occurrence", 2, "ttfffff"},
        {"> Occurrence", 2, "tffffff"},
        {"< Occurrence", 2, "ffttttt"},
        {"<= Occurrence", 2, "ftttttt"},
        {"First Occurrence (=)", 3, "fftffff"},
    };
    for (const Case& c : cases) {
        LogicRig rig;
        std::string text = "c = CounterFilterVOID()\nc.limit = " + std::to_string(c.limit) + "\n";
        // A null expression leaves the property out of the description, so that row tests the
        // default itself.
        if (c.expression) text += std::string("c.expression = \"") + c.expression + "\"\n";
        ASSERT_TRUE(rig.Build(text));
        rig.Watch("c", "true");
        rig.Watch("c", "false");
        for (int i = 0; i < 7; ++i) rig.Call("c", "input");
        EXPECT_EQ(outcomes(rig), c.expected) << (c.expression ? c.expression : "default") << " " << c.limit;
    }
}

TEST(CounterFilter, CountsFirstAndPassesTheValueItReceived) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("c = CounterFilterINT()\ns = CounterFilterSTRING()\nv = CounterFilterVOID()\n"));
    rig.WatchAll("c");
    rig.WatchAll("s");
    rig.WatchAll("v");
    // With the default limit of 1 the first input passes and the second does not, and each carries
    // its own value, -42 and 7, after the count.
    rig.CallInt("c", "input", -42);
    rig.CallInt("c", "input", 7);
    rig.CallText("s", "input", u"hi");
    rig.Call("v", "input");
    EXPECT_EQ(rig.TakeLines(), (Lines{"c.count(1)", "c.true(-42)", "c.count(2)", "c.false(7)", "s.count(1)",
                                      "s.true(\"hi\")", "v.count(1)", "v.true"}));
}

TEST(CounterFilter, TheEvaluationSeesWhatASlotOnCountChanged) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("c = CounterFilterBOOL()\nc.expression = \"Every Occurrence (mod)\"\nc.limit = 2\n"));
    auto* filter = rig.Get<CounterFilterBOOL>("c");
    rig.Watch("c", "true");
    rig.Watch("c", "false");
    // Clears the counter between counting and evaluating. Both inputs therefore report count 1,
    // and the second does not become occurrence 2, which the limit of 2 would pass.
    rig.Watch("c", "count")->onDelivery = [filter](const ProbeEntry&) { filter->m_Counter = 0; };
    rig.CallBool("c", "input", true);
    rig.CallBool("c", "input", true);
    EXPECT_EQ(rig.TakeLines(), (Lines{"c.count(1)", "c.false(true)", "c.count(1)", "c.false(true)"}));

    // The wiring a description would make: "count" into "resetCounter".
    LogicRig wired;
    ASSERT_TRUE(wired.Build("c = CounterFilterVOID()\nconnect(c.count, c.resetCounter)\n"));
    wired.Watch("c", "true");
    wired.Watch("c", "false");
    // The default passes occurrence 1, so "false" shows that the evaluation reads the cleared
    // counter and not the 1 just sent.
    wired.Call("c", "input");
    EXPECT_EQ(wired.TakeLines(), Lines{"c.false"});
}

TEST(CounterFilter, LimitsResetsSavesAndTheStateView) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("c = CounterFilterFLOAT()\nc.limit = 2\nc.expression = \">= Occurrence\"\n"
                          "d = CounterFilterVOID()\ng = StateGetter()\ng.stateHolder = d\n"));
    auto* c = rig.Get<CounterFilterFLOAT>("c");
    rig.CallInt("c", "setLimit", 5);
    rig.CallFloat("c", "input", 1.0f);
    rig.CallFloat("c", "input", 1.0f);
    // resetCounter clears only the counter; the limit of 5 stays until "reset", which also
    // restores the 2 from the description.
    rig.Call("c", "resetCounter");
    EXPECT_EQ(c->m_Counter, 0);
    EXPECT_EQ(c->m_Limit, 5);
    // Brings the counter to 1, so the load below has something other than 0 to restore.
    rig.CallFloat("c", "input", 1.0f);
    // Counter and limit are saved; the reset limit stays the description's.
    const std::vector<u8> state = rig.Save();
    rig.Call("c", "reset");
    EXPECT_EQ(c->m_Counter, 0);
    EXPECT_EQ(c->m_Limit, 2);
    ASSERT_TRUE(rig.Load(state, false));
    EXPECT_EQ(c->m_Counter, 1);
    EXPECT_EQ(c->m_Limit, 5);
    // The load made 5 the current limit but did not replace the reset value, so the limit is 2
    // again.
    rig.ResetLogic();
    EXPECT_EQ(c->m_Limit, 2);

    // The state view evaluates without counting.
    rig.Watch("g", "state");
    // With limit 1 the state is 0 at count 0, 1 after the first input and 0 after the second. If
    // asking for the state counted, the first answer would already be 1.
    rig.Call("g", "getState");
    rig.Call("d", "input");
    rig.Call("g", "getState");
    rig.Call("d", "input");
    rig.Call("g", "getState");
    EXPECT_EQ(rig.TakeLines(), (Lines{"g.state(0)", "g.state(1)", "g.state(0)"}));
    EXPECT_EQ(rig.Get<CounterFilterVOID>("d")->GetStateF(), 0.0f);
}

TEST(CounterFilter, TheCounterWrapsAndABadExpressionNeverPasses) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("c = CounterFilterVOID()\nc.counter = 2147483647\nc.limit = -2147483648\n"));
    rig.WatchAll("c");
    // 2147483647 + 1 wraps to -2147483648, which equals the limit and passes. Signed overflow is
    // undefined in C++, so the wrap cannot be left to a plain signed increment.
    rig.Call("c", "input");
    auto* c = rig.Get<CounterFilterVOID>("c");
    c->m_Expression = TSExpressionList::kEveryMod;
    // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal.
    // The counter -2147483647 is no multiple of this limit, so the input fails.
    c->m_Limit = -9223372036854775807LL - 1;
    rig.Call("c", "input");
    c->m_Expression = -2147483647 - 1; // what an unknown label leaves
    // The next input brings the counter to 1, equal to the limit, which the default expression
    // would pass. The unknown one still gives "false".
    c->m_Counter = 0;
    c->m_Limit = 1;
    rig.Call("c", "input");
    EXPECT_EQ(rig.TakeLines(), (Lines{"c.count(-2147483648)", "c.true", "c.count(-2147483647)", "c.false",
                                      "c.count(1)", "c.false"}));
    // The expression is not saved; counter and limit are.
    const TSTargetDesc* desc = c->GetDesc();
    EXPECT_FALSE(desc->m_Properties[int(c->FindProperty("expression"))].IsSaved());
    // The base type has three slots, numbers 0 to 2, so "input" of the derived filter follows as
    // number 3.
    EXPECT_EQ(rig.Find("c")->FindSlot("input"), 3u);
    const TSTargetDesc* base = TSTypeRegistry::GetGlobal().Find("CounterFilterBase");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->m_Slots.count, 3);
    EXPECT_EQ(base->m_Signals.count, 1);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
