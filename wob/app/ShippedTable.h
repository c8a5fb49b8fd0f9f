#pragma once
// The demo table the program plays with --table demo: the table list's
// entry of the package "demo.qep" in the game data, found by its
// meta/table.cfg like every installed table.
#include "tablelist/TableInfo.h"

// The published list's entry whose data path is the package demo.qep (at
// the root of a scanned folder); null, reported, when the list holds none.
const TableInfo* demoTableEntry();
