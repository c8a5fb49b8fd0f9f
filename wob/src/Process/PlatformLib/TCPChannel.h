#pragma once
// One client socket (plain TCP or TLS) as a stream of frames, run as a
// process: the start phase connects through a job with a 10-second limit,
// the work phase sends queued bytes and cuts what arrived into frames, the
// stop phase drains the queue and closes the socket.
//
// Frame on the wire, both directions: payload length (big-endian 16 bits),
// padding count (1 byte), payload. The last `padding` payload bytes are not
// part of the message; a frame whose padding is at least its length carries
// none. A frame holds at most 65,535 payload bytes.
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/Job.h"
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/RingBuffer.h"
#include "Process/PlatformLib/Socket.h"
#include "qe/Delegate.h"

namespace PlatformLib {

// Staging bytes of a channel: the send queue, or received bytes not yet cut
// into frames.
class CommunicationBuffer : public ReferenceCountedObject {
public:
    static constexpr int kSize = 0x20020;

    // Provided, so that `new CommunicationBuffer()` does not clear 128 KiB
    // that only `fill` bytes of are ever read.
    CommunicationBuffer() {}

    static void* operator new(std::size_t n) { return PooledObject<CommunicationBuffer>::Allocate(n); }
    static void operator delete(void* p) { PooledObject<CommunicationBuffer>::Release(p); }

    char data[kSize];
    s32 fill = 0;
};

class TCPChannel : public Process {
public:
    static constexpr int kHeaderSize = 3;
    static constexpr int kMaxPayload = 0xFFFF;
    static constexpr double kConnectTimeLimit = 10.0;

    using FrameHandler = Qe::Delegate<void(TCPChannel*, ReadBuffer&)>;
    // Makes the socket of a new channel; tests put in-memory sockets here.
    using SocketFactory = RCOReference<SocketBase> (*)(bool secure);
    using SleepFunction = void (*)(double seconds);
    // Called with each complete message cut from a stream.
    using FrameVisitor = void (*)(void* context, const char* message, int size);

    TCPChannel(const Qe::String& address, bool secure);
    ~TCPChannel() override;

    // A buffer for a frame of `size` payload bytes: the header is zeroed and
    // the write position is behind it. Needs no channel.
    static RCOReference<WriteBuffer> CreateSendBuffer(int size);
    // Frames the buffer and sends it, or queues what the socket did not
    // take. A payload over 65,535 bytes is refused (nothing goes out); a
    // frame that does not fit the queue sets error 4 and is dropped. False
    // when the frame was not sent or queued.
    bool Send(RCOReference<WriteBuffer> buffer);
    // Runs the channel by itself until the queue is empty, the channel has
    // finished, or ten seconds of ticks have passed.
    void Flush();

    void SetFrameHandler(FrameHandler handler) { m_FrameHandler = handler; }
    // Frames received while no handler is set.
    bool PopReceivedFrame(ReadBuffer& out) { return m_ReceivedFrames.Pop(out); }
    int GetReceivedFrameCount() { return m_ReceivedFrames.GetCount(); }

    bool OnStart(double dt) override;
    bool OnWork(double dt) override;
    bool OnCancel(double dt) override { return OnStop(dt); }
    bool OnStop(double dt) override;

    // Cuts every complete frame at the front of `data` and returns how many
    // bytes they took; a partial frame at the end stays. Lengths are checked
    // against the bytes held, so any byte stream is safe to pass.
    static int CutFrames(const char* data, int size, FrameVisitor visit, void* context);

    // Null restores the default (SSLSocket when secure, else LinuxSocket).
    static SocketFactory SetSocketFactory(SocketFactory factory);
    // Null restores the thread sleep.
    static SleepFunction SetSleepFunction(SleepFunction sleep);

    int GetConnectStep() const { return m_ConnectStep; }
    const Qe::String& GetAddress() const { return m_Address; }
    SocketBase* GetSocket() const { return m_Socket.Get(); }
    int GetQueuedBytes() const { return m_SendBuffer ? m_SendBuffer->fill : 0; }
    bool HasReceiveBuffer() const { return !m_ReceiveBuffer.IsNull(); }
    Job* GetConnectJob() const { return m_ConnectJob.Get(); }

    static ThreadSafeDynamicRingBuffer<65536> m_RingBuffer;

private:
    void ProcessSend();
    void ProcessReceive();
    void ProcessReceivedData();
    void Deliver(const char* message, int size);
    static void DeliverTo(void* channel, const char* message, int size);
    // An error ends the channel: the socket is closed at once, so a failed
    // attempt never keeps its descriptor.
    void CloseSocket();

    s32 m_ConnectStep = 0;
    Qe::String m_Address;
    RCOReference<SocketBase> m_Socket;
    RCOReference<CommunicationBuffer> m_ReceiveBuffer;
    RCOReference<CommunicationBuffer> m_SendBuffer;
    QueueBase<ReadBuffer, NoLock> m_ReceivedFrames;
    FrameHandler m_FrameHandler;
    RCOReference<Job> m_ConnectJob;
};

} // namespace PlatformLib
