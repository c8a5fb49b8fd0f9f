/*
 * Captures touches for receivers and offers events along an ordered list. A receiver keeps a touch
 * only while OnTouchEvent confirms it between two Update calls, so a resting finger needs an event
 * each frame too. OnTouchEnter and OnTouchLeave bracket a capture, except that InvalidateTouch,
 * and with it Activate and Deactivate, drops the touch without a leave call.
 */
#include "GUI/GUITouchInputHandler.h"

namespace GUI {

tAbstractClassRTI<cGUITouchInputHandler> cGUITouchInputHandler::s_ClassRTI("cGUITouchInputHandler");

void cGUITouchInputHandler::Activate()
{
    InvalidateTouch();
    m_Enabled = true;
}

void cGUITouchInputHandler::Deactivate()
{
    InvalidateTouch();
    m_Enabled = false;
}

void cGUITouchInputHandler::InvalidateTouch()
{
    m_Touch = -1;
    m_Seen = false;
}

void cGUITouchInputHandler::Update(float)
{
    // A touch that moved off the receiver is not confirmed over it.
    if (m_Touch != -1 && !m_Seen) {
        // Called while m_Touch still holds the id, so IsTouchOver is still true inside the
        // callback.
        OnTouchLeave(m_Touch);
        m_Touch = -1;
    }
    m_Seen = false;
}

bool cGUITouchInputHandler::OnTouchEvent(sTouchEventData& event)
{
    if (event.kind == sTouchEventData::End) {
        // The End of a touch not captured here is left for the next receiver.
        if (event.touchId != m_Touch) return false;
        OnTouchLeave(event.touchId);
        InvalidateTouch();
        return true;
    }
    if (m_Touch != -1) {
        // A second touch cannot take over the capture. The captured one, once off the receiver,
        // stays held until Update releases it.
        if (event.touchId != m_Touch || !CheckTouch(event)) return false;
        m_Seen = true;
        return true;
    }
    if (!CheckTouch(event)) return false;
    m_Seen = true;
    m_Touch = event.touchId;
    OnTouchEnter(event.touchId);
    return true;
}

void cGUITouchInputHandler::AddTo(cGUITouchHandler* handler)
{
    if (handler) handler->AddEventHandler(this);
}

void cGUITouchHandler::Update(float dt)
{
    for (int i = 0; i < m_Receivers.count; ++i)
        if (m_Receivers[i]->IsEnabled()) m_Receivers[i]->Update(dt);
}

bool cGUITouchHandler::OnTouch(sTouchEventData& event)
{
    const bool secondary = (event.flags & sTouchEventData::FlagSecondary) != 0;
    for (int i = 0; i < m_Receivers.count; ++i) {
        cGUITouchInputHandler* receiver = m_Receivers[i];
        if (!receiver->IsEnabled() || (secondary && !receiver->HandleMultiTouch())) continue;
        if (receiver->OnTouchEvent(event)) return true;
    }
    return false;
}

void cGUITouchHandler::OnGesture(sGestureData& gesture)
{
    for (int i = 0; i < m_Receivers.count; ++i) {
        cGUITouchInputHandler* receiver = m_Receivers[i];
        if (!receiver->IsEnabled()) continue;
        if (receiver->HandleMultiTouch() || (gesture.flags & sGestureData::FlagConsumed) == 0)
            receiver->OnGesture(gesture);
    }
}

} // namespace GUI
