/*
 * Runs a set of pop-up screens in a scene of its own, over an optional background movie. A message
 * box handed to ActivateInstance, or a plain call to Open, leads through Activate to NavForward;
 * Deactivated undoes the opening, and both ways share the cursor and keyboard flags. m_State
 * steers everything: a rotation takes it from preparing through waiting to ready, and
 * ChangeOrientation makes it active again. The screen in m_Current survives that trip, whereas an
 * ordinary close clears it together with the history and the box. A box closed as displaced gets
 * the history saved into it, so that handing it over again reopens its last screen.
 */
#include "WOB_GUI/Layers/GUIPopupScreenLayer.h"

#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "GUI/GUIScreen.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "WOB_GUI/Layers/TabletScreenLayerHandler.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "WOB_GUI/Screens/PSP2/PopupScreens.h"
#include "qe/Camera.h"
#include "qe/Graphics.h"
#include "shell/Applet.h"
#include "shell/GameFlow.h"

GUI::tGUILayerClassRTI<cGUIPopupScreenLayer> cGUIPopupScreenLayer::s_ClassRTI(
    "cGUIPopupScreenLayer", [](tChildRTIClass& rti) {
        using L = cGUIPopupScreenLayer;
        rti.AddParent<GUI::cGUIScreenCollection>();
        rti.AddInterface(MakeWOBMemberInterface<cWOBGUIFlaggedRenderableLayerInterface, L, &L::m_FlaggedInterface>());
        rti.AddInterface(MakeWOBMemberInterface<cWOBScreenLayerInterface, L, &L::m_ScreenLayerInterface>());
        rti.AddInterface(MakeMsgBoxHandlerInterface<L, cGUIPopupScreenLayerInterface, &L::m_HandlerInterface>());
        // The two flags are written straight into their fields by offset; the camera and movie
        // names go through setter and getter pairs instead.
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("SupportOrientationChange",
                                                            RTI_OFFSET(L, m_SupportOrientationChange)));
        rti.AddProperty(new tSimpleRTIProperty<void*, bool>("NewCameraSettings", RTI_OFFSET(L, m_NewCameraSettings)));
        rti.AddProperty(new tManualRTIProperty<L, Qe::PureString>("Camera", &L::SetCameraName, &L::GetCameraName));
        rti.AddProperty(new tManualRTIProperty<L, Qe::PureString>("LandscapeMovie", &L::SetLandscapeMovieName,
                                                                   &L::GetLandscapeMovieName));
        rti.AddProperty(new tManualRTIProperty<L, Qe::PureString>("PortraitMovie", &L::SetPortraitMovieName,
                                                                   &L::GetPortraitMovieName));
        rti.AddProperty(new tManualRTIProperty<L, Qe::PureString>("BackgroundMovie", &L::SetBackgroundMovieName,
                                                                   &L::GetBackgroundMovieName));
    });

cGUIQEMovie* tWOBGUILayerInterface<cGUIPopupScreenLayer>::GetBackgroundMovie()
{
    return m_Layer->GetBackgroundMovie();
}

cGUIQEMovie* tWOBGUILayerInterface<cGUIPopupScreenLayer>::GetLandscapeMovie()
{
    return m_Layer->GetLandscapeMovie();
}

cGUIQEMovie* tWOBGUILayerInterface<cGUIPopupScreenLayer>::GetPortraitMovie()
{
    return m_Layer->GetPortraitMovie();
}

namespace {

// Depth-first search that tests the node itself before its children, so the model nearest the root
// along the first matching branch wins. A null node or a tree without a model gives null.
cGUIQEModelNode* popupFirstModel(cGUIQEMovieNode* node)
{
    if (!node) return nullptr;
    if (node->GetKind() == cGUIQEMovieNode::Kind_Model) return static_cast<cGUIQEModelNode*>(node);
    const Qe::DynamicArray<cGUIQEMovieNode*>& children = node->GetChildren();
    for (int i = 0; i < children.count; ++i)
        if (cGUIQEModelNode* found = popupFirstModel(children[i])) return found;
    return nullptr;
}

// Null while the GUI has no parameter holder, so callers must test the result.
GUI::cGUIKeyboardEventDispatcher* popupKeyRoot()
{
    GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    return holder ? holder->GetKeyEventHandlersRoot() : nullptr;
}

// The handler of a screen as the pop-up base, or null.
cPopupScreenBase* popupHandler(GUI::cGUIScreen* screen)
{
    GUI::cGUIScreenHandler* handler = screen ? screen->GetHandler() : nullptr;
    // A screen without a handler, or with one of another class, gives null; the class test is what
    // makes the cast below valid.
    if (!handler || !handler->GetClass()->IsInstanceOf(&cPopupScreenBase::s_ClassRTI)) return nullptr;
    return static_cast<cPopupScreenBase*>(handler);
}

cGUIPopupScreenMBoxInstance* popupInstance(cGUIMsgBoxInstance* instance)
{
    // The box is recognised by the class of the handler interface it carries, not by a type of its
    // own. A box with no interface set therefore counts as foreign.
    if (!instance || !instance->m_HandlerInterface ||
        !instance->m_HandlerInterface->IsInstanceOf(&cGUIPopupScreenLayerInterface::s_ClassRTI))
        return nullptr;
    return static_cast<cGUIPopupScreenMBoxInstance*>(instance);
}

} // namespace

cGUIPopupScreenLayer::cGUIPopupScreenLayer()
{
    // The background movies are initialised into this same scene, and touch rays are converted
    // against it.
    SetScene(&m_OwnScene);
}

cGUIPopupScreenLayer::~cGUIPopupScreenLayer()
{
    // The message-box service must drop its pointer before the member it points to dies. The calls
    // after it are guarded by flags or pointer checks, so they do nothing if Destroy has already
    // run.
    cGUIMsgBoxHandler::ForgetInterface(&m_HandlerInterface);
    ReleaseCursor();
    RemoveKeyboardHandler();
    ReleaseSceneCamera();
}

Qe::SharedPointer<cGUIQEMovie> cGUIPopupScreenLayer::MakeMovie(Qe::PureString name)
{
    // An empty name becomes a null pointer, which is how the rest of the layer recognises a movie
    // that is not configured.
    if (name.length() <= 0) return Qe::SharedPointer<cGUIQEMovie>();
    return Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie(name));
}

Qe::PureString cGUIPopupScreenLayer::MovieName(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    return movie ? movie->GetPath() : Qe::PureString();
}

// Builds one screen from a configuration block: "Handler" yields the logic object, the logic and
// the block yield the screen, and the screen joins the collection. Values that are not blocks are
// ignored, and a handler that cannot be made leaves the screen out.
void cGUIPopupScreenLayer::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    if (!node.value.isBlock()) return;
    const Qe::Config* block = node.value.getConfig();
    const Qe::ConfigValue* handler = block ? block->findConfigValue("Handler") : nullptr;
    if (!handler) {
        log_menus.write(Qe::ERROR, "menus: pop-up screen %n has no \"Handler\"; left out", node.name);
        return;
    }
    cOrientedScreenHandler* logic = MakeScreenHandler(*handler, serializer, node.name);
    if (!logic) return;
    GUI::cGUIScreen* screen = MakeScreenOfBlock(logic, node, m_SupportOrientationChange, this);
    // A handler named by class reads its own keys from the screen's block.
    // The keys the layer reads itself are claimed so the build-time check
    // does not take them for unknown ones.
    if (serializer && !handler->isBlock()) {
        cObjectPtr object(logic, logic->GetClass());
        static const char* const kPopupScreenKeys[] = {"Handler", "Movie", "MovieP"};
        serializer->ClaimKeys(object, kPopupScreenKeys, 3);
        serializer->CreateObject(node, object);
        // An empty object with no keys replaces the claim once the block has been read, so that it
        // does not carry over to the next object.
        serializer->ClaimKeys(cObjectPtr(), nullptr, 0);
    }
    AddScreen(screen);
}

// ---- background, camera, cursor, keys -----------------------------------------------------------

void cGUIPopupScreenLayer::SetupBackgroundMovie()
{
    Qe::SharedPointer<cGUIQEMovie> wanted = m_Configured;
    // With orientation support the low bit picks the movie: 0 and 2 take landscape, 1 and 3
    // portrait, and m_Configured is not used. If the chosen one is null, the layer has no
    // background.
    if (m_SupportOrientationChange) wanted = (m_Orientation & 1) ? m_PortraitMovie : m_LandscapeMovie;
    // Turning from 0 to 2 wants the same movie, so a background already on screen plays on
    // undisturbed.
    if (wanted.get() == m_BackgroundMovie.get()) return;
    // Must come before the assignment, because HideBackground acts on whatever m_BackgroundMovie
    // points to.
    HideBackground();
    m_BackgroundMovie = wanted;
}

// Expects m_Orientation to be set already. The movie is chosen first because SetupCamera searches
// the current background for its camera.
void cGUIPopupScreenLayer::ChangeBackgroundOrientation()
{
    SetupBackgroundMovie();
    ShowBackground();
    SetupCamera();
}

void cGUIPopupScreenLayer::SetupCamera()
{
    // Without a camera in the background the screens draw through the
    // scene's own (left unchanged).
    cGUIQEModelNode* model = m_BackgroundMovie ? popupFirstModel(m_BackgroundMovie->GetRoot()) : nullptr;
    Qe::Fp::Space* space = model && m_CameraName.length() > 0 ? model->FindSpaceByName(m_CameraName.view()) : nullptr;
    // A missing space counts as type 0 and leaves through the same return as a space that has the
    // right name but is no camera.
    const u32 kind = space ? static_cast<u32>(space->typeInfo().id()) : 0;
    if (kind != Qe::Fp::PerspectiveCamera::TypeId && kind != Qe::Fp::OrthoCamera::TypeId) return;
    Qe::Fp::Camera* fitted = m_RenderCamera.Setup(static_cast<Qe::Fp::Camera*>(space), m_SupportOrientationChange,
                                                  m_NewCameraSettings, m_Orientation);
    // If no fitted camera comes back, the scene keeps the one it had.
    if (fitted) m_OwnScene.explicitCamera = fitted;
}

// Clears the scene's camera only if it is one of the two held by m_RenderCamera; a camera set from
// elsewhere stays.
void cGUIPopupScreenLayer::ReleaseSceneCamera()
{
    if (m_OwnScene.explicitCamera == &m_RenderCamera.m_Ortho ||
        m_OwnScene.explicitCamera == &m_RenderCamera.m_Perspective)
        m_OwnScene.explicitCamera = nullptr;
}

void cGUIPopupScreenLayer::ShowBackground()
{
    if (m_BackgroundMovie && !m_BackgroundMovie->IsShown()) m_BackgroundMovie->Show();
}

void cGUIPopupScreenLayer::HideBackground()
{
    if (m_BackgroundMovie && m_BackgroundMovie->IsShown()) m_BackgroundMovie->Hide();
}

// The flag pairs each ShowCursor with one HideCursor, so Activate and ChangeOrientation may both
// ask without the requests piling up.
void cGUIPopupScreenLayer::RequestCursor()
{
    if (m_CursorRequested) return;
    gApplet.ShowCursor();
    m_CursorRequested = true;
}

void cGUIPopupScreenLayer::ReleaseCursor()
{
    if (!m_CursorRequested) return;
    gApplet.HideCursor();
    m_CursorRequested = false;
}

void cGUIPopupScreenLayer::AddKeyboardHandler()
{
    if (m_KeyboardAdded) return;
    // Without a dispatcher the flag stays false, and the next call tries again.
    if (GUI::cGUIKeyboardEventDispatcher* root = popupKeyRoot()) {
        root->AddHandler(&m_KeyboardHandler, true);
        m_KeyboardAdded = true;
    }
}

void cGUIPopupScreenLayer::RemoveKeyboardHandler()
{
    if (!m_KeyboardAdded) return;
    // The handler is removed by id, so KeyboardId must match the id given in PostInitialize. The
    // flag is cleared even if the dispatcher has gone.
    if (GUI::cGUIKeyboardEventDispatcher* root = popupKeyRoot()) root->RemoveHandler(KeyboardId);
    m_KeyboardAdded = false;
}

// ---- stages ---------------------------------------------------------------------------------------

void cGUIPopupScreenLayer::Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics)
{
    m_Orientation = static_cast<s8>(GUI::gGUI.GetOrientation() & 3);
    // All configured movies are loaded whatever the orientation, so a later turn only has to
    // switch pointers.
    for (Qe::SharedPointer<cGUIQEMovie>* movie : {&m_LandscapeMovie, &m_PortraitMovie, &m_Configured})
        if (*movie) (*movie)->Initialize(repository, graphics, &m_OwnScene);
    SetupBackgroundMovie();
    cGUIScreenCollection::Initialize(repository, graphics);
}

void cGUIPopupScreenLayer::PostInitialize()
{
    // Priority and id are set before the handler can reach the dispatcher, which happens only on
    // opening or after a turn.
    m_KeyboardHandler.SetPriority(KeyboardPriority);
    m_KeyboardHandler.SetId(KeyboardId);
    cGUIScreenCollection::PostInitialize();
    for (Qe::SharedPointer<cGUIQEMovie>* movie : {&m_LandscapeMovie, &m_PortraitMovie, &m_Configured})
        if (*movie) (*movie)->PostInitialize();
    m_State = StateIdle;
}

void cGUIPopupScreenLayer::Destroy()
{
    cGUIMsgBoxHandler::ForgetInterface(&m_HandlerInterface);
    // Idle has to be set before Deactivated, which in the preparing or waiting state would keep
    // the current screen for reopening instead of letting everything go.
    m_State = StateIdle;
    Deactivated();
    cGUIScreenCollection::Destroy();
    // Hiding needs the pointer that the last line of this method drops.
    HideBackground();
    ReleaseSceneCamera();
    m_BackgroundMovie = m_LandscapeMovie = m_PortraitMovie = m_Configured = Qe::SharedPointer<cGUIQEMovie>();
}

// ---- opening and closing --------------------------------------------------------------------------

void cGUIPopupScreenLayer::Activate(const Qe::PureString& screenName, unsigned parameter)
{
    AddKeyboardHandler();
    // Kept because ChangeOrientation passes it to the screen when the opening has to wait for a
    // turn.
    m_Parameter = parameter;
    RequestCursor();
    const bool rotating = GUI::gGUI.IsOrientationChangePending();
    bool handled = false;
    if (m_SupportOrientationChange) {
        const s8 orientation = static_cast<s8>(GUI::gGUI.GetOrientation() & 3);
        // The GUI may have turned while the layer was closed. With the layer at 0 and the GUI at
        // 1, the portrait background and its camera are set up here; the state becomes active, or
        // ready if another turn is still pending.
        if (orientation != m_Orientation) {
            m_Orientation = orientation;
            ChangeBackgroundOrientation();
            m_State = rotating ? StateReady : StateActive;
            handled = true;
        } else if (rotating) {
            // The background is left alone here, since ChangeOrientation will choose and show it
            // once the turn is done.
            m_State = StateReady;
            handled = true;
        }
    }
    if (!handled) {
        m_State = StateActive;
        ShowBackground();
        SetupCamera();
    }
    GUI::cGUIScreen* screen = GetScreenByName(screenName);
    if (!screen) {
        // Nothing opens: the layer lets go at once (an inactive layer is
        // not processed), and the box ends unanswered.
        log_menus.write(Qe::ERROR, "menus: pop-up layer %n has no screen %n", GetLayerName(), screenName);
        m_State = StateIdle;
        Deactivated();
        return;
    }
    if (m_State == StateReady) {
        // The screen opens once the layer has turned (ChangeOrientation).
        m_History.add(screen);
        m_Current = screen;
        return;
    }
    NavForward(screenName, parameter, 0);
}

// Ends the layer in one of two ways. Screens, cursor and keyboard are let go in both; only outside
// a rotation are the current screen, the history and the box dropped too.
void cGUIPopupScreenLayer::Deactivated()
{
    if (m_Current && m_Current->IsActive()) m_Current->Deactivated();
    for (int i = 0; i < m_Background.count; ++i)
        if (m_Background[i]->IsActive()) m_Background[i]->Deactivated();
    m_Background.removeAll();
    ReleaseCursor();
    RemoveKeyboardHandler();
    if (m_State == StatePreparing || m_State == StateWaiting) {
        // Closed for a rotation: the screen stays named and opens again
        // once the layer has turned.
        m_State = StateReady;
        return;
    }
    m_Current = nullptr;
    m_History.removeAll();
    m_VisitLog.removeAll();
    m_Instance.Clear();
    m_State = StateIdle;
}

void cGUIPopupScreenLayer::Open(const Qe::PureString& name, unsigned parameter)
{
    // An open layer puts the new screen on top of those it has; an idle one must first go through
    // the full set-up in Activate.
    if (m_State != StateIdle)
        NavForward(name, parameter, 0);
    else
        Activate(name, parameter);
}

void cGUIPopupScreenLayer::ActivateInstance(cGUIMsgBoxInstance* instance)
{
    cGUIPopupScreenMBoxInstance* popup = popupInstance(instance);
    if (!popup) return;
    m_Instance = instance;
    m_History.removeAll();
    // A box that was displaced earlier brings back its screens, oldest first; a fresh one has none
    // and opens the screen it names.
    for (int i = 0; i < popup->GetHistoryCount(); ++i) m_History.add(popup->GetHistory(i));
    if (m_History.count > 0) {
        ReActivate();
        return;
    }
    Open(Qe::PureString(popup->m_ScreenName), static_cast<unsigned>(popup->m_Parameter));
}

void cGUIPopupScreenLayer::ReActivate()
{
    if (m_History.count == 0) return;
    GUI::cGUIScreen* last = m_History[m_History.count - 1];
    // The last screen is taken off because opening it adds it again. With A and B saved, B is
    // reopened and A stays beneath it.
    m_History.removeAt(m_History.count - 1);
    const cPopupScreenBase* handler = popupHandler(last);
    const cGUIPopupScreenMBoxInstance* popup = popupInstance(m_Instance.Get());
    // The screen's own parameter wins if it is 0 or more, then the box's, then 0. A handler
    // reporting -1 with a box holding 5 opens with 5.
    const int parameter = handler && handler->GetActivationParameter() >= 0 ? handler->GetActivationParameter()
                          : popup                                          ? popup->m_Parameter
                                                                           : 0;
    const Qe::String name(last->GetName());
    Open(Qe::PureString(name), static_cast<unsigned>(parameter));
}

void cGUIPopupScreenLayer::DeactivateInstance(cGUIMsgBoxInstance* instance)
{
    // A call for a box other than the current one must not close the screen now showing.
    if (!instance || instance != m_Instance.Get()) return;
    if (cGUIPopupScreenMBoxInstance* popup = popupInstance(instance)) {
        // Saving has to precede Deactivate, because Deactivated empties m_History. Any result
        // other than displaced clears the saved list, so the box starts afresh next time.
        if (instance->m_Result == cGUIMsgBoxInstance::ResultDisplaced)
            popup->SaveHistory(m_History.data(), m_History.count);
        else
            popup->ClearHistory();
    }
    Deactivate(instance->m_Result);
}

// ---- frames ---------------------------------------------------------------------------------------

void cGUIPopupScreenLayer::Process(float dt)
{
    cGUIScreenCollection::Process(dt);
    // An inactive layer goes on only while m_Parameter holds the value that the rotation code puts
    // there.
    if (!IsActive() && m_Parameter != OrientationParameter) return;
    if (m_BackgroundMovie && m_BackgroundMovie->IsShown()) m_BackgroundMovie->Process(dt);
    if (m_State == StatePreparing) {
        if (m_Current && m_Current->IsActive()) {
            const u8 state = m_Current->GetState();
            // A screen in the middle of opening or closing is left to finish; the state stays at
            // preparing, so the test is repeated next frame.
            if (state == GUI::cGUIScreen::StatePreActivating || state == GUI::cGUIScreen::StateActivating ||
                state == GUI::cGUIScreen::StateDeactivating)
                return;
            m_Current->Deactivate(OrientationParameter);
        }
        m_State = StateWaiting;
    }
    // Reached in the same frame when no screen is active, so an empty layer becomes ready without
    // delay.
    if (m_State == StateWaiting && (!m_Current || !m_Current->IsActive())) {
        // Replaces the parameter the screen was first opened with, so ChangeOrientation reopens it
        // with this one.
        m_Parameter = OrientationParameter;
        Deactivated();
        m_State = StateReady;
    }
}

void cGUIPopupScreenLayer::Render()
{
    GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    Qe::Graphics* graphics = holder ? holder->GetGraphics() : nullptr;
    if (!graphics) return;
    cGUIScreenCollection::Render();
    graphics->clear(2);
    m_OwnScene.render(*graphics, Qe::RenderFlags());
}

void cGUIPopupScreenLayer::Render(int flags)
{
    // Passes without this flag draw nothing from this layer.
    if (flags & 0x800) Render();
}

void cGUIPopupScreenLayer::OnResolutionChanged()
{
    // A hidden background needs no refit, because Activate and ChangeOrientation set the camera up
    // themselves.
    if (m_BackgroundMovie && m_BackgroundMovie->IsShown()) SetupCamera();
}

// ---- rotation -------------------------------------------------------------------------------------

void cGUIPopupScreenLayer::PrepareForOrientationChange()
{
    // Only marks the wish; Process closes the screen over the following frames and moves the state
    // on to ready.
    m_State = StatePreparing;
}

// Does in one call what Process spreads over frames: a screen still active after Deactivate is
// ended by Deactivated without waiting for its closing.
void cGUIPopupScreenLayer::BeReadyForOrientationChangeNow()
{
    m_Parameter = OrientationParameter;
    if (m_Current && m_Current->IsActive()) m_Current->Deactivate(OrientationParameter);
    // Deactivated checks for this state to keep m_Current, which ChangeOrientation needs for
    // reopening.
    m_State = StateWaiting;
    Deactivated();
    m_State = StateReady;
}

void cGUIPopupScreenLayer::ChangeOrientation(int orientation)
{
    m_Orientation = static_cast<s8>(orientation & 3);
    ChangeBackgroundOrientation();
    if (m_Current) {
        // Deactivated took the handler and the cursor request away for the turn, so both are
        // claimed again here.
        AddKeyboardHandler();
        m_Current->Activate(m_Parameter);
    }
    RequestCursor();
    m_State = StateActive;
}

// ---- input ----------------------------------------------------------------------------------------

bool cGUIPopupScreenLayer::OnButtonEvent(GUI::sButtonEventData& event)
{
    cPopupScreenBase* popup = popupHandler(m_Current);
    // The back action needs a settled screen: during a game-flow change or a transition the press
    // goes to the screen as an ordinary event. The test of popup also guards the GetState call,
    // since a null m_Current gives a null popup.
    if (event.type == GUI::sButtonEventData::Pressed && (event.button == 1 || event.button == 12) &&
        !gameFlow.isChanging() && m_State == StateActive && popup &&
        m_Current->GetState() == GUI::cGUIScreen::StateActive) {
        popup->OnDefaultBack();
        return true;
    }
    if (m_Current) m_Current->OnButtonEvent(event);
    // True even without a screen, so the event counts as handled while the layer receives input.
    return true;
}

bool cGUIPopupScreenLayer::OnTouchEvent(GUI::sTouchEventData& event)
{
    // The event is changed in place, so the screen receives a ray in this layer's scene.
    GUI::ConvertToSceneRay(event, &m_OwnScene);
    if (m_Current) m_Current->OnTouchEvent(event);
    return true;
}

void cGUIPopupScreenLayer::OnGestureEvent(GUI::sGestureData& gesture)
{
    GUI::ConvertToSceneRay(gesture, &m_OwnScene);
    if (m_Current) m_Current->OnGestureEvent(gesture);
    // With no return value to report through, the gesture itself is marked as consumed, whether or
    // not a screen took it.
    gesture.flags |= GUI::sGestureData::FlagConsumed;
}
