/*
 * Runs the pause menu's layers through a table's load stages and answers the table's
 * frame-by-frame questions about pausing and drawing. The open state is not stored: it is read
 * each time from the main screen layer and its skin-only screen, and process brings the in-game
 * layer into line with it. postInitialize looks up the layers and decides whether the
 * configuration is refused; the methods that open, close or leave the menu depend on that result.
 * Drawing splits one flags word into a secondary and a primary pass, each followed by an
 * after-post pass.
 */
#include "WOB_GUI/GUIPauseMenuObject.h"

#include "Events/Metrics/MetricStat.h"
#include "Events/TableEvents.h"
#include "GUI/GUI.h"
#include "GUI/GUIScreen.h"
#include "GUI/GUIScreenCollection.h"
#include "WOB_GUI/GUIMainMenu.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/Layers/InGameGUILayer.h"
#include "WOB_GUI/Layers/MetaGameInfoLayer.h"
#include "WOB_GUI/Layers/WOBGUILayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/Screens/PSP2/LoadingScreen.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "qe/Graphics.h"
#include "shell/DisplayManager.h"
#include "shell/GameFlow.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "shell/PlatformHelpers.h"
#include "table/GameFlowObject_Table.h"

tWOBMenuObjectClassRTI<cGUIPauseMenuObject> cGUIPauseMenuObject::s_ClassRTI(
    "cGUIPauseMenuObject", [](tChildRTIClass& rti) { rti.AddParent<cWOBMenuObject>(); });

namespace {

// Without a parameter holder no event is raised, and the callers need not check for one.
void triggerPauseEvent(bool opened)
{
    cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get();
    if (!holder) return;
    if (opened) holder->GetPauseOpenedEvent().Trigger();
    else holder->GetPauseClosedEvent().Trigger();
}

// Gives null both for a null layer and for one that is no screen collection, so callers need a
// single test.
GUI::cGUIScreenCollection* asCollection(GUI::cGUILayer* layer)
{
    return layer ? cObjectPtr(layer, layer->GetClass()).Get<GUI::cGUIScreenCollection>() : nullptr;
}

} // namespace

cGUIPauseMenuObject::cGUIPauseMenuObject()
{
    Set3DCapable(true);
}

cGUIPauseMenuObject::~cGUIPauseMenuObject() = default;

// The table knows its pause menu only through a more general type, hence the dynamic_cast; no
// table or another kind of menu gives null.
cGUIPauseMenuObject* cGUIPauseMenuObject::Running()
{
    GameFlowObject_Table* table = GameFlowObject_Table::instance();
    return table ? dynamic_cast<cGUIPauseMenuObject*>(table->pauseMenu()) : nullptr;
}

cWOBScreenLayer* cGUIPauseMenuObject::GetMainScreenLayer() const
{
    GUI::cGUILayer* layer = m_MainScreenLayer.get();
    return layer ? cObjectPtr(layer, layer->GetClass()).Get<cWOBScreenLayer>() : nullptr;
}

cInGameGUILayer* cGUIPauseMenuObject::InGame() const
{
    GUI::cGUILayer* layer = m_InGameGUILayer.get();
    return layer ? cObjectPtr(layer, layer->GetClass()).Get<cInGameGUILayer>() : nullptr;
}

// ---- stages ----------------------------------------------------------------------------------

void cGUIPauseMenuObject::addTo(Qe::LoadRepository& repository, cHotSeatMetaGame* metaGame, LogicTable* first,
                                LogicTable* second)
{
    // Entered before any menu: the shared layers come up with the table.
    cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get();
    cWOBDefaultLayersHolder* shared = holder ? &holder->GetDefaultLayers() : nullptr;
    // Taken only when the holder is neither added nor holding layers. In every other case the
    // pointer is null, and the later stages leave the shared layers to whoever loaded them.
    m_SharedLayers = shared && !shared->IsAdded() && shared->GetLayers().count == 0 ? shared : nullptr;
    // Kept apart from the pointer, which postInitialize and destroy set to null, so the answer
    // outlasts the loading.
    m_BroughtSharedLayers = m_SharedLayers != nullptr;
    if (m_SharedLayers) {
        log_menus.write(Qe::INFO, "menus: the table loads the shared layers no menu loaded");
        m_SharedLayers->addTo(repository);
    }
    CreateFrom(Qe::PureString(ConfigFile));
    // A hot-seat game that plays like a match shows its limits over each
    // table.
    if (metaGame && metaGame->IsMultiplayLike()) {
        AddGUILayer(new cMetaGameInfoLayer(Qe::PureString("MetaGameLayer1"), 2, first));
        if (second) AddGUILayer(new cMetaGameInfoLayer(Qe::PureString("MetaGameLayer2"), 3, second));
    }
    // Comes after CreateFrom and AddGUILayer, so that the layers made above are there when the
    // base adds its own to the load.
    cWOBMenuObject::addTo(repository);
}

// A null layer, or one that cannot be activated, is passed over. Callers may therefore hand in the
// optional info panes unchecked.
void cGUIPauseMenuObject::SetLayerShown(GUI::cGUILayer* layer, bool show)
{
    if (!layer) return;
    auto* activatable = cObjectPtr(layer, layer->GetClass()).Get<cWOBActivatableLayerInterface>();
    if (!activatable) return;
    if (show) activatable->Activate(0);
    else activatable->Deactivate(0);
}

void cGUIPauseMenuObject::ShowInGameLayer(bool show)
{
    SetLayerShown(m_InGameGUILayer.get(), show);
    // The sense is reversed: showing the in-game layer means the pause menu has closed, hiding it
    // means it has opened.
    triggerPauseEvent(!show);
}

void cGUIPauseMenuObject::initialize(Qe::UploadRepository& uploads)
{
    if (m_SharedLayers) m_SharedLayers->initialize(uploads);
    cWOBMenuObject::initialize(uploads);
}

void cGUIPauseMenuObject::postInitialize()
{
    // They stay for the process, as the splash's do.
    if (m_SharedLayers && !m_SharedLayers->IsAdded()) m_SharedLayers->postInitialize();
    // From here on destroy no longer touches the shared layers, which now belong to the GUI root.
    m_SharedLayers = nullptr;
    cWOBMenuObject::postInitialize();
    m_InGameGUILayer = GUI::gGUI.GetGUILayerByName(Qe::PureString("InGameGUI"));
    // Cleared first so that a layer from an earlier run cannot remain when the search below finds
    // none.
    m_MainScreenLayer = Qe::SharedPointer<GUI::cGUILayer>();
    // The search covers the whole GUI root, not just the layers of this menu. If several call
    // themselves the main screen layer, the last one is kept, and every active screen collection
    // met is deactivated.
    const GUI::GUILayerList& layers = GUI::gGUI.GetLayers();
    for (int i = 0; i < layers.count; ++i) {
        GUI::cGUILayer* layer = layers[i].get();
        GUI::cGUIScreenCollection* collection = asCollection(layer);
        if (!collection) continue;
        auto* screens = cObjectPtr(layer, layer->GetClass()).Get<cWOBScreenLayerInterface>();
        if (screens && screens->IsMainScreenLayer()) m_MainScreenLayer = layers[i];
        // The pause menu starts hidden.
        if (collection->IsActive()) collection->Deactivated();
    }
    m_InfoPaneLayer = GUI::gGUI.GetGUILayerByName(Qe::PureString("InfoPane"));
    GUI::cGUIScreenCollection* main = asCollection(m_MainScreenLayer.get());
    m_SkinOnlyScreen = main ? main->GetScreenByName(Qe::PureString("SkinOnlyScreen")) : nullptr;
    m_TableGuideRunning = false;
    m_CustomViewport = false;
    // Set before the refusal is decided, so a refused menu also reports itself as
    // post-initialised; code that needs the layers must test m_Refused as well.
    m_PostInitialized = true;
    // Without its in-game layer or a main screen layer the configuration
    // is no pause menu: the table runs without one.
    m_Refused = !m_InGameGUILayer || !main;
    if (m_Refused) {
        log_menus.write(Qe::ERROR, "menus: %n has %n; the table runs without pause menu", Qe::PureString(ConfigFile),
                        !m_InGameGUILayer ? "no layer \"InGameGUI\"" : "no main screen layer");
        // The main screen layer may exist while only "InGameGUI" is missing, so the screen found
        // above has to be dropped here.
        m_SkinOnlyScreen = nullptr;
        return;
    }
    // Also raises the pause-closed event, so listeners get a defined state at the start of the
    // table.
    ShowInGameLayer(true);
}

void cGUIPauseMenuObject::destroy()
{
    // Brought up but never added (the table went before its GUI came up):
    // they go, so the next menu loads them afresh.
    if (m_SharedLayers && !m_SharedLayers->IsAdded()) m_SharedLayers->destroy();
    m_SharedLayers = nullptr;
    // Calls SetLayerShown directly, not ShowInGameLayer, since that would raise a pause-opened
    // event while the table is going away.
    if (m_InGameGUILayer && !m_Refused) SetLayerShown(m_InGameGUILayer.get(), false);
    cWOBMenuObject::destroy();
    m_MainScreenLayer = Qe::SharedPointer<GUI::cGUILayer>();
    m_InGameGUILayer = Qe::SharedPointer<GUI::cGUILayer>();
    m_InfoPaneLayer = Qe::SharedPointer<GUI::cGUILayer>();
    // A plain pointer to a screen of the main screen layer, so it must not outlive the reference
    // released above.
    m_SkinOnlyScreen = nullptr;
    m_PostInitialized = false;
}

// ---- frames ----------------------------------------------------------------------------------

void cGUIPauseMenuObject::process(float dt)
{
    // Both tests are needed before m_InGameGUILayer is dereferenced: only a post-initialised menu
    // that was not refused is sure to have it.
    if (m_PostInitialized && !m_Refused) {
        const bool paused = IsPauseMenuActive();
        const bool shown = m_InGameGUILayer->IsActive();
        // Acts only when the two states disagree, so each change raises one event, however the
        // menu was opened or closed. In step, both branches are skipped.
        if (!paused && !shown) ShowInGameLayer(true);
        else if (paused && shown) ShowInGameLayer(false);
    }
    cWOBMenuObject::process(dt);
}

bool cGUIPauseMenuObject::IsPauseMenuActive()
{
    GUI::cGUIScreenCollection* main = m_Refused ? nullptr : asCollection(m_MainScreenLayer.get());
    if (!main || !main->IsActive()) return false;
    // Without a skin-only screen, any active main screen layer counts as the open pause menu.
    return !m_SkinOnlyScreen || !m_SkinOnlyScreen->IsActive();
}

bool cGUIPauseMenuObject::IsTablePaused()
{
    return IsPauseMenuActive() && !m_TableGuideRunning;
}

// The exact opposite of IsTablePaused: a table that is not paused is drawn. With the menu open and
// the guide running, this is true and IsTablePaused is false.
bool cGUIPauseMenuObject::RenderTable()
{
    return !IsPauseMenuActive() || m_TableGuideRunning;
}

bool cGUIPauseMenuObject::Activate(Qe::PureString screen, int param)
{
    GUI::cGUIScreenCollection* main = m_Refused ? nullptr : asCollection(m_MainScreenLayer.get());
    if (!main) {
        log_menus.write(Qe::WARNING, "menus: no pause menu to show %n on", screen);
        return false;
    }
    // Checked before navigating, so an unknown name leaves the current screen as it is.
    if (main->FindScreenByName(screen) < 0) {
        log_menus.write(Qe::WARNING, "menus: the pause menu has no screen %n", screen);
        return false;
    }
    const unsigned flags = static_cast<unsigned>(param);
    if (main->IsActive()) main->NavToEntryPoint(screen, flags, 0);
    else main->Activate(screen, flags);
    return true;
}

void cGUIPauseMenuObject::OnPause()
{
    if (m_Refused || !m_PostInitialized) {
        // The warning is written once per object, however often the player asks for the menu.
        if (!m_RefusalReported) log_menus.write(Qe::WARNING, "menus: the table has no pause menu to open");
        m_RefusalReported = true;
        return;
    }
    ActivateGUISkin(gActiveTableID);
    // Mode 1 is online play and -1 two tables; any other value, the initial 0 included, gets the
    // ordinary screen.
    const char* screen = m_PlayerMode == 1 ? "MultiPauseScreen" : m_PlayerMode == -1 ? "SSPauseScreen" : "PauseScreen";
    log_menus.write(Qe::INFO, "menus: the pause menu opens %n", screen);
    // Only the main screen layer changes here; the in-game layer is hidden by the next process
    // call.
    Activate(Qe::PureString(screen), 0);
    gGUISFX.PlaySFX(gGUISFX.m_Press);
    cPinballPauseGameEvent().Trigger();
    if (cMetricStat* stats = cMetricStat::Get()) stats->OnFlush();
}

void cGUIPauseMenuObject::OnDeactivatePauseMenu()
{
    log_menus.write(Qe::INFO, "menus: the pause menu closes");
    // The in-game layer is not shown again here; process does that once it finds the menu closed.
    if (GUI::cGUIScreenCollection* main = asCollection(m_MainScreenLayer.get())) main->Deactivate(0);
    // The info panes are optional.
    SetLayerShown(m_InfoPaneLayer.get(), false);
}

void cGUIPauseMenuObject::ChangeToMainMenu()
{
    // Each step of this lookup passes null on, so a refused menu, a missing screen, a missing
    // handler or one of another class all end in the fallback below.
    GUI::cGUIScreenCollection* main = m_Refused ? nullptr : asCollection(m_MainScreenLayer.get());
    GUI::cGUIScreen* screen = main ? main->GetScreenByName(Qe::PureString("LoadingScreen")) : nullptr;
    GUI::cGUIScreenHandler* handler = screen ? screen->GetHandler() : nullptr;
    cLoadingScreen* loading = handler ? cObjectPtr(handler, handler->GetClass()).Get<cLoadingScreen>() : nullptr;
    if (!loading) {
        // Without its loading screen the table still goes back.
        log_menus.write(Qe::WARNING, "menus: the pause menu has no \"LoadingScreen\"; the main menu comes at once");
        // If no hook supplies a flow object, the flow is left unchanged, yet the exit-session
        // event still follows.
        if (GameFlowObject* menus = tableGuiHooks.makeMainMenuFlowObject.callFirst<GameFlowObject*>(nullptr))
            gameFlow.changeTo(menus);
        cPinballExitSessionEvent().Trigger();
        return;
    }
    // Handed over before the navigation, so the loading screen already has its target when it
    // opens. The null menu and holder make the new object build its own.
    loading->SetGFObject(new cGUIMainMenuGameFlowObject(nullptr, nullptr, false));
    main->NavForward(Qe::PureString("LoadingScreen"), 0, 0);
    cPinballExitSessionEvent().Trigger();
}

// ---- drawing ---------------------------------------------------------------------------------

int cGUIPauseMenuObject::GetRenderTargetFlags()
{
    GUI::cGUIScreenCollection* main = m_Refused ? nullptr : asCollection(m_MainScreenLayer.get());
    // An open layer gives 0x1005, which holds PrimaryPass (0x1) and SceneToPrimary (0x4);
    // otherwise only PrimaryPass is set. SecondaryPass is in neither value.
    int flags = main && main->IsActive() ? 0x1005 : 0x0001;
    if (cGUIMsgBoxHandler::IsActiveNow()) flags |= WOBRender::ClearAfterPostWithGlow;
    return flags;
}

void cGUIPauseMenuObject::render()
{
    const int f = m_RenderFlags;
    if (!(f & NoSecondaryPass)) RenderGUIToSecondary(f);
    RenderGUIToPrimary(f);
}

void cGUIPauseMenuObject::RenderGUIToSecondary(int f)
{
    if ((f & (SecondaryPass | NoSecondaryPass)) != SecondaryPass) return;
    PrepareSecondaryRender(f);
    if (f & SceneToSecondary) RenderSceneToSecondary();
    RenderFlaggedRenderables((f & ~0x0180) | WOBRender::Secondary);
    FinishSecondaryRender(f);
    RenderGUIToSecondaryAfterPost(f);
}

void cGUIPauseMenuObject::RenderGUIToPrimary(int f)
{
    if (!(f & PrimaryPass)) return;
    // When the GUI scene is drawn in this pass, FramePrepared is removed for the preparation and
    // the after-post pass; without the scene it is kept. FinishPrimaryRender gets the flags
    // without it either way.
    const int g = (f & SceneToPrimary) ? (f & ~WOBRender::FramePrepared) : f;
    PreparePrimaryRender(g);
    if (f & SceneToPrimary) RenderSceneToPrimary();
    RenderFlaggedRenderables((g & ~0x0180) | WOBRender::Primary);
    FinishPrimaryRender(f & ~WOBRender::FramePrepared);
    RenderGUIToPrimaryAfterPost(g);
}

void cGUIPauseMenuObject::RenderGUIToPrimaryAfterPost(int f)
{
    if (displayManager.m_GlowEnabled && (f & WOBRender::ClearAfterPostWithGlow) && displayManager.m_Graphics)
        displayManager.m_Graphics->clear(2);
    // Bits 0x0980 are cleared first so that no pass selection from the caller survives: 0x1005
    // becomes 0x1885 here and 0x1905 in the secondary counterpart.
    RenderFlaggedRenderables((f & ~0x0980) | 0x0880);
}

void cGUIPauseMenuObject::RenderGUIToSecondaryAfterPost(int f)
{
    if (displayManager.m_GlowEnabled && (f & WOBRender::ClearAfterPostWithGlow) && displayManager.m_Graphics)
        displayManager.m_Graphics->clear(2);
    RenderFlaggedRenderables((f & ~0x0980) | 0x0900);
}

// The rectangle is stored unchecked; GetViewportInfo decides on each call whether it is usable.
void cGUIPauseMenuObject::SetTableViewport(int x, int y, int w, int h)
{
    m_ViewportX = x;
    m_ViewportY = y;
    m_ViewportW = w;
    m_ViewportH = h;
    m_CustomViewport = true;
}

void cGUIPauseMenuObject::GetViewportInfo(float& aspect, bool& custom)
{
    // A rectangle without height (or width) is no custom view: the
    // aspect would not be finite.
    if (m_CustomViewport && m_PostInitialized && m_ViewportW > 0 && m_ViewportH > 0) {
        // The casts keep the fraction: 300 by 400 gives 0.75, where integer division would give 0.
        aspect = static_cast<float>(m_ViewportW) / static_cast<float>(m_ViewportH);
        custom = true;
        return;
    }
    const int w = displayManager.m_Width, h = displayManager.m_Height;
    // A display without a size yet gives 1.0, so the caller never divides by zero.
    aspect = w > 0 && h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
    custom = false;
}

void cGUIPauseMenuObject::SetTableViewport(float& aspect, bool& custom)
{
    GetViewportInfo(aspect, custom);
    // Without a custom rectangle the viewport is left as it is, and only the aspect is reported.
    if (custom && displayManager.m_Graphics)
        displayManager.m_Graphics->setViewport(m_ViewportX, m_ViewportY, m_ViewportW, m_ViewportH);
}

void cGUIPauseMenuObject::PreRenderTableGUI()
{
    if (cInGameGUILayer* inGame = InGame()) inGame->PreRenderTableGUI();
}

Qe::Fp::Space* cGUIPauseMenuObject::Get3DCameraSpace()
{
    GUI::cGUILayer* layer = m_MainScreenLayer.get();
    auto* screens = layer ? cObjectPtr(layer, layer->GetClass()).Get<cWOBScreenLayerInterface>() : nullptr;
    // Null before postInitialize, after destroy, or when no main screen layer was found.
    return screens ? screens->Get3DCameraSpace() : nullptr;
}

// ---- notices ---------------------------------------------------------------------------------

bool cGUIPauseMenuObject::IsNotifyWindowRdy()
{
    cInGameGUILayer* inGame = InGame();
    // False without an in-game layer. The notice calls do not look at m_Refused, so a
    // configuration lacking only the main screen layer still passes them on.
    return inGame && inGame->IsNotifyWindowRdy();
}

bool cGUIPauseMenuObject::IsNotifyCounterActive()
{
    cInGameGUILayer* inGame = InGame();
    return inGame && inGame->IsNotifyCounterActive();
}

void cGUIPauseMenuObject::ResetNotify()
{
    if (cInGameGUILayer* inGame = InGame()) inGame->ResetNotify();
}

void cGUIPauseMenuObject::OnResetTable()
{
    if (cInGameGUILayer* inGame = InGame()) inGame->OnResetTable();
}

void cGUIPauseMenuObject::SetNotify(const Qe::PureUcs2& text)
{
    if (cInGameGUILayer* inGame = InGame()) inGame->SetNotify(text, 2);
}
