/*
 * Keeps a scroll bar and its scroll source in step in both directions. Each Update of an active
 * bar first matches the enabled state to whether the source can scroll, then either turns a touch
 * into a position for thumb and source, or reads the source and moves the thumb. Step buttons
 * reach the source through OnClicked, which m_DragState blocks during a drag. The node owners must
 * be set before the touch area is bound to one of them. The animated variant shares this flow and
 * replaces the way the thumb is placed.
 */
#include "GUI/Components/GUIScrollBar.h"

#include "GUI/GUILog.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "qe/HelperShapes.h"
#include "qe/Matrix.h"

namespace {

float Clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

} // namespace

tClassRTI<cGUIScrollBar> cGUIScrollBar::s_ClassRTI("cGUIScrollBar", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicGUIComponent>();
    rti.AddInterface(new cInterfaceDefinitionBase(&GUI::cGUITouchInputHandler::s_ClassRTI, [](cObjectPtr object) {
        // The object arrives as a void pointer to its cGUIComponent base, so it is cast back to
        // that type before going down to the bar. Casting straight to the bar would skip the
        // pointer adjustment between bases.
        auto* bar = static_cast<cGUIScrollBar*>(static_cast<GUI::cGUIComponent*>(object.m_Object));
        return cObjectPtr(static_cast<void*>(static_cast<GUI::cGUITouchInputHandler*>(&bar->m_TouchNode)),
                          &GUI::cGUITouchInputHandler::s_ClassRTI);
    }));
});

tClassRTI<cGUIAnimatedScrollBar> cGUIAnimatedScrollBar::s_ClassRTI("cGUIAnimatedScrollBar", [](tChildRTIClass& rti) {
    rti.AddParent<cGUIScrollBar>();
});

// ---- touch area ----------------------------------------------------------------------

bool cGUIScrollBarTouchArea::OnTouchEvent(GUI::sTouchEventData& event)
{
    // The ray has to be filled in before the base handler runs, since that handler gets the same
    // event.
    GUI::EnsureMovieRay(event, m_Node.GetMovie().get());
    return cGUITouchArea::OnTouchEvent(event);
}

void cGUIScrollBarTouchArea::OnGesture(GUI::sGestureData& gesture)
{
    GUI::EnsureMovieRay(gesture, m_Node.GetMovie().get());
    cGUITouchArea::OnGesture(gesture);
}

void cGUIScrollBarTouchArea::AddTo(GUI::cGUITouchHandler* handler)
{
    // The bar registers its touch node with AddEventHandler rather than through this method, so
    // the two AddTo calls do not recurse into each other.
    if (m_Bar)
        m_Bar->AddTo(handler);
    else
        handler->AddEventHandler(this);
}

// ---- scroll bar ------------------------------------------------------------------------

cGUIScrollBar::cGUIScrollBar() : m_ButtonListener(this)
{
    m_TouchNode.m_Bar = this;
}

cGUIScrollBar::cGUIScrollBar(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                             const Qe::PureString& path, int id)
    : tBasicTouchComponent(group, movie, path, id), m_ButtonListener(this)
{
    m_TouchNode.m_Bar = this;
}

void cGUIScrollBar::SetupNodes()
{
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Node.GetMovie();
    auto child = [&](const char* name) { return m_Node.IsValid() ? m_Node.FindNodeByName(name) : nullptr; };
    m_Thumb.Set(movie, child("Thumb"));
    m_BarNode.Set(movie, child("Bar"));
    cGUIQEMovieNode* touch = child("BarTouch");
    // Without a separate touch node the visible bar takes the touches itself.
    m_BarTouch.Set(movie, touch ? touch : m_BarNode.GetNode());
    m_Background.Set(movie, child("BG"));
    m_Anim.Set(movie, child("Anim"));
    // A component that has no node at all is not reported, only one whose node lacks the needed
    // children.
    if (m_Node.IsValid() && (!m_Thumb.IsValid() || !m_BarNode.AsArea()))
        GUI::log_gui.write(Qe::ERROR, "GUI: scroll bar %n lacks its \"Thumb\" or its \"Bar\" area; it moves nothing",
                           m_Node.GetNode()->GetName());
}

void cGUIScrollBar::BindTouchArea()
{
    m_TouchNode.Init(m_BarTouch.GetMovie(), m_BarTouch.GetNode(), static_cast<GUI::cGUITouchAreaBase::eFilters>(m_TouchFilter),
                     GUI::cGUITouchAreaBase::Type_Absolute);
}

void cGUIScrollBar::PostInitialize()
{
    SetupNodes();
    BindTouchArea();
}

void cGUIScrollBar::SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    cBasicGUIComponent::SetMovie(movie);
    // The touch area holds its own binding to movie and node, so it is bound again after the movie
    // changes.
    BindTouchArea();
}

void cGUIScrollBar::AddTo(GUI::cGUITouchHandler* handler)
{
    handler->AddEventHandler(&m_TouchNode);
    if (m_NextButton) handler->AddEventHandler(m_NextButton.get());
    if (m_PrevButton) handler->AddEventHandler(m_PrevButton.get());
}

void cGUIScrollBar::SetTarget(cScrollableInterface* target)
{
    m_Target = target;
    // A disabled bar just stores the target. The next Update while active compares the enabled
    // states and turns the bar on if the source can scroll.
    if (!IsEnabledBar()) return;
    if (!m_Target)
        Disable(false);
    else
        SetScrollPos(m_Target->GetScrollPos());
}

void cGUIScrollBar::SetPlayAnimOnDeactivate(bool on)
{
    if (on)
        m_State |= StatePlayAnimOnDeactivate;
    else
        m_State &= ~StatePlayAnimOnDeactivate;
}

void cGUIScrollBar::ButtonsActive(bool active)
{
    for (GUI::cGUIAnimatedTouchButton* button : {m_NextButton.get(), m_PrevButton.get()}) {
        if (!button) continue;
        if (active)
            button->Activate();
        else
            button->Deactivate();
    }
}

void cGUIScrollBar::ShowButtons(bool shown)
{
    for (GUI::cGUIAnimatedTouchButton* button : {m_NextButton.get(), m_PrevButton.get()}) {
        if (!button) continue;
        if (shown)
            button->m_Button.Show();
        else
            button->m_Button.Hide();
    }
}

// Clips 0 and 1 are opposites, so 1 - clip names the one being left: showing calls InvertClip(1,
// 0). An immediate turn jumps to the end of the clip and stops the player there.
void cGUIScrollBar::TurnAnimation(int clip, bool immediate)
{
    cGameGUIQEAnim* player = m_Anim.AsAnim();
    if (!player) return;
    if (immediate) {
        player->ActivateClip(clip);
        player->SetTo(player->ClipEnd(clip));
        player->m_Playing = false;
        return;
    }
    player->InvertClip(1 - clip, clip);
}

void cGUIScrollBar::Enable(bool immediate)
{
    m_State |= StateEnabled;
    m_TouchNode.Activate();
    ButtonsActive(true);
    if (m_Anim.IsValid()) {
        TurnAnimation(0, immediate);
        ShowButtons(true);
        // Busy is set for an immediate turn too. Update clears it on an inactive bar once the
        // player has stopped, and Deactivated clears it at once.
        m_State |= StateBusy;
    } else {
        m_Thumb.Show();
        if (m_Background.IsValid()) m_Background.Show();
    }
    // The source may have moved while the bar was disabled, as Update leaves the thumb alone then.
    if (m_Target) SetScrollPos(m_Target->GetScrollPos());
}

void cGUIScrollBar::Disable(bool immediate)
{
    m_State &= ~StateEnabled;
    m_TouchNode.Deactivate();
    ButtonsActive(false);
    if (m_Anim.IsValid()) {
        TurnAnimation(1, immediate);
        ShowButtons(false);
        m_State |= StateBusy;
    } else {
        m_Thumb.Hide();
        if (m_Background.IsValid()) m_Background.Hide();
    }
}

void cGUIScrollBar::SetScrollPos(float position)
{
    const cGUIQERectangleAreaNode* bar = m_BarNode.AsArea();
    const Qe::Fp::Transformable_MaxRectangle* rect = bar ? bar->GetRectangle() : nullptr;
    if (!rect || !m_Thumb.IsValid()) return;
    const float p = Clamp01(position);
    const float h = bar->GetHeight();
    Qe::Matrix_float offset = Qe::Matrix_float::identity;
    // Element 13 is the y translation, measured from the middle of the bar. With h = 200, position
    // 0 gives 100, 0.25 gives 50 and 1 gives -100.
    offset[13] = h / 2 - p * h;
    Qe::Matrix_float world;
    Qe::multiply(&world, &rect->getWorldMatrix(), &offset);
    m_Thumb.SetWorldMatrix(world);
}

float cGUIScrollBar::GetTouchPosFromArea() const
{
    // The height is that of the bar node even when a separate node takes the touches. With h =
    // 200, a touch at y = 50 gives (50 + 100) / 200 = 0.75. A missing or flat bar gives the
    // middle, which also avoids dividing by zero.
    const cGUIQERectangleAreaNode* bar = m_BarNode.AsArea();
    const float h = bar ? bar->GetHeight() : 0.0f;
    if (!(h > 0)) return 0.5f;
    return Clamp01((m_TouchNode.m_Position.y + h / 2) / h);
}

void cGUIScrollBar::OnClicked(int button)
{
    // The same conditions as in IsButtonTouchEnabled, checked again at the click so that a step
    // cannot interfere with a drag.
    if (!m_Target || !m_Target->IsEnabled() || m_DragState != 0) return;
    if (button == 0) {
        m_Target->OnNext();
        if (m_NextButton) m_NextButton->Flash();
    } else {
        m_Target->OnPrev();
        if (m_PrevButton) m_PrevButton->Flash();
    }
}

bool cGUIScrollBar::IsButtonTouchEnabled() const
{
    return m_DragState == 0 && m_Target && m_Target->IsEnabled();
}

void cGUIScrollBar::Activate()
{
    m_State |= StateActive;
    m_DragState = 0;
    // Disable hides the buttons only when there is an animation. Without one they stay visible but
    // inactive, so they are shown here in either case.
    ShowButtons(true);
    if (m_Target && m_Target->IsEnabled())
        Enable(true);
    else
        Disable(true);
}

void cGUIScrollBar::Drag()
{
    // Touch positions grow upwards and scroll positions downwards, so a touch at 0.75 scrolls to
    // 0.25.
    const float p = 1 - GetTouchPosFromArea();
    SetScrollPos(p);
    if (m_Target) m_Target->SetScrollPos(p);
}

void cGUIScrollBar::Update(float)
{
    // An inactive bar may still be playing its hide clip, so all that is done here is to watch for
    // its end.
    if (!IsActive()) {
        const cGameGUIQEAnim* player = m_Anim.AsAnim();
        if (!player || !player->m_Playing) m_State &= ~StateBusy;
        return;
    }
    if (m_Target) {
        // Acts only when the two states differ, otherwise the animation would be restarted every
        // frame.
        if (m_Target->IsEnabled() != IsEnabledBar()) {
            if (m_Target->IsEnabled())
                Enable(false);
            else
                Disable(false);
        }
    } else if (IsEnabledBar()) {
        Disable(false);
    }
    if (!IsEnabledBar()) return;
    if (m_DragState == 0) {
        if (m_TouchNode.IsProcessing()) {
            m_DragState = 1;
            Drag();
        } else if (m_Target) {
            SetScrollPos(m_Target->GetScrollPos());  // the thumb follows the source
        }
    } else if (m_TouchNode.IsProcessing()) {
        Drag();
    } else {
        m_DragState = 0;
    }
}

void cGUIScrollBar::Deactivate()
{
    m_State &= ~StateActive;
    m_TouchNode.Deactivate();
    ButtonsActive(false);
    cGameGUIQEAnim* player = m_Anim.AsAnim();
    // The hide clip is started and left to play. Busy stays set until Update finds the player
    // stopped.
    if (player && (m_State & StatePlayAnimOnDeactivate)) {
        player->ActivateClip(1);
        player->m_Playing = true;
        ShowButtons(false);
        m_State |= StateBusy;
    }
}

void cGUIScrollBar::Deactivated()
{
    // Ends everything at once, without waiting for a hide clip that is still playing.
    m_State &= ~(StateActive | StateBusy);
    m_TouchNode.Deactivate();
    ButtonsActive(false);
}

// ---- animated --------------------------------------------------------------------------

void cGUIAnimatedScrollBar::SetupNodes()
{
    cGUIScrollBar::SetupNodes();
    m_PosAnim.Set(m_Node.GetMovie(), m_Node.IsValid() ? m_Node.FindNodeByName("PosAnim") : nullptr);
    if (m_Node.IsValid() && !m_PosAnim.AsAnim())
        GUI::log_gui.write(Qe::ERROR, "GUI: animated scroll bar %n lacks its \"PosAnim\"; its thumb stays",
                           m_Node.GetNode()->GetName());
}

void cGUIAnimatedScrollBar::SetScrollPos(float position)
{
    cGameGUIQEAnim* player = m_PosAnim.AsAnim();
    if (!player || !player->GetAnimation()) return;
    // The whole animation is made active before its end is read, so the position scales the full
    // length: 0.25 of an end at 40 is 10. The thumb's world matrix is then invalidated because the
    // animation has moved it.
    player->ActivateWhole();
    player->SetTo(Clamp01(position) * player->GetTo());
    m_Thumb.InvalidateWorldMatrix();
}
