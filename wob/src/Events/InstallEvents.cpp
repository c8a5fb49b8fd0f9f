/*
 * Connects the hooks of the shell and the table screens to the events, the metric system and the
 * telemetry service. Small functions build and trigger an event or forward to a service.
 * installEvents and installTelemetry register them on the hook slots; removeEvents and
 * removeTelemetry take the same ones out. Where several share a slot, the rank given at
 * registration sets their order, as at shutdown, where the metric system is released before the
 * telemetry service ends.
 */
#include "Events/InstallEvents.h"

#include "Events/DownloadEvents.h"
#include "Events/Metrics/GameServerTelemetryCatalogue.h"
#include "Events/Metrics/MetricStat.h"
#include "Events/Metrics/MetricSystem.h"
#include "Events/SessionEvents.h"
#include "Events/StoreEvents.h"
#include "Events/TableEvents.h"
#include "Process/PlatformLib/GameServerTelemetry.h"
#include "shell/Globals.h"
#include "shell/ShellHooks.h"
#include "table/TableGuiHooks.h"

namespace {

// Triggered on the class itself, without building an event object as the other functions here do.
void installRaiseStartSession() { cPinballStartSessionEvent::Trigger(); }

void installRaiseSingleGameEnd(const SingleGameEnd& end)
{
    // The four figures are all converted to long long, so swapping two of them would still
    // compile: keep them in the order the constructor expects.
    cPinballSingleGameEndEvent(static_cast<long long>(end.score), static_cast<long long>(end.playSeconds),
                               static_cast<long long>(end.scoreSpeed), static_cast<long long>(end.bestOneMinute),
                               end.legalState)
        .Trigger();
}

void installRaiseContentProgress() { cPinballContentProgressEvent().Trigger(); }
void installRaiseHotseatGameEnd() { cPinballLocalHSGameEndEvent().Trigger(); }
void installRaiseBeatOwnHighscore() { cBeatOwnHighscoreEvent().Trigger(); }
void installRaiseSessionBegin() { cSessionBeginEvent().Trigger(); }
void installRaiseSessionEnd() { cSessionEndEvent().Trigger(); }
void installRaiseGameCenterPopUp(bool shown) { cGameCenterPopUpEvent(shown).Trigger(); }

// -1 asks for the table selected in the menus.
void installRaiseWatchTrailer(int contextId) { cPinballWatchTrailerEvent(contextId == -1 ? gActiveTableID : contextId).Trigger(); }

void installLanguageApplied(Qe::PureString language)
{
    // Each run of the hook replaces the state, so telemetry carries the language applied last.
    PlatformLib::GameServerTelemetryStates::StateLanguage().Set(Qe::String(language));
}

void installSetSysId(int key, Qe::PureString value)
{
    PlatformLib::GameServerTelemetryStates::StateSYSID().GetState(key)->Set(Qe::String(value));
}

void installMetricInit() { gMetricSystem.Init(); }
void installMetricSessionStart() { gMetricSystem.SessionStart(); }
void installReportMetric(Qe::PureString name) { gMetricSystem.AddMetricEvent(name); }
// The listeners live as long as the game; they go with it, while the event
// records they are registered on still exist.
void installMetricRelease() { gMetricSystem.Release(); }

void installFrameStatistics(float dt) { cMetricStat::Get()->OnUpdate(dt); }

// Engine start makes the telemetry catalogue, and every frame runs the
// frame statistics, before anything else of theirs: below every named rank.
constexpr int kInstallFirstRank = 0;
// The telemetry service ends after everything of the shutdown that may
// still report (the metric listeners go at the default rank).
constexpr int kInstallTelemetryEndRank = 10000;

void installStopTelemetry() { PlatformLib::GameServerTelemetry::ShutdownService(); }

// A template because the slots take functions of different signatures. The function must be a
// named one: the remove functions below pass the same pointer again to take it out.
template <class Slot, class Function>
void installHook(Slot& slot, int rank, Function function)
{
    // Taking the function out first leaves it registered once however often the install functions
    // are called; a second entry would raise each event or report each metric twice.
    slot.remove(function);
    slot.add(rank, function);
}

} // namespace

void installEvents()
{
    installHook(tableGuiHooks.onStartSession, HookRank::Default, &installRaiseStartSession);
    installHook(tableGuiHooks.onSingleGameEnd, HookRank::Default, &installRaiseSingleGameEnd);
    installHook(tableGuiHooks.onContentProgress, HookRank::Default, &installRaiseContentProgress);
    installHook(tableGuiHooks.onHotseatGameEnd, HookRank::Default, &installRaiseHotseatGameEnd);
    installHook(tableGuiHooks.onBeatOwnHighscore, HookRank::Default, &installRaiseBeatOwnHighscore);
    installHook(shellHooks.onSessionBegin, HookRank::Default, &installRaiseSessionBegin);
    installHook(shellHooks.onSessionEnd, HookRank::Default, &installRaiseSessionEnd);
    installHook(shellHooks.onGameCenterPopUp, HookRank::Default, &installRaiseGameCenterPopUp);
    installHook(shellHooks.onWatchTrailer, HookRank::Default, &installRaiseWatchTrailer);
    // Rank 0 runs the statistics ahead of the other work hooked to the start of the frame.
    installHook(shellHooks.onFrameBegin, kInstallFirstRank, &installFrameStatistics);
    // Both metric steps sit on the same slot, and their ranks, not the order of these two lines,
    // put them in sequence.
    installHook(shellHooks.onInitGame, HookRank::MetricInit, &installMetricInit);
    installHook(shellHooks.onInitGame, HookRank::MetricSessionStart, &installMetricSessionStart);
    installHook(tableGuiHooks.reportMetric, HookRank::Default, &installReportMetric);
    installHook(shellHooks.onShutdown, HookRank::Default, &installMetricRelease);
}

void removeEvents()
{
    // Removal needs the slot and the function but no rank. A hook added to installEvents needs its
    // line here too, or it stays registered after removeEvents.
    tableGuiHooks.onStartSession.remove(&installRaiseStartSession);
    tableGuiHooks.onSingleGameEnd.remove(&installRaiseSingleGameEnd);
    tableGuiHooks.onContentProgress.remove(&installRaiseContentProgress);
    tableGuiHooks.onHotseatGameEnd.remove(&installRaiseHotseatGameEnd);
    tableGuiHooks.onBeatOwnHighscore.remove(&installRaiseBeatOwnHighscore);
    shellHooks.onSessionBegin.remove(&installRaiseSessionBegin);
    shellHooks.onSessionEnd.remove(&installRaiseSessionEnd);
    shellHooks.onGameCenterPopUp.remove(&installRaiseGameCenterPopUp);
    shellHooks.onWatchTrailer.remove(&installRaiseWatchTrailer);
    shellHooks.onFrameBegin.remove(&installFrameStatistics);
    shellHooks.onInitGame.remove(&installMetricInit);
    shellHooks.onInitGame.remove(&installMetricSessionStart);
    tableGuiHooks.reportMetric.remove(&installReportMetric);
    shellHooks.onShutdown.remove(&installMetricRelease);
}

void installTelemetry()
{
    // Registered directly, with no function of this file in between.
    installHook(shellHooks.onInitializeFirst, kInstallFirstRank, &PlatformLib::InitTelemetry);
    installHook(shellHooks.onLanguageApplied, HookRank::Default, &installLanguageApplied);
    installHook(shellHooks.setTelemetrySysId, HookRank::Default, &installSetSysId);
    // Shares its slot with installMetricRelease, which installEvents adds at the default rank. The
    // rank of 10000 keeps this one last, whichever of the two install functions is called first.
    installHook(shellHooks.onShutdown, kInstallTelemetryEndRank, &installStopTelemetry);
}

void removeTelemetry()
{
    shellHooks.onInitializeFirst.remove(&PlatformLib::InitTelemetry);
    shellHooks.onLanguageApplied.remove(&installLanguageApplied);
    shellHooks.setTelemetrySysId.remove(&installSetSysId);
    shellHooks.onShutdown.remove(&installStopTelemetry);
}
