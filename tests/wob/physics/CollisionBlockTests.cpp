/*
 * Checks the binary form of a collision shape by writing blocks, reading them back and damaging
 * them in known places. meshBlock() supplies valid bytes, which the tests then cut short, lengthen
 * or patch through putU32(). The sphere tests lay out their 16 bytes by hand, since they need
 * radii that a valid block would not hold. In the truncation and bad-field tests a failed read
 * must also leave the shape empty, so that no half-read mesh can be used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "physics/CollisionBlock.h"
#include "physics/TestTable.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Physics;

namespace {

// Builds two triangles that share the edge from vertex 0 to vertex 2. The block's material 3
// differs from the triangle materials 4 and 7, so a mix-up would show. EXPECT is used because
// ASSERT returns without a value and would not compile in a function that returns one.
Qe::DynamicArray<u8> meshBlock(bool perTriangle) {
    const Qe::Point3_float v[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0.5f, 1}};
    const u32 idx[6] = {0, 1, 2, 0, 2, 3};
    const u8 mats[2] = {4, 7};
    TriangleMesh m;
    EXPECT_TRUE(m.build(v, 4, idx, 2, perTriangle ? mats : nullptr));
    CollisionBlock block;
    block.material = 3;
    block.shape.setMesh(static_cast<TriangleMesh&&>(m));
    Qe::DynamicArray<u8> bytes;
    EXPECT_TRUE(writeCollisionBlock(block, bytes));
    return bytes;
}

// Writes the low byte first on every host: 0x0000FF00 becomes 0, 255, 0, 0. The caller must leave
// room for four bytes from at.
void putU32(Qe::DynamicArray<u8>& b, int at, u32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = u8(v >> (8 * i));
}

} // namespace

TEST(CollisionBlock, MeshRoundTripKeepsVerticesTrianglesAndMaterials) {
    const Qe::DynamicArray<u8> bytes = meshBlock(true);
    CollisionBlock block;
    // Must stop the test on failure, as the mesh pointer is dereferenced below.
    ASSERT_EQ(readCollisionBlock(bytes.items, bytes.count, block), CollisionBlockError::None);
    EXPECT_EQ(block.material, 3);
    ASSERT_EQ(block.shape.kind(), CollisionShape::Kind::Mesh);
    const TriangleMesh& m = *block.shape.mesh();
    ASSERT_EQ(m.vertexCount(), 4);
    ASSERT_EQ(m.triangleCount(), 2);
    EXPECT_EQ(m.vertex(3), (Qe::Point3_float{0, 0.5f, 1}));
    EXPECT_EQ(m.triangle(1)[2], 3u);
    EXPECT_EQ(m.triangleMaterial(0), 4);
    EXPECT_EQ(m.triangleMaterial(1), 7);
    // Writing what was read gives the same bytes.
    Qe::DynamicArray<u8> again;
    ASSERT_TRUE(writeCollisionBlock(block, again));
    EXPECT_EQ(again, bytes);
}

TEST(CollisionBlock, SphereAndSensorFlagRoundTrip) {
    CollisionBlock block;
    block.flags = kBlockSensorOnly;
    block.shape.setSphere(0.02f);
    Qe::DynamicArray<u8> bytes;
    ASSERT_TRUE(writeCollisionBlock(block, bytes));
    CollisionBlock read;
    ASSERT_EQ(readCollisionBlock(bytes.items, bytes.count, read), CollisionBlockError::None);
    EXPECT_EQ(read.shape.kind(), CollisionShape::Kind::Sphere);
    EXPECT_FLOAT_EQ(read.shape.radius(), 0.02f);
    EXPECT_TRUE(read.sensorOnly());

    CollisionBlock empty;
    // A block without a shape cannot be written, which matches the reader refusing flags that name
    // no shape.
    EXPECT_FALSE(writeCollisionBlock(empty, bytes));
}

TEST(CollisionBlock, EveryTruncationIsRejected) {
    for (bool perTriangle : {false, true}) {
        const Qe::DynamicArray<u8> bytes = meshBlock(perTriangle);
        // Covers each length from nothing up to one byte short of the full block. Even an empty
        // input counts as truncated, not as a bad magic.
        for (int n = 0; n < bytes.count; ++n) {
            CollisionBlock block;
            EXPECT_EQ(readCollisionBlock(bytes.items, static_cast<size_t>(n), block), CollisionBlockError::Truncated)
                << n;
            EXPECT_TRUE(block.shape.isEmpty());
        }
    }
}

TEST(CollisionBlock, BadFieldsAreRejectedWithTheirReason) {
    // Offsets in the mesh block: flags 4, material 8, vertex count 12,
    // vertices 16.., triangle count 64, indices 68.., materials 92..
    struct Case {
        const char* what;
        int at;
        u32 value;
        CollisionBlockError expected;
    };
    f32 nan = NAN;
    u32 nanBits;
    // Copies the bit pattern, because converting a NaN to an integer by value is undefined.
    std::memcpy(&nanBits, &nan, 4);
    // The huge counts must be refused by their limit before the data length is looked at, while
    // 1000 vertices pass the limit and then run out of data. 0x80000000 would turn negative as a
    // signed 32-bit int. Index 4 is the first one past the four vertices. The last case puts 0 in
    // byte 92 and 255 in byte 93, so the first material is good and the second is not.
    const Case cases[] = {
        {"magic", 0, 0x31594851u, CollisionBlockError::BadMagic},
        {"no shape", 4, 0, CollisionBlockError::BadFlags},
        {"both shapes", 4, kBlockMesh | kBlockSphere, CollisionBlockError::BadFlags},
        {"unknown flag", 4, kBlockMesh | kBlockTriangleMaterials | 0x100u, CollisionBlockError::BadFlags},
        {"material slot", 8, 21, CollisionBlockError::BadMaterial},
        {"huge vertex count", 12, 0xFFFFFFFFu, CollisionBlockError::TooManyVertices},
        {"vertex count beyond the data", 12, 1000, CollisionBlockError::Truncated},
        {"NaN coordinate", 20, nanBits, CollisionBlockError::BadCoordinate},
        {"infinite coordinate", 16, 0x7F800000u, CollisionBlockError::BadCoordinate},
        {"coordinate too far out to compute with (1e30)", 24, 0x7149F2CAu, CollisionBlockError::BadCoordinate},
        {"huge triangle count", 64, 0x80000000u, CollisionBlockError::TooManyTriangles},
        {"triangle count beyond the data", 64, 3, CollisionBlockError::Truncated},
        {"index out of range", 72, 4, CollisionBlockError::IndexOutOfRange},
        {"triangle material", 92, 0x0000FF00u, CollisionBlockError::BadMaterial},
    };
    for (const Case& k : cases) {
        // Each case starts from fresh bytes, so exactly one field is wrong and the error can be
        // put down to it.
        Qe::DynamicArray<u8> bytes = meshBlock(true);
        putU32(bytes, k.at, k.value);
        CollisionBlock block;
        EXPECT_EQ(readCollisionBlock(bytes.items, bytes.count, block), k.expected) << k.what;
        EXPECT_TRUE(block.shape.isEmpty()) << k.what;
        // Each error expected here also needs a readable description, not an empty or token one.
        EXPECT_GT(std::strlen(describe(k.expected)), 10u);
    }
    Qe::DynamicArray<u8> longer = meshBlock(false);
    // A single byte after a complete block is enough to have it refused.
    longer.add(0);
    CollisionBlock block;
    EXPECT_EQ(readCollisionBlock(longer.items, longer.count, block), CollisionBlockError::TrailingBytes);
}

TEST(CollisionBlock, SphereRadiusMustBePositive) {
    // NaN is neither above nor below zero, so a plain test for radius <= 0 would let it through.
    for (f32 radius : {0.0f, -0.01f, static_cast<f32>(NAN), static_cast<f32>(INFINITY)}) {
        // The flags are a 32-bit word at offset 4 with its low byte first, the material at 8 stays
        // 0, and the radius goes in at 12.
        u8 bytes[16] = {'P', 'H', 'Y', '1', kBlockSphere, 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(bytes + 12, &radius, 4);
        CollisionBlock block;
        EXPECT_EQ(readCollisionBlock(bytes, sizeof bytes, block), CollisionBlockError::BadRadius) << radius;
    }
}

TEST(CollisionBlock, SphereRadiusTooLargeToComputeWithIsRejected) {
    // Its square, and a ball's distance against it, would overflow.
    const f32 radius = 1e30f;
    u8 bytes[16] = {'P', 'H', 'Y', '1', kBlockSphere, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(bytes + 12, &radius, 4);
    CollisionBlock block;
    EXPECT_EQ(readCollisionBlock(bytes, sizeof bytes, block), CollisionBlockError::BadRadius);
}

TEST(CollisionBlock, LargeMeshSurvivesTheWriterAndReader) {
    CollisionBlock block;
    block.shape.setMesh(makeGridMesh(0.5f, 1.0f, 30, 40));
    Qe::DynamicArray<u8> bytes;
    ASSERT_TRUE(writeCollisionBlock(block, bytes));
    CollisionBlock read;
    ASSERT_EQ(readCollisionBlock(bytes.items, bytes.count, read), CollisionBlockError::None);
    // 30 by 40 cells with two triangles each make 2400.
    EXPECT_EQ(read.shape.mesh()->triangleCount(), 2400);
    MeshContact c;
    // The mesh that was read must answer contact queries as well as hold its lists. The centre is
    // 0.01 above the grid, which is less than the radius of 0.0135, so it touches.
    EXPECT_TRUE(read.shape.mesh()->closestPointSphere({0.1f, 0.01f, 0.2f}, 0.0135f, c));
}

} }  // namespace QE_TEST_FILE_SCOPE
