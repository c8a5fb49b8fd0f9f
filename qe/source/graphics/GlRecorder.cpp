// The recording GL table.
#include "qe/GlRecorder.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace Qe {

// Stands in for a GL driver: while a GlRecorder lives, the global gl table points to fake
// functions that record calls and give answers taken from the recorder's fields. The fakes are
// plain functions without an object and reach their recorder through current, which must not be
// null while they are in use. Constructor and destructor save and restore both the table and
// current, so recorders can nest but must be destroyed in reverse order. With keepCalls off, calls
// are counted but not stored, while bindings, buffer sizes and the data checksum are still
// tracked.
GlRecorder* GlRecorder::current = nullptr;

namespace {

// Reduces an argument to one double. A pointer to integers gives its first element, or 0 when
// null, so deleting the two textures 7 and 9 is recorded as 2, 7. Other pointers give 0, as an
// address says nothing useful in a record.
template <class T>
double argumentValue(T value)
{
    if constexpr (std::is_same_v<T, const GLuint*> || std::is_same_v<T, GLuint*> ||
                  std::is_same_v<T, const GLenum*> || std::is_same_v<T, const GLint*>) {
        return value ? static_cast<double>(*value) : 0.0;
    } else if constexpr (std::is_pointer_v<T>) {
        return 0.0;
    } else {
        return static_cast<double>(value);
    }
}

// `Call{"glName"}(a, b)` records the call with its arguments.
struct Call {
    const char* name;

    template <class... A>
    void operator()(A... arguments) const {
        // glTexImage2D and glTexSubImage2D use all nine.
        static_assert(sizeof...(A) <= 9);
        // The extra element keeps the array from having size zero for a call without arguments,
        // such as glCreateProgram; the count passed on leaves it out.
        double values[sizeof...(A) + 1] = {argumentValue(arguments)..., 0.0};
        GlRecorder::current->record(name, static_cast<int>(sizeof...(A)), values);
    }
};

// Here args is the argument list with its parentheses, so the body becomes a call of the Call
// object with the same arguments.
#define QE_GL_PLAIN_FAKE(member, glName, params, args) \
    void GL_APIENTRY fake_##member params { Call{#glName} args; }
QE_GL_PLAIN_FUNCTIONS(QE_GL_PLAIN_FAKE)
#undef QE_GL_PLAIN_FAKE

void GL_APIENTRY fake_discardFramebufferEXT(GLenum target, GLsizei count, const GLenum* attachments)
{
    Call{"glDiscardFramebufferEXT"}(target, count, attachments);
}

void GL_APIENTRY fake_bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    Call{"glBufferData"}(target, size, data, usage);
    GlRecorder& recorder = *GlRecorder::current;
    if (!recorder.keepCalls)
        return;
    // Emptied even when no data follows, so bytes of an earlier call cannot be taken for this
    // one's.
    recorder.lastBufferData.resize(0);
    if (data && size > 0)
        recorder.lastBufferData.addArray(static_cast<const unsigned char*>(data), static_cast<int>(size));
}

// Reads `size` bytes, as the driver would, at about the speed a driver
// copies them: eight at a time, so a texture the program streams every
// frame (the dot-matrix faces) costs a benchmark on this table what it
// costs on a driver, not a multiply per byte.
void readData(const void* data, s64 size)
{
    if (!data)
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    u64 sum = 0;
    s64 i = 0;
    for (; i + 8 <= size; i += 8) {
        u64 word;
        std::memcpy(&word, bytes + i, 8);
        // The rotation makes the position of a word count; with xor alone, swapped words would
        // give the same sum.
        sum = std::rotl(sum, 7) ^ word;
    }
    for (; i < size; ++i)
        sum = std::rotl(sum, 7) ^ bytes[i];
    // Folds the upper half into the lower, so all 64 bits affect the 32-bit checksum. Being joined
    // by xor, it does not depend on the order of the uploads.
    GlRecorder::current->dataChecksum ^= static_cast<u32>(sum ^ (sum >> 32));
}

int bytesPerTexel(GLenum format, GLenum type)
{
    // Packed types hold the whole texel in two bytes whatever the format, so they are tested
    // before it. Below, each component counts as one byte.
    if (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 || type == GL_UNSIGNED_SHORT_5_6_5)
        return 2;
    switch (format) {
    case GL_LUMINANCE:
    case GL_ALPHA:
        return 1;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
        return 3;
    default:
        return 4;
    }
}

// Bytes GL reads for an image of w x h texels under the unpack alignment.
s64 imageBytes(GLsizei w, GLsizei h, GLenum format, GLenum type)
{
    if (w <= 0 || h <= 0)
        return 0;
    const s64 row = s64(w) * bytesPerTexel(format, type);
    const s64 alignment = GlRecorder::current->unpackAlignment;
    // Rounds the row up to the alignment. For 3 x 2 texels of GL_RGB at alignment 4, a row is 9
    // bytes and the pitch 12, which gives 12 * 1 + 9 = 21 bytes: the last row is read without its
    // padding.
    const s64 pitch = (row + alignment - 1) / alignment * alignment;
    return pitch * (h - 1) + row;
}

void GL_APIENTRY fake_compressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                           GLsizei height, GLint border, GLsizei imageSize, const void* data)
{
    Call{"glCompressedTexImage2D"}(target, level, internalformat, width, height, border, imageSize, data);
    readData(data, imageSize);
}

void GL_APIENTRY fake_pixelStorei(GLenum pname, GLint param)
{
    Call{"glPixelStorei"}(pname, param);
    // Kept because imageBytes() computes the row pitch from it, and divides by it.
    if (pname == GL_UNPACK_ALIGNMENT)
        GlRecorder::current->unpackAlignment = param;
}

void GL_APIENTRY fake_texImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                                 GLint border, GLenum format, GLenum type, const void* pixels)
{
    Call{"glTexImage2D"}(target, level, internalformat, width, height, border, format, type, pixels);
    readData(pixels, imageBytes(width, height, format, type));
}

void GL_APIENTRY fake_texSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                    GLsizei height, GLenum format, GLenum type, const void* pixels)
{
    Call{"glTexSubImage2D"}(target, level, xoffset, yoffset, width, height, format, type, pixels);
    readData(pixels, imageBytes(width, height, format, type));
}

GLenum GL_APIENTRY fake_checkFramebufferStatus(GLenum target)
{
    Call{"glCheckFramebufferStatus"}(target);
    return GlRecorder::current->framebufferStatus;
}

GLuint GL_APIENTRY fake_createProgram()
{
    Call{"glCreateProgram"}();
    return GlRecorder::current->nextName();
}

GLuint GL_APIENTRY fake_createShader(GLenum type)
{
    Call{"glCreateShader"}(type);
    return GlRecorder::current->nextName();
}

void generateNames(const char* name, GLsizei n, GLuint* names)
{
    // The names are made before the call is recorded, so the record holds the first new one: two
    // textures named 5 and 6 appear as 2, 5.
    for (GLsizei i = 0; i < n; ++i)
        names[i] = GlRecorder::current->nextName();
    Call{name}(n, static_cast<const GLuint*>(names));
}

void GL_APIENTRY fake_genBuffers(GLsizei n, GLuint* names) { generateNames("glGenBuffers", n, names); }
void GL_APIENTRY fake_genFramebuffers(GLsizei n, GLuint* names) { generateNames("glGenFramebuffers", n, names); }
void GL_APIENTRY fake_genRenderbuffers(GLsizei n, GLuint* names) { generateNames("glGenRenderbuffers", n, names); }
void GL_APIENTRY fake_genTextures(GLsizei n, GLuint* names) { generateNames("glGenTextures", n, names); }

void GL_APIENTRY fake_getBooleanv(GLenum pname, GLboolean* data)
{
    Call{"glGetBooleanv"}(pname);
    *data = GL_FALSE;
}

GLenum GL_APIENTRY fake_getError()
{
    // Not recorded, so a program that polls for errors does not change the call count.
    return GL_NO_ERROR;
}

void GL_APIENTRY fake_getIntegerv(GLenum pname, GLint* data)
{
    Call{"glGetIntegerv"}(pname);
    *data = pname == GL_MAX_TEXTURE_SIZE ? GlRecorder::current->maxTextureSize : 0;
}

// The recorder's info log, as GL hands it out: cut to the buffer, terminated.
void copyInfoLog(GLsizei bufSize, GLsizei* length, GLchar* infoLog)
{
    const char* text = GlRecorder::current->infoLog ? GlRecorder::current->infoLog : "";
    GLsizei n = static_cast<GLsizei>(std::strlen(text));
    // There is no room even for the terminator, so infoLog is not touched and may be null here.
    if (bufSize <= 0) {
        if (length) *length = 0;
        return;
    }
    // One byte is kept for the terminator: of a five-letter log, a buffer of 4 gets three letters
    // and a zero, and the reported length is 3.
    if (n > bufSize - 1) n = bufSize - 1;
    std::memcpy(infoLog, text, static_cast<size_t>(n));
    infoLog[n] = 0;
    if (length) *length = n;
}

GLint infoLogLength()
{
    const char* text = GlRecorder::current->infoLog ? GlRecorder::current->infoLog : "";
    // Counts the terminator, as GL does, so "abc" gives 4; an empty log gives 0 rather than 1.
    return text[0] ? static_cast<GLint>(std::strlen(text)) + 1 : 0;
}

void GL_APIENTRY fake_getProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog)
{
    Call{"glGetProgramInfoLog"}(program, bufSize);
    copyInfoLog(bufSize, length, infoLog);
}

void GL_APIENTRY fake_getProgramiv(GLuint program, GLenum pname, GLint* params)
{
    Call{"glGetProgramiv"}(program, pname);
    // linkFails makes the program under test take its error path. Queries other than the status
    // and the log length are answered with GL_TRUE, that is 1.
    if (pname == GL_LINK_STATUS)
        *params = GlRecorder::current->linkFails ? GL_FALSE : GL_TRUE;
    else if (pname == GL_INFO_LOG_LENGTH)
        *params = infoLogLength();
    else
        *params = GL_TRUE;
}

void GL_APIENTRY fake_getShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog)
{
    Call{"glGetShaderInfoLog"}(shader, bufSize);
    copyInfoLog(bufSize, length, infoLog);
}

void GL_APIENTRY fake_getShaderiv(GLuint shader, GLenum pname, GLint* params)
{
    Call{"glGetShaderiv"}(shader, pname);
    if (pname == GL_COMPILE_STATUS)
        *params = GlRecorder::current->compileFails ? GL_FALSE : GL_TRUE;
    else if (pname == GL_INFO_LOG_LENGTH)
        *params = infoLogLength();
    else
        *params = GL_TRUE;
}

const GLubyte* GL_APIENTRY fake_getString(GLenum name)
{
    Call{"glGetString"}(name);
    if (name == GL_EXTENSIONS)
        return reinterpret_cast<const GLubyte*>(GlRecorder::current->extensions);
    return reinterpret_cast<const GLubyte*>("recorder");
}

GLint GL_APIENTRY fake_getUniformLocation(GLuint program, const GLchar* name)
{
    // Looked up first so that the location can be recorded; the name itself is a character pointer
    // and would be recorded as 0.
    const GLint location = GlRecorder::current->uniformLocation(name);
    Call{"glGetUniformLocation"}(program, location);
    return location;
}

GLint GL_APIENTRY fake_getAttribLocation(GLuint program, const GLchar* name)
{
    // Unlike a uniform, an attribute gets no location on demand: a name that is not in
    // presentAttributes gives -1.
    const GLint location = GlRecorder::current->attributeLocation(name);
    Call{"glGetAttribLocation"}(program, location);
    return location;
}

// Uniform arrays are recorded as (location, count, the values of the first element).
template <int N>
void recordUniform(const char* name, GLint location, GLsizei count, const GLfloat* value)
{
    // Built by hand because Call would record the float pointer as 0. A glUniform3fv at location 4
    // with count 2 and first element (1, 2, 3) becomes the five values 4, 2, 1, 2, 3.
    double values[2 + N] = {static_cast<double>(location), static_cast<double>(count)};
    for (int i = 0; i < N; ++i)
        values[2 + i] = value ? value[i] : 0.0;
    GlRecorder::current->record(name, 2 + N, values);
}

void GL_APIENTRY fake_uniform1fv(GLint l, GLsizei n, const GLfloat* v) { recordUniform<1>("glUniform1fv", l, n, v); }
void GL_APIENTRY fake_uniform2fv(GLint l, GLsizei n, const GLfloat* v) { recordUniform<2>("glUniform2fv", l, n, v); }
void GL_APIENTRY fake_uniform3fv(GLint l, GLsizei n, const GLfloat* v) { recordUniform<3>("glUniform3fv", l, n, v); }
void GL_APIENTRY fake_uniform4fv(GLint l, GLsizei n, const GLfloat* v) { recordUniform<4>("glUniform4fv", l, n, v); }

void GL_APIENTRY fake_bindBufferTracking(GLenum target, GLuint buffer)
{
    Call{"glBindBuffer"}(target, buffer);
    if (target == GL_ARRAY_BUFFER)
        GlRecorder::current->arrayBuffer = buffer;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        GlRecorder::current->elementBuffer = buffer;
}

GLuint boundBuffer(GLenum target)
{
    const GlRecorder& r = *GlRecorder::current;
    // Other targets are not tracked and give 0, which the callers take as no buffer bound.
    return target == GL_ARRAY_BUFFER ? r.arrayBuffer : target == GL_ELEMENT_ARRAY_BUFFER ? r.elementBuffer : 0;
}

void GL_APIENTRY fake_bufferDataSizing(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    fake_bufferData(target, size, data, usage);
    const GLuint name = boundBuffer(target);
    if (!name)
        return;
    GlRecorder::BufferStorage& b = GlRecorder::current->storageOf(name);
    // Only the size is noted here, and the block is made at the first map. A new size frees the
    // old block, as it would be too small or too large; the same size keeps the block with its
    // contents.
    if (b.size != size) {
        delete[] b.bytes;
        b.bytes = nullptr;
        b.size = size;
    }
}

void* GL_APIENTRY fake_mapBufferOES(GLenum target, GLenum access)
{
    Call{"glMapBufferOES"}(target, access);
    GlRecorder& r = *GlRecorder::current;
    const GLuint name = boundBuffer(target);
    // Null is how GL reports a failed map, so mapFails lets a test drive the caller's fallback.
    if (r.mapFails || !name)
        return nullptr;
    GlRecorder::BufferStorage& b = r.storageOf(name);
    if (b.size <= 0)
        return nullptr;
    // Allocated at the first map, zeroed by the empty parentheses, and reused by later maps until
    // the size changes. The recorder owns it.
    if (!b.bytes)
        b.bytes = new unsigned char[static_cast<size_t>(b.size)]();
    return b.bytes;
}

GLboolean GL_APIENTRY fake_unmapBufferOES(GLenum target)
{
    Call{"glUnmapBufferOES"}(target);
    GlRecorder& r = *GlRecorder::current;
    const GLuint name = boundBuffer(target);
    r.lastUnmappedBuffer = name;
    r.lastUnmapped.resize(0);
    // Only a recorder that keeps calls keeps the bytes: a counting one
    // stands for a driver in benchmarks, whose unmap copies nothing.
    if (name && r.keepCalls) {
        const GlRecorder::BufferStorage& b = r.storageOf(name);
        // The whole buffer is copied, since GL is not told which bytes the program wrote.
        if (b.bytes && b.size > 0)
            r.lastUnmapped.addArray(b.bytes, static_cast<int>(b.size));
    }
    return GL_TRUE;
}

void GL_APIENTRY fake_vertexAttribPointerTracking(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                                  GLsizei stride, const void* pointer)
{
    Call{"glVertexAttribPointer"}(index, size, type, normalized, stride, pointer);
    GlRecorder& recorder = *GlRecorder::current;
    // Calls with a higher index are recorded above but not tracked, since the table has 16 slots.
    if (index >= 16)
        return;
    // Whether an array buffer is bound is noted now, because GL fixes the meaning of the pointer
    // at this call: with a buffer bound it is an offset, not an address.
    recorder.attributePointers[index] = {size, type, stride, pointer, recorder.arrayBuffer != 0};
}

// Copies the drawn vertices of every client-side float array, as GL reads them.
void GL_APIENTRY fake_drawArraysCapturing(GLenum mode, GLint first, GLsizei count)
{
    Call{"glDrawArrays"}(mode, first, count);
    GlRecorder& recorder = *GlRecorder::current;
    if (!recorder.keepCalls)
        return;
    for (int a = 0; a < 16; ++a) {
        DynamicArray<float>& out = recorder.lastDrawnAttribute[a];
        // Emptied before the tests, so an attribute that is skipped ends up with no values instead
        // of those of an earlier draw.
        out.resize(0);
        const GlRecorder::AttributePointer& p = recorder.attributePointers[a];
        if (!p.pointer || p.fromBuffer || p.type != GL_FLOAT || p.size < 1 || p.size > 4 || first < 0)
            continue;
        // In GL a stride of 0 means tightly packed, so three floats per vertex give 12 bytes.
        const int stride = p.stride ? p.stride : p.size * static_cast<int>(sizeof(float));
        const unsigned char* base = static_cast<const unsigned char*>(p.pointer);
        for (GLsizei v = first; v < first + count; ++v)
            for (int c = 0; c < p.size; ++c) {
                float value;
                // Copied bytewise because client arrays need not be aligned for floats. With
                // stride 16, component 1 of vertex 2 lies at byte 2 * 16 + 4 = 36.
                std::memcpy(&value, base + static_cast<size_t>(v) * stride + c * sizeof(float), sizeof value);
                out.add(value);
            }
    }
}

GlFunctions recordingTable()
{
    GlFunctions table{};
#define QE_GL_PLAIN_FILL(member, glName, params, args) table.member = &fake_##member;
#define QE_GL_QUERY_FILL(ret, member, glName, params) table.member = &fake_##member;
    QE_GL_PLAIN_FUNCTIONS(QE_GL_PLAIN_FILL)
    QE_GL_QUERY_FUNCTIONS(QE_GL_QUERY_FILL)
#undef QE_GL_PLAIN_FILL
#undef QE_GL_QUERY_FILL
    table.discardFramebufferEXT = &fake_discardFramebufferEXT;
    // These assignments must stay below the two lists, so that they win over a plain fake which a
    // list put in the same entry. The extension entries are set too, whereas the library table
    // leaves them null.
    table.bindBuffer = &fake_bindBufferTracking;
    table.bufferData = &fake_bufferDataSizing;
    table.mapBufferOES = &fake_mapBufferOES;
    table.unmapBufferOES = &fake_unmapBufferOES;
    table.vertexAttribPointer = &fake_vertexAttribPointerTracking;
    table.drawArrays = &fake_drawArraysCapturing;
    return table;
}

} // namespace

GlRecorder::GlRecorder() : m_previous(gl), m_previousRecorder(current)
{
    // The initializer list has already saved the old values. The recorder is set before the table,
    // so no fake can be reached without one.
    current = this;
    gl = recordingTable();
}

// Finds the storage record of a buffer name or makes an empty one. The index table holds the
// position plus one, with 0 for none: the third record is stored as 3 and read back as element 2.
// Use the reference before asking for another name, as adding a record can move the array.
GlRecorder::BufferStorage& GlRecorder::storageOf(GLuint name)
{
    // Names are the recorder's own small counters: found by index, so a
    // benchmark's maps and unmaps cost what a driver's would, not a search.
    if (name < static_cast<GLuint>(storageIndexByName.count) && storageIndexByName[static_cast<int>(name)] > 0)
        return bufferStorage[storageIndexByName[static_cast<int>(name)] - 1];
    // Finds names from 65536 up, which are not entered in the index table.
    for (BufferStorage& b : bufferStorage)
        if (b.name == name)
            return b;
    BufferStorage fresh;
    fresh.name = name;
    bufferStorage.add(fresh);
    // The limit keeps one large name from blowing up the index table, which is filled with zeros
    // up to the name.
    if (name < 65536u) {
        while (storageIndexByName.count <= static_cast<int>(name)) storageIndexByName.add(0);
        // Taken after the add, so the count is the new record's position plus one.
        storageIndexByName[static_cast<int>(name)] = bufferStorage.count;
    }
    return bufferStorage[bufferStorage.count - 1];
}

GlRecorder::~GlRecorder()
{
    // Pointers handed out by the map call end here with their blocks.
    for (BufferStorage& b : bufferStorage)
        delete[] b.bytes;
    for (const char* name : m_uniformNames)
        delete[] name;
    gl = m_previous;
    current = m_previousRecorder;
}

void GlRecorder::clear()
{
    // Only the calls and their count are forgotten. Uniform locations, buffers and bindings stay,
    // so what the program under test has already fetched remains valid.
    m_calls.resize(0);
    m_callCount = 0;
}

void GlRecorder::record(const char* name, int count, const double* arguments)
{
    // Counted before the test, so a recorder that keeps no calls still gives the number of calls.
    ++m_callCount;
    if (!keepCalls)
        return;
    GlCall& call = m_calls.add();
    // Just the pointer is stored, so the name must outlive the record; the fakes pass string
    // literals.
    call.name = name;
    call.argumentCount = count;
    for (int i = 0; i < count; ++i)
        call.arguments[i] = arguments[i];
}

GLint GlRecorder::attributeLocation(const char* name)
{
    if (!name)
        return -1;
    // The location is the position in presentAttributes, so reordering that list changes the
    // locations.
    for (int i = 0; i < presentAttributes.count; ++i)
        if (std::strcmp(presentAttributes[i], name) == 0)
            return i;
    return -1;
}

GLint GlRecorder::uniformLocation(const char* name)
{
    if (!name)
        return -1;
    // Tested first, so a uniform listed as absent gives -1 even if it was given a location
    // earlier.
    for (const char* absent : absentUniforms)
        if (std::strcmp(absent, name) == 0)
            return -1;
    // A known name gets its old location again. The program is not considered, so two programs
    // with the same uniform share one location.
    for (int i = 0; i < m_uniformNames.count; ++i)
        if (std::strcmp(m_uniformNames[i], name) == 0)
            return i;
    // Names live in the caller's program text or string literals; keep a copy.
    char* copy = new char[std::strlen(name) + 1];
    std::strcpy(copy, name);
    m_uniformNames.add(copy);
    return m_uniformNames.count - 1;
}

DynamicArray<GlCall> GlRecorder::callsTo(const char* name) const
{
    // Holds copies, which stay valid when more calls are recorded or clear() runs.
    DynamicArray<GlCall> found;
    for (const GlCall& call : m_calls)
        if (std::strcmp(call.name, name) == 0)
            found.add(call);
    return found;
}

int GlRecorder::countOf(const char* name) const
{
    // Counts stored calls, so the result is 0 if keepCalls was off all along.
    int n = 0;
    for (const GlCall& call : m_calls)
        n += std::strcmp(call.name, name) == 0;
    return n;
}

const GlCall* GlRecorder::findLast(const char* name) const
{
    // Searched from the end, so the first hit is the latest call. The result points into the list
    // of calls: use it before the next GL call or clear().
    for (int i = m_calls.count - 1; i >= 0; --i)
        if (std::strcmp(m_calls[i].name, name) == 0)
            return &m_calls[i];
    return nullptr;
}

const GlCall* GlRecorder::findLast(const char* name, double first) const
{
    // The argument count is tested before the value, since record() fills no further than that.
    // Exact comparison works because a double holds every 32-bit integer exactly.
    for (int i = m_calls.count - 1; i >= 0; --i)
        if (std::strcmp(m_calls[i].name, name) == 0 && m_calls[i].argumentCount >= 1 &&
            m_calls[i].arguments[0] == first)
            return &m_calls[i];
    return nullptr;
}

const GlCall* GlRecorder::findLast(const char* name, double first, double second) const
{
    // Two arguments single out, for example, the last glBindTexture of one name on one target.
    for (int i = m_calls.count - 1; i >= 0; --i)
        if (std::strcmp(m_calls[i].name, name) == 0 && m_calls[i].argumentCount >= 2 &&
            m_calls[i].arguments[0] == first && m_calls[i].arguments[1] == second)
            return &m_calls[i];
    return nullptr;
}

} // namespace Qe
