// The loader list: priorities, probing order, first recogniser is final;
// the box down-scalers.
#include "GraphicsTestSupport.h"
#include "qe/Bitmap.h"
#include "qe/Log.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace GraphicsTest;

// Exercises the global loader list and the box scalers. Constructing a loader links it into the
// list by priority and destroying it takes it out again, so the tests place local spy loaders
// among the built-in ones and watch where a stream ends up. The list is shared state: a spy has to
// go out of scope before another test looks at the order.
std::vector<std::string> probingOrder()
{
    std::vector<std::string> names;
    // The name is copied by its length, so the result does not rest on a terminating zero.
    for (Qe::BitmapLoader* l = Qe::BitmapLoader::m_loaders; l; l = l->next)
        names.emplace_back(l->name.data(), static_cast<size_t>(l->name.length()));
    return names;
}

// Accepts every stream and counts what it was asked.
class SpyLoader : public Qe::BitmapLoader {
public:
    SpyLoader(const char* name, int priority) : BitmapLoader(name, priority) {}
    bool canLoad(Qe::InputStream&) override { ++probes; return true; }
    Qe::Texture* loadTexture(Qe::InputStream&, Qe::VMemoryAllocator_Raw*, Qe::VMemoryAllocator_Raw*) override
    {
        ++loads;
        // Null means recognised but not loaded, the same result as for an unknown stream; the
        // counters are what tell a test that the spy was reached.
        return nullptr;
    }
    bool reloadTexture(Qe::InputStream&, Qe::Texture&) override { return false; }
    int probes = 0;
    int loads = 0;
};

TEST(BitmapLoaderTest, LoadersLinkedWholeAreProbedQeThenTgaThenDds)
{
    EXPECT_EQ(probingOrder(), (std::vector<std::string>{"Qe", "Tga", "Dds"}));
}

TEST(BitmapLoaderTest, PriorityOrdersTheListAndEqualPrioritiesGoFirst)
{
    {
        // A newcomer goes in front of a loader of equal priority, so Equal lands before Qe, while
        // 500 and -5 go to the two ends.
        SpyLoader equal("Equal", 100);
        SpyLoader top("Top", 500);
        SpyLoader last("Last", -5);
        EXPECT_EQ(probingOrder(), (std::vector<std::string>{"Top", "Equal", "Qe", "Tga", "Dds", "Last"}));
    }
    EXPECT_EQ(probingOrder(), (std::vector<std::string>{"Qe", "Tga", "Dds"})) << "loaders unlink when destroyed";
}

TEST(BitmapLoaderTest, RecognisedButCutShortTextureIsNullAndNoLaterLoaderIsAsked)
{
    SpyLoader spy("Spy", 50);  // between .qet and the others: would take anything
    Bytes file = qetPlane(20, 2, 2, 2);
    file.resize(file.size() + 10);  // 15 data bytes are due
    EXPECT_EQ(load(file), nullptr);
    EXPECT_EQ(spy.probes, 0);

    // A stream nobody before the spy recognises reaches it.
    EXPECT_EQ(load(Bytes{1, 2, 3}), nullptr);
    EXPECT_EQ(spy.loads, 1);
}

TEST(BitmapLoaderTest, StreamNoLoaderKnowsGivesNull)
{
    EXPECT_EQ(load(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), nullptr);
    EXPECT_EQ(load(Bytes{}), nullptr);
}

TEST(BitmapLoaderTest, BoxScalersRoundTheMeanOfEachBox)
{
    const unsigned char rgba[16] = {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43};
    unsigned char out[4] = {};
    // Exponents 1 and 1 make one 2 x 2 box. Red sums to 10 + 11 + 12 + 13 = 46, and (46 + 2) >> 2
    // gives 12 where truncation would give 11.
    Qe::scaleDown_log_rgba8888(rgba, 2, 2, 8, out, 4, 1, 1);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{12, 22, 32, 42}));

    // 4 x 1 RGB with boxes 2 x 1: (1 + 2 + 1) >> 1 rounds up.
    const unsigned char rgb[12] = {1, 0, 255, 2, 0, 254, 10, 10, 10, 20, 20, 21};
    unsigned char row[6] = {};
    Qe::scaleDown_log_rgb888(rgb, 4, 1, 12, row, 6, 1, 0);
    EXPECT_EQ(Bytes(row, row + 6), (Bytes{2, 0, 255, 15, 15, 16}));

    // Exponents 0 copy.
    unsigned char copy[12] = {};
    Qe::scaleDown_log_rgb888(rgb, 4, 1, 12, copy, 12, 0, 0);
    EXPECT_EQ(Bytes(copy, copy + 12), Bytes(rgb, rgb + 12));
}

TEST(BitmapLoaderTest, FreeingNullWithoutAllocatorDoesNothing)
{
    Qe::PlaneTexture t;
    t.free(nullptr);
    EXPECT_EQ(t.repositoryIndex, -1);
    EXPECT_EQ(t.getReferenceCount(), 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
