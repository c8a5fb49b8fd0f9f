#pragma once
// Wires the raising places that exist to the table, session, download, menu
// and store events and the frame statistics: the table's game reports
// (tableGuiHooks) and the shell's frame, session and platform moments
// (shellHooks), and the metric system: its listeners built in the boot's
// InitGame step, then the session begin, and the table's direct reports
// (tableGuiHooks.reportMetric) as analytics events. The program calls it
// once; calling it again changes nothing. The menus raise their events
// themselves.
void installEvents();
// Takes those hooks out again (tests).
void removeEvents();

// The telemetry catalogue at engine start (PlatformLib::InitTelemetry,
// before anything else), the states the shell writes ("Language", the
// "SYSID" members), and the telemetry service's end in the shell's
// shutdown (GameServerTelemetry::ShutdownService, last: the service's own
// stop, then the job manager's workers joined). The program calls it.
void installTelemetry();
void removeTelemetry();
