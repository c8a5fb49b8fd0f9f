#pragma once
// The program's engine in this process, as its main installs it without a
// table on the command line, driven by a scripted player through the main
// menu into the demo and its pause menu: the frames the frame benchmarks
// measure. A documents and cache folder of the process's own, OpenAL Soft's
// null output, the phone's upright surface, seed 1, fixed 1/60 s steps.
#include "../support/TempFolder.h"
#include "CTessel/RGX/TSTable.h"
#include "Catalogue/OnlineServices.h"
#include "Events/InstallEvents.h"
#include "GUI/GUIScreen.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "WOB_GUI/GUIMainMenu.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/MenusInstall.h"
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"
#include "qe/System.h"
#include "shell/Applet.h"
#include "shell/Engine.h"
#include "shell/GameFlow.h"
#include "shell/InitAppObject.h"
#include "shell/ScriptedKeys.h"
#include "shell/_linux/InputStandIn.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace ProgramRun {

// Seconds of `clock` (the thread's or the process's CPU time).
inline double seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr float kFrame = 1.0f / 60.0f;
// The phone's surface.
constexpr int kWidth = 480, kHeight = 800;

// Where the scripted player stands.
enum class Phase { MainMenu, Play, Paused };

class Program {
public:
    // Installs what main installs; `context` is the engine's, made by the
    // caller on the GL table it measures, its surface width x height.
    Program(Qe::GraphicsContext* context, int width, int height)
    {
        static char name[] = "pinball";
        static char* argv[] = {name, nullptr};
        Qe::initializeSystem(1, argv);
        setDocumentPathOverride(Qe::PureString((m_Folder.path() + "/docs").c_str()));
        setCachePathOverride(Qe::PureString((m_Folder.path() + "/cache").c_str()));
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        gApplet.SetGameDataFolder(Qe::String(PINBALL_DATA_DIR));
        installTableLogic();
        installOnlineServices();
        installEvents();
        installTelemetry();
        installMenus();
        installResultScreens();
        // Uploads as the headless program makes them: a frame number means
        // the same picture in every run.
        gameFlow.setUploadBudgeted(false);
        Qe::initialize(width, height, context);
        Qe::seedRandom(1);
        Qe::setPadWriter([] { inputStandIn.write(Qe::gamepads[0]); });
    }
    // Ends as main does: the engine, the online services' holders (the
    // table entries' icons among them) while the GUI they registered with
    // is still there, then the system with its repositories.
    ~Program()
    {
        Qe::shutdown();
        Qe::setPadWriter(nullptr);
        releaseOnlineServices();
        Qe::shutdownSystem();
    }
    Program(Program const&) = delete;
    Program& operator=(Program const&) = delete;

    bool booted() const { return !InitAppObject::bootFailed(); }

    // Steps until the player stands in `phase` (the main menu's collection,
    // the demo with its ball rolling, the demo's pause screen); false when
    // it is behind or `limit` frames pass first.
    bool reach(Phase phase, int limit = 3000)
    {
        for (int i = 0; i < limit; ++i) {
            if (at(phase))
                return true;
            if (!act(phase))
                return false;
            step();
        }
        return at(phase);
    }

    // One frame of `phase`: the player keeps the ball in play (Enter held
    // a second now and then pulls the plunger of a ball waiting in the
    // lane, or starts the next game).
    void frame(Phase phase)
    {
        if (phase == Phase::Play && m_Frame % 300 == 0)
            press(ScriptedKey::Enter, 60);
        step();
    }

    bool at(Phase phase) const
    {
        switch (phase) {
        case Phase::MainMenu: return screen() == "CollectionScreen";
        case Phase::Play: {
            PlayTable* play = playTable();
            return play && play->m_GameInProgress && screen() != "PauseScreen" && m_Frame >= m_Launched;
        }
        case Phase::Paused: return screen() == "PauseScreen";
        }
        return false;
    }

private:
    void step()
    {
        for (int k = 0; k < m_KeyCount;) {
            if (m_Keys[k].frame <= m_Frame) {
                inputStandIn.handleScriptedKey(m_Keys[k]);
                m_Keys[k] = m_Keys[--m_KeyCount];
            } else {
                ++k;
            }
        }
        gameFlow.waitForLoader();
        Qe::step(kFrame);
        ++m_Frame;
    }
    bool press(ScriptedKey key, int frames)
    {
        if (m_Frame < m_Busy || m_KeyCount + 2 > kMaxKeys)
            return false;
        m_Keys[m_KeyCount++] = {m_Frame + 1, key, true};
        m_Keys[m_KeyCount++] = {m_Frame + 1 + frames, key, false};
        m_Busy = m_Frame + frames + 10;
        return true;
    }
    // The way forward from where the player stands; false when `phase` is
    // behind (the engine runs only forward).
    bool act(Phase phase)
    {
        std::string const shown = screen();
        if (shown == "CollectionScreen" || shown == "TableScreen") {
            // The demo's icon holds the focus; "Play" is the table screen's
            // first entry.
            press(ScriptedKey::Enter, 2);
            return true;
        }
        PlayTable* play = playTable();
        if (!play)
            return phase != Phase::MainMenu || !GameFlowObject_Table::instance();
        if (phase == Phase::MainMenu)
            return false;
        if (!play->m_GameInProgress) {
            // Enter held a second starts the game and pulls the plunger;
            // the ball rolls two seconds on.
            if (press(ScriptedKey::Enter, 60))
                m_Launched = m_Frame + 180;
            return true;
        }
        if (phase == Phase::Paused && m_Frame >= m_Launched)
            press(ScriptedKey::Escape, 2);
        return phase == Phase::Paused || shown != "PauseScreen";
    }
    // The screen the main menu or the pause menu shows once active.
    static std::string screen()
    {
        auto* flow = dynamic_cast<cGUIMainMenuGameFlowObject*>(gameFlow.getCurrent());
        cGUIMainMenuObject* menu = flow ? flow->GetMenu() : nullptr;
        cWOBScreenLayer* layer = menu ? menu->GetMainScreenLayer() : nullptr;
        if (!flow)
            if (cGUIPauseMenuObject* pause = cGUIPauseMenuObject::Running())
                layer = pause->GetMainScreenLayer();
        GUI::cGUIScreen* current = layer ? layer->GetCurrentScreen() : nullptr;
        if (!current || current->GetState() != GUI::cGUIScreen::StateActive)
            return {};
        Qe::PureString const name = current->GetName();
        return std::string(name.data(), size_t(name.length()));
    }
    static PlayTable* playTable()
    {
        GameFlowObject_Table* flow = GameFlowObject_Table::instance();
        auto* table = flow ? dynamic_cast<TSTable*>(flow->logicTable(0)) : nullptr;
        return table && table->IsLoaded() ? table->GetPlayTable() : nullptr;
    }

    QeBench::ProcessFolder m_Folder{"wob_program_run"};
    static constexpr int kMaxKeys = 8;
    ScriptedKeyEvent m_Keys[kMaxKeys] = {};
    int m_KeyCount = 0;
    int m_Frame = 0;
    int m_Busy = 0;
    int m_Launched = 1 << 30;
};

} // namespace ProgramRun
