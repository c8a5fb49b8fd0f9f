#pragma once
// Writes dot-matrix image, font and movie files. Dots are given as text
// art, one string per row: '.' level 0, '-' level 1, '#' level 2, ' '
// transparent. Every writer checks its input and says what is wrong in
// `error` instead of writing a file the game would refuse.
#include <cstdint>
#include <string>
#include <vector>

namespace QeDmd {

using Bytes = std::vector<uint8_t>;
using Art = std::vector<std::string>;

struct Glyph {
    int code = 0;     // UCS-2
    int advance = 0;  // dots
    Art inner;        // the glyph without its outline
};

// Packs the dots row after row, 2 bits each, first dot in the low bits;
// with `roundUp` the last partial byte is kept (transparent fill), else
// dropped as the plain image format does. False for ragged rows, an
// unknown character or a size past 65535.
bool packDots(const Art& art, bool roundUp, Bytes& out, int& width, int& height, std::string& error);

// A plain image: width, height, floor(w h / 4) dot bytes.
bool writeImage(const Art& art, Bytes& out, std::string& error);
// A font file: count, then code, advance and the inner image per glyph.
bool writeFont(const std::vector<Glyph>& glyphs, Bytes& out, std::string& error);
// A movie file: frame count, then plain images.
bool writeMovie(const std::vector<Art>& frames, Bytes& out, std::string& error);

// Reads the text form the program takes: blocks separated by lines that
// start with '=' (a frame each, or a glyph each whose '=' line reads
// "= CODE ADVANCE", CODE a number or 'c' for the character c). Lines of
// a block are art rows; a row may be closed by '|' to keep trailing blanks.
bool parseFrames(const std::string& text, std::vector<Art>& frames, std::string& error);
bool parseGlyphs(const std::string& text, std::vector<Glyph>& glyphs, std::string& error);

// A font of whole cells, as the content tool builds it from a face: every
// glyph `height` rows tall (the device takes a font's height from its
// lowest code's glyph, so one short glyph would shrink every line), codes
// unique; written sorted by code. False, naming the glyph, otherwise.
bool buildDmdFont(std::vector<Glyph> glyphs, int height, Bytes& out, std::string& error);
// A movie from its text form (parseFrames): at least one frame, every frame
// of the first one's size (a movie's frames take turns in one place).
bool buildDmdMovie(const std::string& text, Bytes& out, std::string& error);

} // namespace QeDmd
