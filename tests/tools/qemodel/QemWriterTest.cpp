// The model writer: what it writes reads back through the engine's loader
// as described, in both data byte orders and both index widths, with the
// culling trees, material libraries and application blocks.
#include "qe/EffectMaterial.h"
#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "qe/MultiStreamStaticMesh.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qemodel/QemWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QeModel::QemWriter;

const char* const kSource = "precision mediump float;\nuniform vec4 tint;\n"
                            "// QEBEGIN vs\nattribute vec4 pos;\nvoid main() { gl_Position = pos; }\n// QEEND\n"
                            "// QEBEGIN ps\nvoid main() { gl_FragColor = tint; }\n// QEEND\n"
                            "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
                            "PixelShader = compile ps_2_0 ps(); } }\n";

QeModel::Model withMaterials()
{
    // The material's position in this list is what surfaces and libraries refer to: "a" is 0 and
    // "b" is 1. Both take their source from raw block 1, which is kSource, and set the one uniform
    // it declares, tint.
    QeModel::Model m;
    for (const char* name : {"a", "b"}) {
        QeModel::EffectMaterialDesc d;
        d.name = name;
        d.sourceBlock = 1;
        d.vectors = {{"tint", {1, 1, 1, 1}}};
        m.materials.push_back({QeModel::EffectMaterial, QemWriter::effectMaterial(d)});
    }
    m.components.push_back(QemWriter::shaderPrograms({"", ""}));
    m.components.push_back(QemWriter::rawBlocks({"", kSource}));
    return m;
}

// Records each call of the loader as "name=bytes", in the order the calls arrive, so a test can
// check both the contents and the order of the visits.
class Blocks : public Qe::Fp::ModelAppLoader {
public:
    void load(Qe::Fp::Space& node, int length, Qe::InputStream& stream) override
    {
        // The length may be 0: a node without a block is reported too, and its entry then ends at
        // the equals sign.
        std::string bytes(static_cast<size_t>(length), '\0');
        stream.read(bytes.data(), length);
        Qe::PureString n(node.name);
        seen.push_back(std::string(n.data(), static_cast<size_t>(n.length())) + "=" + bytes);
    }
    std::vector<std::string> seen;
};

// The loader argument is optional, for tests that do not look at application blocks. The bytes
// must stay alive during the call, since the stream is built on their address.
bool load(const QeModel::Bytes& bytes, Qe::Fp::Model& model, Qe::Fp::ModelAppLoader* loader = nullptr)
{
    Qe::TypeInfo::update();
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    return model.loadWithHeader("w.qem", stream, loader, nullptr);
}

TEST(QemWriter, SurfacesReadBackInBothByteOrdersAndIndexWidths)
{
    for (uint8_t platform : {uint8_t(0), uint8_t(3), uint8_t(1)}) {
        for (uint8_t format : {uint8_t(1), uint8_t(2)}) {
            SCOPED_TRACE(std::to_string(platform) + "/" + std::to_string(format));
            QeModel::Model m = withMaterials();
            QeModel::StaticMesh mesh;
            QeModel::Surface s = QemWriter::quad(-2, -1, 3, 4, 1, format);
            // The platform value selects how the data is stored in the file. The surface s keeps
            // the bytes as they were before writing, and the memcmp below expects them back
            // unchanged for each platform, so a swap made on writing has to be undone on loading.
            s.platform = platform;
            // The two culling nodes have different values in every sphere and a different first
            // index, so reading them in the wrong order or at a wrong offset shows up in the
            // checks of node 1.
            s.nodes = {{{1, 2, 3, 4}, 0, 6, 0}, {{5, 6, 7, 8}, 3, 3, 0}};
            mesh.surfaces.push_back(s);
            m.meshes.push_back(mesh);
            m.root.type = QeModel::Transformable_Mesh;
            m.root.name = "mesh";
            Qe::Fp::Model model;
            ASSERT_TRUE(load(QemWriter::write(m), model));
            auto* loaded = static_cast<Qe::MultiStreamStaticMesh*>(model.root->renderable.get());
            ASSERT_EQ(loaded->nSurfaces(), 1);
            const auto& g = *loaded->surfaces[0].geometry;
            EXPECT_EQ(g.indexFormat, format);
            EXPECT_EQ(g.indexCount, 6);
            EXPECT_EQ(g.vertexCount, 4);
            ASSERT_EQ(g.nodes.count, 2);
            EXPECT_EQ(g.nodes[1].sphere.radius, 8.0f);
            EXPECT_EQ(g.nodes[1].firstIndex, 3);
            ASSERT_EQ(static_cast<size_t>(g.streams[0].data.count), s.streams[0].data.size());
            EXPECT_EQ(std::memcmp(g.streams[0].data.items, s.streams[0].data.data(), s.streams[0].data.size()), 0);
            Qe::DynamicArray<Qe::Point3_float> points;
            loaded->surfaces[0].getGeometry(points);
            // The points come out by index, not by vertex: the 4 vertices of the quad give 6
            // points, three for each of its two triangles. Point 2 is the corner (3, 4), opposite
            // the starting corner (-2, -1).
            ASSERT_EQ(points.count, 6);
            EXPECT_EQ(points[2].x, 3.0f);
            EXPECT_EQ(points[2].y, 4.0f);
            // The fifth argument given to quad above is the material index, and index 1 is "b".
            EXPECT_EQ(loaded->surface(0)->material(), model.findMaterialByName("b"));
            // The repository is global, while the next round loads materials with the same names
            // "a" and "b" again. It is shut down here so that each round starts without those of
            // the round before.
            Qe::materialRepository.shutdown();
        }
    }
}

TEST(QemWriter, NodesLibrariesAndApplicationBlocks)
{
    QeModel::Model m = withMaterials();
    m.root.name = "root";
    m.root.appBlock = {'r'};
    QeModel::Node lib;
    lib.type = QeModel::Transformable_MaterialLib;
    lib.name = "lib";
    // The indices are deliberately not in the order of the material list, so a library that
    // ignored them would show "a" first instead of "b".
    lib.materials = {1, 0};
    lib.appBlock = {'l', 'l'};
    QeModel::Node hidden;
    hidden.name = "hidden";
    hidden.state = 1;
    hidden.nodeFlags = 1;
    hidden.userFlags = 6;
    hidden.matrix[12] = 7;
    // push_back copies the node, so its fields must be complete by now; the same holds for lib
    // when it joins the root.
    lib.children.push_back(hidden);
    m.root.children.push_back(lib);
    Blocks blocks;
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(m), model, &blocks));
    // Children are reported before their parents, so the deepest node comes first and the root
    // last. The node "hidden" has no block and still gets its call, with length 0.
    EXPECT_EQ(blocks.seen, (std::vector<std::string>{"hidden=", "lib=ll", "root=r"}));
    auto* library = static_cast<Qe::Fp::Transformable_MaterialLib*>(model.getSpaceByName("lib"));
    ASSERT_EQ(library->materialLib.materials.count, 2);
    EXPECT_EQ(library->materialLib.materials[0].get(), model.findMaterialByName("b"));
    auto* h = static_cast<Qe::Fp::Transformable*>(model.getSpaceByName("hidden"));
    // State 1 in the description reads back as not visible, while the two flag words pass through
    // separately.
    EXPECT_EQ(h->visible, 0);
    EXPECT_EQ(h->nodeFlags, 1u);
    EXPECT_EQ(h->userFlags, 6u);
    EXPECT_EQ(h->localMatrix().m[12], 7.0f);
    Qe::materialRepository.shutdown();
}

// Texture parameters follow the vectors and name no file: the program
// gives them their textures.
TEST(QemWriter, EffectMaterialParametersReadBackByKind)
{
    // The new material is appended after "a" and "b" and so has index 2, the number the quad below
    // is given. Its parameters are numbered with the vectors first: tint is 0 and the two textures
    // are 1 and 2.
    QeModel::Model m = withMaterials();
    QeModel::EffectMaterialDesc d;
    d.name = "display";
    d.sourceBlock = 1;
    d.vectors = {{"tint", {0.5f, 0.25f}}};
    d.textures = {"textureSampler", "texture2Sampler"};
    m.materials.push_back({QeModel::EffectMaterial, QemWriter::effectMaterial(d)});
    QeModel::StaticMesh mesh;
    mesh.surfaces.push_back(QemWriter::quad(0, 0, 1, 1, 2, 1));
    m.meshes.push_back(mesh);
    m.root.type = QeModel::Transformable_Mesh;
    m.root.name = "face";
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(m), model));
    auto* effect = dynamic_cast<Qe::EffectMaterial*>(model.findMaterialByName("display"));
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->parameters.count, 3);
    EXPECT_EQ(effect->parameters[0].kind, Qe::EffectMaterial::Kind_Float4);
    // Only two of the four components of tint were given. They keep their places, so float 1 is
    // 0.25.
    EXPECT_EQ(effect->parameters[0].floatValue(1), 0.25f);
    EXPECT_EQ(effect->parameters[0].floatValue(2), 0.0f) << "missing components are 0";
    for (int i : {1, 2}) {
        EXPECT_EQ(effect->parameters[i].kind, Qe::EffectMaterial::Kind_Texture);
        EXPECT_EQ(effect->parameters[i].texture.get(), nullptr);
    }
    EXPECT_EQ(effect->findParameterIndexByName("texture2Sampler"), 2);
    Qe::materialRepository.shutdown();
}

} // namespace

namespace {

// The program's sample output (ctest runs this after `qemodel.sample`).
TEST(QemodelSample, TheSampleDescriptionLoads)
{
    // The path comes from the environment, which ctest sets. Without it the test is skipped, not
    // failed, so the binary can also be run by hand.
    const char* path = std::getenv("QE_SAMPLE_QEM");
    if (!path)
        GTEST_SKIP() << "run through ctest after qemodel.sample";
    QeModel::Bytes bytes;
    ASSERT_TRUE(QeModel::readFile(path, bytes));
    Qe::Fp::Model model;
    ASSERT_TRUE(load(bytes, model));
    EXPECT_NE(model.findSpaceByName("quads"), nullptr);
    EXPECT_NE(model.findMaterialByName("green"), nullptr);
    // The sample must yield two renderable surfaces in the whole model, so a change to the sample
    // description has to be matched here, as do the two names above.
    EXPECT_EQ(model.renderableSurfaces.count, 2);
    Qe::materialRepository.shutdown();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
