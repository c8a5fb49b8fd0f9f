/*
 * Leads the game flow from the starter through two splash stages to the main menu, and runs the
 * main menu itself. The first stage loads the splash and hands it to the second, which builds the
 * main menu while the splash plays and then passes menu and default layers to the main menu's flow
 * object. Each step is requested from process(), once the flow switcher is idle. The splash and
 * menu travel as raw pointers, so each giver clears its pointer or sets a flag to leave one owner.
 * The main menu's flow object can also be created without a menu and then builds its own.
 */
#include "WOB_GUI/GUIMainMenu.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUI.h"
#include "GUI/GUIScreenCollection.h"
#include "Process/Online/PopUpMessageBoxAtStartUpProcess.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/Layers/SplashLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "shell/Applet.h"
#include "shell/DisplayManager.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "shell/PlatformHelpers.h"
#include "shell/SoundManager.h"
#include "shell/UserProfile.h"

tWOBMenuObjectClassRTI<cGUIMainMenuObject> cGUIMainMenuObject::s_ClassRTI(
    "cGUIMainMenuObject", [](tChildRTIClass& rti) { rti.AddParent<cWOBMenuObject>(); });

namespace {

// Flow changes wait for a frame with the switcher idle and nothing pending.
bool mainMenuFlowIdle()
{
    return !gameFlow.isChanging() && !gameFlow.isChangePending();
}

} // namespace

// ---- starter ---------------------------------------------------------------------------------

void cGUIStarterMenuObject::render()
{
    PreparePrimaryRender(0);
    RenderSceneToPrimary();
    FinishPrimaryRender(0);
}

void cGUIStarterObject::removeFrom()
{
    GUI::gGUI.GetGraphicsLib().RemoveFrom();
    gTableInfoHolder.OnRemoveFrom();
}

void cGUIStarterObject::process(float)
{
    if (!m_Armed || !mainMenuFlowIdle()) return;
    // Cleared before the request, so later frames of this object cannot ask for a second splash.
    m_Armed = false;
    gameFlow.changeTo(new cGUISplashObjectP1());
}

void cGUIStarterObject::render()
{
    m_Menu.render();
}

void cGUIStarterObject::onResolutionChanged()
{
    GUI::gGUI.OnResolutionChanged();
}

// ---- splash ----------------------------------------------------------------------------------

cSplashMenuObject::cSplashMenuObject() : m_Splash(new cSplashLayer())
{
    AddGUILayer(m_Splash.get());
}

void cSplashMenuObject::upload()
{
    cWOBMenuObject::upload();
    m_Splash->Upload();
}

void cSplashMenuObject::postInitialize()
{
    cWOBMenuObject::postInitialize();
    m_Splash->Activate(0);
}

void cSplashMenuObject::removeFrom()
{
    cWOBMenuObject::removeFrom();
    m_Splash->RemoveFrom();
}

void cSplashMenuObject::render()
{
    PreparePrimaryRender(WOBRender::ClearPrimary);
    RenderSceneToPrimary();
    // Drawn after the scene, so the splash lies over it, and before the frame is finished.
    m_Splash->Render();
    FinishPrimaryRender(WOBRender::ClearPrimary);
}

cGUISplashObjectP1::cGUISplashObjectP1() : m_Splash(new cSplashMenuObject()) {}

cGUISplashObjectP1::~cGUISplashObjectP1()
{
    // Never handed on (dropped before it ran, or ended at shutdown): the
    // splash is still this object's.
    if (!m_HandedOn) delete m_Splash;
}

void cGUISplashObjectP1::destroy()
{
    // Once handed on, the splash belongs to the second stage, which still shows it; destroying it
    // here would leave that stage with a dead pointer.
    if (m_HandedOn || !m_Splash) return;
    m_Splash->destroy();
    delete m_Splash;
    // Keeps the destructor, which deletes an unhanded splash, from deleting it twice.
    m_Splash = nullptr;
}

int cGUISplashObjectP1::addTo(Qe::LoadRepository& repository)
{
    return m_Splash->addTo(repository);
}

void cGUISplashObjectP1::initialize(Qe::UploadRepository& uploads)
{
    m_Splash->initialize(uploads);
}

void cGUISplashObjectP1::upload()
{
    m_Splash->upload();
}

void cGUISplashObjectP1::postInitialize()
{
    m_Splash->postInitialize();
    m_Armed = true;
}

void cGUISplashObjectP1::removeFrom()
{
    m_Splash->removeFrom();
}

void cGUISplashObjectP1::process(float dt)
{
    m_Splash->process(dt);
    if (!m_Armed || !mainMenuFlowIdle()) return;
    m_Armed = false;
    // Only the duty to delete moves. m_Splash itself is kept, because this object goes on
    // processing and drawing the splash until the switch takes place.
    m_HandedOn = true;
    gameFlow.changeTo(new cGUISplashObjectP2(m_Splash));
}

void cGUISplashObjectP1::prerender()
{
    m_Splash->prerender();
}

void cGUISplashObjectP1::render()
{
    m_Splash->render();
}

void cGUISplashObjectP1::onResolutionChanged()
{
    m_Splash->OnResolutionChanged();
}

cGUISplashObjectP2::~cGUISplashObjectP2()
{
    // A main menu never passed on nor destroyed was never built either.
    delete m_MainMenu;
}

cGUISplashObjectP2::cGUISplashObjectP2(cSplashMenuObject* splash)
    : m_Splash(splash), m_MainMenu(new cGUIMainMenuObject(true)), m_Layers(nullptr)
{
    // The default layers are borrowed from the parameter holder. Without a holder m_Layers stays
    // null, and the later steps skip them.
    if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) m_Layers = &holder->GetDefaultLayers();
}

// Loads the default layers and the menu behind the splash. The splash is not added again, since
// the first stage has already loaded it.
int cGUISplashObjectP2::addTo(Qe::LoadRepository& repository)
{
    if (m_Layers) m_Layers->addTo(repository);
    m_MainMenu->CreateFrom(Qe::PureString("main_menu.cfg"));
    m_MainMenu->addTo(repository);
    return 0;
}

void cGUISplashObjectP2::upload()
{
    // The menu is not uploaded here; its initialize and upload steps are left to
    // cGUIMainMenuGameFlowObject.
    if (m_Splash) m_Splash->upload();
}

void cGUISplashObjectP2::process(float dt)
{
    if (m_Splash) m_Splash->process(dt);
    // The change waits until the splash has stopped playing and no other flow change is running or
    // pending. A null m_MainMenu means the menu has already been passed on.
    if ((m_Splash && m_Splash->GetSplash()->IsPlaying()) || gameFlow.isChanging()) return;
    if (!m_MainMenu || gameFlow.isChangePending()) return;
    gameFlow.changeTo(new cGUIMainMenuGameFlowObject(m_MainMenu, m_Layers, true));
    // The new flow object now owns the menu. Clearing both pointers stops a second request and
    // keeps destroy() away from what was passed on, while m_Splash stays here to be drawn until
    // the switch.
    m_MainMenu = nullptr;
    m_Layers = nullptr;
}

void cGUISplashObjectP2::prerender()
{
    if (m_Splash) m_Splash->prerender();
}

void cGUISplashObjectP2::render()
{
    if (m_Splash) m_Splash->render();
}

void cGUISplashObjectP2::onResolutionChanged()
{
    if (m_Splash) m_Splash->OnResolutionChanged();
}

void cGUISplashObjectP2::removeFrom()
{
    if (m_Splash) m_Splash->removeFrom();
    if (m_MainMenu) m_MainMenu->removeFrom();
}

// After a normal hand-over only the splash is left to destroy. If this stage ends earlier, the
// menu and layers go too; the layers are destroyed but not deleted, because the parameter holder
// owns them.
void cGUISplashObjectP2::destroy()
{
    if (m_MainMenu) {
        m_MainMenu->destroy();
        delete m_MainMenu;
        m_MainMenu = nullptr;
    }
    if (m_Layers) {
        m_Layers->destroy();
        m_Layers = nullptr;
    }
    if (m_Splash) {
        m_Splash->destroy();
        delete m_Splash;
        m_Splash = nullptr;
    }
}

// ---- main menu -------------------------------------------------------------------------------

cGUIMainMenuObject::cGUIMainMenuObject(bool firstStart) : m_FirstStart(firstStart)
{
    Set3DCapable(true);
    // Only the callback is set here. It is attached in postInitialize() and detached in destroy(),
    // so catalogue changes reach this object only between the two.
    m_CatalogueHandler.SetDelegate(
        Qe::Delegate<void()>::create<cGUIMainMenuObject, &cGUIMainMenuObject::OnCatalogueChanged>(this));
}

void cGUIMainMenuObject::OnCatalogueChanged()
{
    RefreshGUISkin(gActiveTableID);
}

void cGUIMainMenuObject::OnProfileBoxOk(cGUIMsgBoxProcess*)
{
    userProfile.forceWrite(false);
}

void cGUIMainMenuObject::postInitialize()
{
    cWOBMenuObject::postInitialize();
    m_CatalogueHandler.Attach(&gTableInfoHolder.GetTablesChangedEvent());
    gameAllocator.destroy();
    // Cleared first, so that a search without a match leaves no layer from before.
    m_MainScreenLayer = Qe::SharedPointer<cWOBScreenLayer>();
    const GUI::GUILayerList& layers = GUI::gGUI.GetLayers();
    for (int i = 0; i < layers.count; ++i) {
        GUI::cGUILayer* layer = layers[i].get();
        if (!layer) continue;
        cObjectPtr object(layer, layer->GetClass());
        // A main screen layer must be a screen collection, offer the screen layer interface and
        // report itself as the main one. The loop does not stop at a match, so the last one wins.
        if (!object.Get<GUI::cGUIScreenCollection>()) continue;
        cWOBScreenLayerInterface* screens = object.Get<cWOBScreenLayerInterface>();
        if (screens && screens->IsMainScreenLayer())
            m_MainScreenLayer = Qe::SharedPointer<cWOBScreenLayer>(object.Get<cWOBScreenLayer>());
    }
    showPromotion();
    gGUISFX.StartMenuMusic();
    if (cWOBScreenLayer* main = m_MainScreenLayer.get()) {
        const unsigned flags = m_FirstStart ? 128u : 0u;
        Qe::PureString first;
        // FindScreenByName gives a negative index for a missing screen. A first start without
        // StartupScreen thus falls through to CollectionScreen, and without that to TableScreen,
        // which is taken unchecked.
        if (m_FirstStart && main->FindScreenByName(Qe::PureString("StartupScreen")) >= 0) first = "StartupScreen";
        else if (main->FindScreenByName(Qe::PureString("CollectionScreen")) >= 0) first = "CollectionScreen";
        else first = "TableScreen";
        log_menus.write(Qe::INFO, "menus: the main menu opens %n", first);
        main->Activate(first, flags);
    } else {
        log_menus.write(Qe::ERROR, "menus: the main menu has no main screen layer; no screen opens");
    }
    OnResolutionChanged();
    gApplet.SetPresence(Qe::PureString("RP_MAINMENU"));
    if (m_FirstStart) {
        if (userProfile.isCorrupt()) {
            // Kept in a member so that destroy() can invalidate the box if it is still open.
            m_ProfileBox = PlatformLib::RCOReference<cGUIMsgBoxProcess>(new cGUIMsgBoxProcess(
                Qe::PureString(userProfile.isCopied() ? "SYS_PROFILE_COPY" : "PROFILE_CORRUPT"), 1, 0, 0));
            m_ProfileBox->AddFunction(
                Qe::PureString("MBOK"), 0,
                cGUIMsgBoxProcess::Handler::create<cGUIMainMenuObject, &cGUIMainMenuObject::OnProfileBoxOk>(this), 0);
        }
        gAVCHandler.Init();
    }
    // The process manager holds it until it has shown the start tip or not.
    const PlatformLib::RCOReference<cPopUpMessageBoxAtStartUpProcess> startUpMessages(
        new cPopUpMessageBoxAtStartUpProcess(m_FirstStart));
    // Paired with EnableDisplay() in destroy(), so the display is off only while the main menu
    // runs.
    gAVCHandler.DisableDisplay();
    gApplet.m_MainMenuReached = true;
    if (m_FirstStart) gApplet.GetGame().OnStartupFinished();
}

void cGUIMainMenuObject::destroy()
{
    // Detached first, so a catalogue change during the teardown cannot refresh the skin of a
    // half-destroyed menu.
    m_CatalogueHandler.Detach();
    cWOBMenuObject::destroy();
    m_MainScreenLayer = Qe::SharedPointer<cWOBScreenLayer>();
    gGUISFX.StopMenuMusic();
    gAVCHandler.EnableDisplay();
    // The profile box answers into this object: it must not outlive it.
    if (m_ProfileBox) m_ProfileBox->Invalidate(false);
    m_ProfileBox = PlatformLib::RCOReference<cGUIMsgBoxProcess>();
}

void cGUIMainMenuObject::process(float dt)
{
    // Reset on every frame before the base class runs, so a glow strength does not carry over from
    // the last frame.
    displayManager.m_GlowStrength = 0;
    cWOBMenuObject::process(dt);
}

void cGUIMainMenuObject::render()
{
    RenderPrimaryFrame(0x3085);
}

void cGUIMainMenuObject::RenderGUIToPrimaryAfterPost(int flags)
{
    RenderFlaggedRenderables(flags | WOBRender::AfterPost);
}

Qe::Fp::Space* cGUIMainMenuObject::Get3DCameraSpace()
{
    // Null before postInitialize() has found the main screen layer and again after destroy(), so
    // callers must allow for it.
    return m_MainScreenLayer ? m_MainScreenLayer->Get3DCameraSpace() : nullptr;
}

cGUIMainMenuGameFlowObject::cGUIMainMenuGameFlowObject(cGUIMainMenuObject* menu, cWOBDefaultLayersHolder* layers,
                                                       bool firstStart)
    : m_Menu(menu), m_Layers(layers), m_OwnsBuilding(menu == nullptr)
{
    // A menu passed in was built behind the splash and keeps its own first-start setting;
    // firstStart counts only for one created here.
    if (m_Menu) return;
    m_Menu = new cGUIMainMenuObject(firstStart);
    cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get();
    // Layers that are already added are left alone: m_Layers stays null and the later steps pass
    // them over.
    m_Layers = holder && !holder->GetDefaultLayers().IsAdded() ? &holder->GetDefaultLayers() : nullptr;
}

cGUIMainMenuGameFlowObject::~cGUIMainMenuGameFlowObject()
{
    // A flow object dropped before it ran (a replaced pending change) still
    // owns its menu.
    delete m_Menu;
}

int cGUIMainMenuGameFlowObject::addTo(Qe::LoadRepository& repository)
{
    // A menu from the splash stage is already loaded, and adding it again would load it twice. The
    // menu music is needed in both cases.
    if (m_OwnsBuilding) {
        if (m_Layers) m_Layers->addTo(repository);
        m_Menu->CreateFrom(Qe::PureString("main_menu.cfg"));
        m_Menu->addTo(repository);
    }
    gGUISFX.LoadMenuMusicIfNotLoaded();
    return 0;
}

void cGUIMainMenuGameFlowObject::initialize(Qe::UploadRepository& uploads)
{
    // Also for a menu built behind the splash: its loading ended there.
    if (m_Layers) m_Layers->initialize(uploads);
    m_Menu->initialize(uploads);
}

void cGUIMainMenuGameFlowObject::upload()
{
    m_Menu->upload();
}

void cGUIMainMenuGameFlowObject::postInitialize()
{
    // Both types are paused before either is killed, and the cleanup follows once the sounds have
    // been told to end.
    for (int type : {0, 1}) sfxManager.pauseAllByType(type);
    for (int type : {0, 1}) sfxManager.killAllByType(type);
    sfxManager.cleanupNonGui();
    // Done before the menu's own step, which searches the GUI's layers, so layers registered here
    // can already be found.
    if (m_Layers && !m_Layers->IsAdded()) m_Layers->postInitialize();
    m_Menu->postInitialize();
}

void cGUIMainMenuGameFlowObject::removeFrom()
{
    m_Menu->removeFrom();
}

// The default layers are not destroyed with the menu. They stay with the parameter holder, where
// the constructor's IsAdded() test lets a later main menu reuse them.
void cGUIMainMenuGameFlowObject::destroy()
{
    m_Menu->destroy();
    delete m_Menu;
    // The destructor deletes m_Menu too, so it must be null from here on.
    m_Menu = nullptr;
}

void cGUIMainMenuGameFlowObject::process(float dt)
{
    m_Menu->process(dt);
}

void cGUIMainMenuGameFlowObject::prerender()
{
    m_Menu->prerender();
}

void cGUIMainMenuGameFlowObject::render()
{
    m_Menu->render();
}

void cGUIMainMenuGameFlowObject::onResolutionChanged()
{
    m_Menu->OnResolutionChanged();
}
