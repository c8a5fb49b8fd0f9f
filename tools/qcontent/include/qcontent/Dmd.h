#pragma once
// The dmd stage: the dot-matrix display's fonts and movies, written by the
// display's writer (qedmd) and read back through the device's readers.
//
// A member ending ".dmf" is a font made from a face (configuration text):
//
//   face = DejaVuSansMono-Bold.ttf   a face of fonts-dejavu-core, by file name
//   height = 7                       dots: the capitals' rows, the cell's height
//   chars = "32-126"                 code points, as the font stage's (default 32-126)
//
// drawn 1-bit (every dot full or transparent; the font adds the outline),
// every cell one advance wide. A member ending ".dmm" is a movie in the
// writer's text form (frames after lines "=", every frame one size).
#include "qcontent/Diagnostics.h"
#include "qe/Types.h"

#include <string>
#include <vector>

namespace QContent {

using Bytes = std::vector<u8>;

// False, with the error at the source, when the recipe or the art is
// refused, the face lacks a listed character or the file does not read
// back with what was written. `face` receives a font's face path (a
// dependency).
bool buildDmd(std::string const& path, std::string const& member, Bytes const& source, Bytes& output,
              Diagnostics& diagnostics, std::string* face = nullptr);

} // namespace QContent
