#pragma once
// Writes GUI font files: a texture of glyph cells and the glyph entries
// (little-endian 16-bit numbers: format code, width, height, the pixels of
// one level, line height, glyph count, then per glyph its code, cell x,
// cell y and cell width). The texture is either given as it is, or packed
// from cells one advance wide and one line high into a 32-bit atlas.
#include <cstdint>
#include <string>
#include <vector>

namespace GuiFont {

struct GlyphEntry {
    uint16_t code = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
};

class GuiFontWriter {
public:
    // A texture as the file stores it: format code (0, 1, 2, 3 or 5; 2 is
    // 32-bit RGBA), size and the bytes of its one level.
    void SetTexture(uint16_t formatCode, uint16_t width, uint16_t height, std::vector<uint8_t> pixels);
    void SetLineHeight(uint16_t lineHeight) { m_LineHeight = lineHeight; }
    void AddGlyph(uint16_t code, uint16_t x, uint16_t y, uint16_t width) { m_Glyphs.push_back({code, x, y, width}); }

    // A cell to pack: advance x line height RGBA pixels, rows top down.
    void AddCell(uint16_t code, uint16_t advance, std::vector<uint8_t> rgba);
    // A picture as a glyph (a symbol no face has): the straight RGBA image
    // (rows top down) scaled to the line height, its width in proportion
    // (at least one pixel), white with the image's alpha as coverage; added
    // as a cell to pack. Needs the line height; false, with the reason, for
    // an image of no pixels, pixels that do not match its size, or a glyph
    // that would pass 4096 pixels across.
    bool addImageGlyph(uint16_t code, int width, int height, const std::vector<uint8_t>& rgba, std::string& error);
    // Packs the cells in order into rows of an atlas `atlasWidth` wide (a
    // pixel apart, so filtering does not bleed), as tall as needed rounded
    // up to a power of two: the texture becomes format code 2 and every cell
    // a glyph entry. False, with the reason, when a cell is wider than the
    // atlas or the atlas would pass 4096 rows.
    bool PackCells(int atlasWidth, std::string& error);

    std::vector<uint8_t> Bytes() const;
    bool WriteFile(const std::string& path, std::string& error) const;

    const std::vector<GlyphEntry>& Glyphs() const { return m_Glyphs; }
    uint16_t Width() const { return m_Width; }
    uint16_t Height() const { return m_Height; }
    const std::vector<uint8_t>& Pixels() const { return m_Pixels; }

private:
    struct Cell {
        uint16_t code;
        uint16_t advance;
        std::vector<uint8_t> rgba;
    };

    uint16_t m_Format = 2;
    uint16_t m_Width = 0;
    uint16_t m_Height = 0;
    std::vector<uint8_t> m_Pixels;
    uint16_t m_LineHeight = 0;
    std::vector<GlyphEntry> m_Glyphs;
    std::vector<Cell> m_Cells;
};

} // namespace GuiFont
