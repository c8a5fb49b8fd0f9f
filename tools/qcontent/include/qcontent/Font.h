#pragma once
// The font stage: a font recipe (configuration text) to a GUI font file,
// rendered by the guifont renderer and read back through the game's font
// reader before it is packed:
//
//   face = DejaVuSans.ttf      a face of fonts-dejavu-core, by file name
//   size = 24                  pixels per em, 1 to 256
//   chars = "32-126,0x2026"    code points, as guifont --chars (default 32-126)
//   lineHeight = 28            cell height (default: the face's line spacing)
//   atlasWidth = 512           texture width, 1 to 4096 (default 256)
//   imageGlyph = "0xF000=gui/images/name_glyph.svg"
//                              a picture (SVG or PNG, under the data
//                              folder) as the glyph of that code, scaled to
//                              the line height; one key per picture
//
// Every listed character must be in the face: a menu font lacking one would
// draw its missing-glyph box.
#include "qcontent/Diagnostics.h"
#include "qe/Types.h"

#include <string>
#include <vector>

namespace QContent {

using Bytes = std::vector<u8>;

// The folder recipes' faces are taken from: a recipe names a file in it,
// never a path.
extern char const* const fontFaceFolder;

// A recipe's `key = value` lines in order (a value that is no text reads
// as empty); false, with the parser's messages at their lines, when the
// text does not parse.
struct RecipeEntry {
    std::string key;
    std::string value;
};
bool readRecipe(std::string const& path, Bytes const& source, std::vector<RecipeEntry>& entries,
                Diagnostics& diagnostics);
// A recipe's face is a file name of the face folder, never a path; false,
// with the error at the recipe, otherwise.
bool checkFaceName(std::string const& path, std::string const& faceName, Diagnostics& diagnostics);

// False, with the error at the recipe, when the recipe is refused, the face
// does not render, a glyph picture does not draw or the font does not read
// back. `face` receives the face's path, `images` the glyph pictures' paths
// (dependencies); pictures are read from `dataDir`.
bool buildFont(std::string const& path, Bytes const& source, Bytes& font, Diagnostics& diagnostics,
               std::string* face = nullptr, std::string const& dataDir = std::string(),
               std::vector<std::string>* images = nullptr);

} // namespace QContent
