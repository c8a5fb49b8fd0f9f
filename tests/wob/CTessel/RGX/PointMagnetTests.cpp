// Point magnets on the rig: the magnet bound to a space of the sample
// model, driven through its interface by a game mode, through tilts.
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/PointMagnet.h"
#include "physics/PointMagnet.h"
#include "rig/ElementRig.h"
#include "rig/TableCalls.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace { namespace QE_TEST_FILE_SCOPE {

// Drives a point magnet through its interface and checks which strength, mask and on state reach
// the physics magnet. MagnetRig builds a table with a game mode, a magnet on a space of the model
// and an interface that names both, then looks the three up once the rig has started. Calls change
// the interface's own fields first; they reach the physics magnet only while the owning mode runs,
// so tests activate the mode before they expect a change there.
struct MagnetRig {
    // The settings are pasted between the magnet's lines and the interface's, so they can set
    // fields of m and must end with a newline.
    explicit MagnetRig(const std::string& magnetSettings = "")
        : rig(WithMode("m = PointMagnet()\nm.geometry = \"col_bumper\"\n" + magnetSettings +
                       "mi = PointMagnetInterface()\nmi.Owner = mode\nmi.Resource = m\n"),
              ElementOptions()) {
        rig.Start();
        magnet = rig.Get<TSPointMagnet>("m");
        face = rig.Get<PointMagnetInterface>("mi");
        mode = rig.Get<TSResourceOwner>("mode");
    }
    Physics::PointMagnet& physics() { return *magnet->GetMagnet(); }

    TableRig rig;
    TSPointMagnet* magnet = nullptr;
    PointMagnetInterface* face = nullptr;
    TSResourceOwner* mode = nullptr;
};

TEST(PointMagnet, AFreshMagnetHoldsStillUntilOnAppliesTheDefaults) {
    MagnetRig t;
    ASSERT_NE(t.magnet->GetMagnet(), nullptr);
    EXPECT_EQ(t.physics().m_Strength, 0.0f);
    // The mask starts with all 32 bits set and is narrowed to the interface's 0xFF only when "on"
    // applies it.
    EXPECT_EQ(t.physics().m_Mask, 0xFFFFFFFFu);
    EXPECT_EQ(t.physics().m_PositionFactor, 0.5f);
    EXPECT_EQ(t.magnet->GetState(), 0);
    const auto& magnets = t.rig.Play().physics().magnets();
    EXPECT_NE(std::find(magnets.begin(), magnets.end(), &t.physics()), magnets.end());

    Call(t.mode, "activate");
    Call(t.face, "on");
    EXPECT_EQ(t.physics().m_Strength, 1.0f);
    EXPECT_EQ(t.physics().m_Mask, 0xFFu);
    EXPECT_EQ(t.magnet->GetState(), 1);
    EXPECT_EQ(t.magnet->GetStateF(), 1.0f);
    Call(t.face, "off");
    EXPECT_EQ(t.physics().m_Strength, 0.0f);
    EXPECT_EQ(t.physics().m_Mask, 0xFFu);
    EXPECT_EQ(t.magnet->GetState(), 0);
}

TEST(PointMagnet, BallBitsAreTheLowWordSignExtendedAndReapplyWhileOn) {
    MagnetRig t;
    Call(t.mode, "activate");
    // 33 mod 32 is bit 1, which 0xFF already holds, so the value stays the same.
    CallInt(t.face, "setAttractOnBall", 33);  // the shift is taken mod 32
    EXPECT_EQ(t.face->m_BallAttractBits, 0xFF);
    EXPECT_EQ(t.physics().m_Mask, 0xFFFFFFFFu);  // off: nothing applied
    Call(t.face, "on");
    // Bit 32 is dropped. The low word 0x80000001 has its top bit set, so the 64-bit field becomes
    // negative, while the mask takes the plain 32 bits.
    CallInt(t.face, "setBallAttractBits", 0x1'8000'0001ll);
    EXPECT_EQ(t.face->m_BallAttractBits, s64(s32(0x80000001u)));
    EXPECT_EQ(t.physics().m_Mask, 0x80000001u);
    // Clearing bit 31 also clears the sign-extended upper half, leaving 1; setting bit 33 mod 32
    // then gives 1 | 2 = 3.
    CallInt(t.face, "unsetAttractOnBall", 31);
    EXPECT_EQ(t.face->m_BallAttractBits, 1);
    CallInt(t.face, "setAttractOnBall", 33);
    EXPECT_EQ(t.physics().m_Mask, 3u);
    CallFloat(t.face, "setStrength", -2.0f);  // repels, and does not count as pulling
    EXPECT_EQ(t.physics().m_Strength, -2.0f);
    EXPECT_EQ(t.magnet->GetState(), 0);
}

TEST(PointMagnet, WhileTheOwnerDoesNotRunOnlyTheInterfaceChanges) {
    MagnetRig t;
    Call(t.face, "on");
    CallFloat(t.face, "setStrength", 3.0f);
    EXPECT_TRUE(t.face->m_State);
    EXPECT_EQ(t.physics().m_Strength, 0.0f);
    Call(t.mode, "activate");  // an owner's start applies nothing without AutoOn
    EXPECT_EQ(t.physics().m_Strength, 0.0f);
    // Continue, unlike the first activation, applies what the interface kept, so the 3 set before
    // the mode ran arrives here.
    t.mode->Pause(false);
    t.mode->Continue();
    EXPECT_EQ(t.physics().m_Strength, 3.0f);

    // A pause keeps the state but leaves the magnet as it is; a pause that
    // releases the resources switches it off.
    t.mode->Pause(false);
    EXPECT_TRUE(t.face->m_State);
    EXPECT_EQ(t.physics().m_Strength, 3.0f);
    t.mode->Continue();
    t.mode->Pause(true);
    EXPECT_TRUE(t.face->m_State);
    EXPECT_EQ(t.physics().m_Strength, 0.0f);
}

TEST(PointMagnet, TiltSwitchesItOffUntilTheRulesSwitchItOnAgain) {
    struct Case {
        const char* settings;
        bool pullsThroughTilt;
    } cases[] = {
        {"m.tiltAutoEnable = True\n", false},
        {"m.tiltAutoDisable = False\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        MagnetRig t(c.settings);
        Call(t.mode, "activate");
        Call(t.face, "on");
        Tiltable& tilt = *t.magnet;
        // With tiltAutoDisable off the strength stays 1 throughout. In the other case it drops to
        // 0, an "on" during the tilt leaves it there, and so does the end of the tilt, even with
        // tiltAutoEnable; only the next "on" brings back 1.
        tilt.TiltDisable();
        EXPECT_EQ(t.physics().m_Strength, c.pullsThroughTilt ? 1.0f : 0.0f);
        CallInt(t.face, "setBallAttractBits", 4);
        Call(t.face, "on");
        EXPECT_EQ(t.physics().m_Mask, 4u);  // the mask follows even while tilted
        EXPECT_EQ(t.physics().m_Strength, c.pullsThroughTilt ? 1.0f : 0.0f);
        tilt.TiltEnable();
        EXPECT_EQ(t.physics().m_Strength, c.pullsThroughTilt ? 1.0f : 0.0f);
        Call(t.face, "on");
        EXPECT_EQ(t.physics().m_Strength, 1.0f);
    }
}

TEST(PointMagnet, ResetSwitchesItOffAndTheInterfaceBackToItsStart) {
    MagnetRig t;
    Call(t.mode, "activate");
    CallFloat(t.face, "setStrength", 5.0f);
    // Bit 9 turns 0xFF into 0x2FF, so the check for 255 below fails unless the reset restores the
    // bits.
    CallInt(t.face, "setAttractOnBall", 9);
    Call(t.face, "on");
    t.rig.Table().Reset();
    EXPECT_EQ(t.physics().m_Strength, 0.0f);
    EXPECT_FALSE(t.face->m_State);
    EXPECT_EQ(t.face->m_Strength, 1.0f);
    EXPECT_EQ(t.face->m_BallAttractBits, 255);
}

TEST(PointMagnet, ADestroyedMagnetLeavesTheSceneAndItsInterfaceDoesNothing) {
    MagnetRig t;
    // Taken before the geometry goes, and afterwards only compared as an address, never followed.
    Physics::PointMagnet* physics = t.magnet->GetMagnet();
    t.magnet->DestroyGeometry();
    const auto& magnets = t.rig.Play().physics().magnets();
    EXPECT_EQ(std::find(magnets.begin(), magnets.end(), physics), magnets.end());
    // The mode has to run, or the interface would hold the call back for that reason and the
    // missing magnet would not be reached.
    Call(t.mode, "activate");
    Call(t.face, "on");  // no magnet to change
    t.rig.Frame(1.0f / 60);
}

TEST(PointMagnet, ASpaceTheModelLacksLeavesTheMagnetOutOfTheScene) {
    TableRig rig(WithMode("m = PointMagnet()\nm.geometry = \"nowhere\"\n"), ElementOptions());
    rig.Start();
    auto* magnet = rig.Get<TSPointMagnet>("m");
    ASSERT_NE(magnet->GetMagnet(), nullptr);
    // This is the table's only magnet, so an empty list shows that it was created but not entered
    // in the scene.
    EXPECT_TRUE(rig.Play().physics().magnets().count == 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
