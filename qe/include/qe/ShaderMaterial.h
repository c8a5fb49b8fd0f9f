#pragma once
// Shader materials: a short list of fixed-function style shaders, one per
// pass, each with a shading kind, face culling, four colours and an
// exponent, optionally a texture. They load, upload their textures, clone,
// compare, animate and begin; this renderer draws effect materials, so the
// pass interface is not supported. The vertex-program types are registered
// so that data naming them can be read; nothing runs them.
//
// Records arrive in downloaded models: counts and type ids are checked, a
// bad record logs and fails (the creators return null).
#include "qe/Animatable.h"
#include "qe/GraphicsContext.h"
#include "qe/Material.h"
#include "qe/Texture.h"
#include "qe/SharedPointer.h"
#include "qe/TypeInfo.h"

namespace Qe {

class Graphics;
class Shader;
class Texture;
struct VerteXX;

class Shader_creator {
public:
    virtual ~Shader_creator() = default;
    // The abstract classes' creator: a programming error.
    virtual Shader* create(InputStream& stream, ModelMeta& meta) const;
};
using ShaderInfo = TypeInfo_WithCreatorRoot<Shader_creator>;
using ShaderDerivedInfo = TypeInfo_WithCreatorDerived<Shader_creator, ShaderInfo>;

class Shader : public Animatable, public TypeInfoableRoot<Shader, ShaderInfo> {
public:
    static constexpr u32 TypeId = 0x6000;

    // Shaders have no category or name: asking is a programming error.
    u32 animatableCategory() const override;
    IString animatableName() const override;

    virtual Shader* clone() const = 0;
    // Bits: normals 1, vertex colours 2, texture coordinates 4.
    virtual u32 neededComponents() const = 0;
    virtual void upload(GraphicsContext& context, bool freeAfter) const = 0;
    // Applies the shader to the graphics front end.
    virtual void setOn(Graphics& graphics) const = 0;
    // Lists the shader among the model's animatables.
    virtual void addTo(ModelMeta& meta);
    virtual void resolveReferences() {}
    // Called for two shaders of the same type only.
    virtual bool equals_(Shader const& other) const = 0;
};

namespace Fp {

class SimpleShader : public TypeInfoableDerived<SimpleShader, ShaderDerivedInfo, Shader> {
public:
    static constexpr u32 TypeId = 0x6001;

    SimpleShader() = default;
    // The eight words: shading kind, a stored value, face culling, colours
    // 0 to 3 (red, green, blue, alpha bytes), the exponent. False when short.
    bool load_(InputStream& stream);

    using Animatable::animatableSet;
    // Clamped to [0, 1], times 255, rounded half to even: the alpha of all
    // four colours. The value index is ignored.
    void animatableSet(int valueIndex, float value) override;
    // Colour 0, 1 or 2 for those indices, colour 3 for any other; alpha kept.
    void animatableSet(int valueIndex, Point3_float const& rgb) override;
    bool equals_(Shader const& other) const override;

    void copyTo_(SimpleShader& target) const;
    u32 neededComponents_() const;
    void setOn_(Graphics& graphics) const;

    s32 shadingKind = 0;
    u32 value = 0;  // stored, copied and compared only
    FaceCulling faceCulling = FaceCullingNone;
    u8 colors[4][4] = {};
    float exponent = 0.0f;
};

class SolidShader : public TypeInfoableDerived<SolidShader, ShaderDerivedInfo, SimpleShader> {
public:
    static constexpr u32 TypeId = 0x6002;

    Shader* clone() const override;
    u32 neededComponents() const override { return neededComponents_(); }
    void upload(GraphicsContext&, bool) const override {}
    void setOn(Graphics& graphics) const override;
};

class TextureShader : public TypeInfoableDerived<TextureShader, ShaderDerivedInfo, SimpleShader> {
public:
    static constexpr u32 TypeId = 0x6003;

    ~TextureShader() override;
    Shader* clone() const override;
    u32 neededComponents() const override { return neededComponents_() | 4; }
    void upload(GraphicsContext& context, bool freeAfter) const override;
    void setOn(Graphics& graphics) const override;
    // Takes the repository's texture for the stored index (one reference);
    // a texture not loaded yet is taken by the next call.
    void resolveReferences() override;
    bool equals_(Shader const& other) const override;
    using SimpleShader::animatableSet;
    // Passed on only for value index 0x80.
    void animatableSet(int valueIndex, float value) override;

    s32 textureIndex = -1;
    SharedPointer<Texture> texture;
};

class ShaderMaterial : public TypeInfoableDerived<ShaderMaterial, MaterialDerivedInfo, Material> {
public:
    static constexpr u32 TypeId = 0x5001;
    static constexpr int MaxShaders = 8;

    ShaderMaterial() = default;
    // The base record, then the depth switches and the shaders; a bad
    // record leaves `readFailed` set.
    ShaderMaterial(InputStream& stream, ModelMeta& meta);
    ~ShaderMaterial() override;

    bool load_(InputStream& stream, ModelMeta& meta);

    void upload(GraphicsContext& context, bool freeAfter) override;
    void removeFrom(GraphicsContext&) override {}
    Material* clone() const override;
    u32 sceneRenderPriority() const override { return static_cast<u32>(renderPriority) * 4; }
    int nPasses(GraphicsContext&) const override { return shaderCount; }
    // Sets the depth test and depth write through the context's cache.
    int begin(GraphicsContext& context, int renderFlags) const override;
    // No pass parameters (null): the scene draws none of its surfaces.
    PassParameters_* beginPass(GraphicsContext& context, int pass) const override;
    // Never reached through a scene (no pass); a programming error.
    void setPass(Graphics& graphics, PassParameters_* pass, float const* values, unsigned int flags) const override;
    void endPass(GraphicsContext&, int) const override {}
    void end(GraphicsContext&, int) const override {}
    void addTo(ModelMeta& meta) override;
    void resolveReferences(ModelMeta& meta) override;
    // Texture shaders whose texture was not loaded at resolveReferences.
    void resolveBitmapReferences() override;
    bool equals_(Material const& other) const override;

    bool depthTest = false;
    bool depthWrite = false;
    // Null entries (type id 0 in the file) are skipped by every walk.
    Shader* shaders[MaxShaders] = {};
    s32 shaderCount = 0;
};

// The creator the registry calls for the shader material's type id.
using ShaderMaterial_creator = LoadedMaterial_creator<ShaderMaterial>;

} // namespace Fp

class VertexProgram;
class VertexProgram_creator {
public:
    virtual ~VertexProgram_creator() = default;
    // The root's: a programming error.
    virtual VertexProgram* create(InputStream& stream) const;
};
using VertexProgramInfo = TypeInfo_WithCreatorRoot<VertexProgram_creator>;
using VertexProgramDerivedInfo = TypeInfo_WithCreatorDerived<VertexProgram_creator, VertexProgramInfo>;

class VertexProgram : public TypeInfoableRoot<VertexProgram, VertexProgramInfo> {
public:
    static constexpr u32 TypeId = 0xF000;
    // Not supported on this platform.
    virtual void run(Graphics& graphics, VerteXX& vertices);

    float pushAmount = 0.0f;
};

class VertexProgram_ClipSpacePush : public TypeInfoableDerived<VertexProgram_ClipSpacePush, VertexProgramDerivedInfo, VertexProgram> {
public:
    static constexpr u32 TypeId = 0xF001;
};
class VertexProgram_ModelSpacePush : public TypeInfoableDerived<VertexProgram_ModelSpacePush, VertexProgramDerivedInfo, VertexProgram> {
public:
    static constexpr u32 TypeId = 0xF002;
};
class VertexProgram_CartoonPush : public TypeInfoableDerived<VertexProgram_CartoonPush, VertexProgramDerivedInfo, VertexProgram> {
public:
    static constexpr u32 TypeId = 0xF003;
};

// The descriptors (defined in ShaderMaterial.cpp).
template <>
const ShaderInfo TypeInfoableRoot<Shader, ShaderInfo>::m_stypeInfo;
template <>
const ShaderDerivedInfo TypeInfoableDerived<Fp::SimpleShader, ShaderDerivedInfo, Shader>::m_stypeInfo;
template <>
const ShaderDerivedInfo TypeInfoableDerived<Fp::SolidShader, ShaderDerivedInfo, Fp::SimpleShader>::m_stypeInfo;
template <>
const ShaderDerivedInfo TypeInfoableDerived<Fp::TextureShader, ShaderDerivedInfo, Fp::SimpleShader>::m_stypeInfo;
template <>
const MaterialDerivedInfo TypeInfoableDerived<Fp::ShaderMaterial, MaterialDerivedInfo, Material>::m_stypeInfo;
template <>
const VertexProgramInfo TypeInfoableRoot<VertexProgram, VertexProgramInfo>::m_stypeInfo;

} // namespace Qe
