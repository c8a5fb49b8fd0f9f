/*
 * Runs a box of panes that stands in a spot of the "Screens" layer: configuration makes one screen
 * per pane, a dial switch turns between them, and a state machine brings the box in and out.
 * Activate only asks; Process waits until the spot is granted and then shows the box through
 * StartActivate. While the box is up, UpdatePanes asks the panes for their data and tells the dial
 * which ones can be turned to. m_FocusedPane is the pane in view and m_ActivePanes holds those
 * still leaving it, so a pane is not in both. m_Panes owns the screens; the other lists borrow
 * from it until Destroy. Panes must be added before Initialize, and PostInitialize must follow it
 * before the box is activated.
 */
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/Components/GUIScrollBar.h"
#include "GUI/Components/TextComponents.h"
#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "GUI/GUIScreen.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/Components/Indicators.h"
#include "WOB_GUI/InfoPane/InfoPane.h"
#include "WOB_GUI/InfoPane/TableIconComponent.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/ResultScreens/ResultsLog.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "qe/Config.h"
#include "qe/Fatal.h"
#include "qe/Scene.h"
#include "shell/Globals.h"
#include "shell/Net.h"

// The quoted names are the keys that configuration uses, so renaming one cuts off the files that
// set it. The offset properties write straight into a member, while the movie names go through
// setters because a movie object has to be built from them. Panes are not properties; they come in
// through SerializeCustom.
GUI::tGUILayerClassRTI<cInfoPaneLayer> cInfoPaneLayer::s_ClassRTI("cInfoPaneLayer", [](tChildRTIClass& rti) {
    using S = cInfoPaneLayer;
    rti.AddParent<cWOBGUILayer>();
    rti.AddInterface(MakeWOBMemberInterface<cWOBActivatableLayerInterface, S, &S::m_ActivatableInterface>());
    rti.AddProperty(
        new tSimpleRTIProperty<void*, bool>("SupportOrientationChange", RTI_OFFSET(S, m_SupportOrientationChange)));
    rti.AddProperty(new tManualRTIProperty<S, Qe::PureString>("Movie", &S::SetMovieName, &S::GetMovieName));
    rti.AddProperty(new tManualRTIProperty<S, Qe::PureString>("LandscapeMovie", &S::SetLandscapeMovieName,
                                                              &S::GetLandscapeMovieName));
    rti.AddProperty(new tManualRTIProperty<S, Qe::PureString>("PortraitMovie", &S::SetPortraitMovieName,
                                                              &S::GetPortraitMovieName));
    // Only the class names are stored here. The components are made in Initialize, when the movie
    // and its nodes can be looked at.
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("Indicator", RTI_OFFSET(S, m_IndicatorClass)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("ScrollBar", RTI_OFFSET(S, m_ScrollBarClass)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("DialSwitch", RTI_OFFSET(S, m_DialSwitchClass)));
    rti.AddProperty(new tSimpleRTIProperty<void*, float>("IndicatorMinSize", RTI_OFFSET(S, m_IndicatorMinSize)));
});

namespace {

// An empty name gives an empty pointer, not a movie without a path. The rest of the layer can
// therefore test the pointer to learn whether a movie was configured.
Qe::SharedPointer<cGUIQEMovie> InfoPaneMovie(Qe::PureString name)
{
    if (name.length() <= 0) return Qe::SharedPointer<cGUIQEMovie>();
    return Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie(name));
}

Qe::PureString InfoPaneMovieName(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    return movie ? movie->GetPath() : Qe::PureString();
}

// Components of a configured class get their id after construction.
struct InfoPaneComponentId : GUI::cGUIComponent {
    static void Set(GUI::cGUIComponent& component, s32 id)
    {
        // Naming m_Id through the derived struct still yields a pointer to a member of
        // cGUIComponent. It can thus be applied to a component of another class, which a protected
        // member would otherwise not allow from here.
        constexpr s32 GUI::cGUIComponent::*member = &InfoPaneComponentId::m_Id;
        component.*member = id;
    }
};

// Looks the layer up afresh on each call and gives null when there is no "Screens" layer or it is
// of another class. The raw pointer does not keep the layer alive; the copy in m_SpotLayer is
// therefore only compared with a new look-up, not followed.
cWOBScreenLayer* InfoPaneScreensLayer()
{
    Qe::SharedPointer<GUI::cGUILayer> layer = GUI::gGUI.GetGUILayerByName(Qe::PureString("Screens"));
    return layer ? cObjectPtr(layer.get(), layer->GetClass()).Get<cWOBScreenLayer>() : nullptr;
}

// A pane handler from a "Handler" value: a block built in place or a class
// name. Anything that is no cInfoPane is destroyed again (null).
cInfoPane* InfoPaneHandler(const Qe::ConfigValue& value, cConfigSerializer* serializer, Qe::PureString pane)
{
    cObjectPtr object;
    if (value.isBlock()) {
        // A block needs the serializer to build it. Without one the object stays empty and ends in
        // the error below, as an unknown class name does.
        if (serializer) object = serializer->CreateObject(Qe::PureString("Handler"), value);
    } else if (cClassRTIBase* record = cClassRTIRegistry::GetInstance().GetClass(value.getString())) {
        if (record->CanCreate()) object = record->CreateObject();
    }
    if (!object.m_Object) {
        log_results.write(Qe::ERROR, "results: info pane %n: its handler could not be made; pane left out", pane);
        return nullptr;
    }
    // This check has to come before the cast at the end, which does no checking of its own. The
    // object is deleted here because no screen has taken it yet.
    if (!object.IsInstanceOf(&cInfoPane::s_ClassRTI)) {
        log_results.write(Qe::ERROR, "results: info pane %n: handler class %n is no info pane; pane left out", pane,
                          object.m_Class ? object.m_Class->GetClassName() : Qe::PureString("?"));
        object.Delete();
        return nullptr;
    }
    return static_cast<cInfoPane*>(object.m_Object);
}

} // namespace

cInfoPaneLayer::cInfoPaneLayer()
{
    // Only a default: the "DialSwitch" property writes over it.
    m_DialSwitchClass = Qe::PureString("cInfoPaneDefaultDialSwitch");
}

cInfoPaneLayer::~cInfoPaneLayer()
{
    Destroy();
}

void cInfoPaneLayer::SetMovieName(Qe::PureString name)
{
    m_ConfiguredMovie = InfoPaneMovie(name);
}

Qe::PureString cInfoPaneLayer::GetMovieName() const
{
    return InfoPaneMovieName(m_ConfiguredMovie);
}

void cInfoPaneLayer::SetLandscapeMovieName(Qe::PureString name)
{
    m_LandscapeMovie = InfoPaneMovie(name);
}

Qe::PureString cInfoPaneLayer::GetLandscapeMovieName() const
{
    return InfoPaneMovieName(m_LandscapeMovie);
}

void cInfoPaneLayer::SetPortraitMovieName(Qe::PureString name)
{
    m_PortraitMovie = InfoPaneMovie(name);
}

Qe::PureString cInfoPaneLayer::GetPortraitMovieName() const
{
    return InfoPaneMovieName(m_PortraitMovie);
}

void cInfoPaneLayer::SetOwner(cWOBMenuObject* owner)
{
    // Not supported: the layer lives with the GUI root. A menu file that
    // names one is game data, so the owner is refused, not the program.
    if (owner) log_results.write(Qe::ERROR, "results: info-pane layer %n takes no menu object; owner refused", GetLayerName());
}

// ---- configuration ---------------------------------------------------------------------------------

void cInfoPaneLayer::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    // Values that are not blocks cannot describe a pane and are passed over without a message.
    if (!node.value.isBlock()) return;
    const Qe::Config* block = node.value.getConfig();
    const Qe::ConfigValue* handler = block->findConfigValue(Qe::PureString("Handler"));
    if (!handler) {
        log_results.write(Qe::ERROR, "results: info pane %n has no handler; pane left out", node.name);
        return;
    }
    cInfoPane* pane = InfoPaneHandler(*handler, serializer, node.name);
    if (!pane) return;
    // A refused pane belongs to no screen at this point, so it must be deleted here. AddPane comes
    // last so that m_Panes only gets panes with an accepted configuration.
    if (!pane->CheckConfiguration(node.name)) {
        cObjectPtr(pane, pane->GetClass()).Delete();
        return;
    }
    // Both movies are optional; a missing one is handed on as an empty name. The portrait movie is
    // only used when the layer supports orientation changes.
    const Qe::ConfigValue* movie = block->findConfigValue(Qe::PureString("Movie"));
    const Qe::ConfigValue* portrait = block->findConfigValue(Qe::PureString("MovieP"));
    AddPane(node.name, movie ? movie->getString() : Qe::PureString(),
            portrait ? portrait->getString() : Qe::PureString(), pane);
}

void cInfoPaneLayer::AddPane(Qe::PureString name, Qe::PureString movie, Qe::PureString portraitMovie, cInfoPane* pane)
{
    if (!pane) return;
    // The index is taken before the screen is added, so it equals the screen's place in m_Panes:
    // the first pane gets 0, the third gets 2. The indicator and the mask in UpdatePanes rely on
    // this number.
    pane->SetLayer(this, m_Panes.count);
    GUI::cGUIScreen* screen = nullptr;
    if (m_SupportOrientationChange)
        screen = new cOrientedScreen(pane, name, movie, portraitMovie, nullptr);
    else
        screen = new GUI::cGUIScreen(pane, name, movie, nullptr);
    m_Panes.add(screen);
}

bool cInfoPaneLayer::MovieHasNode(const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path)
{
    return movie && movie->GetRoot() && movie->GetRoot()->GetNode(path);
}

// The cast is unchecked. It holds for screens made by AddPane, whose handler is a cInfoPane; do
// not pass other screens. A null screen gives null, which callers use to ask for the focused pane
// without testing it first.
cInfoPane* cInfoPaneLayer::PaneOf(const GUI::cGUIScreen* screen)
{
    return screen ? static_cast<cInfoPane*>(screen->GetHandler()) : nullptr;
}

int cInfoPaneLayer::PaneIndexOf(const GUI::cGUIScreen* screen) const
{
    const cInfoPane* pane = PaneOf(screen);
    return pane ? pane->GetPaneIndex() : -1;
}

// ---- life cycle ------------------------------------------------------------------------------------

GUI::cGUIComponent* cInfoPaneLayer::CreateConfiguredComponent(GUI::cGUIComponentGroup& group,
                                                              const Qe::SharedPointer<cGUIQEMovie>& movie,
                                                              const Qe::String& className, const char* path, int id,
                                                              Qe::PureString owner)
{
    // No class name or no such node simply means that this movie goes without the component, so
    // nothing is logged. The later failures are configuration errors and are.
    if (className.length() == 0 || !MovieHasNode(movie, Qe::PureString(path))) return nullptr;
    cClassRTIBase* record = cClassRTIRegistry::GetInstance().GetClass(className);
    if (!record || !record->CanCreate()) {
        log_results.write(Qe::ERROR, "results: %n names the unknown class %n", owner, Qe::PureString(className));
        return nullptr;
    }
    cObjectPtr object = record->CreateObject();
    auto* component = object.Get<cBasicGUIComponent>();
    if (!component) {
        log_results.write(Qe::ERROR, "results: %n: %n is no component", owner, Qe::PureString(className));
        // The object goes back to the record that made it, since the group has not taken it over.
        record->DestroyObject(object);
        return nullptr;
    }
    // The id and the node are set before the group gets the component, so it does not enter the
    // group half set up.
    InfoPaneComponentId::Set(*component, id);
    component->SetNode(movie, Qe::PureString(path));
    group.AddComponent(component);
    return component;
}

// Chooses the movie, then builds the components on the nodes that movie has. A configured "Movie"
// wins over the landscape one. Components without a node stay null, so the other methods test
// those pointers before use; the dial is the exception and exists after this.
void cInfoPaneLayer::Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics)
{
    if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) m_Scene = &holder->GetScene();
    if (m_LandscapeMovie) m_LandscapeMovie->Initialize(repository, graphics, m_Scene);
    if (m_PortraitMovie) m_PortraitMovie->Initialize(repository, graphics, m_Scene);
    if (m_ConfiguredMovie) {
        m_Movie = m_ConfiguredMovie;
        m_Movie->Initialize(repository, graphics, m_Scene);
    } else {
        m_Movie = m_LandscapeMovie;
    }
    m_FocusedPane = nullptr;
    for (GUI::cGUIScreen* pane : m_Panes) pane->Initialize(repository, graphics, m_Scene);

    auto exists = [&](const char* path) { return m_Movie && cInfoPaneLayer::MovieHasNode(m_Movie, Qe::PureString(path)); };
    // The component is created by class name, so its indicator interface is asked for separately.
    // A class without that interface stays in the group but leaves m_Indicator null, and the layer
    // then runs without an indicator.
    if (GUI::cGUIComponent* indicator = CreateConfiguredComponent(m_Group, m_Movie, m_IndicatorClass, "Root.PaneBox.Indicator", IndicatorId, GetLayerName())) {
        m_Indicator = cObjectPtr(indicator, indicator->GetClass()).Get<cIndicatorInterface>();
        if (m_Indicator) m_Indicator->SetSizeLimit(m_IndicatorMinSize);
    }
    GUI::cGUIComponent* dial = CreateConfiguredComponent(m_Group, m_Movie, m_DialSwitchClass, "Root.PaneBox.TouchArea", DialSwitchId,
                                                         GetLayerName());
    m_DialSwitch = dial ? cObjectPtr(dial, dial->GetClass()).Get<cInfoPaneDialSwitchBase>() : nullptr;
    if (!m_DialSwitch) {
        // The dial is always there, on the node or without one.
        if (dial) log_results.write(Qe::ERROR, "results: info-pane layer %n: %n is no info-pane dial; default used",
                                    GetLayerName(), Qe::PureString(m_DialSwitchClass));
        m_DialSwitch = new cInfoPaneDefaultDialSwitch();
        InfoPaneComponentId::Set(*m_DialSwitch, DialSwitchId);
        m_DialSwitch->SetNode(m_Movie, Qe::PureString("Root.PaneBox.TouchArea"));
        m_Group.AddComponent(m_DialSwitch);
    }
    // The dial gets the layer here whether it came from configuration or is the default one.
    m_DialSwitch->SetLayer(this);
    if (GUI::cGUIComponent* bar = CreateConfiguredComponent(m_Group, m_Movie, m_ScrollBarClass, "Root.PaneBox.ScrollBar", ScrollBarId,
                                                           GetLayerName())) {
        m_ScrollBar = cObjectPtr(bar, bar->GetClass()).Get<cGUIScrollBar>();
        if (m_ScrollBar) m_ScrollBar->SetPlayAnimOnDeactivate(false);
    }
    if (exists("Root.PaneBox.TableIcon")) {
        m_TableIcon = new cTableIconComponent(&m_Group, m_Movie, Qe::PureString("Root.PaneBox.TableIcon"), TableIconId);
        // Hands over the id kept by SetTableIcon, so an icon chosen before this component existed
        // is not lost.
        m_TableIcon->SetTableID(m_IconTableID);
    }
    if (exists("Root.PaneBox.Header"))
        m_Header = new cDynamicTextComponent(&m_Group, m_Movie, Qe::PureString("Root.PaneBox.Header"), HeaderId);
    if (exists("Root.PaneBox.PanelName"))
        m_PanelName = new cDynamicTextComponent(&m_Group, m_Movie, Qe::PureString("Root.PaneBox.PanelName"), PanelNameId);
    const std::pair<const char*, int> buttons[] = {
        {"Root.PaneBox.ArrowLeft", ArrowLeftId},
        {"Root.PaneBox.ArrowRight", ArrowRightId},
        {"Root.PaneBox.SkillzButton", SkillzButtonId},
    };
    for (const auto& [path, id] : buttons)
        if (exists(path)) {
            // Shown at once.
            new cPressableGUIButton(&m_Group, m_Movie, Qe::PureString(path), id, -0.5f);
        }
    m_Group.Initialize();
    // Emptied before the components are registered, so that no handler from an earlier run stays
    // behind. Only navigation components with a touch receiver are added.
    m_TouchHandler.RemoveAllEventHandlers();
    for (int i = 0; i < m_Group.GetComponentCount(); ++i)
        if (auto* component = dynamic_cast<cBasicNavComponent*>(m_Group.GetComponentByIndex(i)))
            if (component->GetTouchReceiver()) component->AddTo(&m_TouchHandler);
}

void cInfoPaneLayer::Upload(Qe::UploadRepository& repository)
{
    for (GUI::cGUIScreen* pane : m_Panes) pane->Upload(repository);
}

void cInfoPaneLayer::PostInitialize()
{
    m_KeyboardHandler.SetPriority(KeyboardPriority);
    m_KeyboardHandler.SetId(KeyboardId);
    if (m_SupportOrientationChange) {
        if (m_LandscapeMovie) m_LandscapeMovie->PostInitialize();
        // The second test keeps one movie object from being post-initialised twice when both
        // orientations share it.
        if (m_PortraitMovie && m_PortraitMovie.get() != m_LandscapeMovie.get()) m_PortraitMovie->PostInitialize();
    } else if (m_Movie) {
        m_Movie->PostInitialize();
    }
    m_Group.PostInitialize();
    // Events of the group's components reach OnComponentEvent with the ids given in Initialize.
    m_Group.SetListener(GUI::cGUIComponentGroup::Listener::create<cInfoPaneLayer, &cInfoPaneLayer::OnComponentEvent>(this));
    SetupNodes();
    m_AdvanceTimer = FirstAdvanceTime;
    for (GUI::cGUIScreen* pane : m_Panes) pane->PostInitialize();
    m_State = StateInactive;
    if (GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder())
        m_Orientation = static_cast<u8>(holder->GetOrientation());
    m_Reactivate = false;
    m_AskedElsewhere = false;
}

// Binds the layer's node holders to the current movie. It runs again whenever SelectMovie changes
// the movie, since the holders would otherwise still point into the old one.
void cInfoPaneLayer::SetupNodes()
{
    const std::pair<cGUIQEMovieNodeOwner*, const char*> nodes[] = {
        {&m_Anim, "Root.Anim"},
        {&m_PaneBox, "Root.PaneBox"},
        {&m_TouchArea, "Root.PaneBox.TouchArea.Area"},
        {&m_LeftTouchArea, "Root.PaneBox.LeftTouchArea.Area"},
        {&m_RightTouchArea, "Root.PaneBox.RightTouchArea.Area"},
        {&m_ContentClipArea, "Root.PaneBox.ContentClipArea"},
        {&m_HeaderClipArea, "Root.PaneBox.HeaderClipArea"},
        {&m_ListBoxClipArea, "Root.PaneBox.ListBoxClipArea"},
        {&m_DummySpaceLeft, "Root.PaneBox.DummySpaceLeft"},
        {&m_DummySpaceMain, "Root.PaneBox.DummySpaceMain"},
        {&m_DummySpaceRight, "Root.PaneBox.DummySpaceRight"},
        {&m_Focus, "Root.PaneBox.Focus"},
    };
    for (const auto& [owner, path] : nodes) {
        // Invalidated first, so that a node the new movie lacks ends up invalid instead of keeping
        // its old target. Code that uses these holders tests IsValid.
        owner->Invalidate();
        if (m_Movie && cInfoPaneLayer::MovieHasNode(m_Movie, Qe::PureString(path))) owner->Set(m_Movie, Qe::PureString(path));
    }
}

// May run more than once: the lists are emptied after the screens are deleted, so the call from
// the destructor finds nothing left to delete. The borrowed pointers are dropped before the
// screens they point to.
void cInfoPaneLayer::Destroy()
{
    // The dispatcher must not keep a handler of a layer that goes.
    RemoveKeyboardHandler();
    if (m_Movie && m_Movie->IsShown()) m_Movie->Hide();
    m_FocusedPane = nullptr;
    m_ValidPanes.removeAll();
    m_ActivePanes.removeAll();
    for (GUI::cGUIScreen* pane : m_Panes) delete pane;
    m_Panes.removeAll();
}

// ---- activation ------------------------------------------------------------------------------------

void cInfoPaneLayer::Activate(unsigned)
{
    // Only a request; nothing is shown until Process gets the spot. A box on its way out is asked
    // for again directly, without passing through Deactivated, so StartActivate must cope with a
    // movie still shown and a keyboard handler still registered.
    if (m_State == StateInactive || m_State == StateDeactivating) m_State = StateAsked;
    // A menu that comes in while the box still stands over the one it
    // replaced (the pause menu's loading screen showed it as the table was
    // left): the box goes with the old layer and comes back in the new
    // one, not lost with the old one.
    else if (m_State >= StateActivating && InfoPaneScreensLayer() != m_SpotLayer) m_AskedElsewhere = true;
}

// Stops at the first pane with data, so later panes are not processed by this call. It works
// without the box being shown and leaves m_ValidPanes alone.
bool cInfoPaneLayer::HasSomethingToShow()
{
    const bool online = net.IsUserOnline();
    const int catalogueIndex = gTableInfoHolder.FindTableInfoByContextID(gActiveTableID);
    for (GUI::cGUIScreen* screen : m_Panes) {
        cInfoPane* pane = PaneOf(screen);
        pane->ProcessPane(online, gActiveTableID, catalogueIndex);
        if (pane->IsDataValid()) return true;
    }
    return false;
}

// Without a "Root.Anim" node this is false, so the states that wait for a clip move on at the next
// Process instead of hanging.
bool cInfoPaneLayer::AnimPlaying() const
{
    const cGameGUIQEAnim* anim = m_Anim.IsValid() ? m_Anim.AsAnim() : nullptr;
    return anim && anim->m_Playing;
}

void cInfoPaneLayer::SelectMovie()
{
    if (!m_SupportOrientationChange) return;
    GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    const int orientation = holder ? holder->GetOrientation() : 0;
    if (orientation < 0 || orientation > 3) Qe::fatal("results: the info-pane layer got an orientation above 3");
    m_Orientation = static_cast<u8>(orientation);
    // Orientations 1 and 3 take the portrait movie, 0 and 2 the landscape one. Without a parameter
    // holder the orientation counts as 0.
    const Qe::SharedPointer<cGUIQEMovie>& wanted = orientation == 1 || orientation == 3 ? m_PortraitMovie : m_LandscapeMovie;
    // If the wanted movie was not configured, the current one stays in use.
    if (!wanted || wanted.get() == m_Movie.get()) return;
    m_Movie = wanted;
    SetupNodes();
    for (int i = 0; i < m_Group.GetComponentCount(); ++i) {
        auto* component = dynamic_cast<cBasicGUIComponent*>(m_Group.GetComponentByIndex(i));
        if (component && component->AutoHandleMovieChange()) component->SetMovie(m_Movie);
    }
    // The dial has set up its animations for the old movie's box; StartActivate does it again when
    // this is false.
    m_AnimationsInitialised = false;
}

// Brings the box in once the spot is held. The order matters: the movie is chosen before anything
// uses its nodes, UpdatePanes fills m_ValidPanes before a first pane is picked from it, and the
// group is activated before the dial sets up its animations.
void cInfoPaneLayer::StartActivate()
{
    if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) {
        // Never in the dispatcher twice.
        holder->GetFocusableDispatcher().RemoveHandler(&m_KeyboardHandler);
        holder->GetFocusableDispatcher().AddHandler(&m_KeyboardHandler);
    }
    SelectMovie();
    if (m_Movie && !m_Movie->IsShown()) m_Movie->Show();
    // The state is still StateAsked here, so this call collects the valid panes but neither turns
    // a page nor runs the timer.
    UpdatePanes(0);
    // A pane focused before the box was hidden is kept, so the box comes back on it. Otherwise the
    // first pane with data is taken, or the very first pane if none has any yet.
    if (!m_FocusedPane) {
        GUI::cGUIScreen* first = m_ValidPanes.count > 0 ? m_ValidPanes[0] : (m_Panes.count > 0 ? m_Panes[0] : nullptr);
        if (first) SetFocusedPane(first);
    }
    if (m_DialSwitch) m_DialSwitch->CheckOptions(0);
    if (m_Indicator) {
        // The size counts all panes, not just the valid ones, because the selected number is a
        // pane index. With four panes of which 0 and 3 have data, the size is 4 and the last one
        // is selected as 3.
        m_Indicator->SetSize(m_Panes.count);
        m_Indicator->SetSelected(PaneIndexOf(m_FocusedPane));
    }
    m_Group.Activate();
    if (!m_AnimationsInitialised && m_DialSwitch) {
        m_AnimationsInitialised = true;
        m_DialSwitch->InitAnimations(m_PaneBox);
    }
    if (cGameGUIQEAnim* anim = m_Anim.IsValid() ? m_Anim.AsAnim() : nullptr) anim->PlayClipOnce("in");
    if (m_Movie) m_Movie->Process(0);
    if (m_FocusedPane) {
        m_FocusedPane->Activate(1);
        PaneOf(m_FocusedPane)->OnFocused();
    }
    // The pane was activated without regard to the keyboard, so it is told here that it has no
    // focus. OnGainKeyboardFocus undoes both steps later.
    if (!m_KeyboardHandler.IsFocused()) {
        if (cInfoPane* focused = PaneOf(m_FocusedPane)) focused->OnLoseKeyboardFocus();
        if (m_Focus.IsValid()) m_Focus.Hide();
    }
}

void cInfoPaneLayer::Process(float dt)
{
    // The box stands in the spot of the screen layer that granted it: once
    // that layer is gone (its menu left, another "Screens" in its place)
    // the box goes at once, before the next menu's texts and models take
    // the context its own were on.
    if (m_State >= StateActivating && InfoPaneScreensLayer() != m_SpotLayer) {
        // The focused pane is left out because Deactivated below takes care of it.
        for (GUI::cGUIScreen* pane : m_ActivePanes)
            if (pane != m_FocusedPane && pane->IsActive()) pane->Deactivated();
        m_ActivePanes.removeAll();
        Deactivated();
        m_Reactivate = false;
        // Deactivated has left the state inactive. A request that came in for the new layer is
        // taken up now, and the next Process asks that layer for its spot.
        if (m_AskedElsewhere) m_State = StateAsked;
        m_AskedElsewhere = false;
        return;
    }
    if (m_State >= StateActivating) {
        m_TouchHandler.Update(dt);
        m_Group.Update(dt);
        // The index only moves on when the pane stays. IsActive is asked again after Update
        // because a pane may finish during it, and removal brings the next pane to the same index.
        for (int i = 0; i < m_ActivePanes.count;) {
            GUI::cGUIScreen* pane = m_ActivePanes[i];
            if (pane->IsActive()) pane->Update(dt);
            if (pane->IsActive()) ++i;
            else m_ActivePanes.removeAt(i);
        }
        if (m_FocusedPane) {
            // Updated apart from the loop above, which does not contain it, so no pane is updated
            // twice in a frame.
            if (m_FocusedPane->IsActive()) m_FocusedPane->Update(dt);
            else m_FocusedPane = nullptr;
        }
    }
    switch (m_State) {
    case StateInactive:
        return;
    case StateAsked: {
        cWOBScreenLayer* screens = InfoPaneScreensLayer();
        // Tried on each frame until the spot is granted and no orientation change is pending.
        if (screens && screens->LockInfoPaneSpot(this) && !GUI::gGUI.IsOrientationChangePending()) {
            m_SpotLayer = screens;
            m_ShownTableID = gActiveTableID;
            StartActivate();
            // Set after StartActivate because the focused pane, which may bring its own icon, is
            // only settled there.
            if (!PaneOf(m_FocusedPane) || !PaneOf(m_FocusedPane)->HasIconOverride()) SetTableIcon(m_ShownTableID);
            m_State = StateActivating;
        }
        break;
    }
    case StateActivating:
        if (!AnimPlaying()) m_State = StateShown;
        break;
    case StateShown:
        break;
    case StateSliding:
        if (m_Indicator && m_DialSwitch)
            m_Indicator->SetPosition(m_DialSwitch->GetDialPosition(), m_DialSwitch->m_TotalLength);
        break;
    case StateDeactivating:
        if (!AnimPlaying()) {
            const bool again = m_Reactivate;
            Deactivated();
            // Deactivated sets the state to inactive, so the state to go on with is set after it.
            // An orientation change leads back to StateAsked, and the box then returns with the
            // movie for the new orientation.
            m_State = again ? StateAsked : StateInactive;
            m_Reactivate = false;
            return;
        }
        break;
    default:
        Qe::fatal("results: the info-pane layer is in a state outside 0 to 6");
    }
    UpdatePanes(dt);
}

// Asks each pane for its data, rebuilds m_ValidPanes and passes the result to the dial as a bit
// mask. It also notices a change of the active table, and turns away from a focused pane that has
// lost its data.
void cInfoPaneLayer::UpdatePanes(float dt)
{
    cInfoPane* focused = PaneOf(m_FocusedPane);
    if (gActiveTableID != m_ShownTableID) {
        m_ShownTableID = gActiveTableID;
        if (!focused || !focused->HasIconOverride()) SetTableIcon(m_ShownTableID);
    }
    const bool online = net.IsUserOnline();
    const int catalogueIndex = gTableInfoHolder.FindTableInfoByContextID(gActiveTableID);
    m_ValidPanes.removeAll();
    u32 mask = 0;
    for (GUI::cGUIScreen* screen : m_Panes) {
        cInfoPane* pane = PaneOf(screen);
        pane->ProcessPane(online, gActiveTableID, catalogueIndex);
        if (pane->IsDataValid()) {
            m_ValidPanes.add(screen);
            // One bit per pane index: panes 0 and 2 give 1 | 4 = 5. The remainder keeps the shift
            // inside 32 bits, so panes 32 places apart share a bit.
            mask |= 1u << (pane->GetPaneIndex() % 32);
        }
    }
    // The focused pane keeps its bit even without data, so the dial still has the pane it stands
    // on. With pane 1 focused, the 5 above becomes 7.
    if (focused) mask |= 1u << (focused->GetPaneIndex() % 32);
    if (m_Movie && m_Movie->IsShown() && m_DialSwitch && m_DialSwitch->IsActive()) m_DialSwitch->CheckOptions(mask);
    // This has an effect only while shown or sliding, because OnNextPane ignores other states.
    // From StateShown it starts a slide, and the state check below then ends this call.
    if (focused && !focused->IsDataValid()) OnNextPane(false);
    if (m_State != StateShown) return;
    if (m_Indicator) m_Indicator->SetLoading(focused && focused->IsLoading());
    // A timer at zero or below is off. Crossing zero turns one page, and it does not count while
    // the box slides or animates.
    if (m_AdvanceTimer > 0) {
        m_AdvanceTimer -= dt;
        if (m_AdvanceTimer <= 0) OnNextPane(false);
    }
}

// ---- paging ----------------------------------------------------------------------------------------

void cInfoPaneLayer::OnNextPane(bool user)
{
    // The first request starts the slide and changes the state, which lets the dial turn right
    // after. A request during a slide goes straight to the dial, so it does not hide the scroll
    // bar or load the timer again. OnPrevPane works the same way.
    if (m_ValidPanes.count == 0 || !m_DialSwitch) return;
    if (m_State == StateShown) OnScrollStarted(user);
    if (m_State == StateShown || m_State == StateSliding) m_DialSwitch->Next();
}

void cInfoPaneLayer::OnPrevPane(bool user)
{
    if (m_ValidPanes.count == 0 || !m_DialSwitch) return;
    if (m_State == StateShown) OnScrollStarted(user);
    if (m_State == StateShown || m_State == StateSliding) m_DialSwitch->Prev();
}

void cInfoPaneLayer::OnScrollStarted(bool user)
{
    HideScrollbar();
    m_UserScroll = user;
    // Only a turn made by the user loads the timer, which gives the user time on the chosen pane
    // before the next automatic turn.
    if (user) m_AdvanceTimer = UserAdvanceTime;
    m_State = StateSliding;
    if (m_FocusedPane) m_FocusedPane->Activate(cInfoPane::TouchScrollActivation);
}

// Ends a slide: the focused pane is taken out of the active list first, so that the loop only
// shuts down the panes that were left behind.
void cInfoPaneLayer::OnScrollFinished()
{
    m_State = StateShown;
    RemoveFromActivePanes(m_FocusedPane);
    for (GUI::cGUIScreen* pane : m_ActivePanes) {
        // Both calls follow each other because the pane is already out of view: Deactivate begins
        // the shutdown and Deactivated completes it in the same step.
        pane->Deactivate(cInfoPane::TouchScrollActivation);
        pane->Deactivated();
    }
    if (m_FocusedPane && !m_FocusedPane->IsActive()) m_FocusedPane->Activate(cInfoPane::TouchScrollActivation);
    m_ActivePanes.removeAll();
    cInfoPane* focused = PaneOf(m_FocusedPane);
    // The previous pane may have put its own icon there, so the table's icon is put back unless
    // the new pane has one too.
    if (!focused || !focused->HasIconOverride()) SetTableIcon(m_ShownTableID);
    if (focused) focused->TouchActivationFinished();
    if (m_DialSwitch) m_DialSwitch->UpdateDialPos_Silent(m_FocusedPane, false);
    if (m_Indicator && m_DialSwitch) {
        m_Indicator->SetPosition(m_DialSwitch->GetDialPosition(), m_DialSwitch->m_TotalLength);
        m_Indicator->SetLoading(focused && focused->IsLoading());
    }
}

// Changes which pane is in view and returns false if it already was. The old pane moves to
// m_ActivePanes, where it is still updated and drawn while it leaves. The new one is taken out of
// that list, as it may be there when the user turns back in mid-slide.
bool cInfoPaneLayer::SetFocusedPane(GUI::cGUIScreen* screen)
{
    if (screen == m_FocusedPane) return false;
    if (m_FocusedPane) {
        AddToActivePanes(m_FocusedPane);
        PaneOf(m_FocusedPane)->OnFocusLost();
    }
    m_FocusedPane = screen;
    if (cInfoPane* pane = PaneOf(screen)) {
        RemoveFromActivePanes(screen);
        pane->OnFocused();
        // During a slide Process moves the indicator along with the dial, so it is not set to a
        // fixed pane here.
        if (m_State != StateSliding && m_Indicator) {
            m_Indicator->SetSelected(pane->GetPaneIndex());
            m_Indicator->SetLoading(pane->IsLoading());
        }
    } else {
        // With no pane in view the header is emptied, since no pane is left to write one.
        if (GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder()) SetHeaderText(holder->GetEmptyText(), false);
        if (m_State != StateSliding && m_Indicator) {
            m_Indicator->SetSelected(-1);
            m_Indicator->SetLoading(false);
        }
    }
    return true;
}

void cInfoPaneLayer::AddToActivePanes(GUI::cGUIScreen* screen)
{
    if (!screen) return;
    // Keeps each screen in the list once; a duplicate would be updated and drawn twice.
    for (GUI::cGUIScreen* pane : m_ActivePanes)
        if (pane == screen) return;
    m_ActivePanes.add(screen);
}

void cInfoPaneLayer::RemoveFromActivePanes(GUI::cGUIScreen* screen)
{
    for (int i = 0; i < m_ActivePanes.count; ++i)
        if (m_ActivePanes[i] == screen) {
            m_ActivePanes.removeAt(i);
            return;
        }
}

void cInfoPaneLayer::HideScrollbar()
{
    if (m_ScrollBar) m_ScrollBar->SetTarget(nullptr);
}

void cInfoPaneLayer::OnComponentEvent(int event, int componentId)
{
    if (event != 0) return;
    if (componentId == ArrowRightId) OnNextPane(true);
    else if (componentId == ArrowLeftId) OnPrevPane(true);
}

// ---- deactivation ----------------------------------------------------------------------------------

void cInfoPaneLayer::PlayOut()
{
    cGameGUIQEAnim* anim = m_Anim.IsValid() ? m_Anim.AsAnim() : nullptr;
    if (!anim || !anim->GetAnimation()) return;
    if (anim->m_Playing) anim->InvertClip(anim->GetClip());
    else anim->PlayClipOnce("out");
}

void cInfoPaneLayer::DeactivateActivePanes()
{
    for (GUI::cGUIScreen* pane : m_ActivePanes)
        if (pane != m_FocusedPane) pane->Deactivated();
    m_ActivePanes.removeAll();
}

void cInfoPaneLayer::Deactivate(unsigned)
{
    // Cleared before the state is looked at, so a Deactivate that arrives while the box goes out
    // for an orientation change still counts: the box then stays away instead of coming back.
    m_Reactivate = false;
    m_AskedElsewhere = false;
    if (m_State == StateInactive || m_State == StateDeactivating) return;
    // Nothing is on screen yet, so giving up the spot is enough and no clip is played.
    if (m_State == StateAsked) {
        if (cWOBScreenLayer* screens = InfoPaneScreensLayer()) screens->UnlockInfoPaneSpot(this);
        m_State = StateInactive;
        return;
    }
    m_AdvanceTimer = FirstAdvanceTime;
    if (m_ActivePanes.count > 0) {
        DeactivateActivePanes();
        if (m_FocusedPane) m_FocusedPane->Deactivate(1);
    }
    PlayOut();
    m_Group.Deactivate();
    m_State = StateDeactivating;
}

// The final step, without animation. It gives back the spot and the keyboard but keeps
// m_FocusedPane, so that the next activation returns to the same pane.
void cInfoPaneLayer::Deactivated()
{
    if (m_State == StateInactive) return;
    if (m_FocusedPane && m_FocusedPane->IsActive()) m_FocusedPane->Deactivated();
    m_Group.Deactivated();
    if (m_Movie && m_Movie->IsShown()) m_Movie->Hide();
    if (cWOBScreenLayer* screens = InfoPaneScreensLayer()) screens->UnlockInfoPaneSpot(this);
    RemoveKeyboardHandler();
    m_State = StateInactive;
}

// Sends the box out with its clip and marks it to come back. A box that is only waiting gives up
// its spot and stays in StateAsked, so Process asks again.
void cInfoPaneLayer::PrepareForOrientationChange()
{
    if (m_State == StateInactive) return;
    if (m_State == StateAsked) {
        if (cWOBScreenLayer* screens = InfoPaneScreensLayer()) screens->UnlockInfoPaneSpot(this);
        return;
    }
    // A box already leaving for good must not be marked to return.
    if (m_State == StateDeactivating && !m_Reactivate) return;
    DeactivateActivePanes();
    PlayOut();
    m_Group.Deactivate();
    m_State = StateDeactivating;
    m_Reactivate = true;
}

// Takes the box down at once, without waiting for the out clip.
void cInfoPaneLayer::BeReadyForOrientationChangeNow()
{
    RemoveKeyboardHandler();
    m_Group.Deactivated();
    if (m_FocusedPane && m_FocusedPane->IsActive()) m_FocusedPane->Deactivated();
    for (GUI::cGUIScreen* pane : m_ActivePanes) pane->Deactivated();
    m_ActivePanes.removeAll();
    if (m_Movie && m_Movie->IsShown()) m_Movie->Hide();
    if (m_State == StateInactive) return;
    // A box that was leaving for good ends inactive; others wait in StateAsked. So a shown box
    // comes back by itself, as does one that was going out with m_Reactivate set.
    m_State = m_State == StateDeactivating && !m_Reactivate ? StateInactive : StateAsked;
}

// ---- drawing ---------------------------------------------------------------------------------------

void cInfoPaneLayer::PreRender()
{
    // A clip that ends in this step still moved the box: the panes follow
    // its last step too.
    const bool wasMoving = AnimPlaying();
    if (m_Movie && m_Movie->IsShown()) m_Movie->Process(GUI::gGUI.GetLastFrameTime());
    const bool moving = wasMoving || AnimPlaying();
    auto prerender = [&](GUI::cGUIScreen* pane) {
        // The panes take their place from the box, so their cached matrices go stale as it moves.
        // A pane whose movie is not shown is skipped.
        if (moving && pane->IsMovieShown())
            if (cGUIQEMovieNode* root = pane->GetMovie()->GetRoot()) pane->InvalidateWorldMatrix(root);
        pane->PreRender();
    };
    for (GUI::cGUIScreen* pane : m_ActivePanes) prerender(pane);
    if (m_FocusedPane) prerender(m_FocusedPane);
}

void cInfoPaneLayer::Render()
{
    // Panes on their way out are drawn before the focused one.
    for (GUI::cGUIScreen* pane : m_ActivePanes) pane->Render();
    if (m_FocusedPane) m_FocusedPane->Render();
}

// ---- input -----------------------------------------------------------------------------------------

bool cInfoPaneLayer::OnButtonEvent(GUI::sButtonEventData& event)
{
    const int button = event.button;
    if (button == 28 || button == 29) {
        // Held repeats are refused, so keeping the button down does not run through the panes.
        if (event.type == GUI::sButtonEventData::Held) return false;
        if (button == 28) OnPrevPane(true);
        else OnNextPane(true);
        return true;
    }
    if (button == 30 || button == 31) {
        if (m_FocusedPane && m_State == StateShown) {
            // The event is rewritten in place, 30 to 7 and 31 to 4, before the pane sees it. Both
            // buttons count as handled even when no pane is ready for them.
            event.button = button == 30 ? 7 : 4;
            m_FocusedPane->OnButtonEvent(event);
            m_AdvanceTimer = UserAdvanceTime;
        }
        return true;
    }
    return false;
}

bool cInfoPaneLayer::OnTouchEvent(GUI::sTouchEventData& event)
{
    if (m_State < StateActivating) return false;
    GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    // Converts the event in place, so the pane and the touch handler below both get the converted
    // data.
    if (holder && m_Scene && m_Scene->explicitCamera)
        GUI::cGUIInput::ConvertTouchTo(event, *m_Scene->explicitCamera, holder->GetDisplayWidth(),
                                       holder->GetDisplayHeight());
    bool consumed = m_FocusedPane && m_FocusedPane->OnTouchEvent(event);
    // The call stands before the "or" on purpose: the touch handler has to see the touch even if
    // the pane has already taken it.
    consumed = m_TouchHandler.OnTouch(event) || consumed;
    return consumed;
}

void cInfoPaneLayer::OnGestureEvent(GUI::sGestureData& gesture)
{
    GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    if (holder && m_Scene && m_Scene->explicitCamera)
        GUI::cGUIInput::ConvertTouchTo(gesture, *m_Scene->explicitCamera, holder->GetDisplayWidth(),
                                       holder->GetDisplayHeight());
    auto hits = [&](const cGUIQEMovieNodeOwner& area) {
        return area.IsValid() && area.IsVisible() &&
               area.IntersectSegmentMin(GUI::RayPoint(gesture.rayOrigin), GUI::RayVector(gesture.rayDirection)) < 1.5f;
    };
    // The side areas come before the pane and end the gesture. If the box is not shown or sliding,
    // OnPrevPane and OnNextPane turn nothing.
    if (hits(m_LeftTouchArea)) {
        OnPrevPane(true);
        return;
    }
    if (hits(m_RightTouchArea)) {
        OnNextPane(true);
        return;
    }
    if (m_State < StateActivating) return;
    m_TouchHandler.OnGesture(gesture);
    if (!m_FocusedPane) return;
    // The flag is compared before and after the call to find out whether the pane itself took the
    // gesture. Only then does the user's time on this pane start anew.
    const bool before = (gesture.flags & 2) != 0;
    m_FocusedPane->OnGestureEvent(gesture);
    if (!before && (gesture.flags & 2) != 0) m_AdvanceTimer = UserAdvanceTime;
}

// The focused pane has first say in any state. Turning pages with 5 and 6 needs StateShown, so
// keys cannot turn again during a slide; other keys go on to the pane's screen.
bool cInfoPaneLayer::OnKeyEvent(GUI::sButtonEventData& event)
{
    cInfoPane* focused = PaneOf(m_FocusedPane);
    if (focused && focused->OnKeyEvent(event)) return true;
    if (m_State != StateShown) return false;
    if (event.button == 5) {
        OnNextPane(true);
        return true;
    }
    if (event.button == 6) {
        OnPrevPane(true);
        return true;
    }
    return m_FocusedPane && m_FocusedPane->OnButtonEvent(event);
}

void cInfoPaneLayer::OnGainKeyboardFocus()
{
    if (cInfoPane* focused = PaneOf(m_FocusedPane)) focused->OnGainKeyboardFocus();
    if (m_Focus.IsValid()) m_Focus.Show();
}

void cInfoPaneLayer::OnLoseKeyboardFocus()
{
    if (cInfoPane* focused = PaneOf(m_FocusedPane)) focused->OnLoseKeyboardFocus();
    if (m_Focus.IsValid()) m_Focus.Hide();
}

void cInfoPaneLayer::RemoveKeyboardHandler()
{
    if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get())
        holder->GetFocusableDispatcher().RemoveHandler(&m_KeyboardHandler);
}

// ---- places ----------------------------------------------------------------------------------------

void cInfoPaneLayer::SetTableIcon(int contextId)
{
    // Kept even when there is no icon component yet, because Initialize reads it.
    m_IconTableID = contextId;
    if (m_TableIcon) m_TableIcon->SetTableID(contextId);
}

void cInfoPaneLayer::SetTableIcon(Qe::PlaneTexture* texture)
{
    // The texture replaces a table's icon, so no table id is remembered.
    m_IconTableID = -1;
    if (m_TableIcon) m_TableIcon->SetTexture(texture);
}

void cInfoPaneLayer::SetHeaderText(const Qe::PureUcs2& text, bool force)
{
    if (!m_Header) return;
    if (force) m_Header->ForceText(text);
    else m_Header->SetText(text);
}

void cInfoPaneLayer::SetPanelNameText(const Qe::PureUcs2& text, bool force)
{
    if (!m_PanelName) return;
    if (force) m_PanelName->ForceText(text);
    else m_PanelName->SetText(text);
}

// A node of the movie wins. Failing that, a pane box that is a model is searched for a space of
// the given name, and the kind is checked first because the cast does not. The result can be null,
// so callers must test it.
Qe::Fp::Space* cInfoPaneLayer::DummySpace(const cGUIQEMovieNodeOwner& node, const char* modelSpace) const
{
    if (node.IsValid()) return node.AsSpace();
    if (m_PaneBox.GetNode() && m_PaneBox.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model)
        return static_cast<cGUIQEModelNode*>(m_PaneBox.GetNode())->FindSpaceByName(Qe::PureString(modelSpace));
    return nullptr;
}

Qe::Fp::Space* cInfoPaneLayer::GetDummySpaceLeft() const
{
    return DummySpace(m_DummySpaceLeft, "dummy_list_left");
}

Qe::Fp::Space* cInfoPaneLayer::GetDummySpaceMain() const
{
    return DummySpace(m_DummySpaceMain, "dummy_list");
}

Qe::Fp::Space* cInfoPaneLayer::GetDummySpaceRight() const
{
    return DummySpace(m_DummySpaceRight, "dummy_list_right");
}
