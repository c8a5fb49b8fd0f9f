#pragma once
// A GL entry table that records the calls instead of drawing.
//
// While a GlRecorder is installed, `Qe::gl` points at its entries: each call
// is kept with its name and its arguments as numbers (a pointer to names or
// values gives its first element, other pointers 0), and the queries answer
// from the recorder's settings. Used where call order or counts are what is
// checked: the state cache, skipped calls, a small maximum texture size.
// With `keepCalls` off it only counts, for benchmarks. Recorders nest (the
// newest records); main thread only.
#include "qe/Array.h"
#include "qe/Gl.h"

namespace Qe {

struct GlCall {
    const char* name;  // the GL function's name, "glCullFace"
    s32 argumentCount;
    double arguments[9];

    double operator[](int i) const { return arguments[i]; }
};

class GlRecorder {
public:
    // Installs the recording table; the destructor puts the previous one back.
    GlRecorder();
    ~GlRecorder();
    GlRecorder(const GlRecorder&) = delete;
    GlRecorder& operator=(const GlRecorder&) = delete;

    // The calls so far (when keepCalls) and their number.
    const DynamicArray<GlCall>& calls() const { return m_calls; }
    s64 callCount() const { return m_callCount; }
    void clear();

    // The calls to one function, in order; how many there were.
    DynamicArray<GlCall> callsTo(const char* name) const;
    int countOf(const char* name) const;
    // The last call to `name` whose first arguments equal `prefix` (null when none).
    const GlCall* findLast(const char* name) const;
    const GlCall* findLast(const char* name, double first) const;
    const GlCall* findLast(const char* name, double first, double second) const;

    // What the queries answer.
    bool keepCalls = true;
    const char* extensions = "";  // GL_EXTENSIONS; null gives a missing string
    GLint maxTextureSize = 16384;
    GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE;

    // The data of the last glBufferData call (when keepCalls).
    DynamicArray<unsigned char> lastBufferData;
    // GL_UNPACK_ALIGNMENT as set; image calls read their data as GL would
    // with it (rows padded to it, the last row not), so a block shorter than
    // what GL reads shows under AddressSanitizer.
    GLint unpackAlignment = 4;
    u32 dataChecksum = 0;

    // Shader and program objects: whether compiles and links succeed, and
    // the info log they report.
    bool compileFails = false;
    bool linkFails = false;
    const char* infoLog = "";
    // Uniform locations: each name gets the next location when first asked
    // for, in any program; names listed here are absent (-1).
    DynamicArray<const char*> absentUniforms;
    GLint uniformLocation(const char* name);
    // Attribute locations: the names listed here, at their index in the
    // list; every other name is absent (-1).
    DynamicArray<const char*> presentAttributes;
    GLint attributeLocation(const char* name);

    // The vertices of the last glDrawArrays with client-side arrays (no
    // array buffer bound), per attribute: `size` floats per vertex (when
    // keepCalls). Empty for attributes without a float pointer.
    DynamicArray<float> lastDrawnAttribute[16];

    // For the entries: appends one call.
    void record(const char* name, int count, const double* arguments);
    GLuint nextName() { return ++m_lastName; }

    static GlRecorder* current;

private:
    GlFunctions m_previous;
    GlRecorder* m_previousRecorder;
    DynamicArray<GlCall> m_calls;
    s64 m_callCount = 0;
    GLuint m_lastName = 0;
    DynamicArray<const char*> m_uniformNames;

public:
    // Client-side attribute arrays as set, for the capture of drawn vertices.
    struct AttributePointer {
        GLint size = 0;
        GLenum type = 0;
        GLsizei stride = 0;
        const void* pointer = nullptr;
        bool fromBuffer = false;
    };
    AttributePointer attributePointers[16];
    GLuint arrayBuffer = 0;
    GLuint elementBuffer = 0;

    // glMapBufferOES answers null while set (a mapping the driver refuses).
    bool mapFails = false;
    // Buffer objects as glBufferData sized them; glMapBufferOES returns
    // storage of exactly that size, so a write past it shows under ASan.
    struct BufferStorage {
        GLuint name = 0;
        s64 size = 0;
        unsigned char* bytes = nullptr;
    };
    DynamicArray<BufferStorage> bufferStorage;
    BufferStorage& storageOf(GLuint name);
    DynamicArray<s32> storageIndexByName;  // by name: bufferStorage index + 1, 0 none
    // The bytes of the last unmapped buffer (when keepCalls), with its name.
    DynamicArray<unsigned char> lastUnmapped;
    GLuint lastUnmappedBuffer = 0;
};

} // namespace Qe
