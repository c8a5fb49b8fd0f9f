// Damaged material records: fixed-seed mutations of effect, shader and
// DirectX-effect material records, of the shader-program component and of
// pass directives. Every one must either load or fail softly; those that
// load are resolved, copied and hashed. The sanitizers turn any access
// outside a buffer into a failure.
#include "EffectMaterialRecords.h"
#include "qe/BitmapRepository.h"
#include "qe/Light.h"
#include "qe/MaterialRepository.h"
#include "qe/MaxDxEffectMaterial.h"
#include "qe/ShaderMaterial.h"

#include <gtest/gtest.h>

#include <random>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace EffectMaterialTest;

// Does one random kind of damage to the record in place, each kind equally likely. Every choice is
// drawn from rng, so adding or reordering a draw changes all rounds after it. The record can come
// out empty, and since the caller may damage it again, each case has to cope with an empty one
// without taking a remainder by zero.
void mutate(std::mt19937& rng, Bytes& bytes)
{
    switch (rng() % 4) {
    case 0:
        // Flips one to four bytes. The XOR value lies in 1..255, so a single hit changes its byte;
        // two hits on the same byte may still cancel out.
        for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n && !bytes.empty(); ++i)
            bytes[rng() % bytes.size()] ^= static_cast<unsigned char>(1 + rng() % 255);
        break;
    case 1:
        // The new length lies in 0..size. The + 1 allows the full length and keeps the divisor
        // above zero for an empty record.
        bytes.resize(rng() % (bytes.size() + 1));
        break;
    case 2: {
        const u32 values[] = {0, 1, 2, 12, 14, 15, 128, 129, 255, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u};
        const u32 v = values[rng() % 12];
        // Overwrites up to four bytes with v, low byte first, at any offset and not just where a
        // field starts. The write stops at the end: in a record of 10 bytes with at = 8 only two
        // bytes change. For an empty record the loop does not run.
        const size_t at = bytes.empty() ? 0 : rng() % bytes.size();
        for (int i = 0; i < 4 && at + static_cast<size_t>(i) < bytes.size(); ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
        break;
    }
    default: {
        // A piece of the record again somewhere else.
        if (bytes.size() < 2)
            break;
        const size_t from = rng() % bytes.size();
        // from + n never passes the end: with 10 bytes and from = 7, n is 1 to 3.
        const size_t n = 1 + rng() % (bytes.size() - from);
        // The piece is copied out first because vector::insert must not be given a range of the
        // vector it inserts into.
        const Bytes piece(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + n));
        bytes.insert(bytes.begin() + static_cast<long>(rng() % bytes.size()), piece.begin(), piece.end());
        break;
    }
    }
}

Bytes effectSeed()
{
    MaterialRecord record;
    TechniqueRecord second;
    second.flags = 3;
    second.passes = {{"A", 1, 0, 0}, {"B", 0, 1, 0}};
    TechniqueRecord null;
    null.null = true;
    // The list copies the record's own first technique before the assignment replaces the
    // techniques, so the seed holds that one, one with two passes and a null one.
    record.techniques = {record.techniques[0], second, null};
    record.parameters = {{"alpha", 1, true, {bits(1)}}, {"tint", 2, true, {1, 2, 3, 4}}, {"tex", 8, true, {}, "a.qet"},
                         {"sun", 10, true, {0}},         {"k", 12, true, {0}, "", 1},     {"m", 5, true, std::vector<u32>(16, 7)},
                         {"flag", 7, true},             {"v3", 14, true, {1, 2, 3}}};
    return record.bytes();
}

// An intact record for the shader-program component: a count of two, then entries of a length with
// its text, a list of one name with eight words, and a closing word. That word is 0 in the first
// entry and 1 in the second, and only the second is followed by 32 more bytes, so the seed covers
// both forms.
Bytes b200Seed()
{
    Bytes b;
    le32(b, 2);
    for (int e = 0; e < 2; ++e) {
        le32(b, 5);
        b.insert(b.end(), {'a', 'b', 'c', 'd', 'e'});
        le32(b, 1);
        short8(b, "p");
        for (int v = 0; v < 8; ++v)
            le32(b, static_cast<u32>(v));
        le32(b, static_cast<u32>(e));
        if (e)
            b.insert(b.end(), 32, 1);
    }
    return b;
}

Bytes shaderSeed()
{
    Bytes out;
    le32(out, 1);
    out.push_back('s');
    le32(out, 0);
    out.push_back(0);
    out.push_back(1);
    out.push_back(0);
    le32(out, 3);
    // The count of three above must match this list. An id of 0 is written alone, with no data
    // after it, and 0x6003 carries a name and a word more than 0x6002.
    for (u32 id : {0x6002u, 0u, 0x6003u}) {
        le32(out, id);
        if (!id)
            continue;
        for (u32 w : {2u, 0u, 1u, 1u, 2u, 3u, 4u, bits(1)})
            le32(out, w);
        if (id == 0x6003u) {
            short8(out, "t.qet");
            le32(out, 0);
        }
    }
    return out;
}

Bytes dxSeed()
{
    // The two directives differ on purpose: the first fills its line and ends in CR LF, the second
    // follows other text, has a double space and ends in a blank and a bare LF. The names A, F and
    // T are those of parameters written further down.
    const std::string text = "float4 A;\n//QEPASS: color \"A\" colorAlpha \"F\" blendFunction_add\r\n"
                             "x //QEPASS: texture \"T\"  depthTest_disabled \n";
    Bytes out;
    le32(out, 1);
    out.push_back('d');
    le32(out, 0);
    out.push_back(0);
    // The length is taken from the text, so the directives can be edited without breaking the
    // seed.
    le32(out, static_cast<u32>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    le32(out, 1);
    short8(out, "T");
    le32(out, 0);
    out.insert(out.end(), 16, 0);
    le32(out, 9);
    // Four parameters follow, each a name, a type byte and a value whose size depends on the type:
    // 16 bytes for A, one word for F, a file name for T and one word for S.
    le32(out, 4);
    short8(out, "A");
    out.push_back(2);
    out.insert(out.end(), 16, 0);
    short8(out, "F");
    out.push_back(1);
    le32(out, bits(1));
    short8(out, "T");
    out.push_back(8);
    short8(out, "t.qet");
    short8(out, "S");
    out.push_back(9);
    le32(out, 0);
    return out;
}

// T must be the class registered under typeId, as the static_cast checks nothing. A null result
// means the record was refused; otherwise the caller has to take the new material into a
// SharedPointer.
template <class T>
T* create(const Bytes& bytes, Qe::ModelMeta& meta, u32 typeId)
{
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    const Qe::MaterialInfo* info = Qe::Material::m_stypeInfo.findWithCreator(typeId);
    return static_cast<T*>(info->creator().create(stream, meta));
}

TEST(MaterialFuzz, DamagedRecordsLoadOrFailSoftly)
{
    Qe::materialRepository.shutdown();
    Qe::bitmapRepository.shutdown();
    Qe::bitmapRepository.initialize();
    Qe::ModelMeta meta;
    addProgram(meta, "vertex");
    addProgram(meta, "fragment");
    addBlock(meta, "");  // an empty block: as effect source it compiles nothing
    auto* sun = new Qe::Fp::DirectionalLight;
    meta.addSpace(*sun);

    // The standard fixes the output of mt19937, and mutate takes plain remainders instead of
    // library distributions, whose results differ between implementations.
    std::mt19937 rng(20261217);
    const Bytes seeds[] = {effectSeed(), shaderSeed(), dxSeed(), b200Seed()};
    int loaded[4] = {};
    // The seeds take turns, so each gets 3000 of the 12000 rounds, with one to three mutations on
    // a fresh copy.
    for (int round = 0; round < 12000; ++round) {
        const int which = round % 4;
        Bytes bytes = seeds[which];
        for (int m = 0, n = 1 + static_cast<int>(rng() % 3); m < n; ++m)
            mutate(rng, bytes);
        switch (which) {
        case 0: {
            Qe::SharedPointer<Qe::EffectMaterial> m(create<Qe::EffectMaterial>(bytes, meta, Qe::EffectMaterial::TypeId));
            if (!m)
                break;
            ++loaded[0];
            m->resolveReferences(meta);
            m->resolveBitmapReferences();
            Qe::SharedPointer<Qe::Material> copy(m->clone());
            m->calculateInstanceHash();
            // Must hold for whatever values the damaged record brought in, since the copy was made
            // from this very material.
            EXPECT_TRUE(static_cast<Qe::EffectMaterial&>(*copy).prototypeEquals(*m));
            break;
        }
        case 1: {
            Qe::SharedPointer<Qe::Fp::ShaderMaterial> m(
                create<Qe::Fp::ShaderMaterial>(bytes, meta, Qe::Fp::ShaderMaterial::TypeId));
            if (!m)
                break;
            ++loaded[1];
            m->resolveReferences(meta);
            Qe::SharedPointer<Qe::Material> copy(m->clone());
            break;
        }
        case 2: {
            Qe::SharedPointer<Qe::MaxDxEffectMaterial> m(
                create<Qe::MaxDxEffectMaterial>(bytes, meta, Qe::MaxDxEffectMaterial::TypeId));
            if (!m)
                break;
            ++loaded[2];
            m->resolveReferences(meta);
            m->resolveBitmapReferences();
            // Whatever a damaged directive names, a pass must not end up with an index beyond the
            // parameter table.
            for (const Qe::MaxDxEffectMaterial::Pass& pass : m->passes) {
                EXPECT_LT(pass.colorParameter, m->parameters.count);
                EXPECT_LT(pass.textureParameter, m->parameters.count);
            }
            Qe::SharedPointer<Qe::Material> copy(m->clone());
            // Float values compare as floats: a NaN read from the file makes
            // a material unequal even to its copy, so only the rest is checked.
            const auto& same = static_cast<const Qe::MaxDxEffectMaterial&>(*copy);
            EXPECT_EQ(same.parameters.count, m->parameters.count);
            EXPECT_EQ(same.passes.count, m->passes.count);
            (void)copy->equals_(*m);
            break;
        }
        default: {
            Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
            Qe::ModelComponentCollection_ShaderProgram c;
            if (c.load(stream))
                ++loaded[3];
            break;
        }
        }
    }
    // Guards the test itself: if nearly every record were refused, the resolving and copying above
    // would hardly run and the test would still pass.
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(loaded[i], 20) << "seed " << i << " mostly fails: the mutations are too coarse";
    // Materials go before the bitmaps, the same order the system's shutdown keeps.
    Qe::materialRepository.shutdown();
    Qe::bitmapRepository.shutdown();
    delete sun;
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
