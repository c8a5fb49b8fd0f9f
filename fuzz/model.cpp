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

#include "qemodel/QemWriter.h"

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
}

} // namespace

QE_FUZZ_TARGET(model, run, seeds)
