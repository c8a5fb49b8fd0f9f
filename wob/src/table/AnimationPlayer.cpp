/*
 * Moves one time value through an animation and poses the model from it. playClip() sets the
 * clip's range and shows its first pose; process() then advances the time, wraps loops, detects
 * the end and shows the result, blended while a cross-fade runs. A bound ball is taken out of the
 * physics while a clip plays and copies the position of its space, so each pose must be shown
 * before the ball follows. initialize() comes first: without an animation no clip index is valid.
 */
#include "table/AnimationPlayer.h"

#include <cmath>

#include "physics/Ball.h"
#include "qe/Log.h"

namespace {

Qe::Log log_players(Qe::log, "animationplayer", Qe::INFO);

f32 finiteOrZeroAnimationPlayer(f32 v) { return std::isfinite(v) ? v : 0.0f; }

} // namespace

// Shared by all players, so comparing stamps tells which of them started later.
s32 AnimationPlayer::gtimeStamp = 0;

void AnimationPlayer::initialize(const Qe::Fp::Model& model, const Qe::Fp::Animation& animation) {
    releaseBall();
    m_Animation = &animation;
    model.createAnimationInstance(animation, m_Instance);
    m_Iterator.initialize(m_Instance);
    m_StatesUsable = m_Instance.supportsStates();
    if (m_StatesUsable) {
        m_From.initialize(m_Instance);
        m_To.initialize(m_Instance);
        m_Blend.initialize(m_Instance);
    }
    // reset() leaves this flag alone. It is cleared here so that the first show() places every
    // channel of the new instance instead of moving on from an old time.
    m_Shown = false;
    reset();
}

void AnimationPlayer::bindBall(Physics::Ball& ball, const Qe::Fp::Space& space) {
    // Must come before the pointers change: the remembered active flag belongs to the old ball.
    releaseBall();
    m_Ball = &ball;
    m_BallSpace = &space;
    m_BallIndex = ball.index();
}

void AnimationPlayer::reset() {
    releaseBall();
    m_Playing = false;
    m_Time = 0.0f;
    // Negative limits switch off the end and loop tests in process().
    m_Start = m_End = -1.0f;
    m_LoopStart = m_LoopEnd = -1.0f;
    m_Speed = 1.0f;
    m_BlendProgress = kNoBlend;
    m_BlendRate = 0.0f;
    m_CurrentClip = m_FinishedClip = -1;
}

int AnimationPlayer::clipIndex(const Qe::PureString& name) const {
    const int c = m_Animation ? m_Animation->findClipIndexByName(name) : -1;
    if (c < 0) log_players.write(Qe::WARNING, "the animation has no clip %n; it plays nothing", name);
    return c;
}

bool AnimationPlayer::clipTimes(int c, f32& start, f32& end) const {
    if (!validClip(c)) return false;
    const f32 fps = m_Animation->framesPerSecond;
    const Qe::Fp::Animation::Clip& clip = m_Animation->clips[c];
    // Clip limits are frames: 30 to 90 at 30 frames per second become 1 to 3 seconds. A rate that
    // is zero, negative or not finite gives 0 for both instead of a division that spoils the time.
    const bool usable = std::isfinite(fps) && fps > 0.0f;
    start = usable ? finiteOrZeroAnimationPlayer(clip.start / fps) : 0.0f;
    end = usable ? finiteOrZeroAnimationPlayer(clip.end / fps) : 0.0f;
    return true;
}

// Callers check c first; for a bad index the old range would stay. Both limits are fetched again
// on each start because process() overwrites the one it reaches with -1.
void AnimationPlayer::start(int c) {
    clipTimes(c, m_Start, m_End);
    m_Time = m_Speed < 0.0f ? m_End : m_Start;
    m_CurrentClip = c;
    m_FinishedClip = -1;
    m_Playing = true;
    m_Stamp = gtimeStamp++;
}

bool AnimationPlayer::playClip(int c) {
    if (!validClip(c)) {
        log_players.write(Qe::WARNING, "clip %n is not in the animation (%n clips); nothing plays", c, clipCount());
        return false;
    }
    m_BlendProgress = kNoBlend;
    m_BlendRate = 0.0f;
    start(c);
    show();
    takeBall();
    followBall(0.0f);
    return true;
}

bool AnimationPlayer::playClip(int c, f32 blend) {
    if (!validClip(c)) {
        log_players.write(Qe::WARNING, "clip %n is not in the animation (%n clips); nothing plays", c, clipCount());
        return false;
    }
    // Written as a negated comparison so that NaN, too, falls back to the plain start.
    if (!(blend > 0.0f) || !std::isfinite(blend)) return playClip(c);
    if (!m_StatesUsable) {
        log_players.write(Qe::WARNING, "clip %n has channels that cannot cross-fade; it starts without one", c);
        return playClip(c);
    }
    // The pose on show now is where the fade starts from.
    m_From.set(m_Shown ? m_Iterator.localTime : m_Time);
    // The old pose was captured above, before start() replaces m_Time. The rate is progress per
    // second: a blend of 0.5 gives 2, so a step of 0.1 adds 0.2.
    m_BlendProgress = 0.0f;
    m_BlendRate = 1.0f / blend;
    start(c);
    show();
    takeBall();
    followBall(0.0f);
    return true;
}

bool AnimationPlayer::clipPlayed(int c) {
    f32 start, end;
    if (!clipTimes(c, start, end)) {
        log_players.write(Qe::WARNING, "clip %n is not in the animation (%n clips); ignored", c, clipCount());
        return false;
    }
    m_CurrentClip = m_FinishedClip = c;
    m_BlendProgress = kNoBlend;
    m_BlendRate = 0.0f;
    m_Time = end;
    show();
    followBall(0.0f);
    return true;
}

void AnimationPlayer::setTime(f32 time) {
    m_Time = finiteOrZeroAnimationPlayer(time);
    m_BlendProgress = kNoBlend;
    m_BlendRate = 0.0f;
    show();
    followBall(0.0f);
}

void AnimationPlayer::process(f32 dt) {
    if (!m_Playing) return;
    dt = finiteOrZeroAnimationPlayer(dt);
    const f32 speed = finiteOrZeroAnimationPlayer(m_Speed);
    // A time that would overflow (a huge speed from a saved block) holds.
    const f32 next = m_Time + speed * dt;
    if (std::isfinite(next)) m_Time = next;
    // Keeps the overshoot when wrapping. With a loop from 1 to 3, running forward to 3.5 gives 1 +
    // fmod(2.5, 2) = 1.5; running backwards to 0.5 gives 3 - fmod(0.5, 2) = 2.5. Wrapping comes
    // before the end test, so a clip end beyond the loop end is not reached going forward.
    if (m_LoopStart >= 0.0f && m_LoopEnd > m_LoopStart) {
        const f32 period = m_LoopEnd - m_LoopStart;
        if (speed >= 0.0f && m_Time >= m_LoopEnd)
            m_Time = m_LoopStart + std::fmod(m_Time - m_LoopStart, period);
        else if (speed < 0.0f && m_Time < m_LoopStart)
            m_Time = m_LoopEnd - std::fmod(m_LoopStart - m_Time, period);
    }
    bool finished = false;
    // The time is held exactly on the limit, and the limit is then cleared so that it cannot end a
    // later run a second time.
    if (speed >= 0.0f && m_End >= 0.0f && m_Time >= m_End) {
        m_Time = m_End;
        m_End = -1.0f;
        finished = true;
    } else if (speed < 0.0f && m_Start >= 0.0f && m_Time <= m_Start) {
        m_Time = m_Start;
        m_Start = -1.0f;
        finished = true;
    }
    if (m_BlendRate > 0.0f) m_BlendProgress += m_BlendRate * dt;
    if (finished) {
        m_Playing = false;
        m_FinishedClip = m_CurrentClip;
    }
    show();
    // Runs before the release, so the ball returns to the physics with the velocity of this last
    // step.
    followBall(dt);
    if (finished) releaseBall();
}

void AnimationPlayer::show() {
    if (!m_Animation) return;
    if (m_Shown) {
        m_Iterator.forwardToAndApply(m_Time);
    } else {
        m_Iterator.setToAndApply(m_Time);
        m_Shown = true;
    }
    if (m_BlendRate <= 0.0f) return;
    // The iterator has just applied the new clip's full pose, so a finished fade needs no
    // blending, just its state cleared.
    if (m_BlendProgress >= 1.0f) {
        m_BlendProgress = kNoBlend;
        m_BlendRate = 0.0f;
        return;
    }
    // Overrides the pose the iterator applied above with the mix of the old and new ones.
    m_To.set(m_Iterator.localTime);
    m_Blend.setInterpolated(m_BlendProgress, m_From, m_To);
    m_Blend.apply();
}

void AnimationPlayer::takeBall() {
    // Leaving early while already carrying matters: a second pass would record the false set below
    // as the ball's earlier state, and the release would leave it inactive.
    if (!m_Ball || m_Carrying) return;
    m_BallWasActive = m_Ball->m_Active;
    m_Ball->m_Active = false;
    m_Carrying = true;
    m_Ball->m_Velocity = Qe::Vector3_float();
}

void AnimationPlayer::followBall(f32 dt) {
    if (!m_Carrying) return;
    const Qe::Point3_float p = m_BallSpace->getWorldMatrix().getTranslation();
    // Speed is distance over time: 0.1 units in 0.01 seconds gives 10. Callers pass 0 after a jump
    // to another pose, so the jump does not turn into a velocity.
    if (dt > 0.0f) m_Ball->m_Velocity = (p - m_Ball->m_Position) * (1.0f / dt);
    m_Ball->m_Position = p;
    // Moved along with the position, so the carried step leaves no gap between the two.
    m_Ball->m_PreviousPosition = p;
}

void AnimationPlayer::releaseBall() {
    if (!m_Carrying) return;
    m_Ball->m_Active = m_BallWasActive;
    m_Carrying = false;
}

// A running cross-fade is not written; loadState() ends any fade and shows the plain pose. The
// order here must match the reads there.
void AnimationPlayer::saveState(Physics::StateWriter& out) const {
    out.u8_(m_Playing ? 1 : 0);
    out.f32_(m_Time);
    out.f32_(m_Start);
    out.f32_(m_End);
    out.f32_(m_LoopStart);
    out.f32_(m_LoopEnd);
    out.f32_(m_Speed);
    out.s32_(m_CurrentClip);
    out.s32_(m_FinishedClip);
}

bool AnimationPlayer::loadState(Physics::StateReader& in) {
    // Everything is read into locals and checked before a member changes, which is what leaves the
    // player intact when the block is bad.
    const u8 playing = in.u8_();
    f32 times[6];
    for (f32& t : times) t = in.f32_();
    const s32 current = in.s32_();
    const s32 finished = in.s32_();
    if (!in.ok()) {
        log_players.write(Qe::WARNING, "an animation player's saved state is cut short");
        return false;
    }
    bool sound = playing <= 1;
    for (f32 t : times) sound = sound && std::isfinite(t);
    // -1 stands for no clip and is accepted; other indices must exist in the current animation, so
    // initialize() has to come before loading.
    sound = sound && (current == -1 || validClip(current)) && (finished == -1 || validClip(finished));
    if (!sound) {
        log_players.write(Qe::WARNING, "an animation player's saved state is damaged; not loaded");
        in.fail();
        return false;
    }
    m_Playing = playing != 0;
    m_Time = times[0];
    m_Start = times[1];
    m_End = times[2];
    m_LoopStart = times[3];
    m_LoopEnd = times[4];
    m_Speed = times[5];
    m_CurrentClip = current;
    m_FinishedClip = finished;
    m_BlendProgress = kNoBlend;
    m_BlendRate = 0.0f;
    // Poses the model first, because followBall() reads the position of the ball's space.
    show();
    if (m_Playing) {
        takeBall();
        followBall(0.0f);
    } else {
        releaseBall();
    }
    return true;
}
