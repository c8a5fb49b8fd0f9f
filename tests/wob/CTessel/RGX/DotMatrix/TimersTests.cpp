// Message timers: when each runs out, the relative start a simple timer
// saves, and the pools the short-lived timers come from.
#include "CTessel/RGX/DotMatrix/Timers.h"

#include "CTessel/Common/TSEngine.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "qe/Loadable.h"
#include "qe/Stream.h"

#include <gtest/gtest.h>

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

template <class T>
T* create(TSEngine& engine, const char* type) {
    return static_cast<T*>(TSTarget::Create(&engine, type, "t", true));
}

TEST(Timers, ASimpleTimerRunsFromItsStartForItsLength) {
    TSEngine engine;
    auto* timer = create<SimpleTimer>(engine, "SimpleTimer");
    ASSERT_NE(timer, nullptr);
    timer->m_Length = 3.0f;
    timer->m_Start = 4.0f;
    engine.SetLogicTime(7.0f);
    EXPECT_TRUE(timer->Before());
    EXPECT_FALSE(timer->After());
    engine.SetLogicTime(std::nextafter(7.0f, 8.0f));
    EXPECT_FALSE(timer->Before());
    EXPECT_TRUE(timer->After());
    EXPECT_EQ(timer->Length(), 3.0f);

    // Saved at 9 it stores -5 and is absolute again after the save; loaded
    // at logic time 30 it started at 25.
    engine.SetLogicTime(9.0f);
    timer->PreSave();
    EXPECT_EQ(timer->m_Start, -5.0f);
    timer->PostSave();
    EXPECT_EQ(timer->m_Start, 4.0f);
    timer->m_Start = -5.0f;
    engine.SetLogicTime(30.0f);
    EXPECT_FALSE(timer->PostLoad());
    EXPECT_EQ(timer->m_Start, 25.0f);
    delete timer;
}

TEST(Timers, EndlessAndVideoTimers) {
    TSEngine engine;
    auto* endless = create<EndlessTimer>(engine, "EndlessTimer");
    ASSERT_NE(endless, nullptr);
    for (float t : {0.0f, 1e6f, 1e9f}) {
        engine.SetLogicTime(t);
        EXPECT_FALSE(endless->After()) << t;
        EXPECT_TRUE(endless->Before()) << t;
    }
    EXPECT_EQ(endless->Length(), 1e8f);

    Qe::LoadRepository repository;
    auto device = std::make_unique<DotMatrixDevice>();
    device->setLoadRepository(&repository);
    DotMatrixMovie* movie = device->createMovie("unused", 25.0f);
    const u8 file[] = {0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0x1B};
    Qe::MemoryInputStream in(file, sizeof file);
    ASSERT_TRUE(movie->loadableLoad("unused", in, nullptr));
    DotmatrixAnimation anim;
    anim.m_Movie = movie;
    anim.m_PlayLength = 40.0f;
    auto* video = create<VideoTimer>(engine, "VideoTimer");
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->After());  // no animation yet
    video->m_Anim = &anim;
    movie->playForward(0);
    EXPECT_TRUE(video->Before());
    EXPECT_FALSE(video->After());
    EXPECT_EQ(video->Length(), 40.0f);
    device->process(0.5f);  // past its one frame: the movie stops, whatever its length
    EXPECT_TRUE(video->After());
    EXPECT_FALSE(video->Before());
    delete video;
    delete endless;
    device.reset();
    dotMatrixImageRepository.destroy();
}

TEST(Timers, PooledTimersReuseTheirBlocks) {
    TSEngine engine;
    SimpleTimer* first = create<SimpleTimer>(engine, "SimpleTimer");
    ASSERT_NE(first, nullptr);
    void* block = first;
    delete first;
    SimpleTimer* second = create<SimpleTimer>(engine, "SimpleTimer");
    EXPECT_EQ(static_cast<void*>(second), block);
    EXPECT_EQ(second->m_Length, 0.0f);  // a fresh object in the old block
    delete second;
    EXPECT_TRUE(TimerBase::GetDescStatic()->m_Name.view() == Qe::PureString("TimerBase"));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
