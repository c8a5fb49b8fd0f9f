// Shader materials, their shaders, and the registered vertex-program types.
#include "qe/ShaderMaterial.h"

#include "qe/BitmapRepository.h"
#include "qe/Fatal.h"
#include "qe/Graphics.h"
#include "qe/Log.h"
#include "qe/ModelMeta.h"
#include "qe/Stream.h"
#include "qe/Texture.h"

#include <cmath>
#include <cstring>

namespace Qe {

namespace {

// Creator for the concrete shader types. T's load_ reads the common record first, then overload
// resolution on the type of *shader picks the readExtra that consumes what follows it in the
// stream. On short data the half-read object is deleted and null comes back, so the caller only
// has to free a non-null result.
template <class T>
class LoadedShader_creator : public Shader_creator {
public:
    Shader* create(InputStream& stream, ModelMeta& meta) const override
    {
        auto* shader = new T;
        if (!shader->load_(stream) || !readExtra(*shader, stream, meta)) {
            log_material.write(ERROR, "shader: the record is longer than the data left");
            delete shader;
            return nullptr;
        }
        return shader;
    }

private:
    // A solid shader has nothing after the common record, so no bytes may be consumed here; the
    // next read belongs to whatever follows in the material.
    static bool readExtra(Fp::SolidShader&, InputStream&, ModelMeta&) { return true; }
    static bool readExtra(Fp::TextureShader& shader, InputStream& stream, ModelMeta& meta)
    {
        u8 length = 0;
        // The length is one byte, so 255 characters is the longest name and fills the buffer
        // exactly. No terminator is stored, which is why the length is passed along with the
        // pointer below.
        char name[255];
        u32 ignored = 0;
        // The trailing word has to be consumed although its value is dropped, or the next shader's
        // type id would be read from the wrong place.
        if (!stream.read_u8(length) || stream.read(name, length) != length || !stream.read_u32(ignored))
            return false;
        const PureString fileName(name, length);
        // Only the repository index is kept at load time. The texture pointer itself is fetched
        // later by resolveReferences.
        shader.textureIndex = bitmapRepository.addTexture(meta.fullPath(fileName), false);
        return true;
    }
};

// Creator for the vertex-program types that have a pushAmount. Their record is that single float,
// so a failed read is the only way to get null.
template <class T>
class VertexProgramKind_creator : public VertexProgram_creator {
public:
    VertexProgram* create(InputStream& stream) const override
    {
        auto* program = new T;
        if (!stream.read_float(program->pushAmount)) {
            delete program;
            return nullptr;
        }
        return program;
    }
};

// The creators of the two simple shaders.
using SolidShader_creator = LoadedShader_creator<Fp::SolidShader>;
using TextureShader_creator = LoadedShader_creator<Fp::TextureShader>;

// These creators are defined ahead of the type infos below because objects at namespace scope in
// one source file are constructed in order of definition, and the type infos are given the
// creators when they are constructed.
const Shader_creator shaderCreator;
const SolidShader_creator solidShaderCreator;
const TextureShader_creator textureShaderCreator;
const Fp::ShaderMaterial_creator shaderMaterialCreator;
const VertexProgram_creator vertexProgramCreator;
const VertexProgramKind_creator<VertexProgram_ClipSpacePush> clipSpacePushCreator;
const VertexProgramKind_creator<VertexProgram_ModelSpacePush> modelSpacePushCreator;
const VertexProgramKind_creator<VertexProgram_CartoonPush> cartoonPushCreator;

// Times 255, rounded half to even, clamped to a byte.
u8 toByte(float v)
{
    // With the default rounding mode 0.5 becomes 127.5 and then 128, the even neighbour.
    const float scaled = std::nearbyint(v * 255.0f);
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also ends up as 0 and not in the cast.
    if (!(scaled > 0.0f))
        return 0;
    // The upper bound is tested before the cast because converting a float that does not fit a u8
    // is undefined in C++.
    return scaled >= 255.0f ? 255 : static_cast<u8>(scaled);
}

} // namespace

// Root of the shader type tree. ShaderMaterial::load_ searches from here by type id, so a shader
// type has to be linked in below with a working creator before files can name it. Each parent's
// info is defined before those of its children.
template <>
const ShaderInfo TypeInfoableRoot<Shader, ShaderInfo>::m_stypeInfo{Shader::TypeId, "Shader", shaderCreator};
// SimpleShader is abstract for loading purposes: it gets the root's creator, whose create ends in
// fatal. ShaderMaterial::load_ therefore refuses this id before it calls any creator.
template <>
const ShaderDerivedInfo TypeInfoableDerived<Fp::SimpleShader, ShaderDerivedInfo, Shader>::m_stypeInfo{
    Fp::SimpleShader::TypeId, "Fp::SimpleShader", const_cast<ShaderInfo&>(Shader::m_stypeInfo), shaderCreator};
template <>
const ShaderDerivedInfo TypeInfoableDerived<Fp::SolidShader, ShaderDerivedInfo, Fp::SimpleShader>::m_stypeInfo{
    Fp::SolidShader::TypeId, "Fp::SolidShader",
    const_cast<ShaderDerivedInfo&>(Fp::SimpleShader::m_stypeInfo), solidShaderCreator};
template <>
const ShaderDerivedInfo TypeInfoableDerived<Fp::TextureShader, ShaderDerivedInfo, Fp::SimpleShader>::m_stypeInfo{
    Fp::TextureShader::TypeId, "Fp::TextureShader",
    const_cast<ShaderDerivedInfo&>(Fp::SimpleShader::m_stypeInfo), textureShaderCreator};
template <>
const MaterialDerivedInfo TypeInfoableDerived<Fp::ShaderMaterial, MaterialDerivedInfo, Material>::m_stypeInfo{
    Fp::ShaderMaterial::TypeId, "Fp::ShaderMaterial", const_cast<MaterialInfo&>(Material::m_stypeInfo),
    shaderMaterialCreator};
// Like the shader root, the vertex-program root is registered with a creator that ends in fatal;
// the three push types below bring creators that read a record.
template <>
const VertexProgramInfo TypeInfoableRoot<VertexProgram, VertexProgramInfo>::m_stypeInfo{
    VertexProgram::TypeId, "VertexProgram", vertexProgramCreator};
template <>
const VertexProgramDerivedInfo
    TypeInfoableDerived<VertexProgram_ClipSpacePush, VertexProgramDerivedInfo, VertexProgram>::m_stypeInfo{
        VertexProgram_ClipSpacePush::TypeId, "VertexProgram_ClipSpacePush",
        const_cast<VertexProgramInfo&>(VertexProgram::m_stypeInfo), clipSpacePushCreator};
template <>
const VertexProgramDerivedInfo
    TypeInfoableDerived<VertexProgram_ModelSpacePush, VertexProgramDerivedInfo, VertexProgram>::m_stypeInfo{
        VertexProgram_ModelSpacePush::TypeId, "VertexProgram_ModelSpacePush",
        const_cast<VertexProgramInfo&>(VertexProgram::m_stypeInfo), modelSpacePushCreator};
template <>
const VertexProgramDerivedInfo
    TypeInfoableDerived<VertexProgram_CartoonPush, VertexProgramDerivedInfo, VertexProgram>::m_stypeInfo{
        VertexProgram_CartoonPush::TypeId, "VertexProgram_CartoonPush",
        const_cast<VertexProgramInfo&>(VertexProgram::m_stypeInfo), cartoonPushCreator};

// Serves both Shader and SimpleShader, which share shaderCreator. The type id check in
// ShaderMaterial::load_ keeps file data from getting here, so arriving means a caller skipped that
// check.
Shader* Shader_creator::create(InputStream&, ModelMeta&) const
{
    fatal("Shader: an abstract shader cannot be read from a file");
}

u32 Shader::animatableCategory() const
{
    fatal("Shader: shaders have no animatable category");
}

IString Shader::animatableName() const
{
    fatal("Shader: shaders have no animatable name");
}

// Registers the shader itself as the animation target; ShaderMaterial::addTo calls this for each
// filled slot.
void Shader::addTo(ModelMeta& meta)
{
    meta.addAnimatable(*this);
}

VertexProgram* VertexProgram_creator::create(InputStream&) const
{
    fatal("VertexProgram: the root cannot be read from a file");
}

void VertexProgram::run(Graphics&, VerteXX&)
{
    fatal("VertexProgram: vertex programs do not run on this platform");
}

namespace Fp {

// ---- simple shaders -------------------------------------------------------------

bool SimpleShader::load_(InputStream& stream)
{
    // Kind and culling are read as plain words and converted afterwards, because the fields have a
    // signed and an enum type.
    u32 kind = 0;
    u32 culling = 0;
    // The order is the record's order: kind, value, culling, four colours of four bytes, then the
    // exponent, 32 bytes in all. The first failed read stops the later ones.
    bool ok = stream.read_u32(kind) && stream.read_u32(value) && stream.read_u32(culling);
    for (int c = 0; c < 4 && ok; ++c)
        ok = stream.read(colors[c], 4) == 4;
    ok = ok && stream.read_float(exponent);
    // These two are assigned even after a failed read; the result tells the caller to throw the
    // object away.
    shadingKind = static_cast<s32>(kind);
    faceCulling = static_cast<FaceCulling>(culling);
    return ok;
}

// Copies just the fields common to the simple shaders. A derived clone must add its own, as
// TextureShader::clone does with its index and texture.
void SimpleShader::copyTo_(SimpleShader& target) const
{
    target.shadingKind = shadingKind;
    target.value = value;
    target.faceCulling = faceCulling;
    std::memcpy(target.colors, colors, sizeof colors);
    target.exponent = exponent;
}

u32 SimpleShader::neededComponents_() const
{
    // Indexed by shading kind: kind 0 needs 0, kind 1 needs 2, kinds 2 and 3 need 1. The range
    // test has to come before the lookup because the kind comes straight from the file.
    static const u32 components[4] = {0, 2, 1, 1};
    if (shadingKind < 0 || shadingKind > 3)
        fatal("SimpleShader: a shading kind outside 0 to 3");
    return components[shadingKind];
}

void SimpleShader::animatableSet(int, float v)
{
    const float clamped = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    const u8 alpha = toByte(clamped);
    for (u8* color : colors)
        color[3] = alpha;
}

void SimpleShader::animatableSet(int valueIndex, Point3_float const& rgb)
{
    // Indices 0 to 2 pick their own colour; any other index, negative ones included, lands on
    // colour 3. The fourth byte is left alone, so a value set through the float overload survives
    // a colour change.
    u8* color = colors[valueIndex >= 0 && valueIndex <= 2 ? valueIndex : 3];
    color[0] = toByte(rgb.x);
    color[1] = toByte(rgb.y);
    color[2] = toByte(rgb.z);
}

bool SimpleShader::equals_(Shader const& other_) const
{
    // The cast is unchecked: the caller must already know that both shaders have the same type,
    // which ShaderMaterial::equals_ ensures by comparing type ids first.
    const auto& other = static_cast<const SimpleShader&>(other_);
    if (shadingKind != other.shadingKind || value != other.value || faceCulling != other.faceCulling)
        return false;
    auto same = [&](int c) { return std::memcmp(colors[c], other.colors[c], 4) == 0; };
    // Just the colours that count for the shading kind are compared. Two shaders of kind 0 are
    // equal when colour 1 matches, even if their other colours or exponents differ; the exponent
    // matters for kind 3 alone. A kind that starts using another colour must be extended here too.
    switch (shadingKind) {
    case 0:
        return same(1);
    case 1:
        return true;
    case 2:
        return same(0) && same(1) && same(3);
    case 3:
        return same(0) && same(1) && same(2) && same(3) && exponent == other.exponent;
    default:
        fatal("SimpleShader: a shading kind outside 0 to 3");
    }
}

void SimpleShader::setOn_(Graphics& graphics) const
{
    graphics.shadingKind = shadingKind;
    // Kind 0 draws with colour 1, the same one equals_ compares for it. For the other kinds the
    // colour already set in graphics stays as it was.
    if (shadingKind == 0)
        graphics.setColor({colors[1][0], colors[1][1], colors[1][2], colors[1][3]});
    graphics.context->setBlendEnabled(true);
    graphics.setFaceCulling(faceCulling);
}

Shader* SolidShader::clone() const
{
    auto* copy = new SolidShader;
    copyTo_(*copy);
    return copy;
}

void SolidShader::setOn(Graphics& graphics) const
{
    setOn_(graphics);
    // Clears the texture explicitly, since a texture shader applied earlier would otherwise leave
    // its own in place.
    graphics.setTexture(nullptr);
}

TextureShader::~TextureShader() = default;

Shader* TextureShader::clone() const
{
    auto* copy = new TextureShader;
    copyTo_(*copy);
    copy->textureIndex = textureIndex;
    // The clone refers to the same texture, so a clone of a resolved shader is itself resolved and
    // its resolveReferences returns at once.
    copy->texture = texture;
    return copy;
}

void TextureShader::upload(GraphicsContext& context, bool freeAfter) const
{
    if (texture)
        texture->upload(context, freeAfter);
}

void TextureShader::setOn(Graphics& graphics) const
{
    setOn_(graphics);
    // Before the texture is resolved this passes null, the same call a solid shader makes.
    graphics.setTexture(texture.get());
}

void TextureShader::resolveReferences()
{
    // Makes repeated calls harmless. The material calls this from both of its resolve steps, and a
    // lookup that yields nothing the first time is simply tried again by the second.
    if (texture)
        return;
    texture = bitmapRepository.texture(textureIndex);
}

bool TextureShader::equals_(Shader const& other) const
{
    // With a texture present, sharing it is enough and the indices may differ. With neither side
    // resolved, the indices decide, so two unresolved shaders for different bitmaps do not pass as
    // equal.
    return SimpleShader::equals_(other) && texture == static_cast<const TextureShader&>(other).texture &&
           (texture || textureIndex == static_cast<const TextureShader&>(other).textureIndex);
}

void TextureShader::animatableSet(int valueIndex, float value)
{
    // Index 0x80 is the only one that reaches the alpha bytes; other float indices are dropped
    // here, whereas SimpleShader accepts any index.
    if (valueIndex == 0x80)
        SimpleShader::animatableSet(valueIndex, value);
}

// ---- the material ---------------------------------------------------------------

ShaderMaterial::ShaderMaterial(InputStream& stream, ModelMeta& meta) : TypeInfoableDerived(stream, meta)
{
    // A constructor cannot return failure, so it is recorded in readFailed. If the base part
    // already failed, the stream is no longer at the shader header and nothing more is read.
    if (!readFailed && !load_(stream, meta))
        readFailed = true;
}

// The material owns its shaders. Empty slots hold null, which delete accepts.
ShaderMaterial::~ShaderMaterial()
{
    for (int i = 0; i < shaderCount; ++i)
        delete shaders[i];
}

bool ShaderMaterial::load_(InputStream& stream, ModelMeta& meta)
{
    u8 test = 0;
    u8 write = 0;
    u32 count = 0;
    if (!stream.read_u8(test) || !stream.read_u8(write) || !stream.read_u32(count)) {
        log_material.write(ERROR, "shader material %n: the data ends in the header", name);
        return false;
    }
    depthTest = test != 0;
    depthWrite = write != 0;
    // Must be checked before the loop, which writes into the fixed shaders array without a further
    // bound test.
    if (count > MaxShaders) {
        log_material.write(ERROR, "shader material %n: %n shaders, at most 8 are allowed", name, count);
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        u32 typeId = 0;
        if (!stream.read_u32(typeId)) {
            log_material.write(ERROR, "shader material %n: the data ends before shader %n", name, i);
            return false;
        }
        // Type id 0 marks an empty slot with no record behind it. It still takes up an index, so
        // later shaders keep their positions, and every loop over the slots has to test for null.
        if (typeId == 0) {
            shaders[shaderCount++] = nullptr;
            continue;
        }
        const ShaderInfo* info = Shader::m_stypeInfo.findWithCreator(typeId);
        // The two abstract ids are found in the type tree but their creator ends in fatal.
        // Rejecting them here turns a bad file into a load error and not a stop of the program.
        if (!info || typeId == Shader::TypeId || typeId == SimpleShader::TypeId) {
            log_material.write(ERROR, "shader material %n: shader %n names type id %n, which no shader has", name,
                               i, typeId);
            return false;
        }
        Shader* shader = info->creator().create(stream, meta);
        if (!shader)
            return false;
        // The count grows only once the slot holds its pointer, so after an early return the
        // destructor deletes exactly the shaders read so far.
        shaders[shaderCount++] = shader;
    }
    return true;
}

void ShaderMaterial::upload(GraphicsContext& context, bool freeAfter)
{
    for (int i = 0; i < shaderCount; ++i)
        if (shaders[i])
            shaders[i]->upload(context, freeAfter);
}

Material* ShaderMaterial::clone() const
{
    auto* copy = new ShaderMaterial;
    copyTo_(*copy);
    copy->depthTest = depthTest;
    copy->depthWrite = depthWrite;
    // Deep copy: each material deletes its own shaders, so sharing the pointers would free them
    // twice.
    for (int i = 0; i < shaderCount; ++i)
        copy->shaders[i] = shaders[i] ? shaders[i]->clone() : nullptr;
    copy->shaderCount = shaderCount;
    return copy;
}

int ShaderMaterial::begin(GraphicsContext& context, int) const
{
    context.setDepthTest(depthTest);
    context.setDepthWrite(depthWrite);
    // Empty slots are included in the count, so a caller stepping through it can meet a null
    // shader.
    return shaderCount;
}

PassParameters_* ShaderMaterial::beginPass(GraphicsContext&, int) const
{
    // Shaders are applied with setOn; a scene that meets the material on a
    // surface a model gave it draws nothing for that pass.
    return nullptr;
}

void ShaderMaterial::setPass(Graphics&, PassParameters_*, float const*, unsigned int) const
{
    fatal("ShaderMaterial: setPass is not supported");
}

void ShaderMaterial::addTo(ModelMeta& meta)
{
    Material::addTo(meta);
    for (int i = 0; i < shaderCount; ++i)
        if (shaders[i])
            shaders[i]->addTo(meta);
}

void ShaderMaterial::resolveReferences(ModelMeta&)
{
    for (int i = 0; i < shaderCount; ++i)
        if (shaders[i])
            shaders[i]->resolveReferences();
}

void ShaderMaterial::resolveBitmapReferences()
{
    // A texture shader whose texture was not loaded at resolveReferences
    // takes it now, at the end of the loading pass.
    for (int i = 0; i < shaderCount; ++i)
        if (shaders[i])
            shaders[i]->resolveReferences();
}

bool ShaderMaterial::equals_(Material const& other_) const
{
    const auto& other = static_cast<const ShaderMaterial&>(other_);
    // The counts must match before the loop, which indexes both arrays with this material's count.
    if (!equals__(other) || depthTest != other.depthTest || depthWrite != other.depthWrite ||
        shaderCount != other.shaderCount)
        return false;
    for (int i = 0; i < shaderCount; ++i) {
        const Shader* a = shaders[i];
        const Shader* b = other.shaders[i];
        // Two empty slots match; an empty slot against a filled one is a difference. Past this
        // block both pointers can be dereferenced.
        if (!a || !b) {
            if (a != b)
                return false;
            continue;
        }
        // The type ids are compared first because the shader's equals_ casts its argument without
        // checking.
        if (a->typeInfo().id() != b->typeInfo().id() || !a->equals_(*b))
            return false;
    }
    return true;
}

} // namespace Fp
} // namespace Qe
