#pragma once
// Graphics contexts for tests: one on the recording GL table (call order
// and counts), one on llvmpipe through surfaceless EGL (pixels read back).
#include "qe/Display.h"
#include "qe/GlRecorder.h"
#include "qe/GraphicsContext.h"

#include <memory>
#include <string>
#include <vector>

namespace QeTest {

// A 320 x 480 context without a view; every GL call is recorded.
struct RecordingContext {
    explicit RecordingContext(const char* extensions = "", int width = 320, int height = 480);

    Qe::GlRecorder recorder;
    Qe::Display display;
    std::unique_ptr<Qe::GraphicsContext> context;
};

// A context on llvmpipe; `context` is null when EGL could not make one.
struct HeadlessContext {
    explicit HeadlessContext(int width = 64, int height = 64);

    Qe::Display display;
    std::unique_ptr<Qe::GraphicsContext> context;
};

// RGBA bytes of a rectangle of the bound frame buffer, rows bottom up.
std::vector<unsigned char> readPixels(int x, int y, int width, int height);

// Writes an RGBA image (rows bottom up, as read) as a PNG under
// failed-frames/ beside the test program (in the build folder); returns the
// path, empty on failure.
std::string saveFailedFrame(const std::string& name, const std::vector<unsigned char>& rgba, int width,
                            int height);

// Draws the bound 2D texture over the whole viewport with nearest sampling
// of what the texture's own filters give. Texture row 0 lands on pixel row 0.
void drawTexturedQuad();

} // namespace QeTest
