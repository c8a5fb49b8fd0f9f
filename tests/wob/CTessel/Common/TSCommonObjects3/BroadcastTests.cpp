// Replicators, the start signal, report boxes and far send: one value to
// many slots and many sources to one slot.
#include "CTessel/Common/TSCommonObjects3/FarSend.h"
#include "CTessel/Common/TSCommonObjects3/ReportBoxes.h"
#include "CTessel/Common/TSCommonObjects3/Replicators.h"

#include "../TSCommonObjects1/LogCapture.h"
#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Lines = std::vector<std::string>;

TEST(Replicator, FansOutInOrderWithTheValueAsItArrived) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("n = IntNumber()\nr = ReplicatorINT()\nconnect(n.setted, r.input)\n"));
    // Outputs are named from 1 without leading zeros, so "Signal0" and "Signal01" are unknown and
    // "Signal32" has index 31.
    EXPECT_EQ(rig.Find("r")->FindSignal("Signal0"), TSTarget::kNotFound);
    EXPECT_EQ(rig.Find("r")->FindSignal("Signal01"), TSTarget::kNotFound);
    EXPECT_EQ(rig.Find("r")->FindSignal("Signal32"), 31u);
    // Signal3 and Signal32 are watched before Signal1, so the order of the lines comes from the
    // replicator and not from the order of the watches.
    rig.Watch("r", "Signal3");
    rig.Watch("r", "Signal32");
    // Signal1's chain changes the number whose "setted" fed the replicator.
    rig.Watch("r", "Signal1")->onDelivery = [&](const ProbeEntry&) { rig.Get<IntNumber>("n")->m_Number = 99; };
    // The number's "setted" feeds the replicator. Signal1's watcher then writes 99 into the
    // number, yet the later outputs still carry 5.
    rig.CallInt("n", "set", 5);
    EXPECT_EQ(rig.TakeLines(), (Lines{"r.Signal1(5)", "r.Signal3(5)", "r.Signal32(5)"}));

    // A nested fan-out from Signal1 ends before Signal2 of the outer one.
    LogicRig nested;
    ASSERT_TRUE(nested.Build("r = ReplicatorINT()\n"));
    nested.Watch("r", "Signal2");
    // Lets only the first delivery send again; without it each nested Signal1 would start another
    // fan-out without end.
    int depth = 0;
    nested.Watch("r", "Signal1")->onDelivery = [&](const ProbeEntry& e) {
        if (depth++ == 0) nested.CallInt("r", "input", e.i + 1);
    };
    nested.CallInt("r", "input", 1);
    // Input 1 reaches Signal1, whose watcher sends 2. That one runs through Signal1 and Signal2
    // before the outer value gets to Signal2.
    EXPECT_EQ(nested.TakeLines(), (Lines{"r.Signal1(1)", "r.Signal1(2)", "r.Signal2(2)", "r.Signal2(1)"}));
}

TEST(Replicator, TextAndVoidMembersDeliverTheirPayloads) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("s = ReplicatorSTRING()\nv = ReplicatorVOID()\nb = ReplicatorBOOL()\n"));
    rig.Watch("s", "Signal1");
    rig.Watch("s", "Signal2");
    rig.Watch("v", "Signal4");
    rig.Watch("b", "Signal1");
    rig.CallText("s", "input", u"go");
    rig.Call("v", "input");
    rig.CallBool("b", "input", true);
    EXPECT_EQ(rig.Lines(), (Lines{"s.Signal1(\"go\")", "s.Signal2(\"go\")", "v.Signal4", "b.Signal1(true)"}));
}

TEST(StartSignal, EveryStartSignalFiresAtGameStart) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("a = StartSignal()\nb = StartSignal()\n"));
    rig.Watch("a", "Start");
    rig.Watch("b", "Start");
    rig.StartGame();
    // Started twice on purpose: the signals fire again at each start, "a" before "b", as they were
    // created.
    rig.StartGame();
    EXPECT_EQ(rig.Lines(), (Lines{"a.Start", "b.Start", "a.Start", "b.Start"}));
    LogicRig none;
    ASSERT_TRUE(none.Build("n = IntNumber()\n"));
    none.StartGame();
    EXPECT_TRUE(none.Lines().empty());
}

TEST(ReportBox, ReportsReachTheBoxSlotInCallOrderWithTheBoxAsSender) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("box = ReportBoxINT()\nr1 = ReporterINT()\nr1.ReportBox = box\nr2 = ReporterINT()\n"
                          "r2.ReportBox = box\nvb = ReportBoxVOID()\nrv = ReporterVOID()\nrv.ReportBox = vb\n"
                          "quiet = ReportBoxINT()\n"));
    int depth = 0;
    rig.Watch("box", "Report")->onDelivery = [&](const ProbeEntry& e) {
        // Listeners see the box as sender, not the reporter that was called.
        EXPECT_EQ(e.sender, rig.Find("box"));
        // Report 4 is sent from inside the delivery of 3, so it is recorded before 5, which is
        // sent after 3 has returned. `depth` keeps a repeated 3 from nesting again.
        if (e.i == 3 && depth++ == 0) rig.CallInt("r2", "report", 4); // nested: ends first
    };
    rig.Watch("vb", "Report");
    rig.Watch("quiet", "Report");
    rig.CallInt("r1", "report", 3);
    rig.CallInt("r2", "report", 5);
    rig.Call("rv", "report");
    // "quiet" has no reporter and adds no line although it is watched.
    EXPECT_EQ(rig.Lines(), (Lines{"box.Report(3)", "box.Report(4)", "box.Report(5)", "vb.Report"}));
}

TEST(FarSend, ReachesItsOwnReceiversInCreationOrder) {
    LogicRig rig;
    // "x" is created between receivers of "s" but belongs to "t", so it would show up in the wrong
    // list if a send reached receivers by type and not by sender.
    ASSERT_TRUE(rig.Build("s = FarSendINT()\nt = FarSendINT()\nr1 = FarReceiverINT()\nr1.Sender = s\n"
                          "r2 = FarReceiverINT()\nr2.Sender = s\nx = FarReceiverINT()\nx.Sender = t\n"
                          "r3 = FarReceiverINT()\nr3.Sender = s\n"));
    for (const char* r : {"r1", "r2", "r3", "x"}) rig.Watch(r, "Receive");
    rig.CallInt("s", "Send", 7);
    EXPECT_EQ(rig.TakeLines(), (Lines{"r1.Receive(7)", "r2.Receive(7)", "r3.Receive(7)"}));
    rig.CallInt("t", "Send", 8);
    EXPECT_EQ(rig.TakeLines(), (Lines{"x.Receive(8)"}));

    // A nested send from R1 reaches everyone before R2 hears the outer one.
    int depth = 0;
    rig.Watch("r1", "Receive")->onDelivery = [&](const ProbeEntry&) {
        // Only the first delivery to r1 sends again, which keeps the nesting to one level.
        if (depth++ == 0) rig.CallInt("s", "Send", 1);
    };
    rig.CallInt("s", "Send", 2);
    // The outer 2 stops at r1 until the nested 1 has gone through all three receivers, then
    // continues with r2 and r3.
    EXPECT_EQ(rig.TakeLines(), (Lines{"r1.Receive(2)", "r1.Receive(1)", "r2.Receive(1)", "r3.Receive(1)",
                                      "r2.Receive(2)", "r3.Receive(2)"}));
}

TEST(FarSend, TextAndVoidPayloads) {
    LogicRig rig;
    ASSERT_TRUE(rig.Build("s = FarSendSTRING()\na = FarReceiverSTRING()\na.Sender = s\nb = FarReceiverSTRING()\n"
                          "b.Sender = s\nv = FarSendVOID()\nw = FarReceiverVOID()\nw.Sender = v\n"));
    // The text each receiver gets is the sender's copy, whatever the
    // caller's text becomes during an earlier chain.
    TSUcs2 sent;
    sent.SetWidened("hello");
    // Overwrites the caller's text between the two deliveries. If the sender passed on the
    // caller's pointer, "b" would hear "changed".
    rig.Watch("a", "Receive")->onDelivery = [&](const ProbeEntry&) { sent.SetWidened("changed"); };
    rig.Watch("b", "Receive");
    TSTarget* s = rig.Find("s");
    // The slot is called through a connector with the address of `sent`, so the text handed over
    // is the very object the watcher changes.
    TSConnector(s, int(s->FindSlot("Send")))._Call(nullptr, &sent);
    rig.Watch("w", "Receive");
    rig.Call("v", "Send");
    EXPECT_EQ(rig.Lines(), (Lines{"a.Receive(\"hello\")", "b.Receive(\"hello\")", "w.Receive"}));
}

TEST(FarSend, ReceiversAndReportersWithoutPartnerAreReportedOnceAndIgnored) {
    LogCapture log;
    LogicRig rig;
    ASSERT_TRUE(rig.Build("s = FarSendINT()\nr = FarReceiverINT()\nbare = FarReceiverBase()\np = ReporterINT()\n"));
    // Two reports, because the bare base receiver lacks a sender just as "r" does.
    EXPECT_EQ(log.Count("\"Sender\" names no sender"), 2);
    EXPECT_EQ(log.Count("\"ReportBox\" names no report box"), 1);
    rig.Watch("r", "Receive");
    rig.CallInt("s", "Send", 1);
    rig.CallInt("p", "report", 1);
    EXPECT_TRUE(rig.Lines().empty());
    // A receiver without a sender is not registered with some other one that happens to exist, so
    // "s" has nobody to send to.
    EXPECT_EQ(rig.Get<FarSendINT>("s")->GetReceiverCount(), 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
