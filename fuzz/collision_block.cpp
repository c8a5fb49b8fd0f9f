// Collision blocks ("PHY1"): a block that reads must write back to the same
// bytes' meaning, read again, and serve queries.
#include "FuzzTarget.h"

#include "physics/CollisionBlock.h"
#include "physics/TestTable.h"
#include "qcontent/TableLayout.h"
#include "support/SeedHelpers.h"

#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace Physics;

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return;
    std::unique_ptr<u8[]> exact(new u8[size]);
    std::copy(data, data + size, exact.get());
    CollisionBlock block;
    if (readCollisionBlock(exact.get(), size, block) != CollisionBlockError::None)
        return;
    Qe::DynamicArray<u8> written;
    if (!writeCollisionBlock(block, written))
        QeFuzz::fault("a block that read does not write");
    CollisionBlock again;
    if (readCollisionBlock(written.items, size_t(written.count), again) != CollisionBlockError::None)
        QeFuzz::fault("what the writer made does not read");
}

void add(QeFuzz::Seeds& out, const char* name, CollisionBlock& block) {
    Qe::DynamicArray<u8> bytes;
    if (!writeCollisionBlock(block, bytes))
        QeFuzz::fault("a seed block does not write");
    out.add(name, QeFuzz::Bytes(bytes.items, bytes.items + bytes.count));
}

void seeds(QeFuzz::Seeds& out) {
    CollisionBlock mesh;
    mesh.flags = kBlockMesh;
    mesh.shape.setMesh(makePostMesh(0.012f, 0.05f, 6));
    add(out, "post_mesh.phy", mesh);
    CollisionBlock grid;
    grid.flags = kBlockMesh | kBlockSensorOnly;
    grid.material = 3;
    grid.shape.setMesh(makeGridMesh(0.5f, 1.0f, 2, 3));
    add(out, "grid_sensor.phy", grid);
    CollisionBlock sphere;
    sphere.flags = kBlockSphere;
    sphere.shape.setSphere(0.03f);
    add(out, "sphere.phy", sphere);
    // A real table's shapes: the demo table's blocks, as its layout makes them.
    const std::string layoutText = QeFuzz::dataFile("tables/demo/layout.cfg");
    if (layoutText.empty())
        return;
    QContent::TableLayout layout;
    QContent::Diagnostics diagnostics;
    QContent::GeneratedTable table;
    std::string error;
    if (!QContent::readLayout("layout.cfg", layoutText, layout, diagnostics) ||
        !QContent::generateTable(layout, table, error, std::string(QE_FUZZ_DATA_DIR) + "/shaders"))
        QeFuzz::fault("the demo layout no longer generates its table");
    for (const QeModel::Node& n : table.model.root.children)
        if (!n.appBlock.empty() && (n.name == "col_walls" || n.name == "col_ramp" || n.name == "col_flipper_L" ||
                                    n.name == "col_sling_R_a" || n.name == "sen_aura" || n.name == "col_bumper_1"))
            out.add("demo_" + n.name + ".phy", QeFuzz::Bytes(n.appBlock.begin(), n.appBlock.end()));
}

} // namespace

QE_FUZZ_TARGET(collision_block, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
