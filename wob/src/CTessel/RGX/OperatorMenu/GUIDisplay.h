#pragma once
// What the operator menu draws with: made anew for every menu step and
// handed to the focused element's Render. It places one line of text by
// alignment words or dot positions in the menu's font, upper-cased, blinking
// or scrolling back and forth when too wide, and draws a dot-matrix
// animation's current frame, all on the device of the table's dot matrix.
#include "CTessel/Common/TSString.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

class DotMatrixDevice;
class DotmatrixAnimation;
class OperatorMenu;
class TSEngine;

class GUIDisplay {
public:
    // The longest position word and text kept; the rest is cut.
    static constexpr int kMaxWord = 16;
    static constexpr int kMaxText = 1024;

    GUIDisplay(OperatorMenu* menu, bool blinkOn) : m_Menu(menu), m_BlinkOn(blinkOn) {}

    // Draws `text` at the position the words give ("L", "R", "C" or a number
    // across; "U" or "T", "D" or "B", "C" or a number down) and answers the x
    // at which a following text may start: its left edge before scrolling
    // plus its width plus 3. A blinking text shows only in the blink-on
    // phase; one too wide for the display scrolls and always shows. A
    // vertical word that is neither draws nothing.
    int TextAt(const Qe::PureString& h, const Qe::PureString& v, const Qe::PureUcs2& text, bool blink,
               float minX = 0.0f);
    // Same, with the position across as a number of dots.
    int TextAt(int x, const Qe::PureString& v, const Qe::PureUcs2& text, bool blink);
    // The animation's current frame at (0, 0); true while its movie plays.
    bool DisaplyAnim(DotmatrixAnimation* anim);
    // The whole display to 0.
    void Clear();

    // The device drawn on; null while the table has none bound.
    DotMatrixDevice* Device() const;
    bool BlinkOn() const { return m_BlinkOn; }

    // A menu text of a 16-bit key, looked up in the table's string tables
    // as TSLocalisedString looks up 8-bit ones.
    static TSUcs2 LookupU16(TSEngine* engine, const Qe::PureUcs2& key);

private:
    OperatorMenu* m_Menu;
    bool m_BlinkOn;
};
