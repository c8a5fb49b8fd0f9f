// The synthetic table (7,200-triangle playfield, walls, posts, a sensor)
// simulated at 60 Hz frames with the default slice, with 1 and 4 balls in
// play. Counters: simulated seconds per wall second (sim_x_realtime) and
// wall time per physics sub-step (per_substep).
//
// BM_Elements runs three simulations of the same table frame by frame,
// interleaved in one loop so they share the machine's state: the bare
// table, the table with two flippers stroking every second, a bumper, two
// slingshots and a spinner, and Bullet Physics stepping the same triangles
// and balls. It reports each one's simulated seconds per wall second and
// the ratios.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <chrono>
#include <memory>
#include <vector>

#include "physics/TestTable.h"
#include "table/Bodies.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Physics;

namespace {

// One simulated frame. The loops below count in these, so 120 frames are two simulated seconds
// between launches and 60 frames are one second between flipper strokes.
constexpr f32 kFrame = 1.0f / 60.0f;

// Launches, as a plunger or a flipper would, so the balls keep moving
// instead of settling against the bottom wall.
void relaunch(Scene& scene, int round) {
    // BulletTable::relaunch holds a copy of these six velocities. Change both together, or the
    // compared simulations no longer get the same launches.
    static const Qe::Vector3_float shots[6] = {{0.4f, 0.0f, -3.8f}, {-1.5f, 0.0f, -3.5f}, {2.5f, 0.0f, -2.5f},
                                  {-3.0f, 0.0f, -2.0f}, {0.2f, 0.0f, -4.0f}, {1.0f, 0.0f, -3.0f}};
    // Replaces the velocity and leaves the position alone. The round shifts the list by one shot
    // per ball: in round 5, ball 0 takes shot 5 and ball 1 wraps round to shot 0.
    for (int i = 0; i < scene.ballCount(); ++i) scene.ball(i).m_Velocity = shots[(round + i) % 6];
}

void BM_TestTable(benchmark::State& state) {
    const int balls = static_cast<int>(state.range(0));
    TestTable table(60, 60);
    // Starts the balls 0.1 apart along x: four balls stand at -0.15, -0.05, 0.05 and 0.15, each
    // one radius above y = 0.
    for (int i = 0; i < balls; ++i)
        table.addBall({-0.15f + 0.1f * static_cast<f32>(i), Ball::kDefaultRadius, 0.3f}, {});
    relaunch(table.scene, 0);
    s64 frames = 0;
    s64 subSteps = 0;
    for (auto _ : state) {
        // Frames 0, 120 and 240 give rounds 0, 1 and 2. Frame 0 repeats the launch made before the
        // loop, with the same velocities.
        if (frames % 120 == 0) relaunch(table.scene, static_cast<int>(frames / 120));
        // step() returns how many sub-steps it ran for this frame; per_substep needs the sum.
        subSteps += table.scene.step(kFrame);
        ++frames;
    }
    benchmark::DoNotOptimize(table.scene.ball(0).m_Position);
    // kIsRate divides by the measured time: 6,000 frames are 100 simulated seconds, which done in
    // half a second reads as 200.
    state.counters["sim_x_realtime"] = benchmark::Counter(static_cast<double>(frames) * kFrame, benchmark::Counter::kIsRate);
    // kInvert turns sub-steps per second into seconds per sub-step, so a lower number is better
    // here.
    state.counters["per_substep"] = benchmark::Counter(static_cast<double>(subSteps),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["triangles"] = table.playfieldTriangles();
}
BENCHMARK(BM_TestTable)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- element table

void giveMesh(RigidBodyBase& body, TriangleMesh&& mesh) {
    CollisionShape s;
    s.setMesh(static_cast<TriangleMesh&&>(mesh));
    body.setShape(static_cast<CollisionShape&&>(s));
}

// Places a flipper for either side. Rows 0 and 2 change sign together, which keeps the determinant
// at +1: the right flipper is a rotated copy of the left one. Changing just one of the signs would
// make it a mirror image and turn the mesh inside out.
Qe::Matrix3x4c_float flipperNode(const Qe::Point3_float& pivot, bool left) {
    Qe::Matrix3x4c_float m = Qe::Matrix3x4c_float::identity;
    // The bat points inwards; the hinge is turned so a stroke swings the tip
    // up the table.
    m.setRow(0, {left ? 1.0f : -1.0f, 0.0f, 0.0f});
    m.setRow(1, {0.0f, 0.0f, -1.0f});
    m.setRow(2, {0.0f, left ? 1.0f : -1.0f, 0.0f});
    m.setTranslation(pivot);
    return m;
}

// The bare table with moving parts added to the same scene. The constructor starts the balls
// exactly as BM_Elements does for the bare table, so the difference in time between the two comes
// from the parts and from what they do to the balls.
struct ElementTable {
    explicit ElementTable(int balls) : table(60, 60) {
        for (int i = 0; i < 2; ++i) {
            Arm& arm = flippers[i];
            // The box starts at x = 0, so the hinge is at one end of the bat. With pivots at -0.11
            // and 0.11 and bats 0.08 long pointing inwards, the tips lie at -0.03 and 0.03, a gap
            // of 0.06.
            giveMesh(arm, makeBoxMesh({0.0f, -0.01f, 0.0f}, {0.08f, 0.01f, 0.03f}));
            arm.setMatrix(flipperNode({i == 0 ? -0.11f : 0.11f, 0.0f, 0.42f}, i == 0));
            arm.initialize();
            arm.m_ContactRegistrationVelocity = 0.0f;
            table.scene.add(arm);
        }
        Physics::CollisionShape sphere;
        sphere.setSphere(0.02f);
        bumper.setShape(static_cast<Physics::CollisionShape&&>(sphere));
        bumper.setMatrix(translationMatrix({0.0f, 0.0f, -0.3f}));
        bumper.m_KickThreshold = 0.2f;
        bumper.m_KickStrength = 1.5f;
        bumper.m_KickRandomness = 0.2f;
        bumper.initialize();
        table.scene.add(bumper);
        for (int i = 0; i < 2; ++i) {
            HalfSlingShot& s = slings[i];
            giveMesh(s, makeBoxMesh({-0.04f, 0.0f, -0.005f}, {0.04f, 0.03f, 0.005f}));
            s.setMatrix(translationMatrix({i == 0 ? -0.17f : 0.17f, 0.0f, 0.25f}));
            s.m_KickThreshold = 0.01f;
            s.m_BaseStrength = 1.0f;
            s.m_Strength = 10.0f;
            s.initialize();
            table.scene.add(s);
        }
        // The plate hangs below its own origin, from y = -0.025 to 0. With the node at 0.035 its
        // lower edge is 0.01 above y = 0, low enough for a rolling ball to strike it.
        giveMesh(spinner, makeBoxMesh({-0.02f, -0.025f, -0.001f}, {0.02f, 0.0f, 0.001f}));
        spinner.setMatrix(translationMatrix({0.1f, 0.035f, -0.1f}));
        spinner.initialize();
        spinner.m_InverseMoment = 2000.0f;
        spinner.m_Mass = 0.005f;
        // Negative because the plate hangs under its axis; about half its height of 0.025.
        spinner.m_CentreOfMassDistance = -0.012f;
        spinner.m_Friction[0] = 0.5f;
        table.scene.add(spinner);
        for (int i = 0; i < balls; ++i)
            table.addBall({-0.15f + 0.1f * static_cast<f32>(i), Ball::kDefaultRadius, 0.3f}, {});
        relaunch(table.scene, 0);
    }
    // Expects n to count up by one from 0, since launches and strokes are picked by the frame
    // number. Frames 0, 60 and 120 stroke both flippers, and frames 0 and 120 also launch the
    // balls.
    void frame(s64 n) {
        if (n % 120 == 0) relaunch(table.scene, static_cast<int>(n / 120));
        if (n % 60 == 0)
            for (Arm& a : flippers) a.m_Stroke = true;
        table.scene.step(kFrame);
    }

    // Declared before the parts, so it is built before them and destroyed after them.
    TestTable table;
    Arm flippers[2];
    Bumper bumper;
    HalfSlingShot slings[2];
    Spinner spinner;
};

// ---------------------------------------------------------------- Bullet

// The same table in Bullet: the same triangles (one static triangle-mesh
// body each, with internal-edge correction so balls do not hop on seams),
// the same balls and gravity, 60 Hz frames in sub-steps of the same slice.
class BulletTable {
public:
    explicit BulletTable(int balls) : m_Dispatcher(&m_Config), m_World(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Config) {
        // This hook is one global for all of Bullet, not a setting of this world. Bullet calls it
        // just for contacts where a body carries CF_CUSTOM_MATERIAL_CALLBACK, which addMesh sets.
        gContactAddedCallback = adjustEdges;
        // Built for its gravity alone and gone when the constructor ends. The meshes are made
        // afresh from the same sizes.
        TestTable source(60, 60);
        m_World.setGravity(toBullet(source.scene.m_Gravity));
        // Rebuild the source table's meshes: playfield, walls, posts.
        addMesh(makeGridMesh(TestTable::kWidth, TestTable::kLength, 60, 60), {}, 0.15f);
        addMesh(makeWallMesh(TestTable::kWidth, TestTable::kLength, TestTable::kWallHeight), {}, 0.5f);
        for (int i = 0; i < TestTable::kPosts; ++i)
            addMesh(makePostMesh(TestTable::kPostRadius, 0.05f, 12), TestTable::postPosition(i), 0.5f);
        m_Sphere = std::make_unique<btSphereShape>(Ball::kDefaultRadius);
        const btScalar mass = 0.12f;
        btVector3 inertia;
        // Bullet does not work this out from the shape when a body is built. With zero inertia the
        // balls would never spin and would slide instead of rolling.
        m_Sphere->calculateLocalInertia(mass, inertia);
        for (int i = 0; i < balls; ++i) {
            btTransform t;
            t.setIdentity();
            t.setOrigin({-0.15f + 0.1f * static_cast<f32>(i), Ball::kDefaultRadius, 0.3f});
            m_States.push_back(std::make_unique<btDefaultMotionState>(t));
            btRigidBody::btRigidBodyConstructionInfo info(mass, m_States.back().get(), m_Sphere.get(), inertia);
            // Bullet multiplies the restitution of the two bodies, so 1 here leaves the mesh's own
            // value: 0.15 on the playfield, 0.5 on walls and posts. Friction is multiplied as
            // well: 0.12 * 0.12 = 0.0144.
            info.m_restitution = 1.0f;
            info.m_friction = 0.12f;
            m_Balls.push_back(std::make_unique<btRigidBody>(info));
            // A ball that came to rest would otherwise be put to sleep and skipped, which would
            // make Bullet's frames cheaper than the work being compared.
            m_Balls.back()->setActivationState(DISABLE_DEACTIVATION);
            m_World.addRigidBody(m_Balls.back().get());
        }
        relaunch(0);
    }
    // The world keeps bare pointers to the bodies, and the vectors owning them are destroyed
    // before m_World. They have to leave the world first, or its destructor would reach into freed
    // bodies.
    ~BulletTable() {
        for (auto& b : m_Balls) m_World.removeRigidBody(b.get());
        for (auto& b : m_Statics) m_World.removeRigidBody(b.get());
    }
    void frame(s64 n) {
        if (n % 120 == 0) relaunch(static_cast<int>(n / 120));
        // Bullet carries the part of a frame that does not fill a slice over to the next call.
        // Time beyond 64 slices is dropped, so a slice shorter than about 0.26 ms (1/60 s / 64)
        // would make it simulate less than the others.
        m_World.stepSimulation(kFrame, 64, Scene::kDefaultSlice);
    }
    btVector3 position(int i) const { return m_Balls[static_cast<size_t>(i)]->getWorldTransform().getOrigin(); }

private:
    static btVector3 toBullet(const Qe::Tuple3_float& v) { return {v.x, v.y, v.z}; }

    // Moves contact normals on inner mesh edges back onto the faces.
    static bool adjustEdges(btManifoldPoint& cp, const btCollisionObjectWrapper* ball, int, int,
                            const btCollisionObjectWrapper* mesh, int part, int index) {
        // The mesh goes first here, the other way round from the callback, and part and index name
        // its triangle. The correction is written into cp.
        btAdjustInternalEdgeContacts(cp, mesh, ball, part, index);
        return false;
    }

    void relaunch(int round) {
        static const btVector3 shots[6] = {{0.4f, 0.0f, -3.8f}, {-1.5f, 0.0f, -3.5f}, {2.5f, 0.0f, -2.5f},
                                           {-3.0f, 0.0f, -2.0f}, {0.2f, 0.0f, -4.0f}, {1.0f, 0.0f, -3.0f}};
        for (size_t i = 0; i < m_Balls.size(); ++i) m_Balls[i]->setLinearVelocity(shots[(static_cast<size_t>(round) + i) % 6]);
    }

    // Copies the triangles into Bullet's own mesh and builds a static body from it. Each object
    // points to the one before it without owning it, so all four are kept in the member vectors
    // for as long as the world runs.
    void addMesh(const TriangleMesh& mesh, const Qe::Point3_float& at, f32 restitution) {
        auto triangles = std::make_unique<btTriangleMesh>();
        for (int i = 0; i < mesh.triangleCount(); ++i) {
            const u32* t = mesh.triangle(i);
            triangles->addTriangle(toBullet(mesh.vertex(static_cast<int>(t[0]))),
                                   toBullet(mesh.vertex(static_cast<int>(t[1]))),
                                   toBullet(mesh.vertex(static_cast<int>(t[2]))));
        }
        auto shape = std::make_unique<btBvhTriangleMeshShape>(triangles.get(), true);
        auto edges = std::make_unique<btTriangleInfoMap>();
        // Needs the finished shape; it also attaches the map to the shape, where
        // btAdjustInternalEdgeContacts looks it up.
        btGenerateInternalEdgeInfo(shape.get(), edges.get());
        btTransform t;
        t.setIdentity();
        t.setOrigin(toBullet(at));
        // Mass 0 makes the body static. Without a motion state its place comes from
        // m_startWorldTransform.
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape.get());
        info.m_startWorldTransform = t;
        info.m_restitution = restitution;
        info.m_friction = 0.12f;
        auto body = std::make_unique<btRigidBody>(info);
        // Without this flag the contact callback is not called for the mesh, and balls would catch
        // on the seams between triangles.
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        m_World.addRigidBody(body.get());
        m_Meshes.push_back(std::move(triangles));
        m_Shapes.push_back(std::move(shape));
        m_EdgeMaps.push_back(std::move(edges));
        m_Statics.push_back(std::move(body));
    }

    // The order of these members matters: the dispatcher takes the configuration's address and the
    // world takes all four others, so they must be declared before their users.
    btDefaultCollisionConfiguration m_Config;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World;
    // Destruction runs upwards from m_Balls: bodies go before the motion states and shapes they
    // point to, and shapes before their triangles.
    std::vector<std::unique_ptr<btTriangleMesh>> m_Meshes;
    std::vector<std::unique_ptr<btBvhTriangleMeshShape>> m_Shapes;
    std::vector<std::unique_ptr<btTriangleInfoMap>> m_EdgeMaps;
    std::vector<std::unique_ptr<btRigidBody>> m_Statics;
    std::unique_ptr<btSphereShape> m_Sphere;
    std::vector<std::unique_ptr<btDefaultMotionState>> m_States;
    std::vector<std::unique_ptr<btRigidBody>> m_Balls;
};

void BM_Elements(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int balls = static_cast<int>(state.range(0));
    TestTable bare(60, 60);
    for (int i = 0; i < balls; ++i) bare.addBall({-0.15f + 0.1f * static_cast<f32>(i), Ball::kDefaultRadius, 0.3f}, {});
    relaunch(bare.scene, 0);
    ElementTable elements(balls);
    BulletTable bullet(balls);
    // Indexed 0 for the bare table, 1 for the element table and 2 for Bullet.
    Clock::duration spent[3] = {};
    s64 frames = 0;
    for (auto _ : state) {
        // The bare table's relaunch is timed too, because frame() includes it for the other two.
        // Each reading ends one share and starts the next, so no time falls between them.
        const Clock::time_point t0 = Clock::now();
        if (frames % 120 == 0) relaunch(bare.scene, static_cast<int>(frames / 120));
        bare.scene.step(kFrame);
        const Clock::time_point t1 = Clock::now();
        elements.frame(frames);
        const Clock::time_point t2 = Clock::now();
        bullet.frame(frames);
        const Clock::time_point t3 = Clock::now();
        spent[0] += t1 - t0;
        spent[1] += t2 - t1;
        spent[2] += t3 - t2;
        ++frames;
    }
    benchmark::DoNotOptimize(bare.scene.ball(0).m_Position);
    benchmark::DoNotOptimize(elements.table.scene.ball(0).m_Position);
    benchmark::DoNotOptimize(bullet.position(0));
    // One figure serves all three, as each advances by kFrame per iteration.
    const double simulated = static_cast<double>(frames) * kFrame;
    auto rate = [&](int k) {
        const double s = std::chrono::duration<double>(spent[k]).count();
        return s > 0.0 ? simulated / s : 0.0;
    };
    const double bareRate = rate(0), elementRate = rate(1), bulletRate = rate(2);
    // Plain values without kIsRate: each is already divided by its own share of the time, while
    // the benchmark's clock covers all three together.
    state.counters["bare_x_realtime"] = bareRate;
    state.counters["elements_x_realtime"] = elementRate;
    state.counters["bullet_x_realtime"] = bulletRate;
    // Above 1 means the first one named is faster. Rates of 150 with elements and 200 bare give
    // 0.75.
    state.counters["elements_vs_bare"] = bareRate > 0.0 ? elementRate / bareRate : 0.0;
    state.counters["bare_vs_bullet"] = bulletRate > 0.0 ? bareRate / bulletRate : 0.0;
    state.counters["elements_vs_bullet"] = bulletRate > 0.0 ? elementRate / bulletRate : 0.0;
}
BENCHMARK(BM_Elements)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
