#include "WOB_GUI/MenusInstall.h"

#include "GUI/GUI.h"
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

} // namespace

void installMenus()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    shellHooks.onLoadGameData.add(HookRank::GuiParamHolder, &createParamHolder);
    shellHooks.onLoadGameData.add(HookRank::GuiInitialize, &initializeGUI);
    shellHooks.onLoadGameData.add(HookRank::GuiSfx, &initializeSounds);
    installMessageBoxes();
}
