// Vari-targets on the rig: the body's state set by hand, frame by frame,
// and the signals its interface turns it into.
#include "CTessel/Common/TSResource.h"
#include "CTessel/RGX/VariTarget.h"
#include "rig/ElementRig.h"
#include "rig/TableCalls.h"
#include "table/Bodies.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using Journal = std::vector<std::string>;

// A table with one vari-target, its interface and the game mode that owns it. hit, targetLocked
// and targetUnlocked all arrive as p.void, peek and posUpTo0 both as p.float, so a journal tells
// them apart only by order and count; the tests check m_Hitted and m_Locked where that matters.
struct VariRig {
    VariRig()
        : rig(WithMode("v = VariTarget()\nv.geometry = \"col_spinner\"\nv.strength = 50.0\nv.lockTime = 0.5\n"
                       "v.velocity = 0.2\n"
                       "vi = VariTargetInterface()\nvi.Owner = mode\nvi.Resource = v\n"
                       "connect(vi.hit, p.void)\nconnect(vi.targetLocked, p.void)\n"
                       "connect(vi.targetUnlocked, p.void)\nconnect(vi.peek, p.float)\n"
                       "connect(vi.posUpTo0, p.float)\n"),
              ElementOptions()) {
        // The pointers below belong to the rig and are valid only as long as it lives.
        rig.Start();
        target = rig.Get<TSVariTarget>("v");
        face = rig.Get<VariTargetInterface>("vi");
        mode = rig.Get<TSResourceOwner>("mode");
        body = target->GetBody();
    }
    // One frame with the body in this state; the signals of the frame by
    // their sender's signal name.
    Journal Frame(bool contact, f32 displacement, f32 velocity, f32 lockTimer) {
        // Contacts from the frame before are dropped first, so a frame has one contact or none.
        body->m_Contacts.removeAll();
        if (contact) body->m_Contacts.add(BallContact(0, 1.0f));
        body->m_Displacement = displacement;
        body->m_Velocity = velocity;
        body->m_LockTimer = lockTimer;
        // Throws away signals from slot calls made since the last frame, so the result holds this
        // frame's alone.
        journal.Take();
        rig.Frame(1.0f / 60);
        return journal.Take();
    }

    // Must stay above rig: members are destroyed in reverse order, so the journal outlives the
    // probes that write to it.
    ProbeJournal journal;
    TableRig rig;
    TSVariTarget* target = nullptr;
    VariTargetInterface* face = nullptr;
    TSResourceOwner* mode = nullptr;
    VariTarget* body = nullptr;
};

TEST(VariTarget, ThePropertiesReachTheBodyOnce) {
    VariRig t;
    ASSERT_NE(t.body, nullptr);
    EXPECT_EQ(t.body->m_Strength, 50.0f);
    // The description sets neither this nor the maximum distance; 2 and 1 are the defaults.
    EXPECT_EQ(t.body->m_MassInverse, 2.0f);
    EXPECT_EQ(t.body->m_MaxDistance, 1.0f);
    EXPECT_EQ(t.body->m_LockTime, 0.5f);
    EXPECT_EQ(t.body->m_ContactRegistrationVelocity, 0.2f);
    // -1 means that no hold is running.
    EXPECT_EQ(t.body->m_LockTimer, -1.0f);
    // The body took its values at the start; changing the target's property afterwards no longer
    // reaches it.
    t.target->Setstrength(9.0f);
    EXPECT_EQ(t.body->m_Strength, 50.0f);
}

TEST(VariTarget, AShotGivesHitThenLockAndPeekThenUnlockTheFrameAfter) {
    VariRig t;
    Call(t.mode, "activate");
    Call(t.face, "setOn");
    EXPECT_EQ(t.Frame(true, 0.25f, 2.0f, 0.5f), (Journal{"p.void", "p.float(0.25)"}));  // hit, posUpTo0
    EXPECT_TRUE(t.face->m_Hitted);
    // The target stands still with 0.4 left on the timer: targetLocked, then peek and posUpTo0,
    // both with the displacement 0.5.
    EXPECT_EQ(t.Frame(false, 0.5f, 0.0f, 0.4f), (Journal{"p.void", "p.float(0.5)", "p.float(0.5)"}));
    EXPECT_TRUE(t.face->m_Locked);
    // Still held, but no new contact: unlocked in the very next frame.
    EXPECT_EQ(t.Frame(false, 0.5f, 0.0f, 0.3f), (Journal{"p.void", "p.float(0.5)"}));
    EXPECT_FALSE(t.face->m_Locked);
    // Back at rest, and the return to 0 itself sends no posUpTo0.
    EXPECT_EQ(t.Frame(false, 0.0f, 0.0f, -1.0f), Journal{});
}

// A contact in that frame gives hit in place of targetUnlocked. Both read p.void, so m_Locked has
// to decide between them.
TEST(VariTarget, ATouchInTheFrameAfterTheLockKeepsItLocked) {
    VariRig t;
    Call(t.mode, "activate");
    Call(t.face, "setOn");
    t.Frame(true, 0.25f, 2.0f, 0.5f);
    t.Frame(false, 0.5f, 0.0f, 0.4f);
    EXPECT_EQ(t.Frame(true, 0.5f, 0.0f, 0.5f), (Journal{"p.void", "p.float(0.5)"}));  // hit only
    EXPECT_TRUE(t.face->m_Locked);
}

// Before the mode is activated, unlock and the two setters leave the body as it is. setOn doesn't
// start the processing either, but its request is kept in m_LastProcessEnabled.
TEST(VariTarget, SlotsActOnlyWhileTheOwnerRuns) {
    VariRig t;
    t.body->m_LockTimer = 0.5f;
    Call(t.face, "unlock");
    CallFloat(t.face, "setStrength", 1.0f);
    CallFloat(t.face, "setLockTime", 2.0f);
    Call(t.face, "setOn");
    EXPECT_EQ(t.body->m_LockTimer, 0.5f);
    EXPECT_EQ(t.body->m_Strength, 50.0f);
    EXPECT_EQ(t.body->m_LockTime, 0.5f);
    EXPECT_FALSE(t.face->m_ProcessEnabled);
    EXPECT_TRUE(t.face->m_LastProcessEnabled);
    // Even a frame with contact and displacement gives no signal while processing is off.
    EXPECT_EQ(t.Frame(true, 0.1f, 1.0f, 0.5f), Journal{});

    Call(t.mode, "activate");
    Call(t.face, "unlock");
    CallFloat(t.face, "setStrength", 1.0f);
    CallFloat(t.face, "setLockTime", 2.0f);
    // The frame above left the timer at 0.5, so -1 shows that unlock now takes effect.
    EXPECT_EQ(t.body->m_LockTimer, -1.0f);
    EXPECT_EQ(t.body->m_Strength, 1.0f);
    // The interface's setter changes the body alone; the target's property keeps the described 50.
    EXPECT_EQ(t.target->m_Strength, 50.0f);
    EXPECT_EQ(t.body->m_LockTime, 2.0f);

    // A pause remembers the processing, the continue brings it back.
    Call(t.face, "setOn");
    t.mode->Pause(false);
    EXPECT_FALSE(t.face->m_ProcessEnabled);
    t.mode->Continue();
    EXPECT_TRUE(t.face->m_ProcessEnabled);
}

// After a reset the timer is -1 and processing is off, yet the displacement stays at 0.5: the
// reset doesn't move the target back.
TEST(VariTarget, ResetEndsTheHoldButLeavesTheTargetDisplaced) {
    VariRig t;
    Call(t.mode, "activate");
    Call(t.face, "setOn");
    t.Frame(true, 0.25f, 2.0f, 0.5f);
    t.Frame(false, 0.5f, 0.0f, 0.4f);
    // Without a lock to begin with, the checks after the reset would prove nothing.
    ASSERT_TRUE(t.face->m_Locked);
    t.rig.Table().Reset();
    EXPECT_FALSE(t.face->m_Locked);
    EXPECT_FALSE(t.face->m_ProcessEnabled);
    EXPECT_EQ(t.body->m_LockTimer, -1.0f);
    EXPECT_EQ(t.body->m_Displacement, 0.5f);
}

// With no Resource set, setOn must not enable processing even though the owner runs, and unlock
// has no body to act on. The last frame only has to complete.
TEST(VariTarget, AnInterfaceWithoutATargetNeverProcesses) {
    TableRig rig(WithMode("vi = VariTargetInterface()\nvi.Owner = mode\n"), ElementOptions());
    rig.Start();
    auto* face = rig.Get<VariTargetInterface>("vi");
    Call(rig.Find("mode"), "activate");
    Call(face, "setOn");
    Call(face, "unlock");
    EXPECT_FALSE(face->m_ProcessEnabled);
    rig.Frame(1.0f / 60);
}

} }  // namespace QE_TEST_FILE_SCOPE
