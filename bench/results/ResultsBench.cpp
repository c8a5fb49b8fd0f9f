// The result screens' benchmark. One frame of the leaderboard screen (its
// update and pre-render on the recording GL table) with three lists of 10
// rows whose data changes every frame while the category carousel slides
// from list to list, beside the GUI framework's bare list boxes over the
// same rows (three list boxes updated and repainted, nothing else): the goal
// is at most 1.5 times the bare frame and under 0.3 ms, 15 % of the 2 ms a
// menu frame may take. And one frame of the info-pane layer (below).
#include "support/InTurns.h"
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"

#include "GUI/Components/GUIListBox.h"
#include "GUI/GUI.h"
#include "GUI/Components/DialSwitchBaseComponent.h"
#include "GUI/GUIQEMovieNodes.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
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

// The recording GL table the frames draw on, the display manager pointed at
// it; the GUI library lets its resources go with it.
struct RecordingTable {
    RecordingTable()
    {
        recorder.keepCalls = false;
        graphics.lock();
        displayManager.m_Context = &context;
        displayManager.m_Graphics = &graphics;
    }
    ~RecordingTable()
    {
        GUI::gGUI.GetGraphicsLib().GetResourceHandler().RemoveFrom(context);
        GUI::gGUI.GetGraphicsLib().Release();
        displayManager.m_Context = nullptr;
        displayManager.m_Graphics = nullptr;
    }
    RecordingTable(const RecordingTable&) = delete;
    RecordingTable& operator=(const RecordingTable&) = delete;

    Qe::GlRecorder recorder;
    Qe::Display display{Qe::DisplayConfig{1280, 720}};
    Qe::GraphicsContext context{display, nullptr};
    Qe::Graphics graphics{context};
};

// The bare side's components, ready to update.
void StartGroup(GUI::cGUIComponentGroup& group)
{
    group.Initialize();
    group.PostInitialize();
    group.Activate();
}

void BM_Results_LeaderboardFrame(benchmark::State& state)
{
    ResultRig::ScreenKit kit;
    kit.rig.SetDisplay(1280, 720);
    RecordingTable table;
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
        StartGroup(group);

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
}
BENCHMARK(BM_Results_LeaderboardFrame)->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE

// ---- the info panes ------------------------------------------------------------------------------
//
// One frame (update and pre-render on the recording GL table) of the
// info-pane layer with four panes sliding from page to page, beside the GUI
// framework's dial alone moving four plain options: the goal is at most 2
// times the bare dial and under 0.25 ms, 12.5 % of a 2 ms menu frame.

namespace { namespace QE_TEST_FILE_SCOPE {

// Four options of the area's width; nothing drawn.
class PlainDial : public cDialSwitchBaseComponent {
public:
    PlainDial(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie, const char* path)
        : cDialSwitchBaseComponent(group, movie, Qe::PureString(path), 1)
    {
        m_Axis = Axis_Horizontal;
        m_SwitchSpeed = 25;
        m_Scroller.m_MaxSpeed = 40;
        m_Scroller.m_Acceleration = 50;
        m_Scroller.m_Deceleration = 50;
    }
    void InitOptions() override
    {
        m_Width = m_Area.AsArea() ? m_Area.AsArea()->GetWidth() : 1.0f;
        m_TotalLength = 4 * m_Width;
    }
    void DeactivateVisibleOptions(bool) override {}
    void DeactivateVisibleOption(int) override {}
    void SetupVisibleOption(sVisibleOption& option, float offset) override
    {
        option.centre = GetOptionInfo(option.option).centre + offset;
        option.length = m_Width;
    }
    void UpdateVisibleOption(const sVisibleOption&, float, float) override {}
    int GetOptionNum() const override { return 4; }
    sOptionInfo GetOptionInfo(int option) const override
    {
        return {m_Width / 2 + static_cast<float>(option) * m_Width, m_Width};
    }
    void SetupNodes() override { cDialSwitchBaseComponent::SetupNodes(); }

    float m_Width = 1;
};

const char* const kBoxMovie = "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                              "  PaneBox = { Class = cGUIQEModelNode File = lb.qem\n"
                              "    TouchArea = { Class = cGUIQEGroupNode\n"
                              "      Area = { Class = cGUIQERectangleAreaNode Rectangle = area } } } }\n";
const char* const kPageMovie =
    "Root = { Class = cGUIQEModelNode File = lb.qem\n"
    "  Description = { Class = cGUIQEDynamicTextNode Rectangle = lbclip Font = test.guifont FontSize = 20 } }\n";

void BM_Results_InfoPaneFrame(benchmark::State& state)
{
    ResultRig::ScreenKit kit;
    kit.rig.SetDisplay(1280, 720);
    RecordingTable table;
    {
        Qe::SharedPointer<GUI::cGUILayer> screens(new cWOBScreenLayer());
        screens->SetLayerName(Qe::PureString("Screens"));
        GUI::gGUI.AddGUILayer(screens.get());
        kit.rig.AddConfig("ipbox.cfg", kBoxMovie);
        kit.rig.AddConfig("ippage.cfg", kPageMovie);
        std::string text = "InfoPane = { Class = cInfoPaneLayer Movie = ipbox.cfg\n";
        for (int i = 0; i < 4; ++i)
            text += "  Pane" + std::to_string(i) + " = { Handler = cDescriptionPane Movie = ippage.cfg }\n";
        kit.rig.AddConfig("ipbench.cfg", text + "}\n");
        Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>> layers;
        GUI::cGUILayer::CreateLayersFrom("gui_cfg.qep|ipbench.cfg", layers);
        auto* layer = layers.count == 1 ? dynamic_cast<cInfoPaneLayer*>(layers[0].get()) : nullptr;
        if (!layer || layer->GetPanes().count != 4) {
            state.SkipWithError("the info-pane layer was not built");
            GUI::gGUI.RemoveGUILayer(screens.get());
            return;
        }
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        layer->Initialize(MenuRig::Rig::Holder().GetLoadRepository(), &lib);
        lib.Initialize(false);
        layer->Upload(MenuRig::Rig::Holder().GetUploadRepository());
        layer->PostInitialize();
        const float dt = 1.0f / 60;
        layer->Activate(0);
        for (int i = 0; i < 100 && layer->GetState() != cInfoPaneLayer::StateShown; ++i) layer->Process(dt);

        GUI::cGUIComponentGroup group;
        auto* dial = new PlainDial(&group, layer->GetMovie(), "Root.PaneBox.TouchArea");
        StartGroup(group);

        std::vector<double> ours, bare;
        QeBench::timeInTurns(
            state,
            [&] {
                if (layer->GetState() == cInfoPaneLayer::StateShown) layer->OnNextPane(true);
                layer->Process(dt);
                layer->PreRender();
                return layer->GetFocusedPane() != nullptr;
            },
            [&] {
                if (dial->GetSwitchState() == cDialSwitchBaseComponent::State_Idle) dial->Next();
                group.Update(dt);
                return dial->GetOptionNum() == 4;
            },
            ours, bare, "the info-pane layer shows no pane");
        QeBench::reportPairedRatio(state, ours, bare);
        group.Deactivated();
        layer->Deactivate(0);
        for (int i = 0; i < 10 && layer->GetState() != cInfoPaneLayer::StateInactive; ++i) layer->Process(dt);
        layer->Destroy();
        layers.removeAll();
        GUI::gGUI.RemoveGUILayer(screens.get());
    }
}
BENCHMARK(BM_Results_InfoPaneFrame)->Unit(benchmark::kMillisecond);

} }  // namespace QE_TEST_FILE_SCOPE
