#pragma once
// The GL context the drawing benchmarks measure on: Mesa's llvmpipe, the same
// renderer headless runs and tests draw with. Empty where none can be made;
// the caller skips its benchmark then.
#include "qe/GraphicsContext.h"

#include <cstdlib>
#include <memory>

namespace QeBench {

inline std::unique_ptr<Qe::GraphicsContext> llvmpipeContext(Qe::Display& display)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    return std::unique_ptr<Qe::GraphicsContext>(Qe::GraphicsContext::create(display));
}

} // namespace QeBench
