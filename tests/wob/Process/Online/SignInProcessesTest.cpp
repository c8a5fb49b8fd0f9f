// The platform sign-in and its notices: the sign-in message and the
// callback's false, the cancelable wait box, the not-connected notice
// (one at a time) and the processes with no work on this platform.
#include "wob/Process/Online/support/ProcessTicks.h"
#include "wob/WOB_GUI/MsgBox/support/MsgBoxTestLayer.h"

#include "Process/Online/SignInProcesses.h"
#include "shell/ShellHooks.h"
#include "shell/StringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using MsgBoxTest::MsgBoxTestLayer;
using MsgBoxTest::Narrow;
using MsgBoxTest::ScopedMsgBoxService;
using PlatformLib::eProcessState;
using PlatformLib::RCOReference;

// Keeps the callback's values in the order they came, so one comparison tells how often it ran as
// well as what it said: an empty list means it was not called, two entries mean two calls.
struct Answers {
    std::vector<bool> seen;
    void Done(bool ok) { seen.push_back(ok); }
};

class SignInTest : public ::testing::Test, protected OnlineTest::ProcessTicks {
protected:
    SignInTest()
    {
        // The members are built before this body runs, so the message box service already stands
        // when the texts go in. The table is global and the destructor clears it again, so no
        // other test finds these keys.
        const std::string table = "SIGNIN_GAMECENTER=Sign in on the game service\nMBOK=OK\nPLEASEWAIT=Please wait\n"
                                  "MBCANCEL=Cancel\nGAMECENTER_NOT_CONNECTED_ACCEPT=Accept\n";
        StringTable::sInstance.addText("signin.lst", table.data(), static_cast<int>(table.size()), true);
        // The tests that go through shellHooks depend on this call; the destructor takes the hooks
        // out before the members are destroyed.
        installSignInProcesses();
    }
    ~SignInTest() override
    {
        removeSignInProcesses();
        StringTable::sInstance.clear();
    }
    MsgBoxTestLayer& Layer() { return *service.layer; }
    std::string Shown() { return Layer().Box() ? Narrow(Layer().Box()->m_Text) : std::string(); }
    cThirdpartySignInProcess::Done Callback()
    {
        // The delegate holds a plain pointer to the fixture's answers, so a process must not call
        // it after the fixture is gone.
        return cThirdpartySignInProcess::Done::create<Answers, &Answers::Done>(&answers);
    }

    ScopedMsgBoxService service{[this] { Tick(); }};
    Answers answers;
};

TEST_F(SignInTest, TheMessageModeShowsTheSignInTextThenAnswersFalse)
{
    // The last argument picks the message mode. The one before it, when true, keeps the wait box
    // from opening, as the quiet process further down shows.
    RCOReference<cThirdpartySignInProcess> signIn = cThirdpartySignInProcess::Create(Callback(), false, true);
    Tick(3);
    EXPECT_EQ(Shown(), "Sign in on the game service");
    // Buttons() gives the string keys, not the looked-up captions: "MBOK" here although the table
    // says "OK". Shown() gives the looked-up text.
    EXPECT_EQ(Layer().Buttons(), std::vector<std::string>{"MBOK"});
    EXPECT_TRUE(signIn->GetWaitBox().IsNull());
    EXPECT_TRUE(answers.seen.empty()) << "the callback waits for the message";
    ASSERT_TRUE(Layer().Press(0));
    RunOut(signIn.Get());
    EXPECT_EQ(signIn->GetErrorCode(), -1);
    EXPECT_EQ(answers.seen, std::vector<bool>{false});
}

TEST_F(SignInTest, TheShellsSignInHookStartsTheMessageMode)
{
    shellHooks.startSignIn(Callback());
    Tick(3);
    EXPECT_EQ(Shown(), "Sign in on the game service");
    ASSERT_TRUE(Layer().Press(0));
    // The hook hands back no process to run out, so a fixed number of frames stands in for RunOut.
    Tick(10);
    EXPECT_EQ(answers.seen, std::vector<bool>{false});
}

TEST_F(SignInTest, TheWaitBoxIsOneAtMostAndCancellingItCallsNothing)
{
    // Cancelled by the wait box's button before it has failed.
    RCOReference<cThirdpartySignInProcess> signIn = cThirdpartySignInProcess::Create(Callback(), false, false);
    signIn->PopWaitMsgBox();
    // Holding a reference keeps the first box alive, so the pointer comparison below cannot be
    // fooled by a new box at the same address.
    const RCOReference<cGUIWaitMsgBoxProcess> box = signIn->GetWaitBox();
    ASSERT_FALSE(box.IsNull());
    signIn->PopWaitMsgBox();
    EXPECT_EQ(signIn->GetWaitBox().Get(), box.Get()) << "one wait box";
    signIn->Cancel();
    RunOut(signIn.Get());
    EXPECT_TRUE(signIn->IsCanceled());
    EXPECT_TRUE(signIn->GetWaitBox().IsNull());
    // The cancelled process adds nothing to the list, which is why the next one is expected to
    // leave exactly one false in it.
    EXPECT_TRUE(answers.seen.empty());

    // Left alone it fails at its first step and closes the box.
    RCOReference<cThirdpartySignInProcess> failing = cThirdpartySignInProcess::Create(Callback(), false, false);
    RunOut(failing.Get());
    EXPECT_EQ(failing->GetErrorCode(), -1);
    EXPECT_EQ(answers.seen, std::vector<bool>{false});

    // Without a wait box none opens.
    RCOReference<cThirdpartySignInProcess> quiet = cThirdpartySignInProcess::Create(Callback(), true, false);
    quiet->PopWaitMsgBox();
    EXPECT_TRUE(quiet->GetWaitBox().IsNull());
    RunOut(quiet.Get());
    // The list runs on through the whole test: one false from the failing process, one from the
    // quiet one. The extra parentheses keep the comma in the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(answers.seen, (std::vector<bool>{false, false}));
}

TEST_F(SignInTest, TheNotConnectedNoticeRunsOnceUntilAccepted)
{
    shellHooks.requestAuthentication();
    ciOSGameCenterNotConnectedProcess* notice = GetNotConnectedProcess();
    ASSERT_NE(notice, nullptr);
    shellHooks.requestAuthentication();
    EXPECT_EQ(GetNotConnectedProcess(), notice) << "never two at once";
    Tick(3);
    EXPECT_EQ(Shown(), "Sign in on the game service");
    EXPECT_EQ(Layer().Buttons(), std::vector<std::string>{"GAMECENTER_NOT_CONNECTED_ACCEPT"});
    // The box lists one button, yet the press that must succeed is number 1, so the number is not
    // a position in the list Buttons() returns.
    ASSERT_TRUE(Layer().Press(1));
    Tick(10);
    // The notice is no longer registered once accepted; the raw pointer taken above must not be
    // used from here on.
    EXPECT_EQ(GetNotConnectedProcess(), nullptr);
    // Accepted, a later request shows the notice again.
    shellHooks.requestAuthentication();
    EXPECT_NE(GetNotConnectedProcess(), nullptr);
}

TEST_F(SignInTest, PresenceTournamentAndPublishingHaveNoWorkHere)
{
    // The handler does not exist until onAppletInit has run, so code that asks earlier gets null.
    EXPECT_EQ(GetPresenceHandler(), nullptr);
    shellHooks.onAppletInit();
    ASSERT_NE(GetPresenceHandler(), nullptr);
    EXPECT_EQ(GetPresenceHandler()->GetName(), "cPinballPresenceHandler");
    shellHooks.setPresence(Qe::PureString("playing"));
    RunOut(GetPresenceHandler());
    EXPECT_EQ(GetPresenceHandler()->GetState(), eProcessState::Finished);

    RCOReference<cKPSkillzGameProcess> skillz(new cKPSkillzGameProcess());
    // The name it reports lacks the "KP" of the class name; look-ups by name have to use the
    // reported one.
    EXPECT_EQ(skillz->GetName(), "cSkillzGameProcess");
    RunOut(skillz.Get());
    EXPECT_EQ(skillz->GetState(), eProcessState::Finished);

    // Both Create calls answer a null reference instead of a process that ends at once, so callers
    // must test the result before using it.
    EXPECT_TRUE(cPinballPrepareFBPublishProcess::Create().IsNull());
    EXPECT_TRUE(cPinballFBPublishProcess::Create(Qe::PureUcs2(), Qe::PureUcs2(), 1, 100).IsNull());
}

}} // namespace
