// Movie playback: positions, loops, the process lists and the state
// records saved with the table.
#include "DotMatrixFixtures.h"

#include "qe/ArrayOutputStream.h"

#include <bit>
#include <cmath>
#include <limits>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmdTest::DeviceTest;
using QeDmd::Bytes;

struct MovieTest : DeviceTest {
    // Builds a movie of 4 x 1 frames and loads it from memory, leaving it idle. The rate is in
    // frames per second, so at the default 25 an update of 1/25 s moves it by one frame.
    DotMatrixMovie* movie(int frames, float rate = 25.0f) {
        DotMatrixMovie* m = device->createMovie("unused", rate);
        std::vector<QeDmd::Art> art(static_cast<size_t>(frames), QeDmd::Art{"#..."});
        // The marked dot moves through columns 1 to 3, so neighbouring frames differ while frames
        // three apart, such as 0 and 3, are equal.
        for (int i = 0; i < frames; ++i) art[i][0][1 + i % 3] = '-';
        Bytes file;
        std::string error;
        EXPECT_TRUE(QeDmd::writeMovie(art, file, error)) << error;
        EXPECT_TRUE(DmdTest::loadBytes(*m, file));
        return m;
    }
    Bytes save() {
        Qe::DynamicArray<char> bytes;
        Qe::ArrayOutputStream<Qe::StaticArrayBase<char>, char> out(bytes);
        device->saveState(out);
        return Bytes(bytes.begin(), bytes.end());
    }
    bool load(const Bytes& bytes) {
        Qe::MemoryInputStream in(bytes.data(), static_cast<int>(bytes.size()));
        Qe::NullInputStreamErrorHandler quiet;
        in.setErrorHandler(&quiet);
        return device->loadState(in);
    }
    // Frames of 1/25 s until the movie stops (or the limit): the frames run.
    static int runUntilStopped(DotMatrixDevice& d, const DotMatrixMovie& m, int limit = 1000) {
        int frames = 0;
        // The update that stops the movie is counted too. An endless loop never stops, so for it
        // the result is the limit itself.
        while (m.isPlaying() && frames < limit) {
            d.process(1.0f / 25.0f);
            ++frames;
        }
        return frames;
    }
};

TEST_F(MovieTest, AMoviePlaysItsFramesAndLeavesThePlayingList) {
    DotMatrixMovie* m = movie(10);
    EXPECT_FALSE(m->isPlaying());
    EXPECT_TRUE(device->idleList().contains(m));
    m->playForward(0);
    EXPECT_TRUE(device->playingList().contains(m));
    EXPECT_FALSE(device->idleList().contains(m));
    for (int i = 1; i <= 10; ++i) {
        device->process(1.0f / 25.0f);
        // The tenth update takes the position to 10, past the last frame, but the movie still
        // plays and shows frame 9. Only the eleventh update stops it, and frame 9 stays as the
        // current image.
        EXPECT_EQ(m->currentFrame(), i < 9 ? i : 9) << i;
        ASSERT_TRUE(m->isPlaying()) << i;
    }
    device->process(1.0f / 25.0f);
    EXPECT_FALSE(m->isPlaying());
    EXPECT_TRUE(device->idleList().contains(m));
    EXPECT_EQ(m->currentFrame(), 9);
    EXPECT_EQ(m->currentImage(), &m->frame(9));
}

TEST_F(MovieTest, LoopsJumpBackAsOftenAsTheyAreToldAndNoMore) {
    struct Case {
        int start, end, loops;
        int frames;  // updates of one frame until it stops; 1000: never
    };
    // The loop includes both its ends and the count means extra passes: 2 to 5 is four frames, so
    // 10 + 3 * 4 = 22. A count of -1 loops for ever. With start 6 and end 5 the jump would go from
    // 6 to 6, so the movie just plays its ten frames.
    const Case cases[] = {
        {2, 5, 3, 22}, {0, 9, 2, 30}, {0, 9, 0, 10}, {0, 9, -1, 1000},
        // A loop whose jump would not move back ends the looping.
        {7, 3, 5, 10}, {6, 5, -1, 10},
    };
    for (const Case& c : cases) {
        DotMatrixMovie* m = movie(10);
        m->m_LoopStart = c.start;
        m->m_LoopEnd = c.end;
        m->m_LoopsRemaining = c.loops;
        m->playForward(0);
        // The first update past the end stops it: frames + 1 updates.
        const int run = runUntilStopped(*device, *m);
        EXPECT_EQ(run, c.frames == 1000 ? 1000 : c.frames + 1) << c.start << "-" << c.end << " x" << c.loops;
        // Without this the endless case would go on playing and be updated along with the later
        // cases on the same device.
        m->stop();
    }
}

TEST_F(MovieTest, LargeStepsAndStrangePositionsStayInRange) {
    DotMatrixMovie* m = movie(10);
    m->m_LoopStart = 0;
    m->m_LoopEnd = 3;
    m->m_LoopsRemaining = -1;
    // A step of 1e30 frames over a loop of four would mean about 2.5e29 jumps, far too many to
    // take one at a time.
    m->m_Speed = 1e30f;
    m->playForward(0);
    device->process(1.0f);  // one update, however many jumps it needs
    EXPECT_TRUE(m->isPlaying());
    EXPECT_GE(m->currentFrame(), 0);
    EXPECT_LE(m->currentFrame(), 9);
    // None of these values fits an int, and C++ leaves such a conversion undefined, so
    // currentFrame has to bring the position into range before it converts.
    for (float p : {std::numeric_limits<float>::quiet_NaN(), 3e9f, -3e9f, std::numeric_limits<float>::infinity()}) {
        m->m_Position = p;
        EXPECT_GE(m->currentFrame(), 0) << p;
        EXPECT_LE(m->currentFrame(), 9) << p;
    }
    // Never loaded, so it has no frames. It may still be started, and the first update stops it.
    DotMatrixMovie* empty = device->createMovie("unused", 25.0f);
    empty->playForward(0);
    EXPECT_EQ(empty->currentImage(), nullptr);
    device->process(1.0f);
    EXPECT_FALSE(empty->isPlaying());
}

TEST_F(MovieTest, PlayForwardListsAPlayingMovieOnce) {
    DotMatrixMovie* m = movie(10);
    m->m_Speed = -25.0f;
    m->playForward(0);
    // On a movie that already plays, this only moves the position and adds no second list entry.
    // The negative speed set above has become positive. Stopping twice is equally harmless: one
    // idle entry remains.
    m->playForward(4);
    EXPECT_EQ(device->playingList().count(), 1);
    EXPECT_EQ(m->m_Position, 4.0f);
    EXPECT_EQ(m->m_Speed, 25.0f);
    m->stop();
    m->stop();
    EXPECT_EQ(device->playingList().count(), 0);
    EXPECT_EQ(device->idleList().count(), 1);
}

TEST_F(MovieTest, StateRecordsHoldOnlyWhatIsSet) {
    DotMatrixMovie* m = movie(10, 12.0f);
    // A record is a flag byte followed by the fields it names, high byte first: 1 playing, 2
    // position, 4 speed, 8 loops. Here only the speed is set, and 12.0f is 0x41400000. A position
    // of zero is left out.
    EXPECT_EQ(save(), (Bytes{0x04, 0x41, 0x40, 0x00, 0x00}));
    m->m_Speed = 0.0f;
    EXPECT_EQ(save(), (Bytes{0x00}));
    m->m_Speed = 12.0f;
    m->playForward(3);
    EXPECT_EQ(save(), (Bytes{0x07, 0x40, 0x40, 0x00, 0x00, 0x41, 0x40, 0x00, 0x00}));
    m->m_LoopStart = 1;
    m->m_LoopEnd = 2;
    m->m_LoopsRemaining = -1;
    // All four flags give 0x0F. The loop's start, end and remaining count follow as 32-bit
    // numbers, -1 being four 0xFF bytes, for 21 bytes in all.
    EXPECT_EQ(save(), (Bytes{0x0F, 0x40, 0x40, 0x00, 0x00, 0x41, 0x40, 0x00, 0x00, 0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0xFF,
                             0xFF, 0xFF}));
}

TEST_F(MovieTest, SavedMoviesComeBackInCreationOrder) {
    DotMatrixMovie* a = movie(10);
    DotMatrixMovie* b = movie(5, 30.0f);
    DotMatrixMovie* c = movie(8);
    a->playForward(2);
    // Only a is playing yet, so it alone moves: 2 + 0.1 * 25 = 4.5. c starts after this and is
    // saved at 3.
    device->process(0.1f);
    c->m_LoopStart = 1;
    c->m_LoopEnd = 4;
    c->m_LoopsRemaining = 2;
    c->playForward(3);
    // Not playing, but its position is not zero and so must be saved as well.
    b->m_Position = 1.5f;
    const Bytes saved = save();

    // Changes all three movies after the save, so the load has to start a and c again and stop b.
    // The records carry no name; their order alone says which movie each belongs to.
    a->stop();
    a->m_Position = 0.0f;
    b->playForward(0);
    c->stop();
    c->m_LoopsRemaining = 0;
    ASSERT_TRUE(load(saved));
    EXPECT_TRUE(a->isPlaying());
    EXPECT_FLOAT_EQ(a->m_Position, 4.5f);
    EXPECT_FALSE(b->isPlaying());
    EXPECT_EQ(b->m_Position, 1.5f);
    EXPECT_EQ(b->m_Speed, 30.0f);
    EXPECT_TRUE(c->isPlaying());
    EXPECT_EQ(c->m_LoopStart, 1);
    EXPECT_EQ(c->m_LoopEnd, 4);
    EXPECT_EQ(c->m_LoopsRemaining, 2);
    EXPECT_EQ(device->playingList().count(), 2);
    // Saving again must give the same bytes, which also covers the fields not checked one by one
    // above.
    EXPECT_EQ(save(), saved);
}

TEST_F(MovieTest, BrokenRecordsFailTheLoad) {
    movie(10);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Splits a float into four bytes, high byte first, as the saved records hold it.
    auto be = [](float f) {
        const u32 v = std::bit_cast<u32>(f);
        return Bytes{static_cast<u8>(v >> 24), static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v)};
    };
    // The device has one movie and so expects one record; even an idle one needs its flag byte, so
    // no bytes at all is a failure. The loop record has 8 of its 12 bytes and lacks the remaining
    // count.
    std::vector<std::pair<const char*, Bytes>> cases = {
        {"nothing", {}},
        {"position cut short", {0x02, 0x40, 0x40}},
        {"loops cut short", {0x08, 0, 0, 0, 1, 0, 0, 0, 2}},
    };
    // These two records have their full length, so it is the value that must be refused, not a
    // short read.
    Bytes position{0x02}, speed{0x04};
    for (u8 byte : be(nan)) position.push_back(byte);
    for (u8 byte : be(std::numeric_limits<float>::infinity())) speed.push_back(byte);
    cases.push_back({"position not a number", position});
    cases.push_back({"speed infinite", speed});
    for (const auto& [what, bytes] : cases) {
        EXPECT_FALSE(load(bytes)) << what;
        // A refused position must not reach the movie, even though the load has already failed.
        EXPECT_TRUE(std::isfinite(device->movie(0).m_Position)) << what;
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
