/*
 * Advances a position over time and hands the matching offset matrix to a model node. The Play
 * variants set speed and bounds, Update moves and clamps the position, and Apply asks the
 * subclass's Seek_ for the matrix.
 */
#include "GUI/GUIModelAnimation.h"

#include "GUI/GUIQEMovieNodes.h"

#include <cmath>

void cGUIModelAnimation::SetTarget(Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEModelNode* node)
{
    m_Target.Set(movie, node);
}

void cGUIModelAnimation::Play(float speed)
{
    m_Speed = speed;
    m_Playing = true;
}

void cGUIModelAnimation::Play(float speed, float from, float to, bool seek)
{
    m_Speed = speed;
    m_Playing = true;
    // Keeps the lower bound in m_Min: Play(-2, 1, 0, ...) gives the range 0 to 1, run downwards.
    m_Min = speed > 0 ? from : to;
    m_Max = speed > 0 ? to : from;
    if (seek) Seek(from);
}

void cGUIModelAnimation::PlayTo(float target, float speed)
{
    // `speed` is a magnitude; the side decides the sign. From 0.8 to 0.3 at speed 2, m_Speed
    // becomes -2 and m_Min 0.3.
    if (m_Position > target) {
        m_Min = target;
        m_Max = 1;
        m_Speed = -speed;
    } else {
        m_Min = 0;
        m_Max = target;
        m_Speed = speed;
    }
    m_Playing = true;
}

void cGUIModelAnimation::Apply()
{
    cGUIQEMovieNode* node = m_Target.GetNode();
    // The kind is checked before the cast; without a model node the position still advances.
    if (!node || node->GetKind() != cGUIQEMovieNode::Kind_Model) return;
    Qe::Matrix_float offset;
    Seek_(m_Position, offset);
    static_cast<cGUIQEModelNode*>(node)->SetOffsetMatrix(offset);
}

void cGUIModelAnimation::Seek(float position)
{
    m_Position = position;
    Apply();
}

void cGUIModelAnimation::Update(float dt)
{
    if (!m_Playing || std::fabs(dt) < 0.000001f) return;
    m_Position += m_Speed * dt;
    // At 0.9 with speed 2 and dt 0.1 the sum 1.1 is set back to a bound of 1.
    if (m_Position >= m_Max) {
        m_Position = m_Max;
        m_Playing = false;
    } else if (m_Position <= m_Min) {
        m_Position = m_Min;
        m_Playing = false;
    }
    Apply();
    if (cGUIQEMovieNode* node = m_Target.GetNode())
        if (node->GetKind() == cGUIQEMovieNode::Kind_Model && node->IsShown()) node->ValidateWorldMatrix();
}

void cGUIModelAnimation::Reset()
{
    m_Target.Invalidate();
    m_Position = 0;
    m_Speed = 0;
    m_Playing = false;
}

void cGUIBasicModelAnimation::Seek_(float position, Qe::Matrix_float& out)
{
    out.loadInterpolated_acute_noscale(m_Start, m_End, position);
    // For example, 12.349 becomes 12.34 and -12.349 becomes -12.34; z stays uncut.
    out.m[12] = std::trunc(out.m[12] * 100.0f) / 100.0f;
    out.m[13] = std::trunc(out.m[13] * 100.0f) / 100.0f;
}
