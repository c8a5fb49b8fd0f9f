/*
 * Runs the link to the game server as a step machine in OnWork: open the TCP channel, send the
 * title id, register if there is no user id yet, sign in, then watch the link. Each login process
 * sends one request in OnStart and parses the reply in OnDataReceived; the following step reads
 * its result and picks the next one. A frame starts with a one-byte channel id, by which
 * HandleReceivedData finds the registered receiver. A lost link goes through Disconnect,
 * StepDisconnect and StepReset back to StepIdle, where a growing delay paces the next attempt.
 */
#include "Process/PlatformLib/GameServerConnection.h"

#include "Process/PlatformLib/DateTime.h"
#include "Process/PlatformLib/JsonText.h"
#include "Process/PlatformLib/Online.h"
#include "Process/PlatformLib/Random64.h"
#include "Process/PlatformLib/Singleton.h"
#include "Process/PlatformLib/System.h"
#include "qe/Fatal.h"

#include <cstring>

namespace PlatformLib {

namespace {
// Bytes a 1L / 2L string takes on the wire.
int Size1L(const Qe::String& s) { return 1 + (s.length() < 255 ? s.length() : 255); }
// A longer string counts as its capped part: 300 bytes take 1 + 255 = 256 here. The sums built
// from these sizes have to follow the writes in each OnStart.
int Size1L(Qe::PureString s) { return 1 + (s.length() < 255 ? s.length() : 255); }
int Size2L(const Qe::String& s) { return 2 + (s.length() < 65535 ? s.length() : 65535); }

// No terminator is written, so the returned length must be kept beside the array.
template <int N>
int CopyBounded(char (&to)[N], Qe::PureString from) {
    const int n = Utf8PrefixLength(from, N);
    if (n > 0) std::memcpy(to, from.data(), static_cast<size_t>(n));
    return n;
}

NetworkType CurrentNetworkType() { return Online::Get()->GetNetworkType(); }
} // namespace

const char* GetGameServerConnectionStateName(eGameServerConnectionState state) {
    // The order of the names has to follow the values of the enum, which index this table. A value
    // outside it gives "?".
    static const char* const kNames[] = {"Disconnected", "Connecting", "Connected", "SigningIn", "SignedIn"};
    const int i = static_cast<int>(state);
    return i >= 0 && i < 5 ? kNames[i] : "?";
}

// The longest prefix of at most `capacity` bytes that ends between characters. With capacity 3 and
// the bytes 61 62 C3 A9, n starts at 3, A9 is a continuation byte, so n drops to 2 and the cut
// falls before C3.
int Utf8PrefixLength(Qe::PureString text, int capacity) {
    if (!text.data() || capacity <= 0) return 0;
    int n = text.length();
    // Returning here also guarantees that text[n] below lies inside the text, since n is then
    // smaller than its length.
    if (n <= capacity) return n;
    n = capacity;
    // Back off over continuation bytes so a sequence is never split.
    while (n > 0 && (static_cast<u8>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

Qe::String MakeCommonDeviceInfo(Qe::PureString uniqueID) {
    Qe::String json("{\"Common\":");
    // JsonText has to supply the complete value, quotes included, because nothing is put around it
    // here.
    json += JsonText(uniqueID);
    json += '}';
    return json;
}

// ------------------------------------------------------- GameServerChannel

GameServerChannel::GameServerChannel(GameServerConnection* connection, char id, Qe::PureString name)
    : m_ID(id), m_ChannelName(name), m_Connection(connection) {
    // The connection keeps a plain pointer to the channel, which is why the destructor takes it
    // out again. If the connection goes first, it sets m_Connection to null and both sides stay
    // valid.
    if (m_Connection) m_Connection->RegisterChannel(this);
}

GameServerChannel::~GameServerChannel() {
    if (m_Connection) m_Connection->UnregisterChannel(this);
}

// Without a connection the caller still gets a buffer with the id byte in front, so it can write
// its message as usual; Send then drops it.
RCOReference<WriteBuffer> GameServerChannel::CreateSendBuffer(int size) {
    if (m_Connection) return m_Connection->CreateSendBuffer(m_ID, size);
    RCOReference<WriteBuffer> buffer = TCPChannel::CreateSendBuffer(size + 1);
    buffer->WriteUInt8(static_cast<u8>(m_ID));
    return buffer;
}

void GameServerChannel::Send(RCOReference<WriteBuffer> buffer) {
    if (m_Connection) m_Connection->Send(buffer);
}

// -------------------------------------------------------- login processes

GameServerLoginProcess::GameServerLoginProcess(GameServerConnection* connection, Qe::PureString name)
    : Process(name, true), GameServerChannel(connection, 'U', name) {}

// Relies on the order of the process states: from CancelPending to Finished the process is ending,
// and a late or second reply must not change its result.
bool GameServerLoginProcess::Answered() const {
    const eProcessState s = GetState();
    return s >= eProcessState::CancelPending && s <= eProcessState::Finished;
}

// The link is also checked here because the connection is waiting for this process meanwhile. On
// failure CheckConnection has already begun the disconnect, and error 2 ends the request.
bool GameServerLoginProcess::OnWork(double) {
    GameServerConnection* connection = GetConnection();
    if (!connection || !connection->CheckConnection()) {
        SetError(2);
        return true;
    }
    return false;
}

GameServerSetTitleIDProcess::GameServerSetTitleIDProcess(GameServerConnection* connection, Qe::PureString titleID)
    : GameServerLoginProcess(connection, "GameServerSetTitleID") {
    m_TitleIDLength = CopyBounded(m_TitleID, titleID);
}

bool GameServerSetTitleIDProcess::OnStart(double) {
    const Qe::String& language = System::Get()->GetLanguage();
    const Qe::PureString titleID = GetTitleID();
    // Command, title id, platform, device id and language: a 4-byte title id and "en" give 1 + 5 +
    // 1 + 8 + 3 = 18. The channel id byte is not counted, CreateSendBuffer adds it.
    RCOReference<WriteBuffer> request = CreateSendBuffer(1 + Size1L(titleID) + 1 + 8 + Size1L(language));
    request->WriteUInt8(kGSCommandSetTitleID);
    request->WriteQeString1L(titleID);
    request->WriteUInt8(GetGSPlatform());
    request->WriteUInt64(System::Get()->GetDeviceID());
    request->WriteQeString1L(language);
    Send(request);
    return true;
}

void GameServerSetTitleIDProcess::OnDataReceived(ReadBuffer& reply) {
    if (Answered()) return; // one reply per request
    if (reply.GetRemaining() < 1) {
        SetError(4);
        return;
    }
    const u8 code = reply.ReadUInt8();
    // A code other than 0 becomes the process error, which StepWaitTitleID tests with HasError.
    if (code != 0) SetError(code);
    Stop();
}

GameServerRegisterProcess::GameServerRegisterProcess(GameServerConnection* connection, const Qe::String& userName,
                                                     const Qe::String& titleID,
                                                     eGameServerAuthenticationType registerAuthType,
                                                     const Qe::String& uniqueID, const Qe::String& password,
                                                     const Qe::String& deviceInfo, bool requestFlag)
    : GameServerLoginProcess(connection, "GameServerRegister"), m_UserName(userName), m_TitleID(titleID),
      m_RegisterAuthType(registerAuthType), m_UniqueID(uniqueID), m_Password(password), m_DeviceInfo(deviceInfo),
      m_RequestFlag(requestFlag) {}

bool GameServerRegisterProcess::OnStart(double) {
    // The leading 2 is the command and protocol version, the lone 1 the authentication type, and
    // the closing 2 the platform and the flag.
    const int size = 2 + Size1L(m_UserName) + Size1L(m_TitleID) + 1 + Size1L(m_UniqueID) + Size1L(m_Password) +
                     Size2L(m_DeviceInfo) + 2;
    RCOReference<WriteBuffer> request = CreateSendBuffer(size);
    request->WriteUInt8(kGSCommandRegister);
    request->WriteUInt8(kGSProtocolVersion);
    request->WriteQeString1L(m_UserName);
    request->WriteQeString1L(m_TitleID);
    request->WriteUInt8(static_cast<u8>(m_RegisterAuthType));
    request->WriteQeString1L(m_UniqueID);
    request->WriteQeString1L(m_Password);
    request->WriteQeString2L(m_DeviceInfo);
    request->WriteUInt8(GetGSPlatform());
    request->WriteUInt8(m_RequestFlag ? 1 : 0);
    Send(request);
    return true;
}

void GameServerRegisterProcess::OnDataReceived(ReadBuffer& reply) {
    if (Answered()) return;
    if (reply.GetRemaining() < 1) {
        SetError(4);
    } else {
        const u8 code = reply.ReadUInt8();
        // Codes 0 and 64 both go on to the user id and key; other codes end the registration as
        // its error.
        if (code != 0 && code != 64) {
            SetError(code);
        } else if (reply.GetRemaining() < 8 + 1) {
            SetError(4); // the id and at least the key's length byte
        } else {
            const u64 userID = reply.ReadUInt64();
            // Looks at the key's length byte without consuming it, because ReadQeString1L reads it
            // again. With length 16, 17 remaining bytes are enough (17 - 1 = 16) and 16 are not.
            const int keyLength = static_cast<u8>(reply.GetData()[reply.GetPosition()]);
            if (reply.GetRemaining() - 1 < keyLength) {
                SetError(4); // the key runs past the frame
            } else {
                // Stored once the whole reply has been checked, so a damaged reply does not leave
                // an id without its key.
                m_UserID = userID;
                m_UserKey = Qe::String(reply.ReadQeString1L());
            }
        }
    }
    Stop();
}

GameServerSigninProcess::GameServerSigninProcess(GameServerConnection* connection, Qe::PureString titleID,
                                                 const Qe::String& stage, u64 userID, const Qe::String& userKey,
                                                 Qe::PureString userName, s32 titleNumber,
                                                 eGameServerAuthenticationType signinAuthType, bool requestFlag)
    : GameServerLoginProcess(connection, "GameServerSignin"), m_Stage(stage), m_UserID(userID), m_UserKey(userKey),
      m_TitleNumber(titleNumber), m_SigninAuthType(signinAuthType), m_RequestFlag(requestFlag) {
    // Both texts are cut to their arrays at a character boundary, so an overlong name is sent
    // shortened.
    m_TitleIDLength = CopyBounded(m_TitleID, titleID);
    m_UserNameLength = CopyBounded(m_UserName, userName);
}

bool GameServerSigninProcess::OnStart(double) {
    const Qe::String& language = System::Get()->GetLanguage();
    const Qe::PureString titleID = GetTitleID();
    const Qe::PureString userName = GetUserName();
    // In order: command and version, title number, title id, stage, user id, key, name, device id,
    // platform, language, then authentication type and flag. A field added below needs its size
    // added here.
    const int size = 2 + 2 + Size1L(titleID) + Size1L(m_Stage) + 8 + Size1L(m_UserKey) + Size1L(userName) + 8 + 1 +
                     Size1L(language) + 2;
    RCOReference<WriteBuffer> request = CreateSendBuffer(size);
    request->WriteUInt8(kGSCommandSignin);
    request->WriteUInt8(kGSProtocolVersion);
    // Only the low 16 bits travel: 65537 would arrive as 1.
    request->WriteUInt16(static_cast<u16>(m_TitleNumber));
    request->WriteQeString1L(titleID);
    request->WriteQeString1L(m_Stage);
    request->WriteUInt64(m_UserID);
    request->WriteQeString1L(m_UserKey);
    request->WriteQeString1L(userName);
    request->WriteUInt64(System::Get()->GetDeviceID());
    request->WriteUInt8(GetGSPlatform());
    request->WriteQeString1L(language);
    request->WriteUInt8(static_cast<u8>(m_SigninAuthType));
    request->WriteUInt8(m_RequestFlag ? 1 : 0);
    Send(request);
    return true;
}

void GameServerSigninProcess::OnDataReceived(ReadBuffer& reply) {
    if (Answered()) return;
    if (reply.GetRemaining() < 1) {
        SetError(4);
        return;
    }
    const u8 code = reply.ReadUInt8();
    if (code != 0) SetError(code);
    // The name is optional and is read after an error code too. Fewer than two bytes cannot hold a
    // length and a character, so the name given in the constructor then stays.
    if (reply.GetRemaining() >= 2) {
        const int nameLength = static_cast<u8>(reply.GetData()[reply.GetPosition()]);
        // A name that runs past the frame is not taken: the old one stays.
        if (reply.GetRemaining() - 1 >= nameLength) m_UserNameLength = CopyBounded(m_UserName, reply.ReadQeString1L());
    }
    Stop();
}

// ---------------------------------------------------- GameServerConnection

GameServerConnection::GameServerConnection() : Process("GameServerConnection", true) {
    m_LastReceiveTime = Time::GetProcessTime();
}

GameServerConnection::~GameServerConnection() {
    // Channels may outlive the connection. With their pointer cleared, their destructors and Send
    // no longer reach into it.
    for (int i = 0; i < m_Channels.count; ++i) m_Channels.items[i]->m_Connection = nullptr;
    m_Channels.destroy();
    // The handler is bound to this object, and the channel may have other holders.
    if (m_Channel) m_Channel->SetFrameHandler(TCPChannel::FrameHandler());
    UnregisterPausedHandler();
}

void GameServerConnection::RegisterChannel(GameServerChannel* channel) {
    if (channel) m_Channels.add(channel);
}

void GameServerConnection::UnregisterChannel(GameServerChannel* channel) {
    // Returns right after the removal, since the loop's index no longer fits the shortened list. A
    // channel that is not listed is ignored.
    for (int i = 0; i < m_Channels.count; ++i)
        if (m_Channels.items[i] == channel) {
            m_Channels.removeAt(i);
            return;
        }
}

RCOReference<WriteBuffer> GameServerConnection::CreateSendBuffer(char id, int size) {
    // The caller's size leaves out the id byte, which is added here; a negative size counts as 0.
    RCOReference<WriteBuffer> buffer = TCPChannel::CreateSendBuffer((size < 0 ? 0 : size) + 1);
    buffer->WriteUInt8(static_cast<u8>(id));
    return buffer;
}

void GameServerConnection::Send(RCOReference<WriteBuffer> buffer) {
    // Any message postpones the next keep-alive, because CheckConnection measures from this time.
    m_LastSendTime = Time::GetProcessTime();
    if (m_Channel) m_Channel->Send(static_cast<RCOReference<WriteBuffer>&&>(buffer));
}

void GameServerConnection::HandleReceivedData(TCPChannel*, ReadBuffer& buffer) {
    // Taken before the checks below, so a frame that is too short or has no receiver still proves
    // that the link is alive.
    m_LastReceiveTime = Time::GetProcessTime();
    if (buffer.GetRemaining() < 2) return;
    const char id = static_cast<char>(buffer.ReadUInt8());
    // The first channel with the id gets the frame. The login processes share 'U', so OnWork lets
    // go of one before it creates the next. The loop is left right after the call, as the receiver
    // may change the list.
    for (int i = 0; i < m_Channels.count; ++i)
        if (m_Channels.items[i]->m_ID == id) {
            m_Channels.items[i]->OnDataReceived(buffer);
            return;
        }
}

void GameServerConnection::SetConnectionState(eGameServerConnectionState state) {
    // Repeating a state is silent, which lets OnWork set it on each pass. The field is written
    // before the event, so a handler that asks sees the new state.
    if (state == m_ConnectionState) return;
    m_ConnectionState = state;
    stateChanged(state);
}

void GameServerConnection::RegisterPausedHandler() {
    System::Get()->GetGamePausedEvent().Register<GameServerConnection, &GameServerConnection::OnGamePaused>(this);
    m_PausedHandlerRegistered = true;
}

void GameServerConnection::UnregisterPausedHandler() {
    // Both OnStop and the destructor come here; the flag makes the second call do nothing.
    if (!m_PausedHandlerRegistered) return;
    System::Get()->GetGamePausedEvent().UnregisterEventHandler(static_cast<void*>(this));
    m_PausedHandlerRegistered = false;
}

// Drops the grown delays back to the first one. The sign-in timer of 0 lets the next ShouldSignin
// succeed without a wait.
void GameServerConnection::OnGamePaused() {
    m_ReconnectDelay = m_ReconnectTimer = m_SigninDelay = kFirstDelay;
    m_SigninTimer = 0.0;
}

void GameServerConnection::Connect(const GameServerConnectionParams& p) {
    // Steps beyond StepConnected ignore the call. During the earlier ones the new values are
    // stored and the later steps pick them up.
    if (m_Step > StepConnected) return;
    m_TitleNumber = p.titleNumber;
    m_ServerAddress = p.serverAddress;
    m_TitleID = p.titleID;
    m_Stage = p.stage;
    m_UserID = p.userID;
    m_UserKey = p.userKey;
    m_UserName = p.userName;
    m_RegisterAuthType = p.registerAuthType;
    m_UniqueID = p.uniqueID;
    m_Password = p.password;
    m_DeviceInfo = p.deviceInfo.isEmpty() ? MakeCommonDeviceInfo(p.uniqueID) : p.deviceInfo;
    m_SigninAuthType = p.signinAuthType;
    m_RequestFlag = p.requestFlag;
    RegisterPausedHandler();
    if (m_Step == StepIdle) {
        m_Step = StepOpenChannel;
        SetConnectionState(eGameServerConnectionState::Connecting);
    } else if (m_Step == StepConnected) {
        // An idle-free shortcut: the open channel is reused, and without a user id registration
        // has to supply one first.
        m_Step = m_UserID == 0 ? StepRegister : StepSignin;
        SetConnectionState(eGameServerConnectionState::Connecting);
    }
}

// Accepted in StepIdle alone. The user is cleared, so unless a unique id is still held,
// StepConnected rests in the Connected state instead of signing in.
void GameServerConnection::Connect(Qe::PureString address, Qe::PureString titleID, int titleNumber) {
    if (m_Step != StepIdle) return;
    m_UserID = 0;
    m_UserKey = Qe::String();
    m_UserName = Qe::String();
    m_ServerAddress = Qe::String(address);
    m_TitleID = Qe::String(titleID);
    m_TitleNumber = titleNumber;
    m_Step = StepOpenChannel;
    SetConnectionState(eGameServerConnectionState::Connecting);
    RegisterPausedHandler();
}

void GameServerConnection::Disconnect(bool reconnectAfter) {
    // Nothing is open in StepIdle, and the other two steps are already taking the link down.
    if (m_Step == StepIdle || m_Step == StepDisconnect || m_Step == StepReset) return;
    // The connection may be waiting for a login process; the wait has to end before OnWork can
    // reach StepDisconnect, where the real teardown happens.
    CancelWait();
    if (!m_Reconnect) {
        m_UserID = 0;
        m_UserKey = Qe::String();
        m_UserName = Qe::String();
    }
    SetConnectionState(eGameServerConnectionState::Disconnected);
    m_Step = StepDisconnect;
    m_Reconnect = reconnectAfter;
}

bool GameServerConnection::IsNetOK() const {
    return m_Channel && m_Channel->GetState() == eProcessState::Working && CurrentNetworkType() != 0;
}

// On false the step has already been moved to the teardown, so callers must leave m_Step alone and
// return.
bool GameServerConnection::CheckConnection() {
    if (!IsNetOK()) {
        Disconnect(true);
        return false;
    }
    const double now = Time::GetProcessTime();
    // Sent after a quiet spell on the sending side. Send renews m_LastSendTime, so there is one
    // message per interval and not one per pass.
    if (now - m_LastSendTime > kKeepAliveInterval) SendKeepAliveMsg();
    if (now - m_LastReceiveTime > kReceiveTimeLimit) {
        Disconnect(true);
        return false;
    }
    return true;
}

void GameServerConnection::SendKeepAliveMsg() {
    RCOReference<WriteBuffer> message = CreateSendBuffer('U', 1);
    message->WriteUInt8(kGSCommandKeepAlive);
    Send(message);
}

void GameServerConnection::SendDisconnectMsg() {
    if (!m_Channel) return;
    // While connecting there is no session to end. After Disconnect the state is already
    // Disconnected, so a later OnStop sends nothing either.
    if (m_ConnectionState != eGameServerConnectionState::Connected &&
        m_ConnectionState != eGameServerConnectionState::SigningIn &&
        m_ConnectionState != eGameServerConnectionState::SignedIn)
        return;
    RCOReference<WriteBuffer> message = CreateSendBuffer('U', 1);
    message->WriteUInt8(kGSCommandDisconnect);
    Send(message);
}

namespace {
// The shared back-off of reconnects and sign-ins: count the timer down; when
// it has run out, lengthen the delay by a random factor in [1, 2) until it
// passes the limit, and start the next wait.
bool BackOff(double& timer, double& delay, double dt) {
    // The call that takes the timer to 0 or below still returns false; the next one succeeds. A
    // timer set to 0 therefore succeeds at once.
    if (timer > 0.0) {
        timer -= dt;
        return false;
    }
    // The limit is tested before the multiplication, so the delay can end up above it, though
    // under twice its value. From then on it stays put. A delay of 4 with a factor of 1.5 makes
    // the next wait 6.
    if (delay < GameServerConnection::kDelayLimit) delay *= Singleton<Random64>::Get()->GetFloat32(1.0f, 2.0f);
    timer = delay;
    return true;
}
} // namespace

bool GameServerConnection::ShouldReconnect(double dt) {
    // Returning before BackOff stops the countdown while there is no network, so time offline does
    // not use up the wait.
    if (!m_Reconnect || m_ServerAddress.isEmpty() || CurrentNetworkType() == 0) return false;
    return BackOff(m_ReconnectTimer, m_ReconnectDelay, dt);
}

bool GameServerConnection::ShouldSignin(double dt) {
    if (!IsNetOK()) return false;
    return BackOff(m_SigninTimer, m_SigninDelay, dt);
}

void GameServerConnection::UpdateUserAuthID() { userAuthIDUpdated(this); }

void GameServerConnection::Flush() {
    if (m_Channel) m_Channel->Flush();
}

// Cancels a process that is still going before letting go of it, so that another holder does not
// keep it running. A null reference is fine.
template <class P>
void GameServerConnection::DropProcess(RCOReference<P>& process) {
    if (!process) return;
    if (!process->IsCanceled()) process->Cancel();
    process.Clear();
}

bool GameServerConnection::OnStart(double) { return true; }

// Starts a sub-process in one step and reads its result in the step after it. The return value is
// false throughout: the connection goes on until it is stopped.
bool GameServerConnection::OnWork(double dt) {
    const eSubProcessFinishTask none = eSubProcessFinishTask::None;
    const eSubProcessFinishTask cancel = eSubProcessFinishTask::Cancel;
    switch (m_Step) {
    case StepIdle:
        // The error of the last attempt must not carry over into the next one.
        ClearError();
        if (ShouldReconnect(dt)) m_Step = StepOpenChannel;
        break;
    case StepOpenChannel:
        if (CurrentNetworkType() == 0) {
            Disconnect(true);
            break;
        }
        // From here on a lost link keeps the user's id, key and name in Disconnect, and StepIdle
        // tries again.
        m_Reconnect = true;
        // The last frame may date from the previous channel. Without a fresh time, CheckConnection
        // in the next step could see the limit exceeded and disconnect at once.
        m_LastReceiveTime = Time::GetProcessTime();
        SetConnectionState(eGameServerConnectionState::Connecting);
        // The old channel loses its handler before it is dropped, so a late frame of it cannot be
        // taken for one of the new link.
        if (m_Channel) m_Channel->SetFrameHandler(TCPChannel::FrameHandler());
        DropProcess(m_Channel);
        m_Channel = new TCPChannel(m_ServerAddress, true);
        m_Channel->SetFrameHandler(
            TCPChannel::FrameHandler::create<GameServerConnection, &GameServerConnection::HandleReceivedData>(this));
        WaitForProcessStartup(m_Channel, none, none, cancel);
        m_Step = StepSetTitleID;
        break;
    case StepSetTitleID:
        if (!CheckConnection()) break;
        // The sign-in back-off also paces the title id request, because a failed one returns to
        // this step.
        if (ShouldSignin(dt)) {
            m_SetTitleIDProcess = new GameServerSetTitleIDProcess(this, m_TitleID);
            WaitForProcess(m_SetTitleIDProcess, none, none, cancel, eProcessState::Finished);
            m_Step = StepWaitTitleID;
        }
        break;
    case StepWaitTitleID: {
        const bool failed = !m_SetTitleIDProcess || m_SetTitleIDProcess->HasError();
        m_SetTitleIDProcess.Clear();
        if (failed) {
            m_Step = StepSetTitleID;
            break;
        }
        // The server has accepted the title id, so both back-offs start afresh. With the sign-in
        // timer at 0, the case below can begin the sign-in in this same call.
        m_ReconnectDelay = m_ReconnectTimer = kFirstDelay;
        m_SigninDelay = kFirstDelay;
        m_SigninTimer = 0.0;
        m_Step = StepConnected;
        [[fallthrough]];
    }
    case StepConnected:
        if (!CheckConnection()) break;
        m_ReconnectDelay = m_ReconnectTimer = kFirstDelay;
        // A user id allows a sign-in and a unique id a registration. With neither, the connection
        // rests here as Connected until Connect brings a user.
        if (m_UserID != 0 || !m_UniqueID.isEmpty()) {
            SetConnectionState(eGameServerConnectionState::SigningIn);
            if (ShouldSignin(dt)) m_Step = m_UserID == 0 ? StepRegister : StepSignin;
        } else {
            SetConnectionState(eGameServerConnectionState::Connected);
        }
        break;
    case StepRegister:
        SetConnectionState(eGameServerConnectionState::SigningIn);
        m_RegisterProcess = new GameServerRegisterProcess(this, m_UserName, m_TitleID, m_RegisterAuthType, m_UniqueID,
                                                          m_Password, m_DeviceInfo, m_RequestFlag);
        WaitForProcess(m_RegisterProcess, none, none, cancel, eProcessState::Finished);
        m_Step = StepWaitRegister;
        break;
    case StepWaitRegister:
        if (!m_RegisterProcess || m_RegisterProcess->HasError()) {
            // Back to StepConnected, where ShouldSignin delays the next try. A success skips that
            // wait and signs in directly.
            m_Step = StepConnected;
        } else {
            m_UserID = m_RegisterProcess->GetUserID();
            m_UserKey = m_RegisterProcess->GetUserKey();
            m_Step = StepSignin;
        }
        m_RegisterProcess.Clear();
        break;
    case StepSignin:
        SetConnectionState(eGameServerConnectionState::SigningIn);
        m_SigninProcess = new GameServerSigninProcess(this, m_TitleID, m_Stage, m_UserID, m_UserKey, m_UserName,
                                                      m_TitleNumber, m_SigninAuthType, m_RequestFlag);
        WaitForProcess(m_SigninProcess, none, none, cancel, eProcessState::Finished);
        m_Step = StepWaitSignin;
        break;
    case StepWaitSignin: {
        // A missing process counts as error 2, the code the login processes set when the link is
        // lost.
        const int code = m_SigninProcess ? m_SigninProcess->GetErrorCode() : 2;
        // These two codes lead to a new registration when there is a unique id to register with;
        // its reply replaces the user id and key. They do not raise signinFailed.
        if (code == 66 || code == 67) {
            m_Step = m_UniqueID.isEmpty() ? StepConnected : StepRegister;
        } else if (code != 0) {
            signinFailed(code);
            m_Step = StepConnected;
        } else {
            UpdateUserAuthID();
            SetConnectionState(eGameServerConnectionState::SignedIn);
            // The reply may have brought another name. It is copied before the process is released
            // and goes out with the next sign-in.
            m_UserName = Qe::String(m_SigninProcess->GetUserName());
            m_SigninDelay = m_SigninTimer = kFirstDelay;
            m_Step = StepSignedIn;
        }
        m_SigninProcess.Clear();
        break;
    }
    case StepSignedIn:
        // The result is not needed: on failure CheckConnection has already set the next step.
        CheckConnection();
        break;
    case StepDisconnect:
        // The login processes go before the channel they send through.
        DropProcess(m_SetTitleIDProcess);
        DropProcess(m_RegisterProcess);
        DropProcess(m_SigninProcess);
        StopProcessAndWait(m_Channel);
        m_Step = StepReset;
        break;
    case StepReset:
        m_Step = StepIdle;
        // Loads the full delay, so StepIdle waits before it reconnects; ShouldReconnect lengthens
        // the delay with each attempt until the limit.
        m_ReconnectTimer = m_ReconnectDelay;
        SetConnectionState(eGameServerConnectionState::Disconnected);
        break;
    default:
        Qe::fatal("GameServerConnection: step out of range");
    }
    return false;
}

bool GameServerConnection::OnStop(double) {
    // Has to come before the channel is stopped, or the message could no longer leave.
    SendDisconnectMsg();
    // True means the process is still ending, so the stop is not complete yet. The login processes
    // come first because they use the channel, and the pause handler stays until all of them are
    // done.
    if (StopProcessAndWait(m_RegisterProcess)) return false;
    if (StopProcessAndWait(m_SigninProcess)) return false;
    if (StopProcessAndWait(m_Channel)) return false;
    UnregisterPausedHandler();
    return true;
}

} // namespace PlatformLib
