#pragma once
// Telemetry tests run one telemetry service per test on the fake game
// server's connection, with the catalogue (states, parameters, event types)
// made by each test. The built-in connection-type state starts at 4 (Wi-Fi)
// without a report.
#include "GameServerFixture.h"

#include "Process/PlatformLib/GameServerTelemetry.h"
#include "Process/PlatformLib/MD5.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace TelemetryTest {

using namespace GameServerTest;

inline std::string BufferBytes(const DataBuffer& b) {
    return std::string(b.GetData() ? b.GetData() : "", static_cast<size_t>(b.GetLength()));
}

inline std::string U16(int v) { return Bytes({(v >> 8) & 0xFF, v & 0xFF}); }
inline std::string U32(unsigned v) { return Bytes({int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)}); }
inline std::string U64(unsigned long long v) { return FakeGameServer::U64(v); }
inline unsigned ReadU32(const std::string& s, size_t at) {
    return (unsigned(u8(s[at])) << 24) | (unsigned(u8(s[at + 1])) << 16) | (unsigned(u8(s[at + 2])) << 8) | u8(s[at + 3]);
}
inline int ReadU16(const std::string& s, size_t at) { return (u8(s[at]) << 8) | u8(s[at + 1]); }

// A configuration text with the two maps of "TelemetryClient".
inline std::string ConfigText(const std::vector<std::pair<std::string, std::string>>& system,
                              const std::vector<std::pair<std::string, std::string>>& game = {}) {
    std::string text = "TelemetryClient:TelemetryClient = {\n\tSystemParameters = [\n";
    for (auto& p : system) text += "\t\t" + p.first + " = \"" + p.second + "\"\n";
    text += "\t]\n\tGameParameters = [\n";
    for (auto& p : game) text += "\t\t" + p.first + " = \"" + p.second + "\"\n";
    text += "\t]\n}\n";
    return text;
}

// The body of a configuration reply (after the reply code).
inline std::string ConfigBody(const std::string& text) { return U32(static_cast<unsigned>(text.size())) + text; }

class TelemetryFixture : public GameServerFixture {
protected:
    void SetUp() override {
        GameServerFixture::SetUp();
        telemetry = new GameServerTelemetry(connection.Get(), nullptr);
        SetConnectionTypeQuietly(GSConnectionType_Wifi);
    }

    void TearDown() override {
        EndTelemetry();
        GameServerFixture::TearDown();
    }

    void EndTelemetry() {
        if (!telemetry) return;
        telemetry->Shutdown();
        for (int i = 0; i < 100 && gProcessManager.IsRegistered(telemetry.Get()); ++i) Tick(0.01);
        telemetry->Shutdown_AtExit();
        telemetry.Clear();
    }

    static void SetConnectionTypeQuietly(eGSConnectionType type) {
        RCOReference<WriteBuffer> b(new WriteBuffer(16));
        TelemetryValue::Traits<s64>::Write(*b, type);
        b->SetLength(b->GetPosition());
        ReadBuffer r(b);
        GameServerTelemetryDefaultStates::StateConnectionType().Read(r, 4);
    }

    // Every record in the heap, in the order the heap hands them out.
    std::vector<std::string> QueuedRecords() {
        std::vector<std::pair<u64, std::string>> all;
        for (int i = 1; i <= telemetry->GetQueuedPacketCount(); ++i) {
            const GSEventPacket& p = telemetry->GetQueuedPacket(i);
            all.emplace_back(p.key, BufferBytes(*p.buffer));
        }
        std::sort(all.begin(), all.end());
        std::vector<std::string> out;
        for (auto& a : all) out.push_back(a.second);
        return out;
    }

    // The event groups the server received (the group record, without the
    // channel and command bytes).
    std::vector<std::string> Groups() {
        std::vector<std::string> out;
        for (const std::string& p : server->ReceivedOn('M'))
            if (p.size() >= 2 && p[1] == 1) out.push_back(p.substr(2));
        return out;
    }
    int ConfigRequests() {
        int n = 0;
        for (const std::string& p : server->ReceivedOn('M'))
            if (p.size() == 2 && p[1] == 0) ++n;
        return n;
    }

    // Feeds a configuration reply straight to the channel handler.
    bool Configure(const std::string& text) {
        const std::string body = ConfigBody(text);
        ReadBuffer r(DataBuffer::Copy(body.data(), static_cast<int>(body.size())));
        return telemetry->ProcessConfig(r);
    }
    void Receive(const std::string& afterChannel) {
        ReadBuffer r(DataBuffer::Copy(afterChannel.data(), static_cast<int>(afterChannel.size())));
        telemetry->OnDataReceived(r);
    }

    bool CacheFileExists(const char* name) {
        std::FILE* f = std::fopen(Str(System::Get()->GetExternalCacheFilePath(name)).c_str(), "rb");
        if (f) std::fclose(f);
        return f != nullptr;
    }

    // Starts the service through the process manager (file loads included).
    bool StartService() {
        return TickUntil([&] { return telemetry->Process::GetState() == eProcessState::Working; }, 0.01, 50);
    }

    RCOReference<GameServerTelemetry> telemetry;
};

} // namespace TelemetryTest
