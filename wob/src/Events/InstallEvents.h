#pragma once
// Wires the raising places that exist to the table, session, download, menu
// and store events and to the telemetry catalogue and frame statistics: the
// table's game reports (tableGuiHooks) and the shell's start, frame, session
// and platform moments (shellHooks). The program calls it once; calling it
// again changes nothing. The menus raise their events themselves.
void installEvents();
// Takes every hook out again (tests).
void removeEvents();
