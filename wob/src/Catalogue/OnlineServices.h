#pragma once
// Wires the table list, the catalogue package handler and the table
// catalogue into the shell: the boot step's and the frame's hooks, the
// profile-loaded hook, the start tip's key and the common events (the
// events' catalogue slots are filled by the catalogue's Init). Called once
// by the program's start; calling it again changes nothing.
void installOnlineServices();
// Takes every registration out again (tests).
void removeOnlineServices();
// Gives back what the catalogue, the package handler and the table lists
// hold (entries, icons) while the engine and the GUI still exist: the
// program calls it after its run, before the engine's system shuts down.
void releaseOnlineServices();
