// Effect materials on a context: upload, the drawing calls in the scene
// renderer's order, and removal, checked on the recording GL table.
#include "EffectMaterialRecords.h"
#include "GlTestSupport.h"
#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/FrameBuffer.h"
#include "qe/GlslManager.h"
#include "qe/Graphics.h"
#include "qe/Light.h"
#include "qe/MaterialManager.h"
#include "qe/MaterialRepository.h"
#include "qe/Texture.h"
#include "support/FatalTrap.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace EffectMaterialTest;
using Qe::EffectMaterial;
using Qe::PassParameters;
using Qe::SharedPointer;

namespace {

// Each test gets a fresh recording context and leaves its uploads to TearDown. The path is make,
// then any change to the passes' compiled states, then upload. A test that uploads by hand must
// either add the material to uploaded or balance each upload with a removeFrom itself.
class EffectMaterialDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The repository is global and outlives a test, so it is emptied before as well as after.
        Qe::materialRepository.shutdown();
        // The recorder answers every uniform name; the matrices this renderer
        // does not feed are absent, as in the engine's programs.
        for (const char* name : {"worldInverseTranspose", "worldView", "worldViewInverse", "viewInverse",
                                 "viewProjection", "worldViewThirdRow"})
            r.recorder.absentUniforms.add(name);
    }
    // Undoes uploads while the context is still alive, then drops the references, then empties the
    // repository. It can run twice, because uploaded is empty after the first run.
    void TearDown() override
    {
        // Uploads are counted per slot, so one removal is not enough for a material uploaded
        // twice. A material the test has already removed has a count of zero and is skipped.
        for (SharedPointer<EffectMaterial>& m : uploaded)
            while (r.context->materialManager->entries[m->slot].useCount)
                m->removeFrom(*r.context);
        uploaded.clear();
        Qe::materialRepository.shutdown();
    }

    // Reads the record and registers the material without uploading it, so a test can still add
    // compiled states that upload will turn into pass parameters.
    SharedPointer<EffectMaterial> make(const MaterialRecord& record)
    {
        Qe::ModelMeta meta;
        SharedPointer<EffectMaterial> m(read(record.bytes(), meta));
        EXPECT_TRUE(m);
        Qe::materialRepository.add(*m, true);
        return m;
    }
    // The reference kept in uploaded holds the material until TearDown has undone the upload.
    SharedPointer<EffectMaterial> upload(const MaterialRecord& record)
    {
        SharedPointer<EffectMaterial> m = make(record);
        m->upload(*r.context, false);
        uploaded.push_back(m);
        return m;
    }
    // Reaches the data that upload stored under the material's slot in this context. It may be
    // called only between the first upload and the last removal, after which the data pointer is
    // null, and the reference it returns must not be kept beyond that. The cast holds only for the
    // slot of an EffectMaterial.
    PassParameters& passOf(EffectMaterial& m, int technique, int pass)
    {
        auto* data = static_cast<EffectMaterial::ContextData*>(r.context->materialManager->entries[m.slot].data);
        return data->techniques[technique].passes[pass];
    }

    // Declared before uploaded and so destroyed after it: material references never outlive the
    // context.
    QeTest::RecordingContext r;
    std::vector<SharedPointer<EffectMaterial>> uploaded;
};

TEST_F(EffectMaterialDrawTest, VisibilityParameterNearZeroDrawsNothing)
{
    // The limit is a magnitude of 0.001, with the limit itself still drawn: 0.001 and -0.001 give
    // one pass, 0.0009 and -0.0009 none. NaN compares false with everything and has to land on the
    // side that draws nothing.
    const struct {
        float alpha;
        int passes;
    } cases[] = {{0.0f, 0}, {0.0009f, 0}, {-0.0009f, 0}, {0.001f, 1}, {-0.001f, 1}, {0.5f, 1}, {NAN, 0}};
    for (const auto& c : cases) {
        MaterialRecord record;
        // The value travels in the record as the bit pattern of the float, so NaN and the sign
        // arrive unchanged.
        record.parameters = {{"alpha", 1, true, {bits(c.alpha)}}};
        SharedPointer<EffectMaterial> m = upload(record);
        EXPECT_EQ(m->begin(*r.context, 0), c.passes) << c.alpha;
    }
    // The value is zero and the name only starts with alpha, so a prefix match would wrongly hide
    // this material.
    MaterialRecord plain;
    plain.parameters = {{"alphaish", 1, true, {bits(0.0f)}}};
    EXPECT_EQ(upload(plain)->begin(*r.context, 0), 1) << "without a parameter named alpha";
}

TEST_F(EffectMaterialDrawTest, SelectorPicksTheTableEntryAndARestorePassIsAppliedByEnd)
{
    MaterialRecord record;
    TechniqueRecord main;
    // Entry 2 serves selector 3: the table is indexed by the selector minus one, while flags
    // without a selector stay with technique 0.
    main.table[2] = 3;  // selector 3 -> technique 3
    // These copies only fill places 1 and 2, so that the restoring technique lands at index 3,
    // where the table entry points.
    TechniqueRecord two = main;
    TechniqueRecord three = main;
    TechniqueRecord restoring = main;
    restoring.flags = 1;
    restoring.passes = {{"P0", 0, 1, 0}, {"P1", 0, 1, 0}, {"Restore", 0, 1, 0}};
    record.techniques = {main, two, three, restoring};
    SharedPointer<EffectMaterial> m = make(record);
    // The states go in between make and upload, because upload builds the pass parameters from
    // them. Pass 0 turns blending on; the restore pass turns it off again and depth writing on.
    m->techniques[3].passes[0].compiledStates.add({EffectMaterial::PassState_Blend, 1});
    m->techniques[3].passes[2].compiledStates.add({EffectMaterial::PassState_Blend, 0});
    m->techniques[3].passes[2].compiledStates.add({EffectMaterial::PassState_DepthWrite, 1});
    m->upload(*r.context, false);
    uploaded.push_back(m);

    EXPECT_EQ(m->begin(*r.context, 0), 1);
    // The selector sits above the low four bits, which carry the pass index: 3 << 4 is 48, and 48
    // | 1 means pass 1 of the technique that selector 3 picks.
    const int flags = 3 << 4;
    ASSERT_EQ(m->begin(*r.context, flags), 2) << "three passes, the last only restores";
    // The restore pass changes state but never draws, so there is nothing for a program to do.
    EXPECT_EQ(passOf(*m, 3, 2).program, 0u) << "a restore pass gets no program";
    EXPECT_NE(passOf(*m, 3, 0).program, 0u);
    m->beginPass(*r.context, flags | 0);
    EXPECT_TRUE(r.context->blendEnabled);
    EXPECT_EQ(r.context->currentProgram, passOf(*m, 3, 0).program);
    m->endPass(*r.context, flags);
    // Forgets the calls made by begin and beginPass, so that the counts below belong to end alone:
    // one call for each of the two restored states.
    r.recorder.clear();
    m->end(*r.context, flags);
    EXPECT_FALSE(r.context->blendEnabled);
    EXPECT_TRUE(r.context->depthWrite);
    EXPECT_EQ(r.recorder.countOf("glDisable"), 1);
    EXPECT_EQ(r.recorder.countOf("glDepthMask"), 1);
    r.recorder.clear();
    m->end(*r.context, 0);
    EXPECT_EQ(r.recorder.callCount(), 0) << "technique 0 has nothing to restore";
    // The hint for a pass is the GL name of its program, looked up with the same selector and pass
    // bits as the drawing calls.
    EXPECT_EQ(m->sortHint(*r.context, flags | 1), passOf(*m, 3, 1).program);
}

TEST_F(EffectMaterialDrawTest, CullingStatesAndTheMirrorBit)
{
    // Culling 1 drops back faces, 2 drops front faces and 0 drops none. Mirroring reverses the
    // winding of triangles, so bit 18 swaps the face: culling 1 with 1 << 18 gives GL_FRONT. With
    // culling off the bit has no effect.
    const struct {
        s32 culling;
        unsigned flags;
        bool enabled;
        GLenum face;
    } cases[] = {
        {1, 0, true, GL_BACK},
        {1, 1u << 18, true, GL_FRONT},
        {2, 0, true, GL_FRONT},
        {2, 1u << 18, true, GL_BACK},
        {0, 1u << 18, false, 0},
    };
    Qe::Graphics graphics(*r.context);
    const float matrices[48] = {};
    for (const auto& c : cases) {
        SharedPointer<EffectMaterial> m = make(MaterialRecord{});
        m->techniques[0].passes[0].compiledStates.add({EffectMaterial::PassState_CullFace, c.culling});
        m->upload(*r.context, false);
        uploaded.push_back(m);
        // Zero is neither GL_BACK nor GL_FRONT, so the remembered face matches no case and setPass
        // has to issue the call.
        r.context->cullFace = 0;
        r.recorder.clear();
        ASSERT_EQ(m->begin(*r.context, 0), 1);
        Qe::PassParameters_* pass = m->beginPass(*r.context, 0);
        m->setPass(graphics, pass, matrices, c.flags);
        EXPECT_EQ(r.context->cullEnabled, c.enabled) << c.culling;
        if (c.enabled)
            EXPECT_EQ(r.context->cullFace, c.face) << c.culling << " flags " << c.flags;
        else
            EXPECT_EQ(r.recorder.countOf("glCullFace"), 0) << "culling off leaves the face alone";
        // The context now remembers the face from the first setPass, so a repeat with equal flags
        // must compare equal and skip GL.
        r.recorder.clear();
        m->setPass(graphics, pass, matrices, c.flags);
        EXPECT_EQ(r.recorder.countOf("glCullFace"), 0) << "the same face again costs nothing";
    }
}

TEST_F(EffectMaterialDrawTest, CompiledStatesApplyInOrder)
{
    // State 4 ends up in blending and state 6 in blendFunction. The second case sets state 4 to 1
    // and later to 0, so the last pair wins. The third case has neither, which leaves 0xFF and -1,
    // the values of a pass that sets no blending.
    const struct {
        std::vector<EffectMaterial::StatePair> states;
        u8 blending;
        s32 blendFunction;
    } cases[] = {
        {{{4, 1}, {6, 0x03020303}}, 1, 0x03020303},
        {{{4, 1}, {6, 0x00010001}, {4, 0}}, 0, 0x00010001},
        {{{5, 1}, {7, 3}, {8, 0x1234}}, 0xFF, -1},
    };
    for (const auto& c : cases) {
        SharedPointer<EffectMaterial> m = make(MaterialRecord{});
        for (const auto& s : c.states)
            m->techniques[0].passes[0].compiledStates.add(s);
        m->upload(*r.context, false);
        uploaded.push_back(m);
        const PassParameters& pass = passOf(*m, 0, 0);
        EXPECT_EQ(pass.blending, c.blending);
        EXPECT_EQ(pass.blendFunction, c.blendFunction);
        EXPECT_EQ(pass.culling, 1) << "default: back faces";
    }
    // The remembered state is set to differ from what the pass wants, otherwise beginPass could
    // skip the calls this part looks for.
    r.context->blendEnabled = true;
    r.context->blendFunc = 0;
    r.recorder.clear();
    // The materials were pushed in the order of the cases, so index 1 is the one with blending 0
    // and function 0x00010001. The function is still set although blending is off, and it arrives
    // as the factors 1 and 1, GL_ONE twice.
    uploaded[1]->beginPass(*r.context, 0);
    EXPECT_FALSE(r.context->blendEnabled);
    const Qe::GlCall* blendFunc = r.recorder.findLast("glBlendFunc");
    ASSERT_NE(blendFunc, nullptr);
    EXPECT_EQ((*blendFunc)[0], 1);
    EXPECT_EQ((*blendFunc)[1], 1);
}

TEST_F(EffectMaterialDrawTest, UploadIsCountedAndProgramsGoBackToTheGlslCache)
{
    // Not added to uploaded, since the test pairs its two uploads with two removals itself.
    SharedPointer<EffectMaterial> m = make(MaterialRecord{});
    m->upload(*r.context, false);
    const int compiles = r.recorder.countOf("glCompileShader");
    m->upload(*r.context, false);
    EXPECT_EQ(r.recorder.countOf("glCompileShader"), compiles) << "built once";
    Qe::GlslManager& glsl = *r.context->glslManager;
    ASSERT_EQ(glsl.programs.count, 1);
    m->removeFrom(*r.context);
    // The two uploads count on the material's slot, not on the program. The program has one user,
    // this material's data, and keeps it until the slot's count reaches zero.
    EXPECT_EQ(glsl.programs[0].uses, 1);
    EXPECT_NE(r.context->materialManager->entries[m->slot].data, nullptr);
    m->removeFrom(*r.context);
    // Programs and shaders without users stay in the cache, so they can still be inspected here.
    // Only cleanup takes them out.
    EXPECT_EQ(glsl.programs[0].uses, 0);
    EXPECT_EQ(glsl.vertexShaders[0].uses, 0);
    EXPECT_EQ(glsl.fragmentShaders[0].uses, 0);
    EXPECT_EQ(r.context->materialManager->entries[m->slot].data, nullptr);
    glsl.cleanup();
    EXPECT_EQ(glsl.programs.count, 0);
}

// The repository frees a material the program let go of while it was still
// uploaded (cleanup, shutdown): its per-context data and programs go with it.
TEST_F(EffectMaterialDrawTest, AMaterialFreedWhileUploadedGivesBackItsContextData)
{
    for (const bool atShutdown : {false, true}) {
        SCOPED_TRACE(atShutdown ? "shutdown" : "cleanup");
        // Kept out of uploaded on purpose: a second reference there would keep the material alive
        // and nothing would be freed.
        SharedPointer<EffectMaterial> m = make(MaterialRecord{});
        m->upload(*r.context, false);
        // With two uploads outstanding, the freeing has to bring the count from 2 to 0, not just
        // take one off.
        m->upload(*r.context, false);
        // Saved now, because the material is gone by the time its entry is checked.
        const int slot = m->slot;
        Qe::GlslManager& glsl = *r.context->glslManager;
        ASSERT_EQ(glsl.programs.count, 1);
        ASSERT_NE(r.context->materialManager->entries[slot].data, nullptr);
        // The program's reference has to go first, because the repository frees only what nobody
        // else holds on cleanup.
        m = nullptr;
        if (atShutdown)
            Qe::materialRepository.shutdown();
        else
            Qe::materialRepository.cleanup();
        EXPECT_EQ(r.context->materialManager->entries[slot].useCount, 0u);
        EXPECT_EQ(r.context->materialManager->entries[slot].data, nullptr);
        EXPECT_EQ(glsl.programs[0].uses, 0) << "the program went back to the cache";
        // Empties the cache so that the next round again finds exactly one program.
        glsl.cleanup();
    }
}

TEST_F(EffectMaterialDrawTest, TexturesTakeUnitsInParameterOrderAndUniformsByKind)
{
    // Restarted so that entry 0 is the missing texture and the two textures below get indices 1
    // and 2, which the bound names depend on.
    Qe::bitmapRepository.shutdown();
    Qe::bitmapRepository.initialize();
    SharedPointer<Qe::Texture> first(new Qe::PlaneTexture);
    SharedPointer<Qe::Texture> second(new Qe::PlaneTexture);
    Qe::bitmapRepository.add(*first, false);
    Qe::bitmapRepository.add(*second, false);

    MaterialRecord record;
    // Kind 8 is a texture; kinds 1, 13, 14 and 2 are one, two, three and four floats, each fed
    // through its own glUniform call.
    record.parameters = {{"t0", 8, false},
                         {"none", 8, false},
                         {"t1", 8, false},
                         {"f", 1, true, {bits(0.5f)}},
                         {"v2", 13, true, {bits(1), bits(2)}},
                         {"v3", 14, true, {bits(1), bits(2), bits(3)}},
                         {"v4", 2, true, {bits(1), bits(2), bits(3), bits(4)}}};
    // t1's sampler asks for one anisotropic probe; t0's sets only a filter.
    record.samplers = {{"t0", {{EffectMaterial::SamplerState_MinFilter, 2}}},
                       {"t1", {{EffectMaterial::SamplerState_MaxAnisotropy, 1}}}};
    SharedPointer<EffectMaterial> m = upload(record);
    // Parameters are addressed by their position in the record, so the second texture goes to 2
    // and parameter 1 stays without one.
    m->setParameterValue(0, first.get());
    m->setParameterValue(2, second.get());
    // GL names as if the three entries were uploaded: the missing texture
    // (entry 0) and the two textures.
    ASSERT_EQ(first->repositoryIndex, 1);
    ASSERT_EQ(second->repositoryIndex, 2);
    Qe::DynamicArray<Qe::BitmapManager::Node>& nodes = r.context->bitmapManager->nodes;
    // Kept so that the node list can be put back once the invented names are no longer needed.
    const int nodeCount = nodes.count;
    nodes.resize(3);
    for (int i = 0; i < 3; ++i)
        nodes[i].name = static_cast<u32>(70 + i);
    r.recorder.clear();
    r.context->hasAnisotropicFiltering = true;
    m->beginPass(*r.context, 0);
    // Only the sampler that declares an anisotropy sets its texture's.
    const Qe::DynamicArray<Qe::GlCall> anisotropy = r.recorder.callsTo("glTexParameteri");
    ASSERT_EQ(anisotropy.count, 1);
    EXPECT_EQ(anisotropy[0][0], GL_TEXTURE_2D);
    EXPECT_EQ(anisotropy[0][1], GL_TEXTURE_MAX_ANISOTROPY_EXT);
    EXPECT_EQ(anisotropy[0][2], 1);
    // The parameter without a texture takes its own unit with the missing
    // texture, never unit 0's texture.
    const Qe::DynamicArray<Qe::GlCall> units = r.recorder.callsTo("glActiveTexture");
    ASSERT_EQ(units.count, 3);
    EXPECT_EQ(units[0][0], GL_TEXTURE0);
    EXPECT_EQ(units[1][0], GL_TEXTURE1);
    EXPECT_EQ(units[2][0], GL_TEXTURE2);
    const Qe::DynamicArray<Qe::GlCall> samplers = r.recorder.callsTo("glUniform1i");
    ASSERT_EQ(samplers.count, 3);
    for (int i = 0; i < 3; ++i) {
        // glUniform1i takes the location first and the unit second, so each texture parameter must
        // point its own sampler at the unit with its number.
        EXPECT_EQ(samplers[i][0], passOf(*m, 0, 0).parameterLocations[i]);
        EXPECT_EQ(samplers[i][1], i);
    }
    const Qe::DynamicArray<Qe::GlCall> bound = r.recorder.callsTo("glBindTexture");
    ASSERT_EQ(bound.count, 3);
    // The names are 70 plus the repository index: 71 for the first texture, 70 for the parameter
    // without one, 72 for the second.
    EXPECT_EQ(bound[0][1], 71);
    EXPECT_EQ(bound[1][1], 70) << "the missing texture";
    EXPECT_EQ(bound[2][1], 72);
    EXPECT_EQ(r.recorder.countOf("glUniform1f"), 1);
    EXPECT_EQ(r.recorder.countOf("glUniform2fv"), 1);
    EXPECT_EQ(r.recorder.countOf("glUniform3fv"), 1);
    EXPECT_EQ(r.recorder.countOf("glUniform4fv"), 1);
    // The recorder lists the location, the count and then the four floats, so index 5 is the last
    // component.
    EXPECT_EQ((*r.recorder.findLast("glUniform4fv"))[5], 4.0);
    // A device without the extension is not asked.
    r.context->hasAnisotropicFiltering = false;
    r.recorder.clear();
    m->beginPass(*r.context, 0);
    EXPECT_EQ(r.recorder.countOf("glTexParameteri"), 0);
    // GL never handed out these names. They are cleared and the list is cut back before the
    // context and the repositories take their entries down.
    for (int i = 0; i < 3; ++i)
        nodes[i].name = 0;
    nodes.resize(nodeCount);

    // Run early so that the upload is undone and the materials are out of their repository before
    // the bitmap repository shuts down. GoogleTest calls it again after the test and finds
    // uploaded empty.
    TearDown();
    first = nullptr;
    second = nullptr;
    Qe::bitmapRepository.shutdown();
}

TEST_F(EffectMaterialDrawTest, AttributeLocationsFallBackToVcolor)
{
    // The recorder gives locations in list order: pos 0, vcolor 1, tex0 2, jointIndices 3. A name
    // outside the list, such as normal, gets -1.
    for (const char* name : {"pos", "vcolor", "tex0", "jointIndices"})
        r.recorder.presentAttributes.add(name);
    SharedPointer<EffectMaterial> m = upload(MaterialRecord{});
    const PassParameters& pass = passOf(*m, 0, 0);
    EXPECT_EQ(pass.attributes[PassParameters::Attribute_Pos], 0);
    EXPECT_EQ(pass.attributes[PassParameters::Attribute_Color], 1) << "vcolor stands in for color";
    EXPECT_EQ(pass.attributes[PassParameters::Attribute_Tex0], 2);
    EXPECT_EQ(pass.attributes[PassParameters::Attribute_Normal], -1);
    EXPECT_EQ(pass.attributes[PassParameters::Attribute_JointIndices], 3);

    // Added fifth, so it gets location 4. That tells it apart from vcolor at 1, which is still
    // present and must now lose.
    r.recorder.presentAttributes.add("color");
    SharedPointer<EffectMaterial> both = upload(MaterialRecord{});
    EXPECT_EQ(passOf(*both, 0, 0).attributes[PassParameters::Attribute_Color], 4) << "color when present";
}

// A program that declares a uniform no parameter kind can feed is refused
// at upload: the material logs and draws nothing, the program goes on.
TEST_F(EffectMaterialDrawTest, UniformsThatCannotBeFedStopOnlyThatMaterial)
{
    // The recorder reports a uniform called m as present, so each of these kinds leaves the
    // program with an input that would never be set.
    for (u32 kind : {0u, 3u, 4u, 5u, 6u, 7u}) {
        MaterialRecord record;
        record.parameters = {{"m", kind, false}};
        EXPECT_EQ(upload(record)->begin(*r.context, 0), 0) << "kind " << kind;
    }
    // With no names marked absent, the recorder claims that every program has the matrices listed
    // in SetUp, so even a plain material is refused.
    r.recorder.absentUniforms.resize(0);
    EXPECT_EQ(upload(MaterialRecord{})->begin(*r.context, 0), 0) << "worldView and the other unfed matrices";
    for (const char* name : {"worldInverseTranspose", "worldView", "worldViewInverse", "viewInverse",
                             "viewProjection", "worldViewThirdRow"})
        r.recorder.absentUniforms.add(name);
    EXPECT_EQ(upload(MaterialRecord{})->begin(*r.context, 0), 1);
}

// A pass GL cannot build (a model's effect source that does not compile or
// link; without a source the texts are empty) leaves that material undrawn
// with one line that names it, its removal gives back what did build, and
// the next material draws.
TEST_F(EffectMaterialDrawTest, APassThatDoesNotBuildLeavesOnlyThatMaterialUndrawn)
{
    Qe::GlslManager& glsl = *r.context->glslManager;
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link fails" : "compile fails");
        // One failure at a time: the first round stops at a shader, the second builds both shaders
        // and stops at the program.
        r.recorder.compileFails = !link;
        r.recorder.linkFails = link;
        // A new capture for each round, so the single expected line cannot come from the round
        // before.
        QeTest::LogCapture log;
        MaterialRecord record;
        record.name = "broken";
        SharedPointer<EffectMaterial> m = upload(record);
        EXPECT_EQ(m->begin(*r.context, 0), 0);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("effect material broken, pass P0 (not drawn): "), std::string::npos) << log.lines[0];
        // An upload that failed to build is still counted and has to be removed like any other.
        // TearDown then finds the count at zero.
        m->removeFrom(*r.context);
        glsl.cleanup();
        // Cleanup drops only what has no users, so a total of zero proves that the failed pass
        // holds on to nothing, including the shaders that compiled before the link failed.
        EXPECT_EQ(glsl.vertexShaders.count + glsl.fragmentShaders.count + glsl.programs.count, 0);
    }
    r.recorder.compileFails = r.recorder.linkFails = false;
    EXPECT_EQ(upload(MaterialRecord{})->begin(*r.context, 0), 1);
}

TEST_F(EffectMaterialDrawTest, LightParametersFeedColourTimesIntensity)
{
    // The material is read by hand instead of through make, because its parameters refer to the
    // light held in this meta.
    Qe::ModelMeta meta;
    Qe::Fp::DirectionalLight sun;
    meta.addSpace(sun);
    sun.diffuseColor = {0.5f, 0.25f, 1.0f, 1.0f};
    sun.intensity = 2.0f;
    MaterialRecord record;
    // The value 0 of both light parameters refers to the first space in the meta, the sun. The
    // trailing 1 of sunK names parameter 1, k, whose components scale the light.
    record.parameters = {{"sun", 10, true, {0}}, {"k", 2, true, {bits(0.5f), bits(2), bits(1), 0}},
                         {"sunK", 12, true, {0}, "", 1}};
    SharedPointer<EffectMaterial> m(read(record.bytes(), meta));
    // The meta has no programs or state blocks, so the pass must refer to none for the references
    // to resolve.
    m->techniques[0].passes[0].vertexProgramIndex = -1;
    m->techniques[0].passes[0].fragmentProgramIndex = -1;
    m->techniques[0].passes[0].stateBlockIndex = -1;
    m->resolveReferences(meta);
    ASSERT_FALSE(m->readFailed);
    Qe::materialRepository.add(*m, true);
    m->upload(*r.context, false);
    uploaded.push_back(m);
    r.recorder.clear();
    m->beginPass(*r.context, 0);
    const Qe::DynamicArray<Qe::GlCall> calls = r.recorder.callsTo("glUniform3f");
    ASSERT_EQ(calls.count, 2);
    // Index 0 is the location, the values follow. Colour (0.5, 0.25, 1) times intensity 2 gives
    // (1, 0.5, 2), and multiplied by k (0.5, 2, 1) that becomes (0.5, 1, 2).
    EXPECT_EQ(calls[0][1], 1.0);
    EXPECT_EQ(calls[0][2], 0.5);
    EXPECT_EQ(calls[0][3], 2.0);
    EXPECT_EQ(calls[1][1], 0.5);
    EXPECT_EQ(calls[1][2], 1.0);
    EXPECT_EQ(calls[1][3], 2.0);

    // The light as it is at the pass, not as it was when the references
    // were resolved (a clip or the menus' skin colours change it).
    sun.animatableSet(Qe::Fp::DirectionalLight::ColorValue, Qe::Point3_float(0.25f, 1.0f, 0.5f));
    sun.intensity = 4.0f;
    r.recorder.clear();
    m->beginPass(*r.context, 0);
    const Qe::DynamicArray<Qe::GlCall> changed = r.recorder.callsTo("glUniform3f");
    ASSERT_EQ(changed.count, 2);
    // Colour (0.25, 1, 0.5) times intensity 4 gives (1, 4, 2), and with k (0.5, 8, 2). Nothing was
    // uploaded or resolved again in between, so beginPass must read the light itself.
    EXPECT_EQ(changed[0][1], 1.0);
    EXPECT_EQ(changed[0][2], 4.0);
    EXPECT_EQ(changed[0][3], 2.0);
    EXPECT_EQ(changed[1][1], 0.5);
    EXPECT_EQ(changed[1][2], 8.0);
    EXPECT_EQ(changed[1][3], 2.0);
}

} // namespace

namespace {

// On llvmpipe: an effect source compiled, uploaded and drawn over a
// full-screen quad through the renderer's calls.
TEST(EffectMaterialGl, AColourParameterFillsTheQuadAndChangesAtTheNextPass)
{
    QeTest::HeadlessContext headless(16, 16);
    ASSERT_NE(headless.context, nullptr);
    Qe::GraphicsContext& context = *headless.context;
    // There is no fixture here, so the global repository is emptied by hand at both ends of the
    // test.
    Qe::materialRepository.shutdown();
    Qe::Graphics graphics(context);
    graphics.lock();
    Qe::FrameBufferConfig config;
    config.width = 16;
    config.height = 16;
    config.colorFormat = Qe::RGBA8888;
    Qe::FrameBuffer* target = context.addFrameBuffer(config);
    context.setFrameBuffer(*target);
    graphics.setViewport(0, 0, 16, 16);

    // The markers cut out the bodies that the technique names as vs and ps. The lines ahead of
    // them are common text: the pixel body uses tint without declaring it, so it depends on them.
    const std::string source = "precision mediump float;\n"
                               "uniform vec4 tint;\n"
                               "// QEBEGIN vs\nattribute vec4 pos;\nvoid main() { gl_Position = pos; }\n// QEEND\n"
                               "// QEBEGIN ps\nvoid main() { gl_FragColor = tint; }\n// QEEND\n"
                               "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
                               "PixelShader = compile ps_2_0 ps(); } }\n";
    Qe::ModelMeta meta;
    // The pass in the record refers to a vertex program, a fragment program and a state block.
    // These empty entries let the references resolve, while the shader text comes from the source
    // block added after them.
    addProgram(meta, "");
    addProgram(meta, "");
    addBlock(meta, "");
    MaterialRecord record;
    record.sourceBlock = static_cast<u32>(addBlock(meta, source));
    record.parameters = {{"tint", 2, true, {bits(1.0f), bits(0.0f), bits(0.0f), bits(1.0f)}}};
    SharedPointer<EffectMaterial> m(read(record.bytes(), meta));
    // A second material from the same bytes and meta, to show that equal sources share one program
    // in the cache.
    SharedPointer<EffectMaterial> twin(read(record.bytes(), meta));
    ASSERT_TRUE(m && twin);
    // The order matters: the source has to be resolved before upload can compile it.
    for (EffectMaterial* each : {m.get(), twin.get()}) {
        Qe::materialRepository.add(*each, true);
        each->resolveReferences(meta);
        ASSERT_FALSE(each->readFailed);
        each->upload(context, false);
    }
    EXPECT_EQ(context.glslManager->programs.count, 1) << "one source, one program";
    EXPECT_EQ(m->prototypeIndex, twin->prototypeIndex);

    // Four corners of clip space as x, y, z, w in strip order. The vertex shader passes them
    // through, so the quad covers the whole target whatever the matrices hold.
    const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    const float matrices[48] = {};
    // The calling order a renderer must keep: begin gives the number of passes, beginPass binds
    // the program and parameters, setPass adds the per-draw state before the draw, then endPass,
    // and end once after the last pass.
    auto draw = [&] {
        const int passes = m->begin(context, 0);
        for (int p = 0; p < passes; ++p) {
            Qe::PassParameters_* pass = m->beginPass(context, p);
            const int at = pass->attributes[Qe::PassParameters_::Attribute_Pos];
            ASSERT_GE(at, 0);
            // With no buffer bound, GL reads the pointer as an address in client memory. With one
            // bound it would take the address as an offset into that buffer.
            Qe::gl.bindBuffer(GL_ARRAY_BUFFER, 0);
            Qe::gl.vertexAttribPointer(static_cast<GLuint>(at), 4, GL_FLOAT, GL_FALSE, 0, quad);
            Qe::gl.enableVertexAttribArray(static_cast<GLuint>(at));
            m->setPass(graphics, pass, matrices, 0);
            Qe::gl.drawArrays(GL_TRIANGLE_STRIP, 0, 4);
            Qe::gl.disableVertexAttribArray(static_cast<GLuint>(at));
            m->endPass(context, p);
        }
        m->end(context, 0);
    };
    // Every pixel must match, alpha included. The frame is saved only on failure, because
    // GoogleTest evaluates the streamed message only then.
    const auto expectFilled = [&](unsigned char r, unsigned char g, unsigned char b, const char* name) {
        const auto pixels = QeTest::readPixels(0, 0, 16, 16);
        bool all = true;
        for (size_t i = 0; i < pixels.size(); i += 4)
            all = all && pixels[i] == r && pixels[i + 1] == g && pixels[i + 2] == b && pixels[i + 3] == 255;
        EXPECT_TRUE(all) << "frame saved as " << QeTest::saveFailedFrame(name, pixels, 16, 16);
    };
    // Cleared to alpha 0, so a pixel the quad misses fails the check for alpha 255 whatever its
    // colour.
    Qe::gl.clearColor(0, 0, 0, 0);
    Qe::gl.clear(GL_COLOR_BUFFER_BIT);
    draw();
    expectFilled(255, 0, 0, "effect-red");
    // Only three components are given for a parameter of four. The alpha of 1 from the record has
    // to survive, or the check for 255 fails.
    m->animatableSet(0, Qe::Point3_float(Qe::Tuple3_float{0.0f, 1.0f, 0.0f}));
    draw();
    expectFilled(0, 255, 0, "effect-green");

    // Both materials share the program, so both must be removed before cleanup can drop it, and
    // all of this has to happen while the headless context still exists.
    m->removeFrom(context);
    twin->removeFrom(context);
    context.glslManager->cleanup();
    context.removeFrameBuffer(target);
    m = nullptr;
    twin = nullptr;
    Qe::materialRepository.shutdown();
}

// On llvmpipe: a model's effect source that GL refuses, at compile or at
// link, leaves that material undrawn with GL's own reason in one line; the
// program carries on and a good source uploaded next still builds.
TEST(EffectMaterialGl, ASourceGlRefusesLeavesItsMaterialUndrawn)
{
    QeTest::HeadlessContext headless(16, 16);
    ASSERT_NE(headless.context, nullptr);
    Qe::GraphicsContext& context = *headless.context;
    Qe::materialRepository.shutdown();
    const auto source = [](const char* vertexBody, const char* fragmentBody) {
        return std::string("precision mediump float;\n// QEBEGIN vs\nattribute vec4 pos;\n") + vertexBody +
               "\n// QEEND\n// QEBEGIN ps\n" + fragmentBody +
               "\n// QEEND\ntechnique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
               "PixelShader = compile ps_2_0 ps(); } }\n";
    };
    // The first source uses the undeclared name oops, which the compiler refuses. In the second
    // each shader compiles alone, but the fragment shader reads a varying the vertex shader never
    // declares, which shows only at link. The good source comes last, so it builds in a context
    // that has already refused two.
    const struct {
        const char* what;
        std::string source;
        int passes;
        const char* logged;
    } cases[] = {
        {"does not compile", source("void main() { gl_Position = pos; }", "void main() { gl_FragColor = oops; }"), 0,
         "fragment shader compile failed: "},
        {"does not link", source("void main() { gl_Position = pos; }",
                                 "varying vec4 never;\nvoid main() { gl_FragColor = never; }"),
         0, "program link failed: "},
        {"builds", source("void main() { gl_Position = pos; }", "void main() { gl_FragColor = vec4(1.0); }"), 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QeTest::LogCapture log;
        Qe::ModelMeta meta;
        addProgram(meta, "");
        addProgram(meta, "");
        addBlock(meta, "");
        MaterialRecord record;
        record.name = "fx";
        record.sourceBlock = static_cast<u32>(addBlock(meta, c.source));
        SharedPointer<EffectMaterial> m(read(record.bytes(), meta));
        ASSERT_TRUE(m);
        Qe::materialRepository.add(*m, true);
        m->resolveReferences(meta);
        ASSERT_FALSE(m->readFailed);
        m->upload(context, false);
        EXPECT_EQ(m->begin(context, 0), c.passes);
        if (c.passes == 0) {
            ASSERT_EQ(log.lines.size(), 1u);
            // rfind with position 0 tests for a prefix. The driver's own wording follows it and is
            // left unchecked.
            EXPECT_EQ(log.lines[0].rfind(std::string("effect material fx, pass P0 (not drawn): ") + c.logged, 0), 0u)
                << log.lines[0];
        } else {
            // The first line is read only when the expectation fails, and then the list is not
            // empty.
            EXPECT_TRUE(log.lines.empty()) << log.lines[0];
            m->end(context, 0);
        }
        // Needed for the refused sources too, since their uploads were counted.
        m->removeFrom(context);
        m = nullptr;
        Qe::materialRepository.shutdown();
    }
    context.glslManager->cleanup();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
