#pragma once
// Where pad and keyboard buttons enter on Linux: SDL game-controller and
// keyboard events become the state of Qe::gamepads, which the controller
// (a node per pad) and the GUI (the first pad) read. The game controllers
// take the pad slots in the order they are first seen: the first plays with
// the keyboard on the first pad (the menus, the first table), the second on
// the second pad (the second table of two-table play); a third plays
// nothing until a slot is free again.
//
//   pad:      A 0x1, B 0x2, X 0x4, Y 0x8, d-pad down 0x10, right 0x20,
//             left 0x40, up 0x80, left shoulder 0x800, right shoulder 0x1000,
//             Back 0x2000, Start 0x4000; sticks as axes 0-3 (y positive up),
//             triggers as axes 4 and 5 (analog flipper pressures)
//   keyboard: Enter 0x1, Esc 0x2, arrows as the d-pad, left and right Shift
//             (and Ctrl) as the flipper buttons (0x800, 0x1000), Space as
//             the nudge (0x8, as the pad's Y), the digits 0-9 as bits
//             16-25 (the debug keys, PadBits::digit); J and L (the
//             flippers), K (Enter's start and plunger) and I (the nudge)
//             on the second pad, the right table's in two-table play, so
//             one keyboard plays both tables
//
// The pad's state is cleared at every engine step, so write() puts the held
// state back after Qe::Gamepad::processAll and before the controller runs.
#include "shell/ScriptedKeys.h"

#include <SDL.h>

namespace Qe {
class Gamepad;
}

class InputStandIn {
public:
    // Opens the game controllers already attached (SDL's game-controller
    // subsystem must be up); events work without it.
    void openAttached();
    // One SDL event; true when it was input this stand-in uses.
    bool handleEvent(const SDL_Event& event);
    // A scripted key given as the keyboard event of its key.
    bool handleScriptedKey(const ScriptedKeyEvent& key);
    static constexpr int PadSlots = 2;
    // The held buttons of pad slot `slot` (byte i = bit i, count 32) and its
    // axes into `pad`; the keyboard belongs to slot 0, its J, L, K and I to
    // slot 1.
    void write(Qe::Gamepad& pad, int slot = 0) const;
    // Every slot into its Qe::gamepads pad.
    void writeAll() const;
    unsigned heldButtons(int slot = 0) const
    {
        return m_PadButtons[slot] | (slot == 0 ? m_KeyButtons() : slot == 1 ? m_RightTableKeyButtons() : 0u);
    }
    // Forgets everything held (focus lost).
    void releaseAll();

private:
    unsigned m_KeyButtons() const;
    unsigned m_RightTableKeyButtons() const;
    // The slot of the game controller with that instance id, given the
    // first free one when it has none; -1 when all are taken.
    int slotOf(SDL_JoystickID id);
    void clearSlot(int slot);

    SDL_JoystickID m_PadIds[PadSlots] = {-1, -1};
    unsigned m_PadButtons[PadSlots] = {};
    // Keys held, by mapped key, so Enter and Space share 0x1 correctly.
    bool m_Enter = false, m_Space = false, m_Escape = false, m_View = false;
    bool m_Up = false, m_Down = false, m_Left = false, m_Right = false;
    bool m_LeftShift = false, m_RightShift = false;
    bool m_LeftCtrl = false, m_RightCtrl = false;
    bool m_J = false, m_L = false, m_K = false, m_I = false;
    unsigned m_Digits = 0;  // bit d: digit key d held
    float m_Axes[PadSlots][6] = {};
};

extern InputStandIn inputStandIn;
