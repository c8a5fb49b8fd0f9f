#pragma once
// Loopback peers for network tests, served by a thread of the test program
// on 127.0.0.1 and an ephemeral port. Every wait is bounded: a server whose
// client never comes or never speaks gives up by itself, and the destructor
// stops and joins the thread.
//
// LoopbackServer runs `session` for each accepted connection, over TLS when
// a certificate file (certificate and key, PEM) is given, else plain TCP.
// LoopbackHTTPServer answers GET requests from a table of routes.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace NetTest {

// A port nobody listens on: bound once, then closed.
int ClosedPort();

class LoopbackServer;

// One accepted connection, as the session sees it.
class Connection {
public:
    // Up to n bytes; 0 when the peer closed, -1 on an error, a time-out or
    // a stopping server.
    int Read(char* data, int n, int timeoutMs = 5000);
    bool ReadExact(char* data, int n, int timeoutMs = 5000);
    bool Write(const char* data, int n);
    bool Write(const std::string& text) { return Write(text.data(), static_cast<int>(text.size())); }
    // Closes the TLS session (close-notify) and the descriptor.
    void Close();
    // Waits, without reading, until the server stops or `ms` have passed.
    void Hold(int ms);
    bool Stopping() const;
    const std::string& ServerName() const { return m_ServerName; }

private:
    friend class LoopbackServer;
    LoopbackServer* m_Server = nullptr;
    int m_Fd = -1;
    SSL* m_Ssl = nullptr;
    std::string m_ServerName;
};

class LoopbackServer {
public:
    using Session = std::function<void(Connection&)>;

    LoopbackServer(const std::string& certificatePem, Session session);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_Port; }
    // "127.0.0.1:port" or "localhost:port".
    std::string Address(const char* host = "127.0.0.1") const;
    void Stop();
    bool IsStopping() const { return m_Stopping.load(); }
    int ConnectionCount() const { return m_Connections.load(); }
    int HandshakeFailures() const { return m_HandshakeFailures.load(); }
    // The name the last TLS client sent (empty: none).
    std::string LastServerName();

    // Echoes every byte until the peer closes.
    static void Echo(Connection& connection);

private:
    friend class Connection;
    void Run();

    int m_ListenFd = -1;
    int m_Port = 0;
    SSL_CTX* m_Context = nullptr;
    Session m_Session;
    std::atomic<bool> m_Stopping{false};
    std::atomic<int> m_Connections{0};
    std::atomic<int> m_HandshakeFailures{0};
    std::mutex m_Lock;
    std::string m_LastServerName;
    std::thread m_Thread;
};

class LoopbackHTTPServer {
public:
    struct Response {
        int status = 200;
        std::string body;
        std::string location;  // a Location header (redirects)
        int delayMs = 0;       // waits before answering
        bool silent = false;   // reads the request and never answers
    };

    // Over TLS with the test certificates when `secure`.
    explicit LoopbackHTTPServer(bool secure);
    void Route(const std::string& path, Response response);
    int Port() const { return m_Server.Port(); }
    // "http(s)://host:port" + path.
    std::string Url(const std::string& path, const char* host = "127.0.0.1") const;
    int RequestCount(const std::string& path);

private:
    void Serve(Connection& connection);

    bool m_Secure;
    std::mutex m_Lock;
    std::map<std::string, Response> m_Routes;
    std::map<std::string, int> m_Requests;
    LoopbackServer m_Server; // last: its thread starts once the rest exists
};

} // namespace NetTest
