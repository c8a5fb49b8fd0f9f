/*
 * Runs a pop-up from opening to closing and carries its answer back to the box behind it. Opening
 * passes through Activate, OnPreActivate, StartActivation and OnActivate, closing through
 * Deactivate, OnDeactivate and Deactivated; the waiting steps only poll whether the two window
 * animations still play. Close writes the result into the layer's current box before it shuts the
 * layer. The progress pop-up adds a two-way link to its box: the screen holds a counted reference,
 * the box holds the screen as its view, and both ends have to be undone together.
 */
#include "WOB_GUI/Screens/PSP2/PopupScreens.h"

#include "GUI/GUIQEAnim.h"
#include "GUI/GUIScreen.h"
#include "GUI/GUIScreenCollection.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "WOB_GUI/Components/AutoNav.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/Layers/GUIPopupScreenLayer.h"
#include "WOB_GUI/MenusLog.h"
#include "qe/Animation.h"

#include <cmath>

tClassRTI<cPopupScreenBase> cPopupScreenBase::s_ClassRTI("cPopupScreenBase", [](tChildRTIClass& rti) {
    rti.AddParent<cOrientedScreenHandler>();
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseAutoNav", RTI_OFFSET(cPopupScreenBase, m_UseAutoNav)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("BackEnabled", RTI_OFFSET(cPopupScreenBase, m_BackEnabled)));
});

tClassRTI<cProgressWaitPopupScreen> cProgressWaitPopupScreen::s_ClassRTI(
    "cProgressWaitPopupScreen", [](tChildRTIClass& rti) { rti.AddParent<cPopupScreenBase>(); });

namespace {

// A missing player, a player without an animation and an unknown name all end as a negative index,
// which the callers take as "no such clip".
int popupClip(const cGameGUIQEAnim* player, const char* name)
{
    return player && player->GetAnimation() ? player->GetAnimation()->findClipIndexByName(name) : -1;
}

void popupPlay(const cGUIQEMovieNodeOwner& node, const char* name)
{
    cGameGUIQEAnim* player = node.AsAnim();
    const int clip = popupClip(player, name);
    // A node without the clip is left untouched, so a movie that lacks it doesn't hold up the
    // opening.
    if (clip < 0) return;
    player->ActivateClip(clip);
    player->m_Playing = true;
}

// "in" turns into "out" from where it is.
void popupTurnOut(const cGUIQEMovieNodeOwner& node)
{
    cGameGUIQEAnim* player = node.AsAnim();
    const int in = popupClip(player, "in");
    const int out = popupClip(player, "out");
    // Both clips have to exist. With only one of them the node isn't turned round, and closing
    // doesn't wait for an "out" that never starts.
    if (in >= 0 && out >= 0) player->InvertClip(in, out);
}

// A node without a player counts as finished; otherwise a pop-up with no darkening overlay would
// never get past OnActivate or OnDeactivate.
bool popupPlaying(const cGUIQEMovieNodeOwner& node)
{
    const cGameGUIQEAnim* player = node.AsAnim();
    return player && player->m_Playing;
}

void popupRewind(const cGUIQEMovieNodeOwner& node)
{
    if (cGameGUIQEAnim* player = node.AsAnim()) {
        player->SetTo(0);
        player->m_Playing = false;
    }
}

} // namespace

// ---- the base -------------------------------------------------------------------------------------

cPopupScreenBase::cPopupScreenBase() = default;

cPopupScreenBase::~cPopupScreenBase()
{
    // The handler is a member and dies with the screen, so a parent still listing it would keep a
    // dangling pointer.
    if (m_KeyboardHandler.GetParent()) m_KeyboardHandler.GetParent()->RemoveHandler(&m_KeyboardHandler);
}

cGUIPopupScreenLayer* cPopupScreenBase::GetLayer() const
{
    // The class check is what makes the static_cast below valid. Any other kind of collection
    // gives null, which Close and the progress pop-up both handle.
    if (!m_Collection || !m_Collection->GetClass()->IsInstanceOf(&cGUIPopupScreenLayer::s_ClassRTI)) return nullptr;
    return static_cast<cGUIPopupScreenLayer*>(m_Collection);
}

void cPopupScreenBase::OnPostInitialize()
{
    if (m_ComponentGroup)
        m_ComponentGroup->SetListener(GUI::cGUIComponentGroup::Listener::create<
                                      GUI::cGUIScreenHandler, &GUI::cGUIScreenHandler::ComponentCallback>(this));
    if (m_UseAutoNav && m_NavigationLayout) {
        m_NavigationLayout->SetNavigationDelegate(
            GUI::cGUINavigationLayout::NavigationDelegate::create<cPopupScreenBase, &cPopupScreenBase::DoNavigation>(
                this));
        // Reaches only the components already in the group, so they must have been created before
        // this runs.
        if (m_ComponentGroup)
            for (int i = 0; i < m_ComponentGroup->GetComponentCount(); ++i)
                if (GUI::cGUIComponent* component = m_ComponentGroup->GetComponentByIndex(i))
                    if (auto* nav = component->GetInterface<cWOBAutoNavInterfaceBase>())
                        nav->SetNavigationLayout(m_NavigationLayout);
    }
    m_KeyboardHandler.SetPriority(0);
    m_KeyboardHandler.SetId(0);
    m_ActivationEventFired = false;
    SetupNodes();
}

void cPopupScreenBase::SetupNodes()
{
    if (!m_Screen) return;
    m_Anim.Set(m_Screen->GetMovie(), Qe::PureString("Root.Anim"));
    m_DarkenAnim.Set(m_Screen->GetMovie(), Qe::PureString("Root.DarkenAnim"));
}

void cPopupScreenBase::Activate(int parameter)
{
    if (parameter != cGUIPopupScreenLayer::OrientationParameter) m_ActivationParameter = parameter;
    m_DeactivationParameter = -1;
}

bool cPopupScreenBase::OnPreActivate(float)
{
    // The count includes this screen, so 1 means it is alone. With 2 the answer is false, and the
    // activation event stays unfired until the other one has gone.
    if (m_Collection && m_Collection->GetActiveScreenNum() > 1) return false;
    if (!m_ActivationEventFired) {
        m_ActivationEventFired = true;
        TriggerActivationEvent();
    }
    return true;
}

void cPopupScreenBase::StartActivation()
{
    popupPlay(m_Anim, "in");
    popupPlay(m_DarkenAnim, "in");
}

bool cPopupScreenBase::OnActivate(float)
{
    // The longer of the two decides: the window may have finished, but the opening lasts until the
    // overlay stops too.
    return !popupPlaying(m_Anim) && !popupPlaying(m_DarkenAnim);
}

void cPopupScreenBase::Deactivate(int parameter)
{
    // Kept for Deactivated, which needs it to tell a rotation from a real closing.
    m_DeactivationParameter = parameter;
    popupTurnOut(m_Anim);
    popupTurnOut(m_DarkenAnim);
}

bool cPopupScreenBase::OnDeactivate(float)
{
    return !popupPlaying(m_Anim) && !popupPlaying(m_DarkenAnim);
}

void cPopupScreenBase::Deactivated()
{
    if (m_Screen && m_Screen->IsMovieShown()) {
        popupRewind(m_Anim);
        popupRewind(m_DarkenAnim);
    }
    // The closing for a rotation reopens at once: the same opening.
    if (m_DeactivationParameter != static_cast<int>(cGUIPopupScreenLayer::OrientationParameter))
        m_ActivationEventFired = false;
}

void cPopupScreenBase::OnGainKeyboardFocus()
{
    // Focus is passed to the navigation layout only once the screen is fully active, not while it
    // is still opening or closing.
    if (m_NavigationLayout && m_Screen && m_Screen->GetState() == GUI::cGUIScreen::StateActive)
        m_NavigationLayout->OnFocused();
}

void cPopupScreenBase::OnLoseKeyboardFocus()
{
    if (m_NavigationLayout) m_NavigationLayout->OnFocusLost();
}

void cPopupScreenBase::OnDefaultBack()
{
    if (!m_BackEnabled || !m_Collection) return;
    // With two or more history entries this steps back to the previous one; with a single entry
    // there is nothing to return to, so the whole collection closes.
    if (m_Collection->m_History.count > 1)
        m_Collection->NavBack(1, 0, 0);
    else
        m_Collection->Deactivate(1);
    WOBPlayMenuSound(gGUISFX.m_Failed);
}

void cPopupScreenBase::TriggerActivationEvent() const
{
    cPinballPopupScreenActivatedEvent(m_Screen ? m_Screen->GetName() : Qe::PureString()).Trigger();
}

void cPopupScreenBase::Close(int result)
{
    cGUIPopupScreenLayer* layer = GetLayer();
    if (!layer) {
        log_menus.write(Qe::ERROR, "menus: pop-up %n closes outside a pop-up layer",
                        m_Screen ? m_Screen->GetName() : Qe::PureString());
        if (m_Collection) m_Collection->Deactivate(static_cast<unsigned>(result));
        return;
    }
    // The box stores the answer in one byte, so results must lie within 0 to 255; 256 would arrive
    // as 0. It is written before the layer closes, so that the closing already finds it there.
    if (cGUIMsgBoxInstance* instance = layer->GetInstance())
        instance->m_Result = static_cast<u8>(result);
    else
        log_menus.write(Qe::WARNING, "menus: pop-up %n answers %n, but no box opened it",
                        m_Screen ? m_Screen->GetName() : Qe::PureString(), result);
    layer->Deactivate(static_cast<unsigned>(result));
}

GUI::cGUINavigationNode* cPopupScreenBase::DoNavigation(GUI::cGUINavigationNode* current, Qe::Vector2_float direction)
{
    // The candidates are gathered anew for each move, so components switched on or off in between
    // are taken into account. Without a provider there is no target node.
    tWOBAutoNavList candidates;
    cWOBAutoNavInterfaceBase* provider = CollectAutoNav(m_ComponentGroup, current, candidates);
    return provider ? provider->DoNavigation(candidates, direction) : nullptr;
}

// ---- the progress pop-up ----------------------------------------------------------------------------

cProgressWaitPopupScreen::cProgressWaitPopupScreen() = default;

cProgressWaitPopupScreen::~cProgressWaitPopupScreen()
{
    // The box may outlive this screen and would otherwise call a destroyed view on its next
    // change.
    if (m_Instance) m_Instance->SetScreen(nullptr);
}

void cProgressWaitPopupScreen::OnInitialize(Qe::LoadRepository&)
{
    if (!m_Screen || !m_ComponentGroup) return;
    m_CancelButton = new cMenuButtonComponent(m_ComponentGroup, m_Screen->GetMovie(), Qe::PureString("Root.Window.Cancel"),
                                              CancelId, -1.0f, nullptr, false);
    m_Screen->AutoRegisterTouchableComponents(true);
    if (m_NavigationLayout) m_NavigationLayout->SetFirstNode(m_CancelButton->GetInterface<GUI::cGUINavigationNode>());
}

void cProgressWaitPopupScreen::SetupNodes()
{
    if (m_Screen) {
        const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
        m_Title.Set(movie, Qe::PureString("Root.Window.Title"));
        m_ProgressText.Set(movie, Qe::PureString("Root.Window.ProgressText"));
        m_ProgressAnim.Set(movie, Qe::PureString("Root.Window.ProgressAnim"));
    }
    // The base binds the window and overlay nodes; without this call neither would animate.
    cPopupScreenBase::SetupNodes();
}

void cProgressWaitPopupScreen::StartActivation()
{
    cGUIPopupScreenLayer* layer = GetLayer();
    auto* box = layer ? dynamic_cast<cProgressWaitMBoxInstance*>(layer->GetInstance()) : nullptr;
    // A box left from an earlier opening loses its view before the reference moves on. If it is
    // the same box, the link stays.
    if (m_Instance && m_Instance.Get() != box) m_Instance->SetScreen(nullptr);
    m_Instance = box;
    if (!box)
        log_menus.write(Qe::WARNING, "menus: progress pop-up %n opened without a progress box",
                        m_Screen ? m_Screen->GetName() : Qe::PureString());
    else
        box->SetScreen(this);
    cPopupScreenBase::StartActivation();
    ShowTitle();
    ShowProgress();
    ShowCancelButton();
}

void cProgressWaitPopupScreen::ShowTitle()
{
    if (!m_Instance || !m_Title.IsValid()) return;
    const Qe::PureString key = m_Instance->GetTitleKey();
    // A title key takes precedence and is looked up as menu text; the box's literal title serves
    // only when the key is empty.
    m_Title.SetScaleText(key.length() > 0 ? WOBMenuText(key) : Qe::PureUcs2(m_Instance->m_Title), -1.0f, 12.0f);
}

void cProgressWaitPopupScreen::ShowProgress()
{
    if (!m_Instance) return;
    const float progress = m_Instance->GetProgress();
    // Without the bar only the percentage shows.
    if (cGameGUIQEAnim* bar = m_ProgressAnim.AsAnim(); bar && bar->GetAnimation()) {
        const Qe::Fp::Animation* animation = bar->GetAnimation();
        // Turns the animation's length into seconds: 60 frames at 30 per second give 2.0, so a
        // progress of 0.25 poses the bar at 0.5. A rate of zero gives length 0 instead of a
        // division by zero, and the bar stays at its start.
        const float length = animation->framesPerSecond > 0 ? animation->length / animation->framesPerSecond : 0.0f;
        bar->ActivateWhole();
        bar->SetTo(length * progress);
        // The bar is posed, not played; left running, it would drift away from the real progress.
        bar->m_Playing = false;
    }
    if (m_ProgressText.IsValid()) {
        // Rounds to the nearest whole number, halves upwards: 0.125 becomes 12.5 and shows as 13.
        m_PercentText.format(Qe::PureUcs2(u"%n%%"), static_cast<int>(std::lround(progress * 100.0f)));
        m_ProgressText.SetScaleText(Qe::PureUcs2(m_PercentText), -1.0f, 12.0f);
    }
}

void cProgressWaitPopupScreen::ShowCancelButton()
{
    if (!m_Instance || !m_CancelButton) return;
    const Qe::PureString key = m_Instance->GetCancelKey();
    if (key.length() == 0) {
        // This runs at opening and again when the box changes, so the state is checked first and a
        // repeated call doesn't switch the button twice.
        if (m_CancelButton->IsActive()) m_CancelButton->Deactivate();
        return;
    }
    if (!m_CancelButton->IsActive()) m_CancelButton->Activate();
    m_CancelButton->SetCaption(key);
}

void cProgressWaitPopupScreen::OnComponentEvent(int event, int id)
{
    if (event != 0 || id != CancelId) return;
    // Held: the answer may drop the layer's reference.
    PlatformLib::RCOReference<cProgressWaitMBoxInstance> box = m_Instance;
    // The box hears of the cancel first, while it is still linked to this screen; Close then
    // records 0 as the answer.
    if (box) box->CallCancel();
    Close(0);
}

void cProgressWaitPopupScreen::Deactivated()
{
    // The view must be cleared while the reference still reaches the box; after Clear there is no
    // way left to tell it.
    if (m_Instance) m_Instance->SetScreen(nullptr);
    m_Instance.Clear();
    cPopupScreenBase::Deactivated();
}
