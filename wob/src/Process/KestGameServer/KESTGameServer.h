#pragma once
// The application's view of the game server: one global facade that follows
// the network and the connection, keeps the state and the last sign-in error
// for the menus, stores the account's credentials in the user profile when
// the player becomes signed in, and starts the connection whenever the
// device comes online or the game returns to the foreground. Connecting is
// the start process's work; overlapping start processes share one internal
// process that brings the connection up to SignedIn.
#include "Process/PlatformLib/GameServer.h"
#include "qe/Delegate.h"
#include "qe/String.h"

class cGUIMsgBoxProcess;
class cGUIWaitMsgBoxProcess;

class cKESTGameServer {
public:
    static constexpr s32 kTitleNumber = 700;
    static constexpr const char* kTitleID = "VP_IOS";

    // Follows the network, the foreground and the connection from now on.
    void Init();
    void Destroy();

    bool IsSignedIn() const { return m_State > static_cast<s32>(PlatformLib::eGameServerConnectionState::SigningIn); }
    u64 GetUserID() const;
    // A silent start process, left to the process manager.
    void Connect();

    void OnNetEvent(int kind);
    void OnAppResumed();
    void OnConnectionStateChanged(PlatformLib::eGameServerConnectionState state);

    void SetLastErrorMsg(Qe::PureString key);
    void SetLastErrorCode(int code) { m_LastErrorCode = code; }
    int GetLastErrorCode() const { return m_LastErrorCode; }
    const Qe::String& GetLastErrorMsg() const { return m_LastErrorMsg; }
    int GetState() const { return m_State; }

    // The password of every account connection: a setting (never logged),
    // with the game's default.
    static const Qe::String& GetAccountPassword();
    static void SetAccountPassword(Qe::PureString password);

    // The parameters of an account connection: title, the catalogue's
    // registration server, the saved user id and key of the profile.
    static PlatformLib::GameServerConnectionParams MakeParams(Qe::PureString name, int type, Qe::PureString uniqueID,
                                                              Qe::PureString password);

    // Triggered with the new state after every change.
    PlatformLib::Event<void(int)> loginEvent;

private:
    s32 m_State = 0;
    s32 m_LastErrorCode = 0;
    Qe::String m_LastErrorMsg;
    bool m_Initialized = false;
};

extern cKESTGameServer gKESTGameServer;

class cKGSNetworkStartInternalProcess : public PlatformLib::Process {
public:
    cKGSNetworkStartInternalProcess();
    ~cKGSNetworkStartInternalProcess() override;

    bool OnWork(double dt) override;
    bool OnCancel(double) override { return true; }
    void Connect();
    void OnConnectionError(int code) { m_ConnectionError = code; }
    int GetConnectionError() const { return m_ConnectionError; }

private:
    void Unhook();

    s16 m_Step = 0;
    s32 m_ConnectionError = 0;
};

class cKGSNetworkStartProcess : public PlatformLib::Process {
public:
    using Completion = Qe::Delegate<void(bool)>;

    cKGSNetworkStartProcess(bool silent, bool noErrors, Completion completion = Completion());
    ~cKGSNetworkStartProcess() override;

    bool OnWork(double dt) override;
    bool OnCancel(double dt) override { return OnStop(dt); }
    bool OnStop(double dt) override;

    void OnRetry(cGUIMsgBoxProcess* box);
    PlatformLib::RCOReference<cGUIMsgBoxProcess> CreateErrorPopup(int kind, bool retryAlways,
                                                                  Qe::Delegate<void(cGUIMsgBoxProcess*)> retry);

    int GetStep() const { return m_Step; }
    int GetConnectionError() const { return m_ConnectionError; }
    cKGSNetworkStartInternalProcess* GetInternalProcess() const { return m_Internal.Get(); }
    cGUIWaitMsgBoxProcess* GetWaitBox() const { return m_WaitBox.Get(); }
    cGUIMsgBoxProcess* GetErrorPopup() const { return m_ErrorPopup.Get(); }

    static PlatformLib::RCOReference<cKGSNetworkStartInternalProcess> m_GlobalNetworkStartInstance;

private:
    void PopWaitMsgBox();
    void CloseWaitMsgBox(bool now);
    void PopErrorMsg();

    s32 m_Step = 0;
    bool m_Retried = false;
    bool m_Silent;
    bool m_ShowErrors;
    PlatformLib::RCOReference<cGUIWaitMsgBoxProcess> m_WaitBox;
    PlatformLib::RCOReference<cGUIMsgBoxProcess> m_ErrorPopup;
    PlatformLib::RCOReference<cKGSNetworkStartInternalProcess> m_Internal;
    Completion m_Completion;
    s32 m_ConnectionError = 0;
};
