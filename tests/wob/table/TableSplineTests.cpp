// Ball splines: a ball on a straight spline follows it and leaves at its end
// with its velocity; the full reset releases it; names without a spline are
// fatal, ball indices outside the list are ignored; the attachment is kept in
// the state.
#include "TableTestHelpers.h"
#include "support/LogCapture.h"

#include <algorithm>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableTest;

namespace {

using TableSpline = SampleFixture;

TEST_F(TableSpline, ABallFollowsAStraightSplineAndLeavesAtItsEnd) {
    // The ball starts 1 cm above and 1 cm beside the rail, so the checks after the run also show
    // that it was drawn onto it.
    Physics::Ball* ball = sample->addBall({-0.15f, 0.21f, 0.01f}, {1.0f, 0.0f, 0.0f});
    table().attachBallToSpline(0, "spline_rail");
    // The rail runs from x = -0.2 to 0.2, and (-0.15 + 0.2) / 0.4 gives 0.125.
    EXPECT_NEAR(ball->m_SplineParameter, 0.125f, 0.01f) << "the nearest point of the rail";
    // At 1 m/s six frames cover 0.1 m, to about x = -0.05, well before the end.
    run(table(), 6);
    ASSERT_NE(ball->m_Spline, nullptr);
    EXPECT_NEAR(ball->m_Position.y, 0.2f, 1e-4f);
    EXPECT_NEAR(ball->m_Position.z, 0.0f, 1e-4f);
    EXPECT_NEAR(ball->m_Velocity.y, 0.0f, 1e-4f) << "gravity across the rail does not move it";
    EXPECT_NEAR(ball->m_Velocity.x, 1.0f, 1e-3f);
    // The remaining 0.25 m takes about 15 frames; the limit of 60 ends the loop if the ball is
    // never released.
    int frames = 0;
    while (ball->m_Spline && frames++ < 60) run(table(), 1);
    EXPECT_EQ(ball->m_Spline, nullptr);
    EXPECT_GE(ball->m_Position.x, 0.2f - 1e-3f);
    EXPECT_NEAR(ball->m_Velocity.x, 1.0f, 1e-3f) << "it leaves with its velocity";
    run(table(), 10);
    EXPECT_LT(ball->m_Position.y, 0.19f) << "then falls";
}

TEST_F(TableSpline, TheFullResetAndDetachReleaseTheBall) {
    Physics::Ball* ball = sample->addBall({0.0f, 0.2f, 0.0f}, {});
    table().attachBallToSpline(0, "spline_rail");
    ASSERT_NE(ball->m_Spline, nullptr);
    table().preReset(true);
    EXPECT_EQ(ball->m_Spline, nullptr);
    // Attached again after the reset, so that the detach has something to release.
    table().attachBallToSpline(0, "spline_rail");
    table().detachBallFromSpline(0);
    EXPECT_EQ(ball->m_Spline, nullptr);
}

TEST_F(TableSpline, BadBallIndicesAreIgnoredAndNamesWithoutASplineReported) {
    Physics::Ball* ball = sample->addBall({0.0f, 0.2f, 0.0f}, {});
    // With one ball only index 0 is valid: these lie below the list, just past it and far past it.
    for (int bad : {-1, 1, 31, 99}) {
        table().attachBallToSpline(bad, "spline_rail");
        table().detachBallFromSpline(bad);
    }
    EXPECT_EQ(ball->m_Spline, nullptr);
    for (const char* name : {"no_such_space", "centre", "spline_empty"}) {
        SCOPED_TRACE(name);
        // A new capture for each name, so each must log exactly one line of its own.
        QeTest::LogCapture errors;
        table().attachBallToSpline(0, name);
        EXPECT_EQ(errors.lines.size(), 1u);
        EXPECT_EQ(ball->m_Spline, nullptr);
    }
}

TEST_F(TableSpline, TheAttachmentIsKeptInTheState) {
    Physics::Ball* ball = sample->addBall({-0.15f, 0.2f, 0.0f}, {0.5f, 0.0f, 0.0f});
    table().attachBallToSpline(0, "spline_rail");
    run(table(), 5);
    std::vector<u8> bytes(Table::kStateBudget);
    Physics::StateWriter out(bytes.data(), bytes.size());
    ASSERT_TRUE(table().saveState(out));
    bytes.resize(out.size());

    // The fresh table needs a ball too, since a block with another ball count does not load. Where
    // that ball starts does not matter.
    SampleTable fresh;
    ASSERT_TRUE(fresh.build());
    Physics::Ball* other = fresh.addBall({}, {});
    Physics::StateReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(fresh.table.loadState(in, 1));
    ASSERT_NE(other->m_Spline, nullptr);
    EXPECT_EQ(other->m_SplineParameter, ball->m_SplineParameter);
    // Running both tables on shows that the loaded ball is really bound to the rail and moves
    // along it exactly as the first does.
    run(fresh.table, 3);
    run(table(), 3);
    EXPECT_EQ(other->m_Position, ball->m_Position);

    // A state naming a spline this table does not have fails.
    const std::string name = "spline_rail";
    // The block stores the spline's name as plain text. Changing its eighth letter gives
    // "spline_Xail", which keeps the length, so only the lookup of the name can fail.
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    *(at + 7) = 'X';
    Physics::StateReader broken(bytes.data(), bytes.size());
    EXPECT_FALSE(fresh.table.loadState(broken, 1));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
