/*
 * Drives a result screen through its life without a real clock or a remote account. SetUp mounts
 * the merged packages and strings, empties the local game service and signs a player in; a test
 * then builds one screen, adds players, scores and table entries, and steps it frame by frame.
 * Simulated time lives in `now`, which Frame and Tick advance and pass to the process manager.
 * BuildScreen has to come before Activate, Frame or Button, as these use the screen or its handler
 * unchecked. TearDown puts the shared global state back for the next test.
 */
#include "ResultRig.h"
#include "wob/Process/Online/support/GameServiceFixture.h"

#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"

#include <gtest/gtest.h>

// The fixture's part of the rig (it needs GoogleTest; the benchmark links
// the rest).
namespace ResultRig {

void ScreenFixture::SetUp()
{
    ComponentFixture::SetUp();
    cClassRTIRegistry::GetInstance().Initialize();
    installResultScreens();
    AddLBFiles(packages);
    AddHSFiles(packages);
    AddResultFiles(packages);
    rig.Mount(packages);
    rig.SetStrings(std::string("hello=Hello\n") + LBStrings() + ResultStrings());
    LocalGameService::Get().Clear();
    GameCenter::LocalPlayer() = GameCenterLocalPlayer();
    // Starting 1000 seconds past the manager's last time keeps the times passed to UpdateAt ahead
    // of those an earlier test reached.
    now = PlatformLib::gProcessManager.GetLastTime() + 1000.0;
    savedActiveTable = gActiveTableID;
    gActiveTableID = -1;
    SignIn("G:100", "Me");
}

void ScreenFixture::TearDown()
{
    // A test that stopped early may leave the screen active or its movie shown, so both are ended
    // before the screen is destroyed.
    if (screen) {
        if (screen->IsActive()) screen->Deactivated();
        if (screen->GetMovie() && screen->GetMovie()->IsShown()) screen->GetMovie()->Hide();
    }
    screen.reset();
    handler = nullptr;
    // Lifting the hold before the ticks lets answers still held come out here, not in the next
    // test.
    LocalGameService::Get().holdAnswers = false;
    Tick(3);
    LocalGameService::Get().Clear();
    GameCenter::LocalPlayer() = GameCenterLocalPlayer();
    net.SetUserOnlineID(PlatformLib::OnlineID());
    net.SetUserOnlineName(Qe::PureUcs2());
    PlatformLib::NetworkStatus::SetNetworkType(0);
    net.Update();
    gTableInfoHolder.Reset();
    gActiveTableID = savedActiveTable;
    ComponentFixture::TearDown();
}

GUI::cGUIScreenHandler* ScreenFixture::BuildScreen(const std::string& name, const std::string& block)
{
    screen = ResultRig::BuildScreen(name, block, scene, handler);
    EXPECT_NE(screen, nullptr) << block;
    return handler;
}

void ScreenFixture::Activate(int arg)
{
    screen->Activate(static_cast<unsigned>(arg));
}

void ScreenFixture::Deactivate(int arg)
{
    screen->Deactivate(static_cast<unsigned>(arg));
}

void ScreenFixture::Frame(float dt)
{
    now += dt;
    PlatformLib::gProcessManager.UpdateAt(now);
    if (screen->GetMovie()) screen->GetMovie()->Process(dt);
    screen->Update(dt);
}

void ScreenFixture::Frames(int n, float dt)
{
    for (int i = 0; i < n; ++i) Frame(dt);
}

void ScreenFixture::Settle()
{
    // The limit of 200 frames ends the wait for a screen that never opens; the state is not
    // reported, so the test has to check it.
    for (int i = 0; i < 200 && screen->GetState() != GUI::cGUIScreen::StateActive; ++i) Frame();
}

void ScreenFixture::Enter(int arg)
{
    Activate(arg);
    Settle();
    Frames(2);
}

void ScreenFixture::Leave(int arg)
{
    Deactivate(arg);
    for (int i = 0; i < 200 && screen->GetState() != GUI::cGUIScreen::StateInactive; ++i) Frame();
}

bool ScreenFixture::Button(int button, s16 type)
{
    GUI::sButtonEventData event;
    event.button = button;
    event.type = type;
    return handler->OnButtonEvent(event);
}

void ScreenFixture::SignIn(const char* id, const char* alias)
{
    GameServiceTest::SignInPlayer(id, alias);
}

void ScreenFixture::Player(const std::string& id, const std::string& alias, int board, long long score, bool isFriend)
{
    LocalGameService& service = LocalGameService::Get();
    service.AddPlayer(id.c_str(), alias.c_str());
    if (isFriend) GameCenter::LocalPlayer().friends.add(Qe::String(id.c_str()));
    const Qe::String category = GameCenter::convertLB(board);
    service.SetScore(category, id.c_str(), score);
}

void ScreenFixture::Table(int contextId, int allTime, int weekly, int multi)
{
    Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(contextId);
    entry->m_AllTimeLBID = allTime;
    entry->m_WeeklyLBID = weekly;
    entry->m_MultiLBID = multi;
}

void ScreenFixture::Tick(int n)
{
    // Steps the process manager alone, so it also works with no screen, as in TearDown.
    for (int i = 0; i < n; ++i) {
        now += 1.0 / 60.0;
        PlatformLib::gProcessManager.UpdateAt(now);
    }
}

} // namespace ResultRig
