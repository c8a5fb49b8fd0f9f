// The message-box layer built from "layers.cfg" on the menu rig: where the
// buttons sit, how pad, keys and taps answer, when input counts, laying a
// changed box out again, the button textures with the XO switch, and boxes
// reaching it from the processes, the shell and the table.
#include "wob/WOB_GUI/rig/MsgBoxRig.h"
#include "wob/GUI/support/FrameDriver.h"

#include "GUI/GUI.h"
#include "GUI/GUIQEMovieNodes.h"
#include "Process/PlatformLib/Process.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/Layers/GUIMsgBoxLayer.h"
#include "WOB_GUI/MsgBoxInstall.h"
#include "qe/UploadRepository.h"
#include "shell/Applet.h"
#include "shell/GameServiceGlue.h"
#include "shell/ShellHooks.h"
#include "table/TableGuiHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using PlatformLib::RCOReference;

// A string view without data may hand back a null pointer, which std::string must not be given, so
// an empty literal stands in.
std::string Str(Qe::PureString s) { return std::string(s.data() ? s.data() : "", size_t(s.length())); }

// Writes down which handler ran, by name and in order. An empty log means that the box ended
// without an answer.
struct Answers {
    std::vector<std::string> log;
    void Yes(cGUIMsgBoxProcess*) { log.push_back("yes"); }
    void No(cGUIMsgBoxProcess*) { log.push_back("no"); }
    cGUIMsgBoxProcess::Handler YesHandler() { return cGUIMsgBoxProcess::Handler::create<Answers, &Answers::Yes>(this); }
    cGUIMsgBoxProcess::Handler NoHandler() { return cGUIMsgBoxProcess::Handler::create<Answers, &Answers::No>(this); }
};

class MsgBoxLayerTest : public testing::Test {
protected:
    // Each test starts with a layer that has no extra keys. A test that needs some calls Build
    // again, which replaces this layer.
    void SetUp() override { Build(""); }
    void TearDown() override {
        // The layers go before the handler whose boxes they show, and the ticks at the end give
        // the process manager a few more passes over what the test left.
        layers.destroy();
        // The layer's texts go back to the root's pool: the next test finds
        // the pool as this one did.
        GUI::gGUI.GetGraphicsLib().ReleaseUnusedTextObjects();
        PlatformLib::Singleton<cGUIMsgBoxHandler>::Delete();
        for (int i = 0; i < 3; ++i) Tick();
    }

    // The layer from "layers.cfg" with these keys in its block.
    void Build(const std::string& keys) {
        // True only when a test builds a second time. The old layers are destroyed and their texts
        // returned before the new package set is mounted.
        if (layer) {
            layers.destroy();
            GUI::gGUI.GetGraphicsLib().ReleaseUnusedTextObjects();
            layer = nullptr;
        }
        rig.Mount(MenuRig::WithMsgBox(MenuRig::GuiPackages::Standard(), keys));
        rig.SetStrings("MBOK=OK\nMBCANCEL=Cancel\nQUESTION=Sure?\nPLEASEWAIT=Please wait\nYES=Yes\nGUI_NO=No\n");
        // Both repositories are needed for the build alone, so they may end with this function.
        // Loading, initializing and post-initializing must keep this order.
        Qe::LoadRepository load;
        Qe::UploadRepository upload;
        layers.addTo(load);
        layers.initialize(upload);
        layers.postInitialize();
        layer = layers.FindLayer<cGUIMsgBoxLayer>();
        ASSERT_NE(layer, nullptr);
        // TearDown deletes the handler, so it is asked for anew here, ahead of the tick and of the
        // first box.
        cGUIMsgBoxHandler::Get();
        Tick();
    }

    void Tick(double dt = 0.05) {
        // Moves the processes on but not the GUI. A test can therefore hand a box to the layer
        // while the window's animation stands still.
        now += dt;
        PlatformLib::gProcessManager.UpdateAt(now);
    }
    // A frame as the program runs it: processes, then the GUI.
    void Frame(float dt = 0.05f) {
        Tick(dt);
        GUI::gGUI.Process(dt);
        GUI::gGUI.PreRender();
    }
    // Frames until the layer shows a box and takes input (bounded).
    bool UntilShown() {
        // Forty frames of 0.05 seconds are two seconds at most, enough for the window to come in.
        // The result is returned for the caller to assert.
        for (int i = 0; i < 40 && layer->GetState() != cGUIMsgBoxLayerBase::StateShown; ++i) Frame();
        return layer->GetState() == cGUIMsgBoxLayerBase::StateShown;
    }
    bool UntilIdle() {
        for (int i = 0; i < 40 && layer->GetState() != cGUIMsgBoxLayerBase::StateIdle; ++i) Frame();
        return layer->GetState() == cGUIMsgBoxLayerBase::StateIdle;
    }
    bool UntilFinished(PlatformLib::Process* process) {
        // Gets more frames than the two loops above, three seconds in all, since the process may
        // end only some time after the answer was given.
        for (int i = 0; i < 60 && process->GetState() != PlatformLib::eProcessState::Finished; ++i) Frame();
        return process->GetState() == PlatformLib::eProcessState::Finished;
    }

    RCOReference<cGUIMsgBoxProcess> Question(int buttons) {
        RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess("QUESTION", 4, 1, 0));
        // With one button the box has just the affirmative entry, numbered 0. The second, numbered
        // 1, is added only when two are asked for.
        if (buttons >= 1) box->AddFunction("MBOK", 0, answers.YesHandler(), 0);
        if (buttons >= 2) box->AddFunction("MBCANCEL", 1, answers.NoHandler(), 0);
        return box;
    }

    static bool Pad(cGUIMsgBoxLayer& target, int button, s16 type = GUI::sButtonEventData::Pressed) {
        // Calls the layer directly, past the GUI root, and returns whether the layer took the
        // event.
        GUI::sButtonEventData event;
        event.type = type;
        event.button = button;
        return target.OnButtonEvent(event);
    }
    // A finger down and up at a pixel, in the order the input sends it.
    void Tap(int x, int y) {
        GUI::sTouchEventData touch;
        touch.touchId = 3;
        touch.x = x;
        touch.y = y;
        touch.kind = GUI::sTouchEventData::Begin;
        layer->OnTouchEvent(touch);
        GUI::sGestureData gesture;
        gesture.touchId = 3;
        gesture.x = x;
        gesture.y = y;
        gesture.kind = 0;
        layer->OnGestureEvent(gesture);
        gesture.kind = 1;
        // The same event object is sent twice, so a flag set by the layer at the first gesture
        // must not reach the second one.
        gesture.flags = 0;
        layer->OnGestureEvent(gesture);
        touch.kind = GUI::sTouchEventData::End;
        layer->OnTouchEvent(touch);
    }
    // The pixel of a button's dummy (display 1280 x 720, the camera 8.9
    // units before the buttons with a field of 90 degrees).
    static int PixelX(float x) { return static_cast<int>(640 + x * 640 / 8.9f); }
    // A button at x = 2.5, y = -1.5 comes out at pixel 819, 467. The minus is there because pixel
    // rows count downwards.
    static int PixelY(float y) { return static_cast<int>(360 - y * 640 / 8.9f); }

    double now = PlatformLib::gProcessManager.GetLastTime();
    MenuRig::Rig rig;
    cWOBDefaultLayersHolder layers;
    cGUIMsgBoxLayer* layer = nullptr;
    Answers answers;
};

TEST_F(MsgBoxLayerTest, ButtonsSitOnTheirDummies) {
    // Both rounds use the same layer, so the second also shows that the layout left by the first
    // is fully replaced.
    for (int count : {1, 2}) {
        SCOPED_TRACE(count);
        RCOReference<cGUIMsgBoxProcess> box = Question(count);
        ASSERT_TRUE(UntilShown());
        EXPECT_EQ(layer->GetInstance(), box->GetInstance());
        cGUIMsgBoxButton& first = layer->GetButton(0);
        cGUIMsgBoxButton& second = layer->GetButton(1);
        EXPECT_TRUE(first.IsShown());
        EXPECT_EQ(Str(first.GetKey()), "MBOK");
        EXPECT_EQ(first.GetId(), 0);
        if (count == 1) {
            // A single button takes dummy 02 while a pair takes 01 and 03, so the place depends on
            // how many entries there are and not on the entry's number.
            EXPECT_EQ(Str(first.GetPositionDummy()), "dummy_button02");
            EXPECT_FALSE(second.IsShown());
        } else {
            EXPECT_EQ(Str(first.GetPositionDummy()), "dummy_button01");
            EXPECT_TRUE(second.IsShown());
            EXPECT_EQ(Str(second.GetPositionDummy()), "dummy_button03");
            EXPECT_EQ(second.GetId(), 1);
        }
        // Closes the box from its creator's side, with no answer given. The layer must be idle
        // before the next round opens a box.
        box->Invalidate(true);
        ASSERT_TRUE(UntilIdle());
        EXPECT_FALSE(first.IsShown());
    }
}

TEST_F(MsgBoxLayerTest, PadButtonsChooseTheEntryOfTheirStyle) {
    // Sound may not be available where the test runs. The answers are checked either way, the
    // failure sound only when it could start.
    const bool sound = rig.StartSound();
    struct Case {
        int buttons;
        int press;
        std::vector<std::string> calls;
        bool failedSound;
    };
    // Each row gives the number of buttons, the GUI button pressed, the handlers expected and
    // whether the failure sound plays. Button 12 picks the last entry whatever its style, so with
    // a single button it answers "yes".
    const Case cases[] = {
        {2, 0, {"yes"}, false},
        {2, 1, {"no"}, false},
        {2, 12, {"no"}, true},  // the back button takes the last entry
        {1, 12, {"yes"}, true},
        {1, 1, {}, false},      // no entry of style 1: the box stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.buttons) + " buttons, GUI button " + std::to_string(c.press));
        answers.log.clear();
        RCOReference<cGUIMsgBoxProcess> box = Question(c.buttons);
        ASSERT_TRUE(UntilShown());
        // The press is taken even when no entry matches it, so nothing behind the box reacts to
        // it.
        EXPECT_TRUE(Pad(*layer, c.press));
        if (c.calls.empty()) {
            EXPECT_EQ(layer->GetState(), cGUIMsgBoxLayerBase::StateShown);
            // No entry answered, so the box is still up and has to be closed by hand before the
            // next case.
            box->Invalidate(true);
        } else if (sound && gGUISFX.m_Failed >= 0) {
            EXPECT_EQ(gGUISFX.IsSFXPlaying(gGUISFX.m_Failed), c.failedSound);
        }
        // The log is read only after the process has finished, by which time the chosen handler
        // must have run.
        ASSERT_TRUE(UntilFinished(box.Get()));
        ASSERT_TRUE(UntilIdle());
        EXPECT_EQ(answers.log, c.calls);
    }
}

// Records the GUI buttons the keys turn into.
class KeyProbe : public cGUIMsgBoxLayer {
public:
    // Keys count only while a box is shown, so the probe claims that state without having a box.
    KeyProbe() { m_State = StateShown; }
    // Catches the button event that OnKeyEvent passes on. Returning true reports it as taken, and
    // none of the layer's own answering runs.
    bool OnButtonEvent(GUI::sButtonEventData& event) override {
        buttons.push_back(event.button);
        return true;
    }
    std::vector<int> buttons;
};

TEST_F(MsgBoxLayerTest, KeysActAsGuiButtons) {
    KeyProbe probe;
    // Pairs of key and resulting GUI button, with -1 for a key that sends none. Key 5, for one,
    // becomes GUI button 0. Keys without a button are still reported as taken.
    const int keys[][2] = {{0, 6}, {1, 5}, {2, 7}, {3, 4}, {5, 0}, {6, 1}, {4, -1}, {7, -1}, {40, -1}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k[0]);
        probe.buttons.clear();
        GUI::sButtonEventData key;
        key.button = k[0];
        EXPECT_TRUE(probe.OnKeyEvent(key));
        EXPECT_EQ(probe.buttons, k[1] < 0 ? std::vector<int>{} : std::vector<int>{k[1]});
    }
}

TEST_F(MsgBoxLayerTest, TapsAnswerOnAButtonAndCloseOutsideTheWindow) {
    struct Case {
        const char* where;
        int x, y;
        std::vector<std::string> calls;
        bool closes;
    };
    // The pixels follow from the dummies' places. The last case is the point (0, 2.5), pixel 640,
    // 180, which lies within the window but above the buttons.
    const Case cases[] = {
        {"on the second button", PixelX(MenuRig::ButtonDummyX[2]), PixelY(MenuRig::ButtonDummyY), {"no"}, true},
        {"on the first button", PixelX(MenuRig::ButtonDummyX[0]), PixelY(MenuRig::ButtonDummyY), {"yes"}, true},
        {"outside the window", 40, 40, {}, true},
        {"inside the window, on no button", PixelX(0), PixelY(2.5f), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        answers.log.clear();
        RCOReference<cGUIMsgBoxProcess> box = Question(2);
        ASSERT_TRUE(UntilShown());
        Tap(c.x, c.y);
        Frame();
        EXPECT_EQ(box->GetInstance()->IsOpen(), !c.closes);
        if (c.closes && c.calls.empty()) {
            // Closing by a tap outside runs no handler and leaves the closed result, which sets it
            // apart from an answer by either button.
            EXPECT_EQ(box->GetInstance()->m_Result, cGUIMsgBoxInstance::ResultClosed);
        }
        if (!c.closes) {
            EXPECT_EQ(layer->GetState(), cGUIMsgBoxLayerBase::StateShown);
            box->Invalidate(true);
        }
        ASSERT_TRUE(UntilFinished(box.Get()));
        ASSERT_TRUE(UntilIdle());
        EXPECT_EQ(answers.log, c.calls);
    }
}

TEST_F(MsgBoxLayerTest, ABoxWithoutButtonsClosesOnlyOutsideOrByItsCreator) {
    RCOReference<cGUIWaitMsgBoxProcess> wait(new cGUIWaitMsgBoxProcess("PLEASEWAIT", 0.0f, 0, 10, 0));
    ASSERT_TRUE(UntilShown());
    // With no entries there is nothing to choose, not even for the back button 12. The presses are
    // taken and the box stays.
    for (int button : {0, 1, 12}) EXPECT_TRUE(Pad(*layer, button));
    Tap(PixelX(0), PixelY(0));
    Frame();
    EXPECT_EQ(layer->GetState(), cGUIMsgBoxLayerBase::StateShown);
    EXPECT_TRUE(wait->GetInstance()->IsOpen());
    // A point near the lower left corner, outside the window, and therefore the one kind of input
    // that closes this box.
    Tap(10, 700);
    ASSERT_TRUE(UntilFinished(wait.Get()));
    // Closing from outside is not the same as cancelling, which needs a cancel button that this
    // box does not have.
    EXPECT_FALSE(wait->IsCanceled());
    EXPECT_EQ(wait->GetInstance()->m_Result, cGUIMsgBoxInstance::ResultClosed);
}

TEST_F(MsgBoxLayerTest, InputCountsOnlyOnceTheWindowIsIn) {
    RCOReference<cGUIMsgBoxProcess> box = Question(2);
    // A tick without a GUI frame hands the box over but leaves the window at the start of its way
    // in.
    Tick();
    ASSERT_EQ(layer->GetState(), cGUIMsgBoxLayerBase::StateOpening);
    // Every event is taken while the window comes in, none answers.
    EXPECT_TRUE(Pad(*layer, 0));
    // Once the window is in, a tap at this place would close the box, as the tap test shows. Here
    // it must be swallowed without effect.
    Tap(40, 40);
    GUI::sButtonEventData key;
    key.button = 5;
    EXPECT_TRUE(layer->OnKeyEvent(key));
    EXPECT_TRUE(box->GetInstance()->IsOpen());
    ASSERT_TRUE(UntilShown());
    // The early events must not have been saved up and applied when the window arrived.
    EXPECT_TRUE(box->GetInstance()->IsOpen());
    // The same key as before, now with effect: key 5 is GUI button 0, the affirmative entry.
    EXPECT_TRUE(layer->OnKeyEvent(key));
    ASSERT_TRUE(UntilFinished(box.Get()));
    EXPECT_EQ(answers.log, std::vector<std::string>{"yes"});
}

TEST_F(MsgBoxLayerTest, AChangedBoxIsLaidOutAgainInTheNextFrame) {
    RCOReference<cGUIWaitMsgBoxProcess> wait(new cGUIWaitMsgBoxProcess("PLEASEWAIT", 0.0f, 0, 10, 0));
    ASSERT_TRUE(UntilShown());
    EXPECT_FALSE(layer->GetButton(0).IsShown());
    // The box is changed while it is on screen, and the handler is left empty. Cancelling must
    // work without one.
    wait->SetCancelable("MBCANCEL", cGUIWaitMsgBoxProcess::Handler());
    // The change is only noted at this point. Laying out waits for the next frame, so the button
    // is not there yet.
    EXPECT_FALSE(layer->GetButton(0).IsShown());
    Frame();
    EXPECT_TRUE(layer->GetButton(0).IsShown());
    // The cancel entry has number 1 although it is the only one, yet it sits on dummy 02 like any
    // single button.
    EXPECT_EQ(layer->GetButton(0).GetId(), 1);
    EXPECT_EQ(Str(layer->GetButton(0).GetPositionDummy()), "dummy_button02");
    // The cancel button answers GUI button 1.
    EXPECT_TRUE(Pad(*layer, 1));
    ASSERT_TRUE(UntilFinished(wait.Get()));
    EXPECT_TRUE(wait->IsCanceled());
}

TEST_F(MsgBoxLayerTest, TheXOSwitchSwapsTheButtonTextures) {
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "as configured");
        // Set ahead of Build, since the check is on which texture the new layer takes into each
        // slot.
        rig.SetXOSwitch(swapped);
        Build("ButtonTextureA = pic.tga\nButtonTextureB = other.tga\n");
        EXPECT_EQ(Str(layer->GetTexture(0).GetName()), swapped ? "other.tga" : "pic.tga");
        EXPECT_EQ(Str(layer->GetTexture(1).GetName()), swapped ? "pic.tga" : "other.tga");
    }
}

TEST_F(MsgBoxLayerTest, ABoxHandedOverWhileAnotherIsShownTakesItsPlace) {
    // Both counters belong to global objects, so the test compares against their values at the
    // start and not against zero.
    const int cursor = gApplet.GetCursorRequests();
    const int chat = gAVCHandler.GetHideRequests();
    RCOReference<cGUIMsgBoxProcess> first = Question(1);
    ASSERT_TRUE(UntilShown());
    EXPECT_EQ(gApplet.GetCursorRequests(), cursor + 1);
    EXPECT_EQ(gAVCHandler.GetHideRequests(), chat + 1);
    // Straight to the layer, as a second channel would.
    RCOReference<cGUIDefaultMsgBoxInstance> second(new cGUIDefaultMsgBoxInstance());
    second->AddButton(0, "YES", 0);
    second->AddButton(1, "GUI_NO", 0);
    // The second box skips the handler, so the first is never closed. The layer simply turns to
    // the new one and starts opening again.
    layer->ActivateInstance(second.Get());
    EXPECT_EQ(layer->GetState(), cGUIMsgBoxLayerBase::StateOpening);
    EXPECT_EQ(layer->GetInstance(), second.Get());
    EXPECT_TRUE(layer->GetButton(1).IsShown());
    // The cursor and chat requests belong to the layer being in use, not to a single box. A second
    // request here would never be given back, and the counts would end one too high.
    EXPECT_EQ(gApplet.GetCursorRequests(), cursor + 1);
    EXPECT_EQ(gAVCHandler.GetHideRequests(), chat + 1);
    // The second box was handed over directly, so it is taken back directly. The first is closed
    // through its process, and only then can the layer go idle.
    layer->DeactivateInstance(second.Get());
    first->Invalidate(true);
    ASSERT_TRUE(UntilIdle());
    EXPECT_EQ(gApplet.GetCursorRequests(), cursor);
    EXPECT_EQ(gAVCHandler.GetHideRequests(), chat);
}

TEST_F(MsgBoxLayerTest, TheHandlerIsActiveUntilTheWindowHasGone) {
    RCOReference<cGUIMsgBoxProcess> box = Question(1);
    ASSERT_TRUE(UntilShown());
    EXPECT_TRUE(cGUIMsgBoxHandler::Get()->IsActive());
    EXPECT_TRUE(Pad(*layer, 0));
    // The answer puts the layer in its closing state at once, within the button event itself and
    // with no frame in between.
    EXPECT_EQ(layer->GetState(), cGUIMsgBoxLayerBase::StateClosing);
    int closingFrames = 0;
    while (layer->GetState() != cGUIMsgBoxLayerBase::StateIdle && closingFrames < 40) {
        EXPECT_TRUE(cGUIMsgBoxHandler::Get()->IsActive());
        Frame();
        ++closingFrames;
    }
    // Half a second at 0.05 a frame is about ten frames. Asking for at least five leaves room for
    // how the clip's first and last frames fall.
    EXPECT_GE(closingFrames, 5);  // the "out" clip: half a second
    // The handler learns that the window has gone in its own update, so one more tick passes
    // before it reports itself inactive.
    Tick();
    EXPECT_FALSE(cGUIMsgBoxHandler::Get()->IsActive());
}

// Through the program's own input path: keys into the input stand-in,
// fingers on a headless view, the GUI root's frame.
TEST_F(MsgBoxLayerTest, AScriptedEnterAndAScriptedTapAnswerTheBox) {
    GUITest::FrameDriver driver(GUI::gGUI);
    // Differs from the fixture's Frame in that the driver delivers the scripted input and runs the
    // GUI.
    auto frame = [&] {
        Tick();
        driver.Frame(0.05f);
        GUI::gGUI.PreRender();
    };
    RCOReference<cGUIMsgBoxProcess> first = Question(2);
    ASSERT_TRUE(UntilShown());
    driver.Key(true, SDLK_RETURN);
    frame();
    driver.Key(false, SDLK_RETURN);
    frame();
    ASSERT_TRUE(UntilFinished(first.Get()));
    EXPECT_EQ(answers.log, std::vector<std::string>{"yes"});
    ASSERT_TRUE(UntilIdle());

    // The key half has been checked by now. The touch half needs a view, which the driver has only
    // with a GL context.
    if (!driver.View()) GTEST_SKIP() << "no GL context here for the touch view";
    answers.log.clear();
    RCOReference<cGUIMsgBoxProcess> second = Question(2);
    ASSERT_TRUE(UntilShown());
    const float x = static_cast<float>(PixelX(MenuRig::ButtonDummyX[2]));
    const float y = static_cast<float>(PixelY(MenuRig::ButtonDummyY));
    driver.Touch(1, Qe::TouchPhase::began, x, y);
    frame();
    driver.Touch(1, Qe::TouchPhase::ended, x, y);
    frame();
    // An extra frame after the finger is up gives the tap time to reach the box.
    frame();
    ASSERT_TRUE(UntilFinished(second.Get()));
    EXPECT_EQ(second->GetInstance()->m_Result, 1);
    EXPECT_EQ(answers.log, std::vector<std::string>{"no"});
}

// The shell and the table cannot link the boxes: they reach the layer
// through the hooks the menus fill.
TEST_F(MsgBoxLayerTest, TheShellAndTheTableReachTheLayerThroughTheirHooks) {
    // The hooks are globals, so copies are kept and put back at the end. Other tests then do not
    // meet the handlers installed here.
    const ShellHooks savedShell = shellHooks;
    const TableGuiHooks savedTable = tableGuiHooks;
    installMessageBoxes();
    installMessageBoxes();  // once is enough
    // Two installs must add a single handler. With two, each message from the shell would open two
    // boxes.
    EXPECT_EQ(shellHooks.showMessageBox.count(), savedShell.showMessageBox.count() + 1);

    shellHooks.showMessageBox("GO_ONLINE", "MBOK");
    ASSERT_TRUE(UntilShown());
    EXPECT_EQ(Str(layer->GetButton(0).GetKey()), "MBOK");
    EXPECT_TRUE(Pad(*layer, 0));
    ASSERT_TRUE(UntilIdle());
    Tick();

    struct Reset {
        int calls = 0;
        void Run() { ++calls; }
    } reset;
    TableMessageBox box;
    box.text = "NOT_FACTORY_SETTINGS_POPUP";
    box.buttons[0].text = "MBOK";
    // The style is the GUI button that answers the entry, so button 0 picks "MBOK" and button 1
    // picks the operator menu.
    box.buttons[0].style = 0;
    box.buttons[1].text = "OPERATOR_MENU";
    box.buttons[1].style = 1;
    // Only the second button carries an action, so a count of one at the end shows that this very
    // button was chosen.
    box.buttons[1].action = Qe::Delegate<void()>::create<Reset, &Reset::Run>(&reset);
    box.buttonCount = 2;
    // The argument is the value used if no handler is installed. With the menus' handler in place
    // it answers false here because no box is up.
    EXPECT_FALSE(tableGuiHooks.isMessageBoxActive.callFirst(false));
    tableGuiHooks.showMessageBox(box);
    ASSERT_TRUE(UntilShown());
    // What the table samples each frame to pause.
    EXPECT_TRUE(tableGuiHooks.isMessageBoxActive.callFirst(false));
    EXPECT_EQ(Str(layer->GetButton(1).GetKey()), "OPERATOR_MENU");
    EXPECT_TRUE(Pad(*layer, 1));
    ASSERT_TRUE(UntilIdle());
    // One tick after the window has gone, so that the handler has finished with the box before the
    // action and the active flag are checked.
    Tick();
    EXPECT_EQ(reset.calls, 1);
    EXPECT_FALSE(tableGuiHooks.isMessageBoxActive.callFirst(false));

    shellHooks = savedShell;
    tableGuiHooks = savedTable;
}

} }  // namespace QE_TEST_FILE_SCOPE
