// Launchers and ball savers on the rig: sensor masks set by hand, the
// launcher's frame step called as the ball manager will call it, logic time
// moved by the rig's frames.
#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/RGX/BallManager.h"
#include "LogCapture.h"
#include "PlayfieldRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

// A probe named after each signal: "launch.void", "on.void", ...
std::string Probes(const char* object, std::initializer_list<const char*> voids) {
    std::string text;
    for (const char* signal : voids)
        text += std::string(signal) + " = SignalProbe()\nconnect(" + object + "." + signal + ", " + signal + ".void)\n";
    return text;
}

const std::string kSaver = "saver = BallSaver()\nsaver.defaultTime = 10\n" + Probes("saver", {"on", "off", "ballSaved"});

bool IsPlunger(const std::string& type) { return type != "Launcher"; }

std::string LauncherDescription(const std::string& type) {
    std::string text = "house = Sensor()\nlane = Sensor()\nl = " + type + "()\nl.ballHouse = house\n" + kSaver;
    if (!IsPlunger(type))
        return text + "l.ballin_sensor = lane\nl.launchTimeOut = 1.0\n" +
               Probes("l", {"launch", "ballLaunchedManualy", "startBallCam"});
    text += Probes("l", {"prepareBall", "autoLaunchNeed", "maunualLaunchNeed"}) +
            "AutoLaunch = SignalProbe()\nconnect(l.AutoLaunch, AutoLaunch.bool)\n";
    if (type == "PlungerLauncer_preNG") text += Probes("l", {"startBallSaverAfterLaunch"});
    return text;
}

struct LauncherRig : PlayfieldRig {
    explicit LauncherRig(const std::string& type) : PlayfieldRig(LauncherDescription(type), false) {
        l = Get<LauncherBase>("l");
        GiveSensor(Get<TSSensor>("house"));
        GiveSensor(Get<TSSensor>("lane"));
    }
    void House(u32 previous, u32 current) { GiveSensor(Get<TSSensor>("house"), previous, current); }
    void Lane(u32 previous, u32 current) { GiveSensor(Get<TSSensor>("lane"), previous, current); }
    // One logic frame, which ends with the ball manager's launcher step.
    Lines Step(float dt = 1.0f / 60) {
        rig.Frame(dt);
        return Take();
    }
    LauncherBase* l = nullptr;
};

const char* const kLaunchers[] = {"PlungerLauncher", "PlungerLauncer_preNG", "Launcher"};

TEST(Launcher, RequestsSaturateAndTheRequestsOfTheRules) {
    for (const char* type : kLaunchers) {
        LauncherRig r(type);
        EXPECT_EQ(r.l->m_LaunchRequests, 0) << type;
        EXPECT_FALSE(r.l->m_AutoLaunch) << type;
        for (int i = 0; i < 6; ++i) Call(r.l, "launchAuto");
        EXPECT_EQ(r.l->m_LaunchRequests, 5) << type;
        EXPECT_TRUE(r.l->m_AutoLaunch) << type;
        Call(r.l, "launchManual");
        EXPECT_EQ(r.l->m_LaunchRequests, 5) << type;
        EXPECT_FALSE(r.l->m_AutoLaunch) << type;
        Call(r.l, "getAutoLaunch");
        r.l->Initialize();
        EXPECT_EQ(r.l->m_LaunchRequests, 0) << type;
        r.l->RequestAutoLaunch();
        r.l->RequestManualLaunch();
        if (IsPlunger(type)) {
            EXPECT_EQ(r.Take(), (Lines{"AutoLaunch.bool(false)", "autoLaunchNeed.void", "maunualLaunchNeed.void"}))
                << type;
            EXPECT_EQ(r.l->m_LaunchRequests, 0) << type;
        } else {
            // The automatic request is a launchAuto; nothing else answers.
            EXPECT_EQ(r.Take(), Lines{}) << type;
            EXPECT_EQ(r.l->m_LaunchRequests, 1) << type;
            EXPECT_TRUE(r.l->m_AutoLaunch) << type;
        }
    }
}

TEST(Launcher, MissingSensorsAndSaverAreReportedOnceAndReadEmpty) {
    for (const char* type : kLaunchers) {
        QeTest::LogCapture log(Qe::WARNING);
        PlayfieldRig r(std::string("l = ") + type + "()\n", false);
        auto* l = r.Get<LauncherBase>("l");
        auto reports = [&] {
            size_t n = 0;
            for (const std::string& line : log.lines) n += line.find(std::string(type) + " l:") != std::string::npos;
            return n;
        };
        EXPECT_EQ(reports(), IsPlunger(type) ? 2u : 3u) << type;
        r.rig.Table().Reset();
        l->Initialize();
        EXPECT_EQ(reports(), IsPlunger(type) ? 2u : 3u) << "once: " << type;
        Call(l, "launchManual");
        for (int i = 0; i < 3; ++i) r.rig.Frame(0.5f);
        EXPECT_EQ(l->m_State, 0) << type;
        EXPECT_EQ(l->BallsInHouse(), 0) << type;
        Call(l, "ballPrepared");
        if (!IsPlunger(type)) Call(l, "launchButtonPressed");
        Call(l, "ballLaunched");
    }
}

TEST(Launcher, PlungerSequence) {
    for (const char* type : {"PlungerLauncher", "PlungerLauncer_preNG"}) {
        LauncherRig r(type);
        Call(r.l, "ballPrepared");
        EXPECT_EQ(r.l->m_State, 0) << "not asked for: " << type;
        Call(r.l, "launchManual");
        // No ball waits: nothing until one arrives, then one prepareBall.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(r.Step(), Lines{}) << type;
        r.House(0, 0x4);
        EXPECT_EQ(r.l->BallsInHouse(), 1) << type;
        EXPECT_EQ(r.Step(), Lines{"prepareBall.void"}) << type;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(r.Step(), Lines{}) << type;
        EXPECT_EQ(r.l->m_State, 1) << type;
        Call(r.l, "ballPrepared");
        EXPECT_EQ(r.l->m_State, 2) << type;
        // Shot by the player: the request is used and the saver starts.
        Call(r.l, "ballLaunched");
        EXPECT_EQ(r.l->m_State, 0) << type;
        EXPECT_EQ(r.l->m_LaunchRequests, 0) << type;
        EXPECT_EQ(r.Take(), Lines{type == std::string("PlungerLauncher") ? "on.void"
                                                                           : "startBallSaverAfterLaunch.void"})
            << type;
    }
}

TEST(Launcher, PlungerLaunchedWithoutRequest) {
    struct Case {
        const char* type;
        bool autoLaunch;
        Lines expected;
    };
    const Case cases[] = {
        // Kept as designed: a manual launch starts the saver even with no
        // request pending on this class.
        {"PlungerLauncher", false, {"on.void"}},
        {"PlungerLauncher", true, {}},
        {"PlungerLauncer_preNG", false, {}},
    };
    for (const Case& c : cases) {
        LauncherRig r(c.type);
        r.l->m_AutoLaunch = c.autoLaunch;
        Call(r.l, "ballLaunched");
        EXPECT_EQ(r.l->m_LaunchRequests, 0) << c.type;
        EXPECT_EQ(r.Take(), c.expected) << c.type << " " << c.autoLaunch;
        EXPECT_EQ(r.Get<BallSaver>("saver")->m_Once, !c.expected.empty()) << c.type;
    }
}

TEST(Launcher, LaneSequenceAndButton) {
    LauncherRig r("Launcher");
    auto* l = static_cast<Launcher*>(r.l);
    ASSERT_NE(l->m_Timer, nullptr);
    EXPECT_EQ(r.Find("l._Timer"), l->m_Timer);
    // Kept as designed: an idle Launcher does not start from a ball in the
    // house, only from the lane.
    Call(l, "launchAuto");
    r.House(0x1, 0x1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.Step(), Lines{});
    EXPECT_EQ(l->m_State, 0);

    Call(l, "launchButtonPressed");
    Call(l, "ballPrepared");
    EXPECT_EQ(r.Take(), Lines{}) << "state 0";
    // From state 1 with a request the house is asked every frame.
    l->m_State = 1;
    EXPECT_EQ(r.Step(), Lines{"launch.void"});
    EXPECT_EQ(r.Step(), Lines{"launch.void"});
    Call(l, "ballPrepared");
    EXPECT_EQ(r.Take(), Lines{"launch.void"}) << "automatic";
    EXPECT_EQ(l->m_State, 2);
    l->m_State = 1;
    l->m_AutoLaunch = false;
    Call(l, "ballPrepared");
    EXPECT_EQ(r.Take(), Lines{"startBallCam.void"});
    Call(l, "launchButtonPressed");
    EXPECT_EQ(r.Take(), (Lines{"launch.void", "ballLaunchedManualy.void", "on.void"}));
    EXPECT_EQ(l->m_State, 2);
    Call(l, "ballLaunched");
    EXPECT_EQ(l->m_State, 0);
    EXPECT_EQ(l->m_LaunchRequests, 0);
    EXPECT_FALSE(l->m_Timer->IsRunning());

    // A second initialisation makes no second timer.
    const int objects = r.rig.Table().GetObjectCount();
    Timer* timer = l->m_Timer;
    r.rig.Table().Reset();
    l->Initialize();
    EXPECT_EQ(l->m_Timer, timer);
    EXPECT_EQ(r.rig.Table().GetObjectCount(), objects);
}

TEST(Launcher, LaneBallIsShotAndWatched) {
    LauncherRig r("Launcher");
    auto* l = static_cast<Launcher*>(r.l);
    // A ball sits in the lane with nothing asked: it is shot, one request.
    r.Lane(0x1, 0x1);
    EXPECT_EQ(r.Step(), Lines{"launch.void"});
    EXPECT_EQ(l->m_State, 2);
    EXPECT_EQ(l->m_LaunchRequests, 1);
    // Still there at every time-out: armed again, state kept.
    float alarm = l->m_Timer->GetAlarmTime();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 5; ++i) r.Step(0.25f);
        EXPECT_NEAR(l->m_Timer->GetAlarmTime(), alarm + 1.0f, 0.3f) << round;
        alarm = l->m_Timer->GetAlarmTime();
        EXPECT_EQ(l->m_State, 2);
    }
    // It leaves: state 3, and once the time-out passes with the lane empty,
    // idle with the request kept.
    r.Lane(0x1, 0);
    EXPECT_EQ(r.Step(), Lines{});
    EXPECT_EQ(l->m_State, 3);
    r.Lane(0, 0);
    for (int i = 0; i < 6; ++i) r.Step(0.25f);
    EXPECT_EQ(l->m_State, 0);
    EXPECT_EQ(l->m_LaunchRequests, 1);
    EXPECT_FALSE(l->m_Timer->IsRunning());

    // Rolled back into the lane: shot again, automatically.
    l->m_State = 3;
    l->m_LaunchRequests = 4;
    l->m_AutoLaunch = false;
    r.Lane(0, 0x1);
    EXPECT_EQ(r.Step(), Lines{"launch.void"});
    EXPECT_EQ(l->m_LaunchRequests, 1);
    EXPECT_TRUE(l->m_AutoLaunch);
    // One ball leaves while another enters: state from step 1, then the
    // roll-back shot.
    l->m_State = 2;
    r.Lane(0x1, 0x2);
    EXPECT_EQ(r.Step(), Lines{"launch.void"});
    EXPECT_EQ(l->m_State, 3);

    // Without roll-back handling the lane is not watched.
    l->m_HandlePushBack = false;
    l->m_State = 2;
    r.Lane(0x2, 0x1);
    EXPECT_EQ(r.Step(), Lines{});
    EXPECT_EQ(l->m_State, 2);
}

// ---- savers ------------------------------------------------------------------------------

struct SaverRig : PlayfieldRig {
    explicit SaverRig(const std::string& type, const char* defaultTime = "10")
        : PlayfieldRig(Description(type, defaultTime), false) {
        s = Get<BallSaverBase>("s");
    }
    static std::string Description(const std::string& type, const char* defaultTime) {
        std::string text = "s = " + type + "()\ns.defaultTime = " + defaultTime + "\n" +
                           Probes("s", {"on", "off", "ballSaved"});
        if (type == "BallSaverNG") text += Probes("s", {"prepareOff"});
        return text;
    }
    // A frame of logic time, then the saver's step (the launcher's call).
    Lines Pass(float seconds) {
        rig.Frame(seconds);
        s->Process(seconds);
        return Take();
    }
    Lines Drain() {
        saved = s->Save();
        return Take();
    }
    f32 Remaining() const { return s->m_Timer ? s->m_Timer->Remaining() : -1.0f; }
    BallSaverBase* s = nullptr;
    bool saved = false;
};

TEST(BallSaver, SavesEveryDrainUntilTheTimeIsUp) {
    SaverRig r("BallSaver");
    EXPECT_EQ(r.Find("s._SaveTimer"), r.s->m_Timer);
    Call(r.s, "saveBall");
    EXPECT_EQ(r.Take(), Lines{"on.void"});
    for (int second = 1; second < 10; ++second) {
        EXPECT_EQ(r.Pass(1.0f), Lines{}) << second;
        EXPECT_EQ(r.Drain(), Lines{"ballSaved.void"}) << second;
        EXPECT_TRUE(r.saved);
        EXPECT_TRUE(r.s->BallSaverIsOn());
    }
    EXPECT_EQ(r.Pass(1.5f), Lines{"off.void"});
    EXPECT_EQ(r.Drain(), Lines{});
    EXPECT_FALSE(r.saved);
    EXPECT_FALSE(r.s->BallSaverIsOn());
}

TEST(BallSaver, OnceModeAndRestarts) {
    SaverRig r("BallSaver");
    // Already running from saveBall: only the timer starts again.
    Call(r.s, "saveBall");
    EXPECT_EQ(r.Pass(4.0f), Lines{"on.void"});
    EXPECT_NEAR(r.Remaining(), 6.0f, 0.01f);
    Call(r.s, "saveBallOnce");
    EXPECT_EQ(r.Take(), Lines{});
    EXPECT_NEAR(r.Remaining(), 10.0f, 0.01f);
    EXPECT_FALSE(r.s->m_Once);
    Call(r.s, "saveBallOff");
    EXPECT_EQ(r.Take(), Lines{"off.void"});

    // Once mode: the first drain is saved and the saver goes off.
    Call(r.s, "manualLaunch");
    EXPECT_TRUE(r.s->m_Once);
    EXPECT_EQ(r.Take(), Lines{"on.void"});
    EXPECT_EQ(r.Drain(), (Lines{"ballSaved.void", "off.void"}));
    EXPECT_TRUE(r.saved);
    EXPECT_EQ(r.Drain(), Lines{});
    EXPECT_FALSE(r.saved);

    // A start with no time and no default goes off at the next step.
    SaverRig zero("BallSaver", "0");
    Call(zero.s, "saveBall");
    EXPECT_EQ(zero.Pass(0.01f), (Lines{"on.void", "off.void"}));
}

TEST(BallSaverNG, NeverShortensAndSwitchesOffInTwoSteps) {
    SaverRig r("BallSaverNG");
    auto* ng = static_cast<BallSaverNG*>(r.s);
    const f32 eight = 8.0f, three = 3.0f, twelve = 12.0f;
    CallSlot(ng, "saveBall_time", &eight);
    CallSlot(ng, "saveBall_time", &three);
    EXPECT_EQ(r.Take(), (Lines{"on.void", "on.void"}));
    EXPECT_NEAR(r.Remaining(), 8.0f, 0.01f);
    CallSlot(ng, "saveBall_time", &twelve);
    EXPECT_NEAR(r.Remaining(), 12.0f, 0.01f);
    EXPECT_EQ(ng->m_Active, 1);
    Call(ng, "offReady");
    EXPECT_EQ(ng->m_Active, 1) << "offReady in state 1 changes nothing";
    EXPECT_EQ(r.Take(), Lines{"on.void"});

    // Time up: prepareOff, then balls are still saved until offReady.
    r.Pass(6.0f);
    EXPECT_EQ(r.Pass(6.5f), Lines{"prepareOff.void"});
    EXPECT_EQ(ng->m_Active, 2);
    EXPECT_TRUE(ng->BallSaverIsOn());
    EXPECT_EQ(r.Drain(), Lines{"ballSaved.void"});
    EXPECT_TRUE(r.saved);
    Call(ng, "offReady");
    EXPECT_EQ(r.Take(), Lines{"off.void"});
    EXPECT_EQ(ng->m_Active, 0);
    EXPECT_EQ(r.Drain(), Lines{});
    EXPECT_FALSE(r.saved);
    Call(ng, "offReady");
    EXPECT_EQ(r.Take(), Lines{});

    // Kept as designed: saveBallOff on an off saver enters state 2.
    Call(ng, "saveBallOff");
    EXPECT_EQ(r.Take(), Lines{"prepareOff.void"});
    EXPECT_EQ(ng->m_Active, 2);
    Call(ng, "offReady");
    r.Take();

    // Once mode saves one ball and goes off without prepareOff.
    Call(ng, "saveBallOnce");
    EXPECT_EQ(r.Take(), Lines{"on.void"});
    Call(ng, "saveBallOnce");
    EXPECT_EQ(r.Take(), Lines{}) << "already on";
    EXPECT_EQ(r.Drain(), (Lines{"ballSaved.void", "off.void"}));
    EXPECT_EQ(ng->m_Active, 0);
}

TEST(BallSaverNG, ZeroTimesStayOn) {
    // Kept as designed: with no time at all it stays on with no time-out.
    SaverRig r("BallSaverNG", "0");
    const f32 zero = 0.0f;
    CallSlot(r.s, "saveBall_time", &zero);
    EXPECT_EQ(r.Take(), Lines{"on.void"});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.Pass(1.0f), Lines{});
    EXPECT_EQ(static_cast<BallSaverNG*>(r.s)->m_Active, 1);
    // A reset switches it off silently.
    r.rig.Table().Reset();
    EXPECT_EQ(static_cast<BallSaverNG*>(r.s)->m_Active, 0);
}

TEST(BallSaverBase, NeverSaves) {
    SaverRig r("BallSaverBase");
    for (const char* slot : {"saveBall", "saveBallOnce", "manualLaunch", "saveBallOff"}) Call(r.s, slot);
    EXPECT_EQ(r.Pass(11.0f), Lines{});
    EXPECT_EQ(r.Drain(), Lines{});
    EXPECT_FALSE(r.saved);
    EXPECT_FALSE(r.s->BallSaverIsOn());
}

TEST(Launcher, StateAndRequestsSurviveASave) {
    LauncherRig r("Launcher");
    auto* l = static_cast<Launcher*>(r.l);
    l->m_State = 3;
    l->m_LaunchRequests = 4;
    l->m_AutoLaunch = true;
    const std::vector<u8> saved = r.Save();
    l->m_State = 0;
    l->m_LaunchRequests = 0;
    l->m_AutoLaunch = false;
    ASSERT_TRUE(r.Load(saved));
    EXPECT_EQ(l->m_State, 3);
    EXPECT_EQ(l->m_LaunchRequests, 4);
    EXPECT_TRUE(l->m_AutoLaunch);
}

} }  // namespace QE_TEST_FILE_SCOPE
