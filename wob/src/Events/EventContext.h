#pragma once
// What the events stamp and read: the game-server time, the running table
// (the table flow object while a table is loaded), the table selected in the
// menus and the catalogue's facts about a context id (through eventHooks).
#include "qe/Types.h"
#include "qe/Ucs2.h"

class GameFlowObject_Table;
class LogicTable;
class PlayTable;

namespace EventContext {

// The game-server time now (server-corrected UTC, negative while the clock is
// not synchronised). Without a time service yet, the device's clock, marked
// not synchronised.
s64 TimeStamp();
// Seconds of the program's uptime clock.
float UptimeSeconds();

// The running table; null in the menus.
const GameFlowObject_Table* RunningTable();
// Its first logic table and that one's play table; null when missing.
LogicTable* RunningLogicTable();
PlayTable* RunningPlayTable();

// The catalogue's platform table id of a context id; -1 without an entry.
int PlatformTableId(int contextId);
// The display name of the menus' selected table's entry; empty without one.
Qe::PureUcs2 ActiveTableName();
// The platform table id of the menus' selected table's entry; -1 without one.
int ActiveTableUID();

} // namespace EventContext
