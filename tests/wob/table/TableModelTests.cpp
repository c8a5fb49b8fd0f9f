// The table model and the binders: blocks written by the converter read
// back as the same mesh, refused blocks fail the load, sphere helpers collide
// as spheres, shapes reach the physics only through a binder (once), and
// balls get their bits and model instances in add order.
#include "TableTestHelpers.h"
#include "support/LogCapture.h"

#include <functional>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableTest;

namespace {

// Base fixture for both the plain model tests and the bound-table tests; what it adds is the
// teardown that keeps one test's materials from reaching the next.
class TableModelTest : public testing::Test {
protected:
    // The material repository is a global, so it outlives the models a test loads and has to be
    // shut down by hand.
    void TearDown() override { Qe::materialRepository.shutdown(); }
};

TEST_F(TableModelTest, ConverterBlocksReadBackAsTheSameMesh) {
    struct Case {
        const char* name;
        bool block;
        bool sensor;
    };
    // The node name alone decides the outcome here: "col_box" gets a solid block, "sen_box" a
    // sensor-only one, and plain "box" none, although all three are built by the same helper.
    const Case cases[] = {{"col_box", true, false}, {"sen_box", true, true}, {"box", false, false}};
    // The reference mesh has to match the box that boxModel builds, down to vertex and triangle
    // order, because the loops below compare index by index.
    const Physics::TriangleMesh box = Physics::makeBoxMesh({-0.1f, 0.0f, -0.2f}, {0.1f, 0.05f, 0.2f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 7 is the material number that must come back in the block after the round trip.
        QeModel::Model m = boxModel(c.name, 7);
        ASSERT_TRUE(QeModel::QemWriter::addCollisionBlocks(m));
        TableModel model;
        ASSERT_TRUE(loadInto(m, model));
        const Physics::CollisionBlock* block = model.collisionBlock(*model.getSpaceByName(c.name));
        ASSERT_EQ(block != nullptr, c.block);
        // The plain "box" case ends here, as there is no mesh to compare.
        if (!block) continue;
        EXPECT_EQ(block->sensorOnly(), c.sensor);
        EXPECT_EQ(block->material, 7);
        const Physics::TriangleMesh* mesh = block->shape.mesh();
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->vertexCount(), box.vertexCount());
        ASSERT_EQ(mesh->triangleCount(), box.triangleCount());
        // Exact equality is intended: the coordinates must survive writing and reading unchanged,
        // not just within a tolerance.
        for (int i = 0; i < box.vertexCount(); ++i) EXPECT_EQ(mesh->vertex(i), box.vertex(i)) << i;
        for (int t = 0; t < box.triangleCount(); ++t)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh->triangle(t)[k], box.triangle(t)[k]);
    }
}

TEST_F(TableModelTest, ARefusedBlockFailsTheLoad) {
    QeModel::Model m = boxModel("col_box");
    ASSERT_TRUE(QeModel::QemWriter::addCollisionBlocks(m));
    struct Case {
        const char* what;
        // Byte offset that gets overwritten; the truncated case does not use it.
        size_t at;
        uint8_t value;
    };
    // Offsets into the block: magic, flags, the first vertex index.
    const Case cases[] = {{"bad magic", 0, 'X'}, {"bad flags", 4, 0x30}, {"truncated", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so the faults don't add up and each refusal has a single
        // cause.
        QeModel::Model bad = m;
        QeModel::Bytes& block = bad.root.children[0].appBlock;
        // A value of 0 selects truncation to the first half of the block instead of a byte change.
        // A new case that needs to write a zero byte would therefore need another marker.
        if (c.value)
            block[c.at] = c.value;
        else
            block = QeModel::Bytes(block.begin(), block.begin() + static_cast<long>(block.size() / 2));
        TableModel model;
        EXPECT_FALSE(loadInto(bad, model));
        // A refused load leaves nothing half-built behind: neither blocks nor spaces, even though
        // only the one child's block was bad.
        EXPECT_EQ(model.blockCount(), 0);
        EXPECT_EQ(model.spaces.count, 0);
    }
}

TEST_F(TableModelTest, SphereHelpersWithoutABlockCollideAsTheirSphere) {
    QeModel::Model m;
    m.root = node("root");
    m.root.children.push_back(sphereNode("post", 0.02f));
    // A zero radius is the edge case: the helper still loads as a space, but it gets no block.
    m.root.children.push_back(sphereNode("flat", 0.0f));
    TableModel model;
    ASSERT_TRUE(loadInto(m, model));
    const Physics::CollisionBlock* block = model.collisionBlock(*model.getSpaceByName("post"));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->shape.kind(), Physics::CollisionShape::Kind::Sphere);
    EXPECT_EQ(block->shape.radius(), 0.02f);
    EXPECT_EQ(model.collisionBlock(*model.getSpaceByName("flat")), nullptr);
}

// A table of one playfield block and a post block, with a ball model.
QeModel::Model playfieldModel() {
    // The tests rely on these positions: the floor node sits at x = 0.5, and the post is placed at
    // x = 0.5, y = 0.05 through matrix elements 12 and 13.
    QeModel::Model m = boxModel("col_floor");
    m.root.children.push_back(sphereNode("post", 0.02f));
    m.root.children.back().matrix[12] = 0.5f;
    m.root.children.back().matrix[13] = 0.05f;
    m.root.children.push_back(node("gate", {0.1f, 0.2f, 0.3f}));
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // a model cannot do.
    EXPECT_TRUE(QeModel::QemWriter::addCollisionBlocks(m));
    return m;
}

// The "trail" child gives the tests a node to look up by name inside each ball's own model
// instance.
QeModel::Model ballModel() {
    QeModel::Model m;
    m.root = node("ball");
    m.root.children.push_back(node("trail"));
    return m;
}

class BoundTable : public TableModelTest {
protected:
    void SetUp() override {
        table = std::make_unique<Table>(SampleTable::info());
        // The extra model must be registered under its name before extraModel can be asked for it
        // below. Both models are then loaded before initialize runs. If one of the loads fails,
        // the assertion ends SetUp and the test body is skipped.
        table->addModelRepository("ball.qem");
        ASSERT_TRUE(loadInto(playfieldModel(), table->model()));
        ASSERT_TRUE(loadInto(ballModel(), *table->extraModel("ball.qem")));
        Qe::UploadRepository uploads;
        table->initialize(uploads);
    }
    // The table is destroyed before the base teardown shuts the material repository down, so its
    // models go while the repository is still up.
    void TearDown() override {
        table.reset();
        TableModelTest::TearDown();
    }
    std::unique_ptr<Table> table;
};

TEST_F(BoundTable, AnUnclaimedBlockCollidesWithNothing) {
    Physics::Ball ball;
    table->add("ball.qem", ball);
    // Dropped onto the floor block, which no binder claimed: it falls on.
    ball.m_Position = {0.5f, 0.1f, 0.0f};
    run(*table, 30);
    // The box top is at y = 0.05, so a ball that starts at 0.1 and ends below -0.5 has passed
    // right through it.
    EXPECT_LT(ball.m_Position.y, -0.5f);
    EXPECT_TRUE(table->physics().staticBodies().isEmpty());
}

TEST_F(BoundTable, ABoundNodeHandsItsShapeOverOnce) {
    // Binding takes the shape out of the model and into the collider, along with the node's
    // placement. That is why the look-up by node answers null afterwards, and why the ball dropped
    // at x = 0.5 lands on the floor.
    Collider floor;
    table->add("col_floor", floor);
    EXPECT_EQ(floor.shape().kind(), Physics::CollisionShape::Kind::Mesh);
    EXPECT_EQ(floor.m_Matrix.getTranslation().x, 0.5f);
    EXPECT_EQ(table->model().collisionBlock(table->space("col_floor")), nullptr);
    // A second binder of the same node finds no shape left.
    Collider again;
    table->add("col_floor", again);
    EXPECT_TRUE(again.shape().isEmpty());

    Physics::Ball ball;
    table->add("ball.qem", ball);
    ball.m_Position = {0.5f, 0.1f, 0.0f};
    run(*table, 60);
    // The ball's centre rests one radius above the box top at 0.05, with 2 mm allowed for how the
    // solver settles.
    EXPECT_NEAR(ball.m_Position.y, 0.05f + Physics::Ball::kDefaultRadius, 0.002f) << "rests on the bound floor";

    Physics::Sensor post;
    // A sphere shape is handed over the same way as a mesh, here to a sensor instead of a
    // collider.
    table->add("post", post);
    EXPECT_EQ(post.shape().kind(), Physics::CollisionShape::Kind::Sphere);
    EXPECT_EQ(post.shape().radius(), 0.02f);
    EXPECT_EQ(post.m_Matrix.getTranslation().y, 0.05f);
}

// Table models come in packages: a name the model lacks leaves the object
// inert with one error naming the table, the object and the name.
TEST_F(BoundTable, MissingNamesLeaveTheObjectInertWithOneReport) {
    Collider body;
    Arm arm;
    Bumper bumper;
    Physics::Sensor sensor;
    Physics::WireSensor wire;
    Physics::PointMagnet magnet;
    Physics::Ball ball;
    const struct {
        const char* object;
        // Wrapping each call lets one loop bind objects of unrelated types. The label beside it
        // must be the wording the error uses for that kind of object, since the loop searches the
        // message for it.
        std::function<bool()> bind;
    } cases[] = {
        {"body", [&] { return table->add("missing", body); }},
        {"moving body", [&] { return table->add("missing", arm); }},
        {"effector", [&] { return table->add("missing", bumper); }},
        {"sensor", [&] { return table->add("missing", sensor); }},
        {"wire sensor", [&] { return table->add("missing", wire); }},
        {"magnet", [&] { return table->add("missing", magnet); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        // A new capture for each case makes the count of one cover this bind alone. The size is
        // asserted, not just expected, because the checks below index the first line.
        QeTest::LogCapture errors;
        EXPECT_FALSE(c.bind());
        ASSERT_EQ(errors.lines.size(), 1u);
        EXPECT_NE(errors.lines[0].find("SAMPLE"), std::string::npos) << errors.lines[0];
        EXPECT_NE(errors.lines[0].find(c.object), std::string::npos) << errors.lines[0];
        EXPECT_NE(errors.lines[0].find("\"missing\""), std::string::npos) << errors.lines[0];
    }
    {
        // Balls are looked up by model file name and not by node name, so they are checked apart
        // from the cases above.
        QeTest::LogCapture errors;
        EXPECT_FALSE(table->add("missing.qem", ball));
        ASSERT_EQ(errors.lines.size(), 1u);
        EXPECT_NE(errors.lines[0].find("\"missing.qem\""), std::string::npos) << errors.lines[0];
    }
    // A failed bind must not leave the object registered in any of these lists, or the physics
    // would step a body that has no shape or node.
    EXPECT_TRUE(table->physics().staticBodies().isEmpty());
    EXPECT_TRUE(table->physics().responsiveBodies().isEmpty());
    EXPECT_TRUE(table->physics().processableBodies().isEmpty());
    EXPECT_TRUE(table->physics().sphereSensors().isEmpty());
    EXPECT_TRUE(table->physics().meshSensors().isEmpty());
    EXPECT_TRUE(table->physics().wireSensors().isEmpty());
    EXPECT_TRUE(table->physics().magnets().isEmpty());
    EXPECT_EQ(table->physics().ballCount(), 0);
    EXPECT_EQ(body.m_Node, nullptr);
    EXPECT_EQ(magnet.m_Space, nullptr);
    // The null look-ups answer without a report; the fatal forms stay for
    // names the calling code guarantees.
    QeTest::LogCapture errors;
    EXPECT_EQ(table->findSpace("missing"), nullptr);
    EXPECT_EQ(table->findTransformable("missing"), nullptr);
    EXPECT_NE(table->findTransformable("col_floor"), nullptr);
    EXPECT_TRUE(errors.lines.empty());
    EXPECT_FATAL(table->space("missing"));
    // Physics runs on without the inert objects.
    run(*table, 2);
}

TEST_F(BoundTable, BallsTakeTheirBitsAndOwnModelInstancesInAddOrder) {
    Physics::Ball balls[3];
    for (Physics::Ball& b : balls) {
        // Velocity and activity are set to the opposite of what is expected, so the checks below
        // prove that add resets them. For the same reason a caller has to set a ball's motion
        // after adding it.
        b.m_Velocity = {1.0f, 0.0f, 0.0f};
        b.m_Active = false;
        table->add("ball.qem", b);
    }
    // The bit is 1 shifted left by the ball's index: the third ball has index 2 and so bit 0x4.
    const Physics::BallMask bits[3] = {0x1, 0x2, 0x4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(balls[i].bit(), bits[i]);
        EXPECT_EQ(balls[i].index(), i);
        EXPECT_TRUE(balls[i].m_Active);
        EXPECT_EQ(balls[i].m_Velocity, Vector3_float());
        ASSERT_NE(balls[i].m_ModelInstance, nullptr);
        // Comparing with each earlier ball covers every pair, so no two balls share an instance.
        for (int j = 0; j < i; ++j) EXPECT_NE(balls[i].m_ModelInstance, balls[j].m_ModelInstance);
        auto* instance = static_cast<Qe::Fp::Model*>(balls[i].m_ModelInstance);
        EXPECT_NE(instance->findSpaceByName("trail"), nullptr);
    }
    // Each instance follows its ball.
    balls[1].m_Position = {0.3f, 0.4f, 0.5f};
    // With no gravity, and the velocity cleared by add, the ball stays put during the frame, so
    // the instance can be compared with the position set here.
    balls[1].m_GravityFactor = 0.0f;
    table->process(1.0f / 60.0f, 1.0f);
    auto* instance = static_cast<Qe::Fp::Model*>(balls[1].m_ModelInstance);
    EXPECT_NEAR(instance->root->getWorldMatrix().getTranslation().x, 0.3f, 1e-6f);
    EXPECT_NEAR(instance->root->getWorldMatrix().getTranslation().z, 0.5f, 1e-6f);
}

TEST_F(BoundTable, MovingBodiesShowTheirPoseOnTheirNode) {
    Arm arm;
    table->add("gate", arm);
    arm.initialize();
    // Stroke and hold together swing the arm out and keep it there while the ten frames run.
    arm.m_Stroke = true;
    arm.m_Hold = true;
    run(*table, 10);
    // Without this guard the test could pass on an arm that never moved, since the node and the
    // body would agree at rest as well.
    ASSERT_GT(arm.m_Angle, 0.1f);
    const Qe::Matrix_float& world = table->space("gate").getWorldMatrix();
    // The first three elements are an axis that turns with the arm, so they show the rotation;
    // element 12 is the x position, which stays at the gate's own 0.1 because the arm turns about
    // its node.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(world.m[i], arm.m_Matrix.m[i], 1e-6f) << i;
    EXPECT_NEAR(world.m[12], 0.1f, 1e-6f);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
