// Damaged texture files: fixed-seed mutations of files made by the writers
// and of the checked-in fixtures, read through the loader list. The
// sanitizers turn any access outside a buffer into a failure; the checks ask
// that every read either fails softly or gives a texture whose bytes all
// exist and that the engine's writer reproduces.
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace GraphicsTest;

std::vector<Bytes> seeds()
{
    std::vector<Bytes> out;
    for (int format : {24, 28, 32, 34, 36, 38, 43, 48, 56, 70, 76, 78, 68})
        out.push_back(saveQet(*plane(16, 8, static_cast<Qe::PixelFormat>(format), 3)));
    out.push_back(saveQet(*cube(8, Qe::DXT5, 2)));
    out.push_back(saveQet(*cube(4, Qe::ETC1, 1)));
    out.push_back(saveDds(*plane(16, 16, Qe::DXT1, 5)));
    out.push_back(saveDds(*plane(8, 4, Qe::DXT5, 2)));
    for (const char* name : {"textures/rle.tga", "textures/dxt1.dds", "textures/dxt5.dds"})
        out.push_back(readFixture(name));
    // A plain TGA, by hand.
    Bytes tga{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 24, 0};
    tga.resize(tga.size() + 24, 0x42);
    out.push_back(tga);
    return out;
}

void mutate(std::mt19937& rng, Bytes& file)
{
    switch (rng() % 5) {
    case 0:  // flip a few bytes
        flipBytes(rng, file);
        break;
    case 1:  // cut short
        cutShort(rng, file);
        break;
    case 2: {  // a header word set to something large or small
        const size_t at = (rng() % 32) * 4;
        const u32 values[] = {0, 1, 2, 0xFFFFFFFFu, 0x7FFFFFFFu, 32768, 32769, 65535, static_cast<u32>(rng())};
        const u32 v = values[rng() % 9];
        for (int i = 0; i < 4 && at + static_cast<size_t>(i) < file.size(); ++i)
            file[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
        break;
    }
    case 3:  // a header byte (TGA fields are bytes and shorts)
        if (file.size() > 18)
            file[rng() % 18] = static_cast<unsigned char>(rng());
        break;
    default:  // bytes appended
        appendBytes(rng, file);
        break;
    }
}

TEST(TextureFuzzTest, DamagedFilesFailSoftlyOrLoadWhole)
{
    std::mt19937 rng(20261217);
    int loaded = 0, refused = 0;
    const std::vector<Bytes> base = seeds();
    for (int round = 0; round < 20000; ++round) {
        Bytes file = base[static_cast<size_t>(round) % base.size()];
        for (int m = 0, n = 1 + static_cast<int>(rng() % 3); m < n; ++m)
            mutate(rng, file);
        auto texture = load(file);
        if (!texture) {
            ++refused;
            continue;
        }
        ++loaded;
        // Every byte of the block is there to read.
        unsigned sum = 0;
        const int bytes = texture->sizeInMainMemory();
        for (int i = 0; i < bytes; ++i)
            sum += texture->pixels[i];
        (void)sum;
        if (auto* p = asPlane(texture)) {
            auto again = load(saveQet(*p));
            ASSERT_NE(asPlane(again), nullptr) << "round " << round;
            ASSERT_EQ(texels(*asPlane(again)), texels(*p)) << "round " << round;
        }
    }
    EXPECT_GT(loaded, 100);
    EXPECT_GT(refused, 100);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
