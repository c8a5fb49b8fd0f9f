#pragma once
// The network and the platform player as the application sees them: the
// internet flag (copied every sub-step from the network status), the
// platform player's id and name, and the two events that tell of changes.
#include "Process/PlatformLib/Event.h"
#include "Process/PlatformLib/OnlineID.h"
#include "qe/Ucs2.h"

class Net {
public:
    // The player event's kinds.
    static constexpr int UserLoggedIn = 1;
    static constexpr int UserLoggedOut = 2;
    static constexpr int UserChanged = 3;

    // Internet flag := the last network type is not 0; a change triggers
    // the network event with 1.
    void Update();
    bool IsInternet() const { return m_Internet; }
    // Internet and a known platform player.
    bool IsUserOnline() const { return m_Internet && m_Player.id != -1; }

    Qe::PureUcs2 GetUserOnlineName() const { return m_PlayerName; }
    void SetUserOnlineName(const Qe::PureUcs2& name) { m_PlayerName = Qe::Ucs2(name); }
    const PlatformLib::OnlineID& GetUserOnlineID() const { return m_Player; }
    // The platform glue sets the player (an id of -1: none).
    void SetUserOnlineID(const PlatformLib::OnlineID& player) { m_Player = player; }

    PlatformLib::Event<void(int)> networkEvent;
    PlatformLib::Event<void(int)> userEvent;

private:
    bool m_Internet = false;
    PlatformLib::OnlineID m_Player;
    Qe::Ucs2 m_PlayerName;
};

extern Net net;
