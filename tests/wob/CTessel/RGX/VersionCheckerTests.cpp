// Platform switches on the table rig: the output is chosen once, at start,
// by the table's platform id, and the input passes through it unchanged.
#include "CTessel/RGX/VersionChecker.h"
#include "rig/TableCalls.h"
#include "rig/TableRig.h"
#include "shell/Globals.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using Lines = std::vector<std::string>;

// Sets the global device value for one test: 1 for the phone, 0 for the tablet. It must be made
// before the rig starts, because the switches choose their output then.
struct DeviceScope {
    explicit DeviceScope(int phone) { applePlatform = phone; }
    ~DeviceScope() { applePlatform = saved; }
    // The member initialiser runs before the constructor's body, so this holds the value from
    // before the change.
    int saved = applePlatform;
};

const char* const kSwitches =
    "vi = VersionCheckerNG_INT()\nvs = VersionCheckerNG_STRING()\nvn = VersionCheckerNG()\n"
    "q = VersionChceker_OnlyForQuillfen()\n"
    "ik = SignalProbe()\nak = SignalProbe()\niv = SignalProbe()\nps = SignalProbe()\nox = SignalProbe()\n"
    "s = SignalProbe()\nn = SignalProbe()\nqp = SignalProbe()\nqa = SignalProbe()\nqv = SignalProbe()\n"
    "connect(vi.iphone_kp, ik.int)\nconnect(vi.ipad_kp, ak.int)\nconnect(vi.iphone_vp, iv.int)\n"
    "connect(vi.ps3_kp, ps.int)\nconnect(vi.osx_kp2, ox.int)\n"
    "connect(vs.iphone_kp, s.string)\nconnect(vn.iphone_kp, n.void)\n"
    "connect(q.Platform_Iphone, qp.void)\nconnect(q.platform_IPad, qa.void)\nconnect(q.version_vantor, qv.void)\n";

// Device and appVersion together select the output: with 39 the phone gives iphone_kp and the
// tablet ipad_kp, with 40 the phone gives iphone_vp. ps3_kp and osx_kp2 are connected too and must
// stay silent.
TEST(PlatformSwitches, TheTableIdPicksTheOneOutputThatFires) {
    struct Case {
        int phone;
        int appVersion;
        Lines expected;
    };
    const Case cases[] = {
        {1, 39, {"ik.int(7)"}},
        {0, 39, {"ak.int(7)"}},
        {1, 40, {"iv.int(7)"}},
        // The tablet of the newer edition: its output is not connected here.
        {0, 40, {}},
    };
    for (const Case& c : cases) {
        DeviceScope device(c.phone);
        ProbeJournal journal;
        TableRig::Options options;
        options.appVersion = c.appVersion;
        TableRig rig(TableRig::Minimal() + kSwitches, options);
        // Catches a description that failed to load, which would otherwise show up only as missing
        // signals, just what the last case expects.
        ASSERT_TRUE(rig.Table().IsLoaded());
        rig.Start();
        CallInt(rig.Find("vi"), "getPlatform", 7);
        EXPECT_EQ(journal.Take(), c.expected) << "phone " << c.phone << ", appVersion " << c.appVersion;
    }
}

// Each call gives one signal, in the order of the calls, and the text arrives unaltered.
TEST(PlatformSwitches, TextsAndVoidsPassUnchanged) {
    DeviceScope device(1);
    ProbeJournal journal;
    TableRig rig(TableRig::Minimal() + kSwitches);
    rig.Start();
    CallUcs2(rig.Find("vs"), "getPlatform", u"");
    CallUcs2(rig.Find("vs"), "getPlatform", u"Hi there");
    Call(rig.Find("vn"), "getPlatform");
    EXPECT_EQ(journal.Take(), (Lines{"s.string(\"\")", "s.string(\"Hi there\")", "n.void"}));
}

// getPlatform follows the device, phone to Platform_Iphone and tablet to platform_IPad, while
// getVersion fires version_vantor on both.
TEST(PlatformSwitches, TheFixedSwitchAnswersTheDeviceAndAlwaysTheSameVersion) {
    for (int phone : {1, 0}) {
        DeviceScope device(phone);
        ProbeJournal journal;
        TableRig rig(TableRig::Minimal() + kSwitches);
        rig.Start();
        Call(rig.Find("q"), "getPlatform");
        Call(rig.Find("q"), "getVersion");
        EXPECT_EQ(journal.Take(), (Lines{phone ? "qp.void" : "qa.void", "qv.void"}));
    }
}

// The typed switches register osx_kp2 first, the untyped one at place 17. Code that finds an
// output by its index must therefore know which kind it has.
TEST(PlatformSwitches, OutputsKeepTheirRegistrationPlaces) {
    const TSTargetDesc& untyped = *VersionCheckerNG::GetDescStatic();
    // Stops the test before the fixed indices below could run past the list.
    ASSERT_EQ(untyped.m_Signals.count, VersionCheckerBase::kOutputCount);
    EXPECT_TRUE(untyped.m_Signals[17].lookupName == "osx_kp2");
    for (TSTargetDesc* typed : {VersionCheckerNG_BOOL::GetDescStatic(), VersionCheckerNG_INT::GetDescStatic(),
                                VersionCheckerNG_FLOAT::GetDescStatic(), VersionCheckerNG_STRING::GetDescStatic()}) {
        ASSERT_EQ(typed->m_Signals.count, VersionCheckerBase::kOutputCount);
        EXPECT_TRUE(typed->m_Signals[0].lookupName == "osx_kp2");
        // The 17 before it sit one place later; the rest where they were.
        for (int i = 0; i < VersionCheckerBase::kOutputCount; ++i) {
            if (i == 17) continue;
            // Untyped place 0 is typed place 1 and 16 becomes 17, filling the gap osx_kp2 left;
            // from 18 on the places agree.
            const int at = i < 17 ? i + 1 : i;
            EXPECT_TRUE(typed->m_Signals[at].lookupName == untyped.m_Signals[i].lookupName) << i;
        }
        ASSERT_EQ(typed->m_Slots.count, 1);
        EXPECT_TRUE(typed->m_Slots[0].lookupName == "getPlatform");
    }
    // The fixed switch has its own, shorter list of outputs.
    EXPECT_EQ(VersionChceker_OnlyForQuillfen::GetDescStatic()->m_Signals.count, 18);
}

} }  // namespace QE_TEST_FILE_SCOPE
