// The spinner and its two interfaces on the rig's sample spinner: its
// indexed families, the body's set-up, and the interfaces following
// rotations that the tests put on the body frame by frame.
#include "CTessel/RGX/Spinner/TSSpinner.h"
#include "LogCapture.h"
#include "PlayfieldRig.h"
#include "physics/Ball.h"
#include "table/Bodies.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

// The body takes its angle in radians through setSwing but reports rotation() in turns, so every
// reading given in turns is multiplied by this first.
constexpr f32 kTwoPi = 6.28318530718f;

// Counts matches by searching again one character after each hit, which ends when find returns
// npos.
int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A number at the end of the type name sets how many entries each family has. Spinner without one
// gets 8 and Spinner2 gets 2, and the saved text of the object shows which exist.
TEST(Spinner, TheInstanceCountSaysHowManySpringsAndLimits) {
    PlayfieldRig r("all = Spinner()\ntwo = Spinner2()\nng = SpinnerInterfaceNG3()\n", false);
    struct Case {
        const char* id;
        int entries;
    };
    for (const Case c : {Case{"all", 8}, Case{"two", 2}}) {
        const Qe::String text = r.Find(c.id)->ToString();
        const std::string s(text.data(), size_t(text.length()));
        for (const char* family : {"SpringAngle_", "SpringStrength_", "LimitAngle_", "LimitBounce_"})
            EXPECT_EQ(countOf(s, family), c.entries) << c.id << " " << family;
        EXPECT_EQ(countOf(s, "SpringAngle_1 ="), 1) << c.id;
        // Indices start at 0, so Spinner2 ends at SpringAngle_1 and index 2 appears only in the
        // larger spinner.
        EXPECT_EQ(countOf(s, "SpringAngle_2 ="), c.entries > 2 ? 1 : 0) << c.id;
    }
    const Qe::String ng = r.Find("ng")->ToString();
    EXPECT_EQ(countOf(std::string(ng.data(), size_t(ng.length())), "SpringEnable_"), 3);
}

TEST(Spinner, ACountAbove8IsRefusedAtLoad) {
    // 9 is the first count past the maximum, and 12 covers a suffix of two digits.
    for (const char* type : {"Spinner9", "SpinnerInterfaceNG12"}) {
        QeTest::LogCapture log;
        TableRig rig(TableRig::Minimal() + "big = " + type + "()\n");
        EXPECT_FALSE(rig.Table().IsLoaded()) << type;
        // One log line that contains the object's id is enough; the wording of the message is left
        // open.
        bool named = false;
        for (const std::string& line : log.lines) named |= line.find("big") != std::string::npos;
        EXPECT_TRUE(named) << type;
    }
}

// The entries are set sparsely on purpose: spring 0 has an angle but no strength, spring 3 and
// limit 1 have both values, and the rest stay at their defaults. That lets a test tell installed
// entries from untouched ones.
const char* const kSpinner = "spin = Spinner()\nspin.geometry = \"col_spinner\"\nspin.mass = 20.0\n"
                             "spin.SpringAngle_0 = 0.5\nspin.LimitAngle_1 = 1.0\nspin.LimitBounce_1 = 0.3\n"
                             "spin.SpringAngle_3 = 0.1\nspin.SpringStrength_3 = 7.0\n";

TEST(Spinner, TheBodyGetsItsParametersAndTheSetSpringsAndLimitsSwitchedOff) {
    PlayfieldRig r(kSpinner);
    auto* spinner = r.Get<TSSpinner>("spin");
    Spinner* body = spinner->GetBody();
    ASSERT_NE(body, nullptr);
    // The described mass of 20.0 arrives in the body divided by 1000.
    EXPECT_FLOAT_EQ(body->m_Mass, 0.02f);
    EXPECT_EQ(body->m_InverseMoment, 20000.0f);
    EXPECT_EQ(body->m_CentreOfMassDistance, 0.005f);
    EXPECT_EQ(body->m_ContactRegistrationVelocity, 0.02f);
    // Installing a spring or limit does not enable it, so no flag bit is set yet.
    EXPECT_EQ(body->flags(), 0u);
    // Spring 0's strength was left at its default and goes in as it is.
    EXPECT_EQ(body->spring(0).angle, 0.5f);
    EXPECT_EQ(body->spring(0).strength, -FLT_MAX);
    EXPECT_EQ(body->spring(3).strength, 7.0f);
    EXPECT_EQ(body->spring(1).angle, 0.0f);  // not installed
    EXPECT_EQ(body->limit(1).angle, 1.0f);
    EXPECT_EQ(body->limit(1).bounce, 0.3f);
    // The limit also holds the sine of its angle, here sin(1.0), about 0.841, which must agree
    // with the angle whenever that is set.
    EXPECT_NEAR(body->limit(1).sine, std::sin(1.0), 1e-7);
    EXPECT_EQ(body->limit(0).angle, 0.0f);
}

TEST(Spinner, FrictionSlotsReachTheBodyAndTheSave) {
    PlayfieldRig r(kSpinner);
    auto* spinner = r.Get<TSSpinner>("spin");
    Spinner* body = spinner->GetBody();
    // The setter has to write both the object's field and slot 1 of the body. Slots 0 and 2 are
    // checked afterwards to show that they keep their values.
    CallFloat(spinner, "setFriction1", 0.25f);
    EXPECT_EQ(spinner->m_Friction1, 0.25f);
    EXPECT_EQ(body->m_Friction[1], 0.25f);
    EXPECT_EQ(spinner->m_Friction0, 1.5f);
    EXPECT_EQ(body->m_Friction[0], 1.5f);
    EXPECT_EQ(body->m_Friction[2], 0.015f);
    const std::vector<u8> state = r.Save();
    // Overwriting the field after the save makes sure that the 0.25 seen below comes from the
    // loaded state.
    spinner->m_Friction1 = 0.0f;
    ASSERT_TRUE(r.Load(state));
    EXPECT_EQ(spinner->m_Friction1, 0.25f);
}

TEST(Spinner, ResetStopsItAndSwitchesSpringsAndLimitsOffButKeepsTheLock) {
    PlayfieldRig r(kSpinner);
    auto* spinner = r.Get<TSSpinner>("spin");
    Spinner* body = spinner->GetBody();
    body->enableSpring(0, true);
    body->enableLimit(1, 1, true);
    body->setLocked(true);
    body->setSwing(0.3f, 12.0f);
    spinner->Reset();
    // Comparing the whole flag word shows that the spring and limit bits are gone as well as that
    // the lock bit is kept.
    EXPECT_EQ(body->flags(), Spinner::kLocked);
    EXPECT_EQ(body->angularSpeed(), 0.0f);
    // The table's reset restarts the body first: the lock goes too.
    body->enableSpring(0, true);
    r.rig.Table().Reset();
    EXPECT_EQ(body->flags(), 0u);
}

// Runs 20000 steps of 1 ms, 20 seconds of motion. The turn count proves that the spinner went
// right round before it settled.
TEST(Spinner, LeftAloneItSlowsDownAndHangsAtRest) {
    PlayfieldRig r(kSpinner);
    Spinner* body = r.Get<TSSpinner>("spin")->GetBody();
    body->setSwing(0.0f, 40.0f);
    for (int i = 0; i < 20000; ++i) body->process(0.001f);
    EXPECT_GT(body->turnCount(), 0);
    EXPECT_NEAR(std::fabs(body->angularSpeed()), 0.0f, 0.05f);
    // Maps the rotation to the range around zero, so that hanging slightly below a full turn also
    // passes: 0.995 becomes -0.005.
    EXPECT_NEAR(body->rotation() < 0.5f ? body->rotation() : body->rotation() - 1.0f, 0.0f, 0.01f);
}

// ---- interfaces ------------------------------------------------------------------------

const char* const kInterfaces =
    "ng = SpinnerInterfaceNG()\nng.Owner = mode\nng.Resource = spin\nng.deltaLimit = 0.05\n"
    "si = SpinnerInterface()\nsi.Owner = mode\nsi.Resource = spin\n"
    "p = SignalProbe()\nq = SignalProbe()\n"
    "connect(ng.RotationStartForward, p.void)\nconnect(ng.RotationStartBackward, q.void)\n"
    "tf = SignalProbe()\nconnect(ng.TurnAround, tf.void)\n"
    "st = SignalProbe()\nconnect(ng.RotationStopped, st.void)\n"
    "sp = SignalProbe()\nconnect(ng.RotationStoppedWithSpeed, sp.float)\n"
    "rot = SignalProbe()\nconnect(si.rotate, rot.int)\n";

// Loads the spinner, both interfaces and their probes, with room for extra objects in `more`. The
// base class must load the table first, since the pointers are looked up in the constructor body.
struct SpinnerRig : PlayfieldRig {
    explicit SpinnerRig(const std::string& more = "") : PlayfieldRig(std::string(kSpinner) + kInterfaces + more) {
        body = Get<TSSpinner>("spin")->GetBody();
        ng = Get<SpinnerInterfaceNG>("ng");
        si = Get<SpinnerInterface>("si");
    }
    // Puts the spinner at a rotation (turns) and runs one frame.
    void At(f32 turns) {
        // The speed is set to zero, so a rotation is recognised from the difference between two
        // frames' readings and not from the body's speed.
        body->setSwing(turns * kTwoPi, 0.0f);
        rig.Frame(1.0f / 60);
    }
    Spinner* body = nullptr;
    SpinnerInterfaceNG* ng = nullptr;
    SpinnerInterface* si = nullptr;
};

TEST(SpinnerInterfaceNG, StartsTurnsAndStopsOfARotation) {
    // Deltas are in turns per frame. In the long case 15 steps of 0.2 make three turns and give
    // three TurnAround signals, and the repeated 0.0 at the end brings the stop. In the swing,
    // turning back without a rest is no new start, so q stays silent.
    struct Case {
        const char* name;
        std::vector<f32> readings;  // the first is the reading at setOn
        Lines signals;
        f32 maxDelta;
    };
    const Case cases[] = {
        // 0.7 turns forward in a frame is the shorter 0.3 backward.
        {"shorter way", {0.1f, 0.8f}, {"q.void"}, 0.3f},
        {"three turns forward", {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.0f, 0.2f, 0.4f,
                                 0.6f, 0.8f, 0.0f, 0.0f},
         {"p.void", "tf.void", "tf.void", "tf.void", "st.void", "sp.float"}, 0.2f},
        {"swing and back", {0.0f, 0.1f, 0.2f, 0.1f, 0.0f, 0.0f},
         {"p.void", "st.void", "sp.float"}, 0.1f},
        // The rest test sees the reading jump from 0.98 to 0.02.
        {"across zero", {0.98f, 0.02f, 0.02f}, {}, 0.0f},
    };
    for (const Case& c : cases) {
        SpinnerRig r;
        r.Activate();
        // The body is placed before setOn so that the first reading becomes the baseline and is
        // not itself taken for a movement.
        r.body->setSwing(c.readings[0] * kTwoPi, 0.0f);
        Call(r.ng, "setOn");
        for (size_t i = 1; i < c.readings.size(); ++i) r.At(c.readings[i]);
        Lines labels;
        for (const ProbeEntry& e : SignalProbe::Journal()) {
            labels.push_back(e.label);
            // The stop reports the fastest frame.
            if (e.kind == ProbeEntry::kFloat) {
                // The labels leave out the value, so the float is compared here with a tolerance
                // instead of as text.
                EXPECT_NEAR(e.f, c.maxDelta, 1e-5f) << c.name;
            }
        }
        EXPECT_EQ(labels, c.signals) << c.name;
        // Checked for every case because the first and last never stop, and so report no speed
        // through a signal.
        EXPECT_NEAR(r.ng->m_MaxDelta, c.maxDelta, 1e-5f) << c.name;
        // Empties the shared journal, otherwise the next case would see these signals too.
        r.Take();
    }
}

TEST(SpinnerInterfaceNG, AJumpAcrossZeroCountsAsMoving) {
    SpinnerRig r;
    r.Activate();
    r.body->setSwing(0.98f * kTwoPi, 0.0f);
    Call(r.ng, "setOn");
    r.At(0.02f);
    // Moved (LastRot follows) but below the start threshold of 0.05.
    EXPECT_NEAR(r.ng->m_LastRot, 0.02f, 1e-5f);
    EXPECT_EQ(r.ng->m_LastDelta, 0.0f);
    // From 0.02 to 0.08 is 0.06 turns, above the 0.05 threshold, so only this frame starts a
    // rotation.
    r.At(0.08f);
    EXPECT_EQ(r.Take(), Lines{"p.void"});
}

// The limit of 0.05 is multiplied by the speed factor. At 0.1 it becomes 0.005, which the step of
// 0.02 exceeds; at 1.0 the same step stays below it.
TEST(SpinnerInterfaceNG, ThresholdsScaleWithTheSpeedFactor) {
    for (const f32 factor : {1.0f, 0.1f}) {
        SpinnerRig r;
        r.Activate();
        Call(r.ng, "setOn");
        r.rig.Table().m_SpeedFactor = factor;
        // 0.02 turns a frame: at rest at full speed, a start in slow motion.
        r.body->setSwing(0.02f * kTwoPi, 0.0f);
        r.ng->Process(0.0f);
        EXPECT_EQ(r.Take(), factor < 1.0f ? Lines{"p.void"} : Lines{}) << factor;
        r.rig.Table().m_SpeedFactor = 1.0f;
    }
}

TEST(SpinnerInterfaceNG, ContactsAngleReportAndLock) {
    SpinnerRig r("f = Cast_Contact_FLOAT()\nc = SignalProbe()\na = SignalProbe()\n"
                 "connect(ng.Contact, f.cast)\nconnect(f.signal, c.float)\nconnect(ng.Angle, a.float)\n"
                 "connect(ng.Locked, a.bool)\n");
    r.Activate();
    auto* ng = r.ng;
    Physics::Ball ball;
    // Every contact of the frame, no choice among them.
    r.body->m_Contacts.add(MakeContact(&ball, 1.0f));
    r.body->m_Contacts.add(MakeContact(&ball, 2.0f));
    Call(ng, "setOn");
    ng->m_AutoAngleReport = true;
    r.At(0.25f);
    // The order within a frame is part of the check: contacts first, then the start, then the
    // automatic angle.
    EXPECT_EQ(r.Take(), (Lines{"c.float(1)", "c.float(2)", "p.void", "a.float(0.25)"}));
    r.body->m_Contacts.removeAll();
    r.At(0.25f);  // at rest: no angle
    // An explicit request is answered even at rest, when the automatic report is silent.
    Call(ng, "getAngle");
    EXPECT_EQ(r.Take(), (Lines{"st.void", "sp.float(0.25)", "a.float(0.25)"}));
    Call(ng, "lock");
    EXPECT_TRUE(r.body->isLocked());
    Call(ng, "isLocked");
    Call(ng, "unlock");
    EXPECT_FALSE(r.body->isLocked());
    r.Mode()->Pause(false);
    Call(ng, "lock");  // only while the owner runs
    EXPECT_FALSE(r.body->isLocked());
    // The query still answers while the owner is paused, and its false confirms that the lock was
    // ignored.
    Call(ng, "isLocked");
    EXPECT_EQ(r.Take(), (Lines{"a.bool(true)", "a.bool(false)"}));
}

TEST(SpinnerInterfaceNG, SpringAndLimitWishesAndTheirIndices) {
    SpinnerRig r;
    auto* ng = r.ng;
    // The wish is stored in the interface although the body is left alone until setOn.
    CallInt(ng, "enableSpring", 2);  // the owner does not run
    EXPECT_TRUE(ng->m_SpringEnable[2]);
    EXPECT_EQ(r.body->flags(), 0u);
    // The index is the argument's low 32 bits.
    for (s64 outside : {s64(8), s64(-1), (s64(1) << 40) + 9}) {
        CallInt(ng, "enableSpring", outside);
        CallInt(ng, "enableLimit1", outside);
    }
    r.Activate();
    Call(ng, "setOn");  // applies every wish
    EXPECT_EQ(r.body->flags(), 1u << 2);
    CallInt(ng, "enableLimit0", 1);
    CallInt(ng, "enableLimit1", 1);
    // Springs use bits 0 to 7, and each limit has two bits from bit 8 on. Limit 1 therefore has 8
    // + 2 * 1 = 10 for enableLimit0 and 11 for enableLimit1.
    EXPECT_EQ(r.body->flags(), (1u << 2) | (1u << 10) | (1u << 11));
    CallInt(ng, "disableSpring", 2);
    EXPECT_EQ(r.body->flags(), (1u << 10) | (1u << 11));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ng->m_SpringEnable[i], false) << i;
}

TEST(SpinnerInterfaceNG, ResetReturnsToTheDescriptionAndALoadReappliesTheWishes) {
    SpinnerRig r;
    auto* ng = r.ng;
    r.Activate();
    // Switched on while paused: on again at the continue, and a load takes
    // up the wishes.
    r.Mode()->Pause(false);
    Call(ng, "setOn");
    r.Mode()->Continue();
    EXPECT_TRUE(ng->m_ProcessEnabled);
    CallInt(ng, "enableLimit0", 4);
    ng->m_DeltaLimit = 0.2f;
    const std::vector<u8> state = r.Save();

    // Switches the limit off behind the interface's back, so that body and wish disagree and only
    // the load can bring bit 8 + 2 * 4 = 16 back.
    r.body->enableLimit(4, 0, false);
    ASSERT_TRUE(r.Load(state));
    EXPECT_EQ(r.body->flags(), 1u << 16);
    EXPECT_EQ(ng->m_DeltaLimit, 0.2f);

    // Reset takes the limit back to the described 0.05 and drops wishes and processing, but the
    // link to the spinner must survive.
    ng->Reset();
    EXPECT_EQ(ng->m_DeltaLimit, 0.05f);
    EXPECT_FALSE(ng->m_LimitEnable0[4]);
    EXPECT_FALSE(ng->m_ProcessEnabled);
    EXPECT_EQ(ng->m_Resource, r.Get<TSSpinner>("spin"));
}

TEST(SpinnerInterface, CountsTurnsButNotThoseMadeWhilePaused) {
    SpinnerRig r;
    r.Activate();
    Call(r.si, "setOn");
    // Steps the body by hand, ten steps of 1 ms, before each frame in which the interface reads
    // it.
    auto spin = [&](int frames) {
        for (int f = 0; f < frames; ++f) {
            for (int i = 0; i < 10; ++i) r.body->process(0.001f);
            r.rig.Frame(1.0f / 60);
        }
    };
    r.body->setSwing(0.0f, 200.0f);
    // Without friction the spinner keeps its speed, so the loops that wait for a turn count come
    // to an end.
    r.body->m_Friction[0] = r.body->m_Friction[1] = r.body->m_Friction[2] = 0.0f;
    while (r.body->turnCount() < 3) spin(1);
    // The rotate signals carry numbers of turns, so their sum, not how many there are, has to
    // match the body's count.
    s64 reported = 0;
    for (const ProbeEntry& e : SignalProbe::Journal()) reported += e.i;
    EXPECT_EQ(reported, r.body->turnCount());
    r.Take();

    r.Mode()->Pause(true);
    const s32 before = r.body->turnCount();
    while (r.body->turnCount() < before + 2) spin(1);
    r.Mode()->Continue();
    spin(1);
    reported = 0;
    for (const ProbeEntry& e : SignalProbe::Journal()) reported += e.i;
    // The two turns made during the pause must not be delivered afterwards. The bound is not zero
    // because the frame after the continue may itself complete a turn.
    EXPECT_LT(reported, 2);
}

// ng has an owner but no spinner, while si and lone have neither.
TEST(SpinnerInterfaces, WithoutASpinnerNorAnOwnerTheyStaySilent) {
    PlayfieldRig r("ng = SpinnerInterfaceNG()\nng.Owner = mode\nsi = SpinnerInterface()\n"
                   "lone = SpinnerInterfaceNG()\n");
    r.Activate();
    for (const char* id : {"ng", "si", "lone"}) {
        TSTarget* object = r.Find(id);
        Call(object, "setOn");
        // Index 0 is a valid spring, so the call is not turned away by the range check before it
        // meets the missing spinner.
        CallInt(object, id[0] == 's' ? "getRotation" : "enableSpring", 0);
        r.rig.Frame(1.0f / 60);
    }
    EXPECT_TRUE(r.Take().empty());
}

} }  // namespace QE_TEST_FILE_SCOPE
