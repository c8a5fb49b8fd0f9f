// The glow post effect and the GLSL cache on llvmpipe.
//
// A glow frame (calculate and apply) at 1280 x 720 with down-scale 8 beside
// one full-screen copy filter over the same target, the floor any post
// effect pays: milliseconds each and the ratio (aim: the glow within four
// copy passes). And a GLSL-cache hit on a 4 KB vertex text beside Mesa
// compiling the same text: microseconds each and how many hits one compile
// costs (aim: at least 100). Mesa keeps a cache of its own (a text it has
// compiled before, in this process or an earlier one, is only hashed), so
// each reference compile gets the text with a comment line of a number
// never used before at its end: the same work, a new text.
#include "qe/BitmapRepository.h"
#include "qe/Display.h"
#include "qe/Gl.h"
#include "qe/GlslManager.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "../support/Llvmpipe.h"
#include "qe/MaterialManager.h"
#include "qe/PostEffect_Glow.h"
#include "qe/RenderTargetFilters.h"
#include "qe/Texture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

template <class F>
double secondsOf(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A scene picture with a few bright spots on a dark ground, numbered by the
// bitmap repository and uploaded.
struct SceneTexture {
    SceneTexture(Qe::GraphicsContext& context, int w, int h)
    {
        texture.addReference();
        Qe::bitmapRepository.add(texture, true);
        texture.createPixels(w, h, Qe::RGBA8888, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* p = texture.pixels + 4 * (y * w + x);
                const bool bright = (x / 40 + y / 40) % 7 == 0;
                p[0] = bright ? 250 : static_cast<unsigned char>(x * 50 / w);
                p[1] = bright ? 240 : static_cast<unsigned char>(y * 50 / h);
                p[2] = bright ? 200 : 30;
                p[3] = 255;
            }
        texture.upload(context, true);
    }
    ~SceneTexture() { Qe::bitmapRepository.remove(texture); }

    Qe::PlaneTexture texture;
};

void BM_GlowFrame_Llvmpipe(benchmark::State& state)
{
    constexpr int W = 1280;
    constexpr int H = 720;
    Qe::Display display(Qe::DisplayConfig{W, H});
    std::unique_ptr<Qe::GraphicsContext> context = QeBench::llvmpipeContext(display);
    if (!context) {
        state.SkipWithError("no GL context on llvmpipe");
        return;
    }
    {
        Qe::Graphics graphics(*context);
        graphics.lock();
        SceneTexture scene(*context, W, H);
        Qe::PostEffect_Glow glow;
        glow.initialize(*context, W, H, 8, Qe::PostEffect_Glow::Type_Glow, Qe::PostEffect_Glow::OwnSource_None);
        glow.glowBlurRadius = 3.0f;
        Qe::RenderTargetFilters copyList;
        copyList.initialize(*context);
        Qe::RenderTargetFilter& copy = Qe::addNone(copyList);
        copy.program.setParameterw("TextureSampler", scene.texture);

        auto glowFrame = [&] {
            glow.calculate(graphics, nullptr, scene.texture, nullptr);
            context->setBackFrameBuffer();
            glow.apply(graphics, scene.texture, nullptr, W, H);
            Qe::gl.finish();
        };
        auto copyPass = [&] {
            context->setBackFrameBuffer();
            graphics.setViewport(0, 0, W, H);
            copy.filter(graphics, 0, 0, 1, 1);
            Qe::gl.finish();
        };
        // llvmpipe builds its shader variants on first use.
        glowFrame();
        copyPass();

        double glowSeconds = 0;
        double copySeconds = 0;
        for (auto _ : state) {
            const double g = secondsOf(glowFrame);
            copySeconds += secondsOf(copyPass);
            glowSeconds += g;
            state.SetIterationTime(g);
        }
        const double n = static_cast<double>(state.iterations());
        state.counters["glow_ms"] = glowSeconds * 1e3 / n;
        state.counters["copy_ms"] = copySeconds * 1e3 / n;
        state.counters["glow_per_copy"] = copySeconds > 0 ? glowSeconds / copySeconds : 0.0;
        copyList.destroy();
        glow.destroy();
        scene.texture.removeFrom(*context);
    }
}
BENCHMARK(BM_GlowFrame_Llvmpipe)->UseManualTime()->Unit(benchmark::kMillisecond);

// About 4 KB of vertex text: a chain of uniform reads and arithmetic.
std::string vertexText4k()
{
    std::string s = "attribute highp vec4 position;\nuniform highp vec4 u[32];\nvarying mediump vec4 v;\n"
                    "void main()\n{\n    highp vec4 p = position;\n";
    for (int i = 0; s.size() < 4000; ++i)
        s += "    p = p * u[" + std::to_string(i % 32) + "] + vec4(" + std::to_string(i % 7) + ".0, 0.5, 0.25, " +
             std::to_string(i % 3) + ".0);\n";
    s += "    v = p;\n    gl_Position = p;\n}\n";
    return s;
}

void BM_GlslCacheHitVersusCompile_Llvmpipe(benchmark::State& state)
{
    Qe::Display display(Qe::DisplayConfig{64, 64});
    std::unique_ptr<Qe::GraphicsContext> context = QeBench::llvmpipeContext(display);
    if (!context) {
        state.SkipWithError("no GL context on llvmpipe");
        return;
    }
    const std::string text = vertexText4k();
    const Qe::ConstString code(text.data(), static_cast<int>(text.size()));
    Qe::GlslManager& glsl = *context->glslManager;
    const int shader = glsl.createVertexShader(code);  // the miss that fills the cache

    // Numbered from the clock: Mesa's cache also remembers texts across runs.
    long long compiles = std::chrono::steady_clock::now().time_since_epoch().count();
    auto mesaCompile = [&] {
        const std::string numbered = "// " + std::to_string(++compiles) + "\n";
        const GLuint s = Qe::gl.createShader(GL_VERTEX_SHADER);
        const GLchar* sources[2] = {text.data(), numbered.data()};
        const GLint lengths[2] = {static_cast<GLint>(text.size()), static_cast<GLint>(numbered.size())};
        Qe::gl.shaderSource(s, 2, sources, lengths);
        Qe::gl.compileShader(s);
        GLint ok = GL_FALSE;
        Qe::gl.getShaderiv(s, GL_COMPILE_STATUS, &ok);
        benchmark::DoNotOptimize(ok);
        Qe::gl.deleteShader(s);
    };
    mesaCompile();
    constexpr int HitsPerIteration = 256;
    double hitSeconds = 0;
    double compileSeconds = 0;
    for (auto _ : state) {
        const double h = secondsOf([&] {
            for (int i = 0; i < HitsPerIteration; ++i)
                benchmark::DoNotOptimize(glsl.createVertexShader(code));
        });
        for (int i = 0; i < HitsPerIteration; ++i)
            glsl.deleteVertexShader(shader);
        compileSeconds += secondsOf(mesaCompile);
        hitSeconds += h;
        state.SetIterationTime(h);
    }
    const double n = static_cast<double>(state.iterations());
    const double hit = hitSeconds / (n * HitsPerIteration);
    const double compile = compileSeconds / n;
    state.counters["hit_us"] = hit * 1e6;
    state.counters["compile_us"] = compile * 1e6;
    state.counters["compile_per_hit"] = hit > 0 ? compile / hit : 0.0;
    glsl.deleteVertexShader(shader);
    glsl.cleanup();
}
// Each iteration also pays a compile of milliseconds: a fixed count keeps
// the run short (the time shown is that of 256 hits).
BENCHMARK(BM_GlslCacheHitVersusCompile_Llvmpipe)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
