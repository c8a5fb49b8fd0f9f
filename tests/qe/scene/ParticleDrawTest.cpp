// Particle drawing: texture corners and mirrors, atlas frames, the fast fill
// variants against the general one, the two vertex buffers on the recording
// GL table, and the bounds.
#include "ParticleFixtures.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/MaterialRepository.h"
#include "qe/graphics/GlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace ParticleTest;
using ModelTest::load;
using Qe::Matrix_float;
using Qe::Vector3_float;
using Qe::Fp::Particle;
using QeModel::QemWriter;

// Position, texture coordinate and colour take 12 + 8 + 16 = 36 bytes with no padding. The tests
// hand this array to the fill as raw memory and compare it with memcmp, so the layout must match
// what the fill writes.
struct Vertex {
    float position[3];
    float uv[2];
    float colour[4];
};
static_assert(sizeof(Vertex) == 36);

class ParticleDraw : public ::testing::Test {
protected:
    void TearDown() override { Qe::materialRepository.shutdown(); }
    // The emitter belongs to `model`, so the reference is good only while that model stays loaded.
    // A failed load is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    ParticleEmitter& loaded(const QeModel::EmitterDesc& d)
    {
        EXPECT_TRUE(load(QemWriter::write(modelWith(d)), model));
        return *elementOf(model)->emitter();
    }
    // One particle at the origin, moving along x.
    static Particle& only(ParticleEmitter& e)
    {
        e.particleCount = 1;
        Particle& p = e.particles[0];
        // Clears what an earlier call or a simulation step left in the slot, such as `flipBits` or
        // `frame`, so that each test sets just the fields it is about.
        p = Particle{};
        p.size = 1;
        p.lifetime = 1;
        p.velocity = {1, 0, 0};
        return p;
    }
    static std::vector<Vertex> fill(const ParticleEmitter& e, const Matrix_float& model = Matrix_float::identity,
                                    int variant = 0, const Matrix_float& camera = Matrix_float::identity,
                                    int orientation = 0)
    {
        std::vector<Vertex> v(static_cast<size_t>(e.particleCount) * 4);
        // Four vertices are written per particle, but the return value counts indices: two
        // triangles, so 6 per particle.
        EXPECT_EQ(e.fillSpriteVertexBuffer(variant, v.data(), model, camera, orientation), 6 * e.particleCount);
        return v;
    }
    Qe::Fp::Model model;
};

TEST_F(ParticleDraw, FlipBitsPickTheMirrorEntries)
{
    ParticleEmitter& e = loaded(emitterDesc());
    // Rows are indexed by flipBits / 2 and columns by corner. Bit 2 mirrors U and bit 4 mirrors V,
    // so 6 lands in row 3 with both mirrored.
    const float expected[4][4][2] = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}},
                                     {{1, 0}, {1, 1}, {0, 0}, {0, 1}},
                                     {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
                                     {{1, 1}, {1, 0}, {0, 1}, {0, 0}}};
    for (int flip : {0, 2, 4, 6}) {
        only(e).flipBits = flip;
        const auto v = fill(e);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(v[k].uv[0], expected[flip / 2][k][0]) << flip;
            EXPECT_EQ(v[k].uv[1], expected[flip / 2][k][1]) << flip;
        }
    }
}

TEST_F(ParticleDraw, AMirroringModelSwapsVOfLocalVelocityAlignedQuads)
{
    QeModel::EmitterDesc d = emitterDesc();
    // Both flags matter here: the particles are simulated in the emitter's space, and kind 1
    // aligns the quads with their velocity.
    d.flags |= ParticleEmitter::LocalSpace | (1u << ParticleEmitter::ParticleKindShift);
    ParticleEmitter& e = loaded(d);
    Matrix_float mirror = Matrix_float::identity;
    // Negating one axis makes the determinant negative, which is what turns the quad's winding
    // round.
    mirror.m[0] = -1;
    only(e).flipBits = 0;
    EXPECT_EQ(fill(e, mirror)[0].uv[1], 1.0f) << "V swapped";
    EXPECT_EQ(fill(e)[0].uv[1], 0.0f);
    // Bit 4 alone would give corner 0 a V of 1. The mirror swaps it a second time and it is back
    // at 0.
    only(e).flipBits = 4;
    EXPECT_EQ(fill(e, mirror)[0].uv[1], 0.0f) << "cancels the particle's own V flip";
}

TEST_F(ParticleDraw, AtlasFramesPickColumnAndRow)
{
    QeModel::EmitterDesc d = emitterDesc();
    d.flags |= 1u << ParticleEmitter::TextureAnimationShift;
    d.atlasColumns = 4;
    d.atlasRows = 2;
    d.frameCount = 8;
    ParticleEmitter& e = loaded(d);
    // The fraction is dropped, giving frame 5. With 4 columns that is column 1, row 1, so U runs
    // from 1/4 to 2/4 and V from 1/2 to 1. Corners 0 and 3 are the two opposite ends of that cell.
    only(e).frame = 5.7f;
    const auto v = fill(e);
    EXPECT_EQ(v[0].uv[0], 0.25f);
    EXPECT_EQ(v[0].uv[1], 0.5f);
    EXPECT_EQ(v[3].uv[0], 0.5f);
    EXPECT_EQ(v[3].uv[1], 1.0f);
}

TEST_F(ParticleDraw, RestingAndViewAlignedParticlesGetFiniteBillboardAxes)
{
    QeModel::EmitterDesc d = emitterDesc();
    d.flags |= 1u << ParticleEmitter::ParticleKindShift;
    ParticleEmitter& e = loaded(d);
    // A resting particle has no direction, and one moving along z runs parallel to the view axis
    // of the identity camera. Either way the sideways axis cannot come from normalising a cross
    // product, which would have length zero and give NaN.
    for (Vector3_float velocity : {Vector3_float(0, 0, 0), Vector3_float(0, 0, 3)}) {
        only(e).velocity = velocity;
        const auto v = fill(e);
        for (const Vertex& x : v)
            for (float f : x.position)
                ASSERT_TRUE(std::isfinite(f));
        // Corners 0 and 2 differ only in U, so their distance along x is the width of the quad,
        // here the particle size 1.
        EXPECT_FLOAT_EQ(v[2].position[0] - v[0].position[0], 1.0f) << "a unit billboard";
    }
}

TEST_F(ParticleDraw, TheFastVariantsWriteTheGeneralVerticesByteForByte)
{
    using E = ParticleEmitter;
    const QeModel::Curve keyed = [] {
        QeModel::Curve c;
        c.keys = {{0, 1}, {0.2f, 0.3f}, {0.6f, 2}, {1, 0.5f}};
        return c;
    }();
    const u32 aligned = 1u << E::ParticleKindShift;
    struct Case {
        int variant;
        u32 kind;
        bool alphaKeys, sizeKeys, colourLines;
    };
    // The variant follows from the kind and from which curves vary: keyed alpha gives 3 or, when
    // velocity-aligned, 4. Adding a changing colour line moves these to 5 and 6.
    const Case cases[] = {
        {1, 0, false, false, false}, {2, 0, false, true, false}, {3, 0, true, false, false},
        {4, aligned, true, false, false}, {5, 0, true, false, true}, {6, aligned, true, false, true},
    };
    Matrix_float camera = Matrix_float::identity;
    // A tilted camera gives the billboard axes three non-trivial components, so a different order
    // of operations in a fast variant would show in the low bits.
    camera.rotate_float(Vector3_float(0.3f, 1, 0.2f).getNormalized(), 0.7f);
    for (const Case& c : cases) {
        QeModel::EmitterDesc d = emitterDesc(80, 0.9f);
        d.flags |= c.kind;
        d.shapeType = 0x2005;
        d.shape = {1, 0.2f, 0.1f, 1.2f};
        d.curves[E::SpinMin] = line(-2, 1);
        d.curves[E::SpinMax] = line(3, 4);
        d.curves[E::RotationOverLife] = line(0.5f, 1.5f);
        d.curves[E::SpeedOverLife] = line(1, 0.2f);
        d.range[0] = 0.5f;
        d.range[1] = 2;
        if (c.alphaKeys)
            d.curves[E::AlphaOverLife] = keyed;
        if (c.sizeKeys)
            d.curves[E::SizeXOverLife] = d.curves[E::SizeYOverLife] = keyed;
        // Red is constant but not 1 in every case. It must not change the chosen variant, yet the
        // variant still has to write 0.25.
        d.curves[E::RedOverLife] = line(0.25f, 0.25f);
        if (c.colourLines)
            d.curves[E::GreenOverLife] = line(1, 0);
        Qe::Fp::Model m;
        ASSERT_TRUE(load(QemWriter::write(modelWith(d)), m));
        ParticleEmitter& e = *elementOf(m)->emitter();
        EXPECT_EQ(e.fillVariant, c.variant);
        // The 40 steps cover about 1.33 s, longer than both the 0.9 s life and the 1 s cycle, so
        // the comparison also sees particles dying and the emitter looping.
        for (int step = 0; step < 40; ++step) {
            e.process(1.0f / 30, Matrix_float::identity);
            // Every seventh step, starting with step 0, tries all four orientations. The other
            // steps add 4 at once and so check orientation 0 alone.
            for (int orientation = 0; orientation < 4; orientation += step % 7 == 0 ? 1 : 4) {
                const auto general = fill(e, Matrix_float::identity, 0, camera, orientation);
                const auto fast = fill(e, Matrix_float::identity, c.variant, camera, orientation);
                // Comparing bytes is stricter than comparing floats: it also tells -0 from 0.
                ASSERT_EQ(std::memcmp(general.data(), fast.data(), general.size() * sizeof(Vertex)), 0)
                    << "variant " << c.variant << " step " << step;
            }
        }
        EXPECT_GT(e.particleCount, 10);
        // Each case loads another model, so the materials are dropped here and not just once in
        // TearDown.
        Qe::materialRepository.shutdown();
    }
}

TEST_F(ParticleDraw, AnimatedOrMeshEmittersUseTheGeneralFill)
{
    QeModel::EmitterDesc d = emitterDesc();
    d.flags |= 2u << ParticleEmitter::TextureAnimationShift;
    d.atlasColumns = 2;
    d.frameCount = 2;
    // Animation mode 2 makes the texture coordinates depend on the frame, so the emitter falls
    // back to variant 0.
    EXPECT_EQ(loaded(d).fillVariant, 0);
}

class ParticleGl : public ParticleDraw {
protected:
    // Announcing the extension makes the vertex upload go through glMapBufferOES, whose calls the
    // test counts. As a member of the derived class, the context is destroyed before `model`, so a
    // test must remove the model from it in its own body.
    QeTest::RecordingContext r{"GL_OES_mapbuffer"};
};

TEST_F(ParticleGl, TwoDrawsFillTwoBuffersAndNoParticleDrawsNothing)
{
    ParticleEmitter& e = loaded(emitterDesc(40, 2));
    model.upload(*r.context, false);
    EXPECT_EQ(r.recorder.countOf("glGenBuffers"), 1);
    Qe::Graphics graphics(*r.context);
    ModelTest::ScriptedMaterial& material = static_cast<ModelTest::ScriptedMaterial&>(*e.material());
    // Room for three 4x4 matrices. Only the first is filled, with 16 floats or 64 bytes; the other
    // two stay zero.
    float matrices[48] = {};
    std::memcpy(matrices, Matrix_float::identity.m, 64);

    r.recorder.clear();
    e.render(graphics, &material.parameters, matrices, 0);
    EXPECT_EQ(r.recorder.calls().count, 0) << "no live particle: no GL call";
    ModelTest::ScriptedFrustum frustum;
    frustum.classes[0] = 0;
    EXPECT_EQ(e.bound(frustum, Matrix_float::identity), 0);

    e.process(0.1f, Matrix_float::identity);
    // 0.1 s at 40 per second.
    ASSERT_EQ(e.particleCount, 4);
    EXPECT_EQ(e.bound(frustum, Matrix_float::identity), 3) << "whatever the camera";
    Qe::BoundingSphere_float sphere;
    e.getBoundingSphere(*model.spaces[1], sphere);
    // The float nearest to 1e15, in effect an unbounded sphere.
    EXPECT_EQ(sphere.radius, 999999986991104.0f);

    GLuint filled[2] = {};
    for (GLuint& buffer : filled) {
        r.recorder.clear();
        e.render(graphics, &material.parameters, matrices, 0);
        EXPECT_EQ(r.recorder.countOf("glMapBufferOES"), 1);
        buffer = r.recorder.lastUnmappedBuffer;
        // The whole pool is mapped, 64 particles of 4 × 36 = 144 bytes, although only 4 are alive.
        ASSERT_EQ(r.recorder.lastUnmapped.count, 64 * 144);
        const Qe::GlCall* draw = r.recorder.findLast("glDrawElements");
        ASSERT_NE(draw, nullptr);
        // Argument 1 of glDrawElements is the index count: 4 live particles with 6 indices each.
        EXPECT_EQ((*draw)[1], 24.0);
    }
    EXPECT_NE(filled[0], 0u);
    EXPECT_NE(filled[1], 0u);
    EXPECT_NE(filled[0], filled[1]);

    // The mapped vertices are the fill's.
    const auto expected = fill(e);
    // Only the first 4 × 144 = 576 bytes are compared, since the mapping is as large as the pool.
    EXPECT_EQ(std::memcmp(r.recorder.lastUnmapped.items, expected.data(), expected.size() * sizeof(Vertex)), 0);

    model.removeFrom(*r.context);
    // The recorder was last cleared in the second pass of the loop, so this counts deletions from
    // then on.
    EXPECT_EQ(r.recorder.countOf("glDeleteBuffers"), 1);
}

} // namespace

namespace {

using namespace ParticleTest;

TEST(ParticleMeshes, LocalSpaceMeshParticlesDrawWhereTheEmitterIs)
{
    QeTest::RecordingContext r;
    QeModel::EmitterDesc d = emitterDesc(40, 5);
    d.flags |= ParticleEmitter::LocalSpace | (2u << ParticleEmitter::ParticleKindShift);
    d.meshes = {0};
    // With no speed the particles stay at the emitter's origin, so their place in the world comes
    // from the matrix alone.
    d.curves[ParticleEmitter::SpeedOverLife] = line(0, 0);
    QeModel::Model description = modelWith(d);
    QeModel::StaticMesh mesh;
    mesh.surfaces.push_back(QeModel::QemWriter::quad(0, 0, 1, 1, 0, 1));
    description.meshes.push_back(mesh);
    {
        Qe::Fp::Model model;
        ASSERT_TRUE(ModelTest::load(QeModel::QemWriter::write(description), model));
        ParticleEmitter& e = *elementOf(model)->emitter();
        e.process(0.1f, Qe::Matrix_float::identity);
        ASSERT_EQ(e.particleCount, 4);
        model.upload(*r.context, false);
        Qe::Graphics graphics(*r.context);
        ModelTest::ScriptedFrustum frustum;
        frustum.classes[0] = 0;  // the emitter's own origin is out of view
        graphics.frustum = &frustum;
        Qe::Matrix_float placed = Qe::Matrix_float::identity;
        placed.setTranslation({5, 0, 0});
        float matrices[48] = {};
        std::memcpy(matrices, placed.m, 64);
        // Mesh particles are drawn with the material of the mesh's surface, so the parameters are
        // taken from there and not from the emitter.
        auto& material = static_cast<ModelTest::ScriptedMaterial&>(*e.meshes[0]->surface(0)->material());
        r.recorder.clear();
        e.render(graphics, &material.parameters, matrices, 0);
        // One draw per particle: four particles, each showing a mesh with a single surface.
        EXPECT_EQ(r.recorder.countOf("glDrawElements"), 4) << "particles at x = 5 are in view";
        model.removeFrom(*r.context);
    }
    // The inner block has ended, so the model is gone before the repository shuts down.
    Qe::materialRepository.shutdown();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
