// Routing nodes of the menu tree and the time text of the audit counters.
#include "CTessel/RGX/OperatorMenu/FocusRouting.h"
#include "CTessel/RGX/OperatorMenu/GUIMenu.h"
#include "CTessel/RGX/OperatorMenu/Sec2Time.h"
#include "rig/MenuRig.h"
#include "rig/TableCalls.h"
#include "shell/Globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace { namespace QE_TEST_FILE_SCOPE {

using Lines = std::vector<std::string>;

// Names come back in index order, so comparing this list checks the order of attachment as well as
// which children are there. The tables here give their menus no EntryName, and the tests expect
// the table names in its place.
std::vector<std::string> childNames(GUIParent* parent) {
    std::vector<std::string> names;
    for (int i = 0; i < parent->ChildCount(); ++i) names.push_back(parent->Child(i)->GetName().view().data());
    return names;
}

TEST(FocusRouting, TheReplicatorAttachesInTheOrderOfItsOutputs) {
    MenuRig rig("rep = ReplicatorFocus()\nconnect(om.Childs, rep.input)\n"
                "a = GUIMenu()\nb = GUIMenu()\nc = GUIMenu()\n"
                "connect(rep.Signal1, a.parent)\nconnect(rep.Signal3, c.parent)\nconnect(rep.Signal2, b.parent)\n");
    // The table connects Signal1, Signal3 and then Signal2, so a replicator that followed the
    // order of the connect calls would give a, c, b.
    EXPECT_EQ(childNames(&rig.Menu()), (Lines{"a", "b", "c"}));
    EXPECT_EQ(rig.Get<GUIMenu>("b")->m_Parent, &rig.Menu());
    const TSTargetDesc& desc = *ReplicatorFocus::GetDescStatic();
    ASSERT_EQ(desc.m_Signals.count, 32);
    EXPECT_EQ(desc.m_Signals[31].lookupName, "Signal32");
}

TEST(FocusRouting, CasesCastsAndGates) {
    // In place before the rig, because "p.void" has already been signalled by the time the rig is
    // built.
    ProbeJournal journal;
    MenuRig rig("cf = CaseFOCUSX16()\nconnect(om.Childs, cf.input)\n"
                "a = GUIMenu()\nc = GUIMenu()\nconnect(cf.Signal1, a.parent)\nconnect(cf.Signal3, c.parent)\n"
                "gate = GUIDebugGate()\nhidden = GUIMenu()\nconnect(c.Childs, gate.focus)\n"
                "connect(gate.send, hidden.parent)\n"
                "cast = Cast_Focus_VOID()\np = SignalProbe()\nconnect(a.Childs, cast.cast)\n"
                "connect(cast.signal, p.void)\n");
    // At start the case is 0: only "a" attached, and its "Childs" cast.
    EXPECT_EQ(childNames(&rig.Menu()), Lines{"a"});
    EXPECT_EQ(journal.Take(), Lines{"p.void"});
    auto* cf = rig.Get<CaseFOCUS>("cf");
    // The slot names count from 1 and m_Case from 0, so "case3" stores 2, which picks Signal3.
    // Changing the case attaches nothing by itself; the payload has to be sent again below.
    Call(cf, "case3");
    EXPECT_EQ(cf->m_Case, 2);
    Focus focus;
    focus.parent = &rig.Menu();
    CallSlot(cf, "input", &focus);
    // "a" stays attached from the start: a new case adds the branch of its output and does not
    // detach the earlier one.
    EXPECT_EQ(childNames(&rig.Menu()), (Lines{"a", "c"}));
    // Behind the gate nothing joins the tree.
    EXPECT_EQ(rig.Get<GUIMenu>("hidden")->m_Parent, nullptr);
    EXPECT_EQ(rig.Get<GUIMenu>("c")->ChildCount(), 0);
    // Cases past the eight outputs drop the payload.
    CallInt(cf, "case", 9);
    // The "case" slot takes the index itself, counted from 0, and keeps a value that no output
    // matches; the check for that comes when a payload arrives.
    EXPECT_EQ(cf->m_Case, 9);
    CallSlot(cf, "input", &focus);
    EXPECT_EQ(childNames(&rig.Menu()), (Lines{"a", "c"}));
    EXPECT_TRUE(journal.Take().empty());
}

TEST(FocusRouting, TheEditionSwitchRoutesToTheRunningPlatformOnly) {
    struct Case {
        int phone;
        Lines children;
    };
    // The table runs as "iphone_kp" on a phone, "ipad_kp" on a tablet.
    const Case cases[] = {{1, {"phone"}}, {0, {}}};
    for (const Case& c : cases) {
        // applePlatform is a global that other tests share, so it is set before the table is built
        // and put back at the end of each round. The EXPECT between them does not return, so a
        // failed row restores it too.
        const int saved = applePlatform;
        applePlatform = c.phone;
        MenuRig rig("v = VersionCheckerNG_Focus()\nconnect(om.Childs, v.getPlatform)\n"
                    "phone = GUIMenu()\nconsole = GUIMenu()\n"
                    "connect(v.iphone_kp, phone.parent)\nconnect(v.ps3_kp, console.parent)\n");
        EXPECT_EQ(childNames(&rig.Menu()), c.children) << c.phone;
        applePlatform = saved;
    }
    const TSTargetDesc& desc = *VersionCheckerNG_Focus::GetDescStatic();
    ASSERT_EQ(desc.m_Signals.count, VersionCheckerBase::kOutputCount);
    EXPECT_EQ(desc.m_Signals[0].lookupName, "osx_kp2");
    EXPECT_EQ(desc.m_Signals[1].lookupName, "x360_rgx2");
    EXPECT_EQ(desc.m_Signals[0].payloadType, "Focus");
}

TEST(Sec2Time, ClockTextsAndDays) {
    MenuRig rig("");
    // The first map is the English table, the second that of the current language; the expected
    // texts show "Tag", from the second.
    rig.Rig().SetStrings({{"day", "day"}}, {{"day", "Tag"}});
    struct Case {
        float seconds;
        std::u16string text;
    };
    // 119.6 rounds to 120 s and gives 00:02:00, not 00:01:60. 90061 is 86400 + 3600 + 60 + 1.
    // Infinity and 3e9 are held at 2147483647 s: 24855 days take 2147472000, and the remaining
    // 11647 s are 03:14:07. Negative times and NaN count as 0.
    const Case cases[] = {
        {0.0f, u"00:00:00"},
        {125.2f, u"00:02:05"},
        {59.4f, u"00:00:59"},
        {119.6f, u"00:02:00"},  // a rounded 60 is carried
        {3599.7f, u"01:00:00"},
        {86399.0f, u"23:59:59"},
        {86400.0f, u"1 Tag 00:00:00"},
        {90061.0f, u"1 Tag 01:01:01"},
        {-5.0f, u"00:00:00"},
        {std::numeric_limits<float>::quiet_NaN(), u"00:00:00"},
        {std::numeric_limits<float>::infinity(), u"24855 Tag 03:14:07"},
        {3e9f, u"24855 Tag 03:14:07"},
    };
    for (const Case& c : cases) {
        const TSUcs2 text = Sec2Time(&rig.Table(), c.seconds);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text.GetData()), text.GetLength()), c.text)
            << c.seconds;
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
