// The pop-up screen layer built from "layers.cfg" on the menu rig, with the
// pop-up base and the progress pop-up: boxes on channel 0 open screens,
// a displaced box comes back on the screen it showed with its history, the
// back buttons, the rotation protocol, the waiting for a closing pop-up,
// the activation event, and the progress pop-up's bar, percentage and
// cancel button.
#include "wob/WOB_GUI/rig/PopupRig.h"

#include "GUI/GUI.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIScreen.h"
#include "Process/PlatformLib/Process.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/Layers/GUIPopupScreenLayer.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxHandler.h"
#include "WOB_GUI/Screens/PSP2/PopupScreens.h"
#include "qe/Animation.h"
#include "qe/Flow.h"
#include "qe/UploadRepository.h"
#include "shell/Applet.h"
#include "shell/GameFlow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using PlatformLib::RCOReference;
using Box = RCOReference<cGUIPopupScreenMBoxInstance>;

// Checks the pop-up screen layer by its states, results and events, without drawing pixels. The
// fixture builds the layers on the rig; Open and OpenProgress hand boxes to the message box
// handler, which drives the layer, and the Until helpers step frames until a screen is shown or
// the layer is idle. A Frame runs the process manager first, then the GUI's processing, then its
// pre-render. The GUI, handler, sound table and flow manager are shared globals, so tests and
// TearDown put back what they change.
std::string Str(Qe::PureString s) { return std::string(s.data() ? s.data() : "", size_t(s.length())); }
std::string Narrow(Qe::PureUcs2 s) {
    // Cuts each UCS-2 unit to one char, which is enough for the ASCII texts compared here, such as
    // "50%".
    std::string out;
    for (int i = 0; i < s.length(); ++i) out += static_cast<char>(s.data()[i]);
    return out;
}

// Listens from construction to destruction, so a test declares it before the opening it wants
// recorded. Names are copied into strings in order of arrival; a repeated opening would show up as
// a second entry.
struct ActivationEvents {
    ActivationEvents() { cPinballPopupScreenActivatedEvent::s_ClassRTI.m_Event.Register<ActivationEvents, &ActivationEvents::On>(this); }
    ~ActivationEvents() { cPinballPopupScreenActivatedEvent::s_ClassRTI.m_Event.UnregisterEventHandler(this); }
    void On(cObjectPtr event) {
        names.push_back(Str(static_cast<cPinballPopupScreenActivatedEvent*>(event.GetObject())->GetScreenName()));
    }
    std::vector<std::string> names;
};

class PopupLayerTest : public testing::Test {
public:
    void Cancelled(cGUIMsgBoxInstance* box) {
        // What the screen looked like when the function ran.
        cancelSeen.push_back(std::to_string(box->m_Result) + " " + std::to_string(Screen("ProgressPopupScreen")->GetState()));
    }

protected:
    void SetUp() override {
        rig.Mount(MenuRig::WithPopups(MenuRig::GuiPackages::Standard()));
        rig.SetStrings("TITLE_KEY=Downloading\nMBCANCEL=Cancel\n");
        Qe::LoadRepository load;
        Qe::UploadRepository upload;
        // The holder goes through its load, initialize and postInitialize stages in this order,
        // and the layer is looked up when they are done.
        layers.addTo(load);
        layers.initialize(upload);
        layers.postInitialize();
        layer = layers.FindLayer<cGUIPopupScreenLayer>();
        ASSERT_NE(layer, nullptr);
        cGUIMsgBoxHandler::Get();
        Frame();
    }
    void TearDown() override {
        // The root turns back while no layer holds it up.
        if (GUI::gGUI.GetOrientation() != 0) {
            rig.SetOrientation(0);
            // Up to 60 frames, three seconds, for the root to come back to orientation 0. The GUI
            // is global, so the next test would otherwise start turned.
            for (int i = 0; i < 60 && GUI::gGUI.GetOrientation() != 0; ++i) Frame();
        }
        layers.destroy();
        GUI::gGUI.GetGraphicsLib().ReleaseUnusedTextObjects();
        PlatformLib::Singleton<cGUIMsgBoxHandler>::Delete();
        // Lets the process manager run on for three steps after the handler is deleted, before the
        // next test starts.
        for (int i = 0; i < 3; ++i) Tick();
    }
    void Tick(double dt = 0.05) {
        now += dt;
        PlatformLib::gProcessManager.UpdateAt(now);
    }
    void Frame(float dt = 0.05f) {
        // Processes run before the GUI, so what a process changes in this step is seen by the GUI
        // in the same frame.
        Tick(dt);
        GUI::gGUI.Process(dt);
        GUI::gGUI.PreRender();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    GUI::cGUIScreen* Screen(const char* name) const { return layer->GetScreenByName(name); }
    // The cast is unchecked: the caller has to name a screen that exists and the class its handler
    // really has. The default fits the plain pop-ups; the progress tests pass their own class.
    template <class H = cPopupScreenBase>
    H& Logic(const char* name) const { return *static_cast<H*>(Screen(name)->GetHandler()); }
    // Frames until the named screen is current and fully active (bounded).
    bool UntilShown(const char* name) {
        for (int i = 0; i < 60 && !Shows(name); ++i) Frame();
        return Shows(name);
    }
    bool Shows(const char* name) const {
        // Being current is not enough, since a screen that is still waiting or playing in is
        // current too; the state has to be fully active.
        return layer->GetCurrentScreen() == Screen(name) && Screen(name)->GetState() == GUI::cGUIScreen::StateActive;
    }
    bool UntilIdle() {
        // 60 frames of 0.05 give three seconds for the closing animation, after which the wait
        // reports failure instead of hanging.
        for (int i = 0; i < 60 && layer->IsActive(); ++i) Frame();
        return !layer->IsActive();
    }
    Box Open(const char* screen, int parameter, s8 priority) {
        Box box(new cGUIPopupScreenMBoxInstance(Qe::String(screen), parameter));
        // Set before opening, because the handler weighs the box against the one showing as it
        // opens. The lower number is the more urgent: a box with 0 displaces one with 1.
        box->m_Priority = priority;
        cGUIMsgBoxHandler::Get()->OpenMsgBox(box.Get(), cGUIMsgBoxHandler::ChannelPopupScreen);
        return box;
    }
    RCOReference<cProgressWaitMBoxInstance> OpenProgress(const char* cancelKey = "") {
        RCOReference<cProgressWaitMBoxInstance> box(new cProgressWaitMBoxInstance("TITLE_KEY"));
        // An empty key leaves the box without a cancel function, and its screen then hides the
        // cancel button.
        if (*cancelKey)
            box->SetCancelable(cancelKey, cProgressWaitMBoxInstance::CancelFunction::create<PopupLayerTest, &PopupLayerTest::Cancelled>(this));
        cGUIMsgBoxHandler::Get()->OpenMsgBox(box.Get(), cGUIMsgBoxHandler::ChannelPopupScreen);
        return box;
    }
    bool Press(int button) {
        GUI::sButtonEventData event;
        event.type = GUI::sButtonEventData::Pressed;
        event.button = button;
        // Goes straight to the layer, past the GUI's input routing; the return value tells whether
        // the layer took the press.
        return layer->OnButtonEvent(event);
    }

    double now = PlatformLib::gProcessManager.GetLastTime();
    MenuRig::Rig rig;
    cWOBDefaultLayersHolder layers;
    // Points into the layers holder, which owns it; not to be used after TearDown has destroyed
    // the layers.
    cGUIPopupScreenLayer* layer = nullptr;
    std::vector<std::string> cancelSeen;
};

TEST_F(PopupLayerTest, TheScreensComeFromTheBlockAndABoxOpensItsScreenOverTheCursorAndKeys) {
    ASSERT_EQ(layer->m_Screens.count, 3);
    EXPECT_NE(dynamic_cast<cProgressWaitPopupScreen*>(Screen("ProgressPopupScreen")->GetHandler()), nullptr);
    EXPECT_TRUE(Logic("Question").m_BackEnabled);
    EXPECT_FALSE(Logic("Plain").m_BackEnabled);
    EXPECT_EQ(layer->GetLayerName(), Qe::PureString("PopupScreens"));
    EXPECT_NE(layer->GetInterface<cWOBGUIFlaggedRenderableLayerInterface>(), nullptr);
    EXPECT_FALSE(layer->GetInterface<cWOBScreenLayerInterface>()->IsMainScreenLayer());

    // Requests are counted, and other code may hold some, so the test compares with this starting
    // value: one more while the pop-up is open, back to it afterwards.
    const int cursor = gApplet.GetCursorRequests();
    ActivationEvents events;
    Box box = Open("Question", 7, 1);
    // No frame has run since Open, so the layer, the cursor and the keyboard handler have to
    // switch within the call itself.
    EXPECT_EQ(layer->GetState(), cGUIPopupScreenLayer::StateActive);
    EXPECT_EQ(layer->GetInstance(), box.Get());
    EXPECT_EQ(gApplet.GetCursorRequests(), cursor + 1);
    EXPECT_TRUE(layer->IsKeyboardHandlerAdded());
    ASSERT_TRUE(UntilShown("Question"));
    EXPECT_EQ(Logic("Question").GetActivationParameter(), 7);
    EXPECT_EQ(events.names, std::vector<std::string>{"Question"});

    // The value passed to Close becomes both the screen's deactivation parameter and the box's
    // result, here 0, which is a real answer and not the same as ResultClosed.
    Logic("Question").Close(0);
    ASSERT_TRUE(UntilIdle());
    Frame();
    EXPECT_EQ(box->m_Result, 0);
    EXPECT_FALSE(box->IsOpen());
    EXPECT_EQ(layer->GetState(), cGUIPopupScreenLayer::StateIdle);
    EXPECT_EQ(gApplet.GetCursorRequests(), cursor);
    EXPECT_FALSE(layer->IsKeyboardHandlerAdded());
    EXPECT_EQ(Logic("Question").GetDeactivationParameter(), 0);

    // A box naming a screen the layer lacks ends unanswered.
    Box missing = Open("Nowhere", 0, 1);
    Frames(3);
    EXPECT_FALSE(missing->IsOpen());
    EXPECT_EQ(missing->m_Result, cGUIMsgBoxInstance::ResultClosed);
    EXPECT_FALSE(layer->IsActive());
    EXPECT_EQ(gApplet.GetCursorRequests(), cursor);
}

TEST_F(PopupLayerTest, ADisplacedBoxComesBackOnTheScreenItShowedWithItsHistory) {
    Box first = Open("Question", 3, 1);
    ASSERT_TRUE(UntilShown("Question"));
    // Moving forward adds to the history, which now holds Question and Plain. Parameter 4 belongs
    // to Plain, while 3 opened Question.
    layer->NavForward("Plain", 4, 0);
    ASSERT_TRUE(UntilShown("Plain"));

    // Displacing happens inside this call: the first box is marked and takes the history of two
    // with it, before a frame has run.
    Box urgent = Open("Question", 9, 0);
    EXPECT_EQ(first->m_Result, cGUIMsgBoxInstance::ResultDisplaced);
    EXPECT_EQ(first->GetHistoryCount(), 2);
    ASSERT_TRUE(UntilShown("Question"));
    EXPECT_EQ(layer->GetInstance(), urgent.Get());
    EXPECT_EQ(layer->m_History.count, 1) << "the urgent box starts a history of its own";
    EXPECT_EQ(Logic("Question").GetActivationParameter(), 9);

    // Answering the urgent box brings the first one back. It reopens on Plain, where it was, not
    // on Question, where it began, and its result goes from displaced to pending again.
    Logic("Question").Close(2);
    ASSERT_TRUE(UntilShown("Plain"));
    EXPECT_EQ(urgent->m_Result, 2);
    EXPECT_FALSE(urgent->IsOpen());
    EXPECT_EQ(layer->GetInstance(), first.Get());
    ASSERT_EQ(layer->m_History.count, 2);
    EXPECT_EQ(layer->m_History[0], Screen("Question"));
    EXPECT_EQ(layer->m_History[1], Screen("Plain"));
    EXPECT_EQ(Logic("Plain").GetActivationParameter(), 4) << "opened with the parameter it had";
    EXPECT_EQ(first->m_Result, cGUIMsgBoxInstance::ResultPending);

    // Back from the second screen to the first, then the box closes
    // unanswered.
    layer->NavBack(1, 0, 0);
    ASSERT_TRUE(UntilShown("Question"));
    // Closing through the handler gives no answer, so the result is ResultClosed, and the history
    // saved in the box is emptied.
    cGUIMsgBoxHandler::Get()->CloseMsgBox(first.Get());
    ASSERT_TRUE(UntilIdle());
    EXPECT_EQ(first->m_Result, cGUIMsgBoxInstance::ResultClosed);
    EXPECT_EQ(first->GetHistoryCount(), 0);
}

TEST_F(PopupLayerTest, BackButtonsCloseOnlyAPopupThatEnablesBackAndNotDuringAFlowSwitch) {
    Qe::DynamicArray<int> sounds;
    // Played sounds are written to this local list, and the marker 41 makes the back sound
    // recognisable. Both globals are put back at the end, since the list dies with the test.
    gGUISFX.m_Journal = &sounds;
    const int failed = gGUISFX.m_Failed;
    gGUISFX.m_Failed = 41;

    // Without "BackEnabled": nothing, not even a sound.
    Box plain = Open("Plain", 0, 1);
    ASSERT_TRUE(UntilShown("Plain"));
    // Both 1 and 12 count as back buttons. The layer reports the press as taken even though the
    // pop-up ignores it.
    EXPECT_TRUE(Press(1));
    EXPECT_TRUE(Press(12));
    Frames(3);
    EXPECT_TRUE(Shows("Plain"));
    EXPECT_EQ(sounds.count, 0);

    // With it and a history of two: one screen back.
    layer->NavForward("Question", 0, 0);
    ASSERT_TRUE(UntilShown("Question"));
    EXPECT_TRUE(Press(1));
    ASSERT_TRUE(UntilShown("Plain"));
    ASSERT_EQ(sounds.count, 1);
    EXPECT_EQ(sounds[0], 41);
    cGUIMsgBoxHandler::Get()->CloseMsgBox(plain.Get());
    ASSERT_TRUE(UntilIdle());

    // During a flow switch the press goes to the screen, which keeps open.
    Box question = Open("Question", 0, 1);
    ASSERT_TRUE(UntilShown("Question"));
    Qe::FlowManager& flow = gameFlow.getFlowManager();
    const int state = flow.state;
    // A state that differs from the real one is enough to look like a switch. It is put back
    // before the next frame so that nothing else acts on it.
    flow.state = state + 1;
    EXPECT_TRUE(Press(12));
    flow.state = state;
    Frames(3);
    EXPECT_TRUE(Shows("Question"));

    // A held button does not count; a press with a history of one closes,
    // and the box ends unanswered.
    GUI::sButtonEventData held;
    held.type = GUI::sButtonEventData::Held;
    held.button = 12;
    layer->OnButtonEvent(held);
    Frames(2);
    EXPECT_TRUE(Shows("Question"));
    EXPECT_TRUE(Press(12));
    ASSERT_TRUE(UntilIdle());
    Frame();
    EXPECT_EQ(question->m_Result, cGUIMsgBoxInstance::ResultClosed);
    EXPECT_EQ(Logic("Question").GetDeactivationParameter(), 1);
    // Two sounds in all: one for the step back to Plain and one for this close. The press during
    // the switch and the held button added none. The parameter 1 marks a close by back.
    EXPECT_EQ(sounds.count, 2);

    gGUISFX.m_Failed = failed;
    gGUISFX.m_Journal = nullptr;
}

TEST_F(PopupLayerTest, APopupWaitsForTheOneStillClosingBeforeItPlaysIn) {
    ActivationEvents events;
    Box box = Open("Question", 0, 1);
    ASSERT_TRUE(UntilShown("Question"));
    layer->NavForward("Plain", 0, 0);
    // Three frames are 0.15 seconds, too short for Question to finish playing out, so Plain is
    // caught waiting in StatePreActivating.
    Frames(3);
    EXPECT_EQ(Screen("Question")->GetState(), GUI::cGUIScreen::StateDeactivating);
    EXPECT_EQ(Screen("Plain")->GetState(), GUI::cGUIScreen::StatePreActivating);
    EXPECT_EQ(events.names, std::vector<std::string>{"Question"}) << "no event before it may open";
    ASSERT_TRUE(UntilShown("Plain"));
    EXPECT_FALSE(Screen("Question")->IsActive());
    // The second name arrives once Question has gone and Plain has really opened.
    EXPECT_EQ(events.names, (std::vector<std::string>{"Question", "Plain"}));
    cGUIMsgBoxHandler::Get()->CloseMsgBox(box.Get());
    ASSERT_TRUE(UntilIdle());
}

TEST_F(PopupLayerTest, ARotationClosesWith255ReopensWithoutASecondEventAndTheLayerTurns) {
    ActivationEvents events;
    Box box = Open("Question", 5, 1);
    ASSERT_TRUE(UntilShown("Question"));

    // Prepared through Process: the screen closes with 255, then the layer
    // is ready and the box still shows.
    layer->PrepareForOrientationChange();
    EXPECT_EQ(layer->GetState(), cGUIPopupScreenLayer::StatePreparing);
    EXPECT_FALSE(layer->IsReadyForOrientationChange());
    for (int i = 0; i < 40 && !layer->IsReadyForOrientationChange(); ++i) Frame();
    ASSERT_TRUE(layer->IsReadyForOrientationChange());
    EXPECT_EQ(Logic("Question").GetDeactivationParameter(), 255);
    EXPECT_FALSE(Screen("Question")->IsActive());
    EXPECT_TRUE(layer->IsActive());
    EXPECT_TRUE(box->IsVisible());
    // Ready is a resting state: further frames must not reopen the screen until ChangeOrientation
    // is called.
    Frames(2);
    EXPECT_EQ(layer->GetState(), cGUIPopupScreenLayer::StateReady) << "waits for the turn";
    layer->ChangeOrientation(1);
    ASSERT_TRUE(UntilShown("Question"));
    EXPECT_EQ(layer->GetState(), cGUIPopupScreenLayer::StateActive);
    EXPECT_EQ(layer->GetCurrentOrientation(), 1);
    EXPECT_EQ(events.names, std::vector<std::string>{"Question"}) << "one opening, one event";
    // The reopening uses the original parameter 5, so the screen can rebuild itself as it was.
    EXPECT_EQ(Logic("Question").GetActivationParameter(), 5);

    // The root's own turn (this holder turns at once).
    rig.SetOrientation(1);
    Frame();
    rig.SetOrientation(0);
    Frame();
    ASSERT_TRUE(UntilShown("Question"));
    EXPECT_EQ(GUI::gGUI.GetOrientation(), 0);
    EXPECT_EQ(layer->GetCurrentOrientation(), 0);
    EXPECT_EQ(events.names.size(), 1u);
    Logic("Question").Close(0);
    ASSERT_TRUE(UntilIdle());
    Frame();
    // Two kinds of turn have closed and reopened the screen, yet the result comes from the Close
    // above alone.
    EXPECT_EQ(box->m_Result, 0);
}

// Opens a box from its Process when armed: within the frame the root turns.
class OpeningLayer : public MenuRig::RigStages<GUI::cGUILayer> {
public:
    OpeningLayer() { SetLayerName("Opening"); }
    void Process(float) override {
        if (!armed) return;
        // Cleared first, so one arming opens one box however many frames follow.
        armed = false;
        pendingThen = GUI::gGUI.IsOrientationChangePending();
        box = Box(new cGUIPopupScreenMBoxInstance(Qe::String("Plain"), 0));
        cGUIMsgBoxHandler::Get()->OpenMsgBox(box.Get(), cGUIMsgBoxHandler::ChannelPopupScreen);
        // State is sampled right after opening, inside the turning frame; by the time Frame
        // returns, the root has already turned the layer and the waiting state is gone.
        stateThen = layer->GetState();
        screenActiveThen = layer->GetScreenByName("Plain")->IsActive();
    }
    void OnResolutionChanged() override {}
    // The sampled values start out as the opposite of what the test expects, or as -1, so a
    // Process that did not run cannot pass for a success.
    bool armed = false;
    bool pendingThen = false;
    int stateThen = -1;
    bool screenActiveThen = true;
    cGUIPopupScreenLayer* layer = nullptr;
    Box box;
};

TEST_F(PopupLayerTest, APopupOpenedWhileTheRootTurnsWaitsInStateFourUntilTheLayerHasTurned) {
    auto* opening = new OpeningLayer();
    opening->layer = layer;
    GUI::gGUI.AddGUILayer(opening);
    // One plain frame first, so the new layer is in place before the turn is requested.
    Frame();
    opening->armed = true;
    rig.SetOrientation(1);
    Frame();
    ASSERT_TRUE(opening->pendingThen);
    EXPECT_EQ(opening->stateThen, cGUIPopupScreenLayer::StateReady) << "the screen waits for the turn";
    EXPECT_FALSE(opening->screenActiveThen);
    // The root turned the layer at the end of that frame.
    ASSERT_TRUE(UntilShown("Plain"));
    EXPECT_EQ(layer->GetState(), cGUIPopupScreenLayer::StateActive);
    EXPECT_EQ(layer->GetCurrentOrientation(), 1);
    // Takes its own reference before the opening layer is removed, so the box can still be closed
    // afterwards.
    Box box = opening->box;
    GUI::gGUI.RemoveGUILayer(opening);
    cGUIMsgBoxHandler::Get()->CloseMsgBox(box.Get());
    ASSERT_TRUE(UntilIdle());
}

TEST_F(PopupLayerTest, TheProgressPopupShowsTitleBarPercentageAndItsCancelButton) {
    RCOReference<cProgressWaitMBoxInstance> box = OpenProgress();
    ASSERT_TRUE(UntilShown("ProgressPopupScreen"));
    auto& progress = Logic<cProgressWaitPopupScreen>("ProgressPopupScreen");
    EXPECT_EQ(progress.GetInstance(), box.Get());
    EXPECT_EQ(box->GetScreen(), &progress);
    EXPECT_FALSE(progress.GetCancelButton()->IsActive()) << "no cancel key, no button";
    // A fresh box starts at no progress, and the text is already filled in when the screen is
    // shown.
    EXPECT_EQ(Narrow(progress.GetPercentText()), "0%");

    cGUIQEMovieNodeOwner bar;
    // Looks up the bar's animation node in the screen's movie, so its time can be read directly
    // rather than through the screen's own class.
    bar.Set(Screen("ProgressPopupScreen")->GetMovie(), "Root.Window.ProgressAnim");
    ASSERT_NE(bar.AsAnim(), nullptr);
    const struct {
        float progress;
        const char* text;
        float time;
    } cases[] = {{0.499f, "50%", 0.499f}, {1.0f, "100%", 1.0f}, {0.004f, "0%", 0.004f}, {0.5f, "50%", 0.5f}};
    for (const auto& c : cases) {
        box->UpdateProgress(c.progress);
        EXPECT_EQ(Narrow(progress.GetPercentText()), c.text) << c.progress;
        EXPECT_NEAR(bar.AsAnim()->GetTime(), c.time, 1e-4) << c.progress;
    }

    // Making an open box cancelable takes effect at once, with no frame between: the button
    // appears on the screen that is already up.
    box->SetCancelable("MBCANCEL", cProgressWaitMBoxInstance::CancelFunction::create<PopupLayerTest, &PopupLayerTest::Cancelled>(this));
    EXPECT_TRUE(progress.GetCancelButton()->IsActive());
    EXPECT_EQ(progress.GetCancelButton()->GetCaptionKey(), "MBCANCEL");

    // A cancel runs the function while the pop-up is still open, then
    // answers 0.
    progress.OnComponentEvent(0, cProgressWaitPopupScreen::CancelId);
    ASSERT_EQ(cancelSeen.size(), 1u);
    // The function saw 255, not 0, so it ran before the answer was stored.
    EXPECT_EQ(cancelSeen[0], "255 4");
    ASSERT_TRUE(UntilIdle());
    Frame();
    EXPECT_EQ(box->m_Result, 0);
    // The link between box and screen is cut on closing, so a later UpdateProgress has no screen
    // to write to.
    EXPECT_EQ(box->GetScreen(), nullptr);
    progress.OnComponentEvent(0, 1);  // another component: nothing
    EXPECT_EQ(cancelSeen.size(), 1u);
}

TEST_F(PopupLayerTest, ADisplacedProgressPopupOnlyKeepsItsProgressAndShowsItWhenBack) {
    RCOReference<cProgressWaitMBoxInstance> box = OpenProgress("MBCANCEL");
    ASSERT_TRUE(UntilShown("ProgressPopupScreen"));
    auto& progress = Logic<cProgressWaitPopupScreen>("ProgressPopupScreen");
    EXPECT_TRUE(progress.GetCancelButton()->IsActive());
    box->UpdateProgress(0.2f);
    Box urgent = Open("Question", 0, 0);
    ASSERT_TRUE(UntilShown("Question"));
    // Once displaced, the box has lost its screen, and UpdateProgress stores the value without
    // touching the old text.
    EXPECT_EQ(box->GetScreen(), nullptr);
    box->UpdateProgress(0.75f);
    EXPECT_EQ(Narrow(progress.GetPercentText()), "20%") << "not shown: only kept";
    Logic("Question").Close(1);
    ASSERT_TRUE(UntilShown("ProgressPopupScreen"));
    // On the way back the screen reads the stored 0.75, not the 20% it last showed, and sets the
    // cancel button up again from the box.
    EXPECT_EQ(Narrow(progress.GetPercentText()), "75%");
    EXPECT_TRUE(progress.GetCancelButton()->IsActive());
    EXPECT_EQ(urgent->m_Result, 1);
    cGUIMsgBoxHandler::Get()->CloseMsgBox(box.Get());
    ASSERT_TRUE(UntilIdle());
    Frame();
    EXPECT_EQ(box->m_Result, cGUIMsgBoxInstance::ResultClosed);
}

} }  // namespace QE_TEST_FILE_SCOPE
