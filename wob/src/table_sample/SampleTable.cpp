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
constexpr f32 kLaneX = SampleTable::kLaneWallX;

// The guide at the top of the plunger lane: a quarter circle from the
// table's right edge, where the lane wall ends, round to the top wall.
constexpr f32 kGuideRadius = 0.15f;
constexpr f32 kGuideCentreX = kHalfWidth - kGuideRadius;
constexpr f32 kGuideCentreZ = -kHalfLength + kGuideRadius;
// The outlanes: along each side a lane the ball's width and a half wide,
// and below the flippers a wall that slopes from each side of the
// playfield down to the drain's mouth, so a ball that passes outside a
// flipper rolls into the drain instead of resting in the corner.
constexpr f32 kOutlaneTopZ = 0.43f;
constexpr f32 kOutlaneWidth = 0.035f;
// Where each inlane guide ends, above and outside its flipper's hinge.
constexpr f32 kInlaneEndX = 0.115f, kInlaneEndZ = 0.386f;
constexpr f32 kDrainHalfWidth = 0.07f;

// The plain effect most surfaces of the sample are drawn with: green where
// a mesh lies flat on its base (the playfield), pale where it stands above
// it (walls, flippers, bumper, ball, backbox), so the player sees the
// table's shape.
const char kEffect[] =
    "// QEBEGIN vs\nattribute vec4 pos;\nuniform mat4 worldViewProjection;\nvarying float height;\n"
    "void main() { height = abs(pos.y); gl_Position = pos * worldViewProjection; }\n// QEEND\n"
    "// QEBEGIN ps\nprecision mediump float;\nvarying float height;\n"
    "void main() { float h = clamp(height * 60.0, 0.0, 1.0);\n"
    "  gl_FragColor = vec4(mix(vec3(0.1, 0.4, 0.2), vec3(0.9, 0.9, 0.85), h), 1.0); }\n// QEEND\n"
    "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
    "PixelShader = compile ps_2_0 ps(); } }\n";

// The ball: steel lit from above and in front of the player, with a
// highlight. Its mesh is a sphere about its origin, so a vertex's position
// is its normal.
const char kBallEffect[] =
    "// QEBEGIN vs\nattribute vec4 pos;\nuniform mat4 world;\nuniform mat4 worldViewProjection;\n"
    "varying vec3 normal;\n"
    "void main() { normal = (vec4(pos.xyz, 0.0) * world).xyz; gl_Position = pos * worldViewProjection; }\n"
    "// QEEND\n"
    "// QEBEGIN ps\nprecision mediump float;\nvarying vec3 normal;\n"
    "void main() { vec3 n = normalize(normal); vec3 l = normalize(vec3(-0.3, 1.0, 0.6));\n"
    "  float d = max(dot(n, l), 0.0); float s = pow(max(dot(reflect(-l, n), vec3(0.0, 0.6, 0.8)), 0.0), 24.0);\n"
    "  gl_FragColor = vec4(vec3(0.25, 0.26, 0.3) + vec3(0.55, 0.55, 0.6) * d + vec3(s), 1.0); }\n// QEEND\n"
    "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
    "PixelShader = compile ps_2_0 ps(); } }\n";

// Lamp inserts and the gadget's sign: one colour ("tint") whose brightness
// follows "amount", the parameter a lamp writes its level into; unlit, a
// lamp keeps a fifth of its colour so the player sees where it is.
const char kLampEffect[] =
    "// QEBEGIN vs\nattribute vec4 pos;\nuniform mat4 worldViewProjection;\n"
    "void main() { gl_Position = pos * worldViewProjection; }\n// QEEND\n"
    "// QEBEGIN ps\nprecision mediump float;\nuniform vec4 tint;\nuniform vec4 amount;\n"
    "void main() { float a = clamp(amount.x, 0.0, 1.0);\n"
    "  gl_FragColor = vec4(mix(tint.rgb * 0.2, mix(tint.rgb, vec3(1.0), 0.3), a), 1.0); }\n// QEEND\n"
    "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
    "PixelShader = compile ps_2_0 ps(); } }\n";

// A dot-matrix display: the texture the display binds to "textureSampler",
// opaque (its frame and dot field are dark, its dots the palette's colours).
const char kDisplayEffect[] =
    "// QEBEGIN vs\nattribute vec4 pos;\nattribute vec2 tex0;\nuniform mat4 worldViewProjection;\n"
    "varying vec2 uv;\nvoid main() { uv = tex0; gl_Position = pos * worldViewProjection; }\n// QEEND\n"
    "// QEBEGIN ps\nprecision mediump float;\nuniform sampler2D textureSampler;\nvarying vec2 uv;\n"
    "void main() { gl_FragColor = vec4(texture2D(textureSampler, uv).rgb, 1.0); }\n// QEEND\n"
    "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
    "PixelShader = compile ps_2_0 ps(); } }\n";

// The table model's materials, by index: surfaces name them so.
enum : uint32_t {
    kPlayfieldMaterial = 0,
    kDisplayMaterial = 1,  // to 3, one per dot style
    kLampMaterial = 4,     // and 5
    kGadgetMaterial = 6,
};

// The raw blocks holding the effect sources above.
enum : uint32_t {
    kPlainSource = SampleTable::kPlainEffectBlock,
    kLampSource = SampleTable::kLampEffectBlock,
    kDisplaySource = SampleTable::kDisplayEffectBlock
};

void addMaterial(QeModel::Model& m, QeModel::EffectMaterialDesc effect) {
    m.materials.push_back({QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(effect)});
}

QeModel::EffectMaterialDesc effectOf(const char* name, uint32_t source) {
    QeModel::EffectMaterialDesc effect;
    effect.name = name;
    effect.sourceBlock = source;
    return effect;
}

QeModel::EffectMaterialDesc tinted(const char* name, std::vector<float> tint, f32 amount) {
    QeModel::EffectMaterialDesc effect = effectOf(name, kLampSource);
    effect.vectors = {{"tint", std::move(tint)}, {"amount", {amount, 0.0f, 0.0f, 0.0f}}};
    return effect;
}

// The table's materials and the components their effects come from.
void addTableMaterials(QeModel::Model& m) {
    addMaterial(m, effectOf("playfield", kPlainSource));
    for (const char* name : {"pf_dotmatrix_01", "pf_dotmatrix_02", "pf_dotmatrix_03"}) {
        QeModel::EffectMaterialDesc display = effectOf(name, kDisplaySource);
        display.textures = {"textureSampler"};
        addMaterial(m, display);
    }
    addMaterial(m, tinted("lamp_01", {1.0f, 0.6f, 0.1f, 1.0f}, 0.0f));   // amber
    addMaterial(m, tinted("lamp_02", {1.0f, 0.15f, 0.1f, 1.0f}, 0.0f));  // red
    addMaterial(m, tinted("gadget", {0.25f, 0.55f, 1.0f, 1.0f}, 1.0f));  // a blue sign
    SampleTable::addEffectSources(m);
}

} // namespace

void SampleTable::addEffectSources(QeModel::Model& m) {
    m.components.push_back(QeModel::QemWriter::shaderPrograms({"", ""}));
    m.components.push_back(QeModel::QemWriter::rawBlocks({"", kEffect, kLampEffect, kDisplayEffect}));
}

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

// A quad in the local XY plane facing +Z, with texture coordinates from
// (0, 0) at its top left to `uv` at its bottom right.
QeModel::Surface texturedQuad(f32 x0, f32 y0, f32 x1, f32 y1, const f32 (&uv)[2], uint32_t material) {
    QeModel::Surface s;
    s.material = material;
    s.indexFormat = 1;
    QeModel::VertexStream stream;
    stream.stride = 20;
    stream.elements.push_back(QeModel::Element{0, QeModel::Position, 0, QeModel::Float3, 0});
    stream.elements.push_back(QeModel::Element{12, QeModel::TexCoord, 0, QeModel::Float2, 0});
    const f32 corners[4][4] = {{x0, y0, 0.0f, uv[1]}, {x1, y0, uv[0], uv[1]}, {x1, y1, uv[0], 0.0f}, {x0, y1, 0.0f, 0.0f}};
    for (const auto& c : corners) stream.f32(c[0]).f32(c[1]).f32(0.0f).f32(c[2]).f32(c[3]);
    s.streams.push_back(stream);
    s.indices = {0, 1, 2, 0, 2, 3};
    QeModel::CullNode node;
    node.sphere[0] = 0.5f * (x0 + x1);
    node.sphere[1] = 0.5f * (y0 + y1);
    node.sphere[3] = x1 - x0 + y1 - y0;
    node.indexCount = 6;
    s.nodes.push_back(node);
    return s;
}

// A flat disc in the local XZ plane at height y, facing up.
QeModel::Surface disc(f32 radius, f32 y, int sides, uint32_t material) {
    QeModel::Surface s;
    s.material = material;
    s.indexFormat = 1;
    QeModel::VertexStream stream;
    stream.stride = 12;
    stream.elements.push_back(QeModel::Element{});
    stream.f32(0.0f).f32(y).f32(0.0f);
    for (int i = 0; i < sides; ++i) {
        const f32 a = 6.2831853f * static_cast<f32>(i) / static_cast<f32>(sides);
        stream.f32(radius * std::cos(a)).f32(y).f32(radius * std::sin(a));
    }
    s.streams.push_back(stream);
    // Counter-clockwise seen from above: the centre, then the rim backwards.
    for (int i = 0; i < sides; ++i) {
        s.indices.push_back(0);
        s.indices.push_back(static_cast<uint32_t>(1 + (i + 1) % sides));
        s.indices.push_back(static_cast<uint32_t>(1 + i));
    }
    QeModel::CullNode node;
    node.sphere[1] = y;
    node.sphere[3] = radius;
    node.indexCount = static_cast<uint32_t>(s.indices.size());
    s.nodes.push_back(node);
    return s;
}

// A closed box between two corners.
Physics::TriangleMesh box(Point3_float min, Point3_float max) { return Physics::makeBoxMesh(min, max); }

// Walls standing on the playfield along polylines of (x, z) points: one
// closed box, `thickness` wide, per segment.
Physics::TriangleMesh guideMesh(const std::vector<std::vector<std::array<f32, 2>>>& lines, f32 height,
                                f32 thickness) {
    std::vector<Point3_float> vertices;
    std::vector<u32> indices;
    // A box's corners and faces as the box mesh has them, wound outwards.
    const u32 faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                           2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    for (const auto& line : lines)
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            const f32 dx = line[i + 1][0] - line[i][0], dz = line[i + 1][1] - line[i][1];
            const f32 length = std::sqrt(dx * dx + dz * dz);
            // Along the segment, up, and across it (a right-handed frame, so
            // the faces keep their winding).
            const Vector3_float along{dx / length, 0.0f, dz / length};
            const Vector3_float across{-along.z, 0.0f, along.x};
            const u32 first = static_cast<u32>(vertices.size());
            for (int c = 0; c < 8; ++c) {
                const f32 a = (c & 1) ? length : 0.0f, y = (c & 2) ? height : 0.0f;
                const f32 w = (c & 4) ? 0.5f * thickness : -0.5f * thickness;
                vertices.push_back({line[i][0] + along.x * a + across.x * w, y, line[i][1] + along.z * a + across.z * w});
            }
            for (u32 k : faces) indices.push_back(first + k);
        }
    Physics::TriangleMesh mesh;
    mesh.build(vertices.data(), static_cast<int>(vertices.size()), indices.data(),
               static_cast<int>(indices.size() / 3), nullptr);
    return mesh;
}

// The lane's guide: the quarter circle in `segments` straight pieces.
std::vector<std::array<f32, 2>> laneGuideLine(int segments) {
    std::vector<std::array<f32, 2>> points;
    for (int i = 0; i <= segments; ++i) {
        const f32 a = 1.5707963f * static_cast<f32>(i) / static_cast<f32>(segments);
        points.push_back({kGuideCentreX + kGuideRadius * std::cos(a), kGuideCentreZ - kGuideRadius * std::sin(a)});
    }
    return points;
}

// A sphere about the origin: `rings` bands from pole to pole, `sides`
// around, wound outwards.
Physics::TriangleMesh sphereMesh(f32 radius, int rings, int sides) {
    std::vector<Point3_float> vertices;
    std::vector<u32> indices;
    for (int r = 0; r <= rings; ++r) {
        const f32 polar = 3.14159265f * static_cast<f32>(r) / static_cast<f32>(rings);
        for (int s = 0; s < sides; ++s) {
            const f32 a = 6.2831853f * static_cast<f32>(s) / static_cast<f32>(sides);
            vertices.push_back({radius * std::sin(polar) * std::cos(a), radius * std::cos(polar),
                                radius * std::sin(polar) * std::sin(a)});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sides; ++s) {
            const u32 a = static_cast<u32>(r * sides + s), b = static_cast<u32>(r * sides + (s + 1) % sides);
            const u32 c = a + static_cast<u32>(sides), d = b + static_cast<u32>(sides);
            for (u32 k : {a, b, c, b, d, c}) indices.push_back(k);
        }
    Physics::TriangleMesh mesh;
    mesh.build(vertices.data(), static_cast<int>(vertices.size()), indices.data(),
               static_cast<int>(indices.size() / 3), nullptr);
    return mesh;
}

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
    addTableMaterials(m);
    QeModel::Node& root = m.root;
    root.name = "table";
    std::vector<QeModel::Node> c;
    c.push_back(meshNode(m, "col_playfield", Physics::makeGridMesh(kWidth, kLength, 4, 8), kX, kY, kZ, {}));
    c.back().userFlags = 1;  // the playfield shows in its own reflection
    c.push_back(meshNode(m, "col_walls", Physics::makeWallMesh(kWidth, kLength, 0.06f), kX, kY, kZ, {}, 2));
    // The plunger lane: a thin wall from the bottom up to where the guide
    // turns the ball onto the playfield.
    c.push_back(meshNode(m, "col_lane", box({-0.002f, 0.0f, kLaneTopZ}, {0.002f, 0.05f, kHalfLength}), kX, kY, kZ,
                         {kLaneX, 0.0f, 0.0f}, 2));
    c.push_back(meshNode(m, "col_lane_guide", guideMesh({laneGuideLine(12)}, 0.05f, 0.006f), kX, kY, kZ, {}, 2));
    c.push_back(meshNode(m, "col_outlanes",
                         guideMesh({{{-kHalfWidth, kOutlaneTopZ}, {-kDrainHalfWidth, kHalfLength}},
                                    {{kLaneX, kOutlaneTopZ}, {kDrainHalfWidth, kHalfLength}},
                                    // The inlane guides: outside each slingshot a wall leads the
                                    // ball onto its flipper; outside the guide the outlane runs
                                    // down to the drain. A shield stands close behind each
                                    // slingshot, so the ball in the inlane meets a plain wall,
                                    // not the slingshot's back.
                                    {{-kHalfWidth + kOutlaneWidth, 0.20f},
                                     {-kHalfWidth + kOutlaneWidth, 0.36f},
                                     {-kInlaneEndX, kInlaneEndZ}},
                                    {{kLaneX - kOutlaneWidth, 0.20f}, {kLaneX - kOutlaneWidth, 0.36f}, {kInlaneEndX, kInlaneEndZ}},
                                    {{-0.179f, 0.22f}, {-0.179f, 0.332f}},
                                    {{0.139f, 0.22f}, {0.139f, 0.332f}}},
                                   0.05f, 0.006f),
                         kX, kY, kZ, {}, 2));
    // Flippers hinge about their local Z axis, which stands upright: up for
    // the left one, down for the right one, so that both swing up the table.
    // At rest they slope down towards the drain, so a ball does not rest on
    // them.
    const f32 restSlope = kFlipperRestDegrees * 3.14159265f / 180.0f;
    const f32 cs = std::cos(restSlope), sn = std::sin(restSlope);
    c.push_back(meshNode(m, "col_flipper_l", box({0.0f, -0.01f, -0.03f}, {0.07f, 0.01f, 0.03f}), {cs, 0, sn},
                         {sn, 0, -cs}, kY, {-0.085f, 0.0f, 0.40f}, 3));
    c.push_back(meshNode(m, "col_flipper_r", box({0.0f, -0.01f, -0.03f}, {0.07f, 0.01f, 0.03f}), {-cs, 0, sn},
                         {-sn, 0, -cs}, {0, -1, 0}, {0.085f, 0.0f, 0.40f}, 3));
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
    // Two round lamp inserts, 2 mm proud of the playfield in the middle of
    // it, each with its own material for its brightness.
    for (uint32_t i = 0; i < 2; ++i) {
        QeModel::StaticMesh insert;
        insert.surfaces.push_back(disc(0.022f, 0.002f, 24, kLampMaterial + i));
        m.meshes.push_back(insert);
        QeModel::Node n = placed(i == 0 ? "lamp_01" : "lamp_02", {i == 0 ? -0.07f : 0.07f, 0.0f, 0.06f});
        n.type = QeModel::Transformable_Mesh;
        n.mesh = static_cast<uint32_t>(m.meshes.size() - 1);
        c.push_back(n);
    }
    // The sprite gadget's two parts: square plates on the right of the field.
    for (uint32_t i = 0; i < 2; ++i) {
        c.push_back(meshNode(m, i == 0 ? "gadget_00" : "gadget_01",
                             box({-0.015f, 0.0f, -0.015f}, {0.015f, 0.002f, 0.015f}), kX, kY, kZ,
                             {0.12f, 0.0f, i == 0 ? -0.13f : -0.09f}));
        m.meshes.back().surfaces[0].material = kGadgetMaterial;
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
    // The drain: the mouth between the outlanes' lower ends, under the
    // flippers' tips; a flat plate a ball rolling over it touches.
    c.push_back(meshNode(m, "sen_drain", box({-kDrainHalfWidth - 0.01f, 0.0f, 0.46f}, {kDrainHalfWidth + 0.01f, 0.003f, kHalfLength}),
                         kX, kY, kZ, {}));
    // Gravity along -Y of this space: 6.5 degrees towards the player.
    const f32 a = kTiltDegrees * 3.14159265f / 180.0f;
    QeModel::Node gravity = placed("gravity", {});
    const float g[16] = {1, 0, 0, 0, 0, std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0, 0, 0, 0, 1};
    std::memcpy(gravity.matrix, g, sizeof g);
    c.push_back(gravity);
    // The backbox behind the top of the table, and on its front the
    // dot-matrix display's three faces, one per dot style (its material),
    // style 1 at the bottom. Each shows its style's frame, the top left of
    // the display's 512 x 128 texture: (128 s + 6) x (32 s + 6) texels.
    const f32 backboxFront = -kHalfLength - 0.005f;
    c.push_back(meshNode(m, "backbox", box({-kHalfWidth, 0.0f, -0.08f}, {kHalfWidth, 0.40f, 0.0f}), kX, kY, kZ,
                         {0.0f, 0.0f, backboxFront}));
    for (uint32_t style = 1; style <= 3; ++style) {
        const f32 columns = 128.0f * static_cast<f32>(style) + 6.0f, rows = 32.0f * static_cast<f32>(style) + 6.0f;
        const f32 uv[2] = {columns / 512.0f, rows / 128.0f};
        const f32 halfWidth = 0.17f, height = 2.0f * halfWidth * rows / columns;
        QeModel::StaticMesh face;
        face.surfaces.push_back(texturedQuad(-halfWidth, 0.0f, halfWidth, height, uv, kDisplayMaterial + style - 1));
        m.meshes.push_back(face);
        QeModel::Node n = placed(style == 1 ? "dotmatrix_01" : style == 2 ? "dotmatrix_02" : "dotmatrix_03",
                                 {0.0f, 0.07f + 0.105f * static_cast<f32>(style - 1), backboxFront + 0.004f});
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
    addMaterial(m, effectOf("ball", 1));
    m.components.push_back(QeModel::QemWriter::shaderPrograms({"", ""}));
    m.components.push_back(QeModel::QemWriter::rawBlocks({"", kBallEffect}));
    QeModel::StaticMesh mesh;
    const f32 r = Physics::Ball::kDefaultRadius;
    mesh.surfaces.push_back(surfaceOf(sphereMesh(r, 10, 16)));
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
    // The gadget's plates show from the start; the sample gives them no
    // frames, so they keep their material's colour.
    gadget.setVisibleGeometry(0);
    table.setGravity("gravity");

    table.add("col_playfield", playfield);
    table.add("col_walls", walls);
    table.add("col_lane", lane);
    table.add("col_lane_guide", laneGuide);
    table.add("col_outlanes", outlanes);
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
    // Released from a full pull the face travels its 4 cm in about 21 ms
    // and leaves the ball at about 3.8 m/s, just below its speed limit.
    plunger.m_Strength = 2.5f;
    plunger.m_Acceleration = 4500.0f;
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
