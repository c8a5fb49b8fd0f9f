#pragma once
// The one socket interface of the platform library. Every operation answers
// a small result code instead of failing hard; sockets run non-blocking and
// are polled from the main thread, and the blocking part of connecting (name
// look-up, connect) runs on a job worker (SocketConnectJob).
#include "Process/PlatformLib/Job.h"
#include "Process/PlatformLib/Lock.h"
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "qe/String.h"

#include <netinet/in.h>

namespace PlatformLib {

// Result codes of every socket operation.
enum eSocketResult : s32 {
    kSocketOK = 0,
    kSocketWouldBlock = 2,   // also: still in progress, try again later
    kSocketTooManyFiles = 3,
    kSocketClosed = 4,       // also: the peer closed the connection
    kSocketFailed = 5,
};

// Maps an errno value: 0 and EISCONN give 0, EMFILE 3, EAGAIN and
// EINPROGRESS 2, everything else 5.
int MapSocketError(int error);

// Writes the decimal digits of v at `out` (no terminator); returns the new end.
char* AppendDecimal(char* out, unsigned v);

// An IPv4 address printed as "a.b.c.d:port", returned to the caller.
struct SocketAddressText {
    char text[24];
};

class SocketConnectJob;

class SocketBase : public ReferenceCountedObject {
public:
    SocketBase() = default;
    ~SocketBase() override = default;

    virtual int Create(bool blocking);
    virtual int SetBlockingMode(bool blocking);
    virtual int Connect(const sockaddr_in& address);
    // Looks up "host:port" and connects to the first IPv4 address.
    virtual int Connect(Qe::PureString address);
    virtual int IsConnected();
    virtual int Bind(unsigned short port);
    virtual int Listen();
    virtual int Send(char* data, int size, int& sent);
    virtual int Receive(char* data, int size, int& received);
    virtual int StartIOCompletionPortRead();
    virtual int FinishIOCompletionPortRead(char* data, int size, int& received);
    virtual int StartIOCompletionPortWrite(char* data, int size, int& sent);
    virtual int FinishIOCompletionPortWrite();
    virtual bool IsClosed();
    virtual void Close(bool lockHeld);

    // Splits at the first ':'; without one the port is "0". Views into
    // `address`, nothing copied.
    static void ParseAddress(Qe::PureString address, Qe::PureString& host, Qe::PureString& port);
    // The port of "host:port" in network order, then the host looked up.
    static int GetNetworkAddress(Qe::PureString address, sockaddr_in& out);
    // A job that connects this socket to "host:port" on a worker thread; the
    // caller starts it and keeps a reference.
    RCOReference<SocketConnectJob> ConnectAsync(Qe::PureString address);

    bool IsBlocking() const { return m_Blocking; }
    u32 GetBoundAddress() const { return m_BoundAddress; }
    u16 GetBoundPort() const { return m_BoundPort; }

protected:
    PLock m_Lock;
    u32 m_BoundAddress = 0;
    u16 m_BoundPort = 0; // network order
    bool m_Blocking = true;
};

// A plain TCP socket over the BSD calls.
class LinuxSocket : public SocketBase {
public:
    LinuxSocket() = default;
    // Closes a descriptor the owner left open: a dropped socket never leaks
    // one.
    ~LinuxSocket() override;

    int Create(bool blocking) override;
    int SetBlockingMode(bool blocking) override;
    using SocketBase::Connect;
    int Connect(const sockaddr_in& address) override;
    int IsConnected() override;
    int Bind(unsigned short port) override;
    int Listen() override;
    int Send(char* data, int size, int& sent) override;
    int Receive(char* data, int size, int& received) override;
    int StartIOCompletionPortRead() override { return kSocketOK; }
    int FinishIOCompletionPortRead(char* data, int size, int& received) override {
        return Receive(data, size, received);
    }
    int StartIOCompletionPortWrite(char* data, int size, int& sent) override { return Send(data, size, sent); }
    int FinishIOCompletionPortWrite() override { return kSocketOK; }
    bool IsClosed() override;
    void Close(bool lockHeld) override;
    // The host alone; the port must already be in `address`.
    virtual int GetNetworkAddress(Qe::PureString host, sockaddr_in& address);

    // Looks up `host` (IPv4) into `address`, keeping the port stored there.
    // A failed look-up answers 5.
    static int StaticGetNetworkAddress(Qe::PureString host, sockaddr_in& address);

    // Bit 0 read, bit 1 write: 0 when every asked direction is ready, 2 when
    // one is not (or none was asked), else the mapped error.
    int IsReady(int directions);
    int GetSocketError();
    int GetDescriptor() const { return m_Fd; }

    static bool m_SignalHandlerInitialized;

private:
    s32 m_Fd = -1;
};

// Connects its socket on a worker thread. It holds a counted reference, so
// a channel that gives up and drops the socket while the connect still
// blocks leaves nothing dangling.
class SocketConnectJob : public Job {
public:
    SocketConnectJob(SocketBase* socket, Qe::PureString address);
    void OnRun() override;

    const Qe::String& GetAddress() const { return m_Address; }
    SocketBase* GetSocket() const { return m_Socket.Get(); }

private:
    Qe::String m_Address;
    RCOReference<SocketBase> m_Socket;
};

} // namespace PlatformLib
