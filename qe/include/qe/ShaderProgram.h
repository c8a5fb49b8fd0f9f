#pragma once
// Plain GL shader and program objects, outside the GLSL cache, for the
// engine's own full-screen programs (render-target filters, post effects).
// A program keeps a fixed table of named float and texture parameters that
// `begin` applies every time it binds the program, so a filter sets a value
// once and draws every frame without allocating.
#include "qe/Gl.h"
#include "qe/Types.h"

namespace Qe {

class GraphicsContext;
class Texture;

class VertexShaderProgram {
public:
    // Compiles the text (one string, explicit length) on the context; the
    // name is not used. A compile failure is fatal (after logging GL's log).
    void create(GraphicsContext& context_, void const* text, int length, char const* name);
    void destroy();

    GraphicsContext* context = nullptr;
    GLuint shader = 0;
};

class FragmentShaderProgram {
public:
    void create(GraphicsContext& context_, void const* text, int length, char const* name);
    void destroy();

    GraphicsContext* context = nullptr;
    GLuint shader = 0;
};

class ShaderProgram {
public:
    static constexpr int MaxFloatParameters = 12;
    static constexpr int MaxTextureParameters = 8;

    struct FloatParameter {
        s32 location;
        float values[4];
        s32 components;  // 1 to 4
    };
    struct TextureParameter {
        s32 location;
        u32 target;
        u32 texture;
        u32 filter;  // minification and magnification
        u32 wrap;    // S and T
    };

    // Links the two shaders with "pos" at attribute 0, "color" at 1 and
    // "tex" at 2; the context comes from the vertex shader. A link failure
    // is fatal.
    void create(VertexShaderProgram& vertex, FragmentShaderProgram& fragment);
    // Deletes the program, then the GL shaders of both shader objects that
    // still have one: shaders shared by several programs go with the first.
    void destroy();

    // False (and nothing changed) for a uniform the program does not have,
    // or when the table is full (logged). While active the value goes to GL
    // at once; `begin` applies all of them.
    bool setParameterw(char const* name, float x);
    bool setParameterw(char const* name, float x, float y, float z);
    bool setParameterw(char const* name, float x, float y, float z, float w);
    bool setFloatParameter(int location, float x, float y, float z, float w, int components);
    // The texture's GL name on this program's context.
    bool setParameterw(char const* name, Texture& texture);
    // Texture parameter i is bound to texture unit i.
    bool setTextureParameterw(char const* name, unsigned int target, unsigned int textureName);
    bool setLinearFilterw(char const* name);
    bool setClampWrapw(char const* name);

    // Makes the program current and applies every parameter; then setting
    // a parameter sends it at once until `end`.
    void begin();
    void end() { active = false; }

    int nFloatParameters() const { return m_floatCount; }
    int nTextureParameters() const { return m_textureCount; }
    const FloatParameter& floatParameter(int i) const { return m_floats[i]; }
    const TextureParameter& textureParameter(int i) const { return m_textures[i]; }

    GraphicsContext* context = nullptr;
    VertexShaderProgram* vertexShader = nullptr;
    FragmentShaderProgram* fragmentShader = nullptr;
    GLuint program = 0;
    bool active = false;

private:
    GLint location_(char const* name) const;
    // The entry with this location, appended with the defaults when new;
    // null when the table is full.
    TextureParameter* textureEntry_(GLint location, char const* name);
    void uploadFloat_(const FloatParameter& parameter) const;
    void applyTexture_(int unit) const;
    // Sets one sampling field of a texture parameter (applied at once while
    // active); false when the program has no such sampler.
    bool setTextureField_(char const* name, u32 TextureParameter::*field, u32 value);

    FloatParameter m_floats[MaxFloatParameters] = {};
    s32 m_floatCount = 0;
    TextureParameter m_textures[MaxTextureParameters] = {};
    s32 m_textureCount = 0;
};

} // namespace Qe
