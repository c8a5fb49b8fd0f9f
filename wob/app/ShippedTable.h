#pragma once
// The tables the program plays with --table NAME (demo, harbour): the table
// list's entry of the package "NAME.qep" in the game data, found by its
// meta/table.cfg like every installed table.
#include "qe/String.h"
#include "tablelist/TableInfo.h"

// The published list's entry whose data path is the package NAME.qep (at
// the root of a scanned folder); null, reported, when the list holds none.
const TableInfo* shippedTableEntry(Qe::PureString name);
