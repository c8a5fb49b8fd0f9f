#pragma once
// The GLSL cache of one graphics context: compiled vertex shaders, fragment
// shaders and linked programs with use counts, so materials that use the
// same shader text share one GL object. Creating raises a use count (or
// compiles on a miss), deleting lowers it, and only `cleanup` deletes GL
// objects, once after each stage switch, so the next stage finds the
// shaders it shares with the last one still compiled.
//
// Main thread, with the context current; no lock.
#include "qe/Array.h"
#include "qe/Gl.h"
#include "qe/Log.h"
#include "qe/String.h"
#include "qe/Types.h"

namespace Qe {

class GraphicsContext;

// Compile and link failures, with GL's info log; refused parameters.
extern Log log_glsl;

// A shader text's identity: the three Jenkins words (with the length mixed
// in) and its CRC-32. Texts are the same shader when all four are equal.
struct ShaderKey {
    u32 words[4];

    bool operator==(const ShaderKey& other) const {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
               words[3] == other.words[3];
    }
};

ShaderKey shaderKey(ConstString text);

// Compiles one shader of `kind` from the text (one string, its explicit
// length); links a program. A failure logs GL's info log in one line,
// naming `owner` when given, and gives 0 (the shader is deleted) or false;
// the caller decides: the engine's own texts stop the program, a model's
// effect leaves only its material undrawn.
GLuint compileShader_(GLenum kind, ConstString text, ConstString owner = ConstString());
bool linkProgram_(GLuint program, ConstString owner = ConstString());

class GlslManager {
public:
    struct ShaderEntry {
        ShaderKey key;
        u32 shader;
        s32 uses;
    };
    struct ProgramEntry {
        u32 vertexShader;
        u32 fragmentShader;
        u32 program;
        s32 uses;
    };

    explicit GlslManager(GraphicsContext& context_) : context(&context_) {}
    GlslManager(const GlslManager&) = delete;
    GlslManager& operator=(const GlslManager&) = delete;

    // The GL name of the compiled text, shared when cached; 0 when it does
    // not compile (logged with `owner`, not cached).
    int createVertexShader(ConstString code, ConstString owner = ConstString());
    int createFragmentShader(ConstString code, ConstString owner = ConstString());
    // The program of exactly this pair, shared when cached; 0 when either
    // shader is 0 or the pair does not link (logged, not cached). No
    // attribute locations are bound here; the material asks GL after
    // linking.
    int createProgram(int vertexShader, int fragmentShader, ConstString owner = ConstString());
    // One use less; a name the cache does not hold is a fatal error.
    void deleteVertexShader(int shader);
    void deleteFragmentShader(int shader);
    void deleteProgram(int program);
    // Deletes the GL objects nobody uses: vertex shaders, then fragment
    // shaders, then programs. The last entry moves into a freed place.
    void cleanup();

    // How a text's key is computed; a test may put a key with colliding
    // words in its place.
    ShaderKey (*keyOf)(ConstString text) = &shaderKey;

    GraphicsContext* context;
    DynamicArray<ShaderEntry> vertexShaders;
    DynamicArray<ShaderEntry> fragmentShaders;
    DynamicArray<ProgramEntry> programs;

private:
    int createShader_(DynamicArray<ShaderEntry>& list, GLenum kind, ConstString code, ConstString owner);
};

} // namespace Qe
