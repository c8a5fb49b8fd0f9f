// The flipper and the test ball shooter on the rig: power signals, tilt,
// the body's set-up and its first stroke.
#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/Arm/TSArm.h"
#include "CTessel/RGX/Arm/TestBallShooter.h"
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/Spinner/TSSpinner.h"
#include "LogCapture.h"
#include "PlayfieldRig.h"
#include "table/Bodies.h"

#include <gtest/gtest.h>

#include <functional>

namespace { namespace QE_TEST_FILE_SCOPE {

// The flipper tests build on this description: the arm is bound to its node and each power signal
// is wired to the void slot of its own probe. A signal then shows up in the rig's record as
// "on.void" or "off.void", so a list of lines gives both which signals fired and their order.
// Tests append further property lines to it, which works because the text ends with a line break.
const char* const kFlipper = "arm = Arm()\narm.geometry = \"col_flipper_l\"\n"
                             "on = SignalProbe()\noff = SignalProbe()\n"
                             "connect(arm.PowerOn__, on.void)\nconnect(arm.PowerOff__, off.void)\n";

// Each case acts on a fresh arm and lists the signals and the power it must end with. Signals mark
// a change of power, not a call: a second PowerOn is silent, and so is a PowerOff at power 0.
TEST(Flipper, PowerSignalsFollowThePowerAndTheTilt) {
    struct Case {
        const char* name;
        bool moveUpOnTilt;
        std::function<void(TSArm*)> act;
        Lines signals;
        float power;
    };
    const Case cases[] = {
        {"on twice", false, [](TSArm* a) { Call(a, "PowerOn"); Call(a, "PowerOn"); }, {"on.void"}, 1.0f},
        {"off unpowered", false, [](TSArm* a) { Call(a, "PowerOff"); }, {}, 0.0f},
        {"tap", false, [](TSArm* a) { Call(a, "PowerOn"); Call(a, "PowerOff"); }, {"on.void", "off.void"}, 0.0f},
        {"setPower", false, [](TSArm* a) { CallBool(a, "setPower", true); CallBool(a, "setPower", false); },
         {"on.void", "off.void"}, 0.0f},
        {"tilted, falls", false,
         [](TSArm* a) {
             // The tilt drops the power from 1 to 0 without an off signal. The two requests that
             // follow it are ignored while the arm is disabled, so "on.void" from the first
             // PowerOn stays the only line.
             Call(a, "PowerOn");
             a->TiltDisable();
             Call(a, "PowerOff");
             CallBool(a, "setPower", true);
         },
         {"on.void"}, 0.0f},
        {"tilted, held up", true,
         [](TSArm* a) {
             // With moveUpOnTilt the tilt itself raises the power to 1, silently, and PowerOff
             // cannot lower it while the tilt lasts.
             a->TiltDisable();
             Call(a, "PowerOn");
             Call(a, "PowerOff");
         },
         {}, 1.0f},
        {"forced while tilted, then enabled", false,
         [](TSArm* a) {
             // forceSetPower gets past the tilt. Its effect is checked here because the table sees
             // only the end state, which is power 0 again, reached with no signal at all.
             a->TiltDisable();
             CallBool(a, "forceSetPower", true);
             EXPECT_EQ(a->GetPower(), 1.0f);
             a->TiltEnable();
             Call(a, "PowerOff");
         },
         {}, 0.0f},
        {"reset", false,
         [](TSArm* a) {
             Call(a, "PowerOn");
             a->TiltDisable();
             a->Reset();
         },
         {"on.void"}, 0.0f},
    };
    // A new rig per case keeps power, tilt and recorded lines from carrying over into the next
    // one.
    for (const Case& c : cases) {
        PlayfieldRig r(std::string(kFlipper) + (c.moveUpOnTilt ? "arm.moveUpOnTilt = True\n" : ""));
        TSArm* arm = r.Get<TSArm>("arm");
        ASSERT_NE(arm->GetBody(), nullptr);
        c.act(arm);
        EXPECT_EQ(r.Take(), c.signals) << c.name;
        EXPECT_EQ(arm->GetPower(), c.power) << c.name;
        // The body's hold flag must agree with the power, which ends at 0 or 1 in these cases, so
        // 0.5 separates the two.
        EXPECT_EQ(arm->GetBody()->m_Hold, c.power > 0.5f) << c.name;
    }
}

TEST(Flipper, ResetEnablesWhateverTheDescriptionSaid) {
    PlayfieldRig r(std::string(kFlipper) + "arm.Enabled = False\n");
    TSArm* arm = r.Get<TSArm>("arm");
    arm->TiltDisable();
    // The reset goes through the table, and it sets the arm to enabled even though the description
    // said False and a tilt came on top. The PowerOn below proves it by emitting its signal.
    r.rig.Table().Reset();
    EXPECT_TRUE(arm->m_Enabled);
    EXPECT_EQ(arm->GetPower(), 0.0f);
    Call(arm, "PowerOn");
    EXPECT_EQ(r.Take(), Lines{"on.void"});
}

TEST(Flipper, CastsToTiltableAndTheNudgeManagerCollectsIt) {
    PlayfieldRig r(std::string(kFlipper) + "spin = Spinner()\nspin.geometry = \"col_spinner\"\n");
    TSArm* arm = r.Get<TSArm>("arm");
    const int id = Tiltable::StaticGetInterfaceID();
    bool listed = false;
    for (int i = 0; i < arm->GetDesc()->m_InterfaceNames.count; ++i)
        listed |= arm->GetDesc()->m_InterfaceNames[i] == "Tiltable";
    EXPECT_TRUE(listed);
    // The cast has to give the address of the Tiltable part, which can differ from the arm's own
    // address when a class has several bases. A null object must come back as null, not as null
    // plus an offset.
    EXPECT_EQ(arm->GetDesc()->Cast(arm, id), static_cast<Tiltable*>(arm));
    EXPECT_EQ(arm->GetDesc()->Cast(nullptr, id), nullptr);
    TSTarget* spinner = r.Find("spin");
    // A spinner is no Tiltable, so its cast gives null. This is also why the nudge manager below
    // counts one entry although the table holds two objects.
    EXPECT_EQ(spinner->GetDesc()->Cast(spinner, id), nullptr);
    // Every interface a logic class declares must fit the cast table.
    for (int used : {id, Interface<TSResource>::StaticGetInterfaceID(), TSAlarmable::StaticGetInterfaceID()})
        EXPECT_LT(used, InterfaceBase::kMaxInterfaces);

    // The description in this test declares no "nm"; the object comes with the rig.
    auto* nudge = static_cast<NudgeManager*>(r.Find("nm"));
    ASSERT_EQ(nudge->m_Tiltables.count, 1);
    // Disabling the arm directly and enabling it through the manager shows that the one entry
    // collected is this arm.
    arm->TiltDisable();
    nudge->TiltEnableAll();
    EXPECT_TRUE(arm->m_Enabled);
}

TEST(Flipper, TheBodyTakesTheParametersAndItsFirstStrokeFromRest) {
    // Zero randomness makes the first stroke repeatable, so the exact numbers below hold on each
    // run.
    PlayfieldRig r(std::string(kFlipper) + "arm.accelerationUpRandomness = 0.0\narm.angle = 0.8\n");
    TSArm* arm = r.Get<TSArm>("arm");
    Arm* body = arm->GetBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->m_ContactRegistrationVelocity, 0.0f);
    EXPECT_EQ(body->m_MaxAngle, 0.8f);
    EXPECT_EQ(body->m_UpwardRandomness, 0.0f);
    EXPECT_EQ(body->m_InverseMoment, 6000.0f);
    // The filter leaves out the closing bracket, so an add of this node with more arguments would
    // be listed too. Exactly one add is expected.
    EXPECT_EQ(r.rig.Play().Calls("add(col_flipper_l"), Lines{"add(col_flipper_l)"});

    Call(arm, "PowerOn");
    // One step from rest gives a speed of 10.62, and the angle already uses that new speed: 10.62
    // * 0.0012 = 0.012744.
    body->process(0.0012f);
    EXPECT_NEAR(body->m_W, 10.62f, 1e-4f);
    EXPECT_NEAR(body->m_Angle, 0.012744f, 1e-6f);

    // A tap: the stroke runs to the top although the power went off at once.
    Call(arm, "PowerOff");
    // The step limits, 200 up and 2000 down, end the loops if the arm never arrives. Both ends are
    // compared exactly because the angle has to stop on the limit itself, not near it.
    for (int i = 0; i < 200 && body->m_Angle < body->m_MaxAngle; ++i) body->process(0.0012f);
    EXPECT_EQ(body->m_Angle, body->m_MaxAngle);
    EXPECT_FALSE(body->m_Stroke);
    for (int i = 0; i < 2000 && body->m_Angle > 0.0f; ++i) body->process(0.0012f);
    EXPECT_EQ(body->m_Angle, 0.0f);
}

TEST(Flipper, ANodeTheModelLacksLeavesItInertWithOneReport) {
    // The capture has to exist before the rig, since the missing node is reported while the rig is
    // being built.
    QeTest::LogCapture log;
    PlayfieldRig r("arm = Arm()\narm.geometry = \"col_nowhere\"\n");
    TSArm* arm = r.Get<TSArm>("arm");
    EXPECT_EQ(arm->GetBody(), nullptr);
    int reports = 0;
    for (const std::string& line : log.lines) reports += line.find("col_nowhere") != std::string::npos;
    EXPECT_EQ(reports, 1);
    Call(arm, "PowerOn");
    arm->TiltDisable();
    EXPECT_EQ(arm->GetPower(), 0.0f);
}

TEST(TestBallShooterObject, LoadsRunsAndSavesWithoutAnyEffect) {
    PlayfieldRig r(std::string(kFlipper) +
                   "f = Font()\n"
                   "t = TestBallShooter()\nt.ENABLED = True\nt.Pos_X = 0.1\nt.Pos_Y = 0.2\nt.Pos_Z = 0.3\n"
                   "t.Pos_X_RND = 0.01\nt.Pos_Y_RND = 0.02\nt.Pos_Z_RND = 0.03\nt.arm = arm\nt.ball_idx = 2\n"
                   "t.mindelay = 10\nt.min_frame = 1\nt.max_frame = 5\n"
                   "t.dec_xbox36_key_sequence_ABXYUDLR = \"A\"\nt.inc_xbox36_key_sequence_ABXYUDLR = \"B\"\n"
                   "t.test_xbox36_key_sequence_ABXYUDLR = \"X\"\nt.fullTest_xbox36_key_sequence_ABXYUDLR = \"Y\"\n"
                   "t.overideOtherDebugKeys = True\nt.disableRND = True\nt.speedLimit = 0.7\nt.testRepeat = 9\n"
                   "t.font = f\nt.disablePhysics = False\nt.processEnabled = True\n"
                   "p = SignalProbe()\nconnect(t.testComplette, p.void)\nconnect(t.Launch, p.int)\n"
                   "connect(arm.PowerOn__, t.fullTest)\nconnect(arm.PowerOff__, t.dec)\n");
    // These checks cover one property of each kind: a reference to another object, a number and a
    // string.
    auto* shooter = r.Get<TestBallShooter>("t");
    EXPECT_EQ(shooter->m_Arm, r.Get<TSArm>("arm"));
    EXPECT_EQ(shooter->m_MaxFrame, 5);
    EXPECT_EQ(std::string(shooter->m_FullTestKeys.view().data(), 1), "Y");
    Call(shooter, "enableProcess");
    Call(shooter, "fullTest");
    Call(r.Find("arm"), "PowerOn");
    Call(r.Find("arm"), "PowerOff");
    for (int i = 0; i < 3; ++i) r.rig.Frame(1.0f / 60);
    // The flipper's signals now feed the shooter's slots, which do nothing.
    EXPECT_TRUE(r.Take().empty());
    // The queue may be null, which the loop condition allows for. The shooter must not be in it
    // despite processEnabled and the enableProcess call.
    ProcessableQueue* queue = r.rig.Table().GetQueue(kProcessElements);
    for (int i = 0; queue && i < queue->GetCount(); ++i) EXPECT_NE(queue->GetAt(i)->GetProcessableTarget(), shooter);

    const std::vector<u8> state = r.Save();
    // Changing the value after the save proves that the 9 found later comes from the stored state.
    // The load must also restore the font reference, emit nothing and leave the shooter out of the
    // queue.
    shooter->m_TestRepeat = 1;
    ASSERT_TRUE(r.Load(state));
    EXPECT_EQ(shooter->m_TestRepeat, 9);
    EXPECT_EQ(shooter->m_Font, r.Find("f"));
    EXPECT_TRUE(r.Take().empty());
    for (int i = 0; queue && i < queue->GetCount(); ++i) EXPECT_NE(queue->GetAt(i)->GetProcessableTarget(), shooter);
}

} }  // namespace QE_TEST_FILE_SCOPE
