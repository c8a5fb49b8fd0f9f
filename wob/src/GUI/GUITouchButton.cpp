/*
 * Turns touches and gestures into clicks for a listener. The base receiver captures a touch in
 * OnTouchEvent, asking the concrete button's CheckTouch, and OnGesture acts on a captured touch,
 * so the touch event has to arrive before its gesture. A release gesture must in turn arrive
 * before the touch's End event, which drops the capture. m_Pressed links the parts: OnGesture sets
 * it in press mode, Update repeats clicks while it holds, and leaving or invalidating clears it.
 */
#include "GUI/GUITouchButton.h"

#include "GUI/GUILog.h"
#include "GUI/GUIRay.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovie.h"
#include "qe/Animation.h"
#include "qe/HelperShapes.h"
#include "qe/Renderable.h"
#include "qe/Space.h"

#include <algorithm>

namespace GUI {

void cGUIBasicTouchButton::Click()
{
    if (m_Target) m_Target->OnClick(m_ButtonId);
}

void cGUIBasicTouchButton::Update(float dt)
{
    if (!IsEnabled()) return;
    // The base goes first: it may find the touch gone and call OnTouchLeave, which clears
    // m_Pressed and stops the repeat in this same frame.
    cGUITouchInputHandler::Update(dt);
    if (!m_Pressed || m_ClickOnRelease) return;
    m_RepeatCountdown -= dt;
    if (m_RepeatCountdown <= 0) {
        // Waits between clicks run 0.5, 0.5, 0.3, 0.18, 0.108, then 0.08 s. A long frame gives one
        // click at most, as the overrun is dropped.
        m_RepeatCountdown = m_RepeatInterval;
        m_RepeatInterval = std::max(m_RepeatInterval * 0.6f, 0.08f);
        Click();
    }
}

bool cGUIBasicTouchButton::OnTouchEvent(sTouchEventData& event)
{
    // This also holds back the End of a captured touch; Update then lets that touch go as
    // unconfirmed.
    if (!m_Target || !m_Target->IsEnabled()) return false;
    return cGUITouchInputHandler::OnTouchEvent(event);
}

void cGUIBasicTouchButton::OnGesture(sGestureData& gesture)
{
    if (!m_ClickOnRelease) {
        if (!m_Pressed && gesture.kind == 0 && IsTouchOver(gesture.touchId)) {
            m_RepeatCountdown = 0.5f;
            m_RepeatInterval = 0.5f;
            Click();
            m_Pressed = true;
        }
        return;
    }
    if ((gesture.flags & sGestureData::FlagConsumed) || !IsTouchOver(gesture.touchId)) return;
    if (gesture.kind == 1 || gesture.kind == 9) {
        // The mark makes cGUITouchHandler skip the later receivers that are not multi-touch.
        gesture.flags |= sGestureData::FlagConsumed;
        Click();
    }
}

// Drops the touch without telling the listener, unlike OnTouchLeave.
void cGUIBasicTouchButton::InvalidateTouch()
{
    cGUITouchInputHandler::InvalidateTouch();
    m_Pressed = false;
}

void cGUIBasicTouchButton::OnTouchEnter(int touch)
{
    if (m_Target) m_Target->OnTouchOver(m_ButtonId, touch);
}

void cGUIBasicTouchButton::OnTouchLeave(int touch)
{
    if (m_Target) m_Target->OnTouchLeave(m_ButtonId, touch);
    m_Pressed = false;
}

cGUITouchButton::cGUITouchButton(const Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEMovieNode* node, int id,
                                 bool clickOnRelease)
    : cGUIBasicTouchButton(clickOnRelease)
{
    m_ButtonId = id;
    SetupNode(movie, node);
}

void cGUITouchButton::SetupNode(const Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEMovieNode* node)
{
    m_Button.Set(movie, node);
    cGUIQEMovieNode* area = node ? m_Button.FindNodeByName("Area") : nullptr;
    if (node && !area)
        log_gui.write(Qe::ERROR, "GUI: touch button node %n has no \"Area\"; it takes no touches", node->GetName());
    m_Area.Set(movie, area);
}

bool cGUITouchButton::CheckTouch(const sTouchEventData& event) const
{
    if (!m_Area.IsValid()) return false;
    return m_Area.IntersectSegmentMin(RayPoint(event.rayOrigin), RayVector(event.rayDirection)) < 1.5f;
}

void cGUIAnimatedTouchButton::Activate()
{
    cGUITouchButton::Activate();
    if (cGameGUIQEAnim* player = m_Anim.AsAnim()) player->ActivateWhole();
}

void cGUIAnimatedTouchButton::Flash()
{
    cGameGUIQEAnim* player = m_Anim.AsAnim();
    if (!player || !player->GetAnimation()) return;
    const int clip = player->GetAnimation()->findClipIndexByName("hit");
    if (clip < 0) return;
    player->ActivateClip(clip);
    player->m_Playing = true;
}

bool cGUIQESpaceTouchButton::CheckTouch(const sTouchEventData& event) const
{
    if (!m_Space) return false;
    const Qe::Point3_float origin = RayPoint(event.rayOrigin);
    const Qe::Vector3_float dir = RayVector(event.rayDirection);
    // Stays 2, a miss under the 1.5 limit, when the space is no rectangle and has no renderable.
    float t = 2.0f;
    if (auto* rect = dynamic_cast<Qe::Fp::Transformable_MaxRectangle*>(m_Space)) {
        t = rect->intersectSegmentMin(origin, dir);
    } else if (m_Space->renderable) {
        const Qe::Fp::RenderableSurface* hit = nullptr;
        t = m_Space->renderable->intersectSegmentMin(*m_Space, origin, dir, hit);
    }
    return t < 1.5f;
}

} // namespace GUI
