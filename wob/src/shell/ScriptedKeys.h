#pragma once
// Scripted input for tests and demos (the program's --keys FILE): one key
// event per line, "FRAME down KEY" or "FRAME up KEY", FRAME from 1 to
// 1,000,000 (the frame before whose step the event is given), KEY one of
// enter, space, escape, lshift, rshift, lctrl, rctrl, left, right, up, down,
// view, j, l, k, i (the right table's keys in two-table play), or a digit 0
// to 9 (the debug keys).
// Blank lines and lines starting with '#' are skipped; lines must come in
// frame order.
//
// The file is outside input: at most 64 KiB and 4096 events; anything else
// fails the whole file with the line named, and the program does not start.
#include "qe/Array.h"
#include "qe/String.h"

enum class ScriptedKey : int {
    Enter,
    Space,
    Escape,
    LeftShift,
    RightShift,
    LeftCtrl,
    RightCtrl,
    Left,
    Right,
    Up,
    Down,
    View,
    // The right table's flippers, plunger and nudge in two-table play.
    J,
    L,
    K,
    I,
    Digit0,  // Digit0 + d is the digit key d
};

struct ScriptedKeyEvent {
    int frame;
    ScriptedKey key;
    bool down;
};

namespace ScriptedKeys {

constexpr int MaxBytes = 64 * 1024;
constexpr int MaxEvents = 4096;
constexpr int MaxFrame = 1000000;

// False with `error` set ("line 3: unknown key 'foo'") on the first fault.
bool read(const char* data, int size, Qe::DynamicArray<ScriptedKeyEvent>& out, Qe::String& error);

} // namespace ScriptedKeys
