#pragma once
// An in-memory socket pair for channel tests: what one end sends the other
// receives, through fixed rings allocated once (so a test can count the
// allocations of the code above). The test steers the results a channel
// sees: connect and handshake outcomes, how many bytes one Receive hands
// over, how many one Send takes, a connect that blocks until released.
//
// MemorySocketFactory puts a prepared socket behind TCPChannel's socket
// factory, so the next channel created uses it.
#include "Process/PlatformLib/Socket.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace NetTest {

// One direction of bytes.
struct MemoryPipe {
    explicit MemoryPipe(int capacity);
    std::mutex lock;
    std::unique_ptr<char[]> ring;
    int capacity;
    long long head = 0; // read position
    long long tail = 0; // write position
    bool writerClosed = false;
};

class MemorySocket : public PlatformLib::SocketBase {
public:
    // The two ends of a connection; each ring holds `capacity` bytes.
    static void MakePair(int capacity, PlatformLib::RCOReference<MemorySocket>& a,
                         PlatformLib::RCOReference<MemorySocket>& b);

    int Create(bool blocking) override;
    int Connect(Qe::PureString address) override;
    int Connect(const sockaddr_in& address) override;
    int IsConnected() override;
    int Send(char* data, int size, int& sent) override;
    int Receive(char* data, int size, int& received) override;
    bool IsClosed() override { return m_Closed.load(); }
    void Close(bool lockHeld) override;

    // What the next calls answer.
    std::atomic<int> connectResult{0};
    std::atomic<int> isConnectedResult{0};
    std::atomic<int> receiveChunk{1 << 30}; // most bytes one Receive hands over
    std::atomic<int> sendLimit{1 << 30};    // most bytes one Send takes
    std::atomic<int> sendResult{0};         // a non-zero value fails every Send

    // Connect(address) waits until Release() when blocked.
    void BlockConnect();
    void Release();
    bool ConnectEntered() const { return m_ConnectEntered.load(); }
    std::string ConnectedAddress();

    int BytesAvailable();
    int CloseCount() const { return m_CloseCount.load(); }
    int CreateCount() const { return m_CreateCount.load(); }

private:
    std::shared_ptr<MemoryPipe> m_In, m_Out;
    std::atomic<bool> m_Closed{false};
    std::atomic<int> m_CloseCount{0};
    std::atomic<int> m_CreateCount{0};
    std::mutex m_GateLock;
    std::condition_variable m_Gate;
    bool m_Blocked = false;
    std::atomic<bool> m_ConnectEntered{false};
    std::string m_Address;
};

// While alive, every new TCPChannel gets `socket` (one channel per socket).
class MemorySocketFactory {
public:
    explicit MemorySocketFactory(PlatformLib::RCOReference<MemorySocket> socket);
    ~MemorySocketFactory();
    MemorySocketFactory(const MemorySocketFactory&) = delete;
    MemorySocketFactory& operator=(const MemorySocketFactory&) = delete;
};

} // namespace NetTest
