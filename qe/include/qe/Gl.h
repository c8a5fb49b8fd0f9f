/*
 * Turns two macro lists of GL ES 2.0 functions into a struct of typed function pointers and
 * declares one global instance of it. Each row states a function's name and signature once, and
 * the caller of a list supplies the macro X that decides what the row becomes. The lists stay
 * defined after inclusion, so other code can expand the same rows again, for instance to fill a
 * table or generate wrappers. Calls read the pointer from the shared table at the moment they are
 * made, so replacing the table redirects later calls without touching the callers. As with direct
 * GL calls, a context must be current on the calling thread.
 */
#pragma once
// The GL entry points the engine calls, as one table of function pointers.
//
// Every GL call of the engine goes through `Qe::gl`, so a test can put a
// recording table in its place (GlRecorder.h) and check which calls a state
// change makes, and a benchmark can count them. At start the table holds
// libGLESv2's functions; the view fills the extension entries once a context
// exists (they stay null on a device that lacks them).
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace Qe {

// X(member, GL function, parameter list, argument list) for the entries
// that return nothing and only pass values in.
#define QE_GL_PLAIN_FUNCTIONS(X)                                                                        \
    X(activeTexture, glActiveTexture, (GLenum texture), (texture))                                     \
    X(attachShader, glAttachShader, (GLuint program, GLuint shader), (program, shader))                \
    X(bindAttribLocation, glBindAttribLocation, (GLuint program, GLuint index, const GLchar* name),    \
      (program, index, name))                                                                          \
    X(bindBuffer, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))                      \
    X(bindFramebuffer, glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))  \
    X(bindRenderbuffer, glBindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer)) \
    X(bindTexture, glBindTexture, (GLenum target, GLuint texture), (target, texture))                  \
    X(blendFunc, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                    \
    X(bufferSubData, glBufferSubData,                                                                  \
      (GLenum target, GLintptr offset, GLsizeiptr size, const void* data), (target, offset, size, data)) \
    X(clear, glClear, (GLbitfield mask), (mask))                                                       \
    X(clearColor, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))            \
    X(compileShader, glCompileShader, (GLuint shader), (shader))                                       \
    X(cullFace, glCullFace, (GLenum mode), (mode))                                                     \
    X(deleteBuffers, glDeleteBuffers, (GLsizei n, const GLuint* names), (n, names))                    \
    X(deleteFramebuffers, glDeleteFramebuffers, (GLsizei n, const GLuint* names), (n, names))          \
    X(deleteProgram, glDeleteProgram, (GLuint program), (program))                                     \
    X(deleteRenderbuffers, glDeleteRenderbuffers, (GLsizei n, const GLuint* names), (n, names))        \
    X(deleteShader, glDeleteShader, (GLuint shader), (shader))                                         \
    X(deleteTextures, glDeleteTextures, (GLsizei n, const GLuint* names), (n, names))                  \
    X(depthFunc, glDepthFunc, (GLenum func), (func))                                                   \
    X(depthMask, glDepthMask, (GLboolean flag), (flag))                                                \
    X(disable, glDisable, (GLenum cap), (cap))                                                         \
    X(disableVertexAttribArray, glDisableVertexAttribArray, (GLuint index), (index))                   \
    X(drawArrays, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))       \
    X(drawElements, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),    \
      (mode, count, type, indices))                                                                    \
    X(enable, glEnable, (GLenum cap), (cap))                                                           \
    X(enableVertexAttribArray, glEnableVertexAttribArray, (GLuint index), (index))                     \
    X(finish, glFinish, (), ())                                                                        \
    X(flush, glFlush, (), ())                                                                          \
    X(framebufferRenderbuffer, glFramebufferRenderbuffer,                                              \
      (GLenum target, GLenum attachment, GLenum rbtarget, GLuint renderbuffer),                        \
      (target, attachment, rbtarget, renderbuffer))                                                    \
    X(framebufferTexture2D, glFramebufferTexture2D,                                                    \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),               \
      (target, attachment, textarget, texture, level))                                                 \
    X(linkProgram, glLinkProgram, (GLuint program), (program))                                         \
    X(readPixels, glReadPixels,                                                                        \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),      \
      (x, y, width, height, format, type, pixels))                                                     \
    X(renderbufferStorage, glRenderbufferStorage,                                                      \
      (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),                           \
      (target, internalformat, width, height))                                                         \
    X(scissor, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))    \
    X(shaderSource, glShaderSource,                                                                    \
      (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),                \
      (shader, count, string, length))                                                                 \
    X(texParameterf, glTexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param)) \
    X(texParameteri, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))   \
    X(uniform1f, glUniform1f, (GLint location, GLfloat v0), (location, v0))                            \
    X(uniform1i, glUniform1i, (GLint location, GLint v0), (location, v0))                              \
    X(uniform3f, glUniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2), (location, v0, v1, v2)) \
    X(uniform4f, glUniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3),        \
      (location, v0, v1, v2, v3))                                                                      \
    X(uniformMatrix4fv, glUniformMatrix4fv,                                                            \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),                      \
      (location, count, transpose, value))                                                             \
    X(useProgram, glUseProgram, (GLuint program), (program))                                           \
    X(vertexAttribPointer, glVertexAttribPointer,                                                      \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer), \
      (index, size, type, normalized, stride, pointer))                                                \
    X(viewport, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

// The entries that hand values back, or whose data a recording keeps:
// X(return type, member, GL function, parameter list).
#define QE_GL_QUERY_FUNCTIONS(X)                                                                        \
    X(void, bufferData, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))  \
    X(void, compressedTexImage2D, glCompressedTexImage2D,                                              \
      (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border,   \
       GLsizei imageSize, const void* data))                                                           \
    X(void, pixelStorei, glPixelStorei, (GLenum pname, GLint param))                                   \
    X(void, texImage2D, glTexImage2D,                                                                  \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,    \
       GLenum format, GLenum type, const void* pixels))                                                \
    X(void, texSubImage2D, glTexSubImage2D,                                                            \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,          \
       GLenum format, GLenum type, const void* pixels))                                                \
    X(GLenum, checkFramebufferStatus, glCheckFramebufferStatus, (GLenum target))                       \
    X(GLuint, createProgram, glCreateProgram, ())                                                      \
    X(GLuint, createShader, glCreateShader, (GLenum type))                                             \
    X(void, genBuffers, glGenBuffers, (GLsizei n, GLuint* names))                                      \
    X(void, genFramebuffers, glGenFramebuffers, (GLsizei n, GLuint* names))                            \
    X(void, genRenderbuffers, glGenRenderbuffers, (GLsizei n, GLuint* names))                          \
    X(void, genTextures, glGenTextures, (GLsizei n, GLuint* names))                                    \
    X(void, getBooleanv, glGetBooleanv, (GLenum pname, GLboolean* data))                               \
    X(GLenum, getError, glGetError, ())                                                                \
    X(void, getIntegerv, glGetIntegerv, (GLenum pname, GLint* data))                                   \
    X(void, getProgramInfoLog, glGetProgramInfoLog,                                                    \
      (GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog))                             \
    X(void, getProgramiv, glGetProgramiv, (GLuint program, GLenum pname, GLint* params))               \
    X(void, getShaderInfoLog, glGetShaderInfoLog,                                                      \
      (GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog))                              \
    X(void, getShaderiv, glGetShaderiv, (GLuint shader, GLenum pname, GLint* params))                  \
    X(GLint, getAttribLocation, glGetAttribLocation, (GLuint program, const GLchar* name))            \
    X(const GLubyte*, getString, glGetString, (GLenum name))                                           \
    X(GLint, getUniformLocation, glGetUniformLocation, (GLuint program, const GLchar* name))          \
    X(void, uniform1fv, glUniform1fv, (GLint location, GLsizei count, const GLfloat* value))           \
    X(void, uniform2fv, glUniform2fv, (GLint location, GLsizei count, const GLfloat* value))           \
    X(void, uniform3fv, glUniform3fv, (GLint location, GLsizei count, const GLfloat* value))           \
    X(void, uniform4fv, glUniform4fv, (GLint location, GLsizei count, const GLfloat* value))

// A plain aggregate without constructors or default member values: a local declared without braces
// holds indeterminate pointers, while empty braces make every entry null. Plain struct assignment
// copies the whole table, extension entries included, so a caller can save the table, install
// another and restore the first by value. A new core function needs just one row in one of the
// lists to get its member here; any other macro that expands that list then receives the row too
// and must be able to handle its signature. Nothing checks a pointer before a call through it, so
// a replacement table has to fill each entry that will be used.
struct GlFunctions {
// Turns one row of the plain list into a pointer member returning void: the activeTexture row
// becomes void(GL_APIENTRYP activeTexture)(GLenum texture); and finish, whose parameter list is
// (), takes no arguments. GL_APIENTRYP supplies both the platform's calling convention and the
// asterisk, so the member's type matches the GL header's prototype. A row's parameter list keeps
// its own parentheses, which stop its commas from splitting the macro arguments. The semicolon
// belongs here because rows follow each other without separators. glName and args go unused, but
// must be accepted since each row passes four arguments; args lets another expansion forward a
// call.
#define QE_GL_PLAIN_MEMBER(member, glName, params, args) void(GL_APIENTRYP member) params;
// Here the row brings its own return type as the first argument: the createProgram row becomes
// GLuint(GL_APIENTRYP createProgram)(); and the getString row gives a pointer to a function
// returning const GLubyte*. These rows have no argument list, so an expansion that wants to
// forward the call cannot do it from the row alone and needs code for the particular function.
// That suits functions that write through pointers or return names, where a substitute has to
// produce a sensible result, such as a nonzero shader name or a filled status value, for the
// calling code to carry on.
#define QE_GL_QUERY_MEMBER(ret, member, glName, params) ret(GL_APIENTRYP member) params;
    // Both lists expand to member declarations at this point, so the helper macros must already be
    // defined; they are undefined straight afterwards because they serve only this struct. Members
    // follow row order, the plain list first, then the query list, then the extensions, so an
    // initializer that relies on position would break when rows are moved or inserted. A function
    // may stand in only one of the two lists: a second row with the same member name would declare
    // the member twice and fail to compile. The members drop the gl prefix, so glBindBuffer is
    // called as gl.bindBuffer.
    QE_GL_PLAIN_FUNCTIONS(QE_GL_PLAIN_MEMBER)
    QE_GL_QUERY_FUNCTIONS(QE_GL_QUERY_MEMBER)
#undef QE_GL_PLAIN_MEMBER
#undef QE_GL_QUERY_MEMBER

    // Extensions: null until a context that has them is made.
    PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebufferEXT;
    // GL_OES_mapbuffer: write-only mappings (dynamic renderables, particles).
    PFNGLMAPBUFFEROESPROC mapBufferOES;
    // Comes from the same extension as mapBufferOES, so the two should be set and tested as a
    // pair: a buffer that was mapped must be unmapped before a draw reads from it. The call
    // returns GL_FALSE when the buffer's contents were lost while it was mapped, in which case the
    // data has to be written again. Mapping can itself fail and return null, even when the entry
    // is present. The three extension members stand outside both lists, so code that fills or
    // wraps a table by expanding the lists does not reach them and must set them separately, to
    // null if they are unavailable.
    PFNGLUNMAPBUFFEROESPROC unmapBufferOES;

    // libGLESv2's functions, extensions null.
    static GlFunctions library();
};

// The table every engine routine calls through.
extern GlFunctions gl;

} // namespace Qe
