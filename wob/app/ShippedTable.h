#pragma once
// The tables the program plays with --table NAME (demo, harbour): the table
// list's entry of the package "NAME.qep" in the game data, found by its
// meta/table.cfg like every installed table.
#include "qe/String.h"
#include "tablelist/TableInfo.h"

class GameFlowObject;

// The published list's entry whose data path is the package NAME.qep (at
// the root of a scanned folder); null, reported, when the list holds none.
const TableInfo* shippedTableEntry(Qe::PureString name);

// The table flow that enters NAME as the menus enter a table: the table
// selected first, as the collection selects it, so the screens over it
// (the result screen and its info box, the leaderboards, the trophies) are
// about it; Escape opens its pause menu and a finished game shows the
// pause menu's result screen. Null, reported, without the list's entry.
GameFlowObject* enterShippedTable(Qe::PureString name);
