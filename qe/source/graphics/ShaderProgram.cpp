// Plain shader and program objects with their parameter tables.
#include "qe/ShaderProgram.h"

#include "qe/BitmapRepository.h"
#include "qe/Fatal.h"
#include "qe/GlslManager.h"
#include "qe/GraphicsContext.h"
#include "qe/Log.h"
#include "qe/Texture.h"

namespace Qe {

namespace {

// The texts are the engine's own: one that does not build is a programming
// error, after GL's info log.
GLuint compileText(GLenum kind, void const* text, int length)
{
    // The text is passed with its length and need not be terminated. Since 0 ends in fatal, the
    // create methods that use this always store a usable shader name.
    const GLuint shader = compileShader_(kind, ConstString(static_cast<const char*>(text), length));
    if (!shader)
        fatal("GLSL: a shader does not compile");
    return shader;
}

} // namespace

void VertexShaderProgram::create(GraphicsContext& context_, void const* text, int length, char const*)
{
    context = &context_;
    shader = compileText(GL_VERTEX_SHADER, text, length);
}

// Clearing the name makes a second call do nothing. ShaderProgram::destroy also reads it to see
// whether the shader still exists.
void VertexShaderProgram::destroy()
{
    if (shader)
        gl.deleteShader(shader);
    shader = 0;
    context = nullptr;
}

void FragmentShaderProgram::create(GraphicsContext& context_, void const* text, int length, char const*)
{
    context = &context_;
    shader = compileText(GL_FRAGMENT_SHADER, text, length);
}

// Follows the same rule as the vertex shader: a zero name means already destroyed.
void FragmentShaderProgram::destroy()
{
    if (shader)
        gl.deleteShader(shader);
    shader = 0;
    context = nullptr;
}

// ---- programs -------------------------------------------------------------------

void ShaderProgram::create(VertexShaderProgram& vertex, FragmentShaderProgram& fragment)
{
    // The context is taken from the vertex shader; the one held by the fragment shader is not
    // looked at.
    context = vertex.context;
    // Just the addresses are kept, so both shader objects must stay alive until destroy, which
    // also destroys them.
    vertexShader = &vertex;
    fragmentShader = &fragment;
    program = gl.createProgram();
    gl.attachShader(program, vertex.shader);
    gl.attachShader(program, fragment.shader);
    // Attribute locations take effect at link time, so they have to be bound before linkProgram_.
    // Vertex data must then be supplied at 0 for pos, 1 for color and 2 for tex.
    gl.bindAttribLocation(program, 0, "pos");
    gl.bindAttribLocation(program, 1, "color");
    gl.bindAttribLocation(program, 2, "tex");
    if (!linkProgram_(program))
        fatal("GLSL: a program does not link");
}

void ShaderProgram::destroy()
{
    if (!program)
        return;
    gl.deleteProgram(program);
    // GL can hand out a deleted name again. If the context still recorded the old one, a new
    // program with the same number would look as if it were already in use.
    if (context && context->currentProgram == program)
        context->currentProgram = 0;
    program = 0;
    // The shaders go with the program. Where two programs share one, the first destroy deletes it
    // and clears its name, and this test makes the second leave it alone.
    if (vertexShader && vertexShader->shader)
        vertexShader->destroy();
    if (fragmentShader && fragmentShader->shader)
        fragmentShader->destroy();
    vertexShader = nullptr;
    fragmentShader = nullptr;
    context = nullptr;
    active = false;
}

GLint ShaderProgram::location_(char const* name) const
{
    // A missing program or name yields -1, the value GL itself returns for a name that is not an
    // active uniform. The setters can therefore treat every such case alike and return false.
    if (!program || !name)
        return -1;
    return gl.getUniformLocation(program, name);
}

bool ShaderProgram::setParameterw(char const* name, float x)
{
    const GLint location = location_(name);
    // Unused components are filled with zero; the last argument, not the values, decides which
    // uniform call is made.
    return location >= 0 && setFloatParameter(location, x, 0.0f, 0.0f, 0.0f, 1);
}

bool ShaderProgram::setParameterw(char const* name, float x, float y, float z)
{
    const GLint location = location_(name);
    return location >= 0 && setFloatParameter(location, x, y, z, 0.0f, 3);
}

bool ShaderProgram::setParameterw(char const* name, float x, float y, float z, float w)
{
    const GLint location = location_(name);
    return location >= 0 && setFloatParameter(location, x, y, z, w, 4);
}

bool ShaderProgram::setFloatParameter(int location, float x, float y, float z, float w, int components)
{
    // Values are remembered per location, so setting a parameter again overwrites its entry and
    // takes no new slot. A new location is refused once the table is full, while known ones can
    // still be changed.
    FloatParameter* entry = nullptr;
    for (int i = 0; i < m_floatCount; ++i)
        if (m_floats[i].location == location)
            entry = &m_floats[i];
    if (!entry) {
        if (m_floatCount == MaxFloatParameters) {
            log_glsl.write(ERROR, "program %n: a 13th float parameter (location %n) is refused", program,
                           location);
            return false;
        }
        entry = &m_floats[m_floatCount++];
        entry->location = location;
    }
    entry->values[0] = x;
    entry->values[1] = y;
    entry->values[2] = z;
    entry->values[3] = w;
    entry->components = components;
    // GL uniform calls act on the program in use, so the value is sent now only while this one is
    // active. Otherwise it waits in the table until begin uploads it.
    if (active)
        uploadFloat_(*entry);
    return true;
}

void ShaderProgram::uploadFloat_(const FloatParameter& parameter) const
{
    switch (parameter.components) {
    case 1:
        // The 1 is the number of vectors, not of components; the function name carries the
        // component count.
        gl.uniform1fv(parameter.location, 1, parameter.values);
        break;
    case 2:
        gl.uniform2fv(parameter.location, 1, parameter.values);
        break;
    case 3:
        gl.uniform3fv(parameter.location, 1, parameter.values);
        break;
    case 4:
        gl.uniform4fv(parameter.location, 1, parameter.values);
        break;
    default:
        fatal("ShaderProgram: a float parameter has a component count outside 1 to 4");
    }
}

ShaderProgram::TextureParameter* ShaderProgram::textureEntry_(GLint location, char const* name)
{
    // An entry's place in the table is also its texture unit, so the third parameter created uses
    // unit 2. Entries must not be reordered, or samplers would read each other's textures.
    for (int i = 0; i < m_textureCount; ++i)
        if (m_textures[i].location == location)
            return &m_textures[i];
    if (m_textureCount == MaxTextureParameters) {
        log_glsl.write(ERROR, "program %n: a 9th texture parameter (%n) is refused", program, name);
        return nullptr;
    }
    TextureParameter& entry = m_textures[m_textureCount++];
    // A new entry starts with no texture, nearest filtering and repeat wrapping, so filter or wrap
    // may be set before the texture is.
    entry = TextureParameter{location, GL_TEXTURE_2D, 0, GL_NEAREST, GL_REPEAT};
    return &entry;
}

bool ShaderProgram::setParameterw(char const* name, Texture& texture)
{
    GLuint textureName = 0;
    // The GL name is looked up through the texture's index in the context's bitmap manager.
    // Without a manager, or with an index outside its nodes, it stays 0, which binds no texture.
    // The name is stored as it is now; a later change in the node does not reach the entry.
    if (context && context->bitmapManager && texture.repositoryIndex >= 0 &&
        texture.repositoryIndex < context->bitmapManager->nodes.count)
        textureName = context->bitmapManager->nodes[texture.repositoryIndex].name;
    return setTextureParameterw(name, texture.target, textureName);
}

bool ShaderProgram::setTextureParameterw(char const* name, unsigned int target, unsigned int textureName)
{
    const GLint location = location_(name);
    if (location < 0)
        return false;
    TextureParameter* entry = textureEntry_(location, name);
    if (!entry)
        return false;
    entry->target = target;
    entry->texture = textureName;
    if (active) {
        // The distance from the start of the table is the unit number.
        const int unit = static_cast<int>(entry - m_textures);
        gl.activeTexture(GL_TEXTURE0 + unit);
        gl.bindTexture(target, textureName);
        // The sampler uniform takes the unit number, not the texture name.
        gl.uniform1i(location, unit);
    }
    return true;
}

bool ShaderProgram::setTextureField_(char const* name, u32 TextureParameter::*field, u32 value)
{
    const GLint location = location_(name);
    if (location < 0)
        return false;
    TextureParameter* entry = textureEntry_(location, name);
    if (!entry)
        return false;
    // The member pointer selects filter or wrap, so the two public setters share the lookup and
    // the upload.
    entry->*field = value;
    if (active)
        applyTexture_(static_cast<int>(entry - m_textures));
    return true;
}

bool ShaderProgram::setLinearFilterw(char const* name)
{
    return setTextureField_(name, &TextureParameter::filter, GL_LINEAR);
}

bool ShaderProgram::setClampWrapw(char const* name)
{
    return setTextureField_(name, &TextureParameter::wrap, GL_CLAMP_TO_EDGE);
}

// Binds texture parameter `unit` on its own unit with its filter and wrap.
// A change while active selects that unit first: binding on whichever unit
// happened to be selected would take another sampler's texture away.
void ShaderProgram::applyTexture_(int unit) const
{
    const TextureParameter& t = m_textures[unit];
    gl.activeTexture(GL_TEXTURE0 + unit);
    gl.bindTexture(t.target, t.texture);
    // Filter and wrap belong to the texture object bound here, not to the program. Another program
    // may have changed them on the same texture, so begin applies them afresh each time.
    gl.texParameteri(t.target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(t.filter));
    gl.texParameteri(t.target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(t.filter));
    gl.texParameteri(t.target, GL_TEXTURE_WRAP_S, static_cast<GLint>(t.wrap));
    gl.texParameteri(t.target, GL_TEXTURE_WRAP_T, static_cast<GLint>(t.wrap));
}

void ShaderProgram::begin()
{
    // The program has to be in use before the loops below, because uniform calls go to the current
    // program. Going through the context leaves the switch to the one place that records the
    // current program.
    if (context)
        context->useProgram(program);
    else
        gl.useProgram(program);
    for (int i = 0; i < m_floatCount; ++i)
        uploadFloat_(m_floats[i]);
    for (int i = 0; i < m_textureCount; ++i) {
        applyTexture_(i);
        // Table index and unit are the same number, so each sampler is pointed at the unit
        // applyTexture_ has just filled.
        gl.uniform1i(m_textures[i].location, i);
    }
    // Set last: from here on the setters send changes to GL at once as well as storing them.
    active = true;
}

} // namespace Qe
