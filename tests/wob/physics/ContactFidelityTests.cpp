#include <gtest/gtest.h>

#include <cmath>

#include "physics/TestTable.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Physics;
using Qe::Point3_float;
using Qe::Vector3_float;

// Contacts measured against closed-form answers: reflection about the normal
// at first touch, restitution of the normal speed, energy kept on curves and
// in bounces, and the review's sweep, seam, bounds and slow-down rules.

namespace {

constexpr f32 kFrame = 1.0f / 60.0f;
constexpr f32 kPostRadius = 0.012f;
constexpr f32 kRestitution = 0.8f;

f32 degreesBetween(const Vector3_float& a, const Vector3_float& b) {
    const f32 c = dot(a, b) / (a.length() * b.length());
    return std::acos(c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c)) * 57.29578f;
}

void giveMesh(RigidBodyBase& body, TriangleMesh&& mesh) {
    CollisionShape s;
    s.setMesh(static_cast<TriangleMesh&&>(mesh));
    body.setShape(static_cast<CollisionShape&&>(s));
}

// A smooth material: only restitution acts.
void smooth(MaterialProperties& m, f32 restitution) {
    m.restitution = restitution;
    m.staticFriction = 0.0f;
    m.kineticFriction = 0.0f;
}

// The inside of a sphere's lower half, radius r, centre at the origin.
TriangleMesh makeBowlMesh(f32 r, int around, int rings) {
    Qe::DynamicArray<Point3_float> v;
    Qe::DynamicArray<u32> idx;
    for (int j = 0; j <= rings; ++j) {
        const f32 polar = 1.5707963f * static_cast<f32>(j) / static_cast<f32>(rings);  // from the bottom
        for (int i = 0; i < around; ++i) {
            const f32 a = 6.2831853f * static_cast<f32>(i) / static_cast<f32>(around);
            v.add(Point3_float{r * std::sin(polar) * std::cos(a), -r * std::cos(polar), r * std::sin(polar) * std::sin(a)});
        }
    }
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < around; ++i) {
            const u32 a = static_cast<u32>(j * around + i);
            const u32 b = static_cast<u32>(j * around + (i + 1) % around);
            const u32 quad[6] = {a, b, a + static_cast<u32>(around), b, b + static_cast<u32>(around),
                                 a + static_cast<u32>(around)};
            for (u32 k : quad) idx.add(k);
        }
    TriangleMesh m;
    m.build(v.items, v.count, idx.items, idx.count / 3, nullptr);
    return m;
}

f32 energy(const Scene& scene, const Ball& b) { return b.kineticEnergy() - dot(scene.m_Gravity, b.m_Position) / b.m_InvMass; }

} // namespace

TEST(ContactFidelity, GlancingHitsLeaveAlongTheReflectionAboutTheTouchingNormal) {
    const f32 offsets[] = {0.0f, 0.25f, 0.5f, 0.75f, 0.9f};
    const f32 speeds[] = {1.0f, 2.0f, 4.0f};
    for (bool pair : {false, true})
        for (f32 speed : speeds)
            for (f32 offset : offsets) {
                SCOPED_TRACE(testing::Message() << (pair ? "ball-ball" : "ball-post") << " at " << speed
                                                << " m/s, offset " << offset);
                Scene scene;
                scene.m_Gravity = {};
                smooth(scene.material(0), kRestitution);
                scene.ballPair(0, 0).restitution = kRestitution;
                RigidBody post;
                Ball target;
                const f32 reach = Ball::kDefaultRadius + (pair ? Ball::kDefaultRadius : kPostRadius);
                if (pair) {
                    scene.add(target);
                } else {
                    CollisionShape s;
                    s.setSphere(kPostRadius);
                    post.setShape(static_cast<CollisionShape&&>(s));
                    scene.add(post);
                }
                Ball b;
                // Odd start so the touch falls inside a sub-step, not on its end.
                b.m_Position = {-0.0737f, 0.0f, offset * reach};
                b.m_Velocity = {speed, 0.0f, 0.0f};
                scene.add(b);
                for (int frame = 0; frame < 6; ++frame) scene.step(kFrame);

                // Closed form: where the centres are `reach` apart.
                const Point3_float touch{-std::sqrt(reach * reach - offset * offset * reach * reach), 0.0f,
                                         offset * reach};
                const Vector3_float n = (Point3_float() - touch) * (1.0f / reach);  // ball towards the other
                const Vector3_float v{speed, 0.0f, 0.0f};
                const f32 vn = dot(v, n);
                if (!pair) {
                    const Vector3_float out = v - n * ((1.0f + kRestitution) * vn);
                    EXPECT_LT(degreesBetween(b.m_Velocity, out), 1.0f);
                    const f32 kept = dot(b.m_Velocity, n) * dot(b.m_Velocity, n) / (vn * vn);
                    EXPECT_NEAR(kept, kRestitution * kRestitution, 0.01f * kRestitution * kRestitution);
                } else {
                    const f32 j = 0.5f * (1.0f + kRestitution) * vn;
                    const Vector3_float outA = v - n * j;
                    const Vector3_float outB = n * j;
                    if (outA.length() > 1e-3f * speed) {
                        EXPECT_LT(degreesBetween(b.m_Velocity, outA), 1.0f);
                    }
                    EXPECT_LT(degreesBetween(target.m_Velocity, outB), 1.0f);
                    const f32 after = dot(b.m_Velocity - target.m_Velocity, n);
                    EXPECT_NEAR(after * after / (vn * vn), kRestitution * kRestitution,
                                0.01f * kRestitution * kRestitution);
                }
            }
}

TEST(ContactFidelity, ABallRollingRoundASmoothBowlKeepsItsEnergy) {
    // Fine meshes meet the ball with a new face every few degrees; each
    // crease must turn it, not strike it, whatever the slice and however
    // little the surface gives back in a real impact.
    struct Case {
        int around, rings;
        f32 sliceShare;  // of the default slice
        f32 restitution;
        bool circling;  // else swinging through the bottom
    };
    const Case cases[] = {
        {32, 8, 1.0f, 1.0f, true},      {64, 16, 1.0f, 1.0f, true},     {64, 16, 0.25f, 1.0f, true},
        {96, 48, 1.0f, 1.0f, true},     {96, 24, 0.5f, 0.15f, true},    {192, 48, 1.0f, 1.0f, true},
        {192, 48, 0.5f, 1.0f, true},    {192, 48, 0.25f, 1.0f, true},   {192, 48, 0.25f, 0.15f, true},
        {192, 48, 1.0f, 0.15f, false},  {192, 48, 0.25f, 1.0f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.around << " x " << k.rings << " cells, slice x" << k.sliceShare
                                        << ", restitution " << k.restitution << (k.circling ? ", circling" : ", swinging"));
        Scene scene;
        scene.setTimeSlice(Scene::kDefaultSlice * k.sliceShare);
        const f32 bowl = 0.25f;
        RigidBody body;
        giveMesh(body, makeBowlMesh(bowl, k.around, k.rings));
        smooth(scene.material(0), k.restitution);
        scene.add(body);
        Ball b;
        // A horizontal circle at 40 degrees from the bottom: v^2 = g rho tan(polar).
        const f32 polar = 40.0f * 3.14159265f / 180.0f;
        const f32 along = bowl - b.m_Radius;
        const f32 rho = along * std::sin(polar);
        b.m_Position = {rho, -along * std::cos(polar), 0.0f};
        b.m_Velocity = {0.0f, 0.0f, k.circling ? std::sqrt(9.81f * rho * std::tan(polar)) : 0.1f};
        scene.add(b);
        // Potential energy counted from the lowest point the ball can reach.
        const f32 floorLevel = 9.81f * along / b.m_InvMass;
        const f32 start = energy(scene, b) + floorLevel;
        for (int frame = 0; frame < 600; ++frame) scene.step(kFrame);  // 10 s
        const f32 now = energy(scene, b) + floorLevel;
        EXPECT_GE(now, 0.98f * start);
        EXPECT_LE(now, 1.005f * start);
        EXPECT_LT(b.m_Position.length(), along + 1e-4f);  // still in the bowl
    }
}

TEST(ContactFidelity, FreeFlightKeepsItsEnergyWhateverTheSlice) {
    for (f32 share : {1.0f, 0.25f, 10.0f}) {
        Scene scene;
        scene.setTimeSlice(Scene::kDefaultSlice * share);
        Ball b;
        b.m_Velocity = {1.0f, 3.0f, -0.5f};
        scene.add(b);
        const f32 start = energy(scene, b);
        for (int frame = 0; frame < 30; ++frame) scene.step(kFrame);
        // Thrown up at 3 m/s for 0.5 s (below the speed limit throughout):
        // y = 3 t - g t^2 / 2, whatever the slice.
        EXPECT_NEAR(b.m_Position.y, 1.5f - 0.125f * 9.81f, 1e-4f) << share;
        EXPECT_NEAR(energy(scene, b), start, 1e-4f * start) << share;
    }
}

TEST(ContactFidelity, ABallAtRestAgainstAWallOnTheTiltedTableStaysStill) {
    TestTable table;
    Ball* b = table.addBall({0.1f, Ball::kDefaultRadius, 0.5f * TestTable::kLength - Ball::kDefaultRadius}, {});
    for (int frame = 0; frame < 60; ++frame) table.scene.step(kFrame);
    const Point3_float settled = b->m_Position;
    f32 fastest = 0.0f;
    for (int frame = 0; frame < 600; ++frame) {
        table.scene.step(kFrame);
        fastest = std::fmax(fastest, b->m_Velocity.length());
    }
    EXPECT_LT(fastest, 1e-3f);
    EXPECT_LT((b->m_Position - settled).length(), 1e-3f);
}

TEST(ContactFidelity, ADroppedElasticBallComesBackToItsHeight) {
    Scene scene;
    RigidBody floor;
    giveMesh(floor, makeGridMesh(1.0f, 1.0f, 2, 2));
    smooth(scene.material(0), 1.0f);
    scene.add(floor);
    Ball b;
    const f32 height = 0.2f;
    b.m_Position = {0.01f, Ball::kDefaultRadius + height, 0.02f};
    scene.add(b);
    bool bounced = false;
    f32 peak = 0.0f;
    for (int i = 0; i < 2000; ++i) {  // one sub-step at a time, so the peak is seen
        scene.step(Scene::kDefaultSlice);
        if (b.m_Velocity.y > 0.0f) bounced = true;
        if (bounced) peak = std::fmax(peak, b.m_Position.y - b.m_Radius);
        if (bounced && b.m_Velocity.y < 0.0f) break;
    }
    ASSERT_TRUE(bounced);
    EXPECT_NEAR(peak, height, 0.002f * height);
}

TEST(ReviewDecisions, FastBallsCollideInsteadOfPassing) {
    Scene scene;
    scene.m_Gravity = {};
    scene.setTimeSlice(0.02f);
    Ball a, b;
    a.m_Position = {-0.1f, 0.0f, 0.0f};
    a.m_Velocity = {4.0f, 0.0f, 0.0f};
    b.m_Position = {0.1f, 0.0f, 0.005f};
    b.m_Velocity = {-4.0f, 0.0f, 0.0f};
    scene.add(a);
    scene.add(b);
    for (int frame = 0; frame < 6; ++frame) scene.step(0.02f);
    EXPECT_LT(a.m_Position.x, b.m_Position.x);
    EXPECT_LT(a.m_Velocity.x, 0.0f);
    EXPECT_GT(b.m_Velocity.x, 0.0f);
}

TEST(ReviewDecisions, NoBumpWhereTwoBodiesMeetInOnePlane) {
    // Starts a tenth of a millimetre apart, so some sub-step ends with the
    // ball right over the shared edge.
    for (int start = 0; start < 12; ++start) {
        Scene scene;
        RigidBody left, right;
        giveMesh(left, makeGridMesh(0.2f, 0.2f, 1, 1));
        giveMesh(right, makeGridMesh(0.2f, 0.2f, 1, 1));
        left.setMatrix(translationMatrix({-0.1f, 0.0f, 0.0f}));
        right.setMatrix(translationMatrix({0.1f, 0.0f, 0.0f}));
        scene.add(left);
        scene.add(right);
        Ball b;
        b.m_Position = {-0.06f - 1e-4f * static_cast<f32>(start), Ball::kDefaultRadius, 0.013f};
        b.m_Velocity = {1.0f, 0.0f, 0.0f};
        b.m_AngularVelocity = {0.0f, 0.0f, -1.0f / Ball::kDefaultRadius};  // rolling
        scene.add(b);
        f32 worst = 0.0f;
        for (int i = 0; i < 100; ++i) {  // 0.12 s: across the seam at x = 0
            scene.step(Scene::kDefaultSlice);
            worst = std::fmax(worst, std::fabs(b.m_Velocity.y));
        }
        EXPECT_GT(b.m_Position.x, 0.03f) << start;
        EXPECT_LT(worst, 1e-4f) << start;
    }
}

TEST(ReviewDecisions, ABodyWhoseMatrixIsWrittenIsHitWhereItNowStands) {
    Scene scene;
    scene.m_Gravity = {};
    RigidBody wall;
    giveMesh(wall, makeBoxMesh({0.0f, -0.1f, -0.1f}, {0.01f, 0.1f, 0.1f}));
    wall.m_Follow = false;
    wall.setMatrix(translationMatrix({-0.5f, 0.0f, 0.0f}));
    scene.add(wall);
    Ball b;
    scene.add(b);
    scene.step(kFrame);  // the scene has seen the wall where it was
    wall.m_Matrix = translationMatrix({0.05f, 0.0f, 0.0f});
    b.m_Velocity = {1.0f, 0.0f, 0.0f};
    for (int frame = 0; frame < 12; ++frame) {
        scene.step(kFrame);
        ASSERT_LT(b.m_Position.x, 0.05f - b.m_Radius + 1e-4f) << frame;
    }
    EXPECT_LT(b.m_Velocity.x, 0.0f);
}

TEST(ReviewDecisions, SlowDownOnlySlows) {
    struct Case {
        const char* what;
        f32 c0, c1, c2;
        f32 speedAfter;
    };
    const Case cases[] = {
        {"negative constant", -1.0f, 0.0f, 0.0f, 1.0f},
        {"negative quadratic", 0.0f, 0.0f, -5.0f, 1.0f},
        {"not a number", NAN, 0.0f, 0.0f, 1.0f},
        {"none", 0.0f, 0.0f, 0.0f, 1.0f},
        {"gentle constant", 0.1f, 0.0f, 0.0f, 0.999f},
    };
    for (const Case& k : cases) {
        Scene scene;
        scene.m_Gravity = {};
        Ball b;
        b.m_Velocity = {0.6f, 0.0f, 0.8f};
        b.m_AngularVelocity = {0.0f, 1.0f, 0.0f};
        const f32 coefficients[3] = {k.c0, k.c1, k.c2};
        for (int i = 0; i < 3; ++i) b.m_LinearSlow[i] = b.m_AngularSlow[i] = coefficients[i];
        scene.add(b);
        scene.step(0.01f);
        EXPECT_NEAR(b.m_Velocity.length(), k.speedAfter, 1e-5f) << k.what;
        EXPECT_NEAR(b.m_AngularVelocity.length(), k.speedAfter, 1e-5f) << k.what;
        EXPECT_NEAR(b.m_Velocity.z / b.m_Velocity.x, 0.8f / 0.6f, 1e-5f) << k.what;
    }
}

TEST(ContactFidelity, LongSweptMovesGlideOverTheInnerEdgesOfAFloorAndAWall) {
    // With long sub-steps every move is swept; the seams of the surface the
    // ball lies against must not stop it.
    Scene scene;
    scene.setTimeSlice(0.02f);
    RigidBody floor, wall;
    giveMesh(floor, makeGridMesh(1.0f, 1.0f, 10, 10));
    giveMesh(wall, makeBoxMesh({-0.5f, 0.0f, 0.05f}, {0.5f, 0.05f, 0.06f}));
    smooth(scene.material(0), 0.0f);
    scene.add(floor);
    scene.add(wall);
    Ball b;
    b.m_Position = {-0.3f, Ball::kDefaultRadius, 0.05f - Ball::kDefaultRadius};  // against the wall
    b.m_Velocity = {2.0f, 0.0f, 0.0f};
    scene.add(b);
    for (int frame = 0; frame < 18; ++frame) scene.step(kFrame);  // 0.3 s
    EXPECT_NEAR(b.m_Position.x, 0.3f, 0.01f);
    EXPECT_NEAR(b.m_Velocity.x, 2.0f, 0.01f);
    EXPECT_NEAR(b.m_Position.y, Ball::kDefaultRadius, 1e-3f);
}

TEST(ContactFidelity, ABallAgainstAGuideThatSlopesDownTheTiltedTableRollsAlongIt) {
    // A guide wall across the tilted table, its far end lower: a ball lying
    // in the corner of guide and playfield has gravity along the guide and
    // must roll down it, whether let go there at rest or rolling into it
    // from above. What it gains may not exceed what gravity did on it.
    struct Case {
        f32 degrees;  // of the guide across the table
        f32 above;    // how far up the table from the guide it is let go
    };
    const Case cases[] = {{15.0f, 0.0f}, {15.0f, 0.05f}, {8.0f, 0.0f}, {30.0f, 0.0f}, {30.0f, 0.1f}};
    const f32 tilt = TestTable::kTiltDegrees * 3.14159265f / 180.0f;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "guide at " << k.degrees << " degrees, let go " << k.above << " m above it");
        Scene scene;
        scene.m_Gravity = Vector3_float{0.0f, -std::cos(tilt), std::sin(tilt)} * 9.81f;
        scene.material(2).restitution = 0.5f;
        RigidBody floor, guide;
        giveMesh(floor, makeGridMesh(1.0f, 1.0f, 4, 4));
        // Its face at local z = 0 looks up the table; local +x runs down it.
        const f32 a = k.degrees * 3.14159265f / 180.0f;
        giveMesh(guide, makeBoxMesh({-0.3f, 0.0f, 0.0f}, {0.3f, 0.05f, 0.006f}));
        guide.setMatrix(poseMatrix(rotationAbout({0.0f, 1.0f, 0.0f}, -a), {}));
        guide.m_Material = 2;
        scene.add(floor);
        scene.add(guide);
        const Vector3_float down = guide.m_Matrix.transformDirection({1.0f, 0.0f, 0.0f});
        const Vector3_float out = guide.m_Matrix.transformDirection({0.0f, 0.0f, -1.0f});
        Ball b;
        b.m_Position = Point3_float{0.0f, Ball::kDefaultRadius, -k.above} + down * -0.1f +
                       out * (Ball::kDefaultRadius + 1e-5f);
        scene.add(b);
        const Point3_float start = b.m_Position;
        for (int frame = 0; frame < 60; ++frame) scene.step(kFrame);
        // Sliding without friction it would cover g sin(tilt) sin(a) t^2 / 2
        // along the guide in 1 s; rolling in the corner takes a share of
        // that into spin.
        const f32 frictionless = 0.5f * 9.81f * std::sin(tilt) * std::sin(a);
        EXPECT_GT(dot(b.m_Position - start, down), 0.3f * frictionless) << "speed " << b.m_Velocity.length();
        EXPECT_GT(b.m_Velocity.length(), 0.3f * 2.0f * frictionless);
        const f32 gravityWork = dot(scene.m_Gravity, b.m_Position - start) / b.m_InvMass;
        EXPECT_LE(b.kineticEnergy(), 1.005f * gravityWork);
        EXPECT_NEAR(b.m_Position.y, Ball::kDefaultRadius, 1e-3f);
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
