#pragma once
// A font of the GUI. For now only the glyph query that name texts ask: the
// font subsystem completes this class.
namespace GUI {

class cGUIBasicFont {
public:
    virtual ~cGUIBasicFont() = default;
    // True when the font can draw the 16-bit character.
    virtual bool HasGlyph(unsigned short) { return true; }
};

} // namespace GUI
