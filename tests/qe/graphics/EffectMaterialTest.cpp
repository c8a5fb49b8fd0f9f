// Effect materials: records, references, the pool, copies and hashes.
#include "EffectMaterialRecords.h"
#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/Light.h"
#include "qe/MaterialRepository.h"
#include "qe/ModelMeta.h"
#include "qe/Texture.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace EffectMaterialTest;
using Qe::EffectMaterial;
using Qe::SharedPointer;

namespace {

// Base for the record tests. The material repository is global, so it is shut down before and
// after each test to keep one test's state out of the next.
class EffectMaterialRecordTest : public ::testing::Test {
protected:
    void SetUp() override { Qe::materialRepository.shutdown(); }
    void TearDown() override { Qe::materialRepository.shutdown(); }

    // A model with programs "v" and "f" and one empty state block.
    void componentsFor(Qe::ModelMeta& meta, const std::string& vertex = "vertex", const std::string& fragment = "frag")
    {
        // The order matters: these become programs 0 and 1, and the block below becomes block 0,
        // which are the indices a default PassRecord uses.
        addProgram(meta, vertex);
        addProgram(meta, fragment);
        // The length is given because the literal contains zero bytes; without it the string would
        // end after its first byte. These eight bytes resolve to one state with id 4 and value 1.
        addBlock(meta, std::string("\x04\0\0\0\x01\0\0\0", 8));
    }

    // Looks for the address, not the contents, so it tells whether two materials share storage. It
    // gives 0 both for a node no longer in use and for bytes that no node holds.
    int usesOf(const Qe::StaticArrayBase<u8>& bytes)
    {
        for (const EffectMaterial::PoolNode& node : EffectMaterial::m_pool)
            if (node.bytes == bytes.items)
                return node.useCount;
        return 0;
    }
};

TEST_F(EffectMaterialRecordTest, TechniquesTablesAndParameterMasks)
{
    MaterialRecord record;
    TechniqueRecord named;
    // Alternates 0 and 1, both valid with two techniques. Byte 15 is 0x7F, far past the
    // techniques, and would fail the record if it were checked like the others.
    for (int k = 0; k < 16; ++k)
        named.table[k] = static_cast<unsigned char>(k < 15 ? (k % 2) * 1 : 0x7F);  // byte 15 is never read
    TechniqueRecord null;
    null.null = true;
    record.techniques = {named, null};
    // The references at the end need indices 100 and 101, whose dependency bits lie beyond the
    // part of the mask held in dependents[0].
    record.parameters.resize(102);
    for (int i = 0; i < 102; ++i)
        record.parameters[i] = {"p" + std::to_string(i), 1, true, {bits(float(i))}};
    record.parameters[2] = {"alpha", 1, true, {bits(0.5f)}};
    // This repeats the name of parameter 2 at a higher index, and with another kind, to show which
    // of the two becomes the visibility parameter.
    record.parameters[7] = {"alpha", 2, true, {bits(1), bits(2), bits(3), bits(4)}};
    record.parameters[3] = {"light", 12, false, {}, "", 2};
    // The reference points forward, to a parameter that comes later in the record. The dependency
    // is noted at the target: parameter 101 depends on 100, as well as on itself.
    record.parameters[100] = {"farLight", 12, false, {}, "", 101};

    Qe::ModelMeta meta;
    SharedPointer<EffectMaterial> m(read(record.bytes(), meta));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->techniques.count, 2);
    const EffectMaterial::Technique& t0 = m->techniques[0];
    EXPECT_EQ(t0.techniqueTable[0], 0) << "entry 0 is the technique itself";
    // The stored bytes land one place further on: byte 0 goes to entry 1 and byte 1 to entry 2, so
    // entry 2 is expected to be 1.
    for (int k = 1; k < 16; ++k)
        EXPECT_EQ(t0.techniqueTable[k], (k - 1) % 2) << "entry " << k << " is byte " << k - 1;
    const EffectMaterial::Technique& t1 = m->techniques[1];
    EXPECT_TRUE(t1.name.isNull());
    EXPECT_EQ(t1.passes.count, 0);
    // A null technique has no stored table, so each entry falls back to its own index, which is 1
    // here.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(t1.techniqueTable[k], 1);

    EXPECT_EQ(m->visibilityParameter, 7) << "the later alpha wins";
    EXPECT_TRUE(m->parameters[2].dependsOn(2));
    EXPECT_TRUE(m->parameters[2].dependsOn(3)) << "kind 12 at index 3 refers to 2";
    EXPECT_FALSE(m->parameters[2].dependsOn(100));
    EXPECT_TRUE(m->parameters[101].dependsOn(100)) << "bit 100 lives in the mask's upper half";
    EXPECT_TRUE(m->parameters[101].dependsOn(101));
    EXPECT_EQ(m->parameters[101].dependents[0], 0u);
    EXPECT_EQ(m->parameters[3].value[0], 0xFFFFFFFFu) << "no stored space";
    EXPECT_EQ(m->parameters[50].weight, 1.0f);
    EXPECT_EQ(m->formatByte, 7u);
}

// Each case breaks one count or index of an otherwise good record.
TEST_F(EffectMaterialRecordTest, BadCountsAndIndicesFailTheRecord)
{
    struct Case {
        const char* what;
        void (*breakIt)(MaterialRecord&);
        bool truncate;
    };
    // The values sit just past their limits. With one technique only index 0 is valid, so 1 fails
    // as a table byte and as the default; with one parameter a reference to 1 fails; and 129
    // parameters are one more than the 128 that fit.
    const Case cases[] = {
        {"kind 15", [](MaterialRecord& r) { r.parameters = {{"x", 15, false}}; }, false},
        {"129 parameters", [](MaterialRecord& r) { r.parameters.resize(129, {"x", 1, true, {0}}); }, false},
        {"table byte past the techniques", [](MaterialRecord& r) { r.techniques[0].table[3] = 1; }, false},
        {"default technique past the techniques", [](MaterialRecord& r) { r.defaultTechnique = 1; }, false},
        {"kind 12 refers past the parameters", [](MaterialRecord& r) { r.parameters = {{"l", 12, false, {}, "", 1}}; },
         false},
        {"truncated", [](MaterialRecord&) {}, true},
    };
    for (const Case& c : cases) {
        MaterialRecord record;
        record.parameters = {{"a", 1, true, {0}}};
        c.breakIt(record);
        const Bytes whole = record.bytes();
        // The record ends with the four bytes of the source block index, so cutting two leaves
        // that word half there. All the fields before it are intact.
        const Bytes bytes(whole.begin(), whole.end() - (c.truncate ? 2 : 0));
        Qe::ModelMeta meta;
        // read() also gives null when the material type has no creator; the tests that read good
        // records rule that out.
        EXPECT_EQ(read(bytes, meta), nullptr) << c.what;
    }
}

TEST_F(EffectMaterialRecordTest, ResolvingTakesProgramsAndStatesAndChecksIndices)
{
    Qe::ModelMeta meta;
    componentsFor(meta);
    SharedPointer<EffectMaterial> m(read(MaterialRecord{}.bytes(), meta));
    ASSERT_TRUE(m);
    // Reading only parses the record and keeps the indices. The programs and states are fetched
    // from the model here, so the pass must not be inspected before this call.
    m->resolveReferences(meta);
    ASSERT_FALSE(m->readFailed);
    const EffectMaterial::Pass& pass = m->techniques[0].passes[0];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pass.vertexProgram.items), pass.vertexProgram.count), "vertex");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pass.fragmentProgram.items), pass.fragmentProgram.count), "frag");
    // The checks below index the first state, so the count has to be asserted and not merely
    // expected.
    ASSERT_EQ(pass.fileStates.count, 1);
    EXPECT_EQ(pass.fileStates[0].id, 4);
    EXPECT_EQ(pass.fileStates[0].value, 1);

    const struct {
        const char* what;
        u32 vertex, fragment, states, source;
    } bad[] = {
        {"vertex program", 2, 1, 0, 0xFFFFFFFFu},
        {"fragment program", 0, 9, 0, 0xFFFFFFFFu},
        {"state block", 0, 1, 5, 0xFFFFFFFFu},
        {"source block", 0, 1, 0, 3},
    };
    // The model holds programs 0 and 1 and block 0, and each row has one index outside that. The
    // record itself still reads well; the bad index shows up only in readFailed after resolving.
    for (const auto& c : bad) {
        MaterialRecord record;
        record.techniques[0].passes[0] = {"P0", c.vertex, c.fragment, c.states};
        record.sourceBlock = c.source;
        SharedPointer<EffectMaterial> broken(read(record.bytes(), meta));
        ASSERT_TRUE(broken);
        broken->resolveReferences(meta);
        EXPECT_TRUE(broken->readFailed) << c.what;
    }
    // The default record asks for programs 0 and 1 and block 0, none of which this model has.
    Qe::ModelMeta empty;
    SharedPointer<EffectMaterial> lonely(read(MaterialRecord{}.bytes(), empty));
    lonely->resolveReferences(empty);
    EXPECT_TRUE(lonely->readFailed) << "a model without the components";
}

TEST_F(EffectMaterialRecordTest, ACompiledEffectLargerThanTheMaterialFailsTheLoad)
{
    // The effect has one technique with two passes, and both passes name the same two functions.
    const std::string source = "// QEBEGIN vs\nvoid main() { gl_Position = vec4(0.0); }\n// QEEND\n"
                               "// QEBEGIN ps\nvoid main() { gl_FragColor = vec4(1.0); }\n// QEEND\n"
                               "technique A { pass P0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); }\n"
                               "pass P1 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }\n";
    Qe::ModelMeta meta;
    componentsFor(meta);
    // The state block from componentsFor is block 0, so the source becomes block 1.
    const int block = addBlock(meta, source);

    MaterialRecord onePass;
    onePass.sourceBlock = static_cast<u32>(block);
    SharedPointer<EffectMaterial> small(read(onePass.bytes(), meta));
    small->resolveReferences(meta);
    EXPECT_TRUE(small->readFailed) << "two compiled passes, one in the material";

    MaterialRecord twoPasses = onePass;
    // The added pass uses the same programs and states as the first, so the number of passes is
    // the only thing that changes between the two loads.
    twoPasses.techniques[0].passes.push_back({"P1", 0, 1, 0});
    SharedPointer<EffectMaterial> fits(read(twoPasses.bytes(), meta));
    fits->resolveReferences(meta);
    ASSERT_FALSE(fits->readFailed);
    // The record stores no function names, so these can only come from the compile statements in
    // the source. Its technique is called T and the effect's is called A, so equal names are not
    // required.
    EXPECT_EQ(fits->techniques[0].passes[1].vertexFunction, "vs");
    EXPECT_EQ(fits->techniques[0].passes[1].fragmentFunction, "ps");
    EXPECT_FALSE(fits->shaderCode.isNull());
}

TEST_F(EffectMaterialRecordTest, IdenticalProgramBytesShareOnePoolNode)
{
    Qe::ModelMeta meta;
    // The two models hold separate copies of the same vertex text, while their fragment texts
    // differ in the last letter. Sharing must therefore come from comparing contents.
    componentsFor(meta, "shared vertex bytes", "frag A");
    Qe::ModelMeta other;
    componentsFor(other, "shared vertex bytes", "frag B");
    SharedPointer<EffectMaterial> a(read(MaterialRecord{}.bytes(), meta));
    SharedPointer<EffectMaterial> b(read(MaterialRecord{}.bytes(), other));
    a->resolveReferences(meta);
    b->resolveReferences(other);
    // Copies the array's pointer and count, so the address can still be looked up after both
    // materials are gone. From then on it is only compared and not read through.
    const Qe::StaticArrayBase<u8> va = a->techniques[0].passes[0].vertexProgram;
    EXPECT_EQ(va.items, b->techniques[0].passes[0].vertexProgram.items);
    EXPECT_EQ(usesOf(va), 2);
    EXPECT_NE(a->techniques[0].passes[0].fragmentProgram.items, b->techniques[0].passes[0].fragmentProgram.items);
    // Each material holds one use of the node and gives it back when its last reference goes: 2,
    // then 1, then 0.
    a = nullptr;
    EXPECT_EQ(usesOf(va), 1);
    b = nullptr;
    EXPECT_EQ(usesOf(va), 0) << "the node is free for reuse";

    // These bytes were never put into the pool, and removing unknown bytes is a fatal error, not a
    // silent no-op.
    u8 stranger[] = {1, 2, 3};
    EXPECT_FATAL(EffectMaterial::removeFromPool(Qe::StaticArrayBase<u8>(stranger, 3)));
}

TEST_F(EffectMaterialRecordTest, CloneSharesHashesAndPoolUses)
{
    Qe::ModelMeta meta;
    componentsFor(meta, "clone vertex", "clone frag");
    MaterialRecord record;
    record.parameters = {{"tint", 2, true, {bits(1), bits(0), bits(0), bits(1)}}, {"gloss", 1, true, {bits(8)}}};
    SharedPointer<EffectMaterial> m(read(record.bytes(), meta));
    m->resolveReferences(meta);
    SharedPointer<EffectMaterial> copy(static_cast<EffectMaterial*>(m->clone()));
    EXPECT_EQ(copy->calculateInstanceHash(), m->calculateInstanceHash());
    EXPECT_TRUE(copy->prototypeEquals(*m));
    EXPECT_EQ(copy->calculatePrototypeHash(), m->calculatePrototypeHash());
    // The clone points at the same pooled bytes but counts as a second user, so destroying one
    // material does not free the node under the other.
    EXPECT_EQ(usesOf(m->techniques[0].passes[0].vertexProgram), 2);

    // calculateInstanceHash has stored its result in this field above. A setter only marks it
    // dirty, and the new value appears at the next calculation.
    const u32 before = copy->instanceHash;
    // Changes the copy alone: gloss goes from 8 to 9, while the original keeps its value, so the
    // two stop being equal as instances.
    copy->setParameterValue("gloss", 9.0f);
    EXPECT_TRUE(copy->hashDirty);
    EXPECT_NE(copy->calculateInstanceHash(), before);
    EXPECT_FALSE(copy->instanceEquals_hashSame(*m));
    EXPECT_TRUE(copy->prototypeEquals(*m)) << "values do not change the prototype";
}

TEST_F(EffectMaterialRecordTest, AnimatableSetters)
{
    Qe::ModelMeta meta;
    MaterialRecord record;
    record.parameters = {{"a", 1, true, {bits(0.25f)}}, {"c", 14, true, {0, 0, 0}}};
    SharedPointer<EffectMaterial> m(read(record.bytes(), meta));
    // Calculating the hash clears hashDirty. Without this the checks below could not tell which
    // setter marked it.
    m->calculateInstanceHash();

    // Index -1 addresses the render priority instead of a parameter. The value is rounded, so 2.6
    // gives 3 where cutting off the fraction would give 2.
    m->animatableSet(-1, 2.6f);
    EXPECT_EQ(m->renderPriority, 3);
    EXPECT_FALSE(m->hashDirty) << "the priority is no instance value";
    m->animatableSet(0, 0.25f);
    EXPECT_FALSE(m->hashDirty) << "an equal value marks nothing";
    // A bool is stored as 1.0f or 0.0f. The parameter held 0.25, so this is a real change and
    // marks the hash.
    m->animatableSet(0, true);
    EXPECT_EQ(m->parameters[0].floatValue(0), 1.0f);
    EXPECT_TRUE(m->hashDirty);
    m->calculateInstanceHash();
    // The point equals the stored zeros. Floats are compared before marking, points are not.
    m->animatableSet(1, Qe::Point3_float(Qe::Tuple3_float{0, 0, 0}));
    EXPECT_TRUE(m->hashDirty) << "a point always marks";
    EXPECT_EQ(m->animatableCategory(), 0x201000u);
    EXPECT_EQ(m->animatableName(), "m");
}

TEST_F(EffectMaterialRecordTest, TexturesResolveAndTheSpecularTableStandsInForIndexMinusOne)
{
    // The bitmap repository is global, so it is closed first in case an earlier test left it open,
    // then started afresh.
    Qe::bitmapRepository.shutdown();
    Qe::bitmapRepository.initialize();
    SharedPointer<Qe::Texture> table(new Qe::PlaneTexture);
    // Must be set before resolveBitmapReferences, which takes the table from the repository.
    Qe::bitmapRepository.setSpecularTableTexture(table.get());

    Qe::ModelMeta meta;
    MaterialRecord record;
    // The first two have no stored texture and differ only in name. The name
    // qeSpecularTableSampler alone brings in the table texture; "other" stays without one.
    record.parameters = {{"qeSpecularTableSampler", 8, false}, {"other", 8, false}, {"diffuse", 8, true, {}, "d.qet"}};
    SharedPointer<EffectMaterial> m(read(record.bytes(), meta));
    ASSERT_TRUE(m);
    // Reading the record has already replaced the file name by a repository index, kept in the
    // first value word. The texture pointer itself is set only when bitmaps are resolved.
    const int index = static_cast<int>(m->parameters[2].value[0]);
    EXPECT_GT(index, 0) << "registered with the repository";
    m->resolveBitmapReferences();
    EXPECT_EQ(m->parameters[0].texture.get(), table.get());
    EXPECT_EQ(m->parameters[1].texture.get(), nullptr);
    EXPECT_EQ(m->parameters[2].texture.get(), Qe::bitmapRepository.texture(index));

    // One call enters the material in two lists of the model, as a material and as an animatable.
    m->addTo(meta);
    EXPECT_EQ(meta.materials.count, 1);
    EXPECT_EQ(meta.animatables.count, 1);
    // The test's own reference to the material goes first, because its parameters hold textures;
    // then the table is withdrawn, and the repository closes last.
    m = nullptr;
    Qe::bitmapRepository.setSpecularTableTexture(nullptr);
    Qe::bitmapRepository.shutdown();
}

TEST_F(EffectMaterialRecordTest, LightAndSpaceParametersCopyTheirValues)
{
    Qe::ModelMeta meta;
    auto* sun = new Qe::Fp::DirectionalLight;
    // The light is the first space added, so parameters refer to it by index 0.
    meta.addSpace(*sun);
    sun->diffuseColor = {0.5f, 0.25f, 1.0f, 0.75f};
    sun->intensity = 2.0f;
    MaterialRecord record;
    // Without techniques there are no passes to resolve, so the model needs no programs or blocks
    // and a failure can come only from the parameters.
    record.techniques.clear();
    // For kinds 9, 10 and 11 the single value word is the index of a space. Only "bad" asks for
    // index 1, which does not exist.
    record.parameters = {{"sunColor", 10, true, {0}}, {"scale", 2, true, {bits(1), bits(2), bits(4), 0}},
                         {"scaled", 12, true, {0}, "", 1}, {"where", 11, true, {0}}, {"bad", 9, true, {1}}};
    SharedPointer<EffectMaterial> m(read(record.bytes(), meta));
    ASSERT_TRUE(m);
    m->resolveReferences(meta);
    EXPECT_TRUE(m->readFailed) << "space 1 is not in the model";
    // Removes "bad", the last entry. The same record then resolves, which shows that it alone
    // caused the failure.
    record.parameters.pop_back();
    // Read afresh, since readFailed is already set on the old material.
    m = read(record.bytes(), meta);
    m->resolveReferences(meta);
    ASSERT_FALSE(m->readFailed);
    EXPECT_EQ(m->parameters[0].space, sun);
    // The light's colour fills words 3 to 6 and its intensity word 7, so word 4 is expected to be
    // 0.25 and word 7 to be 2.
    const float expected[] = {0.5f, 0.25f, 1.0f, 0.75f, 2.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m->parameters[0].floatValue(3 + i), expected[i]) << "word " << 3 + i;
    EXPECT_EQ(m->parameters[2].floatValue(7), 2.0f);
    delete sun;
}

// add() returns the index of an equal entry if there is one, and otherwise appends and returns the
// new index.
TEST(ShaderProgramComponent, AddComparesNamesAndFourOfTheSixValues)
{
    Qe::ModelComponentCollection_ShaderProgram c;
    Qe::DynamicArray<u8> code;
    code.add('x');
    Qe::DynamicArray<Qe::ShaderParameter> parameters;
    Qe::ShaderParameter& p = parameters.add();
    p.name = "world";
    p.value1 = 1;
    EXPECT_EQ(c.add(code, parameters), 0);
    // The array keeps its changes from step to step, so each later call is compared with the
    // entries stored before it. value3 and value4 still differ from entry 0 here, yet the call
    // finds it.
    parameters[0].value3 = 7;
    parameters[0].value4 = 9;
    EXPECT_EQ(c.add(code, parameters), 0) << "value3 and value4 do not count";
    parameters[0].value5 = 1;
    EXPECT_EQ(c.add(code, parameters), 1);
    parameters[0].name = "view";
    EXPECT_EQ(c.add(code, parameters), 2);
    code.add('y');
    EXPECT_EQ(c.add(code, parameters), 3);
    // Five calls returned 0, 0, 1, 2 and 3, so the repeated one added nothing.
    EXPECT_EQ(c.entries.count, 4);
}

TEST(ShaderProgramComponent, PayloadWithAndWithoutTheSkippedBlock)
{
    // Bit 0 of the flags word announces 32 more bytes, which the loader has to step over.
    for (u32 flags : {0u, 1u}) {
        Bytes b;
        // One entry, followed by its three bytes of code and then its two parameters.
        le32(b, 1);
        le32(b, 3);
        b.insert(b.end(), {'a', 'b', 'c'});
        le32(b, 2);
        short8(b, "first");
        // Eight words follow each name. value1 to value6 take the first six in order, so value6 is
        // 6; the remaining two must still be consumed, or the next name would be read from the
        // wrong place.
        for (u32 v = 1; v <= 8; ++v)
            le32(b, v);
        // A length of 255 stands for a null name and has no characters after it.
        b.push_back(255);
        for (u32 v = 11; v <= 18; ++v)
            le32(b, v);
        le32(b, flags);
        if (flags & 1)
            b.insert(b.end(), 32, 0xAB);
        le32(b, 0xC0FFEE);  // what follows the component
        Qe::MemoryInputStream stream(b.data(), static_cast<int>(b.size()));
        Qe::ModelComponentCollection_ShaderProgram c;
        ASSERT_TRUE(c.load(stream)) << flags;
        ASSERT_EQ(c.entries.count, 1);
        EXPECT_EQ(c.entries[0].code.count, 3);
        ASSERT_EQ(c.entries[0].parameters.count, 2);
        EXPECT_EQ(c.entries[0].parameters[0].name, "first");
        EXPECT_EQ(c.entries[0].parameters[0].value6, 6u);
        EXPECT_TRUE(c.entries[0].parameters[1].name.isNull());
        EXPECT_EQ(c.entries[0].parameters[1].value1, 11u);
        // Getting this word back proves that load() consumed exactly its own bytes. One byte too
        // many or too few would give another number.
        u32 next = 0;
        EXPECT_TRUE(stream.read_u32(next));
        EXPECT_EQ(next, 0xC0FFEEu) << "flags " << flags;

        // Cut inside the flags word or the skipped block.
        Bytes shortOne(b.begin(), b.end() - 5);
        // Five bytes are gone: the four of the trailing word and one of the component. With flags
        // 0 that leaves three bytes of the flags word, with flags 1 it leaves 31 of the 32 skipped
        // bytes.
        Qe::MemoryInputStream cut(shortOne.data(), static_cast<int>(shortOne.size()));
        Qe::ModelComponentCollection_ShaderProgram d;
        EXPECT_FALSE(d.load(cut)) << flags;
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
