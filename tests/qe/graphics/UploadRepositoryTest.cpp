// The upload repository under its time budget on a fake clock, and the
// load-events uploader: its memory throttle (waits counted, never slept)
// and the early upload of finished textures.
#include "FlowTestSupport.h"
#include "GlTestSupport.h"
#include "GraphicsTestSupport.h"
#include "qe/BitmapRepository.h"
#include "qe/UploadRepository.h"

#include <gtest/gtest.h>

#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace FlowTest;
using Lines = std::vector<std::string>;

// Drives the upload repository and the load-events uploader on one thread, with fake resources
// that write each upload and removal to a journal and let a chosen amount of fake time pass. The
// repository tests share this fixture: contexts and resources are registered separately, so a test
// can leave either out, and the journal then shows order and count. The uploader tests use no
// fixture; they replace the sleep function with one that records the waits, and upload real
// textures to two recording contexts.
class UploadRepositoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Static and shared by all fakes, so it is set again for the new contexts of each test.
        // The position gives the name, c0 or c1, that appears in the journal.
        FakeResource::contextNames = {first.context.get(), second.context.get()};
        for (int i = 0; i < 3; ++i)
            resources.push_back(std::make_unique<FakeResource>(journal, "r" + std::to_string(i), 1));
    }
    void addContexts()
    {
        repository.addGraphicsContext(*first.context);
        repository.addGraphicsContext(*second.context);
    }
    void addResources()
    {
        for (auto& r : resources)
            repository.add(*r);
    }

    FakeClock clock;
    QeTest::RecordingContext first;
    QeTest::RecordingContext second;
    Journal journal;
    std::vector<std::unique_ptr<FakeResource>> resources;
    // Declared last and so destroyed first, while the resources and contexts registered with it
    // still exist.
    Qe::UploadRepository repository;
};

TEST_F(UploadRepositoryTest, NothingToDoIsDoneAtOnce)
{
    EXPECT_TRUE(repository.upload(Qe::SmallTime(0), true)) << "empty";
    EXPECT_TRUE(repository.removeFrom(Qe::SmallTime(0)));
    addResources();
    // Resources without a context count as finished work, so the answer is true even with a budget
    // of 0.
    EXPECT_TRUE(repository.upload(Qe::SmallTime(0), true)) << "no contexts";
    EXPECT_TRUE(repository.removeFrom(Qe::SmallTime(0)));
    EXPECT_TRUE(journal.lines().empty());
}

// Budget 0: every upload that lets time pass ends the call, so each call
// does one; the call that finds nothing missing says so.
TEST_F(UploadRepositoryTest, ABudgetOfZeroUploadsOncePerCall)
{
    addContexts();
    addResources();
    const Lines order = {"up r0 c0", "up r0 c1", "up r1 c0", "up r1 c1", "up r2 c0", "up r2 c1"};
    for (size_t call = 1; call <= order.size(); ++call) {
        // The call that makes the sixth and last upload still returns false: its time ran out
        // before it could see that nothing was left.
        EXPECT_FALSE(repository.upload(Qe::SmallTime(0), true)) << "call " << call;
        EXPECT_EQ(journal.lines(), Lines(order.begin(), order.begin() + static_cast<long>(call)));
    }
    EXPECT_TRUE(repository.upload(Qe::SmallTime(0), true));
    EXPECT_EQ(journal.lines().size(), order.size());

    // Removal follows the same rule.
    journal.clear();
    for (int call = 0; call < 6; ++call)
        EXPECT_FALSE(repository.removeFrom(Qe::SmallTime(0)));
    EXPECT_TRUE(repository.removeFrom(Qe::SmallTime(0)));
    EXPECT_EQ(journal.lines(), (Lines{"off r0 c0", "off r0 c1", "off r1 c0", "off r1 c1", "off r2 c0", "off r2 c1"}));
}

TEST_F(UploadRepositoryTest, TimeEqualToTheBudgetDoesNotStopTheCall)
{
    addContexts();
    // Uploads of this resource take no time, so the elapsed time stays at 0, equal to the budget,
    // and one call does all four.
    FakeResource free(journal, "free", 0);
    repository.add(free);
    repository.add(free);
    EXPECT_TRUE(repository.upload(Qe::SmallTime(0), false));
    EXPECT_EQ(journal.lines(), (Lines{"up free c0 noflag", "up free c1 noflag", "up free c0 noflag", "up free c1 noflag"}))
        << "listed twice, uploaded twice";
}

TEST_F(UploadRepositoryTest, TheBitIsSetBeforeTheUploadRuns)
{
    addContexts();
    // Lets the fake look into the repository during its own upload and journal whether its bit is
    // already set.
    resources[0]->watched = &repository;
    repository.add(*resources[0]);
    // A budget of -1 sets no limit: both uploads let time pass and still finish in one call.
    EXPECT_TRUE(repository.upload(Qe::SmallTime(-1), true));
    EXPECT_EQ(journal.lines(), (Lines{"up r0 c0 marked", "up r0 c1 marked"}));
}

TEST_F(UploadRepositoryTest, OnlyWhatIsMissingIsUploadedAndSwapMovesEverything)
{
    addContexts();
    repository.add(*resources[0]);
    EXPECT_TRUE(repository.upload(Qe::SmallTime(-1), true));
    journal.clear();
    repository.add(*resources[1]);
    EXPECT_TRUE(repository.upload(Qe::SmallTime(-1), true));
    EXPECT_EQ(journal.lines(), (Lines{"up r1 c0", "up r1 c1"}));

    Qe::UploadRepository other;
    other.swap(repository);
    EXPECT_EQ(repository.contextCount, 0);
    EXPECT_EQ(repository.resources.count, 0);
    ASSERT_EQ(other.uploadedMasks.count, 2);
    // One bit per context: 1 for the first and 2 for the second make 3 when both hold the
    // resource.
    EXPECT_EQ(other.uploadedMasks[1], 3);
    journal.clear();
    // The masks moved with the swap, so the new owner can take off what the old one uploaded.
    EXPECT_TRUE(other.removeFrom(Qe::SmallTime(-1)));
    EXPECT_EQ(journal.lines(), (Lines{"off r0 c0", "off r0 c1", "off r1 c0", "off r1 c1"}));
}

// The throttle's waits, counted instead of slept.
std::vector<long long> waits;
// Kept at file scope because countingSleep is passed as a plain function pointer and cannot carry
// state. It must be null again before its uploader goes away.
Qe::LoadEvents_Uploader* cancelAfterThird = nullptr;
void countingSleep(Qe::BigTime duration)
{
    waits.push_back(duration.value);
    // The cancel has to come from inside a wait, as there is no second thread that could raise it
    // while the loader is held.
    if (cancelAfterThird && waits.size() == 3)
        cancelAfterThird->cancelRequested = true;
}

TEST(LoadEventsUploader, WithoutALimitNothingIsQueuedAndNothingWaits)
{
    waits.clear();
    Qe::LoadEvents_Uploader uploader;
    uploader.sleepFunction = &countingSleep;
    uploader.onTextureLoadBegin(0);
    uploader.onTextureLoadFinished(0);
    EXPECT_EQ(uploader.finished.count, 0);
    uploader.uploadTextures(nullptr, 0);
    EXPECT_EQ(uploader.uploaded.count, 0);
    EXPECT_TRUE(waits.empty());
}

TEST(LoadEventsUploader, ACancelFreesTheWaitingLoaderWithinOneInterval)
{
    waits.clear();
    Qe::LoadEvents_Uploader uploader;
    uploader.sleepFunction = &countingSleep;
    uploader.memoryLimit = 0;   // always reached
    cancelAfterThird = &uploader;
    // With the limit always reached, only the cancel ends this call. The flag set in the third
    // wait is seen before a fourth begins.
    uploader.onTextureLoadBegin(5);
    cancelAfterThird = nullptr;
    EXPECT_EQ(waits, (std::vector<long long>{0x6000, 0x6000, 0x6000}));
    // The next switch starts without the cancel.
    uploader.initialize();
    EXPECT_FALSE(uploader.cancelRequested);
}

TEST(LoadEventsUploader, FinishedTexturesGoUpLastFirstAndLeaveMainMemory)
{
    QeTest::RecordingContext a, b;
    std::vector<std::unique_ptr<Qe::PlaneTexture>> textures;
    std::vector<int> indices;
    for (int i = 0; i < 2; ++i) {
        textures.push_back(GraphicsTest::plane(8, 8, Qe::RGBA8888, 1));
        textures.back()->addReference();
        indices.push_back(Qe::bitmapRepository.add(*textures.back(), true));
    }
    Qe::LoadEvents_Uploader uploader;
    // Finished textures are queued only when a limit is set. This one is far above the 256 bytes
    // of each texture.
    uploader.memoryLimit = 1 << 20;
    for (int index : indices)
        uploader.onTextureLoadFinished(index);
    Qe::GraphicsContext* contexts[] = {a.context.get(), b.context.get()};
    uploader.uploadTextures(contexts, 2);
    // Each index appears once per context, and the texture that finished last comes first.
    EXPECT_EQ(std::vector<int>(uploader.uploaded.begin(), uploader.uploaded.end()),
              (std::vector<int>{indices[1], indices[1], indices[0], indices[0]}));
    for (auto& t : textures) {
        EXPECT_EQ(t->contextCount, 2);
        EXPECT_EQ(t->sizeInMainMemory(), 0) << "pixels freed once on every context";
        // The bitmap repository is global and outlives this test, so each texture leaves both
        // contexts and the repository before its reference is released.
        t->removeFrom(*a.context);
        t->removeFrom(*b.context);
        Qe::bitmapRepository.remove(*t);
        t->releaseReference();
    }
    EXPECT_EQ(uploader.finished.count, 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
