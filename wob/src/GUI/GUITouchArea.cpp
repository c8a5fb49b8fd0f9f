/*
 * Turns gesture events into drag state that other code can read as position and delta. OnGesture
 * picks up a touch on kind 0, moves it on one of the kinds 2 to 4, lets it go on 5 or 9 and fades
 * the delta on 10. The base class holds this state and the position arithmetic, while the derived
 * classes supply the size and the hit test, one by meeting a ray with a rectangle's plane, the
 * other by comparing pixels.
 */
#include "GUI/GUITouchArea.h"

#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "qe/HelperShapes.h"

#include <algorithm>
#include <cmath>

namespace GUI {

namespace {

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

} // namespace

void cGUITouchAreaBase::InvalidateTouch()
{
    if (m_KeepTouch) gGUI.GetInput().RemoveTouchInputOwner(this);
    // Back to -1, the value for no touch, so the next kind 0 gesture can be picked up. m_Delta is
    // not reset here and keeps its last value until then.
    m_TrackedTouch = -1;
    m_Dragging = false;
    m_Position = Qe::Vector2_float();
    cGUITouchInputHandler::InvalidateTouch();
}

void cGUITouchAreaBase::OnTouchLeave(int touch)
{
    // Another finger leaving the area does not end the drag.
    if (touch == m_TrackedTouch) InvalidateTouch();
}

float cGUITouchAreaBase::IntersectSegmentPlane(const Qe::Point3_float& origin, const Qe::Vector3_float& dir,
                                               const Qe::Point3_float& planePoint, const Qe::Vector3_float& normal,
                                               float tolerance)
{
    const float d = Qe::dot(dir, normal);
    // The dot product depends on the lengths of both vectors, so the tolerance is not a pure
    // angle.
    if (std::fabs(d) < tolerance) return 2.0f;
    const Qe::Vector3_float offset(
        Qe::Tuple3_float(origin.x - planePoint.x, origin.y - planePoint.y, origin.z - planePoint.z));
    // Solves dot(origin + t dir - planePoint, normal) = 0 for t. From height 10 with dir -20 along
    // a unit normal, d is -20, the offset gives 10 and t is 0.5. The vector dir spans the whole
    // segment, so t above 1 lies past its end.
    const float t = -Qe::dot(normal, offset) / d;
    return t < 0.0f || t > 1.0f ? 2.0f : t;
}

bool cGUITouchAreaBase::HitPoint(const sGestureData& gesture, Qe::Vector2_float& point) const
{
    // World x and y are used as they are and z is dropped, without centring or mirroring. A pixel
    // area reports no world point, so with m_3DHit set it does not pick up touches.
    if (m_3DHit) {
        Qe::Point3_float world;
        if (!CheckTouch(gesture, world)) return false;
        point = Qe::Vector2_float(world.x, world.y);
        return true;
    }
    return CheckTouch(gesture, point);
}

Qe::Vector2_float cGUITouchAreaBase::PositionAt(const Qe::Vector2_float& p, bool atDown) const
{
    const float w = GetAreaWidth();
    const float h = GetAreaHeight();
    // An area of no size reports no relative movement rather than a
    // division by zero.
    auto ratio = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
    switch (m_Type) {
    case Type_Relative:
        if (atDown) return Qe::Vector2_float();
        // With width 200, a start at x = -50 and the finger now at 50, the result is 100 / 200 =
        // 0.5. Moving left gives negative values.
        return Qe::Vector2_float(ratio(p.x - m_Start.x, w), ratio(p.y - m_Start.y, h));
    case Type_Normalised:
        // Expects centred coordinates: with width 200, x = -100 gives 0, x = 0 gives 0.5, and x =
        // 150 gives 1.25, which is clamped to 1.
        return Qe::Vector2_float(clamp01(ratio(w / 2 + p.x, w)), clamp01(ratio(h / 2 + p.y, h)));
    case Type_Offset:
        if (atDown) return Qe::Vector2_float();
        return Qe::Vector2_float(p.x - m_Start.x, p.y - m_Start.y);
    case Type_Absolute:
    default:
        return p;
    }
}

void cGUITouchAreaBase::OnGesture(sGestureData& gesture)
{
    switch (gesture.kind) {
    case 0: {
        // One touch at a time: further fingers are ignored until the tracked one is released.
        if (m_TrackedTouch != -1 || !IsTouchOver(gesture.touchId)) return;
        Qe::Vector2_float hit;
        if (!HitPoint(gesture, hit)) return;
        m_TrackedTouch = gesture.touchId;
        m_Start = hit;
        m_Position = PositionAt(hit, true);
        m_Delta = Qe::Vector2_float();
        m_Dragging = false;
        return;
    }
    case 2:
    case 3:
    case 4: {
        // The filter picks the one scroll kind to follow: Filter_Any takes 2, Filter_X takes 3 and
        // Filter_Y takes 4.
        if (gesture.kind != 2 + static_cast<int>(m_Filter)) return;
        if ((gesture.flags & sGestureData::FlagConsumed) || !IsTouchOver(gesture.touchId) ||
            gesture.touchId != m_TrackedTouch)
            return;
        Qe::Vector2_float hit;
        // A miss leaves the position and delta of the last step in place.
        if (!HitPoint(gesture, hit)) return;
        // Claimed on the first drag step only, which is why this comes before m_Dragging is set. A
        // touch that never scrolls is not claimed.
        if (!m_Dragging && m_KeepTouch) gGUI.GetInput().SetTouchInputOwner(gesture.touchId, this);
        m_Dragging = true;
        const Qe::Vector2_float next = PositionAt(hit, false);
        // The step since the last accepted gesture, in the units of m_Type. m_Position must still
        // hold the old value here.
        m_Delta = Qe::Vector2_float(next.x - m_Position.x, next.y - m_Position.y);
        m_Position = next;
        gesture.flags |= sGestureData::FlagConsumed;
        return;
    }
    case 5:
    case 9:
        if (gesture.touchId != m_TrackedTouch) return;
        // A touch released without a drag stays unconsumed, so other handlers can still act on it.
        if (m_Dragging) gesture.flags |= sGestureData::FlagConsumed;
        {
            // InvalidateTouch sets m_TrackedTouch to -1, so the id is saved for OnTouchLeave. The
            // base OnTouchLeave then finds no match and does not invalidate a second time.
            const int touch = m_TrackedTouch;
            InvalidateTouch();
            OnTouchLeave(touch);
        }
        return;
    case 10:
        if (!m_Dragging) return;
        // Fades the delta while the finger rests: 1.0 becomes 0.3, then 0.09. The cut-off ends the
        // fade at exactly 0.
        m_Delta.x = std::fabs(m_Delta.x) <= 1e-5f ? 0.0f : m_Delta.x * 0.3f;
        m_Delta.y = std::fabs(m_Delta.y) <= 1e-5f ? 0.0f : m_Delta.y * 0.3f;
        return;
    default:
        return;
    }
}

// --- over a movie node ----------------------------------------------------

void cGUITouchArea::Init(const Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEMovieNode* node, eFilters filter,
                         eTypes type)
{
    // m_KeepTouch, m_Mirror and m_3DHit are not set by Init and keep their values.
    m_Node.Set(movie, node);
    m_Filter = filter;
    m_Type = type;
}

float cGUITouchArea::GetAreaWidth() const
{
    const cGUIQERectangleAreaNode* area = m_Node.AsArea();
    // Without an area node the size is 0, which PositionAt turns into a ratio of 0.
    return area ? area->GetWidth() : 0.0f;
}

float cGUITouchArea::GetAreaHeight() const
{
    const cGUIQERectangleAreaNode* area = m_Node.AsArea();
    return area ? area->GetHeight() : 0.0f;
}

float cGUITouchArea::PlaneHit(const float* origin, const float* dir) const
{
    const cGUIQERectangleAreaNode* area = m_Node.AsArea();
    const Qe::Fp::Transformable_MaxRectangle* rect = area ? area->GetRectangle() : nullptr;
    if (!rect) return 2.0f;
    const Qe::Matrix_float& world = rect->getWorldMatrix();
    // The plane is spanned by the rectangle's world x and y axes and passes through its world
    // position. Their cross product serves as the normal without being scaled to length 1.
    const Qe::Vector3_float x(Qe::Tuple3_float(world[0], world[1], world[2]));
    const Qe::Vector3_float y(Qe::Tuple3_float(world[4], world[5], world[6]));
    const Qe::Point3_float position(Qe::Tuple3_float(world[12], world[13], world[14]));
    return IntersectSegmentPlane(RayPoint(origin), RayVector(dir), position, Qe::cross(x, y), 1e-5f);
}

bool cGUITouchArea::CheckTouch(const sTouchEventData& event) const
{
    // A kept touch only has to meet the plane, so the finger may be outside the rectangle's edges.
    if (m_KeepTouch && event.touchId == m_Touch && m_Touch != -1)
        return PlaneHit(event.rayOrigin, event.rayDirection) < 2.0f;
    return m_Node.IntersectSegmentMin(RayPoint(event.rayOrigin), RayVector(event.rayDirection)) < 1.5f;
}

bool cGUITouchArea::CheckTouch(const sGestureData& gesture, Qe::Vector2_float& point) const
{
    const float t = PlaneHit(gesture.rayOrigin, gesture.rayDirection);
    if (t >= 2.0f) return false;
    // AsArea cannot be null here, because PlaneHit returns 2 when there is no area. The edges are
    // not tested at this point.
    const Qe::Point3_float local =
        m_Node.AsArea()->GetDistance(RayPoint(gesture.rayOrigin), RayVector(gesture.rayDirection), t);
    // Mirroring turns both axes: (30, -10) becomes (-30, 10).
    point = m_Mirror ? Qe::Vector2_float(-local.x, -local.y) : Qe::Vector2_float(local.x, local.y);
    return true;
}

bool cGUITouchArea::CheckTouch(const sGestureData& gesture, Qe::Point3_float& point) const
{
    const float t = PlaneHit(gesture.rayOrigin, gesture.rayDirection);
    if (t >= 2.0f) return false;
    point = Qe::Point3_float(Qe::Tuple3_float(gesture.rayOrigin[0] + t * gesture.rayDirection[0],
                                              gesture.rayOrigin[1] + t * gesture.rayDirection[1],
                                              gesture.rayOrigin[2] + t * gesture.rayDirection[2]));
    return true;
}

// --- over a pixel rectangle -----------------------------------------------

void cGUISimpleTouchArea::Init(int x, int y, int width, int height, eFilters filter, eTypes type)
{
    m_X = x;
    m_Y = y;
    m_Width = width;
    m_Height = height;
    m_Filter = filter;
    m_Type = type;
}

bool cGUISimpleTouchArea::Inside(int u, int v) const
{
    const int dx = u - m_X;
    const int dy = v - m_Y;
    // Both ends count as inside: x = 10 with width 100 accepts 10 to 110.
    return dx >= 0 && dx <= m_Width && dy >= 0 && dy <= m_Height;
}

bool cGUISimpleTouchArea::CheckTouch(const sTouchEventData& event) const
{
    return Inside(event.x, event.y);
}

bool cGUISimpleTouchArea::CheckTouch(const sGestureData& gesture, Qe::Vector2_float& point) const
{
    if (!Inside(gesture.x, gesture.y)) return false;
    // Moves the origin from the corner to the centre: with m_X = 10 and width 100, a gesture at
    // 110 gives 100 - 50 = 50. Halving as a float keeps the half pixel of odd sizes.
    point = Qe::Vector2_float(static_cast<float>(gesture.x - m_X) - m_Width / 2.0f,
                              static_cast<float>(gesture.y - m_Y) - m_Height / 2.0f);
    return true;
}

} // namespace GUI
