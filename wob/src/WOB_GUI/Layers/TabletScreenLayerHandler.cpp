/*
 * Builds menu screens from configuration blocks and drives what surrounds them: a title, home and
 * back buttons and a looping background. CreateScreen makes a block's logic, wraps it in a screen,
 * applies the block's keys and hands the screen to the layer. Activate and Deactivated add and
 * remove the keyboard handler; button and component events reach the current screen's logic only
 * while input is accepted and that screen is fully active. The derived handlers add a shared skin
 * layer, corner placement and panel clips, running the base step before their own.
 */
#include "WOB_GUI/Layers/TabletScreenLayerHandler.h"

#include "GUI/Components/TextComponents.h"
#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreen.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "WOB_GUI/Layers/TabletTQSkinLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "qe/Camera.h"
#include "qe/Model.h"
#include "qe/Scene.h"
#include "shell/GameFlow.h"
#include "shell/Globals.h"
#include "shell/Net.h"

tAbstractClassRTI<cPSScreenLayerHandler> cPSScreenLayerHandler::s_ClassRTI(
    "cPSScreenLayerHandler", [](tChildRTIClass& rti) { rti.AddParent<cWOBScreenLayerHandler>(); });

namespace {

// A screen block's key, from the block or else from `shared`.
const Qe::ConfigValue* ScreenKey(const Qe::Config& block, const Qe::Config* shared, const char* key)
{
    // The block's own key wins, so a screen can override single keys of its template and inherit
    // the rest.
    if (const Qe::ConfigValue* own = block.findConfigValue(key)) return own;
    return shared ? shared->findConfigValue(key) : nullptr;
}

// The block of the screen block's "Template", or null without one.
const Qe::Config* ScreenTemplate(const Qe::Config& block, const cConfigSerializer* serializer)
{
    const Qe::ConfigValue* name = block.findConfigValue("Template");
    // A \"Template\" that is a block rather than a text is treated as absent, as is any template
    // when there is no serializer to look it up.
    if (!serializer || !name || !name->isText()) return nullptr;
    const Qe::ConfigValue* shared = serializer->FindTemplate(name->getString());
    return shared ? shared->getConfig() : nullptr;
}

// A screen's on/off key ("1" is on): a text that is not a number is
// reported and leaves the screen's own value.
bool ScreenSwitch(const Qe::Config& block, const Qe::Config* shared, const char* key, Qe::PureString screen,
                  bool current)
{
    // With \"1\" the result is true, with \"0\" or \"2\" it is false; \"yes\" is logged and
    // `current` comes back, as it does for an absent key.
    const Qe::ConfigValue* value = ScreenKey(block, shared, key);
    if (!value) return current;
    const Qe::PureString text = value->getString();
    if (!text.isS32()) {
        log_menus.write(Qe::ERROR, "menus: screen %n: %n is not a number; left as it was", screen, Qe::PureString(key));
        return current;
    }
    return text.asS32() == 1;
}

} // namespace

// Takes three forms of value: a block, which the serializer builds; a text ending in \".cfg\",
// whose file supplies the object; or a class name from the registry. Each failure is logged and
// gives null, so the caller only has to skip the screen. On success the caller receives a plain
// pointer, and nothing here keeps track of the object afterwards.
cOrientedScreenHandler* MakeScreenHandler(const Qe::ConfigValue& value, cConfigSerializer* serializer,
                                          Qe::PureString screen)
{
    cObjectPtr object;
    if (value.isBlock()) {
        // Without a serializer the object stays empty and the check for a missing object below
        // reports it.
        if (serializer) object = serializer->CreateObject(Qe::PureString("Handler"), value);
    } else {
        const Qe::PureString name = value.getString();
        // The length test keeps a bare \".cfg\" from counting as a file; it is then looked up as a
        // class name.
        if (name.length() > 4 && name.endsWith(".cfg")) {
            GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
            Qe::String path;
            path.format("%n%n", holder ? holder->GetConfigPath() : Qe::PureString(), name);
            cConfigSerializer files;
            if (!files.Create(Qe::PureString(path))) {
                log_menus.write(Qe::ERROR, "menus: screen %n: handler file %n is missing or unreadable; screen left out",
                                screen, path);
                return nullptr;
            }
            const Qe::DynamicArray<cObjectPtr>& made = files.GetObjects();
            // Only the first object is used; the rest are not ours to keep.
            for (int i = 1; i < made.count; ++i) {
                cObjectPtr extra = made[i];
                extra.Delete();
            }
            // A file that loads but holds no objects leaves `object` empty, which is reported
            // below and not here.
            if (made.count > 0) object = made[0];
        } else if (cClassRTIBase* record = cClassRTIRegistry::GetInstance().GetClass(name)) {
            // Checked before anything is created, so a class of the wrong kind never has to be
            // constructed and deleted again.
            if (!record->CanCreate() || !record->IsInstanceOf(&cOrientedScreenHandler::s_ClassRTI)) {
                log_menus.write(Qe::ERROR, "menus: screen %n: handler class %n is no screen logic that can be made; "
                                "screen left out", screen, name);
                return nullptr;
            }
            object = record->CreateObject();
        } else {
            log_menus.write(Qe::ERROR, "menus: screen %n: no class %n; screen left out", screen, name);
            return nullptr;
        }
    }
    if (!object.m_Object) {
        log_menus.write(Qe::ERROR, "menus: screen %n: its handler could not be made; screen left out", screen);
        return nullptr;
    }
    // The class name path has already passed this test; it matters for objects from a block or a
    // file, whose class is known only once they exist. The static_cast at the end relies on it.
    if (!object.IsInstanceOf(&cOrientedScreenHandler::s_ClassRTI)) {
        log_menus.write(Qe::ERROR, "menus: screen %n: handler class %n is no screen logic; screen left out", screen,
                        object.m_Class ? object.m_Class->GetClassName() : Qe::PureString("?"));
        // An object built from the block came from the caller's serializer and is given back
        // through it. One from a file or the registry is deleted directly. The serializer cannot
        // be null here, since a block without one produced no object.
        if (value.isBlock()) serializer->Discard(object);
        else object.Delete();
        return nullptr;
    }
    return static_cast<cOrientedScreenHandler*>(object.m_Object);
}

GUI::cGUIScreen* MakeScreenOfBlock(cOrientedScreenHandler* logic, const Qe::ConfigNode& node, bool oriented,
                                   GUI::cGUIScreenCollection* collection, const Qe::Config* shared)
{
    const Qe::Config* block = node.value.getConfig();
    Qe::PureString movie, portrait;
    if (const Qe::ConfigValue* value = block ? ScreenKey(*block, shared, "Movie") : nullptr) movie = value->getString();
    // A layer without orientation change gets the plain screen with one movie; \"MovieP\" and
    // \"TabletScale\" are then not read at all.
    if (!oriented) return new cWOBGUIScreen(logic, node.name, movie, collection);
    if (const Qe::ConfigValue* value = block ? ScreenKey(*block, shared, "MovieP") : nullptr)
        portrait = value->getString();
    auto* screen = new cOrientedScreen(logic, node.name, movie, portrait, collection);
    if (const Qe::ConfigValue* value = block ? ScreenKey(*block, shared, "TabletScale") : nullptr) {
        const Qe::PureString text = value->getString();
        // The scale must be a number above 0: \"1.25\" is taken, while \"0\", \"-1\" and \"big\"
        // are logged and the screen keeps the value it was constructed with.
        if (text.isFloat() && text.asFloat() > 0.0f) screen->m_TabletScale = text.asFloat();
        else log_menus.write(Qe::ERROR, "menus: screen %n: TabletScale is no size above 0; left at 1", node.name);
    }
    return screen;
}

namespace {

// Starts clip 0 as an endless loop. With `rewind` the animation is first set to 0; without it no
// such reset is made here. A node that holds no animation is left alone.
void tabletHandlerPlayLoop(cGUIQEMovieNodeOwner& node, bool rewind)
{
    cGameGUIQEAnim* anim = node.AsAnim();
    if (!anim) return;
    if (rewind) anim->SetTo(0);
    anim->ActivateClip(0);
    anim->m_Loop = true;
    anim->m_Playing = true;
}

} // namespace

// The two properties let a configuration set the prefix and the scale by name, going through the
// setters. The parent named here is what class checks such as IsInstanceOf follow, so it has to
// agree with the C++ base class.
tClassRTI<cTabletScreenLayerHandler> cTabletScreenLayerHandler::s_ClassRTI(
    "cTabletScreenLayerHandler", [](tChildRTIClass& rti) {
        rti.AddParent<cPSScreenLayerHandler>();
        rti.AddProperty(new tManualRTIProperty<cTabletScreenLayerHandler, Qe::PureString>(
            "ComponentPrefix", &cTabletScreenLayerHandler::SetComponentPrefix, &cTabletScreenLayerHandler::GetComponentPrefix));
        rti.AddProperty(new tManualRTIProperty<cTabletScreenLayerHandler, float>(
            "TabletScale", &cTabletScreenLayerHandler::SetTabletScale, &cTabletScreenLayerHandler::GetTabletScale));
    });
tClassRTI<cTabletTQScreenLayerHandler> cTabletTQScreenLayerHandler::s_ClassRTI(
    "cTabletTQScreenLayerHandler", [](tChildRTIClass& rti) { rti.AddParent<cTabletScreenLayerHandler>(); });
// HRB hangs below TQ and so inherits the skin layer handling, whereas KP3 derives straight from
// the tablet handler and has none.
tClassRTI<cTabletHRBScreenLayerHandler> cTabletHRBScreenLayerHandler::s_ClassRTI(
    "cTabletHRBScreenLayerHandler", [](tChildRTIClass& rti) { rti.AddParent<cTabletTQScreenLayerHandler>(); });
tClassRTI<cTabletKP3ScreenLayerHandler> cTabletKP3ScreenLayerHandler::s_ClassRTI(
    "cTabletKP3ScreenLayerHandler", [](tChildRTIClass& rti) { rti.AddParent<cTabletScreenLayerHandler>(); });

// ---- tablet ----------------------------------------------------------------------------------

cTabletScreenLayerHandler::cTabletScreenLayerHandler() = default;

cTabletScreenLayerHandler::~cTabletScreenLayerHandler()
{
    // The dispatcher was given the address of the m_Keyboard member, so it has to let go before
    // that member is destroyed, even if neither Deactivated nor Destroy ran.
    RemoveKeyboard();
}

Qe::String cTabletScreenLayerHandler::TitlePath() const
{
    Qe::String path;
    // A prefix of \"Root.Bar\" gives \"Root.Bar.Title.Text\"; the home and back paths are built
    // the same way, with \".Home\" and \".Back\" as endings.
    path.format("%n.Title.Text", Qe::PureString(m_ComponentPrefix.data(), m_ComponentPrefix.length()));
    return path;
}

Qe::String cTabletScreenLayerHandler::HomePath() const
{
    Qe::String path;
    path.format("%n.Home", Qe::PureString(m_ComponentPrefix.data(), m_ComponentPrefix.length()));
    return path;
}

Qe::String cTabletScreenLayerHandler::BackPath() const
{
    Qe::String path;
    path.format("%n.Back", Qe::PureString(m_ComponentPrefix.data(), m_ComponentPrefix.length()));
    return path;
}

void cTabletScreenLayerHandler::Initialize(Qe::LoadRepository&, cGraphicsLib*)
{
    // Any existing component means the set was already built, so a second call does not add
    // duplicates to the group.
    if (!m_ComponentGroup || m_Title || m_Home || m_Back) return;
    const Qe::SharedPointer<cGUIQEMovie> movie = m_Movie;
    const Qe::String title = TitlePath();
    // The probe only tests whether the movie has a title node. Without one no title is made,
    // unless AlwaysCreateTitle demands it, so later code must expect m_Title to be null.
    cGUIQEMovieNodeOwner probe;
    if (movie) probe.Set(movie, Qe::PureString(title));
    if (probe.IsValid() || AlwaysCreateTitle()) {
        m_Title = new cDynamicTextComponent(m_ComponentGroup, movie, Qe::PureString(title), TitleId);
        // With this bit cleared, activating the group does not bring up the title; it waits for
        // SetTitle.
        m_Title->SetState(m_Title->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
    }
    const Qe::String home = HomePath();
    const Qe::String back = BackPath();
    m_Home = new cGUIMultiScreenButton(m_ComponentGroup, movie, Qe::PureString(home), HomeId, 0.05f);
    m_Back = new cGUIMultiScreenButton(m_ComponentGroup, movie, Qe::PureString(back), BackId, 0.1f);
    for (cGUIMultiScreenButton* button : {m_Home, m_Back}) {
        // Both buttons also stay out of group activation and appear through ShowButton only. The
        // casts are needed because the two flags come from different enums.
        button->SetState(button->GetState() &
                         ~(static_cast<s32>(GUI::cGUIComponent::StateActivateWithGroup) | static_cast<s32>(cGUIButtonComponent::StatePressSound)));
        if (m_TouchHandler) button->AddTo(m_TouchHandler);
    }
}

void cTabletScreenLayerHandler::PostInitialize()
{
    m_Keyboard.SetPriority(KeyboardPriority);
    m_Keyboard.SetId(0);
    if (m_ComponentGroup)
        m_ComponentGroup->SetListener(GUI::cGUIComponentGroup::Listener::create<
                                      cTabletScreenLayerHandler, &cTabletScreenLayerHandler::OnComponentEvent>(this));
}

void cTabletScreenLayerHandler::AddKeyboard()
{
    // Activate may run repeatedly, and the flag keeps the handler from being registered twice. It
    // is set only after a real registration, so a call made without a holder can be followed by
    // one that succeeds.
    if (m_KeyboardAdded) return;
    if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) {
        holder->GetFocusableDispatcher().AddHandler(&m_Keyboard);
        m_KeyboardAdded = true;
    }
}

void cTabletScreenLayerHandler::RemoveKeyboard()
{
    if (!m_KeyboardAdded) return;
    // Cleared before the holder is asked for, so that Deactivated, Destroy and the destructor may
    // follow one another and only the first of them removes the handler.
    m_KeyboardAdded = false;
    if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) holder->GetFocusableDispatcher().RemoveHandler(&m_Keyboard);
}

void cTabletScreenLayerHandler::StartBackgroundLoop()
{
    tabletHandlerPlayLoop(m_BackgroundAnim, true);
}

void cTabletScreenLayerHandler::Activate(int flags)
{
    AddKeyboard();
    if (m_BackgroundAnim.IsValid()) StartBackgroundLoop();
    if (m_Title) m_Title->SetText(GUI::gGUI.GetParamHolder() ? GUI::gGUI.GetParamHolder()->GetEmptyText()
                                                               : Qe::PureUcs2());
    if (m_ComponentGroup) {
        // Both buttons start out inactive; a screen that wants them calls ShowBackButton or
        // ShowHomeButton afterwards.
        m_ComponentGroup->DeactivateComponent(BackId, true);
        m_ComponentGroup->DeactivateComponent(HomeId, true);
    }
    // On an activation with the orientation flags the stored background state is applied again, as
    // the movie may be the other orientation's.
    if (flags == cWOBScreenLayer::OrientationFlags) ChangeBGState(m_BGState);
}

void cTabletScreenLayerHandler::Deactivated()
{
    RemoveKeyboard();
}

void cTabletScreenLayerHandler::Destroy()
{
    RemoveKeyboard();
}

void cTabletScreenLayerHandler::SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    m_Movie = movie;
    if (movie) {
        m_BackgroundAnim.Set(movie, Qe::PureString("Root.Background.Anim"));
    } else {
        // Without a movie the node owner must not go on referring to the previous one; Activate
        // then skips the loop.
        m_BackgroundAnim.Invalidate();
    }
    // A movie that is already on screen gets its loop at once, without the rewind that Activate
    // makes. One not yet shown waits for Activate.
    if (movie && movie->IsShown() && m_BackgroundAnim.IsValid()) tabletHandlerPlayLoop(m_BackgroundAnim, false);
}

cDelayedActivationScreen* cTabletScreenLayerHandler::GetActiveFullScreen() const
{
    GUI::cGUIScreen* screen = m_Layer ? m_Layer->GetCurrentScreen() : nullptr;
    // A screen that is still opening or closing does not count, so callers never act on it. Null
    // also stands for a screen without logic.
    if (!screen || screen->GetState() != GUI::cGUIScreen::StateActive || !screen->GetHandler()) return nullptr;
    // The cast goes through the class record, giving null for logic of some other class.
    return cObjectPtr(screen->GetHandler(), screen->GetHandler()->GetClass()).Get<cDelayedActivationScreen>();
}

bool cTabletScreenLayerHandler::IsGoOnlineBoxOpen() const
{
    // No box has been opened yet when the reference is empty; a finished one counts as closed, so
    // a later offline spell can open another.
    const cGUIMsgBoxProcess* box = m_GoOnlineBox.Get();
    return box && box->GetState() != PlatformLib::eProcessState::Finished;
}

void cTabletScreenLayerHandler::PlaceButtonsForTablet()
{
    // The scale applies to the portrait movie alone, and a scale of 1 needs no work.
    if (applePlatform != 0 || m_TabletScale == 1.0f || !m_Layer || !m_Movie || m_Movie.get() != m_Layer->GetPortraitMovie())
        return;
    Qe::Matrix_float scale = Qe::Matrix_float::identity;
    // Elements 0, 5 and 10 are the diagonal of the 4x4 matrix, so 1.5 enlarges x, y and z alike
    // and adds no shift.
    scale[0] = scale[5] = scale[10] = m_TabletScale;
    for (cGUIMultiScreenButton* button : {m_Home, m_Back}) {
        auto* node = button ? dynamic_cast<cGUIQEModelNode*>(button->GetNodeOwner().GetNode()) : nullptr;
        // Each show of the background forgets the offset.
        if (!node || !node->IsShown() || node->IsOffsetSet()) continue;
        node->SetOffsetMatrix(scale);
        node->ValidateWorldMatrix();
    }
}

void cTabletScreenLayerHandler::Update(float)
{
    // Comes before the early return below, since the buttons need their scale whether or not the
    // screen requires a connection.
    PlaceButtonsForTablet();
    cDelayedActivationScreen* screen = GetActiveFullScreen();
    if (!screen || !screen->m_OnlineStateRequired || net.IsUserOnline()) return;
    // One box at a time: the screen stays fully active until the navigation
    // has started, which may take more than a frame.
    if (!IsGoOnlineBoxOpen()) {
        m_GoOnlineBox = PlatformLib::RCOReference<cGUIMsgBoxProcess>(
            new cGUIMsgBoxProcess(Qe::PureString("GO_ONLINE"), 1, 1, 0));
        m_GoOnlineBox->AddFunction(Qe::PureString("MBOK"), 0, cGUIMsgBoxProcess::Handler(), 0);
    }
    // Asked for again in each frame in which the screen is still fully active and the user
    // offline, even while the box is open.
    if (m_Layer) m_Layer->NavBackToEntryPoint(0, 0);
}

bool cTabletScreenLayerHandler::AcceptsInput() const
{
    // Input is refused while the game flow changes and while the layer is in any orientation state
    // but Running. Without a layer only the game flow decides.
    if (gameFlow.isChanging()) return false;
    return !m_Layer || m_Layer->GetOrientationState() == cWOBScreenLayer::Running;
}

bool cTabletScreenLayerHandler::OnButtonEvent(GUI::sButtonEventData& event)
{
    if (event.type != GUI::sButtonEventData::Pressed || (event.button != 1 && event.button != 12)) return false;
    if (!AcceptsInput()) return false;
    // The press is taken even when no fully active screen is there to handle it, so it does not
    // pass on to others during a transition.
    if (cDelayedActivationScreen* screen = GetActiveFullScreen()) screen->OnDefaultBack();
    return true;
}

void cTabletScreenLayerHandler::OnComponentEvent(int event, int componentId)
{
    // Unlike the keyboard path this also needs an active layer, because the components act only on
    // behalf of its current screen.
    if (event != 0 || !AcceptsInput() || !m_Layer || !m_Layer->IsActive()) return;
    cDelayedActivationScreen* screen = GetActiveFullScreen();
    if (!screen) return;
    if (componentId == BackId) screen->OnDefaultBack();
    else if (componentId == HomeId) screen->OnDefaultHome();
}

void cTabletScreenLayerHandler::CreateScreen(const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    if (!m_Layer) return;
    // A node whose value is plain text describes no screen and is passed over silently.
    const Qe::Config* block = node.value.getConfig();
    if (!block) return;
    // Screens both menus offer are templates of a shared file: the block's
    // own keys first, then its template's.
    const Qe::Config* shared = ScreenTemplate(*block, serializer);
    const Qe::ConfigValue* handler = ScreenKey(*block, shared, "Handler");
    // The logic is the one part a screen cannot do without; it may come from the template, so this
    // is reported only when both lack it.
    if (!handler) {
        log_menus.write(Qe::ERROR, "menus: screen %n has no \"Handler\"; left out", node.name);
        return;
    }
    cOrientedScreenHandler* logic = MakeScreenHandler(*handler, serializer, node.name);
    if (!logic) return;
    GUI::cGUIScreen* screen = MakeScreenOfBlock(logic, node, m_Layer->SupportsOrientationChange(), m_Layer, shared);
    // The screen's own value goes in as the default, so a missing or unreadable switch changes
    // nothing.
    screen->m_Independent = ScreenSwitch(*block, shared, "Independent", node.name, screen->m_Independent);
    screen->m_PlayBackgroundAnim =
        ScreenSwitch(*block, shared, "PlayBackgroundAnim", node.name, screen->m_PlayBackgroundAnim);
    // The logic's own keys, read by its class record.
    if (serializer) {
        cObjectPtr object(logic, logic->GetClass());
        // Logic given as a block was already built from that block's own keys. For a class name or
        // file, the logic's keys stand beside the screen's in this node, so the node is read onto
        // the existing object.
        if (!handler->isBlock()) {
            static const char* const kScreenKeys[] = {"Handler", "Movie", "MovieP", "Independent", "PlayBackgroundAnim",
                                                       "TabletScale"};
            // The claim names the keys that belong to the screen and is withdrawn right after the
            // read, so it does not carry over to the next object. The 6 is the length of
            // kScreenKeys and must change with it.
            serializer->ClaimKeys(object, kScreenKeys, 6);
            serializer->CreateObject(node, object);
            serializer->ClaimKeys(cObjectPtr(), nullptr, 0);
        }
    }
    // Added last, so the layer receives the screen with its switches and logic already set.
    m_Layer->AddScreen(screen);
}

void cTabletScreenLayerHandler::SetTitle(const Qe::PureUcs2& text, int)
{
    if (!m_Title || !m_ComponentGroup) return;
    m_Title->SetText(text);
    // Text first, then activation, so the title does not come up with its former text.
    m_ComponentGroup->ActivateComponent(TitleId);
}

void cTabletScreenLayerHandler::HideTitle(bool clear)
{
    if (!m_Title || !m_ComponentGroup) return;
    // With `clear` the text is emptied at once; otherwise the title keeps its last text while it
    // is being deactivated.
    if (clear) m_Title->ForceText(GUI::gGUI.GetParamHolder() ? GUI::gGUI.GetParamHolder()->GetEmptyText() : Qe::PureUcs2());
    m_ComponentGroup->DeactivateComponent(TitleId, false);
}

void cTabletScreenLayerHandler::ShowButton(cGUIMultiScreenButton* button, int id, GUI::cGUINavigationNode* node)
{
    if (!button || !m_ComponentGroup) return;
    m_ComponentGroup->ActivateComponent(id);
    auto* nav = node ? cObjectPtr(node, node->GetClass()).Get<cGUIMultiScreenButton::cScreenNavNode>() : nullptr;
    // A node of another class, or none, clears the old target. The button is shown all the same,
    // but cannot lead to the previous screen's destination.
    if (nav) button->SetScreenNavNode(nav);
    else button->ClearScreenNavNode();
}

void cTabletScreenLayerHandler::HideButton(cGUIMultiScreenButton* button, int id)
{
    if (!button || !m_ComponentGroup) return;
    // The target is dropped before the button is deactivated, so it holds no node of a screen that
    // is being left.
    button->ClearScreenNavNode();
    m_ComponentGroup->DeactivateComponent(id, false);
}

void cTabletScreenLayerHandler::ShowBackButton(GUI::cGUINavigationNode* node)
{
    ShowButton(m_Back, BackId, node);
}

void cTabletScreenLayerHandler::HideBackButton()
{
    HideButton(m_Back, BackId);
}

void cTabletScreenLayerHandler::ShowHomeButton(GUI::cGUINavigationNode* node)
{
    ShowButton(m_Home, HomeId, node);
}

void cTabletScreenLayerHandler::HideHomeButton()
{
    HideButton(m_Home, HomeId);
}

// ---- TQ --------------------------------------------------------------------------------------

namespace {

// The tablet skin layer among the shared layers; null without one.
cTabletTQSkinLayer* tqSkinLayer()
{
    cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get();
    return holder ? holder->GetDefaultLayers().FindLayer<cTabletTQSkinLayer>() : nullptr;
}

} // namespace

void cTabletTQScreenLayerHandler::PostInitialize()
{
    cTabletScreenLayerHandler::PostInitialize();
    cTabletTQSkinLayer* skin = tqSkinLayer();
    if (!skin || !m_Layer) return;
    // The skin's movies hang into the screen layer's backgrounds.
    if (cGUIQEMovie* movie = skin->GetLandscapeMovie()) movie->m_ParentMovie = m_Layer->GetLandscapeMovie();
    if (cGUIQEMovie* movie = skin->GetPortraitMovie()) movie->m_ParentMovie = m_Layer->GetPortraitMovie();
    m_SkinLinked = true;
}

void cTabletTQScreenLayerHandler::ActivateSkinLayer()
{
    cTabletTQSkinLayer* skin = tqSkinLayer();
    // Does nothing if the skin is already active, or before a movie is set, since the scene comes
    // from that movie.
    if (!skin || skin->IsActive() || !m_Movie) return;
    // The scene is set before activation, and DeactivateSkinLayer goes the opposite way, so the
    // skin is never active without a scene on account of these two.
    skin->SetScene(m_Movie->GetScene());
    skin->Activate();
}

void cTabletTQScreenLayerHandler::DeactivateSkinLayer()
{
    cTabletTQSkinLayer* skin = tqSkinLayer();
    if (!skin) return;
    skin->Deactivate();
    skin->SetScene(nullptr);
}

void cTabletTQScreenLayerHandler::UnlinkSkinLayer()
{
    cTabletTQSkinLayer* skin = tqSkinLayer();
    // A handler that made no link leaves the shared skin alone, and a repeated Destroy finds the
    // flag already cleared.
    if (!skin || !m_SkinLinked) return;
    m_SkinLinked = false;
    if (cGUIQEMovie* movie = skin->GetLandscapeMovie()) movie->m_ParentMovie = nullptr;
    if (cGUIQEMovie* movie = skin->GetPortraitMovie()) movie->m_ParentMovie = nullptr;
}

void cTabletTQScreenLayerHandler::Activate(int flags)
{
    cTabletScreenLayerHandler::Activate(flags);
    if (flags == cWOBScreenLayer::OrientationFlags) ChangeBGState(m_TQState);
    ActivateSkinLayer();
    // Comes last, when the background and the skin are active, so the corners are placed for what
    // is now shown.
    SetResolution();
}

void cTabletTQScreenLayerHandler::Deactivated()
{
    cTabletScreenLayerHandler::Deactivated();
    DeactivateSkinLayer();
}

void cTabletTQScreenLayerHandler::Destroy()
{
    cTabletScreenLayerHandler::Destroy();
    // The skin is taken out of use while its parent movies are still linked; only then are the
    // links cut.
    DeactivateSkinLayer();
    UnlinkSkinLayer();
}

void cTabletTQScreenLayerHandler::SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    cTabletScreenLayerHandler::SetMovie(movie);
    if (movie) {
        m_SecondNode.Set(movie, Qe::PureString("Root.Background.Title.BG"));
        m_ModelNode.Set(movie, Qe::PureString("Root.Background"));
    } else {
        m_SecondNode.Invalidate();
        m_ModelNode.Invalidate();
    }
}

void cTabletTQScreenLayerHandler::ChangeBGState(int state)
{
    cTabletScreenLayerHandler::ChangeBGState(state);
    // Stored even when there is no node to switch, so that the next activation with the
    // orientation flags can apply it.
    m_TQState = state;
    if (!m_SecondNode.IsValid()) return;
    // Bit 2 hides the title background: states 2, 3 and 6 hide it, while 0, 1 and 4 show it.
    if (state & 2) m_SecondNode.Hide();
    else m_SecondNode.Show();
}

// Moves two marker spaces of the background model to the edges of the camera's view, then tells
// the active screen. The markers are touched only while the movie is shown, but the screen is
// informed either way.
void cTabletTQScreenLayerHandler::SetResolution()
{
    const bool shown = m_Movie && m_Movie->IsShown();
    if (shown && m_ModelNode.IsValid()) {
        Qe::Fp::Scene* scene = m_Movie->GetScene();
        Qe::Fp::Camera* camera =
            scene && scene->currentCamera >= 0 && scene->currentCamera < scene->cameras.count
                ? scene->cameras[scene->currentCamera].camera
                : nullptr;
        Qe::Fp::Model* model = m_ModelNode.AsModel();
        if (camera && model) {
            // A layer using one movie for both orientations counts as landscape, which is why the
            // two movies must differ.
            const bool portrait = m_Layer && m_Layer->GetPortraitMovie() == m_Movie.get() &&
                                  m_Layer->GetPortraitMovie() != m_Layer->GetLandscapeMovie();
            auto place = [&](const char* name, float x, float y, bool negateX) {
                Qe::Fp::Space* space = model->findSpaceByName(Qe::PureString(name));
                if (!space) return;
                // The point is given in view coordinates from -1 to 1 and turned into a world
                // position. Only x and y are written to the space, so its depth is kept; a model
                // without the named space is passed over.
                Qe::Point3_float p = camera->unproject(Qe::Point3_float(x, y, -1.0f));
                if (negateX) p.x = -p.x;
                space->animatableSet(0, p.x);
                space->animatableSet(1, p.y);
            };
            place("dummy_resolution_top", -1.0f, 1.0f, false);
            // Landscape mirrors the result: an unprojected x of 4 is stored as -4. Portrait stores
            // x unchanged.
            if (portrait) place("dummy_resolution_bottom", 1.0f, 1.0f, false);
            else place("dummy_resolution_bottom", 1.0f, -1.0f, true);
        }
    }
    if (m_Layer && m_Layer->IsActive()) {
        GUI::cGUIScreen* screen = m_Layer->GetCurrentScreen();
        if (screen && screen->IsActive() && screen->GetHandler()) {
            auto* full = cObjectPtr(screen->GetHandler(), screen->GetHandler()->GetClass()).Get<cDelayedActivationScreen>();
            if (full) full->OnResolutionChanged();
        }
    }
    // A step of zero time brings the moved spaces into effect without advancing the animations. It
    // follows OnResolutionChanged, so changes the screen made there are covered too.
    if (shown && m_Movie->GetRoot()) m_Movie->Process(0);
}

// ---- HRB -------------------------------------------------------------------------------------

void cTabletHRBScreenLayerHandler::SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    cTabletTQScreenLayerHandler::SetMovie(movie);
    if (movie) {
        m_AnimHomeBack.Set(movie, Qe::PureString("Root.Background.AnimHomeBack"));
        m_AnimPanel.Set(movie, Qe::PureString("Root.Background.AnimPanel"));
    } else {
        m_AnimHomeBack.Invalidate();
        m_AnimPanel.Invalidate();
    }
    // A new movie is taken to start with the panel hidden, so the next ShowBackButton plays \"in\"
    // on it.
    m_BackPanelHidden = true;
}

void cTabletHRBScreenLayerHandler::ShowBackButton(GUI::cGUINavigationNode* node)
{
    cTabletTQScreenLayerHandler::ShowBackButton(node);
    // The base call above still updates the button's target each time, but the clip plays only on
    // the change from hidden to shown. Two shows in a row give one \"in\".
    if (!m_BackPanelHidden) return;
    m_BackPanelHidden = false;
    if (cGameGUIQEAnim* anim = m_AnimHomeBack.AsAnim()) anim->PlayClipOnce("in");
    if (cGameGUIQEAnim* panel = m_AnimPanel.AsAnim()) panel->SetTo(0);
}

void cTabletHRBScreenLayerHandler::HideBackButton()
{
    cTabletTQScreenLayerHandler::HideBackButton();
    // Hiding an already hidden panel plays nothing, so screens may call this freely.
    if (m_BackPanelHidden) return;
    m_BackPanelHidden = true;
    if (cGameGUIQEAnim* anim = m_AnimHomeBack.AsAnim()) anim->PlayClipOnce("out");
}

// ---- KP3 -------------------------------------------------------------------------------------

void cTabletKP3ScreenLayerHandler::SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    cTabletScreenLayerHandler::SetMovie(movie);
    if (movie) m_BG.Set(movie, Qe::PureString("Root.BG"));
    else m_BG.Invalidate();
}

void cTabletKP3ScreenLayerHandler::UpdateBackgroundAnimation(bool show)
{
    // The node is optional: without a movie, or with one lacking \"Root.BG\", the request has no
    // effect and is not remembered.
    if (!m_BG.IsValid()) return;
    if (show) m_BG.Show();
    else m_BG.Hide();
}
