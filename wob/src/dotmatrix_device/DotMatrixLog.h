#pragma once
// The dot-matrix device's logger and the file opening its loaders share.
#include "qe/Log.h"
#include "qe/String.h"

namespace Qe {
class InputStream;
}

extern Qe::Log log_dotmatrix;

namespace DotMatrixFiles {
// Opens a font or movie file without the repository's fatal open: null,
// logged with the path, when it is missing.
Qe::InputStream* open(const Qe::String& path);
void close(Qe::InputStream& stream);
} // namespace DotMatrixFiles
