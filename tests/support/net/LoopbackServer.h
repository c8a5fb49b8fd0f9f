#pragma once
// Loopback peers for network tests, served by a thread of the test program
// on 127.0.0.1 and an ephemeral port. Every wait is bounded: a server whose
// client never comes or never speaks gives up by itself, and the destructor
// stops and joins the thread.
//
// LoopbackServer runs `session` for each accepted connection, over TLS when
// a certificate file (certificate and key, PEM) is given, else plain TCP.
// LoopbackHTTPServer answers requests from a table of routes; a scripted
// route sees the request (method, header lines, body) and answers with
// bytes split into pieces or cut short.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
        Response(int status_ = 200, std::string body_ = {}, std::string location_ = {}, int delayMs_ = 0,
                 bool silent_ = false)
            : status(status_), body(std::move(body_)), location(std::move(location_)), delayMs(delayMs_),
              silent(silent_) {}
        int status = 200;
        std::string body;
        std::string location;  // a Location header (redirects)
        int delayMs = 0;       // waits before answering
        bool silent = false;   // reads the request and never answers
        // The body goes out in pieces cut at these offsets, each written
        // (and flushed) on its own after a short pause.
        std::vector<size_t> splits;
        // With 0 or more: the connection closes after that many body bytes
        // (the announced length stays the whole body's).
        long closeAfter = -1;
    };
    struct Request {
        std::string method;
        std::string path;
        std::string head;  // the request line and header lines
        std::string body;
        // The value of a header (case-insensitive name), empty when absent.
        std::string Header(const std::string& name) const;
    };
    using Script = std::function<Response(const Request&)>;

    // Over TLS with the test certificates when `secure`.
    explicit LoopbackHTTPServer(bool secure);
    void Route(const std::string& path, Response response);
    // A route answered by `script`, called on the server's thread.
    void RouteScript(const std::string& path, Script script);
    // The last request of a path (empty when none came).
    Request LastRequest(const std::string& path);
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
    std::map<std::string, Script> m_Scripts;
    std::map<std::string, Request> m_LastRequests;
    LoopbackServer m_Server; // last: its thread starts once the rest exists
};

} // namespace NetTest
