// Route tables and state resolvers on the rig: the resolver's requests
// reach a mechanism controller, whose arrivals come back to the resolver,
// while the table's players run the clips of "arm".
#include "CTessel/RGX/Mechanics.h"
#include "LogCapture.h"
#include "MechanicsRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace { namespace QE_TEST_FILE_SCOPE {

// A mechanism "m" of eight states whose clip k is `clips[k]` and a
// resolver "r" of eight possibilities, possibility k from `ends[k]`
// ("" leaves a state unset).
std::string Graph(const std::vector<const char*>& clips,
                  const std::vector<std::pair<const char*, const char*>>& ends, const std::string& more = "") {
    // A clip's place in `clips` is also the mechanism state that plays it, so a route's answer k
    // means both clip k and mechanism state k.
    std::string text = "m = MechanicsBase()\nm.Animation = \"arm\"\n";
    // An empty name is still written, as `m.clip1 = ""`, which leaves that state without a clip
    // but does not shift the ones after it.
    for (size_t k = 0; k < clips.size(); ++k)
        text += "m.clip" + std::to_string(k) + " = \"" + clips[k] + "\"\n";
    text += "r = SemiAbstractResolver_X8()\nr.mechanics = m\n";
    for (size_t k = 0; k < ends.size(); ++k) {
        const std::string p = "r.possibility_" + std::to_string(k);
        // The test is on the first character, so "" writes no line at all and the property keeps
        // its unset default. {"1", ""} writes only the start of its possibility; writing 0 instead
        // would name a real state.
        if (*ends[k].first) text += p + "_START_state = " + ends[k].first + "\n";
        if (*ends[k].second) text += p + "_END_state = " + ends[k].second + "\n";
    }
    // `more` comes last because its lines refer to `m` and `r`, which have to be declared by then.
    return text + more;
}

// `route` is the first clip to play from `from` towards `to`, or -1 for none. In "chain", clip 0
// takes 2 s to state 1 and clip 1 takes 3 s to state 2, so the answer is clip 0 at distance 5. In
// "a direct clip beats an equal chain", 3 s stands against 1 + 2 s and the single clip wins.
TEST(RouteTable, TheQuickestChainGivesItsFirstClip) {
    struct Case {
        const char* name;
        std::vector<const char*> clips;  // a and b 1 s, c 2 s, e 3 s
        std::vector<std::pair<const char*, const char*>> ends;
        int from, to, route;
        f32 distance;  // NaN: not checked
    } cases[] = {
        {"chain", {"c", "e"}, {{"0", "1"}, {"1", "2"}}, 0, 2, 0, 5.0f},
        {"chain backwards", {"c", "e"}, {{"0", "1"}, {"1", "2"}}, 2, 0, -1, NAN},
        {"the shorter of two clips", {"c", "a"}, {{"0", "1"}, {"0", "1"}}, 0, 1, 1, 1.0f},
        {"the lower of two equal clips", {"c", "c"}, {{"0", "1"}, {"0", "1"}}, 0, 1, 0, 2.0f},
        {"a direct clip beats an equal chain", {"e", "a", "c"}, {{"0", "2"}, {"0", "1"}, {"1", "2"}}, 0, 2, 0, 3.0f},
        {"no route to itself", {"a", "b"}, {{"0", "1"}, {"1", "0"}}, 0, 0, -1, 0.0f},
        {"a clip round to its own start", {"a", "c"}, {{"0", "0"}, {"0", "1"}}, 0, 0, 0, 1.0f},
        {"an unset end adds no edge", {"a", "b"}, {{"0", "1"}, {"1", ""}}, 1, 0, -1, NAN},
        {"an unset start ends the clips", {"a", "b", "c", "d"}, {{"0", "1"}, {"1", "2"}, {"", "3"}, {"2", "3"}},
         2, 3, -1, NAN},
        {"the clips before it count", {"a", "b", "c", "d"}, {{"0", "1"}, {"1", "2"}, {"", "3"}, {"2", "3"}},
         0, 2, 0, 2.0f},
        {"outside the graph", {"a"}, {{"0", "1"}}, 0, 7, -1, NAN},
        {"below the graph", {"a"}, {{"0", "1"}}, -1, 0, -1, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The graph is part of the table's description, so each case needs a table of its own.
        MechanismRig t(Graph(c.clips, c.ends));
        auto* r = t.rig.Get<SemiAbstractResolver_>("r");
        Solution* solution = r->GetSolutionObject();
        ASSERT_NE(solution, nullptr);
        EXPECT_EQ(solution->GetName().view(), Qe::PureString("r_Solution"));
        EXPECT_EQ(solution->GetSolution(c.from, c.to), c.route);
        if (!std::isnan(c.distance)) {
            // The distance is the sum of the clip lengths in seconds along the chain, or 0 for a
            // state to itself when no clip loops there.
            EXPECT_FLOAT_EQ(solution->Finder().Distance(c.from, c.to), c.distance);
        }
    }
}

// The list stops at the first unset start: possibility 3 has none, so possibility 4 is left out
// although both its ends are set. Possibility 1 lacks only its end and still takes a place, which
// keeps edge numbers equal to clip numbers.
TEST(RouteTable, TheEdgeListHoldsOneEntryPerCountedClip) {
    MechanismRig t(Graph({"a", "b", "c", "d"}, {{"0", "1"}, {"1", ""}, {"1", "2"}, {"", "3"}, {"2", "0"}}));
    auto* r = t.rig.Get<SemiAbstractResolver_>("r");
    // Asserted rather than expected, because the reads below index edges 1 and 2.
    ASSERT_EQ(r->EdgeCount(), 3);
    EXPECT_EQ(r->EdgeEnd(1), -1);
    EXPECT_EQ(r->EdgeStart(2), 1);
    EXPECT_EQ(r->EdgeEnd(2), 2);
    // Ends after the first unset one do not count into the states.
    EXPECT_EQ(r->GetSolutionObject()->GetSize(), 2);
    // The property order pairs each start with its end.
    const unsigned start0 = r->FindProperty(TSStr("possibility_0_START_state"));
    EXPECT_EQ(r->FindProperty(TSStr("possibility_0_END_state")), start0 + 1);
    EXPECT_EQ(r->FindProperty(TSStr("possibility_1_START_state")), start0 + 2);
}

// The weights replace the clips' own lengths of 1 s each. 50 + 49 makes 99 and gives no route,
// while 50 + 48.5 makes 98.5 and still answers with clip 0.
TEST(RouteTable, AChainOfNinetyNineSecondsOrMoreIsNoRoute) {
    struct Case {
        const char* second;
        int route;
    } cases[] = {{"49.0", -1}, {"48.5", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        MechanismRig t(Graph({"a", "b"}, {{"0", "1"}, {"1", "2"}},
                             std::string("w = ArrayFLOATX2()\nw.Item0 = 50.0\nw.Item1 = ") + c.second +
                                 "\nss = SpecialSolution()\nss.weights_0 = w\nr.specialSolution = ss\n"));
        EXPECT_EQ(t.rig.Get<SemiAbstractResolver_>("r")->GetSolutionObject()->GetSolution(0, 2), c.route);
    }
}

// Both clips lead from 0 to 1, so only the weights decide: set 0 holds 1 and 2 and favours clip 0,
// set 1 holds 2 and 1 and favours clip 1. The selector's number is limited to the sets there are.
TEST(RouteTable, ASpecialSolutionAnswersFromTheSetItsSelectorPicks) {
    MechanismRig t(Graph({"a", "b"}, {{"0", "1"}, {"0", "1"}},
                         "n = IntNumber()\nn.Number = 5\nw0 = ArrayFLOATX2()\nw0.Item0 = 1.0\nw0.Item1 = 2.0\n"
                         "w1 = ArrayFLOATX2()\nw1.Item0 = 2.0\nw1.Item1 = 1.0\nss = SpecialSolutionX2()\n"
                         "ss.solutionSelector = n\nss.weights_0 = w0\nss.weights_1 = w1\nr.specialSolution = ss\n"));
    Solution* solution = t.rig.Get<SemiAbstractResolver_>("r")->GetSolutionObject();
    EXPECT_EQ(solution->GetSolution(0, 1), 1);  // state 5: the last set
    // The number changes while the table runs and the same solution object is asked again, so the
    // selector has to be read at each question and not only at the start.
    CallInt(t.rig.Find("n"), "set", -3);
    EXPECT_EQ(solution->GetSolution(0, 1), 0);  // below 0: the first set
    EXPECT_EQ(solution->GetSize(), 2);
}

TEST(RouteTable, AWeightTooLowOrMissingFallsBackToTheClipsLength) {
    MechanismRig t(Graph({"c", "", "b"}, {{"0", "1"}, {"1", "2"}, {"2", "3"}},
                         "w = ArrayFLOATX2()\nw.Item0 = -2147483648\nw.Item1 = 0.5\nss = SpecialSolution()\n"
                         "ss.weights_0 = w\nr.specialSolution = ss\n"));
    // The set is read directly. Each pair of neighbouring states has a single clip between them,
    // so each distance below is exactly one weight.
    const RouteFinder& set = t.rig.Get<SpecialSolution>("ss")->Set(0);
    EXPECT_FLOAT_EQ(set.Distance(0, 1), 2.0f);  // clip c's length
    EXPECT_FLOAT_EQ(set.Distance(1, 2), 0.5f);  // used as it is, though state 1 has no clip
    EXPECT_FLOAT_EQ(set.Distance(2, 3), 1.0f);  // no item for clip 2: its length
}

// ---- the resolver ------------------------------------------------------------------------------------

// Clip 0 (a) rests in 0, clip 1 (b) goes 0 to 1, clip 2 (c) 1 to 3, clip 3
// (d) 3 to 1, clip 4 (e) 4 to 2; nothing leads to 4. The resolver's
// requests reach controller "c"; its signals go to probes.
const std::string kResolver =
    Graph({"a", "b", "c", "d", "e"}, {{"1", "0"}, {"0", "1"}, {"1", "3"}, {"3", "1"}, {"4", "2"}},
          "r.PauserOwner = mode\nc = MechanicsController()\nc.Owner = mode\nc.Resource = m\n"
          "en = SignalProbe()\nconnect(m.enteringState, en.int)\n"
          "connect(r.goState, c.enterState)\nconnect(r.rewindState, c.rewind)\n"
          "connect(r.rewindState_withBlend, c.rewind_withBlend)\nconnect(c.stateReached, r._stateReached)\n"
          "rdy = SignalProbe()\nrch = SignalProbe()\ncp = SignalProbe()\nnw = SignalProbe()\n"
          "connect(r.stateReady, rdy.int)\nconnect(r.stateReached, rch.int)\nconnect(r.clipPlayed, cp.int)\n"
          "connect(r.noWay, nw.void)\n");

struct ResolverRig : MechanismRig {
    ResolverRig() : MechanismRig(kResolver) {
        r = rig.Get<SemiAbstractResolver_>("r");
        // The controller and the resolver both name the mode as their owner, so it is activated
        // before a test sends its first request.
        Call(Mode(), "activate");
        // Drops whatever the activation signalled, so that a test's first Take holds only its own
        // signals.
        Take();
    }
    SemiAbstractResolver_* r = nullptr;
};

TEST(Resolver, AGoalIsReachedClipByClipAndReportedOnce) {
    ResolverRig t;
    // The resolver's state is the end of the mechanism's clip, not the mechanism's own number.
    // Here both are 0, as clip 0 ends in 0; with clip 2 at rest it would be 3.
    EXPECT_EQ(t.r->GetState(), 0);
    CallInt(t.r, "enterState", 3);
    EXPECT_EQ(t.Take(), MechJournal{"en.int(1)"});
    EXPECT_EQ(t.r->GetState(), 1);  // where the running clip ends
    t.Run(1.0f);
    // The arrival in 1 is only a stop on the way: the resolver asks for clip 2 and its probes hear
    // nothing of state 1.
    EXPECT_EQ(t.Take(), MechJournal{"en.int(2)"});
    t.Run(2.0f);
    EXPECT_EQ(t.Take(), (MechJournal{"rch.int(3)", "rdy.int(3)"}));
    // Already at the goal: it is ready at once, but nothing was travelled, so stateReached stays
    // silent.
    CallInt(t.r, "enterState", 3);
    EXPECT_EQ(t.Take(), MechJournal{"rdy.int(3)"});
}

TEST(Resolver, ASecondGoalWaitsForTheRunningClip) {
    ResolverRig t;
    CallInt(t.r, "enterState", 3);
    t.Run(0.5f);
    CallInt(t.r, "enterState", 0);
    EXPECT_EQ(t.Take(), MechJournal{"en.int(1)"});
    t.Run(0.5f);
    // From 1, where clip 1 ends, the new goal 0 is reached by clip 0. The old goal 3 is dropped
    // and never reported.
    EXPECT_EQ(t.Take(), MechJournal{"en.int(0)"});
    t.Run(1.0f);
    EXPECT_EQ(t.Take(), (MechJournal{"rch.int(0)", "rdy.int(0)"}));
}

TEST(Resolver, AGoalItCannotReachIsNoWay) {
    struct Case {
        const char* name;
        const char* slot;
        s64 value;
    } cases[] = {
        {"an unreachable state", "enterState", 4},
        {"a state beyond the table", "enterState", 70000},
        {"the start of an unreachable clip", "playClip", 4},
        {"a clip it lacks", "playClip", 40},
        {"a clip it lacks, at once", "instant_playClip_withBlend", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResolverRig t;
        CallInt(t.r, c.slot, c.value);
        EXPECT_EQ(t.Take(), MechJournal{"nw.void"});
        // A refused goal must not leave the mechanism moving.
        EXPECT_FALSE(t.Mech()->Changeing());
    }
    // A mechanism in a state the edge list lacks is nowhere.
    ResolverRig t;
    // The mechanism has eight states and accepts 6, but the graph lists only clips 0 to 4, so the
    // resolver finds no end for it and every goal is out of reach.
    t.Mech()->GotoState(6);
    EXPECT_EQ(t.r->GetState(), -1);
    CallInt(t.r, "enterState", 1);
    EXPECT_EQ(t.Take(), MechJournal{"nw.void"});
}

// Clip 1 starts in 0, where the rig rests, so no route has to be run before it.
TEST(Resolver, PlayClipGoesToTheClipsStartThenReplaysIt) {
    ResolverRig t;
    // At rest in the start of clip 1: the replay at once.
    CallInt(t.r, "playClip", 1);
    EXPECT_EQ(t.Take(), MechJournal{"en.int(1)"});
    t.Run(1.0f);
    // The end of the asked-for clip is reported first, then the state it leads to.
    EXPECT_EQ(t.Take(), (MechJournal{"cp.int(1)", "rch.int(1)", "rdy.int(1)"}));
    // Clip 3 starts in 3: the route there first.
    CallInt(t.r, "playClip", 3);
    EXPECT_EQ(t.Take(), MechJournal{"en.int(2)"});
    t.Run(2.0f);
    // Arriving in 3 starts the replay before the arrival is reported, so en.int(3) stands ahead of
    // rch.int(3).
    EXPECT_EQ(t.Take(), (MechJournal{"en.int(3)", "rch.int(3)", "rdy.int(3)"}));
    t.Run(1.0f);
    // Clip 3 leads back to 1, so the state reported now is 1 while clipPlayed names the clip, 3.
    EXPECT_EQ(t.Take(), (MechJournal{"cp.int(3)", "rch.int(1)", "rdy.int(1)"}));
    EXPECT_EQ(t.r->m_Clip, 3);  // kept until the next goal
    CallInt(t.r, "enterState", 1);
    EXPECT_EQ(t.r->m_Clip, -1);
}

TEST(Resolver, InstantPlayRewindsWithBlendAtOnce) {
    ResolverRig t;
    t.Mech()->m_BlendTime = 0.5f;
    // Clip 2 starts in 1 and the mechanism rests in 0, yet no route to 1 is run first. The goal
    // becomes the clip's end, 3, and the fade of 0.5 s shows as a rate of 1 / 0.5 = 2.
    CallInt(t.r, "instant_playClip_withBlend", 2);
    EXPECT_EQ(t.Take(), MechJournal{"en.int(2)"});
    EXPECT_EQ(t.r->m_Goal, 3);
    EXPECT_FLOAT_EQ(t.Player().m_BlendRate, 2.0f);
}

TEST(Resolver, APausedOwnerHoldsTheRouteAndItsContinueResumesIt) {
    ResolverRig t;
    CallInt(t.r, "enterState", 3);
    t.Mode()->Pause(false);
    t.Run(1.0f);  // the controller drops the next request
    EXPECT_EQ(t.Take(), MechJournal{"en.int(1)"});
    t.Mode()->Continue();
    // No frame runs between Continue and this check, so the request has to come from Continue
    // itself and not from another clip's end.
    EXPECT_EQ(t.Take(), MechJournal{"en.int(2)"});
}

TEST(Resolver, AResetAimsAtTheInitialClipsEnd) {
    ResolverRig t;
    CallInt(t.r, "playClip", 1);
    t.Run(1.0f);
    // Only the resolver is reset, after a played clip has left both a goal of 1 and a clip number
    // in it. Goal 0 is the end of clip 0, the mechanism's initial state.
    t.r->Reset();
    EXPECT_EQ(t.r->m_Goal, 0);
    EXPECT_EQ(t.r->m_Clip, -1);
}

TEST(Resolver, WithoutAMechanismOrWithHugeStatesItReportsAndDoesNothing) {
    struct Case {
        const char* description;
        const char* report;
    } cases[] = {
        {"r = SemiAbstractResolver_X4()\nr.possibility_0_START_state = 0\n", "no mechanism"},
        {"m = MechanicsBase()\nm.Animation = \"arm\"\nm.clip0 = \"a\"\nr = AbstractResolver_()\nr.mechanics = m\n"
         "r.possibility_0_START_state = 0\nr.possibility_0_END_state = 300\n",
         "above 299"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        // The capture has to exist before the rig, because the reports are made while the table is
        // built and started.
        QeTest::LogCapture log(Qe::WARNING);
        MechanismRig t(std::string(c.description) + "nw = SignalProbe()\nconnect(r.noWay, nw.void)\n");
        EXPECT_EQ(LinesWith(log, c.report), 1);
        auto* r = t.rig.Get<SemiAbstractResolver_>("r");
        // Even noWay stays silent here, unlike a resolver with a usable table, which answers an
        // impossible goal with it.
        for (const char* slot : {"enterState", "playClip", "instant_playClip_withBlend"}) CallInt(r, slot, 1);
        Call(r, "_stateReached");
        r->Continue();
        EXPECT_EQ(t.Take(), MechJournal{});
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
