#pragma once
// Moves one model node of a UI movie between two transforms by a position
// from 0 to 1: at a speed, towards a target, or between two positions. The
// node's model then follows its position dummy with that offset.
#include "GUI/GUIQEMovieNodeOwner.h"
#include "qe/Matrix.h"

class cGUIQEModelNode;

class cGUIModelAnimation {
public:
    cGUIModelAnimation() = default;
    virtual ~cGUIModelAnimation() = default;
    cGUIModelAnimation(const cGUIModelAnimation&) = delete;
    cGUIModelAnimation& operator=(const cGUIModelAnimation&) = delete;

    virtual void SetTarget(Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEModelNode* node);
    // The speed, playing; the bounds stay.
    virtual void Play(float speed);
    // Bounds [from, to] (or [to, from] for a speed not above 0); with seek
    // the position jumps to `from` first.
    virtual void Play(float speed, float from, float to, bool seek);
    // Runs towards `target` from either side and stops on it.
    virtual void PlayTo(float target, float speed);
    virtual void Seek(float position);
    virtual void Update(float dt);
    virtual void Stop() { m_Playing = false; }
    virtual void Reset();
    // The node's offset at a position.
    virtual void Seek_(float position, Qe::Matrix_float& out) = 0;

    bool IsPlaying() const { return m_Playing; }
    float GetPosition() const { return m_Position; }
    float GetSpeed() const { return m_Speed; }
    float GetMin() const { return m_Min; }
    float GetMax() const { return m_Max; }
    const cGUIQEMovieNodeOwner& GetTarget() const { return m_Target; }

protected:
    // The target's offset at the current position.
    void Apply();

    cGUIQEMovieNodeOwner m_Target;
    bool m_Playing = false;
    float m_Position = 0;
    float m_Speed = 0;
    float m_Min = 0;
    float m_Max = 1;
};

class cGUIBasicModelAnimation : public cGUIModelAnimation {
public:
    void Init(const Qe::Matrix_float& start, const Qe::Matrix_float& end)
    {
        m_Start = start;
        m_End = end;
    }
    // Between the two transforms along the shorter rotation, without scale;
    // x and y of the translation cut to hundredths towards zero.
    void Seek_(float position, Qe::Matrix_float& out) override;

private:
    Qe::Matrix_float m_Start = Qe::Matrix_float::identity;
    Qe::Matrix_float m_End = Qe::Matrix_float::identity;
};
