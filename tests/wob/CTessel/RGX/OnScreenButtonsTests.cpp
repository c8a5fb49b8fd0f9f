// On-screen buttons on the table rig: what reaches the table's seven
// entries and the host's component, the launch-button event and the
// challenge selection.
#include "CTessel/RGX/OnScreenButtons.h"
#include "CTessel/RGX/TSTable.h"
#include "rig/RecordingButtons.h"
#include "rig/TableCalls.h"
#include "rig/TableRig.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using Lines = std::vector<std::string>;

// Two buttons, the launch events and the challenge selector. The host's record of a button reads
// as entry(visible, enabled, position, texture, disabled texture). Object b sets no Type and
// drives entry 2, the launch button; back drives entry 3.
const char* const kButtons =
    "b = OnScreenButtons()\nb.Enabled = False\nb.Texture = \"t0\"\n"
    "back = OnScreenButtons()\nback.Type = \"Back\"\nback.Position = \"Top\"\n"
    "ev = SysEvent()\nev.type = \"launchbutton_start\"\nstop = SysEvent()\nstop.type = \"launchbutton_stop\"\n"
    "other = SysEvent()\nother.type = \"nothing\"\n"
    "ch = ChallengeSelectorInterface()\n"
    "bs = SignalProbe()\nid = SignalProbe()\n"
    "connect(b.State, bs.bool)\nconnect(ch.ChallengeID, id.int)\n";
// A second object driving the launch button.
const char* const kSecondLaunch = "c = OnScreenButtons()\nc.Type = \"Launch\"\ncs = SignalProbe()\nconnect(c.State, cs.bool)\n";

TEST(OnScreenButtons, AResetHidesEveryButtonWithItsInitialLook) {
    TableRig rig(TableRig::Minimal() + kButtons);
    // Must exist before Start, since the reset at start-up already sends every button to the host.
    RecordingButtons host;
    rig.Start();
    // In declaration order; nothing before Initialize.
    EXPECT_EQ(host.Take(), (Lines{"2(0, 0, 0, t0, )", "3(0, 1, 3, , )"}));
    TSTarget* b = rig.Find("b");
    // Changes both textures and the enabled flag away from the description, so the reset has three
    // things to undo. The lines after it are the same as those at start-up.
    CallStr(b, "SetTexture", "t1");
    CallStr(b, "SetDisabledTexture", "off");
    Call(b, "Enable");
    host.Take();
    rig.Table().Reset();
    EXPECT_EQ(host.Take(), (Lines{"2(0, 0, 0, t0, )", "3(0, 1, 3, , )"}));
}

TEST(OnScreenButtons, EnableAndTexturesKeepTheStoredVisibility) {
    TableRig rig(TableRig::Minimal() + kButtons);
    RecordingButtons host;
    rig.Start();
    host.Take();
    TSTarget* b = rig.Find("b");
    // Never shown: enabled, still hidden.
    Call(b, "Enable");
    EXPECT_EQ(host.Take(), Lines{"2(0, 1, 0, t0, )"});
    // Each call sends the whole entry once, so four calls give four lines. From one line to the
    // next a single field differs: shown, then disabled, then the new texture, then the disabled
    // texture.
    Call(b, "On");
    CallBool(b, "SetEnabled", false);
    CallStr(b, "SetTexture", "t2");
    CallStr(b, "SetDisabledTexture", "grey");
    EXPECT_EQ(host.Take(), (Lines{"2(1, 1, 0, t0, )", "2(1, 0, 0, t0, )", "2(1, 0, 0, t2, )", "2(1, 0, 0, t2, grey)"}));
}

TEST(OnScreenButtons, APositionChangeWaitsForTheNextStateChange) {
    TableRig rig(TableRig::Minimal() + kButtons);
    RecordingButtons host;
    rig.Start();
    auto* b = rig.Get<OnScreenButtons>("b");
    Call(b, "On");
    host.Take();
    // Only the object learns the new position here. Enable still sends the old 0, and the next On
    // carries the 2, even though the button was already visible.
    b->SetPosition(2);
    Call(b, "Enable");
    EXPECT_EQ(host.Take(), Lines{"2(1, 1, 0, t0, )"});
    for (const char* slot : {"On", "Off"}) Call(b, slot);
    CallBool(b, "Set", true);
    EXPECT_EQ(host.Take(), (Lines{"2(1, 1, 2, t0, )", "2(0, 1, 2, t0, )", "2(1, 1, 2, t0, )"}));
    // The table's own entry has taken the new position along with the host.
    EXPECT_EQ(rig.Table().GetOSBState(OSB_Launch).position, 2);
}

TEST(OnScreenButtons, GetAnswersTheTableEntryWhoeverPushedIt) {
    ProbeJournal journal;
    TableRig rig(TableRig::Minimal() + kButtons + kSecondLaunch);
    rig.Start();
    // Objects b and c share the launch entry. After c switches it on, b answers true; after b
    // switches it off, c answers false. The answer comes from the table and not from what each
    // object did last.
    Call(rig.Find("c"), "On");
    Call(rig.Find("b"), "Get");
    Call(rig.Find("b"), "Off");
    Call(rig.Find("c"), "Get");
    EXPECT_EQ(journal.Take(), (Lines{"bs.bool(true)", "cs.bool(false)"}));
}

TEST(OnScreenButtons, TheLaunchEventGoesToTheHostAlone) {
    ProbeJournal journal;
    TableRig rig(TableRig::Minimal() + kButtons);
    RecordingButtons host;
    rig.Start();
    host.Take();
    // The host is told to show the launch button with position 0 and no textures, not with the
    // look of b. The event of an unlisted type leaves no line between start and stop.
    Call(rig.Find("ev"), "trigger");
    Call(rig.Find("other"), "trigger");
    Call(rig.Find("stop"), "trigger");
    EXPECT_EQ(host.Take(), (Lines{"2(1, 1, 0, , )", "2(0, 1, 0, , )"}));
    // The cast gives the address of the table's base class, which is the type of pointer the host
    // keeps.
    EXPECT_EQ(host.lastTable, static_cast<TSEngine*>(&rig.Table()));
    // The event is sent again so that the host shows the button while the table does not. Get
    // still answers false, because the event leaves the table's entry alone.
    Call(rig.Find("ev"), "trigger");
    Call(rig.Find("b"), "Get");
    EXPECT_EQ(journal.Take(), Lines{"bs.bool(false)"});
    EXPECT_FALSE(rig.Table().GetOSBState(OSB_Launch).visible);
}

TEST(OnScreenButtons, WithoutAHostComponentTheTableStillKeepsTheEntries) {
    TableRig rig(TableRig::Minimal() + kButtons);
    rig.Start();
    // With no host there is nobody to receive the event, and the call must simply come to nothing.
    Call(rig.Find("ev"), "trigger");
    Call(rig.Find("back"), "On");
    EXPECT_TRUE(rig.Table().GetOSBState(OSB_Back).visible);
    EXPECT_EQ(rig.Table().GetOSBState(OSB_Back).position, 3);
}

// The three types are the smallest 64-bit number, one past the table's seven entries, and one
// below the first. The smallest is written as a subtraction because its positive digits do not fit
// a long long. None of them may reach the host, a signal or a table entry.
TEST(OnScreenButtons, AnObjectWithoutAListedTypeDrivesNoButton) {
    // A binary description or an old saved state can hold any byte here.
    for (long long type : {-9223372036854775807LL - 1, 7LL, -1LL}) {
        ProbeJournal journal;
        TableRig rig(TableRig::Minimal() + "b = OnScreenButtons()\nbs = SignalProbe()\nconnect(b.State, bs.bool)\n");
        RecordingButtons host;
        auto* b = rig.Get<OnScreenButtons>("b");
        // Set before Start, so that the reset at start-up already meets the unlisted type.
        b->SetType(type);
        rig.Start();
        Call(b, "On");
        Call(b, "Enable");
        CallStr(b, "SetTexture", "x");
        Call(b, "Get");
        rig.Table().Reset();
        EXPECT_EQ(host.Take(), Lines{}) << type;
        EXPECT_EQ(journal.Take(), Lines{}) << type;
        for (int i = 0; i < OSB_Count; ++i) EXPECT_FALSE(rig.Table().GetOSBState(i).visible) << i;
    }
}

TEST(ChallengeSelectorInterface, AlwaysNoChallenge) {
    ProbeJournal journal;
    TableRig rig(TableRig::Minimal() + kButtons);
    rig.Start();
    Call(rig.Find("ch"), "Get");
    // The query is answered through the ChallengeID signal with -1, which stands for no challenge.
    EXPECT_EQ(journal.Take(), Lines{"id.int(-1)"});
}

} }  // namespace QE_TEST_FILE_SCOPE
