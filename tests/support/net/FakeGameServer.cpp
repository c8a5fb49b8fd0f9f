/*
 * Plays the server end of length-prefixed game sessions: client bytes are cut into frames, each
 * payload goes to the test's script or to built-in replies, and the framed answers go back.
 * Consume holds that logic for both transports; Serve feeds it from a connection on the loopback
 * server's thread, Pump from an in-memory socket on the caller's thread. The script, the
 * recordings and the queued output are shared between threads under m_Lock. Opening a session
 * discards output and a close request still queued, so Push and CloseSession must come after the
 * session they are meant for has opened.
 */
#include "net/FakeGameServer.h"

#include "Process/PlatformLib/TCPChannel.h"
#include "net/TestCertificates.h"

#include <chrono>

using namespace PlatformLib;

namespace NetTest {

namespace {
// The socket factory is a static function with no object argument, so it finds its server through
// this pointer. It holds one server, so only one memory-transport server can be in use at a time.
FakeGameServer* gMemoryServer = nullptr;

// A session that has heard nothing for this long ends by itself.
constexpr int kIdleLimitMs = 60 * 1000;
} // namespace

FakeGameServer::FakeGameServer(Transport transport) : m_Transport(transport) {
    if (transport == Transport::Memory) {
        gMemoryServer = this;
        TCPChannel::SetSocketFactory(&FakeGameServer::MakeMemorySocket);
    } else {
        m_Server = std::make_unique<LoopbackServer>(TestCertificates::Get().serverPem,
                                                    [this](Connection& connection) { Serve(connection); });
    }
}

FakeGameServer::~FakeGameServer() {
    // Joins the server's thread first, because Serve runs there and uses the other members.
    if (m_Server) m_Server->Stop();
    if (m_Transport == Transport::Memory) {
        TCPChannel::SetSocketFactory(nullptr);
        gMemoryServer = nullptr;
        if (m_Peer) m_Peer->Close(false);
    }
}

RCOReference<SocketBase> FakeGameServer::MakeMemorySocket(bool) {
    if (!gMemoryServer) return RCOReference<SocketBase>();
    RCOReference<MemorySocket> client, peer;
    MemorySocket::MakePair(1 << 18, client, peer);
    FakeGameServer& server = *gMemoryServer;
    // A new channel replaces the old session. The old peer is closed and its unparsed bytes are
    // dropped, or half a frame from it would be read as the start of the new stream.
    if (server.m_Peer) server.m_Peer->Close(false);
    server.m_Peer = peer;
    server.m_MemoryIn.clear();
    // A refused client still gets a socket; the failure shows in its connection result, and the
    // attempt still counts as a session.
    if (server.m_Refuse) client->isConnectedResult = kSocketFailed;
    std::lock_guard<std::mutex> hold(server.m_Lock);
    ++server.m_Sessions;
    server.m_PendingOut.clear();
    server.m_CloseRequested = false;
    return RCOReference<SocketBase>(client.Get());
}

void FakeGameServer::SetScript(Script script) {
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Script = std::move(script);
}

void FakeGameServer::SetTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    std::lock_guard<std::mutex> hold(m_Lock);
    // DefaultAnswer adds the 'D' itself, so the channel byte is cut off here and nine bytes stay:
    // two for the year, five single bytes and two for the milliseconds.
    m_Time = TimeAnswer(year, month, day, hour, minute, second, millisecond).substr(1);
}

std::string FakeGameServer::Address() const {
    return m_Server ? m_Server->Address("localhost") : std::string("game.test:7000");
}

void FakeGameServer::SetRecording(bool on) {
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Recording = on;
}

std::vector<std::string> FakeGameServer::Received() {
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Received;
}

std::vector<std::string> FakeGameServer::ReceivedOn(char channel) {
    std::lock_guard<std::mutex> hold(m_Lock);
    std::vector<std::string> out;
    for (const std::string& p : m_Received)
        if (!p.empty() && p[0] == channel) out.push_back(p);
    return out;
}

int FakeGameServer::ReceivedCount() {
    std::lock_guard<std::mutex> hold(m_Lock);
    return static_cast<int>(m_Received.size());
}

void FakeGameServer::ClearReceived() {
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Received.clear();
}

int FakeGameServer::SessionCount() {
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Sessions;
}

void FakeGameServer::Push(const std::string& payload) {
    std::lock_guard<std::mutex> hold(m_Lock);
    // Only queues the frame. It leaves with the next Consume, behind the answers made in that
    // call, so in memory it needs a Pump.
    m_PendingOut += Frame(payload);
}

void FakeGameServer::CloseSession() {
    std::lock_guard<std::mutex> hold(m_Lock);
    // Acted on at the end of the next Consume, after queued output is collected, so payloads
    // pushed earlier still go out before the close.
    m_CloseRequested = true;
}

// ------------------------------------------------------------ wire helpers

std::string FakeGameServer::Frame(const std::string& payload) {
    // The header is a big-endian 16-bit length and a padding count of zero, so 300 payload bytes
    // give 01 2C 00. The payload must not exceed 65535 bytes.
    std::string frame;
    frame += static_cast<char>((payload.size() >> 8) & 0xFF);
    frame += static_cast<char>(payload.size() & 0xFF);
    frame += '\0';
    return frame + payload;
}

std::string FakeGameServer::U64(std::uint64_t v) {
    std::string bytes(8, '\0');
    // Most significant byte first: the shift runs from 56 for byte 0 down to 0 for byte 7.
    for (int i = 0; i < 8; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(v >> (56 - 8 * i));
    return bytes;
}

std::string FakeGameServer::U16(int v) {
    return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

// The length takes one byte, so the text may have at most 255.
std::string FakeGameServer::Str1L(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }

std::uint64_t FakeGameServer::ReadU64(const std::string& bytes, size_t at) {
    std::uint64_t v = 0;
    // Stops at the end of the input, so a short field gives the value of the bytes present: 01 02
    // reads as 258. The unsigned cast keeps bytes above 7F from filling the upper bits with ones.
    for (size_t i = 0; i < 8 && at + i < bytes.size(); ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

std::string FakeGameServer::TimeAnswer(int year, int month, int day, int hour, int minute, int second,
                                       int millisecond) {
    std::string a(1, 'D');
    a += U16(year);
    a += static_cast<char>(month);
    a += static_cast<char>(day);
    a += static_cast<char>(hour);
    a += static_cast<char>(minute);
    a += static_cast<char>(second);
    a += U16(millisecond);
    return a;
}

// ---------------------------------------------------------------- answers

void FakeGameServer::SetTelemetryConfig(const std::string& text) {
    std::lock_guard<std::mutex> hold(m_Lock);
    m_TelemetryConfig = text;
    m_HasTelemetryConfig = true;
}

void FakeGameServer::SetTelemetryAck(int status) {
    std::lock_guard<std::mutex> hold(m_Lock);
    m_TelemetryAck = status;
}

std::string FakeGameServer::TelemetryConfigReply(const std::string& data) {
    const std::uint32_t n = static_cast<std::uint32_t>(data.size());
    // The zero is added as a char because a literal "M\0" would be cut at its zero byte when
    // turned into a string.
    std::string reply = std::string("M") + '\0';
    for (int shift = 24; shift >= 0; shift -= 8) reply += static_cast<char>((n >> shift) & 0xFF);
    return reply + data;
}

// Called with m_Lock held.
GameServerAnswer FakeGameServer::DefaultAnswer(const std::string& p) {
    // An answer left empty means silence, which is what short payloads and unhandled commands get.
    GameServerAnswer answer;
    if (p.size() < 2) return answer;
    const char channel = p[0];
    const unsigned char command = static_cast<unsigned char>(p[1]);
    if (channel == 'U') {
        if (command == 5 || command == 1) answer.payloads.push_back(std::string("U") + '\0');
        if (command == 0) {
            // Each registration gets a fresh id and a key made from it: first 1000 with
            // "key-1000", then 1001 with "key-1001".
            const std::uint64_t id = m_NextUserID++;
            answer.payloads.push_back(std::string("U") + '\0' + U64(id) + Str1L("key-" + std::to_string(id)));
        }
    } else if (channel == 'T') {
        if (command == 0) {
            const std::uint64_t id = m_NextTransactionID++;
            // The second number follows from the id, so replies are predictable: 1 and 7919, then
            // 2 and 15838.
            answer.payloads.push_back(std::string("T") + '\0' + U64(id) + U64(id * 7919));
        } else if (command == 1 && p.size() >= 18) {
            // Sends back the 16 bytes after the command, the same size as the two numbers in the
            // start reply, followed by code 0. The size check of 18 covers these and the two
            // leading bytes.
            answer.payloads.push_back(std::string("T") + '\1' + p.substr(2, 16) + '\0');
        }
    } else if (channel == 'D' && !m_Time.empty()) {
        answer.payloads.push_back("D" + m_Time);
    } else if (channel == 'M') {
        if (command == 0 && m_HasTelemetryConfig) answer.payloads.push_back(TelemetryConfigReply(m_TelemetryConfig));
        if (command == 1 && m_TelemetryAck >= 0)
            answer.payloads.push_back(std::string("M") + '\1' + static_cast<char>(m_TelemetryAck));
    }
    return answer;
}

bool FakeGameServer::Consume(std::string& in, std::string& out) {
    size_t at = 0;
    bool keep = true;
    while (keep && in.size() - at >= 3) {
        // The length covers payload and trailing padding but not the three header bytes. With
        // length 10 and padding 4 the payload is 6 bytes and the whole frame 13.
        const size_t length = static_cast<unsigned char>(in[at]) << 8 | static_cast<unsigned char>(in[at + 1]);
        const size_t padding = static_cast<unsigned char>(in[at + 2]);
        // An incomplete frame stays in `in` until a later call brings the rest.
        if (in.size() - at - 3 < length) break;
        // A frame holding nothing beyond its padding is skipped without being recorded or
        // answered.
        if (length > padding) {
            const std::string payload = in.substr(at + 3, length - padding);
            std::unique_lock<std::mutex> hold(m_Lock);
            if (m_Recording) m_Received.push_back(payload);
            // The script runs on a copy with the lock released, so it may call Push, Received or
            // SetScript without deadlocking on m_Lock. Recording comes first, so it already finds
            // the current payload in Received.
            Script script = m_Script;
            GameServerAnswer answer;
            bool taken = false;
            if (script) {
                hold.unlock();
                taken = script(payload, answer);
                hold.lock();
            }
            // Replaces whatever a script wrote into the answer before returning false.
            if (!taken) answer = DefaultAnswer(payload);
            for (const std::string& reply : answer.payloads) out += Frame(reply);
            if (answer.close) keep = false;
        }
        at += 3 + length;
    }
    in.erase(0, at);
    std::lock_guard<std::mutex> hold(m_Lock);
    out += m_PendingOut;
    m_PendingOut.clear();
    if (m_CloseRequested) {
        // Cleared once seen, so one request ends one session.
        m_CloseRequested = false;
        keep = false;
    }
    return keep;
}

void FakeGameServer::Pump() {
    if (!m_Peer) return;
    std::string out;
    char buffer[4096];
    // Drains the socket before parsing, so one Pump handles all that has arrived, even beyond one
    // buffer.
    int n = 0;
    while (m_Peer->Receive(buffer, sizeof(buffer), n) == kSocketOK && n > 0) m_MemoryIn.append(buffer, static_cast<size_t>(n));
    const bool keep = Consume(m_MemoryIn, out);
    int sent = 0;
    if (!out.empty()) m_Peer->Send(out.data(), static_cast<int>(out.size()), sent);
    if (!keep) m_Peer->Close(false);
}

void FakeGameServer::Serve(Connection& connection) {
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        ++m_Sessions;
        m_PendingOut.clear();
        m_CloseRequested = false;
    }
    using Clock = std::chrono::steady_clock;
    std::string in, out;
    char buffer[16384];
    auto lastHeard = Clock::now();
    int fastFailures = 0;
    while (!connection.Stopping()) {
        out.clear();
        // Runs before each read so that pushed payloads and close requests get through while the
        // client is quiet; the 20 ms read below bounds the delay.
        const bool keep = Consume(in, out);
        if (!out.empty() && !connection.Write(out)) break;
        if (!keep) break;
        const auto before = Clock::now();
        const int got = connection.Read(buffer, sizeof(buffer), 20);
        if (got == 0) break; // the client closed
        if (got < 0) {
            // A read that fails at once is a broken session, not a quiet one.
            if (Clock::now() - before < std::chrono::milliseconds(5)) {
                // These failures do not wait, so without a limit the loop would spin until the
                // idle limit. Only received data resets the count.
                if (++fastFailures > 200) break;
            }
            if (Clock::now() - lastHeard > std::chrono::milliseconds(kIdleLimitMs)) break;
            continue;
        }
        fastFailures = 0;
        lastHeard = Clock::now();
        in.append(buffer, static_cast<size_t>(got));
    }
}

} // namespace NetTest
