#pragma once
// The collision data a table model carries per node, one block per node.
//
// Layout (little-endian):
//   "PHY1"            4 bytes
//   u32 flags         bit 0 mesh, bit 1 sphere, bit 2 sensor only,
//                     bit 3 per-triangle material slots (mesh only)
//   u32 material      slot in the material table
//   mesh:   u32 V, V x (3 x f32) node-space vertices,
//           u32 T, T x (3 x u32) vertex indices, [T x u8 material slots]
//   sphere: f32 radius
// Exactly one of mesh and sphere is present. Blocks come from files, so the
// reader checks every count against the bytes left before it allocates, and
// every index, slot and number before it builds anything.
#include "physics/CollisionShape.h"
#include "physics/PhysicsTypes.h"
#include "qe/Array.h"

namespace Physics {

enum CollisionBlockFlags : u32 {
    kBlockMesh = 1u << 0,
    kBlockSphere = 1u << 1,
    kBlockSensorOnly = 1u << 2,
    kBlockTriangleMaterials = 1u << 3,
};

enum class CollisionBlockError : u8 {
    None,
    Truncated,
    BadMagic,
    BadFlags,
    BadMaterial,
    TooManyVertices,
    TooManyTriangles,
    IndexOutOfRange,
    BadCoordinate,
    BadRadius,
    TrailingBytes,
};

// A readable sentence for a reader error.
const char* describe(CollisionBlockError error);

struct CollisionBlock {
    u32 flags = 0;
    s32 material = 0;
    CollisionShape shape;

    bool sensorOnly() const { return (flags & kBlockSensorOnly) != 0; }
};

// Limits that keep a hostile block from asking for absurd memory.
constexpr u32 kMaxBlockVertices = 1u << 22;
constexpr u32 kMaxBlockTriangles = 1u << 22;

// Reads one whole block; `out` is left empty unless the result is None.
CollisionBlockError readCollisionBlock(const u8* data, size_t size, CollisionBlock& out);

// Appends the block's bytes. False (nothing appended) for a block without a
// shape or with a material slot outside the table.
bool writeCollisionBlock(const CollisionBlock& block, Qe::DynamicArray<u8>& out);

} // namespace Physics
