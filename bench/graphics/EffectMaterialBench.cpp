// 10,000 draws alternating two effect materials, each with four parameters
// (a float, two-, three- and four-float vectors), drawn the way the scene
// renderer does: begin, beginPass, setPass, the draw, endPass, end. Beside
// it the same GL calls issued directly, as a renderer without materials
// would: program, four uniforms, two matrices, the draw. Once on a counting
// GL table (the CPU cost alone) and once on llvmpipe. Counters: µs and GL
// calls per draw of each path and their ratios (material / direct).
#include <benchmark/benchmark.h>

#include "qe/EffectMaterial.h"
#include "qe/EffectMaterialCompiler.h"
#include "qe/GlRecorder.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "../support/Llvmpipe.h"
#include "qe/MaterialManager.h"
#include "qe/MaterialRepository.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Times one sequence of draws along two paths that share their programs, uniform values and
// matrices, so that the difference is the cost of the material layer. Scene builds and uploads two
// materials; directProgramOf then reads the program and uniform locations out of their uploaded
// data, so it can run only after that. run warms up both paths, times them in turn in each
// iteration, and afterwards counts their GL calls outside the timing. The two benchmark functions
// differ in the GL table behind Qe::gl and in the recorder they pass, which decides whether run
// waits for the drawing to finish.
constexpr int DrawCount = 10000;

// The variant becomes the alpha factor of the pixel shader, 0.5 for variant 0 and 1.5 for variant
// 1, so the two materials never have the same text.
std::string sourceOf(int variant)
{
    return "precision mediump float;\n"
           "uniform float gloss;\nuniform vec2 offset;\nuniform vec3 tint;\nuniform vec4 base;\n"
           "uniform mat4 world;\nuniform mat4 worldViewProjection;\n"
           "// QEBEGIN vs\nattribute vec4 pos;\n"
           "void main() { gl_Position = worldViewProjection * world * pos + vec4(offset, 0.0, 0.0); }\n// QEEND\n"
           "// QEBEGIN ps\nvoid main() { gl_FragColor = base * vec4(tint * gloss, " +
           std::to_string(variant) + ".5); }\n// QEEND\n"
           "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }\n";
}

// Values go in by component index from 0, so the list's length has to match the kind of the
// parameter.
void setFloats(Qe::EffectMaterial::Parameter& p, std::initializer_list<float> values)
{
    int i = 0;
    for (float v : values)
        p.setFloatValue(i++, v);
}

// A material made as the loader would leave it, compiled from its source.
Qe::EffectMaterial* makeMaterial(int variant)
{
    auto* m = new Qe::EffectMaterial;
    const std::string source = sourceOf(variant);
    Qe::ConstString code;
    Qe::StaticArrayBase<Qe::EffectMaterial::Sampler> samplers;
    Qe::StaticArrayBase<Qe::EffectMaterial::Technique> techniques;
    Qe::effectMaterialCompiler.parse(Qe::ConstString(source.data(), static_cast<s32>(source.size())), "", code,
                                     samplers, techniques);
    m->shaderCode.set(code.data(), code.length());
    m->techniques = techniques;
    // This order is a contract: drawDirect and directProgramOf address the parameters by index, 0
    // gloss to 3 base, and not by name. Reordering means changing the uniform calls there too.
    const char* names[4] = {"gloss", "offset", "tint", "base"};
    const s32 kinds[4] = {Qe::EffectMaterial::Kind_Float, Qe::EffectMaterial::Kind_Float2,
                          Qe::EffectMaterial::Kind_Float3, Qe::EffectMaterial::Kind_Float4};
    m->parameters.resize(4);
    for (int i = 0; i < 4; ++i) {
        m->parameters[i].name = names[i];
        m->parameters[i].kind = kinds[i];
    }
    setFloats(m->parameters[0], {0.8f});
    // Offset is 0 for variant 0 and 0.01 for variant 1, so this uniform really changes from one
    // draw to the next.
    setFloats(m->parameters[1], {0.01f * variant, 0.0f});
    setFloats(m->parameters[2], {1.0f, 0.5f, 0.25f});
    setFloats(m->parameters[3], {0.5f, 0.5f, 0.5f, 1.0f});
    Qe::materialRepository.add(*m, true);
    return m;
}

struct Scene {
    Qe::SharedPointer<Qe::EffectMaterial> materials[2];
    // Three 4 x 4 matrices end to end. The direct path reads world at 0 and worldViewProjection at
    // 32; the sixteen floats between them stay zero.
    float matrices[48] = {};
    const float triangle[12] = {-0.1f, -0.1f, 0, 1, 0.1f, -0.1f, 0, 1, 0, 0.1f, 0, 1};

    explicit Scene(Qe::GraphicsContext& context)
    {
        // A step of 5 walks the diagonal (0, 5, 10, 15), which makes the first and third matrices
        // identities.
        for (int i = 0; i < 16; i += 5)
            matrices[i] = matrices[32 + i] = 1.0f;
        for (int v = 0; v < 2; ++v) {
            materials[v] = makeMaterial(v);
            materials[v]->upload(context, false);
        }
    }
};

void drawMaterials(Qe::Graphics& graphics, Scene& scene)
{
    Qe::GraphicsContext& context = *graphics.context;
    for (int i = 0; i < DrawCount; ++i) {
        // The low bit alternates the materials, so no draw follows one of the same material and
        // neither path can gain from a repeated program.
        const Qe::EffectMaterial& m = *scene.materials[i & 1];
        const int passes = m.begin(context, 0);
        for (int p = 0; p < passes; ++p) {
            Qe::PassParameters_* pass = m.beginPass(context, p);
            m.setPass(graphics, pass, scene.matrices, 0);
            Qe::gl.drawArrays(GL_TRIANGLES, 0, 3);
            m.endPass(context, p);
        }
        m.end(context, 0);
    }
}

// The calls the material path makes, with the locations looked up once.
struct DirectProgram {
    GLuint program;
    // Indices 0 to 3 follow the order of the material's parameters, 4 is world and 5 is
    // worldViewProjection.
    GLint locations[6];
};

void drawDirect(const DirectProgram (&programs)[2], const Scene& scene)
{
    for (int i = 0; i < DrawCount; ++i) {
        const DirectProgram& d = programs[i & 1];
        const Qe::EffectMaterial& m = *scene.materials[i & 1];
        // Values are read from the material on every draw, so both paths send the same numbers.
        // Only gloss is loaded through a pointer first, since uniform1f takes a value and not an
        // address.
        const float* v0 = reinterpret_cast<const float*>(m.parameters[0].value);
        Qe::gl.useProgram(d.program);
        Qe::gl.uniform1f(d.locations[0], v0[0]);
        Qe::gl.uniform2fv(d.locations[1], 1, reinterpret_cast<const float*>(m.parameters[1].value));
        Qe::gl.uniform3fv(d.locations[2], 1, reinterpret_cast<const float*>(m.parameters[2].value));
        Qe::gl.uniform4fv(d.locations[3], 1, reinterpret_cast<const float*>(m.parameters[3].value));
        Qe::gl.uniformMatrix4fv(d.locations[4], 1, GL_FALSE, scene.matrices);
        Qe::gl.uniformMatrix4fv(d.locations[5], 1, GL_FALSE, scene.matrices + 32);
        Qe::gl.drawArrays(GL_TRIANGLES, 0, 3);
    }
}

DirectProgram directProgramOf(Qe::GraphicsContext& context, const Scene& scene, int v)
{
    // The upload left its per-context data in the manager's entry at the material's slot. The
    // program in it is borrowed, not created here, so the result must not be used once the
    // material is removed from the context.
    auto* data = static_cast<Qe::EffectMaterial::ContextData*>(
        context.materialManager->entries[scene.materials[v]->slot].data);
    // The source declares one technique with one pass, so index 0 of each is the whole material.
    const Qe::PassParameters& pass = data->techniques[0].passes[0];
    DirectProgram d{pass.program, {}};
    for (int i = 0; i < 4; ++i)
        d.locations[i] = pass.parameterLocations[i];
    d.locations[4] = pass.uniforms[Qe::PassParameters_::Uniform_World];
    d.locations[5] = pass.uniforms[Qe::PassParameters_::Uniform_WorldViewProjection];
    return d;
}

// Measures wall time on a clock that never steps back. Work that draws must end with its own
// finish, or time spent on queued drawing would fall to whatever is measured next.
double secondsOf(auto&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A null counter means real drawing that has to be waited for; otherwise it is the recorder of the
// counting table.
void run(benchmark::State& state, Qe::GraphicsContext& context, Qe::GlRecorder* counter)
{
    Qe::materialRepository.shutdown();
    Qe::Graphics graphics(context);
    {
        // The enclosing block drops the scene's references to the materials before the repository
        // is shut down at the end.
        Scene scene(context);
        const DirectProgram programs[2] = {directProgramOf(context, scene, 0), directProgramOf(context, scene, 1)};
        // Each path waits for its own drawing; one round first so that
        // llvmpipe has built its shader variants before anything is timed.
        const auto finish = [&] {
            // The counting table draws nothing, so there is nothing to wait for.
            if (!counter)
                Qe::gl.finish();
        };
        drawMaterials(graphics, scene);
        drawDirect(programs, scene);
        finish();
        double materialSeconds = 0;
        double directSeconds = 0;
        for (auto _ : state) {
            const double ours = secondsOf([&] {
                drawMaterials(graphics, scene);
                finish();
            });
            directSeconds += secondsOf([&] {
                drawDirect(programs, scene);
                finish();
            });
            materialSeconds += ours;
            // Only the material path becomes the benchmark's reported time, for 10,000 draws an
            // iteration; the direct path shows up in the counters alone.
            state.SetIterationTime(ours);
        }
        // GL calls per draw, counted once on a counting table.
        Qe::GlRecorder calls;
        calls.keepCalls = false;
        // Makes this table report the same uniforms as absent as the caller's does.
        if (counter)
            calls.absentUniforms = counter->absentUniforms;
        drawMaterials(graphics, scene);
        const double materialCalls = static_cast<double>(calls.callCount()) / DrawCount;
        // Without the clear, the direct count would include the material path's calls. The direct
        // path makes eight calls a draw: one program, four parameters, two matrices, one draw.
        calls.clear();
        drawDirect(programs, scene);
        const double directCalls = static_cast<double>(calls.callCount()) / DrawCount;

        // Total draws timed on each path: 50 iterations give 500,000, so 0.25 s in all would be
        // 0.5 µs per draw.
        const double n = static_cast<double>(state.iterations()) * DrawCount;
        state.counters["material_us_per_draw"] = materialSeconds * 1e6 / n;
        state.counters["direct_us_per_draw"] = directSeconds * 1e6 / n;
        state.counters["time_ratio"] = directSeconds > 0 ? materialSeconds / directSeconds : 0.0;
        state.counters["material_calls_per_draw"] = materialCalls;
        state.counters["direct_calls_per_draw"] = directCalls;
        state.counters["calls_ratio"] = directCalls > 0 ? materialCalls / directCalls : 0.0;
        // Has to happen while the context still exists and after the last use of the programs
        // copied above.
        for (auto& m : scene.materials)
            m->removeFrom(context);
    }
    Qe::materialRepository.shutdown();
}

void BM_EffectMaterialDraws_CountingGl(benchmark::State& state)
{
    // Declared before the display and context, so it outlives both.
    Qe::GlRecorder recorder;
    recorder.keepCalls = false;
    // As GL answers for these programs: only the uniforms they use exist.
    for (const char* name : {"worldInverseTranspose", "worldView", "worldViewInverse", "viewInverse",
                             "viewProjection", "worldViewThirdRow", "worldCameraPosition", "jointMatrices"})
        recorder.absentUniforms.add(name);
    Qe::Display display(Qe::DisplayConfig{64, 64});
    Qe::GraphicsContext context(display, nullptr);
    run(state, context, &recorder);
}
BENCHMARK(BM_EffectMaterialDraws_CountingGl)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EffectMaterialDraws_Llvmpipe(benchmark::State& state)
{
    Qe::Display display(Qe::DisplayConfig{64, 64});
    std::unique_ptr<Qe::GraphicsContext> context = QeBench::llvmpipeContext(display);
    // Leaves before any GL call is made, since there would be no context to receive it.
    if (!context) {
        state.SkipWithError("no GL context on llvmpipe");
        return;
    }
    // One small triangle from a buffer at attribute 0 for every draw.
    const float vertices[] = {-0.1f, -0.1f, 0, 1, 0.1f, -0.1f, 0, 1, 0, 0.1f, 0, 1};
    GLuint buffer = 0;
    Qe::gl.genBuffers(1, &buffer);
    Qe::gl.bindBuffer(GL_ARRAY_BUFFER, buffer);
    Qe::gl.bufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    // Stride 0 means tightly packed, and the null pointer is offset 0 in the bound buffer, so the
    // bind has to come first.
    Qe::gl.vertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    Qe::gl.enableVertexAttribArray(0);
    run(state, *context, nullptr);
    // Runs while the context is still alive; it is destroyed only on return.
    Qe::gl.deleteBuffers(1, &buffer);
}
BENCHMARK(BM_EffectMaterialDraws_Llvmpipe)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
