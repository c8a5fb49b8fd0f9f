#pragma once
// Registers the menus with the shell: in the boot's data step the GUI
// parameter holder is made (HookRank::GuiParamHolder), the GUI root
// initialised with it (GuiInitialize) and the menu sounds registered
// (GuiSfx); the root's orientation slot raises the orientation event. Call
// once before the shell starts; a second call changes nothing.
//
// The boot's starter is the menus' (splash, then the main menu) at
// MenusStarterRank, after HookRank::Default, so that a starter registered at
// the default rank (a table named on the command line) is taken instead. A
// table without a pause menu goes back to a new main menu.
void installMenus();
constexpr int MenusStarterRank = 200;
// Takes the registrations out again (tests).
void removeMenus();
