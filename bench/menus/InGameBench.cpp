// One table frame of the in-game GUI (the layer's Process with the launch
// button shown, the plunger dragged and a notice opening now and then)
// beside the controller's process of the same frame (goal: under 0.02 ms,
// 1 % of the 2 ms frame budget, since every table frame pays it).
#include "support/InTurns.h"
#include "wob/WOB_GUI/rig/InGameMovies.h"
#include "wob/WOB_GUI/rig/RunningTable.h"

#include "CTessel/RGX/RGXController/ControllerInterfaces.h"
#include "CTessel/RGX/TSTable.h"
#include "GUI/GUI.h"
#include "WOB_GUI/Components/InGameControls.h"
#include "WOB_GUI/Components/InGamePlunger.h"
#include "WOB_GUI/Layers/InGameGUILayer.h"
#include "shell/Controller.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// A running table with the in-game layer over it, left with the launch button shown and a finger
// already dragging the plunger, so that every measured frame starts in the busy state.
struct InGame {
    InGame()
    {
        MenuRig::GuiPackages packages = MenuRig::ComponentPackages();
        MenuRig::AddInGameMovies(packages);
        rig.Mount(packages);
        rig.SetDisplay(480, 800);
        MenuRig::PrepareGraphicsLib(packages);
        MenuRig::RunningTable::Options options;
        options.logic = "Launch_control = TSControllerInterface()\n";
        options.pauseIcon = true;
        table = std::make_unique<MenuRig::RunningTable>(options);
        layer = Qe::SharedPointer<cInGameGUILayer>(new cInGameGUILayer());
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        layer->Initialize(MenuRig::Rig::Holder().GetLoadRepository(), &lib);
        // Comes between the layer's Initialize and PostInitialize, the same order in which the
        // layer is handed the library and then finished.
        lib.Initialize(false);
        layer->PostInitialize();
        layer->Activate(0);
        layer->SetOSBComponentState(nullptr, OSB_Launch, OSBState(true, true, 1, TSStr(""), TSStr("")));
        auto* logic = dynamic_cast<TSTable*>(table->Flow().logicTable(0));
        // The loop has no condition of its own; it ends when GetNext finds no further object.
        for (TSTypeManager::Iterator it = logic->GetIterator(TSStr("TSControllerInterface"));;) {
            TSTarget* object = nullptr;
            if (!it.GetNext(object)) break;
            static_cast<TSControllerInterface*>(object)->m_ProcessEnabled = true;
        }
        table->Table().m_GameInProgress = true;
        // The second argument is the length of the text, 19 characters, and must change along with
        // it.
        notice.set("You passed a friend", 19);
        // One frame runs with the button and notice text set up before the finger goes down, and
        // another after it, so the drag begins outside the measurement.
        layer->Process(1.0f / 60);
        // A finger on the right launcher's area (240, 200, 240, 600).
        Touch(GUI::sTouchEventData::Begin, 0, 360);
        layer->Process(1.0f / 60);
    }
    ~InGame()
    {
        // The layer is shut down and released while the table still exists; the rig, declared
        // first, outlives both.
        layer->Deactivate(0);
        layer->Destroy();
        layer = Qe::SharedPointer<cInGameGUILayer>();
        table.reset();
    }
    // Sends the touch and its gesture with the same finger id and position. The id stays 3
    // throughout, so later moves continue the drag begun in the constructor.
    void Touch(int kind, int gestureKind, int y)
    {
        GUI::sTouchEventData event;
        event.touchId = 3;
        event.kind = kind;
        event.x = 360;
        event.y = y;
        layer->OnTouchEvent(event);
        GUI::sGestureData gesture;
        gesture.touchId = 3;
        gesture.kind = gestureKind;
        gesture.x = 360;
        gesture.y = y;
        layer->OnGestureEvent(gesture);
    }
    // One frame: the finger moves, a notice every 40 frames.
    bool Frame()
    {
        ++frame;
        // y runs from 360 to 559 and then jumps back, which stays inside the launcher's area of
        // 200 to 800 at x 360, so the drag is not lost.
        Touch(GUI::sTouchEventData::Move, 2, 360 + (frame % 200));
        if (frame % 40 == 0) layer->SetNotify(notice, cInGameGUILayer::NotifyMessage);
        layer->Process(1.0f / 60);
        // Checked on every frame: if the drag or the button were lost, the frame would be cheaper
        // and the timing would mean nothing.
        return layer->GetPlunger()->IsDragging() && layer->GetLaunchButton()->IsActive();
    }

    MenuRig::Rig rig;
    std::unique_ptr<MenuRig::RunningTable> table;
    Qe::SharedPointer<cInGameGUILayer> layer;
    int frame = 0;
    Qe::Ucs2 notice;
};

void BM_Menu_InGameFrame(benchmark::State& state)
{
    InGame g;
    std::vector<double> ours, bare;
    QeBench::timeInTurns(
        state, [&] { return g.Frame(); },
        [&] {
            // The yardstick is another cost that a table frame already pays, not the same work
            // done plainly, so the ratio compares two parts of a frame.
            controller.process();
            benchmark::DoNotOptimize(controller.m_Nodes[0].launchPressure);
            return true;
        },
        ours, bare, "the plunger is not dragged or the button not shown");
    QeBench::reportPairedRatio(state, ours, bare);
}
BENCHMARK(BM_Menu_InGameFrame)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
