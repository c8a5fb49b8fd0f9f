// Shader materials and DirectX-effect materials: records, animation,
// equality and the pass directives.
#include "EffectMaterialRecords.h"
#include "GlTestSupport.h"
#include "qe/BitmapRepository.h"
#include "qe/MaterialRepository.h"
#include "qe/MaxDxEffectMaterial.h"
#include "qe/ShaderMaterial.h"
#include "qe/Texture.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace EffectMaterialTest;
using Qe::SharedPointer;
using Qe::Fp::ShaderMaterial;

namespace {

// Builds binary material records byte by byte, turns them into objects and checks what the objects
// hold, draw, compare and copy. A shared prefix comes first, ShaderRecord or dxRecord appends the
// part for its own kind of material, and readMaterial hands the bytes to the creator registered
// for the type. A record that cannot be read yields null instead of an object, and several tests
// rely on that. The fixture resets the material and bitmap repositories around each test, because
// reading a texture name leaves an entry in the bitmap repository.
Bytes baseRecord()
{
    Bytes out;
    le32(out, 1);
    out.push_back('s');
    le32(out, 5);  // priority
    out.push_back(0);
    return out;
}

// Appends the eight words that every non-empty shader entry starts with. The reader takes them by
// position, so their order is fixed. Only the kind and the first and third colours vary between
// tests; the second and fourth stay constant, so they can never be why two records differ.
void solidWords(Bytes& out, u32 kind, u32 color0 = 0x11223344, u32 color2 = 0x55667788)
{
    le32(out, kind);
    le32(out, 9);         // stored value
    le32(out, 1);         // face culling
    le32(out, color0);
    le32(out, 0xAABBCCDD);
    le32(out, color2);
    le32(out, 0x80402010);
    le32(out, bits(4.0f));
}

// Finds the creator by type id and lets it read the record. Null means either that no creator is
// registered or that the creator refused the bytes. The cast is unchecked and relies on the
// creator for T::TypeId making a T. Callers that expect an object put the raw pointer into a
// SharedPointer at once.
template <class T>
T* readMaterial(const Bytes& bytes, Qe::ModelMeta& meta)
{
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    const Qe::MaterialInfo* info = Qe::Material::m_stypeInfo.findWithCreator(T::TypeId);
    return info ? static_cast<T*>(info->creator().create(stream, meta)) : nullptr;
}

// A shader material record with defaults that read successfully; a test changes just the fields it
// is about. All entries of one record share the same kind and colours.
struct ShaderRecord {
    u8 depthTest = 1;
    u8 depthWrite = 0;
    std::vector<u32> shaders;  // type ids; 0x6003 gets a texture name "t.qet"
    // Decides which colours count when two shaders are compared; see EqualityByShadingKind.
    u32 kind = 2;
    u32 color0 = 0x11223344;
    u32 color2 = 0x55667788;

    Bytes bytes() const
    {
        Bytes out = baseRecord();
        out.push_back(depthTest);
        out.push_back(depthWrite);
        le32(out, static_cast<u32>(shaders.size()));
        for (u32 id : shaders) {
            // An empty entry consists of its id alone. Writing the eight words for it as well
            // would shift everything after it, and the reader would take them for the next type
            // id.
            le32(out, id);
            if (id == 0)
                continue;
            solidWords(out, kind, color0, color2);
            // Only the texture shader has this tail, a name and one more word. The truncation case
            // in BadRecordsFail cuts into it from the end.
            if (id == 0x6003) {
                short8(out, "t.qet");
                le32(out, 0);
            }
        }
        return out;
    }
};

class ShaderMaterialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shut down first as well as afterwards, so that entries left by a test outside this
        // fixture cannot change the indices or lookups seen here.
        Qe::materialRepository.shutdown();
        Qe::bitmapRepository.shutdown();
        Qe::bitmapRepository.initialize();
    }
    void TearDown() override
    {
        Qe::materialRepository.shutdown();
        Qe::bitmapRepository.shutdown();
    }
    // Passed to every read of a test and filled by addTo. Each test gets a new fixture object, so
    // the counts checked in it start from zero.
    Qe::ModelMeta meta;
};

TEST_F(ShaderMaterialTest, RecordSwitchesPassesAndBegin)
{
    ShaderRecord record;
    record.depthTest = 2;
    // The empty entry sits in the middle, so a walk that stopped at the first null would miss the
    // third shader and fail the counts below.
    record.shaders = {0x6002, 0, 0x6003};
    SharedPointer<ShaderMaterial> m(readMaterial<ShaderMaterial>(record.bytes(), meta));
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->depthTest) << "any non-zero byte";
    EXPECT_FALSE(m->depthWrite);
    ASSERT_EQ(m->shaderCount, 3);
    EXPECT_EQ(m->shaders[1], nullptr) << "type id 0 leaves an empty entry";
    EXPECT_EQ(m->sceneRenderPriority(), 20u);

    QeTest::RecordingContext r;
    // The context remembers the depth state, and GL is called only for a difference. With both
    // switches off, a material that wants testing but no writing needs exactly one glEnable and no
    // glDepthMask. The second begin() finds the state already matching and records nothing.
    r.context->depthTest = false;
    r.context->depthWrite = false;
    EXPECT_EQ(m->nPasses(*r.context), 3);
    r.recorder.clear();
    EXPECT_EQ(m->begin(*r.context, 0), 3);
    EXPECT_EQ(r.recorder.countOf("glEnable"), 1);
    EXPECT_EQ(r.recorder.countOf("glDepthMask"), 0) << "depth write already off";
    r.recorder.clear();
    m->begin(*r.context, 0);
    EXPECT_EQ(r.recorder.callCount(), 0);

    // Walks skip the empty entry.
    m->upload(*r.context, false);
    m->resolveReferences(meta);
    m->addTo(meta);
    // Three entries, one of them empty, give two animatables, while nPasses() above still counts
    // all three.
    EXPECT_EQ(meta.animatables.count, 2);
    SharedPointer<Qe::Material> copy(m->clone());
    EXPECT_TRUE(copy->equals_(*m));
    EXPECT_EQ(m->beginPass(*r.context, 0), nullptr) << "no pass a scene could draw";
}

TEST_F(ShaderMaterialTest, BadRecordsFail)
{
    // Each case spoils one thing. The nine ids are valid by themselves, so only their number can
    // be refused. A cut of 6 removes the four bytes of the last word and the last two characters
    // of "t.qet", so the record ends inside the name.
    const struct {
        const char* what;
        std::vector<u32> shaders;
        size_t cut;
    } cases[] = {
        {"nine shaders", std::vector<u32>(9, 0x6002), 0},
        {"unknown type id", {0x6004}, 0},
        {"abstract simple shader", {0x6001}, 0},
        {"the root", {0x6000}, 0},
        {"truncated texture name", {0x6003}, 6},
    };
    for (const auto& c : cases) {
        ShaderRecord record;
        record.shaders = c.shaders;
        const Bytes whole = record.bytes();
        // The cut is taken from the end, so everything before the damage is still well formed.
        const Bytes bytes(whole.begin(), whole.end() - static_cast<long>(c.cut));
        EXPECT_EQ(readMaterial<ShaderMaterial>(bytes, meta), nullptr) << c.what;
    }
}

TEST_F(ShaderMaterialTest, AnimatingColoursAndAlphas)
{
    ShaderRecord record;
    record.shaders = {0x6002, 0x6003};
    SharedPointer<ShaderMaterial> m(readMaterial<ShaderMaterial>(record.bytes(), meta));
    ASSERT_TRUE(m);
    auto& solid = static_cast<Qe::Fp::SimpleShader&>(*m->shaders[0]);
    auto& textured = static_cast<Qe::Fp::SimpleShader&>(*m->shaders[1]);
    // Kept to show that setting a colour changes red, green and blue but leaves the alpha byte
    // alone.
    const u8 alpha3 = solid.colors[3][3];
    // Value index 5 reaches colors[3], while index 1 below reaches colors[1], so the value index
    // is not simply the colour index. Components are rounded and clamped to a byte: 0.5 * 255 =
    // 127.5 becomes 128, 1.2 becomes 255 and -0.1 becomes 0.
    solid.animatableSet(5, Qe::Point3_float(Qe::Tuple3_float{0.5f, 1.2f, -0.1f}));
    EXPECT_EQ(solid.colors[3][0], 128);
    EXPECT_EQ(solid.colors[3][1], 255);
    EXPECT_EQ(solid.colors[3][2], 0);
    EXPECT_EQ(solid.colors[3][3], alpha3);
    solid.animatableSet(1, Qe::Point3_float(Qe::Tuple3_float{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(solid.colors[1][0], 255);

    // Index 7 sets the alpha of all four colours at once; 0.25 * 255 = 63.75 is stored as 64.
    solid.animatableSet(7, 0.25f);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(solid.colors[c][3], 64);
    const u8 before = textured.colors[0][3];
    textured.animatableSet(7, 0.25f);
    EXPECT_EQ(textured.colors[0][3], before) << "only value index 0x80 reaches a texture shader";
    // The same alpha value now arrives, through the index that a texture shader listens to.
    textured.animatableSet(0x80, 0.25f);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(textured.colors[c][3], 64);
}

TEST_F(ShaderMaterialTest, EqualityByShadingKind)
{
    // The kind selects the colours that matter. Kind 1 ignores a difference in both color0 and
    // color2. Kind 2 notices color0 (1 against 2) but ignores color2 (3 against 4). Kind 3 notices
    // that same difference in color2.
    const struct {
        u32 kind;
        u32 color0a, color0b, color2a, color2b;
        bool equal;
    } cases[] = {
        {1, 1, 2, 3, 4, true},
        {2, 1, 2, 3, 3, false},
        {2, 1, 1, 3, 4, true},
        {3, 1, 1, 3, 4, false},
    };
    for (const auto& c : cases) {
        ShaderRecord a;
        a.shaders = {0x6002};
        a.kind = c.kind;
        a.color0 = c.color0a;
        a.color2 = c.color2a;
        // Copying a first leaves the two colours below as the only possible difference.
        ShaderRecord b = a;
        b.color0 = c.color0b;
        b.color2 = c.color2b;
        SharedPointer<ShaderMaterial> x(readMaterial<ShaderMaterial>(a.bytes(), meta));
        SharedPointer<ShaderMaterial> y(readMaterial<ShaderMaterial>(b.bytes(), meta));
        EXPECT_EQ(x->equals_(*y), c.equal) << "kind " << c.kind;
    }
    ShaderRecord solid;
    solid.shaders = {0x6002};
    ShaderRecord textured;
    textured.shaders = {0x6003};
    SharedPointer<ShaderMaterial> x(readMaterial<ShaderMaterial>(solid.bytes(), meta));
    SharedPointer<ShaderMaterial> y(readMaterial<ShaderMaterial>(textured.bytes(), meta));
    EXPECT_FALSE(x->equals_(*y)) << "different shader types";
}

// The texture is not loaded at resolveReferences: the loading pass's
// resolveBitmapReferences hands it over.
TEST_F(ShaderMaterialTest, ATextureLoadedLaterIsTakenAtTheEndOfTheLoadingPass)
{
    ShaderRecord record;
    record.shaders = {0x6003};
    SharedPointer<ShaderMaterial> m(readMaterial<ShaderMaterial>(record.bytes(), meta));
    auto& shader = static_cast<Qe::Fp::TextureShader&>(*m->shaders[0]);
    // A positive index shows that reading the record has already registered the name, although no
    // texture is loaded yet.
    ASSERT_GT(shader.textureIndex, 0);
    m->resolveReferences(meta);
    EXPECT_EQ(shader.texture.get(), nullptr);
    SharedPointer<Qe::Texture> texture(new Qe::PlaneTexture);
    Qe::bitmapRepository.entries[shader.textureIndex].texture = texture.get();
    // Counts the reference held through the repository entry, so the local pointer is not the only
    // owner of the texture.
    texture->addReference();
    m->resolveBitmapReferences();
    EXPECT_EQ(shader.texture.get(), texture.get());
    EXPECT_EQ(shader.neededComponents(), 5u);
}

// ---- DirectX-effect materials ----------------------------------------------------

struct DxParameter {
    std::string name;
    u8 type;
    // Written unchanged after the type byte, so its length must be what the reader expects for
    // that type. The tests use 16 bytes for type 2, one word for types 0 and 1, a short8 name for
    // type 8 and nothing for type 3.
    Bytes value;
};

// The effect text is preceded by a full word for its length, while the technique and parameter
// names go through short8. The parameter count must match the entries that follow, which is why it
// is taken from the vector. The remaining words are fixed, so records differ only in text,
// technique and parameters.
Bytes dxRecord(const std::string& text, const std::vector<DxParameter>& parameters, const std::string& technique = "T")
{
    Bytes out = baseRecord();
    le32(out, static_cast<u32>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    le32(out, 1);
    short8(out, technique);
    le32(out, 3);
    out.insert(out.end(), 16, 0);
    le32(out, 77);
    le32(out, static_cast<u32>(parameters.size()));
    for (const DxParameter& p : parameters) {
        short8(out, p.name);
        out.push_back(p.type);
        out.insert(out.end(), p.value.begin(), p.value.end());
    }
    return out;
}

Bytes word(u32 v)
{
    Bytes b;
    le32(b, v);
    return b;
}

TEST_F(ShaderMaterialTest, PassDirectives)
{
    // Passes refer to parameters by position here: "A" is 0, "T" is 1, "F" is 2 and the one with
    // the empty name is 3.
    const std::vector<DxParameter> parameters = {
        {"A", 2, Bytes(16, 0)}, {"T", 8, {}}, {"F", 1, word(bits(1))}, {"", 0, word(0)}};
    // A single zero byte is an empty name. Without it, the reader would take the first byte of the
    // next parameter as the length of the texture name.
    Bytes noTexture = {0};
    std::vector<DxParameter> withEmptyTexture = parameters;
    withEmptyTexture[1].value = noTexture;

    using Qe::MaxDxEffectMaterial;
    // Expected passes list blend, depth test, colour parameter, colour alpha parameter, colour and
    // texture parameter, with -1 for no parameter. In the second case, colorAlpha "A" names a type
    // 2 parameter and sets nothing, then "F" of type 1 gives index 2. In the fourth, color ""
    // finds entry 3, while the unknown texture name leaves -1 without failing the record. The last
    // text lacks the colon, so it yields no pass.
    const struct {
        const char* text;
        std::vector<MaxDxEffectMaterial::Pass> passes;
    } cases[] = {
        {"//QEPASS: blendFunction_add depthTest_disabled\n//QEPASS: texture \"T\"\n",
         {{2, 0, -1, -1, {255, 255, 255, 255}, -1}, {0, 1, -1, -1, {255, 255, 255, 255}, 1}}},
        {"float4 x; //QEPASS: colorAlpha \"A\"   \r colorAlpha \"F\"\r\n",
         {{0, 1, -1, 2, {255, 255, 255, 255}, -1}}},
        {"//QEPASS: colorAlpha \"A\"\n", {{0, 1, -1, -1, {255, 255, 255, 255}, -1}}},
        {"//QEPASS: color \"\" texture \"missing\" blendFunction_blend\n",
         {{1, 1, 3, -1, {255, 255, 255, 255}, -1}}},
        {"no directives at all //QEPASS", {}},
    };
    for (const auto& c : cases) {
        SharedPointer<MaxDxEffectMaterial> m(readMaterial<MaxDxEffectMaterial>(dxRecord(c.text, withEmptyTexture), meta));
        ASSERT_TRUE(m) << c.text;
        // Must stop the test on a mismatch, since the loop below indexes the expected passes by
        // the count that was read.
        ASSERT_EQ(m->passes.count, static_cast<int>(c.passes.size())) << c.text;
        for (int i = 0; i < m->passes.count; ++i) {
            const MaxDxEffectMaterial::Pass& got = m->passes[i];
            const MaxDxEffectMaterial::Pass& want = c.passes[static_cast<size_t>(i)];
            EXPECT_EQ(got.blend, want.blend) << c.text;
            EXPECT_EQ(got.depthTest, want.depthTest) << c.text;
            EXPECT_EQ(got.colorParameter, want.colorParameter) << c.text;
            EXPECT_EQ(got.colorAlphaParameter, want.colorAlphaParameter) << c.text;
            EXPECT_EQ(got.textureParameter, want.textureParameter) << c.text;
        }
    }
    // Malformed directives fail the record; they never stop the program.
    for (const char* text : {"//QEPASS: blendFunction_add", "//QEPASS: blendFunction_add   \r",
                             "//QEPASS: colour \"A\"\n", "//QEPASS: color A\n", "//QEPASS: color \"nope\"\n",
                             "//QEPASS: texture \"T\n", "//QEPASS: b\n"})
        EXPECT_EQ(readMaterial<MaxDxEffectMaterial>(dxRecord(text, withEmptyTexture), meta), nullptr) << text;
    // The text is empty and the other parameters were accepted above, so only the added type can
    // make this record fail.
    std::vector<DxParameter> type12 = withEmptyTexture;
    type12.push_back({"L", 12, {}});
    EXPECT_EQ(readMaterial<MaxDxEffectMaterial>(dxRecord("", type12), meta), nullptr) << "type 12";
}

TEST_F(ShaderMaterialTest, DxMaterialsCompareTextValuesAndParametersButNotTechniques)
{
    using Qe::MaxDxEffectMaterial;
    const std::vector<DxParameter> parameters = {{"A", 2, Bytes(16, 0)}, {"T", 8, {0}}, {"M", 3, {}}};
    SharedPointer<MaxDxEffectMaterial> a(readMaterial<MaxDxEffectMaterial>(dxRecord("//QEPASS: blendFunction_add\n", parameters, "One"), meta));
    SharedPointer<MaxDxEffectMaterial> b(readMaterial<MaxDxEffectMaterial>(dxRecord("//QEPASS: blendFunction_add\n", parameters, "Two"), meta));
    SharedPointer<MaxDxEffectMaterial> c(readMaterial<MaxDxEffectMaterial>(dxRecord("//QEPASS: blendFunction_blend\n", parameters, "One"), meta));
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a->equals_(*b)) << "techniques do not count";
    EXPECT_FALSE(a->equals_(*c)) << "another directive is another text";
    // Up to here b equals a, so a changed parameter value is the only thing that can make them
    // differ.
    b->animatableSet(0, Qe::Point3_float(Qe::Tuple3_float{1, 2, 3}));
    EXPECT_FALSE(a->equals_(*b));
    SharedPointer<Qe::Material> copy(a->clone());
    EXPECT_TRUE(copy->equals_(*a));
    // The copy has the parsed pass too, not only the text it came from.
    EXPECT_EQ(static_cast<MaxDxEffectMaterial&>(*copy).passes.count, 1);

    a->resolveBitmapReferences();
    EXPECT_EQ(a->parameters[1].texture.get(), nullptr) << "an empty name has no texture";
    a->addTo(meta);
    EXPECT_EQ(meta.textures.count, 0);
    // A model may put it on a surface: it uploads nothing and draws no pass.
    QeTest::RecordingContext r;
    a->upload(*r.context, false);
    EXPECT_EQ(a->begin(*r.context, 0), 0);
    a->end(*r.context, 0);
    a->removeFrom(*r.context);
    EXPECT_EQ(r.recorder.callCount(), 0);
    // begin() above reports zero passes, so a caller that loops over that count never gets here.
    // ShaderMaterial differs: its beginPass() returns null.
    EXPECT_FATAL(a->beginPass(*r.context, 0)) << "no pass to begin";
}

TEST_F(ShaderMaterialTest, AMissingDxTextureIsRegisteredByNameWithoutStopping)
{
    using Qe::MaxDxEffectMaterial;
    // The directory does not exist, so the lookup cannot find the file by way of this path.
    Qe::bitmapRepository.searchPaths.add(Qe::String("/nonexistent-search-path"));
    Bytes name;
    short8(name, "nowhere.qet");
    SharedPointer<MaxDxEffectMaterial> m(readMaterial<MaxDxEffectMaterial>(dxRecord("", {{"T", 8, name}}), meta));
    ASSERT_TRUE(m);
    // The name gets an index although its file is missing. Resolving then simply leaves the
    // texture null, so code using it must allow for that.
    EXPECT_GT(m->parameters[0].index, 0);
    m->resolveBitmapReferences();
    EXPECT_EQ(m->parameters[0].texture.get(), nullptr);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
