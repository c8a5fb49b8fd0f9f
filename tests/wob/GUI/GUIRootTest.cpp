// The GUI root: priority order, the layers of the init configuration and
// what it refuses, the active list within a frame, removal, and the
// orientation change.
#include "wob/GUI/support/GUIFixture.h"

#include "GUI/GUI.h"

#include <algorithm>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using GUITest::Journal;
using GUITest::RecordingLayer;

// Drives a real cGUI with layers that write each call they get into one shared journal as
// "name:call", then compares the journal and the GUI's lists with what is expected. Start gives
// the GUI a parameter holder and, if asked, an init configuration, while Names and Calls turn
// layer lists and journal entries into plain strings. The GUI works through a list of active
// layers that it rebuilds at the end of Process, so a test that needs a layer to be active first
// runs one frame after adding it. The journal goes on growing across frames, so it is cleared just
// before the step under test.
class GUIRootTest : public GUITest::GUIFixture {
protected:
    // The file and its name have to be in place before Initialize, which reads the configuration.
    // The GUI owns the holder from then on, so the returned pointer is good for changing the
    // orientation and the like only while the GUI lives.
    GUITest::TestParamHolder* Start(GUI::cGUI& gui, const char* initCfg = nullptr)
    {
        GUITest::TestParamHolder* holder = NewHolder();
        if (initCfg) {
            files.add("gui/init.cfg", initCfg);
            holder->initCfgName = "gui/init.cfg";
        }
        gui.Initialize(holder);
        return holder;
    }
    static std::vector<std::string> Names(const GUI::GUILayerList& list)
    {
        std::vector<std::string> names;
        for (int i = 0; i < list.count; ++i)
            names.emplace_back(list[i]->GetLayerName().data(), size_t(list[i]->GetLayerName().length()));
        return names;
    }
    // Returns, in journal order, the names of the layers that got exactly this call. The colon
    // must stand right before the match, so "Initialize" finds "Menu:Initialize" but not
    // "Menu:PostInitialize". The size check comes first because the index of that colon would
    // otherwise wrap below zero. A call logged with an argument, such as "L:ChangeOrientation 1",
    // is found only if the argument is part of the text asked for.
    static std::vector<std::string> Calls(const std::string& call)
    {
        std::vector<std::string> out;
        for (const std::string& entry : Journal())
            if (entry.size() > call.size() && entry.compare(entry.size() - call.size(), call.size(), call) == 0 &&
                entry[entry.size() - call.size() - 1] == ':')
                out.push_back(entry.substr(0, entry.size() - call.size() - 1));
        return out;
    }
};

TEST_F(GUIRootTest, AddingSortsByPriorityWithTheSelectionSortsSwaps)
{
    GUI::cGUI gui;
    Start(gui);
    gui.AddGUILayer(new RecordingLayer("A", 1));
    gui.AddGUILayer(new RecordingLayer("B", 1));
    gui.AddGUILayer(new RecordingLayer("C", 0));
    // Layers of equal priority do not keep the order they were added in. With A(1), B(1), C(0) the
    // sort swaps the lowest, C, with the first entry, A, which lands behind B. A stable sort would
    // give C, A, B and change which of two equal layers runs first.
    EXPECT_EQ(Names(gui.GetLayers()), (std::vector<std::string>{"C", "B", "A"}));
    gui.AddGUILayer(nullptr);
    EXPECT_EQ(gui.GetLayers().count, 3);
    // Two layers of one name: the first in priority order answers.
    gui.AddGUILayer(new RecordingLayer("A", -1));
    // The new A(-1) is swapped to the front, ahead of the older A(1), so both lookups find the new
    // one.
    EXPECT_EQ(gui.FindGUILayer("A"), 0);
    EXPECT_EQ(gui.GetGUILayerByName("A")->GetPriority(), -1);
    EXPECT_EQ(gui.FindGUILayer("nobody"), -1);
    EXPECT_TRUE(gui.GetGUILayerByName("nobody").isNull());
}

TEST_F(GUIRootTest, LowPrioritiesRunFirstAndInputGoesTopDown)
{
    GUI::cGUI gui;
    Start(gui);
    // Added in the opposite order to their priorities, so the expected order can only come from
    // sorting.
    auto* high = new RecordingLayer("five", 5);
    auto* low = new RecordingLayer("one", 1);
    gui.AddGUILayer(high);
    gui.AddGUILayer(low);
    gui.Process(0.1f);  // the active list is built at the frame's end
    Journal().clear();
    GUITest::SetPad(0x1);
    gui.Process(0.1f);
    gui.PreRender();
    EXPECT_EQ(Calls("Process"), (std::vector<std::string>{"one", "five"}));
    EXPECT_EQ(Calls("PreRender"), (std::vector<std::string>{"one", "five"}));
    EXPECT_EQ(Calls("Button"), (std::vector<std::string>{"five", "one"}));

    // A consuming layer hides the event; a layer that takes no input is
    // passed over without being asked.
    Journal().clear();
    high->consumeButtons = true;
    GUITest::SetPad(0x2);
    gui.Process(0.1f);
    EXPECT_EQ(Calls("Button"), (std::vector<std::string>{"five"}));
    Journal().clear();
    // The layer is still set to consume buttons, so "one" gets the press only because "five" is
    // skipped before it could take it.
    high->handleInput = false;
    GUITest::SetPad(0x4);
    gui.Process(0.1f);
    EXPECT_EQ(Calls("Button"), (std::vector<std::string>{"one"}));
}

TEST_F(GUIRootTest, LayersOfTheInitConfigurationKeepBlockOrderUntilTheFirstAdd)
{
    GUI::cGUI gui;
    GUITest::GUILogCapture log;
    // A layer is named after its block unless LayerName says otherwise, so Hud becomes Overlay.
    // The Templates block makes no layer itself; Pop takes its class and its priority of 3 from T.
    Start(gui, "Layers = {\n"
               "  Menu = { Class = cTestRecordingLayer Priority = 5 }\n"
               "  Hud = { Class = cTestRecordingLayer Priority = 1 LayerName = Overlay }\n"
               "  Templates = { T = { Class = cTestRecordingLayer Priority = 3 } }\n"
               "  Pop = { Template = T }\n"
               "}\n");
    ASSERT_EQ(Names(gui.GetLayers()), (std::vector<std::string>{"Menu", "Overlay", "Pop"})) << (log.lines.empty() ? "" : log.lines[0]);
    EXPECT_EQ(gui.GetLayers()[2]->GetPriority(), 3);
    // Each layer is initialised and uploaded, the bitmap managers follow,
    // then every layer is post-initialised.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Menu:Initialize", "Menu:Upload", "Overlay:Initialize",
                                                   "Overlay:Upload", "Pop:Initialize", "Pop:Upload",
                                                   "Menu:PostInitialize", "Overlay:PostInitialize",
                                                   "Pop:PostInitialize"}));
    EXPECT_EQ(gui.GetGraphicsLib().GetPreInitCount(), 1);
    EXPECT_EQ(gui.GetGraphicsLib().GetGraphicsPath(), "gui/gfx/");
    EXPECT_EQ(gui.GetGraphicsLib().GetInitializeCount(), 1);
    EXPECT_EQ(gui.GetGraphicsLib().GetUploadCount(), 1);
    EXPECT_TRUE(gui.IsInitialized());
    EXPECT_TRUE(gui.FreeTexturesFromMainMemory());

    // The priorities stood as 5, 1, 3 in block order. This add puts 4 behind them and sorts the
    // whole list, so Menu moves from first to last.
    gui.AddGUILayer(new RecordingLayer("Top", 4));
    EXPECT_EQ(Names(gui.GetLayers()), (std::vector<std::string>{"Overlay", "Pop", "Top", "Menu"}));
}

TEST_F(GUIRootTest, BadConfigurationIsLoggedLeftOutAndTheRestRuns)
{
    const std::string longName(70, 'n');
    const struct {
        const char* what;
        // An empty text means the file is never added, though the holder still names it, which
        // gives the load failure of the first case.
        std::string text;  // empty: no such file
        std::vector<std::string> layers;
        const char* logged;
    } cases[] = {
        {"missing file", "", {}, "does not load"},
        {"broken file", "Layers = { A = { Class = cTestRecordingLayer ", {}, "does not load"},
        {"layers not a block", "Layers = text\n", {}, "not a block"},
        {"unknown class", "Layers = { A = { Class = cNoSuchLayer } B = { Class = cTestRecordingLayer } }\n", {"B"},
         "unknown class"},
        {"not a layer", "Layers = { T = { Class = cTestGUIThing Size = 3 } B = { Class = cTestRecordingLayer } }\n",
         {"B"}, "is not a layer"},
        {"abstract layer", "Layers = { L = { Class = cGUILayer } }\n", {}, "cannot be instantiated"},
        {"bad priority", "Layers = { A = { Class = cTestRecordingLayer Priority = high } }\n", {"A"}, "Priority"},
        {"long name", "Layers = { A = { Class = cTestRecordingLayer LayerName = " + longName + " } }\n",
         {std::string(64, 'n')}, "cut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GUITest::GUILogCapture log;
        GUI::cGUI gui;
        // Start is not used here, as it would add a file whenever it names one, and the missing
        // file has to be named without being added.
        GUITest::TestParamHolder* holder = NewHolder();
        holder->initCfgName = std::string("gui/") + c.what + ".cfg";
        if (!c.text.empty()) files.add(holder->initCfgName.c_str(), c.text);
        gui.Initialize(holder);
        EXPECT_EQ(Names(gui.GetLayers()), c.layers);
        EXPECT_TRUE(log.Contains(c.logged)) << (log.lines.empty() ? "" : log.lines[0]);
        // The graphics library is set up once whatever the configuration held, so a GUI left
        // without layers is still a working one.
        EXPECT_EQ(gui.GetGraphicsLib().GetInitializeCount(), 1);
        EXPECT_EQ(gui.GetGraphicsLib().GetUploadCount(), 1);
        // An object of a class that is not a layer must not be left alive once it has been turned
        // down.
        EXPECT_EQ(GUITest::TestGUIThing::Alive(), 0);
    }
}

// In a layer file the layers stand at the top level, without a Layers block. CreateLayersFrom
// needs no GUI and does not sort: B(2) stays ahead of A(1), and X, which is not a layer, is left
// out.
TEST_F(GUIRootTest, LayerFilesBuildLayersInFileOrder)
{
    files.add("gui/menu.cfg", "B = { Class = cTestRecordingLayer Priority = 2 }\n"
                              "X = { Class = cTestGUIThing }\n"
                              "A = { Class = cTestRecordingLayer Priority = 1 }\n");
    GUI::GUILayerList layers;
    GUITest::GUILogCapture log;
    GUI::cGUILayer::CreateLayersFrom("gui/menu.cfg", layers);
    EXPECT_EQ(Names(layers), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(GUITest::TestGUIThing::Alive(), 0);
    EXPECT_TRUE(Journal().empty());  // nothing initialised
    // A file that does not load leaves the caller's list as it was, with its two layers.
    GUI::cGUILayer::CreateLayersFrom("gui/none.cfg", layers);
    EXPECT_EQ(layers.count, 2);
    EXPECT_TRUE(log.Contains("does not load"));
}

TEST_F(GUIRootTest, LayerActivatedDuringProcessIsDrawnAtOnceAndProcessedNextFrame)
{
    GUI::cGUI gui;
    Start(gui);
    auto* trigger = new RecordingLayer("trigger", 0);
    auto* late = new RecordingLayer("late", 1);
    late->active = false;
    gui.AddGUILayer(trigger);
    gui.AddGUILayer(late);
    // Builds the active list with the trigger alone, as the other layer is still asleep.
    gui.Process(0.1f);
    trigger->onProcess = [&] { late->active = true; };
    Journal().clear();
    // The pass runs over the list built a frame earlier, so "late" is not processed although it
    // wakes during it. The rebuild at the end of this frame takes it in, which is why PreRender
    // already reaches it.
    gui.Process(0.1f);
    gui.PreRender();
    EXPECT_EQ(Calls("Process"), (std::vector<std::string>{"trigger"}));
    EXPECT_EQ(Calls("PreRender"), (std::vector<std::string>{"trigger", "late"}));
    Journal().clear();
    gui.Process(0.1f);
    EXPECT_EQ(Calls("Process"), (std::vector<std::string>{"trigger", "late"}));
}

TEST_F(GUIRootTest, LayerRemovedInItsOwnProcessStillGetsThisFramesInput)
{
    GUI::cGUI gui;
    Start(gui);
    auto* leaving = new RecordingLayer("leaving", 0);
    gui.AddGUILayer(leaving);
    // Removal drops the GUI's reference, and without this one the reads of the layer further down
    // could touch a deleted object.
    Qe::SharedPointer<GUI::cGUILayer> keep(leaving);  // to look at it afterwards
    gui.Process(0.1f);
    // The layer goes from the layer list in the middle of the frame, yet that frame still hands it
    // its button. The next frame must not call it at all.
    leaving->onProcess = [&] { gui.RemoveGUILayer(leaving); };
    GUITest::SetPad(0x1);
    gui.Process(0.1f);
    EXPECT_EQ(leaving->buttons.size(), 1u);
    EXPECT_EQ(gui.GetLayers().count, 0);
    EXPECT_EQ(gui.GetActiveLayers().count, 0);
    Journal().clear();
    gui.Process(0.1f);
    EXPECT_TRUE(Journal().empty());
}

TEST_F(GUIRootTest, RemovingALayerTakesThatLayerAndRemovingANameTheFirstOfIt)
{
    GUI::cGUI gui;
    Start(gui);
    auto* first = new RecordingLayer("twin", 0);
    auto* second = new RecordingLayer("twin", 1);
    // Both layers are used again after the GUI has let them go, and the second is even added back,
    // so the test holds its own references.
    Qe::SharedPointer<GUI::cGUILayer> keepFirst(first), keepSecond(second);
    gui.AddGUILayer(first);
    gui.AddGUILayer(second);
    gui.Process(0.1f);
    gui.RemoveGUILayer(second);
    ASSERT_EQ(gui.GetLayers().count, 1);
    EXPECT_EQ(gui.GetLayers()[0].get(), first);
    // No frame has run since the removal, so RemoveGUILayer itself takes the layer off the active
    // list. The comparison is by pointer because both layers have the same name.
    ASSERT_EQ(gui.GetActiveLayers().count, 1);
    EXPECT_EQ(gui.GetActiveLayers()[0].get(), first);
    gui.RemoveGUILayer(second);  // no longer there: nothing
    // The cast picks the overload taking a layer over the one taking a name.
    gui.RemoveGUILayer(static_cast<GUI::cGUILayer*>(nullptr));
    EXPECT_EQ(gui.GetLayers().count, 1);

    gui.AddGUILayer(second);
    gui.RemoveGUILayer(Qe::PureString("twin"));
    ASSERT_EQ(gui.GetLayers().count, 1);
    EXPECT_EQ(gui.GetLayers()[0].get(), second);
    gui.RemoveGUILayer(Qe::PureString("nobody"));
    EXPECT_EQ(gui.GetLayers().count, 1);
}

TEST_F(GUIRootTest, OrientationChangeWaitsForReadyLayersOrItsGraceTime)
{
    const struct {
        const char* what;
        bool osRotates;
        bool withLayer;
        bool ready;
        float dt;
        // Counting the detection frame, the wait ends at 4 x 0.25 = 1.0 s and at 4 x 0.3 = 1.2 s,
        // but not yet at 3 x 0.3 = 0.9 s.
        int frames;  // the frame (1 = detection) in which the change happens
        // BeReadyNow is for a layer that is not ready when the change can wait no longer: at once
        // if the system rotates, otherwise when the grace time ends. A layer that is ready by
        // itself is not told.
        bool beReadyNow;
    } cases[] = {
        {"the system rotates", true, true, false, 0.25f, 1, true},
        {"every layer ready", false, true, true, 0.25f, 1, false},
        {"never ready, quarter seconds", false, true, false, 0.25f, 4, true},
        {"never ready, 0.3 s frames", false, true, false, 0.3f, 4, true},
        {"no active layer", false, false, false, 0.25f, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Journal().clear();
        GUI::cGUI gui;
        GUITest::TestParamHolder* holder = Start(gui);
        holder->osRotateDisplay = c.osRotates;
        std::vector<int> hooked;
        struct Hook {
            std::vector<int>* seen;
            void Changed(int orientation) { seen->push_back(orientation); }
        } hook{&hooked};
        gui.onOrientationChanged.add(HookRank::Default, Qe::Delegate<void(int)>::create<Hook, &Hook::Changed>(&hook));
        if (c.withLayer) {
            auto* layer = new RecordingLayer("L", 0);
            layer->ready = c.ready;
            gui.AddGUILayer(layer);
            // Puts the layer on the active list before the orientation changes; otherwise the GUI
            // would have no active layer to wait for and would change at once.
            gui.Process(c.dt);
        }
        holder->orientation = 1;
        int frame = 0;
        // The limit of 10 frames ends the loop if the change never comes, and the frame count then
        // fails the test.
        while (gui.GetOrientation() != 1 && frame < 10) {
            gui.Process(c.dt);
            ++frame;
            if (gui.GetOrientation() != 1) {
                EXPECT_TRUE(gui.IsOrientationChangePending());
            }
        }
        EXPECT_EQ(frame, c.frames);
        EXPECT_FALSE(gui.IsOrientationChangePending());
        // The hook runs once for each change and gets the new orientation.
        EXPECT_EQ(hooked, std::vector<int>{1});
        const auto& j = Journal();
        EXPECT_EQ(std::count(j.begin(), j.end(), "L:BeReadyNow"), c.beReadyNow ? 1 : 0);
        EXPECT_EQ(std::count(j.begin(), j.end(), "L:ChangeOrientation 1"), c.withLayer ? 1 : 0);
        EXPECT_EQ(std::count(j.begin(), j.end(), "L:Prepare"), c.withLayer ? 1 : 0);
    }
}

TEST_F(GUIRootTest, OrientationCarriedOutIsTheHoldersAtThatMoment)
{
    GUI::cGUI gui;
    GUITest::TestParamHolder* holder = Start(gui);
    auto* layer = new RecordingLayer("L", 0);
    layer->ready = false;
    gui.AddGUILayer(layer);
    gui.Process(0.5f);
    holder->orientation = 3;
    gui.Process(0.5f);  // detected; waits
    // The holder turns again while the change to 3 is still waiting. The two frames of 0.5 s use
    // up the grace time, and the value read then is 0, so 3 is never carried out.
    holder->orientation = 0;
    gui.Process(0.5f);  // grace time over
    EXPECT_FALSE(gui.IsOrientationChangePending());
    EXPECT_EQ(gui.GetOrientation(), 0);
    const auto& j = Journal();
    // Shows that the layer was really told of 0, and that the waiting change was not just dropped.
    EXPECT_EQ(std::count(j.begin(), j.end(), "L:ChangeOrientation 0"), 1);
}

TEST_F(GUIRootTest, RenderSpecificDrawsTheActiveLayersOfferingTheInterface)
{
    GUI::cGUI gui;
    Start(gui);
    // Each of the other two layers fails one condition: "plain" is active but lacks the interface,
    // and "asleep" has the interface but is not active. The argument 7 is passed on to Render.
    gui.AddGUILayer(new GUITest::RenderingLayer("drawn", 2));
    gui.AddGUILayer(new RecordingLayer("plain", 1));
    auto* asleep = new GUITest::RenderingLayer("asleep", 0);
    asleep->active = false;
    gui.AddGUILayer(asleep);
    gui.Process(0.1f);
    Journal().clear();
    gui.RenderSpecific<GUITest::TestRenderable>(7);
    EXPECT_EQ(Journal(), std::vector<std::string>{"drawn:Render 7"});
}

TEST_F(GUIRootTest, ResolutionChangesReachInactiveLayersToo)
{
    GUI::cGUI gui;
    Start(gui);
    auto* sleeping = new RecordingLayer("sleeping", 0);
    sleeping->active = false;
    gui.AddGUILayer(sleeping);
    gui.AddGUILayer(new RecordingLayer("awake", 1));
    gui.Process(0.1f);
    Journal().clear();
    // Goes over the full layer list in priority order, not the active one, so a layer that wakes
    // later has already heard of the new resolution.
    gui.OnResolutionChanged();
    EXPECT_EQ(Calls("Resolution"), (std::vector<std::string>{"sleeping", "awake"}));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
