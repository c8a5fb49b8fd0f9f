/*
 * Turns two shell moments into events: small functions on the shell's hooks build an event object
 * and trigger it, which runs its handlers at once. It also holds the one eventHooks object.
 */
#include "Events/CommonEvents.h"

#include "Events/EventHooks.h"
#include "shell/ShellHooks.h"

QE_EVENT_RECORD(cStartupFinishedEvent, nullptr);
QE_EVENT_RECORD(cProfileChangedLiteEvent, nullptr);
QE_EVENT_RECORD(cTablesChangedEvent, nullptr);

EventHooks eventHooks;

namespace {

void raiseStartupFinished() { cStartupFinishedEvent().Trigger(); }
void raiseProfileChanged() { cProfileChangedLiteEvent().Trigger(); }

} // namespace

void installCommonEvents()
{
    // Removing first keeps a repeated call from registering the function twice, which would
    // trigger the event twice per moment.
    shellHooks.onStartupFinished.remove(&raiseStartupFinished);
    shellHooks.onStartupFinished.add(HookRank::StartupFinishedEvent, &raiseStartupFinished);
    shellHooks.onProfileChanged.remove(&raiseProfileChanged);
    shellHooks.onProfileChanged.add(HookRank::Default, &raiseProfileChanged);
}

void removeCommonEvents()
{
    shellHooks.onStartupFinished.remove(&raiseStartupFinished);
    shellHooks.onProfileChanged.remove(&raiseProfileChanged);
}
