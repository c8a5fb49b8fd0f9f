#pragma once
// The shader texts a model's effect materials carry, kept once per model in
// the shader-program component: each entry is the source bytes with the
// descriptions of the program's parameters. Materials refer to entries by
// index while a model loads and give their texts back here when a model's
// reference tables are collected again.
//
// The component arrives in downloaded model files: its reader checks every
// count and length against the bytes left and fails (logged) on bad data.
#include "qe/Array.h"
#include "qe/IString.h"
#include "qe/ModelMeta.h"
#include "qe/Types.h"

namespace Qe {

class JenkinsHasher;

// A program parameter record: its name and six words whose meaning belongs
// to the exporter.
struct ShaderParameter {
    IString name;
    u32 value1 = 0;
    u32 value2 = 0;
    u32 value3 = 0;
    u32 value4 = 0;
    u32 value5 = 0;
    u32 value6 = 0;

    // Name and every word.
    bool operator==(const ShaderParameter& other) const
    {
        return name == other.name && value1 == other.value1 && value2 == other.value2 &&
               value3 == other.value3 && value4 == other.value4 && value5 == other.value5 &&
               value6 == other.value6;
    }
};

// The name's bytes (none for a null name), then value1 to value6 as 32-bit words.
void add(JenkinsHasher& hasher, const ShaderParameter& parameter);

struct ModelComponent_ShaderProgram {
    DynamicArray<u8> code;
    DynamicArray<ShaderParameter> parameters;
};

class ModelComponentCollection_ShaderProgram
    : public TypeInfoableDerived<ModelComponentCollection_ShaderProgram, Fp::ModelComponentDerivedInfo,
                                 Fp::ModelComponent> {
public:
    static constexpr u32 TypeId = 0xB200;

    // Little-endian: u32 entry count; per entry u32 code length and the
    // code, u32 parameter count, per parameter a short name (255: none), six
    // u32 values and two ignored words; then u32 flags, bit 0 meaning 32
    // ignored bytes follow. False on data the stream cannot hold (logged);
    // the entries read so far stay.
    bool load(InputStream& stream);
    // Appends the pair unless an entry with the same code and parameters
    // (names, value1, value2, value5 and value6; value3 and value4 are not
    // compared) exists. Returns the index of the entry holding it.
    int add(const StaticArrayBase<u8>& code, const StaticArrayBase<ShaderParameter>& parameters);

    DynamicArray<ModelComponent_ShaderProgram> entries;
};

template <>
const Fp::ModelComponentDerivedInfo TypeInfoableDerived<ModelComponentCollection_ShaderProgram,
                                                        Fp::ModelComponentDerivedInfo, Fp::ModelComponent>::m_stypeInfo;

} // namespace Qe
