#pragma once
// Writes RGBA pixels as a PNG file (8 bits per channel): screenshots of the
// program and the frames a failing graphics test keeps.
#include "qe/String.h"

namespace Qe {

// `rgba` holds width x height pixels, rows bottom up as glReadPixels gives
// them (the picture is written top down). False (logged) when the file
// cannot be written.
bool writePngBottomUp(PureString path, const unsigned char* rgba, int width, int height);

} // namespace Qe
