#pragma once
// The network and the platform player as the application sees them: the
// internet flag (copied every sub-step from the network status), the
// platform player's id and name, and the two events that tell of changes.
#include "Process/PlatformLib/Event.h"
#include "Process/PlatformLib/OnlineID.h"
#include "qe/Delegate.h"
#include "qe/Ucs2.h"

namespace PlatformLib {
class ScoreboardCache;
}
// A leaderboard request's description (the leaderboard screens define it).
struct sLBDataInfo;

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
    // The player's id as text ("" without a player).
    Qe::PureString GetUserOnlineIDString() const { return m_Player.name; }

    // The id of a platform identifier: its text without the first two
    // characters ("G:12345" gives "12345"), its number the text's fast hash
    // zero-extended; -1 for an identifier of two characters or fewer.
    static PlatformLib::OnlineID MakeOnlineID(Qe::PureString platformId);

    // With internet and a signed-in player: true, the delegate is not
    // called. With internet and no player: the sign-in process starts
    // (shellHooks.startSignIn, handed the delegate), false. Without
    // internet: a "GO_ONLINE" box with the one button "MBOK", false.
    bool ForceSignInIfNeeded(Qe::Delegate<void(bool)> done);

    // The internet event (1 when the flag changed).
    PlatformLib::Event<void(int)> networkEvent;
    // The player event: UserLoggedIn, UserLoggedOut, UserChanged.
    PlatformLib::Event<void(int)> userEvent;
    PlatformLib::Event<void(const Qe::PureUcs2&)> userNameEvent;
    PlatformLib::Event<void(void*, const sLBDataInfo&, PlatformLib::ScoreboardCache*)> leaderboardEvent;

private:
    bool m_Internet = false;
    PlatformLib::OnlineID m_Player;
    Qe::Ucs2 m_PlayerName;
};

extern Net net;
