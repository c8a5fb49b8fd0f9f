#pragma once
// The platform game service's sign-in and the small platform processes
// around it. On this platform the player signs in through the platform's
// own game-service screens: the sign-in process only tells the player so
// and reports failure. The presence handler, the outside tournament game
// and the social-publishing factories have no work here.
#include "Process/Online/KPSkillzGameProcess.h"
#include "Process/PlatformLib/Process.h"
#include "qe/Delegate.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

class cGUIWaitMsgBoxProcess;

class cThirdpartySignInProcess : public PlatformLib::Process {
public:
    using Done = Qe::Delegate<void(bool)>;

    // A registered sign-in process. `noWaitBox`: no "PLEASEWAIT" box;
    // `messageMode`: the "SIGNIN_GAMECENTER" message first.
    static PlatformLib::RCOReference<cThirdpartySignInProcess> Create(Done done, bool noWaitBox, bool messageMode);

    bool OnStart(double dt) override;
    bool OnWork(double dt) override;
    bool OnStop(double dt) override;
    bool OnCancel(double dt) override;
    // Also before the process has started: no callback, no box left open.
    void Cancel() override;

    // The "PLEASEWAIT" box, cancelable with "MBCANCEL" (at most one).
    void PopWaitMsgBox();
    const PlatformLib::RCOReference<cGUIWaitMsgBoxProcess>& GetWaitBox() const { return m_WaitBox; }
    int GetStage() const { return m_Stage; }

private:
    cThirdpartySignInProcess(Done done, bool noWaitBox, bool messageMode);
    void OnWaitBoxCancel(cGUIWaitMsgBoxProcess* box);
    void CloseWaitBox();

    u8 m_NoWaitBox;
    u8 m_MessageMode;
    s32 m_Stage;
    Done m_Done;
    PlatformLib::RCOReference<cGUIWaitMsgBoxProcess> m_WaitBox;
};

// The notice that the platform game service is not signed in: a
// "SIGNIN_GAMECENTER" box the player closes with
// "GAMECENTER_NOT_CONNECTED_ACCEPT".
class ciOSGameCenterNotConnectedProcess : public PlatformLib::Process {
public:
    ciOSGameCenterNotConnectedProcess();
    bool OnStart(double dt) override;
    bool OnWork(double dt) override;
    bool OnStop(double dt) override;
    const PlatformLib::RCOReference<cGUIWaitMsgBoxProcess>& GetBox() const { return m_Box; }

private:
    PlatformLib::RCOReference<cGUIWaitMsgBoxProcess> m_Box;
};

class cPinballPresenceHandler : public PlatformLib::Process {
public:
    static PlatformLib::RCOReference<cPinballPresenceHandler> Create();
    bool OnWork(double) override { return true; }
    virtual void SetPresence(const Qe::PureString&) {}

private:
    cPinballPresenceHandler();
    s32 m_Value = 0;
};


// Social publishing has no process on this platform: both answer null.
class cPinballPrepareFBPublishProcess : public PlatformLib::Process {
public:
    static PlatformLib::RCOReference<cPinballPrepareFBPublishProcess> Create();

private:
    cPinballPrepareFBPublishProcess();
};

class cPinballFBPublishProcess : public PlatformLib::Process {
public:
    static PlatformLib::RCOReference<cPinballFBPublishProcess> Create(const Qe::PureUcs2& message, const Qe::PureUcs2& story,
                                                                     int contextId, long long score);

private:
    cPinballFBPublishProcess();
};

// The shell's hooks: the sign-in (startSignIn), the not-connected notice
// (requestAuthentication, never two at once) and the presence handler
// (onAppletInit, setPresence).
void installSignInProcesses();
void removeSignInProcesses();
// The running not-connected notice, null when none.
ciOSGameCenterNotConnectedProcess* GetNotConnectedProcess();
// The application's presence handler, null before onAppletInit.
cPinballPresenceHandler* GetPresenceHandler();
