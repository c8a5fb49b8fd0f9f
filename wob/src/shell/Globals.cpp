/*
 * Defines the shell's shared globals, starting with no table or group selected.
 */
#include "shell/Globals.h"

int applePlatform = 1;
int gActiveTableID = -1;
int gActiveGroupID = -1;
bool gGroupSelected = false;
int launchButtonPos = 0;
BlockObstackAllocator gameAllocator;
