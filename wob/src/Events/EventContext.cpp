#include "Events/EventContext.h"

#include "Events/EventHooks.h"
#include "Process/PlatformLib/GameServerTime.h"
#include "Process/PlatformLib/Singleton.h"
#include "shell/Globals.h"
#include "table/GameFlowObject_Table.h"

#include "qe/Time.h"

namespace EventContext {

s64 TimeStamp()
{
    // Events never make the game-server services themselves: an event
    // raised before they exist (early in start-up, or in a tool) carries the
    // device's time, negative like any time not yet synchronised.
    if (PlatformLib::Singleton<PlatformLib::GameServerTime>::Exists())
        return PlatformLib::GameServerTime::Get()->GetTimeStamp();
    return -PlatformLib::GetDeviceUTCDateTime().ToQeTime();
}

float UptimeSeconds()
{
    Qe::BigTime now;
    now.setToUptime();
    return static_cast<float>(now.toSeconds());
}

const GameFlowObject_Table* RunningTable() { return GameFlowObject_Table::instance(); }

LogicTable* RunningLogicTable()
{
    const GameFlowObject_Table* table = RunningTable();
    return table ? table->logicTable(0) : nullptr;
}

PlayTable* RunningPlayTable()
{
    const GameFlowObject_Table* table = RunningTable();
    return table ? table->playTable(0) : nullptr;
}

int PlatformTableId(int contextId) { return eventHooks.PlatformTableId(contextId); }

Qe::PureUcs2 ActiveTableName() { return gActiveTableID < 0 ? Qe::PureUcs2() : eventHooks.TableName(gActiveTableID); }

int ActiveTableUID() { return gActiveTableID < 0 ? -1 : eventHooks.PlatformTableId(gActiveTableID); }

} // namespace EventContext
