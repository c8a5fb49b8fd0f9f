/*
 * Keeps the game-server account in step with the platform player. Platform events choose a step in
 * the user process: reconnect as a device guest, or start the link process once an account is
 * signed in. The link asks the server who owns the platform identity, binds it to the current
 * account or runs the sign-out process to reconnect as that identity, then reports the friends and
 * starts the nickname process. Each process is a small state machine in OnWork, where returning
 * true ends it.
 */
#include "Process/KP/KPiOSKGSUserProcess.h"

#include "Process/KestGameServer/KESTGameServer.h"
#include "Process/PlatformLib/PlatformLog.h"
#include "Process/PlatformLib/System.h"
#include "Process/PlatformLib/_linux/Keychain.h"
#include "qe/Fatal.h"
#include "qe/Print.h"
#include "qe/Utf8Util.h"
#include "shell/GameServiceGlue.h"
#include "shell/Net.h"
#include "shell/UserProfile.h"

using namespace PlatformLib;

namespace {

constexpr int kAuthPlatform = 1;
constexpr int kAuthGuest = 9;

GameServerConnection* Connection() { return GameServer::Get()->GetConnection().Get(); }

void Wait(Process* waiter, Process* awaited) {
    waiter->WaitForProcess(RCOReference<Process>(awaited), eSubProcessFinishTask::None, eSubProcessFinishTask::None,
                           eSubProcessFinishTask::Cancel, eProcessState::Finished);
}

bool HasSemicolon(Qe::PureString text) {
    for (int i = 0; i < text.length(); ++i)
        if (text[i] == ';') return true;
    return false;
}

// Outside text (the platform's alias): decoded up to `capacity` characters,
// stopping at a broken sequence.
Qe::Ucs2 Widen(Qe::PureString text, int capacity) {
    // The buffer is fixed at kMaxAlias characters, so `capacity` must not exceed that.
    u16 wide[cChangeDefaultNickNameToThirdPartyUserNameProcess::kMaxAlias];
    int n = 0;
    const char* p = text.data();
    const char* end = p ? p + text.length() : p;
    while (p && p < end && n < capacity) {
        const u32 c = Qe::Utf8Util::getAndAdvance(p, end);
        // One u16 is written per character, so a character beyond U+FFFF ends the text as a broken
        // sequence does: "Bob", an emoji and "x" come out as "Bob".
        if (c == Qe::Utf8Util::invalid || c > 0xFFFF) break;
        wide[n++] = static_cast<u16>(c);
    }
    Qe::Ucs2 result;
    result.set(wide, n);
    return result;
}

} // namespace

// ------------------------------------------------------------ user process

cKPiOSKGSUserProcess::cKPiOSKGSUserProcess() : Process("cKPiOSKGSUserProcess", true) {
    net.userEvent.Register<cKPiOSKGSUserProcess, &cKPiOSKGSUserProcess::OnGameCenterUserEvent>(this);
    Connection()->stateChanged.Register<cKPiOSKGSUserProcess, &cKPiOSKGSUserProcess::OnConnectionStateChanged>(this);
}

cKPiOSKGSUserProcess::~cKPiOSKGSUserProcess() {
    net.userEvent.UnregisterEventHandler(this);
    if (Singleton<GameServer>::Exists()) Connection()->stateChanged.UnregisterEventHandler(this);
}

// Takes the first usable id in a fixed order: the keychain entry, the account id saved in the
// profile, a fresh UUID. An entry that is empty or holds a semicolon counts as missing. If storing
// fails the id is still returned, and the next call chooses again.
Qe::String cKPiOSKGSUserProcess::UserIDKeyChain() {
    Qe::String id;
    if (Keychain::Get(kKeychainService, kKeychainAccount, id) && !id.isEmpty() && !HasSemicolon(id)) return id;
    const u64 saved = userProfile.gameServer().GetUserID();
    if (saved != 0) {
        id.format("%n", Qe::fu64(saved));
    } else {
        id = NewUUIDText();
    }
    if (!Keychain::Set(kKeychainService, kKeychainAccount, id))
        LogMessage(eLogLevel::Warning, "The device user id could not be stored");
    return id;
}

// Setup has to come first, since Connect takes no arguments and works from the parameters stored
// there.
void cKPiOSKGSUserProcess::Connect(Qe::PureString name, int type, Qe::PureString uniqueID, Qe::PureString password) {
    GameServer::Get()->Setup(cKESTGameServer::MakeParams(name, type, uniqueID, password));
    GameServer::Get()->Connect();
}

// Kind 2 acts at once through m_Step, while kind 1 only sets m_PendingStep, because linking needs
// a signed-in account. Kind 3 does both: the guest sign-in runs first, and Ready picks up the link
// when it has succeeded.
void cKPiOSKGSUserProcess::OnGameCenterUserEvent(int kind) {
    switch (kind) {
    case 1: m_PendingStep = Link; break;
    case 2: m_Step = Guest; break;
    case 3:
        m_Step = Guest;
        m_PendingStep = Link;
        break;
    default: Qe::fatal("cKPiOSKGSUserProcess: unknown user event");
    }
}

void cKPiOSKGSUserProcess::OnConnectionStateChanged(eGameServerConnectionState state) {
    if (state != eGameServerConnectionState::SignedIn) return;
    // Called for its side effect: it makes sure the device id is stored. Ready is the step from
    // which a pending link can start.
    UserIDKeyChain();
    m_Step = Ready;
}

bool cKPiOSKGSUserProcess::OnWork(double) {
    switch (m_Step) {
    case Start:
        UserIDKeyChain();
        m_Step = Ready;
        break;
    case Ready:
        if (gKESTGameServer.IsSignedIn() && m_PendingStep != Ready) {
            m_Step = m_PendingStep;
            m_PendingStep = Ready;
        }
        break;
    case Guest: {
        Connection()->Disconnect(false);
        // The step stays at Guest, asking again on each tick, until the connection is back at step
        // 0; only then are the guest parameters set up.
        if (Connection()->GetStep() != 0) break;
        const Qe::String id = UserIDKeyChain();
        Qe::String name;
        name.format("Guest%n", id);
        Connect(name, kAuthGuest, id, cKESTGameServer::GetAccountPassword());
        m_Step = Ready;
        break;
    }
    case Link:
        m_Link = new cKPKGSGameCenterProfileLinkSigninProcess();
        Wait(this, m_Link.Get());
        m_Step = Ready;
        break;
    default: break;
    }
    return false;
}

// ------------------------------------------------------------ link sign-in

cKPKGSGameCenterProfileLinkSigninProcess::cKPKGSGameCenterProfileLinkSigninProcess()
    : Process("cKPKGSGameCenterProfileLinkSigninProcess", true),
      m_Authenticated(GameCenter::LocalPlayer().authenticated), m_PlayerID(GameCenter::LocalPlayer().playerID) {}

void cKPKGSGameCenterProfileLinkSigninProcess::OnFriendsLoaded(const Qe::DynamicArray<Qe::String>& friends) {
    m_Friends = new GSUpdateFriendsTransaction(GameServer::Get()->GetTransactionManager().Get(), kAuthPlatform, friends);
    m_Step = 10;
}

bool cKPKGSGameCenterProfileLinkSigninProcess::OnWork(double) {
    switch (m_Step) {
    case 0:
        if (!m_Authenticated || !gKESTGameServer.IsSignedIn()) return true;
        m_Step = 1;
        return false;
    case 1:
        m_UserInfo = new GameServerGetUserInfoByUniqueID(kAuthPlatform, m_PlayerID, UniqueIDListFormat_Common);
        Wait(this, m_UserInfo.Get());
        m_Step = 2;
        return false;
    case 2:
        // No owner yet leads to step 3, to see whether the identity can be bound; any other error
        // ends the link. A known owner leads to step 8 if it is the current account, else to step
        // 6 to switch accounts.
        if (m_UserInfo->HasError()) {
            if (m_UserInfo->GetErrorCode() != kGSErrorNoOwner) return true;
            m_Step = 3;
        } else {
            // Already linked: straight to the friends, so the server's list of
            // them stays current for a returning player.
            m_Step = m_UserInfo->GetUserID() == gKESTGameServer.GetUserID() ? 8 : 6;
        }
        return false;
    case 3:
        m_UniqueIDList = new GameServerGetUserUniqueIDList();
        Wait(this, m_UniqueIDList.Get());
        m_Step = 4;
        return false;
    case 4: {
        // The identity is unowned, but the current account may already carry another of the same
        // type. Then nothing is bound, and the player is signed in under their own identity
        // instead.
        bool hasPlatformIdentity = false;
        for (int i = 0; i < m_UniqueIDList->GetList().count; ++i)
            hasPlatformIdentity = hasPlatformIdentity || m_UniqueIDList->GetList().items[i].type == kAuthPlatform;
        if (hasPlatformIdentity) {
            RCOReference<cKPKGSGameCenterProfileLinkSignoutProcess> signout(new cKPKGSGameCenterProfileLinkSignoutProcess());
            Wait(this, signout.Get());
            m_Step = 8;
        } else {
            m_Step = 5;
        }
        return false;
    }
    case 5:
        m_SetUniqueID = new GameServerSetUserUniqueID(kAuthPlatform, MakeCommonDeviceInfo(m_PlayerID), false);
        Wait(this, m_SetUniqueID.Get());
        m_Step = 7;
        return false;
    case 6: {
        RCOReference<cKPKGSGameCenterProfileLinkSignoutProcess> signout(new cKPKGSGameCenterProfileLinkSignoutProcess());
        Wait(this, signout.Get());
        m_Step = 8;
        return false;
    }
    case 7:
        m_Step = 8;
        return false;
    case 8:
        // Set before the call, because the handler moves to step 10: if it ran inside LoadFriends,
        // assigning 9 afterwards would undo that and the link would hang. The reference lets the
        // loader keep this process alive until it answers.
        m_Step = 9;
        GameCenter::LoadFriends(GameCenter::FriendsHandler::create<cKPKGSGameCenterProfileLinkSigninProcess,
                                                                   &cKPKGSGameCenterProfileLinkSigninProcess::OnFriendsLoaded>(this),
                                RCOReference<ReferenceCountedObject>(this));
        return false;
    case 9:
        return false;
    case 10:
        if (m_Friends && m_Friends->GetState() != eProcessState::Finished) return false;
        m_Step = 11;
        return false;
    case 11: {
        RCOReference<cChangeDefaultNickNameToThirdPartyUserNameProcess> nick(
            new cChangeDefaultNickNameToThirdPartyUserNameProcess());
        return true;
    }
    default: Qe::fatal("cKPKGSGameCenterProfileLinkSigninProcess: unknown step");
    }
}

// ----------------------------------------------------------- link sign-out

cKPKGSGameCenterProfileLinkSignoutProcess::cKPKGSGameCenterProfileLinkSignoutProcess()
    : Process("cKPKGSGameCenterProfileLinkSignoutProcess", true) {}

bool cKPKGSGameCenterProfileLinkSignoutProcess::OnWork(double) {
    switch (m_Step) {
    case 0: m_Step = 1; return false;
    case 1:
        Connection()->Disconnect(false);
        // Must precede step 3, where MakeParams reads the saved user id and key from this same
        // profile section.
        userProfile.gameServer().ClearSensitiveData();
        m_Step = 2;
        return false;
    case 2:
        if (Connection()->GetStep() != 0) return false;
        m_Step = 3;
        return false;
    case 3: {
        Qe::String name;
        name.format("%n", Qe::PureString(GameCenter::GetUserName()));
        const Qe::String id = GameCenter::GetUserIDFromLocalUser();
        // Only starts the sign-in: the next tick ends this process, so the link may go on to the
        // friends before the account is signed in.
        cKPiOSKGSUserProcess::Connect(name, kAuthPlatform, id, cKESTGameServer::GetAccountPassword());
        m_Step = 4;
        return false;
    }
    default: return true;
    }
}

// ------------------------------------------------------------------ nickname

cChangeDefaultNickNameToThirdPartyUserNameProcess::cChangeDefaultNickNameToThirdPartyUserNameProcess()
    : Process("cChangeDefaultNickNameToThirdPartyUserNameProcess", true) {}

bool cChangeDefaultNickNameToThirdPartyUserNameProcess::OnWork(double) {
    switch (m_Step) {
    case 0:
        if (!GameCenter::LocalPlayer().authenticated) return true;
        m_Alias = Widen(GameCenter::LocalPlayer().alias, kMaxAlias);
        m_Step = 1;
        return false;
    case 1:
        // Waits as long as it takes, because a sign-out before it may have left a new sign-in
        // still running.
        if (gKESTGameServer.IsSignedIn()) m_Step = 2;
        return false;
    case 2: {
        char name[kMaxAlias];
        int n = 0;
        // Whole characters only, and no more than the request's 1L string
        // carries (255 bytes), so the server never gets half a character.
        for (int length = m_Alias.length(); length >= 0; --length) {
            // Encoding gives a negative count when the text does not fit. 100 characters of three
            // bytes need 300 bytes, so the loop shortens the text to 85 characters, exactly 255
            // bytes.
            n = Qe::Utf8Util::encode(m_Alias.data(), length, name, 255);
            if (n >= 0) break;
        }
        m_SetUserName = new GameServerSetUserName(Qe::PureString(name, n > 0 ? n : 0));
        Wait(this, m_SetUserName.Get());
        m_Step = 3;
        return false;
    }
    case 3:
        // The local name changes only after the server accepted the request, and takes the whole
        // alias even when the request carried a shortened one.
        if (!m_SetUserName->HasError()) net.SetUserOnlineName(m_Alias);
        return true;
    default: return true;
    }
}
