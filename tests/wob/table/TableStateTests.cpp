// The table's state block: a saved game loads into a fresh table and saves
// to the same bytes; cut, foreign or broken blocks fail without reading past
// their end; the largest table fits the stored budget; runs are
// reproducible.
#include "TableTestHelpers.h"
#include "support/LogCapture.h"

#include <cstring>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableTest;

namespace {

std::vector<u8> save(const Table& table) {
    std::vector<u8> bytes(Table::kStateBudget);
    Physics::StateWriter out(bytes.data(), bytes.size());
    EXPECT_TRUE(table.saveState(out));
    bytes.resize(out.size());
    return bytes;
}

bool load(Table& table, const std::vector<u8>& bytes, size_t size) {
    // An exact copy, so reading past the block is an error the sanitizer sees.
    std::unique_ptr<u8[]> exact(new u8[size ? size : 1]);
    if (size) std::memcpy(exact.get(), bytes.data(), size);
    Physics::StateReader in(exact.get(), size);
    return table.loadState(in, 1);
}

// A sample table with two balls anywhere, for a saved game to load into.
bool buildWithTwoBalls(SampleTable& s) {
    if (!s.build()) return false;
    s.addBall({}, {});
    s.addBall({}, {});
    return true;
}

class TableState : public SampleFixture {
protected:
    // Two balls in play for a second and a half with the flippers working.
    void play(SampleTable& s, int frames = 90) {
        s.addBall({-0.1f, 0.05f, 0.3f}, {0.8f, 0.0f, -1.5f});
        s.addBall(SampleTable::laneStart(), {0.0f, 0.0f, -3.0f});
        for (int i = 0; i < frames; ++i) {
            s.setFlippers(i % 40 < 10, i % 30 < 5);
            if (i == 20) s.table.nudge(0.01f, -0.005f);
            const bool ran = s.table.process(1.0f / 60.0f, 1.0f);
            s.table.postProcess(ran, 1.0f / 60.0f);
        }
    }
};

TEST_F(TableState, ASavedGameLoadsIntoAFreshTableAndSavesTheSame) {
    play(*sample);
    const std::vector<u8> saved = save(table());
    ASSERT_GT(saved.size(), 100u);
    EXPECT_EQ(saved[0], 'P');
    EXPECT_EQ(saved[3], '3');

    SampleTable fresh;
    ASSERT_TRUE(buildWithTwoBalls(fresh));
    ASSERT_TRUE(load(fresh.table, saved, saved.size()));
    EXPECT_EQ(save(fresh.table), saved);
    EXPECT_EQ(fresh.balls[1].m_Position, sample->balls[1].m_Position);
    EXPECT_EQ(fresh.leftFlipper.m_Angle, sample->leftFlipper.m_Angle);
    // The loaded flipper shows its pose on its node.
    const Qe::Matrix_float& node = fresh.table.space("col_flipper_l").getWorldMatrix();
    EXPECT_NEAR(node.m[0], sample->leftFlipper.m_Matrix.m[0], 1e-6f);
}

TEST_F(TableState, EveryTruncationFails) {
    play(*sample, 30);
    const std::vector<u8> saved = save(table());
    SampleTable fresh;
    ASSERT_TRUE(buildWithTwoBalls(fresh));
    for (size_t n = 0; n < saved.size(); ++n) ASSERT_FALSE(load(fresh.table, saved, n)) << n;
    EXPECT_TRUE(load(fresh.table, saved, saved.size()));
}

TEST_F(TableState, BlocksOfOtherTablesOrWithBrokenNumbersFail) {
    play(*sample, 30);
    const std::vector<u8> saved = save(table());

    struct Case {
        const char* what;
        int balls;
        bool extraBody;
    };
    const Case cases[] = {{"one ball fewer", 1, false}, {"one ball more", 3, false}, {"another body", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleTable other;
        ASSERT_TRUE(other.build());
        for (int i = 0; i < c.balls; ++i) other.addBall({0.0f, 0.05f, 0.0f}, {});
        Arm extra;
        if (c.extraBody) other.table.add("centre", extra);
        EXPECT_FALSE(load(other.table, saved, saved.size()));
    }

    // A ball position that is not a number, and the spline parameter after
    // the scene block.
    SampleTable fresh;
    ASSERT_TRUE(buildWithTwoBalls(fresh));
    std::vector<u8> broken = saved;
    const u8 nan[4] = {0x7F, 0xC0, 0x00, 0x00};
    std::memcpy(broken.data() + 12, nan, 4);  // after the magic, the generator and the ball count
    EXPECT_FALSE(load(fresh.table, broken, broken.size()));
    broken = saved;
    // The device block's length is the last word; before it the last ball's
    // spline parameter.
    std::memcpy(broken.data() + broken.size() - 8, nan, 4);
    EXPECT_FALSE(load(fresh.table, broken, broken.size()));
    broken = saved;
    broken[broken.size() - 9] = 3;  // a spline name this table cannot have
    EXPECT_FALSE(load(fresh.table, broken, broken.size()));
}

TEST_F(TableState, ThirtyTwoBallsAndTwoHundredBodiesFitTheBudget) {
    Table big(SampleTable::info());
    big.addModelRepository("ball.qem");
    ASSERT_TRUE(loadInto(SampleTable::tableModel(), big.model()));
    ASSERT_TRUE(loadInto(SampleTable::ballModel(), *big.extraModel("ball.qem")));
    Qe::UploadRepository uploads;
    big.initialize(uploads);
    std::vector<std::unique_ptr<Physics::Ball>> balls;
    for (int i = 0; i < Physics::kMaxBalls; ++i) {
        balls.push_back(std::make_unique<Physics::Ball>());
        big.add("ball.qem", *balls.back());
    }
    {
        Physics::Ball extra;
        QeTest::LogCapture errors;
        EXPECT_FALSE(big.add("ball.qem", extra)) << "a 33rd ball";
        EXPECT_EQ(errors.lines.size(), 1u);
        EXPECT_EQ(big.physics().ballCount(), Physics::kMaxBalls);
    }
    std::vector<std::unique_ptr<Arm>> arms;
    std::vector<std::unique_ptr<Spinner>> spinners;
    for (int i = 0; i < 100; ++i) {
        arms.push_back(std::make_unique<Arm>());
        big.add("centre", *arms.back());
        spinners.push_back(std::make_unique<Spinner>());
        big.add("centre", *spinners.back());
    }
    const std::vector<u8> bytes = save(big);
    EXPECT_GT(bytes.size(), 200u * 70u);
    EXPECT_LE(bytes.size(), Table::kStateBudget);
    // The logic deletes its objects before the table: nothing dangles.
    balls.clear();
    arms.clear();
    spinners.clear();
    EXPECT_EQ(big.physics().ballCount(), 0);
}

// The flippers' strokes of frame i of a game.
void flip(SampleTable& s, int i) { s.setFlippers(i % 40 < 10, i % 30 < 5); }

// Every element that draws from a generator draws: the bumper's and the
// slingshots' kicks (the scene's generator), the flippers' strength (their
// own).
void randomise(SampleTable& s) {
    s.bumper.m_KickRandomness = 0.4f;
    s.leftSling.m_Randomness = s.rightSling.m_Randomness = 0.3f;
    for (Arm* arm : {&s.leftFlipper, &s.rightFlipper}) {
        arm->m_UpwardRandomness = 0.3f;
        arm->m_InverseMomentRandomness = 0.3f;
    }
}

TEST_F(TableState, AGameSavedMidPlayRunsOnBitForBitAfterLoading) {
    randomise(*sample);
    play(*sample, 120);
    // Play on until a kick has drawn from the scene's generator, so the
    // block saved holds a generator that has moved.
    int start = 120;
    for (; start < 1200 && table().physics().m_Random.state == 0; ++start) {
        flip(*sample, start);
        const bool ran = table().process(1.0f / 60.0f, 1.0f);
        table().postProcess(ran, 1.0f / 60.0f);
    }
    const std::vector<u8> saved = save(table());
    ASSERT_NE(table().physics().m_Random.state, 0u) << "the scene's generator has drawn";
    ASSERT_NE(sample->leftFlipper.m_Random.state, 0u) << "the flipper's generator has drawn";

    SampleTable resumed;
    ASSERT_TRUE(buildWithTwoBalls(resumed));
    randomise(resumed);
    ASSERT_TRUE(load(resumed.table, saved, saved.size()));
    for (int i = start; i < start + 600; ++i) {
        for (SampleTable* s : {sample.get(), &resumed}) {
            flip(*s, i);
            const bool ran = s->table.process(1.0f / 60.0f, 1.0f);
            s->table.postProcess(ran, 1.0f / 60.0f);
        }
        ASSERT_EQ(save(resumed.table), save(table())) << "frame " << i - start << " after loading";
    }
}

TEST_F(TableState, ABlockWithoutTheGeneratorsLoadsWithFreshOnes) {
    randomise(*sample);
    play(*sample, 120);
    const std::vector<u8> saved = save(table());
    // The older layout: magic "PTS1", no scene generator after it, no
    // generator after each flipper's state.
    SampleTable fresh;
    ASSERT_TRUE(buildWithTwoBalls(fresh));
    std::vector<u8> older = saved;
    // The flippers are the first moving bodies: after the magic, the
    // generator, the ball count, 57 bytes a ball and the body count. Each
    // flipper's state is its rigid state (72 bytes), speed, angle, four
    // flags and factor, then its generator.
    const size_t firstArm = 4 + 4 + 4 + static_cast<size_t>(table().physics().ballCount()) * 57 + 4;
    const size_t armSize = 72 + 4 + 4 + 4 + 4 + 4;
    for (size_t word : {firstArm + armSize + armSize - 4, firstArm + armSize - 4, size_t{4}})
        older.erase(older.begin() + static_cast<std::ptrdiff_t>(word),
                    older.begin() + static_cast<std::ptrdiff_t>(word + 4));
    older[3] = '1';
    ASSERT_TRUE(load(fresh.table, older, older.size()));
    EXPECT_EQ(fresh.table.physics().m_Random.state, 0u);
    EXPECT_EQ(fresh.leftFlipper.m_Random.state, 0u);
    EXPECT_EQ(fresh.balls[1].m_Position, sample->balls[1].m_Position);
    EXPECT_EQ(fresh.leftFlipper.m_Angle, sample->leftFlipper.m_Angle);
    EXPECT_EQ(fresh.rightFlipper.m_Angle, sample->rightFlipper.m_Angle);
}

TEST_F(TableState, RunsWithTheSameInputsEndTheSame) {
    SampleTable other;
    ASSERT_TRUE(other.build());
    play(*sample, 600);
    play(other, 600);
    EXPECT_EQ(save(table()), save(other.table));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
