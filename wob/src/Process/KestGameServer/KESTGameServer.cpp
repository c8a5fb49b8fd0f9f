/*
 * Signs the player in to the game server and keeps the result. The facade starts a sign-in when
 * the internet is there, copies the connection's state, saves the account's id and key in the
 * profile and passes state changes on through loginEvent. A cKGSNetworkStartProcess handles the
 * wait box, one automatic retry and the error popup, while the connecting is done by an internal
 * process that concurrent start processes share. When a start process stops, it leaves its error
 * code and message key in the facade.
 */
#include "Process/KestGameServer/KESTGameServer.h"

#include "Catalogue/PTSHandler.h"
#include "Process/PlatformLib/GameServerConnection.h"
#include "Process/PlatformLib/System.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "qe/Fatal.h"
#include "qe/Print.h"
#include "qe/Utf8Util.h"
#include "shell/Net.h"
#include "shell/StringTable.h"
#include "shell/UserProfile.h"

using namespace PlatformLib;

cKESTGameServer gKESTGameServer;

// Kept after its process has finished; a start process joins it while it runs and replaces it
// otherwise.
RCOReference<cKGSNetworkStartInternalProcess> cKGSNetworkStartProcess::m_GlobalNetworkStartInstance;

namespace {

constexpr int kErrorNoInternet = 1;
constexpr int kErrorNeedAccount = 2;
constexpr int kErrorNotSignedIn = 3;
constexpr int kErrorNeedAccountSignIn = 64;

Qe::String& AccountPassword() {
    static Qe::String password("marble");
    return password;
}

GameServerConnection* ConnectionKESTGameServer() { return GameServer::Get()->GetConnection().Get(); }

eGameServerConnectionState ConnectionState() {
    GameServerConnection* c = ConnectionKESTGameServer();
    return c ? c->GetConnectionState() : eGameServerConnectionState::Disconnected;
}

bool IsConnectingOrSigningIn() {
    const eGameServerConnectionState s = ConnectionState();
    return s == eGameServerConnectionState::Connecting || s == eGameServerConnectionState::SigningIn;
}

const char* ErrorKey(int code) {
    if (code == kErrorNoInternet) return "GO_ONLINE";
    if (code == kErrorNeedAccount || code == kErrorNeedAccountSignIn) return "NEED_ACCOUNT_SIGN_IN";
    return "KGS_SIGNIN_ERROR";
}

} // namespace

// ------------------------------------------------------------------ facade

const Qe::String& cKESTGameServer::GetAccountPassword() { return AccountPassword(); }

void cKESTGameServer::SetAccountPassword(Qe::PureString password) { AccountPassword() = Qe::String(password); }

GameServerConnectionParams cKESTGameServer::MakeParams(Qe::PureString name, int type, Qe::PureString uniqueID,
                                                       Qe::PureString password) {
    GameServerConnectionParams p;
    p.titleNumber = kTitleNumber;
    p.serverAddress = gPTSHandler.GetRegServerIP();
    p.titleID = Qe::String(kTitleID);
    p.userName = Qe::String(name);
    p.uniqueID = Qe::String(uniqueID);
    p.password = Qe::String(password);
    p.registerAuthType = type;
    p.requestFlag = false;
    UserProfileGameServerSection& section = userProfile.gameServer();
    // Saved by OnConnectionStateChanged at the last successful sign-in, so a reconnect carries the
    // account it had.
    p.userID = section.GetUserID();
    p.userKey = section.GetUserKey();
    return p;
}

void cKESTGameServer::Init() {
    m_State = 0;
    m_LastErrorCode = 0;
    net.networkEvent.Register<cKESTGameServer, &cKESTGameServer::OnNetEvent>(this);
    // Connect only creates a process, which does its work in later OnWork calls, so the
    // stateChanged handler below is in place before the state moves.
    if (net.IsInternet()) Connect();
    System::Get()->GetGameResumedEvent().Register<cKESTGameServer, &cKESTGameServer::OnAppResumed>(this);
    ConnectionKESTGameServer()->stateChanged.Register<cKESTGameServer, &cKESTGameServer::OnConnectionStateChanged>(this);
    m_Initialized = true;
}

void cKESTGameServer::Destroy() {
    if (!m_Initialized) return;
    m_Initialized = false;
    // No longer following the connection: the copied state would go stale.
    m_State = 0;
    net.networkEvent.UnregisterEventHandler(this);
    System::Get()->GetGameResumedEvent().UnregisterEventHandler(this);
    ConnectionKESTGameServer()->stateChanged.UnregisterEventHandler(this);
}

u64 cKESTGameServer::GetUserID() const {
    GameServerConnection* c = ConnectionKESTGameServer();
    return c ? c->GetUserID() : 0;
}

void cKESTGameServer::Connect() {
    // Silent and without error popups, so the outcome shows in the facade's state and last error.
    // Calling it again starts no second attempt: the process ends when already signed in and
    // otherwise joins a running one.
    RCOReference<cKGSNetworkStartProcess> start(new cKGSNetworkStartProcess(true, true));
}

void cKESTGameServer::OnNetEvent(int kind) {
    if (kind == 1 && net.IsInternet()) Connect();
}

void cKESTGameServer::OnAppResumed() {
    if (GameServer::Get()->HasParams()) GameServer::Get()->Connect();
}

void cKESTGameServer::OnConnectionStateChanged(eGameServerConnectionState state) {
    m_State = static_cast<s32>(state);
    if (state == eGameServerConnectionState::SignedIn) {
        m_LastErrorCode = 0;
        m_LastErrorMsg = Qe::String();
        GameServerConnection* c = ConnectionKESTGameServer();
        UserProfileGameServerSection& section = userProfile.gameServer();
        section.SetUserID(c->GetUserID());
        section.SetUserKey(c->GetUserKey());
        userProfile.write();
    }
    // Raised for every state, not just a sign-in, and last, so listeners already find the new
    // state and the saved id.
    loginEvent(static_cast<int>(state));
}

void cKESTGameServer::SetLastErrorMsg(Qe::PureString key) {
    m_LastErrorMsg = key.isEmpty() ? Qe::String() : Qe::String(key);
}

// -------------------------------------------------------- internal process

cKGSNetworkStartInternalProcess::cKGSNetworkStartInternalProcess()
    : Process("cKGSNetworkStartInternalProcess", true) {}

// A process cancelled before step 3 completes has not unhooked itself, and the event would keep a
// pointer to it.
cKGSNetworkStartInternalProcess::~cKGSNetworkStartInternalProcess() { Unhook(); }

void cKGSNetworkStartInternalProcess::Unhook() {
    if (Singleton<GameServer>::Exists() && ConnectionKESTGameServer()) ConnectionKESTGameServer()->signinFailed.UnregisterEventHandler(this);
}

void cKGSNetworkStartInternalProcess::Connect() {
    m_ConnectionError = 0;
    // Hooked up before connecting, so a failure raised during the call is caught too.
    ConnectionKESTGameServer()->signinFailed.Register<cKGSNetworkStartInternalProcess, &cKGSNetworkStartInternalProcess::OnConnectionError>(
        this);
    if (net.IsUserOnline()) {
        const Qe::PureUcs2 wide = net.GetUserOnlineName();
        char name[256];
        // Whole characters only, within what the register request's 1L
        // string carries (255 bytes).
        int n = Qe::Utf8Util::encode(wide.data(), wide.length(), name, 255);
        // The length drops before each new try: 130 two-byte characters need 260 bytes, so 129
        // (258) and 128 (256) fail and 127 (254) fits. If nothing fits, the name is sent empty.
        for (int length = wide.length(); n < 0 && length > 0;)
            n = Qe::Utf8Util::encode(wide.data(), --length, name, 255);
        const Qe::PureString utf8(name, n > 0 ? n : 0);
        GameServer::Get()->Setup(cKESTGameServer::MakeParams(utf8, 1, net.GetUserOnlineID().name,
                                                             cKESTGameServer::GetAccountPassword()));
        GameServer::Get()->Connect();
    } else {
        // Without an online user there is no identity to present, so Setup is skipped and only the
        // address and title are given.
        ConnectionKESTGameServer()->Connect(gPTSHandler.GetRegServerIP(), cKESTGameServer::kTitleID, cKESTGameServer::kTitleNumber);
    }
}

bool cKGSNetworkStartInternalProcess::OnWork(double) {
    switch (m_Step) {
    case 0:
        m_Step = 2;
        return HasError();
    case 2:
        // Another caller, such as the resume handler, may have an attempt under way; it is left to
        // end before this one starts.
        if (IsConnectingOrSigningIn()) return HasError();
        Connect();
        // Falls through in the same tick, which relies on Connect having changed the state
        // already: step 3 takes any state other than connecting or signing in as the final
        // outcome.
        m_Step = 3;
        [[fallthrough]];
    case 3:
        if (IsConnectingOrSigningIn()) return false;
        if (ConnectionState() != eGameServerConnectionState::SignedIn) SetError(kErrorNotSignedIn);
        Unhook();
        return true;
    default:
        Qe::fatal("cKGSNetworkStartInternalProcess: unknown step");
    }
}

// ----------------------------------------------------------- start process

cKGSNetworkStartProcess::cKGSNetworkStartProcess(bool silent, bool noErrors, Completion completion)
    : Process("cKGSNetworkStartProcess", true), m_Silent(silent), m_ShowErrors(!noErrors), m_Completion(completion) {}

cKGSNetworkStartProcess::~cKGSNetworkStartProcess() = default;

bool cKGSNetworkStartProcess::OnWork(double) {
    // Checked ahead of the steps, so a cancel wins over a result that arrives in the same tick.
    // OnStop then ends the child processes.
    if (m_WaitBox && m_WaitBox->IsCanceled()) {
        Cancel();
        return false;
    }
    switch (m_Step) {
    case 0:
        if (!net.IsInternet()) {
            SetError(kErrorNoInternet);
            // Step 4 is set first: without a popup, or when it is cancelled, the process ends
            // there with its error, while OnRetry moves it back to step 1.
            m_Step = 4;
            PopErrorMsg();
            return false;
        }
        m_Step = 1;
        [[fallthrough]];
    case 1:
        if (ConnectionState() != eGameServerConnectionState::SignedIn) {
            RCOReference<cKGSNetworkStartInternalProcess>& shared = m_GlobalNetworkStartInstance;
            if (!shared || shared->GetState() == eProcessState::Finished) shared = new cKGSNetworkStartInternalProcess();
            m_Internal = shared;
            WaitForProcess(RCOReference<Process>(m_Internal.Get()), eSubProcessFinishTask::None,
                           eSubProcessFinishTask::None, eSubProcessFinishTask::Cancel, eProcessState::Finished);
            m_ConnectionError = 0;
            m_Step = 3;
            PopWaitMsgBox();
            return false;
        }
        m_Step = 4;
        break;
    case 3: {
        if (!m_Internal || !m_Internal->HasError()) {
            CloseWaitMsgBox(false);
            m_Step = 4;
            m_Internal.Clear();
            return false;
        }
        const int code = m_Internal->GetErrorCode();
        // Code 3 gets one silent second try, then its error is final; code 64 is reported at once.
        // The flag is not reset, so the silent try is spent once per process, even across the
        // popup's retry.
        if (!m_Retried && code != kErrorNeedAccountSignIn) {
            // The failed attempt's error (taken over while waiting) is not
            // this attempt's outcome.
            ClearError();
            m_Retried = true;
            m_Step = 1;
            return false;
        }
        // CreateErrorPopup reads both this value and the error code, so they are set before
        // PopErrorMsg.
        m_ConnectionError = m_Internal->GetConnectionError();
        SetError(code);
        m_Step = 4;
        PopErrorMsg();
        m_Internal.Clear();
        return false;
    }
    case 4:
        break;
    default:
        Qe::fatal("cKGSNetworkStartProcess: unknown step");
    }
    if (m_Completion.getObject()) m_Completion(!HasError());
    return true;
}

void cKGSNetworkStartProcess::PopWaitMsgBox() {
    if (m_Silent || m_WaitBox) return;
    m_WaitBox = new cGUIWaitMsgBoxProcess("PLEASEWAIT", 1.0f, 0, 10, 0);
    m_WaitBox->SetCancelable("MBCANCEL", cGUIWaitMsgBoxProcess::Handler());
}

// With `now` the box is dropped at once, so an error popup can take its place and a retry can open
// a new one. Otherwise the process waits until the box has ended.
void cKGSNetworkStartProcess::CloseWaitMsgBox(bool now) {
    if (!m_WaitBox) return;
    m_WaitBox->Invalidate(now);
    if (now) {
        m_WaitBox.Clear();
        return;
    }
    WaitForProcess(RCOReference<Process>(m_WaitBox.Get()), eSubProcessFinishTask::None, eSubProcessFinishTask::None,
                   eSubProcessFinishTask::Cancel, eProcessState::Finished);
}

void cKGSNetworkStartProcess::PopErrorMsg() {
    if (!m_ShowErrors) return;
    CloseWaitMsgBox(true);
    m_ErrorPopup = CreateErrorPopup(
        2, false, Qe::Delegate<void(cGUIMsgBoxProcess*)>::create<cKGSNetworkStartProcess, &cKGSNetworkStartProcess::OnRetry>(this));
    WaitForProcess(RCOReference<Process>(m_ErrorPopup.Get()), eSubProcessFinishTask::None, eSubProcessFinishTask::None,
                   eSubProcessFinishTask::Cancel, eProcessState::Finished);
}

void cKGSNetworkStartProcess::OnRetry(cGUIMsgBoxProcess* box) {
    if (box != m_ErrorPopup.Get()) return;
    // A later success reports success and records code 0.
    ClearError();
    m_ConnectionError = 0;
    m_Step = 1;
}

// A retry button is given for codes 2 and 64, or for any code with `retryAlways`. The numeric
// detail is added only to popups without retry, and only when the connection gave a reason; code 1
// keeps its plain text.
RCOReference<cGUIMsgBoxProcess> cKGSNetworkStartProcess::CreateErrorPopup(int kind, bool retryAlways,
                                                                         Qe::Delegate<void(cGUIMsgBoxProcess*)> retry) {
    const int code = GetErrorCode();
    const bool offersRetry = retryAlways || code == kErrorNeedAccount || code == kErrorNeedAccountSignIn;
    const char* key = ErrorKey(code);
    RCOReference<cGUIMsgBoxProcess> box;
    if (code != kErrorNoInternet && !offersRetry && m_ConnectionError != 0) {
        const Qe::PureUcs2 translated = StringTable::sInstance.getData(Qe::PureString(key));
        char text[512];
        int n = Qe::Utf8Util::encode(translated.data(), translated.length(), text, 400);
        if (n < 0) n = 0;
        const int magnitude = m_ConnectionError < 0 ? -m_ConnectionError : m_ConnectionError;
        // The code fills the upper 16 bits and the connection error, without its sign, the lower:
        // code 3 with error -5 gives 3 * 65536 + 5 = 0x30005. The remainder keeps large errors out
        // of the code's bits, so 70000 appears as 4464.
        const u32 detail = static_cast<u32>(code) * 65536u + static_cast<u32>(magnitude % 65536);
        Qe::String line;
        line.format("%n\n(0x%n)", Qe::PureString(text, n), Qe::fu32(8, 2, detail, 16));
        box = new cGUIMsgBoxProcess(line, static_cast<unsigned>(kind), 1, 0);
    } else {
        box = new cGUIMsgBoxProcess(key, static_cast<unsigned>(kind), 1, 0);
    }
    if (offersRetry) {
        box->AddFunction("MBRETRY", 0, retry, 0);
        box->AddFunction("MBCANCEL", 1, cGUIMsgBoxProcess::Handler(), 0);
    } else {
        box->AddFunction("MBOK", 0, cGUIMsgBoxProcess::Handler(), 0);
    }
    return box;
}

// Returns false until the child processes have ended, one after the other; the facade gets the
// outcome only then. A success records code 0 and an empty message, clearing what an earlier
// attempt left.
bool cKGSNetworkStartProcess::OnStop(double) {
    // True while the process is still ending: this process waits for it.
    if (CancelProcessAndWait(RCOReference<Process>(m_Internal.Get()))) return false;
    if (CancelProcessAndWait(RCOReference<Process>(m_ErrorPopup.Get()))) return false;
    if (CancelProcessAndWait(RCOReference<Process>(m_WaitBox.Get()))) return false;
    gKESTGameServer.SetLastErrorCode(GetErrorCode());
    gKESTGameServer.SetLastErrorMsg(HasError() ? Qe::PureString(ErrorKey(GetErrorCode())) : Qe::PureString());
    return true;
}
