/*
 * Scrolls a text taller than its box by dragging, by coasting after a release and by held buttons.
 * SetText measures the layout and sets m_Scrollable and m_MaxOffset, and offsets then run from 0
 * at the top of the text to m_MaxOffset at its end. Update steps the current mode and moves the
 * text through SetTextOffset, while button events only prepare state for the next Update. A touch
 * takes over from coasting and from buttons, and the scroll bar functions report from the same
 * offset and range.
 */
#include "GUI/Components/ScrollableTextComponent.h"

#include "GUI/Font/GUITextCreator.h"
#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "GUI/RenderableTextObject.h"
#include "qe/HelperShapes.h"

#include <cmath>

namespace {

cGUIQETextNode* TextNodeOf(const cGUIQEMovieNodeOwner& owner)
{
    cGUIQEMovieNode* node = owner.GetNode();
    // The kind is checked first because static_cast does not check it; an absent node or one of
    // another kind gives null.
    return node && node->GetKind() == cGUIQEMovieNode::Kind_Text ? static_cast<cGUIQETextNode*>(node) : nullptr;
}

} // namespace

tClassRTI<cScrollableTextComponent> cScrollableTextComponent::s_ClassRTI("cScrollableTextComponent",
                                                                         [](tChildRTIClass& rti) {
    rti.AddParent<cBasicGUIComponent>();
    rti.AddInterface(new cInterfaceDefinitionBase(&GUI::cGUITouchInputHandler::s_ClassRTI, [](cObjectPtr object) {
        auto* text = static_cast<cScrollableTextComponent*>(static_cast<GUI::cGUIComponent*>(object.m_Object));
        return cObjectPtr(static_cast<void*>(text->GetTouchReceiver()), &GUI::cGUITouchInputHandler::s_ClassRTI);
    }));
});

void cScrollableTextTouchArea::OnTouchEnter(int touch)
{
    if (m_Component) m_Component->OnTouchEnter(touch);
}

void cScrollableTextTouchArea::OnTouchLeave(int touch)
{
    cGUITouchArea::OnTouchLeave(touch);
    if (m_Component) m_Component->OnTouchLeave(touch);
}

void cScrollableTextTouchArea::OnGesture(GUI::sGestureData& gesture)
{
    // The ray is added before the base handler and the component see the gesture, as both get the
    // same object.
    GUI::EnsureMovieRay(gesture, m_Node.GetMovie().get());
    cGUITouchArea::OnGesture(gesture);
    if (m_Component) m_Component->OnGesture(gesture);
}

cScrollableTextComponent::cScrollableTextComponent() : m_ScrollBarTarget(this)
{
    m_TouchNode.m_Component = this;
}

cScrollableTextComponent::cScrollableTextComponent(GUI::cGUIComponentGroup* group,
                                                   const Qe::SharedPointer<cGUIQEMovie>& movie,
                                                   const Qe::PureString& path, const sDescriptor& descriptor, int id)
    : tBasicNavComponent(group, movie, path, id), m_Descriptor(descriptor), m_ScrollBarTarget(this)
{
    m_TouchNode.m_Component = this;
}

void cScrollableTextComponent::BindTouchArea()
{
    m_TouchNode.Init(m_Scroll.GetMovie(), m_Scroll.GetNode(), GUI::cGUITouchAreaBase::Filter_Y,
                     GUI::cGUITouchAreaBase::Type_Relative);
}

void cScrollableTextComponent::PostInitialize()
{
    m_Scrollable = false;
    m_Scroller.m_Acceleration = 15;
    m_Scroller.m_Deceleration = 30;
    m_MaxOffset = 0;
    SetupNodes();
    // With external nodes SetupNodes returns before it binds the touch area, so it is bound here
    // as well.
    BindTouchArea();
}

void cScrollableTextComponent::SetupNodes()
{
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Node.GetMovie();
    auto child = [&](const char* name) { return m_Node.IsValid() ? m_Node.FindNodeByName(name) : nullptr; };
    m_TextNode.Set(movie, child("Text"));
    // Clip and scroll nodes then come from Init, and looking them up here would overwrite them.
    if (m_Descriptor.externalNodes) return;
    m_Clip.Set(movie, child("ClipArea"));
    m_Scroll.Set(movie, child("ScrollArea"));
    BindTouchArea();
}

void cScrollableTextComponent::SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    cBasicGUIComponent::SetMovie(movie);
    BindTouchArea();
}

void cScrollableTextComponent::Init(const cGUIQEMovieNodeOwner& clip, const cGUIQEMovieNodeOwner& scroll)
{
    m_Clip = clip;
    m_Scroll = scroll;
    BindTouchArea();
}

void cScrollableTextComponent::Activate()
{
    m_State |= StateActive;
    m_TouchNode.Activate();
    m_ButtonState = 0;
    m_HeldButton = -1;
    m_Mode = ModeIdle;
    // The scroller starts at rest where the text now stands, so a leftover target cannot pull it
    // away.
    m_Scroller.m_Position = m_Scroller.m_Target = GetTextOffset();
    m_Scroller.m_Velocity = 0;
}

float cScrollableTextComponent::BoxHeight() const
{
    const cGUIQETextNode* node = TextNodeOf(m_TextNode);
    return node && node->GetRectangle() ? node->GetRectangle()->length : 0.0f;
}

float cScrollableTextComponent::GetTextOffset() const
{
    const cRenderableTextObject* object = m_TextNode.AsText();
    // The text object measures its offset from the middle of the box, so half the box height is
    // taken off. This undoes PlaceText: with a box of 100, offset 30 is stored as 80 and read back
    // as 30.
    return object ? object->GetOffsetY() - BoxHeight() / 2 : 0.0f;
}

void cScrollableTextComponent::SetText(const Qe::PureString& id, int h, int v)
{
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    SetText(holder ? holder->GetText(id) : Qe::PureUcs2(), h, v);
}

void cScrollableTextComponent::SetText(const Qe::PureUcs2& text, int h, int v)
{
    // Any motion in progress belongs to the old text and its range, so it ends before the new text
    // is measured.
    m_Mode = ModeIdle;
    m_ButtonState = 0;
    cGUIQETextNode* node = TextNodeOf(m_TextNode);
    cRenderableTextObject* object = m_TextNode.AsText();
    if (!node || !object) return;
    // Zero means that the caller leaves the alignment to the node.
    if (h == 0) h = node->m_HAlign;
    if (v == 0) v = node->m_VAlign;
    u16 buffer[MaxText];
    Qe::StaticUcs2 upper(buffer, MaxText);
    // Text past MaxText characters is cut off, since the upper-case copy goes into a buffer of
    // that size.
    Qe::PureUcs2 shown(text.data(), text.length() > MaxText ? MaxText : text.length());
    if (node->m_ToUpperCase) {
        GUI::cGUITextCreator::MakeUpper(shown, upper);
        shown = upper;
    }
    // Laid out once to measure it; a text that scrolls is laid out again
    // from the top.
    const float box = BoxHeight();
    object->SetText(shown, v, h, 1.0f, true, node->m_LineSpacing);
    const float height = object->GetTextInfo().height;
    // The small margin keeps a text that just fits from scrolling because of rounding. A height of
    // 160 in a box of 100 gives a range of 60.
    m_Scrollable = height > box + 0.05f;
    if (m_Scrollable) {
        m_Range = m_MaxOffset = height - box;
        if (v != 1) object->SetText(shown, 1, h, 1.0f, true, node->m_LineSpacing);
    } else {
        m_Range = m_MaxOffset = 0;
    }
    // The clip node is updated before PlaceText uses it as the border.
    if (auto* clip = dynamic_cast<cGUIQEClipAreaNode*>(m_Clip.GetNode())) clip->OnWorldMatrixChanged();
    PlaceText(0);
}

void cScrollableTextComponent::PlaceText(float offset)
{
    cRenderableTextObject* object = m_TextNode.AsText();
    const cGUIQETextNode* node = TextNodeOf(m_TextNode);
    if (!object || !node || !node->GetRectangle()) return;
    // Offset, matrix and border are all set again on each move, so the text also picks up a change
    // in its node's place.
    object->SetOffsetY(BoxHeight() / 2 + offset);
    object->SetWorldMatrix(node->GetRectangle()->getWorldMatrix());
    if (m_Clip.IsValid()) m_TextNode.SetWorldBorder(m_Clip, 0);
}

void cScrollableTextComponent::SetTextOffset(float offset)
{
    PlaceText(offset);
}

void cScrollableTextComponent::StartDrag()
{
    m_TouchOffset = GetTextOffset();
    // Taking the current touch as the last one makes the first Drag step zero, so the text does
    // not jump under the finger.
    m_LastTouch = m_TouchNode.m_Position.y;
    m_Mode = ModeDrag;
    Drag();
}

void cScrollableTextComponent::Drag()
{
    const cGUIQERectangleAreaNode* area = m_Scroll.AsArea();
    const float height = area ? area->GetHeight() : 0.0f;
    const float y = m_TouchNode.m_Position.y;
    // Touch positions are relative to the scroll area, so its height turns them into text units.
    // With a height of 200, a move from 0.4 to 0.5 adds 20. Without an area the height is 0 and
    // the text stays put.
    m_TouchOffset += height * (y - m_LastTouch);
    m_LastTouch = y;
    if (m_TouchOffset < 0) m_TouchOffset = 0;
    if (m_TouchOffset > m_MaxOffset) m_TouchOffset = m_MaxOffset;
    SetTextOffset(m_TouchOffset);
}

void cScrollableTextComponent::FinishDrag()
{
    const cGUIQERectangleAreaNode* area = m_Scroll.AsArea();
    const float height = area ? area->GetHeight() : 0.0f;
    // The last touch step becomes the starting speed: with a height of 200, a step of 0.01 gives
    // 200 * 0.01 * 33 = 66. The sign then picks which end of the text is the target.
    m_Scroller.m_Velocity = height * m_TouchNode.m_Delta.y * 33;
    m_Scroller.m_Position = m_TouchOffset;
    m_Mode = ModeFree;
    m_Scroller.m_MaxSpeed = 0;
    m_Scroller.m_Target = m_Scroller.m_Velocity > 0 ? m_MaxOffset : 0;
}

void cScrollableTextComponent::ScrollerStep(float dt)
{
    m_Scroller.Update(dt);
    // Reaching either end also stops the motion. With m_MaxSpeed at 0, as coasting sets it, the
    // test below then switches to idle in the same step.
    if (m_Scroller.m_Position < 0) {
        m_Scroller.m_Position = 0;
        m_Scroller.m_Velocity = 0;
    } else if (m_Scroller.m_Position > m_MaxOffset) {
        m_Scroller.m_Position = m_MaxOffset;
        m_Scroller.m_Velocity = 0;
    }
    if (std::fabs(m_Scroller.m_Position - m_Scroller.m_Target) < 0.001f ||
        std::fabs(m_Scroller.m_Velocity - m_Scroller.m_MaxSpeed) < 0.001f)
        m_Mode = ModeIdle;
    // The offset is applied even in the step that ends the motion, so the text stands at the final
    // position.
    SetTextOffset(m_Scroller.m_Position);
}

void cScrollableTextComponent::StopButtonScroll()
{
    m_ButtonState = 0;
    m_HeldButton = -1;
    m_ButtonHeld = false;
    // Letting go of a button does not stop the text dead; it goes on in free mode with the speed
    // it has.
    m_Mode = ModeFree;
    m_Scroller.m_MaxSpeed = 0;
    m_Scroller.m_Target = m_Scroller.m_Velocity > 0 ? m_MaxOffset : 0;
}

void cScrollableTextComponent::ButtonStep(float dt)
{
    if (m_ButtonState == 0) return;
    // The flag lasts for one step: OnButtonEvent sets it and this clears it. A step that finds it
    // clear takes the button as released. State 2 heads for the end of the text, state 1 for the
    // start.
    if (m_ButtonHeld) {
        m_Scroller.m_Target = m_ButtonState == 2 ? m_MaxOffset : 0;
        m_ButtonHeld = false;
    } else {
        StopButtonScroll();
    }
    m_Scroller.Update(dt);
    SetTextOffset(m_Scroller.m_Position);
}

void cScrollableTextComponent::Update(float dt)
{
    if (!m_Scrollable) return;
    const bool touched = m_TouchNode.IsProcessing();
    switch (m_Mode) {
    case ModeIdle:
        if (touched) StartDrag();
        break;
    case ModeDrag:
        if (touched) {
            Drag();
        } else {
            FinishDrag();
            // Coasting begins in the frame of the release, so the text does not pause for one
            // update.
            ScrollerStep(dt);
        }
        break;
    case ModeButton:
        if (touched) {
            // Must come before StartDrag: it sets free mode, which would otherwise replace the
            // drag mode just set.
            StopButtonScroll();
            StartDrag();
        } else {
            ButtonStep(dt);
        }
        break;
    default:
        // Touching a coasting text catches it and drags on from where it stands.
        if (touched)
            StartDrag();
        else
            ScrollerStep(dt);
        break;
    }
}

bool cScrollableTextComponent::OnButtonEvent(GUI::sButtonEventData& event)
{
    if (event.type != GUI::sButtonEventData::Held || !m_Scrollable || m_Mode == ModeDrag) return false;
    // The first button held keeps control; others are refused until its scrolling has stopped.
    if (m_ButtonState != 0) {
        if (event.button != m_HeldButton) return false;
        m_ButtonHeld = true;
        return true;
    }
    if (event.button != m_Descriptor.nextButton && event.button != m_Descriptor.prevButton) return false;
    m_Mode = ModeButton;
    m_ButtonState = event.button == m_Descriptor.nextButton ? 2 : 1;
    m_HeldButton = event.button;
    m_ButtonHeld = true;
    // The scroller may hold an old position, for instance after a drag, so it is set to where the
    // text is. Its velocity is kept.
    m_Scroller.m_Position = GetTextOffset();
    m_Scroller.m_MaxSpeed = m_Descriptor.buttonSpeed;
    return true;
}

bool cScrollableTextComponent::CheckTouch(const GUI::sTouchEventData& event) const
{
    return m_Scroll.IntersectSegmentMin(GUI::RayPoint(event.rayOrigin), GUI::RayVector(event.rayDirection)) < 1.5f;
}

void cScrollableTextComponent::OnFocused()
{
    // Without this check, event 1 would be raised again for a text that already has the focus.
    if (IsFocused()) return;
    cBasicNavComponent::OnFocused();
    GenerateEvent(1);
}

void cScrollableTextComponent::Deactivate()
{
    m_State &= ~StateActive;
    m_TouchNode.Deactivate();
}

void cScrollableTextComponent::Deactivated()
{
    // Unlike Deactivate, this also gives up the focus.
    m_State &= ~(s32{StateActive} | StateFocused);
    m_TouchNode.Deactivate();
}

float cScrollableTextComponent::ScrollBar_GetScrollPos() const
{
    // Returns the middle when nothing scrolls, which also avoids dividing by zero. With a range of
    // 60, an offset of 15 gives 0.25.
    if (!m_Scrollable || !(m_Range > 0)) return 0.5f;
    const float p = GetTextOffset() / m_Range;
    return p < 0 ? 0 : (p > 1 ? 1 : p);
}

float cScrollableTextComponent::ScrollBar_GetScrollRangeSize() const
{
    const float box = BoxHeight();
    // The range is the hidden part, so box plus range is the full text height: a box of 100 with a
    // range of 60 gives 1.6. A text that does not scroll gives 0.
    return m_Scrollable && box > 0 ? (box + m_Range) / box : 0.0f;
}
