#pragma once
// Wires the raising places that exist to the table, session, download, menu
// and store events and the frame statistics: the table's game reports
// (tableGuiHooks) and the shell's frame, session and platform moments
// (shellHooks). The program calls it once; calling it again changes
// nothing. The menus raise their events themselves.
void installEvents();
// Takes those hooks out again (tests).
void removeEvents();

// The telemetry catalogue at engine start (PlatformLib::InitTelemetry,
// before anything else) and the states the shell writes ("Language", the
// "SYSID" members). Making the catalogue makes the game-server telemetry
// service, whose workers still run when the program ends; until the
// program's end stops them, the program does not call this.
void installTelemetry();
void removeTelemetry();
