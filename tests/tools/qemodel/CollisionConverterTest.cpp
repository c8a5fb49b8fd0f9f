// The collision converter: which nodes get a block, the block's mesh taken
// from every surface of the node's mesh, and the refusals.
#include "physics/CollisionBlock.h"
#include "qemodel/QemWriter.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QeModel::QemWriter;

// The mesh argument is an index into Model::meshes, not checked here. Every node starts as a mesh
// node, so a caller that wants another type overwrites it afterwards, as model() does for "group".
QeModel::Node meshNode(const char* name, uint32_t mesh) {
    QeModel::Node n;
    n.type = QeModel::Transformable_Mesh;
    n.name = name;
    n.mesh = mesh;
    return n;
}

// Two quads in one mesh: 8 vertices, 4 triangles.
QeModel::Model model() {
    // The tests reach nodes by position: child 0 is col_wall, 1 is wall, and 2 is group with
    // sen_gate as its only child. All of them carry mesh index 0, so damage to that mesh reaches
    // each of them.
    QeModel::Model m;
    QeModel::StaticMesh mesh;
    mesh.surfaces.push_back(QemWriter::quad(0, 0, 1, 1, 0, 1));
    mesh.surfaces.push_back(QemWriter::quad(2, 0, 3, 1, 0, 2));
    m.meshes.push_back(mesh);
    m.root.name = "root";
    m.root.children.push_back(meshNode("col_wall", 0));
    m.root.children.push_back(meshNode("wall", 0));
    m.root.children.push_back(meshNode("group", 0));
    m.root.children.back().type = QeModel::Transformable;
    m.root.children.back().children.push_back(meshNode("sen_gate", 0));
    m.root.children.back().children.back().collisionMaterial = 4;
    return m;
}

// A failed read is reported with EXPECT, which does not stop the test, so the block comes back
// either way and the caller must check the mesh pointer before using it.
Physics::CollisionBlock read(const QeModel::Bytes& bytes) {
    Physics::CollisionBlock block;
    EXPECT_EQ(Physics::readCollisionBlock(bytes.data(), bytes.size(), block), Physics::CollisionBlockError::None);
    return block;
}

TEST(CollisionConverter, MeshNodesNamedColOrSenGetTheirMeshAsABlock) {
    QeModel::Model m = model();
    ASSERT_TRUE(QemWriter::addCollisionBlocks(m));
    const Physics::CollisionBlock wall = read(m.root.children[0].appBlock);
    EXPECT_FALSE(wall.sensorOnly());
    EXPECT_EQ(wall.material, 0);
    ASSERT_NE(wall.shape.mesh(), nullptr);
    EXPECT_EQ(wall.shape.mesh()->vertexCount(), 8);
    EXPECT_EQ(wall.shape.mesh()->triangleCount(), 4);
    EXPECT_EQ(wall.shape.mesh()->vertex(4).x, 2.0f) << "the second surface's vertices follow the first's";
    EXPECT_TRUE(m.root.children[1].appBlock.empty());
    EXPECT_TRUE(m.root.children[2].appBlock.empty()) << "not a mesh node";
    // The gate sits below a node that gets no block itself, so this also shows that the conversion
    // goes on into the children of such a node.
    const Physics::CollisionBlock gate = read(m.root.children[2].children[0].appBlock);
    EXPECT_TRUE(gate.sensorOnly());
    EXPECT_EQ(gate.material, 4);
}

TEST(CollisionConverter, RefusesNodesItCannotConvert) {
    struct Case {
        const char* what;
        void (*spoil)(QeModel::Model&);
    };
    const Case cases[] = {
        {"mesh index outside the list", [](QeModel::Model& m) { m.root.children[0].mesh = 5; }},
        {"a surface without positions", [](QeModel::Model& m) { m.meshes[0].surfaces[1].streams[0].elements[0].usage = 4; }},
        {"an index outside the vertices", [](QeModel::Model& m) { m.meshes[0].surfaces[0].indices[2] = 40; }},
        {"a material slot outside the table", [](QeModel::Model& m) { m.root.children[0].collisionMaterial = 99; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case spoils a fresh model, so one fault cannot hide behind the fault of an earlier
        // case.
        QeModel::Model m = model();
        c.spoil(m);
        std::string error;
        EXPECT_FALSE(QemWriter::addCollisionBlocks(m, &error));
        EXPECT_NE(error.find("col_wall"), std::string::npos) << error;
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
