// The per-context GLSL cache, and the compile and link steps every GL
// program of the engine goes through.
#include "qe/GlslManager.h"

#include "qe/Checksum.h"
#include "qe/Fatal.h"
#include "qe/Log.h"

namespace Qe {

// Turns shader text into GL shaders and programs and shares them, so that equal text or an equal
// shader pair costs one compile or link. A create call looks for its key in a list, counts one
// more use on a hit, and otherwise goes through compileShader_ or linkProgram_, adding only what
// succeeded. The delete calls merely lower the use count; cleanup() is what frees entries with no
// uses left. Failure reaches the caller as 0 or false, with GL's info log written to log_glsl.
Log log_glsl(log_qe, "glsl", NOTICE);

namespace {

u32 loadLittleEndian32(const unsigned char* p)
{
    // Built from single bytes, so neither the alignment of p nor the host's byte order matters: 01
    // 02 03 04 gives 0x04030201.
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

// JenkinsHasher::mix, here where the compiler can keep the words in
// registers across the loop (the hasher's own is out of line).
inline void mixWords(u32& a, u32& b, u32& c)
{
    // The u32 wraparound is part of the hash. Shifts and order must stay equal to
    // JenkinsHasher::mix, or a text's key would differ from the one the hasher computes alone.
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}

} // namespace

// A cache hit costs this key, so the whole 12-byte groups are taken a word
// at a time: the same words JenkinsHasher::add builds byte by byte, several
// times faster on a long text. The hasher takes the tail.
ShaderKey shaderKey(ConstString text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // Null or empty text gives n = 0: the loop is skipped and the key comes from the hasher's
    // starting state and a checksum of no bytes.
    const int n = p && text.length() > 0 ? text.length() : 0;
    // For 30 bytes whole is 24: two rounds of the loop, then 6 bytes left for hasher.add.
    const int whole = n - n % 12;
    JenkinsHasher hasher;
    u32 a = hasher.m_a, b = hasher.m_b, c = hasher.m_c;
    for (int i = 0; i < whole; i += 12) {
        a += loadLittleEndian32(p + i);
        b += loadLittleEndian32(p + i + 4);
        c += loadLittleEndian32(p + i + 8);
        mixWords(a, b, c);
    }
    // Puts the hasher in the state it would have after taking the whole groups itself, so that add
    // carries on from there with the tail.
    hasher.m_a = a;
    hasher.m_b = b;
    hasher.m_c = c;
    hasher.m_total = whole;
    hasher.add(p + whole, n - whole);
    ShaderKey key;
    hasher.getValue(key.words[0], key.words[1], key.words[2]);
    // The checksum covers the full text, not just the tail, and so backs up the three hash words
    // with an independent one.
    key.words[3] = crc32(p, n);
    return key;
}

namespace {

// GL's info log of a shader or program, in one line that names who asked
// for it when `owner` is given.
template <class GetLength, class GetLog>
void logInfoLog(ConstString owner, const char* what, GetLength getLength, GetLog getLog)
{
    GLint length = 0;
    getLength(&length);
    DynamicArray<char> buffer;
    GLsizei written = 0;
    // GL counts the closing zero in the length, so 1 means an empty log and the fallback text is
    // used.
    if (length > 1) {
        buffer.resize(length);
        getLog(length, &written, buffer.items);
        // Keeps the PureString inside the buffer whatever count GL reported.
        if (written < 0 || written >= length)
            written = length - 1;
    }
    const PureString info = written > 0 ? PureString(buffer.items, written) : PureString("GL gave no info log");
    if (owner.length() > 0)
        log_glsl.write(ERROR, "%n: %n failed: %n", owner, what, info);
    else
        log_glsl.write(ERROR, "%n failed: %n", what, info);
}

} // namespace

// Returns 0 on failure, after logging it and deleting the shader. If createShader itself gives 0,
// the status query leaves compiled at GL_FALSE and the same path is taken.
GLuint compileShader_(GLenum kind, ConstString text, ConstString owner)
{
    const GLuint shader = gl.createShader(kind);
    const GLchar* source = text.data();
    const GLint length = text.length();
    // The explicit length means the text needs no closing zero.
    gl.shaderSource(shader, 1, &source, &length);
    gl.compileShader(shader);
    GLint compiled = GL_FALSE;
    gl.getShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    const char* what = kind == GL_VERTEX_SHADER ? "vertex shader compile" : "fragment shader compile";
    logInfoLog(
        owner, what, [&](GLint* n) { gl.getShaderiv(shader, GL_INFO_LOG_LENGTH, n); },
        [&](GLsizei size, GLsizei* written, GLchar* out) { gl.getShaderInfoLog(shader, size, written, out); });
    gl.deleteShader(shader);
    return 0;
}

// On failure the program is left alive; deleting it is up to the caller, as createProgram does.
bool linkProgram_(GLuint program, ConstString owner)
{
    gl.linkProgram(program);
    GLint linked = GL_FALSE;
    gl.getProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked)
        return true;
    logInfoLog(
        owner, "program link", [&](GLint* n) { gl.getProgramiv(program, GL_INFO_LOG_LENGTH, n); },
        [&](GLsizei size, GLsizei* written, GLchar* out) { gl.getProgramInfoLog(program, size, written, out); });
    return false;
}

int GlslManager::createShader_(DynamicArray<ShaderEntry>& list, GLenum kind, ConstString code, ConstString owner)
{
    const ShaderKey key = keyOf(code);
    for (ShaderEntry& entry : list) {
        // The key alone decides a hit; the texts are not kept or compared. On a hit owner goes
        // unused, since it serves only the failure message.
        if (entry.key == key) {
            ++entry.uses;
            return static_cast<int>(entry.shader);
        }
    }
    const GLuint shader = compileShader_(kind, code, owner);
    // A text that does not compile is not cached: nothing holds it.
    if (shader)
        list.add(ShaderEntry{key, shader, 1});
    return static_cast<int>(shader);
}

int GlslManager::createVertexShader(ConstString code, ConstString owner)
{
    // Each kind has its own list, so the same text asked for as both kinds never yields a shader
    // of the wrong one.
    return createShader_(vertexShaders, GL_VERTEX_SHADER, code, owner);
}

int GlslManager::createFragmentShader(ConstString code, ConstString owner)
{
    return createShader_(fragmentShaders, GL_FRAGMENT_SHADER, code, owner);
}

int GlslManager::createProgram(int vertexShader, int fragmentShader, ConstString owner)
{
    // A shader that failed to compile arrives here as 0, and its error is already logged, so
    // nothing more is reported.
    if (vertexShader == 0 || fragmentShader == 0)
        return 0;
    const u32 v = static_cast<u32>(vertexShader);
    const u32 f = static_cast<u32>(fragmentShader);
    for (ProgramEntry& entry : programs) {
        // The pair of shader names is the key. The shaders' own use counts are not touched by a
        // program that uses them.
        if (entry.vertexShader == v && entry.fragmentShader == f) {
            ++entry.uses;
            return static_cast<int>(entry.program);
        }
    }
    const GLuint program = gl.createProgram();
    gl.attachShader(program, v);
    gl.attachShader(program, f);
    if (!linkProgram_(program, owner)) {
        // A failed link is not listed, so asking for the same pair again links again.
        gl.deleteProgram(program);
        return 0;
    }
    programs.add(ProgramEntry{v, f, program, 1});
    return static_cast<int>(program);
}

namespace {

// Only counts down. The GL object stays listed until cleanup(), so a create call before then can
// pick it up again without compiling. A name not in the list, such as the 0 of a failed create,
// ends in fatal.
template <class Entry>
void release(DynamicArray<Entry>& list, u32 Entry::*nameField, int name, const char* message)
{
    for (Entry& entry : list) {
        if (entry.*nameField == static_cast<u32>(name)) {
            --entry.uses;
            return;
        }
    }
    fatal(message);
}

template <class Entry, class Delete>
void sweep(DynamicArray<Entry>& list, u32 Entry::*nameField, Delete deleteObject)
{
    int i = 0;
    while (i < list.count) {
        if (list[i].uses != 0) {
            ++i;
            continue;
        }
        deleteObject(list[i].*nameField);
        // The last entry fills the gap and i stays put, because the moved entry must be checked
        // too. With uses 0, 2, 0 the first two rounds delete at index 0, and the entry with 2 uses
        // ends up there and is kept. List order is not preserved.
        if (i != list.count - 1)
            list[i] = list[list.count - 1];
        list.resize(list.count - 1);
    }
}

} // namespace

void GlslManager::deleteVertexShader(int shader)
{
    release(vertexShaders, &ShaderEntry::shader, shader, "GlslManager: deleting a vertex shader it does not hold");
}

void GlslManager::deleteFragmentShader(int shader)
{
    release(fragmentShaders, &ShaderEntry::shader, shader,
            "GlslManager: deleting a fragment shader it does not hold");
}

void GlslManager::deleteProgram(int program)
{
    release(programs, &ProgramEntry::program, program, "GlslManager: deleting a program it does not hold");
}

void GlslManager::cleanup()
{
    // Deleting a shader still attached to a kept program is fine for GL: it only marks the shader,
    // which goes away with the program. The owning context must be current for these calls.
    sweep(vertexShaders, &ShaderEntry::shader, [](u32 name) { gl.deleteShader(name); });
    sweep(fragmentShaders, &ShaderEntry::shader, [](u32 name) { gl.deleteShader(name); });
    sweep(programs, &ProgramEntry::program, [](u32 name) { gl.deleteProgram(name); });
}

} // namespace Qe
