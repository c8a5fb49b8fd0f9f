/*
 * Converts collision blocks between their byte form and a CollisionBlock, in both directions.
 * Reading runs through a bounds-checked cursor: readCollisionBlock takes the header, then a radius
 * or, through readMesh, the vertex and triangle lists, and hands the result over once the last
 * byte is used up. The first failed check ends the read with an error code, which describe turns
 * into text. Writing checks the block, then appends the fields in the order the reader expects, so
 * both sides must change together.
 */
#include "physics/CollisionBlock.h"

#include <cmath>
#include <cstring>

namespace Physics {

namespace {

const u8 kMagic[4] = {'P', 'H', 'Y', '1'};

// m_Pos never passes m_Size, so remaining() cannot wrap around. A read that fails consumes nothing
// and leaves its output untouched.
class LittleEndianReader {
public:
    LittleEndianReader(const u8* data, size_t size) : m_Data(data), m_Size(size) {}
    size_t remaining() const { return m_Size - m_Pos; }
    bool bytes(u8* out, size_t n) {
        if (remaining() < n) return false;
        std::memcpy(out, m_Data + m_Pos, n);
        m_Pos += n;
        return true;
    }
    bool u32_(u32& v) {
        u8 b[4];
        if (!bytes(b, 4)) return false;
        // Shifts make the result independent of the host's byte order: 01 02 00 00 gives 1 + 2 *
        // 256 = 513. Widening to u32 first keeps a high top byte out of a signed int's sign bit.
        v = u32(b[0]) | (u32(b[1]) << 8) | (u32(b[2]) << 16) | (u32(b[3]) << 24);
        return true;
    }
    bool f32_(f32& v) {
        u32 bits;
        if (!u32_(bits)) return false;
        // Copies the bit pattern unchanged, so infinities and not-a-number come through and
        // callers must check the value.
        std::memcpy(&v, &bits, 4);
        return true;
    }

private:
    const u8* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
};

void putU32(Qe::DynamicArray<u8>& out, u32 v) {
    out.add(u8(v));
    out.add(u8(v >> 8));
    out.add(u8(v >> 16));
    out.add(u8(v >> 24));
}
void putF32(Qe::DynamicArray<u8>& out, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    putU32(out, bits);
}

CollisionBlockError readMesh(LittleEndianReader& in, u32 flags, CollisionBlock& out) {
    u32 vertexCount;
    if (!in.u32_(vertexCount)) return CollisionBlockError::Truncated;
    if (vertexCount > kMaxBlockVertices) return CollisionBlockError::TooManyVertices;
    // A vertex takes 12 bytes: with 30 left, 30 / 12 = 2, so a count of 3 is refused. Passing this
    // also means the reads in the loop cannot run short, which is why their results are ignored.
    if (in.remaining() / 12 < vertexCount) return CollisionBlockError::Truncated;
    Qe::Array<Qe::Point3_float> vertices(static_cast<int>(vertexCount));
    for (u32 i = 0; i < vertexCount; ++i) {
        Qe::Point3_float& v = vertices[static_cast<int>(i)];
        in.f32_(v.x);
        in.f32_(v.y);
        in.f32_(v.z);
        if (!isShapeCoordinate(v)) return CollisionBlockError::BadCoordinate;
    }
    u32 triangleCount;
    if (!in.u32_(triangleCount)) return CollisionBlockError::Truncated;
    if (triangleCount > kMaxBlockTriangles) return CollisionBlockError::TooManyTriangles;
    const bool perTriangle = (flags & kBlockTriangleMaterials) != 0;
    // The material bytes follow all the indices but are counted here, so this one check covers
    // both lists: 25 bytes hold two triangles of 12, but only one of 13.
    const size_t perTriangleBytes = 12 + (perTriangle ? 1 : 0);
    if (in.remaining() / perTriangleBytes < triangleCount) return CollisionBlockError::Truncated;
    Qe::Array<u32> indices(static_cast<int>(3 * triangleCount));
    for (u32 i = 0; i < 3 * triangleCount; ++i) {
        u32& index = indices[static_cast<int>(i)];
        in.u32_(index);
        // With no vertices every index fails here, so such a mesh can only have zero triangles.
        if (index >= vertexCount) return CollisionBlockError::IndexOutOfRange;
    }
    Qe::Array<u8> materials;
    if (perTriangle) {
        materials.allocate(static_cast<int>(triangleCount));
        // Skipped for zero triangles, so memcpy is not handed the pointer of an empty array.
        if (triangleCount > 0) in.bytes(materials.items, triangleCount);
        for (u32 i = 0; i < triangleCount; ++i)
            if (materials[static_cast<int>(i)] >= kMaterialSlots) return CollisionBlockError::BadMaterial;
    }
    TriangleMesh mesh;
    // build copies the lists, so these local arrays may go away afterwards. Triangles without area
    // do not make it fail.
    if (!mesh.build(vertices.items, vertices.count, indices.items, static_cast<int>(triangleCount),
                    perTriangle ? materials.items : nullptr))
        return CollisionBlockError::IndexOutOfRange;
    out.shape.setMesh(static_cast<TriangleMesh&&>(mesh));
    return CollisionBlockError::None;
}

} // namespace

const char* describe(CollisionBlockError error) {
    switch (error) {
    case CollisionBlockError::None: return "no error";
    case CollisionBlockError::Truncated: return "collision block ends before its data";
    case CollisionBlockError::BadMagic: return "collision block does not start with PHY1";
    case CollisionBlockError::BadFlags: return "collision block flags are unknown or name no single shape";
    case CollisionBlockError::BadMaterial: return "collision block material slot is out of range";
    case CollisionBlockError::TooManyVertices: return "collision block vertex count is too large";
    case CollisionBlockError::TooManyTriangles: return "collision block triangle count is too large";
    case CollisionBlockError::IndexOutOfRange: return "collision block triangle index is out of range";
    case CollisionBlockError::BadCoordinate: return "collision block coordinate is not a number or lies too far out";
    case CollisionBlockError::BadRadius: return "collision block sphere radius is not a positive number of sensible size";
    case CollisionBlockError::TrailingBytes: return "collision block has bytes after its data";
    }
    return "unknown collision block error";
}

// Clears `out` before any check and decodes into a local block, so an early return cannot leave
// half-read data with the caller.
CollisionBlockError readCollisionBlock(const u8* data, size_t size, CollisionBlock& out) {
    out.flags = 0;
    out.material = 0;
    out.shape.clear();
    if (!data && size > 0) return CollisionBlockError::Truncated;
    LittleEndianReader in(data, size);
    u8 magic[4];
    if (!in.bytes(magic, 4)) return CollisionBlockError::Truncated;
    if (std::memcmp(magic, kMagic, 4) != 0) return CollisionBlockError::BadMagic;
    u32 flags, material;
    if (!in.u32_(flags) || !in.u32_(material)) return CollisionBlockError::Truncated;
    const u32 known = kBlockMesh | kBlockSphere | kBlockSensorOnly | kBlockTriangleMaterials;
    const bool mesh = (flags & kBlockMesh) != 0;
    const bool sphere = (flags & kBlockSphere) != 0;
    // mesh == sphere catches both and neither: flags 0 and 3 fail, 5 (mesh, sensor only) passes,
    // 10 (sphere with triangle materials) fails.
    if ((flags & ~known) != 0 || mesh == sphere || (sphere && (flags & kBlockTriangleMaterials)))
        return CollisionBlockError::BadFlags;
    // Compared while unsigned, so 0xFFFFFFFF is refused here instead of turning into slot -1 in
    // the cast below.
    if (material >= static_cast<u32>(kMaterialSlots)) return CollisionBlockError::BadMaterial;

    CollisionBlock block;
    block.flags = flags;
    block.material = static_cast<s32>(material);
    if (mesh) {
        const CollisionBlockError e = readMesh(in, flags, block);
        if (e != CollisionBlockError::None) return e;
    } else {
        f32 radius;
        if (!in.f32_(radius)) return CollisionBlockError::Truncated;
        // Negating the accepted range also refuses not-a-number, for which both comparisons are
        // false.
        if (!(radius > 0.0f && radius <= kMaxShapeCoordinate)) return CollisionBlockError::BadRadius;
        block.shape.setSphere(radius);
    }
    if (in.remaining() != 0) return CollisionBlockError::TrailingBytes;
    out = static_cast<CollisionBlock&&>(block);
    return CollisionBlockError::None;
}

bool writeCollisionBlock(const CollisionBlock& block, Qe::DynamicArray<u8>& out) {
    if (block.shape.isEmpty() || block.material < 0 || block.material >= kMaterialSlots) return false;
    // Only the sensor bit is taken from the stored flags; the others follow from the shape itself.
    // A sphere whose flags say 5 is written as 4 | 2 = 6.
    u32 flags = block.flags & kBlockSensorOnly;
    const TriangleMesh* mesh = block.shape.mesh();
    if (block.shape.kind() == CollisionShape::Kind::Mesh) {
        flags |= kBlockMesh;
        if (mesh->hasTriangleMaterials()) flags |= kBlockTriangleMaterials;
    } else {
        if (!(block.shape.radius() > 0.0f && block.shape.radius() <= kMaxShapeCoordinate)) return false;
        flags |= kBlockSphere;
    }
    for (u8 b : kMagic) out.add(b);
    putU32(out, flags);
    putU32(out, static_cast<u32>(block.material));
    if (mesh) {
        putU32(out, static_cast<u32>(mesh->vertexCount()));
        for (int i = 0; i < mesh->vertexCount(); ++i) {
            putF32(out, mesh->vertex(i).x);
            putF32(out, mesh->vertex(i).y);
            putF32(out, mesh->vertex(i).z);
        }
        // Counts and indices come from the mesh's original lists, not its tree, so triangles
        // without area are written too and the order stays as it was given to build.
        putU32(out, static_cast<u32>(mesh->triangleCount()));
        for (int i = 0; i < mesh->triangleCount(); ++i)
            for (int k = 0; k < 3; ++k) putU32(out, mesh->triangle(i)[k]);
        if (mesh->hasTriangleMaterials())
            for (int i = 0; i < mesh->triangleCount(); ++i) out.add(static_cast<u8>(mesh->triangleMaterial(i)));
    } else {
        putF32(out, block.shape.radius());
    }
    return true;
}

} // namespace Physics
