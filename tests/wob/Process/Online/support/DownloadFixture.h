#pragma once
// A fixture for the package downloads and the services around them: the
// catalogue fixture's folders, the test CA for loopback TLS peers, message
// boxes shown on the test layer, internet on, and frames driven through the
// process manager (Tick, with real waits while a loopback peer answers).
// Replies are built with Reply(); settings the test sets are taken out
// again.
#include "wob/Catalogue/support/OnlineFixture.h"
#include "wob/WOB_GUI/MsgBox/support/MsgBoxTestLayer.h"

#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/SSLSocket.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "net/LoopbackServer.h"
#include "net/TestCertificates.h"
#include "qe/Checksum.h"
#include "shell/GameConfig.h"
#include "shell/Net.h"
#include "shell/StringTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace DownloadTest {

inline std::string Le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// The framed reply: magic, header length, header, payload.
inline std::string Reply(const std::string& header, const std::string& payload = "")
{
    return Le32(0xAF173990u) + Le32(static_cast<uint32_t>(header.size())) + header + payload;
}

inline uint32_t Crc(const std::string& bytes) { return Qe::crc32(bytes.data(), static_cast<int>(bytes.size())); }

inline std::string NewVersionHeader(int version, const std::string& package)
{
    return "status = newVersion\nsize = " + std::to_string(package.size()) + "\ncrc = " + std::to_string(Crc(package)) +
           "\nversion = " + std::to_string(version) + "\n";
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Bytes that change from one offset to the next.
inline std::string Bytes(size_t n, unsigned seed = 1)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

class DownloadFixture : public CatalogueTest::OnlineFixture {
protected:
    void SetUp() override
    {
        OnlineFixture::SetUp();
        now = PlatformLib::gProcessManager.GetLastTime() + 10.0;
        PlatformLib::Singleton<PlatformLib::SSLConf>::Get()->SetCAFile(NetTest::TestCertificates::Get().caFile.c_str());
        PlatformLib::NetworkStatus::SetNetworkType(PlatformLib::NetworkStatus::kWifi);
        net.Update();
        StringTable::sInstance.clear();
        std::filesystem::create_directories(Library());
        boxes = std::make_unique<MsgBoxTest::ScopedMsgBoxService>([this] { Tick(); });
    }
    void TearDown() override
    {
        for (const char* key : {"CatalogueURL", "PushDataURL", "MaxTablePackageMB"}) gGameConfig.Remove(key);
        // Whatever still runs (boxes, requests) ends before the folders go.
        for (int i = 0; i < 20; ++i) Tick(0.1);
        boxes.reset();
        PlatformLib::Singleton<PlatformLib::SSLConf>::Get()->SetCAFile("");
        PlatformLib::NetworkStatus::SetNetworkType(0);
        net.Update();
        StringTable::sInstance.clear();
        OnlineFixture::TearDown();
    }

    void Tick(double dt = 1.0 / 60.0)
    {
        now += dt;
        PlatformLib::gProcessManager.UpdateAt(now);
    }
    // Frames (with 1 ms real waits, for loopback peers) until `done`;
    // bounded.
    bool TickUntil(const std::function<bool()>& done, int frames = 5000)
    {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    MsgBoxTest::MsgBoxTestLayer& BoxLayer() { return *boxes->layer; }
    std::string ShownBox() { return BoxLayer().Box() ? MsgBoxTest::Narrow(BoxLayer().Box()->m_Text) : std::string(); }

    double now = 0.0;
    std::unique_ptr<MsgBoxTest::ScopedMsgBoxService> boxes;
};

} // namespace DownloadTest
