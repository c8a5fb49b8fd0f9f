/*
 * Turns a finger's offset on a pad into a stick value by way of a mode that Update steps. A drag
 * starts emulation, each later frame feeds the current offset through SetStickPos and
 * OnStickPositionChanged, and the end of the touch returns the stick to zero. Driven mode switches
 * the touch area off and takes position and value from outside, moving the knob through
 * MoveStickToPosition without calling OnStickPositionChanged.
 */
#include "GUI/Components/OnScreenStickBaseComponent.h"

#include "GUI/GUILog.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GUIRay.h"

#include <cmath>

tAbstractClassRTI<cOnScreenStickBaseComponent> cOnScreenStickBaseComponent::s_ClassRTI(
    "cOnScreenStickBaseComponent", [](tChildRTIClass& rti) {
        rti.AddParent<cBasicGUIComponent>();
        rti.AddParent<GUI::cGUIComponent>();
        rti.AddInterface(new cInterfaceDefinitionBase(&GUI::cGUITouchInputHandler::s_ClassRTI, [](cObjectPtr object) {
            auto* stick = static_cast<cOnScreenStickBaseComponent*>(static_cast<GUI::cGUIComponent*>(object.m_Object));
            return cObjectPtr(static_cast<void*>(static_cast<GUI::cGUITouchInputHandler*>(&stick->GetTouchArea())),
                              &GUI::cGUITouchInputHandler::s_ClassRTI);
        }));
    });

bool OnScreenStickTouchArea::OnTouchEvent(GUI::sTouchEventData& event)
{
    GUI::EnsureMovieRay(event, m_Node.GetMovie().get());
    return cGUITouchArea::OnTouchEvent(event);
}

void OnScreenStickTouchArea::OnGesture(GUI::sGestureData& gesture)
{
    GUI::EnsureMovieRay(gesture, m_Node.GetMovie().get());
    cGUITouchArea::OnGesture(gesture);
}

void cOnScreenStickBaseComponent::PostInitialize()
{
    m_Mode = Mode_Free;
    SetupNodes();
}

void cOnScreenStickBaseComponent::SetupNodes()
{
    cGUIQEMovieNode* area = m_Node.IsValid() ? m_Node.FindNodeByName("Area") : nullptr;
    if (m_Node.IsValid() && !area)
        GUI::log_gui.write(Qe::ERROR, "GUI: stick node %n has no \"Area\"; it takes no touches",
                           m_Node.GetNode()->GetName());
    m_Area.Set(m_Node.GetMovie(), area);
    m_TouchNode.Init(m_Node.GetMovie(), area, GUI::cGUITouchAreaBase::Filter_Any,
                     GUI::cGUITouchAreaBase::Type_Absolute);
    if (cGUIQEMovieNode* node = m_Node.GetNode()) {
        // The stick starts hidden, and Activate shows it.
        m_Node.Hide();
        // Showing the parent leaves the stick as its owner set it.
        node->SetFlag(cGUIQEMovieNode::Flag_Detached, true);
    }
}

void cOnScreenStickBaseComponent::Activate()
{
    m_State |= StateActive;
    m_Node.Show();
    m_StickPosition = m_StickValue = Qe::Vector2_float();
    m_TouchNode.Activate();
    m_Mode = Mode_Free;
}

void cOnScreenStickBaseComponent::Deactivate()
{
    // The node stays visible here; hiding it is left to Deactivated.
    m_State &= ~(StateActive | StateBusy);
    m_TouchNode.Deactivate();
}

void cOnScreenStickBaseComponent::Deactivated()
{
    m_State &= ~(StateActive | StateBusy);
    if (m_Node.GetMovie() && m_Node.GetMovie()->IsShown()) m_Node.Hide();
    m_TouchNode.Deactivate();
}

void cOnScreenStickBaseComponent::Update(float)
{
    switch (m_Mode) {
    case Mode_Free:
        // A finger that merely rests on the pad does not start the stick; the touch area must also
        // report dragging.
        if (m_TouchNode.IsProcessing() && m_TouchNode.m_Dragging) StartEmulation();
        break;
    case Mode_Emulating:
        if (m_TouchNode.IsProcessing())
            Emulate(m_TouchNode.m_Position);
        else
            FinishEmulation();
        break;
    default:
        break;
    }
}

void cOnScreenStickBaseComponent::StartEmulation()
{
    m_Mode = Mode_Emulating;
    // The first offset is applied in the same frame, so the stick does not lag one update behind
    // the drag.
    Emulate(m_TouchNode.m_Position);
}

void cOnScreenStickBaseComponent::Emulate(const Qe::Vector2_float& offset)
{
    SetStickPos(offset);
    OnStickPositionChanged();
}

void cOnScreenStickBaseComponent::FinishEmulation()
{
    m_Mode = Mode_Free;
    m_StickPosition = m_StickValue = Qe::Vector2_float();
    // Reports the zero value, so that the concrete stick sees the release and does not keep the
    // last direction.
    OnStickPositionChanged();
}

void cOnScreenStickBaseComponent::SetStickPos(const Qe::Vector2_float& offset)
{
    // The knob's centre can travel this far before its edge meets the pad's rim. With radii 50 and
    // 20 the range is 30: offset (15, 0) gives (0.5, 0), and (30, 40), whose length is 50, gives
    // (0.6, 0.8).
    const float range = m_OuterRadius - m_KnobRadius;
    const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    Qe::Vector2_float v;
    // A NaN length would fail both comparisons below and reach the last branch, and an infinite
    // one would be divided by itself, so both give a centred stick.
    if (!std::isfinite(length)) {
        v = Qe::Vector2_float();
    } else if (length > range || range <= 0.0f) {
        // Past the rim, or no travel at all: the direction alone.
        if (length > 0.0f) v = Qe::Vector2_float(offset.x / length, offset.y / length);
    } else {
        v = Qe::Vector2_float(offset.x / range, offset.y / range);
    }
    m_StickPosition = m_StickValue = v;
}

void cOnScreenStickBaseComponent::StartDrivenMode()
{
    m_Mode = Mode_Driven;
    // Drops a touch in progress before the area is switched off. Update does nothing in driven
    // mode, so the values set from outside stay.
    m_TouchNode.InvalidateTouch();
    m_TouchNode.Deactivate();
}

void cOnScreenStickBaseComponent::SetDrivenStickPos(const Qe::Vector2_float& position, const Qe::Vector2_float& value)
{
    // Position and value are stored separately and unclamped, so the knob may stand elsewhere than
    // the value says. Emulation keeps the two equal.
    m_StickPosition = position;
    m_StickValue = value;
    MoveStickToPosition();
}

void cOnScreenStickBaseComponent::FinishDrivenMode()
{
    m_Mode = Mode_Free;
    // The old touch is dropped again before the area is switched on, so free mode starts without
    // one.
    m_TouchNode.InvalidateTouch();
    m_TouchNode.Activate();
    m_StickPosition = m_StickValue = Qe::Vector2_float();
    MoveStickToPosition();
}
