#pragma once
// The guifont renderer: chosen characters of a FreeType face at a pixel size
// made into a GUI font file (32-bit RGBA, white, coverage in alpha, one cell
// per character one advance wide and one line high, the face's
// missing-glyph box first under code 0). The guifont program and the
// content tool's font stage share it; only they link FreeType.
#include <cstdint>
#include <string>
#include <vector>

namespace GuiFont {

// A picture drawn as the glyph of a code (straight RGBA, rows top down),
// scaled to the line height (GuiFontWriter::addImageGlyph).
struct ImageGlyph {
    unsigned code = 0;  // 1 to 0xFFFF
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

struct RenderRequest {
    std::string face;              // path of the face file
    int size = 0;                  // pixels per em, 1 to 256
    std::vector<unsigned> codes;   // 1 to 0xFFFF
    int lineHeight = 0;            // cell height; 0: the face's line spacing
    int atlasWidth = 256;          // 1 to 4096
    // Glyphs from pictures, after the face's; a code here is not looked
    // for in the face even when `codes` lists it.
    std::vector<ImageGlyph> images;
};

// Code points as "32-126,160,0x2026": comma-separated numbers or ranges,
// decimal or 0x hexadecimal, 1 to 0xFFFF. False for anything else.
bool ParseCharList(const std::string& list, std::vector<unsigned>& out);

// The font file's bytes; false with `error`. Characters the face lacks
// are left out and named in `missing`.
bool RenderFont(const RenderRequest& request, std::vector<uint8_t>& out, std::string& error,
                std::vector<unsigned>& missing);

// One character drawn without anti-aliasing for a dot display: `rows`
// of '#' (ink) and ' ' (none), one advance wide and the cell's height.
struct MonoCell {
    unsigned code = 0;
    int advance = 0;
    std::vector<std::string> rows;
};

// Every listed character of the face, 1-bit, at the pixel size whose
// capital 'H' is `capHeight` rows tall; each cell `capHeight` rows high
// with the baseline on its bottom row (descenders are cut) and one advance
// wide (ink outside it is cut). False with `error`; characters the face
// lacks are left out and named in `missing`.
bool RenderMonoCells(const std::string& face, int capHeight, const std::vector<unsigned>& codes,
                     std::vector<MonoCell>& out, std::string& error, std::vector<unsigned>& missing);

} // namespace GuiFont
