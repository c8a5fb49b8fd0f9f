// Effect materials: the model record, reference resolution, the program
// byte pool, copies, the sharing hashes and the animatable setters.
#include "qe/EffectMaterial.h"

#include "qe/BitmapRepository.h"
#include "qe/Checksum.h"
#include "qe/EffectMaterialCompiler.h"
#include "qe/Fatal.h"
#include "qe/Light.h"
#include "qe/Log.h"
#include "qe/MaterialRepository.h"
#include "qe/ModelMeta.h"
#include "qe/Space.h"
#include "qe/Stream.h"
#include "qe/Texture.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace Qe {

namespace {

// Defined above the type info record that takes it, because objects of one source file are
// initialised in the order they are defined.
const EffectMaterial_creator effectMaterialCreator;

// Words the file stores after the kind word when a value follows.
int storedWords(int kind)
{
    switch (kind) {
    case EffectMaterial::Kind_Word:
    case EffectMaterial::Kind_Float:
        return 1;
    case EffectMaterial::Kind_Float4:
        return 4;
    case EffectMaterial::Kind_Matrix3x4:
    case EffectMaterial::Kind_Matrix3x4b:
        return 12;
    case EffectMaterial::Kind_Matrix4x4:
    case EffectMaterial::Kind_Matrix4x4b:
        return 16;
    case EffectMaterial::Kind_Float2:
        return 2;
    case EffectMaterial::Kind_Float3:
        return 3;
    // Flags, textures, spaces and lights end up here. load_ reads what those kinds store in their
    // own switch cases, so this count does not apply to them.
    default:
        return 0;
    }
}

// Words of the value that the instance hash and comparison read; kinds 8
// to 12 compare their reference instead (-1).
int valueWords(int kind)
{
    // A flag has no stored words, since the top bit of its kind word carries it, but load_ puts 0
    // or 1 in value[0] and that word must count.
    if (kind == EffectMaterial::Kind_Flag)
        return 1;
    if (kind >= EffectMaterial::Kind_Texture && kind <= EffectMaterial::Kind_LightScaled)
        return -1;
    return storedWords(kind);
}

// Identity is what counts: two parameters match when they point at the same texture or space
// object, whatever that object holds. Valid for kinds where valueWords gives -1.
u64 referenceOf(const EffectMaterial::Parameter& p)
{
    if (p.kind == EffectMaterial::Kind_Texture)
        return reinterpret_cast<uintptr_t>(p.texture.get());
    return reinterpret_cast<uintptr_t>(p.space);
}

void addBytes(JenkinsHasher& hasher, const IString& text)
{
    if (!text.isNull())
        hasher.add(text.data(), text.length());
}

void addBytes(JenkinsHasher& hasher, const StaticArrayBase<u8>& bytes)
{
    if (bytes.count)
        hasher.add(bytes.items, bytes.count);
}

bool sameBytes(const StaticArrayBase<u8>& a, const StaticArrayBase<u8>& b)
{
    // The count test comes before memcmp so that two empty arrays match without their pointers
    // being used.
    return a.count == b.count && (a.count == 0 || std::memcmp(a.items, b.items, static_cast<size_t>(a.count)) == 0);
}

// Compares with the element's own operator== rather than memcmp, so padding bytes inside an
// element cannot make equal items differ.
template <class T>
bool sameItems(const StaticArrayBase<T>& a, const StaticArrayBase<T>& b)
{
    if (a.count != b.count)
        return false;
    for (int i = 0; i < a.count; ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

} // namespace

template <>
const MaterialDerivedInfo TypeInfoableDerived<EffectMaterial, MaterialDerivedInfo, Material>::m_stypeInfo{
    EffectMaterial::TypeId, "EffectMaterial", const_cast<MaterialInfo&>(Material::m_stypeInfo), effectMaterialCreator};

// Shared by the effect materials of the whole process. Passes keep views into the bytes of a node,
// not the node itself, so the array may grow or move its nodes without breaking those views.
DynamicArray<EffectMaterial::PoolNode> EffectMaterial::m_pool;
// Held through the whole search and change in addToPool and removeFromPool, so two threads cannot
// add the same bytes twice or reuse one free node together.
Mutex EffectMaterial::m_poolMutex;

float EffectMaterial::Parameter::floatValue(int i) const
{
    // The words keep the raw bits of a float, so no conversion takes place: 1.0f is held as
    // 0x3F800000.
    return std::bit_cast<float>(value[i]);
}

void EffectMaterial::Parameter::setFloatValue(int i, float v)
{
    value[i] = std::bit_cast<u32>(v);
}

// ---- loading --------------------------------------------------------------------

EffectMaterial::EffectMaterial(InputStream& stream, ModelMeta& meta) : TypeInfoableDerived(stream, meta)
{
    // A base constructor may already have set readFailed. The stream position would then mean
    // nothing to load_, so it is not called.
    if (!readFailed && !load_(stream, meta))
        readFailed = true;
}

EffectMaterial::~EffectMaterial()
{
    // The passes hold plain views, which return nothing by themselves. Without this call the use
    // counts in the pool would never drop for this material.
    releasePrograms_();
}

// Gives back one pool use per program held by a pass. The views are cleared afterwards because the
// bytes may just have been deleted. An empty view is ignored by removeFromPool, so a second call
// does no harm.
void EffectMaterial::releasePrograms_()
{
    for (Technique& technique : techniques)
        for (Pass& pass : technique.passes) {
            removeFromPool(pass.vertexProgram);
            removeFromPool(pass.fragmentProgram);
            pass.vertexProgram = {};
            pass.fragmentProgram = {};
        }
}

// Reads the material in file order and checks every count against the data left before an array is
// sized from it. Program, state block, space and source indices are only stored here, since
// resolveReferences_ needs the whole model to look them up. On failure the members stay partly
// filled.
bool EffectMaterial::load_(InputStream& stream, ModelMeta& meta)
{
    // Logs and yields false so that a check can return in one statement. Setting readFailed is
    // left to the constructor.
    auto fail = [&](const char* why) {
        log_material.write(ERROR, "effect material %n: %n", name, why);
        return false;
    };
    u8 format = 0;
    u8 reserved[19];
    if (!stream.read_u8(format) || stream.read(reserved, 19) != 19)
        return fail("the data ends in the header");
    formatByte = format;

    // The counts up to the parameters are read big-endian, while the default technique and the
    // parameters go through the plain read_u32. The two must not be mixed up when fields are
    // added.
    u32 samplerCount = 0;
    // A sampler takes at least its name length and state count.
    if (!stream.read_be_u32(samplerCount) || samplerCount > 0x0FFFFFFFu || !stream.mayHold_(s64(samplerCount) * 5))
        return fail("the sampler count is larger than the data left");
    samplers.resize(static_cast<int>(samplerCount));
    for (Sampler& sampler : samplers) {
        u8 nameLength = 0;
        // A one-byte length is at most 255, so the buffer holds the longest name. The name is set
        // with an explicit length and needs no terminator.
        char buffer[255];
        u32 stateCount = 0;
        if (!stream.read_u8(nameLength) || stream.read(buffer, nameLength) != nameLength ||
            !stream.read_be_u32(stateCount) || stateCount > 0x0FFFFFFFu || !stream.mayHold_(s64(stateCount) * 8))
            return fail("a sampler is longer than the data left");
        sampler.name.set(buffer, nameLength);
        sampler.states.resize(static_cast<int>(stateCount));
        for (StatePair& state : sampler.states)
            if (!stream.read_be_s32(state.id) || !stream.read_be_s32(state.value))
                return fail("the data ends in a sampler state");
    }

    // An empty technique slot takes a single byte, so the count itself is the smallest number of
    // bytes needed. The limit of 255 keeps every technique index within the u8 entries of
    // techniqueTable.
    u32 techniqueCount = 0;
    if (!stream.read_be_u32(techniqueCount) || techniqueCount > 255 || !stream.mayHold_(techniqueCount))
        return fail("the technique count is larger than the data left or above 255");
    techniques.resize(static_cast<int>(techniqueCount));
    for (int t = 0; t < techniques.count; ++t) {
        Technique& technique = techniques[t];
        u8 nameLength = 0;
        char buffer[255];
        if (!stream.read_u8(nameLength))
            return fail("the data ends in a technique name");
        // A length of 255 is a marker for an empty slot, not a real length, and no further data
        // follows for it. The null name set here is what resolveReferences_ tests to skip the
        // slot, and its table points back at itself in all entries.
        if (nameLength == 255) {
            technique.name = IString();
            std::memset(technique.techniqueTable, t, sizeof technique.techniqueTable);
            continue;
        }
        u8 table[16];
        u32 passCount = 0;
        if (stream.read(buffer, nameLength) != nameLength || stream.read(table, 16) != 16 ||
            !stream.read_be_u32(technique.flags) || !stream.read_be_u32(passCount))
            return fail("the data ends in a technique");
        technique.name.set(buffer, nameLength);
        // Entry 0 is the technique itself and the stored bytes move up by one. For technique 2
        // with stored bytes 5, 0, ... the table becomes 2, 5, 0, ..., and stored byte 14 lands in
        // entry 15.
        technique.techniqueTable[0] = static_cast<u8>(t);
        for (int k = 1; k < 16; ++k) {
            // Checked against the full count rather than t, so a table may name a technique that
            // comes later in the file.
            if (table[k - 1] >= techniqueCount)
                return fail("a technique table names a technique the material lacks");
            technique.techniqueTable[k] = table[k - 1];
        }
        // A pass takes at least its name length and three indices.
        if (passCount > 15 || !stream.mayHold_(s64(passCount) * 13))
            return fail("a pass count is larger than the data left or above 15");
        technique.passes.resize(static_cast<int>(passCount));
        for (Pass& pass : technique.passes) {
            u8 length = 0;
            if (!stream.read_u8(length) || stream.read(buffer, length) != length ||
                !stream.read_be_s32(pass.vertexProgramIndex) || !stream.read_be_s32(pass.fragmentProgramIndex) ||
                !stream.read_be_s32(pass.stateBlockIndex))
                return fail("the data ends in a pass");
            pass.name.set(buffer, length);
        }
    }

    u32 defaultIndex = 0;
    u32 parameterCount = 0;
    if (!stream.read_u32(defaultIndex) || !stream.read_u32(parameterCount))
        return fail("the data ends before the parameters");
    // With no techniques only index 0 is accepted, as there is nothing it could name.
    if (techniqueCount ? defaultIndex >= techniqueCount : defaultIndex != 0)
        return fail("the default technique is not one of the material's");
    defaultTechnique = static_cast<s32>(defaultIndex);
    // A parameter takes at least its name length and kind word.
    if (parameterCount > MaxParameters || !stream.mayHold_(s64(parameterCount) * 5))
        return fail("more than 128 parameters, or more than the data holds");
    parameters.resize(static_cast<int>(parameterCount));
    // Each parameter starts as its own dependent. Parameter 70 sets bit 6 of word 1. This needs a
    // loop of its own: a light parameter below may set a bit in a parameter not yet read, and a
    // plain assignment made later would wipe it.
    for (int i = 0; i < parameters.count; ++i)
        parameters[i].dependents[i >> 6] = u64(1) << (i & 63);
    for (int i = 0; i < parameters.count; ++i) {
        Parameter& p = parameters[i];
        u8 length = 0;
        char buffer[255];
        u32 kindWord = 0;
        if (!stream.read_u8(length) || stream.read(buffer, length) != length || !stream.read_u32(kindWord))
            return fail("the data ends in a parameter");
        p.name.set(buffer, length);
        // The top bit tells whether a value follows and the low 31 bits are the kind: 0x80000008
        // is kind 8 with a value. With that bit masked off the kind cannot be negative, so one
        // upper check is enough.
        const bool hasValue = (kindWord >> 31) != 0;
        p.kind = static_cast<s32>(kindWord & 0x7FFFFFFFu);
        if (p.kind > MaxKind)
            return fail("a parameter kind is above 14");
        switch (p.kind) {
        case Kind_Flag:
            p.value[0] = hasValue ? 1 : 0;
            break;
        case Kind_Texture:
            // All bits set reads as -1 once cast to s32, which resolveBitmapReferences and addTo
            // take as no texture. It stays that way when the file gives no name.
            p.value[0] = 0xFFFFFFFFu;
            if (hasValue) {
                u8 fileLength = 0;
                char file[255];
                if (!stream.read_u8(fileLength) || stream.read(file, fileLength) != fileLength)
                    return fail("the data ends in a texture name");
                const PureString fileName(file, fileLength);
                // Keeps the repository's index instead of a texture pointer.
                // resolveBitmapReferences turns it into p.texture later.
                p.value[0] = static_cast<u32>(bitmapRepository.addTexture(meta.fullPath(fileName), fileName, false));
            }
            break;
        case Kind_SpaceAxis:
        case Kind_Light:
        case Kind_SpacePosition:
        case Kind_LightScaled:
            // The same -1 marker as for textures, here for no space. resolveReferences_ leaves
            // such a parameter without one.
            p.value[0] = 0xFFFFFFFFu;
            if (hasValue && !stream.read_u32(p.value[0]))
                return fail("the data ends in a space index");
            if (p.kind == Kind_LightScaled) {
                // A scaled light has this word even when hasValue is false, so it is read outside
                // that test. Skipping it would shift the rest of the data.
                if (!stream.read_u32(p.value[2]))
                    return fail("the data ends in a light parameter");
                if (p.value[2] >= parameterCount)
                    return fail("a light parameter refers to a parameter the material lacks");
                const u32 target = p.value[2];
                // Records in the referenced parameter that this light depends on it. If parameter
                // 3 is a scaled light naming parameter 1, bit 3 is set in the dependents of
                // parameter 1.
                parameters[static_cast<int>(target)].dependents[i >> 6] |= u64(1) << (i & 63);
            }
            break;
        default:
            if (hasValue)
                for (int w = 0; w < storedWords(p.kind); ++w)
                    if (!stream.read_u32(p.value[w]))
                        return fail("the data ends in a parameter value");
            break;
        }
        p.weight = 1.0f;
        // With several parameters of this name, the last one in the file is kept.
        if (p.name == "alpha")
            visibilityParameter = i;
    }
    u32 block = 0;
    if (!stream.read_be_u32(block))
        return fail("the data ends before the effect source block");
    // A stored 0xFFFFFFFF becomes -1, the value resolveReferences_ takes as no effect source.
    effectSourceBlock = static_cast<s32>(block);
    return true;
}

// ---- references -----------------------------------------------------------------

void EffectMaterial::resolveReferences(ModelMeta& meta)
{
    if (!resolveReferences_(meta))
        readFailed = true;
}

// Works in a fixed order: file programs and states, then the effect source, then spaces, then the
// prototype hash built from the results. An early return leaves the steps already done in place.
bool EffectMaterial::resolveReferences_(ModelMeta& meta)
{
    auto fail = [&](const char* why) {
        log_material.write(ERROR, "effect material %n: %n", name, why);
        return false;
    };
    // A missing collection is not an error yet. It becomes one only when a pass or the effect
    // source turns out to need it.
    auto* programs =
        static_cast<ModelComponentCollection_ShaderProgram*>(meta.findModelComponentByTypeId(ModelComponentCollection_ShaderProgram::TypeId));
    auto* raw = static_cast<Fp::ModelComponentRawCollection*>(
        meta.findModelComponentByTypeId(Fp::ModelComponentRawCollection::TypeId));
    for (Technique& technique : techniques)
        for (Pass& pass : technique.passes) {
            // All three indices are negative either because the pass names nothing or because an
            // earlier call resolved it. A pass with only some of them set goes on and fails in the
            // checks below.
            if (pass.vertexProgramIndex < 0 && pass.fragmentProgramIndex < 0 && pass.stateBlockIndex < 0)
                continue;
            if (!programs || pass.vertexProgramIndex < 0 || pass.vertexProgramIndex >= programs->entries.count ||
                pass.fragmentProgramIndex < 0 || pass.fragmentProgramIndex >= programs->entries.count)
                return fail("a pass names a shader program the model lacks");
            if (!raw || pass.stateBlockIndex < 0 || pass.stateBlockIndex >= raw->blobs.count)
                return fail("a pass names a state block the model lacks");
            const ModelComponent_ShaderProgram& vertex = programs->entries[pass.vertexProgramIndex];
            const ModelComponent_ShaderProgram& fragment = programs->entries[pass.fragmentProgramIndex];
            // Returns the uses the pass may already hold before its views are replaced; otherwise
            // those counts could no longer be given back.
            removeFromPool(pass.vertexProgram);
            removeFromPool(pass.fragmentProgram);
            // The pass gets its own counted copy of the code in the pool instead of a view into
            // the model's program entry. Identical code in other materials shares the same bytes.
            pass.vertexProgram = addToPool(vertex.code);
            pass.vertexParameters = vertex.parameters;
            pass.fragmentProgram = addToPool(fragment.code);
            pass.fragmentParameters = fragment.parameters;
            const Fp::RawBlob& states = *raw->blobs[pass.stateBlockIndex];
            // A state pair is 8 bytes, so a block of 24 bytes gives 3 pairs. A remainder shorter
            // than a pair is dropped by the division.
            pass.fileStates.resize(states.size / 8);
            if (pass.fileStates.count)
                std::memcpy(pass.fileStates.items, states.bytes, static_cast<size_t>(pass.fileStates.count) * 8);
            // Marks the pass as done. A later call then skips it at the top of the loop and does
            // not add further pool uses.
            pass.vertexProgramIndex = pass.fragmentProgramIndex = pass.stateBlockIndex = -1;
        }

    if (effectSourceBlock != -1) {
        if (!raw || effectSourceBlock < 0 || effectSourceBlock >= raw->blobs.count)
            return fail("the effect source names a block the model lacks");
        const Fp::RawBlob& block = *raw->blobs[effectSourceBlock];
        if (block.size > 0) {
            ConstString code;
            StaticArrayBase<Sampler> compiledSamplerView;
            StaticArrayBase<Technique> compiledTechniques;
            // The source comes with the model: one that does not compile
            // fails this material, never the program.
            if (!effectMaterialCompiler.tryParse(ConstString(reinterpret_cast<const char*>(block.bytes), block.size),
                                                 ConstString(""), code, compiledSamplerView, compiledTechniques))
                return fail("the effect source does not compile");
            // The compiled effect must not be larger than the material.
            if (compiledTechniques.count > techniques.count)
                return fail("the effect source declares more techniques than the material has");
            // Every technique is checked before anything is copied, so a rejected source leaves
            // the passes and shaderCode as they were. The count check above makes techniques[t]
            // valid here.
            for (int t = 0; t < compiledTechniques.count; ++t)
                if (!techniques[t].name.isNull() && compiledTechniques[t].passes.count > techniques[t].passes.count)
                    return fail("the effect source declares more passes than the material's technique");
            compiledSamplers = compiledSamplerView;
            shaderCode.set(code.data() ? code.data() : "", code.length());
            for (int t = 0; t < compiledTechniques.count; ++t) {
                if (techniques[t].name.isNull())
                    continue;
                // Only functions, profiles and compiled states are taken over. The pass keeps its
                // name, pool programs and file states, and passes beyond those in the source are
                // left alone.
                for (int p = 0; p < compiledTechniques[t].passes.count; ++p) {
                    const Pass& from = compiledTechniques[t].passes[p];
                    Pass& to = techniques[t].passes[p];
                    to.vertexFunction = from.vertexFunction;
                    to.vertexProfile = from.vertexProfile;
                    to.fragmentFunction = from.fragmentFunction;
                    to.fragmentProfile = from.fragmentProfile;
                    to.compiledStates = from.compiledStates;
                }
            }
        }
    }

    for (Parameter& p : parameters) {
        // A parameter that already has a space keeps it, so repeated calls do not look it up
        // again.
        if (p.kind < Kind_SpaceAxis || p.kind > Kind_LightScaled || p.space)
            continue;
        const s32 index = static_cast<s32>(p.value[0]);
        if (index == -1)
            continue;
        if (index < 0 || index >= meta.spaces.count || !meta.spaces[index])
            return fail("a parameter names a space the model lacks");
        p.space = meta.spaces[index];
        refreshSpaceValues_(p);
    }

    // Must follow the steps above, because shaderCode, the pool programs and the file states all
    // go into this hash. The repository call below comes after it so that the new hash is already
    // in place.
    prototypeHash = calculatePrototypeHash();
    if (slot >= 0)
        materialRepository.setPrototypeIndexOn(*this);
    return true;
}

// Copies current values out of the space into words chosen not to overlap the stored ones:
// value[0] keeps the space index, and value[2] of a scaled light keeps its parameter index. The
// instance hash reads the space pointer for these kinds, so hashDirty need not be set.
void EffectMaterial::refreshSpaceValues_(Parameter& p) const
{
    if (!p.space)
        return;
    const Matrix_float& world = p.space->getWorldMatrix();
    switch (p.kind) {
    case Kind_SpaceAxis:
        // Elements 8 to 10 of the world matrix go to words 2 to 4.
        for (int i = 0; i < 3; ++i)
            p.setFloatValue(2 + i, world.m[8 + i]);
        break;
    case Kind_SpacePosition:
        // Elements 12 to 14 of the world matrix go to words 5 to 7.
        for (int i = 0; i < 3; ++i)
            p.setFloatValue(5 + i, world.m[12 + i]);
        break;
    default:
        // Both light kinds come here. If the space is not a directional light the cast gives null
        // and words 3 to 7 keep what they had.
        if (const auto* light = dynamic_cast<const Fp::DirectionalLight*>(p.space)) {
            p.setFloatValue(3, light->diffuseColor.r);
            p.setFloatValue(4, light->diffuseColor.g);
            p.setFloatValue(5, light->diffuseColor.b);
            p.setFloatValue(6, light->diffuseColor.a);
            p.setFloatValue(7, light->intensity);
        }
        break;
    }
}

// Turns stored texture indices into references, once per parameter. Bit 0 of value[2] means
// settled. setParameterValue sets the same bit, so a texture assigned by hand is not replaced by
// the one from the file.
void EffectMaterial::resolveBitmapReferences()
{
    for (Parameter& p : parameters) {
        if (p.kind != Kind_Texture || (p.value[2] & 1))
            continue;
        const s32 index = static_cast<s32>(p.value[0]);
        // A sampler without a file stays empty, except for the one with this name, which gets the
        // repository's specular table.
        if (index == -1)
            p.texture = p.name == "qeSpecularTableSampler" ? bitmapRepository.specularTableTexture() : nullptr;
        else if (index >= 0 && index < bitmapRepository.nTextures())
            p.texture = bitmapRepository.texture(index);
        else
            p.texture = nullptr;
        // Set even when the result is null, so an index outside the repository is not tried again.
        p.value[2] |= 1;
    }
}

// Spaces are carried over by position: one at index 3 in the source model is replaced by the one
// at index 3 in the copy. Both models therefore have to list their spaces in the same order. The
// values taken from the space are then read again.
void EffectMaterial::changeReferences(ModelMeta const& from, ModelMeta const& to)
{
    for (Parameter& p : parameters) {
        if (p.kind < Kind_SpaceAxis || p.kind > Kind_LightScaled || !p.space)
            continue;
        const int index = from.indexOfSpace(*p.space);
        if (index >= to.spaces.count)
            fatal("EffectMaterial: the copied model lacks a space of its source");
        p.space = to.spaces[index];
        refreshSpaceValues_(p);
    }
}

void EffectMaterial::addTo(ModelMeta& meta)
{
    Animatable::addTo(meta);
    Material::addTo(meta);
    auto* programs = static_cast<ModelComponentCollection_ShaderProgram*>(
        meta.addModelComponent(ModelComponentCollection_ShaderProgram::TypeId));
    auto* raw = static_cast<Fp::ModelComponentRawCollection*>(
        meta.addModelComponent(Fp::ModelComponentRawCollection::TypeId));
    for (Technique& technique : techniques)
        for (Pass& pass : technique.passes) {
            // A pass without programs and states has nothing to contribute, so no empty entries
            // are added for it.
            if (!pass.vertexProgram.count && !pass.fragmentProgram.count && !pass.fileStates.count)
                continue;
            programs->add(pass.vertexProgram, pass.vertexParameters);
            programs->add(pass.fragmentProgram, pass.fragmentParameters);
            // The size is given in bytes, 8 per pair, matching the division by 8 in
            // resolveReferences_.
            raw->add(pass.fileStates.items, pass.fileStates.count * 8);
        }
    if (!effectSource.isNull())
        raw->add(effectSource.data(), effectSource.length());
    for (const Parameter& p : parameters) {
        if (p.kind != Kind_Texture)
            continue;
        // The attached texture goes first because setParameterValue can replace it without
        // updating value[0]. The stored index serves only while no texture is attached.
        if (p.texture)
            meta.addTexture(p.texture->repositoryIndex);
        else if (static_cast<s32>(p.value[0]) != -1)
            meta.addTexture(static_cast<s32>(p.value[0]));
    }
}

// ---- copies ---------------------------------------------------------------------

Material* EffectMaterial::clone() const
{
    auto* copy = new EffectMaterial;
    copyTo_(*copy);
    return copy;
}

void EffectMaterial::copyTo_(EffectMaterial& target) const
{
    Material::copyTo_(target);
    // Has to run before techniques is overwritten, since the old views are the only record of the
    // pool uses the target must give back.
    target.releasePrograms_();
    target.formatByte = formatByte;
    target.samplers = samplers;
    target.techniques = techniques;
    // Each copy of a pass holds its own pool use.
    for (Technique& technique : target.techniques)
        for (Pass& pass : technique.passes) {
            // The copied view already points at pooled bytes, so addToPool finds that node, raises
            // its count and returns the same bytes. Without this, destroying one copy could delete
            // code the other still uses.
            pass.vertexProgram = addToPool(pass.vertexProgram);
            pass.fragmentProgram = addToPool(pass.fragmentProgram);
        }
    target.defaultTechnique = defaultTechnique;
    target.parameters = parameters;
    target.visibilityParameter = visibilityParameter;
    target.effectSource = effectSource;
    target.shaderCode = shaderCode;
    target.effectSourceBlock = effectSourceBlock;
    target.compiledSamplers = compiledSamplers;
    target.prototypeHash = prototypeHash;
}

bool EffectMaterial::equals_(Material const&) const
{
    fatal("EffectMaterial: equals_ is not supported; compare prototypes and instance hashes");
}

// ---- the pool -------------------------------------------------------------------

StaticArrayBase<u8> EffectMaterial::addToPool(StaticArrayBase<u8> bytes)
{
    if (bytes.count <= 0)
        return {};
    MutexLock lock(m_poolMutex);
    int freeNode = -1;
    for (int i = 0; i < m_pool.count; ++i) {
        PoolNode& node = m_pool[i];
        if (node.useCount == 0) {
            // Remembers the first free node but keeps searching, because a node with the same
            // bytes may still come later.
            if (freeNode < 0)
                freeNode = i;
            continue;
        }
        if (node.length == bytes.count && std::memcmp(node.bytes, bytes.items, static_cast<size_t>(bytes.count)) == 0) {
            ++node.useCount;
            return StaticArrayBase<u8>(node.bytes, node.length);
        }
    }
    PoolNode& node = freeNode >= 0 ? m_pool[freeNode] : m_pool.add();
    // A freed node has length 0 and no bytes, so it gets a new buffer here.
    if (node.length != bytes.count || !node.bytes) {
        delete[] node.bytes;
        node.bytes = new u8[static_cast<size_t>(bytes.count)];
    }
    std::memcpy(node.bytes, bytes.items, static_cast<size_t>(bytes.count));
    node.length = bytes.count;
    node.useCount = 1;
    return StaticArrayBase<u8>(node.bytes, node.length);
}

// Finds the node by content, not by address, and gives back one use. After the last use the bytes
// are deleted and the caller's view dangles, so callers clear or replace it.
void EffectMaterial::removeFromPool(StaticArrayBase<u8> bytes)
{
    if (bytes.count <= 0)
        return;
    MutexLock lock(m_poolMutex);
    for (PoolNode& node : m_pool) {
        if (node.useCount == 0 || node.length != bytes.count ||
            std::memcmp(node.bytes, bytes.items, static_cast<size_t>(bytes.count)) != 0)
            continue;
        // The emptied node stays in the array with a count of 0, where addToPool can pick it up
        // again.
        if (--node.useCount == 0) {
            delete[] node.bytes;
            node.bytes = nullptr;
            node.length = 0;
        }
        return;
    }
    // Reaching the end means a use was returned twice or never taken, so the counts can no longer
    // be relied on.
    fatal("EffectMaterial: bytes given back that the pool does not hold");
}

// ---- hashes ---------------------------------------------------------------------

u32 EffectMaterial::calculateInstanceHash()
{
    JenkinsHasher hasher;
    for (const Parameter& p : parameters) {
        if (p.kind < 0 || p.kind > MaxKind)
            fatal("EffectMaterial: a parameter kind above 14");
        const int words = valueWords(p.kind);
        if (words < 0)
            hasher.add_u64(referenceOf(p));
        for (int w = 0; w < words; ++w)
            hasher.add_u32(p.value[w]);
    }
    instanceHash = hasher.getValue();
    hashDirty = 0;
    return instanceHash;
}

// Expects materials with matching prototypes: the kind is taken from this side only and parameters
// are paired by index. Floats are compared by their bits, so 0.0 and -0.0 count as different.
bool EffectMaterial::instanceEquals_hashSame(EffectMaterial const& other) const
{
    const int n = parameters.count < other.parameters.count ? parameters.count : other.parameters.count;
    for (int i = 0; i < n; ++i) {
        const Parameter& a = parameters[i];
        const Parameter& b = other.parameters[i];
        const int words = valueWords(a.kind);
        if (words < 0) {
            if (referenceOf(a) != referenceOf(b))
                return false;
            continue;
        }
        if (std::memcmp(a.value, b.value, static_cast<size_t>(words) * 4) != 0)
            return false;
    }
    return true;
}

// Covers what materials of one prototype have in common and leaves parameter values out. Parameter
// kinds are not mixed in although prototypeEquals compares them, so an equal hash alone does not
// prove equal prototypes.
u32 EffectMaterial::calculatePrototypeHash() const
{
    JenkinsHasher hasher;
    addBytes(hasher, shaderCode);
    hasher.add_u32(static_cast<u32>(techniques.count));
    hasher.add_u32(static_cast<u32>(parameters.count));
    for (const Parameter& p : parameters)
        addBytes(hasher, p.name);
    for (const Technique& technique : techniques) {
        addBytes(hasher, technique.name);
        hasher.add_u32(technique.flags);
        hasher.add(technique.techniqueTable, 16);
        hasher.add_u32(static_cast<u32>(technique.passes.count));
        for (const Pass& pass : technique.passes) {
            addBytes(hasher, pass.name);
            addBytes(hasher, pass.vertexProgram);
            for (const ShaderParameter& sp : pass.vertexParameters)
                add(hasher, sp);
            addBytes(hasher, pass.fragmentProgram);
            for (const ShaderParameter& sp : pass.fragmentParameters)
                add(hasher, sp);
            hasher.add_u32(static_cast<u32>(pass.fileStates.count));
            // Pairs are hashed in stored order, so the same states in another order count as a
            // different prototype, as they do in prototypeEquals.
            for (const StatePair& state : pass.fileStates) {
                hasher.add_u32(static_cast<u32>(state.id));
                hasher.add_u32(static_cast<u32>(state.value));
            }
        }
    }
    return hasher.getValue();
}

bool EffectMaterial::prototypeEquals(EffectMaterial const& other) const
{
    // The counts are compared first, which also makes each index in the loops below valid for both
    // materials.
    if (shaderCode != other.shaderCode || techniques.count != other.techniques.count ||
        parameters.count != other.parameters.count)
        return false;
    for (int i = 0; i < parameters.count; ++i)
        if (parameters[i].name != other.parameters[i].name || parameters[i].kind != other.parameters[i].kind)
            return false;
    for (int t = 0; t < techniques.count; ++t) {
        const Technique& a = techniques[t];
        const Technique& b = other.techniques[t];
        if (a.name != b.name || a.flags != b.flags || std::memcmp(a.techniqueTable, b.techniqueTable, 16) != 0 ||
            a.passes.count != b.passes.count)
            return false;
        for (int p = 0; p < a.passes.count; ++p) {
            const Pass& x = a.passes[p];
            const Pass& y = b.passes[p];
            // Program bytes are compared by content, so the result does not depend on where the
            // pool keeps them.
            if (x.name != y.name || !sameBytes(x.vertexProgram, y.vertexProgram) ||
                !sameBytes(x.fragmentProgram, y.fragmentProgram) || !sameItems(x.vertexParameters, y.vertexParameters) ||
                !sameItems(x.fragmentParameters, y.fragmentParameters) || !sameItems(x.fileStates, y.fileStates))
                return false;
        }
    }
    return true;
}

// ---- parameters -----------------------------------------------------------------

int EffectMaterial::findParameterIndexByName(PureString parameterName) const
{
    for (int i = 0; i < parameters.count; ++i)
        if (parameters[i].name == parameterName)
            return i;
    return -1;
}

// For callers that cannot go on without the parameter: a missing name is logged with the
// material's name and is then fatal.
int EffectMaterial::getParameterIndexByName(PureString parameterName) const
{
    const int index = findParameterIndexByName(parameterName);
    if (index < 0) {
        log_material.write(ERROR, "effect material %n has no parameter %n", name, parameterName);
        fatal("EffectMaterial: a parameter asked for by name is missing");
    }
    return index;
}

// The index is not checked and must be that of an existing parameter, such as one from
// getParameterIndexByName.
void EffectMaterial::setParameterValue(int index, Texture* texture)
{
    Parameter& p = parameters[index];
    if (p.texture.get() == texture)
        return;
    p.texture = texture;
    p.value[2] |= 1;
    hashDirty = 1;
}

int EffectMaterial::setParameterValue(PureString parameterName, float value)
{
    const int index = getParameterIndexByName(parameterName);
    Parameter& p = parameters[index];
    // Compares bits, not numbers: writing the same NaN again is no change, while going from 0.0 to
    // -0.0 is. Unchanged values leave hashDirty alone and so avoid a new hash.
    if (p.value[0] != std::bit_cast<u32>(value)) {
        p.setFloatValue(0, value);
        hashDirty = 1;
    }
    return index;
}

void EffectMaterial::animatableSet(int index, bool value)
{
    // Uses the float path, so true is stored as 1.0f, and with a negative index it sets the render
    // priority to 1.
    animatableSet(index, value ? 1.0f : 0.0f);
}

void EffectMaterial::animatableSet(int index, float value)
{
    if (index < 0) {
        // A negative index addresses the render priority instead of a parameter. lround rounds
        // halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
        renderPriority = static_cast<s32>(std::lround(value));
        return;
    }
    if (index >= parameters.count)
        return;
    Parameter& p = parameters[index];
    if (p.value[0] != std::bit_cast<u32>(value)) {
        p.setFloatValue(0, value);
        hashDirty = 1;
    }
}

void EffectMaterial::animatableSet(int index, Point3_float const& value)
{
    // Unlike the float version, a negative index is ignored here, as a point has no meaning as a
    // priority.
    if (index < 0 || index >= parameters.count)
        return;
    Parameter& p = parameters[index];
    p.setFloatValue(0, value.x);
    p.setFloatValue(1, value.y);
    p.setFloatValue(2, value.z);
    // Set without comparing old and new values, so writing the same point again still marks the
    // hash as out of date.
    hashDirty = 1;
}

} // namespace Qe
