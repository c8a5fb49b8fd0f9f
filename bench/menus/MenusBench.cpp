// Menu benchmarks. A configuration file of 8 KB asked for again while the
// cache holds it (menus read "layers.cfg", templates and movies many times
// while they build) beside parsing the same text with the engine's
// configuration parser: the goal is at least 50 times faster. One menu
// frame (process, prerender and the main menu's render of a menu object
// holding a screen layer with a shown movie of about 100 nodes, on the
// recording GL table) beside GUI::gGUI.Process and PreRender of the same
// layer alone: the goal is within 1.2 times and under 0.2 ms, a tenth of the
// 2 ms a menu frame may take.
#include "support/InTurns.h"
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "GUI/GUI.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/WOBGUIConfigLoader.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qe/Config.h"
#include "qe/Display.h"
#include "qe/GlRecorder.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/Loadable.h"
#include "qe/UploadRepository.h"
#include "shell/DisplayManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// About 8 KB of blocks, lists and texts.
std::string EightKilobytes()
{
    std::string text;
    for (int i = 0; text.size() < 8 * 1024; ++i) {
        const std::string n = std::to_string(i);
        text += "Entry" + n + " = { Class = cRigLayer Priority = " + n + " Active = 1\n  Names = [ a" + n + " b" + n +
                " \"c " + n + "\" ]\n  Inner = { X = 0.5 Y = -2 } }\n";
    }
    return text;
}

// A screen movie of about 100 nodes: ten models on the root's dummy, each
// with a text area, a clip area, a space owner, a plane, a data node and a
// group.
std::string BigMovie()
{
    std::string text = "Root = { Class = cGUIQEModelNode File = ui.qem\n";
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        text += "  Model" + n + " = { Class = cGUIQEModelNode File = ui.qem PosDummy = dummy\n"
                "    Parts = { Class = cGUIQEGroupNode\n"
                "      Area = { Class = cGUIQERectangleAreaNode Rectangle = box }\n"
                "      Clip = { Class = cGUIQEClipAreaNode Rectangle = clip }\n"
                "      Button = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
                "      Plane = { Class = cGUIQEPlaneNode Plane = plane }\n"
                "      Data = { Class = cGUIQEDataNode Action = open Target = " + n + " }\n"
                "      More = { Class = cGUIQEGroupNode\n"
                "        Area2 = { Class = cGUIQERectangleAreaNode Rectangle = box } }\n"
                "    }\n  }\n";
    }
    return text + "}\n";
}

void BM_Menus_CachedConfigRead(benchmark::State& state)
{
    MenuRig::Rig rig;
    const std::string text = EightKilobytes();
    rig.AddConfig("big.cfg", text);
    cWOBGUIConfigLoader& cache = MenuRig::Rig::Holder().GetConfigLoader();
    Qe::Config* first = nullptr;
    if (cache.TryLoadConfig("gui_cfg.qep|big.cfg", first, nullptr) != 0) {
        state.SkipWithError("the file did not load");
        return;
    }
    std::vector<double> ours, bare;
    QeBench::timeInTurns(
        state,
        [&] {
            Qe::Config* tree = nullptr;
            const bool ok = cache.TryLoadConfig("gui_cfg.qep|big.cfg", tree, nullptr) == 0 && tree == first;
            if (tree) cache.ReleaseConfig(*tree);
            return ok;
        },
        [&] {
            Qe::Config config;
            Qe::TextFileMessages messages;
            const bool ok = config.load(Qe::ConstString(text.data(), static_cast<s32>(text.size())), messages);
            messages.destroy();
            return ok;
        },
        ours, bare, "the cached file was not handed out");
    QeBench::reportPairedRatio(state, ours, bare);
    cache.ReleaseConfig(*first);
}
BENCHMARK(BM_Menus_CachedConfigRead)->Unit(benchmark::kMicrosecond);

void BM_Menus_Frame(benchmark::State& state)
{
    MenuRig::Rig rig;
    rig.SetDisplay(1280, 720);
    rig.AddConfig("big_screen.cfg", BigMovie());
    rig.AddConfig("menu.cfg", "Main = { Class = cWOBScreenLayer\n  Handler = { Class = cTestScreenLayerHandler }\n"
                              "  BackgroundMovie = bg_land.cfg\n  RenderToPrimary = 1\n"
                              "  A = { Movie = big_screen.cfg } }\n");
    Qe::GlRecorder recorder;
    recorder.keepCalls = false;
    Qe::Display display{Qe::DisplayConfig{1280, 720}};
    Qe::GraphicsContext context{display, nullptr};
    Qe::Graphics graphics{context};
    graphics.lock();
    displayManager.m_Context = &context;
    displayManager.m_Graphics = &graphics;
    {
        Qe::LoadRepository load;
        Qe::UploadRepository uploads;
        cWOBMenuObject menu;
        menu.CreateFrom("menu.cfg");
        menu.addTo(load);
        menu.initialize(uploads);
        menu.upload();
        menu.postInitialize();
        auto* layer = static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
        layer->Activate("A", 0);
        const float dt = 1.0f / 60;
        menu.process(dt);

        std::vector<double> ours, bare;
        QeBench::timeInTurns(
            state,
            [&] {
                menu.process(dt);
                menu.prerender();
                menu.RenderPrimaryFrame(0x3085);
                return layer->IsActive();
            },
            [&] {
                GUI::gGUI.Process(dt);
                GUI::gGUI.PreRender();
                return layer->IsActive();
            },
            ours, bare, "the screen layer is not active");
        QeBench::reportPairedRatio(state, ours, bare);
        menu.removeFrom();
        menu.destroy();
    }
    GUI::gGUI.GetGraphicsLib().GetResourceHandler().RemoveFrom(context);
    GUI::gGUI.GetGraphicsLib().Release();
    displayManager.m_Context = nullptr;
    displayManager.m_Graphics = nullptr;
}
BENCHMARK(BM_Menus_Frame)->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
