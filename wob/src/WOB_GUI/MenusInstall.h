#pragma once
// Registers the menus with the shell: in the boot's data step the GUI
// parameter holder is made (HookRank::GuiParamHolder), the GUI root
// initialised with it (GuiInitialize) and the menu sounds registered
// (GuiSfx); the root's orientation slot raises the orientation event. Call
// once before the shell starts; a second call changes nothing.
void installMenus();
// Takes the registrations out again (tests).
void removeMenus();
