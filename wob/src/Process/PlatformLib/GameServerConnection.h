#pragma once
// The game server link: one long-lived TLS stream of frames whose first
// payload byte names the service (channel) that owns the rest. The
// connection process opens the stream, sets the title id, registers or signs
// in, keeps the link alive and reconnects after a loss; services ride on it
// as GameServerChannels.
//
// Everything here runs on the main thread in the process manager's update.
// Server bytes are outside input: every reply is read against the bytes it
// holds.
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/Event.h"
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/TCPChannel.h"
#include "qe/Array.h"
#include "qe/String.h"

namespace PlatformLib {

enum class eGameServerConnectionState : s32 {
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
    SigningIn = 3,
    SignedIn = 4,
};

// "Disconnected", "Connecting"... ; "?" for a value outside the table.
const char* GetGameServerConnectionStateName(eGameServerConnectionState state);

// Which kind of account identifier a register or sign-in carries (1 the
// platform player, 9 a device guest; sign-in sends 7 by default).
using eGameServerAuthenticationType = s32;

// The platform code sent in the title-id, register and sign-in requests.
constexpr int GetGSPlatform() { return 5; }

// The connection-level commands on channel 'U'.
enum eGameServerCommand : u8 {
    kGSCommandRegister = 0,
    kGSCommandSignin = 1,
    kGSCommandKeepAlive = 2,
    kGSCommandDisconnect = 3,
    kGSCommandSetTitleID = 5,
};

constexpr u8 kGSProtocolVersion = 14;

struct GameServerConnectionParams {
    s32 titleNumber = -1;
    Qe::String serverAddress; // "host:port"
    Qe::String titleID;
    Qe::String stage = Qe::String("Alpha");
    Qe::String userName;
    Qe::String uniqueID;
    Qe::String password; // a secret: sent over verified TLS only, never logged
    Qe::String deviceInfo; // empty: {"Common":uniqueID} is built
    eGameServerAuthenticationType registerAuthType = 0;
    eGameServerAuthenticationType signinAuthType = 7;
    bool requestFlag = false;
    u64 userID = 0;
    Qe::String userKey; // a secret, like the password
};

// {"Common":"…"} with the value JSON-escaped.
Qe::String MakeCommonDeviceInfo(Qe::PureString uniqueID);
// The longest prefix of `text` of at most `capacity` bytes that does not
// split a UTF-8 sequence.
int Utf8PrefixLength(Qe::PureString text, int capacity);

class GameServerConnection;

// A service that owns one channel id of the connection.
class GameServerChannel {
public:
    GameServerChannel(GameServerConnection* connection, char id, Qe::PureString name);
    virtual ~GameServerChannel();
    GameServerChannel(const GameServerChannel&) = delete;
    GameServerChannel& operator=(const GameServerChannel&) = delete;

    // The read position is just after the channel byte.
    virtual void OnDataReceived(ReadBuffer& reply) = 0;

    RCOReference<WriteBuffer> CreateSendBuffer(int size);
    void Send(RCOReference<WriteBuffer> buffer);

    char GetChannelID() const { return m_ID; }
    const Qe::String& GetChannelName() const { return m_ChannelName; }
    GameServerConnection* GetConnection() const { return m_Connection; }

private:
    friend class GameServerConnection;
    char m_ID;
    Qe::String m_ChannelName;
    GameServerConnection* m_Connection; // not owning; null once it is gone
};

// Title id, register and sign-in: each sends its request at start and ends
// with the server's reply on channel 'U'.
class GameServerLoginProcess : public Process, public GameServerChannel {
public:
    GameServerLoginProcess(GameServerConnection* connection, Qe::PureString name);
    bool OnWork(double dt) override;

protected:
    // Stopping or ended: a reply came already, later ones are ignored.
    bool Answered() const;
};

class GameServerSetTitleIDProcess : public GameServerLoginProcess {
public:
    static constexpr int kTitleIDCapacity = 68;

    GameServerSetTitleIDProcess(GameServerConnection* connection, Qe::PureString titleID);
    bool OnStart(double dt) override;
    void OnDataReceived(ReadBuffer& reply) override;

    Qe::PureString GetTitleID() const { return Qe::PureString(m_TitleID, m_TitleIDLength); }

private:
    char m_TitleID[kTitleIDCapacity];
    s32 m_TitleIDLength = 0;
};

class GameServerRegisterProcess : public GameServerLoginProcess {
public:
    GameServerRegisterProcess(GameServerConnection* connection, const Qe::String& userName, const Qe::String& titleID,
                              eGameServerAuthenticationType registerAuthType, const Qe::String& uniqueID,
                              const Qe::String& password, const Qe::String& deviceInfo, bool requestFlag);
    bool OnStart(double dt) override;
    void OnDataReceived(ReadBuffer& reply) override;

    u64 GetUserID() const { return m_UserID; }
    const Qe::String& GetUserKey() const { return m_UserKey; }

private:
    Qe::String m_UserName;
    Qe::String m_TitleID;
    eGameServerAuthenticationType m_RegisterAuthType;
    Qe::String m_UniqueID;
    Qe::String m_Password;
    Qe::String m_DeviceInfo;
    bool m_RequestFlag;
    u64 m_UserID = 0;
    Qe::String m_UserKey;
};

class GameServerSigninProcess : public GameServerLoginProcess {
public:
    static constexpr int kTitleIDCapacity = 68;
    static constexpr int kUserNameCapacity = 256;

    GameServerSigninProcess(GameServerConnection* connection, Qe::PureString titleID, const Qe::String& stage,
                            u64 userID, const Qe::String& userKey, Qe::PureString userName, s32 titleNumber,
                            eGameServerAuthenticationType signinAuthType, bool requestFlag);
    bool OnStart(double dt) override;
    void OnDataReceived(ReadBuffer& reply) override;

    Qe::PureString GetTitleID() const { return Qe::PureString(m_TitleID, m_TitleIDLength); }
    Qe::PureString GetUserName() const { return Qe::PureString(m_UserName, m_UserNameLength); }

private:
    char m_TitleID[kTitleIDCapacity];
    s32 m_TitleIDLength = 0;
    Qe::String m_Stage;
    u64 m_UserID;
    Qe::String m_UserKey;
    char m_UserName[kUserNameCapacity];
    s32 m_UserNameLength = 0;
    s32 m_TitleNumber;
    eGameServerAuthenticationType m_SigninAuthType;
    bool m_RequestFlag;
};

class GameServerConnection : public Process {
public:
    enum eStep : s32 {
        StepIdle = 0,
        StepOpenChannel = 1,
        StepSetTitleID = 2,
        StepWaitTitleID = 3,
        StepConnected = 4,
        StepRegister = 5,
        StepWaitRegister = 6,
        StepSignin = 7,
        StepWaitSignin = 8,
        StepSignedIn = 9,
        StepDisconnect = 10,
        StepReset = 11,
    };

    static constexpr double kKeepAliveInterval = 10.0;
    static constexpr double kReceiveTimeLimit = 31.0;
    static constexpr double kFirstDelay = 0.5;
    static constexpr double kDelayLimit = 60.0;

    GameServerConnection();
    ~GameServerConnection() override;

    bool OnStart(double dt) override;
    bool OnWork(double dt) override;
    bool OnCancel(double dt) override { return OnStop(dt); }
    bool OnStop(double dt) override;

    // A frame buffer of `size` + 1 payload bytes with the channel id written.
    RCOReference<WriteBuffer> CreateSendBuffer(char id, int size);
    // Dropped silently when there is no channel.
    void Send(RCOReference<WriteBuffer> buffer);
    void RegisterChannel(GameServerChannel* channel);
    // Removes this very channel (not another one with its id).
    void UnregisterChannel(GameServerChannel* channel);
    // The frame handler of the stream.
    void HandleReceivedData(TCPChannel* channel, ReadBuffer& buffer);

    void Connect(const GameServerConnectionParams& params);
    // A connection without an account; only from the idle step.
    void Connect(Qe::PureString address, Qe::PureString titleID, int titleNumber);
    void Disconnect(bool reconnectAfter);
    bool CheckConnection();
    void SendKeepAliveMsg();
    void SendDisconnectMsg();
    bool ShouldReconnect(double dt);
    bool ShouldSignin(double dt);
    // The report of the signed-in account to telemetry.
    void UpdateUserAuthID();
    bool IsNetOK() const;
    void Flush();
    void OnGamePaused();

    eGameServerConnectionState GetConnectionState() const { return m_ConnectionState; }
    int GetStep() const { return m_Step; }
    u64 GetUserID() const { return m_UserID; }
    const Qe::String& GetUserKey() const { return m_UserKey; }
    const Qe::String& GetUserName() const { return m_UserName; }
    // The account's new name, once the server took it.
    void SetUserName(Qe::PureString name) { m_UserName = Qe::String(name); }
    const Qe::String& GetDeviceInfo() const { return m_DeviceInfo; }
    // Identifiers: never logged.
    const Qe::String& GetUniqueID() const { return m_UniqueID; }
    eGameServerAuthenticationType GetRegisterAuthType() const { return m_RegisterAuthType; }
    s32 GetTitleNumber() const { return m_TitleNumber; }
    bool GetReconnect() const { return m_Reconnect; }
    double GetReconnectDelay() const { return m_ReconnectDelay; }
    double GetReconnectTimer() const { return m_ReconnectTimer; }
    double GetSigninDelay() const { return m_SigninDelay; }
    double GetLastSendTime() const { return m_LastSendTime; }
    double GetLastReceiveTime() const { return m_LastReceiveTime; }
    TCPChannel* GetChannel() const { return m_Channel.Get(); }
    int GetChannelCount() const { return m_Channels.count; }
    GameServerChannel* GetRegisteredChannel(int i) const { return m_Channels.items[i]; }
    // Tests drive the steps; a value outside 0 to 11 is fatal at the next tick.
    void SetStep(int step) { m_Step = step; }

    Event<void(eGameServerConnectionState)> stateChanged;
    Event<void(int)> signinFailed;
    // Telemetry's hook for UpdateUserAuthID: told after every sign-in.
    Event<void(GameServerConnection*)> userAuthIDUpdated;

private:
    void SetConnectionState(eGameServerConnectionState state);
    void RegisterPausedHandler();
    void UnregisterPausedHandler();
    // Cancels the process unless it is already canceled, then drops it.
    template <class P>
    static void DropProcess(RCOReference<P>& process);

    s32 m_Step = StepIdle;
    eGameServerConnectionState m_ConnectionState = eGameServerConnectionState::Disconnected;
    Qe::String m_ServerAddress;
    double m_LastSendTime = 0.0;
    double m_LastReceiveTime = 0.0;
    RCOReference<TCPChannel> m_Channel;
    RCOReference<GameServerSetTitleIDProcess> m_SetTitleIDProcess;
    RCOReference<GameServerRegisterProcess> m_RegisterProcess;
    RCOReference<GameServerSigninProcess> m_SigninProcess;
    Qe::DynamicArray<GameServerChannel*> m_Channels;
    s32 m_TitleNumber = 0;
    u64 m_UserID = 0;
    Qe::String m_UserKey;
    Qe::String m_TitleID;
    Qe::String m_Stage;
    Qe::String m_UserName;
    eGameServerAuthenticationType m_RegisterAuthType = 0;
    eGameServerAuthenticationType m_SigninAuthType = 7;
    bool m_RequestFlag = false;
    bool m_Reconnect = false;
    Qe::String m_UniqueID;
    Qe::String m_Password;
    Qe::String m_DeviceInfo;
    double m_ReconnectDelay = kFirstDelay;
    double m_ReconnectTimer = kFirstDelay;
    double m_SigninDelay = kFirstDelay;
    double m_SigninTimer = 0.0;
    bool m_PausedHandlerRegistered = false;
};

} // namespace PlatformLib
