// 100,000 small draws of a scene: runs of six draws share a material, and
// each of 24 materials has its own face culling, blending, depth test and
// writes, program and vertex attributes. Drawn twice per iteration: through
// the graphics context's state cache, and the well-known way without one,
// setting every state before every draw. Once on a counting GL table (the
// CPU cost alone) and once on llvmpipe. Counters: GL calls and nanoseconds
// per draw of each path, and their ratios (cached / direct).
#include <benchmark/benchmark.h>

#include "qe/GlRecorder.h"
#include "qe/GraphicsContext.h"
#include "../support/Llvmpipe.h"

#include <chrono>
#include <cstdlib>
#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// At six draws a run, one round of the 24 materials takes 144 draws. 100,000 draws make 694 full
// rounds and 64 draws more, so the last run is cut to four.
constexpr int DrawCount = 100000;
constexpr int RunLength = 6;

struct Material {
    Qe::FaceCulling culling;
    bool blend;
    GLenum blendSource;
    GLenum blendDestination;
    bool depthTest;
    bool depthWrite;
    int program;          // index into the programs
    unsigned attributes;  // mask of attributes 0 to 3
};

// The remainders by 3, 4 and 8 vary the states at different rates, so neighbouring materials
// differ in some states and share others. Material 7, for example, culls back faces (7 % 3 = 1),
// blends (7 % 4 = 3) with GL_ONE as destination (7 % 8 = 7), leaves depth unwritten, and uses
// program 3 and attributes 0 and 1.
Material materialOf(int i)
{
    Material m;
    m.culling = i % 3 == 2 ? Qe::FaceCullingNone : Qe::FaceCullingBack;
    m.blend = i % 4 == 3;
    m.blendSource = GL_SRC_ALPHA;
    m.blendDestination = i % 8 == 7 ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA;
    m.depthTest = true;
    // Blended surfaces test depth but don't write it, as is usual for transparent ones, so they
    // don't hide what is drawn behind them later.
    m.depthWrite = !m.blend;
    m.program = i % 4;
    // The masks enable attribute 0, then 0 and 1, then 0, 1 and 3. Attribute 0 is in all of them,
    // and the shaders read their position from it.
    m.attributes = i % 3 == 0 ? 0x1u : i % 3 == 1 ? 0x3u : 0xBu;
    return m;
}

struct Scene {
    Material materials[24];
    // Plain numbers are enough for the counting table, which draws nothing. The llvmpipe run
    // overwrites them with programs it has linked.
    GLuint programs[4] = {1, 2, 3, 4};

    Scene() {
        for (int i = 0; i < 24; ++i)
            materials[i] = materialOf(i);
    }
    // Draw 150 is in run 25, which wraps round to material 1.
    const Material& materialOfDraw(int draw) const { return materials[(draw / RunLength) % 24]; }
};

// Hands the context the full state before every draw, even within a run, and leaves it to the
// cache to decide what reaches GL. Only the draw itself goes straight to the table.
void drawCached(Qe::GraphicsContext& context, const Scene& scene)
{
    for (int i = 0; i < DrawCount; ++i) {
        const Material& m = scene.materialOfDraw(i);
        context.setFaceCulling_(m.culling);
        context.setBlendEnabled(m.blend);
        // The factors have no effect while blending is off. drawDirect() skips them in the same
        // case, so the two paths ask for the same states.
        if (m.blend)
            context.setBlendFunc(m.blendSource, m.blendDestination);
        context.setDepthTest(m.depthTest);
        context.setDepthWrite(m.depthWrite);
        context.useProgram(scene.programs[m.program]);
        context.setVertexAttribArrayEnable(m.attributes);
        Qe::gl.drawArrays(GL_TRIANGLES, 0, 3);
    }
}

void enableIf(GLenum cap, bool on)
{
    if (on)
        Qe::gl.enable(cap);
    else
        Qe::gl.disable(cap);
}

// Makes ten calls for every draw, plus one if the material culls and one if it blends: 12 for
// material 7, 10 for material 2, and about 10.9 on average.
void drawDirect(const Scene& scene)
{
    for (int i = 0; i < DrawCount; ++i) {
        const Material& m = scene.materialOfDraw(i);
        enableIf(GL_CULL_FACE, m.culling != Qe::FaceCullingNone);
        if (m.culling != Qe::FaceCullingNone)
            Qe::gl.cullFace(m.culling == Qe::FaceCullingBack ? GL_BACK : GL_FRONT);
        enableIf(GL_BLEND, m.blend);
        if (m.blend)
            Qe::gl.blendFunc(m.blendSource, m.blendDestination);
        enableIf(GL_DEPTH_TEST, m.depthTest);
        Qe::gl.depthMask(m.depthWrite ? GL_TRUE : GL_FALSE);
        Qe::gl.useProgram(scene.programs[m.program]);
        // GL switches attribute arrays one at a time, so the mask costs four calls whatever it
        // holds: 0xB enables 0, 1 and 3 and disables 2.
        for (GLuint a = 0; a < 4; ++a) {
            if (m.attributes & (1u << a))
                Qe::gl.enableVertexAttribArray(a);
            else
                Qe::gl.disableVertexAttribArray(a);
        }
        Qe::gl.drawArrays(GL_TRIANGLES, 0, 3);
    }
}

// GL calls each path makes per draw, counted once.
void countCalls(const Scene& scene, double& cached, double& direct)
{
    Qe::GlRecorder recorder;
    recorder.keepCalls = false;
    Qe::Display display(Qe::DisplayConfig{64, 64});
    Qe::GraphicsContext context(display, nullptr);
    // Drops whatever building the context recorded, so only the draws are counted. The second
    // clear keeps the cached path's calls out of the direct figure.
    recorder.clear();
    drawCached(context, scene);
    cached = static_cast<double>(recorder.callCount()) / DrawCount;
    recorder.clear();
    drawDirect(scene);
    direct = static_cast<double>(recorder.callCount()) / DrawCount;
}

double secondsOf(auto&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, const Scene& scene, double cachedSeconds, double directSeconds)
{
    double cachedCalls = 0;
    double directCalls = 0;
    countCalls(scene, cachedCalls, directCalls);
    // Seconds are summed over all iterations, so the divisor is every draw made: 0.2 s for 10
    // iterations is 200 ns per draw.
    const double n = static_cast<double>(state.iterations()) * DrawCount;
    state.counters["cached_ns_per_draw"] = cachedSeconds * 1e9 / n;
    state.counters["direct_ns_per_draw"] = directSeconds * 1e9 / n;
    state.counters["time_ratio"] = directSeconds > 0 ? cachedSeconds / directSeconds : 0.0;
    state.counters["cached_calls_per_draw"] = cachedCalls;
    state.counters["direct_calls_per_draw"] = directCalls;
    // Needs no guard against zero, unlike the time ratio, because the direct path makes calls for
    // every draw.
    state.counters["calls_ratio"] = cachedCalls / directCalls;
}

void BM_SceneDraws_CountingGl(benchmark::State& state)
{
    Scene scene;
    Qe::GlRecorder recorder;
    recorder.keepCalls = false;
    Qe::Display display(Qe::DisplayConfig{64, 64});
    Qe::GraphicsContext context(display, nullptr);
    double cachedSeconds = 0;
    double directSeconds = 0;
    for (auto _ : state) {
        const double cached = secondsOf([&] { drawCached(context, scene); });
        directSeconds += secondsOf([&] { drawDirect(scene); });
        cachedSeconds += cached;
        // The time the library reports is the cached path's alone; the direct path shows up only
        // in the counters.
        state.SetIterationTime(cached);
    }
    benchmark::DoNotOptimize(recorder.callCount());
    report(state, scene, cachedSeconds, directSeconds);
}
BENCHMARK(BM_SceneDraws_CountingGl)->UseManualTime()->Unit(benchmark::kMillisecond);

// The red value makes the four fragment shaders differ, so switching programs is a real change.
// Alpha is 0.5 so that blending has a visible effect.
GLuint compileProgram(float red)
{
    const char* vertexSource = "attribute vec2 position;\n"
                               "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    char fragmentSource[160];
    std::snprintf(fragmentSource, sizeof fragmentSource,
                  "precision mediump float;\nvoid main() { gl_FragColor = vec4(%.2f, 0.5, 0.5, 0.5); }\n", red);
    const char* sources[2] = {vertexSource, fragmentSource};
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    GLuint program = Qe::gl.createProgram();
    for (int i = 0; i < 2; ++i) {
        GLuint shader = Qe::gl.createShader(kinds[i]);
        Qe::gl.shaderSource(shader, 1, &sources[i], nullptr);
        Qe::gl.compileShader(shader);
        Qe::gl.attachShader(program, shader);
        // GL only marks an attached shader for deletion and keeps it until the program goes, so
        // deleting the program later frees both shaders.
        Qe::gl.deleteShader(shader);
    }
    // A binding takes effect only at the next link, so it has to come first. Without it the linker
    // could choose another location for position.
    Qe::gl.bindAttribLocation(program, 0, "position");
    Qe::gl.linkProgram(program);
    return program;
}

void BM_SceneDraws_Llvmpipe(benchmark::State& state)
{
    Qe::Display display(Qe::DisplayConfig{64, 64});
    std::unique_ptr<Qe::GraphicsContext> context = QeBench::llvmpipeContext(display);
    if (!context) {
        state.SkipWithError("no GL context on llvmpipe");
        return;
    }
    Scene scene;
    for (int i = 0; i < 4; ++i)
        scene.programs[i] = compileProgram(0.25f * static_cast<float>(i));
    // A small triangle; every attribute reads the same buffer.
    const float vertices[] = {-0.1f, -0.1f, 0.1f, -0.1f, 0.0f, 0.1f};
    GLuint buffer = 0;
    Qe::gl.genBuffers(1, &buffer);
    Qe::gl.bindBuffer(GL_ARRAY_BUFFER, buffer);
    Qe::gl.bufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    // A null pointer means offset 0 in the buffer bound at the time of the call, so the bind above
    // must come first. All four attributes are set because the masks reach up to attribute 3.
    for (GLuint a = 0; a < 4; ++a)
        Qe::gl.vertexAttribPointer(a, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    context->setBackFrameBuffer();
    Qe::gl.viewport(0, 0, 64, 64);
    // llvmpipe compiles a shader variant for each state it first draws with:
    // both paths draw once before the clock runs.
    drawCached(*context, scene);
    drawDirect(scene);
    Qe::gl.finish();
    // The warm-up ended with direct calls the context didn't see, so its record is brought back in
    // line before the first timed draw.
    context->syncCachedStates();

    double cachedSeconds = 0;
    double directSeconds = 0;
    for (auto _ : state) {
        const double cached = secondsOf([&] {
            drawCached(*context, scene);
            // GL may queue work and return early. Waiting inside the timed span charges each path
            // for its own rendering and keeps it from spilling into the other's time.
            Qe::gl.finish();
        });
        directSeconds += secondsOf([&] {
            drawDirect(scene);
            Qe::gl.finish();
        });
        // The direct path leaves GL off the cache's picture.
        context->syncCachedStates();
        cachedSeconds += cached;
        state.SetIterationTime(cached);
    }
    report(state, scene, cachedSeconds, directSeconds);
    // The context is declared at the top of the function and so is still alive here, as deleting
    // GL objects requires.
    Qe::gl.deleteBuffers(1, &buffer);
    for (GLuint program : scene.programs)
        Qe::gl.deleteProgram(program);
}
BENCHMARK(BM_SceneDraws_Llvmpipe)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
