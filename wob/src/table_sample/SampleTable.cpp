#include "table_sample/SampleTable.h"

#include "physics/TestTable.h"
#include "qe/Stream.h"
#include "qeanim/QeaWriter.h"
#include "qe/TypeInfo.h"
#include "qe/UploadRepository.h"
#include "qepack/PackageWriter.h"

#include <array>
#include <cmath>
#include <cstring>

using Qe::Point3_float;
using Qe::Vector3_float;

namespace {

constexpr f32 kHalfWidth = 0.5f * SampleTable::kWidth;
constexpr f32 kHalfLength = 0.5f * SampleTable::kLength;
constexpr f32 kLaneX = kHalfWidth - 0.04f;  // the inner wall of the plunger lane

// The effect every surface of the sample is drawn with: green where a mesh
// lies flat on its base (the playfield), pale where it stands above it
// (walls, flippers, bumper, ball), so the player sees the table's shape.
const char kEffect[] =
    "// QEBEGIN vs\nattribute vec4 pos;\nuniform mat4 worldViewProjection;\nvarying float height;\n"
    "void main() { height = abs(pos.y); gl_Position = pos * worldViewProjection; }\n// QEEND\n"
    "// QEBEGIN ps\nprecision mediump float;\nvarying float height;\n"
    "void main() { float h = clamp(height * 60.0, 0.0, 1.0);\n"
    "  gl_FragColor = vec4(mix(vec3(0.1, 0.4, 0.2), vec3(0.9, 0.9, 0.85), h), 1.0); }\n// QEEND\n"
    "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
    "PixelShader = compile ps_2_0 ps(); } }\n";

} // namespace

void SampleTable::addEffectMaterials(QeModel::Model& m, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        QeModel::EffectMaterialDesc effect;
        effect.name = name;
        effect.sourceBlock = 1;
        m.materials.push_back({QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(effect)});
    }
    m.components.push_back(QeModel::QemWriter::shaderPrograms({"", ""}));
    m.components.push_back(QeModel::QemWriter::rawBlocks({"", kEffect}));
}

namespace {

// A drawable surface of the triangles of a collision mesh.
QeModel::Surface surfaceOf(const Physics::TriangleMesh& mesh) {
    QeModel::Surface s;
    s.material = 0;
    s.indexFormat = 2;
    QeModel::VertexStream stream;
    stream.stride = 12;
    stream.elements.push_back(QeModel::Element{});
    for (int i = 0; i < mesh.vertexCount(); ++i) {
        const Point3_float& v = mesh.vertex(i);
        stream.f32(v.x).f32(v.y).f32(v.z);
    }
    s.streams.push_back(stream);
    for (int t = 0; t < mesh.triangleCount(); ++t)
        for (int k = 0; k < 3; ++k) s.indices.push_back(mesh.triangle(t)[k]);
    QeModel::CullNode node;
    node.sphere[3] = 2.0f;
    node.indexCount = static_cast<uint32_t>(s.indices.size());
    s.nodes.push_back(node);
    return s;
}

// A closed box between two corners.
Physics::TriangleMesh box(Point3_float min, Point3_float max) { return Physics::makeBoxMesh(min, max); }

// A mesh node placed by its axes and origin.
QeModel::Node meshNode(QeModel::Model& m, const char* name, Physics::TriangleMesh mesh, const Vector3_float& x,
                       const Vector3_float& y, const Vector3_float& z, const Point3_float& at, u32 material = 0) {
    QeModel::StaticMesh staticMesh;
    staticMesh.surfaces.push_back(surfaceOf(mesh));
    m.meshes.push_back(staticMesh);
    QeModel::Node n;
    n.type = QeModel::Transformable_Mesh;
    n.name = name;
    n.mesh = static_cast<uint32_t>(m.meshes.size() - 1);
    const float matrix[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, at.x, at.y, at.z, 1};
    std::memcpy(n.matrix, matrix, sizeof matrix);
    n.collisionMaterial = material;
    return n;
}

QeModel::Node placed(const char* name, const Point3_float& at) {
    QeModel::Node n;
    n.name = name;
    n.matrix[12] = at.x;
    n.matrix[13] = at.y;
    n.matrix[14] = at.z;
    return n;
}

// A camera space at `at`, pitched down by `degrees` from looking level up
// the table. Cameras look along their -Z axis, Y up.
QeModel::Node aimed(const char* name, const Point3_float& at, f32 degrees) {
    QeModel::Node n = placed(name, at);
    const f32 a = degrees * 3.14159265f / 180.0f;
    n.matrix[5] = std::cos(a);
    n.matrix[6] = -std::sin(a);
    n.matrix[9] = std::sin(a);
    n.matrix[10] = std::cos(a);
    return n;
}

const Vector3_float kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

} // namespace

QeModel::Model SampleTable::tableModel() {
    QeModel::Model m;
    m.sphere[3] = 1.0f;
    addEffectMaterials(m, {"playfield", "pf_dotmatrix_01", "pf_dotmatrix_02", "pf_dotmatrix_03"});
    QeModel::Node& root = m.root;
    root.name = "table";
    std::vector<QeModel::Node> c;
    c.push_back(meshNode(m, "col_playfield", Physics::makeGridMesh(kWidth, kLength, 4, 8), kX, kY, kZ, {}));
    c.back().userFlags = 1;  // the playfield shows in its own reflection
    c.push_back(meshNode(m, "col_walls", Physics::makeWallMesh(kWidth, kLength, 0.06f), kX, kY, kZ, {}, 2));
    // The plunger lane: a thin wall from the bottom up to where the ball
    // turns onto the playfield.
    c.push_back(meshNode(m, "col_lane", box({-0.002f, 0.0f, -0.25f}, {0.002f, 0.05f, kHalfLength}), kX, kY, kZ,
                         {kLaneX, 0.0f, 0.0f}, 2));
    // Flippers hinge about their local Z axis, which stands upright: up for
    // the left one, down for the right one, so that both swing up the table.
    c.push_back(meshNode(m, "col_flipper_l", box({0.0f, -0.01f, -0.03f}, {0.07f, 0.01f, 0.03f}), kX,
                         {0, 0, -1}, kY, {-0.085f, 0.0f, 0.40f}, 3));
    c.push_back(meshNode(m, "col_flipper_r", box({0.0f, -0.01f, -0.03f}, {0.07f, 0.01f, 0.03f}), {-1, 0, 0},
                         {0, 0, -1}, {0, -1, 0}, {0.085f, 0.0f, 0.40f}, 3));
    c.push_back(meshNode(m, "col_bumper", Physics::makePostMesh(0.025f, 0.05f, 12), kX, kY, kZ,
                         {-0.03f, 0.0f, -0.20f}, 4));
    // Slingshots kick along their local Z axis, towards the middle.
    c.push_back(meshNode(m, "col_sling_l", box({0.0f, -0.04f, -0.005f}, {0.10f, 0.04f, 0.005f}), {0, 0, -1}, kY,
                         kX, {-0.17f, 0.0f, 0.33f}, 5));
    c.push_back(meshNode(m, "col_sling_r", box({0.0f, -0.04f, -0.005f}, {0.10f, 0.04f, 0.005f}), {0, 0, -1},
                         {0, -1, 0}, {-1, 0, 0}, {0.13f, 0.0f, 0.33f}, 5));
    // The spinner's plate hangs from its axle (local X) 4 cm above the field.
    c.push_back(meshNode(m, "col_spinner", box({-0.025f, -0.035f, -0.001f}, {0.025f, 0.0f, 0.001f}), kX, kY, kZ,
                         {0.10f, 0.045f, -0.30f}, 6));
    // The plunger: its face looks up the table (local X), 1.5 cm behind the
    // ball that waits in the lane.
    c.push_back(meshNode(m, "col_plunger", box({-0.02f, 0.0f, -0.015f}, {0.0f, 0.03f, 0.015f}), {0, 0, -1}, kY,
                         kX, {0.5f * (kLaneX + kHalfWidth), 0.0f, kHalfLength - 0.015f}, 2));
    for (const char* name : {"lamp_01", "lamp_02", "gadget_00", "gadget_01"}) {
        QeModel::StaticMesh face;
        face.surfaces.push_back(QeModel::QemWriter::quad(-0.01f, -0.01f, 0.01f, 0.01f, 0, 1));
        m.meshes.push_back(face);
        const f32 x = name[0] == 'l' ? -0.1f : 0.1f;
        const f32 z = name[std::strlen(name) - 1] == '1' ? 0.0f : 0.05f;
        QeModel::Node n = placed(name, {x, 0.001f, z});
        n.type = QeModel::Transformable_Mesh;
        n.mesh = static_cast<uint32_t>(m.meshes.size() - 1);
        c.push_back(n);
    }
    // A ball spline: a straight rail 20 cm above the playfield, across it;
    // and a spline node whose only entry is empty.
    QeModel::SplineDesc rail;
    const f32 a0[3] = {-0.2f, 0.2f, 0.0f}, a1[3] = {0.2f, 0.2f, 0.0f};
    std::array<float, 12> segment{};
    for (int k = 0; k < 3; ++k) {
        segment[4 * k] = a0[k];
        segment[4 * k + 1] = a1[k] - a0[k];
    }
    rail.segments.push_back(segment);
    c.push_back(QeModel::QemSkinWriter::splineNode("spline_rail", {rail}));
    QeModel::SplineDesc none;
    none.type = 0;
    c.push_back(QeModel::QemSkinWriter::splineNode("spline_empty", {none}));
    c.push_back(meshNode(m, "sen_drain", box({-0.05f, 0.0f, 0.46f}, {0.05f, 0.03f, 0.50f}), kX, kY, kZ, {}));
    // Gravity along -Y of this space: 6.5 degrees towards the player.
    const f32 a = kTiltDegrees * 3.14159265f / 180.0f;
    QeModel::Node gravity = placed("gravity", {});
    const float g[16] = {1, 0, 0, 0, 0, std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0, 0, 0, 0, 1};
    std::memcpy(gravity.matrix, g, sizeof g);
    c.push_back(gravity);
    // The dot-matrix display's three faces, one per display material.
    for (uint32_t i = 1; i <= 3; ++i) {
        QeModel::StaticMesh face;
        face.surfaces.push_back(QeModel::QemWriter::quad(-0.1f, 0.0f, 0.1f, 0.05f, i, 1));
        m.meshes.push_back(face);
        QeModel::Node n = placed(i == 1 ? "dotmatrix_01" : i == 2 ? "dotmatrix_02" : "dotmatrix_03",
                                 {0.0f, 0.1f * static_cast<f32>(i), -kHalfLength});
        n.type = QeModel::Transformable_Mesh;
        n.mesh = static_cast<uint32_t>(m.meshes.size() - 1);
        c.push_back(n);
    }
    c.push_back(aimed("camera_main", {0.0f, 0.78f, 0.62f}, 52.0f));
    c.push_back(placed("camera_top", {0.0f, 0.9f, -0.2f}));
    c.push_back(placed("limit_bottom", {0.0f, 0.0f, kHalfLength}));
    c.push_back(placed("limit_top", {0.0f, 0.0f, -kHalfLength}));
    c.push_back(placed("centre", {}));
    c.push_back(placed("ball_light", {0.0f, 0.1f, 0.0f}));
    root.children = std::move(c);
    std::string error;
    QeModel::QemWriter::addCollisionBlocks(m, &error);
    return m;
}

QeModel::Model SampleTable::ballModel() {
    QeModel::Model m;
    addEffectMaterials(m, {"ball"});
    QeModel::StaticMesh mesh;
    const f32 r = Physics::Ball::kDefaultRadius;
    mesh.surfaces.push_back(surfaceOf(box({-r, -r, -r}, {r, r, r})));
    m.meshes.push_back(mesh);
    m.root.type = QeModel::Transformable_Mesh;
    m.root.name = "ball";
    // The trail: small quads left where the ball was, fading over 0.3 s; the
    // logic switches it on above a speed.
    QeModel::EmitterDesc trail;
    trail.name = "ball_trail";
    trail.duration = 1.0f;
    trail.flags = Qe::Fp::ParticleEmitter::Looping;
    trail.maxParticles = 64;
    auto flat = [](f32 v) {
        QeModel::Curve c;
        c.start = c.end = v;
        return c;
    };
    using E = Qe::Fp::ParticleEmitter;
    trail.curves[E::EmissionRate] = flat(90.0f);
    trail.curves[E::LifetimeMin] = trail.curves[E::LifetimeMax] = flat(0.3f);
    trail.curves[E::SizeMin] = trail.curves[E::SizeMax] = flat(0.5f * r);
    for (int slot : {E::SizeXOverLife, E::SizeYOverLife, E::RedOverLife, E::GreenOverLife, E::BlueOverLife})
        trail.curves[slot] = flat(1.0f);
    trail.curves[E::AlphaOverLife].start = 1.0f;  // to 0 at the end of a life
    QeModel::Node fx;
    fx.type = QeModel::ParticleElement;
    fx.name = "ball_trail";
    fx.payload = QeModel::QemWriter::emitter(trail);
    m.root.children.push_back(fx);
    return m;
}

QeAnim::Animation SampleTable::plungerAnimation(int key) {
    const f32 z = kHalfLength - 0.015f;
    QeAnim::Animation a;
    a.length = 30;
    a.framesPerSecond = 30;
    a.clips = {{"pull", 0, 30}};
    QeAnim::Node n;
    n.key = key;
    n.name = "";
    n.valueIndex = 2;  // the translation's z
    n.channel.type = QeAnim::Linear_float;
    n.channel.rows = {{0, z}, {30, z + 0.04f}};
    a.nodes.push_back(n);
    return a;
}

namespace {

int animatableIndex(const Qe::Fp::Model& model, const char* name) {
    for (int i = 0; i < model.animatables.count; ++i)
        if (model.animatables[i]->animatableName() == name) return i;
    return -1;
}

} // namespace

std::vector<uint8_t> SampleTable::package() {
    std::vector<QePack::MemberSpec> members(3);
    members[0].name = "table.qem";
    members[0].data = QeModel::QemWriter::write(tableModel());
    members[1].name = "ball.qem";
    members[1].data = QeModel::QemWriter::write(ballModel());
    // The clip's key is the plunger's place among the model's animatables.
    TableModel model;
    {
        const QeModel::Bytes bytes = QeModel::QemWriter::write(tableModel());
        Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
        model.loadableLoad("table.qem", stream, nullptr);
    }
    members[2].name = "plunger.qea";
    QeAnim::QeaWriter::write(plungerAnimation(animatableIndex(model, "col_plunger")), members[2].data);
    QePack::Bytes out;
    QePack::writePackage(members, QePack::PackageOptions{}, out);
    return out;
}

TableInfo SampleTable::info() {
    TableInfo i;
    i.dataPath = "sample/";
    i.soundFolder = "sample/sfx/";
    i.shortName = "SAMPLE";
    i.contextId = 0;
    return i;
}

SampleTable::SampleTable(const TableInfo& tableInfo)
    : m_OwnedTable(std::make_unique<Table>(tableInfo)), table(*m_OwnedTable) {}

SampleTable::SampleTable(Table& external) : table(external) {}

namespace {

bool loadModel(const QeModel::Model& description, const char* path, Qe::Loadable& model) {
    const QeModel::Bytes bytes = QeModel::QemWriter::write(description);
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    Qe::NullInputStreamErrorHandler quiet;
    stream.setErrorHandler(&quiet);
    return model.loadableLoad(Qe::PureString(path), stream, nullptr);
}

} // namespace

bool SampleTable::build() {
    Qe::TypeInfo::update();
    table.addModelRepository("ball.qem");
    if (!loadModel(tableModel(), "sample/table.qem", table.model())) return false;
    if (!loadModel(ballModel(), "sample/ball.qem", *table.extraModel("ball.qem"))) return false;
    plungerPlayer = table.addAnimationPlayer("plunger");
    {
        QeAnim::Bytes clip;
        if (!QeAnim::QeaWriter::write(plungerAnimation(animatableIndex(table.model(), "col_plunger")), clip))
            return false;
        Qe::MemoryInputStream stream(clip.data(), static_cast<int>(clip.size()));
        Qe::NullInputStreamErrorHandler quiet;
        stream.setErrorHandler(&quiet);
        if (!table.animationOf(table.animationPlayerCount() - 1).loadableLoad("sample/plunger.qea", stream, nullptr))
            return false;
    }
    gadget.addGeometry("gadget", 2, 0.0f, 10.0f, true);
    table.add(gadget);
    Qe::UploadRepository uploads;
    table.initialize(uploads);
    table.upload();
    table.setGravity("gravity");

    table.add("col_playfield", playfield);
    table.add("col_walls", walls);
    table.add("col_lane", lane);
    for (Arm* arm : {&leftFlipper, &rightFlipper}) {
        table.add(arm == &leftFlipper ? "col_flipper_l" : "col_flipper_r", *arm);
        arm->initialize();
        arm->m_ContactRegistrationVelocity = 0.1f;
    }
    table.add("col_bumper", bumper);
    bumper.initialize();
    bumper.m_KickThreshold = 0.05f;
    bumper.m_KickStrength = 0.8f;
    bumper.m_KickRandomness = 0.1f;
    bumper.m_ContactRegistrationVelocity = 0.05f;
    for (HalfSlingShot* sling : {&leftSling, &rightSling}) {
        table.add(sling == &leftSling ? "col_sling_l" : "col_sling_r", *sling);
        sling->initialize();
        sling->m_KickThreshold = 0.01f;
        sling->m_BaseStrength = 0.5f;
        sling->m_Strength = 2.0f;
        sling->m_ContactRegistrationVelocity = 0.05f;
    }
    table.add("col_spinner", spinner);
    spinner.m_Mass = 0.01f;
    spinner.m_InverseMoment = 2000.0f;
    spinner.m_CentreOfMassDistance = -0.015f;
    spinner.m_Friction[0] = 0.5f;
    spinner.m_Friction[1] = 0.05f;
    spinner.initialize();
    table.add("sen_drain", drain);
    table.add("col_plunger", plunger);
    plunger.setSpace(table.space("col_plunger"));
    plunger.setAnimationPlayer(*plungerPlayer);
    plunger.m_Strength = 2.5f;
    plunger.m_Acceleration = 30.0f;
    plunger.initialize();
    plunger.postInitialize();
    for (int i = 0; i < 2; ++i) {
        lamps[i].m_RiseRate = 8.0f;
        lamps[i].m_FallRate = 8.0f;
        table.add(i == 0 ? "lamp_01" : "lamp_02", lamps[i]);
        lampController.addLight(lamps[i]);
    }
    lampController.initialize();
    lampController.setControllerActive(true);
    lampController.setRunningLight_idx(0.25f, 0.25f, -1, true, 0.25f, true);
    table.add(lampController);

    Physics::MaterialProperties& wall = table.material(2);
    wall.restitution = 0.5f;
    table.material(3).restitution = 0.3f;
    table.material(4).restitution = 0.6f;
    table.material(5).restitution = 0.5f;
    table.setFixedCameraMode("camera_main", true);
    return true;
}

Point3_float SampleTable::laneStart() {
    return {0.5f * (kLaneX + kHalfWidth), Physics::Ball::kDefaultRadius, kHalfLength - 0.03f};
}

Physics::Ball* SampleTable::addBall(const Point3_float& position, const Vector3_float& velocity) {
    if (m_BallCount >= kMaxTableBalls) return nullptr;
    Physics::Ball& b = balls[m_BallCount++];
    table.add("ball.qem", b);
    b.m_Position = position;
    b.m_PreviousPosition = position;
    b.m_Velocity = velocity;
    return &b;
}

void SampleTable::setFlippers(bool left, bool right) {
    leftFlipper.m_Stroke = left;
    rightFlipper.m_Stroke = right;
}
