// The effect compile: a generated 2,000-line effect source preprocessed
// (nine platform names), parsed and cut into its vertex and fragment
// shaders, beside Mesa compiling those two shaders (glCompileShader on
// llvmpipe). Counters: ms per job on each side and the engine's share of
// Mesa's time (engine_over_mesa; the aim is below 0.1).
//
// The GL context is a surfaceless EGL + GLES2 context made here; it should
// become the engine's headless graphics context once that exists. Without
// a context the Mesa half reports why and is skipped.
#include <benchmark/benchmark.h>

#include "qe/EffectMaterial.h"
#include "qe/EffectMaterialCompiler.h"

#if QE_BENCH_HAVE_GLES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

const char* const kPlatformNames[] = {
    "QE_XBOX360", "QE_WIIU", "QE_D3D11", "QE_OPENGL_ES", "QE_GLSL", "QE_CgQeMaterial", "QE_PS3", "QE_PSP2", "QE_CTR",
};

// An effect of about `lines` lines in the style of the game's materials:
// platform switches, shared declarations, helper functions in a vertex and
// a fragment section written with the effect code's type names, samplers
// and two techniques.
std::string makeEffect(int helpers);

std::string makeEffectOfLines(int lines)
{
    // 24 lines per helper (both sections, the calls included) on a frame of
    // about 110 lines.
    int helpers = (lines - 110) / 24;
    std::string s = makeEffect(helpers);
    while (std::count(s.begin(), s.end(), '\n') < lines)
        s = makeEffect(++helpers);
    return s;
}

std::string makeEffect(int helpers)
{
    std::string s = "// Generated effect: helpers in both sections, every platform switch.\n";
    for (const char* name : kPlatformNames) {
        s += std::string("#ifdef ") + name + "\n#define PLATFORM_WORD_" + name + " 1\n#else\n/* not " + name +
             " */\n#endif\n";
    }
    s += "#ifdef QE_GLSL\n"
         "precision mediump float;\n"
         "#define tex2D texture2D\n"
         "#define saturate(x) clamp(x, 0.0, 1.0)\n"
         "#define mul(a, b) ((b) * (a))\n"
         "#define pos4_t highp vec4\n"
         "#define color4_t lowp vec4\n"
         "#define color3_t lowp vec3\n"
         "#else\n"
         "#error GLSL only\n"
         "#endif\n"
         "uniform highp mat4 worldViewProj;\n"
         "uniform lowp vec4 ambientColor;\n"
         "uniform lowp vec3 lightDiffuseColor;\n"
         "uniform mediump vec3 lightDir;\n"
         "uniform sampler2D diffuseMap;\n"
         "varying mediump vec2 v_tex;\n"
         "varying lowp vec4 o_color;\n\n"
         "// QEBEGIN mainVS\n"
         "attribute vec3 pos;\nattribute vec3 normal;\nattribute vec2 tex;\n";
    for (int k = 0; k < helpers; ++k) {
        const std::string n = std::to_string(k);
        s += "/* transform " + n + ": a slightly moved copy of the position */\n"
             "highp vec4 transform" + n + "(vec3 p)\n{\n"
             "    highp vec4 w = mul(pos4_t(p, 1.0), worldViewProj);\n"
             "    lowp vec3 c = color3_t(1.0, 0.5, 0.25);\n"
             "#ifdef QE_D3D11\n    w.y = -w.y;\n#endif\n"
             "    w.xyz += c * " + n + ".0 * 0.0001; // keep the helpers apart\n"
             "    return w;\n}\n";
    }
    s += "void main()\n{\n    highp vec4 sum = vec4(0.0);\n";
    for (int k = 0; k < helpers; ++k)
        s += "    sum += transform" + std::to_string(k) + "(pos);\n";
    s += "    gl_Position = sum / " + std::to_string(helpers) + ".0;\n"
         "    lowp float light = saturate(dot(normal, -lightDir));\n"
         "    o_color = vec4(ambientColor.rgb + lightDiffuseColor * light, ambientColor.a);\n"
         "    v_tex = tex;\n}\n// QEEND\n\n"
         "// QEBEGIN mainPS\n";
    for (int k = 0; k < helpers; ++k) {
        const std::string n = std::to_string(k);
        s += "/* shade " + n + ": one more texture read */\n"
             "lowp vec4 shade" + n + "(mediump vec2 uv)\n{\n"
             "    lowp vec4 c = color4_t(tex2D(diffuseMap, uv + vec2(" + n + ".0 * 0.01)));\n"
             "    lowp float a = saturate(c.a * 0.5);\n"
             "#ifdef QE_PS3\n    a = 1.0;\n#endif\n"
             "    c.rgb *= lightDiffuseColor * a;\n"
             "    return c;\n}\n";
    }
    s += "void main()\n{\n    lowp vec4 sum = vec4(0.0);\n";
    for (int k = 0; k < helpers; ++k)
        s += "    sum += shade" + std::to_string(k) + "(v_tex);\n";
    s += "    gl_FragColor = sum * o_color;\n}\n// QEEND\n\n"
         "technique Blended\n{\n    pass P0\n    {\n"
         "        VertexShader = compile vs_2_0 mainVS();\n"
         "        PixelShader = compile ps_2_0 mainPS();\n"
         "        QeBlend = blend;\n        DepthFunc = LEqual;\n    }\n}\n"
         "sampler2D diffuseMap = sampler_state { AddressU = Wrap; MinFilter = Linear; };\n"
         "technique Opaque\n{\n    pass P0\n    {\n"
         "        VertexShader = compile vs_2_0 mainVS();\n"
         "        PixelShader = compile ps_2_0 mainPS();\n"
         "        QeCullFace = back;\n        QeAlphaRef = 0.25;\n    }\n}\n";
    return s;
}

int countLines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

struct Effect {
    std::string source = makeEffectOfLines(2000);
    Qe::String vertex;
    Qe::String fragment;

    // The engine's job: compile without the cache, cut both shaders.
    bool compile()
    {
        Qe::EffectMaterialCompiler::ParserNode node;
        Qe::TextFileMessages messages;
        if (!Qe::EffectMaterialCompiler::compile(Qe::ConstString(source.data(), static_cast<s32>(source.size())),
                                                 "bench.fx", node, messages))
            return false;
        const Qe::EffectMaterial::Pass& pass = node.techniques[0].passes[0];
        Qe::EffectMaterial::getFilteredShaderCode(node.shaderCode, pass.vertexFunction, false, vertex);
        Qe::EffectMaterial::getFilteredShaderCode(node.shaderCode, pass.fragmentFunction, false, fragment);
        return true;
    }
};

Effect& effect()
{
    static Effect e;
    return e;
}

double g_mesaMs = 0;  // Mesa's time per job, measured first in the run

// Wall milliseconds per iteration of a benchmark loop.
class JobTimer {
public:
    JobTimer() : m_start(std::chrono::steady_clock::now()) {}
    double msPer(benchmark::IterationCount iterations) const
    {
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - m_start;
        return iterations > 0 ? elapsed.count() / static_cast<double>(iterations) : 0.0;
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

#if QE_BENCH_HAVE_GLES

// A surfaceless EGL display and GLES2 context on Mesa's software renderer.
struct GlContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::string failure;

    GlContext()
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);  // every compile is a real one
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            failure = "no eglGetPlatformDisplayEXT";
            return;
        }
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0;
        EGLint minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
            failure = "no surfaceless EGL display";
            display = EGL_NO_DISPLAY;
            return;
        }
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configs = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1)
            config = nullptr;  // EGL_KHR_no_config_context
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            failure = "no GLES2 context";
            context = EGL_NO_CONTEXT;
        }
    }
    bool ok() const { return context != EGL_NO_CONTEXT; }
};

// Compiles one shader; an empty string on success, else the info log.
std::string compileShader(GLenum type, const Qe::String& text)
{
    const GLuint shader = glCreateShader(type);
    const GLchar* sources[] = {text.data()};
    const GLint lengths[] = {text.length()};
    glShaderSource(shader, 1, sources, lengths);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    std::string log;
    if (!status) {
        char buffer[2048] = {};
        glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
        log = buffer[0] ? buffer : "compile failed";
    }
    glDeleteShader(shader);
    return log;
}

void BM_MesaCompileShaders(benchmark::State& state)
{
    // Kept until the process ends: the driver stays loaded, so the leak
    // checker of the test build can name (and pass over) its own allocations.
    static GlContext* gl = new GlContext;
    if (!gl->ok()) {
        state.SkipWithError(("Mesa half skipped: " + gl->failure).c_str());
        return;
    }
    Effect& e = effect();
    if (!e.compile()) {
        state.SkipWithError("the generated effect does not compile");
        return;
    }
    const JobTimer timer;
    for (auto _ : state) {
        const std::string vs = compileShader(GL_VERTEX_SHADER, e.vertex);
        const std::string fs = compileShader(GL_FRAGMENT_SHADER, e.fragment);
        if (!vs.empty() || !fs.empty()) {
            state.SkipWithError(("Mesa rejects the filtered shaders: " + vs + fs).c_str());
            return;
        }
    }
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    state.SetLabel(renderer ? renderer : "");
    g_mesaMs = timer.msPer(state.iterations());
    state.counters["ms"] = g_mesaMs;
}
BENCHMARK(BM_MesaCompileShaders)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

void BM_EffectCompileAndFilter(benchmark::State& state)
{
    Effect& e = effect();
    const JobTimer timer;
    for (auto _ : state) {
        if (!e.compile()) {
            state.SkipWithError("the generated effect does not compile");
            return;
        }
        benchmark::DoNotOptimize(e.vertex.data());
    }
    state.counters["source_lines"] = countLines(e.source);
    const double ms = timer.msPer(state.iterations());
    state.counters["ms"] = ms;
    if (g_mesaMs > 0)
        state.counters["engine_over_mesa"] = ms / g_mesaMs;
}
BENCHMARK(BM_EffectCompileAndFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

#if QE_BENCH_HAVE_GLES
// Mesa's drivers keep allocations for the life of the process; the test
// build's leak checker is told to pass over them (and only them).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgallium\nleak:_dri.so\nleak:libLLVM\nleak:libEGL_mesa\nleak:libglapi\nleak:libGLESv2\n"
           "leak:libEGL.so\nleak:libGLdispatch\n";
}
#endif

} }  // namespace QE_TEST_FILE_SCOPE
