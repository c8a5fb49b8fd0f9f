#pragma once
// The shell's plain globals.
#include "shell/BlockObstackAllocator.h"

// 1 when the device is not a tablet (also when it cannot tell), 0 on a
// tablet. Phone until the command line says otherwise.
extern int applePlatform;

// The menus' selection: the context id of the selected table (-1 none), the
// selected group's id (-1 none), and whether the selection is a group.
extern int gActiveTableID;
extern int gActiveGroupID;
extern bool gGroupSelected;

// Where the in-game layer put the launch button; the HUD layout reads it.
extern int launchButtonPos;

// The game's block allocator (the dot-matrix device's objects).
extern BlockObstackAllocator gameAllocator;
