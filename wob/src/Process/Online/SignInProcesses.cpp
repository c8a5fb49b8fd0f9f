/*
 * Puts up the boxes that answer a sign-in request on this platform and plugs them into the shell's
 * hooks. A sign-in process shows a message or a wait box, ends with an error and passes false to
 * its callback; cancelling it drops the callback instead. The not-connected notice runs until its
 * box is closed. The notice and the presence handler sit in function-local references that the
 * hook functions fill, the two getters read and removeSignInProcesses empties.
 */
#include "Process/Online/SignInProcesses.h"

#include "WOB_GUI/GUIMsgBox.h"
#include "shell/ShellHooks.h"

using PlatformLib::RCOReference;

// ---- sign-in ------------------------------------------------------------------------------------

RCOReference<cThirdpartySignInProcess> cThirdpartySignInProcess::Create(Done done, bool noWaitBox, bool messageMode)
{
    return RCOReference<cThirdpartySignInProcess>(new cThirdpartySignInProcess(done, noWaitBox, messageMode));
}

// Stage 0 is the message still to be shown and stage 1 the end of the process, so message mode
// starts at 0 and the plain mode goes straight to 1.
cThirdpartySignInProcess::cThirdpartySignInProcess(Done done, bool noWaitBox, bool messageMode)
    : Process(Qe::PureString("cThirdpartySignInProcess"), true), m_NoWaitBox(noWaitBox ? 1 : 0),
      m_MessageMode(messageMode ? 1 : 0), m_Stage(messageMode ? 0 : 1), m_Done(done)
{
}

bool cThirdpartySignInProcess::OnStart(double)
{
    if (!m_MessageMode) PopWaitMsgBox();
    return true;
}

void cThirdpartySignInProcess::PopWaitMsgBox()
{
    // A second call leaves the box already held alone, and with noWaitBox the method does nothing.
    if (m_NoWaitBox || !m_WaitBox.IsNull()) return;
    m_WaitBox = RCOReference<cGUIWaitMsgBoxProcess>(new cGUIWaitMsgBoxProcess(Qe::PureString("PLEASEWAIT"), 1.0f, 0, 10, 0));
    m_WaitBox->SetCancelable(
        Qe::PureString("MBCANCEL"),
        cGUIWaitMsgBoxProcess::Handler::create<cThirdpartySignInProcess, &cThirdpartySignInProcess::OnWaitBoxCancel>(this));
}

void cThirdpartySignInProcess::OnWaitBoxCancel(cGUIWaitMsgBoxProcess* box)
{
    // Only the box held now may cancel the process; a call from one that CloseWaitBox has already
    // let go is ignored.
    if (box && box == m_WaitBox.Get()) Cancel();
}

bool cThirdpartySignInProcess::OnWork(double)
{
    if (m_Stage == 0) {
        RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess(Qe::PureString("SIGNIN_GAMECENTER"), 2, 1, 0));
        box->AddFunction(Qe::PureString("MBOK"), 0, cGUIMsgBoxProcess::Handler(), 0);
        WaitForProcess(RCOReference<Process>(box.Get()), PlatformLib::eSubProcessFinishTask::None,
                       PlatformLib::eSubProcessFinishTask::None, PlatformLib::eSubProcessFinishTask::Cancel,
                       PlatformLib::eProcessState::Finished);
        // Set before returning, so the next OnWork call goes on to the error below and does not
        // open a second message.
        m_Stage = 1;
        return HasError();
    }
    // No sign-in succeeds here: the player signs in on the platform's screens.
    SetError(m_Stage == 1 ? -1 : -2);
    return HasError();
}

void cThirdpartySignInProcess::CloseWaitBox()
{
    if (m_WaitBox.IsNull()) return;
    m_WaitBox->Invalidate(true);
    m_WaitBox = RCOReference<cGUIWaitMsgBoxProcess>();
}

bool cThirdpartySignInProcess::OnStop(double)
{
    CloseWaitBox();
    if (m_Done) {
        // The callback is copied to a local and the member cleared before the call, so it runs at
        // most once even if it leads back into this process.
        const Done done = m_Done;
        m_Done = Done();
        done(!HasError());
    }
    return true;
}

bool cThirdpartySignInProcess::OnCancel(double)
{
    m_Done = Done();
    CloseWaitBox();
    return true;
}

void cThirdpartySignInProcess::Cancel()
{
    // Callback and box are dropped before the base class acts, so nothing it triggers can still
    // reach the caller.
    m_Done = Done();
    CloseWaitBox();
    Process::Cancel();
}

// ---- not connected -------------------------------------------------------------------------------

ciOSGameCenterNotConnectedProcess::ciOSGameCenterNotConnectedProcess()
    : Process(Qe::PureString("ciOSGameCenterNotConnectedProcess"), true)
{
}

bool ciOSGameCenterNotConnectedProcess::OnStart(double)
{
    m_Box = RCOReference<cGUIWaitMsgBoxProcess>(new cGUIWaitMsgBoxProcess(Qe::PureString("SIGNIN_GAMECENTER"), 0.0f, 0, 10, 0));
    m_Box->SetCancelable(Qe::PureString("GAMECENTER_NOT_CONNECTED_ACCEPT"), cGUIWaitMsgBoxProcess::Handler());
    return true;
}

bool ciOSGameCenterNotConnectedProcess::OnWork(double)
{
    // Polls the box, as its cancel handler is left empty; a missing box counts as closed, so the
    // process does not wait for one.
    return m_Box.IsNull() || m_Box->IsCanceled() || m_Box->GetState() == PlatformLib::eProcessState::Finished;
}

bool ciOSGameCenterNotConnectedProcess::OnStop(double)
{
    m_Box = RCOReference<cGUIWaitMsgBoxProcess>();
    return true;
}

// ---- presence, outside tournament, publishing ------------------------------------------------------

RCOReference<cPinballPresenceHandler> cPinballPresenceHandler::Create()
{
    return RCOReference<cPinballPresenceHandler>(new cPinballPresenceHandler());
}

cPinballPresenceHandler::cPinballPresenceHandler() : Process(Qe::PureString("cPinballPresenceHandler"), true) {}


RCOReference<cPinballPrepareFBPublishProcess> cPinballPrepareFBPublishProcess::Create()
{
    return RCOReference<cPinballPrepareFBPublishProcess>();
}

cPinballPrepareFBPublishProcess::cPinballPrepareFBPublishProcess()
    : Process(Qe::PureString("cPinballPrepareFBPublishProcess"), true)
{
}

RCOReference<cPinballFBPublishProcess> cPinballFBPublishProcess::Create(const Qe::PureUcs2&, const Qe::PureUcs2&, int,
                                                                         long long)
{
    return RCOReference<cPinballFBPublishProcess>();
}

cPinballFBPublishProcess::cPinballFBPublishProcess() : Process(Qe::PureString("cPinballFBPublishProcess"), true) {}

// ---- hooks -----------------------------------------------------------------------------------------

namespace {

RCOReference<ciOSGameCenterNotConnectedProcess>& notConnected()
{
    // Built on first use and kept for the life of the program; returned by reference so callers
    // can replace or clear it in place.
    static RCOReference<ciOSGameCenterNotConnectedProcess> process;
    return process;
}

RCOReference<cPinballPresenceHandler>& presence()
{
    static RCOReference<cPinballPresenceHandler> handler;
    return handler;
}

void startSignIn(Qe::Delegate<void(bool)> done)
{
    // Message mode with the wait box allowed: OnStart opens nothing, the first OnWork shows the
    // message, the next sets error -1 and OnStop calls done(false).
    cThirdpartySignInProcess::Create(done, false, true);
}

void requestAuthentication()
{
    RCOReference<ciOSGameCenterNotConnectedProcess>& running = notConnected();
    // A finished notice stays in the reference until the next request, so its state has to be
    // checked as well as null.
    if (!running.IsNull() && running->GetState() != PlatformLib::eProcessState::Finished) return;
    running = RCOReference<ciOSGameCenterNotConnectedProcess>(new ciOSGameCenterNotConnectedProcess());
}

void appletInit()
{
    presence() = cPinballPresenceHandler::Create();
}

void setPresence(Qe::PureString text)
{
    if (!presence().IsNull()) presence()->SetPresence(text);
}

} // namespace

void installSignInProcesses()
{
    // Removing first lets this be called again without handlers left over from an earlier call.
    removeSignInProcesses();
    shellHooks.startSignIn.add(HookRank::Default, &startSignIn);
    shellHooks.requestAuthentication.add(HookRank::Default, &requestAuthentication);
    shellHooks.onAppletInit.add(HookRank::Default, &appletInit);
    shellHooks.setPresence.add(HookRank::Default, &setPresence);
}

void removeSignInProcesses()
{
    shellHooks.startSignIn.remove(&startSignIn);
    shellHooks.requestAuthentication.remove(&requestAuthentication);
    shellHooks.onAppletInit.remove(&appletInit);
    shellHooks.setPresence.remove(&setPresence);
    // Drops the reference only: a notice still open is not cancelled here, but
    // GetNotConnectedProcess no longer finds it.
    notConnected() = RCOReference<ciOSGameCenterNotConnectedProcess>();
    presence() = RCOReference<cPinballPresenceHandler>();
}

ciOSGameCenterNotConnectedProcess* GetNotConnectedProcess()
{
    RCOReference<ciOSGameCenterNotConnectedProcess>& running = notConnected();
    if (running.IsNull() || running->GetState() == PlatformLib::eProcessState::Finished) return nullptr;
    return running.Get();
}

cPinballPresenceHandler* GetPresenceHandler()
{
    return presence().Get();
}
