/*
 * Checks what effectors do to a ball that touches them: when a bumper or half slingshot kicks, in
 * which direction and how hard, and when the contact is recorded. The direct tests build a Hit and
 * pass it to onContact, which isolates the response from collision detection. The others put
 * bodies and balls into a Scene and step it, so detection, response and the per-frame clearing run
 * together. The last two tests cover the deletion of a collider that is still in a scene, and
 * parameters that are NaN or infinite.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "BodyTestHelpers.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace BodyTest;
using Physics::Ball;
using Physics::Contact;
using Physics::ContactContext;

namespace {

// One hand-made contact with everything onContact is given. Context and contact point into the
// same object, so a Hit must be used where it was built; a copy would still point at the
// original's ball and material. The body is only referred to and must outlive the Hit.
struct Hit {
    Physics::MaterialProperties material;
    ContactContext context;
    Ball ball;
    Contact c;
    Hit(Physics::RigidBodyBase& body, const Qe::Point3_float& point, const Qe::Vector3_float& normal, f32 speed) {
        // With no bounce and no friction the contact merely stops the ball, so the velocity left
        // afterwards is the kick alone.
        material.restitution = 0.0f;
        material.staticFriction = material.kineticFriction = 0.0f;
        context.material = &material;
        // The normal points the way the ball travels, into the body. A normal of (-1, 0, 0) at
        // speed 1 is a ball flying towards -x that meets the body's +x side.
        ball.m_Velocity = normal * speed;
        c.ball = &ball;
        c.body = &body;
        c.normal = normal;
        c.point = point;
        c.normalVelocity = speed;
    }
};

} // namespace

TEST(Bumper, KicksAwayFromItsCentreAtTheThreshold) {
    struct Case {
        const char* what;
        Qe::Point3_float point;
        Qe::Vector3_float normal;
        f32 speed;
        bool hit;
        Qe::Vector3_float velocityAfter;
    };
    const f32 s = 0.70710678f;
    // The kick is horizontal and has the full strength of 2 whatever the impact speed. Its
    // direction runs from the centre to the contact point with the height ignored: (0.03, 0.02,
    // 0.03) gives (s, 0, s). Straight above the centre that direction vanishes and the reversed
    // normal decides, so (-0.6, -0.8, 0) kicks along +x. If the normal has no horizontal part
    // either, the hit still counts but the ball gets no kick.
    const Case cases[] = {
        {"at the threshold", {0.03f, 0.01f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 1.0f, true, {2.0f, 0.0f, 0.0f}},
        {"below the threshold", {0.03f, 0.01f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 0.99f, false, {0.0f, 0.0f, 0.0f}},
        {"off the diagonal", {0.03f, 0.02f, 0.03f}, {-s, 0.0f, -s}, 1.5f, true, {2.0f * s, 0.0f, 2.0f * s}},
        {"straight above the centre", {0.0f, 0.03f, 0.0f}, {-0.6f, -0.8f, 0.0f}, 1.25f, true, {2.0f, 0.0f, 0.0f}},
        {"straight down onto the centre", {0.0f, 0.03f, 0.0f}, {0.0f, -1.0f, 0.0f}, 1.0f, true, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& k : cases) {
        Bumper bumper;
        bumper.initialize();
        bumper.m_KickThreshold = 1.0f;
        bumper.m_KickStrength = 2.0f;
        // Without randomness the kick can be compared exactly, and the context needs no scene to
        // draw from.
        bumper.m_KickRandomness = 0.0f;
        Hit h(bumper, k.point, k.normal, k.speed);
        bumper.onContact(h.c, h.context);
        EXPECT_EQ(bumper.m_Hit, k.hit) << k.what;
        EXPECT_NEAR(h.ball.m_Velocity.x, k.velocityAfter.x, 1e-5f) << k.what;
        EXPECT_NEAR(h.ball.m_Velocity.y, k.velocityAfter.y, 1e-5f) << k.what;
        EXPECT_NEAR(h.ball.m_Velocity.z, k.velocityAfter.z, 1e-5f) << k.what;
        bumper.reset();
        EXPECT_FALSE(bumper.m_Hit);
    }
}

TEST(Bumper, EqualThresholdsKickWithoutRecordingAndTheFrameClearsTheHit) {
    // The ball arrives at speed 1, equal to the kick threshold. Kicking includes equality but
    // recording a contact does not: registration at 1.0 leaves the list empty, while 0.5 records
    // one contact.
    for (f32 registration : {1.0f, 0.5f}) {
        Physics::Scene scene;
        // Gravity would change the arrival speed, and the test depends on it being exactly the
        // threshold.
        scene.m_Gravity = {};
        Bumper bumper;
        giveSphere(bumper, 0.02f);
        bumper.m_KickThreshold = 1.0f;
        bumper.m_KickStrength = 1.0f;
        bumper.m_ContactRegistrationVelocity = registration;
        scene.add(bumper);
        bumper.initialize();
        Ball b;
        // The gap to the sphere is 0.0005 and the ball covers 0.001 in one step, so the contact
        // falls within the first step.
        b.m_Position = {-0.02f - Ball::kDefaultRadius - 0.0005f, 0.0f, 0.0f};
        b.m_Velocity = {1.0f, 0.0f, 0.0f};
        scene.add(b);
        scene.step(0.001f);
        EXPECT_TRUE(bumper.m_Hit) << registration;
        EXPECT_EQ(bumper.m_Contacts.count, registration < 1.0f ? 1 : 0) << registration;
        EXPECT_LT(b.m_Velocity.x, -0.5f) << registration;  // kicked back
        scene.step(0.001f);  // a new frame clears the flag
        EXPECT_FALSE(bumper.m_Hit);
    }
}

TEST(Bumper, RandomnessTurnsTheKickWithinItsSpread) {
    Physics::Scene scene;
    Bumper bumper;
    bumper.m_KickStrength = 1.0f;
    bumper.m_KickRandomness = 0.5f;
    for (int i = 0; i < 20; ++i) {
        Hit h(bumper, {0.03f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 1.0f);
        // The bumper is not in this scene; the scene only lends its random generator to the
        // contact.
        h.context.scene = &scene;
        bumper.onContact(h.c, h.context);
        // Randomness adds a sideways part and leaves the outward part at 1, so a kick can reach a
        // length of about 1.118, the root of 1 + 0.25.
        EXPECT_FLOAT_EQ(h.ball.m_Velocity.x, 1.0f);
        EXPECT_LE(std::fabs(h.ball.m_Velocity.z), 0.5f);
    }
    EXPECT_NE(scene.m_Random.state, 0u);  // drawn from the scene's generator
}

TEST(HalfSlingShot, KicksAlongItsZAxisHarderFurtherAlongX) {
    const Qe::Vector3_float front{0.0f, 0.0f, -1.0f};  // the ball strikes the face moving along -Z
    struct Case {
        const char* what;
        f32 offset, threshold;
        Qe::Vector3_float normal;
        bool hit;
        f32 kick;
    };
    // The kick is the base strength plus the offset along X times m_Strength: 1 + 0.02 * 50 = 2,
    // and behind the origin 1 - 0.01 * 50 = 0.5. A threshold of -1 lets even a negative offset
    // pass, so the rows at the back and far end that use it are refused for their direction alone.
    const Case cases[] = {
        {"offset ahead", 0.02f, 0.01f, front, true, 1.0f + 0.02f * 50.0f},
        {"offset behind", -0.02f, 0.01f, front, false, 0.0f},
        {"too slow for the offset", 0.004f, 0.01f, front, false, 0.0f},
        {"behind with no threshold", -0.01f, -1.0f, front, true, 1.0f - 0.01f * 50.0f},
        // Only bounced: a kick along Z would drive the ball into the body.
        {"at its back", 0.02f, 0.01f, {0.0f, 0.0f, 1.0f}, false, 0.0f},
        {"at its back with no threshold", 0.02f, -1.0f, {0.0f, 0.0f, 1.0f}, false, 0.0f},
        {"at its far end", 0.02f, -1.0f, {1.0f, 0.0f, 0.0f}, false, 0.0f},
        {"on the edge of its back", 0.02f, -1.0f, {0.6f, 0.0f, 0.8f}, false, 0.0f},
    };
    for (const Case& k : cases) {
        HalfSlingShot sling;
        sling.initialize();
        sling.m_KickThreshold = k.threshold;
        sling.m_BaseStrength = 1.0f;
        sling.m_Strength = 50.0f;
        // The face lies along local X.
        Hit h(sling, {k.offset, 0.01f, 0.0f}, k.normal, 2.0f);
        sling.onContact(h.c, h.context);
        EXPECT_EQ(sling.m_Hit, k.hit) << k.what;
        EXPECT_NEAR(h.ball.m_Velocity.z, k.kick, 1e-5f) << k.what;
        EXPECT_NEAR(h.ball.m_Velocity.x, 0.0f, 1e-6f) << k.what;
    }
}

TEST(HalfSlingShot, ABallLyingAgainstItsBackIsNotKickedIntoIt) {
    // A slingshot that kicks along world -x, and a ball rolled against its
    // back from that side with gravity pressing it there.
    Physics::Scene scene;
    scene.m_Gravity = {-1.0f, -9.8f, 0.0f};
    Collider floor;
    giveMesh(floor, Physics::makeGridMesh(0.4f, 0.4f, 2, 2));
    scene.add(floor);
    HalfSlingShot sling;
    // In the world the slab spans x from -0.005 to 0.005, y from 0 to 0.04 and z from -0.05 to
    // 0.05, so it stands on the floor across the ball's path.
    giveMesh(sling, Physics::makeBoxMesh({0.0f, -0.04f, -0.005f}, {0.10f, 0.04f, 0.005f}));
    Qe::Matrix3x4c_float pose = Physics::translationMatrix({0.0f, 0.0f, 0.05f});
    pose.setRow(0, {0.0f, 0.0f, -1.0f});  // x along the face
    pose.setRow(1, {0.0f, -1.0f, 0.0f});
    pose.setRow(2, {-1.0f, 0.0f, 0.0f});  // kicks towards -x; its back faces +x
    sling.setMatrix(pose);
    sling.initialize();
    sling.m_KickThreshold = 0.01f;
    sling.m_BaseStrength = 0.5f;
    sling.m_Strength = 2.0f;
    // Touches slower than this are not recorded, so a ball at rest against the back adds nothing
    // to the count below.
    sling.m_ContactRegistrationVelocity = 0.05f;
    scene.add(sling);
    Ball b;
    // Starts 0.02 clear of the back face, at the height of a ball lying on the floor.
    b.m_Position = {0.005f + Ball::kDefaultRadius + 0.02f, Ball::kDefaultRadius, 0.0f};
    b.m_Velocity = {-0.5f, 0.0f, 0.0f};
    scene.add(b);
    int contacts = 0;
    for (int frame = 0; frame < 120; ++frame) {
        scene.step(1.0f / 60.0f);
        EXPECT_FALSE(sling.m_Hit) << frame;
        contacts += sling.m_Contacts.count;
        // Rolling in from 0.02 away under a pull of 1 can raise the speed from 0.5 to about 0.54,
        // the root of 0.25 + 0.04. Anything above 0.6 would need a push from the slingshot.
        EXPECT_LT(b.m_Velocity.length(), 0.6f) << frame;
    }
    EXPECT_LT(contacts, 10) << "a few bounces, then the ball lies still against it";
    EXPECT_NEAR(b.m_Position.x, 0.005f + Ball::kDefaultRadius, 1e-3f);
}

TEST(Collider, DeletingItFreesItsShapeAndContacts) {
    Physics::Scene scene;
    scene.m_Gravity = {};
    Ball b;
    b.m_Position = {-Ball::kDefaultRadius - 0.0005f, 0.0f, 0.0f};
    b.m_Velocity = {1.0f, 0.0f, 0.0f};
    scene.add(b);
    auto* collider = new Collider;
    giveMesh(*collider, Physics::makeBoxMesh({0.0f, -0.05f, -0.05f}, {0.01f, 0.05f, 0.05f}));
    // Zero lets the hit be recorded, so the collider holds a contact as well as a mesh when it is
    // deleted.
    collider->m_ContactRegistrationVelocity = 0.0f;
    scene.add(*collider);
    scene.step(0.001f);
    EXPECT_EQ(collider->m_Contacts.count, 1);
    EXPECT_LT(b.m_Velocity.x, 0.0f);
    delete collider;  // AddressSanitizer reports any leak or later use
    EXPECT_EQ(scene.staticBodies().count, 0);
    // Stepping again after the deletion would touch freed memory if the scene still held a pointer
    // to the collider.
    scene.step(1.0f / 60.0f);
}

TEST(Bodies, ParametersThatAreNotNumbersNeverReachABall) {
    const f32 nan = NAN;
    const f32 inf = INFINITY;
    // NaN makes every ordered comparison false, so a plain clamp can let it through, and an
    // infinity turns into NaN once multiplied by zero. Both signs of infinity are tried because a
    // one-sided limit stops only one of them.
    for (f32 bad : {nan, inf, -inf}) {
        // Declared first so that it is destroyed last, after the bodies and balls added to it.
        Physics::Scene scene;
        Arm arm;
        makeFlipper(arm, {0.0f, 0.0f, 0.0f});
        arm.m_InverseMoment = bad;
        arm.m_UpwardAcceleration = bad;
        arm.m_MaxAngle = bad;
        arm.m_Stroke = true;
        scene.add(arm);
        Spinner spinner;
        giveMesh(spinner, Physics::makeBoxMesh({-0.02f, -0.03f, -0.002f}, {0.02f, 0.0f, 0.002f}));
        spinner.setMatrix(Physics::translationMatrix({0.15f, 0.05f, 0.0f}));
        spinner.initialize();
        spinner.m_InverseMoment = bad;
        spinner.m_Mass = bad;
        spinner.m_Friction[1] = bad;
        spinner.setSpring(0, bad, bad);
        spinner.enableSpring(0, true);
        scene.add(spinner);
        Diverter diverter;
        giveMesh(diverter, Physics::makeBoxMesh({-0.02f, -0.03f, -0.002f}, {0.02f, 0.0f, 0.002f}));
        diverter.setMatrix(Physics::translationMatrix({-0.15f, 0.05f, 0.0f}));
        diverter.initialize();
        diverter.m_InverseMoment = bad;
        diverter.m_Friction[2] = bad;
        scene.add(diverter);
        VariTarget target;
        giveMesh(target, Physics::makeBoxMesh({0.0f, 0.0f, -0.02f}, {0.005f, 0.03f, 0.02f}));
        target.setMatrix(Physics::translationMatrix({0.0f, 0.0f, 0.15f}));
        target.initialize();
        target.m_MassInverse = bad;
        target.m_Strength = bad;
        target.m_LockTime = bad;
        scene.add(target);
        Bumper bumper;
        giveSphere(bumper, 0.02f);
        bumper.setMatrix(Physics::translationMatrix({0.0f, 0.0f, -0.15f}));
        bumper.m_KickStrength = bad;
        bumper.m_KickRandomness = bad;
        scene.add(bumper);
        HalfSlingShot sling;
        giveMesh(sling, Physics::makeBoxMesh({-0.03f, 0.0f, -0.005f}, {0.03f, 0.03f, 0.0f}));
        sling.setMatrix(Physics::translationMatrix({0.0f, 0.0f, -0.3f}));
        sling.m_Strength = bad;
        sling.m_KickThreshold = bad;
        scene.add(sling);

        // One ball for each body, in the order arm, spinner, diverter, target, bumper, slingshot.
        // The fourth flies along +x and the others along -z.
        Ball balls[6];
        const Qe::Point3_float at[6] = {{0.05f, 0.015f, 0.1f},  {0.15f, 0.0f, 0.1f},  {-0.15f, 0.0f, 0.1f},
                                        {-0.05f, 0.015f, 0.15f}, {0.0f, 0.0f, -0.05f}, {0.0f, 0.015f, -0.2f}};
        const Qe::Vector3_float towards[6] = {{0.0f, 0.0f, -3.0f}, {0.0f, 0.0f, -3.0f}, {0.0f, 0.0f, -3.0f},
                                              {3.0f, 0.0f, 0.0f},  {0.0f, 0.0f, -3.0f}, {0.0f, 0.0f, -3.0f}};
        for (int i = 0; i < 6; ++i) {
            balls[i].m_Position = at[i];
            balls[i].m_Velocity = towards[i];
            // Without gravity the balls keep to their straight lines until something deflects
            // them. At speed 3 the 20 frames allow a path of 1, far more than the distance to the
            // bodies.
            balls[i].m_GravityFactor = 0.0f;
            scene.add(balls[i]);
        }
        for (int frame = 0; frame < 20; ++frame) scene.step(1.0f / 60.0f);
        for (const Ball& b : balls) {
            EXPECT_TRUE(Physics::isFinite(b.m_Position)) << bad;
            EXPECT_TRUE(Physics::isFinite(b.m_Velocity)) << bad;
            EXPECT_TRUE(Physics::isFinite(b.m_AngularVelocity)) << bad;
        }
        // The four bodies that move must keep a finite pose as well, since a bad matrix would
        // reach a ball at a later contact.
        for (const Physics::RigidBodyBase* body :
             {static_cast<const Physics::RigidBodyBase*>(&arm), static_cast<const Physics::RigidBodyBase*>(&spinner),
              static_cast<const Physics::RigidBodyBase*>(&diverter),
              static_cast<const Physics::RigidBodyBase*>(&target)})
            EXPECT_TRUE(Physics::isFinite(body->m_Matrix)) << bad;
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
