/*
 * Runs the overlay a player sees during table play: the launch button, the plunger, the
 * competition notice window with its score counter, and a mouse cursor that hides itself. Activate
 * ties the layer to the running table, Process then polls that table and the user profile every
 * frame, and Deactivate lets go of input while keeping the launch and window state for the next
 * activation. The script host pushes launch button changes at any time; they are stored and reach
 * the button in Process or Activate. Notices work through two shared values, what should be shown
 * (m_NotifyKind) and where the window is in its animation (m_WindowState), which Process advances
 * in that order. Initialize must come before PostInitialize, and both before Activate, because the
 * components and movie nodes are set up there.
 */
#include "WOB_GUI/Layers/InGameGUILayer.h"

#include "CTessel/Common/TSInterface.h"
#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"
#include "WOB_GUI/Components/InGameControls.h"
#include "WOB_GUI/Components/InGamePlunger.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "qe/HelperShapes.h"
#include "qe/Space.h"
#include "shell/Applet.h"
#include "shell/Controller.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"
#include "table/TableHudLayout.h"
#include "shell/UserProfile.h"

#include <algorithm>

GUI::tGUILayerClassRTI<cInGameGUILayer> cInGameGUILayer::s_ClassRTI("cInGameGUILayer", [](tChildRTIClass& rti) {
    rti.AddParent<cWOBGUILayer>();
    rti.AddInterface(
        MakeWOBMemberInterface<cWOBActivatableLayerInterface, cInGameGUILayer, &cInGameGUILayer::m_ActivatableInterface>());
});

cInGameGUILayer::cInGameGUILayer()
{
    RegisterWithHost();
}

cInGameGUILayer::~cInGameGUILayer()
{
    // Inside a destructor the virtual call resolves to this class's own Destroy. It may already
    // have run, so its group, cursor and movie steps check whether there is still something to
    // undo.
    Destroy();
    UnregisterFromHost();
}

void cInGameGUILayer::RegisterWithHost()
{
    // The host may not exist yet when the layer is constructed. m_Registered then stays false and
    // PostInitialize tries again.
    if (!TSInterface::m_Instance) return;
    TSInterface::m_Instance->RegisterComponentInterface(static_cast<OSBInterface*>(this));
    m_Registered = true;
}

void cInGameGUILayer::UnregisterFromHost()
{
    // Only our own entry: a later layer may have taken the type since.
    if (m_Registered && IsRegisteredWithHost())
        TSInterface::m_Instance->UnregisterComponentInterface(static_cast<OSBInterface*>(this));
    // Cleared even when another layer holds the entry, so that a later PostInitialize registers
    // this one again.
    m_Registered = false;
}

bool cInGameGUILayer::IsRegisteredWithHost() const
{
    // Both sides are compared as TSComponentInterface pointers reached through OSBInterface. With
    // several base classes that address can differ from the layer's own, so comparing against a
    // plain this could fail.
    return TSInterface::m_Instance &&
           TSInterface::m_Instance->GetComponentInterface(TSStr(OSBInterface::kType)) ==
               static_cast<const TSComponentInterface*>(static_cast<const OSBInterface*>(this));
}

namespace {

constexpr const char* kMovie = "ingame_gui.cfg";
constexpr const char* kChallengeClips = "tablegui_challenge.qea";
constexpr float kMinTextSize = 12.0f;
constexpr int kClipOpen = 0;
constexpr int kClipClose = 1;

// Operator menu modes in which the table takes touches. Notices are stricter and need mode 0, so
// mode 3 keeps the launch button but shows no notice window.
bool PlaysTouch(int mode) { return mode == 0 || mode == 3; }

// Plays a clip once. Looping has to be off because ProcessNotifyWindow leaves its opening and
// closing states only when m_Playing has become false.
void StartClip(cGameGUIQEAnim& anim, int clip)
{
    anim.ActivateClip(clip);
    anim.m_Loop = false;
    anim.m_Playing = true;
}

} // namespace

// Null when there is no table flow or it has no table, so callers check the result. It is looked
// up at each use, unlike the counter and pause icon pointers, which are taken once in Activate.
Table* cInGameGUILayer::RunningTable()
{
    GameFlowObject_Table* flow = GameFlowObject_Table::instance();
    return flow ? flow->playTable(0) : nullptr;
}

void cInGameGUILayer::Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics)
{
    // The movie doubles as the mark that initialization was done; a second call would otherwise
    // add the button and plunger to the group again.
    if (m_Movie) return;
    m_Lib = graphics;
    // The notice clips come with the GUI's graphics (the GFx path).
    if (graphics) m_ChallengeAnimIndex = graphics->FindAnimNode(Qe::PureString(kChallengeClips));
    m_Movie = Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie());
    if (!m_Movie->Initialize(Qe::PureString(kMovie), repository, graphics, nullptr))
        log_menus.write(Qe::ERROR, "menus: the in-game movie %n did not load; no launch button or notices", kMovie);
    m_LaunchButton = new cInGamePlaneButton(&m_Group, m_Movie, Qe::PureString("Root.SelectionButton"), LaunchButtonId);
    // Without this the group's Activate would bring up the button too. Its visibility has to
    // follow the launch state sent by the script, so it is activated on its own.
    m_LaunchButton->SetState(m_LaunchButton->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
    m_Plunger = new cSimpleInGamePlunger(&m_Group, PlungerId, 0);
    m_LaunchButton->AddTo(&m_TouchHandler);
    if (GUI::cGUITouchInputHandler* touch = m_Plunger->GetTouchInterface()) touch->AddTo(&m_TouchHandler);
    m_Group.Initialize();
}

void cInGameGUILayer::PostInitialize()
{
    if (!m_Registered) RegisterWithHost();
    m_NotifyDisabled = false;
    m_WindowState = WindowClosed;
    m_NotifyKind = NotifyNone;
    m_LargeDotMatrix = false;
    m_ScreensLayer = GUI::gGUI.GetGUILayerByName(Qe::PureString("Screens"));
    if (!m_Movie) return;
    m_Movie->PostInitialize();
    // In the table's GUI scene the movie is drawn along with the table. The shared GUI scene is
    // only the fallback when no table is running.
    if (Table* table = RunningTable()) {
        m_Movie->SetScene(&table->guiScene());
    } else if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) {
        log_menus.write(Qe::WARNING, "menus: in-game layer without a running table shows in the GUI scene");
        m_Movie->SetScene(&holder->GetScene());
    }
    m_Movie->Show();
    m_Group.PostInitialize();
    m_Group.SetListener(
        GUI::cGUIComponentGroup::Listener::create<cInGameGUILayer, &cInGameGUILayer::OnComponentEvent>(this));
    m_OperatorMenuMode = -1;
    m_CursorCountdown = 0;
    m_LastHoverX = m_LastHoverY = -1;
    m_CursorShown = false;
    m_LaunchStateChanged = false;
    // The nodes are bound by path, and a path the movie lacks leaves its node invalid.
    // NotifyPartsPresent and UpdateScoreCounter test for that later.
    m_CompTextNode.Set(m_Movie, Qe::PureString("Root.CompText"));
    m_NotifyWindowNode.Set(m_Movie, Qe::PureString("Root.NotifyWindow"));
    m_PlungerHintNode.Set(m_Movie, Qe::PureString("Root.PlungerHelp"));
    m_CounterTextNode.Set(m_Movie, Qe::PureString("Root.NotifyText"));
    m_ChallengeAnimation = m_Lib ? m_Lib->GetAnimation(m_ChallengeAnimIndex) : nullptr;
}

void cInGameGUILayer::Destroy()
{
    HideCursor();
    if (m_Active != -1) {
        // The button's and the plunger's hold on the controller goes with
        // the table.
        m_Group.Deactivate();
        m_Group.Deactivated();
        m_Active = -1;
    }
    m_NotifyAnim.Release();
    if (m_Movie && m_Movie->IsShown()) m_Movie->Hide();
}

// All four parts are needed: the text, the window, the animation bound to the table's model, and
// the pause icon, whose visibility decides whether the text shows.
bool cInGameGUILayer::NotifyPartsPresent() const
{
    return m_CompTextNode.IsValid() && m_NotifyWindowNode.IsValid() && m_NotifyAnim.IsBound() && m_PauseIconSpace;
}

void cInGameGUILayer::Activate(unsigned)
{
    // m_Active is -1 while inactive and 0 while active. A repeated call changes nothing, so moving
    // to another table needs a Deactivate first to pick up its counter, icon and model.
    if (m_Active != -1) return;
    m_Active = 0;
    Table* table = RunningTable();
    m_NotifyAnim.Release();
    m_PauseIconSpace = nullptr;
    m_Counter = nullptr;
    int mode = 0;
    if (table) {
        if (m_ChallengeAnimation) m_NotifyAnim.Init(table->model(), m_ChallengeAnimation);
        m_PauseIconSpace = table->findSpace(Qe::PureString("icon_pause"));
        m_Counter = &table->m_CompetitionCounter;
        mode = table->operatorMenuMode();
        m_LargeDotMatrix = table->GetDMSize() > 1;
    }
    // Must follow the table lookups above and precede EnableNotifyWindow, which reads the result.
    // With no table the icon pointer is null, so notices are unusable.
    m_NotifyUnusable = !NotifyPartsPresent();
    if (m_NotifyUnusable)
        log_menus.write(Qe::WARNING, "menus: no competition notices: %n", !m_CompTextNode.IsValid() || !m_NotifyWindowNode.IsValid()
                                                                               ? "the movie lacks Root.CompText or Root.NotifyWindow"
                                                                               : (!m_NotifyAnim.IsBound()
                                                                                      ? "no tablegui_challenge.qea on the table's model"
                                                                                      : "the table's model lacks icon_pause"));
    m_OperatorMenuMode = mode;
    if (mode == 0 && userProfile.competitionNotifyEnabled())
        EnableNotifyWindow();
    else
        DisableNotifyWindow(false);
    if (PlaysTouch(mode))
        controller.enableTouch();
    else
        controller.m_TouchDisabled = 1;
    controller.resetIgnorList();
    if (m_Plunger) m_Plunger->SetHelperNode(m_PlungerHintNode);
    m_Group.Activate();
    // The script may have sent the launch state while the layer was inactive. It is applied here
    // and the change flag cleared, so that Process does not apply it a second time.
    if (PlaysTouch(mode) && m_LaunchState.visible && m_LaunchButton) {
        m_LaunchStateChanged = false;
        m_LaunchButton->SetTSState(m_LaunchState);
        m_LaunchButton->Activate();
    }
    gAVCHandler.EnableDisplay();
}

// m_LaunchState, m_NotifyKind and m_WindowState are kept. A message that was open here is shown
// again by EnableNotifyWindow at the next Activate, unless PostInitialize has reset it in between.
void cInGameGUILayer::Deactivate(unsigned)
{
    if (m_Active == -1) return;
    controller.m_TouchDisabled = 1;
    controller.resetIgnorList();
    m_Active = -1;
    m_OperatorMenuMode = -1;
    HideCursor();
    m_Group.Deactivate();
    m_Group.Deactivated();
    HideNotifyWindow();
    gAVCHandler.DisableDisplay();
}

void cInGameGUILayer::ApplyLaunchState()
{
    if (!m_LaunchButton) return;
    m_LaunchButton->SetTSState(m_LaunchState);
    if (m_LaunchState.visible)
        m_LaunchButton->Activate();
    else
        m_LaunchButton->Deactivate();
}

void cInGameGUILayer::Process(float dt)
{
    if (m_Active == -1) return;
    m_TouchHandler.Update(dt);
    m_Group.Update(dt);
    if (m_Movie) m_Movie->Process(dt);
    m_NotifyAnim.Update(dt);
    // Without a table the last known mode is kept, so losing the table does not count as a mode
    // change.
    int mode = m_OperatorMenuMode;
    bool game = false;
    if (Table* table = RunningTable()) {
        mode = table->operatorMenuMode();
        game = table->m_GameInProgress;
        m_LargeDotMatrix = table->GetDMSize() > 1;
    }
    const bool off = !userProfile.competitionNotifyEnabled();
    // The two causes close the window differently. If the player turns notices off in mode 0,
    // DisableNotifyWindow(true) lets an open window play its closing clip; going from mode 0 to 1
    // passes false and removes it at once. While EnableNotifyWindow refuses because of the layout,
    // the flags stay unequal and it is asked again each frame, so a layout change is picked up.
    if (off != m_NotifyDisabled || mode != m_OperatorMenuMode) {
        if (mode != 0 || off)
            DisableNotifyWindow(mode == 0);
        else
            EnableNotifyWindow();
    }
    // Stored only after the comparison above, which needs the previous frame's mode.
    m_OperatorMenuMode = mode;
    // A disabled window is still processed until it is closed, or its closing clip would never be
    // followed to the end. The kind goes first so that a message expiring now starts closing in
    // the same frame.
    if (!m_NotifyDisabled || m_WindowState != WindowClosed) {
        ProcessNotifyNode(dt);
        ProcessNotifyWindow();
    }
    if (!PlaysTouch(mode)) {
        if (m_LaunchButton) m_LaunchButton->Deactivate();
    } else if (m_LaunchStateChanged) {
        m_LaunchStateChanged = false;
        ApplyLaunchState();
    } else if (m_LaunchState.visible && m_LaunchButton && !m_LaunchButton->IsActive()) {
        // Back from an operator-menu mode that hid it.
        ApplyLaunchState();
    }
    // A touch anywhere launches only when no launch button is offered, the mode takes touches and
    // no game is in progress.
    controller.m_AnyTouchLaunches = !m_LaunchState.visible && PlaysTouch(mode) && !game ? 1 : 0;
    // Counts Process calls, not seconds. A countdown of 3 goes to 2, then 1, and the third call
    // hides the cursor.
    if (m_CursorCountdown == 1) {
        HideCursor();
        m_CursorCountdown = 0;
    } else if (m_CursorCountdown > 1) {
        --m_CursorCountdown;
    }
}

void cInGameGUILayer::ShowCursor()
{
    // The flag makes this layer's show and hide calls to the applet come in pairs, however often
    // either method is called.
    if (m_CursorShown) return;
    gApplet.ShowCursor();
    m_CursorShown = true;
}

void cInGameGUILayer::HideCursor()
{
    if (!m_CursorShown) return;
    gApplet.HideCursor();
    m_CursorShown = false;
}

bool cInGameGUILayer::OnTouchEvent(GUI::sTouchEventData& event)
{
    // The menus own the touches while a screen is up.
    if (m_ScreensLayer && m_ScreensLayer->IsActive()) return false;
    if (event.kind == -2) {
        // A pointer resting on the same spot does not restart the countdown, so the cursor
        // disappears although hover events keep coming. Positions are compared before the
        // conversion to table space below.
        if (event.x == m_LastHoverX && event.y == m_LastHoverY) return false;
        ShowCursor();
        m_CursorCountdown = CursorFrames;
        // The last position is stored in 16 bits; clamping keeps the cast in range, so 40000 is
        // stored as 32767.
        m_LastHoverX = static_cast<s16>(std::clamp(event.x, -32768, 32767));
        m_LastHoverY = static_cast<s16>(std::clamp(event.y, -32768, 32767));
        return false;
    }
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    // The handlers expect positions as seen by the table's camera. Without a table or a parameter
    // holder the event is passed on unconverted.
    if (Table* table = RunningTable())
        if (holder)
            GUI::cGUIInput::ConvertTouchTo(event, table->camera(), holder->GetDisplayWidth(), holder->GetDisplayHeight());
    return m_TouchHandler.OnTouch(event);
}

void cInGameGUILayer::OnGestureEvent(GUI::sGestureData& gesture)
{
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    if (Table* table = RunningTable())
        if (holder)
            GUI::cGUIInput::ConvertTouchTo(gesture, table->camera(), holder->GetDisplayWidth(),
                                           holder->GetDisplayHeight());
    m_TouchHandler.OnGesture(gesture);
}

void cInGameGUILayer::ChangeOrientation(int orientation)
{
    gRankingSystem.SetDashboardOrientation(orientation);
}

void cInGameGUILayer::SetResolution()
{
    if (m_Plunger && m_Plunger->IsActive()) m_Plunger->OnResolutionChanged();
}

void cInGameGUILayer::PreRenderTableGUI()
{
    // The movie lives in the table's scene and is drawn with it; its text
    // follows its node at every frame's processing.
    if (m_Movie && m_Movie->IsShown()) PlaceMessageText();
}

// The stored state is cleared along with the button. If visible stayed true, the next Process
// would find the button inactive and bring it back.
void cInGameGUILayer::OnResetTable()
{
    if (GUI::cGUIComponent* button = m_Group.GetComponent(LaunchButtonId)) button->Deactivate();
    m_LaunchStateChanged = false;
    m_LaunchState.visible = false;
}

void cInGameGUILayer::SetOSBComponentState(TSEngine*, OSBComponent component, const OSBState& state)
{
    if (component != OSB_Launch) return;
    // Only stored here; Process applies it on its next call while the layer is active. Of several
    // updates between two frames the last one wins.
    m_LaunchState = OSBState(state.visible, state.enabled, state.position, state.texture, state.disabledTexture);
    launchButtonPos = state.position;
    m_LaunchStateChanged = true;
}

void cInGameGUILayer::GetOSBComponentState(TSEngine*, OSBComponent component, OSBState& state)
{
    // Answers from the stored state, so the script reads back what it set even before the button
    // has changed. Other components get a default state.
    if (component == OSB_Launch)
        state = OSBState(m_LaunchState.visible, m_LaunchState.enabled, m_LaunchState.position, m_LaunchState.texture,
                         m_LaunchState.disabledTexture);
    else
        state = OSBState();
}

// ---- the notice window --------------------------------------------------------------------

void cInGameGUILayer::SetNotify(const Qe::PureUcs2& text, int kind)
{
    if (m_NotifyDisabled) return;
    // A new message does not replace the text on display. The window goes to closing first, and as
    // the kind is still a message once it is closed, it opens again with the new text. The timer
    // set below already runs during that closing.
    if (m_NotifyKind == NotifyMessage || m_NotifyKind == NotifyMessage2) {
        m_NotifyAnim.InvertClip(kClipOpen, kClipClose);
        m_WindowState = WindowClosing;
    }
    // A kind outside the known range is treated as an ordinary message.
    m_NotifyKind = static_cast<u8>(kind >= NotifyNone && kind <= NotifyCounter ? kind : int{NotifyMessage});
    m_NotifyLength = std::min(text.length(), MaxNotifyText);
    for (int i = 0; i < m_NotifyLength; ++i) m_NotifyText[i] = text.data()[i];
    m_CounterValueShown = 0;
    m_MessageTimer = MessageTime;
    if (m_Counter) m_Counter->Reset();
    UpdateScoreCounter(true);
}

// Decides what should be shown, leaving the window itself to ProcessNotifyWindow. A message has
// precedence: a counter that becomes active meanwhile waits until the message time runs out, and
// takes over on the following call through the default case.
void cInGameGUILayer::ProcessNotifyNode(float dt)
{
    const bool counting = m_Counter && m_Counter->m_Active;
    switch (m_NotifyKind) {
    case NotifyMessage:
    case NotifyMessage2:
        m_MessageTimer -= dt;
        if (!(m_MessageTimer > 0)) m_NotifyKind = NotifyNone;
        break;
    case NotifyCounter:
        if (counting) {
            UpdateScoreCounter(false);
        } else {
            m_NotifyKind = NotifyNone;
            // Forced, because an unforced update returns early when nothing is counting and would
            // leave the old number visible.
            UpdateScoreCounter(true);
        }
        break;
    default:
        if (counting) {
            m_NotifyKind = NotifyCounter;
            UpdateScoreCounter(true);
        }
        break;
    }
}

void cInGameGUILayer::SetMessageText()
{
    m_CompTextNode.Show();
    m_CompTextNode.SetScaleText(GetNotifyText(), 0.0f, kMinTextSize);
    PlaceMessageText();
}

// The text object has a world matrix of its own, so it must be copied from the node's rectangle
// whenever the window may have moved. Nodes that are missing or not text are skipped.
void cInGameGUILayer::PlaceMessageText()
{
    cGUIQEMovieNode* node = m_CompTextNode.GetNode();
    if (!node || node->GetKind() != cGUIQEMovieNode::Kind_Text) return;
    auto* text = static_cast<cGUIQETextNode*>(node);
    if (text->GetTextObject() && text->GetRectangle())
        text->GetTextObject()->SetWorldMatrix(text->GetRectangle()->getWorldMatrix());
}

void cInGameGUILayer::ProcessNotifyWindow()
{
    if (m_NotifyUnusable) return;
    const bool message = m_NotifyKind == NotifyMessage || m_NotifyKind == NotifyMessage2;
    // Done before the switch so that a window opening in this call can still show its text; from
    // the next call on the text follows the pause icon again.
    if (m_PauseIconSpace && m_PauseIconSpace->isEffectiveVisible())
        m_CompTextNode.Show();
    else
        m_CompTextNode.Hide();
    // Moves at most one state per call: closed, opening, open, closing, closed. A message that
    // expires during opening does not cut the clip short; the window reaches open first and starts
    // closing on the next call.
    switch (m_WindowState) {
    case WindowClosed:
        if (message) {
            m_CompTextNode.Show();
            m_NotifyWindowNode.Show();
            StartClip(m_NotifyAnim, kClipOpen);
            SetMessageText();
            m_WindowState = WindowOpening;
        }
        break;
    case WindowOpening:
        PlaceMessageText();
        if (!m_NotifyAnim.m_Playing) m_WindowState = WindowOpen;
        break;
    case WindowOpen:
        PlaceMessageText();
        if (!message) {
            StartClip(m_NotifyAnim, kClipClose);
            m_WindowState = WindowClosing;
        }
        break;
    case WindowClosing:
        PlaceMessageText();
        if (!m_NotifyAnim.m_Playing) {
            m_WindowState = WindowClosed;
            HideNotifyWindow();
        }
        break;
    default:
        break;
    }
}

void cInGameGUILayer::HideNotifyWindow()
{
    // The text is emptied as well as hidden, so that showing the node again cannot bring back an
    // old message.
    if (m_CompTextNode.AsText()) m_CompTextNode.SetScaleText(Qe::PureUcs2(), 0.0f, kMinTextSize);
    m_CompTextNode.Hide();
    m_NotifyWindowNode.Hide();
}

// With force the counter is shown or hidden afresh, as needed after a change of state. Without it
// only a running counter is refreshed.
void cInGameGUILayer::UpdateScoreCounter(bool force)
{
    if (!m_CounterTextNode.IsValid()) return;
    const bool counting = m_Counter && m_Counter->m_Active;
    if (force) {
        if (!counting || m_NotifyDisabled) {
            m_CounterTextNode.Hide();
            return;
        }
    } else if (!counting) {
        return;
    }
    // Past the checks above m_Counter cannot be null, since counting is true on both paths. Text
    // is laid out again only for a new value: with 500 shown, another 500 is skipped and 501 is
    // written.
    if (force || m_Counter->m_Value != m_CounterValueShown) {
        m_CounterValueShown = m_Counter->m_Value;
        const Qe::PureUcs2 text(m_Counter->m_Text);
        m_NotifyLength = std::min(text.length(), MaxNotifyText);
        for (int i = 0; i < m_NotifyLength; ++i) m_NotifyText[i] = text.data()[i];
        m_CounterTextNode.Show();
        m_CounterTextNode.SetScaleText(GetNotifyText(), 0.0f, kMinTextSize);
    }
    // Has the last word over the Show above: the counter is visible only when the table's dot
    // matrix size is above 1.
    if (m_LargeDotMatrix)
        m_CounterTextNode.Show();
    else
        m_CounterTextNode.Hide();
}

void cInGameGUILayer::ResetNotify()
{
    m_NotifyKind = NotifyNone;
    // Only a half-open window has to be turned round here. An open one closes by itself, because
    // the next ProcessNotifyWindow finds no message.
    if (m_WindowState == WindowOpening && m_Movie && m_Movie->IsShown()) {
        m_NotifyAnim.InvertClip(kClipOpen, kClipClose);
        m_NotifyAnim.m_Playing = true;
        m_WindowState = WindowClosing;
    }
    UpdateScoreCounter(true);
}

void cInGameGUILayer::DisableNotifyWindow(bool keepWindow)
{
    // Set before the forced counter update at the end, which hides the counter when it sees this
    // flag.
    m_NotifyDisabled = true;
    if (!keepWindow) {
        m_NotifyAnim.SetTo(0);
        m_NotifyAnim.m_Playing = false;
        HideNotifyWindow();
        m_WindowState = WindowClosed;
    }
    m_NotifyKind = NotifyNone;
    if (m_Counter) m_Counter->Reset();
    UpdateScoreCounter(true);
}

void cInGameGUILayer::EnableNotifyWindow()
{
    const TableHudLayout layout(userProfile.tableHudLayout());
    if (!layout.notifyWindow() || m_NotifyUnusable) {
        // Off in the player's layout, or the window lacks its parts.
        m_NotifyDisabled = true;
        m_NotifyKind = NotifyNone;
        if (m_Counter) m_Counter->Reset();
        return;
    }
    m_NotifyDisabled = false;
    const bool message = m_NotifyKind == NotifyMessage || m_NotifyKind == NotifyMessage2;
    // Puts the animation back to its start with the window hidden, the pose from which the closed
    // state begins.
    auto rest = [this]() {
        m_NotifyAnim.SetTo(0);
        m_NotifyAnim.m_Playing = false;
        HideNotifyWindow();
    };
    // Brings the kept window state in line with the animation, which Activate may just have bound
    // anew. A window that was closing is dropped together with its message.
    switch (m_WindowState) {
    case WindowClosing:
        rest();
        m_NotifyKind = NotifyNone;
        m_WindowState = WindowClosed;
        break;
    case WindowOpen:
        if (!message) {
            rest();
            m_WindowState = WindowClosed;
        } else {
            // The window was already fully open, so it jumps to the last frame of the opening clip
            // instead of playing it again.
            m_NotifyAnim.SetTo(m_NotifyAnim.ClipEnd(kClipOpen));
            m_NotifyAnim.m_Playing = false;
            m_NotifyWindowNode.Show();
            SetMessageText();
        }
        break;
    case WindowOpening:
        if (!message) {
            HideNotifyWindow();
            m_WindowState = WindowClosed;
        } else {
            // How far the clip had got is not kept, so an interrupted opening starts over.
            StartClip(m_NotifyAnim, kClipOpen);
            m_NotifyWindowNode.Show();
            SetMessageText();
        }
        break;
    default:
        // From closed, a message still pending is left in m_NotifyKind, and the next
        // ProcessNotifyWindow opens the window for it.
        rest();
        break;
    }
    UpdateScoreCounter(true);
}
