/*
 * Runs panes that the player pages through sideways, and the dials that move them. A pane sliding
 * in under the dial is activated into a waiting state and reports itself activated only after
 * TouchActivationFinished. The dial keeps two linked lists: options, rebuilt from the layer's
 * panes, and visible entries that hold indices into those options. While it moves, a derived dial
 * places the visible panes and hands the layer the one to focus; when it settles, the layer is
 * told and entries of inactive screens are dropped. Panes and dials reach the layer through a
 * pointer that may be null.
 */
#include "WOB_GUI/InfoPane/InfoPane.h"

#include "GUI/Components/TextComponents.h"
#include "GUI/GUI.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreen.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/Components/Indicators.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "WOB_GUI/InfoPane/TableIconComponent.h"
#include "WOB_GUI/ResultScreens/ResultsLog.h"
#include "GUI/GUIQEAnim.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "qe/Animation.h"
#include "qe/EffectMaterial.h"
#include "qe/Model.h"
#include "qe/Space.h"

#include <algorithm>
#include <cmath>

// The property names are plain strings tied to members by offset, so a member can be renamed
// freely, while a changed string no longer matches data that uses it. The abstract variant is used
// because the class has pure virtual methods and cannot be created by itself.
tAbstractClassRTI<cInfoPane> cInfoPane::s_ClassRTI("cInfoPane", [](tChildRTIClass& rti) {
    using S = cInfoPane;
    rti.AddParent<cOrientedScreenHandler>();
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("Indicator", RTI_OFFSET(S, m_IndicatorClass)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("ScrollBar", RTI_OFFSET(S, m_ScrollBarClass)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseQEA", RTI_OFFSET(S, m_UseQEA)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("ContentRoot", RTI_OFFSET(S, m_ContentRoot)));
});

// Abstract because InitAnimations is pure virtual; the two dials registered below implement it and
// use the creatable variant.
tAbstractClassRTI<cInfoPaneDialSwitchBase> cInfoPaneDialSwitchBase::s_ClassRTI(
    "cInfoPaneDialSwitchBase", [](tChildRTIClass& rti) { rti.AddParent<cDialSwitchBaseComponent>(); });

tClassRTI<cInfoPaneDefaultDialSwitch> cInfoPaneDefaultDialSwitch::s_ClassRTI(
    "cInfoPaneDefaultDialSwitch", [](tChildRTIClass& rti) { rti.AddParent<cInfoPaneDialSwitchBase>(); });

tClassRTI<cInfoPaneQEADialSwitch> cInfoPaneQEADialSwitch::s_ClassRTI(
    "cInfoPaneQEADialSwitch", [](tChildRTIClass& rti) { rti.AddParent<cInfoPaneDialSwitchBase>(); });

namespace {

constexpr float InfoDialStepSpeed = 25.0f;
constexpr float InfoDialMaxSpeed = 40.0f;
constexpr float InfoDialAcceleration = 50.0f;
// On the default dial a focus change makes the page sound only above this scroller speed, so a
// slow drag turns pages silently. It has to stay below InfoDialMaxSpeed for the sound to be heard
// at all.
constexpr float InfoDialTurnSoundSpeed = 15.0f;

// Creates a component from a configured class name in the screen's own group and movie, and passes
// on the null that stands for no component.
GUI::cGUIComponent* PaneComponent(GUI::cGUIScreen* screen, const Qe::String& className, const char* path, int id)
{
    if (!screen) return nullptr;
    return cInfoPaneLayer::CreateConfiguredComponent(screen->GetComponentGroup(), screen->GetMovie(), className, path, id,
                                                     screen->GetName());
}

} // namespace

// ---- pane ------------------------------------------------------------------------------------------

void cInfoPane::OnInitialize(Qe::LoadRepository&)
{
    if (!m_Screen) return;
    GUI::cGUIComponentGroup& group = m_Screen->GetComponentGroup();
    if (GUI::cGUIComponent* indicator = PaneComponent(m_Screen, m_IndicatorClass, "Root.Indicator", IndicatorId))
        m_Indicator = cObjectPtr(indicator, indicator->GetClass()).Get<cIndicatorInterface>();
    if (GUI::cGUIComponent* bar = PaneComponent(m_Screen, m_ScrollBarClass, "Root.ScrollBar", ScrollBarId)) {
        m_ScrollBar = cObjectPtr(bar, bar->GetClass()).Get<cGUIScrollBar>();
        if (m_ScrollBar) {
            m_ScrollBar->SetPlayAnimOnDeactivate(false);
            m_ScrollBar->AddTo(&m_Screen->GetTouchHandler());
        }
    }
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    auto exists = [&](const char* path) { return movie && cInfoPaneLayer::MovieHasNode(movie, Qe::PureString(path)); };
    if (exists("Root.TableIcon"))
        m_TableIcon = new cTableIconComponent(&group, movie, Qe::PureString("Root.TableIcon"), TableIconId);
    if (exists("Root.Header"))
        m_HeaderLabel = new cSimpleLabelComponent(&group, movie, Qe::PureString("Root.Header"), HeaderId, true);
    if (exists("Root.PaneBox.PanelName"))
        m_PanelNameLabel =
            new cSimpleLabelComponent(&group, movie, Qe::PureString("Root.PaneBox.PanelName"), PanelNameId, true);
}

void cInfoPane::SetupNodes()
{
    if (!m_Screen) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    const std::pair<cGUIQEMovieNodeOwner*, const char*> nodes[] = {
        {&m_ContentClipArea, "Root.ContentClipArea"},
        {&m_HeaderClipArea, "Root.HeaderClipArea"},
        {&m_ListBoxClipArea, "Root.ListBoxClipArea"},
    };
    for (const auto& [owner, path] : nodes) {
        // Invalidated first, so a node missing from the present movie leaves an invalid handle and
        // not one from an earlier set-up. The clip area getters depend on that to choose the
        // layer's area.
        owner->Invalidate();
        if (movie && cInfoPaneLayer::MovieHasNode(movie, Qe::PureString(path))) owner->Set(movie, Qe::PureString(path));
    }
}

int cInfoPane::GetOrientation()
{
    return m_Layer ? m_Layer->GetOrientation() : 0;
}

const cGUIQEMovieNodeOwner& cInfoPane::GetContentClipArea() const
{
    // The pane's own area wins when it is valid; otherwise the layer's is returned. Without a
    // layer the invalid handle itself comes back, so a caller has to test IsValid before clipping
    // with it.
    return m_ContentClipArea.IsValid() || !m_Layer ? m_ContentClipArea : m_Layer->GetContentClipArea();
}

const cGUIQEMovieNodeOwner& cInfoPane::GetHeaderClipArea() const
{
    return m_HeaderClipArea.IsValid() || !m_Layer ? m_HeaderClipArea : m_Layer->GetHeaderClipArea();
}

// Brings up the pane's parts and then takes one of two ways. A touch scroll leaves it in
// PaneAwaitingScrollEnd, where OnActivate keeps returning false until TouchActivationFinished;
// another mode puts it straight at the centre and makes it idle, so the next OnActivate reports
// success. PaneSlidingIn, set at the start, is replaced on both ways.
void cInfoPane::ActivatePane(unsigned mode)
{
    m_PaneState = PaneSlidingIn;
    m_Active = true;
    if (m_Screen && m_Screen->GetMovie() && !m_Screen->IsMovieShown()) m_Screen->GetMovie()->Show();
    if (m_Indicator && m_Layer) {
        // The size is set before the selection, so that the index falls within the range the
        // indicator knows.
        m_Indicator->SetSize(m_Layer->GetPanes().count);
        m_Indicator->SetSelected(m_PaneIndex);
    }
    if (m_ComponentGroup) m_ComponentGroup->Activate();
    if (m_HeaderLabel) m_HeaderLabel->SetText(GetHeaderText());
    if (!m_UseQEA && m_Screen && m_Screen->GetMovie()) {
        cGUIQEMovieNode* root = m_Screen->GetMovie()->GetRoot();
        // Only a model node can be slid: for another kind of root the animation gets no target
        // here, and the Seek calls are guarded by a test for a valid target.
        if (root && root->GetKind() == cGUIQEMovieNode::Kind_Model) {
            Qe::SharedPointer<cGUIQEMovie> movie = m_Screen->GetMovie();
            auto* model = static_cast<cGUIQEModelNode*>(root);
            m_SlideAnimation.SetTarget(movie, model);
            // The pane stands on the box's main place (the slide's offsets
            // are relative to it) and follows it as the box moves.
            if (Qe::Fp::Space* main = m_Layer ? m_Layer->GetDummySpaceMain() : nullptr) {
                model->SetPositionSpace(main);
                if (model->IsShown()) model->ValidateWorldMatrix();
            }
        }
    }
    if (mode == TouchScrollActivation) {
        m_PaneState = PaneAwaitingScrollEnd;
        return;
    }
    // 0.5 is the middle of the slide, where the pane stands on the main place; the default dial
    // seeks the same value for an offset of 0.
    if (!m_UseQEA && m_SlideAnimation.GetTarget().IsValid()) m_SlideAnimation.Seek(0.5f);
    m_PaneState = PaneIdle;
}

// Only marks the pane. The slide and the shutting down of the component group are left to
// OnDeactivate, which does nothing unless it finds this state.
void cInfoPane::DeActivatePane(unsigned)
{
    m_PaneState = PaneDeactivating;
    m_Active = false;
}

// Returns true once activation is complete, calling Activated just before. A pane waiting for the
// end of a scroll matches neither branch and gives false.
bool cInfoPane::OnActivate(float dt)
{
    if (!m_UseQEA && m_PaneState == PaneSlidingIn) {
        // A dt of 0.01 or less does not move the slide on, but the test below still runs, so a
        // slide that is not playing finishes even then.
        if (dt > 0.01f) m_SlideAnimation.Update(dt);
        if (m_SlideAnimation.IsPlaying()) return false;
        m_PaneState = PaneIdle;
        Activated();
        return true;
    }
    // PaneIdle is also the state after deactivation, so m_Active is needed to tell a pane that is
    // up from one that has gone.
    if (m_PaneState == PaneIdle && m_Active) {
        Activated();
        return true;
    }
    return false;
}

// Ends the wait begun by a touch scroll activation. A pane with m_UseQEA set has no slide to
// settle and is activated at once. The others are stopped at the centre and put in PaneSlidingIn,
// so that OnActivate finds the slide no longer playing and calls Activated itself.
void cInfoPane::TouchActivationFinished()
{
    if (m_UseQEA) {
        m_PaneState = PaneIdle;
        Activated();
        return;
    }
    m_PaneState = PaneSlidingIn;
    m_SlideAnimation.Stop();
    if (m_SlideAnimation.GetTarget().IsValid()) m_SlideAnimation.Seek(0.5f);
}

// Returns true when the pane is fully down. The component group is switched off only after the
// slide has stopped playing, so the pane's components stay active while it moves away.
bool cInfoPane::OnDeactivate(float dt)
{
    if (m_PaneState != PaneDeactivating) return false;
    if (!m_UseQEA) {
        m_SlideAnimation.Update(dt);
        if (m_SlideAnimation.IsPlaying()) return false;
    }
    m_PaneState = PaneIdle;
    if (m_ComponentGroup && m_ComponentGroup->IsActive()) m_ComponentGroup->Deactivate();
    return true;
}

void cInfoPane::Deactivated()
{
    m_Active = false;
    m_PaneState = PaneIdle;
}

void cInfoPane::Activated()
{
    if (m_Layer) m_Layer->HideScrollbar();
}

void cInfoPane::OnFocused()
{
    if (!m_Layer) return;
    if (!m_HeaderLabel) m_Layer->SetHeaderText(GetHeaderText(), false);
    // The box's pane name is the focused pane's: one without a name clears
    // the name the pane before it left there.
    if (!m_PanelNameLabel) m_Layer->SetPanelNameText(GetPanelNameText(), false);
}

// Without a label of its own the pane sends the text to the layer. With one, the label is filled
// from GetHeaderText, so a derived pane has to update what that returns before it calls this. An
// inactive label is left alone, since ActivatePane sets its text.
void cInfoPane::SetHeaderText(const Qe::PureUcs2& text)
{
    if (!m_HeaderLabel) {
        if (m_Layer) m_Layer->SetHeaderText(text, false);
    } else if (m_HeaderLabel->IsActive()) {
        m_HeaderLabel->SetText(GetHeaderText());
    }
}

void cInfoPane::SetPanelNameText(const Qe::PureUcs2& text)
{
    // The kept copy holds at most 64 UTF-16 units and no terminator, its length being stored
    // beside it. A name of 70 units is kept as its first 64, and a negative length counts as 0.
    // The copy is made before the label is updated because GetPanelNameText reads it by default.
    const int n = std::min(std::max(text.length(), 0), MaxPanelName);
    for (int i = 0; i < n; ++i) m_PanelName[i] = text.data()[i];
    m_PanelNameLength = n;
    if (!m_PanelNameLabel) {
        if (m_Layer) m_Layer->SetPanelNameText(text, false);
    } else if (m_PanelNameLabel->IsActive()) {
        m_PanelNameLabel->SetText(GetPanelNameText());
    }
}

void cInfoPane::SetTableIcon(int contextId)
{
    if (m_TableIcon) m_TableIcon->SetTableID(contextId);
}

void cInfoPane::SetTableIcon(Qe::PlaneTexture* texture)
{
    if (m_TableIcon) m_TableIcon->SetTexture(texture);
}

void cInfoPane::SetScrollbarTarget(cGUIScrollBar::cScrollableInterface* target)
{
    // The pane's own bar takes the target if there is one; the layer's shared bar is touched only
    // when the pane has none.
    if (m_ScrollBar) m_ScrollBar->SetTarget(target);
    else if (m_Layer && m_Layer->GetScrollBar()) m_Layer->GetScrollBar()->SetTarget(target);
}

// ---- dial ------------------------------------------------------------------------------------------

cInfoPaneDialSwitchBase::cInfoPaneDialSwitchBase()
{
    m_Axis = Axis_Horizontal;
    m_SwitchSpeed = InfoDialStepSpeed;
    m_Scroller.m_MaxSpeed = InfoDialMaxSpeed;
    m_Scroller.m_Acceleration = InfoDialAcceleration;
    m_Scroller.m_Deceleration = InfoDialAcceleration;
}

// Lays the options end to end along the dial. With an area 10 wide and three panes that qualify,
// the centres are 5, 15 and 25 and the total length is 30. Indices held in m_VisibleOptions refer
// to this list, so a rebuild makes them stale. Without a layer the list stays empty.
void cInfoPaneDialSwitchBase::InitOptions()
{
    m_Options.removeAll();
    const cGUIQERectangleAreaNode* area = m_Area.AsArea();
    const float width = area ? area->GetWidth() : 0.0f;
    m_TotalLength = 0;
    m_OptionMask = 0;
    if (!m_Layer) return;
    const GUI::cGUIScreen* focused = m_Layer->GetFocusedPane();
    for (GUI::cGUIScreen* screen : m_Layer->GetPanes()) {
        cInfoPane* pane = cInfoPaneLayer::PaneOf(screen);
        // The focused pane keeps its option even without data; otherwise the dial would have
        // nothing to centre on for the pane being shown.
        if (!pane->IsDataValid() && screen != focused) continue;
        sOption& option = m_Options.add();
        option.centre = m_TotalLength + width / 2;
        option.width = width;
        option.screen = screen;
        option.pane = pane;
        if (screen->GetMovie()) option.root.Set(screen->GetMovie(), screen->GetMovie()->GetRoot());
        m_TotalLength += width;
        // The bit is the pane's index in the layer, not its place in the option list, so panes
        // left out show as zeros: panes 0 and 2 give binary 101.
        m_OptionMask |= 1u << (pane->GetPaneIndex() % 32);
    }
    m_StepTolerance = 1.5f * width;
    // Only the first non-empty build places the dial. Later builds keep the position, and
    // CheckOptions then moves it to the focused pane.
    if (!m_DialPositionSet && m_Options.count > 0) {
        m_DialPosition = m_Options[0].centre;
        m_DialPositionSet = true;
    }
}

// The order matters: visible entries are switched off and dropped while their indices still match
// the old options, and only then is the list rebuilt. The mask has to follow the rule of
// InitOptions, focused pane included, or it differs at each call and rebuilds each time.
void cInfoPaneDialSwitchBase::CheckOptions(unsigned mask)
{
    if (mask == m_OptionMask) return;
    DeactivateVisibleOptions(true);
    m_VisibleOptions.removeAll();
    InitOptions();
    if (m_Layer && m_Layer->GetFocusedPane()) UpdateDialPos_Silent(m_Layer->GetFocusedPane(), true);
}

// A screen without an option leaves the dial where it is. For one found, the position changes in
// any case, but the scroll is ended only on an active dial that is moving or forced.
void cInfoPaneDialSwitchBase::UpdateDialPos_Silent(GUI::cGUIScreen* screen, bool force)
{
    for (const sOption& option : m_Options)
        if (option.screen == screen) {
            m_DialPosition = option.centre;
            if (IsActive() && (force || m_SwitchState != State_Idle)) {
                m_SwitchState = State_Idle;
                OnDialPositionChanged();
                OnScrollFinished();
            }
            return;
        }
}

cDialSwitchBaseComponent::sOptionInfo cInfoPaneDialSwitchBase::GetOptionInfo(int option) const
{
    sOptionInfo info;
    if (option < 0 || option >= m_Options.count) return info;
    info.centre = m_Options[option].centre;
    info.length = m_Options[option].width;
    return info;
}

void cInfoPaneDialSwitchBase::SetupVisibleOption(sVisibleOption& visible, float repeatOffset)
{
    if (visible.option < 0 || visible.option >= m_Options.count) return;
    const sOption& option = m_Options[visible.option];
    // The repeat offset lets an option appear again beyond the end of the row: with a total of 30,
    // the option centred at 5 can also stand at 35.
    visible.centre = option.centre + repeatOffset;
    visible.length = option.width;
    // This mode leaves the pane waiting, so it can be seen and moved by the dial without yet
    // counting as activated. The focused pane is kept out of the layer's extra active panes.
    option.screen->Activate(cInfoPane::TouchScrollActivation);
    if (m_Layer && option.screen != m_Layer->GetFocusedPane()) m_Layer->AddToActivePanes(option.screen);
}

// Calls both halves of the deactivation in one go, without waiting for a slide, because the dial
// itself has already carried the pane.
void cInfoPaneDialSwitchBase::DeactivateScreen(GUI::cGUIScreen* screen)
{
    screen->Deactivate(cInfoPane::TouchScrollActivation);
    screen->Deactivated();
    if (m_Layer) m_Layer->RemoveFromActivePanes(screen);
}

// The entries stay in the list, so a caller that wants them gone has to clear it, as CheckOptions
// does.
void cInfoPaneDialSwitchBase::DeactivateVisibleOptions(bool)
{
    for (int i = 0; i < m_VisibleOptions.count; ++i) DeactivateVisibleOption(i);
}

void cInfoPaneDialSwitchBase::DeactivateVisibleOption(int visibleIndex)
{
    if (visibleIndex < 0 || visibleIndex >= m_VisibleOptions.count) return;
    const int option = m_VisibleOptions[visibleIndex].option;
    if (option >= 0 && option < m_Options.count) DeactivateScreen(m_Options[option].screen);
}

void cInfoPaneDialSwitchBase::OnScrollStarted()
{
    m_UserScrollStarted = true;
    m_Scrolling = false;
    // A page the layer asked for has started its slide already, as the
    // player's or as an idle page; only a drag starts here. Marked again as
    // the player's, an idle page would restart the 120 s timer and so page
    // on for ever.
    if (m_Layer && m_Layer->GetState() != cInfoPaneLayer::StateSliding) m_Layer->OnScrollStarted(true);
}

void cInfoPaneDialSwitchBase::OnScrollFinished()
{
    m_Scrolling = false;
    // The layer is told first, so screens it switches off in this call are already inactive when
    // the loop below looks for entries to drop.
    if (m_Layer) m_Layer->OnScrollFinished();
    // Walks backwards, so removing an entry does not disturb the indices still to be visited.
    for (int i = m_VisibleOptions.count - 1; i >= 0; --i) {
        const int option = m_VisibleOptions[i].option;
        if (option < 0 || option >= m_Options.count || !m_Options[option].screen->IsActive())
            m_VisibleOptions.removeAt(i);
    }
}

void cInfoPaneDialSwitchBase::PlayPageTurn()
{
    WOBPlayMenuSound(m_Scroller.m_Velocity < 0 ? gGUISFX.m_PageTurn : gGUISFX.m_PageTurnBack);
    // Clearing the flag limits a drag to one sound, however many panes it passes, until
    // OnScrollStarted sets it again. Button switching is let through by its own state.
    m_UserScrollStarted = false;
}

// Gives each sliding pane its two end places relative to the main one, since ActivatePane puts the
// pane's model in the main space. With unrotated, unscaled spaces, main at x 100 and right at x
// 150 give an offset of 50. A missing space counts as the identity.
void cInfoPaneDefaultDialSwitch::InitAnimations(const cGUIQEMovieNodeOwner&)
{
    if (!m_Layer) return;
    auto* main = dynamic_cast<Qe::Fp::Transformable*>(m_Layer->GetDummySpaceMain());
    auto* right = dynamic_cast<Qe::Fp::Transformable*>(m_Layer->GetDummySpaceRight());
    auto* left = dynamic_cast<Qe::Fp::Transformable*>(m_Layer->GetDummySpaceLeft());
    Qe::Matrix_float inverse = Qe::Matrix_float::identity;
    Qe::Matrix_float r = Qe::Matrix_float::identity;
    Qe::Matrix_float l = Qe::Matrix_float::identity;
    if (main) main->getWorldMatrix().getInverse(inverse);
    if (right) Qe::multiply(&r, &inverse, &right->getWorldMatrix());
    if (left) Qe::multiply(&l, &inverse, &left->getWorldMatrix());
    for (GUI::cGUIScreen* screen : m_Layer->GetPanes()) {
        cInfoPane* pane = cInfoPaneLayer::PaneOf(screen);
        if (!pane->UsesQEA()) pane->GetSlideAnimation().Init(r, l);
    }
}

void cInfoPaneDefaultDialSwitch::UpdateVisibleOption(const sVisibleOption& visible, float offset, float dialPosition)
{
    if (visible.option < 0 || visible.option >= m_Options.count) return;
    const sOption& option = m_Options[visible.option];
    if (!option.pane->UsesQEA() && option.width > 0 && option.pane->GetSlideAnimation().GetTarget().IsValid())
        option.pane->GetSlideAnimation().Seek(0.5f - offset / (2 * option.width));
    float d = std::fabs(dialPosition - visible.centre);
    // Takes a repeated option back by one round: with a total of 30, the dial at 2 and a centre of
    // 35 are 33 apart, which becomes 3.
    if (m_TotalLength > 0 && d >= m_TotalLength) d -= m_TotalLength;
    // The order of the tests matters: SetFocusedPane runs as soon as the pane is within half a
    // width, and speed and state decide only about the sound.
    if (d < option.width / 2 && m_Layer && m_Layer->SetFocusedPane(option.screen) &&
        std::fabs(m_Scroller.m_Velocity) > InfoDialTurnSoundSpeed &&
        (m_SwitchState == State_ButtonSwitching || m_UserScrollStarted))
        PlayPageTurn();
}

// ---- model-animated dial ---------------------------------------------------------------------------

void cInfoPaneQEADialSwitch::SetupNodes()
{
    cInfoPaneDialSwitchBase::SetupNodes();
    m_Anim.Set(m_Node.GetMovie(), m_Node.IsValid() ? m_Node.FindNodeByName(Qe::PureString("Anim")) : nullptr);
}

// Collects page spaces and materials anew, before the base activation, so that panes placed during
// it find them. Both searches count from 1 and stop at the first gap: with pages 1, 2 and 4, only
// the first two are used.
void cInfoPaneQEADialSwitch::Activate()
{
    m_PageSpaces.removeAll();
    m_Materials.removeAll();
    cGUIQEMovieNode* node = m_Node.GetNode();
    // A group node carries no model: its parent's is the dial's.
    if (node && node->GetKind() != cGUIQEMovieNode::Kind_Model) node = node->GetParent();
    if (node && node->GetKind() == cGUIQEMovieNode::Kind_Model) {
        auto* model = static_cast<cGUIQEModelNode*>(node);
        for (int i = 1;; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "dummy_info_page%d", i);
            Qe::Fp::Space* space = model->FindSpaceByName(Qe::PureString(name));
            if (!space) break;
            m_PageSpaces.add(space);
        }
    }
    for (int i = 1; m_Node.IsValid(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ColorMat%d", i);
        cGUIQEMovieNode* material = m_Node.FindNodeByName(Qe::PureString(name));
        if (!material || material->GetKind() != cGUIQEMovieNode::Kind_Material) break;
        m_Materials.add(static_cast<cGUIQEMaterialNode*>(material));
    }
    cInfoPaneDialSwitchBase::Activate();
}

// Takes the distance from the centre in widths. Zero and below run forwards through clip 0 by the
// absolute value, above zero starts from clip 1, and both are scaled by the length of clip 0. If
// clip 0 runs from 0 to 20 and clip 1 starts at 30, then -0.25 gives 5 and 0.25 gives 35.
void cInfoPaneQEADialSwitch::SetAnimTime(float f)
{
    cGameGUIQEAnim* anim = m_Anim.IsValid() ? m_Anim.AsAnim() : nullptr;
    Qe::Fp::Animation* animation = anim ? anim->GetAnimation() : nullptr;
    if (!animation || animation->clips.count < 1) return;
    const float s0 = anim->ClipStart(0);
    const float e0 = anim->ClipEnd(0);
    if (f <= 0) {
        anim->SetTo(s0 + std::fabs(f) * (e0 - s0));
    } else {
        const float s1 = animation->clips.count > 1 ? anim->ClipStart(1) : s0;
        anim->SetTo(s1 + f * (e0 - s0));
    }
}

// Puts a pane's root on the page with the given index. A pane beyond the last page is hidden, so
// with no page spaces at all each pane passed in with a valid root is hidden.
void cInfoPaneQEADialSwitch::PlaceOnPage(const sOption& option, int page, int priority)
{
    cGUIQEMovieNode* root = option.root.GetNode();
    if (!root) return;
    cGUIQEMovieNodeOwner handle = option.root;
    if (page >= m_PageSpaces.count) {
        handle.Hide();
        return;
    }
    if (root->GetKind() == cGUIQEMovieNode::Kind_Model)
        static_cast<cGUIQEModelNode*>(root)->SetPositionSpace(m_PageSpaces[page]);
    handle.InvalidateWorldMatrix();
    handle.SetRenderPriority(priority);
}

void cInfoPaneQEADialSwitch::UpdateVisibleOption(const sVisibleOption& visible, float, float dialPosition)
{
    if (visible.option < 0 || visible.option >= m_Options.count) return;
    const sOption& option = m_Options[visible.option];
    float rel = visible.centre - dialPosition;
    if (m_TotalLength > 0) {
        // A repeated option can lie more than a full round away; with a total of 300, 330 becomes
        // 30 and -330 becomes -30.
        if (rel > m_TotalLength) rel -= m_TotalLength;
        else if (rel < -m_TotalLength) rel += m_TotalLength;
    }
    // Only an entry within half a width of the dial goes on, and it then places all visible panes.
    // This also keeps the value given to SetAnimTime between -0.5 and 0.5.
    if (std::fabs(rel) > option.width / 2) return;
    if (m_Layer && m_Layer->SetFocusedPane(option.screen) &&
        (m_SwitchState == State_ButtonSwitching || m_UserScrollStarted))
        PlayPageTurn();
    if (option.width > 0) SetAnimTime(rel / option.width);
    for (int i = 0; i < m_VisibleOptions.count; ++i) {
        const int index = m_VisibleOptions[i].option;
        if (index < 0 || index >= m_Options.count) continue;
        // The place in the visible list picks the page and lowers the priority by 10 a step: 0,
        // -10, -20.
        PlaceOnPage(m_Options[index], i, -10 * i);
    }
    if (m_VisibleOptions.count > 0) SetColors(m_VisibleOptions[0].option);
}

// Returns the model to the start of clip 0 and the focused pane to the first page, undoing the
// priorities given during the slide. The base call comes last, as it informs the layer and trims
// the visible entries.
void cInfoPaneQEADialSwitch::OnScrollFinished()
{
    SetAnimTime(0);
    if (m_Layer && m_Layer->GetFocusedPane()) {
        GUI::cGUIScreen* focused = m_Layer->GetFocusedPane();
        for (const sOption& option : m_Options)
            if (option.screen == focused) {
                cGUIQEMovieNodeOwner handle = option.root;
                handle.RestoreRenderPriority();
                // Without page spaces PlaceOnPage would hide the pane that has just settled, so it
                // is skipped.
                if (m_PageSpaces.count > 0) PlaceOnPage(option, 0, 0);
                break;
            }
        SetColors(m_Layer->PaneIndexOf(focused));
    }
    cInfoPaneDialSwitchBase::OnScrollFinished();
}

void cInfoPaneQEADialSwitch::SetColors(int start)
{
    cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get();
    if (!holder) return;
    const Qe::DynamicArray<s32>& colours = holder->GetColors();
    const int m = std::min(colours.count, m_Options.count);
    // Also guards the modulo below against zero when there are no colours or no options.
    if (m <= 0 || start < 0) return;
    for (int i = 0; i < m_Materials.count; ++i) {
        // With five colours, three options and a start of 2, the materials take colours 2, 0, 1
        // and then 2 again.
        const s32 colour = colours[(start + i) % m];
        auto* effect = dynamic_cast<Qe::EffectMaterial*>(m_Materials[i]->GetMaterial());
        const int at = effect ? effect->findParameterIndexByName("color") : -1;
        if (at < 0) continue;
        // The colour is packed as red, green and blue bytes from the top down: 0xFF8000 gives 1.0,
        // about 0.5 and 0.
        effect->parameters[at].setFloatValue(0, static_cast<float>((colour >> 16) & 0xFF) / 255.0f);
        effect->parameters[at].setFloatValue(1, static_cast<float>((colour >> 8) & 0xFF) / 255.0f);
        effect->parameters[at].setFloatValue(2, static_cast<float>(colour & 0xFF) / 255.0f);
        effect->hashDirty = 1;
    }
}
