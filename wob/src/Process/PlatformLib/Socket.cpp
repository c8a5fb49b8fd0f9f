/*
 * Carries TCP traffic over BSD sockets and turns errno values into small result codes, so a
 * polling caller can tell "not yet" (2) from a real failure. ConnectAsync wraps the socket in a
 * job; on the worker, the text form of Connect splits the address, checks the port, looks up the
 * host and hands the result to the descriptor form. The owner then polls IsConnected, which
 * combines IsReady with the pending socket error. Create has to come first: until then m_Fd is -1
 * and the transfer calls answer 4. Locking, sending, receiving and closing share m_Lock, so a
 * descriptor is not closed in the middle of a transfer.
 */
#include "Process/PlatformLib/Socket.h"

#include "Process/PlatformLib/PlatformLog.h"
#include "qe/Fatal.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace PlatformLib {

namespace {
// A write to a peer that is gone must come back as an error, not end the
// process: our own sends use MSG_NOSIGNAL, but OpenSSL writes through its
// own BIO, so SIGPIPE is ignored by a handler as well.
void signalHandler(int signal) {
    if (signal == SIGPIPE) return;
    // _exit may be called from a signal handler; exit may not, since it runs the exit handlers.
    _exit(3);
}

bool installSignalHandler() {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = signalHandler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets an interrupted send or recv resume. Without it EINTR would reach
    // MapSocketError and come out as 5.
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
    return true;
}

} // namespace

// The initialiser is what installs the handler, during static initialisation; the stored value is
// just its result.
bool LinuxSocket::m_SignalHandlerInitialized = installSignalHandler();

// Collects the digits from the lowest up, then writes them in reverse: 80 is stored as '0', '8'
// and written as "80". The do-while makes 0 come out as "0", and ten digits hold the largest
// 32-bit value, 4294967295.
char* AppendDecimal(char* out, unsigned v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) *out++ = digits[--n];
    return out;
}

// EISCONN counts as success because repeating connect on a connected socket reports it.
// EINPROGRESS is the normal answer of a non-blocking connect, so it means "poll again" and not a
// failure.
int MapSocketError(int error) {
    switch (error) {
    case 0:
    case EISCONN: return kSocketOK;
    case EMFILE: return kSocketTooManyFiles;
    case EINPROGRESS:
    case EAGAIN: return kSocketWouldBlock;
    default: return kSocketFailed;
    }
}

// ------------------------------------------------------------- SocketBase

int SocketBase::Create(bool blocking) {
    m_Blocking = blocking;
    return kSocketOK;
}

int SocketBase::SetBlockingMode(bool blocking) {
    m_Blocking = blocking;
    return kSocketOK;
}

// The base class owns no descriptor: Create and SetBlockingMode merely record the flag, and the
// operations that need a transport end in Qe::fatal until a subclass overrides them.
int SocketBase::Connect(const sockaddr_in&) { Qe::fatal("SocketBase::Connect(sockaddr_in) must be overridden"); }

int SocketBase::Connect(Qe::PureString address) {
    sockaddr_in resolved;
    std::memset(&resolved, 0, sizeof(resolved));
    const int result = GetNetworkAddress(address, resolved);
    if (result != kSocketOK) return result;
    // Dispatches to the subclass's descriptor connect. The look-up above ran without m_Lock, so a
    // slow name server does not hold up a Close from another thread.
    return Connect(resolved);
}

int SocketBase::IsConnected() { Qe::fatal("SocketBase::IsConnected must be overridden"); }
int SocketBase::Bind(unsigned short) { Qe::fatal("SocketBase::Bind must be overridden"); }
int SocketBase::Listen() { Qe::fatal("SocketBase::Listen must be overridden"); }
int SocketBase::Send(char*, int, int&) { Qe::fatal("SocketBase::Send must be overridden"); }
int SocketBase::Receive(char*, int, int&) { Qe::fatal("SocketBase::Receive must be overridden"); }
int SocketBase::StartIOCompletionPortRead() { Qe::fatal("SocketBase::StartIOCompletionPortRead must be overridden"); }
int SocketBase::FinishIOCompletionPortRead(char*, int, int&) {
    Qe::fatal("SocketBase::FinishIOCompletionPortRead must be overridden");
}
int SocketBase::StartIOCompletionPortWrite(char*, int, int&) {
    Qe::fatal("SocketBase::StartIOCompletionPortWrite must be overridden");
}
int SocketBase::FinishIOCompletionPortWrite() { Qe::fatal("SocketBase::FinishIOCompletionPortWrite must be overridden"); }
bool SocketBase::IsClosed() { Qe::fatal("SocketBase::IsClosed must be overridden"); }
void SocketBase::Close(bool) { Qe::fatal("SocketBase::Close must be overridden"); }

// Only the first colon splits: "a:1:2" gives host "a" and port "1:2", which GetNetworkAddress then
// refuses. The views are valid only as long as the text behind the address.
void SocketBase::ParseAddress(Qe::PureString address, Qe::PureString& host, Qe::PureString& port) {
    for (int i = 0; i < address.length(); ++i)
        if (address[i] == ':') {
            host = Qe::PureString(address.data(), i);
            port = Qe::PureString(address.data() + i + 1, address.length() - i - 1);
            return;
        }
    host = address;
    port = "0";
}

int SocketBase::GetNetworkAddress(Qe::PureString address, sockaddr_in& out) {
    Qe::PureString host, port;
    ParseAddress(address, host, port);
    // The port comes from configuration: a text that is not a port number
    // is a failed look-up, not a crash.
    u32 number = 0;
    // "host:" ends up here with an empty port, while "host" without a colon passes as port 0.
    if (port.isEmpty()) return kSocketFailed;
    for (int i = 0; i < port.length(); ++i) {
        if (port[i] < '0' || port[i] > '9') return kSocketFailed;
        number = number * 10 + static_cast<u32>(port[i] - '0');
        // Checking after each digit also rules out overflow: the number never exceeds 65535 * 10 +
        // 9 = 655359 before it is refused, however long the text is.
        if (number > 65535) return kSocketFailed;
    }
    out.sin_family = AF_INET;
    // Has to be set before the look-up, which reads the port back from this field.
    out.sin_port = htons(static_cast<u16>(number));
    return LinuxSocket::StaticGetNetworkAddress(host, out);
}

RCOReference<SocketConnectJob> SocketBase::ConnectAsync(Qe::PureString address) {
    return RCOReference<SocketConnectJob>(new SocketConnectJob(this, address));
}

// ------------------------------------------------------------ LinuxSocket

LinuxSocket::~LinuxSocket() { Close(false); }

int LinuxSocket::StaticGetNetworkAddress(Qe::PureString host, sockaddr_in& address) {
    Qe::StringZeroTerminator<256> name(host);
    // Room for "65535" and its terminator. The port goes through the look-up as text so that the
    // address found already contains it.
    char port[8];
    *AppendDecimal(port, ntohs(address.sin_port)) = 0;
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    // The look-up reports through its own codes and need not set errno: a
    // failure is always 5, never a success by accident.
    if (getaddrinfo(name.get(), port, &hints, &found) != 0 || !found) {
        if (found) freeaddrinfo(found);
        return kSocketFailed;
    }
    // Replaces the whole structure, port included. The AF_INET hint guarantees that the entry is a
    // sockaddr_in; on a failed look-up the caller's address stays untouched.
    std::memcpy(&address, found->ai_addr, sizeof(sockaddr_in));
    freeaddrinfo(found);
    return kSocketOK;
}

int LinuxSocket::GetNetworkAddress(Qe::PureString host, sockaddr_in& address) {
    return StaticGetNetworkAddress(host, address);
}

int LinuxSocket::Create(bool blocking) {
    PLockScope hold(m_Lock);
    m_Blocking = blocking;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return MapSocketError(errno);
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
        // Read errno before close, which may overwrite it.
        const int error = MapSocketError(errno);
        close(fd);
        return error;
    }
    // Frames go out whole: no waiting for the peer's delayed acknowledgement.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    // The previous descriptor goes only once the new one exists, so a failed Create leaves the old
    // socket usable.
    if (m_Fd >= 0) close(m_Fd);
    m_Fd = fd;
    // Takes m_Lock a second time on this thread, so the lock must stay re-entrant.
    return SetBlockingMode(blocking);
}

int LinuxSocket::SetBlockingMode(bool blocking) {
    PLockScope hold(m_Lock);
    m_Blocking = blocking;
    if (blocking || m_Fd < 0) return kSocketOK;
    if (fcntl(m_Fd, F_SETFL, O_NONBLOCK) != 0) return GetSocketError();
    return kSocketOK;
}

// On a non-blocking socket the usual answer is 2: the handshake goes on in the kernel and
// IsConnected reports its end. A blocking socket holds m_Lock until connect returns.
int LinuxSocket::Connect(const sockaddr_in& address) {
    PLockScope hold(m_Lock);
    if (m_Fd < 0) return kSocketClosed;
    if (connect(m_Fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 && errno != EISCONN)
        return MapSocketError(errno);
    return kSocketOK;
}

// A connect in progress shows as "not writable yet", which gives 2. Once the descriptor is ready,
// the pending error decides between success and failure. A missing descriptor answers 5 here, not
// the 4 of IsReady.
int LinuxSocket::IsConnected() {
    PLockScope hold(m_Lock);
    if (m_Fd < 0) return kSocketFailed;
    const int ready = IsReady(2);
    return ready == kSocketOK ? GetSocketError() : ready;
}

int LinuxSocket::IsReady(int directions) {
    if (m_Fd < 0) return kSocketClosed;
    // poll, not select: a descriptor past FD_SETSIZE must not write out of
    // a fixed set.
    pollfd entry;
    entry.fd = m_Fd;
    entry.events = static_cast<short>(((directions & 1) ? POLLIN : 0) | ((directions & 2) ? POLLOUT : 0));
    entry.revents = 0;
    if (!entry.events) return kSocketWouldBlock;
    // A timeout of 0 returns at once, so polling never stalls the calling thread.
    const int n = poll(&entry, 1, 0);
    if (n < 0) return MapSocketError(errno);
    if (n == 0) return kSocketWouldBlock;
    // An error or hang-up makes the descriptor "ready"; the pending error
    // tells what happened.
    if (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) return kSocketOK;
    const short wanted = entry.events;
    // Every direction asked for must be ready: with directions 3 and only POLLOUT reported, the
    // answer is 2.
    return (entry.revents & wanted) == wanted ? kSocketOK : kSocketWouldBlock;
}

// Reading SO_ERROR also clears it, so a connect failure is reported once and the caller has to
// keep the result.
int LinuxSocket::GetSocketError() {
    int error = 0;
    socklen_t size = sizeof(error);
    if (getsockopt(m_Fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return MapSocketError(errno);
    return MapSocketError(error);
}

int LinuxSocket::Bind(unsigned short port) {
    PLockScope hold(m_Lock);
    if (m_Fd < 0) return kSocketClosed;
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(m_Fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return MapSocketError(errno);
    // Address and port are kept in network order, as they stand in the sockaddr.
    m_BoundAddress = address.sin_addr.s_addr;
    m_BoundPort = address.sin_port;
    return kSocketOK;
}

int LinuxSocket::Listen() {
    PLockScope hold(m_Lock);
    if (m_Fd < 0) return kSocketClosed;
    return listen(m_Fd, 5) == 0 ? kSocketOK : MapSocketError(errno);
}

// On an error, `sent` still tells how much went out before it. With a closed descriptor it is not
// written at all, so callers set it to 0 beforehand.
int LinuxSocket::Send(char* data, int size, int& sent) {
    PLockScope hold(m_Lock);
    if (m_Fd < 0) return kSocketClosed;
    sent = 0;
    while (sent < size) {
        const ssize_t n = send(m_Fd, data + sent, static_cast<size_t>(size - sent), MSG_NOSIGNAL);
        if (n < 0) return MapSocketError(errno);
        if (n == 0) return kSocketOK;
        sent += static_cast<int>(n);
        // A non-blocking socket gets one attempt: if the kernel takes 600 of 1000 bytes, the
        // answer is 0 with sent at 600 and the caller keeps the other 400. A blocking socket loops
        // on until all 1000 are out.
        if (!m_Blocking) break;
    }
    return kSocketOK;
}

int LinuxSocket::Receive(char* data, int size, int& received) {
    PLockScope hold(m_Lock);
    if (m_Fd < 0) return kSocketClosed;
    const ssize_t n = recv(m_Fd, data, static_cast<size_t>(size), 0);
    // Zero bytes means the peer ended the stream. A size of 0 would look the same, so callers must
    // offer some space; `received` is left as it was.
    if (n == 0) return kSocketClosed;
    if (n < 0) {
        received = 0;
        return MapSocketError(errno);
    }
    received = static_cast<int>(n);
    return kSocketOK;
}

bool LinuxSocket::IsClosed() { return m_Fd == -1; }

// Pass true only when the caller already holds m_Lock. Resetting m_Fd to -1 makes a second Close,
// such as the destructor's, do nothing.
void LinuxSocket::Close(bool lockHeld) {
    if (!lockHeld) m_Lock.Lock(true);
    if (m_Fd >= 0) close(m_Fd);
    m_Fd = -1;
    if (!lockHeld) m_Lock.Unlock();
}

// ------------------------------------------------------- SocketConnectJob

SocketConnectJob::SocketConnectJob(SocketBase* socket, Qe::PureString address)
    : Job("SocketConnect"), m_Address(address), m_Socket(socket) {
    m_RunImmediately = false;
}

// The text form of Connect does look-up and connect in one call, so both run on the worker. The
// code becomes the job's error, including 2 for a connect still in progress.
void SocketConnectJob::OnRun() { SetError(m_Socket->Connect(m_Address)); }

} // namespace PlatformLib
