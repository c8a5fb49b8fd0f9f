#pragma once
// A font of the GUI: a texture holding every glyph cell and, per UCS-2
// character, a glyph record. Header-only, so that the platform library's
// name texts can ask about glyphs without linking the GUI.
namespace Qe {
class Graphics;
class GraphicsContext;
class Texture;
} // namespace Qe

namespace GUI {

// One glyph cell: its advance in pixels and its texture coordinates.
struct sGlyphInfo {
    float advance = 0;
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

class cGUIBasicFont {
public:
    virtual ~cGUIBasicFont() = default;
    virtual bool IsUploaded() const = 0;
    virtual void Upload(Qe::GraphicsContext& context, bool freeMainMemory) = 0;
    virtual void RemoveFrom(Qe::GraphicsContext& context) = 0;
    virtual void Destroy(Qe::Graphics& graphics) = 0;
    // True when the font can draw the 16-bit character with a glyph of its
    // own (not the fallback every unlisted character draws).
    virtual bool HasGlyph(unsigned short c) const = 0;
    // The record a character draws; null only for a font without glyphs (one
    // that failed to load, an embedded slot without inner font): texts are
    // then laid out empty.
    virtual const sGlyphInfo* GetGlyphInfo(unsigned short c) const = 0;

    // GetGlyphInfo without the virtual call where the font keeps a table of
    // every character: layout asks once per character and per size tried.
    const sGlyphInfo* Glyph(unsigned short c) const { return m_GlyphTable ? m_GlyphTable[c] : GetGlyphInfo(c); }

    Qe::Texture* GetTexture() const { return m_Texture; }
    // Pixels: the height of every glyph cell and the nominal line height.
    float GetFontHeight() const { return m_FontHeight; }

protected:
    Qe::Texture* m_Texture = nullptr;
    float m_FontHeight = 0;
    // 65536 records, the same GetGlyphInfo answers; null: ask GetGlyphInfo.
    const sGlyphInfo* const* m_GlyphTable = nullptr;
};

} // namespace GUI
