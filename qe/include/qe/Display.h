#pragma once
// The display size the application hands to its graphics context, and on
// Linux which surface the context's view draws into.
#include "qe/Types.h"

namespace Qe {

// Where a view draws: a window SDL makes (on a desktop, or under
// SDL_VIDEODRIVER=offscreen), or an offscreen frame buffer on EGL's
// surfaceless platform, with no display at all.
enum class ViewBackend : s32 {
    headless = 0,
    window = 1,
};

struct DisplayConfig {
    s32 width;   // pixels
    s32 height;
    // Pixels per point, as a screen's scale: touches arrive in points.
    float scale = 1.0f;
    ViewBackend backend = ViewBackend::headless;
};

class Display {
public:
    explicit Display(const DisplayConfig& config)
        : width(config.width), height(config.height), scale(config.scale), backend(config.backend) {}

    s32 width;
    s32 height;
    float scale;
    ViewBackend backend;
};

// 0 to 3, the interface orientation.
using DisplayOrientation = s32;

} // namespace Qe
