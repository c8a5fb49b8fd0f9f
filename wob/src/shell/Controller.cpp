/*
 * Turns pad state and GUI requests into one input node per player. Each process() reads a node's
 * GUI fields, merges them with the pad's buttons and axes, derives pressures, presses and nudges,
 * then clears the one-step GUI fields. The held word and a nudge timer are kept per node between
 * calls, because presses and nudges depend on earlier sub-steps. Readers take the result through
 * getNode(), which blanks it while the input block is raised. Touch exclusion areas and locked
 * touch ids are separate lists that process() does not consult.
 */
#include "shell/Controller.h"

#include "qe/Gamepad.h"
#include "shell/UserProfile.h"

#include <algorithm>
#include <cmath>

Controller controller;

u32 padButtonWord(const Qe::Gamepad& pad) {
    u32 word = 0;
    // The word has 32 bits; a shift by 32 or more would be undefined.
    const int n = std::min(pad.buttonCount, 32);
    for (int i = 0; i < n; ++i)
        if (pad.buttons[i]) word |= 1u << i;
    return word;
}

float nudgeStrengthScale(int nudgeType, float sensitivity) {
    // The range test is negated so that a NaN sensitivity also gives 1. At sensitivity 0 the
    // formula gives 1 - 0.6 * 5/6 = 0.5.
    if (nudgeType == 17 || !(sensitivity >= 0.0f && sensitivity <= 1.0f)) return 1.0f;
    return 1.0f + (sensitivity - 0.6f) * (5.0f / 6.0f);
}

namespace {
constexpr int PadSlots = static_cast<int>(sizeof Qe::gamepads / sizeof Qe::gamepads[0]);


float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
float clampUnit(float v) { return v < -1 ? -1 : (v > 1 ? 1 : v); }
} // namespace

void Controller::Node::reset() {
    launchButton = false;
    viewJustPressed = false;
    viewHeld = false;
    leftPressure = rightPressure = 0;
    nudgeX = nudgeY = 0;
    launchPressure = 0;
    leftStickX = leftStickY = rightStickX = rightStickY = 0;
    heldButtons = 0;
    pressedButtons = 0;
    guiHeldButtons = 0;
    guiPressedButtons = 0;
    for (int i = 0; i < 4; ++i) axes[i] = previousAxes[i] = 0;
    launchStrength = 0;
    launchSource = 0;
    guiNudgeX = guiNudgeY = 0;
}

Controller::Controller() : m_Active(&m_Nodes[0]) {}

void Controller::process(float dt) {
    for (int i = 0; i < NodeCount; ++i) {
        // A node without a pad is still refilled, with a null pad, so GUI input reaches it too.
        const Qe::Gamepad* pad = i < PadSlots && Qe::gamepads[i].buttonCount > 0 ? &Qe::gamepads[i] : nullptr;
        refill_(i, pad, dt);
    }
}

float Controller::nudgeDeflection_(int index, const Node& node, float dt) {
    float& held = m_NudgeHeld[index];
    const bool down = (node.heldButtons & PadBits::Nudge) != 0;
    // A press restarts the timer at 0, and the following sub-steps add their time while the
    // control stays down. With steps of 0.0625 s, the fourth after the press reaches 0.25 and
    // fires the hard nudge. A press that is no longer held in the same sub-step falls through and
    // gives the soft nudge at once.
    if (node.pressedButtons & PadBits::Nudge) {
        held = 0.0f;
    } else if (held >= 0.0f && down) {
        held += std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    }
    if (held < 0.0f) return 0.0f;
    float deflection = PadBits::NudgeDeflection;
    if (down) {
        if (held < PadBits::HardNudgeHold) return 0.0f;
        deflection = PadBits::HardNudgeDeflection;
    }
    // Ends this press's nudge: after a hard one, neither further holding nor the release gives
    // another until the next press.
    held = -1.0f;
    const float scale = nudgeStrengthScale(userProfile.control_nudge(), userProfile.control_nudgeSensitivity());
    return std::min(deflection * scale, 1.0f);
}

void Controller::refill_(int index, const Qe::Gamepad* pad, float dt) {
    Node& node = m_Nodes[index];
    // What the GUI wrote since the previous process() counts now, once.
    const u32 guiHeld = node.guiHeldButtons;
    const u32 guiPressed = node.guiPressedButtons;
    const float guiLaunch = node.launchStrength;
    const float guiNudgeX = node.guiNudgeX;
    const float guiNudgeY = node.guiNudgeY;
    const u32 previousHeld = m_PreviousHeld[index];

    float axes[6] = {};
    u32 padHeld = 0;
    if (pad) {
        padHeld = padButtonWord(*pad);
        for (int a = 0; a < 6; ++a) axes[a] = pad->axes[a];
    }

    for (int a = 0; a < 4; ++a) {
        // Without a pad the previous axes are zeroed as well, so no movement from a removed pad
        // remains.
        node.previousAxes[a] = pad ? node.axes[a] : 0;
        node.axes[a] = clampUnit(axes[a]);
    }
    node.leftStickX = node.axes[0];
    node.leftStickY = node.axes[1];
    node.rightStickX = node.axes[2];
    node.rightStickY = node.axes[3];

    const u32 held = padHeld | guiHeld;
    node.heldButtons = held;
    // Only bits that were up last time count as pressed: held 0x9 after 0x1 gives 0x8. The GUI's
    // pressed bits are added unfiltered, so they count even for a button already held.
    node.pressedButtons = (held & ~previousHeld) | guiPressed;

    float left = std::max((held & PadBits::LeftFlipper) ? 1.0f : 0.0f, clamp01(axes[4]));
    float right = std::max((held & PadBits::RightFlipper) ? 1.0f : 0.0f, clamp01(axes[5]));
    // The strongest source wins, so a light touch never weakens a held button or trigger. The flag
    // alone adds nothing while its strength is 0.
    if (node.leftFlipperPressed) left = std::max(left, clamp01(node.leftFlipperStrength));
    if (node.rightFlipperPressed) right = std::max(right, clamp01(node.rightFlipperStrength));
    node.leftPressure = left;
    node.rightPressure = right;

    float launch = (held & PadBits::Launch) ? 1.0f : 0.0f;
    if (node.launchTouch) launch = 1.0f;
    launch = std::max(launch, clamp01(guiLaunch));
    node.launchPressure = launch;
    node.launchButton = launch > 0;

    node.nudgeX = clampUnit(guiNudgeX);
    node.nudgeY = clampUnit(guiNudgeY);
    // One deflection per press, so the table's gesture detector sees one
    // nudge whatever the GUI wrote.
    const float deflection = nudgeDeflection_(index, node, dt);
    // A nudge from the GUI takes precedence; the control's own deflection is then dropped, not
    // saved for later.
    if (deflection != 0.0f && node.nudgeX == 0 && node.nudgeY == 0) node.nudgeY = deflection;
    node.viewHeld = (held & PadBits::View) != 0;
    node.viewJustPressed = (node.pressedButtons & PadBits::View) != 0;
    node.controlMethod = m_ControlMethod;

    // The GUI's one-step values are used up.
    node.guiHeldButtons = 0;
    node.guiPressedButtons = 0;
    node.launchStrength = 0;
    node.launchSource = 0;
    node.guiNudgeX = node.guiNudgeY = 0;
    // Includes the GUI's held bits, so a GUI button written in consecutive sub-steps is one press,
    // and one sub-step without it makes the next write a new press.
    m_PreviousHeld[index] = held;
}

Controller::Node* Controller::getNode(int index) {
    if (index < 0 || index >= NodeCount) return nullptr;
    Node* node = &m_Nodes[index];
    if (m_InputBlock != 0) {
        node->reset();
        // Forgetting the held word makes a button that is still down at the next process() a fresh
        // press. The timer is cleared too, so no nudge begun earlier fires later.
        m_PreviousHeld[index] = 0;
        m_NudgeHeld[index] = -1.0f;
    }
    return node;
}

void Controller::setVibration(unsigned short left, unsigned short right) {
    // The profile's vibration setting is consulted; this platform has no
    // vibration to produce.
    if (!m_Vibration) return;
    m_SentVibration[0] = left;
    m_SentVibration[1] = right;
    ++m_VibrationSends;
}

void Controller::addTouchBlankArea(int key, float left, float right, float top, float bottom) {
    // Each key has at most one area; adding it again replaces the old rectangle, which lets
    // removal stop at the first match.
    for (int i = 0; i < m_BlankAreas.count; ++i) {
        if (m_BlankAreas[i].key == key) {
            m_BlankAreas[i] = BlankArea{key, left, right, top, bottom};
            return;
        }
    }
    m_BlankAreas.add(BlankArea{key, left, right, top, bottom});
}

void Controller::removeTouchBlankArea(int key) {
    for (int i = 0; i < m_BlankAreas.count; ++i) {
        if (m_BlankAreas[i].key == key) {
            for (int j = i + 1; j < m_BlankAreas.count; ++j) m_BlankAreas[j - 1] = m_BlankAreas[j];
            m_BlankAreas.resize(m_BlankAreas.count - 1);
            return;
        }
    }
}

bool Controller::isInTouchBlankArea(float x, float y) const {
    for (int i = 0; i < m_BlankAreas.count; ++i) {
        const BlankArea& a = m_BlankAreas[i];
        if (x >= a.left && x <= a.right && y >= a.top && y <= a.bottom) return true;
    }
    return false;
}

void Controller::lockTouch(int id) {
    // Ids are kept unique, so a single releaseTouch() undoes any number of locks.
    if (!isTouchLocked(id)) m_IgnoreList.add(id);
}

void Controller::releaseTouch(int id) {
    for (int i = 0; i < m_IgnoreList.count; ++i) {
        if (m_IgnoreList[i] == id) {
            for (int j = i + 1; j < m_IgnoreList.count; ++j) m_IgnoreList[j - 1] = m_IgnoreList[j];
            m_IgnoreList.resize(m_IgnoreList.count - 1);
            return;
        }
    }
}

bool Controller::isTouchLocked(int id) const {
    for (int i = 0; i < m_IgnoreList.count; ++i)
        if (m_IgnoreList[i] == id) return true;
    return false;
}

void Controller::addOpMenuButton(int id) {
    // Other ids have no bit in the 32-bit word. The bit goes into the pressed mask alone, so it
    // never raises launch pressure, which reads the held word.
    if (id < 0 || id > 31) return;
    const u32 bit = id == 0 ? 0x1u : (id == 2 ? 0x2u : (1u << id));
    m_Nodes[0].guiPressedButtons |= bit;
}
