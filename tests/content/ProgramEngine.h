#pragma once
// The program's engine in-process, as its main installs it without a table
// on the command line, for the content tests that play through the menus:
// a documents and cache folder of the test's own, OpenAL Soft's null
// output, the phone's upright surface without drawing, seed 1, the pad
// written by the scripted keys' stand-in.
#include "Catalogue/OnlineServices.h"
#include "Events/InstallEvents.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "WOB_GUI/MenusInstall.h"
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"
#include "qe/BitmapRepository.h"
#include "qe/Log.h"
#include "qe/MaterialRepository.h"
#include "qe/System.h"
#include "shell/Applet.h"
#include "shell/Engine.h"
#include "shell/GameFlow.h"
#include "shell/ScriptedKeys.h"
#include "shell/_linux/InputStandIn.h"
#include "table/GameFlowObject_Table.h"
#include "tablelist/TableList.h"
#include "DemoRunFiles.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace ProgramEngine {

// Installs what the program's main installs, over `folder`'s documents and
// cache; `start` then brings the engine up.
inline void install(std::string const& folder)
{
    static char name[] = "pinball";
    static char* argv[] = {name, nullptr};
    Qe::initializeSystem(1, argv);
    setDocumentPathOverride(Qe::PureString((folder + "/docs").c_str()));
    setCachePathOverride(Qe::PureString((folder + "/cache").c_str()));
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    gApplet.SetGameDataFolder(Qe::String(DemoRun::contentDir().c_str()));
    installTableLogic();
    installOnlineServices();
    installEvents();
    installTelemetry();
    installMenus();
    installResultScreens();
    gameFlow.setUploadBudgeted(false);
}

// The surface `start` brings up: the phone's unless a test sets the
// tablet's (and its device class) first.
inline int surfaceWidth = 480;
inline int surfaceHeight = 800;

// The phone's surface without drawing: the sanitized software renderer
// would spend a minute on every few hundred frames.
inline void start()
{
    Qe::initialize(surfaceWidth, surfaceHeight, nullptr);
    Qe::seedRandom(1);
    Qe::setPadWriter([] { inputStandIn.writeAll(); });
}

inline void stop()
{
    Qe::shutdown();
    Qe::setPadWriter(nullptr);
    releaseOnlineServices();
    // The table list holds its icons for the process's life (the copy the
    // menus read shares them); never uploaded without a GL context, the
    // textures stay with their materials until the repositories let them go.
    eraseTableInfo(fsTableInfo);
    tableInfo.destroy();
    Qe::materialRepository.shutdown();
    Qe::bitmapRepository.cleanup();
}

// The scripted player's keys: each given to the input stand-in on its
// frame, then the engine steps 1/60 s (after the loader's work of the
// frame before, as the program's loop waits for it).
class Keys {
public:
    // The key down on `from`, up `frames` later.
    void press(int from, ScriptedKey key, int frames)
    {
        m_Pending.push_back({from, key, true});
        m_Pending.push_back({from + frames, key, false});
    }
    // One key event, given before its frame's step.
    void give(ScriptedKeyEvent const& event) { m_Pending.push_back(event); }
    // Frame `frame`'s keys, then its step.
    void step(int frame)
    {
        for (size_t i = 0; i < m_Pending.size();) {
            if (m_Pending[i].frame <= frame) {
                inputStandIn.handleScriptedKey(m_Pending[i]);
                m_Pending.erase(m_Pending.begin() + long(i));
            } else {
                ++i;
            }
        }
        gameFlow.waitForLoader();
        Qe::step(1.0f / 60.0f);
    }

private:
    std::vector<ScriptedKeyEvent> m_Pending;
};

// Takes the log's lines from `level` on for as long as it lives. Delivery
// stops at the first empty slot: this takes the first, and what was there
// moves to the second.
class LogCapture : public Qe::LogOutput {
public:
    explicit LogCapture(s32 level) : Qe::LogOutput(level)
    {
        Qe::Log::update();
        m_First = Qe::log.output(0);
        m_Second = Qe::log.output(1);
        Qe::log.setOutput(0, this);
        if (!m_Second)
            Qe::log.setOutput(1, m_First);
    }
    ~LogCapture() override
    {
        Qe::log.setOutput(0, m_First);
        Qe::log.setOutput(1, m_Second);
    }
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

private:
    Qe::LogOutput* m_First = nullptr;
    Qe::LogOutput* m_Second = nullptr;
};

} // namespace ProgramEngine
