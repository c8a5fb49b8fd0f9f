// Lamps and light controllers: which controller a lamp follows, the lamp's
// level and brightness, flashing rows, running lights and saved blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RuntimeFixtures.h"
#include "table/Lights.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace RuntimeTest;

namespace {

// A controller with one fixed power for every row.
class Fixed : public LightController {
public:
    // m_Active is set directly in the base class, so the controller already counts as active
    // before it has a lamp.
    Fixed(s32 priority, f32 value) : m_Value(value) { m_Priority = priority; m_Active = true; }
    // The row is ignored, so a lamp reads m_Value whichever row it holds.
    f32 power(int) const override { return m_Value; }
    // Takes the lamp as its row 0 and attaches to it.
    void drive(Light& lamp) {
        // The lamp is added before initialize(), and after that lamp.power() can choose this
        // controller. A second drive() on the same object would put its lamp in a later row than
        // 0.
        addLight(lamp);
        initialize();
    }
    // Public so that a test can change the power between two process() calls. The lamp sees the
    // new value without being told.
    f32 m_Value;
};

// A row of lamps along x (lamp i at x = i), under one simple controller.
struct Row {
    // The nodes and lamps sit behind unique_ptr because setSpace and addLight are given their
    // addresses, which must hold while the vectors grow. All lamps are added before initialize(),
    // and the controller is switched on last.
    explicit Row(int count = 5) {
        for (int i = 0; i < count; ++i) {
            nodes.push_back(std::make_unique<Qe::Fp::Transformable>());
            nodes.back()->setTranslation(Qe::Tuple3_float{static_cast<f32>(i), 0.0f, 0.0f});
            lamps.push_back(std::make_unique<Light1>());
            lamps.back()->setSpace(nodes.back().get());
            controller.addLight(*lamps.back());
        }
        controller.initialize();
        controller.setControllerActive(true);
    }
    // Members are destroyed in reverse order: the controller first, then the lamps, then the
    // nodes. A lamp therefore does not outlive the node it was given as its space.
    std::vector<std::unique_ptr<Qe::Fp::Transformable>> nodes;
    std::vector<std::unique_ptr<Light1>> lamps;
    SimpleLightController controller;
};

// Returns the exact bytes saveState writes, so two controllers can be compared as a whole. An
// active controller takes 1 + 23 bytes per row, so 1024 bytes hold up to 44 rows (1013 bytes). A
// longer block shows up as a failed out.ok().
std::vector<u8> saved(const SimpleLightController& c) {
    std::vector<u8> bytes(1024);
    Physics::StateWriter out(bytes.data(), bytes.size());
    c.saveState(out);
    EXPECT_TRUE(out.ok());
    bytes.resize(out.size());
    return bytes;
}

} // namespace

// The lamp chooses among the attached controllers by priority, and the order of attaching decides
// between equals. The powers 0.2, 0.4 and 0.6 differ so that each expectation shows which
// controller was chosen.
TEST(Light, FollowsTheFirstOfTheHighestActivePriority) {
    Light1 lamp;
    Fixed first(3, 0.2f), second(3, 0.4f), later(5, 0.6f);
    first.drive(lamp);
    second.drive(lamp);
    // Attaching a controller the lamp already has leaves the count at 2 and does not move it
    // behind second.
    lamp.addController(first, 0);  // once only
    EXPECT_EQ(lamp.controllerCount(), 2);
    EXPECT_FLOAT_EQ(lamp.power(), 0.2f) << "equal priorities: the first attached";
    later.drive(lamp);
    EXPECT_FLOAT_EQ(lamp.power(), 0.6f) << "a strictly higher priority wins";
    later.setControllerActive(false);
    EXPECT_FLOAT_EQ(lamp.power(), 0.2f) << "an inactive controller is passed over";
    // This bypasses setControllerActive, so the lamp gets no notice. The next power() still passes
    // first over, which means the choice has to check m_Active at the time of asking.
    first.m_Active = false;  // switched off without telling the lamp
    EXPECT_FLOAT_EQ(lamp.power(), 0.4f);
    second.setControllerActive(false);
    EXPECT_FLOAT_EQ(lamp.power(), 0.4f) << "with none the last power stays";
}

// Checks two things for three sets of parameters: how the level approaches the controller's power,
// and which material parameter receives the brightness.
TEST(Light1, LevelMovesAtItsRatesAndWritesTheBrightnessParameter) {
    struct Case {
        std::initializer_list<const char*> parameters;
        const char* written;
    };
    // The parameters have a rank: additiveAmount before amount before alpha, wherever they stand
    // in the list. A colour parameter is not taken for brightness.
    const Case cases[] = {
        {{"alpha", "amount", "additiveAmount"}, "additiveAmount"},
        {{"alpha", "amount"}, "amount"},
        {{"colour", "alpha"}, "alpha"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.written);
        Qe::SharedPointer<Qe::EffectMaterial> m(effect(k.parameters));
        Light1 lamp;
        lamp.setMaterials(m.get());
        lamp.m_Dark = 0.2f;
        lamp.m_FullPower = 0.8f;
        lamp.m_RiseRate = 2.0f;
        lamp.m_FallRate = 1.0f;
        Fixed on(1, 1.0f);
        on.drive(lamp);
        // Two steps of 0.125 at a rise rate of 2 add 0.25 each, so the level goes from 0 to 0.5.
        // The brightness is then 0.2 + 0.5 * 0.6 = 0.5, between m_Dark and m_FullPower.
        lamp.process(0.125f);
        lamp.process(0.125f);
        EXPECT_FLOAT_EQ(lamp.m_Level, 0.5f);
        EXPECT_FLOAT_EQ(value(*m, k.written), 0.2f + 0.5f * (0.8f - 0.2f));
        // Just one parameter is written; the lower-ranked ones keep their initial 0.
        for (const char* other : k.parameters) {
            if (std::string(other) != k.written) {
                EXPECT_EQ(value(*m, other), 0.0f) << other;
            }
        }
        // A whole second at rate 2 would bring the level to 2.5, but it stops at the power, 1.0.
        lamp.process(1.0f);
        EXPECT_EQ(lamp.m_Level, 1.0f) << "does not pass the power";
        // With the power at 0.25 the level falls by 1.0 * 0.5 to 0.5. The next half second would
        // take it to 0, but it stops at 0.25, so the power is the limit in both directions.
        on.m_Value = 0.25f;
        lamp.process(0.5f);
        EXPECT_FLOAT_EQ(lamp.m_Level, 0.5f) << "falls at the fall rate";
        lamp.process(0.5f);
        EXPECT_FLOAT_EQ(lamp.m_Level, 0.25f);
    }
}

// Each material slot looks up its own parameter. Slot 0 has none and reports -1, which must be
// skipped as an index and must not keep slot 1 from being written.
TEST(Light1, MaterialWithoutBrightnessParameterGetsNothing) {
    Qe::SharedPointer<Qe::EffectMaterial> plain(effect({"colour"}));
    Qe::SharedPointer<Qe::EffectMaterial> second(effect({"amount"}));
    Light1 lamp;
    lamp.setMaterials(plain.get(), second.get());
    EXPECT_EQ(lamp.brightnessParameter(0), -1);
    lamp.m_RiseRate = 10.0f;
    Fixed on(1, 1.0f);
    on.drive(lamp);
    // 0.05 s at rate 10 gives level 0.5. The 0.5 expected in the material also depends on the
    // default m_Dark and m_FullPower adding up to 1.
    lamp.process(0.05f);
    EXPECT_EQ(value(*plain, "colour"), 0.0f);
    EXPECT_FLOAT_EQ(value(*second, "amount"), 0.5f) << "the other material still shows";
}

// Visibility follows the lamp's level and not the controller's power, so a lamp that is fading out
// stays visible until its level has reached 0.
TEST(Light1, AutoHideHidesTheSpaceAtLevelZero) {
    Qe::Fp::Transformable node;
    Light1 lamp;
    lamp.setSpace(&node);
    lamp.m_AutoHide = true;
    lamp.m_RiseRate = lamp.m_FallRate = 4.0f;
    Fixed c(1, 0.0f);
    c.drive(lamp);
    lamp.process(0.1f);
    EXPECT_FALSE(node.visible);
    c.m_Value = 1.0f;
    // At rate 4 the level rises to 0.4 here. With the power back at 0 it falls to 0.2 after 0.05
    // s, still visible, and reaches 0 in the next 0.1 s, where the node is hidden.
    lamp.process(0.1f);
    EXPECT_TRUE(node.visible);
    c.m_Value = 0.0f;
    lamp.process(0.05f);
    EXPECT_TRUE(node.visible) << "still glowing";
    lamp.process(0.1f);
    EXPECT_FALSE(node.visible);
}

TEST(SimpleLightController, FlashesARowForItsCountThenLetsGo) {
    Row r;
    // The arguments are row, on time, off time, number of changes, whether it starts lit, delay
    // and whether to keep the row at the end. The count is in changes, not in full flashes: 4
    // changes of 0.5 s last 2 s.
    r.controller.setFlashing(0, 0.5f, 0.5f, 4, true, 0.0f, false);
    EXPECT_TRUE(r.controller.row(0).claimed);
    EXPECT_EQ(r.lamps[0]->power(), 1.0f) << "lit at once";
    r.controller.process(0.5f);
    EXPECT_FALSE(r.controller.row(0).lit);
    EXPECT_EQ(r.controller.row(0).changesLeft, 3);
    EXPECT_EQ(r.lamps[0]->power(), 0.0f);
    EXPECT_FALSE(r.controller.isFinished(0));
    // These two steps light the row and darken it again, leaving one change. The row is still
    // claimed; the fourth change finishes and releases it.
    r.controller.process(0.5f);
    r.controller.process(0.5f);
    EXPECT_TRUE(r.controller.row(0).claimed);
    r.controller.process(0.5f);
    EXPECT_TRUE(r.controller.isFinished(0));
    EXPECT_FALSE(r.controller.row(0).claimed) << "released at the end without keep";
    // Called for its effect: power() makes the lamp choose its controller anew, and
    // currentController() reports the result of that choice.
    r.lamps[0]->power();
    EXPECT_EQ(r.lamps[0]->currentController(), nullptr);

    // One change is used up after 0.5 s, within the step of 0.6 s. The last argument keeps the row
    // claimed, unlike row 0 above.
    r.controller.setFlashing(1, 0.5f, 0.5f, 1, true, 0.0f, true);
    r.controller.process(0.6f);
    EXPECT_TRUE(r.controller.row(1).claimed) << "kept claimed at the end";
}

// A waiting row is not claimed, so its lamp is not yet held, but hasControlledLights() already
// counts it. The delay of 0.3 s has 0.1 left after the first step; the second passes it, and the
// delay stops at 0 instead of going negative.
TEST(SimpleLightController, DelayedRowStartsWhenItsDelayRunsOut) {
    Row r;
    r.controller.setFlashing(2, 1.0f, 1.0f, 2, true, 0.3f, false);
    EXPECT_FALSE(r.controller.row(2).claimed);
    EXPECT_FALSE(r.controller.row(2).lit) << "dark until the delay ends";
    EXPECT_TRUE(r.controller.hasControlledLights());
    r.controller.process(0.2f);
    EXPECT_FALSE(r.controller.row(2).claimed);
    r.controller.process(0.2f);
    EXPECT_TRUE(r.controller.row(2).claimed);
    EXPECT_TRUE(r.controller.row(2).lit);
    EXPECT_EQ(r.controller.row(2).delay, 0.0f);
    EXPECT_EQ(r.lamps[2]->power(), 1.0f);
}

TEST(SimpleLightController, RunningLightDelays) {
    struct Case {
        const char* what;
        void (*start)(SimpleLightController&);
        std::vector<f32> delays;
    };
    // Linear delays are the lamp's x along the direction divided by the speed, shifted so that the
    // smallest is 0: backwards, lamp 0 gets (0 + 4) / 2 = 2. Radial delays use the distance from
    // the centre at x = 1, so lamp 4 gets 3 / 2 = 1.5. A negative speed reverses the order, again
    // shifted to start at 0. Speed 0 starts the whole row at once instead of dividing by zero.
    const Case cases[] = {
        {"by index", [](SimpleLightController& c) { c.setRunningLight_idx(0.5f, 0.5f, 2, true, 0.1f, false); },
         {0.0f, 0.1f, 0.2f, 0.3f, 0.4f}},
        {"linear", [](SimpleLightController& c) { c.setRunningLight_linear(0.5f, 0.5f, 2, true, {1, 0, 0}, 2.0f, false); },
         {0.0f, 0.5f, 1.0f, 1.5f, 2.0f}},
        {"linear backwards",
         [](SimpleLightController& c) { c.setRunningLight_linear(0.5f, 0.5f, 2, true, {-1, 0, 0}, 2.0f, false); },
         {2.0f, 1.5f, 1.0f, 0.5f, 0.0f}},
        {"radial outwards",
         [](SimpleLightController& c) { c.setRunningLight_radial(0.5f, 0.5f, 2, true, {1, 0, 0}, 2.0f, false); },
         {0.5f, 0.0f, 0.5f, 1.0f, 1.5f}},
        {"radial inwards",
         [](SimpleLightController& c) { c.setRunningLight_radial(0.5f, 0.5f, 2, true, {1, 0, 0}, -2.0f, false); },
         {1.0f, 1.5f, 1.0f, 0.5f, 0.0f}},
        {"linear at speed 0",
         [](SimpleLightController& c) { c.setRunningLight_linear(0.5f, 0.5f, 2, true, {1, 0, 0}, 0.0f, false); },
         {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"radial at speed 0",
         [](SimpleLightController& c) { c.setRunningLight_radial(0.5f, 0.5f, 2, true, {1, 0, 0}, 0.0f, false); },
         {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Row r;
        k.start(r.controller);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(r.controller.row(i).delay, k.delays[i], 1e-5f) << i;
            // A row without delay is claimed by the start call itself, before any process(); the
            // others wait.
            EXPECT_EQ(r.controller.row(i).claimed, k.delays[i] == 0.0f) << i;
        }
    }
}

TEST(SimpleLightController, RowsOutsideTheControllerAreIgnored) {
    Row r(2);
    const std::vector<u8> before = saved(r.controller);
    // One below the range, the first index past the two rows, and one far outside. Comparing the
    // saved bytes afterwards shows that no row was changed by any of them.
    for (int row : {-1, 2, 1 << 30}) {
        r.controller.setFlashing(row, 1.0f, 1.0f, 3, true, 0.0f, true);
        r.controller.setActive(row);
        // A missing row reads as finished, so code that waits for it does not wait for ever.
        EXPECT_TRUE(r.controller.isFinished(row));
        EXPECT_FALSE(r.controller.isActive(row));
        EXPECT_EQ(r.controller.power(row), 0.0f);
    }
    EXPECT_EQ(saved(r.controller), before);
}

TEST(SimpleLightController, EndlessFlashingWithoutPhaseLengthTakesOneChangePerFrame) {
    Row r(1);
    // With phases of length 0 no amount of time is ever used up, so a loop that runs until the
    // frame's time is spent would not end. Each process() takes one change instead: dark, then
    // lit.
    r.controller.setFlashing(0, 0.0f, 0.0f, -1, true, 0.0f, false);
    r.controller.process(1.0f / 60.0f);
    EXPECT_FALSE(r.controller.row(0).lit);
    r.controller.process(1.0f / 60.0f);
    EXPECT_TRUE(r.controller.row(0).lit);
    EXPECT_EQ(r.controller.row(0).changesLeft, -1) << "an endless count stays endless";
    // The two overloads disagree for an endless row: asked without a row the controller is
    // finished, asked for row 0 it is not.
    EXPECT_TRUE(r.controller.isFinished()) << "a negative count counts as finished";
    EXPECT_FALSE(r.controller.isFinished(0));
}

TEST(SimpleLightController, InactiveControllerProcessesOnlyWhileItHoldsRows) {
    Row r(2);
    r.controller.setFlashing(0, 0.5f, 0.5f, 3, true, 0.0f, false);
    r.controller.setControllerActive(false);
    r.lamps[0]->power();
    EXPECT_EQ(r.lamps[0]->currentController(), nullptr) << "an inactive controller lights nothing";
    // The lamp has let go, but the claimed row keeps its timing: the 0.5 s on phase ends and takes
    // the count from 3 to 2.
    r.controller.process(0.5f);
    EXPECT_EQ(r.controller.row(0).changesLeft, 2) << "its claimed row still runs";
}

TEST(SimpleLightController, BlocksRoundTripAndBadBlocksFail) {
    Row inactive(3);
    inactive.controller.setControllerActive(false);
    // An inactive controller saves a single zero byte and no rows.
    EXPECT_EQ(saved(inactive.controller), std::vector<u8>{0});

    Row r(3);
    r.controller.setRunningLight_idx(0.5f, 0.25f, 5, true, 0.2f, true);
    // The delays are 0, 0.2 and 0.4, so after 0.3 s rows 0 and 1 are running and row 2 still has
    // 0.1 s to wait. The block thus holds both kinds of row.
    r.controller.process(0.3f);
    const std::vector<u8> bytes = saved(r.controller);
    ASSERT_EQ(bytes.size(), 1u + 3u * 23u);

    Row copy(3);
    Physics::StateReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(copy.controller.loadState(in));
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(saved(copy.controller), bytes);
    EXPECT_EQ(copy.lamps[0]->power(), r.lamps[0]->power());

    Row fresh(3);
    const std::vector<u8> before = saved(fresh.controller);
    // Tries every length from 0 up to one byte short. Loading has to check the whole block before
    // it changes the controller, since a failed load must leave the earlier state byte for byte.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<u8> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        Physics::StateReader shortIn(cut.data(), cut.size());
        EXPECT_FALSE(fresh.controller.loadState(shortIn)) << n;
        EXPECT_EQ(saved(fresh.controller), before) << n;
    }
    struct Damage {
        const char* what;
        size_t at;
        u8 byte;
    };
    // Byte 0 is the active flag, followed by 23 bytes per row: the on time first, the lit flag at
    // offset 20 and the keep flag at 22. The last case hits the final byte, 1 + 46 + 22 = 69, so
    // damage in the last row must also leave the first rows unchanged.
    for (const Damage d : {Damage{"active flag 2", 0, 2}, Damage{"on time not a number", 1, 0x7F},
                           Damage{"lit flag 7", 1 + 20, 7}, Damage{"keep flag of the last row", 1 + 2 * 23 + 22, 2}}) {
        std::vector<u8> bad = bytes;
        bad[d.at] = d.byte;
        // 0x7F alone would leave a large but finite number. With 0xC0 after it the exponent bits
        // are all set and the fraction is not zero, which makes the float a NaN.
        if (d.byte == 0x7F) bad[d.at + 1] = 0xC0;
        Physics::StateReader badIn(bad.data(), bad.size());
        EXPECT_FALSE(fresh.controller.loadState(badIn)) << d.what;
        EXPECT_EQ(saved(fresh.controller), before) << d.what;
    }
}

TEST(Light1, LevelRoundTripsAndBadLevelsFail) {
    Light1 lamp, copy;
    // 0.375 is exact in binary, so the saved and loaded level can be compared with EXPECT_EQ.
    lamp.m_Level = 0.375f;
    u8 bytes[4];
    Physics::StateWriter out(bytes, sizeof bytes);
    lamp.saveState(out);
    ASSERT_TRUE(out.ok());
    Physics::StateReader in(bytes, sizeof bytes);
    ASSERT_TRUE(copy.loadState(in));
    EXPECT_EQ(copy.m_Level, 0.375f);
    for (size_t n = 0; n < 4; ++n) {
        Physics::StateReader shortIn(bytes, n);
        EXPECT_FALSE(copy.loadState(shortIn));
    }
    // A level must lie in 0 to 1. NaN needs care because it compares false with both limits, so a
    // test for "below 0 or above 1" would let it through. After each failure the level loaded
    // before stays.
    for (f32 bad : {-0.5f, 1.5f, std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity()}) {
        Physics::StateWriter w(bytes, sizeof bytes);
        w.f32_(bad);
        Physics::StateReader badIn(bytes, sizeof bytes);
        EXPECT_FALSE(copy.loadState(badIn)) << bad;
        EXPECT_EQ(copy.m_Level, 0.375f);
    }
}

TEST(Light, LampAndControllerMayGoInEitherOrder) {
    Fixed c(1, 1.0f);
    auto lamp = std::make_unique<Light1>();
    c.drive(*lamp);
    // The dying lamp takes itself out of its controller. Its row becomes null rather than being
    // removed, so other rows would keep their numbers.
    lamp.reset();
    EXPECT_EQ(c.light(0), nullptr) << "the row is left empty";
    // Has no expectation of its own: it has to get past the empty row without using the lamp that
    // is gone.
    c.setLightsDirty();

    Light1 survivor;
    {
        Fixed gone(2, 0.5f);
        gone.drive(survivor);
        EXPECT_FLOAT_EQ(survivor.power(), 0.5f);
    }
    // The dying controller detaches itself from the lamp, which then keeps the last power it read,
    // as it does when its controllers are inactive.
    EXPECT_EQ(survivor.controllerCount(), 0);
    EXPECT_FLOAT_EQ(survivor.power(), 0.5f);
}

TEST(SimpleLightController, ShortPhasesAgainstALongTimeAreTakenAtOnce) {
    struct Case {
        const char* what;
        f32 onTime, offTime;
        int count;
        f32 dt;
        int changesLeft;
        bool lit;
    };
    // 0.0165 s holds sixteen whole phases of 0.001 s, so 100 - 16 = 84 changes remain, and an even
    // number of changes ends lit again. Five changes end dark. In the last case 1e30 / 1e-30 is
    // beyond the range of a float, so the number of phases becomes infinite.
    const Case cases[] = {
        {"sixteen changes in one frame", 0.001f, 0.001f, 100, 0.0165f, 84, true},
        {"count runs out within the frame", 0.001f, 0.001f, 5, 1.0f, 0, false},
        {"endless count, tiny phases, a long step", 1e-30f, 1e-30f, -1, 1e30f, -1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Row r(1);
        r.controller.setFlashing(0, k.onTime, k.offTime, k.count, true, 0.0f, true);
        r.controller.process(k.dt);
        EXPECT_EQ(r.controller.row(0).changesLeft, k.changesLeft);
        // For the endless case only the count and a finite periodTime are checked; whether so many
        // changes end lit or dark is left open.
        if (k.count > 0) {
            EXPECT_EQ(r.controller.row(0).lit, k.lit);
        }
        EXPECT_TRUE(std::isfinite(r.controller.row(0).periodTime));
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
