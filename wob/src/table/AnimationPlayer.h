#pragma once
// Plays the clips of one animation file on the table model: mechanisms,
// the plunger and springs move through it. A player runs its time at its
// speed, stops at the current clip's end (or start, played backwards) and
// remembers which clip finished; a loop range makes it run round instead.
// Changing clips may cross-fade from the pose shown before.
//
// A ball player also carries a physics ball: while it plays, the ball sits
// at the animated space named like the player, takes its motion as
// velocity and is out of gravity and collisions; when the clip ends it goes
// back to the physics with that velocity.
//
// Clip indices and saved states come from downloaded descriptions: a clip
// outside the animation is ignored with a log, and a saved block that is
// short, holds a number that is not finite or a clip the animation lacks
// fails its load and leaves the player as it was. Per-frame work allocates
// nothing.
#include "physics/StateIO.h"
#include "qe/Animation.h"
#include "qe/Model.h"

namespace Physics {
class Ball;
}

class AnimationPlayer {
public:
    // No cross-fade running.
    static constexpr f32 kNoBlend = 100.0f;

    // The play-order counter: every start takes its value, then adds 1.
    static s32 gtimeStamp;

    AnimationPlayer() = default;
    AnimationPlayer(const AnimationPlayer&) = delete;
    AnimationPlayer& operator=(const AnimationPlayer&) = delete;

    // Binds the animation's channels to the model's objects; both must
    // outlive the player. Then as after reset().
    void initialize(const Qe::Fp::Model& model, const Qe::Fp::Animation& animation);
    // Makes this a ball player: the ball follows `space` while a clip plays.
    void bindBall(Physics::Ball& ball, const Qe::Fp::Space& space);

    // Not playing, no current or finished clip, speed 1, no loop or clip
    // range, no cross-fade; a carried ball goes back to the physics.
    void reset();
    void process(f32 dt);

    // The clip of that name; -1 with a log when the animation has none.
    int clipIndex(const Qe::PureString& name) const;
    // Starts clip c from its start (its end when the speed is negative),
    // shows that pose, plays; the finished clip becomes -1 and the player
    // takes a new stamp. False, with a log, for a clip the animation lacks.
    bool playClip(int c);
    // The same, cross-faded from the pose shown now over `blend` seconds.
    // A clip whose channels cannot capture poses switches at once (logged).
    bool playClip(int c, f32 blend);
    // Current and finished clip become c and the end pose of c shows; the
    // playing flag stays.
    bool clipPlayed(int c);
    // Shows the pose at `time` at once and keeps it as the time.
    void setTime(f32 time);

    // Clip range in seconds; false when c is not a clip of the animation.
    bool clipTimes(int c, f32& start, f32& end) const;
    int clipCount() const { return m_Animation ? m_Animation->clips.count : 0; }
    const Qe::Fp::AnimationInstance& instance() const { return m_Instance; }
    const Qe::Fp::Animation* animation() const { return m_Animation; }
    Physics::Ball* ball() const { return m_Ball; }
    bool carriesBall() const { return m_Carrying; }
    // The weight of the new pose in a running cross-fade (1 when none).
    f32 blendWeight() const { return m_BlendRate > 0.0f ? (m_BlendProgress < 1.0f ? m_BlendProgress : 1.0f) : 1.0f; }

    // Playing (u8), time, start, end, loop start, loop end, speed (f32),
    // current and finished clip (s32), big-endian.
    void saveState(Physics::StateWriter& out) const;
    bool loadState(Physics::StateReader& in);

    bool m_Playing = false;
    f32 m_Time = 0.0f;
    f32 m_Start = -1.0f;
    f32 m_End = -1.0f;
    f32 m_LoopStart = -1.0f;
    f32 m_LoopEnd = -1.0f;
    f32 m_Speed = 1.0f;
    f32 m_BlendProgress = kNoBlend;
    f32 m_BlendRate = 0.0f;
    s32 m_CurrentClip = -1;
    s32 m_FinishedClip = -1;
    s32 m_Stamp = 0;
    s32 m_BallIndex = -1;

private:
    void start(int c);
    void show();
    void takeBall();
    void releaseBall();
    void followBall(f32 dt);
    bool validClip(int c) const { return c >= 0 && c < clipCount(); }

    const Qe::Fp::Animation* m_Animation = nullptr;
    Qe::Fp::AnimationInstance m_Instance;
    Qe::Fp::AnimationIterator m_Iterator;
    // The pose when a fade began, the new clip's pose, and their blend.
    Qe::Fp::AnimationState m_From;
    Qe::Fp::AnimationState m_To;
    Qe::Fp::AnimationState m_Blend;
    bool m_StatesUsable = false;
    bool m_Shown = false;  // the iterator has positioned every channel once

    Physics::Ball* m_Ball = nullptr;
    const Qe::Fp::Space* m_BallSpace = nullptr;
    bool m_Carrying = false;
    bool m_BallWasActive = true;
};
