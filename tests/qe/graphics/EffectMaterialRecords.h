/*
 * Builds material records byte by byte and hands them to the engine's own reader. A test starts
 * from a MaterialRecord, whose defaults give one technique with one pass, changes the fields it
 * cares about and serialises it with bytes(). addProgram and addBlock fill a ModelMeta with the
 * components that the record names by index. read() then parses the bytes against that model. One
 * record mixes both byte orders, so le32 and be32 cannot be swapped for each other.
 */
#pragma once
// Builders of effect-material records and the model components they refer
// to, as a model file holds them.
#include "qe/EffectMaterial.h"
#include "qe/ModelMeta.h"
#include "qe/ShaderParameter.h"
#include "qe/Stream.h"

#include <string>
#include <vector>

namespace EffectMaterialTest {

using Bytes = std::vector<unsigned char>;

inline void le32(Bytes& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void be32(Bytes& out, u32 v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void short8(Bytes& out, const std::string& s)
{
    // The length is cut to one byte, so names must stay below 255 bytes: 255 marks a null name,
    // and 256 would be written as 0 with the characters still following.
    out.push_back(static_cast<unsigned char>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}
inline u32 bits(float f)
{
    u32 u;
    // Copying the bytes keeps the exact bit pattern, where a cast would convert the number: 1.0f
    // gives 0x3F800000.
    std::memcpy(&u, &f, 4);
    return u;
}

struct PassRecord {
    std::string name = "P0";
    // The defaults 0, 1 and 0 fit a model that was given the vertex program first, then the
    // fragment program, and one raw block for the states.
    u32 vertex = 0;
    u32 fragment = 1;
    u32 states = 0;
};

struct TechniqueRecord {
    std::string name = "T";  // "\xff" stands for a null name
    // When set, bytes() writes a single 255 in place of the whole technique and ignores the other
    // fields.
    bool null = false;
    unsigned char table[16] = {};
    u32 flags = 0;
    std::vector<PassRecord> passes{PassRecord{}};
};

struct ParameterRecord {
    ParameterRecord(std::string name_ = "", u32 kind_ = 1, bool hasValue_ = true, std::vector<u32> words_ = {},
                    std::string textureName_ = "", u32 referred_ = 0)
        : name(std::move(name_)), kind(kind_), hasValue(hasValue_), words(std::move(words_)),
          textureName(std::move(textureName_)), referred(referred_)
    {
    }

    std::string name;
    u32 kind;
    bool hasValue;
    std::vector<u32> words;     // the stored value words
    std::string textureName;    // kind 8
    u32 referred;               // kind 12: the referenced parameter
};

// A sampler stored in the file: its name and (state id, value) pairs.
struct SamplerRecord {
    std::string name;
    std::vector<std::pair<u32, u32>> states;
};

struct MaterialRecord {
    std::string name = "m";
    u32 priority = 0;
    std::vector<TechniqueRecord> techniques{TechniqueRecord{}};
    u32 defaultTechnique = 0;
    std::vector<ParameterRecord> parameters;
    // All bits set means that the material has no source block; other values are the index of a
    // raw block.
    u32 sourceBlock = 0xFFFFFFFFu;
    std::vector<SamplerRecord> samplers;

    // The record has no tags or offsets, so the order and width of each write here must match what
    // the reader expects.
    Bytes bytes() const
    {
        Bytes out;
        // The material's own name has a 32-bit length, unlike the names inside the record, which
        // go through short8.
        le32(out, static_cast<u32>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        le32(out, priority);
        out.push_back(0);                  // flag byte
        out.push_back(7);                  // format byte
        out.insert(out.end(), 19, 0xEE);   // reserved
        be32(out, static_cast<u32>(samplers.size()));
        for (const SamplerRecord& sampler : samplers) {
            short8(out, sampler.name);
            be32(out, static_cast<u32>(sampler.states.size()));
            for (const auto& [id, value] : sampler.states) {
                be32(out, id);
                be32(out, value);
            }
        }
        be32(out, static_cast<u32>(techniques.size()));
        for (const TechniqueRecord& t : techniques) {
            // A null technique still counts in the number written above.
            if (t.null) {
                out.push_back(255);
                continue;
            }
            short8(out, t.name);
            out.insert(out.end(), t.table, t.table + 16);
            be32(out, t.flags);
            be32(out, static_cast<u32>(t.passes.size()));
            for (const PassRecord& p : t.passes) {
                short8(out, p.name);
                be32(out, p.vertex);
                be32(out, p.fragment);
                be32(out, p.states);
            }
        }
        le32(out, defaultTechnique);
        le32(out, static_cast<u32>(parameters.size()));
        for (const ParameterRecord& p : parameters) {
            short8(out, p.name);
            // The top bit tells whether a value follows: kind 8 with a value is 0x80000008,
            // without one 0x00000008.
            le32(out, p.kind | (p.hasValue ? 0x80000000u : 0));
            if (p.kind == 8 && p.hasValue)
                short8(out, p.textureName);
            else if (p.hasValue)
                for (u32 w : p.words)
                    le32(out, w);
            // The reference is written even without a value, so a kind 12 entry lacking one is its
            // name, the kind word and this index.
            if (p.kind == 12)
                le32(out, p.referred);
        }
        be32(out, sourceBlock);
        return out;
    }
};

// A model's components: program entries and raw blocks.
inline void addProgram(Qe::ModelMeta& meta, const std::string& code)
{
    auto* programs = static_cast<Qe::ModelComponentCollection_ShaderProgram*>(
        meta.addModelComponent(Qe::ModelComponentCollection_ShaderProgram::TypeId));
    Qe::ModelComponent_ShaderProgram& entry = programs->entries.add();
    entry.code.resize(static_cast<int>(code.size()));
    // An empty array may have no storage, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!code.empty())
        std::memcpy(entry.code.items, code.data(), code.size());
}
inline int addBlock(Qe::ModelMeta& meta, const std::string& bytes)
{
    auto* raw = static_cast<Qe::Fp::ModelComponentRawCollection*>(
        meta.addModelComponent(Qe::Fp::ModelComponentRawCollection::TypeId));
    // The returned index is what a record's states or sourceBlock field refers to.
    return raw->add(bytes.data(), static_cast<int>(bytes.size()));
}

// Through the registered creator, as the model loader reads a material.
inline Qe::EffectMaterial* read(const Bytes& bytes, Qe::ModelMeta& meta)
{
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    // A null result has two causes: no creator is registered for the type, or the creator refused
    // the bytes.
    const Qe::MaterialInfo* info = Qe::Material::m_stypeInfo.findWithCreator(Qe::EffectMaterial::TypeId);
    if (!info)
        return nullptr;
    return static_cast<Qe::EffectMaterial*>(info->creator().create(stream, meta));
}

} // namespace EffectMaterialTest
