/*
 * Turns the touch list of the first gamepad into touch and gesture events, once per Update. Each
 * touch has a gesture at the same index of a second list, so both lists must grow and shrink
 * together. A gesture waits until the finger has moved far enough, then becomes a scroll (state 2)
 * or a flick (state 5); a flick can fall back to a scroll, but not the other way. Events go to the
 * handler that claimed the touch or, without one, to the layers from last to first, which are
 * known only while Update runs.
 */
#include "GUI/PSP2TouchHandler.h"

#include "GUI/GUILayer.h"
#include "GUI/GUIParamHolder.h"
#include "qe/Time.h"

#include <cmath>

namespace GUI {

// Distances are in the normalised units of the touch positions, not pixels: on a display 1000
// pixels wide, 0.007 is 7 pixels along x.
float gScrollStartTreshold = 0.001f;
float gScrollTreshold = 0.001f;
float gFlickTreshold = 0.001f;
float gFlickStartTreshold = 0.007f;

namespace {

float nowMilliseconds()
{
    Qe::BigTime now;
    now.setToUptime();
    return static_cast<float>(static_cast<double>(now.value) / 16777.216);
}

// Touches may lie anywhere (even off the display, or not be numbers): the
// pixel position is clamped instead of overflowing.
s32 toPixel(int size, float normalised)
{
    const double p = static_cast<double>(size) * static_cast<double>(normalised);
    // The negated test catches NaN together with values that are too low; p != p then tells them
    // apart, and NaN becomes 0.
    if (!(p > -1e9)) return p != p ? 0 : -1000000000;
    if (p > 1e9) return 1000000000;
    return static_cast<s32>(p);
}

} // namespace

// Without a holder the size is 0, and each position becomes pixel 0.
s32 cPSP2TouchHandler::PixelX(float x) const
{
    return toPixel(m_Holder ? m_Holder->GetDisplayWidth() : 0, x);
}

s32 cPSP2TouchHandler::PixelY(float y) const
{
    return toPixel(m_Holder ? m_Holder->GetDisplayHeight() : 0, y);
}

// Sends no end events. A finger still down begins as a new touch, without an owner, at the next
// Update.
void cPSP2TouchHandler::Clear()
{
    m_Touches.removeAll();
    m_Gestures.removeAll();
}

void cPSP2TouchHandler::Update(const GUILayerList& layers)
{
    m_Layers = &layers;
    const Qe::Gamepad& pad = Qe::gamepads[0];
    const int known = m_Touches.count;
    bool anyPrimary = false;
    for (int i = 0; i < known; ++i) anyPrimary = anyPrimary || m_Touches[i].primary;

    const int listed = pad.touchCount < 0 ? 0 : (pad.touchCount > Qe::Gamepad::MaxTouches ? Qe::Gamepad::MaxTouches : pad.touchCount);
    for (int t = 0; t < listed; ++t) {
        const Qe::Gamepad::Touch& record = pad.touches[t];
        int index = -1;
        for (int i = 0; i < m_Touches.count; ++i)
            if (m_Touches[i].touch.id == record.id) {
                index = i;
                break;
            }
        if (index >= 0) {
            m_Touches[index].seen = true;
            SendTouchEvent(index, sTouchEventData::Move, PixelX(record.x), PixelY(record.y));
            UpdateGesture(index, record.x, record.y);
        } else {
            sTouchInfo& info = m_Touches.add();
            // A touch is primary when none known before this update was; touches that begin in the
            // same update get the same answer.
            info = sTouchInfo{record, false, !anyPrimary, nullptr};
            const int added = m_Touches.count - 1;
            // The touch event goes out before the gesture exists, so SetTouchInputOwner still
            // fails during it. The gesture's start event is the first chance to claim the touch.
            SendTouchEvent(added, sTouchEventData::Begin, PixelX(record.x), PixelY(record.y));
            OnGestureStart(added);
        }
    }

    // The touches known before this update that the list no longer holds.
    int i = 0;
    // Touches added above lie behind the known ones and are not reached, so their unset seen flag
    // does not end them. After a removal the next touch moves to index i, which therefore stays.
    for (int left = known; left > 0; --left) {
        if (m_Touches[i].seen) {
            m_Touches[i].seen = false;
            ++i;
            continue;
        }
        // Removes the gesture at i; the touch at i has to follow below, or the indices of the two
        // lists would no longer match.
        OnGestureEnd(i);
        // Where the touch appeared, not where it was lifted.
        SendTouchEvent(i, sTouchEventData::End, PixelX(m_Touches[i].touch.x), PixelY(m_Touches[i].touch.y));
        m_Touches.removeAt(i);
    }
    m_Layers = nullptr;
}

void cPSP2TouchHandler::SendTouchEvent(int index, s32 kind, s32 x, s32 y)
{
    sTouchEventData event;
    event.flags = m_Touches[index].primary ? 0 : sTouchEventData::FlagSecondary;
    event.touchId = m_Touches[index].touch.id;
    event.kind = kind;
    event.x = x;
    event.y = y;
    if (cGUITouchInputHandler* owner = m_Touches[index].owner)
        owner->OnTouchEvent(event);
    else
        HandleEvent(event);
}

// Stops at the first layer that takes the event, unlike gesture events, which go on to the layers
// below.
void cPSP2TouchHandler::HandleEvent(sTouchEventData& event)
{
    if (!m_Layers) return;
    for (int i = m_Layers->count - 1; i >= 0; --i) {
        cGUILayer* layer = (*m_Layers)[i].get();
        if (!layer->HandleInput()) continue;
        if (layer->OnTouchEvent(event)) return;
    }
}

void cPSP2TouchHandler::OnGestureStart(int index)
{
    const Qe::Gamepad::Touch& touch = m_Touches[index].touch;
    sGestureInfo& gesture = m_Gestures.add();
    gesture = sGestureInfo{};
    gesture.touchId = touch.id;
    gesture.lastX = gesture.startX = touch.x;
    gesture.lastY = gesture.startY = touch.y;
    gesture.startTime = nowMilliseconds();
    SendGestureEvent(m_Gestures.count - 1, 0, 0);
}

// The distance is measured from the touch-down point, so slow drift adds up. From 0.500, a first
// step to 0.503 starts a scroll, while one to 0.510 starts a flick.
void cPSP2TouchHandler::UpdateGesture(int index, float x, float y)
{
    sGestureInfo& gesture = m_Gestures[index];
    if (gesture.state == 5) {
        UpdateFlickGesture(index, x, y);
    } else if (gesture.state == 2) {
        UpdateScrollGesture(index, x, y);
    } else {
        const float d = std::hypot(x - gesture.startX, y - gesture.startY);
        if (d > gFlickStartTreshold) {
            // A flick keeps the touch-down point: its first update measures
            // the whole movement.
            gesture.state = 5;
            gesture.code = 5;
            UpdateFlickGesture(index, x, y);
        } else if (d > gScrollStartTreshold) {
            gesture.state = 2;
            gesture.code = 2;
            // Moving the last point here makes the following update see no movement, so a scroll
            // begins with event kind 10 and the distance covered so far is not reported.
            gesture.lastX = x;
            gesture.lastY = y;
            UpdateScrollGesture(index, x, y);
        }
    }
}

void cPSP2TouchHandler::UpdateScrollGesture(int index, float x, float y)
{
    sGestureInfo& gesture = m_Gestures[index];
    const float dx = gesture.lastX - x;
    const float dy = gesture.lastY - y;
    // The last point stays where it is, so small steps add up: at 0.0004 per update, the third
    // reaches 0.0012 and counts as movement. The event sent meanwhile still carries the previous
    // dx and dy.
    if (std::hypot(dx, dy) < gScrollTreshold) {
        SendGestureEvent(index, 10, 0);
        return;
    }
    gesture.lastX = x;
    gesture.lastY = y;
    gesture.dx = dx;
    gesture.dy = dy;
    // The axis is settled once, by the first movement that leans more than
    // 1 % one way.
    SendMovement(index, dx, dy, 2, 3, 4, 1.01f, gScrollTreshold);
}

void cPSP2TouchHandler::UpdateFlickGesture(int index, float x, float y)
{
    sGestureInfo& gesture = m_Gestures[index];
    const float dx = gesture.lastX - x;
    const float dy = gesture.lastY - y;
    const float dist = std::hypot(dx, dy);
    if (dist < gScrollTreshold && (gesture.code == 6 || gesture.code == 7)) SendGestureEvent(index, 10, 0);
    if (dist > 1e-10f) {
        if (dist < gFlickTreshold || nowMilliseconds() - gesture.startTime > 1000.0f) {
            // Too slow, too short or too long for a flick: it goes on as a
            // scroll along the axis it had.
            gesture.state = 2;
            // Scroll codes are 2 undecided, 3 along x and 4 along y; flick codes are 5, 6 and 7 in
            // the same order.
            gesture.code = gesture.code == 7 ? 4 : (gesture.code == 6 ? 3 : 2);
            UpdateScrollGesture(index, x, y);
            return;
        }
        gesture.lastX = x;
        gesture.lastY = y;
        gesture.dx = dx;
        gesture.dy = dy;
    }
    // A flick needs a dominant axis of 2 to 1.
    SendMovement(index, dx, dy, 5, 6, 7, 2.0f, gFlickTreshold);
}

// Sends kind 3 or 4 for movement along x or y, and kind 2 when no axis is settled or nobody
// consumed the axis event. With ratio 2, a movement of 0.010 by 0.004 settles on x, while 0.010 by
// 0.006 stays undecided.
void cPSP2TouchHandler::SendMovement(int index, float dx, float dy, s16 undecided, s16 alongX, s16 alongY,
                                     float ratio, float threshold)
{
    const float ax = std::fabs(dx);
    const float ay = std::fabs(dy);
    const s16 code = m_Gestures[index].code;
    if (code == undecided) {
        s32 kind = 2;
        s16 settled = code;
        // Testing for zero first keeps the division away from a zero divisor.
        if (dy == 0 || ax / ay > ratio) {
            kind = 3;
            settled = alongX;
        } else if (dx == 0 || ay / ax > ratio) {
            kind = 4;
            settled = alongY;
        }
        if (kind == 2) {
            SendGestureEvent(index, 2, 0);
            return;
        }
        const bool consumed = SendGestureEvent(index, kind, 0);
        m_Gestures[index].code = settled;
        if (!consumed) SendGestureEvent(index, 2, 0);
    } else if (code == alongX || code == alongY) {
        // An axis event only for a movement along it; kind 2 unless consumed.
        const bool onX = code == alongX;
        if ((onX ? ax : ay) > threshold && SendGestureEvent(index, onX ? 3 : 4, 0)) return;
        SendGestureEvent(index, 2, 0);
    }
}

void cPSP2TouchHandler::OnGestureEnd(int index)
{
    const sGestureInfo& gesture = m_Gestures[index];
    // A scroll ends with kind 9, a flick with its code 5, 6 or 7, and a touch that did not move
    // far enough for either with kind 1.
    const s32 kind = gesture.state == 2 ? 9 : (gesture.state == 5 ? gesture.code : 1);
    SendGestureEvent(index, kind, sGestureData::FlagReleased);
    m_Gestures.removeAt(index);
}

bool cPSP2TouchHandler::SendGestureEvent(int index, s32 kind, s32 flags)
{
    const sGestureInfo& gesture = m_Gestures[index];
    sGestureData event;
    event.touchId = gesture.touchId;
    event.kind = kind;
    event.reserved = 0;
    event.flags = flags;
    // The position is the last accepted point in pixels, while dx and dy stay in normalised units.
    event.x = PixelX(gesture.lastX);
    event.y = PixelY(gesture.lastY);
    event.dx = gesture.dx;
    event.dy = gesture.dy;
    if (cGUITouchInputHandler* owner = gesture.owner) {
        owner->OnGesture(event);
    } else if (m_Layers) {
        // Every layer sees the gesture; a consumed flag set above is seen below.
        for (int i = m_Layers->count - 1; i >= 0; --i) {
            cGUILayer* layer = (*m_Layers)[i].get();
            if (layer->HandleInput()) layer->OnGestureEvent(event);
        }
    }
    return (event.flags & sGestureData::FlagConsumed) != 0;
}

// The first claim wins: a second one fails, even from the same owner, until the touch ends or the
// owner is removed. Touch and gesture are claimed together, so their events do not split between
// owner and layers.
bool cPSP2TouchHandler::SetTouchInputOwner(int touchId, cGUITouchInputHandler* owner)
{
    int touch = -1;
    int gesture = -1;
    for (int i = 0; i < m_Touches.count; ++i)
        if (m_Touches[i].touch.id == touchId) {
            touch = i;
            break;
        }
    for (int i = 0; i < m_Gestures.count; ++i)
        if (m_Gestures[i].touchId == touchId) {
            gesture = i;
            break;
        }
    if (touch < 0 || gesture < 0 || m_Touches[touch].owner || m_Gestures[gesture].owner) return false;
    m_Touches[touch].owner = owner;
    m_Gestures[gesture].owner = owner;
    return true;
}

// The lists hold plain pointers, so an owner that goes away while its touch is held has to be
// removed first. Later events of the touch go to the layers again.
void cPSP2TouchHandler::RemoveTouchInputOwner(cGUITouchInputHandler* owner)
{
    for (int i = 0; i < m_Touches.count; ++i)
        if (m_Touches[i].owner == owner) m_Touches[i].owner = nullptr;
    for (int i = 0; i < m_Gestures.count; ++i)
        if (m_Gestures[i].owner == owner) m_Gestures[i].owner = nullptr;
}

} // namespace GUI
