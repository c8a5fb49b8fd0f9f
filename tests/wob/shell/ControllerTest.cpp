// The controller's refill from the pad, GUI writes in the next step, the
// input block, touch areas and locks; and the SDL input stand-in feeding the
// pad from keyboard and game-controller events.
#include "qe/Gamepad.h"
#include "shell/Controller.h"
#include "shell/UserProfile.h"
#include "shell/DisplayManager.h"
#include "shell/ScriptedKeys.h"
#include "shell/_linux/InputStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

class ControllerTest : public testing::Test {
protected:
    void SetUp() override { clearPads(); }
    void TearDown() override { clearPads(); }
    static void clearPads() {
        for (Qe::Gamepad& pad : Qe::gamepads) pad = Qe::Gamepad();
    }

    // One engine step: the pads step (clearing their state), the stand-in
    // writes what is held, the controller refills.
    void step() {
        Qe::Gamepad::processAll(1.0f / 60);
        input.writeAll();
        controller.process();
    }
    void holdOnPad(unsigned word) {
        Qe::Gamepad& pad = Qe::gamepads[0];
        pad.buttonCount = 32;
        for (int i = 0; i < 32; ++i) pad.buttons[i] = (word >> i) & 1u;
    }
    // Player 1's nudge deflections of `steps` steps of `dt` with the
    // control down for the first `down` of them.
    std::vector<float> nudgeYs(const SDL_Event& press, const SDL_Event& release, int down, int steps,
                               float dt = 1.0f / 60) {
        std::vector<float> ys;
        input.handleEvent(press);
        for (int i = 0; i < steps; ++i) {
            if (i == down) input.handleEvent(release);
            Qe::Gamepad::processAll(dt);
            input.writeAll();
            controller.process(dt);
            ys.push_back(controller.m_Nodes[0].nudgeY);
        }
        return ys;
    }
    static SDL_Event key(bool down, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = sym;
        return e;
    }
    // From the game controller of instance id `pad`.
    static SDL_Event button(bool down, SDL_GameControllerButton b, SDL_JoystickID pad = 0) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = static_cast<Uint8>(b);
        e.cbutton.which = pad;
        return e;
    }
    static SDL_Event axis(SDL_GameControllerAxis a, Sint16 value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = static_cast<Uint8>(a);
        e.caxis.value = value;
        return e;
    }

    Controller controller;
    InputStandIn input;
};

TEST_F(ControllerTest, PressedIsHeldMinusThePreviousHeld) {
    // (held word per step) -> pressed mask per step
    const struct {
        std::vector<unsigned> held;
        std::vector<unsigned> pressed;
    } cases[] = {
        {{0x20, 0x20}, {0x20, 0}},
        {{0x20, 0x60, 0x40, 0}, {0x20, 0x40, 0, 0}},
        {{0x1, 0, 0x1}, {0x1, 0, 0x1}},
    };
    for (const auto& c : cases) {
        Controller fresh;
        for (size_t i = 0; i < c.held.size(); ++i) {
            holdOnPad(c.held[i]);
            fresh.process();
            EXPECT_EQ(fresh.m_Nodes[0].heldButtons, c.held[i]);
            EXPECT_EQ(fresh.m_Nodes[0].pressedButtons, c.pressed[i]) << "step " << i;
        }
    }
}

TEST_F(ControllerTest, NoPadResetsTheNode) {
    holdOnPad(0x1 | 0x800);
    Qe::gamepads[0].axes[0] = 0.5f;
    controller.process();
    Controller::Node& node = controller.m_Nodes[0];
    EXPECT_EQ(node.leftPressure, 1.0f);
    EXPECT_EQ(node.launchPressure, 1.0f);
    Qe::gamepads[0] = Qe::Gamepad();  // button count 0: no pad
    controller.process();
    EXPECT_EQ(node.heldButtons, 0u);
    EXPECT_EQ(node.pressedButtons, 0u);
    EXPECT_EQ(node.leftPressure, 0.0f);
    EXPECT_EQ(node.launchPressure, 0.0f);
    EXPECT_EQ(node.axes[0], 0.0f);
    EXPECT_FALSE(node.launchButton);
    // The second node has no pad slot at all.
    EXPECT_EQ(controller.m_Nodes[1].heldButtons, 0u);
}

TEST_F(ControllerTest, AxesKeepTheirPreviousValue) {
    holdOnPad(0);
    Qe::gamepads[0].axes[0] = -0.25f;
    controller.process();
    Qe::gamepads[0].axes[0] = 0.75f;
    controller.process();
    const Controller::Node& node = controller.m_Nodes[0];
    EXPECT_EQ(node.axes[0], 0.75f);
    EXPECT_EQ(node.previousAxes[0], -0.25f);
    EXPECT_EQ(node.leftStickX, 0.75f);
}

TEST_F(ControllerTest, TheInputBlockHandsOutResetNodes) {
    holdOnPad(0x20);
    controller.process();
    controller.m_InputBlock = 1;
    Controller::Node* node = controller.getNode(0);
    EXPECT_EQ(node->heldButtons, 0u);
    controller.process();
    EXPECT_EQ(controller.getNode(0)->heldButtons, 0u);
    controller.m_InputBlock = 0;
    controller.process();
    EXPECT_EQ(controller.getNode(0)->heldButtons, 0x20u);
    EXPECT_EQ(controller.getNode(2), nullptr);
    // A nudge pressed under the block never comes, not even when it is let
    // go just after the block is lowered.
    holdOnPad(0x20 | 0x8);
    controller.m_InputBlock = 1;
    controller.process();
    EXPECT_EQ(controller.getNode(0)->nudgeY, 0.0f);
    controller.m_InputBlock = 0;
    holdOnPad(0x20);
    controller.process();
    EXPECT_EQ(controller.getNode(0)->nudgeY, 0.0f);
}

TEST_F(ControllerTest, GuiWritesCountInExactlyTheNextProcess) {
    holdOnPad(0);
    controller.process();
    controller.addOpMenuButton(2);
    controller.process();
    EXPECT_EQ(controller.m_Nodes[0].pressedButtons, 0x2u);
    controller.process();
    EXPECT_EQ(controller.m_Nodes[0].pressedButtons, 0u);

    // Op-menu ids: 0 -> 0x1, 2 -> 0x2, n -> 1 << n.
    const struct {
        int id;
        unsigned bit;
    } ids[] = {{0, 0x1}, {2, 0x2}, {1, 0x2}, {4, 0x10}, {7, 0x80}};
    for (const auto& c : ids) {
        controller.addOpMenuButton(c.id);
        controller.process();
        EXPECT_EQ(controller.m_Nodes[0].pressedButtons, c.bit) << c.id;
    }

    // A bit the GUI holds for one step is held and newly pressed then.
    Controller::Node& node = controller.m_Nodes[0];
    node.guiHeldButtons = 0x1;
    controller.process();
    EXPECT_EQ(node.heldButtons, 0x1u);
    EXPECT_EQ(node.pressedButtons, 0x1u);
    EXPECT_TRUE(node.launchButton);
    controller.process();
    EXPECT_EQ(node.heldButtons, 0u);

    node.guiNudgeX = 0.5f;
    node.launchStrength = 0.4f;
    controller.process();
    EXPECT_EQ(node.nudgeX, 0.5f);
    EXPECT_EQ(node.launchPressure, 0.4f);
    controller.process();
    EXPECT_EQ(node.nudgeX, 0.0f);
    EXPECT_EQ(node.launchPressure, 0.0f);

    // Touch flipper and launch-touch flags are held until the GUI clears them.
    node.leftFlipperPressed = 1;
    node.leftFlipperStrength = 0.8f;
    node.launchTouch = 1;
    controller.process();
    controller.process();
    EXPECT_FLOAT_EQ(node.leftPressure, 0.8f);
    EXPECT_EQ(node.launchPressure, 1.0f);
    node.leftFlipperPressed = 0;
    node.launchTouch = 0;
    controller.process();
    EXPECT_EQ(node.leftPressure, 0.0f);
    EXPECT_EQ(node.launchPressure, 0.0f);
}

TEST_F(ControllerTest, TouchLocksAndBlankAreas) {
    controller.lockTouch(5);
    controller.lockTouch(5);
    EXPECT_EQ(controller.ignoreList().count, 1);
    controller.releaseTouch(5);
    EXPECT_EQ(controller.ignoreList().count, 0);
    controller.releaseTouch(9);  // absent: nothing
    controller.lockTouch(1);
    controller.lockTouch(2);
    controller.resetIgnorList();
    EXPECT_FALSE(controller.isTouchLocked(1));

    controller.addTouchBlankArea(3, 0.0f, 0.1f, 0.0f, 0.1f);
    controller.addTouchBlankArea(3, 0.5f, 0.6f, 0.5f, 0.6f);
    ASSERT_EQ(controller.blankAreas().count, 1);
    EXPECT_EQ(controller.blankAreas()[0].left, 0.5f);
    EXPECT_TRUE(controller.isInTouchBlankArea(0.55f, 0.55f));
    EXPECT_FALSE(controller.isInTouchBlankArea(0.05f, 0.05f));
    controller.addTouchBlankArea(4, 0.0f, 0.1f, 0.0f, 0.1f);
    controller.removeTouchBlankArea(3);
    controller.removeTouchBlankArea(3);
    ASSERT_EQ(controller.blankAreas().count, 1);
    EXPECT_EQ(controller.blankAreas()[0].key, 4);
}

TEST_F(ControllerTest, KeyboardMapping) {
    const struct {
        SDL_Keycode key;
        unsigned bit;
    } keys[] = {{SDLK_RETURN, 0x1}, {SDLK_KP_ENTER, 0x1}, {SDLK_SPACE, 0x8}, {SDLK_ESCAPE, 0x2},
                {SDLK_DOWN, 0x10},  {SDLK_RIGHT, 0x20},   {SDLK_LEFT, 0x40}, {SDLK_UP, 0x80},
                {SDLK_LSHIFT, 0x800}, {SDLK_RSHIFT, 0x1000}, {SDLK_LCTRL, 0x800}, {SDLK_RCTRL, 0x1000},
                {SDLK_0, 0x10000},  {SDLK_7, 0x800000},   {SDLK_9, 0x2000000}};
    for (const auto& c : keys) {
        EXPECT_TRUE(input.handleEvent(key(true, c.key)));
        EXPECT_EQ(input.heldButtons(), c.bit) << SDL_GetKeyName(c.key);
        EXPECT_TRUE(input.handleEvent(key(false, c.key)));
        EXPECT_EQ(input.heldButtons(), 0u);
    }
    EXPECT_FALSE(input.handleEvent(key(true, SDLK_a)));
    // Enter is the launch, Space the nudge (the pad's Y): apart.
    input.handleEvent(key(true, SDLK_RETURN));
    input.handleEvent(key(true, SDLK_SPACE));
    EXPECT_EQ(input.heldButtons(), 0x1u | 0x8u);
    input.handleEvent(key(false, SDLK_RETURN));
    EXPECT_EQ(input.heldButtons(), 0x8u);
    input.handleEvent(key(false, SDLK_SPACE));
    // Each Ctrl works its own flipper; letting one go leaves the other held.
    input.handleEvent(key(true, SDLK_LCTRL));
    input.handleEvent(key(true, SDLK_RCTRL));
    EXPECT_EQ(input.heldButtons(), 0x800u | 0x1000u);
    input.handleEvent(key(false, SDLK_LCTRL));
    EXPECT_EQ(input.heldButtons(), 0x1000u);
    input.handleEvent(key(false, SDLK_RCTRL));
    EXPECT_EQ(input.heldButtons(), 0u);
}

TEST_F(ControllerTest, PadMapping) {
    const struct {
        SDL_GameControllerButton button;
        unsigned bit;
    } buttons[] = {{SDL_CONTROLLER_BUTTON_A, 0x1},          {SDL_CONTROLLER_BUTTON_B, 0x2},
                   {SDL_CONTROLLER_BUTTON_X, 0x4},          {SDL_CONTROLLER_BUTTON_Y, 0x8},
                   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x10}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x20},
                   {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x40}, {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x80},
                   {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x800}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x1000},
                   {SDL_CONTROLLER_BUTTON_BACK, 0x2000},    {SDL_CONTROLLER_BUTTON_START, 0x4000}};
    for (const auto& c : buttons) {
        input.handleEvent(button(true, c.button));
        EXPECT_EQ(input.heldButtons(), c.bit) << c.button;
        input.handleEvent(button(false, c.button));
        EXPECT_EQ(input.heldButtons(), 0u);
    }
    const struct {
        SDL_GameControllerAxis axis;
        Sint16 value;
        int index;
        float expected;
    } axes[] = {{SDL_CONTROLLER_AXIS_LEFTX, 32767, 0, 1.0f},   {SDL_CONTROLLER_AXIS_LEFTX, -32768, 0, -1.0f},
                {SDL_CONTROLLER_AXIS_LEFTY, -32767, 1, 1.0f},  {SDL_CONTROLLER_AXIS_RIGHTX, 0, 2, 0.0f},
                {SDL_CONTROLLER_AXIS_RIGHTY, 32767, 3, -1.0f}, {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 4, 1.0f},
                {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16384, 5, 16384.0f / 32767}};
    for (const auto& c : axes) {
        input.handleEvent(axis(c.axis, c.value));
        Qe::Gamepad pad;
        input.write(pad);
        EXPECT_FLOAT_EQ(pad.axes[c.index], c.expected) << c.axis << " " << c.value;
    }
}

// Two tables, two players: the game controllers take the pad slots in the
// order they are first seen, the second's buttons reach the second node
// (the second table's) alone and the keyboard stays with the first; a third
// controller plays nothing until one goes and frees its slot.
TEST_F(ControllerTest, TheSecondGameControllerPlaysTheSecondNode) {
    const Controller::Node& first = controller.m_Nodes[0];
    const Controller::Node& second = controller.m_Nodes[1];
    input.handleEvent(button(true, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 7));
    input.handleEvent(button(true, SDL_CONTROLLER_BUTTON_A, 9));
    input.handleEvent(key(true, SDLK_RSHIFT));
    SDL_Event stick = axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    stick.caxis.which = 9;
    input.handleEvent(stick);
    step();
    EXPECT_EQ(first.heldButtons, 0x800u | 0x1000u);
    EXPECT_FALSE(first.launchButton);
    EXPECT_EQ(first.leftStickX, 0.0f);
    EXPECT_EQ(second.heldButtons, 0x1u);
    EXPECT_EQ(second.pressedButtons, 0x1u);
    EXPECT_TRUE(second.launchButton);
    EXPECT_EQ(second.leftPressure, 0.0f);
    EXPECT_EQ(second.rightPressure, 0.0f);
    EXPECT_EQ(second.leftStickX, 1.0f);

    input.handleEvent(button(true, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 11));
    step();
    EXPECT_EQ(first.rightPressure, 1.0f) << "the keyboard's";
    EXPECT_EQ(second.rightPressure, 0.0f) << "a third controller has no slot";

    SDL_Event gone{};
    gone.type = SDL_CONTROLLERDEVICEREMOVED;
    gone.cdevice.which = 9;
    input.handleEvent(gone);
    step();
    EXPECT_EQ(second.heldButtons, 0u) << "what the removed controller held goes with it";
    input.handleEvent(button(true, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 11));
    step();
    EXPECT_EQ(second.rightPressure, 1.0f) << "the third takes the freed slot";
    EXPECT_EQ(first.leftPressure, 1.0f) << "the first controller keeps its own";
}

// One keyboard plays both tables of two-table play: J and L are the right
// table's flippers, K its start and plunger, I its nudge, on the second pad
// alone, typed or scripted; the left table's keys stay on the first pad,
// and a lost focus lets them all go.
TEST_F(ControllerTest, JLKAndIPlayTheRightTableOnTheSecondPad) {
    const struct {
        const char* name;  // in a key script
        SDL_Keycode key;
        unsigned bit;
    } keys[] = {{"j", SDLK_j, 0x800}, {"l", SDLK_l, 0x1000}, {"k", SDLK_k, 0x1}, {"i", SDLK_i, 0x8}};
    for (const auto& c : keys) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(input.handleEvent(key(true, c.key)));
        EXPECT_EQ(input.heldButtons(1), c.bit);
        EXPECT_EQ(input.heldButtons(0), 0u) << "not the left table's";
        EXPECT_TRUE(input.handleEvent(key(false, c.key)));
        EXPECT_EQ(input.heldButtons(1), 0u);

        Qe::DynamicArray<ScriptedKeyEvent> script;
        Qe::String error;
        const std::string text = std::string("1 down ") + c.name + "\n2 up " + c.name + "\n";
        ASSERT_TRUE(ScriptedKeys::read(text.data(), int(text.size()), script, error));
        ASSERT_EQ(script.count, 2);
        EXPECT_TRUE(input.handleScriptedKey(script[0]));
        EXPECT_EQ(input.heldButtons(1), c.bit) << "scripted";
        EXPECT_EQ(input.heldButtons(0), 0u) << "scripted";
        EXPECT_TRUE(input.handleScriptedKey(script[1]));
        EXPECT_EQ(input.heldButtons(1), 0u) << "scripted";
    }
    // Both players at once, each table's node its own.
    step();
    input.handleEvent(key(true, SDLK_LSHIFT));
    input.handleEvent(key(true, SDLK_l));
    input.handleEvent(key(true, SDLK_k));
    step();
    const Controller::Node& left = controller.m_Nodes[0];
    const Controller::Node& right = controller.m_Nodes[1];
    EXPECT_EQ(left.leftPressure, 1.0f);
    EXPECT_EQ(left.rightPressure, 0.0f);
    EXPECT_FALSE(left.launchButton);
    EXPECT_EQ(right.leftPressure, 0.0f);
    EXPECT_EQ(right.rightPressure, 1.0f);
    EXPECT_TRUE(right.launchButton);
    input.handleEvent(key(true, SDLK_j));
    input.handleEvent(key(true, SDLK_i));
    input.releaseAll();
    EXPECT_EQ(input.heldButtons(0), 0u);
    EXPECT_EQ(input.heldButtons(1), 0u) << "a lost focus lets the right table's keys go too";
}

TEST_F(ControllerTest, LeftShiftHoldsTheLeftFlipperUntilItsKeyUp) {
    step();
    input.handleEvent(key(true, SDLK_LSHIFT));
    const Controller::Node& node = controller.m_Nodes[0];
    for (int i = 0; i < 3; ++i) {
        step();
        EXPECT_EQ(node.leftPressure, 1.0f) << i;
        EXPECT_EQ(node.rightPressure, 0.0f);
    }
    input.handleEvent(key(false, SDLK_LSHIFT));
    step();
    EXPECT_EQ(node.leftPressure, 0.0f);
}

TEST_F(ControllerTest, ViewIsHeldAndPressedOnce) {
    step();
    const Controller::Node& node = controller.m_Nodes[0];
    input.handleEvent(key(true, SDLK_v));
    for (int i = 0; i < 40; ++i) {
        step();
        EXPECT_TRUE(node.viewHeld) << i;
        EXPECT_EQ(node.viewJustPressed, i == 0) << i;
    }
    input.handleEvent(key(false, SDLK_v));
    step();
    EXPECT_FALSE(node.viewHeld);
    EXPECT_FALSE(node.viewJustPressed);
}

// The nudge control, Space or the pad's Y: a tap nudges softly as it is
// released, below a tilt warning's strength; held a quarter second it
// nudges hard, at the warning's strength, once however long it is held;
// each is one deflection for the table's gesture detector.
TEST_F(ControllerTest, ATapNudgesSoftlyAndAHoldNudgesHardOnce) {
    step();
    auto nudges = [&](const SDL_Event& press, const SDL_Event& release, int down, int steps, float dt) {
        return nudgeYs(press, release, down, steps, dt);
    };
    auto only = [](int steps, int at, float y) {
        std::vector<float> ys(size_t(steps), 0.0f);
        ys[size_t(at)] = y;
        return ys;
    };
    const SDL_Event spaceDown = key(true, SDLK_SPACE), spaceUp = key(false, SDLK_SPACE);
    EXPECT_EQ(nudges(spaceDown, spaceUp, 5, 10, 1.0f / 60), only(10, 5, PadBits::NudgeDeflection)) << "a tap";
    // Held: the hard nudge in the step that reaches the hold (15 steps of
    // 1/60 s, a rounding either way), nothing at the release.
    const std::vector<float> held = nudges(spaceDown, spaceUp, 40, 45, 1.0f / 60);
    const auto hard = std::find(held.begin(), held.end(), PadBits::HardNudgeDeflection);
    ASSERT_NE(hard, held.end());
    EXPECT_NEAR(int(hard - held.begin()), 15, 1);
    EXPECT_EQ(held, only(45, int(hard - held.begin()), PadBits::HardNudgeDeflection));
    // Two sub-steps a frame hold as long in time.
    const std::vector<float> halves = nudges(spaceDown, spaceUp, 80, 90, 1.0f / 120);
    const auto halfHard = std::find(halves.begin(), halves.end(), PadBits::HardNudgeDeflection);
    EXPECT_NEAR(int(halfHard - halves.begin()), 30, 1);
    // The pad's Y as Space; a press of one sub-step is a tap.
    const SDL_Event yDown = button(true, SDL_CONTROLLER_BUTTON_Y), yUp = button(false, SDL_CONTROLLER_BUTTON_Y);
    EXPECT_EQ(nudges(yDown, yUp, 1, 4, 1.0f / 60), only(4, 1, PadBits::NudgeDeflection)) << "a tap of Y";
    const std::vector<float> yHeld = nudges(yDown, yUp, 30, 32, 1.0f / 60);
    EXPECT_EQ(std::count(yHeld.begin(), yHeld.end(), PadBits::HardNudgeDeflection), 1) << "Y held";
    // In the very sub-step the hold reaches a quarter second: sixteen of
    // 1/64 s after the press's, not one later.
    EXPECT_EQ(nudges(spaceDown, spaceUp, 20, 21, 1.0f / 64), only(21, 16, PadBits::HardNudgeDeflection));
    // Sub-steps without time hold for none: only the release's tap.
    for (float dt : {0.0f, std::nanf("")})
        EXPECT_EQ(nudges(spaceDown, spaceUp, 30, 31, dt), only(31, 30, PadBits::NudgeDeflection)) << dt;
    // A nudge the GUI wrote in the same sub-step is the one the table sees.
    input.handleEvent(spaceDown);
    step();
    input.handleEvent(spaceUp);
    controller.m_Nodes[0].guiNudgeX = -0.5f;
    step();
    EXPECT_EQ(controller.m_Nodes[0].nudgeX, -0.5f);
    EXPECT_EQ(controller.m_Nodes[0].nudgeY, 0.0f);
    step();
    EXPECT_EQ(controller.m_Nodes[0].nudgeY, 0.0f) << "the tap does not come later";
    // The table counts a warning above 0.8, the deflection squared.
    EXPECT_LT(PadBits::NudgeDeflection * PadBits::NudgeDeflection, 0.8f);
    EXPECT_GT(PadBits::HardNudgeDeflection * PadBits::HardNudgeDeflection, 0.8f);
}

// "Nudge strength" scales the keyboard's and the pad's nudges: weak, even
// a hard nudge stays below the warning; strong, a tap pushes harder yet
// stays below it and a hard one stays full. The type without a strength
// nudges at the default whatever the slider held.
TEST_F(ControllerTest, TheNudgeStrengthScalesTapsAndHardNudges) {
    const int type = userProfile.control_nudge();
    const float sensitivity = userProfile.control_nudgeSensitivity();
    step();
    const SDL_Event spaceDown = key(true, SDLK_SPACE), spaceUp = key(false, SDLK_SPACE);
    const SDL_Event yDown = button(true, SDL_CONTROLLER_BUTTON_Y), yUp = button(false, SDL_CONTROLLER_BUTTON_Y);
    auto peak = [](const std::vector<float>& ys) { return *std::max_element(ys.begin(), ys.end()); };
    struct Case {
        int type;
        float sensitivity, tap, hard;
    };
    const Case cases[] = {{18, 0.6f, 0.6f, 1.0f}, {18, 0.0f, 0.3f, 0.5f},     {18, 1.0f, 0.8f, 1.0f},
                          {18, 0.3f, 0.45f, 0.75f}, {17, 0.1f, 0.6f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", strength " << c.sensitivity);
        userProfile.setControl_nudge(c.type);
        userProfile.SetControl_nudgeSensitivity(c.sensitivity);
        EXPECT_NEAR(peak(nudgeYs(spaceDown, spaceUp, 5, 10)), c.tap, 1e-5f) << "a tap of Space";
        EXPECT_NEAR(peak(nudgeYs(spaceDown, spaceUp, 20, 25)), c.hard, 1e-5f) << "Space held";
        EXPECT_NEAR(peak(nudgeYs(yDown, yUp, 20, 25)), c.hard, 1e-5f) << "Y held";
        // The table warns above 0.8, the deflection squared.
        EXPECT_LT(c.tap * c.tap, 0.8f);
    }
    EXPECT_EQ(nudgeStrengthScale(18, std::nanf("")), 1.0f) << "a strength out of range nudges at the default";
    userProfile.setControl_nudge(type);
    userProfile.SetControl_nudgeSensitivity(sensitivity);
}

TEST_F(ControllerTest, EscapeIsPressedOnceAndTriggersGiveAnalogPressure) {
    step();
    input.handleEvent(key(true, SDLK_ESCAPE));
    step();
    EXPECT_EQ(controller.m_Nodes[0].pressedButtons, 0x2u);
    step();
    EXPECT_EQ(controller.m_Nodes[0].pressedButtons, 0u);
    EXPECT_EQ(controller.m_Nodes[0].heldButtons, 0x2u);
    input.handleEvent(key(false, SDLK_ESCAPE));

    input.handleEvent(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16384));
    step();
    EXPECT_NEAR(controller.m_Nodes[0].rightPressure, 0.5f, 0.001f);
    input.handleEvent(button(true, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
    step();
    EXPECT_EQ(controller.m_Nodes[0].rightPressure, 1.0f);

    // A pad unplugged takes its buttons and sticks along; keys stay.
    input.handleEvent(key(true, SDLK_UP));
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    input.handleEvent(removed);
    step();
    EXPECT_EQ(controller.m_Nodes[0].heldButtons, 0x80u);
    EXPECT_EQ(controller.m_Nodes[0].rightPressure, 0.0f);
}

// The display's shape sets the screen orientation the GUI picks its
// landscape or portrait forms by; a turn within one shape is kept.
TEST(ControllerOrientation, TheDisplaysShapeSetsTheScreenOrientation) {
    const int saved = controller.m_ScreenOrientation;
    const int width = displayManager.m_Width, height = displayManager.m_Height;
    const struct {
        int before, width, height, after;
    } cases[] = {{0, 480, 800, 1}, {2, 480, 800, 1}, {3, 480, 800, 3}, {1, 1280, 720, 0},
                 {3, 1280, 720, 0}, {2, 1280, 720, 2}, {1, 600, 600, 0}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        controller.m_ScreenOrientation = c.before;
        displayManager.setSize(c.width, c.height);
        EXPECT_EQ(controller.m_ScreenOrientation, c.after) << c.before << " " << c.width << "x" << c.height;
        EXPECT_EQ(displayManager.m_Width, c.width);
    }
    displayManager.setSize(width, height);
    controller.m_ScreenOrientation = saved;
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
