// pinball: the game. Checks its command line, starts the engine, runs the
// application delegate's loop and shuts the engine down.
#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/System.h"
#include "shell/AppOptions.h"
#include "qe/Gl.h"
#include "shell/AppShell.h"
#include "shell/DisplayManager.h"
#include "shell/ShellHooks.h"
#include "table/GameFlowObject_Table.h"
#include "table/TableGuiHooks.h"
#include "table_sample/SampleRulesTable.h"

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

// The table flow draws the table's scene only; the frame starts cleared.
class TableStarter : public GameFlowObject_Table {
public:
    void render() override {
        if (displayManager.m_Context) {
            displayManager.setMainFrameBuffer();
            Qe::gl.viewport(0, 0, displayManager.m_Width, displayManager.m_Height);
            Qe::gl.clearColor(0.02f, 0.02f, 0.05f, 1.0f);
            Qe::gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        GameFlowObject_Table::render();
    }
};

// Until the menus exist the boot hands over to the table straight away:
// the sample table, played with the sample's few rules.
GameFlowObject* enterSampleTable() {
    auto* table = new TableStarter();
    table->setMetaInfo(SampleTable::info(), 0, "table.qem", "score.qem");
    return table;
}

void installTable(Qe::PureString name) {
    if (name != "sample") return;
    tableGuiHooks.createLogicTable.add(HookRank::Default, &SampleRulesTable::create);
    shellHooks.makeStarterFlowObject.add(HookRank::Default, &enterSampleTable);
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
    // Information and above on the standard error.
    Qe::BufferedStreamLogOutput toStandardError(Qe::bestr, Qe::INFO);
    Qe::log.setOutput(0, &toStandardError);
    Qe::setFatalHandler(&onFatal);
    installTable(options.table);
    int status;
    {
        AppShell shell(options);
        status = shell.run();
    }
    Qe::log.setOutput(0, nullptr);
    Qe::shutdownSystem();
    return status;
}
