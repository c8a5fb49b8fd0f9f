#pragma once
// The game-server account of the player: a device guest account, or the
// account of the player's identity on the platform game service. The user
// process lives for the whole program: it keeps the device user id in the
// keychain, signs in as the guest when the platform player logs out and
// starts the link when one logs in. The link makes the signed-in account and
// the platform player belong together, reports the player's friends and
// sets the account's name to the player's alias.
#include "Process/PlatformLib/GameServerProfile.h"
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/Singleton.h"
#include "qe/Ucs2.h"

class cKPKGSGameCenterProfileLinkSigninProcess;

class cKPiOSKGSUserProcess : public PlatformLib::Process {
public:
    // The keychain entry of the device user id: a service of its own, so the
    // decimal ids it may hold never touch the device id's UUID entry.
    static constexpr const char* kKeychainService = "wob.kgs-user";
    static constexpr const char* kKeychainAccount = "user";

    enum eStep : s32 { Start = 0, Ready = 1, Guest = 3, Link = 5 };

    cKPiOSKGSUserProcess();
    ~cKPiOSKGSUserProcess() override;

    static cKPiOSKGSUserProcess* Get() { return PlatformLib::Singleton<cKPiOSKGSUserProcess>::Get(); }

    // The device user id, made and stored on first use.
    Qe::String UserIDKeyChain();
    static void Connect(Qe::PureString name, int type, Qe::PureString uniqueID, Qe::PureString password);

    void OnGameCenterUserEvent(int kind);
    void OnConnectionStateChanged(PlatformLib::eGameServerConnectionState state);
    bool OnWork(double dt) override;

    int GetStep() const { return m_Step; }
    int GetPendingStep() const { return m_PendingStep; }
    cKPKGSGameCenterProfileLinkSigninProcess* GetLinkProcess() const { return m_Link.Get(); }

private:
    s32 m_Step = Start;
    s32 m_PendingStep = Ready;
    PlatformLib::RCOReference<cKPKGSGameCenterProfileLinkSigninProcess> m_Link;
};

class cKPKGSGameCenterProfileLinkSigninProcess : public PlatformLib::Process {
public:
    cKPKGSGameCenterProfileLinkSigninProcess();
    bool OnWork(double dt) override;
    void OnFriendsLoaded(const Qe::DynamicArray<Qe::String>& friends);

    int GetStep() const { return m_Step; }
    PlatformLib::GSUpdateFriendsTransaction* GetFriendsTransaction() const { return m_Friends.Get(); }

private:
    bool m_Authenticated;
    Qe::String m_PlayerID;
    s32 m_Step = 0;
    PlatformLib::RCOReference<PlatformLib::GameServerSetUserUniqueID> m_SetUniqueID;
    PlatformLib::RCOReference<PlatformLib::GameServerGetUserInfoByUniqueID> m_UserInfo;
    PlatformLib::RCOReference<PlatformLib::GameServerGetUserUniqueIDList> m_UniqueIDList;
    PlatformLib::RCOReference<PlatformLib::GSUpdateFriendsTransaction> m_Friends;
};

class cKPKGSGameCenterProfileLinkSignoutProcess : public PlatformLib::Process {
public:
    cKPKGSGameCenterProfileLinkSignoutProcess();
    bool OnWork(double dt) override;

private:
    s32 m_Step = 0;
};

class cChangeDefaultNickNameToThirdPartyUserNameProcess : public PlatformLib::Process {
public:
    static constexpr int kMaxAlias = 256;

    cChangeDefaultNickNameToThirdPartyUserNameProcess();
    bool OnWork(double dt) override;

private:
    s32 m_Step = 0;
    Qe::Ucs2 m_Alias;
    PlatformLib::RCOReference<PlatformLib::GameServerSetUserName> m_SetUserName;
};
