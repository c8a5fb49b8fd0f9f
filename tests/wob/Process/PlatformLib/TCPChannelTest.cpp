/*
 * Drives a TCPChannel against an in-memory socket pair and checks connecting, frame cutting,
 * sending, queuing, stopping and error codes. The channel works on the client end while the tests
 * play the remote side through the peer end. Time is simulated: the fixture holds the clock and
 * passes it to the global process manager, and only the connect job, which runs on a worker
 * thread, is waited for in real time. A test normally opens the channel first, then sets limits on
 * the client socket, moves bytes and ticks until a condition holds. Global allocation functions
 * are replaced here so that one test can prove the steady state allocates nothing.
 */
#include "Process/PlatformLib/TCPChannel.h"

#include "net/MemorySocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;
using NetTest::MemorySocket;
using NetTest::MemorySocketFactory;

// Counts the heap allocations the main thread makes while counting is on.
namespace {
// Thread-local, so whatever the connect job's worker thread allocates neither counts nor races
// with the thread that switched counting on.
thread_local bool tCounting = false;
thread_local long tAllocations = 0;

// malloc(0) may return null, but operator new has to return a usable pointer, so a request for
// zero bytes asks for one.
void* countedAllocation(std::size_t n) {
    if (tCounting) ++tAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
} // namespace
} }  // namespace QE_TEST_FILE_SCOPE

// The replaceable allocation functions live at global scope.
void* operator new(std::size_t n) { return QE_TEST_FILE_SCOPE::countedAllocation(n); }
void* operator new[](std::size_t n) { return QE_TEST_FILE_SCOPE::countedAllocation(n); }
// Memory from countedAllocation comes from malloc, so the plain, array and sized forms of delete
// all have to end in free. Leaving one to the library's default would pair malloc with a foreign
// deallocator.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Builds the wire form by hand: length as two bytes, high byte first, then the padding count, then
// the payload. A length of 300 becomes the bytes 1 and 44, since 300 = 1 * 256 + 44. The length
// covers the padding too, and nothing here checks it against the payload, so tests can build
// inconsistent frames.
std::string Frame(int length, int padding, const std::string& payload) {
    std::string frame;
    frame += static_cast<char>(length >> 8);
    frame += static_cast<char>(length & 0xFF);
    frame += static_cast<char>(padding);
    frame += payload;
    return frame;
}

struct Collector {
    std::vector<std::string> frames;
    // Copies the payload into a string of its own, so the comparison at the end of a test does not
    // depend on the channel's buffer. The fallback to "" keeps the string constructor away from a
    // null pointer when a payload has no data.
    void OnFrame(TCPChannel*, ReadBuffer& payload) {
        frames.emplace_back(payload.GetData() ? payload.GetData() : "", static_cast<size_t>(payload.GetLength()));
    }
};

// The sleep hook is a plain function with no context argument, so its tallies have to be globals.
// A test that reads one resets it first.
int gSleepCalls = 0;
double gSleptSeconds = 0.0;
void countSleep(double seconds) {
    ++gSleepCalls;
    gSleptSeconds += seconds;
}

// Holds both socket ends, the factory and the channel for one case. The factory is never handed to
// the channel; it just has to exist while a channel is being opened.
struct ChannelTest : ::testing::Test {
    double now = 0.0;
    RCOReference<MemorySocket> client, peer;
    std::unique_ptr<MemorySocketFactory> factory;
    RCOReference<TCPChannel> channel;
    Collector collector;

    void SetUp() override {
        JobManager::Get();
        // The process manager is global and outlives a single case, so the clock continues from
        // its last time. Starting again at zero would make time run backwards for it.
        now = gProcessManager.GetLastTime();
        MemorySocket::MakePair(1 << 20, client, peer);
        factory = std::make_unique<MemorySocketFactory>(client);
    }
    void TearDown() override {
        // A test may have dropped the channel already, and two tests call TearDown themselves in a
        // loop, so this must cope with an empty reference. The channel is cancelled and given up
        // to 50 ticks to finish before its reference, the factory and the ring buffer's garbage
        // go, in that order.
        if (channel) {
            channel->Cancel();
            for (int i = 0; i < 50 && channel->GetState() != eProcessState::Finished; ++i) Tick();
        }
        channel.Clear();
        factory.reset();
        TCPChannel::m_RingBuffer.CollectGarbage();
    }
    // UpdateAt takes an absolute time, so the step is added to the stored clock first. A step of
    // 0.0 runs the processes without bringing any timeout closer.
    void Tick(double dt = 0.016) { gProcessManager.UpdateAt(now += dt); }
    // Ticks without moving time until `done` holds: the connect job runs on a
    // worker thread. Bounded, so a broken job fails instead of hanging.
    template <class F>
    bool PumpUntil(F done) {
        // With a sleep of 1 ms per round this waits at least 5 seconds of real time before giving
        // up.
        for (int i = 0; i < 5000; ++i) {
            Tick(0.0);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The handler is set before the first tick, so no frame can arrive without it. The fatal
    // assertions leave only this helper, not the test that called it.
    void Open(bool withHandler = true) {
        channel = new TCPChannel("game.example:4000", false);
        if (withHandler)
            channel->SetFrameHandler(TCPChannel::FrameHandler::create<Collector, &Collector::OnFrame>(&collector));
        ASSERT_TRUE(PumpUntil([&] { return channel->GetState() == eProcessState::Working; }));
        ASSERT_FALSE(channel->HasError());
    }
    // Requires the socket to take all the bytes at once. Splitting the stream is left to
    // receiveChunk on the client end, so tests control it there.
    void PeerSends(const std::string& bytes) {
        int sent = 0;
        ASSERT_EQ(peer->Send(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), sent), 0);
        ASSERT_EQ(sent, static_cast<int>(bytes.size()));
    }
    std::string PeerReceivesAll() {
        std::string got;
        char buffer[4096];
        int n = 0;
        while (peer->Receive(buffer, sizeof(buffer), n) == 0 && n > 0) got.append(buffer, static_cast<size_t>(n));
        return got;
    }
    // The buffer is sized for the payload alone, and the three header bytes seen on the wire are
    // added by the channel. Returns Send's verdict, which is false for a refused payload.
    bool SendPayload(const std::string& payload) {
        RCOReference<WriteBuffer> buffer = TCPChannel::CreateSendBuffer(static_cast<int>(payload.size()));
        buffer->Write(static_cast<int>(payload.size()), payload.data());
        return channel->Send(buffer);
    }
    // Unlike PumpUntil this moves simulated time, 200 ticks of 0.016 being 3.2 seconds, and does
    // not report whether the condition was met. Callers therefore check the state afterwards. The
    // condition is tested before each tick, so nothing runs if it already holds.
    template <class F>
    void TickUntil(F done, int limit = 200) {
        for (int i = 0; i < limit && !done(); ++i) Tick();
    }
};

} // namespace

TEST_F(ChannelTest, TheConnectJobUsesTheAddressAndTheChannelWorksOnceConnected) {
    Open();
    EXPECT_EQ(client->ConnectedAddress(), "game.example:4000");
    EXPECT_EQ(client->CreateCount(), 1);
    EXPECT_FALSE(client->IsBlocking());
    EXPECT_EQ(channel->GetConnectStep(), 3);
}

TEST_F(ChannelTest, FramesAreCutTheSameWhateverTheChunkingOfTheStream) {
    const std::string big(300, 'B');
    const std::string stream = Frame(5, 2, "abcde") + Frame(0, 0, "") + Frame(3, 3, "xyz") + Frame(4, 9, "wxyz") +
                               Frame(2, 0, "hi") + Frame(300, 0, big) + Frame(4, 1, "tail");
    // Padding is cut from the end: length 5 with padding 2 leaves "abc", and length 4 with padding
    // 1 leaves "tai". The empty frame, the one that is all padding (3 of 3) and the one whose
    // padding exceeds its length (9 of 4) deliver nothing, yet their bytes must be skipped so the
    // next header is found.
    const std::vector<std::string> expected = {"abc", "hi", big, "tai"};
    // Chunks of 1 and 2 split the three-byte header itself, and the largest hands over the whole
    // stream at once. The stream has 339 bytes, so at one byte per receive the 200 ticks suffice
    // only if a tick receives repeatedly.
    for (int chunk : {1, 2, 3, 4, 7, 64, 1 << 20}) {
        SCOPED_TRACE(chunk);
        // Gives each chunk size a fresh channel and socket pair. The collector is a fixture member
        // that SetUp leaves alone, so it is cleared separately.
        TearDown();
        SetUp();
        collector.frames.clear();
        Open();
        client->receiveChunk = chunk;
        PeerSends(stream);
        TickUntil([&] { return client->BytesAvailable() == 0 && !channel->HasReceiveBuffer(); });
        EXPECT_EQ(collector.frames, expected);
        EXPECT_EQ(channel->GetState(), eProcessState::Working);
    }
}

TEST_F(ChannelTest, APartialFrameWaitsForItsRestAndIsDeliveredInTheTickItCompletes) {
    Open();
    // Nine bytes in all; the first four are the whole header and the letter t, so the length is
    // known while the payload is still short.
    const std::string third = Frame(6, 0, "third!");
    PeerSends(Frame(3, 0, "one") + Frame(3, 0, "two") + third.substr(0, 4));
    Tick();
    EXPECT_EQ(collector.frames, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(channel->HasReceiveBuffer());
    PeerSends(third.substr(4));
    Tick();
    EXPECT_EQ(collector.frames, (std::vector<std::string>{"one", "two", "third!"}));
    EXPECT_FALSE(channel->HasReceiveBuffer());
}

TEST_F(ChannelTest, WithoutAHandlerFramesWaitInTheReceivedQueue) {
    Open(false);
    PeerSends(Frame(2, 0, "ab") + Frame(2, 1, "cd"));
    Tick();
    // Frames queue in arrival order, already cut: the second had length 2 and padding 1, so one
    // byte is left.
    ASSERT_EQ(channel->GetReceivedFrameCount(), 2);
    ReadBuffer frame;
    ASSERT_TRUE(channel->PopReceivedFrame(frame));
    EXPECT_EQ(std::string(frame.GetData(), 2), "ab");
    ASSERT_TRUE(channel->PopReceivedFrame(frame));
    EXPECT_EQ(frame.GetLength(), 1);
    EXPECT_EQ(frame.GetData()[0], 'c');
}

TEST_F(ChannelTest, ASentPayloadOfNBytesPutsNPlus3BytesOnTheWireWithLengthN) {
    Open();
    // Covers a bare header, a length that needs both bytes, and the largest value two bytes can
    // hold. The wire is read without a tick in between, so Send itself must pass the bytes to the
    // socket when it has room.
    for (int n : {0, 1, 300, 65535}) {
        SCOPED_TRACE(n);
        std::string payload(static_cast<size_t>(n), '\0');
        for (int i = 0; i < n; ++i) payload[static_cast<size_t>(i)] = static_cast<char>(i * 7);
        ASSERT_TRUE(SendPayload(payload));
        const std::string wire = PeerReceivesAll();
        ASSERT_EQ(wire.size(), static_cast<size_t>(n) + 3);
        // char may be signed, so without the casts a byte of 0xFF would widen to -1 and spoil the
        // sum.
        EXPECT_EQ((static_cast<u8>(wire[0]) << 8) | static_cast<u8>(wire[1]), n);
        EXPECT_EQ(wire[2], 0);
        EXPECT_EQ(wire.substr(3), payload);
    }
}

TEST_F(ChannelTest, APayloadOver65535BytesIsRefusedAndTheChannelKeepsWorking) {
    Open();
    // 65536 is the first size a two-byte length cannot express. Refusing it is no channel error,
    // unlike a full queue: nothing reaches the wire and later sends still work.
    EXPECT_FALSE(SendPayload(std::string(65536, 'x')));
    EXPECT_EQ(PeerReceivesAll(), "");
    EXPECT_FALSE(channel->HasError());
    Tick();
    EXPECT_EQ(channel->GetState(), eProcessState::Working);
    EXPECT_TRUE(SendPayload("ok"));
    EXPECT_EQ(PeerReceivesAll(), Frame(2, 0, "ok"));
}

TEST_F(ChannelTest, BytesTheSocketDoesNotTakeAreQueuedAndSentInOrderOnLaterTicks) {
    Open();
    client->sendLimit = 7;
    ASSERT_TRUE(SendPayload("first frame"));
    ASSERT_TRUE(SendPayload("second"));
    // The frames take 11 + 3 and 6 + 3 bytes, 23 together. The socket accepts 7, so 16 wait, and
    // the second frame has to queue whole behind the rest of the first or the stream would be
    // mixed up.
    EXPECT_EQ(channel->GetQueuedBytes(), 14 + 9 - 7);
    TickUntil([&] { return channel->GetQueuedBytes() == 0; });
    EXPECT_EQ(PeerReceivesAll(), Frame(11, 0, "first frame") + Frame(6, 0, "second"));
}

TEST_F(ChannelTest, AFrameThatDoesNotFitTheQueueSetsError4LeavesTheQueueAndStopsTheChannel) {
    Open();
    client->sendLimit = 0;
    ASSERT_TRUE(SendPayload(std::string(60000, 'a')));
    ASSERT_TRUE(SendPayload(std::string(60000, 'b')));
    // Two frames of 60003 bytes each, none of it taken by the socket. The third would add 20003
    // and is refused whole; the unchanged count afterwards shows that no part of it was queued.
    EXPECT_EQ(channel->GetQueuedBytes(), 120006);
    EXPECT_FALSE(SendPayload(std::string(20000, 'c')));
    EXPECT_EQ(channel->GetErrorCode(), 4);
    EXPECT_EQ(channel->GetQueuedBytes(), 120006);
    // The socket still takes nothing, so the channel can finish only by giving up on the queued
    // bytes once the error is set.
    TickUntil([&] { return channel->GetState() == eProcessState::Finished; });
    EXPECT_EQ(channel->GetState(), eProcessState::Finished);
    EXPECT_EQ(client->CloseCount(), 1);
}

TEST_F(ChannelTest, APeerThatClosesStopsTheChannelWithError4AndItsSocketIsClosed) {
    Open();
    peer->Close(false);
    TickUntil([&] { return channel->GetState() == eProcessState::Finished; });
    EXPECT_EQ(channel->GetState(), eProcessState::Finished);
    EXPECT_EQ(channel->GetErrorCode(), 4);
    EXPECT_EQ(client->CloseCount(), 1);
}

TEST_F(ChannelTest, AFailedConnectEndsTheStartWithItsCodeAndClosesTheSocket) {
    // Set before the channel exists, because the connect job may run as soon as it is created.
    // Open cannot be used here, since it asserts that the channel reaches Working.
    client->isConnectedResult = 5;
    channel = new TCPChannel("game.example:4000", false);
    ASSERT_TRUE(PumpUntil([&] { return channel->GetState() == eProcessState::Finished; }));
    EXPECT_EQ(channel->GetErrorCode(), 5);
    EXPECT_EQ(client->CloseCount(), 1);
}

TEST_F(ChannelTest, AConnectionStillInProgressAfter10SecondsEndsTheStartWithError4) {
    client->isConnectedResult = 2;
    channel = new TCPChannel("game.example:4000", false);
    // Waits in real time with a clock that stands still, so the worker's speed uses up none of the
    // 10 seconds.
    ASSERT_TRUE(PumpUntil([&] { return channel->GetConnectStep() == 2; }));
    // 19 steps of 0.5 come to 9.5 seconds, still inside the limit. The two steps after the checks
    // bring it to 10.5 and past it.
    for (int i = 0; i < 19; ++i) Tick(0.5);
    EXPECT_EQ(channel->GetState(), eProcessState::Starting);
    EXPECT_FALSE(channel->HasError());
    Tick(0.5);
    Tick(0.5);
    TickUntil([&] { return channel->GetState() == eProcessState::Finished; });
    EXPECT_EQ(channel->GetErrorCode(), 4);
    EXPECT_EQ(client->CloseCount(), 1);
}

TEST_F(ChannelTest, AConnectJobThatBlocksIsTimedOutAndItsLateReturnIsHarmless) {
    client->BlockConnect();
    channel = new TCPChannel("game.example:4000", false);
    ASSERT_TRUE(PumpUntil([&] { return client->ConnectEntered(); }));
    // Keeps the job alive for this test, so it can still be asked whether it finished after the
    // channel is gone.
    RCOReference<Job> job(channel->GetConnectJob());
    // 22 steps of 0.5 make 11 seconds, past the limit of 10.
    for (int i = 0; i < 22; ++i) Tick(0.5);
    TickUntil([&] { return channel->GetState() == eProcessState::Finished; });
    EXPECT_EQ(channel->GetState(), eProcessState::Finished);
    EXPECT_EQ(channel->GetErrorCode(), 4);
    EXPECT_EQ(client->CloseCount(), 1);
    // The worker is still inside the connect call, so the channel must have finished and closed
    // its socket without waiting for it.
    EXPECT_FALSE(job->IsFinished());
    // The channel and every reference but the job's go; then the worker
    // comes back.
    channel.Clear();
    factory.reset();
    // Clearing the reference loses the pointer, so a raw copy is kept for the call that lets the
    // worker go on. The socket itself lives on through the job's reference.
    MemorySocket* socket = client.Get();
    client.Clear();
    peer.Clear();
    socket->Release();
    ASSERT_TRUE(PumpUntil([&] { return job->IsFinished(); }));
}

TEST_F(ChannelTest, StoppingDrainsTheQueueBeforeClosing) {
    Open();
    client->sendLimit = 5;
    ASSERT_TRUE(SendPayload("drained before close"));
    // Stop, unlike an error, must let queued bytes out first: the 23-byte frame leaves 5 bytes at
    // a time, so most of it is still queued at this point.
    channel->Stop();
    TickUntil([&] { return channel->GetState() == eProcessState::Finished; });
    EXPECT_EQ(channel->GetState(), eProcessState::Finished);
    EXPECT_EQ(PeerReceivesAll(), Frame(20, 0, "drained before close"));
    EXPECT_EQ(client->CloseCount(), 1);
}

TEST_F(ChannelTest, FlushRunsTheChannelUntilTheQueueIsEmptyThroughTheReplaceableSleep) {
    Open();
    client->sendLimit = 4;
    ASSERT_TRUE(SendPayload("flushed bytes"));
    gSleepCalls = 0;
    gSleptSeconds = 0.0;
    TCPChannel::SetSleepFunction(countSleep);
    channel->Flush();
    // Takes the counting function out again, so later cases do not sleep through it.
    TCPChannel::SetSleepFunction(nullptr);
    EXPECT_EQ(channel->GetQueuedBytes(), 0);
    EXPECT_EQ(PeerReceivesAll(), Frame(13, 0, "flushed bytes"));
    EXPECT_GT(gSleepCalls, 1);
    // One sleep lasts 0.1 seconds and the others 0.01 each, so four calls would add up to 0.13.
    // More than one call shows that Flush really looped.
    EXPECT_NEAR(gSleptSeconds, 0.01 * (gSleepCalls - 1) + 0.1, 1e-9);
}

TEST_F(ChannelTest, FlushGivesUpOnAPeerThatNeverTakesTheBytes) {
    Open();
    client->sendLimit = 0;
    ASSERT_TRUE(SendPayload("stuck"));
    gSleepCalls = 0;
    TCPChannel::SetSleepFunction(countSleep);
    channel->Flush();
    TCPChannel::SetSleepFunction(nullptr);
    EXPECT_GT(channel->GetQueuedBytes(), 0);
    // A queue that never empties must not hang the caller: at most 1001 short sleeps and the
    // longer one.
    EXPECT_LE(gSleepCalls, 1001 + 1);
}

TEST_F(ChannelTest, AfterWarmUpAThousandFramesEachWayMakeNoHeapAllocation) {
    Open();
    const std::string payload(200, 'p');
    const std::string frame = Frame(200, 0, payload);
    // Avoids PeerReceivesAll, whose string would allocate, and calls ProcessState directly so that
    // just the channel's own work is measured. The peer's bytes are drained into a stack array, or
    // they would pile up over the rounds.
    auto roundTrip = [&] {
        EXPECT_TRUE(SendPayload(payload));
        int sent = 0;
        peer->Send(const_cast<char*>(frame.data()), static_cast<int>(frame.size()), sent);
        channel->ProcessState(0.016);
        char sink[512];
        int n = 0;
        peer->Receive(sink, sizeof(sink), n);
    };
    // Stands in for Collector, which allocates a string for each frame it keeps.
    struct Counter {
        int frames = 0;
        void OnFrame(TCPChannel*, ReadBuffer&) { ++frames; }
    } counter;
    channel->SetFrameHandler(TCPChannel::FrameHandler::create<Counter, &Counter::OnFrame>(&counter));
    for (int i = 0; i < 1000; ++i) roundTrip(); // warm-up: pools and pages
    tAllocations = 0;
    tCounting = true;
    // 100 characters are too many for a string's inline storage, so exactly one allocation must be
    // seen. Without this check, a zero below could just mean that the replaced operator new was
    // not in use.
    std::string probe(100, 'x'); // the counter itself sees allocations
    tCounting = false;
    ASSERT_EQ(tAllocations, 1);
    tAllocations = 0;
    tCounting = true;
    for (int i = 0; i < 1000; ++i) roundTrip();
    tCounting = false;
    EXPECT_EQ(tAllocations, 0);
    // 1000 warm-up rounds and 1000 measured ones, so no round skipped its frame to reach zero
    // allocations.
    EXPECT_EQ(counter.frames, 2000);
}

// Peer bytes are hostile: random streams, cut at random, must never make
// the cutter read outside what it holds, and must give the same messages
// however the stream is split.
TEST_F(ChannelTest, RandomStreamsInRandomChunksAreCutSafelyAndConsistently) {
    // A fixed seed, so a failing round can be reproduced.
    std::mt19937 random(20260301);
    Open();
    for (int round = 0; round < 300; ++round) {
        std::string stream;
        const int frames = static_cast<int>(random() % 12);
        for (int f = 0; f < frames; ++f) {
            const int length = static_cast<int>(random() % 700);
            std::string payload(static_cast<size_t>(length), '\0');
            for (char& c : payload) c = static_cast<char>(random());
            // Padding of up to 255 can exceed a short length, so frames that carry no message
            // occur even before the mutations.
            stream += Frame(length, static_cast<int>(random() % 256), payload);
        }
        // Mutations: flipped bytes, a cut tail, inserted noise.
        const int flips = static_cast<int>(random() % 6);
        // The emptiness checks guard the modulo, which would otherwise divide by zero.
        for (int i = 0; i < flips && !stream.empty(); ++i) stream[random() % stream.size()] = static_cast<char>(random());
        if (!stream.empty() && random() % 3 == 0) stream.resize(random() % stream.size());
        if (random() % 4 == 0) stream.insert(random() % (stream.size() + 1), std::string(random() % 5, '\xFF'));

        // After the mutations a changed length byte can shift all later frame borders, so the
        // expected messages cannot be taken from the frames built above. Cutting the whole stream
        // in one call gives the reference instead.
        std::vector<std::string> expected;
        struct Reference {
            static void Visit(void* out, const char* message, int size) {
                static_cast<std::vector<std::string>*>(out)->emplace_back(message, static_cast<size_t>(size));
            }
        };
        // Returns how many bytes were consumed; an unfinished frame at the end stays outside that
        // count.
        const int used = TCPChannel::CutFrames(stream.data(), static_cast<int>(stream.size()), Reference::Visit, &expected);
        ASSERT_LE(used, static_cast<int>(stream.size()));

        // The same bytes through a fresh channel, in random chunks.
        TearDown();
        SetUp();
        collector.frames.clear();
        Open();
        client->receiveChunk = 1 + static_cast<int>(random() % 97);
        if (!stream.empty()) PeerSends(stream);
        // Waits for the socket alone, because a cut stream can leave a partial frame held for
        // good. The higher limit allows for thousands of bytes arriving in very small chunks.
        TickUntil([&] { return client->BytesAvailable() == 0; }, 2000);
        ASSERT_EQ(collector.frames, expected) << "round " << round;
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
