// The diverter on the rig: a flap on the sample's spinner space, its sides
// driven through interfaces of two game modes, its contacts set by hand.
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/Diverter/Diverter.h"
#include "rig/ElementRig.h"
#include "rig/TableCalls.h"
#include "table/Bodies.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using Journal = std::vector<std::string>;

// Two interfaces act on one diverter, each under an owner of its own, so commands from one can be
// set against the state the other remembers. Just di is connected to the recorder.
struct DiverterRig {
    DiverterRig()
        : rig(WithMode("d = Diverter()\nd.geometry = \"col_spinner\"\n"
                       "di = DiverterInterface()\ndi.Owner = mode\ndi.Resource = d\n"
                       "other = ResourceOwner()\ndo = DiverterInterface()\ndo.Owner = other\ndo.Resource = d\n"
                       "rec = ContactRecorder()\nconnect(di.contact, rec.contact)\n"),
              ElementOptions()) {
        // The recorder's journal is static, so it is cleared here and in the destructor to keep
        // tests apart.
        ContactRecorder::Journal().clear();
        rig.Start();
        diverter = rig.Get<TSDiverter>("d");
        face = rig.Get<DiverterInterface>("di");
        other = rig.Get<DiverterInterface>("do");
        mode = rig.Get<TSResourceOwner>("mode");
        body = diverter->GetBody();
    }
    ~DiverterRig() { ContactRecorder::Journal().clear(); }
    // Both sides: body, diverter, this interface.
    std::string sides() const {
        auto bit = [](bool b) { return b ? '1' : '0'; };
        // After side 0 is blocked everywhere this reads "10 10 10". A difference between the
        // groups shows which layer a command did not reach.
        return {bit(body->m_Side0Blocked), bit(body->m_Side1Blocked), ' ', bit(diverter->m_State0),
                bit(diverter->m_State1), ' ', bit(face->m_Blocked0), bit(face->m_Blocked1)};
    }

    TableRig rig;
    TSDiverter* diverter = nullptr;
    DiverterInterface* face = nullptr;
    DiverterInterface* other = nullptr;
    TSResourceOwner* mode = nullptr;
    Diverter* body = nullptr;
};

TEST(Diverter, BothSidesStartOpenWhateverTheDescriptionSays) {
    TableRig rig(WithMode("d = Diverter()\nd.geometry = \"col_spinner\"\nd.mass = 20.0\nd.State0 = True\n"),
                 ElementOptions());
    rig.Start();
    auto* diverter = rig.Get<TSDiverter>("d");
    Diverter* body = diverter->GetBody();
    ASSERT_NE(body, nullptr);
    // The described mass is divided by 1000 on its way to the body: 20.0 becomes 0.02.
    EXPECT_FLOAT_EQ(body->m_Mass, 0.02f);
    EXPECT_EQ(body->m_InverseMoment, 200000.0f);
    // The described State0 stays in the diverter but is not applied to the body at the start.
    // PostLoad is what carries both states over.
    EXPECT_TRUE(diverter->m_State0);
    EXPECT_FALSE(body->m_Side0Blocked);
    // A loaded state brings the sides back.
    diverter->m_State1 = true;
    EXPECT_FALSE(diverter->PostLoad());
    EXPECT_TRUE(body->m_Side0Blocked);
    EXPECT_TRUE(body->m_Side1Blocked);
}

TEST(Diverter, SideCommandsActOnlyWhileTheOwnerRuns) {
    DiverterRig t;
    Call(t.face, "side0_Block");
    // A command given while the owner is not running is dropped, not stored, which is why it is
    // sent again after the activation.
    EXPECT_EQ(t.sides(), "00 00 00");
    Call(t.mode, "activate");
    Call(t.face, "side0_Block");
    Call(t.face, "side1_Block");
    EXPECT_EQ(t.sides(), "11 11 11");
    Call(t.face, "side1_Open");
    EXPECT_EQ(t.sides(), "10 10 10");
}

TEST(Diverter, ContinueReappliesTheModesOwnSidesAndResetOpensBoth) {
    DiverterRig t;
    Call(t.mode, "activate");
    Call(t.face, "side0_Block");
    t.mode->Pause(false);
    Call(t.rig.Find("other"), "activate");
    Call(t.other, "side1_Block");
    Call(t.other, "side0_Open");
    // The other interface has changed the body and the diverter to 01, while the paused one still
    // remembers its own 10.
    EXPECT_EQ(t.sides(), "01 01 10");
    // Continue writes the remembered 10 back over what the other mode left.
    t.mode->Continue();
    EXPECT_EQ(t.sides(), "10 10 10");
    t.other->Reset();
    // Reset opens the sides of the body and the diverter but leaves the first interface's memory
    // alone.
    EXPECT_EQ(t.sides(), "00 00 10");
}

TEST(Diverter, OneContactPerBallTheFastestInFirstTouchOrder) {
    DiverterRig t;
    Call(t.mode, "activate");
    Call(t.face, "setOn");
    // Ball 1 touches first, so it leads with its fastest contact, 2, and ball 0 follows with 0.25.
    for (auto [ball, speed] : {std::pair{1, 0.5f}, {0, 0.25f}, {1, 2.0f}, {0, 0.25f}, {1, 1.0f}})
        t.body->m_Contacts.add(BallContact(ball, speed));
    t.rig.Frame(1.0f / 60);
    EXPECT_EQ(ContactRecorder::Journal(), (Journal{"rec:1@2", "rec:0@0.25"}));
    ContactRecorder::Journal().clear();
    Call(t.face, "setOff");  // the flap still moves, but nobody hears it
    t.rig.Frame(1.0f / 60);
    EXPECT_TRUE(ContactRecorder::Journal().empty());
}

// Commands, Continue and Reset all have to do without a diverter, and the blocked state must not
// change either.
TEST(Diverter, AnInterfaceWithoutADiverterIgnoresEverything) {
    TableRig rig(WithMode("di = DiverterInterface()\ndi.Owner = mode\n"), ElementOptions());
    rig.Start();
    auto* face = rig.Get<DiverterInterface>("di");
    Call(rig.Find("mode"), "activate");
    for (const char* slot : {"side0_Block", "side1_Open", "setOn"}) Call(face, slot);
    face->Continue();
    face->Reset();
    EXPECT_FALSE(face->m_ProcessEnabled);
    EXPECT_FALSE(face->m_Blocked0);
    rig.Frame(1.0f / 60);
}

} }  // namespace QE_TEST_FILE_SCOPE
