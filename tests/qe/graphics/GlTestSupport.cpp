/*
 * Builds the contexts that graphics tests record or render on, and helps them draw a textured
 * quad, read pixels back and keep a failing picture. The drawing and reading helpers go through
 * the Qe::gl table and act on whatever is bound at the call, so a context must exist and its
 * texture or frame buffer be bound first.
 */
#include "GlTestSupport.h"

#include "qe/Gl.h"
#include "qe/PngWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace QeTest {

namespace {

// Tests render on Mesa's software rasteriser, whatever the machine has.
const bool pinnedSoftware = [] {
    // The final 0 keeps a value already set in the environment.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    return true;
}();

Qe::DisplayConfig config(int width, int height, Qe::ViewBackend backend)
{
    Qe::DisplayConfig c{};
    c.width = width;
    c.height = height;
    c.scale = 1.0f;
    c.backend = backend;
    return c;
}

// A failed compile is reported as a test failure with GL's log, but the shader is still returned
// and the caller carries on.
GLuint compile(GLenum type, const char* source)
{
    GLuint shader = Qe::gl.createShader(type);
    Qe::gl.shaderSource(shader, 1, &source, nullptr);
    Qe::gl.compileShader(shader);
    GLint ok = 0;
    Qe::gl.getShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        Qe::gl.getShaderInfoLog(shader, sizeof log, nullptr, log);
        ADD_FAILURE() << "shader: " << log;
    }
    return shader;
}

} // namespace

RecordingContext::RecordingContext(const char* extensions, int width, int height)
    : display(config(width, height, Qe::ViewBackend::headless))
{
    (void)pinnedSoftware;
    // Set before the context is made, so the list is in place for anything its constructor asks.
    recorder.extensions = extensions;
    context = std::make_unique<Qe::GraphicsContext>(display, nullptr);
    // Drops the calls made during construction, so tests count only their own.
    recorder.clear();
}

HeadlessContext::HeadlessContext(int width, int height) : display(config(width, height, Qe::ViewBackend::headless))
{
    (void)pinnedSoftware;
    context.reset(Qe::GraphicsContext::create(display));
}

std::vector<unsigned char> readPixels(int x, int y, int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    // Rows carry no padding: the pixel at column c of row r starts at byte (r * width + c) * 4.
    Qe::gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
    Qe::gl.readPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::string saveFailedFrame(const std::string& name, const std::vector<unsigned char>& rgba, int width, int height)
{
    // Beside the test program, so inside the build folder whichever folder
    // the program runs from: test artefacts never land in the source tree.
    std::error_code error;
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (error || folder.empty())
        folder = std::filesystem::temp_directory_path(error);
    folder /= "failed-frames";
    // An error here is not examined; without the folder the write below fails and the result is an
    // empty path.
    std::filesystem::create_directories(folder, error);
    const std::string path = (folder / (name + ".png")).string();
    if (!Qe::writePngBottomUp(Qe::PureString(path.c_str()), rgba.data(), width, height))
        return {};
    return path;
}

void drawTexturedQuad()
{
    // Maps positions from -1..1 to 0..1, so the corner (-1, -1) samples (0, 0).
    static const char* vertexSource =
        "attribute vec2 position;\n"
        "varying vec2 uv;\n"
        "void main() { uv = position * 0.5 + 0.5; gl_Position = vec4(position, 0.0, 1.0); }\n";
    static const char* fragmentSource =
        "precision mediump float;\n"
        "uniform sampler2D image;\n"
        "varying vec2 uv;\n"
        "void main() { gl_FragColor = texture2D(image, uv); }\n";
    GLuint program = Qe::gl.createProgram();
    GLuint vertexShader = compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fragmentShader = compile(GL_FRAGMENT_SHADER, fragmentSource);
    Qe::gl.attachShader(program, vertexShader);
    Qe::gl.attachShader(program, fragmentShader);
    // Must come before the link, which is when attribute locations take effect. Location 0 is the
    // one the vertex pointer below feeds.
    Qe::gl.bindAttribLocation(program, 0, "position");
    Qe::gl.linkProgram(program);
    Qe::gl.useProgram(program);
    Qe::gl.uniform1i(Qe::gl.getUniformLocation(program, "image"), 0);
    static const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // With no buffer bound, `corners` is read as a memory address; otherwise GL would take it as
    // an offset into the buffer.
    Qe::gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    Qe::gl.enableVertexAttribArray(0);
    Qe::gl.vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
    Qe::gl.drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    Qe::gl.disableVertexAttribArray(0);
    Qe::gl.useProgram(0);
    Qe::gl.deleteShader(vertexShader);
    Qe::gl.deleteShader(fragmentShader);
    Qe::gl.deleteProgram(program);
}

} // namespace QeTest
