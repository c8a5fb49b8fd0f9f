/*
 * Finds a table's entry in the table list by package name and builds the game flow that plays it.
 */
#include "ShippedTable.h"

#include "qe/Log.h"
#include "shell/Globals.h"
#include "table/GameFlowObject_Table.h"
#include "tablelist/TableList.h"

namespace {
Qe::Log log_shipped(Qe::log, "shippedtable", Qe::INFO);

// "NAME.qep|", or a folder's "<folder>/NAME.qep|".
bool isPackageOf(Qe::PureString dataPath, Qe::PureString name) {
    Qe::String ending(name);
    ending += ".qep|";
    if (!dataPath.endsWith(ending)) return false;
    const int before = dataPath.length() - ending.length();
    // The name must fill the whole last path part: for "demo", "data/demo.qep|" leaves 5
    // characters ending in a slash and matches, while "mydemo.qep|" leaves "my" and does not.
    return before == 0 || dataPath[before - 1] == '/';
}
} // namespace

const TableInfo* shippedTableEntry(Qe::PureString name) {
    for (int i = 0; i < tableInfo.count; ++i)
        if (isPackageOf(Qe::PureString(tableInfo[i].dataPath), name)) return &tableInfo[i];
    log_shipped.write(Qe::ERROR, "the table list holds no %n.qep (its meta/table.cfg missing or unreadable)", name);
    return nullptr;
}

GameFlowObject* enterShippedTable(Qe::PureString name) {
    const TableInfo* entry = shippedTableEntry(name);
    // Tested before the active table changes, so an unknown name leaves the current selection
    // alone.
    if (!entry) return nullptr;
    gActiveTableID = entry->contextId;
    auto* table = new GameFlowObject_Table();
    table->setMetaInfo(*entry, 0, "table.qem", "score.qem");
    return table;
}
