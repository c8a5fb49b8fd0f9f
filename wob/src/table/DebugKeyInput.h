#pragma once
// The debug keys a player presses, matched against the names a table
// registered (Table::registerDebugKey): a digit key "0" to "9" on the
// keyboard presses the name that is that digit; the pad's buttons are the
// letters of a sequence (A, B, X, Y, U for up, D for down, L for left, R
// for right: the keyboard's Enter, Escape, Space and arrows press the same
// buttons), and a registered sequence is pressed when its last letter is.
// The table's own "LRBYUD" is one.
#include "qe/Array.h"
#include "qe/String.h"
#include "qe/Types.h"

class DebugKeyInput {
public:
    static constexpr int kMaxSequence = 32;
    // The game configuration's key that turns the debug keys (and the
    // table's other debug tools) on: "1".
    static constexpr const char* kDebugToolsKey = "DebugTools";

    // The newly pressed buttons of one frame (the controller's word): the
    // index among `names` of the key they press, -1 for none.
    int take(u32 pressedButtons, const Qe::DynamicArray<Qe::String>& names);
    // Those of the last take()'s buttons that went into a sequence still
    // being typed or pressed with it: their Back is the sequence's, not a
    // pause.
    u32 sequenceButtons() const { return m_SequenceButtons; }
    void clear() { m_Count = 0; m_SequenceButtons = 0; }

private:
    int addLetter(char letter, const Qe::DynamicArray<Qe::String>& names);

    char m_Letters[kMaxSequence] = {};
    int m_Count = 0;
    u32 m_SequenceButtons = 0;
};
