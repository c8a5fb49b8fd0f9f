/*
 * Runs one clip, or the whole animation, as a span from m_From to m_To in seconds. The Activate
 * methods set the span and pose but leave m_Playing alone, while PlayClipOnce and InvertClip also
 * start playback. Update then moves the iterator towards m_To and either wraps or finishes there.
 * Init must have bound an animation first; without one, these calls have no effect.
 */
#include "GUI/GUIQEAnim.h"

#include "qe/Model.h"

void cGameGUIQEAnim::Init(Qe::Fp::Model& model, Qe::Fp::Animation* animation)
{
    m_Animation = animation;
    m_From = m_To = 0;
    m_Clip = -1;
    m_Playing = m_Reverse = m_Finished = m_Loop = false;
    if (!animation) return;
    // The iterator needs the filled instance, and SetTo does nothing until the iterator has one.
    model.createAnimationInstance(*animation, m_Instance);
    m_Iterator.initialize(m_Instance);
    SetTo(0);
}

void cGameGUIQEAnim::Release()
{
    m_Animation = nullptr;
    m_Instance.removeAll();
    m_Iterator.instance = nullptr;
    m_Playing = false;
    m_Clip = -1;
}

bool cGameGUIQEAnim::ValidClip(int clip) const
{
    return m_Animation && clip >= 0 && clip < m_Animation->clips.count;
}

float cGameGUIQEAnim::ClipStart(int clip) const
{
    // Frame 30 at 60 frames per second gives 0.5 seconds; an invalid clip gives 0.
    return ValidClip(clip) ? m_Animation->clips[clip].start / m_Animation->framesPerSecond : 0.0f;
}

float cGameGUIQEAnim::ClipEnd(int clip) const
{
    return ValidClip(clip) ? m_Animation->clips[clip].end / m_Animation->framesPerSecond : 0.0f;
}

void cGameGUIQEAnim::SetTo(float time)
{
    if (m_Animation && m_Iterator.instance) m_Iterator.setToAndApply(time);
}

bool cGameGUIQEAnim::PlayClipOnce(const char* name)
{
    const int clip = m_Animation ? m_Animation->findClipIndexByName(Qe::PureString(name)) : -1;
    if (!ValidClip(clip)) return false;
    ActivateClip(clip);
    m_Loop = false;
    m_Playing = true;
    return true;
}

void cGameGUIQEAnim::ActivateWhole()
{
    if (!m_Animation) return;
    m_From = 0;
    // A frame rate of zero gives an empty span instead of a division by zero.
    m_To = m_Animation->framesPerSecond > 0 ? m_Animation->length / m_Animation->framesPerSecond : 0.0f;
    m_Clip = -1;
    m_Finished = m_Reverse = false;
    SetTo(0);
}

void cGameGUIQEAnim::ActivateClip(int clip)
{
    if (!ValidClip(clip)) return;
    m_From = ClipStart(clip);
    m_To = ClipEnd(clip);
    SetTo(m_From);
    m_Finished = m_Reverse = false;
    m_Clip = static_cast<s8>(clip);
}

void cGameGUIQEAnim::ActivateClipReverted(int clip)
{
    if (!ValidClip(clip)) return;
    m_From = ClipEnd(clip);
    m_To = ClipStart(clip);
    SetTo(m_From);
    m_Finished = false;
    m_Reverse = true;
    m_Clip = static_cast<s8>(clip);
}

void cGameGUIQEAnim::InvertClip(int clip, int other)
{
    if (!ValidClip(other)) return;
    if (m_Playing && m_Clip == clip && ValidClip(clip)) {
        const float length = ClipEnd(clip) - ClipStart(clip);
        const float start = ClipStart(other);
        float rest = ClipEnd(other) - start;
        // Mirrored: 30 % through `clip` continues at 70 % of `other`.
        if (length >= 0.001f) rest *= 1.0f - (m_Iterator.time - ClipStart(clip)) / length;
        m_From = start;
        m_To = ClipEnd(other);
        SetTo(start);
        m_Finished = m_Reverse = false;
        m_Clip = static_cast<s8>(other);
        SetTo(start + rest);
    } else {
        ActivateClip(other);
    }
    m_Playing = true;
}

void cGameGUIQEAnim::InvertClip(int clip)
{
    if (!ValidClip(clip)) return;
    // The iterator's time is untouched, so the pose does not jump. A second call during the
    // backward run keeps it going backward.
    if (m_Playing && m_Clip == clip) {
        m_From = ClipEnd(clip);
        m_To = ClipStart(clip);
        m_Reverse = true;
        m_Finished = false;
        return;
    }
    ActivateClipReverted(clip);
    m_Playing = true;
}

void cGameGUIQEAnim::Update(float dt)
{
    if (!m_Playing || !m_Animation || !m_Iterator.instance) return;
    float t;
    if (m_Reverse) {
        t = m_Iterator.time - dt;
        if (t > m_To) {
            m_Iterator.setToAndApply(t);
            return;
        }
    } else {
        t = m_Iterator.time + dt;
        if (t < m_To) {
            m_Iterator.forwardToAndApply(t);
            return;
        }
    }
    // Works both ways. Forward from 1.0 to 2.0, t = 2.05 wraps to 1.05; backward from 2.0 to 1.0,
    // t = 0.95 wraps to 1.95.
    if (m_Loop) {
        // The overshoot carries into the next lap.
        m_Iterator.setToAndApply(t - m_To + m_From);
        return;
    }
    m_Playing = false;
    m_Reverse = false;
    m_Finished = true;
    // With no current clip, a later InvertClip starts its clip afresh instead of continuing from
    // here.
    m_Clip = -1;
    m_Iterator.setToAndApply(m_To);
}
