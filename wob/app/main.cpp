// pinball: the game. Checks its command line, starts the engine, runs the
// application delegate's loop and shuts the engine down.
#include "CTessel/RGX/TSTable.h"
#include "ShippedTable.h"
#include "Catalogue/OnlineServices.h"
#include "Events/InstallEvents.h"
#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/System.h"
#include "shell/AppOptions.h"
#include "shell/AppShell.h"
#include "shell/GameFlow.h"
#include "shell/GameServiceGlue.h"
#include "shell/ShellHooks.h"
#include "table/GameFlowObject_Table.h"
#include "table/TableGuiHooks.h"
#include "WOB_GUI/MenusInstall.h"
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"

#include <cstdio>
#include <cstdlib>

#ifndef PINBALL_DATA_DIR
#define PINBALL_DATA_DIR "data"
#endif

namespace {

Qe::Log log_main(Qe::log, "main", Qe::INFO);

// A programming error: the message is logged, then the program aborts.
[[noreturn]] void onFatal(const char* message) {
    log_main.write(Qe::ERROR, "fatal: %n", message ? message : "(no message)");
    std::fprintf(stderr, "pinball: fatal: %s\n", message ? message : "(no message)");
    std::fflush(stderr);
    std::abort();
}

// With --table the boot hands over to that table straight away instead of
// going through the menus: the table with its logic description.
// The option's name, held by main's options for the program's life.
const Qe::String* g_Table = nullptr;

// Without the list's entry the shell's own starter runs.
GameFlowObject* enterTable() { return enterShippedTable(*g_Table); }

void installTable(const Qe::String& name) {
    // The logic-table factory installTableLogic registered plays it.
    if (name.isEmpty()) return;
    g_Table = &name;
    shellHooks.makeStarterFlowObject.add(HookRank::Default, &enterTable);
}

} // namespace

int main(int argc, char** argv) {
    AppOptions options;
    Qe::String error;
    switch (options.parse(argc, argv, error)) {
    case AppOptions::Help:
        std::printf("%s\n%s", appUsageLine(), appHelpText());
        return 0;
    case AppOptions::Error:
        std::fprintf(stderr, "pinball: %s\n%s\n", static_cast<const char*>(Qe::StringZeroTerminator<1024>(error)),
                     appUsageLine());
        return 2;
    case AppOptions::Run: break;
    }
    if (options.dataFolder.isEmpty()) options.dataFolder = Qe::String(PINBALL_DATA_DIR);

    Qe::initializeSystem(argc, argv);
    // The chosen level and above on the standard error (information by
    // default). The package and texture loggers report every member opened
    // and closed and every texture read at INFO, hundreds of lines on the
    // way to the main menu: they stay quiet unless the developer asks for
    // DEBUG, so the default log shows what a player or operator follows and
    // the warnings that need action.
    Qe::BufferedStreamLogOutput toStandardError(Qe::bestr, options.logLevel);
    Qe::log.setOutput(0, &toStandardError);
    if (options.logLevel > Qe::DEBUG) {
        Qe::log_qep.setLevel(Qe::WARNING);
        Qe::log_bitmap.setLevel(Qe::WARNING);
    }
    Qe::setFatalHandler(&onFatal);
    // The table logic: the pinball host and the logic-table factory of
    // tables with a logic description (the demo's).
    installTableLogic();
    installTable(options.table);
    // The table list, the catalogue package and the table catalogue at
    // boot and every frame.
    installOnlineServices();
    // The frame statistics in every frame, the events of the table and the
    // shell and the metric system; the telemetry catalogue at engine start,
    // its service stopped in the shell's shutdown.
    installEvents();
    installTelemetry();
    // The menus' parameters, sounds and events join the boot's data step;
    // without --table the boot goes through the splash to the main menu.
    installMenus();
    // The leaderboard screen and the other result screens, found by name
    // in the menus' configuration.
    installResultScreens();
    // The device's player, signed in to the platform's game service before
    // the game starts: the leaderboards and trophies are the player's own.
    GameCenter::SignInDevicePlayer();
    int status;
    {
        AppShell shell(options);
        status = shell.run();
    }
    releaseOnlineServices();
    Qe::log.setOutput(0, nullptr);
    Qe::shutdownSystem();
    return status;
}
