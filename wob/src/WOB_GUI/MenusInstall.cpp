#include "WOB_GUI/MenusInstall.h"

#include "GUI/GUI.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/MsgBoxInstall.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "shell/ShellHooks.h"

Qe::Log log_menus(Qe::log, "menus", Qe::INFO);

namespace {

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
    if (holder) GUI::gGUI.Initialize(holder);
}

void initializeSounds()
{
    gGUISFX.Initialize();
}

void raiseOrientationChanged(int orientation)
{
    cScreenOrientationChangedEvent(orientation).Trigger();
}

} // namespace

namespace {
bool gInstalled = false;
}

void installMenus()
{
    if (gInstalled) return;
    gInstalled = true;
    shellHooks.onLoadGameData.add(HookRank::GuiParamHolder, &createParamHolder);
    shellHooks.onLoadGameData.add(HookRank::GuiInitialize, &initializeGUI);
    shellHooks.onLoadGameData.add(HookRank::GuiSfx, &initializeSounds);
    GUI::gGUI.onOrientationChanged.add(HookRank::Default, &raiseOrientationChanged);
    installMessageBoxes();
}

void removeMenus()
{
    if (!gInstalled) return;
    gInstalled = false;
    shellHooks.onLoadGameData.remove(&createParamHolder);
    shellHooks.onLoadGameData.remove(&initializeGUI);
    shellHooks.onLoadGameData.remove(&initializeSounds);
    GUI::gGUI.onOrientationChanged.remove(&raiseOrientationChanged);
    removeMessageBoxes();
}
