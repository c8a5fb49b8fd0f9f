// Ball movers, the raw-velocity body, explosions, slow boxes, the speed
// keeper and the ball pull on the rig with the sample's models.
#include "BallTableRig.h"
#include "CTessel/RGX/BallManagerMovers.h"
#include "CTessel/RGX/Sound/SampleBase.h"
#include "qe/Space.h"
#include "table/Bodies.h"

#include <gtest/gtest.h>

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

// The 1e-5 tolerance is absolute and applies to each component by itself. A failure is reported at
// the lines below, not at the caller, so `what` has to say which check it was.
void ExpectVector(const Qe::Tuple3_float& actual, const Qe::Tuple3_float& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// A sample "snd" that notes each start in LastPlayed.
const char* const kSound = "snd = Sample()\nsnd.sample = \"snd\"\n";

// A table with two balls and the sound "snd", plus the text a test adds. The sound comes first in
// the description, so a mover can name it with `sound = snd`. The constructor brings both feedback
// counters to zero, so that a test counts just what its own calls cause.
struct MoverTable : BallTable {
    explicit MoverTable(const std::string& description) : BallTable(kSound + Balls(2, description)) {
        // Reading the pulses also clears them, so this call drops those left from building the
        // table.
        Pulses();
        Sound()->m_LastPlayed = SampleBase::kNeverPlayed;
    }
    SampleBase* Sound() { return Get<SampleBase>("snd"); }
    // Whether the sound started since the last call.
    bool Played() {
        // Reads the mark and then puts it back to `kNeverPlayed`. A second call in a row therefore
        // returns false, and each check covers just the time since the one before.
        const bool played = Sound()->m_LastPlayed != SampleBase::kNeverPlayed;
        Sound()->m_LastPlayed = SampleBase::kNeverPlayed;
        return played;
    }
    // The result is dereferenced without a check, so the name must be a space the model has. Tests
    // with missing spaces do not go through here.
    Qe::Fp::Space& Space(const char* name) { return *rig.Table().GetSpaceByName(Qe::PureString(name)); }
    // The world matrix may carry a scale, so the axis is brought to length 1. Multiplied by a
    // launch power it then gives a velocity of exactly that speed.
    Qe::Vector3_float Axis(const char* name) {
        const Qe::Vector3_float x = Space(name).getWorldMatrix().getAxisX();
        return x * (1.0f / x.length());
    }
    // Ball 0 moving and spinning somewhere else.
    void Stir() {
        // Position, velocity and spin are all non-zero, so a mover that leaves a value alone can
        // be told from one that clears it. Call it before each launch or move, because the
        // previous one has usually changed the ball.
        Physical(0).m_Position = {0.05f, 0.02f, 0.1f};
        Physical(0).m_Velocity = {0.3f, 0.0f, -0.2f};
        Physical(0).m_AngularVelocity = {5.0f, 1.0f, 0.0f};
    }
};

// ---- ball movers -----------------------------------------------------------------------------

TEST(BallMovers, NextGenerationMoverPlacesAndFiresAlongItsSpace) {
    // Both movers share one space. "ng" keeps the default switches and has a sound. "add" turns
    // off stopping, placing and vibration and names no sound, so its launch shows what is left:
    // the power added to the motion the ball already has.
    MoverTable r("ng = BallMoverNG()\nng.Geometry = \"col_sling_l\"\nng.launchPower = 2.5\nng.sound = snd\n"
                 "add = BallMoverNG()\nadd.Geometry = \"col_sling_l\"\nadd.autoStopVelocity = False\n"
                 "add.autoMoveBeforeLaunch = False\nadd.launchVibration = False\n");
    const Qe::Point3_float at = r.Space("col_sling_l").getWorldMatrix().getTranslation();
    const Qe::Vector3_float axis = r.Axis("col_sling_l");

    r.Stir();
    CallInt(r.Find("ng"), "launch", 0);
    ExpectVector(r.Physical(0).m_Position, at, "placed at the space");
    ExpectVector(r.Physical(0).m_Velocity, axis * 2.5f, "exactly the power along X");
    ExpectVector(r.Physical(0).m_AngularVelocity, {}, "spin stopped");
    EXPECT_EQ(r.Pulses(), 1);
    EXPECT_TRUE(r.Played());

    r.Stir();
    CallInt(r.Find("add"), "launch", 0);
    ExpectVector(r.Physical(0).m_Position, {0.05f, 0.02f, 0.1f}, "left where it was");
    // "add" sets no launchPower, so the bare unit axis stands for a default power of 1. The
    // velocity from Stir must still be in the sum.
    ExpectVector(r.Physical(0).m_Velocity, Qe::Vector3_float(0.3f, 0.0f, -0.2f) + axis, "the power added");
    EXPECT_EQ(r.Pulses(), 0);
    EXPECT_FALSE(r.Played());

    // A move is a placement with a stop. It plays the sound but gives no vibration, unlike a
    // launch of the same mover.
    r.Stir();
    CallInt(r.Find("ng"), "move", 0);
    ExpectVector(r.Physical(0).m_Position, at, "moved");
    ExpectVector(r.Physical(0).m_Velocity, {}, "stopped");
    EXPECT_EQ(r.Pulses(), 0);
    EXPECT_TRUE(r.Played());

    // A power set through the slot lasts until the next table reset, which brings back the 2.5 of
    // the description.
    CallFloat(r.Find("ng"), "setLaunchPower", 3.0f);
    EXPECT_FLOAT_EQ(r.Get<BallMoverNG>("ng")->m_LaunchPower, 3.0f);
    r.rig.Table().Reset();
    EXPECT_FLOAT_EQ(r.Get<BallMoverNG>("ng")->m_LaunchPower, 2.5f) << "the description's power again";
}

// A BallMover replaces the ball's velocity with its power along the space's X axis, where the NG
// mover can add to it. With a power of 0 a launch turns into a plain move: the ball is placed even
// though justLaunch is set, and there is neither vibration nor sound.
TEST(BallMovers, MoverLaunchesWithItsPowerAndMovesWithNone) {
    struct Case {
        bool justLaunch;
        f32 power;
        bool placed;
        bool feedback;  // vibration and sound
    };
    const Case cases[] = {{true, 2.0f, false, true}, {false, 2.0f, true, true}, {true, 0.0f, true, false}};
    for (const Case& c : cases) {
        MoverTable r(std::string("m = BallMover()\nm.Geometry = \"col_sling_l\"\nm.sound = snd\nm.justLaunch = ") +
                     (c.justLaunch ? "True" : "False") + "\nm.Power = " + std::to_string(c.power) + "\n");
        const std::string what = std::to_string(c.justLaunch) + " " + std::to_string(c.power);
        r.Stir();
        CallInt(r.Find("m"), "launch", 0);
        const Qe::Point3_float at = r.Space("col_sling_l").getWorldMatrix().getTranslation();
        ExpectVector(r.Physical(0).m_Position, c.placed ? at : Qe::Point3_float(0.05f, 0.02f, 0.1f), what);
        // One expectation serves all three cases: with a power of 0 the product is the zero
        // vector, which means stopped.
        ExpectVector(r.Physical(0).m_Velocity, r.Axis("col_sling_l") * c.power, what);
        ExpectVector(r.Physical(0).m_AngularVelocity, {}, what);
        EXPECT_EQ(r.Pulses(), c.feedback ? 1 : 0) << what;
        EXPECT_EQ(r.Played(), c.feedback) << what;

        // The move slot ignores justLaunch and Power. It places and stops the ball in all three
        // cases.
        r.Stir();
        CallInt(r.Find("m"), "move", 0);
        ExpectVector(r.Physical(0).m_Position, at, what);
        ExpectVector(r.Physical(0).m_Velocity, {}, what);
        EXPECT_FALSE(r.Played()) << "move never sounds";
    }
}

TEST(BallMovers, DebugMoverPlacesAtHundredthsAndStops) {
    // The positions are given in hundredths of a unit, so 150, -20 and 5 become 1.5, -0.2 and
    // 0.05. This mover needs no Geometry.
    MoverTable r("d = DBG_BallMover()\nd.Pos_X = 150\nd.Pos_Y = -20\nd.Pos_Z = 5\nd.Power = 1\n");
    r.Stir();
    // Kept to show that a move clears the spin but does not turn the ball back to some default
    // orientation.
    const Qe::Quaternion_float turned = r.Physical(0).m_Orientation;
    CallInt(r.Find("d"), "move", 0);
    ExpectVector(r.Physical(0).m_Position, {1.5f, -0.2f, 0.05f}, "position");
    ExpectVector(r.Physical(0).m_Velocity, {}, "stopped");
    ExpectVector(r.Physical(0).m_AngularVelocity, {}, "no spin");
    EXPECT_EQ(r.Physical(0).m_Orientation.w, turned.w);
    EXPECT_EQ(r.Pulses(), 0);
    CallInt(r.Find("d"), "launch", 0);
    EXPECT_EQ(r.Pulses(), 1);
}

// setVelocity takes a fraction of maxVelocity: 0.5 of 2.0 gives 1.0 along the body's own X axis.
// It also clears `m_Follow`, and that stays so until the object's reset slot or a table reset sets
// it again.
TEST(BallMovers, RawVelocityBodyFollowsTheRulesUntilReset) {
    MoverTable r("raw = RawVelocityController()\nraw.geometry = \"col_sling_l\"\nraw.maxVelocity = 2.0\n");
    Collider* body = r.Get<RawVelocityController>("raw")->m_Body.get();
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->m_ContactRegistrationVelocity, 0.0f);
    CallFloat(r.Find("raw"), "setVelocity", 0.5f);
    // Row 0 of the body's matrix is its X axis. It is divided by its length below, so a scaled
    // matrix does not change the expected speed.
    const Qe::Vector3_float x = body->m_Matrix.getRow(0);
    ExpectVector(body->m_LinearVelocity, x * (1.0f / x.length()), "1.0 along its X axis");
    EXPECT_FALSE(body->m_Follow);
    Call(r.Find("raw"), "reset");
    ExpectVector(body->m_LinearVelocity, {}, "stopped");
    EXPECT_TRUE(body->m_Follow);
    // Drives the body once more, so that the table reset has a cleared `m_Follow` to restore.
    CallFloat(r.Find("raw"), "setVelocity", 1.0f);
    r.rig.Table().Reset();
    EXPECT_TRUE(body->m_Follow) << "a table reset too";
}

TEST(BallMovers, SpacesTheModelLacksLeaveTheObjectsInert) {
    // The capture must exist before the table is built, because the missing spaces are reported
    // while the objects are set up. Each object asks for a different name, so each report can be
    // matched to its object.
    QeTest::LogCapture log;
    MoverTable r("ng = BallMoverNG()\nng.Geometry = \"gone_1\"\nm = BallMover()\nm.Geometry = \"gone_2\"\n"
                 "m.Power = 1\nraw = RawVelocityController()\nraw.geometry = \"gone_3\"\n"
                 "e = Explosion()\ne.Geometry = \"gone_4\"\n");
    for (const char* name : {"gone_1", "gone_2", "gone_3", "gone_4"}) EXPECT_TRUE(Mentions(log, name)) << name;
    r.Stir();
    CallInt(r.Find("ng"), "launch", 0);
    CallInt(r.Find("m"), "launch", 0);
    CallFloat(r.Find("raw"), "setVelocity", 1.0f);
    Call(r.Find("e"), "explode");
    ExpectVector(r.Physical(0).m_Velocity, {0.3f, 0.0f, -0.2f}, "untouched");
    EXPECT_EQ(r.Pulses(), 0);
}

// Slots that take a ball index must accept any number, since rule scripts can send one that names
// no ball. Each slot is called with negative indexes, indexes past the end and the index of an
// empty entry.
TEST(BallMovers, BallIndexesNamingNoBallDoNothing) {
    MoverTable r("ng = BallMoverNG()\nng.Geometry = \"centre\"\nm = BallMover()\nm.Geometry = \"centre\"\n"
                 "d = DBG_BallMover()\nd.Power = 1\nslow = SlowBox()\nkeep = WackySpeedKeeper()\n");
    // The table has balls 0 and 1, so this null entry gets index 2. That index is within the array
    // and must still be treated as no ball.
    r.rig.Table().m_Balls.add(nullptr);
    const std::pair<const char*, const char*> slots[] = {
        {"ng", "move"},   {"ng", "launch"}, {"ng", "stopVelocity"}, {"ng", "stopAngularVelocity"},
        {"m", "move"},    {"m", "launch"},  {"d", "move"},          {"d", "launch"},
        {"slow", "setup"}, {"keep", "attach"},
    };
    for (s64 index : {s64(-1), s64(2), s64(31), s64(32), -(s64(1) << 20)})
        for (const auto& [object, slot] : slots) CallInt(r.Find(object), slot, index);
    r.rig.Frame(1.0f / 60);  // the keeper walks its entries
    // Takes the null entry out again, so the table ends with its two real balls.
    r.rig.Table().m_Balls.resize(2);
    EXPECT_EQ(r.Pulses(), 0);
    EXPECT_FALSE(r.Played());
}

// ---- explosion and slow box ---------------------------------------------------------------------

TEST(Explosion, PushesNearBallsAwayFadingToTheRadius) {
    struct Case {
        Qe::Point3_float position;
        f32 maxZ;
        Qe::Vector3_float gain;
    };
    const Case cases[] = {
        {{0.25f, 0.0f, 0.0f}, 999.0f, {0.75f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, -0.5f}, 999.0f, {0.0f, 0.0f, -0.5f}},
        {{1.0f, 0.0f, 0.0f}, 999.0f, {}},    // at the radius
        {{0.0f, 1.5f, 0.0f}, 999.0f, {}},    // beyond it
        {{0.0f, 0.0f, 0.0f}, 999.0f, {}},    // at the centre
        {{0.1f, 0.0f, 0.3f}, 0.3f, {}},      // |dz| at MaxZ_distance
        {{0.1f, 0.0f, 0.29f}, 0.3f, {0.0f, 0.0f, 0.0f}},  // pushed: checked by direction below
    };
    for (const Case& c : cases) {
        MoverTable r("e = Explosion()\ne.Geometry = \"centre\"\ne.MaxZ_distance = " + std::to_string(c.maxZ) + "\n");
        r.Physical(0).m_Position = c.position;
        // The ball starts with some motion of its own, so the check covers that the push is added
        // to the velocity and does not replace it.
        r.Physical(0).m_Velocity = {0.0f, 0.1f, 0.0f};
        // Far beyond the radius, so a pulse can come just from ball 0.
        r.Physical(1).m_Position = {3.0f, 0.0f, 0.0f};
        Call(r.Find("e"), "explode");
        const std::string what = std::to_string(c.position.x) + "," + std::to_string(c.position.y) + "," +
                                 std::to_string(c.position.z);
        const Qe::Vector3_float gained = r.Physical(0).m_Velocity - Qe::Vector3_float(0.0f, 0.1f, 0.0f);
        // Selects the last case alone. In the case before it z equals maxZ, so the strict
        // comparison fails and it goes on to the exact check for no gain.
        if (c.maxZ < 1.0f && c.position.z < c.maxZ) {
            EXPECT_GT(gained.z, 0.0f) << what;
            EXPECT_EQ(r.Pulses(), 1) << what;
            continue;
        }
        ExpectVector(gained, c.gain, what);
        EXPECT_EQ(r.Pulses(), c.gain.length() > 0.0f ? 1 : 0) << what;
    }

    // Both balls are 0.5 from the centre, in different directions. Each gets its own push of 0.5
    // and its own pulse, so the count is 2.
    MoverTable two("e = Explosion()\ne.Geometry = \"centre\"\n");
    two.Physical(0).m_Position = {0.5f, 0.0f, 0.0f};
    two.Physical(1).m_Position = {0.0f, -0.5f, 0.0f};
    Call(two.Find("e"), "explode");
    ExpectVector(two.Physical(1).m_Velocity, {0.0f, -0.5f, 0.0f}, "second ball");
    EXPECT_EQ(two.Pulses(), 2);
}

// "sticky" gives six different values, so a swapped pair would show. "plain" is then applied to
// the same ball and must overwrite all six with its defaults, which are zero except for the last
// angular one, 0.025.
TEST(SlowBox, SetupWritesAllSixCoefficients) {
    MoverTable r("plain = SlowBox()\nsticky = SlowBox()\nsticky.v0 = 0.1\nsticky.v1 = 0.2\nsticky.v2 = 0.3\n"
                 "sticky.angular_v0 = 0.4\nsticky.angular_v1 = 0.5\nsticky.angular_v2 = 0.6\n");
    CallInt(r.Find("sticky"), "setup", 0);
    const Physics::Ball& ball = r.Physical(0);
    EXPECT_EQ(std::vector<f32>(ball.m_LinearSlow, ball.m_LinearSlow + 3), (std::vector<f32>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(std::vector<f32>(ball.m_AngularSlow, ball.m_AngularSlow + 3), (std::vector<f32>{0.4f, 0.5f, 0.6f}));
    CallInt(r.Find("plain"), "setup", 0);
    EXPECT_EQ(std::vector<f32>(ball.m_LinearSlow, ball.m_LinearSlow + 3), (std::vector<f32>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(std::vector<f32>(ball.m_AngularSlow, ball.m_AngularSlow + 3), (std::vector<f32>{0.0f, 0.0f, 0.025f}));
}

// ---- speed keeper --------------------------------------------------------------------------------

struct KeeperTable : MoverTable {
    explicit KeeperTable(const std::string& settings = "") : MoverTable("keep = WackySpeedKeeper()\n" + settings) {}
    WackySpeedKeeper* Keeper() { return Get<WackySpeedKeeper>("keep"); }
    // Copies the list into a vector, so that order and duplicates are compared as well as the
    // contents.
    std::vector<s64> List() { return std::vector<s64>(Keeper()->m_Balls.items, Keeper()->m_Balls.items + Keeper()->m_Balls.count); }
    // Each call runs one more frame, so successive calls give successive steps of the smoothing.
    f32 SpeedAfterFrame(int ball) {
        rig.Frame(1.0f / 60);
        return Physical(ball).m_Velocity.length();
    }
};

// With the defaults the keeper aims at a speed of 0.3 and leaves a ball alone from 0.2 up. The
// first ball has a speed of 0.1, so its velocity is multiplied by 3: 0.06 and 0.08 become 0.18 and
// 0.24.
TEST(SpeedKeeper, BallsOutsideTheBandGoBackToTheSpeed) {
    KeeperTable r;
    CallInt(r.Find("keep"), "attach", 0);
    CallInt(r.Find("keep"), "attach", 1);
    r.Physical(0).m_Velocity = {0.0f, 0.06f, 0.08f};
    r.Physical(1).m_Velocity = {0.25f, 0.0f, 0.0f};
    r.rig.Frame(1.0f / 60);
    ExpectVector(r.Physical(0).m_Velocity, {0.0f, 0.18f, 0.24f}, "0.1 up to 0.3, same direction");
    ExpectVector(r.Physical(1).m_Velocity, {0.25f, 0.0f, 0.0f}, "inside the band");
    // A ball at rest has no direction to scale, so the keeper gives it a fixed one, halfway
    // between X and Y, at the full 0.3.
    r.Physical(0).m_Velocity = {};
    r.rig.Frame(1.0f / 60);
    ExpectVector(r.Physical(0).m_Velocity, {0.3f * 0.70710678f, 0.3f * 0.70710678f, 0.0f}, "started diagonally");
    r.Physical(1).m_Velocity = {0.2f, 0.0f, 0.0f};
    r.rig.Frame(1.0f / 60);
    ExpectVector(r.Physical(1).m_Velocity, {0.2f, 0.0f, 0.0f}, "exactly at the edge");

    // With smooth_change 0.5 each frame covers half of the way to 0.3: 3.0 goes to 1.65, then to
    // 0.975. That is below max_speed 1.0, so the third frame changes nothing and the ball does not
    // go on to 0.3.
    KeeperTable smooth("keep.smooth_change = 0.5\nkeep.max_speed = 1.0\n");
    CallInt(smooth.Find("keep"), "attach", 1);
    smooth.Physical(1).m_Velocity = {3.0f, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(smooth.SpeedAfterFrame(1), 1.65f);
    EXPECT_FLOAT_EQ(smooth.SpeedAfterFrame(1), 0.975f);
    EXPECT_FLOAT_EQ(smooth.SpeedAfterFrame(1), 0.975f) << "back in the band";
}

// Processing depends on the list and not on the description: the start-up reset turns it off
// although both settings say True. The first attach turns it on and detaching the last ball turns
// it off. A second attach of the same ball adds no entry, and detaching a ball that is not listed
// changes nothing.
TEST(SpeedKeeper, AttachDetachAndResetDecideTheProcessing) {
    KeeperTable r("keep.originalProcessEnabled = True\nkeep.processEnabled = True\n");
    WackySpeedKeeper* k = r.Keeper();
    EXPECT_FALSE(k->m_ProcessEnabled) << "idle after the start-up reset";
    CallInt(k, "attach", 1);
    CallInt(k, "attach", 1);
    EXPECT_EQ(r.List(), std::vector<s64>{1});
    EXPECT_TRUE(k->m_ProcessEnabled);
    CallInt(k, "detach", 0);
    EXPECT_EQ(r.List(), std::vector<s64>{1});
    CallInt(k, "detach", 1);
    EXPECT_EQ(r.List(), std::vector<s64>{});
    EXPECT_FALSE(k->m_ProcessEnabled);

    CallInt(k, "attach", 0);
    CallInt(k, "attach", 1);
    // Disabling empties the list as well, so enabling alone cannot resume. The balls have to be
    // attached again.
    Call(k, "disableProcess");
    EXPECT_EQ(r.List(), std::vector<s64>{});
    Call(k, "enableProcess");
    EXPECT_FALSE(k->m_ProcessEnabled) << "nothing to keep";
    // At rest is the state in which a kept ball would be started diagonally, so a velocity still
    // at zero shows that the keeper did not run.
    r.Physical(0).m_Velocity = {};
    r.rig.Frame(1.0f / 60);
    ExpectVector(r.Physical(0).m_Velocity, {}, "not kept");

    CallInt(k, "attach", 0);
    r.rig.Table().Reset();
    EXPECT_EQ(r.List(), std::vector<s64>{});
    EXPECT_FALSE(k->m_ProcessEnabled);
}

TEST(SpeedKeeper, StoredStatesKeepTheBallsAndDropThoseThatDoNotExist) {
    KeeperTable r;
    WackySpeedKeeper* k = r.Keeper();
    CallInt(k, "attach", 1);
    const std::vector<u8> kept = r.Save();
    // Empties the list and stops the processing, so both must come from the loaded state.
    Call(k, "disableProcess");
    ASSERT_TRUE(r.Load(kept));
    EXPECT_EQ(r.List(), std::vector<s64>{1});
    EXPECT_TRUE(k->m_ProcessEnabled);

    k->m_Balls.removeAll();
    // Added straight to the list, because attach would refuse the bad and the repeated indexes.
    // Loading drops 9 and -3, which name no ball, and the second 1. The rest keep their order,
    // giving 1, 0.
    for (s64 ball : {s64(9), s64(1), s64(-3), s64(1), s64(0)}) k->m_Balls.add(ball);
    const std::vector<u8> strange = r.Save();
    ASSERT_TRUE(r.Load(strange));
    EXPECT_EQ(r.List(), (std::vector<s64>{1, 0}));
    // When the only stored entry is dropped, the list is empty and processing must end up off, as
    // after a last detach.
    k->m_Balls.removeAll();
    k->m_Balls.add(7);
    const std::vector<u8> none = r.Save();
    ASSERT_TRUE(r.Load(none));
    EXPECT_EQ(r.List(), std::vector<s64>{});
    EXPECT_FALSE(k->m_ProcessEnabled);
}

// ---- ball pull ----------------------------------------------------------------------------------

// Pulls from the tail "centre" (the origin) to the head "limit_top" (on -Z).
std::string Pull(const char* id, int priority, const std::string& more = "") {
    const std::string p(id);
    return p + " = Vacuum()\n" + p + ".Tail = \"centre\"\n" + p + ".Head = \"limit_top\"\n" + p +
           ".priority = " + std::to_string(priority) + "\n" + p + ".processEnabled = True\nconnect(" + p +
           ".corrected, p.int)\n" + more;
}

// A velocity of `speed` turned `degrees` from -Z towards +X.
Qe::Vector3_float Heading(f32 speed, f32 degrees) {
    const f32 a = degrees * 3.14159265f / 180.0f;
    return {speed * std::sin(a), 0.0f, -speed * std::cos(a)};
}

// Puts both balls at rest on the line through tail and head, 0.3 behind the tail. From there the
// angle given to Heading is also the angle off the line to the head.
struct PullTable : MoverTable {
    explicit PullTable(const std::string& pulls) : MoverTable(pulls) {
        for (int i : {0, 1}) {
            Physical(i).m_Position = {0.0f, 0.0f, 0.3f};
            Physical(i).m_Velocity = {};
        }
    }
};

TEST(BallPull, InitialisationConvertsTheThresholds) {
    PullTable r(Pull("v", 0));
    const Vacuum* v = r.Get<Vacuum>("v");
    EXPECT_NEAR(v->m_HeadAngleThreshold, 0.99953f, 1e-5f);
    EXPECT_NEAR(v->m_TailAngleThreshold, std::cos(2.5f * 3.14159265f / 180.0f), 1e-6f);
    EXPECT_FLOAT_EQ(v->m_MinDistance, 0.01f);
    EXPECT_FLOAT_EQ(v->m_MaxDistance, 4.0f);
    EXPECT_TRUE(v->m_Usable);
}

// The two angles split the cases. Beyond 2.5 degrees a ball is skipped and the walk goes on.
// Within about 1.76 degrees it counts as aimed, and the walk ends without a change. Between the
// two it is turned to the head with its speed of 3 kept, the signal carries its index, and the
// walk ends.
TEST(BallPull, AimsANearlyAimedFastBallAtTheHead) {
    struct Case {
        f32 degrees0, degrees1;
        Qe::Vector3_float after0, after1;
        Lines corrected;
    };
    const Case cases[] = {
        // Ball 0 2 degrees off: aimed, and the walk ends.
        {2.0f, 2.0f, Heading(3.0f, 0.0f), Heading(3.0f, 2.0f), {"p.int(0)"}},
        // 1 degree off: left alone, and ball 1 is not looked at.
        {1.0f, 2.0f, Heading(3.0f, 1.0f), Heading(3.0f, 2.0f), {}},
        // 3 degrees off: skipped; ball 1 is examined.
        {3.0f, 2.0f, Heading(3.0f, 3.0f), Heading(3.0f, 0.0f), {"p.int(1)"}},
    };
    for (const Case& c : cases) {
        PullTable r(Pull("v", 0));
        r.Physical(0).m_Velocity = Heading(3.0f, c.degrees0);
        r.Physical(1).m_Velocity = Heading(3.0f, c.degrees1);
        r.rig.Frame(1.0f / 60);
        const std::string what = std::to_string(c.degrees0);
        ExpectVector(r.Physical(0).m_Velocity, c.after0, what);
        ExpectVector(r.Physical(1).m_Velocity, c.after1, what);
        EXPECT_EQ(r.Take(), c.corrected) << what;
    }
}

// The speed must be above 1.5, and the distance strictly between the two limits. Ball 1 stays at
// rest, too slow to be pulled, so the journal shows ball 0 alone.
TEST(BallPull, BallsExactlyAtTheLimitsAreSkipped) {
    struct Case {
        f32 speed, distance;
        bool pulled;
    };
    // minDistance 50 and maxDistance 100: m = 0.25, M = 1.0 exactly.
    const Case cases[] = {{1.5f, 0.75f, false}, {1.5001f, 0.75f, true}, {3.0f, 0.5f, false},
                          {3.0f, 0.51f, true},  {3.0f, 1.0f, false},    {3.0f, 0.99f, true}};
    for (const Case& c : cases) {
        PullTable r(Pull("v", 0, "v.minDistance = 50\nv.maxDistance = 100\n"));
        // Tail and head lie on the Z axis: a ball on it at `distance`
        // behind the tail, 2 degrees off.
        r.Physical(0).m_Position = {0.0f, 0.0f, c.distance};
        r.Physical(0).m_Velocity = Heading(c.speed, 2.0f);
        r.rig.Frame(1.0f / 60);
        EXPECT_EQ(r.Take().size(), c.pulled ? 1u : 0u) << c.speed << " at " << c.distance;
    }
}

TEST(BallPull, PullsRunInPriorityOrderWhileEnabledAndOnlyAfterPhysics) {
    PullTable r(Pull("v5", 5) + Pull("v1", 1) + Pull("off", -4, "off.processEnabled = False\n"));
    // The table keeps its pulls sorted by rising priority, here -4, 1, 5, whatever their order in
    // the description. A disabled pull keeps its place in the list.
    ASSERT_EQ(r.rig.Table().m_Vacuums.count, 3);
    EXPECT_EQ(r.rig.Table().m_Vacuums[0], r.Find("off"));
    EXPECT_EQ(r.rig.Table().m_Vacuums[1], r.Find("v1"));
    r.Physical(0).m_Velocity = Heading(3.0f, 2.0f);
    r.Physical(1).m_Velocity = Heading(3.0f, 2.0f);
    r.rig.Frame(1.0f / 60, false);
    EXPECT_EQ(r.Take(), Lines{}) << "no physics step, no pulls";
    // v1 runs first and aims ball 0. v5 then finds that ball already aimed and ends its walk
    // there, so there is one entry and ball 1 is not reached. The sender is read before Take,
    // which empties the journal.
    r.rig.Frame(1.0f / 60);
    ASSERT_EQ(SignalProbe::Journal().size(), 1u);
    EXPECT_EQ(SignalProbe::Journal()[0].sender, r.Find("v1"));
    EXPECT_EQ(r.Take(), Lines{"p.int(0)"});

    // The disabled pull, once enabled, comes first; a reset disables it again.
    Call(r.Find("off"), "enableProcess");
    r.Physical(0).m_Velocity = {};  // aimed now: it would end every walk
    // Ball 0 at rest is too slow and is skipped, so the walk gets to ball 1. "off" corrects it
    // first, which leaves nothing for v1 and v5.
    r.Physical(1).m_Velocity = Heading(3.0f, 2.0f);
    r.rig.Frame(1.0f / 60);
    ASSERT_EQ(SignalProbe::Journal().size(), 1u);
    EXPECT_EQ(SignalProbe::Journal()[0].sender, r.Find("off"));
    r.Take();
    r.rig.Table().Reset();
    EXPECT_FALSE(r.Get<Vacuum>("off")->m_ProcessEnabled);
    EXPECT_TRUE(r.Get<Vacuum>("v1")->m_ProcessEnabled);
}

TEST(BallPull, ABallOnTheHeadOrAPullWithoutItsSpacesIsLeftAlone) {
    PullTable r(Pull("v", 0));
    // The ball is at the very point it would be aimed at, so the direction to the head has no
    // length. Normalising it would put NaN into the velocity.
    r.Physical(0).m_Position = r.Get<Vacuum>("v")->m_HeadPoint;
    r.Physical(0).m_Velocity = Heading(3.0f, 0.0f);
    r.rig.Frame(1.0f / 60);
    EXPECT_FALSE(std::isnan(r.Physical(0).m_Velocity.x));
    EXPECT_EQ(r.Take(), Lines{});

    QeTest::LogCapture log;
    // The tail exists and the head does not, and one missing space is enough to make the pull
    // unusable. No probe is connected, so the check below looks at the velocity, which at 3.0 and
    // 2 degrees off would otherwise be corrected.
    PullTable lost("v = Vacuum()\nv.Tail = \"centre\"\nv.Head = \"nowhere\"\nv.processEnabled = True\n");
    EXPECT_TRUE(Mentions(log, "nowhere"));
    EXPECT_FALSE(lost.Get<Vacuum>("v")->m_Usable);
    lost.Physical(0).m_Velocity = Heading(3.0f, 2.0f);
    lost.rig.Frame(1.0f / 60);
    ExpectVector(lost.Physical(0).m_Velocity, Heading(3.0f, 2.0f), "inert");
}

} }  // namespace QE_TEST_FILE_SCOPE
