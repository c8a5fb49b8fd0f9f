// Texture storage: the level-size rule per format family, plane and cube.
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace GraphicsTest;

// Builds plane and cube textures and compares their byte counts with figures worked out by hand.
// The first test runs a table of shapes through createPixels, the second shows that size queries
// split into what the shape needs and what is really held in memory, and the last counts blocks
// through an allocator of its own. A texture takes its allocator as a plain pointer, which has to
// be set before createPixels for the texels to come from it.
TEST(TextureStorageTest, ByteSizesFollowTheLevelRule)
{
    const struct {
        int w, h;
        Qe::PixelFormat format;
        int levels;
        bool cube;
        // Total over all levels and, for a cube, all six faces. DXT1 at 64x64 with 7 levels is
        // 2048 + 512 + 128 + 32 + 8 + 8 + 8 = 2744, because a level never falls below one 8-byte
        // block.
        int bytes;
    } cases[] = {
        {64, 64, Qe::DXT1, 7, false, 2744},
        {8, 8, Qe::PVRTC_RGBA_4BPP, 4, false, 128},
        {1, 1, Qe::PVRTC_RGB_2BPP, 1, false, 0},
        {64, 64, Qe::DXT5, 7, true, 32928},
        {2, 2, Qe::DXT_LA, 1, false, 16},
        {2, 2, Qe::DXT_LA, 1, true, 6 * 4},
        {300, 200, Qe::RGB888, 1, false, 180000},
        {8, 2, Qe::RGB888, 4, false, 48 + 12 + 6 + 3},
        {16, 16, Qe::DXT1, 5, false, 184},
        {0, 0, Qe::RGBA8888, 1, false, 4},
    };
    for (const auto& c : cases) {
        if (c.cube) {
            Qe::CubeTexture t;
            t.createPixels(c.w, c.format, c.levels);
            EXPECT_EQ(6 * t.pixelsSizeInBytes_face(), c.bytes) << c.format;
            EXPECT_EQ(t.sizeInMainMemory(), c.bytes);
        } else {
            Qe::PlaneTexture t;
            t.createPixels(c.w, c.h, c.format, c.levels);
            EXPECT_EQ(t.pixelsSizeInBytes(), c.bytes) << c.format;
            EXPECT_EQ(t.sizeInMainMemory(), c.bytes);
        }
    }
}

TEST(TextureStorageTest, FreeingTheTexelsKeepsTheShape)
{
    auto t = plane(8, 4, Qe::RGBA8888, 2);
    EXPECT_EQ(t->sizeInMainMemory(), 128 + 32);
    t->freeFromMainMemory();
    EXPECT_EQ(t->pixels, nullptr);
    EXPECT_EQ(t->sizeInMainMemory(), 0);
    // This size is computed from the shape, 8x4x4 + 4x2x4, so it survives the free while
    // sizeInMainMemory drops to 0.
    EXPECT_EQ(t->pixelsSizeInBytes(), 160);
    EXPECT_EQ(t->width, 8);
    EXPECT_EQ(t->mipmapCount, 2);

    Qe::PlaneTexture empty;
    EXPECT_EQ(empty.format, Qe::NoPixelFormat);
    EXPECT_EQ(empty.target, 0x0DE1u);
    EXPECT_EQ(Qe::CubeTexture().target, 0x8513u);
    EXPECT_FALSE(empty.hasAlphaChannel());
    EXPECT_TRUE(t->hasAlphaChannel());
}

// Counts what the texel blocks take and give back.
class CountingAllocator : public Qe::VMemoryAllocator_Raw {
public:
    void* allocate(int bytes) override
    {
        ++live;
        return new unsigned char[static_cast<size_t>(bytes)];
    }
    void free(void* block) override
    {
        --live;
        delete[] static_cast<unsigned char*>(block);
    }
    int live = 0;
};

TEST(TextureStorageTest, TexelBlocksComeFromTheBitmapsAllocator)
{
    // Declared outside the inner scope so that it outlives the texture, whose destructor hands its
    // last block back here.
    CountingAllocator allocator;
    {
        Qe::PlaneTexture t;
        t.allocator = &allocator;
        t.createPixels(4, 4, Qe::RGBA8888, 1);
        EXPECT_EQ(allocator.live, 1);
        t.removeAlphaChannel();
        EXPECT_EQ(allocator.live, 1) << "the rewrite freed the old block";
    }
    EXPECT_EQ(allocator.live, 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
