// Pendulums, spline attachment, capture, ball-pair collision values and the
// ball measurements on the rig with the sample's models and real balls.
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/BallManagerConstraints.h"
#include "CTessel/RGX/Sound/SampleBase.h"
#include "LogCapture.h"
#include "BallTableRig.h"
#include "physics/Ball.h"
#include "physics/Scene.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

TSPendulumBallConstraint* Pendulum(BallTable& r, const char* id = "pend") { return r.Get<TSPendulumBallConstraint>(id); }

// The pendulum hangs from the space "centre" and allows lengths from 0.1 to 0.2. The text is
// passed to Balls() along with the number of balls, or appended to other declarations.
const char* const kPendulum = "pend = PendulumBallConstraint()\npend.geometry = \"centre\"\npend.minLength = 0.1\n"
                              "pend.maxLength = 0.2\n";

// ---- pendulum ------------------------------------------------------------------------------

TEST(Pendulum, AttachHoldsOnceAndCapturesDetachFrees) {
    BallTable r(Balls(3, kPendulum));
    TSPendulumBallConstraint* p = Pendulum(r);
    ASSERT_NE(p->m_Constraint, nullptr);
    EXPECT_NE(p->m_Constraint->m_CentreSpace, nullptr);
    EXPECT_FLOAT_EQ(p->m_Constraint->m_MinLength, 0.1f);
    EXPECT_FLOAT_EQ(p->m_Constraint->m_MaxLength, 0.2f);

    // Attaching shows in three places that must agree: the constraint on the physics ball, the
    // captured flag and the in-play mask, where ball 2 is bit 2, value 4.
    CallInt(p, "attach", 2);
    EXPECT_EQ(r.Physical(2).constraintCount(), 1);
    EXPECT_TRUE(r.Ball(2)->m_Captured);
    EXPECT_EQ(r.InPlay() & 4u, 0u);
    CallInt(p, "attach", 2);
    EXPECT_EQ(r.Physical(2).constraintCount(), 1) << "a second attach holds nothing more";
    // m_Attached is a mask with one bit per ball index: ball 2 gives 1 << 2 = 4. The bit is what
    // lets the second attach be recognised and ignored, so that a single detach frees the ball.
    EXPECT_EQ(p->m_Attached, 4);
    CallInt(p, "detach", 2);
    EXPECT_EQ(r.Physical(2).constraintCount(), 0);
    EXPECT_EQ(r.InPlay() & 4u, 4u);
    EXPECT_EQ(p->m_Attached, 0);

    // A detach of a ball not attached leaves its capture alone.
    r.Ball(1)->BallCaptured(true);
    // Bit 1 is not set in the pendulum's mask, so the capture belongs to someone else and must
    // survive.
    CallInt(p, "detach", 1);
    EXPECT_TRUE(r.Ball(1)->m_Captured);
}

TEST(Pendulum, ResetFreesExactlyTheAttachedBalls) {
    BallTable r(Balls(4, kPendulum));
    TSPendulumBallConstraint* p = Pendulum(r);
    CallInt(p, "attach", 0);
    CallInt(p, "attach", 3);
    // Ball 1 is captured without the pendulum. A reset that freed all captured balls, instead of
    // those in the mask, would release it and fail the last check.
    r.Ball(1)->BallCaptured(true);  // held by something else
    Call(p, "reset");
    EXPECT_EQ(p->m_Attached, 0);
    for (int i : {0, 3}) {
        EXPECT_FALSE(r.Ball(i)->m_Captured) << i;
        EXPECT_EQ(r.Physical(i).constraintCount(), 0) << i;
    }
    EXPECT_TRUE(r.Ball(1)->m_Captured);
}

TEST(Pendulum, AFifthConstraintIsRefusedAndTheBallStaysFree) {
    BallTable r(Balls(1, kPendulum));
    Physics::PendulumBallConstraint others[4];
    // A ball takes four constraints. These fill it up, so the pendulum's own would be the fifth.
    for (auto& c : others) ASSERT_TRUE(r.Physical(0).addConstraint(c));
    QeTest::LogCapture log(Qe::WARNING);
    CallInt(Pendulum(r), "attach", 0);
    // A refused constraint must leave no trace: neither the mask bit nor the capture may be set,
    // or the ball would count as held with nothing holding it.
    EXPECT_EQ(Pendulum(r)->m_Attached, 0);
    EXPECT_FALSE(r.Ball(0)->m_Captured);
    EXPECT_EQ(r.Physical(0).constraintCount(), 4);
    EXPECT_TRUE(Mentions(log, "constraints"));
    // The four constraints are declared after the rig and so are destroyed before its balls. They
    // are taken off first, so that no ball is left with a constraint that is gone.
    for (auto& c : others) r.Physical(0).removeConstraint(c);
}

TEST(Pendulum, StoredStatesRestoreTheHeldBallsAndDropBallsThatDoNotExist) {
    BallTable r(Balls(3, kPendulum));
    TSPendulumBallConstraint* p = Pendulum(r);
    CallInt(p, "attach", 0);
    CallInt(p, "attach", 2);
    const std::vector<u8> held = r.Save();
    // The reset frees both balls, so what is found after the load comes from the stored state:
    // mask 5, which is bit 0 plus bit 2, with the constraints and captures set up again.
    Call(p, "reset");
    ASSERT_TRUE(r.Load(held));
    EXPECT_EQ(p->m_Attached, 5);
    for (int i : {0, 2}) {
        EXPECT_EQ(r.Physical(i).constraintCount(), 1) << i;
        EXPECT_TRUE(r.Ball(i)->m_Captured) << i;
    }
    EXPECT_EQ(r.Physical(1).constraintCount(), 0);

    // A state naming balls 1 and 9 (the table has three): the load frees 0
    // and 2 first, holds 1 and leaves out 9.
    p->m_Attached = (1 << 1) | (1 << 9);
    const std::vector<u8> strange = r.Save();
    // Writing the mask directly changed only what was saved; balls 0 and 2 are still the ones
    // held. Putting 5 back lets the load see the true holders and free them. Of the stored bits 1
    // and 9 only bit 1 names a ball, which leaves 2.
    p->m_Attached = 5;
    ASSERT_TRUE(r.Load(strange));
    EXPECT_EQ(p->m_Attached, 2);
    EXPECT_EQ(r.Physical(0).constraintCount(), 0);
    EXPECT_EQ(r.Physical(1).constraintCount(), 1);
    EXPECT_EQ(r.Physical(2).constraintCount(), 0);

    // A hot-seat snapshot neither carries nor drops the pendulum's balls.
    r.rig.Table().m_HotseatSaveMode = true;
    const std::vector<u8> snapshot = r.Save();
    ASSERT_TRUE(r.Load(snapshot));
    r.rig.Table().m_HotseatSaveMode = false;
    EXPECT_EQ(p->m_Attached, 2);
    EXPECT_EQ(r.Physical(1).constraintCount(), 1);
    EXPECT_TRUE(r.Ball(1)->m_Captured);
}

TEST(Pendulum, CentresThatCannotBeFoundLeaveItInert) {
    // A centre ball: no space, that ball's physics ball, even declared later.
    BallTable centred(std::string("pend = PendulumBallConstraint()\npend.ballCenter = b1\n") + Balls(2));
    TSPendulumBallConstraint* p = Pendulum(centred);
    ASSERT_NE(p->m_Constraint, nullptr);
    EXPECT_EQ(p->m_Constraint->m_CentreSpace, nullptr);
    // The pendulum keeps the address of the physics ball itself, so it follows that ball without a
    // space.
    EXPECT_EQ(p->m_Constraint->m_CentreBall, &centred.Physical(1));

    // Made after the first table, so it records the second one's lines only.
    QeTest::LogCapture log;
    BallTable r(Balls(1, "pend = PendulumBallConstraint()\npend.geometry = \"no_such_space\"\n"));
    EXPECT_TRUE(Mentions(log, "no_such_space"));
    CallInt(Pendulum(r), "attach", 0);
    EXPECT_EQ(Pendulum(r)->m_Attached, 0);
    EXPECT_FALSE(r.Ball(0)->m_Captured);
}

// ---- splines and capture -----------------------------------------------------------------------

TEST(BallCapture, SplineAttachmentCapturesOnlyWhenAsked) {
    // Both attachments use the same rail and differ only in setCaptured, so a difference in the
    // in-play mask can only come from that property.
    BallTable r(Balls(2, "free = AttachBallToSpline()\nfree.spline = \"spline_rail\"\n"
                         "held = AttachBallToSpline()\nheld.spline = \"spline_rail\"\nheld.setCaptured = True\n"
                         "cap = BallCaptureInterface()\nconnect(cap.ballCaptured, p.bool)\n" + std::string(kPendulum)));
    CallInt(r.Find("free"), "attach", 0);
    EXPECT_NE(r.Physical(0).m_Spline, nullptr);
    EXPECT_EQ(r.InPlay() & 1u, 1u) << "still in play";
    CallInt(r.Find("held"), "attach", 1);
    EXPECT_NE(r.Physical(1).m_Spline, nullptr);
    EXPECT_EQ(r.InPlay() & 2u, 0u);
    CallInt(r.Find("held"), "detach", 1);
    EXPECT_EQ(r.Physical(1).m_Spline, nullptr);
    EXPECT_EQ(r.InPlay() & 2u, 2u);

    TSTarget* cap = r.Find("cap");
    // The pendulum captures ball 1, and the capture interface must see it although it did not set
    // it. Ball 0 rides the rail uncaptured and reads false until setCaptured.
    CallInt(Pendulum(r), "attach", 1);
    CallInt(cap, "getCaptured", 1);
    CallInt(cap, "getCaptured", 0);
    CallInt(cap, "setCaptured", 0);
    CallInt(cap, "getCaptured", 0);
    CallInt(cap, "unSetCaptured", 0);
    CallInt(cap, "getCaptured", 0);
    // The four lines answer the four getCaptured calls in order. setCaptured and unSetCaptured
    // emit nothing themselves.
    EXPECT_EQ(r.Take(), (Lines{"p.bool(true)", "p.bool(false)", "p.bool(true)", "p.bool(false)"}));
}

TEST(BallCapture, ASplineTheModelLacksIsReportedAndInert) {
    QeTest::LogCapture log;
    BallTable r(Balls(1, "s = AttachBallToSpline()\ns.spline = \"no_rail\"\ns.setCaptured = True\n"));
    EXPECT_TRUE(Mentions(log, "no_rail"));
    // The object asks for captures, but with no rail to hold the ball the capture must not happen
    // either.
    CallInt(r.Find("s"), "attach", 0);
    EXPECT_FALSE(r.Ball(0)->m_Captured);
    EXPECT_EQ(r.Physical(0).m_Spline, nullptr);
}

// Downloaded descriptions carry the ball indexes: none that names no ball
// is dereferenced, and none changes anything.
TEST(BallCapture, BallIndexesNamingNoBallDoNothing) {
    BallTable r(Balls(2, std::string(kPendulum) +
                             "rail = AttachBallToSpline()\nrail.spline = \"spline_rail\"\nrail.setCaptured = True\n"
                             "cap = BallCaptureInterface()\nconnect(cap.ballCaptured, p.bool)\n"
                             "m = DistanceMeter()\nm.geometry = \"centre\"\nconnect(m.distance, p.float)\n"
                             "i = BallInformer()\nconnect(i.ballSpeed, p.float)\n"
                             "d = DirectionalSpeed()\nd.geometry = \"centre\"\nconnect(d.speed, p.float)\n"));
    r.rig.Table().m_Balls.add(nullptr);  // an empty slot at index 2
    const std::pair<const char*, const char*> slots[] = {
        {"pend", "attach"},   {"pend", "detach"},     {"rail", "attach"},        {"rail", "detach"},
        {"cap", "setCaptured"}, {"cap", "unSetCaptured"}, {"cap", "getCaptured"}, {"m", "getDistance"},
        {"m", "getDistanceSquared"}, {"i", "getSpeed"}, {"d", "getSpeed"},
    };
    // The values cover a negative index, the empty slot at 2, an index just past the bits of a
    // 32-bit mask, one far past the list and a large negative one. Each goes to all eleven slots.
    for (s64 index : {s64(-1), s64(2), s64(32), s64(1000), -(s64(1) << 20)})
        for (const auto& [object, slot] : slots) CallInt(r.Find(object), slot, index);
    // The empty slot is removed again before the checks and before the table is taken down.
    r.rig.Table().m_Balls.resize(2);
    EXPECT_EQ(r.Take(), Lines{});
    EXPECT_EQ(Pendulum(r)->m_Attached, 0);
    EXPECT_EQ(r.InPlay() & 3u, 3u);
}

// ---- ball-pair collision values ---------------------------------------------------------------

struct PairTable : BallTable {
    // A table with two samples, "s" and "t", whose sound numbers are set by hand to 7 and 8. This
    // happens after the base constructor has built the table, so tests hand a sample to a pair
    // object afterwards with Give() instead of naming it in the description.
    explicit PairTable(const std::string& pairs)
        : BallTable("s = Sample()\ns.sample = \"one\"\nt = Sample()\nt.sample = \"two\"\n" + pairs) {
        Get<SampleBase>("s")->m_SoundID = 7;  // as if their waves were found
        Get<SampleBase>("t")->m_SoundID = 8;
    }
    // Returns a copy of the used part of the pair's sound list. The order of a and b matters to
    // callers: tests ask for both (0, 2) and (2, 0), since each must carry the sound.
    std::vector<Physics::Sfx> Sounds(int a, int b) {
        const Physics::BallPairRecord& record = Scene().ballPair(a, b);
        return std::vector<Physics::Sfx>(record.sounds, record.sounds + record.soundCount);
    }
    void Give(const char* pair, const char* sample) {
        SampleBase* s = Get<SampleBase>(sample);
        // The slot's argument is a sample pointer, and CallSlot takes the address of the argument,
        // hence the address of the local pointer.
        CallSlot(Find(pair), "setcollisionSfx", &s);
    }
};

TEST(BallCollisionParameters, ValuesAndOneSoundInBothOrders) {
    PairTable r("same = BallCollisionParameters()\nsame.material_0 = 1\nsame.material_1 = 1\n"
                "mixed = BallCollisionParameters()\nmixed.material_1 = 2\nmixed.RestitutionCoefficient = 0.5\n");
    r.Give("same", "s");
    r.Give("mixed", "s");
    // For two equal materials both orders name the same pair, so the sound must be entered once
    // and not twice.
    EXPECT_EQ(r.Sounds(1, 1), std::vector<Physics::Sfx>{7});
    EXPECT_EQ(r.Sounds(0, 2), std::vector<Physics::Sfx>{7});
    EXPECT_EQ(r.Sounds(2, 0), std::vector<Physics::Sfx>{7});
    EXPECT_FLOAT_EQ(r.Scene().ballPair(2, 0).restitution, 0.5f);

    // The defaults (0.05, 2.0, 0.05) map approach speeds to volumes.
    const Physics::BallPairRecord& record = r.Scene().ballPair(0, 2);
    EXPECT_LT(Physics::ballPairVolume(record, 0.05f), 0.0f) << "nothing plays";
    // 1.025 lies halfway between the speeds 0.05 and 2.0. The volume is the minimum plus that
    // fraction: 0.05 + 0.5 = 0.55. At 2.0 the sum would be 1.05, so it is capped at 1.
    EXPECT_FLOAT_EQ(Physics::ballPairVolume(record, 1.025f), 0.55f);
    EXPECT_FLOAT_EQ(Physics::ballPairVolume(record, 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(Physics::ballPairVolume(record, 3.5f), 1.0f);

    // A new minimum volume: the mapping moves and each list keeps one copy.
    CallFloat(r.Find("mixed"), "setSfxMinVolume", 0.2f);
    // The record is a reference and shows the new minimum at once: 0.2 + 0.5 = 0.7.
    EXPECT_FLOAT_EQ(Physics::ballPairVolume(record, 1.025f), 0.7f);
    EXPECT_EQ(r.Sounds(0, 2), std::vector<Physics::Sfx>{7});
    EXPECT_EQ(r.Sounds(2, 0), std::vector<Physics::Sfx>{7});
}

// A change of material or sample takes the previous registration back:
// no list keeps a stale wave.
TEST(BallCollisionParameters, AChangeTakesTheOldRegistrationBack) {
    PairTable r("c = BallCollisionParameters()\nc.material_1 = 2\n");
    r.Give("c", "s");
    // Material 0 is left at its default of 0, so the pair moves from (0, 2) to (0, 3), and the
    // sound has to leave both orders of the old pair.
    CallInt(r.Find("c"), "setMaterial_1", 3);
    EXPECT_EQ(r.Sounds(0, 2), std::vector<Physics::Sfx>{});
    EXPECT_EQ(r.Sounds(2, 0), std::vector<Physics::Sfx>{});
    EXPECT_EQ(r.Sounds(0, 3), std::vector<Physics::Sfx>{7});
    EXPECT_EQ(r.Sounds(3, 0), std::vector<Physics::Sfx>{7});
    r.Give("c", "t");
    EXPECT_EQ(r.Sounds(0, 3), std::vector<Physics::Sfx>{8});
    EXPECT_EQ(r.Sounds(3, 0), std::vector<Physics::Sfx>{8});
    // Now both materials are 3. The two entries for (0, 3) and (3, 0) give way to a single one.
    CallInt(r.Find("c"), "setMaterial_0", 3);
    EXPECT_EQ(r.Sounds(0, 3), std::vector<Physics::Sfx>{});
    EXPECT_EQ(r.Sounds(3, 3), std::vector<Physics::Sfx>{8});
}

TEST(BallCollisionParameters, MaterialsOutsideTheRangeAndAFullListAreRefused) {
    {
        QeTest::LogCapture log;
        // Materials run from 0 to 3, so 4 is refused with a report. The loop below checks all 16
        // pairs to show that neither the 0.3 nor the sound landed in a neighbouring one.
        PairTable r("c = BallCollisionParameters()\nc.material_0 = 4\nc.RestitutionCoefficient = 0.3\n");
        EXPECT_TRUE(Mentions(log, "materials 4 and 0"));
        r.Give("c", "s");
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) {
                EXPECT_FLOAT_EQ(r.Scene().ballPair(a, b).restitution, 0.9f) << a << b;
                EXPECT_EQ(r.Sounds(a, b), std::vector<Physics::Sfx>{}) << a << b;
            }
        CallInt(r.Find("c"), "setMaterial_0", -1);
        EXPECT_EQ(r.Sounds(3, 0), std::vector<Physics::Sfx>{}) << "not wrapped to material 3";
    }
    std::string pairs;
    // All 17 objects keep the default materials and so share the pair (0, 0), whose list holds 16
    // sounds.
    for (int i = 0; i < 17; ++i) pairs += "c" + std::to_string(i) + " = BallCollisionParameters()\n";
    PairTable r(pairs);
    for (int i = 0; i < 16; ++i) r.Give(("c" + std::to_string(i)).c_str(), "s");
    QeTest::LogCapture log;
    // The last object brings the other wave, 8, so it would stand out in a list of sevens had it
    // got in.
    r.Give("c16", "t");
    EXPECT_TRUE(Mentions(log, "full"));
    EXPECT_EQ(r.Sounds(0, 0), std::vector<Physics::Sfx>(16, 7));
    // Its own change takes back nothing of the others'.
    CallFloat(r.Find("c16"), "setSfxMinVolume", 0.3f);
    EXPECT_EQ(r.Sounds(0, 0), std::vector<Physics::Sfx>(16, 7));
}

// ---- measurements ------------------------------------------------------------------------------

TEST(BallMeasurements, DistanceSpeedAndDirectionalSpeed) {
    BallTable r(Balls(1, "m = DistanceMeter()\nm.geometry = \"centre\"\nconnect(m.distance, p.float)\n"
                         "connect(m.distanceSquared, p.float)\ni = BallInformer()\nconnect(i.ballSpeed, p.float)\n"
                         "d = DirectionalSpeed()\nd.geometry = \"centre\"\nconnect(d.speed, p.float)\n"));
    Physics::Ball& ball = r.Physical(0);
    // The ball sits at the origin and the first distance is 0, which places "centre" at the origin
    // as well.
    ball.m_Position = {};
    CallInt(r.Find("m"), "getDistance", 0);
    ball.m_Position = {0.0f, 0.3f, 0.0f};
    CallInt(r.Find("m"), "getDistanceSquared", 0);
    CallInt(r.Find("m"), "getDistance", 0);
    // The speed is the vector's length, the root of 0.25 + 0.09 + 1.44 = 1.78, about 1.3341664.
    // The directional speed is only the part along the space's X axis and keeps its sign, so it is
    // -0.5.
    ball.m_Velocity = {-0.5f, 0.3f, 1.2f};
    CallInt(r.Find("i"), "getSpeed", 0);
    CallInt(r.Find("d"), "getSpeed", 0);
    const std::vector<f32> values = r.Floats();
    // All signals end in the same probe slot, so values are told apart by the order of the calls
    // alone. The count is asserted before the list is indexed.
    ASSERT_EQ(values.size(), 5u);
    EXPECT_FLOAT_EQ(values[0], 0.0f);
    EXPECT_FLOAT_EQ(values[1], 0.09f);
    EXPECT_FLOAT_EQ(values[2], 0.3f);
    EXPECT_FLOAT_EQ(values[3], 1.3341664f);
    EXPECT_FLOAT_EQ(values[4], -0.5f) << "against the X axis";
}

TEST(BallMeasurements, MeasuringFromASpaceTheModelLacksEmitsNothing) {
    QeTest::LogCapture log;
    BallTable r(Balls(1, "m = DistanceMeter()\nm.geometry = \"nowhere\"\nconnect(m.distance, p.float)\n"
                         "d = DirectionalSpeed()\nd.geometry = \"nowhere\"\nconnect(d.speed, p.float)\n"));
    EXPECT_TRUE(Mentions(log, "nowhere"));
    // Without a space there is no measurement, and the slots stay silent instead of sending a 0
    // that would look like a real result.
    CallInt(r.Find("m"), "getDistance", 0);
    CallInt(r.Find("d"), "getSpeed", 0);
    EXPECT_EQ(r.Take(), Lines{});
}

TEST(BallMeasurements, TheLastLaunchedNumberIsOnePerTable) {
    const std::string description = "one = DebugLastLaunched()\ntwo = DebugLastLaunched()\nconnect(two.ball, p.int)\n";
    BallTable a(description);
    BallTable b(description);
    Call(a.Find("two"), "get");
    // Set through "one" and read through "two": objects of one table share the number, while table
    // b still reads 0.
    CallInt(a.Find("one"), "setLast", 3);
    Call(a.Find("two"), "get");
    Call(b.Find("two"), "get");
    // The number is kept in 32 bits: 2^32 + 1 comes back as 1. A negative number passes through
    // unchanged.
    CallInt(b.Find("one"), "setLast", (s64(1) << 32) + 1);
    Call(b.Find("two"), "get");
    CallInt(a.Find("one"), "setLast", -5);
    Call(a.Find("two"), "get");
    // The record is common to both rigs, so this list also holds what b's probe received: the
    // third and fourth lines.
    EXPECT_EQ(a.Take(), (Lines{"p.int(0)", "p.int(3)", "p.int(0)", "p.int(1)", "p.int(-5)"}));
}

} }  // namespace QE_TEST_FILE_SCOPE
