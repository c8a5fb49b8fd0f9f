// Model files: the whole loader over one file (header, component and
// material tables, the scene-node tree and its application blocks), then
// what loaded uploaded and drawn once on the recording GL table, then the
// material repository emptied as a level change does.
#include "FuzzTarget.h"
#include "support/RecordingDraw.h"

#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "qe/String.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"

#include "qemodel/Description.h"
#include "qemodel/QemWriter.h"
#include "support/SeedHelpers.h"

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return;
    static const bool typesListed = (Qe::TypeInfo::update(), true);
    (void)typesListed;
    {
        Qe::Fp::Model m;
        Qe::MemoryInputStream s(data, static_cast<int>(size));
        if (m.loadableLoad(Qe::PureString("fuzz.qem"), s, nullptr))
            QeFuzz::drawModel(m);
    }
    Qe::materialRepository.shutdown();
}

QeModel::Node named(const char* name, std::vector<QeModel::Node> children = {}) {
    QeModel::Node n;
    n.name = name;
    n.children = std::move(children);
    return n;
}

void seeds(QeFuzz::Seeds& out) {
    using QeModel::QemWriter;
    QeModel::Model tree;
    tree.sphere[3] = 2.5f;
    QeModel::StaticMesh mesh;
    mesh.surfaces.push_back(QemWriter::quad(0, 0, 1, 1, 0, 1));
    mesh.surfaces.push_back(QemWriter::quad(0, 0, 1, 1, 0, 2));
    tree.meshes.push_back(mesh);
    tree.root = named("a", {named("b", {named("d")}), named("c")});
    QeModel::Node meshNode = named("m");
    meshNode.type = QeModel::Transformable_Mesh;
    tree.root.children.push_back(meshNode);
    tree.root.children[0].appBlock = {1, 2, 3, 4};
    tree.root.appBlock = {9, 9};
    out.add("tree.qem", QemWriter::write(tree));

    QeModel::Model skipping = tree;
    skipping.skippedBlocks = true;
    skipping.skipped[0] = {0, 0, 0, 0, 0x51, 0x45, 0x1A, 0xCD, 0xFF};
    out.add("skipped_blocks.qem", QemWriter::write(skipping));

    // Two effect materials compiled from a source block, as the quads fixture.
    QeModel::Model quads;
    quads.meshes.push_back(mesh);
    quads.components.push_back(QemWriter::shaderPrograms({"", ""}));
    quads.components.push_back(QemWriter::rawBlocks(
        {"", "precision mediump float;\nuniform vec4 tint;\n// QEBEGIN vs\nattribute vec4 pos;\n"
             "void main() { gl_Position = pos; }\n// QEEND\n// QEBEGIN ps\n"
             "void main() { gl_FragColor = tint; }\n// QEEND\n"
             "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
             "PixelShader = compile ps_2_0 ps(); } }\n"}));
    for (const char* name : {"red", "green"}) {
        QeModel::EffectMaterialDesc desc;
        desc.name = name;
        desc.sourceBlock = 1;
        desc.vectors.push_back({"tint", {1, 0, 0, 1}});
        quads.materials.push_back({QeModel::EffectMaterial, QemWriter::effectMaterial(desc)});
    }
    QeModel::Node lib = named("lib");
    lib.type = QeModel::Transformable_MaterialLib;
    lib.materials = {0, 1};
    quads.root = named("root", {lib, meshNode});
    out.add("quads.qem", QemWriter::write(quads));

    // A particle element with a force field, and a sprite.
    QeModel::Model particles;
    particles.materials = quads.materials;
    particles.components = quads.components;
    QeModel::EmitterDesc emitter;
    emitter.curves[0].start = emitter.curves[0].end = 20;
    emitter.curves[1].start = emitter.curves[1].end = emitter.curves[2].start = emitter.curves[2].end = 0.5f;
    emitter.curves[19].keys = {{0, 0}, {0.5f, 1}, {1, 0}};
    emitter.warmUpTime = 0.5f;
    emitter.warmUpStep = 0.1f;
    emitter.forceFields = {2};
    QeModel::Node element = named("fx");
    element.type = QeModel::ParticleElement;
    element.payload = QemWriter::emitter(emitter);
    QeModel::Node field = named("pull");
    field.type = QeModel::ExponentialField;
    field.payload = QemWriter::floats({1, 0.5f});
    QeModel::Node sprite = named("sprite");
    sprite.type = QeModel::SpriteElement;
    sprite.payload = QemWriter::sprite(0, 8, 8);
    particles.root = named("root", {element, field, sprite});
    out.add("particles.qem", QemWriter::write(particles));

    // Skeletons, joints, skinned and general meshes with modifiers, splines.
    QeModel::Model skinned = quads;
    QeModel::QemSkinWriter::addSample(skinned, 0);
    out.add("skinned.qem", QemWriter::write(skinned));

    QeModel::Model empty;
    empty.hasRoot = false;
    out.add("no_root.qem", QemWriter::write(empty));

    // Every scene record of the description language: a camera, two lights,
    // parameters of kinds 9 to 12 that follow them, a rectangle, a spline,
    // an emitter written as text, and the effects test scene's simple meshes
    // and effect sources.
    const std::string records =
        "programs = [\"\" \"\"]\n"
        "blocks = [\"\" \"precision mediump float;\\nuniform vec3 axis;\\nuniform vec3 warm;\\n"
        "// QEBEGIN vs\\nattribute vec4 pos;\\nvoid main() { gl_Position = pos; }\\n// QEEND\\n"
        "// QEBEGIN ps\\nvoid main() { gl_FragColor = vec4(axis + warm, 1.0); }\\n// QEEND\\n"
        "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }\\n\"]\n"
        "materials = [ { effect = lit source = 1 scale = [1 0.5 0.25 1] shine = 8 axis = { axis = key }\n"
        "  warm = { light = key } where = { position = trigger } glow = { light = key scale = scale } } ]\n"
        "meshes = [ { primitive = sphere size = [1] segments = 8 rings = 4 material = 0 } ]\n"
        "root = { type = Transformable_Mesh name = root mesh = 0 children = [\n"
        "  { type = PerspectiveCamera name = camera fov = 0.8 aspect = 0.6 near = 1 far = 30 translation = [0 0 10] }\n"
        "  { type = DirectionalLight name = key color = [1 0.9 0.8 1] intensity = 2 }\n"
        "  { type = AmbientLight name = fill color = [0.1 0.1 0.2 1] intensity = 1 }\n"
        "  { type = Rectangle name = trigger width = 2 length = 3 }\n"
        "  { type = Spline name = path splines = [ [[0 0 1 1 0 1 1 0 0 0 0 0]] ] }\n"
        "  { type = Emitter name = sparks duration = 1 looping = 1 maxParticles = 16\n"
        "    curves = { emissionRate = 30 lifetimeMin = 0.2 lifetimeMax = [0.2 0.4]\n"
        "               alphaOverLife = [[0 1] [1 0]] } }\n"
        "  { type = Transformable_MaterialLib name = library materials = [0] } ] }\n";
    QeModel::Model described;
    std::string error;
    // A seed that stops reading would quietly take its records out of the
    // fuzzing.
    if (!QeModel::readDescription(records, "records.cfg", ".", described, error))
        QeFuzz::fault(error.c_str());
    out.add("records.qem", QemWriter::write(described));
    const std::string scene = QeFuzz::dataFile("models/effects_test.cfg");
    if (!scene.empty()) {
        if (!QeModel::readDescription(scene, "effects_test.cfg", QE_FUZZ_DATA_DIR, described, error))
            QeFuzz::fault(error.c_str());
        out.add("effects_test.qem", QemWriter::write(described));
    }
    // The models the content build makes: the demo table's, collision
    // blocks on every col_ and sen_ node.
    for (auto& [name, bytes] : QeFuzz::contentMembers(".qem"))
        out.add(name, std::move(bytes));
}

} // namespace

QE_FUZZ_TARGET(model, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
