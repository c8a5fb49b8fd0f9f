#pragma once
// Touch areas follow one touch from touch-down to release and turn the
// scroll gestures over them into a position and a per-update delta, in one
// of four coordinate conventions, optionally along one axis only. With keep
// touch an area owns its touch once the drag starts, so a drag goes on when
// the finger leaves it.
#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUITouchInputHandler.h"
#include "qe/Vector.h"
#include "qe/Vector2.h"

namespace GUI {

class cGUITouchAreaBase : public cGUITouchInputHandler {
public:
    // Which scroll events are followed: the axis-free ones, x only, y only.
    enum eFilters : s32 { Filter_Any = 0, Filter_X = 1, Filter_Y = 2 };
    // Position convention: 0 relative to the size from the start, 1 the
    // area mapped onto 0..1 (clamped), 2 offset from the start, 3 absolute.
    enum eTypes : s32 { Type_Relative = 0, Type_Normalised = 1, Type_Offset = 2, Type_Absolute = 3 };

    void Update(float dt) override { cGUITouchInputHandler::Update(dt); }
    bool OnTouchEvent(sTouchEventData& event) override { return cGUITouchInputHandler::OnTouchEvent(event); }
    void InvalidateTouch() override;
    void OnTouchEnter(int) override {}
    void OnTouchLeave(int touch) override;
    void OnGesture(sGestureData& gesture) override;
    virtual float GetAreaWidth() const = 0;
    virtual float GetAreaHeight() const = 0;
    // Hit and the point in area coordinates (centred on the area).
    virtual bool CheckTouch(const sGestureData& gesture, Qe::Vector2_float& point) const = 0;
    // Hit and the world point.
    virtual bool CheckTouch(const sGestureData& gesture, Qe::Point3_float& point) const = 0;
    using cGUITouchInputHandler::CheckTouch;

    bool IsProcessing() const { return m_TrackedTouch != -1; }
    // The segment parameter (0..1) where origin + t dir meets the plane;
    // 2 when it does not, or runs along it within `tolerance`.
    static float IntersectSegmentPlane(const Qe::Point3_float& origin, const Qe::Vector3_float& dir,
                                       const Qe::Point3_float& planePoint, const Qe::Vector3_float& normal,
                                       float tolerance);

    s32 m_TrackedTouch = -1;
    Qe::Vector2_float m_Start;
    Qe::Vector2_float m_Position;
    Qe::Vector2_float m_Delta;
    eFilters m_Filter = Filter_Any;
    eTypes m_Type = Type_Relative;
    bool m_Dragging = false;
    bool m_KeepTouch = false;
    bool m_Mirror = false;
    bool m_3DHit = false;

protected:
    bool HitPoint(const sGestureData& gesture, Qe::Vector2_float& point) const;
    Qe::Vector2_float PositionAt(const Qe::Vector2_float& p, bool atDown) const;
};

// Over a rectangle-area node of a UI movie.
class cGUITouchArea : public cGUITouchAreaBase {
public:
    void Init(const Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEMovieNode* node, eFilters filter, eTypes type);
    float GetAreaWidth() const override;
    float GetAreaHeight() const override;
    bool CheckTouch(const sTouchEventData& event) const override;
    bool CheckTouch(const sGestureData& gesture, Qe::Vector2_float& point) const override;
    bool CheckTouch(const sGestureData& gesture, Qe::Point3_float& point) const override;

    cGUIQEMovieNodeOwner m_Node;

private:
    // The parameter where the ray meets the area's plane, 2 for none.
    float PlaneHit(const float* origin, const float* dir) const;
};

// Over a pixel rectangle (x, y its top-left corner); edges are inside.
class cGUISimpleTouchArea : public cGUITouchAreaBase {
public:
    void Init(int x, int y, int width, int height, eFilters filter, eTypes type);
    float GetAreaWidth() const override { return static_cast<float>(m_Width); }
    float GetAreaHeight() const override { return static_cast<float>(m_Height); }
    bool CheckTouch(const sTouchEventData& event) const override;
    bool CheckTouch(const sGestureData& gesture, Qe::Vector2_float& point) const override;
    // There is no world point for a pixel rectangle.
    bool CheckTouch(const sGestureData&, Qe::Point3_float&) const override { return false; }

    s32 m_X = 0;
    s32 m_Y = 0;
    s32 m_Width = 0;
    s32 m_Height = 0;

private:
    bool Inside(int u, int v) const;
};

} // namespace GUI
