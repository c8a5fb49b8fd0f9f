#pragma once
// Mechanisms: animated parts of the table (drop targets, gates, toys) that
// move between numbered states along clips of one animation player, and the
// logic animation object whose player other objects drive.
//
// Until the mechanisms are built, MechanicsBase (logic type
// "MechanicsBaseBase") is a placeholder with what hit targets ask of a
// mechanism: its goal state, whether it moves, and its player. Entering a
// state makes it the goal at once; nothing moves. TSAnimation (logic type
// "Animation") asks the table for the player of its animation.
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

class AnimationPlayer;

// What waits for an animation player to finish a clip: mechanisms (order
// 10) and hit targets (order 20) enter themselves in their table's
// animation-finished list under the player they listen to.
class AnimFinishedNotificationTarget {
public:
    virtual ~AnimFinishedNotificationTarget() = default;
    virtual bool NeedAnimNotification() = 0;
    virtual void AnimFinished(bool finished) = 0;
};

// Logic type "Animation": properties "ball_idx" (the lowest 64-bit value:
// no ball) and "Animation" (the table animation's name).
class TSAnimation : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // The player of Animation (a ball player for a ball index of 0 or
    // more); none for an empty or unsafe name (reported).
    void AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) override;
    AnimationPlayer* GetPlayer() const { return m_Player; }

    void SetBallIdx(const s64& v) { m_BallIdx = v; }
    void SetAnimation(const TSStr& v) { m_Animation = v; }

    s64 m_BallIdx = INT64_MIN;
    TSStr m_Animation;
    AnimationPlayer* m_Player = nullptr;
};

class TSObjectPVPTSAnimation : public TSObjectPVP<TSAnimation*> {
public:
    TSObjectPVPTSAnimation() : TSObjectPVP<TSAnimation*>("Animation") {}
};

// Logic type "MechanicsBaseBase" (a resource; property "state", the goal).
class MechanicsBase : public StateHolder, public TSResource, public AnimFinishedNotificationTarget {
public:
    static constexpr int kAnimFinishedOrder = 10;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Listens to its player before the targets that follow it (order 10).
    void Initialize() override;

    s32 GetState() override { return s32(m_State); }
    f32 GetStateF() override { return f32(GetState()); }
    // The goal becomes `state`; the placeholder does not move.
    virtual void EnterState(int state) { m_State = state; }
    // True while the mechanism moves toward its goal.
    bool Changeing() const { return m_Changing; }
    AnimationPlayer* GetPlayer() const { return m_Player; }

    TSTarget* GetTSTarget() override { return this; }
    void AutoDump() override { TSResource::AutoDump(); }
    bool NeedAnimNotification() override { return false; }
    void AnimFinished(bool finished) override { (void)finished; }

    void SetState(const s64& v) { m_State = v; }

    s64 m_State = 0;
    bool m_Changing = false;
    AnimationPlayer* m_Player = nullptr;
};

class TSObjectPVPMechanicsBase : public TSObjectPVP<MechanicsBase*> {
public:
    TSObjectPVPMechanicsBase() : TSObjectPVP<MechanicsBase*>("MechanicsBaseBase") {}
};
