/*
 * Sends and receives length-prefixed frames over a non-blocking socket, driven by process ticks.
 * OnStart steps through the connect job and the handshake, OnWork moves bytes both ways each tick,
 * and OnStop drains the send queue before closing unless an error is set. Outgoing frames are
 * built with CreateSendBuffer and passed to Send, which queues what the socket does not take.
 * Incoming bytes gather until CutFrames finds whole frames, which go to the frame handler or,
 * without one, into m_ReceivedFrames.
 */
#include "Process/PlatformLib/TCPChannel.h"

#include "Process/PlatformLib/PlatformLog.h"
#include "Process/PlatformLib/SSLSocket.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace PlatformLib {

ThreadSafeDynamicRingBuffer<65536> TCPChannel::m_RingBuffer;

namespace {
RCOReference<SocketBase> makeDefaultSocket(bool secure) {
    if (secure) return RCOReference<SocketBase>(new SSLSocket(Qe::PureString()));
    return RCOReference<SocketBase>(new LinuxSocket());
}

void threadSleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

TCPChannel::SocketFactory gSocketFactory = makeDefaultSocket;
TCPChannel::SleepFunction gSleep = threadSleep;

// A peer that keeps sending must not hold the frame: at most this many
// reads per tick (the rest waits in the socket for the next tick).
constexpr int kMaxReadsPerTick = 64;
// Flush gives up after this many of its own 0.01 s ticks.
constexpr int kMaxFlushTicks = 1000;
} // namespace

// Returns the previous factory so that a caller can put it back; null restores the default. Only
// channels made afterwards are affected.
TCPChannel::SocketFactory TCPChannel::SetSocketFactory(SocketFactory factory) {
    SocketFactory previous = gSocketFactory;
    gSocketFactory = factory ? factory : makeDefaultSocket;
    return previous;
}

TCPChannel::SleepFunction TCPChannel::SetSleepFunction(SleepFunction sleep) {
    SleepFunction previous = gSleep;
    gSleep = sleep ? sleep : threadSleep;
    return previous;
}

TCPChannel::TCPChannel(const Qe::String& address, bool secure)
    : Process("TCPChannel", true), m_Address(address), m_ReceivedFrames(16) {
    // The channels are ticked on the thread that makes them (the main
    // thread): the first such thread cuts its frames without the ring's lock.
    m_RingBuffer.Claim();
    m_Socket = gSocketFactory(secure);
    SetError(m_Socket ? m_Socket->Create(false) : kSocketFailed);
}

TCPChannel::~TCPChannel() = default;

// Leaves room for the header in front of the payload, so Send can fill it in later without moving
// any bytes. A negative size counts as 0.
RCOReference<WriteBuffer> TCPChannel::CreateSendBuffer(int size) {
    RCOReference<WriteBuffer> buffer = m_RingBuffer.GetBuffer((size < 0 ? 0 : size) + kHeaderSize, 1);
    std::memset(buffer->GetData(), 0, kHeaderSize);
    buffer->SetPosition(kHeaderSize);
    return buffer;
}

// True means sent or queued, not received by the peer. The buffer must come from CreateSendBuffer,
// since the first bytes are overwritten with the header.
bool TCPChannel::Send(RCOReference<WriteBuffer> buffer) {
    if (!buffer || buffer->GetLength() < kHeaderSize) return false;
    const int size = buffer->GetLength();
    const int payload = size - kHeaderSize;
    if (payload > kMaxPayload) {
        // The length field keeps 16 bits: a larger payload would be read by
        // the peer as a shorter frame followed by garbage.
        LogMessage(eLogLevel::Error, "TCPChannel: a frame payload over 65535 bytes is refused");
        return false;
    }
    u8* header = reinterpret_cast<u8*>(buffer->GetData());
    // The length goes high byte first: a payload of 300 is written as 1, 44. The third byte is the
    // padding count, which is 0 for frames sent here.
    header[0] = static_cast<u8>(payload >> 8);
    header[1] = static_cast<u8>(payload);
    header[2] = 0;

    int sent = 0;
    // Go straight to the socket only while nothing is queued, or this frame would overtake earlier
    // bytes and break the stream. m_SendBuffer exists only while bytes wait in it.
    if (!m_SendBuffer) {
        const int result = m_Socket ? m_Socket->Send(buffer->GetData(), size, sent) : kSocketClosed;
        if (result != kSocketOK && result != kSocketWouldBlock) {
            SetError(result);
            Stop();
            return false;
        }
        if (sent < 0 || sent > size) sent = 0;
        if (sent == size) return true;
    }
    const int remaining = size - sent;
    if (!m_SendBuffer) m_SendBuffer = new CommunicationBuffer();
    if (remaining > CommunicationBuffer::kSize - m_SendBuffer->fill) {
        // Part of the frame may already be on the wire, so the stream cannot go on without the
        // rest. OnWork ends the channel on this code at its next tick.
        SetError(kSocketClosed);
        if (m_SendBuffer->fill == 0) m_SendBuffer.Clear();
        return false;
    }
    std::memcpy(m_SendBuffer->data + m_SendBuffer->fill, buffer->GetData() + sent, static_cast<size_t>(remaining));
    m_SendBuffer->fill += remaining;
    return true;
}

// Blocks the calling thread and ticks the channel itself until the queue is empty, the process has
// finished or 1000 ticks of 0.01 s (about 10 s of sleep) have passed. The closing 0.1 s sleep
// happens in every case.
void TCPChannel::Flush() {
    // Handlers run inside the ticks and may drop the last outside reference.
    RCOReference<TCPChannel> keep(this);
    for (int ticks = 0; m_SendBuffer && m_SendBuffer->fill > 0 && m_State != eProcessState::Finished; ++ticks) {
        if (ticks == kMaxFlushTicks) {
            LogMessage(eLogLevel::Warning, "TCPChannel: the peer did not take the queued bytes; flush gives up");
            break;
        }
        ProcessState(0.01);
        gSleep(0.01);
    }
    gSleep(0.1);
}

// False asks for another call on a later tick; true ends the start, also on failure, when the
// error code tells the difference. m_ConnectStep remembers the place: 0 starts the job, 1 waits
// for it, 2 polls the handshake, 3 is done.
bool TCPChannel::OnStart(double) {
    if (!m_Socket) {
        SetError(kSocketFailed);
        return true;
    }
    switch (m_ConnectStep) {
    case 0:
        m_ConnectJob = m_Socket->ConnectAsync(m_Address).Get();
        m_ConnectJob->Start();
        m_ConnectStep = 1;
        if (!m_ConnectJob->IsFinished()) return false;
        [[fallthrough]];
    case 1:
        if (!m_ConnectJob->IsFinished()) {
            // The limit also holds while the job runs: a look-up or connect
            // that never returns must not keep the channel starting.
            if (m_StateTime > kConnectTimeLimit) {
                SetError(kSocketClosed);
                return true;
            }
            return false;
        }
        m_ConnectStep = 2;
        [[fallthrough]];
    case 2: {
        // Checked before the socket is asked, so a handshake that completes after the limit still
        // counts as failed.
        if (m_StateTime > kConnectTimeLimit) {
            SetError(kSocketClosed);
            return true;
        }
        const int result = m_Socket->IsConnected();
        if (result == kSocketWouldBlock) return false;
        if (result != kSocketOK) SetError(result);
        m_ConnectStep = 3;
        return true;
    }
    case 3: return true;
    default: return false;
    }
}

bool TCPChannel::OnWork(double) {
    if (m_ErrorCode == kSocketClosed || m_ErrorCode == kSocketFailed) return true;
    RCOReference<TCPChannel> keep(this); // a frame handler may drop the owner's reference
    ProcessSend();
    ProcessReceive();
    return false;
}

bool TCPChannel::OnStop(double) {
    if (m_HasError) {
        m_ConnectStep = 0;
        CloseSocket();
        m_SendBuffer.Clear();
        return true;
    }
    ProcessSend();
    // Returning false keeps the channel stopping, so queued frames still go out before the socket
    // closes. An error set by ProcessSend ends the wait, as the queue could no longer drain.
    if (m_SendBuffer && m_SendBuffer->fill > 0 && !m_HasError) return false;
    m_ConnectStep = 0;
    CloseSocket();
    m_SendBuffer.Clear();
    return true;
}

void TCPChannel::CloseSocket() {
    if (m_Socket) m_Socket->Close(false);
}

void TCPChannel::ProcessSend() {
    if (!m_SendBuffer) return;
    int sent = 0;
    const int result = m_Socket->Send(m_SendBuffer->data, m_SendBuffer->fill, sent);
    if (result != kSocketOK && result != kSocketWouldBlock) {
        SetError(result);
        return;
    }
    if (sent <= 0) return;
    if (sent > m_SendBuffer->fill) sent = m_SendBuffer->fill;
    m_SendBuffer->fill -= sent;
    // memmove, because the ranges may overlap: with 1000 bytes queued and 600 taken, the last 400
    // move to the front.
    std::memmove(m_SendBuffer->data, m_SendBuffer->data + sent, static_cast<size_t>(m_SendBuffer->fill));
    if (m_SendBuffer->fill == 0) m_SendBuffer.Clear();
}

void TCPChannel::ProcessReceive() {
    int result = kSocketOK;
    for (int reads = 0; reads < kMaxReadsPerTick; ++reads) {
        // ProcessReceivedData drops the buffer once every byte is used, so it may have to be made
        // again between two reads.
        if (!m_ReceiveBuffer) m_ReceiveBuffer = new CommunicationBuffer();
        const int space = CommunicationBuffer::kSize - m_ReceiveBuffer->fill;
        if (space <= 0) break; // cannot happen: cutting leaves less than one frame
        int received = 0;
        result = m_Socket->Receive(m_ReceiveBuffer->data + m_ReceiveBuffer->fill, space, received);
        if (result != kSocketOK || received <= 0) break;
        if (received > space) received = space;
        m_ReceiveBuffer->fill += received;
        // Frames are cut after each read, so those that arrived before a close or an error are
        // delivered before the channel stops.
        ProcessReceivedData();
    }
    if (m_ReceiveBuffer && m_ReceiveBuffer->fill == 0) m_ReceiveBuffer.Clear();
    if (result != kSocketOK && result != kSocketWouldBlock) {
        SetError(result);
        Stop();
    }
}

// Visits each complete frame and returns the number of bytes used, always a frame boundary; the
// caller keeps the rest. The length includes the padding at the end: a header of 0, 5, 2 followed
// by "abcde" visits "abc" and skips all five.
int TCPChannel::CutFrames(const char* data, int size, FrameVisitor visit, void* context) {
    const u8* bytes = reinterpret_cast<const u8*>(data);
    int at = 0;
    while (size - at >= kHeaderSize) {
        const int length = bytes[at] << 8 | bytes[at + 1];
        const int padding = bytes[at + 2];
        if (size - at - kHeaderSize < length) break; // the rest has not arrived
        // A frame that is empty or all padding is skipped without a visit, but its bytes still
        // count as used.
        if (length > padding) visit(context, data + at + kHeaderSize, length - padding);
        at += kHeaderSize + length;
    }
    return at;
}

void TCPChannel::DeliverTo(void* channel, const char* message, int size) {
    static_cast<TCPChannel*>(channel)->Deliver(message, size);
}

void TCPChannel::Deliver(const char* message, int size) {
    // The message is copied out because the receive buffer is shifted and reused after cutting,
    // while a queued reader is read later.
    RCOReference<WriteBuffer> payload = m_RingBuffer.GetBuffer(size, 1);
    std::memcpy(payload->GetData(), message, static_cast<size_t>(size));
    ReadBuffer reader;
    reader.Set(payload);
    if (m_FrameHandler.getObject()) m_FrameHandler(this, reader);
    else m_ReceivedFrames.Push(reader);
}

void TCPChannel::ProcessReceivedData() {
    const int used = CutFrames(m_ReceiveBuffer->data, m_ReceiveBuffer->fill, DeliverTo, this);
    m_ReceiveBuffer->fill -= used;
    // With nothing used, the partial frame already lies at the front and waits for more bytes.
    if (m_ReceiveBuffer->fill > 0 && used > 0)
        std::memmove(m_ReceiveBuffer->data, m_ReceiveBuffer->data + used, static_cast<size_t>(m_ReceiveBuffer->fill));
    if (m_ReceiveBuffer->fill == 0) m_ReceiveBuffer.Clear();
}

} // namespace PlatformLib
