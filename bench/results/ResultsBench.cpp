// The result screens' benchmark. One frame of the leaderboard screen (its
// update and pre-render on the recording GL table) with three lists of 10
// rows whose data changes every frame while the category carousel slides
// from list to list, beside the GUI framework's bare list boxes over the
// same rows (three list boxes updated and repainted, nothing else): the goal
// is at most 1.5 times the bare frame and under 0.3 ms, 15 % of the 2 ms a
// menu frame may take.
#include "support/InTurns.h"
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"

#include "GUI/Components/GUIListBox.h"
#include "GUI/GUI.h"
#include "WOB_GUI/ResultScreens/LBScreen.h"
#include "qe/Display.h"
#include "qe/GlRecorder.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "shell/DisplayManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

void BM_Results_LeaderboardFrame(benchmark::State& state)
{
    ResultRig::ScreenKit kit;
    kit.rig.SetDisplay(1280, 720);
    Qe::GlRecorder recorder;
    recorder.keepCalls = false;
    Qe::Display display{Qe::DisplayConfig{1280, 720}};
    Qe::GraphicsContext context{display, nullptr};
    Qe::Graphics graphics{context};
    graphics.lock();
    displayManager.m_Context = &context;
    displayManager.m_Graphics = &graphics;
    {
        GUI::cGUIScreenHandler* handler = nullptr;
        std::unique_ptr<GUI::cGUIScreen> screen = ResultRig::BuildScreen(
            "LBScreen",
            ResultRig::LBScreenBlock(ResultRig::RigSource("A", 60) + ResultRig::RigSource("B", 60) +
                                     ResultRig::RigSource("C", 60)),
            kit.scene, handler);
        auto* lb = static_cast<cLBScreen*>(handler);
        if (!screen || !lb || lb->GetSlotCount() != 3) {
            state.SkipWithError("the leaderboard screen was not built");
            return;
        }
        const float dt = 1.0f / 60;
        screen->Activate(0);
        for (int i = 0; i < 200 && screen->GetState() != GUI::cGUIScreen::StateActive; ++i) screen->Update(dt);

        // The bare lists: the same sources' rows on the same list nodes.
        GUI::cGUIComponentGroup group;
        std::vector<cGUIListBox*> lists;
        std::vector<ResultRig::RigLeaderboardData*> sources;
        for (int n = 1; n <= 3; ++n) {
            auto* source = new ResultRig::RigLeaderboardData();
            source->m_Items = 60;
            sources.push_back(source);
            cGUIListBox::sDescriptor descriptor;
            descriptor.noSelection = true;
            const std::string path = "Root.Leaderboards.Leaderboard0" + std::to_string(n);
            auto* list = new cGUIListBox(&group, descriptor, Qe::SharedPointer<cGUIListBox::cHandlerInterface>(source),
                                         screen->GetMovie(), Qe::PureString(path.c_str()), n);
            lists.push_back(list);
        }
        group.Initialize();
        group.PostInitialize();
        group.Activate();

        std::vector<double> ours, bare;
        QeBench::timeInTurns(
            state,
            [&] {
                cLBScreenDialSwitch* dial = lb->GetDial();
                if (dial->GetSwitchState() == cDialSwitchBaseComponent::State_Idle) dial->Next();
                for (int i = 0; i < lb->GetCategoryCount(); ++i)
                    static_cast<ResultRig::RigLeaderboardData*>(lb->GetCategory(i))->Touch();
                screen->Update(dt);
                screen->PreRender();
                return lb->GetVisibleCount() >= 1;
            },
            [&] {
                for (size_t i = 0; i < lists.size(); ++i) {
                    sources[i]->Touch();
                    lists[i]->Update(dt);
                }
                return lists[0]->GetDataSize() == 60;
            },
            ours, bare, "the leaderboard screen shows no list");
        QeBench::reportPairedRatio(state, ours, bare);
        group.Deactivated();
        screen->Deactivated();
        if (screen->GetMovie()->IsShown()) screen->GetMovie()->Hide();
    }
    GUI::gGUI.GetGraphicsLib().GetResourceHandler().RemoveFrom(context);
    GUI::gGUI.GetGraphicsLib().Release();
    displayManager.m_Context = nullptr;
    displayManager.m_Graphics = nullptr;
}
BENCHMARK(BM_Results_LeaderboardFrame)->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
