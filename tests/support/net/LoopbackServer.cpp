/*
 * Runs a single-threaded TCP or TLS server on the loopback address and, on top of it, a small HTTP
 * server. Run accepts a client, does the handshake if there is a TLS context, passes the
 * Connection to the session callback and closes it, so clients are served one after another.
 * Connection reads wait in short steps and watch the stop flag, which lets a stop request cut a
 * wait short. The HTTP server's session reads one request, records it, picks a route or script and
 * writes one response. Its tables are shared by the calling threads and the server thread under
 * its lock.
 */
#include "net/LoopbackServer.h"

#include "net/TestCertificates.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NetTest {

namespace {
constexpr int kPollStepMs = 20;

// Waits until `fd` is readable; false on a time-out or a stopping server.
bool waitReadable(int fd, int timeoutMs, const std::atomic<bool>& stopping) {
    // Counts steps rather than measured time, so a limit is rounded up to whole steps: 50 ms
    // allows three polls of 20 ms. An interrupted poll uses up a step too.
    for (int waited = 0; waited < timeoutMs && !stopping.load(); waited += kPollStepMs) {
        pollfd entry{fd, POLLIN, 0};
        const int n = poll(&entry, 1, kPollStepMs);
        // Also true for a hang-up or a socket error, which the read that follows then reports.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
    return false;
}
} // namespace

int ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port field is still zero, so the kernel picks a free port, and getsockname reads it
    // back. As listen is never called, connecting to it is refused.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// ------------------------------------------------------------- Connection

bool Connection::Stopping() const { return m_Server->IsStopping(); }

int Connection::Read(char* data, int n, int timeoutMs) {
    if (m_Fd < 0) return -1;
    // TLS may already hold decrypted bytes that poll cannot see on the descriptor. Without this
    // check the read could wait for new traffic while data is ready.
    if (m_Ssl && SSL_pending(m_Ssl) > 0) return SSL_read(m_Ssl, data, n);
    if (!waitReadable(m_Fd, timeoutMs, m_Server->m_Stopping)) return -1;
    if (m_Ssl) {
        const int got = SSL_read(m_Ssl, data, n);
        if (got > 0) return got;
        // The error must be read before the queue is cleared, since SSL_get_error looks at that
        // queue. Clearing it keeps old entries from distorting later TLS calls on this thread.
        const int error = SSL_get_error(m_Ssl, got);
        ERR_clear_error();
        // Only a close-notify counts as the peer closing; a connection that just breaks off gives
        // -1.
        return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    const ssize_t got = recv(m_Fd, data, static_cast<size_t>(n), 0);
    return got < 0 ? -1 : static_cast<int>(got);
}

bool Connection::ReadExact(char* data, int n, int timeoutMs) {
    for (int at = 0; at < n;) {
        // The time-out applies to each read, so data arriving in several pieces may take longer in
        // total. On failure the caller is not told how many bytes were stored.
        const int got = Read(data + at, n - at, timeoutMs);
        if (got <= 0) return false;
        at += got;
    }
    return true;
}

bool Connection::Write(const char* data, int n) {
    for (int at = 0; at < n;) {
        // Either call may take only part of the data, hence the loop. MSG_NOSIGNAL makes a plain
        // send to a closed peer return an error instead of raising SIGPIPE, which would end the
        // test program.
        const int put = m_Ssl ? SSL_write(m_Ssl, data + at, n - at)
                              : static_cast<int>(send(m_Fd, data + at, static_cast<size_t>(n - at), MSG_NOSIGNAL));
        if (put <= 0) {
            ERR_clear_error();
            return false;
        }
        at += put;
    }
    return true;
}

void Connection::Close() {
    // Both fields are reset so that a second Close does nothing. Run closes after each session,
    // even when the session has closed the connection itself.
    if (m_Ssl) {
        SSL_shutdown(m_Ssl);
        SSL_free(m_Ssl);
        m_Ssl = nullptr;
        ERR_clear_error();
    }
    if (m_Fd >= 0) close(m_Fd);
    m_Fd = -1;
}

void Connection::Hold(int ms) {
    // Sleeps in whole steps to notice a stop, so Hold(5) lasts about 20 ms.
    for (int waited = 0; waited < ms && !Stopping(); waited += kPollStepMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
}

// --------------------------------------------------------- LoopbackServer

LoopbackServer::LoopbackServer(const std::string& certificatePem, Session session) : m_Session(std::move(session)) {
    // For an empty path m_Context stays null, which Run takes to mean plain TCP.
    if (!certificatePem.empty()) {
        m_Context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_min_proto_version(m_Context, TLS1_2_VERSION);
        SSL_CTX_use_certificate_file(m_Context, certificatePem.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(m_Context, certificatePem.c_str(), SSL_FILETYPE_PEM);
    }
    m_ListenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(m_ListenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    // Listening starts before the constructor returns, so a client can connect at once, and the
    // backlog keeps others waiting while one is served.
    listen(m_ListenFd, 8);
    socklen_t size = sizeof(address);
    getsockname(m_ListenFd, reinterpret_cast<sockaddr*>(&address), &size);
    m_Port = ntohs(address.sin_port);
    // Started last, because Run uses the descriptor and the context right away.
    m_Thread = std::thread([this] { Run(); });
}

LoopbackServer::~LoopbackServer() {
    // The thread must have ended before the descriptor and context it uses are released.
    Stop();
    if (m_ListenFd >= 0) close(m_ListenFd);
    if (m_Context) SSL_CTX_free(m_Context);
}

void LoopbackServer::Stop() {
    m_Stopping = true;
    // The joinable check allows repeated calls, such as an explicit Stop followed by the
    // destructor. A session must not call Stop, as the thread would then join itself.
    if (m_Thread.joinable()) m_Thread.join();
}

std::string LoopbackServer::Address(const char* host) const { return std::string(host) + ":" + std::to_string(m_Port); }

std::string LoopbackServer::LastServerName() {
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_LastServerName;
}

void LoopbackServer::Run() {
    while (!m_Stopping.load()) {
        if (!waitReadable(m_ListenFd, 60 * 1000, m_Stopping)) continue;
        const int fd = accept4(m_ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++m_Connections;
        // Bounds each blocking receive and send to five seconds. The handshake does not go through
        // waitReadable, so this is what stops a silent client from holding the thread there.
        timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        // Sends small writes without delay, so the pieces of a split response are not held back
        // and merged.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        Connection connection;
        connection.m_Server = this;
        connection.m_Fd = fd;
        if (m_Context) {
            connection.m_Ssl = SSL_new(m_Context);
            SSL_set_fd(connection.m_Ssl, fd);
            if (SSL_accept(connection.m_Ssl) != 1) {
                ++m_HandshakeFailures;
                ERR_clear_error();
                // Freed and set to null before Close, which then skips the TLS shutdown that makes
                // no sense after a failed handshake.
                SSL_free(connection.m_Ssl);
                connection.m_Ssl = nullptr;
                connection.Close();
                continue;
            }
            const char* name = SSL_get_servername(connection.m_Ssl, TLSEXT_NAMETYPE_host_name);
            // The name is null when the client sent none, and a std::string must not be built from
            // null.
            connection.m_ServerName = name ? name : "";
            // The lock ends with this block, before the session runs, so LastServerName can be
            // called while a client is being served.
            std::lock_guard<std::mutex> hold(m_Lock);
            m_LastServerName = connection.m_ServerName;
        }
        if (m_Session) m_Session(connection);
        connection.Close();
    }
}

void LoopbackServer::Echo(Connection& connection) {
    char buffer[16384];
    for (;;) {
        const int got = connection.Read(buffer, sizeof(buffer));
        // A read time-out also ends the echo, so a client silent for the default five seconds is
        // disconnected.
        if (got <= 0 || !connection.Write(buffer, got)) return;
    }
}

// ----------------------------------------------------- LoopbackHTTPServer

LoopbackHTTPServer::LoopbackHTTPServer(bool secure)
    : m_Secure(secure),
      m_Server(secure ? TestCertificates::Get().serverPem : std::string(),
               [this](Connection& connection) { Serve(connection); }) {}

void LoopbackHTTPServer::Route(const std::string& path, Response response) {
    std::lock_guard<std::mutex> hold(m_Lock);
    // Replaces an earlier response for the same path. A script set for that path takes precedence
    // over it.
    m_Routes[path] = std::move(response);
}

std::string LoopbackHTTPServer::Url(const std::string& path, const char* host) const {
    return std::string(m_Secure ? "https://" : "http://") + host + ":" + std::to_string(Port()) + path;
}

int LoopbackHTTPServer::RequestCount(const std::string& path) {
    std::lock_guard<std::mutex> hold(m_Lock);
    auto found = m_Requests.find(path);
    return found == m_Requests.end() ? 0 : found->second;
}

void LoopbackHTTPServer::RouteScript(const std::string& path, Script script) {
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Scripts[path] = std::move(script);
}

LoopbackHTTPServer::Request LoopbackHTTPServer::LastRequest(const std::string& path) {
    std::lock_guard<std::mutex> hold(m_Lock);
    auto found = m_LastRequests.find(path);
    // Returns a copy, since the server thread may replace the entry once the lock is released.
    return found == m_LastRequests.end() ? Request() : found->second;
}

std::string LoopbackHTTPServer::Request::Header(const std::string& name) const {
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // The colon is part of the match, so asking for "Content" does not find "Content-Length".
    const std::string want = lower(name) + ":";
    // Starting at the first line break skips the request line. From there `at` marks the break
    // before each header line; the last line has none after it, so `end` is npos and the loop
    // stops.
    size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const size_t end = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        if (lower(line.substr(0, want.size())) == want) {
            size_t v = want.size();
            while (v < line.size() && line[v] == ' ') ++v;
            return line.substr(v);
        }
        at = end;
    }
    return std::string();
}

void LoopbackHTTPServer::Serve(Connection& connection) {
    std::string request;
    char buffer[4096];
    // Reads until the blank line that ends the head, giving up without an answer if about 64 KiB
    // arrive without one.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const int got = connection.Read(buffer, sizeof(buffer));
        if (got <= 0) return;
        request.append(buffer, static_cast<size_t>(got));
    }
    Request seen;
    const size_t headEnd = request.find("\r\n\r\n");
    if (headEnd == std::string::npos) return;
    seen.head = request.substr(0, headEnd);
    // The last read may have brought part of the body along, so those bytes are kept and only the
    // rest is awaited.
    seen.body = request.substr(headEnd + 4);
    const std::string length = seen.Header("Content-Length");
    // At most 1 MiB of body is awaited, whatever length the client announces.
    const size_t wanted = length.empty() ? 0 : std::min<size_t>(std::stoul(length), 1 << 20);
    while (seen.body.size() < wanted) {
        const int got = connection.Read(buffer, sizeof(buffer));
        if (got <= 0) return;
        seen.body.append(buffer, static_cast<size_t>(got));
    }
    // "GET /path HTTP/1.1"
    const size_t start = request.find(' ');
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the two characters from 4. A
    // query string stays part of it and must be in the route's key.
    const size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    const std::string path = end == std::string::npos ? "/" : request.substr(start + 1, end - start - 1);
    seen.method = start == std::string::npos ? std::string() : request.substr(0, start);
    seen.path = path;
    Response response;
    // The answer for a path with neither a route nor a script.
    response.status = 404;
    Script script;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        // Counted before the answer is written and for unknown paths too, so the count is already
        // up when the client has its reply.
        ++m_Requests[path];
        m_LastRequests[path] = seen;
        auto found = m_Routes.find(path);
        if (found != m_Routes.end()) response = found->second;
        auto scripted = m_Scripts.find(path);
        if (scripted != m_Scripts.end()) script = scripted->second;
    }
    // Runs on a copy outside the lock, so a script may query or change the routes, and a delay
    // does not block other callers.
    if (script) response = script(seen);
    if (response.silent) {
        // Keeps the connection open without an answer until the time is up or the server stops;
        // other clients wait meanwhile.
        connection.Hold(120 * 1000);
        return;
    }
    if (response.delayMs) connection.Hold(response.delayMs);
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Status\r\n";
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    if (!response.location.empty()) head += "Location: " + response.location + "\r\n";
    head += "Connection: close\r\n\r\n";
    // The number of body bytes really sent: with a 100-byte body, closeAfter 40 gives 40 and 200
    // gives 100.
    const size_t limit = response.closeAfter < 0 ? response.body.size()
                                                 : std::min(response.body.size(), static_cast<size_t>(response.closeAfter));
    if (response.splits.empty()) {
        connection.Write(head + response.body.substr(0, limit));
    } else {
        connection.Write(head);
        size_t from = 0;
        for (size_t cut : response.splits) {
            // Offsets are capped at the limit, and those not beyond what was sent are skipped.
            // With limit 10, cuts at 3, 3 and 50 send bytes 0 to 2, then 3 to 9, and leave nothing
            // for the final write.
            cut = std::min(cut, limit);
            if (cut <= from) continue;
            connection.Hold(5);
            if (!connection.Write(response.body.data() + from, static_cast<int>(cut - from))) return;
            from = cut;
        }
        connection.Hold(5);
        if (from < limit) connection.Write(response.body.data() + from, static_cast<int>(limit - from));
    }
    if (response.closeAfter >= 0) connection.Close();
}

} // namespace NetTest
