// The contact choice, the contact casts, the collider and its interface on
// the rig, with contact lists filled by hand.
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/Button/Collider.h"
#include "CTessel/RGX/Button/ContactCasts.h"
#include "CTessel/RGX/Button/ContactChoice.h"
#include "LogCapture.h"
#include "PlayfieldRig.h"
#include "physics/Ball.h"
#include "table/Bodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace { namespace QE_TEST_FILE_SCOPE {

// Ball a comes first in the result because its contact heads the list, although b's is stronger.
// Within a ball a stronger contact replaces a weaker one without changing the ball's place: a goes
// from 1 to 3 and ignores the later 2.
TEST(ContactChoice, OneContactPerBallTheStrongestInFirstTouchOrder) {
    Physics::Ball a, b;
    const Physics::Contact list[] = {MakeContact(&a, 1.0f), MakeContact(&b, 5.0f), MakeContact(&a, 3.0f),
                                     MakeContact(&a, 2.0f), MakeContact(&b, 5.0f)};
    ContactChoice choice;
    choice.Choose(list, 5);
    ASSERT_EQ(choice.Count(), 2);
    // Addresses are compared, so the choice must hand back the caller's own entries and not
    // copies. The list therefore has to outlive the use of the choice.
    EXPECT_EQ(&choice.At(0), &list[2]);
    // Of equal contacts the earlier stays.
    EXPECT_EQ(&choice.At(1), &list[1]);

    // Choosing again on the same object starts afresh: an empty list gives zero and does not leave
    // the two contacts of the first call.
    choice.Choose(list, 0);
    EXPECT_EQ(choice.Count(), 0);
}

TEST(ContactChoice, HoldsAtMost128Balls) {
    // Distinct ball addresses are all the choice looks at.
    static Physics::Contact list[130];
    // One byte per ball is enough to get 130 distinct addresses without building real balls. This
    // works as long as the choice compares the pointers and does not read through them.
    static char balls[130];
    for (int i = 0; i < 130; ++i) list[i] = MakeContact(reinterpret_cast<Physics::Ball*>(&balls[i]), 1.0f);
    ContactChoice choice;
    choice.Choose(list, 130);
    // With 130 different balls the last two find no room. They are dropped without disturbing the
    // earlier ones, so place 127 still holds the contact from list index 127.
    ASSERT_EQ(choice.Count(), ContactChoice::kMaxBalls);
    EXPECT_EQ(&choice.At(127), &list[127]);
}

// Every cast on one contact, with balls registered in slots 0 and 3.
struct CastRig : PlayfieldRig {
    // All seven casts end in the one probe p, so the journal shows them in the order in which Cast
    // calls them. The payload type picks the probe slot, which is why both index casts share p.int
    // and the velocity and depth casts share p.float.
    CastRig()
        : PlayfieldRig("b0 = Ball()\nb0.Geometry = \"ball.qem\"\nb1 = Ball()\nb1.Geometry = \"ball.qem\"\n"
                       "b2 = Ball()\nb2.Geometry = \"ball.qem\"\nb3 = Ball()\nb3.Geometry = \"ball.qem\"\n"
                       "v = Cast_Contact_VOID()\ni = Cast_Contact_INT()\nf = Cast_Contact_FLOAT()\n"
                       "s = Cast_Contact_STRING()\nbi = Contact2BallIdx()\nvel = Contact2Velocity()\n"
                       "d = Contact2Depth()\np = SignalProbe()\n"
                       "connect(v.signal, p.void)\nconnect(i.signal, p.int)\nconnect(f.signal, p.float)\n"
                       "connect(s.signal, p.str)\nconnect(bi.ballIdx, p.int)\n"
                       "connect(vel.velocity, p.float)\nconnect(d.depth, p.float)\n") {
        // The table keeps bare pointers to balls that are members of this rig. They are set in the
        // constructor body, when those members already exist.
        Get<TSBall>("b0")->m_Ball = &zero;
        Get<TSBall>("b3")->m_Ball = &three;
        // Readers pass over an empty slot of the ball list.
        rig.Table().m_Balls[1] = nullptr;
        // With slots 1 and 2 empty, the ball in slot 3 must still be reported as 3. A search that
        // counted just the filled slots would say 1, and one that stopped at the first gap would
        // say -1.
        rig.Table().m_Balls[2] = nullptr;
    }
    // The casts proper take the contact on "cast", the Contact2 types on "contact". The order of
    // the two loops fixes the order of the expected lines, so a new cast here needs its line at
    // the matching place in the test.
    Lines Cast(const Physics::Contact& contact) {
        for (const char* id : {"v", "i", "f", "s"}) CallSlot(Find(id), "cast", &contact);
        for (const char* id : {"bi", "vel", "d"}) CallSlot(Find(id), "contact", &contact);
        return Take();
    }
    // The ball stranger is entered in no slot of the table, which makes its index -1.
    Physics::Ball zero, three, stranger;
};

// Nine significant digits tell any two different 32-bit floats apart, so comparing the text is as
// strict as comparing the values. The format has to match the probe's own: 2.5 becomes
// "p.float(2.5)".
std::string floatLine(const char* label, f32 value) {
    char number[64];
    std::snprintf(number, sizeof number, "%.9g", double(value));
    return std::string(label) + "(" + number + ")";
}

TEST(ContactCasts, EachTurnsAContactIntoItsPayload) {
    CastRig r;
    const f32 radius = Physics::Ball::kDefaultRadius;
    struct Case {
        Physics::Ball* ball;
        f32 velocity, distanceSquared;
        const char *index, *text;
    };
    // A contact beyond the radius gives a negative depth, passed on as is.
    const Case cases[] = {
        {&r.three, 2.5f, 0.01f * 0.01f, "3", "v: 2.500000"},
        {&r.zero, -0.125f, radius * radius, "0", "v: -0.125000"},
        {&r.stranger, 0.0f, 4.0f * radius * radius, "-1", "v: 0.000000"},
    };
    // The three depths cover the range: near the full radius for a distance of 0.01, zero at
    // exactly the radius, and minus one radius for the stranger, whose squared distance 4r² gives
    // a distance of 2r.
    for (const Case& c : cases) {
        const Physics::Contact contact = MakeContact(c.ball, c.velocity, c.distanceSquared);
        // The contact carries the squared distance, so the root is taken before subtracting. The
        // result is compared digit by digit, so it has to round as the cast does.
        const f32 depth = radius - std::sqrt(c.distanceSquared);
        const std::string index = std::string("p.int(") + c.index + ")";
        // The index and the velocity both appear twice, once from the Cast_Contact type and once
        // from its Contact2 counterpart, and the two must agree.
        EXPECT_EQ(r.Cast(contact), (Lines{"p.void", index, floatLine("p.float", c.velocity),
                                          std::string("p.str(\"") + c.text + "\")", index,
                                          floatLine("p.float", c.velocity), floatLine("p.float", depth)}))
            << c.text;
    }
    EXPECT_LT(ContactDepth(MakeContact(&r.stranger, 0.0f, 4.0f * radius * radius)), 0.0f);
}

// The cast still emits when it finds no ball, so receivers of the index have to expect -1.
TEST(ContactCasts, WithoutBallsTheIndexIsMinusOne) {
    PlayfieldRig r("i = Cast_Contact_INT()\np = SignalProbe()\nconnect(i.signal, p.int)\n", false);
    Physics::Ball ball;
    const Physics::Contact contact = MakeContact(&ball, 1.0f);
    CallSlot(r.Find("i"), "cast", &contact);
    EXPECT_EQ(r.Take(), Lines{"p.int(-1)"});
}

// The outputs are connected in the order 3, 1, 2 while the journal must read a, b, c. The output
// number therefore decides the order, not the order of connecting.
TEST(ContactCasts, TheReplicatorFansOutInOrderUpToItsCount) {
    PlayfieldRig r("rep = ReplicatorContact3()\nf1 = Cast_Contact_FLOAT()\nf2 = Cast_Contact_FLOAT()\n"
                   "f3 = Cast_Contact_FLOAT()\na = SignalProbe()\nb = SignalProbe()\nc = SignalProbe()\n"
                   "connect(rep.Signal3, f3.cast)\nconnect(rep.Signal1, f1.cast)\nconnect(rep.Signal2, f2.cast)\n"
                   "connect(f1.signal, a.float)\nconnect(f2.signal, b.float)\nconnect(f3.signal, c.float)\n",
                   false);
    TSTarget* rep = r.Find("rep");
    EXPECT_EQ(rep->GetInstanceCount(), 3);
    Physics::Ball ball;
    // Each receiver is done before the next output is emitted.
    const Physics::Contact contact = MakeContact(&ball, 1.5f);
    CallSlot(rep, "input", &contact);
    EXPECT_EQ(r.Take(), (Lines{"a.float(1.5)", "b.float(1.5)", "c.float(1.5)"}));

    // Output k is offered to objects of a count above k - 1.
    const TSTargetDesc* desc = rep->GetDesc();
    int outputs = 0;
    for (const TSSignalDesc& signal : desc->m_Signals)
        if (signal.name == "Signal") {
            // Thresholds count from zero and names from one: Signal3 has threshold 2, which a
            // count of 3 exceeds, while Signal4 has threshold 3 and is not offered.
            EXPECT_EQ(signal.lookupName, TSNumberedName(TSStr("Signal"), signal.threshold + 1));
            ++outputs;
        }
    // The description lists all 32 outputs even though this replicator has a count of 3; the
    // threshold does the narrowing.
    EXPECT_EQ(outputs, 32);
}

// A collider on the sample model's walls and an interface of the game mode,
// its contacts reaching a probe as normal velocities.
const char* const kCollider = "wall = Collider()\nwall.geometry = \"col_walls\"\n"
                              "wall.ContactRegistrationVelocity = 0.25\n"
                              "ci = ColliderInterface()\nci.Owner = mode\nci.Resource = wall\n"
                              "f = Cast_Contact_FLOAT()\np = SignalProbe()\n"
                              "connect(ci.contact, f.cast)\nconnect(f.signal, p.float)\n";

// The velocity lives in the collider's property and again in its body. The value from the
// description must reach the body when it is built, and a later change must be passed on by the
// setter.
TEST(Collider, TheBodyTakesTheRegistrationVelocityAtOnceAndLater) {
    PlayfieldRig r(kCollider);
    auto* wall = r.Get<TSCollider>("wall");
    ASSERT_NE(wall->GetBody(), nullptr);
    EXPECT_EQ(wall->GetBody()->m_ContactRegistrationVelocity, 0.25f);
    const f32 later = 0.5f;
    TSPropertyDesc* property = nullptr;
    // The property is looked up in the description so that its setter runs. Writing the collider's
    // field directly would not go through the setter that updates the body.
    for (TSPropertyDesc& p : wall->GetDesc()->m_Properties)
        if (p.lookupName == "ContactRegistrationVelocity") property = &p;
    ASSERT_NE(property, nullptr);
    property->setter.Call(wall, &later);
    EXPECT_EQ(wall->GetBody()->m_ContactRegistrationVelocity, 0.5f);
}

TEST(Collider, DebugColourLabelsAndTheirSavedIndex) {
    PlayfieldRig r(kCollider);
    auto* wall = r.Get<TSCollider>("wall");
    // Labels are matched by case, so "red" leaves black. The unknown "REDX" leaves the red set
    // just before it in place.
    CallUcs2(wall, "setDebugRenderColor", u"red");
    EXPECT_EQ(wall->m_DebugColor, (Qe::ColorRgb3f{0, 0, 0}));
    CallUcs2(wall, "setDebugRenderColor", u"RED");
    EXPECT_EQ(wall->m_DebugColor, (Qe::ColorRgb3f{255, 0, 0}));
    CallUcs2(wall, "setDebugRenderColor", u"REDX");
    EXPECT_EQ(wall->m_DebugColor, (Qe::ColorRgb3f{255, 0, 0}));

    // "BLACK" is the colour of "NONE" and is written as its index.
    TSDebugColorPVP provider;
    struct Case {
        u8 saved;
        Qe::ColorRgb3f loaded;
    };
    // Index 1 is red, while 8, 9 and 0xFF all load as black, so an index without a colour of its
    // own does not fail the load.
    for (const Case c : {Case{1, {255, 0, 0}}, Case{8, {0, 0, 0}}, Case{9, {0, 0, 0}}, Case{0xFF, {0, 0, 0}}}) {
        u8 byte = c.saved;
        DataBufferIOHandler in(&byte, 1);
        // The odd starting colour shows that loading writes the value even when the outcome is
        // black.
        Qe::ColorRgb3f value{1, 2, 3};
        provider.LoadValue(nullptr, in, value, 18);
        EXPECT_EQ(value, c.loaded) << int(c.saved);
    }
    // The byte starts as 0xAA so that the expected 0 can come only from the save.
    u8 written = 0xAA;
    DataBufferIOHandler out(&written, 1);
    provider.SaveValue(out, Qe::ColorRgb3f{0, 0, 0}, 18);
    EXPECT_EQ(written, 0);
}

TEST(ColliderInterface, EmitsTheChosenContactsWhileOnAndItsOwnerRuns) {
    PlayfieldRig r(kCollider);
    auto* wall = r.Get<TSCollider>("wall");
    auto* ci = r.Get<ColliderInterface>("ci");
    EXPECT_EQ(ci->GetState(), 0);
    Physics::Ball a, b;
    for (const Physics::Contact& c : {MakeContact(&a, 1.0f), MakeContact(&b, 5.0f), MakeContact(&a, 3.0f),
                                      MakeContact(&a, 2.0f)})
        wall->GetBody()->m_Contacts.add(c);

    Call(ci, "setOn");  // the owner does not run yet
    EXPECT_FALSE(ci->m_ProcessEnabled);
    // The request is kept here although processing stays off, and Continue later works from this
    // field.
    EXPECT_TRUE(ci->m_LastProcessEnabled);
    r.rig.Frame(1.0f / 60);
    EXPECT_TRUE(r.Take().empty());

    r.Activate();
    Call(ci, "setOn");
    r.rig.Frame(1.0f / 60);
    // The contacts pass through the same choice as above: a's strongest is 3 and b's is 5, in the
    // order of first touch.
    EXPECT_EQ(r.Take(), (Lines{"p.float(3)", "p.float(5)"}));
    EXPECT_EQ(ci->GetState(), 0);

    // The interface is still on, so the silence that follows comes from the empty list alone.
    wall->GetBody()->m_Contacts.removeAll();
    r.rig.Frame(1.0f / 60);
    EXPECT_TRUE(r.Take().empty());
}

// Pausing moves the processing state into m_LastProcessEnabled and switches processing off;
// continuing copies it back. A setOn during the pause changes just the remembered value, so in the
// third case an interface that was off before the pause runs after it.
TEST(ColliderInterface, PauseRemembersAndContinueTakesItUp) {
    struct Case {
        bool onBeforePause;
        bool setOnWhilePaused;
        bool onAfterContinue;
    };
    for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{false, true, true}}) {
        PlayfieldRig r(kCollider);
        auto* ci = r.Get<ColliderInterface>("ci");
        r.Activate();
        CallBool(ci, "set", c.onBeforePause);
        r.Mode()->Pause(false);
        EXPECT_FALSE(ci->m_ProcessEnabled);
        EXPECT_EQ(ci->m_LastProcessEnabled, c.onBeforePause);
        if (c.setOnWhilePaused) {
            Call(ci, "setOn");
            EXPECT_FALSE(ci->m_ProcessEnabled);
            EXPECT_TRUE(ci->m_LastProcessEnabled);
        }
        r.Mode()->Continue();
        EXPECT_EQ(ci->m_ProcessEnabled, c.onAfterContinue) << c.onBeforePause << c.setOnWhilePaused;
    }
}

// The interface orphan has neither owner nor collider, while loose has a running owner but no
// collider. Neither may be switched on by setOn or enableProcess.
TEST(ColliderInterface, WithoutACollidernorAnOwnerItStaysSilent) {
    PlayfieldRig r("orphan = ColliderInterface()\nloose = ColliderInterface()\nloose.Owner = mode\n");
    r.Activate();
    for (const char* id : {"orphan", "loose"}) {
        auto* ci = r.Get<ColliderInterface>(id);
        Call(ci, "setOn");
        Call(ci, "enableProcess");
        EXPECT_FALSE(ci->m_ProcessEnabled) << id;
        // Process and Contacted are called directly because a frame would pass over an interface
        // whose processing is off. Both have to cope with the absent collider.
        ci->Process(1.0f / 60);
        ci->Contacted();
    }
    r.rig.Frame(1.0f / 60);
}

} }  // namespace QE_TEST_FILE_SCOPE
