// The routing nodes of the dot-matrix payloads: records and render calls
// sent on by case, state, game mode or chance, fanned out in order, and
// nodes without their reference doing nothing.
#include "RenderRoad.h"

#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/DotMatrix/DMRoutingNodes.h"

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmlTest::DMIRecorder;
using DmlTest::RenderFresh;
using DmlTest::RenderRoad;
using Lines = std::vector<std::string>;

// The tests here push a record or a render channel straight into a routing node's input and read
// from a shared journal which outputs passed it on. Watch listens to record outputs and Spy to
// render outputs; both write their labels to that journal, and Take returns the lines gathered
// since the last Take, in call order. A record shows up as its label with the text in brackets,
// such as "one(data)". Outputs have to be watched before the input is called, or their calls leave
// no line.
DMI_AND_Data_Ref record(const char* text) { return DMI_AND_Data_Ref(nullptr, DmlTest::text(text)); }

// Each input has to produce exactly one line, so a node that used two outputs, or none, would fail
// as well as one that chose the wrong output.
TEST_F(RenderRoad, StateNodesRouteRecordsByTheHoldersState) {
    struct Case {
        const char* description;  // the node "d" and its limits
        std::vector<std::pair<s64, const char*>> routes;  // state, output reached
    };
    // The diverter looks for an equal limit: state 1 equals both limit_1 and limit_2 and goes to
    // Signal2 alone, while -1 goes to Else although limit_3 is -1. The switch takes the highest
    // limit reached: 12 lies between 10 and 20 and gives Signal2, 5 just reaches Signal1, and 4 is
    // below them all. The case node counts states from 0 and clamps them, so -2 gives Signal1 and
    // 9 gives Signal3.
    const Case cases[] = {
        {"d = StateDiverterDMI_AND_Data_RefX3()\nd.limit_1 = 1.0\nd.limit_2 = 1.0\nd.limit_3 = -1.0\n",
         {{1, "Signal2"}, {4, "Else"}, {-1, "Else"}}},
        // The counted-name form of the switch's type name.
        {"d = StateSwitchX3DMI_AND_Data_Ref()\nd.limit_1 = 5.0\nd.limit_2 = 10.0\nd.limit_3 = 20.0\n",
         {{12, "Signal2"}, {20, "Signal3"}, {4, "Else"}, {5, "Signal1"}}},
        {"d = StateCaseDMI_AND_Data_RefX3()\n", {{-2, "Signal1"}, {1, "Signal2"}, {9, "Signal3"}}},
    };
    for (const Case& c : cases) {
        // The ids "n" and "d" come back in each case, so each case gets a road of its own.
        RenderFresh road;
        ASSERT_TRUE(road.Build(std::string("n = IntNumber()\n") + c.description + "d.StateHolder = n\n"));
        for (const char* s : {"Signal1", "Signal2", "Signal3"}) road.Watch("d", s, s);
        if (road.rig.Find("d")->FindSignal(TSStr("Else")) != TSTarget::kNotFound) road.Watch("d", "Else", "Else");
        TSTarget* d = road.rig.Find("d");
        for (const auto& [state, output] : c.routes) {
            road.rig.CallInt("n", "set", state);
            const DMI_AND_Data_Ref r = record("r");
            // The node's class changes with the case, so the three are tried in turn; the single
            // line expected below shows that one of them took the record.
            if (auto* diverter = dynamic_cast<StateDiverterDMI_AND_Data_Ref*>(d)) diverter->Oninput(r);
            if (auto* sw = dynamic_cast<StateSwitchDMI_AND_Data_Ref*>(d)) sw->Oninput(r);
            if (auto* sc = dynamic_cast<StateCaseDMI_AND_Data_Ref*>(d)) sc->Oninput(r);
            EXPECT_EQ(road.Take(), Lines{std::string(output) + "(r)"}) << c.description << " state " << state;
        }
    }
}

TEST_F(RenderRoad, RenderCallsGoByStateCaseAndGameMode) {
    ASSERT_TRUE(Build("n = IntNumber()\nn.Number = -2\n"
                      "sc = StateCaseDMINGX3()\nsc.StateHolder = n\n"
                      "sd = StateDiverterDMINGX3()\nsd.StateHolder = n\nsd.limit_1 = 2.0\nsd.limit_2 = 2.0\n"
                      "c = CaseDMINGX8()\n"
                      "mode = ResourceOwner()\ng = GameModeSwitchDMING()\ng.resource_owner = mode\n"
                      "ch = DMING()\n"));
    DMING* channel = Get<DMING>("ch");
    // The joined label is a temporary; Spy copies it into the spy's own string before it is gone.
    for (const char* s : {"Signal1", "Signal2", "Signal3"}) Spy("sc", s, (std::string("sc.") + s).c_str());
    Watch("sc", "outOfRange", "sc.outOfRange");
    Get<StateCaseDMING>("sc")->Oninput(channel);
    EXPECT_EQ(Take(), Lines{"sc.Signal1"});
    // With the same state of -2, the range check turns the clamped call to Signal1 into
    // outOfRange, and no renderer is called.
    Get<StateCaseDMING>("sc")->m_RangeCheck = true;
    Get<StateCaseDMING>("sc")->Oninput(channel);
    EXPECT_EQ(Take(), Lines{"sc.outOfRange"});

    Spy("sd", "Signal2", "sd.Signal2");
    Spy("sd", "Else", "sd.Else");
    // Both limits are 2, and again the later output gets the call; 5 equals neither and falls to
    // Else.
    rig.CallInt("n", "set", 2);
    Get<StateDiverterDMING>("sd")->Oninput(channel);
    rig.CallInt("n", "set", 5);
    Get<StateDiverterDMING>("sd")->Oninput(channel);
    EXPECT_EQ(Take(), (Lines{"sd.Signal2", "sd.Else"}));

    Spy("c", "Signal3", "c.Signal3");
    Spy("c", "Signal5", "c.Signal5");
    // The named slots count from 1: case3 selects Signal3. The numbered "case" slot used in a
    // later test counts from 0.
    rig.Call("c", "case3");
    Get<CaseDMING>("c")->Oninput(channel);
    rig.Call("c", "case5");
    Get<CaseDMING>("c")->Oninput(channel);
    EXPECT_EQ(Take(), (Lines{"c.Signal3", "c.Signal5"}));

    Spy("g", "running", "running");
    Spy("g", "notRunning", "notRunning");
    auto* mode = Get<TSResourceOwner>("mode");
    // The switch asks its owner at each call: notRunning before Activate, running after it, and
    // notRunning again once the mode is paused, although it is still active.
    Get<GameModeSwitchDMING>("g")->Oninput(channel);
    mode->Activate();
    Get<GameModeSwitchDMING>("g")->Oninput(channel);
    mode->Pause(false);
    Get<GameModeSwitchDMING>("g")->Oninput(channel);
    EXPECT_EQ(Take(), (Lines{"notRunning", "running", "notRunning"}));
}

// The spies are connected in the order 7, 2, 3, so the expected 2, 3, 7 can only come from the
// order of the outputs. One step gives one call to each.
TEST_F(RenderRoad, AReplicatorCallsItsRenderersInOutputOrder) {
    ASSERT_TRUE(Build("ch = DMING()\nr = ReplicatorDMING_Interface()\nconnect(ch.render, r.input)\n"));
    // The spies' draw functions keep a reference to this list, so it has to live as long as the
    // road is stepped. It shows that the three get the channel itself.
    std::vector<DMING*> seen;
    for (const char* s : {"Signal7", "Signal2", "Signal3"})
        Spy("r", s, s, [&](DMING& c) { seen.push_back(&c); });
    rig.Call("ch", "setOn");
    Step(0.1f);
    EXPECT_EQ(Take(), (Lines{"Signal2", "Signal3", "Signal7"}));
    EXPECT_EQ(seen, (std::vector<DMING*>(3, Get<DMING>("ch"))));
}

TEST_F(RenderRoad, RecordNodesPassCopiesReportAndCast) {
    ASSERT_TRUE(Build("r = ReplicatorDMI_AND_Data_Ref()\n"
                      "box = ReportBoxDMI_AND_Data_Ref()\n"
                      "p1 = ReporterDMI_AND_Data_Ref()\np1.ReportBox = box\n"
                      "p2 = ReporterDMI_AND_Data_Ref()\np2.ReportBox = box\n"
                      "lost = ReporterDMI_AND_Data_Ref()\n"
                      "cast = Cast_DMI_AND_Data_Ref_VOID()\n"
                      "k = CaseDMI_AND_Data_RefX4()\n"
                      "g = GameModeSwitchDMI_AND_Data_Ref()\n"
                      "d = StateDiverterDMI_AND_Data_RefX2()\n"));
    // The first output changes the text it got; the second still gets the copy.
    DMIRecorder* first = Watch("r", "Signal1", "one");
    Watch("r", "Signal32", "thirty-two");
    DMI_AND_Data_Ref incoming = record("data");
    // The hook writes into the very record the replicator was given, while the first output is
    // being served. "thirty-two(data)" therefore shows that the text was secured before any output
    // ran.
    first->onRecord = [&] { incoming.m_Data.Set(DmlTest::text("changed").view()); };
    Get<ReplicatorDMI_AND_Data_Ref>("r")->Oninput(incoming);
    EXPECT_EQ(Take(), (Lines{"one(data)", "thirty-two(data)"}));

    Watch("box", "Report", "box");
    // p1 and p2 share one box, which sends each report on at once and in the order of the calls.
    Get<ReporterDMI_AND_Data_Ref>("p1")->Onreport(record("a"));
    Get<ReporterDMI_AND_Data_Ref>("p2")->Onreport(record("b"));
    Get<ReporterDMI_AND_Data_Ref>("lost")->Onreport(record("c"));  // no box: nothing
    // The cast drops the record: its line is a bare "cast", with no brackets.
    Watch("cast", "signal", "cast");
    Get<Cast_DMI_AND_Data_Ref_VOID>("cast")->Oncast(record("x"));
    Watch("k", "Signal1", "k1");
    Watch("k", "Signal4", "k4");
    Get<CaseDMI_AND_Data_Ref>("k")->Oninput(record("first"));
    // Counting from 0, case 3 of four is Signal4; before any choice the node stands at case 0,
    // which is Signal1. The ignored 4 leaves Signal4 chosen, so "still" arrives there too.
    rig.CallInt("k", "case", 3);
    Get<CaseDMI_AND_Data_Ref>("k")->Oninput(record("fourth"));
    rig.CallInt("k", "case", 4);  // beyond the count: ignored
    Get<CaseDMI_AND_Data_Ref>("k")->Oninput(record("still"));
    // Without an owner or a state holder the input goes nowhere.
    for (const char* s : {"running", "notRunning"}) Watch("g", s, s);
    Get<GameModeSwitchDMI_AND_Data_Ref>("g")->Oninput(record("g"));
    Watch("d", "Else", "else");
    Get<StateDiverterDMI_AND_Data_Ref>("d")->Oninput(record("d"));
    EXPECT_EQ(Take(), (Lines{"box(a)", "box(b)", "cast", "k1(first)", "k4(fourth)", "k4(still)"}));
}

// With two outputs, a distance of 5 between repeats cannot be kept. The node must still pass each
// record on instead of running out of candidates.
TEST_F(RenderRoad, ARandomSwitchWithTooLargeAMinimumDistanceStillDraws) {
    ASSERT_TRUE(Build("s = CircularRandomSwitchDMI_AND_DataRefX2()\ns.minDistance = 5\n"));
    Watch("s", "Signal1", "one");
    Watch("s", "Signal2", "two");
    // The outputs in play are collected at initialisation: connect, then again.
    Get<CircularRandomSwitchDMI_AND_DataRef>("s")->Initialize();
    // A fixed seed makes the twenty draws the same in each run, so the checks that both outputs
    // come up cannot fail by chance.
    rig.Seed(7);
    int one = 0, two = 0;
    for (int i = 0; i < 20; ++i) {
        Get<CircularRandomSwitchDMI_AND_DataRef>("s")->Oninput(record("r"));
        for (const std::string& line : Take()) (line == "one(r)" ? one : two) += 1;
    }
    EXPECT_EQ(one + two, 20);
    EXPECT_GT(one, 0);
    EXPECT_GT(two, 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
