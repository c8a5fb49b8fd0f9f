#pragma once
// Player input for the table (global controller). process() runs first in
// every engine sub-step: it refills each player's node from its game-pad
// slot (Qe::gamepads; a slot without a pad resets the node) and merges in
// what the GUI wrote since the previous process(), so GUI input counts in
// exactly the next sub-step.
//
// The pad's button word is its button bytes (byte i set = bit i held; a
// button count of 0 means no pad), in the engine's layout: 0x1 confirm (and
// launch), 0x2 back, 0x4 and 0x8 further face buttons, 0x10 down, 0x20
// right, 0x40 left, 0x80 up, 0x800 and 0x1000 the left and right flipper
// buttons, 0x2000 and 0x4000 further buttons. Axes 0-3 are the sticks,
// 4 and 5 the analog triggers.
#include "qe/Array.h"
#include "qe/Types.h"

namespace Qe {
class Gamepad;
}

namespace PadBits {
constexpr u32 Confirm = 0x1;
constexpr u32 Back = 0x2;
constexpr u32 FaceX = 0x4;
constexpr u32 FaceY = 0x8;
constexpr u32 Down = 0x10;
constexpr u32 Right = 0x20;
constexpr u32 Left = 0x40;
constexpr u32 Up = 0x80;
constexpr u32 LeftFlipper = 0x800;
constexpr u32 RightFlipper = 0x1000;
constexpr u32 Select = 0x2000;
constexpr u32 Start = 0x4000;
constexpr u32 Launch = Confirm;
// Space on the keyboard, Y on a pad.
constexpr u32 Nudge = FaceY;
// The view control: V on the keyboard, Back on a pad (press: next camera,
// hold: free camera).
constexpr u32 View = Select;
// The keyboard's digit keys 0 to 9 (the debug keys, DebugKeyInput), bits 16
// to 25; no pad has them.
constexpr u32 digit(int d) { return 1u << (16 + d); }
// The nudge control: a tap (released within HardNudgeHold seconds) is a
// soft nudge, a deflection below the strength that counts as a tilt
// warning (0.8, the deflection squared) in the sub-step of its release;
// held that long it is a hard nudge, a full deflection in the sub-step the
// hold reaches HardNudgeHold, which counts as a warning. Either is one
// captured gesture. Both are the deflections at the default "Nudge
// strength"; nudgeStrengthScale gives the others.
constexpr float NudgeDeflection = 0.6f;
constexpr float HardNudgeDeflection = 1.0f;
constexpr float HardNudgeHold = 0.25f;
} // namespace PadBits

// How much the player's "Nudge strength" (the profile's nudge sensitivity,
// 0 to 1, default 0.6) scales the nudge control's deflections: 1 at the
// default, half at 0, four thirds at 1, a deflection never beyond full.
// So the default's hard nudge warns, a weak setting's never does (below
// about 0.44) and a strong one's tap pushes harder without warning. The
// nudge type without a strength (17, keys and pad only, whose slider is
// off) nudges at the default.
float nudgeStrengthScale(int nudgeType, float sensitivity);

// The pad's buttons as one word: byte i of its button list is bit i (the
// first 32 bytes; a pad with a count of 0 gives 0).
u32 padButtonWord(const Qe::Gamepad& pad);

class Controller {
public:
    static constexpr int NodeCount = 2;

    struct Node {
        // Derived by process().
        bool launchButton = false;
        bool viewJustPressed = false;
        bool viewHeld = false;
        float leftPressure = 0;   // 0..1, 1.0 while a digital control is held
        float rightPressure = 0;
        float nudgeX = 0;         // -1..1
        float nudgeY = 0;
        float launchPressure = 0; // 0..1
        float leftStickX = 0;     // -1..1
        float leftStickY = 0;
        float rightStickX = 0;
        float rightStickY = 0;
        u8 controlMethod = 0;     // 0 thumbstick, 1 gyro, 2 other
        u32 heldButtons = 0;
        // Held now and not at the previous process().
        u32 pressedButtons = 0;
        float axes[4] = {};
        float previousAxes[4] = {};

        // Written by the GUI. Button bits, launch strength, launch source
        // and nudge count in the next process() only (then they are
        // cleared); the flipper and launch-touch flags are held states the
        // GUI clears itself. The GUI adds its bits here, not to
        // heldButtons / pressedButtons, which process() rewrites.
        u32 guiHeldButtons = 0;
        u32 guiPressedButtons = 0;
        float launchStrength = 0;  // 1.0 full
        u8 launchSource = 0;       // 2 = touch
        u8 launchTouch = 0;        // set: a full launch press
        u8 leftFlipperPressed = 0;
        u8 rightFlipperPressed = 0;
        float leftFlipperStrength = 0;
        float rightFlipperStrength = 0;
        float guiNudgeX = 0;
        float guiNudgeY = 0;
        int screenOrientation = 0; // 0-3

        // Clears the input (not the GUI's held states nor the orientation).
        void reset();
    };

    struct BlankArea {
        int key;
        float left, right, top, bottom;
    };

    Controller();

    // First in every engine sub-step, which lasts `dt` seconds.
    void process(float dt = 1.0f / 60.0f);
    // The node of a player; while the input block is raised every node
    // handed out is reset first, so the table sees no player input.
    Node* getNode(int index);

    // Keeps the pair in m_SentVibration and counts it in m_VibrationSends
    // (this platform has no motors to drive).
    void setVibration(unsigned short left, unsigned short right);
    void zeroVibration() { m_SentVibration[0] = m_SentVibration[1] = 0; }

    void addTouchBlankArea(int key, float left, float right, float top, float bottom);
    void removeTouchBlankArea(int key);
    // True when the normalised point is inside an exclusion area.
    bool isInTouchBlankArea(float x, float y) const;
    void enableTouch() { m_TouchDisabled = 0; }
    void lockTouch(int id);
    void releaseTouch(int id);
    void resetIgnorList() { m_IgnoreList.destroy(); }
    bool isTouchLocked(int id) const;

    // The operator-menu layer's on-screen buttons: id 0 adds 0x1, id 2 adds
    // 0x2, any other id n adds 1 << n to player 1's pressed mask.
    void addOpMenuButton(int id);

    const Qe::DynamicArray<BlankArea>& blankAreas() const { return m_BlankAreas; }
    const Qe::DynamicArray<int>& ignoreList() const { return m_IgnoreList; }

    // The active player's node; the table points it at node 1 while it
    // processes the second table.
    Node* m_Active;
    Node m_Nodes[NodeCount];
    u8 m_TouchDisabled = 0;
    u8 m_AnyTouchLaunches = 0;
    u8 m_InputBlock = 0;
    u8 m_ControlMethod = 0;
    bool m_SlowMotion = false;
    bool m_Vibration = true;
    unsigned short m_SentVibration[2] = {};
    u32 m_VibrationSends = 0;
    int m_ScreenOrientation = 0;

private:
    void refill_(int index, const Qe::Gamepad* pad, float dt);
    // The nudge control's deflection of this sub-step (0 for none).
    float nudgeDeflection_(int index, const Node& node, float dt);

    Qe::DynamicArray<BlankArea> m_BlankAreas;
    Qe::DynamicArray<int> m_IgnoreList;
    // The held word of each node's previous process(), pad and GUI bits.
    u32 m_PreviousHeld[NodeCount] = {};
    // How long each node's nudge control has been held, while its nudge is
    // still to come; negative when none is.
    float m_NudgeHeld[NodeCount] = {-1.0f, -1.0f};
};

extern Controller controller;
