#include "shell/GameServiceGlue.h"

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
