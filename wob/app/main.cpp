// pinball: the game. Checks its command line, starts the engine, runs the
// application delegate's loop and shuts the engine down.
#include "CTessel/RGX/TSTable.h"
#include "DemoTable.h"
#include "Catalogue/OnlineServices.h"
#include "Events/InstallEvents.h"
#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/System.h"
#include "shell/AppOptions.h"
#include "qe/Gl.h"
#include "qe/Graphics.h"
#include "shell/AppShell.h"
#include "shell/Controller.h"
#include "shell/DisplayManager.h"
#include "shell/GameFlow.h"
#include "shell/ShellHooks.h"
#include "table/GameFlowObject_Table.h"
#include "table/ResultScreenRestart.h"
#include "table/TableGuiHooks.h"
#include "WOB_GUI/MenusInstall.h"
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"

#include <algorithm>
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

// Until the pause menu exists, a paused game shows a dark band across the
// middle of the frame with "PAUSED" in block letters, drawn with scissored
// clears (no shader of its own to load or fail).
void drawPausedMarker(int width, int height) {
    // 5 x 7 cells per letter, one row of bits per byte, high bit left.
    static const unsigned char letters[6][7] = {
        {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
        {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
        {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
        {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
        {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
        {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},  // D
    };
    const int cell = std::max(1, width * 6 / 10 / 35);
    const int textWidth = 35 * cell, textHeight = 7 * cell;
    const int x0 = (width - textWidth) / 2, y0 = (height - textHeight) / 2;
    Qe::gl.enable(GL_SCISSOR_TEST);
    Qe::gl.scissor(0, y0 - 2 * cell, width, textHeight + 4 * cell);
    Qe::gl.clearColor(0.0f, 0.0f, 0.0f, 1.0f);
    Qe::gl.clear(GL_COLOR_BUFFER_BIT);
    Qe::gl.clearColor(1.0f, 1.0f, 1.0f, 1.0f);
    for (int l = 0; l < 6; ++l)
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                if (!(letters[l][row] & (0x10 >> col))) continue;
                Qe::gl.scissor(x0 + (6 * l + col) * cell, y0 + (6 - row) * cell, cell, cell);
                Qe::gl.clear(GL_COLOR_BUFFER_BIT);
            }
    Qe::gl.disable(GL_SCISSOR_TEST);
}

// The table flow draws the table's scene only; the frame starts cleared.
class TableStarter : public GameFlowObject_Table {
public:
    // Until the menus show a result screen, a finished game returns to
    // attract: the starter answers the request for one with a restart.
    TableStarter() { m_ResultScreen.install(); }
    void process(float dt) override {
        readPause_();
        GameFlowObject_Table::process(dt);
        m_ResultScreen.process(dt, *this);
    }
    void render() override {
        GameFlowObject_Table::render();
        if (displayManager.m_Context && m_Paused) {
            displayManager.setMainFrameBuffer();
            drawPausedMarker(displayManager.m_Width, displayManager.m_Height);
        }
    }

private:
    // Until the pause menu exists: back (Escape) pauses the table, pressed
    // again while paused it quits the game; launch (Enter) resumes.
    void readPause_() {
        auto* table = dynamic_cast<TSTable*>(logicTable(0));
        const Controller::Node* node = controller.getNode(0);
        if (!table || !node) return;
        const u32 pressed = node->pressedButtons;
        if (pressed & (PadBits::Back | PadBits::Start)) {
            if (m_Paused) {
                log_main.write(Qe::INFO, "quit");
                gameFlow.quit();
                return;
            }
            m_Paused = true;
            log_main.write(Qe::INFO, "paused");
        } else if (m_Paused && (pressed & PadBits::Launch)) {
            m_Paused = false;
            log_main.write(Qe::INFO, "resumed");
        }
        table->m_Paused = m_Paused;
    }

    ResultScreenRestart m_ResultScreen;
    bool m_Paused = false;
};

// With --table the boot hands over to that table straight away instead of
// going through the menus: the demo table with its logic description.
GameFlowObject* enterDemoTable() {
    // Its entry as the table list read it; without one the shell's own
    // starter runs.
    const TableInfo* demo = demoTableEntry();
    if (!demo) return nullptr;
    auto* table = new TableStarter();
    table->setMetaInfo(*demo, 0, "table.qem", "score.qem");
    return table;
}

void installTable(Qe::PureString name) {
    // The logic-table factory installTableLogic registered plays it.
    if (name == "demo") shellHooks.makeStarterFlowObject.add(HookRank::Default, &enterDemoTable);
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
