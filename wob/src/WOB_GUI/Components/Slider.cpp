/*
 * Two sliders that turn drags and pad buttons into a value from 0 to 1. Both send event 4 when
 * input changes the value, event 5 when a change is finished and event 1 on gaining focus. Pad
 * events only note a direction and a pending step; Update applies them and also follows drags, so
 * it must run every frame. cGUISlider steps through delay, intro, idle, dragging and outro states
 * and shows its value by posing a scroll animation. The menu-set slider is either idle, dragging
 * or inactive, and moves a thumb along a bar.
 */
#include "WOB_GUI/Components/Slider.h"

#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "GUI/RenderableTextObject.h"
#include "qe/Animation.h"
#include "qe/Config.h"
#include "qe/HelperShapes.h"

#include <algorithm>
#include <cmath>

tClassRTI<cGUISlider> cGUISlider::s_ClassRTI("cGUISlider", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicGUIComponent>();
    AddAutoNavInterface<cGUISlider>(rti);
    rti.AddInterface(new cInterfaceDefinitionBase(&GUI::cGUITouchInputHandler::s_ClassRTI, [](cObjectPtr object) {
        auto* slider = static_cast<cGUISlider*>(static_cast<GUI::cGUIComponent*>(object.m_Object));
        // The cast to the handler base must come before the cast to void*, because a void pointer
        // can no longer be adjusted to the base's address inside m_TouchNode.
        return cObjectPtr(static_cast<void*>(static_cast<GUI::cGUITouchInputHandler*>(&slider->m_TouchNode)),
                          &GUI::cGUITouchInputHandler::s_ClassRTI);
    }));
});

tClassRTI<cMenuSetSliderComponent> cMenuSetSliderComponent::s_ClassRTI("cMenuSetSliderComponent",
                                                                       [](tChildRTIClass& rti) {
                                                                           rti.AddParent<cMenuSetBasicComponent>();
                                                                           AddAutoNavInterface<cMenuSetSliderComponent>(rti);
                                                                       });

namespace {

float SliderClamp(float v)
{
    if (!(v >= 0)) return 0;  // NaN too
    return v > 1 ? 1 : v;
}

// With margin m the outer m at each end gives exactly 0 and 1.
float SliderMapMargin(float t, float m)
{
    if (t < m) return 0;
    if (t > 1 - m) return 1;
    // With m = 0.1, t = 0.3 gives (0.3 - 0.1) / 0.8 = 0.25. With m = 0.5 the span is 0, and t =
    // 0.5, the one input that gets this far, returns 0.5 instead of dividing by zero.
    const float span = 1 - 2 * m;
    return span > 0 ? SliderClamp((t - m) / span) : 0.5f;
}

int SliderClip(const cGUIQEMovieNodeOwner& owner, const char* name)
{
    cGameGUIQEAnim* player = WOBClipPlayer(owner);
    // Without a player the result is -1, which SliderPlay and the other callers take as "no such
    // clip".
    return player ? player->GetAnimation()->findClipIndexByName(name) : -1;
}

void SliderPlay(const cGUIQEMovieNodeOwner& owner, int clip)
{
    cGameGUIQEAnim* player = WOBClipPlayer(owner);
    // A missing player or clip leaves the animation as it is, so movies may omit clips.
    if (!player || clip < 0) return;
    player->ActivateClip(clip);
    player->m_Playing = true;
}

void SliderCaptionAlpha(const cGUIQEMovieNodeOwner& caption, float alpha)
{
    if (cRenderableTextObject* text = caption.AsText()) text->SetAlpha(alpha);
}

void SliderCaptionColour(cGUIQEMovieNodeOwner& caption, bool selected)
{
    if (caption.AsText()) caption.AnimateSelectionColor(selected ? 1.0f : 0.0f, false);
}

// One pad-slide frame shared by both sliders: a pending step moves the
// value; a frame without one ends the slide (true: commit).
bool SliderPadFrame(s16& direction, bool& pending, s32& held, float step, float& value)
{
    if (direction == 0) return false;
    // Held events set pending between frames, so at least one must arrive per frame to keep the
    // slide alive. From 0.5 with step 0.1 and direction 1, a pending frame gives 0.6; if no held
    // event follows, the next frame clears the direction and the button and returns true.
    if (pending) {
        value = SliderClamp(value + (direction == 1 ? step : -step));
        pending = false;
        return false;
    }
    direction = 0;
    held = -1;
    return true;
}

// A held event for the pad slide: starts a slide or keeps one going. True
// when it acted.
bool SliderPadEvent(const GUI::sButtonEventData& event, s32 increase, s32 decrease, s16& direction, bool& pending,
                    s32& held)
{
    if (!(event.type & 2)) return false;
    if (direction == 0) {
        if (event.button == increase)
            direction = 1;
        else if (event.button == decrease)
            direction = 2;
        else
            return false;
        held = event.button;
        pending = true;
        return true;
    }
    // The button that started the slide owns it until it ends, so pressing the opposite one
    // meanwhile does not turn it round.
    if (event.button != held) return false;
    pending = true;
    return true;
}

} // namespace

// ---- touch area -----------------------------------------------------------------------------

bool cGUISliderTouchArea::OnTouchEvent(GUI::sTouchEventData& event)
{
    // The event needs its ray for this movie before the base class handles it.
    GUI::EnsureMovieRay(event, m_Node.GetMovie().get());
    return cGUITouchArea::OnTouchEvent(event);
}

void cGUISliderTouchArea::OnTouchEnter(int touch)
{
    if (m_Component) m_Component->OnTouchEnter(touch);
}

void cGUISliderTouchArea::OnTouchLeave(int touch)
{
    if (m_Component) m_Component->OnTouchLeave(touch);
    cGUITouchArea::OnTouchLeave(touch);
}

void cGUISliderTouchArea::OnGesture(GUI::sGestureData& gesture)
{
    GUI::EnsureMovieRay(gesture, m_Node.GetMovie().get());
    cGUITouchArea::OnGesture(gesture);
    // The base area sees the gesture first; the slider then ignores it if the consumed flag is
    // already set.
    if (m_Slider) m_Slider->OnGesture(gesture);
}

// ---- slider ---------------------------------------------------------------------------------

cGUISlider::cGUISlider() : m_AutoNav(this)
{
    // The touch node reports back through these two pointers: enter and leave go through
    // m_Component, gestures through m_Slider.
    m_TouchNode.m_Component = this;
    m_TouchNode.m_Slider = this;
    m_TouchNode.m_KeepTouch = true;
}

cGUISlider::cGUISlider(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                       const Qe::PureString& path, const sDescriptor& descriptor, int id, float delay)
    : tBasicNavComponent(group, movie, path, id), m_Descriptor(descriptor), m_Delay(delay), m_AutoNav(this)
{
    m_TouchNode.m_Component = this;
    m_TouchNode.m_Slider = this;
    m_TouchNode.m_KeepTouch = true;
}

void cGUISlider::SetupNodes()
{
    // Each child is optional, and later code checks for the player or text it needs. A slider
    // without "ScrollAnim", for instance, still changes its value but shows no movement.
    WOBOptionalChild(m_Node, m_Anim, "Anim");
    WOBOptionalChild(m_Node, m_ScrollAnim, "ScrollAnim");
    WOBOptionalChild(m_Node, m_Caption, "Caption");
    WOBOptionalChild(m_Node, m_SlideArea, "SlideArea");
    WOBOptionalChild(m_Node, m_Data, "Data");
}

void cGUISlider::InitTouchArea()
{
    // ValueFromDrag relies on the normalised type, reading m_Position as a fraction of the area
    // and not as a distance.
    m_TouchNode.Init(m_Node.GetMovie(), m_SlideArea.GetNode(),
                     static_cast<GUI::cGUITouchAreaBase::eFilters>(m_Descriptor.dragFilter),
                     GUI::cGUITouchAreaBase::Type_Normalised);
}

void cGUISlider::PostInitialize()
{
    // Must come first, since InitTouchArea uses the node that SetupNodes puts in m_SlideArea.
    SetupNodes();
    InitTouchArea();
}

void cGUISlider::SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    cBasicGUIComponent::SetMovie(movie);
    // The touch area was set up with the old movie, so it is initialised again for the new one.
    InitTouchArea();
}

void cGUISlider::SetValue(float value)
{
    // Sends no event and does not move the animation; the idle branch of Update notices the
    // difference and poses it.
    m_Value = SliderClamp(value);
}

float cGUISlider::ScrollLength() const
{
    const cGameGUIQEAnim* player = WOBClipPlayer(m_ScrollAnim);
    if (!player) return 0;
    const Qe::Fp::Animation* animation = player->GetAnimation();
    // The length is in frames, so 60 frames at 30 per second give 2 seconds. A rate of 0 gives 0
    // instead of a division by zero.
    return animation->framesPerSecond > 0 ? animation->length / animation->framesPerSecond : 0;
}

void cGUISlider::PoseScroll()
{
    if (cGameGUIQEAnim* player = WOBClipPlayer(m_ScrollAnim)) {
        // The animation serves as a gauge: it is stopped and set to the time that matches the
        // value. A value of 0.25 on a 2-second animation poses it at 0.5 seconds.
        player->m_Playing = false;
        player->SetTo(SliderClamp(m_Value) * ScrollLength());
    }
}

void cGUISlider::SetValue_(float value)
{
    m_Value = SliderClamp(value);
    PoseScroll();
    // Sent last, so a listener finds the new value stored and already on display.
    GenerateEvent(4);
}

void cGUISlider::ValueFromDrag()
{
    const float y = SliderClamp(m_TouchNode.m_Position.y);
    // Unless reversed, a smaller y means a larger value. With margin 0.1, y = 0.2 gives t = 0.8
    // and a value of 0.875; reversed, the same y gives 0.125.
    const float t = m_Descriptor.reversed ? y : 1 - y;
    SetValue_(SliderMapMargin(t, m_Descriptor.margin));
}

void cGUISlider::PlayAnimClip(const char* name)
{
    SliderPlay(m_Anim, SliderClip(m_Anim, name));
}

bool cGUISlider::AnimStopped() const
{
    const cGameGUIQEAnim* player = WOBClipPlayer(m_Anim);
    // No player counts as stopped, so the intro and outro states pass instead of waiting for ever.
    return !player || !player->m_Playing;
}

void cGUISlider::Activate()
{
    m_State |= StateActive;
    m_SliderState = Waiting;
    const bool enabled = (m_State & StateEnabled) != 0;
    SliderCaptionAlpha(m_Caption, enabled ? 1.0f : 0.4f);
    SliderCaptionColour(m_Caption, false);
    if (!m_CaptionKey.isEmpty() && m_Caption.AsText()) m_Caption.SetScaleText(WOBMenuText(m_CaptionKey), -1.0f, 12.0f);
    m_DelayCounter = 0;
    m_InClip = SliderClip(m_Anim, "in");
    if (cGameGUIQEAnim* player = WOBClipPlayer(m_Anim); player && m_InClip >= 0) {
        player->ActivateClip(m_InClip);
        // The clip is chosen but held; Update starts it once the delay has run out.
        player->m_Playing = false;
        // A delay of -0.5 or less asks for no intro: the clip is put at its end and the node is
        // not hidden. Otherwise the node stays hidden until the delay is over.
        if (m_Delay > -0.5f) {
            m_DelayCounter = m_Delay;
            if (m_Node.IsValid()) m_Node.Hide();
        } else {
            player->SetTo(player->ClipEnd(m_InClip));
        }
    }
    m_SlideDirection = SlideNone;
    m_StepPending = false;
    m_HeldButton = -1;
    // A negative timer means that no commit is waiting.
    m_CommitTimer = -1;
}

void cGUISlider::RunPadSlide()
{
    float value = m_Value;
    const s16 before = m_SlideDirection;
    // Read before SliderPadFrame, which clears the pending flag. The frame works on a copy of the
    // value so that SetValue_ can store it, pose the animation and send event 4.
    const bool stepped = before != SlideNone && m_StepPending;
    const bool commit = SliderPadFrame(m_SlideDirection, m_StepPending, m_HeldButton, m_Descriptor.step, value);
    if (stepped) SetValue_(value);
    if (commit) GenerateEvent(5);
}

void cGUISlider::Update(float dt)
{
    switch (m_SliderState) {
    case Waiting:
        // With 0.05 seconds left and frames of 0.016, three frames wait and the fourth goes on
        // with the 0.002 that remain.
        if (m_DelayCounter >= dt) {
            m_DelayCounter -= dt;
            break;
        }
        if (m_Node.IsValid()) m_Node.Show();
        if (cGameGUIQEAnim* player = WOBClipPlayer(m_Anim)) player->m_Playing = player->GetClip() >= 0;
        PoseScroll();
        // Activate and Deactivate both enter Waiting, so the active bit decides whether the clip
        // just started is an intro or an outro.
        m_SliderState = IsActive() ? Intro : Outro;
        break;
    case Intro:
        if (!AnimStopped()) break;
        // Deactivate comes here directly when there is no "out" clip; the outro state then clears
        // the busy bit on the next frame.
        if (!IsActive()) {
            m_SliderState = Outro;
            break;
        }
        m_SliderState = Idle;
        if (m_State & StateEnabled) m_TouchNode.Activate();
        // OnFocused plays nothing before the idle state, so focus gained during the intro is shown
        // now.
        if (IsFocused()) {
            PlayAnimClip("select");
            SliderCaptionColour(m_Caption, true);
        }
        break;
    case Idle:
        RunPadSlide();
        if (m_TouchNode.IsProcessing()) {
            // A drag takes over from a pad slide or a waiting commit. Both are dropped without
            // event 5, because the end of the drag sends it.
            m_SliderState = Dragging;
            m_CommitTimer = -1;
            m_SlideDirection = SlideNone;
            m_StepPending = false;
            m_HeldButton = -1;
            ValueFromDrag();
        } else if (cGameGUIQEAnim* player = WOBClipPlayer(m_ScrollAnim)) {
            if (player->GetTime() != m_Value * ScrollLength()) PoseScroll();
        }
        if (m_CommitTimer >= 0) {
            m_CommitTimer -= dt;
            // The commit goes out when less than about one more frame is left. From 0.3 with
            // frames of 0.1, the first frame leaves 0.2 and the second leaves 0.1, which is below
            // 0.11, so event 5 is sent then.
            if (m_CommitTimer < dt + 0.01f) {
                m_CommitTimer = -1;
                GenerateEvent(5);
            }
        }
        break;
    case Dragging:
        if (m_TouchNode.IsProcessing()) {
            ValueFromDrag();
        } else {
            // The value from the last dragging frame stands; the position is not read again on
            // release.
            GenerateEvent(5);
            m_SliderState = Idle;
        }
        break;
    case Outro:
        if (!AnimStopped()) break;
        // Busy lasts until the closing clip has stopped. The node is not hidden here; Deactivated
        // does that.
        m_State &= ~StateBusy;
        m_SliderState = Inactive;
        break;
    default: break;
    }
}

void cGUISlider::Deactivate()
{
    m_State &= ~StateActive;
    // Stopped even when there is no "out" clip, since the intro state entered below waits for the
    // player to stop.
    if (cGameGUIQEAnim* player = WOBClipPlayer(m_Anim)) player->m_Playing = false;
    const int out = SliderClip(m_Anim, "out");
    if (out >= 0) {
        cGameGUIQEAnim* player = WOBClipPlayer(m_Anim);
        player->ActivateClip(out);
        player->m_Playing = false;
        // The closing clip waits for the same delay as the opening one; a negative delay is over
        // on the first frame.
        m_DelayCounter = m_Delay;
        m_SliderState = Waiting;
    } else {
        m_SliderState = Intro;
    }
    m_TouchNode.Deactivate();
    m_State |= StateBusy;
}

void cGUISlider::Deactivated()
{
    m_State &= ~(s32{StateActive} | StateBusy | StateFocused);
    // Cuts straight to the end from any state, with no closing clip.
    m_SliderState = Inactive;
    m_TouchNode.Deactivate();
    if (m_Node.IsValid()) m_Node.Hide();
}

void cGUISlider::Disable()
{
    // While inactive only the bit changes; Activate later picks the caption's alpha from it.
    if (IsActive()) SliderCaptionAlpha(m_Caption, 0.4f);
    m_State &= ~StateEnabled;
    m_TouchNode.Deactivate();
}

void cGUISlider::Enable()
{
    if (IsActive()) SliderCaptionAlpha(m_Caption, 1.0f);
    m_State |= StateEnabled;
    m_TouchNode.Activate();
}

Qe::PureUcs2 cGUISlider::GetTooltip()
{
    return WOBComponentTooltip(m_TooltipKey, m_Data);
}

Qe::PureString cGUISlider::GetDMDClip() const
{
    return WOBComponentDMDClip(m_Data);
}

bool cGUISlider::OnButtonEvent(GUI::sButtonEventData& event)
{
    // The slider's two buttons are claimed in every state, even when they cannot move the value
    // yet.
    const bool mine = event.button == m_Descriptor.increaseButton || event.button == m_Descriptor.decreaseButton;
    if (m_SliderState == Idle) {
        // Taken before SliderPadEvent sets the direction. A slide that starts now cancels a
        // waiting gesture commit, because its own end sends event 5.
        const bool wasIdle = m_SlideDirection == SlideNone;
        if (SliderPadEvent(event, m_Descriptor.increaseButton, m_Descriptor.decreaseButton, m_SlideDirection,
                           m_StepPending, m_HeldButton) &&
            wasIdle)
            m_CommitTimer = -1;
    }
    return mine;
}

void cGUISlider::OnGesture(GUI::sGestureData& gesture)
{
    if (m_SliderState != Idle || m_SlideDirection != SlideNone) return;
    if (gesture.kind != 8 || (gesture.flags & GUI::sGestureData::FlagConsumed)) return;
    if (!m_TouchNode.IsTouchOver(-2)) return;
    gesture.flags |= GUI::sGestureData::FlagConsumed;
    // With a step of 0.05 and dy of 1 the value rises by 0.15; SetValue_ keeps it within 0 to 1.
    SetValue_(m_Value + m_Descriptor.step * 3 * gesture.dy);
    // Every gesture starts the time again, so a quick run of them ends in a single event 5.
    m_CommitTimer = 0.3f;
}

void cGUISlider::OnFocused()
{
    m_State |= StateFocused;
    // During the intro the "select" clip would replace the running one on the same player, so
    // Update plays it once idle.
    if (m_SliderState == Idle) {
        PlayAnimClip("select");
        SliderCaptionColour(m_Caption, true);
    }
    GenerateEvent(1);
}

void cGUISlider::OnFocusLost()
{
    m_State &= ~StateFocused;
    SliderCaptionColour(m_Caption, false);
    PlayAnimClip("default");
}

void cGUISlider::OnTouchEnter(int)
{
    OnFocused();
}

// ---- menu-set slider --------------------------------------------------------------------------

cMenuSetSliderComponent::cMenuSetSliderComponent() : m_AutoNav(this) {}

cMenuSetSliderComponent::cMenuSetSliderComponent(GUI::cGUIComponentGroup* group,
                                                 const Qe::SharedPointer<cGUIQEMovie>& movie,
                                                 const Qe::PureString& path, int id)
    : cMenuSetBasicComponent(group, movie, path, id), m_AutoNav(this)
{
}

void cMenuSetSliderComponent::SetupNodes()
{
    // The lookups are stored one by one so that a failed one does not stop the rest. "Selection"
    // and "Area" do not count towards m_Bound.
    const bool caption = Require(m_Caption, "Caption");
    const bool area = Require(m_SlideArea, "SlideArea");
    const bool bar = Require(m_SlideBar, "SlideBar");
    const bool thumb = Require(m_Thumb, "Thumb");
    const bool anim = Require(m_Anim, "Anim");
    Optional(m_Selection, "Selection");
    Optional(m_Area, "Area");
    m_Bound = caption && area && bar && thumb && anim;
    m_SlideTouch.Init(m_Node.GetMovie(), m_SlideArea.GetNode(),
                      static_cast<GUI::cGUITouchAreaBase::eFilters>(m_DragFilter),
                      GUI::cGUITouchAreaBase::Type_Normalised);
}

float cMenuSetSliderComponent::ThumbOffset() const
{
    const cGUIQERectangleAreaNode* bar = m_SlideBar.AsArea();
    const float width = bar ? bar->GetWidth() : 0;
    // Measured from the middle of the bar: with a width of 200, value 0.25 gives -50 and value 1
    // gives 100.
    return width * m_ShownValue - width / 2;
}

void cMenuSetSliderComponent::PlaceThumb()
{
    // Set before the early return, so a slider without a bar does not retry every frame, and
    // before ThumbOffset, which reads it.
    m_ShownValue = m_Value;
    const cGUIQERectangleAreaNode* bar = m_SlideBar.AsArea();
    if (!bar || !bar->GetRectangle() || !m_Thumb.IsValid()) return;
    Qe::Matrix_float matrix = bar->GetRectangle()->getWorldMatrix();
    const float x = ThumbOffset();
    // Moves the position in m[12] to m[14] along the bar's own x axis, so the thumb stays on a bar
    // that is turned or scaled.
    matrix.m[12] += matrix.m[0] * x;
    matrix.m[13] += matrix.m[1] * x;
    matrix.m[14] += matrix.m[2] * x;
    m_Thumb.SetWorldMatrix(matrix);
}

void cMenuSetSliderComponent::ValueFromDrag()
{
    // Unlike the other slider this one reads x, and has no reversed direction.
    m_Value = SliderClamp(SliderMapMargin(SliderClamp(m_SlideTouch.m_Position.x), m_Margin));
    PlaceThumb();
    GenerateEvent(4);
}

void cMenuSetSliderComponent::Activate()
{
    m_State |= StateActive;
    // There is no intro, so input counts from the first Update.
    m_SliderState = Idle;
    SliderCaptionAlpha(m_Caption, 1.0f);
    SliderCaptionColour(m_Caption, false);
    m_TouchNode.Activate();
    m_SlideTouch.Activate();
    PlaceThumb();
    m_SlideDirection = 0;
    m_StepPending = false;
    m_HeldButton = -1;
}

void cMenuSetSliderComponent::RunPadSlide()
{
    const bool stepped = m_SlideDirection != 0 && m_StepPending;
    // Here the step is written straight into m_Value, so the thumb and event 4 follow separately.
    const bool commit = SliderPadFrame(m_SlideDirection, m_StepPending, m_HeldButton, m_Step, m_Value);
    if (stepped) {
        PlaceThumb();
        GenerateEvent(4);
    }
    if (commit) GenerateEvent(5);
}

void cMenuSetSliderComponent::Update(float dt)
{
    // Runs before the state is looked at, so that IsProcessing below reflects this frame.
    m_SlideTouch.Update(dt);
    if (m_SliderState == Idle) {
        RunPadSlide();
        if (m_SlideTouch.IsProcessing()) {
            m_SliderState = Dragging;
            m_SlideDirection = 0;
            m_StepPending = false;
            m_HeldButton = -1;
            ValueFromDrag();
        } else if (m_ShownValue != m_Value) {
            // The value was changed by something other than a drag or pad step, so the thumb
            // catches up without an event.
            PlaceThumb();
        }
    } else if (m_SliderState == Dragging) {
        if (m_SlideTouch.IsProcessing()) {
            ValueFromDrag();
        } else {
            GenerateEvent(5);
            m_SliderState = Idle;
        }
    }
}

void cMenuSetSliderComponent::Deactivate()
{
    m_State &= ~StateActive;
    m_TouchNode.Deactivate();
    m_SlideTouch.Deactivate();
    // A drag or pad slide still under way ends here without event 5. The focus bit is kept;
    // Deactivated clears it.
    m_SliderState = Inactive;
}

void cMenuSetSliderComponent::Deactivated()
{
    m_State &= ~(s32{StateActive} | StateFocused);
    m_SliderState = Inactive;
    m_TouchNode.Deactivate();
    m_SlideTouch.Deactivate();
}

bool cMenuSetSliderComponent::OnButtonEvent(GUI::sButtonEventData& event)
{
    if (m_SliderState != Idle) return false;
    // True only when the event started or continued a slide, so a button that did nothing stays
    // unclaimed.
    return SliderPadEvent(event, m_IncreaseButton, m_DecreaseButton, m_SlideDirection, m_StepPending, m_HeldButton);
}

bool cMenuSetSliderComponent::OnTouchEvent(GUI::sTouchEventData& event)
{
    GUI::EnsureMovieRay(event, m_Node.GetMovie().get());
    return m_SlideTouch.OnTouchEvent(event);
}

void cMenuSetSliderComponent::OnGesture(GUI::sGestureData& gesture)
{
    GUI::EnsureMovieRay(gesture, m_Node.GetMovie().get());
    m_SlideTouch.OnGesture(gesture);
}

void cMenuSetSliderComponent::AddTo(GUI::cGUITouchHandler* handler)
{
    // Only the component's own touch node is registered here; the slide area gets its input
    // through OnTouchEvent and OnGesture.
    handler->AddEventHandler(&m_TouchNode);
}

void cMenuSetSliderComponent::OnFocused()
{
    m_State |= StateFocused;
    // Clips are picked by position, not by name: the first on gaining focus, the second on losing
    // it, so their order in the animation matters.
    SliderPlay(m_Anim, 0);
    GenerateEvent(1);
}

void cMenuSetSliderComponent::OnFocusLost()
{
    m_State &= ~StateFocused;
    SliderPlay(m_Anim, 1);
}
