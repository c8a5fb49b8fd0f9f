#pragma once
// The common ground of the game-server tests: an injected wall clock that
// starts at 2000-01-01T00:00:00Z and moves only when a test ticks, a network,
// a seeded random generator, the device id in a private keychain, a fake
// game server (in memory unless a test asks for TLS) and a connection.
#include "Process/PlatformLib/DateTime.h"
#include "Process/PlatformLib/GameServer.h"
#include "Process/PlatformLib/Job.h"
#include "Process/PlatformLib/Online.h"
#include "Process/PlatformLib/Random64.h"
#include "Process/PlatformLib/SSLSocket.h"
#include "Process/PlatformLib/System.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "Process/PlatformLib/_linux/Keychain.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "net/FakeGameServer.h"
#include "net/TestCertificates.h"

#include "qe/FileSystem.h"
#include "qe/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace GameServerTest {

using namespace PlatformLib;
using NetTest::FakeGameServer;
using NetTest::GameServerAnswer;

// 2000-01-01T00:00:00Z, in microseconds since 1970.
constexpr long long kStartMicroseconds = 946684800LL * 1000000;
inline std::atomic<long long> gClockMicroseconds{kStartMicroseconds};

inline Qe::WallClockReading ReadFakeClock() {
    const long long us = gClockMicroseconds.load();
    return Qe::WallClockReading{us / 1000000, static_cast<s32>(us % 1000000)};
}

inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

inline std::string Str(Qe::PureString s) { return std::string(s.data() ? s.data() : "", static_cast<size_t>(s.length())); }

class GameServerFixture : public ::testing::Test {
protected:
    static constexpr u64 kRandomSeed = 20261217;

    // The transport of the fake server; TLS fixtures override it.
    virtual FakeGameServer::Transport ServerTransport() const { return FakeGameServer::Transport::Memory; }

    void SetUp() override {
        gClockMicroseconds = kStartMicroseconds;
        m_PreviousClock = Qe::setWallClockSource(&ReadFakeClock);
        char name[] = "/tmp/gameserver-test-XXXXXX";
        m_Folder = mkdtemp(name);
        setDocumentPathOverride(Qe::PureString(m_Folder.c_str()));
        Keychain::SetFileOverride(Qe::PureString((m_Folder + "/keychain").c_str()));
        Keychain::Set(System::kKeychainService, System::kKeychainAccount, "00000000-0000-4000-8000-000000000007");
        System::Get()->SetCacheFolder(Qe::PureString(m_Folder.c_str()));
        Qe::fileSystem->setNMaxOpenedFiles(16); // as the application sets it up
        NetworkStatus::SetNetworkType(NetworkStatus::kWifi);
        Online::Get()->UpdateNetworkType();
        Singleton<Random64>::Get()->Seed(kRandomSeed);
        Singleton<SSLConf>::Get()->SetCAFile(NetTest::TestCertificates::Get().caFile.c_str());
        JobManager::Get();
        // One tick moves the manager's clock to the fake one.
        gProcessManager.Update();
        server = std::make_unique<FakeGameServer>(ServerTransport());
        connection = new GameServerConnection();
    }

    void TearDown() override {
        End(connection);
        connection.Clear();
        server.reset();
        Singleton<SSLConf>::Get()->SetCAFile("");
        Qe::setWallClockSource(m_PreviousClock);
        Keychain::SetFileOverride(Qe::PureString());
        setDocumentPathOverride(Qe::PureString());
        std::system(("rm -rf " + m_Folder).c_str());
    }

    // Cancels a process and ticks (bounded) until the manager has let it go.
    // Ticks move the clock a little: a process waiting for another wakes
    // only on a tick that moves time.
    template <class P>
    void End(const RCOReference<P>& process) {
        if (!process) return;
        process->Cancel();
        for (int i = 0; i < 200 && gProcessManager.IsRegistered(process.Get()); ++i) Tick(0.01);
    }

    // Moves the clock by dt and ticks every process once. A channel that is
    // connecting (its job runs on a worker) or a TLS server that is answering
    // is given real time to finish, so one tick sees a whole exchange.
    void Tick(double dt = 0.1) {
        gClockMicroseconds += static_cast<long long>(dt * 1e6 + 0.5);
        Step();
        for (int i = 0; i < 3000 && Busy(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Step();
        }
    }

    // Ticks of dt for `seconds` of clock.
    void Run(double seconds, double dt = 0.1) {
        const int n = static_cast<int>(seconds / dt + 0.5);
        for (int i = 0; i < n; ++i) Tick(dt);
    }

    template <class F>
    bool TickUntil(F done, double dt = 0.1, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Tick(dt);
        }
        return done();
    }

    // Over TLS the server answers on its own thread: ticks of 1 ms, with
    // real pauses of 1 ms, until `done` holds (bounded).
    template <class F>
    bool Settle(F done, int limit = 5000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            gClockMicroseconds += 1000;
            Step();
        }
        return done();
    }

    void Connect(const GameServerConnectionParams& p) {
        GameServerConnectionParams copy = p;
        if (copy.serverAddress.isEmpty()) copy.serverAddress = Qe::String(server->Address().c_str());
        connection->Connect(copy);
    }

    static GameServerConnectionParams Params(const char* userName = "Ann", u64 userID = 0,
                                             const char* uniqueID = "device-1") {
        GameServerConnectionParams p;
        p.titleNumber = 700;
        p.titleID = Qe::String("PB");
        p.userName = Qe::String(userName);
        p.uniqueID = Qe::String(uniqueID);
        p.password = Qe::String("secret");
        p.registerAuthType = 1;
        p.userID = userID;
        if (userID) p.userKey = Qe::String("saved-key");
        return p;
    }

    bool SignIn(const GameServerConnectionParams& p = Params()) {
        Connect(p);
        return TickUntil([&] { return connection->GetConnectionState() == eGameServerConnectionState::SignedIn; });
    }

    double Now() const { return Time::GetProcessTime(); }

    std::unique_ptr<FakeGameServer> server;
    RCOReference<GameServerConnection> connection;

private:
    void Step() {
        server->Pump();
        gProcessManager.Update();
        server->Pump();
    }
    bool Busy() const {
        TCPChannel* channel = connection ? connection->GetChannel() : nullptr;
        if (!channel) return false;
        const eProcessState s = channel->GetState();
        return s == eProcessState::StartPending || s == eProcessState::Starting;
    }

    Qe::WallClockSource m_PreviousClock = nullptr;
    std::string m_Folder;
};

} // namespace GameServerTest
