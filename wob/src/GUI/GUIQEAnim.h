#pragma once
// The clip player of UI movies: plays named clips of one keyframe animation
// on a model (a button's press, a panel's slide-in, a highlight that runs
// forward when selected and backward when deselected), and turns round
// mid-way into the opposite clip at the mirrored position so nothing jumps.
// Times are seconds: a clip's frames divided by the animation's frame rate.
#include "qe/Animation.h"
#include "qe/Types.h"

namespace Qe::Fp {
class Model;
}

class cGameGUIQEAnim {
public:
    cGameGUIQEAnim() = default;
    cGameGUIQEAnim(const cGameGUIQEAnim&) = delete;
    cGameGUIQEAnim& operator=(const cGameGUIQEAnim&) = delete;

    // Binds the animation to the model and applies time 0; from and to 0,
    // no clip, every flag clear.
    void Init(Qe::Fp::Model& model, Qe::Fp::Animation* animation);
    // Unbinds (the model goes back to its pool): later calls do nothing.
    void Release();
    // Clip indices come from findClipIndexByName; an index the animation
    // lacks does nothing.
    void ActivateClip(int clip);
    void ActivateClipReverted(int clip);
    // While `clip` plays, continues `other` at the mirrored position; else
    // starts `other` from its start. Plays either way.
    void InvertClip(int clip, int other);
    // While `clip` plays, turns it round where it is; else plays it backward
    // from its end.
    void InvertClip(int clip);
    void Update(float dt);
    // The whole animation as the run: 0 to its length, applied at 0.
    void ActivateWhole();
    // Plays the clip of that name once from its start; false, and nothing
    // changes, when the animation has no such clip.
    bool PlayClipOnce(const char* name);

    bool IsBound() const { return m_Animation != nullptr; }
    Qe::Fp::Animation* GetAnimation() const { return m_Animation; }
    float GetTime() const { return m_Iterator.time; }
    float GetFrom() const { return m_From; }
    float GetTo() const { return m_To; }
    int GetClip() const { return m_Clip; }
    float ClipStart(int clip) const;
    // Applies the pose at `time` (seconds) and keeps the player where it is
    // otherwise: a pose chosen by code (a thumb's place, a clip's end).
    void SetTo(float time);
    float ClipEnd(int clip) const;

    bool m_Playing = false;
    bool m_Reverse = false;
    bool m_Finished = false;
    bool m_Loop = false;

private:
    bool ValidClip(int clip) const;

    Qe::Fp::Animation* m_Animation = nullptr;
    Qe::Fp::AnimationInstance m_Instance;
    Qe::Fp::AnimationIterator m_Iterator;
    float m_From = 0;
    float m_To = 0;
    s8 m_Clip = -1;
};
