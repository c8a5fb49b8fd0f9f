#include "shell/GameServiceGlue.h"

#include "qe/Config.h"
#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "qe/Ucs2.h"
#include "shell/Net.h"
#include "shell/ShellHooks.h"

#include <cstdio>

cAppleRankingSystemHandler gRankingSystem;
cPinballAVCHandler gAVCHandler;

void cHotSeatMetaGame::SetLimit(s64 limit) {
    m_Limit = limit;
    if (!m_Running) m_TimeLeft = limit < 0 ? static_cast<float>(-limit) : 0.0f;
}

void cHotSeatMetaGame::OnGameStart() {
    m_TimeLeft = m_Limit < 0 ? static_cast<float>(-m_Limit) : 0.0f;
    m_Running = true;
}

void cHotSeatMetaGame::Update(float dt) {
    if (!m_Running || m_Limit >= 0 || dt <= 0.0f) return;
    m_TimeLeft -= dt;
    if (m_TimeLeft < 0.0f) m_TimeLeft = 0.0f;
}

namespace {

// One friends request: answers on its first tick and ends.
class FriendsRequest : public PlatformLib::Process {
public:
    FriendsRequest(GameCenter::FriendsHandler handler, PlatformLib::RCOReference<PlatformLib::ReferenceCountedObject> owner)
        : Process("GameCenterFriendsRequest", true), m_Handler(handler), m_Owner(owner) {}
    bool OnWork(double) override {
        const Qe::DynamicArray<Qe::String> friends(GameCenter::LocalPlayer().friends);
        if (m_Handler.getObject()) m_Handler(friends);
        m_Owner.Clear();
        return true;
    }

private:
    GameCenter::FriendsHandler m_Handler;
    PlatformLib::RCOReference<PlatformLib::ReferenceCountedObject> m_Owner;
};

} // namespace

GameCenterLocalPlayer& GameCenter::LocalPlayer() {
    static GameCenterLocalPlayer player;
    return player;
}

const char* GameCenter::GetUserName() {
    static Qe::String name;
    name = LocalPlayer().alias;
    name += '\0';
    return Qe::PureString(name).data();
}

Qe::String GameCenter::GetUserIDFromLocalUser() { return LocalPlayer().playerID; }

void GameCenter::LoadFriends(FriendsHandler handler,
                             PlatformLib::RCOReference<PlatformLib::ReferenceCountedObject> owner) {
    PlatformLib::RCOReference<FriendsRequest> request(new FriendsRequest(handler, owner));
}

namespace {

Qe::Log log_service(Qe::log, "gameservice", Qe::INFO);

struct Mapping {
    Qe::DynamicArray<Qe::String> keys;
    Qe::DynamicArray<Qe::String> values;

    Qe::PureString find(Qe::PureString key) const {
        for (int i = 0; i < keys.count; ++i)
            if (keys[i] == key) return values[i];
        return Qe::PureString();
    }
};

Mapping& mapping() {
    static Mapping m;
    return m;
}

bool contains(const Qe::DynamicArray<Qe::String>& list, Qe::PureString item) {
    for (int i = 0; i < list.count; ++i)
        if (list[i] == item) return true;
    return false;
}

} // namespace

void GameCenter::ClearMapping() {
    mapping().keys.destroy();
    mapping().values.destroy();
}

void GameCenter::Start(Qe::FileSystem& fileSystem, Qe::ConstString mappingPath) {
    ClearMapping();
    if (fileSystem.exists(mappingPath)) {
        Qe::TextFileMessages messages(mappingPath);
        Qe::Config config;
        if (config.eloadFromFile(mappingPath, messages, &fileSystem)) {
            for (int i = 0; i < config.nodes.count; ++i) {
                const Qe::ConfigNode& node = config.nodes[i];
                if (!node.value.isText()) continue;
                mapping().keys.add(Qe::String(node.name));
                mapping().values.add(Qe::String(node.value.getString()));
            }
        } else {
            log_service.write(Qe::WARNING, "%n unreadable, the default identifiers are used: %n", mappingPath,
                              messages.text);
        }
    }
    if (LocalPlayer().authenticated) OnAuthenticated();
}

void GameCenter::OnAuthenticated() {
    GameCenterLocalPlayer& player = LocalPlayer();
    player.authenticated = true;
    net.SetUserOnlineID(Net::MakeOnlineID(player.playerID));
    Qe::Ucs2 name;
    if (!name.set(player.alias.data(), player.alias.length())) name.clear();
    net.SetUserOnlineName(name);
    net.userEvent(Net::UserLoggedIn);
    net.userNameEvent(net.GetUserOnlineName());
    shellHooks.setTelemetrySysId(2, net.GetUserOnlineIDString());
    shellHooks.onAchievementsLoaded();
}

Qe::String GameCenter::convertLB(long long id) {
    if (id == 900001) return Qe::String("VP_LB_ProScore");
    if (id == 900002) return Qe::String("VP_LB_TeamScore");
    char key[32];
    std::snprintf(key, sizeof key, "LB_%lld", id);
    const Qe::PureString mapped = mapping().find(key);
    if (!mapped.isEmpty()) return Qe::String(mapped);
    char text[32];
    std::snprintf(text, sizeof text, "VP_LB_%lld", id);
    return Qe::String(text);
}

Qe::String GameCenter::convertAchievement(int id) {
    char key[32];
    std::snprintf(key, sizeof key, "ACH_%d", id);
    const Qe::PureString mapped = mapping().find(key);
    if (!mapped.isEmpty()) return Qe::String(mapped);
    char text[32];
    std::snprintf(text, sizeof text, "VP_ACH_%d", id);
    return Qe::String(text);
}

bool GameCenter::unlockAchievement(Qe::PureString identifier) {
    GameCenterLocalPlayer& player = LocalPlayer();
    if (!player.reportError.isEmpty()) {
        log_service.write(Qe::WARNING, "Error in reporting achievements: %n", player.reportError);
        return false;
    }
    if (!contains(player.unlocked, identifier)) player.unlocked.add(Qe::String(identifier));
    return true;
}

bool GameCenter::isAchievementUnlocked(Qe::PureString identifier) {
    if (net.IsInternet() && !LocalPlayer().authenticated) shellHooks.requestAuthentication();
    return contains(LocalPlayer().unlocked, identifier);
}

void cAppleRankingSystemHandler::OpenDashboard() {
    ++m_OpenCount;
    if (!GameCenter::IsAuthenticated()) {
        shellHooks.requestAuthentication();
        shellHooks.onGameCenterPopUp(false);
        return;
    }
    shellHooks.onGameCenterPopUp(true);
}
