// The sample table's layout plays: the launched ball leaves the lane onto
// the playfield, a ball anywhere on the playfield ends in the drain or on a
// flipper, and the ball is drawn round.
#include "TableTestHelpers.h"

#include <cmath>
#include <sstream>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableTest;

namespace {

constexpr f32 kRadius = Physics::Ball::kDefaultRadius;

using SampleLayout = SampleFixture;

bool onPlayfieldLeftOfTheLane(const Physics::Ball& ball) {
    return ball.m_Position.x < SampleTable::kLaneWallX - kRadius && ball.m_Position.y < 2.0f * kRadius;
}

bool inTheLane(const Physics::Ball& ball) {
    return ball.m_Position.x > SampleTable::kLaneWallX && ball.m_Position.z > SampleTable::kLaneTopZ;
}

// Within 2 s of a full pull's release the ball is on the playfield left of
// the lane wall, and it does not come back into the lane.
TEST_F(SampleLayout, AFullPullPutsTheBallOnThePlayfieldForGood) {
    Physics::Ball* ball = sample->addBall(SampleTable::laneStart(), {});
    run(table(), 20);
    sample->setPlunger(1.0f);
    run(table(), 60);
    sample->setPlunger(0.0f);
    int leftAt = -1;
    for (int frame = 1; frame <= 120 && leftAt < 0; ++frame) {
        run(table(), 1);
        if (onPlayfieldLeftOfTheLane(*ball) && ball->m_Position.z > SampleTable::kLaneTopZ) leftAt = frame;
    }
    ASSERT_GT(leftAt, 0) << "still at " << ball->m_Position.x << ", " << ball->m_Position.z;
    for (int frame = 0; frame < 240; ++frame) {
        run(table(), 1);
        ASSERT_FALSE(inTheLane(*ball)) << "back in the lane " << frame << " frames after leaving it";
    }
}

// True when a ball at `p` would overlap a solid of the table (not the
// playfield under it).
bool overlapsASolid(SampleTable& sample, const Point3_float& p) {
    const Physics::RigidBodyBase* solids[] = {&sample.walls,       &sample.lane,       &sample.laneGuide,
                                              &sample.outlanes,    &sample.leftFlipper, &sample.rightFlipper,
                                              &sample.bumper,      &sample.leftSling,  &sample.rightSling,
                                              &sample.spinner,     &sample.plunger};
    for (const Physics::RigidBodyBase* body : solids) {
        const Physics::TriangleMesh* mesh = body->shape().mesh();
        if (!mesh) continue;
        const Qe::Matrix3x4c_float& m = body->m_Matrix;
        const Vector3_float d = p - m.getTranslation();
        const Point3_float local{dot(d, m.getAxisX()), dot(d, m.getAxisY()), dot(d, m.getAxisZ())};
        if (mesh->touches(local, kRadius + 0.003f)) return true;
    }
    return false;
}

bool touchesAFlipper(SampleTable& sample, const Physics::Ball& ball) {
    return sample.leftFlipper.m_Contacts.count > 0 || sample.rightFlipper.m_Contacts.count > 0 ||
           (ball.m_Position.z > 0.36f && ball.m_Position.z < 0.47f && std::fabs(ball.m_Position.x) < 0.1f);
}

// A ball let go at rest at every point of a 5 cm grid over the playfield
// (where it does not overlap a solid) ends in the drain, resting on a
// flipper, or (rarely) back on the plunger, within 20 s, the flippers down:
// nowhere on the table holds it. Among the drops, balls that come to rest
// against the inlane guides and the outlane walls, which slope down the
// table, roll on along them.
TEST_F(SampleLayout, NoPlaceOnThePlayfieldHoldsTheBall) {
    Physics::Ball* ball = sample->addBall(SampleTable::laneStart(), {});
    std::ostringstream held;
    int drops = 0, drained = 0, backInTheLane = 0;
    for (int iz = -9; iz <= 8; ++iz)
        for (int ix = -5; ix <= 4; ++ix) {
            const Point3_float at{0.05f * static_cast<f32>(ix), kRadius, 0.05f * static_cast<f32>(iz)};
            if (overlapsASolid(*sample, at)) continue;
            ++drops;
            ball->m_Position = ball->m_PreviousPosition = at;
            ball->m_Velocity = ball->m_AngularVelocity = Vector3_float{};
            bool ended = false;
            int still = 0;
            for (int frame = 0; frame < 20 * 60 && !ended; ++frame) {
                run(table(), 1);
                if (sample->drain.inside() != 0) {
                    ended = true;
                    ++drained;
                }
                still = ball->m_Velocity.length() < 0.01f ? still + 1 : 0;
                if (still > 30 && touchesAFlipper(*sample, *ball)) ended = true;
                // Back in the plunger lane, on the plunger: the player shoots
                // it again (no gate closes the lane's top).
                if (still > 30 && inTheLane(*ball)) {
                    ended = true;
                    ++backInTheLane;
                }
            }
            if (!ended)
                held << " (" << at.x << ", " << at.z << ") held at (" << ball->m_Position.x << ", "
                     << ball->m_Position.z << ") at " << ball->m_Velocity.length() << " m/s";
        }
    EXPECT_GT(drops, 100);
    EXPECT_EQ(held.str(), "") << drained << " of " << drops << " drops drained";
    EXPECT_LE(backInTheLane, drops / 20) << "few drops find their way back into the lane";
}

// The ball is drawn as a sphere of its radius: every vertex of its mesh
// lies on it, in every direction.
TEST(SampleBall, IsDrawnAsASphereOfTheBallsRadius) {
    const QeModel::Model model = SampleTable::ballModel();
    ASSERT_EQ(model.meshes.size(), 1u);
    const QeModel::VertexStream& stream = model.meshes[0].surfaces[0].streams[0];
    const size_t count = stream.data.size() / 12;
    ASSERT_GT(count, 100u);
    Vector3_float lo{1, 1, 1}, hi{-1, -1, -1};
    for (size_t i = 0; i < count; ++i) {
        f32 v[3];
        std::memcpy(v, stream.data.data() + 12 * i, 12);
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), kRadius, 1e-5f) << "vertex " << i;
        lo = {std::fmin(lo.x, v[0]), std::fmin(lo.y, v[1]), std::fmin(lo.z, v[2])};
        hi = {std::fmax(hi.x, v[0]), std::fmax(hi.y, v[1]), std::fmax(hi.z, v[2])};
    }
    for (const f32 extent : {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}) EXPECT_NEAR(extent, 2.0f * kRadius, 1e-3f);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
