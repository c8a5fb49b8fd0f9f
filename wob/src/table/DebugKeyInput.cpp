#include "table/DebugKeyInput.h"

#include "shell/Controller.h"

namespace {

struct Letter {
    u32 button;
    char letter;
};

constexpr Letter kLetters[] = {
    {PadBits::Confirm, 'A'}, {PadBits::Back, 'B'}, {PadBits::FaceX, 'X'}, {PadBits::FaceY, 'Y'},
    {PadBits::Up, 'U'},      {PadBits::Down, 'D'}, {PadBits::Left, 'L'},  {PadBits::Right, 'R'},
};

// The `length` letters that end at `end` are all of `name` (`whole`), or
// begin it and it goes on.
bool matches(const char* end, int length, const Qe::String& name, bool whole) {
    if (whole ? name.length() != length : name.length() <= length) return false;
    for (int i = 0; i < length; ++i)
        if (name[i] != end[i - length]) return false;
    return true;
}

} // namespace

int DebugKeyInput::take(u32 pressedButtons, const Qe::DynamicArray<Qe::String>& names) {
    m_SequenceButtons = 0;
    int pressed = -1;
    for (int digit = 0; digit < 10 && pressed < 0; ++digit) {
        if (!(pressedButtons & PadBits::digit(digit))) continue;
        const char name[2] = {char('0' + digit), 0};
        for (int i = 0; i < names.count && pressed < 0; ++i)
            if (names[i] == Qe::PureString(name)) pressed = i;
    }
    for (const Letter& l : kLetters) {
        if (!(pressedButtons & l.button)) continue;
        const int found = addLetter(l.letter, names);
        if (found >= 0 || m_Count > 0) m_SequenceButtons |= l.button;
        if (found >= 0 && pressed < 0) pressed = found;
    }
    return pressed;
}

int DebugKeyInput::addLetter(char letter, const Qe::DynamicArray<Qe::String>& names) {
    if (m_Count == kMaxSequence) {
        for (int i = 1; i < m_Count; ++i) m_Letters[i - 1] = m_Letters[i];
        --m_Count;
    }
    m_Letters[m_Count++] = letter;
    const char* end = m_Letters + m_Count;
    // The longest name the letters end with; a longer one may go on.
    int found = -1;
    for (int length = m_Count; length > 0 && found < 0; --length)
        for (int i = 0; i < names.count && found < 0; ++i)
            if (matches(end, length, names[i], true)) found = i;
    // Keep the longest tail that a name goes on from; none, nothing kept.
    int keep = m_Count;
    for (; keep > 0; --keep) {
        bool goesOn = false;
        for (int i = 0; i < names.count && !goesOn; ++i) goesOn = matches(end, keep, names[i], false);
        if (goesOn) break;
    }
    for (int i = 0; i < keep; ++i) m_Letters[i] = end[i - keep];
    m_Count = keep;
    return found;
}
