// Model files: the frame (skipped header blocks, empty trees, refused type
// ids), child order, name lookups, directories, application blocks read
// exactly, truncations and mutations refused without leaks, copies, and
// clips bound to a model.
#include "ModelFixtures.h"
#include "ParticleFixtures.h"
#include "qe/Animation.h"
#include "qe/Mesh.h"
#include "qe/Stream.h"
#include "qeanim/QeaWriter.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <random>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using ModelTest::load;
using QeModel::Node;
using QeModel::QemWriter;

// The children are taken by value and moved in, so nested calls can build a whole tree in one
// expression.
Node named(const char* name, std::vector<Node> children = {})
{
    Node n;
    n.name = name;
    n.children = std::move(children);
    return n;
}

// root "a" with children "b" (with child "d") and "c"; a mesh node "m".
QeModel::Model tree()
{
    QeModel::Model m;
    m.sphere[3] = 2.5f;
    m.box[0] = -1;
    m.box[3] = 1;
    m.materials.push_back(ModelTest::scripted("red"));
    // The default entry in the middle puts "blue" at index 2. The quads use materials 0 and 2, so
    // a loader that dropped the entry would shift the second reference.
    m.materials.push_back(QeModel::Material{});
    m.materials.push_back(ModelTest::scripted("blue", 5));
    QeModel::StaticMesh mesh;
    mesh.surfaces.push_back(QemWriter::quad(0, 0, 1, 1, 0, 1));
    mesh.surfaces.push_back(QemWriter::quad(0, 0, 1, 1, 2, 2));
    m.meshes.push_back(mesh);
    m.root = named("a", {named("b", {named("d")}), named("c")});
    Node meshNode = named("m");
    meshNode.type = QeModel::Transformable_Mesh;
    m.root.children.push_back(meshNode);
    // Only "b" with four bytes and "a" with two carry application data. The expected lengths in
    // ApplicationLoadersReadExactlyTheirBlock depend on this.
    m.root.children[0].appBlock = {1, 2, 3, 4};
    m.root.appBlock = {9, 9};
    return m;
}

// Lists the names in the order of the spaces table, with "-" for a node without one. The text is
// built from pointer and length, so it does not rely on a terminator.
std::vector<std::string> namesOf(const Qe::Fp::Model& model)
{
    std::vector<std::string> names;
    for (Qe::Fp::Space* s : model.spaces) {
        Qe::PureString n(s->name);
        names.emplace_back(n.data() ? std::string(n.data(), static_cast<size_t>(n.length())) : "-");
    }
    return names;
}

class ModelFile : public ::testing::Test {
protected:
    // Loaded materials sit in the global repository. This runs after the test body has ended, so
    // the models local to it are already destroyed.
    void TearDown() override { Qe::materialRepository.shutdown(); }
};

TEST_F(ModelFile, SkippedHeaderBlocksChangeNothing)
{
    QeModel::Model plain = tree();
    QeModel::Model skipping = tree();
    skipping.skippedBlocks = true;
    // One block has nine bytes and the other none, so the loader must pass over both a filled and
    // an empty block and still find the data after them.
    skipping.skipped[0] = {0, 0, 0, 0, 0x51, 0x45, 0x1A, 0xCD, 0xFF};
    skipping.skipped[1] = {};
    Qe::Fp::Model a, b;
    ASSERT_TRUE(load(QemWriter::write(plain), a));
    ASSERT_TRUE(load(QemWriter::write(skipping), b));
    EXPECT_EQ(namesOf(a), namesOf(b));
    // Nodes are listed depth first, each parent before its children, so "d" comes before its
    // parent's sibling "c".
    EXPECT_EQ(namesOf(a), (std::vector<std::string>{"a", "b", "d", "c", "m"}));
    EXPECT_EQ(b.boundingSphere.radius, 2.5f);
    EXPECT_EQ(b.boundingBox.min.x, -1.0f);
    EXPECT_EQ(b.renderableSurfaces.count, 2);
    EXPECT_EQ(b.transformables.count, 5);
    EXPECT_EQ(b.animatables.count, a.animatables.count);
}

TEST_F(ModelFile, ChildrenLinkInFileOrderAndNamesFindTheFirst)
{
    QeModel::Model m = tree();
    m.root.children[1].name = "b";  // "c" becomes a second "b"
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(m), model));
    // The table holds a, b, d, the second b and m at 0 to 4. The root's children are therefore 1,
    // 3 and 4, and "d" at 2 has 1 as its parent.
    Qe::Fp::Space* a = model.root;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->firstChild, model.spaces[1]);
    EXPECT_EQ(a->firstChild->nextSibling, model.spaces[3]);
    EXPECT_EQ(a->lastChild, model.spaces[4]);
    EXPECT_EQ(model.spaces[2]->parent, model.spaces[1]);
    // Both 1 and 3 are named "b", and the lower index wins. For an unknown name find returns null,
    // while get is fatal.
    EXPECT_EQ(model.getSpaceByName("b"), model.spaces[1]);
    EXPECT_EQ(model.findSpaceByName("x"), nullptr);
    EXPECT_FATAL(model.getSpaceByName("x"));
    // "blue" lies behind the empty entry at index 1, so the search has to get past an entry
    // without a material.
    EXPECT_EQ(model.findMaterialByName("blue")->renderPriority, 5);
    EXPECT_EQ(model.findMaterialByName("green"), nullptr);
}

TEST_F(ModelFile, EmptyTreesAndRefusedTypeIds)
{
    QeModel::Model empty;
    empty.hasRoot = false;
    // The application block of the root is in the file even when there is no root. It comes last,
    // so cutting a single byte must make the load fail.
    empty.root.appBlock = {7, 7, 7};
    Qe::Fp::Model model;
    QeModel::Bytes bytes = QemWriter::write(empty);
    ASSERT_TRUE(load(bytes, model));
    EXPECT_EQ(model.root, nullptr);
    EXPECT_EQ(model.spaces.count, 0);
    bytes.resize(bytes.size() - 1);
    EXPECT_FALSE(load(bytes, model)) << "the root's block is still read";

    struct Case {
        const char* name;
        uint32_t type;
    };
    const Case cases[] = {
        {"abstract node", 0x1000}, {"unknown node", 0x1003}, {"a mesh id", 0xC041}, {"a component id", 0xB001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QeModel::Model m = tree();
        // The changed node is "d", two levels down, so its ancestors come before it in the file.
        // The zero count afterwards shows that nothing of a partly read tree stays in the model.
        m.root.children[0].children[0].type = c.type;
        m.root.children[0].children[0].raw = true;
        EXPECT_FALSE(load(QemWriter::write(m), model));
        EXPECT_EQ(model.spaces.count, 0);
    }
    QeModel::Model badMagic = tree();
    bytes = QemWriter::write(badMagic);
    bytes[3] = 0xCE;
    EXPECT_FALSE(load(bytes, model));
    // Byte 3 is put back first, so that the second refusal is due to byte 4 alone.
    bytes[3] = 0xCD;
    bytes[4] = 31;
    EXPECT_FALSE(load(bytes, model));
}

TEST_F(ModelFile, DirectoryOfThePath)
{
    struct Case {
        const char* path;
        const char* directory;
    };
    // The directory runs up to and including the last slash, backslash or bar: in "x/p.qep|t.qem"
    // the bar comes after the slash and ends it. Because the separator is kept,
    // ModelMeta::fullPath can append a name directly.
    const Case cases[] = {
        {"pkg.qep|t.qem", "pkg.qep|"}, {"t.qem", ""}, {"a/b\\c.qem", "a/b\\"}, {"x/p.qep|t.qem", "x/p.qep|"},
    };
    for (const Case& c : cases) {
        const Qe::PureString d = Qe::Fp::Model::directoryOf(c.path);
        // The data pointer can be null when there is no directory, and std::string must not be
        // built from a null pointer.
        EXPECT_EQ(std::string(d.data() ? d.data() : "", static_cast<size_t>(d.length())), c.directory) << c.path;
    }
}

// Reads `want` bytes of each block (more than it holds when larger).
class ReadingLoader : public Qe::Fp::ModelAppLoader {
public:
    explicit ReadingLoader(int want_) : want(want_) {}
    void load(Qe::Fp::Space& node, int length, Qe::InputStream& stream) override
    {
        // The extra byte keeps the buffer non-empty when want is 0, so data() is a usable pointer.
        std::vector<unsigned char> buffer(static_cast<size_t>(want) + 1);
        const int got = stream.read(buffer.data(), want);
        Qe::PureString n(node.name);
        // Each entry reads name, block length, bytes received: asking for 9 bytes of the block of
        // "b" gives "b:4:4".
        seen.push_back(std::string(n.data(), static_cast<size_t>(n.length())) + ":" + std::to_string(length) + ":" +
                       std::to_string(got));
    }
    int want;
    std::vector<std::string> seen;
};

TEST_F(ModelFile, ApplicationLoadersReadExactlyTheirBlock)
{
    // These sizes read nothing, a part, all and more than the four bytes of "b". Whatever the
    // loader leaves unread must be skipped and a longer read cut off, or the next node would start
    // at the wrong byte and the names would differ.
    for (int want : {0, 2, 4, 9}) {
        SCOPED_TRACE(want);
        ReadingLoader loader(want);
        Qe::Fp::Model model;
        ASSERT_TRUE(load(QemWriter::write(tree()), model, "t.qem", &loader));
        EXPECT_EQ(namesOf(model), (std::vector<std::string>{"a", "b", "d", "c", "m"}));
        const std::string b = "b:4:" + std::to_string(std::min(want, 4));
        const std::string a = "a:2:" + std::to_string(std::min(want, 2));
        // The loader is called for a node after its children, so "d" comes before "b" and the root
        // is last. Nodes without data are reported too, with length 0.
        EXPECT_EQ(loader.seen, (std::vector<std::string>{"d:0:0", b, "c:0:0", "m:0:0", a}));
    }
}

TEST_F(ModelFile, EveryTruncationIsRefused)
{
    const QeModel::Bytes bytes = QemWriter::write(tree());
    // The lengths run from an empty file to one byte short of the whole. The file ends in the
    // root's application block, so even a loss there alone must be noticed.
    for (size_t n = 0; n < bytes.size(); ++n) {
        Qe::Fp::Model model;
        QeModel::Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        ASSERT_FALSE(load(cut, model)) << "cut at " << n;
        EXPECT_EQ(model.spaces.count, 0);
    }
}

// Particle systems: a keyed emitter with a force field, a mesh-particle
// emitter and a sprite.
QeModel::Bytes particleSeed()
{
    QeModel::EmitterDesc keyed = ParticleTest::emitterDesc(30, 0.5f);
    keyed.warmUpTime = 0.2f;
    keyed.warmUpStep = 0.05f;
    keyed.shapeType = 0x2004;
    keyed.shape = {1, -1, 2, 0.1f, 0.5f};
    keyed.flags |= 1u << 20;
    keyed.atlasColumns = 4;
    keyed.atlasRows = 2;
    keyed.frameCount = 8;
    keyed.frameRate = 12;
    keyed.curves[19].keys = {{0, 0}, {0.5f, 1}, {1, 0}};
    keyed.forceFields = {2};
    QeModel::Node field;
    field.type = QeModel::ExponentialField;
    field.payload = QemWriter::floats({1, 0.5f});
    QeModel::EmitterDesc meshes = ParticleTest::emitterDesc(10, 1);
    meshes.flags |= 2u << 25;
    meshes.meshes = {0};
    QeModel::Node meshElement;
    meshElement.type = QeModel::ParticleElement;
    meshElement.payload = QemWriter::emitter(meshes);
    QeModel::Node sprite;
    sprite.type = QeModel::SpriteElement;
    sprite.payload = QemWriter::sprite(0, 8, 8);
    QeModel::Model m = ParticleTest::modelWith(keyed, {field, meshElement, sprite});
    // The mesh emitter refers to mesh 0, so the mesh table is filled with the one from tree().
    m.meshes = tree().meshes;
    return QemWriter::write(m);
}

// Fixed-seed mutations of writer output: the loader refuses or accepts,
// but never crashes, reads out of bounds or leaks (ASan, UBSan).
TEST_F(ModelFile, MutatedFilesNeverHurt)
{
    QeModel::Model big = tree();
    // One surface is switched to big-endian data. The other gets three nodes, the first covering
    // six indices from 0 and the other two splitting them into 0 to 2 and 3 to 5.
    big.meshes[0].surfaces[0].platform = 0;
    big.meshes[0].surfaces[1].nodes = {{{0, 0, 0, 1}, 0, 6, 2}, {{0, 0, 0, 1}, 0, 3, 0}, {{0, 0, 0, 1}, 3, 3, 0}};
    // Skeletons, joints, skinned and general meshes with modifiers, splines.
    QeModel::Model skinned = tree();
    QeModel::QemSkinWriter::addSample(skinned, 0);
    const QeModel::Bytes seeds[] = {QemWriter::write(tree()), QemWriter::write(big), QemWriter::write(skinned),
                                       particleSeed()};
    {
        // A skinned seed that failed unmodified would exercise little more than early refusals.
        // The tree has five nodes, so the sample must add six. The braces destroy this model
        // before the mutations start.
        Qe::Fp::Model whole;
        ASSERT_TRUE(load(seeds[2], whole)) << "the skinned seed itself loads";
        EXPECT_EQ(whole.spaces.count, 11);
    }
    // The standard fixes the sequence of this generator for a given seed, so a failing round can
    // be repeated.
    std::mt19937 random(21);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        // The four seeds take turns, 750 rounds each, and every round starts from a fresh copy so
        // that edits do not add up.
        QeModel::Bytes bytes = seeds[round % std::size(seeds)];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % bytes.size();
            // An edit writes a random byte, flips one bit, or forces the byte to 0xFF or 0. The
            // extremes tend to produce huge or zero counts, and single flips stay close to valid
            // values.
            switch (random() % 3) {
            case 0: bytes[at] = static_cast<uint8_t>(random()); break;
            case 1: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            default: bytes[at] = (random() % 2) ? 0xFF : 0x00; break;
            }
        }
        Qe::Fp::Model model;
        accepted += load(bytes, model) ? 1 : 0;
        // Accepted files register materials, so the repository is shut down each round to stop
        // them piling up.
        Qe::materialRepository.shutdown();
    }
    // At least one mutated file must load, so the run covers complete loads as well as refusals.
    EXPECT_GT(accepted, 0);
}

TEST_F(ModelFile, CopiesShareOrCloneMaterials)
{
    Qe::Fp::Model source;
    ASSERT_TRUE(load(QemWriter::write(tree()), source));
    Qe::Fp::Model shared, cloned;
    // The last argument asks for cloned materials. This copy passes false and leaves out
    // CloneMeshes, so only the nodes are new and the mesh and materials stay those of the source.
    source.copyTo(shared, Qe::Fp::CopyFlag_ShareName, false);
    // Cloned materials reach the copy through its own (cloned) meshes.
    source.copyTo(cloned, Qe::Fp::CopyFlag_ShareName | Qe::Fp::CopyFlag_CloneMeshes, true);
    for (Qe::Fp::Model* copy : {&shared, &cloned}) {
        EXPECT_EQ(namesOf(*copy), namesOf(source));
        // Parent links have to point at nodes of the copy itself. One that still led into the
        // source would dangle once the source was destroyed.
        EXPECT_EQ(copy->spaces[1]->parent, copy->spaces[0]);
        EXPECT_EQ(copy->spaces[2]->parent, copy->spaces[1]);
        EXPECT_EQ(copy->renderableSurfaces.count, 2);
        // Comparing data pointers, not text, shows that ShareName makes both nodes use the same
        // string storage.
        EXPECT_EQ(Qe::PureString(copy->spaces[1]->name).data(), Qe::PureString(source.spaces[1]->name).data());
    }
    Qe::Fp::Mesh* mesh = static_cast<Qe::Fp::Mesh*>(source.spaces[4]->renderable.get());
    EXPECT_EQ(shared.spaces[4]->renderable.get(), mesh) << "flags without bit 1 share the mesh";
    EXPECT_EQ(shared.findMaterialByName("red"), source.findMaterialByName("red"));
    Qe::Material* copy = cloned.findMaterialByName("red");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source.findMaterialByName("red"));
    EXPECT_GE(copy->slot, 0) << "a clone joins the material repository";
    // The slot number and the repository entry must agree in both directions, so the clone has a
    // place of its own.
    EXPECT_EQ(Qe::materialRepository.material(copy->slot), copy);

    Qe::Fp::Model meshes;
    // Cloning meshes without cloning materials gives a new mesh object whose surfaces still refer
    // to the source's materials.
    source.copyTo(meshes, Qe::Fp::CopyFlag_CloneMeshes, false);
    EXPECT_NE(meshes.spaces[4]->renderable.get(), mesh);
    EXPECT_EQ(meshes.spaces[4]->renderable->surface(0)->material(), mesh->surface(0)->material());
    EXPECT_EQ(Qe::PureString(meshes.spaces[1]->name).data(), nullptr) << "no name without bit 0";
}

TEST_F(ModelFile, ClipsBindByIndexAndByCategoryName)
{
    QeModel::Model m = tree();
    m.root.children[1].name = "b";  // two nodes named "b"
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(m), model));

    QeAnim::Animation clip;
    clip.length = 10;
    QeAnim::Node byName;
    // This node is bound by category and name. Two nodes are called "b", and the first, spaces[1],
    // must be chosen.
    byName.key = 0x200000;
    byName.name = "b";
    byName.channel.type = QeAnim::Constant_float;
    byName.channel.rows = {{1.0f}};
    // The copy brings the name along, so both the text and hasName are reset to leave the key as
    // the only means of binding.
    QeAnim::Node byIndex = byName;
    // Key 2 is not a position in spaces: it binds to the second "b" at spaces[3], while spaces[2]
    // is "d".
    byIndex.key = 2;
    byIndex.name.clear();
    byIndex.hasName = false;
    QeAnim::Node beyond = byIndex;
    // This key lies far past the end of the model's table, yet the node is not dropped: it is
    // bound to animatables[2].
    beyond.key = 0xFFFF;
    clip.nodes = {byName, byIndex, beyond};
    QeAnim::Bytes bytes;
    // The clip is written to bytes and read back, so the binding works on a clip that has come
    // through the file format.
    ASSERT_TRUE(QeAnim::QeaWriter::write(clip, bytes));
    Qe::Fp::Animation animation;
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(animation.loadableLoad("c.qea", stream, nullptr));

    Qe::Fp::AnimationInstance instance;
    model.createAnimationInstance(animation, instance);
    // The instance has one node for each clip node, in the clip's order, which lets the checks
    // below go by position.
    ASSERT_EQ(instance.nodes.count, 3);
    EXPECT_EQ(instance.nodes[0].animatable, model.spaces[1]);
    EXPECT_EQ(instance.nodes[1].animatable, model.spaces[3]);
    EXPECT_EQ(instance.nodes[2].animatable, model.animatables[2]);
    EXPECT_EQ(instance.length, 10.0f);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
