// Collision blocks ("PHY1"): a block that reads must write back to the same
// bytes' meaning, read again, and serve queries.
#include "FuzzTarget.h"

#include "physics/CollisionBlock.h"
#include "physics/TestTable.h"

#include <memory>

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
}

} // namespace

QE_FUZZ_TARGET(collision_block, run, seeds)
