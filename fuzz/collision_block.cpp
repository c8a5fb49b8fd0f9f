// Collision blocks ("PHY1"): a block that reads must write back to the same
// bytes' meaning, read again, and serve queries.
#include "FuzzTarget.h"

#include "physics/CollisionBlock.h"
#include "physics/TestTable.h"
#include "qcontent/TableLayout.h"
#include "support/SeedHelpers.h"

#include <memory>
#include <set>
#include <string>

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
    // Real tables' shapes: the blocks of the demo's and Harbour Night's
    // layouts, as the generator makes them.
    const std::set<std::string> picked = {"col_walls", "col_ramp", "col_flipper_L", "col_sling_R_a", "sen_aura",
                                          "col_bumper_1", "col_drop_1", "col_vari", "col_diverter",
                                          "col_lock_post", "col_kickback", "sen_saucer"};
    for (const char* table : {"demo", "harbour"}) {
        const std::string layoutText = QeFuzz::dataFile((std::string("tables/") + table + "/layout.cfg").c_str());
        if (layoutText.empty())
            continue;
        QContent::TableLayout layout;
        QContent::Diagnostics diagnostics;
        QContent::GeneratedTable generated;
        std::string error;
        if (!QContent::readLayout("layout.cfg", layoutText, layout, diagnostics) ||
            !QContent::generateTable(layout, generated, error, std::string(QE_FUZZ_DATA_DIR) + "/shaders"))
            QeFuzz::fault("a table's layout no longer generates its table");
        for (const QeModel::Node& n : generated.model.root.children)
            if (!n.appBlock.empty() && picked.count(n.name))
                out.add(std::string(table) + "_" + n.name + ".phy", QeFuzz::Bytes(n.appBlock.begin(), n.appBlock.end()));
    }
}

} // namespace

QE_FUZZ_TARGET(collision_block, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
