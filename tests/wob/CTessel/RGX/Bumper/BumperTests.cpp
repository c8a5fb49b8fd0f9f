// Bumpers and slingshots on the rig: real effectors on the sample's bumper
// and slingshot spaces, hit flags and contacts set by hand, clips from an
// animation written in memory, and the interfaces of game modes.
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/Bumper/Bumper.h"
#include "CTessel/RGX/CallJournal.h"
#include "LogCapture.h"
#include "rig/ElementRig.h"
#include "rig/TableCalls.h"
#include "table/AnimationPlayer.h"
#include "table/Bodies.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace { namespace QE_TEST_FILE_SCOPE {

using Journal = std::vector<std::string>;

// "kick" is the second clip, from frame 15 (0.5 s): its index taken as
// seconds would be another time.
std::pair<std::string, std::string> kickClip() { return ClipFile("kick", {{"rest", 0, 6}, {"kick", 15, 21}}); }

// Counts over the whole journal without clearing it, so a test takes the number beforehand and
// expects one more for each reported hit.
int vibrations() {
    const Journal& journal = CallJournal::Calls();
    return int(std::count(journal.begin(), journal.end(), "TSController::SetLeftVibration(0.1, 1)"));
}

// One element of either kind with an interface "i" of the game mode
// "mode": its hits reach probe "p", its contacts the recorder "rec".
struct ElementRig {
    // `settings` is placed after both e and i are created, so it can set attributes of either, but
    // before i gets its owner and resource. `more` ends the description and may add objects that
    // refer to e, i, p and mode, such as a second interface.
    ElementRig(bool sling, const std::string& settings, const std::string& more = "")
        : sling(sling),
          rig(WithMode((sling ? std::string("e = SlingShot()\ne.geometry1 = \"col_sling_l\"\n"
                                            "e.geometry2 = \"col_sling_r\"\ni = SlingShotInterface()\n")
                              : std::string("e = Bumper()\ne.geometry = \"col_bumper\"\ni = BumperInterface()\n")) +
                       "e.processEnabled = True\n" + settings + "i.Owner = mode\ni.Resource = e\nconnect(i.hit, p.void)\n" +
                       "rec = ContactRecorder()\nconnect(i.contact, rec.contact)\n" + more),
              ElementOptions({kickClip()})) {
        // The recorder's journal is shared by all rigs of the process, so lines left over from
        // another test are dropped before this one starts, and again in the destructor.
        ContactRecorder::Journal().clear();
        rig.Start();
        // A game runs: the table's first frame makes its elements dead
        // until one starts.
        rig.Frame(1.0f / 60);
        CallInt(rig.Find("bm"), "startGame", 1);
        element = rig.Find("e");
        face = rig.Get<SBInterfaceBase>("i");
        mode = rig.Get<TSResourceOwner>("mode");
    }
    ~ElementRig() { ContactRecorder::Journal().clear(); }

    // A slingshot has two faces and a bumper one body. The casts bring both to the effector base
    // that holds the hit flag and the contacts, which is all that Step needs.
    Physics::Effector& face0() {
        return sling ? static_cast<Physics::Effector&>(*static_cast<SlingShot*>(element)->GetFace(0))
                     : *static_cast<TSBumper*>(element)->GetBody();
    }
    // For a bumper this is the same effector as face0(), so only a slingshot test gains anything
    // from setting it separately.
    Physics::Effector& face1() { return sling ? *static_cast<SlingShot*>(element)->GetFace(1) : face0(); }
    // Can be null when the element has no usable animation, so check it before use.
    AnimationPlayer* player() {
        return sling ? static_cast<SlingShot*>(element)->GetPlayer() : static_cast<TSBumper*>(element)->GetPlayer();
    }
    // One logic step after a physics step that kicked (hit) and recorded
    // these contacts on face 0; what reached the probe and the recorder.
    Journal Step(bool hit, std::vector<Physics::Contact> contacts = {}) {
        // Step writes face 0 only. What a test put on a slingshot's face 1 beforehand stays there
        // during the frame and is not cleared afterwards.
        face0().m_Hit = hit;
        face0().m_Contacts.removeAll();
        for (const Physics::Contact& c : contacts) face0().m_Contacts.add(c);
        // Signals from set-up calls made since the last step are thrown away, so the result holds
        // this frame alone.
        journal.Take();
        ContactRecorder::Journal().clear();
        rig.Frame(1.0f / 60);
        // The flag and the contacts are taken back at once, or the next frame would count the same
        // hit again.
        face0().m_Hit = false;
        face0().m_Contacts.removeAll();
        Journal out = journal.Take();
        // Recorder lines always follow the probe lines, whatever their true order within the
        // frame. A hit with ball 0 at speed 1 reads "p.void", "rec:0@1".
        for (const std::string& line : ContactRecorder::Journal()) out.push_back(line);
        return out;
    }

    bool sling;
    ProbeJournal journal;
    TableRig rig;
    TSTarget* element = nullptr;
    SBInterfaceBase* face = nullptr;
    TSResourceOwner* mode = nullptr;
};

// The first "kick" names the animation file and the second the clip inside it. Both are given to
// e, so this works for a bumper and a slingshot alike.
const char* const kAnimated = "e.Animation = \"kick\"\ne.Clipname = \"kick\"\n";

// One accepted hit does three things: it signals the interface, starts clip 1 and gives one
// vibration pulse. While that clip runs, a further hit does none of them and only its contact
// passes, so the pulse count stays at before + 1.
TEST(BumperAndSlingShot, AHitWhileTheClipPlaysIsNotReportedAgain) {
    for (bool sling : {false, true}) {
        SCOPED_TRACE(sling ? "slingshot" : "bumper");
        ElementRig t(sling, kAnimated);
        Call(t.mode, "activate");
        Call(t.face, "setOn");
        const int before = vibrations();
        EXPECT_EQ(t.Step(true, {BallContact(0, 1.0f)}), (Journal{"p.void", "rec:0@1"}));
        ASSERT_NE(t.player(), nullptr);
        EXPECT_TRUE(t.player()->m_Playing);
        EXPECT_EQ(t.player()->m_CurrentClip, 1);
        EXPECT_EQ(vibrations(), before + 1);
        EXPECT_EQ(t.Step(true, {BallContact(0, 2.0f)}), Journal{"rec:0@2"});  // contacts still go through
        EXPECT_EQ(vibrations(), before + 1);
        // The clip spans frames 15 to 21, from 0.5 s to 0.7 s, so one second is more than enough
        // to end it. After that the next hit counts again and brings the second pulse.
        t.player()->process(1.0f);  // the clip ends
        EXPECT_EQ(t.Step(true), Journal{"p.void"});
        EXPECT_EQ(vibrations(), before + 2);
    }
}

// The two kinds differ here. A bumper without a usable animation reports no hits, while a
// slingshot reports them regardless. An animation that loads but lacks the named clip is enough
// for a bumper to report hits, though nothing plays. Contacts pass in every row.
TEST(BumperAndSlingShot, WithoutItsClipTheElementStillKicksAndPassesContactsOn) {
    struct Case {
        bool sling;
        const char* settings;
        Journal hit;
    } cases[] = {
        {false, "", {}},                                                        // no animation: no hits at all
        {false, "e.Animation = \"kick\"\ne.Clipname = \"none\"\n", {"p.void"}},  // no such clip: hits, no clip
        {false, "e.Animation = \"../kick\"\n", {}},                            // not a file of the table
        {true, "", {"p.void"}},
        {true, "e.Animation = \"kick\"\ne.Clipname = \"none\"\n", {"p.void"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        QeTest::LogCapture log;
        ElementRig t(c.sling, c.settings);
        Call(t.mode, "activate");
        Call(t.face, "setOn");
        Journal expected = c.hit;
        // The contact comes last because Step appends the recorder's lines after the probe's.
        expected.push_back("rec:1@1");
        EXPECT_EQ(t.Step(true, {BallContact(1, 1.0f)}), expected);
        if (t.player()) {
            EXPECT_FALSE(t.player()->m_Playing);
        }
        // No time is given to a player between the two steps. A hit is held back only by a playing
        // clip, and here none has started, so the second step must give the same signals as the
        // first.
        EXPECT_EQ(t.Step(true), c.hit);  // nothing holds the next hit back
    }
}

// The one velocity setting feeds two values of the body, the kick threshold and the contact
// registration velocity, so each change is checked on both.
TEST(Bumper, TiltRaisesTheThresholdsAndFreezesTheParameters) {
    ElementRig t(false, std::string(kAnimated) + "e.velocity = 0.5\ne.strength = 0.7\ne.randomness = 2.0\n");
    auto* bumper = static_cast<TSBumper*>(t.element);
    Bumper& body = *bumper->GetBody();
    EXPECT_EQ(body.m_KickThreshold, 0.5f);
    EXPECT_EQ(body.m_ContactRegistrationVelocity, 0.5f);
    EXPECT_EQ(body.m_KickStrength, 0.7f);
    EXPECT_EQ(body.m_KickRandomness, 2.0f);
    bumper->Setvelocity(0.6f);
    EXPECT_EQ(body.m_KickThreshold, 0.6f);  // written through while not tilted

    // Tilting puts both thresholds at 99999. Setters called meanwhile are dropped rather than
    // postponed, so the 0.9 values vanish and TiltEnable brings back 0.6, the last velocity set
    // before the tilt.
    static_cast<Tiltable*>(bumper)->TiltDisable();
    EXPECT_EQ(body.m_KickThreshold, 99999.0f);
    EXPECT_EQ(body.m_ContactRegistrationVelocity, 99999.0f);
    bumper->Setvelocity(0.9f);
    bumper->Setstrength(0.9f);
    bumper->Setrandomness(0.9f);
    EXPECT_EQ(bumper->m_Velocity, 0.6f);  // not stored
    EXPECT_EQ(bumper->m_Strength, 0.7f);
    EXPECT_EQ(body.m_KickStrength, 0.7f);
    Call(t.mode, "activate");
    Call(t.face, "setOn");
    // The step sets the hit flag by hand, so the raised threshold does not prevent this hit. The
    // silence shows that a tilted bumper itself keeps hits from its interfaces.
    EXPECT_EQ(t.Step(true), Journal{});  // kicked, played, but the interfaces hear nothing
    static_cast<Tiltable*>(bumper)->TiltEnable();
    EXPECT_EQ(body.m_KickThreshold, 0.6f);
    EXPECT_EQ(body.m_ContactRegistrationVelocity, 0.6f);

    // Moves strength away from its setting so that the reset has something to undo. The reset goes
    // back to the values of the description, so velocity becomes 0.5 and not the later 0.6, and
    // the list of registered interfaces is emptied.
    bumper->Setstrength(1.5f);
    t.rig.Table().Reset();
    EXPECT_TRUE(bumper->m_Calls.m_Callbacks.count == 0);
    EXPECT_EQ(bumper->m_Velocity, 0.5f);
    EXPECT_EQ(bumper->m_Strength, 0.7f);
    EXPECT_EQ(bumper->m_Randomness, 2.0f);
    EXPECT_EQ(body.m_KickThreshold, 0.5f);
    EXPECT_EQ(body.m_KickStrength, 0.7f);
    EXPECT_EQ(body.m_KickRandomness, 2.0f);
}

// Unlike a tilted bumper, a disabled slingshot raises only the kick threshold, to 9999. Its
// registration velocity drops to 0, so even a touch at 0.01 is recorded and passed on.
TEST(SlingShot, DisableStopsTheKickButKeepsEveryContactAndEnableRestoresIt) {
    ElementRig t(true, std::string(kAnimated) + "e.velocity = 0.25\n");
    auto* sling = static_cast<SlingShot*>(t.element);
    Call(t.mode, "activate");
    Call(t.face, "setOn");
    Call(sling, "disable");
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(sling->GetFace(f)->m_KickThreshold, 9999.0f);
        EXPECT_EQ(sling->GetFace(f)->m_ContactRegistrationVelocity, 0.0f);
    }
    EXPECT_EQ(sling->m_ActVelocity, 9999.0f);
    EXPECT_EQ(t.Step(false, {BallContact(0, 0.01f)}), Journal{"rec:0@0.01"});
    // The new velocity is kept but not written to the faces: they stay at 9999 until enable, which
    // then gives both faces 0.5 and not the 0.25 of the description.
    sling->Setvelocity(0.5f);  // takes effect at the next enable
    EXPECT_EQ(sling->GetFace(0)->m_KickThreshold, 9999.0f);
    Call(sling, "enable");
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(sling->GetFace(f)->m_KickThreshold, 0.5f);
        EXPECT_EQ(sling->GetFace(f)->m_ContactRegistrationVelocity, 0.5f);
    }
    EXPECT_EQ(sling->m_ActVelocity, 0.5f);
}

// Face 1 is filled directly because Step handles face 0 only. Both faces are hit in the same
// frame, yet the interface gets one hit signal, and ball 2 on face 1 is reported before ball 1 on
// face 0.
TEST(SlingShot, BothFacesInOneStepGiveOneHitAndTheSecondFacesContactsFirst) {
    ElementRig t(true, kAnimated);
    Call(t.mode, "activate");
    Call(t.face, "setOn");
    t.face1().m_Hit = true;
    t.face1().m_Contacts.add(BallContact(2, 3.0f));
    EXPECT_EQ(t.Step(true, {BallContact(1, 1.0f)}), (Journal{"p.void", "rec:2@3", "rec:1@1"}));
}

TEST(SlingShot, ResetPutsThePlayerAtTheStartOfItsClip) {
    ElementRig t(true, kAnimated);
    Call(t.mode, "activate");
    Call(t.face, "setOn");
    t.Step(true);
    // Moves the player on from the clip's start at 0.5 s, so that the reset has to bring the time
    // back. It must return to 0.5 s, the start of "kick", and not to 0, where "rest" begins.
    t.player()->process(0.1f);
    // Read before the reset, as the player is expected to carry this stamp afterwards.
    const s32 stamp = AnimationPlayer::gtimeStamp;
    t.rig.Table().Reset();
    EXPECT_FALSE(t.player()->m_Playing);
    EXPECT_EQ(t.player()->m_CurrentClip, -1);
    EXPECT_FLOAT_EQ(t.player()->m_Time, 0.5f);
    EXPECT_EQ(t.player()->m_Stamp, stamp);
    EXPECT_EQ(static_cast<SlingShot*>(t.element)->m_Calls.m_Callbacks.count, 0);
}

// Without an animation a bumper reports no hits, so the last step uses a contact to show that the
// restored registration works for both kinds.
TEST(BumperAndSlingShot, TheRegisteredInterfacesAndParametersSurviveASavedState) {
    for (bool sling : {false, true}) {
        SCOPED_TRACE(sling ? "slingshot" : "bumper");
        ElementRig t(sling, "");
        Call(t.mode, "activate");
        Call(t.face, "setOn");
        // The two classes each have their own m_Calls, so this picks the list by kind. It returns
        // a reference because the test empties the real list.
        auto callbacks = [&]() -> Qe::DynamicArray<SBInterfaceBase*>& {
            return sling ? static_cast<SlingShot*>(t.element)->m_Calls.m_Callbacks
                         : static_cast<TSBumper*>(t.element)->m_Calls.m_Callbacks;
        };
        const std::vector<u8> state = SaveLogic(t.rig);
        // Emptied after saving, so that only the load can bring the interface back. The restored
        // entry must point at the same live object.
        callbacks().removeAll();
        ASSERT_TRUE(LoadLogic(t.rig, state));
        ASSERT_EQ(callbacks().count, 1);
        EXPECT_EQ(callbacks()[0], t.face);
        EXPECT_EQ(t.Step(false, {BallContact(0, 1.0f)}), Journal{"rec:0@1"});
    }
}

// ---- interfaces --------------------------------------------------------------------------------

TEST(BumperInterface, UnsetParametersImposeTheBumpersOwnAndDeactivationRestoresThem) {
    // Only strength is set on the interface, so it takes velocity 0.5 and randomness 2 from the
    // bumper. Switching on writes its 1.25 over the bumper's 0.7, and deactivation puts 0.7 and
    // 0.5 back on the body.
    ElementRig t(false, "e.velocity = 0.5\ne.strength = 0.7\ne.randomness = 2.0\ni.strength = 1.25\n");
    auto* face = static_cast<BumperInterface*>(t.face);
    auto* bumper = static_cast<TSBumper*>(t.element);
    EXPECT_EQ(face->m_Velocity, 0.5f);
    EXPECT_EQ(face->m_Randomness, 2.0f);
    Call(t.mode, "activate");
    Call(face, "setOn");
    EXPECT_EQ(bumper->GetBody()->m_KickStrength, 1.25f);
    EXPECT_EQ(bumper->GetBody()->m_KickThreshold, 0.5f);
    CallFloat(face, "setVelocity", 0.75f);
    EXPECT_EQ(bumper->GetBody()->m_KickThreshold, 0.75f);
    Call(t.mode, "deactivate");
    EXPECT_EQ(bumper->m_Calls.m_Callbacks.count, 0);
    EXPECT_EQ(bumper->GetBody()->m_KickStrength, 0.7f);
    EXPECT_EQ(bumper->GetBody()->m_KickThreshold, 0.5f);
    EXPECT_EQ(face->m_Velocity, 0.75f);  // the interface keeps its own
}

// j is declared after i but switched on first, so q hears the hit before p. The order follows
// registration and not the description. The clip is needed because a bumper without an animation
// reports no hits.
TEST(BumperInterface, TwoRunningModesBothHearEachHitInRegistrationOrder) {
    ElementRig t(false, kAnimated,
                 "second = ResourceOwner()\nj = BumperInterface()\nj.Owner = second\nj.Resource = e\n"
                 "q = SignalProbe()\nconnect(j.hit, q.void)\n");
    Call(t.rig.Find("second"), "activate");
    Call(t.rig.Find("j"), "setOn");
    Call(t.mode, "activate");
    Call(t.face, "setOn");
    EXPECT_EQ(t.Step(true), (Journal{"q.void", "p.void"}));
}

// A pause switches processing off for both kinds and remembers that it was on, which Continue uses
// to restore it. Only the slingshot's interface goes silent in between.
TEST(SBInterfaces, APauseKeepsABumperInterfaceListeningButNotASlingShotInterface) {
    for (bool sling : {false, true}) {
        SCOPED_TRACE(sling ? "slingshot" : "bumper");
        ElementRig t(sling, "");
        Call(t.mode, "activate");
        Call(t.face, "setOn");
        t.mode->Pause(false);
        EXPECT_FALSE(t.face->m_ProcessEnabled);
        EXPECT_TRUE(t.face->m_LastProcessEnabled);
        const Journal heard = t.Step(false, {BallContact(0, 1.0f)});
        EXPECT_EQ(heard, sling ? Journal{} : Journal{"rec:0@1"});
        t.mode->Continue();
        EXPECT_TRUE(t.face->m_ProcessEnabled);
        EXPECT_EQ(t.Step(false, {BallContact(0, 1.0f)}), Journal{"rec:0@1"});
    }
}

// A setOn during the pause is remembered and not carried out, so even the bumper's interface hears
// nothing until Continue.
TEST(SBInterfaces, SetOnWhileTheModeIsPausedSwitchesOnAtItsContinue) {
    for (bool sling : {false, true}) {
        SCOPED_TRACE(sling ? "slingshot" : "bumper");
        ElementRig t(sling, "");
        Call(t.mode, "activate");
        t.mode->Pause(false);
        Call(t.face, "setOn");
        EXPECT_FALSE(t.face->m_ProcessEnabled);
        EXPECT_EQ(t.Step(false, {BallContact(0, 1.0f)}), Journal{});
        t.mode->Continue();
        EXPECT_EQ(t.Step(false, {BallContact(0, 1.0f)}), Journal{"rec:0@1"});
    }
}

// The reset drops the 3.0 set at run time and writes the interface's own 1.25 to the body,
// although it also takes the interface off the list. Deactivation differs: it would leave the
// bumper's 0.7.
TEST(BumperInterface, ResetWhileTheModeRunsWritesTheResetValuesUnregistered) {
    ElementRig t(false, "e.strength = 0.7\ni.strength = 1.25\n");
    auto* bumper = static_cast<TSBumper*>(t.element);
    Call(t.mode, "activate");
    Call(t.face, "setOn");
    CallFloat(t.face, "setStrength", 3.0f);
    t.face->Reset();
    EXPECT_FALSE(t.face->m_ProcessEnabled);
    EXPECT_EQ(bumper->m_Calls.m_Callbacks.count, 0);
    EXPECT_EQ(bumper->GetBody()->m_KickStrength, 1.25f);
}

// Neither interface has a Resource. There is nothing to compare, so the test passes when every
// call and the frame after them run through without an element.
TEST(SBInterfaces, AnInterfaceWithoutAnElementIgnoresEverything) {
    TableRig rig(WithMode("i = BumperInterface()\ni.Owner = mode\ns = SlingShotInterface()\ns.Owner = mode\n"),
                 ElementOptions());
    rig.Start();
    Call(rig.Find("mode"), "activate");
    for (const char* id : {"i", "s"}) {
        Call(rig.Find(id), "setOn");
        Call(rig.Find(id), "setOff");
        rig.Get<SBInterfaceBase>(id)->Reset();
    }
    CallFloat(rig.Find("i"), "setVelocity", 1.0f);
    Call(rig.Find("mode"), "deactivate");
    rig.Frame(1.0f / 60);
}

} }  // namespace QE_TEST_FILE_SCOPE
