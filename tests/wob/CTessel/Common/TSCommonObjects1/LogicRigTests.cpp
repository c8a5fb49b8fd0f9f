// The test rig itself: the table's queue order, what the probe records, the
// host's lookup rule, and the delivery bookkeeping of the runtime it relies on.
#include "CTessel/Common/TSCommonObjects1/Casts.h"
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/Common/TSText.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

// Processed in queue N; says so in the journal through its "ticked" signal.
template <int N>
class QueueTicker : public TSProcessableTarget<N> {
public:
    static TSTargetDesc* GetDescStatic() {
        static const std::string name = "QueueTicker" + std::string(1, char('A' + N));
        return TSDescribeClassOnce<QueueTicker>(TSTarget::GetDescStatic(), name.c_str());
    }
    static void Describe(TSTargetDesc& desc) {
        static TSBoolPVP original;
        static TSBoolPVP enabled;
        TSProcessableTarget<N>::DescribeProcessing(desc, original, enabled);
        ticked = unsigned(desc.AddSignal("ticked", "Qe::s64"));
    }
    void Process(float) override { this->EmitInt(ticked, N); }
    static inline unsigned ticked = 0;
};

template <int... N>
bool registerTickers(std::integer_sequence<int, N...>) {
    return (TSTypeInitializer::Get().Add(&QueueTicker<N>::GetDescStatic) && ...);
}
const bool registered = registerTickers(std::make_integer_sequence<int, kProcessableTypeCount>());

TEST(LogicRig, StepRunsTheQueuesInTheTablesOrder) {
    LogicRig rig;
    std::string text;
    // Declared and enabled in queue order 0..8.
    for (int n = 0; n < kProcessableTypeCount; ++n) {
        const std::string id = "q" + std::to_string(n);
        text += id + " = QueueTicker" + std::string(1, char('A' + n)) + "()\n";
    }
    ASSERT_TRUE(rig.Build(text));
    for (int n = 0; n < kProcessableTypeCount; ++n) {
        const std::string id = "q" + std::to_string(n);
        rig.Watch(id.c_str(), "ticked");
        rig.Call(id.c_str(), "enableProcess");
    }
    rig.StepLogic(0.5f);
    // Queues 1 (debug keys) and 8 (mechanisms) never run.
    EXPECT_EQ(rig.Lines(), (Lines{"q5.ticked(5)", "q7.ticked(7)", "q6.ticked(6)", "q4.ticked(4)", "q0.ticked(0)",
                                  "q2.ticked(2)", "q3.ticked(3)"}));
    EXPECT_FLOAT_EQ(rig.Engine().GetLogicTime(), 0.5f);
    EXPECT_FLOAT_EQ(rig.Journal()[0].time, 0.5f); // the time grows before any queue runs
}

TEST(LogicRig, ProbesRecordTheSenderOfEachDelivery) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("a = IntNumber()\nb = IntNumber()\np = SignalProbe()\n"
                          "connect(a.setted, b.set)\nconnect(b.changed, p.int)\n"));
    rig.Watch("a", "changed");
    EXPECT_EQ(TSConnector::GetCurrentSender(), nullptr);
    rig.CallInt("a", "set", 4);
    // b's delivery nests inside a's "setted"; a's "changed" comes after it.
    ASSERT_EQ(rig.Lines(), (Lines{"p.int(4)", "a.changed(4)"}));
    EXPECT_EQ(rig.Journal()[0].sender, rig.Find("b"));
    EXPECT_EQ(rig.Journal()[1].sender, rig.Find("a"));
    EXPECT_EQ(TSConnector::GetCurrentSender(), nullptr);
    // A slot called by the rig has no sender.
    rig.CallInt("p", "int", 1);
    EXPECT_EQ(rig.Journal()[2].sender, nullptr);
}

TEST(LogicRig, SignalLoopsStopAtTheNestingLimit) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("n = IntNumber()\nn.Number = 0\nconnect(n.setted, n.inc1)\n"));
    rig.CallInt("n", "set", 0);
    // Each nested delivery adds one; the loop ends instead of the stack.
    EXPECT_EQ(rig.Get<IntNumber>("n")->m_Number, s64(TSConnector::kMaxDepth - 1));
    EXPECT_EQ(TSConnector::GetCurrentSender(), nullptr);
}

TEST(LogicRig, HostLooksUpByThePinballHostsRule) {
    LogicRig rig;
    RigHost& host = rig.Host();
    host.english = {{"HELLO", u"Hello"}, {"ONLY_EN", u"English only"}};
    host.current = {{"HELLO", u"Hallo"}};
    struct Case {
        const char* key;
        bool englishOnly;
        std::u16string expected;
    } const cases[] = {
        {"HELLO", false, u"Hallo"},       {"HELLO", true, u"Hello"},
        {"ONLY_EN", false, u"English only"}, {"MISSING", false, u"MISSING"},
        {"MISSING", true, u"MISSING"},    {"", false, u""},
    };
    for (const Case& c : cases) {
        TSUcs2 key;
        key.SetWidened(c.key);
        const TSUcs2 answer = host.GetStringU16(key.view(), c.englishOnly);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(answer.GetData()), answer.GetLength()), c.expected)
            << c.key << " englishOnly " << c.englishOnly;
    }
}

// English alone unless the engine's switch and the host's localisation are
// both on; the cast shows what the player would read.
TEST(LogicRig, TextCastsAreEnglishUnlessBothSwitchesAreOn) {
    struct Case {
        bool engineSwitch;
        bool hostLocalised;
        const char* expected;
    } const cases[] = {
        {true, true, "s.signal(\"Hallo\")"},
        {true, false, "s.signal(\"Hello\")"},
        {false, true, "s.signal(\"Hello\")"},
        {false, false, "s.signal(\"Hello\")"},
    };
    for (const Case& c : cases) {
        LogicRig rig;
        rig.Host().english = {{"HELLO", u"Hello"}};
        rig.Host().current = {{"HELLO", u"Hallo"}};
        rig.Host().localised = c.hostLocalised;
        ASSERT_TRUE(rig.Build("s = Cast_VOID_STRING()\ns.data = \"HELLO\"\n"));
        EXPECT_EQ(rig.Host().registered, 1); // the key is registered at initialisation
        rig.Engine().SetDotmatrixLocalisation(c.engineSwitch);
        rig.WatchAll("s");
        rig.Call("s", "cast");
        EXPECT_EQ(rig.Lines(), Lines{c.expected}) << c.engineSwitch << " " << c.hostLocalised;
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
