/*
 * Carries bytes between two sockets of one process. MakePair crosses two pipes, so what one end's
 * Send stores under the pipe's lock is what the peer's Receive takes out. Connect can be held at a
 * gate, with its own lock, until the test lets it go. MemorySocketFactory parks a socket in a
 * file-level reference that the function given to TCPChannel hands out.
 */
#include "net/MemorySocket.h"

#include "Process/PlatformLib/TCPChannel.h"

#include <cstring>

using namespace PlatformLib;

namespace NetTest {

MemoryPipe::MemoryPipe(int capacity_) : ring(new char[capacity_]), capacity(capacity_) {}

void MemorySocket::MakePair(int capacity, RCOReference<MemorySocket>& a, RCOReference<MemorySocket>& b) {
    a = new MemorySocket();
    b = new MemorySocket();
    auto there = std::make_shared<MemoryPipe>(capacity);
    auto back = std::make_shared<MemoryPipe>(capacity);
    a->m_Out = there;
    b->m_In = there;
    b->m_Out = back;
    a->m_In = back;
}

int MemorySocket::Create(bool blocking) {
    ++m_CreateCount;
    m_Blocking = blocking;
    return kSocketOK;
}

int MemorySocket::Connect(Qe::PureString address) {
    {
        std::unique_lock<std::mutex> hold(m_GateLock);
        m_Address.assign(address.data() ? address.data() : "", static_cast<size_t>(address.length()));
        // Set before the wait and after the address is stored, so a test that sees
        // ConnectEntered() knows the caller has reached the gate.
        m_ConnectEntered = true;
        m_Gate.wait(hold, [&] { return !m_Blocked; });
    }
    return connectResult.load();
}

int MemorySocket::Connect(const sockaddr_in&) { return connectResult.load(); }

int MemorySocket::IsConnected() { return m_Closed ? kSocketFailed : isConnectedResult.load(); }

void MemorySocket::BlockConnect() {
    std::lock_guard<std::mutex> hold(m_GateLock);
    m_Blocked = true;
}

void MemorySocket::Release() {
    {
        std::lock_guard<std::mutex> hold(m_GateLock);
        m_Blocked = false;
    }
    m_Gate.notify_all();
}

std::string MemorySocket::ConnectedAddress() {
    std::lock_guard<std::mutex> hold(m_GateLock);
    return m_Address;
}

int MemorySocket::Send(char* data, int size, int& sent) {
    sent = 0;
    if (m_Closed) return kSocketClosed;
    if (sendResult.load() != 0) return sendResult.load();
    MemoryPipe& pipe = *m_Out;
    std::lock_guard<std::mutex> hold(pipe.lock);
    // head and tail only grow and are wrapped just when indexing. With capacity 8, head 5 and tail
    // 10, 5 bytes are held, 3 are free, and the next byte goes to index 2.
    const int space = pipe.capacity - static_cast<int>(pipe.tail - pipe.head);
    int n = size < space ? size : space;
    if (n > sendLimit.load()) n = sendLimit.load();
    for (int i = 0; i < n; ++i) pipe.ring[(pipe.tail + i) % pipe.capacity] = data[i];
    pipe.tail += n;
    sent = n;
    // Sending zero bytes is a success; only a non-empty request that could store nothing reports
    // would-block.
    return n == 0 && size > 0 ? kSocketWouldBlock : kSocketOK;
}

int MemorySocket::Receive(char* data, int size, int& received) {
    if (m_Closed) return kSocketClosed;
    MemoryPipe& pipe = *m_In;
    std::lock_guard<std::mutex> hold(pipe.lock);
    const int available = static_cast<int>(pipe.tail - pipe.head);
    if (available == 0) {
        received = 0;
        // Reached only once the ring is drained, so bytes sent before the peer closed are still
        // delivered first.
        return pipe.writerClosed ? kSocketClosed : kSocketWouldBlock;
    }
    int n = size < available ? size : available;
    if (n > receiveChunk.load()) n = receiveChunk.load();
    for (int i = 0; i < n; ++i) data[i] = pipe.ring[(pipe.head + i) % pipe.capacity];
    pipe.head += n;
    received = n;
    return kSocketOK;
}

int MemorySocket::BytesAvailable() {
    std::lock_guard<std::mutex> hold(m_In->lock);
    return static_cast<int>(m_In->tail - m_In->head);
}

void MemorySocket::Close(bool) {
    // The exchange lets one caller through, so CloseCount() stays at 1 however often Close is
    // called.
    if (m_Closed.exchange(true)) return;
    ++m_CloseCount;
    if (m_Out) {
        std::lock_guard<std::mutex> hold(m_Out->lock);
        m_Out->writerClosed = true;
    }
}

// ----------------------------------------------------- MemorySocketFactory

namespace {
RCOReference<MemorySocket> gNextSocket;
RCOReference<SocketBase> takeNextSocket(bool) {
    RCOReference<SocketBase> socket(gNextSocket.Get());
    return socket;
}
} // namespace

MemorySocketFactory::MemorySocketFactory(RCOReference<MemorySocket> socket) {
    gNextSocket = socket;
    TCPChannel::SetSocketFactory(takeNextSocket);
}

MemorySocketFactory::~MemorySocketFactory() {
    // Unhooked before the reference is cleared, so the hook cannot hand out an empty socket.
    TCPChannel::SetSocketFactory(nullptr);
    gNextSocket.Clear();
}

} // namespace NetTest
