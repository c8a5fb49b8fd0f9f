#pragma once
// What the events and listeners read of the table catalogue, which is built
// above them: the catalogue fills these slots when it starts. An empty slot
// reads as "no entry".
#include "qe/Ucs2.h"

struct EventHooks {
    int (*platformTableId)(int contextId) = nullptr;
    Qe::PureUcs2 (*tableName)(int contextId) = nullptr;
    bool (*isStartable)(int contextId) = nullptr;
    bool (*isBaseTable)(int contextId) = nullptr;
    bool (*isGroup)(int contextId) = nullptr;
    int (*entryCount)() = nullptr;
    // The context id of the catalogue entry at a position, -1 outside.
    int (*contextIdAt)(int index) = nullptr;

    int PlatformTableId(int contextId) const { return platformTableId ? platformTableId(contextId) : -1; }
    Qe::PureUcs2 TableName(int contextId) const { return tableName ? tableName(contextId) : Qe::PureUcs2(); }
    bool IsStartable(int contextId) const { return isStartable && isStartable(contextId); }
    bool IsBaseTable(int contextId) const { return isBaseTable && isBaseTable(contextId); }
    bool IsGroup(int contextId) const { return isGroup && isGroup(contextId); }
    int EntryCount() const { return entryCount ? entryCount() : 0; }
    int ContextIdAt(int index) const { return contextIdAt ? contextIdAt(index) : -1; }
};

extern EventHooks eventHooks;
