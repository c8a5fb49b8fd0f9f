// Hit targets on the rig: a collider on the sample's bumper space, a
// mechanism on the clips "up" (state 0) and "down" (state 1) whose moves
// the test ends, and a lamp of the sample under the table's lamp switch.
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/Button/Button.h"
#include "CTessel/RGX/Button/Collider.h"
#include "CTessel/RGX/RGXLight.h"
#include "CTessel/RGX/TSTable.h"
#include "LogCapture.h"
#include "rig/ElementRig.h"
#include "rig/TableCalls.h"
#include "table/AnimationPlayer.h"
#include "table/Bodies.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using Journal = std::vector<std::string>;

// Brings a moving mechanism to rest: its player runs each clip to the end
// and the mechanism hears of it as the table's notification would tell it
// (the rig's frames leave the players alone).
void Arrive(MechanicsBase* mech) {
    // The bound of eight rounds turns a mechanism that never settles into a failed assertion
    // instead of an endless loop. Each clip lasts six frames, so one second ends it, and the loop
    // repeats in case its end starts another move.
    for (int i = 0; i < 8 && mech->Changeing(); ++i) {
        mech->GetPlayer()->process(1.0f);
        mech->AnimFinished(true);
    }
    // A fatal assertion leaves only this helper, so the calling test still runs on after a
    // failure.
    ASSERT_FALSE(mech->Changeing());
}

// Expects an owner named mode to exist already, which WithMode supplies. The probes tell the
// signals apart: sc hears the start of a state change, ms the mechanism's state and pr the press.
const char* const kTarget = "c = Collider()\nc.geometry = \"col_bumper\"\nmech = MechanicsBase()\n"
                            "mech.Animation = \"drop\"\nmech.clip0 = \"up\"\nmech.clip1 = \"down\"\n"
                            "l = Light()\nl.geometry = \"lamp_01\"\n"
                            "b = Button()\nb.Owner = mode\nb.Collider = c\nb.Mechanics = mech\nb.Lamps = l\n"
                            "sc = SignalProbe()\nms = SignalProbe()\npr = SignalProbe()\nrec = ContactRecorder()\n"
                            "connect(b.stateChangeStart, sc.int)\nconnect(b.mechanicsSate, ms.int)\n"
                            "connect(b.pressed, pr.void)\nconnect(b.contact, rec.contact)\n";

// `more` follows the target's own lines, so it can change attributes of b. The clip file lists
// "down" before "up", so a clip's index there is the opposite of the state it stands for.
// lampsShow() looks up the lamp switch and belongs to rigs built with lampSwitch.
struct ButtonRig {
    explicit ButtonRig(const std::string& more = "", bool lampSwitch = true)
        : rig(WithMode(kTarget + more + (lampSwitch ? "glh = GlobalLampOnOffHandler()\n" : "")),
              ElementOptions({ClipFile("drop", {{"down", 0, 6}, {"up", 6, 12}})})) {
        ContactRecorder::Journal().clear();
        rig.Start();
        button = rig.Get<Button>("b");
        mech = rig.Get<MechanicsBase>("mech");
        mode = rig.Get<TSResourceOwner>("mode");
        lamps = rig.Get<LampListBase>("l");
        collider = rig.Get<TSCollider>("c")->GetBody();
    }
    ~ButtonRig() { ContactRecorder::Journal().clear(); }
    // The signals of one frame whose physics recorded these contacts.
    Journal Frame(std::vector<Physics::Contact> contacts = {}) {
        // The contacts last for this one frame. The result lists the recorder's lines before the
        // probes', whatever their order within the frame.
        collider->m_Contacts.removeAll();
        for (const Physics::Contact& c : contacts) collider->m_Contacts.add(c);
        journal.Take();
        ContactRecorder::Journal().clear();
        rig.Frame(1.0f / 60);
        collider->m_Contacts.removeAll();
        Journal out;
        for (const std::string& line : ContactRecorder::Journal()) out.push_back(line);
        for (const std::string& line : journal.Take()) out.push_back(line);
        return out;
    }
    // What the lamp switch has the target's lamps in (-1: not registered).
    int lampsShow() { return rig.Get<GlobalLampOnOffHandler>("glh")->GetState(lamps); }
    // Brings the target into play and drops the signals this causes, such as "sc.int(0)", so that
    // a test starts with an empty journal.
    void up() {
        Call(mode, "activate");
        Call(button, "setOn");
        journal.Take();
    }

    ProbeJournal journal;
    TableRig rig;
    Button* button = nullptr;
    MechanicsBase* mech = nullptr;
    TSResourceOwner* mode = nullptr;
    LampListBase* lamps = nullptr;
    Collider* collider = nullptr;
};

// Repeated contacts of one ball are merged into its fastest: ball 1 at 0.5 and 2 gives "rec:1@2",
// and ball 0 twice at 1 gives a single "rec:0@1". Lamp state 2 belongs to a waiting target and 1
// to one that is down.
TEST(HitTarget, TwoBallsInOneFrameGiveOneContactEachThenOneDropAndPressedAfter) {
    ButtonRig t;
    Call(t.mode, "activate");
    Call(t.button, "setOn");
    EXPECT_EQ(t.journal.Take(), Journal{"sc.int(0)"});
    EXPECT_TRUE(t.button->m_On);
    EXPECT_EQ(t.button->m_LampState, 2);
    EXPECT_EQ(t.lampsShow(), 2);
    EXPECT_EQ(t.Frame({BallContact(1, 0.5f), BallContact(0, 1.0f), BallContact(1, 2.0f), BallContact(0, 1.0f)}),
              (Journal{"rec:1@2", "rec:0@1", "sc.int(1)"}));
    EXPECT_EQ(t.mech->GetState(), 1);
    EXPECT_EQ(t.button->GetState(), 1);
    // The press follows one frame after the hit, together with the mechanism's new state. The
    // contact in this frame is not reported, as the target is no longer up.
    EXPECT_EQ(t.Frame({BallContact(0, 3.0f)}), (Journal{"ms.int(1)", "pr.void"}));
    EXPECT_FALSE(t.button->m_On);
    EXPECT_FALSE(t.button->m_ProcessEnabled);
    EXPECT_EQ(t.button->m_LampState, 1);
    EXPECT_EQ(t.lampsShow(), 1);
    Arrive(t.mech);
    EXPECT_EQ(t.Frame({BallContact(0, 3.0f)}), Journal{});  // down and off: nothing more
}

// In the frame after the hit the target first reports being down, then starts back up, and only
// then signals the press. A listener to "pressed" therefore finds it already on again.
TEST(HitTarget, AutoOutComesBackUpBeforePressed) {
    ButtonRig t("b.AutoOut = True\n");
    t.up();
    t.Frame({BallContact(0, 1.0f)});
    EXPECT_EQ(t.Frame(), (Journal{"ms.int(1)", "sc.int(0)", "pr.void"}));
    EXPECT_TRUE(t.button->m_On);
    EXPECT_EQ(t.Frame(), Journal{"ms.int(0)"});  // follows the mechanism up
    Arrive(t.mech);
    EXPECT_EQ(t.Frame(), Journal{});
    EXPECT_EQ(t.button->m_LampState, 2);
}

TEST(HitTarget, HitsCountOnlyWhileEnabledUpAndAtRest) {
    ButtonRig t;
    t.up();
    // With the check off a contact is neither reported nor able to drop the target. Switching it
    // on again is enough, without another setOn.
    CallBool(t.button, "hitCheck", false);
    EXPECT_EQ(t.Frame({BallContact(0, 1.0f)}), Journal{});
    EXPECT_EQ(t.mech->GetState(), 0);
    CallBool(t.button, "hitCheck", true);
    EXPECT_EQ(t.Frame({BallContact(0, 1.0f)}), (Journal{"rec:0@1", "sc.int(1)"}));
}

// The middle case is the subtle one: the target has been hit, but its press has not been signalled
// yet, so it still counts as in play and Continue starts it up again with "sc.int(0)". Once it
// rests down, Continue gives "sc.int(1)".
TEST(HitTarget, APauseRemembersWhetherTheTargetWasStillInPlay) {
    struct Case {
        const char* name;
        bool hit;
        bool arrived;
        bool remembered;
    } cases[] = {
        {"waiting", false, false, true},
        {"dropping after a hit", true, false, true},
        {"resting down", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonRig t;
        t.up();
        if (c.hit) t.Frame({BallContact(0, 1.0f)});
        if (c.arrived) {
            // This frame signals the press and switches the target off. Without it the pause would
            // still find the target in play.
            t.Frame();
            Arrive(t.mech);
        }
        t.mode->Pause(false);
        EXPECT_EQ(t.button->m_LastProcessEnabled, c.remembered);
        EXPECT_EQ(t.button->m_LampState, 0);
        EXPECT_FALSE(t.button->m_ProcessEnabled);
        t.journal.Take();
        t.mode->Continue();
        EXPECT_EQ(t.journal.Take(), Journal{c.remembered ? "sc.int(0)" : "sc.int(1)"});
    }
}

TEST(HitTarget, SetOffLightsTheLampsWithoutPressedAndSetOnWaitsForTheMode) {
    ButtonRig t;
    // Before the mode runs, the request is only remembered: no signal is sent and the target stays
    // off.
    Call(t.button, "setOn");  // the mode does not run
    EXPECT_TRUE(t.button->m_LastProcessEnabled);
    EXPECT_FALSE(t.button->m_On);
    EXPECT_EQ(t.journal.Take(), Journal{});
    t.up();
    // Switching off sends the target down and sets lamp state 1, as a hit would, but no press
    // follows.
    Call(t.button, "setOff");
    EXPECT_EQ(t.journal.Take(), Journal{"sc.int(1)"});
    EXPECT_EQ(t.button->m_LampState, 1);
    EXPECT_EQ(t.lampsShow(), 1);
    EXPECT_EQ(t.Frame(), Journal{});  // off: no processing, no "pressed"
}

// The button goes on tracking its lamp state, 2 and then 1, while the lamp switch is told 0 both
// times.
TEST(HitTarget, LampFlagsOffKeepTheStateButDarkenTheLamps) {
    ButtonRig t("b.onLamp = False\nb.blinkLamp = False\n");
    t.up();
    EXPECT_EQ(t.button->m_LampState, 2);
    EXPECT_EQ(t.lampsShow(), 0);
    t.Frame({BallContact(0, 1.0f)});
    t.Frame();
    Arrive(t.mech);
    EXPECT_EQ(t.button->m_LampState, 1);
    EXPECT_EQ(t.lampsShow(), 0);
    // The owner's release lets the lamps go; a reset only forgets.
    Call(t.mode, "deactivate");
    EXPECT_EQ(t.button->m_LampState, -1);
    t.button->Reset();
    // The reset changes the button's own state from -1 to 0 but does not register the lamps again,
    // so the switch still answers -1.
    EXPECT_EQ(t.button->m_LampState, 0);
    EXPECT_EQ(t.lampsShow(), -1);
}

TEST(HitTarget, TheMechanismHearsItsFinishedClipBeforeTheTarget) {
    ButtonRig t;
    AnimationPlayer* player = t.mech->GetPlayer();
    ASSERT_NE(player, nullptr);
    std::vector<AnimFinishedNotificationTarget*> heard;
    // The list is sorted by player and then by a number, so starting at the smallest number finds
    // every listener of this player in calling order. The mechanism must come first so that its
    // state is up to date when the target reads it.
    for (auto it = t.rig.Table().m_MechaList.lower_bound({player, INT32_MIN});
         it != t.rig.Table().m_MechaList.end() && it->first.first == player; ++it)
        heard.push_back(it->second);
    EXPECT_EQ(heard, (std::vector<AnimFinishedNotificationTarget*>{t.mech, t.button}));
    // The target asks for the notification only once it is in play.
    EXPECT_FALSE(t.button->NeedAnimNotification());
    t.up();
    EXPECT_TRUE(t.button->NeedAnimNotification());
}

TEST(HitTarget, WithoutTheLampSwitchItWarnsOnceAndWorksWithoutLamps) {
    // Capturing starts before the rig is built, because the warning is given while the table is
    // set up.
    QeTest::LogCapture log(Qe::WARNING);
    ButtonRig t("", false);
    int warnings = 0;
    for (const std::string& line : log.lines) warnings += line.find("GlobalLampOnOffHandler") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    t.up();
    // Stays 0 although the target is on, where a rig with the lamp switch has 2. The signals of a
    // hit are the same as with lamps.
    EXPECT_EQ(t.button->m_LampState, 0);
    t.Frame({BallContact(0, 1.0f)});
    EXPECT_EQ(t.Frame(), (Journal{"ms.int(1)", "pr.void"}));
}

// The button has neither a collider nor a mechanism. Each call has to get by without them, and the
// state then reads 0.
TEST(HitTarget, WithoutCollisionOrMechanismItDoesNothing) {
    TableRig rig(WithMode("b = Button()\nb.Owner = mode\n"), ElementOptions());
    rig.Start();
    auto* button = rig.Get<Button>("b");
    Call(rig.Find("mode"), "activate");
    Call(button, "setOn");
    Call(button, "enableProcess");
    rig.Frame(1.0f / 60);
    rig.Get<TSResourceOwner>("mode")->Pause(true);
    EXPECT_EQ(button->GetState(), 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
