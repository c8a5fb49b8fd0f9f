/*
 * Runs a full-screen menu layer around one background movie, with its screens, shared components
 * and handler starting and stopping together. Initialize and PostInitialize come first, then
 * Activate, then Process each frame; once no screen is active and no turn is under way, Process
 * winds the layer down through Deactivated. A device turn is a small state machine: a request lets
 * the screens finish, the layer reports ready, and ChangeOrientation swaps the movie and brings
 * the same screen back. Input goes to the current screen first. Cursor, keyboard handler and scene
 * camera are claimed outside the layer, so flags and pointer checks pair each claim with its
 * release.
 */
#include "WOB_GUI/Layers/WOBScreenLayer.h"

#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "GUI/GUIScreen.h"
#include "GUI/Components/BasicGUIComponent.h"
#include "WOB_GUI/Layers/TabletScreenLayerHandler.h"
#include "WOB_GUI/Layers/WOBScreenLayerHandler.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qe/Print.h"
#include "qe/Scene.h"
#include "shell/Applet.h"
#include "shell/Engine.h"

GUI::tGUILayerClassRTI<cWOBScreenLayer> cWOBScreenLayer::s_ClassRTI("cWOBScreenLayer", [](tChildRTIClass& rti) {
    rti.AddParent<GUI::cGUIScreenCollection>();
    // Menu objects find these interfaces through the class record. Each definition stores a member
    // pointer and turns a layer's address into the address of the interface object inside it, so
    // no cast between the unrelated classes is needed.
    rti.AddInterface(
        MakeWOBMemberInterface<cWOBScreenLayerInterface, cWOBScreenLayer, &cWOBScreenLayer::m_ScreenLayerInterface>());
    rti.AddInterface(MakeWOBMemberInterface<cWOBGUIFlaggedRenderableLayerInterface, cWOBScreenLayer,
                                            &cWOBScreenLayer::m_FlaggedInterface>());
    // Simple properties write straight into the field at this offset and run no code. Values that
    // must create or own something, such as movies and the handler, use manual properties with a
    // setter instead.
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("SupportOrientationChange",
                                                        RTI_OFFSET(cWOBScreenLayer, m_SupportOrientation)));
    rti.AddProperty(new tManualRTIProperty<cWOBScreenLayer, Qe::PureString>(
        "LandscapeMovie", &cWOBScreenLayer::SetLandscapeMovieName, &cWOBScreenLayer::GetLandscapeMovieName));
    rti.AddProperty(new tManualRTIProperty<cWOBScreenLayer, Qe::PureString>(
        "PortraitMovie", &cWOBScreenLayer::SetPortraitMovieName, &cWOBScreenLayer::GetPortraitMovieName));
    rti.AddProperty(new tManualRTIProperty<cWOBScreenLayer, Qe::PureString>(
        "BackgroundMovie", &cWOBScreenLayer::SetBackgroundMovieName, &cWOBScreenLayer::GetBackgroundMovieName));
    rti.AddProperty(new tManualObjPtrRTIProperty<cWOBScreenLayer, cWOBScreenLayerHandler>(
        "Handler", &cWOBScreenLayer::SetHandler, &cWOBScreenLayer::GetHandler));
    rti.AddProperty(
        new tSimpleRTIProperty<void*, bool>("RenderToPrimary", RTI_OFFSET(cWOBScreenLayer, m_RenderToPrimary)));
    rti.AddProperty(
        new tSimpleRTIProperty<void*, bool>("RenderToSecondary", RTI_OFFSET(cWOBScreenLayer, m_RenderToSecondary)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("PauseMenu", RTI_OFFSET(cWOBScreenLayer, m_PauseMenu)));
    // The value ends up in m_FitCamera, which SetupCamera hands to the render camera each time the
    // camera is set.
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("NewCameraSettings", RTI_OFFSET(cWOBScreenLayer, m_FitCamera)));
    rti.AddProperty(new tManualRTIProperty<cWOBScreenLayer, Qe::PureString>("Camera", &cWOBScreenLayer::SetCameraName,
                                                                             &cWOBScreenLayer::GetCameraName));
    rti.AddProperty(new tManualObjPtrRTIProperty<cWOBScreenLayer, GUI::cGUIScreenCollectionNavigationInterface>(
        "NavigationInterface", &cWOBScreenLayer::SetNavigationInterface, &cWOBScreenLayer::GetNavigationInterface));
});

// ---- the interface ------------------------------------------------------------

void tWOBGUILayerInterface<cWOBScreenLayer>::SetOwner(cWOBMenuObject* owner)
{
    // These forwarders are defined here because the layer is only forward-declared where the
    // header declares the specialisation; their bodies need the full class.
    m_Layer->SetOwner(owner);
}

void tWOBGUILayerInterface<cWOBScreenLayer>::SetResolution()
{
    m_Layer->SetResolution();
}

Qe::Fp::Space* tWOBGUILayerInterface<cWOBScreenLayer>::Get3DCameraSpace()
{
    return m_Layer->Get3DCameraSpace();
}

cGUIQEMovie* tWOBGUILayerInterface<cWOBScreenLayer>::GetBackgroundMovie()
{
    return m_Layer->GetBackgroundMovie();
}

cGUIQEMovie* tWOBGUILayerInterface<cWOBScreenLayer>::GetLandscapeMovie()
{
    return m_Layer->GetLandscapeMovie();
}

cGUIQEMovie* tWOBGUILayerInterface<cWOBScreenLayer>::GetPortraitMovie()
{
    return m_Layer->GetPortraitMovie();
}

// ---- helpers --------------------------------------------------------------------

namespace {

// The first model node of a movie, depth first from its root.
cGUIQEModelNode* firstModelNode(cGUIQEMovieNode* node)
{
    if (!node) return nullptr;
    if (node->GetKind() == cGUIQEMovieNode::Kind_Model) return static_cast<cGUIQEModelNode*>(node);
    const Qe::DynamicArray<cGUIQEMovieNode*>& children = node->GetChildren();
    for (int i = 0; i < children.count; ++i)
        if (cGUIQEModelNode* found = firstModelNode(children[i])) return found;
    return nullptr;
}

// Only the first model is searched. A space of this name in a second model is not found and the
// result is null, as it is for a missing movie.
Qe::Fp::Space* findMovieSpace(const cGUIQEMovie* movie, Qe::PureString name)
{
    cGUIQEModelNode* model = movie ? firstModelNode(movie->GetRoot()) : nullptr;
    return model ? model->FindSpaceByName(name) : nullptr;
}

Qe::PureString movieName(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    return movie ? movie->GetPath() : Qe::PureString();
}

} // namespace

// ---- the layer ------------------------------------------------------------------

cWOBScreenLayer::cWOBScreenLayer()
{
    // Layers built outside a menu object draw into the GUI scene.
    if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) SetScene(&holder->GetScene());
}

cWOBScreenLayer::~cWOBScreenLayer()
{
    // The scene may still point at a camera inside m_RenderCamera, a member that is destroyed
    // right after this body.
    ReleaseSceneCamera();
    HideCursor();
    // The dispatcher was given the address of m_KeyboardHandler, so the entry has to go before
    // that member does. After a normal Deactivated the flag is already false and this is skipped.
    if (m_KeyboardAdded) {
        if (GUI::cGUIKeyboardEventDispatcher* root =
                GUI::gGUI.GetParamHolder() ? GUI::gGUI.GetParamHolder()->GetKeyEventHandlersRoot() : nullptr)
            root->RemoveHandler(KeyboardId);
        m_KeyboardAdded = false;
    }
    delete m_Handler;
    m_Handler = nullptr;
}

Qe::SharedPointer<cGUIQEMovie> cWOBScreenLayer::MakeMovie(Qe::PureString name) const
{
    // An empty name gives an empty pointer, so setting a movie key to nothing removes that movie.
    // The new movie is not initialised here: the layer does that in Initialize and PostInitialize,
    // so the names have to be set before those run.
    if (name.length() <= 0) return Qe::SharedPointer<cGUIQEMovie>();
    return Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie(name));
}

void cWOBScreenLayer::SetLandscapeMovieName(Qe::PureString name)
{
    m_LandscapeMovie = MakeMovie(name);
}

void cWOBScreenLayer::SetPortraitMovieName(Qe::PureString name)
{
    m_PortraitMovie = MakeMovie(name);
}

void cWOBScreenLayer::SetBackgroundMovieName(Qe::PureString name)
{
    m_ConfiguredBackground = MakeMovie(name);
}

Qe::PureString cWOBScreenLayer::GetLandscapeMovieName() const
{
    return movieName(m_LandscapeMovie);
}

Qe::PureString cWOBScreenLayer::GetPortraitMovieName() const
{
    return movieName(m_PortraitMovie);
}

Qe::PureString cWOBScreenLayer::GetBackgroundMovieName() const
{
    return movieName(m_ConfiguredBackground);
}

void cWOBScreenLayer::SetHandler(cWOBScreenLayerHandler* handler)
{
    // Setting the same handler again must stop here, or the delete below would destroy the object
    // that is about to be kept.
    if (handler == m_Handler) return;
    // The layer owns its handler: a replaced one is deleted here, the last one in the destructor.
    delete m_Handler;
    m_Handler = handler;
    if (m_Handler) m_Handler->SetLayer(this);
}

void cWOBScreenLayer::SetNavigationInterface(GUI::cGUIScreenCollectionNavigationInterface* navigator)
{
    // Null leaves the present navigator in place. Otherwise the raw pointer goes into a shared
    // pointer, so the caller must not delete it afterwards.
    if (navigator) SetNavigator(Qe::SharedPointer<GUI::cGUIScreenCollectionNavigationInterface>(navigator));
}

void cWOBScreenLayer::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    if (!node.value.isBlock()) return;
    // The handler builds the screens, so it has to be set before the first screen block is read. A
    // block that comes earlier is logged and dropped, and is not retried later.
    if (!m_Handler) {
        log_menus.write(Qe::ERROR, "menus: screen layer %n has no handler; screen %n left out", GetLayerName(),
                        node.name);
        return;
    }
    m_Handler->CreateScreen(node, serializer);
}

cGUIQEMovie* cWOBScreenLayer::GetLandscapeMovie() const
{
    return m_LandscapeMovie ? m_LandscapeMovie.get() : m_ConfiguredBackground.get();
}

cGUIQEMovie* cWOBScreenLayer::GetPortraitMovie() const
{
    return m_PortraitMovie ? m_PortraitMovie.get() : m_ConfiguredBackground.get();
}

// The spot itself stores its owner and nothing is counted. If A locks, B is refused and A may lock
// again; a single unlock by A then frees the spot, even after two locks. An unlock by B changes
// nothing. A null owner gets true on a free spot but leaves it free.
bool cWOBScreenLayer::Lock(void*& spot, void* owner)
{
    if (!spot) {
        spot = owner;
        return true;
    }
    return spot == owner;
}

void cWOBScreenLayer::Unlock(void*& spot, void* owner)
{
    if (spot == owner) spot = nullptr;
}

void cWOBScreenLayer::FreeSpots()
{
    m_RightMenuSpot = nullptr;
    m_InfoPaneSpot = nullptr;
    m_ScreenSpot = nullptr;
}

void cWOBScreenLayer::SetOwner(cWOBMenuObject* owner)
{
    m_Owner = owner;
    // Without a scene from the owner, the layer keeps the one it already has, such as the GUI
    // scene set by the constructor.
    if (owner && owner->GetScene()) SetScene(owner->GetScene());
}

void cWOBScreenLayer::SetupBackgroundMovie()
{
    Qe::SharedPointer<cGUIQEMovie> wanted = m_ConfiguredBackground;
    // The low bit tells the two movies apart: orientation 3 gives 3 & 1 = 1, portrait; orientation
    // 2 gives 0, landscape.
    if (m_SupportOrientation) wanted = (m_CurrentOrientation & 1) ? m_PortraitMovie : m_LandscapeMovie;
    // When the wanted movie is already in place it is left alone, so a shown background is not
    // hidden and shown again.
    if (wanted.get() == m_BackgroundMovie.get()) return;
    // Hiding works on m_BackgroundMovie, so it must come before the assignment; afterwards the old
    // movie could no longer be reached through it and would stay shown.
    HideBackground();
    m_BackgroundMovie = wanted;
}

void cWOBScreenLayer::ShowBackground()
{
    if (m_BackgroundMovie && !m_BackgroundMovie->IsShown()) m_BackgroundMovie->Show();
}

void cWOBScreenLayer::HideBackground()
{
    if (m_BackgroundMovie && m_BackgroundMovie->IsShown()) m_BackgroundMovie->Hide();
}

void cWOBScreenLayer::ShowCursor()
{
    // The flag lets the layer make one applet call to show the cursor and one to hide it, however
    // often Activate, ChangeOrientation or Deactivated run.
    if (m_CursorShown) return;
    gApplet.ShowCursor();
    m_CursorShown = true;
}

void cWOBScreenLayer::HideCursor()
{
    if (!m_CursorShown) return;
    gApplet.HideCursor();
    m_CursorShown = false;
}

void cWOBScreenLayer::SetupCamera()
{
    // The camera is looked up by name in the movie now in place, so this has to run after
    // SetupBackgroundMovie.
    Qe::Fp::Space* space = findMovieSpace(m_BackgroundMovie.get(), m_CameraName.view());
    Qe::Fp::Camera* camera = nullptr;
    const u32 kind = space ? static_cast<u32>(space->typeInfo().id()) : 0;
    // The name may belong to a space that is no camera. The cast below does not check, so the type
    // id must be compared first; with any other type the scene keeps the camera it had.
    if (kind == Qe::Fp::PerspectiveCamera::TypeId || kind == Qe::Fp::OrthoCamera::TypeId)
        camera = static_cast<Qe::Fp::Camera*>(space);
    if (!camera) return;
    Qe::Fp::Camera* fitted = m_RenderCamera.Setup(camera, m_SupportOrientation, m_FitCamera, m_CurrentOrientation);
    // The scene gets the fitted camera, not the movie's own. It can lie inside this layer, which
    // is why ReleaseSceneCamera must run before the layer goes.
    if (m_Scene && fitted) m_Scene->explicitCamera = fitted;
}

void cWOBScreenLayer::ChangeBackgroundOrientation()
{
    // The new movie is chosen and shown first, because the components, the handler and the camera
    // lookup below all take it from m_BackgroundMovie.
    SetupBackgroundMovie();
    ShowBackground();
    for (int i = 0; i < m_ComponentGroup.GetComponentCount(); ++i) {
        GUI::cGUIComponent* component = m_ComponentGroup.GetComponentByIndex(i);
        // The class record is asked before the static cast, since the group can hold components of
        // other classes.
        if (!component || !component->GetClass()->IsInstanceOf(&cBasicGUIComponent::s_ClassRTI)) continue;
        auto* basic = static_cast<cBasicGUIComponent*>(component);
        // Components that manage their movie themselves are passed over and keep what they have.
        if (basic->AutoHandleMovieChange()) basic->SetMovie(m_BackgroundMovie);
    }
    if (m_Handler) m_Handler->SetMovie(m_BackgroundMovie);
    SetupCamera();
}

void cWOBScreenLayer::Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics)
{
    // Masking keeps the orientation in 0 to 3, the same range that Activate and ChangeOrientation
    // store, so the values can be compared directly.
    m_CurrentOrientation = static_cast<u8>(GUI::gGUI.GetOrientation() & 3);
    // Both orientation movies are initialised, not just the one in use, so that a turn can switch
    // to the other without loading it then.
    for (Qe::SharedPointer<cGUIQEMovie>* movie : {&m_LandscapeMovie, &m_PortraitMovie, &m_ConfiguredBackground})
        if (*movie) (*movie)->Initialize(repository, graphics, m_Scene);
    SetupBackgroundMovie();
    // The handler learns its movie before its own Initialize runs.
    if (m_Handler) m_Handler->SetMovie(m_BackgroundMovie);
    cGUIScreenCollection::Initialize(repository, graphics);
    if (m_Handler) m_Handler->Initialize(repository, graphics);
    m_ComponentGroup.Initialize();
}

void cWOBScreenLayer::PostInitialize()
{
    m_KeyboardHandler.SetPriority(KeyboardPriority);
    m_KeyboardHandler.SetId(KeyboardId);
    cGUIScreenCollection::PostInitialize();
    if (m_SupportOrientation) {
        if (m_LandscapeMovie) m_LandscapeMovie->PostInitialize();
        // The pointer comparison keeps a movie held by both members from being post-initialised
        // twice.
        if (m_PortraitMovie && m_PortraitMovie.get() != m_LandscapeMovie.get()) m_PortraitMovie->PostInitialize();
    } else if (m_ConfiguredBackground) {
        m_ConfiguredBackground->PostInitialize();
    }
    m_ComponentGroup.PostInitialize();
    if (m_Handler) m_Handler->PostInitialize();
    m_OrientationState = Running;
    FreeSpots();
}

bool cWOBScreenLayer::IsKeyboardHandlerAdded() const
{
    return m_KeyboardAdded;
}

void cWOBScreenLayer::AddKeyboardHandler()
{
    // Activate and ChangeOrientation can both ask for the handler; the flag keeps it from being
    // registered twice. Without a dispatcher the flag stays false, so a later call tries again.
    if (m_KeyboardAdded) return;
    if (GUI::cGUIKeyboardEventDispatcher* root =
            GUI::gGUI.GetParamHolder() ? GUI::gGUI.GetParamHolder()->GetKeyEventHandlersRoot() : nullptr) {
        root->AddHandler(&m_KeyboardHandler, true);
        m_KeyboardAdded = true;
    }
}

void cWOBScreenLayer::Activate(const Qe::PureString& screenName, unsigned flags)
{
    AddKeyboardHandler();
    // Kept because the screen may have to be activated again after a turn, with these flags or
    // with the turn's own.
    m_ActivationFlags = flags;
    ShowCursor();

    bool handled = false;
    if (m_SupportOrientation) {
        const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
        // The device may have turned while the layer was inactive, so the orientation is read
        // again here. Without a parameter holder the stored value is compared with itself and no
        // change is seen.
        const u8 orientation = static_cast<u8>((holder ? holder->GetOrientation() : m_CurrentOrientation) & 3);
        if (orientation != m_CurrentOrientation) {
            m_CurrentOrientation = orientation;
            // The components are stopped before the movie under them is exchanged.
            m_ComponentGroup.Deactivated();
            ChangeBackgroundOrientation();
            if (GUI::gGUI.IsOrientationChangePending()) {
                // Another turn is still pending, so the group and the handler stay stopped;
                // ChangeOrientation will activate them when it arrives.
                m_OrientationState = Ready;
            } else {
                m_OrientationState = Running;
                m_ComponentGroup.Activate();
                if (m_Handler) m_Handler->Activate(static_cast<int>(flags));
            }
            // ChangeBackgroundOrientation has already shown the movie and set the camera, so the
            // ordinary start below must be skipped.
            handled = true;
        } else if (GUI::gGUI.IsOrientationChangePending()) {
            // The orientation still matches but is about to change. The layer reports ready at
            // once instead of starting the components and the handler only to stop them.
            m_ComponentGroup.Deactivated();
            m_OrientationState = Ready;
            handled = true;
        }
    }
    if (!handled) {
        m_OrientationState = Running;
        ShowBackground();
        m_ComponentGroup.Activate();
        SetupCamera();
        if (m_Handler) m_Handler->Activate(static_cast<int>(flags));
    }
    // Looked up after the branches above, since they may have exchanged the movie. The result is
    // null when its first model has no such space.
    m_3DCameraSpace = findMovieSpace(m_BackgroundMovie.get(), "3D_Cam_GUI");
    cGUIScreenCollection::Activate(screenName, flags);
}

bool cWOBScreenLayer::AnyScreenActive() const
{
    if (m_Current && m_Current->IsActive()) return true;
    for (int i = 0; i < m_Background.count; ++i)
        if (m_Background[i]->IsActive()) return true;
    return false;
}

bool cWOBScreenLayer::IsTurning() const
{
    return m_OrientationState != Running;
}

void cWOBScreenLayer::Process(float dt)
{
    // One line per screen the layer activates, whichever navigator chose it,
    // with the frame (the log shows the way a player took through the menus
    // and when).
    if (m_Current != m_LoggedScreen) {
        // A null current screen is remembered too, so the same screen is logged again when the
        // layer is reopened. A turn keeps m_Current and adds no line.
        m_LoggedScreen = m_Current;
        if (m_Current)
            log_menus.write(Qe::INFO, "screen: %n at frame %n", m_Current->GetName(), Qe::frameStatistics().frames);
    }
    // The screens: those winding down, then the current one. The current
    // screen stays named while the layer turns, so that it comes back.
    for (int i = 0; i < m_Background.count;) {
        GUI::cGUIScreen* screen = m_Background[i];
        if (screen->IsActive()) screen->Update(dt);
        // Update may have finished the screen, so it is asked again. On removal the index stays
        // put because another entry moves into the slot: with three screens and the second done,
        // removing index 1 leaves the third to be looked at there.
        if (screen->IsActive())
            ++i;
        else
            m_Background.removeAt(i);
    }
    if (m_Current && m_Current->IsActive()) m_Current->Update(dt);
    // While the layer turns, having no active screen is expected and must not end it; otherwise
    // the current screen would be forgotten and could not come back.
    if (!AnyScreenActive() && !IsTurning()) {
        // The last screen has finished: the layer winds itself down.
        if (m_Current || m_KeyboardAdded || m_CursorShown) Deactivated();
        return;
    }

    if (m_Handler) m_Handler->Update(dt);
    m_TouchHandler.Update(dt);
    m_ComponentGroup.Update(dt);
    if (m_BackgroundMovie && m_BackgroundMovie->IsShown()) m_BackgroundMovie->Process(dt);

    if (m_OrientationState == ChangeRequested) {
        // A screen in the middle of a transition is left to finish it. The request stays pending
        // and is looked at again next frame; the updates above have already run, so the transition
        // keeps moving.
        if (m_Current && (m_Current->GetState() == GUI::cGUIScreen::StateActivating ||
                          m_Current->GetState() == GUI::cGUIScreen::StateDeactivating))
            return;
        if (m_Current && m_Current->IsActive()) m_Current->Deactivate(OrientationFlags);
        m_ComponentGroup.Deactivate();
        if (m_Handler) m_Handler->Deactivate(0);
        m_OrientationState = WaitingForScreens;
    }
    // Tested in the same frame as the step above, so screens and components that stop at once make
    // the layer ready without waiting a frame.
    if (m_OrientationState == WaitingForScreens && !AnyScreenActive() && !m_ComponentGroup.IsProcessing()) {
        m_OrientationState = Ready;
        // Marked after the screens have finished, so the flags passed to Activate are saved before
        // the turn's value replaces them.
        MarkForOrientation();
        Deactivated();
    }
}

void cWOBScreenLayer::MarkForOrientation()
{
    // Only flags that are not the turn's own are saved, so marking twice loses nothing. With flags
    // 3, the first call saves 3 and sets 255; a second call sees 255 and leaves the 3 for
    // ChangeOrientation to restore.
    if (m_ActivationFlags != OrientationFlags) m_FlagsBeforeTurn = m_ActivationFlags;
    m_ActivationFlags = OrientationFlags;
}

void cWOBScreenLayer::Deactivated()
{
    // This ends everything at once, unlike Deactivate, after which Process keeps updating the
    // screens until they report inactive.
    m_ComponentGroup.Deactivated();
    if (m_Current && m_Current->IsActive()) m_Current->Deactivated();
    for (int i = 0; i < m_Background.count; ++i)
        if (m_Background[i]->IsActive()) m_Background[i]->Deactivated();
    m_Background.removeAll();
    // While the layer turns the current screen stays named: it is activated
    // again once the layer has turned.
    if (!IsTurning()) {
        m_Current = nullptr;
        m_History.removeAll();
        m_VisitLog.removeAll();
    }
    // The handler is told while the background is still shown; cursor, movie and keyboard are
    // released after it.
    if (m_Handler) m_Handler->Deactivated();
    HideCursor();
    HideBackground();
    if (m_KeyboardAdded) {
        if (GUI::cGUIKeyboardEventDispatcher* root =
                GUI::gGUI.GetParamHolder() ? GUI::gGUI.GetParamHolder()->GetKeyEventHandlersRoot() : nullptr)
            root->RemoveHandler(KeyboardId);
        m_KeyboardAdded = false;
    }
}

void cWOBScreenLayer::Destroy()
{
    Deactivated();
    cGUIScreenCollection::Destroy();
    HideBackground();
    ReleaseSceneCamera();
    if (m_Handler) m_Handler->Destroy();
}

// Only a camera belonging to this layer is taken out. If another layer has since put its own into
// the scene, that one stays.
void cWOBScreenLayer::ReleaseSceneCamera()
{
    // The scene outlives the layer: it must not keep drawing through the
    // layer's camera.
    if (m_Scene && (m_Scene->explicitCamera == &m_RenderCamera.m_Ortho ||
                    m_Scene->explicitCamera == &m_RenderCamera.m_Perspective))
        m_Scene->explicitCamera = nullptr;
}

void cWOBScreenLayer::PrepareForOrientationChange()
{
    // Only the request is noted. Process does the work over the following frames, and the caller
    // polls IsReadyForOrientationChange.
    m_OrientationState = ChangeRequested;
}

bool cWOBScreenLayer::IsReadyForOrientationChange() const
{
    return m_OrientationState == Ready;
}

void cWOBScreenLayer::BeReadyForOrientationChangeNow()
{
    MarkForOrientation();
    // The state must be set before Deactivated runs: it clears the current screen and the history
    // unless the layer is turning, and ChangeOrientation needs that screen.
    m_OrientationState = Ready;
    if (m_Current && m_Current->IsActive()) m_Current->Deactivate(OrientationFlags);
    // Forces the screen to its end in this call, where the Process path would wait for it to
    // finish.
    Deactivated();
    // Screens cut short like this may not have given up their spots, and a stale owner would keep
    // the next screen from locking them.
    FreeSpots();
}

void cWOBScreenLayer::ChangeOrientation(int orientation)
{
    m_CurrentOrientation = static_cast<u8>(orientation & 3);
    // The movie is exchanged first, so components, handler and screen all start on the new one.
    ChangeBackgroundOrientation();
    m_ComponentGroup.Activate();
    if (m_Handler) m_Handler->Activate(static_cast<int>(m_ActivationFlags));
    if (m_Current) {
        // The keyboard comes back with the screen.
        if (!m_KeyboardAdded) AddKeyboardHandler();
        // After a marked turn the screen receives 255 here, which lets it tell a return from a
        // turn from an ordinary opening.
        m_Current->Activate(m_ActivationFlags);
    }
    ShowCursor();
    m_OrientationState = Running;
    // The flags from before the turn come back only if they were replaced. When Activate itself
    // found a turn pending, the caller's flags were used directly and stay.
    if (m_ActivationFlags == OrientationFlags) m_ActivationFlags = m_FlagsBeforeTurn;
}

void cWOBScreenLayer::OnResolutionChanged()
{
    // A hidden background needs no fitting now, because the camera is set up again when the layer
    // is shown.
    if (m_BackgroundMovie && m_BackgroundMovie->IsShown()) SetupCamera();
    if (m_Handler) m_Handler->SetResolution();
}

void cWOBScreenLayer::SetResolution()
{
    if (m_Handler) m_Handler->SetResolution();
}

bool cWOBScreenLayer::OnButtonEvent(GUI::sButtonEventData& event)
{
    if (m_Current && m_Current->OnButtonEvent(event)) return true;
    return m_Handler ? m_Handler->OnButtonEvent(event) : false;
}

bool cWOBScreenLayer::OnTouchEvent(GUI::sTouchEventData& event)
{
    // The event is converted in place before anyone sees it, so the screen and the touch handler
    // both work with the same scene ray.
    GUI::ConvertToSceneRay(event, m_Scene);
    if (m_Current && m_Current->OnTouchEvent(event)) return true;
    return m_TouchHandler.OnTouch(event);
}

void cWOBScreenLayer::OnGestureEvent(GUI::sGestureData& gesture)
{
    GUI::ConvertToSceneRay(gesture, m_Scene);
    // Unlike a touch, a gesture is not consumed: the screen and the touch handler both receive it.
    if (m_Current) m_Current->OnGestureEvent(gesture);
    m_TouchHandler.OnGesture(gesture);
}

bool cWOBScreenLayer::OnKeyEvent(GUI::sButtonEventData& event)
{
    if (event.button != 12) return false;
    return OnButtonEvent(event);
}

void cWOBScreenLayer::Render(int flags)
{
    // Both bits are needed, the layer group and the target. With both settings on, flags 0x84 draw
    // the primary pass and 0x108 the secondary, while 0x88 holds one bit of each pair and draws
    // nothing.
    if (m_RenderToPrimary && (flags & WOBRender::RenderToPrimaryLayers) && (flags & WOBRender::Primary))
        cGUIScreenCollection::Render();
    if (m_RenderToSecondary && (flags & WOBRender::RenderToSecondaryLayers) && (flags & WOBRender::Secondary))
        cGUIScreenCollection::Render();
}

void cWOBScreenLayer::UpdateBackgroundAnimation(bool show)
{
    // The cast gives null for another kind of handler and also when there is none, so the call
    // then does nothing.
    if (auto* kp3 = dynamic_cast<cTabletKP3ScreenLayerHandler*>(m_Handler)) kp3->UpdateBackgroundAnimation(show);
}
