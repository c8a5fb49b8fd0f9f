// The text pool: buffers come back through their last reference and are
// handed out again; a shutdown frees only what nobody holds.
#include "CTessel/RGX/DotMatrix/TSDotMatrixText.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

struct TextPool : ::testing::Test {
    void SetUp() override { TSDotMatrixTextPool::Get().Shutdown(); }
    void TearDown() override { TSDotMatrixTextPool::Get().Shutdown(); }
};

TEST_F(TextPool, AReleasedTextIsTheNextAcquired) {
    TSDotMatrixTextPool& pool = TSDotMatrixTextPool::Get();
    TSDotMatrixText* text = pool.Acquire();
    {
        TSDotMatrixTextRef a(text);
        TSDotMatrixTextRef b = a;
        EXPECT_EQ(text->GetRefCount(), 2);
        a.Set(nullptr);
        EXPECT_EQ(pool.FreeCount(), 0);
    }
    EXPECT_EQ(pool.FreeCount(), 1);
    EXPECT_EQ(pool.Acquire(), text);
    EXPECT_EQ(pool.FreeCount(), 0);
    // Setting a handle to the text it holds keeps the text.
    TSDotMatrixTextRef held(text);
    held.Set(text);
    EXPECT_EQ(text->GetRefCount(), 1);
    EXPECT_EQ(pool.FreeCount(), 0);
}

TEST_F(TextPool, ShutdownFreesTheFreeListAndLeavesHeldTextsValid) {
    TSDotMatrixTextPool& pool = TSDotMatrixTextPool::Get();
    TSDotMatrixTextRef held(pool.Acquire());
    held->setBufferSize(4);
    { TSDotMatrixTextRef released(pool.Acquire()); }
    EXPECT_EQ(pool.FreeCount(), 1);
    TSDotMatrixTextPool::CleanupGlobalMemory();
    EXPECT_EQ(pool.FreeCount(), 0);
    EXPECT_EQ(held->m_Capacity, 4u);
    held.Set(nullptr);
    EXPECT_EQ(pool.FreeCount(), 1);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
