#pragma once
// The menus for the targets that read menu files or movies: the recording
// display the menus draw on, the packages the menu rig mounts (its
// component, book, pop-up and leaderboard files with the movies, models and
// clips the build shipped beside them) and the opening of every screen
// layer's first screen.
#include "wob/WOB_GUI/rig/BookMovies.h"
#include "wob/WOB_GUI/rig/ComponentMovies.h"
#include "wob/WOB_GUI/rig/MenuRig.h"
#include "wob/WOB_GUI/rig/PopupRig.h"
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"

#include "GUI/GUI.h"
#include "GUI/GUIScreen.h"
#include "WOB_GUI/Layers/GUIPopupScreenLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qe/Display.h"
#include "qe/GlRecorder.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "shell/DisplayManager.h"

#include <map>
#include <string>
#include <utility>

namespace QeFuzz {

// The display manager on the recording table while a run lasts.
struct RecordingDisplay {
    RecordingDisplay()
    {
        // The replay runs every target in one process: what others left in
        // the GUI's library (models whose materials went with the material
        // repository) goes first, so a run starts as in a fresh process.
        GUI::gGUI.GetGraphicsLib().Release();
        graphics.lock();
        displayManager.m_Context = &context;
        displayManager.m_Graphics = &graphics;
    }
    ~RecordingDisplay()
    {
        // What the GUI keeps on the context, and the library's models with
        // their materials, go before the context.
        GUI::gGUI.GetGraphicsLib().GetResourceHandler().RemoveFrom(context);
        GUI::gGUI.GetGraphicsLib().Release();
        displayManager.m_Context = previousContext;
        displayManager.m_Graphics = previousGraphics;
    }
    RecordingDisplay(const RecordingDisplay&) = delete;
    RecordingDisplay& operator=(const RecordingDisplay&) = delete;

    Qe::GraphicsContext* previousContext = displayManager.m_Context;
    Qe::Graphics* previousGraphics = displayManager.m_Graphics;
    Qe::GlRecorder recorder;
    Qe::Display display{Qe::DisplayConfig{320, 180}};
    Qe::GraphicsContext context{display, nullptr};
    Qe::Graphics graphics{context};
};

// The packages a target mounts (its input then replaces one file), made
// once, while the first rig lives; the result screens' classes are
// installed on every call, for each run's rig.
// The info-pane layer as the shared layers hold it, with all five panes,
// on the shipped box and pane movies.
inline constexpr const char* kShippedInfoPane =
    "InfoPane = { Class = cInfoPaneLayer Movie = info_pane.cfg\n"
    "  Description = { Handler = cDescriptionPane Movie = info_pane_page.cfg }\n"
    "  LBPane = { Handler = { Class = cLBPane Header = LB_INFOPANE DataRow = cPSLBPaneOnlineRow Optimized = 1 }\n"
    "    Movie = info_pane_page.cfg }\n"
    "  LocalLBPane = { Handler = { Class = cLBPane Type = 1 Header = LB_INFOPANE_LOCAL DataRow = cPSLBPaneLocalRow }\n"
    "    Movie = info_pane_page.cfg }\n"
    "  ChallengePane = { Handler = cChallengePane Movie = info_pane_page.cfg }\n"
    "  KingPane = { Handler = cPinballKingPane Movie = info_pane_page.cfg } }\n";

inline const MenuRig::GuiPackages& menuPackages()
{
    static const MenuRig::GuiPackages packages = [] {
        MenuRig::GuiPackages p = MenuRig::ComponentPackages();
        MenuRig::AddBookFiles(p);
        // The message box's and the pop-up screens' movies.
        p = MenuRig::WithPopups(std::move(p));
        installResultScreens();
        ResultRig::AddLBFiles(p, ResultRig::LBMovieOptions{3, 4});
        // The shipped movies ("gui_cfg.qep" files with a "Root") and the
        // shipped models and clips (none without the build's packages) join
        // where the rig's packages hold no file of that name.
        std::map<std::string, std::string> shipped;
        ResultRig::ReadPackageMembers(std::string(QE_FUZZ_CONTENT_DIR) + "/gui_cfg.qep", shipped);
        for (auto& [name, text] : shipped)
            if (text.find("Root = {") != std::string::npos) p.config.emplace(name, std::move(text));
        shipped.clear();
        ResultRig::ReadPackageMembers(std::string(QE_FUZZ_CONTENT_DIR) + "/gui.qep", shipped);
        for (auto& [name, bytes] : shipped) {
            const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : std::string();
            if (ext == ".qem" || ext == ".qea") p.graphics.emplace(name, std::move(bytes));
        }
        return p;
    }();
    installResultScreens();
    return packages;
}

// Every screen layer and pop-up layer of the menu opens its first screen.
inline void openScreens(cWOBMenuObject& menu)
{
    for (int i = 0; i < menu.GetLayers().count; ++i) {
        cClassRTIBase* record = menu.GetLayers()[i]->GetClass();
        const bool screens = record->IsInstanceOf(&cWOBScreenLayer::s_ClassRTI) ||
                             record->IsInstanceOf(&cGUIPopupScreenLayer::s_ClassRTI);
        auto* layer = screens ? static_cast<GUI::cGUIScreenCollection*>(menu.GetLayers()[i].get()) : nullptr;
        if (layer && layer->m_Screens.count > 0) layer->Activate(layer->m_Screens[0]->GetName(), 0);
    }
}

} // namespace QeFuzz
