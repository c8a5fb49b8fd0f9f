/*
 * Connects the menus to the shell and the table through plain functions added to their hooks. In
 * the data step the functions run by rank: one makes the parameter holder, the next hands it to
 * the GUI root, then sounds and skins follow, the skins reading the config path from the root's
 * holder. Later calls go on to the global skin handler, make flow objects, or find a layer of the
 * root by name to switch it or show a screen on it. The shutdown function destroys the default
 * layers before it releases the graphics library.
 */
#include "WOB_GUI/MenusInstall.h"

#include "GUI/GUI.h"
#include "Catalogue/TableInfoHolder.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "WOB_GUI/GUIMainMenu.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
#include "WOB_GUI/GUISkinHandler.h"
#include "WOB_GUI/GUISFX.h"
#include "GUI/GUIScreenCollection.h"
#include "WOB_GUI/Layers/ButtonLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/Layers/OpMenuModeLayer.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/MsgBoxInstall.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "shell/ShellHooks.h"
#include "table/TableGuiHooks.h"

Qe::Log log_menus(Qe::log, "menus", Qe::INFO);

namespace {

// Carries the holder from createParamHolder to initializeGUI, which are two separate hook calls;
// null before the first and after the second.
cWOBGUIParamHolder* gPendingHolder = nullptr;

void createParamHolder()
{
    gPendingHolder = new cWOBGUIParamHolder();
}

void initializeGUI()
{
    // The root owns the holder from here on.
    cWOBGUIParamHolder* holder = gPendingHolder;
    gPendingHolder = nullptr;
    // With no pending holder, as on a second call without a createParamHolder before it, the root
    // is left as it is.
    if (holder) GUI::gGUI.Initialize(holder);
}

void initializeSounds()
{
    gGUISFX.Initialize();
}

// Sits on two hooks, the data step and guiSkinInitialize, so the path is built anew on each run
// from the holder the root has at that time.
void initializeSkins()
{
    GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    Qe::String path;
    // The two places join path and file name with nothing between them, so the config path must
    // bring its own trailing separator. Without a holder the path is the bare file name.
    path.format("%n%n", holder ? holder->GetConfigPath() : Qe::PureString(), Qe::PureString("skin_handlers.cfg"));
    gGUISkinHandler.Initialize(Qe::PureString(path));
    gGUISkinHandler.UpdateMaterials(nullptr, true);
}

// The skin of an entry: a base table shows its active skin; no entry is the
// default look.
int skinOf(const Qe::SharedPointer<cTableInfoBase>& entry)
{
    // An empty pointer gives -1, which the callers pass on to SetGuiSkin as the default look.
    if (!entry.get()) return -1;
    if (entry->IsBaseTable()) {
        // A base table with ID 10 whose active skin has ID 14 gives 14; with no active skin it
        // falls through to its own 10.
        const Qe::SharedPointer<cTableInfoBase> skin = entry->GetActiveSkin();
        if (skin.get()) return skin->GetContextID();
    }
    return entry->GetContextID();
}

void activateSkin(int contextId)
{
    gGUISkinHandler.SetGuiSkin(skinOf(gTableInfoHolder.FindTableInfoPtrByContextID(contextId)));
}

void activateSkinByIndex(int index)
{
    gGUISkinHandler.SetGuiSkin(skinOf(gTableInfoHolder.GetTableInfo(index)));
}

void refreshSkin(int contextId)
{
    // The ID goes on as given: unlike in activateSkin, a base table is not replaced by its active
    // skin here.
    gGUISkinHandler.RefreshGUISkin(contextId, false);
}

void processSkins(float dt)
{
    gGUISkinHandler.Process(dt);
}

void updateSkinMaterials(Qe::Fp::Model* model)
{
    gGUISkinHandler.UpdateMaterials(model, true);
}

bool isSkinChangePrepared()
{
    return gGUISkinHandler.IsGuiSkinChangePrepared();
}

// The boot enters the menus through the splash; a table named on the
// command line registers its own starter at the default rank and wins.
GameFlowObject* makeStarter()
{
    return new cGUIStarterObject();
}

GameFlowObject* makeMainMenu()
{
    return new cGUIMainMenuGameFlowObject(nullptr, nullptr, false);
}

// The shared layers stay for the life of the process; they, and the
// models and texts of the GUI's graphics library, go while the context and
// the engine's repositories are still there.
void releaseGUI()
{
    if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) {
        cWOBDefaultLayersHolder& layers = holder->GetDefaultLayers();
        // Runs only while the layers are added, so a shutdown before they were ever added skips
        // it.
        if (layers.IsAdded()) layers.destroy();
    }
    GUI::gGUI.GetGraphicsLib().Release();
}

// The table switches GUI layers by name (the operator-menu keys).
void setGuiLayerActive(Qe::PureString name, bool active)
{
    const Qe::SharedPointer<GUI::cGUILayer> layer = GUI::gGUI.GetGUILayerByName(name);
    // The root hands out the base type, so the class record decides what the layer is; each
    // static_cast below is valid only behind its IsInstanceOf check. A layer that is not found
    // leaves the record null and ends in the warning.
    cClassRTIBase* record = layer ? layer->GetClass() : nullptr;
    if (record && record->IsInstanceOf(&cOpMenuModeLayer::s_ClassRTI)) {
        auto* opMenu = static_cast<cOpMenuModeLayer*>(layer.get());
        if (active) opMenu->Activate(0);
        else opMenu->Deactivate(0);
    } else if (record && record->IsInstanceOf(&cButtonLayer::s_ClassRTI)) {
        auto* buttons = static_cast<cButtonLayer*>(layer.get());
        if (active) buttons->Activate(0);
        else buttons->Deactivate(0);
    } else {
        // Reached for an unknown name, and also for a layer that exists but is of neither class
        // above.
        log_menus.write(Qe::WARNING, "menus: no GUI layer \"%n\" to switch %n", name, active ? "on" : "off");
    }
}

TablePauseMenu* makePauseMenu()
{
    return new cGUIPauseMenuObject();
}

// A screen shown by the table (the game end's result screens): on the
// running pause menu's main screen layer when that is the layer named,
// else on any screen collection of the GUI root by that name.
void showScreen(Qe::PureString layerName, Qe::PureString screen, int flags)
{
    cGUIPauseMenuObject* menu = cGUIPauseMenuObject::Running();
    cWOBScreenLayer* main = menu ? menu->GetMainScreenLayer() : nullptr;
    if (main && main->GetLayerName() == layerName) {
        // The menu object is activated here, not its layer, and the screen name is not checked
        // first as it is on the path below.
        menu->Activate(screen, flags);
        return;
    }
    const Qe::SharedPointer<GUI::cGUILayer> layer = GUI::gGUI.GetGUILayerByName(layerName);
    // The class record travels with the pointer so that the RTI can look for the collection in a
    // layer whose real type is unknown here.
    auto* collection = layer ? cObjectPtr(layer.get(), layer->GetClass()).Get<GUI::cGUIScreenCollection>() : nullptr;
    if (!collection || collection->FindScreenByName(screen) < 0) {
        log_menus.write(Qe::WARNING, "menus: no screen %n on a layer \"%n\" to show", screen, layerName);
        return;
    }
    const unsigned activation = static_cast<unsigned>(flags);
    // A collection that is already active navigates to the screen; an inactive one is opened on
    // it.
    if (collection->IsActive()) collection->NavToEntryPoint(screen, activation, 0);
    else collection->Activate(screen, activation);
}

void raiseOrientationChanged(int orientation)
{
    cScreenOrientationChangedEvent(orientation).Trigger();
}

} // namespace

namespace {
// Pairs one install with one remove: a repeated installMenus would otherwise add every function
// twice, and removeMenus without an install does nothing.
bool gInstalled = false;
}

void installMenus()
{
    if (gInstalled) return;
    gInstalled = true;
    // The ranks of these four carry a dependency: initializeGUI needs the holder that
    // createParamHolder left pending, and initializeSkins reads the holder back from the root.
    shellHooks.onLoadGameData.add(HookRank::GuiParamHolder, &createParamHolder);
    shellHooks.onLoadGameData.add(HookRank::GuiInitialize, &initializeGUI);
    shellHooks.onLoadGameData.add(HookRank::GuiSfx, &initializeSounds);
    shellHooks.onLoadGameData.add(HookRank::GuiSkins, &initializeSkins);
    shellHooks.guiSkinInitialize.add(HookRank::Default, &initializeSkins);
    shellHooks.activateGuiSkin.add(HookRank::Default, &activateSkin);
    shellHooks.activateGuiSkinByIndex.add(HookRank::Default, &activateSkinByIndex);
    shellHooks.refreshGuiSkin.add(HookRank::Default, &refreshSkin);
    shellHooks.guiSkinProcess.add(HookRank::Default, &processSkins);
    shellHooks.guiSkinUpdateMaterials.add(HookRank::Default, &updateSkinMaterials);
    shellHooks.isGuiSkinChangePrepared.add(HookRank::Default, &isSkinChangePrepared);
    GUI::gGUI.onOrientationChanged.add(HookRank::Default, &raiseOrientationChanged);
    shellHooks.makeStarterFlowObject.add(MenusStarterRank, &makeStarter);
    shellHooks.onShutdown.add(HookRank::Default, &releaseGUI);
    tableGuiHooks.makeMainMenuFlowObject.add(HookRank::Default, &makeMainMenu);
    tableGuiHooks.setLayerActive.add(HookRank::Default, &setGuiLayerActive);
    tableGuiHooks.createPauseMenu.add(HookRank::Default, &makePauseMenu);
    tableGuiHooks.showScreen.add(HookRank::Default, &showScreen);
    installMessageBoxes();
}

// The mirror of installMenus. Functions are taken out by their address, so each one added there
// needs its remove here on the same hook; initializeSkins sits on two hooks and is removed from
// both.
void removeMenus()
{
    if (!gInstalled) return;
    gInstalled = false;
    shellHooks.onLoadGameData.remove(&createParamHolder);
    shellHooks.onLoadGameData.remove(&initializeGUI);
    shellHooks.onLoadGameData.remove(&initializeSounds);
    shellHooks.onLoadGameData.remove(&initializeSkins);
    shellHooks.guiSkinInitialize.remove(&initializeSkins);
    shellHooks.activateGuiSkin.remove(&activateSkin);
    shellHooks.activateGuiSkinByIndex.remove(&activateSkinByIndex);
    shellHooks.refreshGuiSkin.remove(&refreshSkin);
    shellHooks.guiSkinProcess.remove(&processSkins);
    shellHooks.guiSkinUpdateMaterials.remove(&updateSkinMaterials);
    shellHooks.isGuiSkinChangePrepared.remove(&isSkinChangePrepared);
    GUI::gGUI.onOrientationChanged.remove(&raiseOrientationChanged);
    shellHooks.makeStarterFlowObject.remove(&makeStarter);
    shellHooks.onShutdown.remove(&releaseGUI);
    tableGuiHooks.makeMainMenuFlowObject.remove(&makeMainMenu);
    tableGuiHooks.setLayerActive.remove(&setGuiLayerActive);
    tableGuiHooks.createPauseMenu.remove(&makePauseMenu);
    tableGuiHooks.showScreen.remove(&showScreen);
    removeMessageBoxes();
}
