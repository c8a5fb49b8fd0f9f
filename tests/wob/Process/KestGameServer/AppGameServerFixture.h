#pragma once
// The game server as the application holds it (the GameServer singleton)
// talking to the fake server, with the shell's network, platform player,
// profile and string table set to a known start.
#include "../PlatformLib/GameServerFixture.h"

#include "Catalogue/PTSHandler.h"
#include "Process/KestGameServer/KESTGameServer.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "wob/WOB_GUI/MsgBox/support/MsgBoxTestLayer.h"
#include "shell/GameServiceGlue.h"
#include "shell/Net.h"
#include "shell/StringTable.h"
#include "shell/UserProfile.h"

#include <memory>

namespace AppGameServerTest {

using namespace GameServerTest;

inline bool IsRegister(const std::string& p) { return p.size() >= 2 && p[0] == 'U' && p[1] == 0; }
inline bool IsRequest(const std::string& p) { return p.size() >= 19 && p[0] == 'T' && p[1] == 1; }
// A request's service byte and body.
inline std::string RequestBody(const std::string& p) { return p.substr(18); }

// The fields of a register request: name, type, unique id.
struct Registration {
    std::string name;
    int type = -1;
    std::string uniqueID;
};

inline Registration ParseRegister(const std::string& p) {
    Registration r;
    size_t at = 3; // 'U', command, protocol version
    auto text = [&]() {
        if (at >= p.size()) return std::string();
        const size_t n = static_cast<unsigned char>(p[at]);
        std::string s = p.substr(at + 1, n);
        at += 1 + n;
        return s;
    };
    r.name = text();
    text(); // title id
    r.type = at < p.size() ? static_cast<unsigned char>(p[at++]) : -1;
    r.uniqueID = text();
    return r;
}

class AppGameServerFixture : public GameServerFixture {
protected:
    void SetUp() override {
        GameServerFixture::SetUp();
        End(connection);
        connection = GameServer::Get()->GetConnection();
        gPTSHandler.SetRegServerIP(Qe::PureString(server->Address().c_str()));
        userProfile.gameServer().ClearSensitiveData();
        GameCenter::LocalPlayer() = GameCenterLocalPlayer();
        net.SetUserOnlineID(OnlineID());
        net.SetUserOnlineName(Qe::PureUcs2());
        net.Update();
        StringTable::sInstance.clear();
        // Boxes are answered as a player does, on the test layer.
        boxes = std::make_unique<MsgBoxTest::ScopedMsgBoxService>([this] { Tick(); });
    }

    void TearDown() override {
        gKESTGameServer.Destroy();
        cKGSNetworkStartProcess::m_GlobalNetworkStartInstance.Clear();
        // Whatever is still running ends before the game server goes.
        for (int i = 0; i < 50; ++i) Tick(0.1);
        boxes.reset();
        End(GameServer::Get()->GetTransactionManager());
        End(connection);
        connection.Clear();
        Singleton<GameServer>::Delete();
        NetworkStatus::SetNetworkType(NetworkStatus::kWifi);
        net.Update();
        GameServerFixture::TearDown();
    }

    // The platform player is known and online.
    void PlatformPlayer(const char* id, const char16_t* name) {
        net.SetUserOnlineID(OnlineID(Qe::PureString(id)));
        net.SetUserOnlineName(Qe::PureUcs2(name));
    }

    std::vector<Registration> Registrations() {
        std::vector<Registration> out;
        for (const std::string& p : server->Received())
            if (IsRegister(p)) out.push_back(ParseRegister(p));
        return out;
    }

    MsgBoxTest::MsgBoxTestLayer& BoxLayer() { return *boxes->layer; }
    // The text of the box on screen, empty when none.
    std::string ShownBox() {
        return BoxLayer().Box() ? MsgBoxTest::Narrow(BoxLayer().Box()->m_Text) : std::string();
    }

    std::unique_ptr<MsgBoxTest::ScopedMsgBoxService> boxes;

    bool SignedIn() const {
        return connection && connection->GetConnectionState() == eGameServerConnectionState::SignedIn;
    }
};

} // namespace AppGameServerTest
