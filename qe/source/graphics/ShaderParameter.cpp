// The shader-program model component and the hash of a program parameter.
#include "qe/ShaderParameter.h"

#include "qe/Checksum.h"
#include "qe/Log.h"
#include "qe/Stream.h"

#include <cstring>

namespace Qe {

namespace {

// Creator for the program collection: the plain create gives an empty one, the stream version
// gives a fully loaded one or null. load can stop halfway with some entries filled, so a failed
// collection is deleted and never handed out.
class ShaderProgramCollection_creator : public Fp::ModelComponent_creator {
public:
    Fp::ModelComponent* create() const override { return new ModelComponentCollection_ShaderProgram; }
    Fp::ModelComponent* create(InputStream& stream, ModelMeta&) const override
    {
        auto* collection = new ModelComponentCollection_ShaderProgram;
        if (!collection->load(stream)) {
            delete collection;
            return nullptr;
        }
        return collection;
    }
};

const ShaderProgramCollection_creator shaderProgramCollectionCreator;

} // namespace

template <>
const Fp::ModelComponentDerivedInfo TypeInfoableDerived<ModelComponentCollection_ShaderProgram,
                                                        Fp::ModelComponentDerivedInfo, Fp::ModelComponent>::m_stypeInfo{
    ModelComponentCollection_ShaderProgram::TypeId, "ModelComponentCollection_ShaderProgram",
    const_cast<Fp::ModelComponentInfo&>(Fp::ModelComponent::m_stypeInfo), shaderProgramCollectionCreator};

// Feeds the name's characters and then the six values to the hasher. The order is part of the
// result, so changing it changes the hashes. A null name adds nothing, and so contributes the same
// as an empty one.
void add(JenkinsHasher& hasher, const ShaderParameter& parameter)
{
    if (!parameter.name.isNull())
        hasher.add(parameter.name.data(), parameter.name.length());
    hasher.add_u32(parameter.value1);
    hasher.add_u32(parameter.value2);
    hasher.add_u32(parameter.value3);
    hasher.add_u32(parameter.value4);
    hasher.add_u32(parameter.value5);
    hasher.add_u32(parameter.value6);
}

bool ModelComponentCollection_ShaderProgram::load(InputStream& stream)
{
    // The count is tested against the data left before resize, so a damaged count cannot cause a
    // huge allocation. Three entries need at least 36 bytes; the product is formed in s64 so that
    // it cannot wrap.
    u32 count = 0;
    // An entry takes at least its code length, parameter count and flags.
    if (!stream.read_u32(count) || count > 0x0FFFFFFFu || !stream.mayHold_(s64(count) * 12)) {
        log_scene.write(ERROR, "shader programs: the entry count is larger than the data left");
        return false;
    }
    entries.resize(static_cast<int>(count));
    for (int i = 0; i < entries.count; ++i) {
        ModelComponent_ShaderProgram& entry = entries[i];
        u32 length = 0;
        // The upper limit keeps the length representable as the int used for array counts.
        if (!stream.read_u32(length) || length > 0x7FFFFFFFu || !stream.mayHold_(length)) {
            log_scene.write(ERROR, "shader programs: the code of entry %n is longer than the data left", i);
            return false;
        }
        if (entry.code.count != static_cast<int>(length))
            entry.code.resize(static_cast<int>(length));
        // Entries without code skip the read, as there is no storage to read into.
        if (length && stream.read(entry.code.items, entry.code.count) != entry.code.count) {
            log_scene.write(ERROR, "shader programs: the data ends inside the code of entry %n", i);
            return false;
        }
        // Same order as for the entries: limit, check against the data left, then allocate. Two
        // parameters need at least 66 bytes.
        u32 parameterCount = 0;
        // A parameter takes at least its name length and eight words.
        if (!stream.read_u32(parameterCount) || parameterCount > 0x03FFFFFFu ||
            !stream.mayHold_(s64(parameterCount) * 33)) {
            log_scene.write(ERROR, "shader programs: entry %n has more parameters than the data holds", i);
            return false;
        }
        entry.parameters.resize(static_cast<int>(parameterCount));
        for (ShaderParameter& parameter : entry.parameters) {
            // A length byte of 255 stands for a null name and no characters follow it. Real names
            // therefore have at most 254 characters, which the buffer holds.
            u8 nameLength = 0;
            char name[255];
            bool ok = stream.read_u8(nameLength);
            if (ok && nameLength != 255)
                ok = stream.read(name, nameLength) == nameLength;
            // All eight words must be consumed to reach the next parameter, though just the first
            // six are stored. Once ok is false the remaining reads are skipped.
            u32 words[8];
            for (u32& word : words)
                ok = ok && stream.read_u32(word);
            if (!ok) {
                log_scene.write(ERROR, "shader programs: the data ends inside a parameter of entry %n", i);
                return false;
            }
            // Null and empty names are kept apart: 255 gives a null string, while length 0 sets a
            // string of no characters.
            if (nameLength == 255)
                parameter.name = IString();
            else
                parameter.name.set(name, nameLength);
            parameter.value1 = words[0];
            parameter.value2 = words[1];
            parameter.value3 = words[2];
            parameter.value4 = words[3];
            parameter.value5 = words[4];
            parameter.value6 = words[5];
        }
        u32 flags = 0;
        // Bit 0 of the flags announces 32 further bytes, which are stepped over without being
        // kept. Without the skip, the next entry's code length would be read from the middle of
        // that block.
        if (!stream.read_u32(flags) || ((flags & 1) && (!stream.mayHold_(32) || !stream.skip(32)))) {
            log_scene.write(ERROR, "shader programs: the data ends after the parameters of entry %n", i);
            return false;
        }
    }
    return true;
}

int ModelComponentCollection_ShaderProgram::add(const StaticArrayBase<u8>& code,
                                                const StaticArrayBase<ShaderParameter>& parameters)
{
    // Looks for an entry with the same code and parameters and returns its index, so adding an
    // equal program twice yields one entry. The search is linear and the first match wins.
    for (int i = 0; i < entries.count; ++i) {
        const ModelComponent_ShaderProgram& entry = entries[i];
        // The counts are compared first, which keeps memcmp and the parameter loop inside both
        // arrays. The test for a zero count avoids passing memcmp the pointers of empty arrays.
        if (entry.code.count != code.count ||
            (code.count && std::memcmp(entry.code.items, code.items, static_cast<size_t>(code.count)) != 0) ||
            entry.parameters.count != parameters.count)
            continue;
        bool same = true;
        for (int p = 0; p < parameters.count && same; ++p) {
            const ShaderParameter& a = entry.parameters[p];
            const ShaderParameter& b = parameters[p];
            // value3 and value4 take no part in the match. Parameters that differ only there count
            // as the same, and the values of the entry already stored remain.
            same = a.name == b.name && a.value1 == b.value1 && a.value2 == b.value2 && a.value5 == b.value5 &&
                   a.value6 == b.value6;
        }
        if (same)
            return i;
    }
    // No match, so a new entry goes at the end. Indices returned earlier stay valid because
    // nothing is moved or removed.
    ModelComponent_ShaderProgram& entry = entries.add();
    if (code.count > 0) {
        entry.code.resize(code.count);
        std::memcpy(entry.code.items, code.items, static_cast<size_t>(code.count));
    }
    entry.parameters = parameters;
    return entries.count - 1;
}

} // namespace Qe
