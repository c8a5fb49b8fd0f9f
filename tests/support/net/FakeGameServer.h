#pragma once
// A game server for tests: it records every payload the client sends (for
// byte checks) and answers channels 'U', 'T' and 'D' from a per-test script,
// falling back to a default that accepts everything.
//
// Two transports share the script: a loopback TLS server (the test CA's
// "localhost" certificate, an ephemeral port, a thread that gives up by
// itself), or in-memory socket pairs behind the channel's socket factory,
// moved by Pump() on the test's own thread (deterministic, no threads but the
// channel's connect job). Each new channel opens a new session.
#include "net/LoopbackServer.h"
#include "net/MemorySocket.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace NetTest {

// What the server does after one payload: frames to send back (payloads,
// channel byte first), then optionally ends the session.
struct GameServerAnswer {
    std::vector<std::string> payloads;
    bool close = false;
};

class FakeGameServer {
public:
    enum class Transport { Tls, Memory };
    // Fills `answer` and returns true to take a payload; false leaves it to
    // the default answers. Runs on the server's thread over TLS.
    using Script = std::function<bool(const std::string& payload, GameServerAnswer& answer)>;

    explicit FakeGameServer(Transport transport = Transport::Tls);
    ~FakeGameServer();
    FakeGameServer(const FakeGameServer&) = delete;
    FakeGameServer& operator=(const FakeGameServer&) = delete;

    void SetScript(Script script);
    // The answer the default script gives: 'U' title id and sign-in code 0,
    // register code 0 with a new id and key, 'T' start with a new id and key
    // and request code 0, 'D' the set time (none until SetTime).
    GameServerAnswer DefaultAnswer(const std::string& payload);
    void SetTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
    // Channel 'M': a configuration request is answered with this text (none
    // until set: silence); an event group with this status byte (-1, the
    // default, leaves groups unanswered).
    void SetTelemetryConfig(const std::string& text);
    void SetTelemetryAck(int status);

    // "localhost:port" over TLS; a name nobody resolves in memory.
    std::string Address() const;
    // Off: payloads are answered but not kept (long benchmark runs).
    void SetRecording(bool on);
    std::vector<std::string> Received();
    // The payloads on one channel, in order.
    std::vector<std::string> ReceivedOn(char channel);
    int ReceivedCount();
    void ClearReceived();
    int SessionCount();
    // An unsolicited frame for the current session.
    void Push(const std::string& payload);
    // Ends the current session.
    void CloseSession();
    // Memory transport: new connections fail (the socket reports 5).
    void SetRefuseConnections(bool refuse) { m_Refuse = refuse; }

    // Memory transport: delivers what the client sent to the script and its
    // answers back. Call it around every tick.
    void Pump();
    MemorySocket* CurrentPeer() const { return m_Peer.Get(); }

    // Wire helpers.
    static std::string Frame(const std::string& payload);
    static std::string U64(std::uint64_t v);
    static std::string U16(int v);
    static std::string Str1L(const std::string& s);
    static std::uint64_t ReadU64(const std::string& bytes, size_t at);
    // An 'M' configuration reply: code 0, u32 length, the data.
    static std::string TelemetryConfigReply(const std::string& data);
    // A 'D' answer of exactly nine bytes after the channel byte.
    static std::string TimeAnswer(int year, int month, int day, int hour, int minute, int second, int millisecond);

private:
    // Cuts the frames in `in`, records and answers them; the frames to send
    // are appended to `out`. False when the session must end.
    bool Consume(std::string& in, std::string& out);
    void Serve(Connection& connection);
    static PlatformLib::RCOReference<PlatformLib::SocketBase> MakeMemorySocket(bool secure);

    Transport m_Transport;
    std::mutex m_Lock;
    Script m_Script;
    std::vector<std::string> m_Received;
    std::string m_PendingOut; // pushed frames not yet sent
    bool m_CloseRequested = false;
    int m_Sessions = 0;
    std::uint64_t m_NextUserID = 1000;
    std::uint64_t m_NextTransactionID = 1;
    std::string m_Time; // nine bytes, empty until SetTime
    std::string m_TelemetryConfig;
    bool m_HasTelemetryConfig = false;
    int m_TelemetryAck = -1;

    // Memory transport.
    PlatformLib::RCOReference<MemorySocket> m_Peer;
    std::string m_MemoryIn;
    bool m_Refuse = false;
    bool m_Recording = true;

    std::unique_ptr<LoopbackServer> m_Server; // last: its thread uses the rest
};

} // namespace NetTest
