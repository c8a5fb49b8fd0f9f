#pragma once
// Fonts for the GUI's text tests: a font in code whose glyph advances a test
// picks (height 10 pixels, so size 1000 lays out one unit per pixel), and
// GUI font files written with the project's font writer.
#include "GUI/Font/GUIBasicFont.h"
#include "GuiFontWriter.h"

#include <map>
#include <string>

namespace GUITest {

class FixedFont : public GUI::cGUIBasicFont {
public:
    // Every character `advance` wide but those in `wide`; a space 3.
    explicit FixedFont(float advance = 10, std::map<unsigned short, float> wide = {}, float height = 10)
        : m_Advance(advance), m_Wide(std::move(wide))
    {
        m_FontHeight = height;
        m_Space.advance = 3;
    }
    bool IsUploaded() const override { return true; }
    void Upload(Qe::GraphicsContext&, bool) override {}
    void RemoveFrom(Qe::GraphicsContext&) override {}
    void Destroy(Qe::Graphics&) override {}
    bool HasGlyph(unsigned short) const override { return true; }
    const GUI::sGlyphInfo* GetGlyphInfo(unsigned short c) const override
    {
        if (c == 0x20 || c == 0xA0) return &m_Space;
        auto it = m_Wide.find(c);
        m_Glyph.advance = it == m_Wide.end() ? m_Advance : it->second;
        m_Glyph.left = static_cast<float>(c) / 65536.0f;  // tells the glyphs apart in a mesh
        m_Glyph.right = m_Glyph.left + 0.001f;
        m_Glyph.top = 0.25f;
        m_Glyph.bottom = 0.75f;
        return &m_Glyph;
    }

private:
    float m_Advance;
    std::map<unsigned short, float> m_Wide;
    GUI::sGlyphInfo m_Space;
    mutable GUI::sGlyphInfo m_Glyph;
};

// A code-2 font file: a width x height texture of opaque white pixels, line
// height `line`, and the glyph entries given.
inline std::string FontFile(uint16_t width, uint16_t height, uint16_t line,
                            std::initializer_list<GuiFont::GlyphEntry> glyphs, uint16_t format = 2)
{
    GuiFont::GuiFontWriter writer;
    writer.SetTexture(format, width, height, std::vector<uint8_t>(size_t{width} * height * 4, 0xFF));
    writer.SetLineHeight(line);
    for (const GuiFont::GlyphEntry& g : glyphs) writer.AddGlyph(g.code, g.x, g.y, g.width);
    const std::vector<uint8_t> bytes = writer.Bytes();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace GUITest
