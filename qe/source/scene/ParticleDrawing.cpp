// The drawing side of the particle emitter: its surface operations, its two
// vertex buffers per graphics context, the sprite fill with its fast
// variants, and the mesh particles.
#include "qe/ParticleEmitter.h"

#include "qe/EffectMaterial.h"
#include "qe/Fatal.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/MultiStreamStaticMesh.h"
#include "qe/Scene.h"

#include <cmath>
#include <cstring>

namespace Qe {
namespace Fp {

namespace {

constexpr int VertexFloats = 9;
// Four vertices of nine floats (position 3, texture corner 2, colour 4) make 144 bytes a particle.
constexpr int ParticleBytes = 4 * VertexFloats * 4;

// Words of the emitter's slot record on a context.
enum { UploadCount = 0, Buffer0 = 1, Buffer1 = 2, Size0 = 3, Size1 = 4 };

// Texture corners of vertices 0 to 3 for each mirror state.
constexpr float mirror[4][4][2] = {
    {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
    {{1, 0}, {1, 1}, {0, 0}, {0, 1}},
    {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
    {{1, 1}, {1, 0}, {0, 1}, {0, 0}},
};

// Truncation toward zero that stays defined for any float: values beyond
// the int range (or not numbers) give 0.
int truncated(float x)
{
    // 2147483520 is the largest float below 2^31, so the cast stays in range. A NaN fails the
    // comparisons and takes the 0 branch.
    return x > -2147483520.0f && x < 2147483520.0f ? static_cast<int>(x) : 0;
}

float det3(Matrix_float const& m)
{
    return m.m[0] * (m.m[5] * m.m[10] - m.m[6] * m.m[9]) - m.m[1] * (m.m[4] * m.m[10] - m.m[6] * m.m[8]) +
           m.m[2] * (m.m[4] * m.m[9] - m.m[5] * m.m[8]);
}

// How a fill evaluates one curve. Every mode gives the bytes the general
// search gives: a line is the same expression, a constant the same sum
// precomputed, a cursor the segment the search would find.
enum Eval { General, Line, Constant, Cursor };

// Values shared by the particles of one fill: a and b are the half-axes after the screen rotation,
// d the view direction and m the bits to toggle in a particle's flip state. It refers to the
// emitter and must not outlive the call.
struct FillContext {
    const ParticleEmitter& e;
    Vector3_float a, b, d;
    int m;
};

template <Eval E>
float eval(const ParticleParameter& curve, const Particle& p, int cursorIndex, float t, float constant)
{
    if constexpr (E == Line)
        return curve.startValue + t * (curve.endValue - curve.startValue);
    else if constexpr (E == Constant)
        return constant;
    else if constexpr (E == Cursor)
        return curve.segmentValue(p.keyCursors[cursorIndex], t);
    else
        return curve.value(t);
}

void billboardXY(Vector3_float const& a, Vector3_float const& b, float theta, float sx, float sy, Vector3_float& x,
                 Vector3_float& y)
{
    // A full turn of 2 pi times the factor is 1024 table steps, and the masks wrap both indices.
    // Theta 7 gives 1140, so the sine is read at 116 and the cosine, a quarter turn on, at 372.
    // Negative angles wrap the same way.
    const int k = truncated(theta * 162.97466f);
    const float s = psSinTable[k & 1023];
    const float c = psSinTable[(k + 256) & 1023];
    x = Vector3_float((a * c - b * s) * sx);
    y = Vector3_float((a * s + b * c) * sy);
}

// The velocity-aligned half-axes; false for a resting particle or one
// moving along the view direction, which take billboard axes instead.
bool alignedXY(Vector3_float const& d, Vector3_float const& v, float stretchBase, float stretchPerSpeed, float speed,
               float sx, float sy, Vector3_float& x, Vector3_float& y)
{
    const float length = v.length();
    const Vector3_float side = cross(d, v);
    const float sideLength = side.length();
    // The negated comparisons also catch NaN, which a plain test for zero or less would let
    // through.
    if (!(length > 0.0f) || !(sideLength > 0.0f) || !std::isfinite(length) || !std::isfinite(sideLength))
        return false;
    // The factor multiplies v, so the base term has a fixed length and the other grows with the
    // velocity. With sx 4, base 1, stretch 0.5, speed 1 and a velocity of length 2 it is 0.5 * 4 *
    // (0.5 + 0.5) = 2, which makes x 4 long.
    x = Vector3_float(v * (0.5f * sx * (stretchBase / length + stretchPerSpeed * speed)));
    y = Vector3_float(side * (0.5f * sy / sideLength));
    return true;
}

// Writes four vertices per live particle into out and returns the index count for the draw. out
// needs 36 floats a particle: 10 particles take 1440 bytes and return 60.
template <bool Aligned, Eval Alpha, Eval Size, Eval Colour, Eval Rotation, Eval Speed>
int fill(const FillContext& f, float* out)
{
    const ParticleEmitter& e = f.e;
    const ParticleParameter* c = e.parameters;
    using E = ParticleEmitter;
    // Adding 0.0f turns a start value of -0.0 into +0.0, as the sum in the Line expression does
    // when its second term is +0.0, so the bytes agree.
    const float constants[4] = {c[E::RedOverLife].startValue + 0.0f, c[E::GreenOverLife].startValue + 0.0f,
                                c[E::BlueOverLife].startValue + 0.0f, c[E::AlphaOverLife].startValue + 0.0f};
    const int mode = e.textureAnimationMode();
    // Finds the base-two logarithm of the column count: 4 columns give shift 2. The row shift and
    // the column mask below both depend on atlasColumns being a power of two.
    int shift = 0;
    while (mode != 0 && (2 << shift) <= e.atlasColumns)
        ++shift;
    for (int i = 0; i < e.particleCount; ++i) {
        const Particle& p = e.particles[i];
        const float t = p.age;
        // Size X uses cursor 1, size Y cursor 2 and alpha cursor 0. The other curves pass 0 as a
        // filler, because no variant evaluates them by cursor.
        const float sx = p.size * eval<Size>(c[E::SizeXOverLife], p, 1, t, 0.0f);
        const float sy = p.size * eval<Size>(c[E::SizeYOverLife], p, 2, t, 0.0f);
        const float colour[4] = {eval<Colour>(c[E::RedOverLife], p, 0, t, constants[0]),
                                 eval<Colour>(c[E::GreenOverLife], p, 0, t, constants[1]),
                                 eval<Colour>(c[E::BlueOverLife], p, 0, t, constants[2]),
                                 eval<Alpha>(c[E::AlphaOverLife], p, 0, t, constants[3])};
        Vector3_float x, y;
        bool done = false;
        if constexpr (Aligned)
            done = alignedXY(f.d, p.velocity, e.stretchBase, e.stretchPerSpeed,
                             eval<Speed>(c[E::SpeedOverLife], p, 0, t, 0.0f), sx, sy, x, y);
        if (!done)
            billboardXY(f.a, f.b, p.spin * eval<Rotation>(c[E::RotationOverLife], p, 0, t, 0.0f) + p.rotation, sx,
                        sy, x, y);
        // This order goes with the corner order in mirror: vertices 0 and 1 lie on the -x side, 2
        // and 3 on the +x side, with +y first in each pair. x and y are half-axes, so a quad spans
        // twice their length.
        const Tuple3_float corners[4] = {p.position - x + y, p.position - x - y, p.position + x + y,
                                         p.position + x - y};
        // Bits 1 and 2 choose the row of mirror. flipBits 2 gives state 1; with m at 4 the value
        // is 6 and the state 3, which flips the second texture coordinate as well.
        const int mirrorState = ((p.flipBits ^ f.m) >> 1) & 3;
        int column = 0, row = 0;
        if (mode != 0) {
            // floor comes first because the cast alone rounds toward zero and would put -0.5 in
            // frame 0 instead of -1. Frame 6 in a 4-column atlas is column 6 & 3 = 2 and row 6 >>
            // 2 = 1.
            const int frame = truncated(std::floor(p.frame));
            column = frame & (e.atlasColumns - 1);
            row = frame >> shift;
        }
        for (int v = 0; v < 4; ++v) {
            out[0] = corners[v].x;
            out[1] = corners[v].y;
            out[2] = corners[v].z;
            float u = mirror[mirrorState][v][0], w = mirror[mirrorState][v][1];
            if (mode != 0) {
                u = (static_cast<float>(column) + u) / static_cast<float>(e.atlasColumns);
                w = (static_cast<float>(row) + w) / static_cast<float>(e.atlasRows);
            }
            out[3] = u;
            out[4] = w;
            std::memcpy(out + 5, colour, sizeof colour);
            out += VertexFloats;
        }
    }
    return 6 * e.particleCount;
}

using FillFunction = int (*)(const FillContext&, float*);

// The row is the number setOptimizeType stores, and the second index is 1 for velocity-aligned
// sprites, so table and selection must change together. A null entry makes fillSpriteVertexBuffer
// fall back to row 0.
constexpr FillFunction variants[7][2] = {
    {fill<false, General, General, General, General, General>, fill<true, General, General, General, General, General>},
    {fill<false, Line, Line, Constant, Line, General>, nullptr},
    {fill<false, Line, Cursor, Constant, Line, General>, nullptr},
    {fill<false, Cursor, Line, Constant, Line, General>, nullptr},
    {nullptr, fill<true, Cursor, Line, Constant, General, Line>},
    {fill<false, Cursor, Line, Line, Line, General>, nullptr},
    {nullptr, fill<true, Cursor, Line, Line, General, Line>},
};

// Cursors are bytes: a curve with more segments takes the general path.
bool cursorable(const ParticleParameter& p)
{
    // 257 keys bound 256 segments, numbered 0 to 255, which is as far as a byte reaches.
    return p.hasKeys() && p.keys.count <= 257;
}

} // namespace

// Picks the fill variant from the shape of the curves. It has to run again after a change of
// curve, kind or texture animation: a stale variant could draw a curve that now has keys as a
// straight line.
void ParticleEmitter::setOptimizeType()
{
    const ParticleParameter* c = parameters;
    const bool billboard = kind() == Billboard;
    const bool alphaLine = !c[AlphaOverLife].hasKeys();
    const bool alphaKeys = cursorable(c[AlphaOverLife]);
    const bool sizeLines = !c[SizeXOverLife].hasKeys() && !c[SizeYOverLife].hasKeys();
    const bool sizeKeys = cursorable(c[SizeXOverLife]) && cursorable(c[SizeYOverLife]);
    const bool rotationLine = !c[RotationOverLife].hasKeys();
    const bool coloursConstant = c[RedOverLife].isConstant() && c[GreenOverLife].isConstant() && c[BlueOverLife].isConstant();
    const bool coloursLines = !c[RedOverLife].hasKeys() && !c[GreenOverLife].hasKeys() && !c[BlueOverLife].hasKeys();
    const bool speedLine = !c[SpeedOverLife].hasKeys();
    fillVariant = 0;
    if (textureAnimationMode() != 0 || kind() == MeshKind)
        return;
    // A billboard with constant colours that matches none of the three cases keeps the general
    // variant. It misses nothing further down, since variant 5 needs keyed alpha with straight
    // sizes, which variant 3 has taken already.
    if (billboard && rotationLine && coloursConstant) {
        if (alphaLine && sizeLines)
            fillVariant = 1;
        else if (alphaLine && sizeKeys)
            fillVariant = 2;
        else if (alphaKeys && sizeLines)
            fillVariant = 3;
    } else if (!billboard && alphaKeys && sizeLines && speedLine && coloursConstant && rotationLine) {
        fillVariant = 4;
    } else if (billboard && alphaKeys && sizeLines && rotationLine && coloursLines) {
        fillVariant = 5;
    } else if (!billboard && alphaKeys && sizeLines && coloursLines && speedLine) {
        fillVariant = 6;
    }
}

int ParticleEmitter::fillSpriteVertexBuffer(void* out, Matrix_float const& model, Matrix_float const& camera,
                                            DisplayOrientation orientation) const
{
    return fillSpriteVertexBuffer(fillVariant < 0 ? 0 : fillVariant, out, model, camera, orientation);
}

int ParticleEmitter::fillSpriteVertexBuffer(int variant, void* out, Matrix_float const& model,
                                            Matrix_float const& camera, DisplayOrientation orientation) const
{
    const bool aligned = kind() != Billboard;
    Vector3_float r, up, d;
    int m = 0;
    // Local-space particles are positioned in the emitter's frame, so the camera axes are
    // expressed in that frame too: each component is a dot product with one row of the unscaled
    // model matrix.
    if (flags & LocalSpace) {
        Matrix_float q = model;
        q.removeScale();
        Vector3_float rows[3];
        for (int k = 0; k < 3; ++k) {
            const Vector3_float ck = camera.getRow(k);
            rows[k].set(dot(ck, q.getRow(0)), dot(ck, q.getRow(1)), dot(ck, q.getRow(2)));
        }
        r = Vector3_float(rows[0] * 0.5f);
        up = Vector3_float(rows[1] * 0.5f);
        d = rows[2];
        // A mirrored model reverses the cross product in alignedXY. Negating d turns y round
        // again, and 4 toggles flip bit 2, so mirror state 0 becomes 2 and the texture's second
        // coordinate follows.
        if (aligned && det3(q) < 0.0f) {
            d = Vector3_float(-d);
            m = 4;
        }
    } else {
        r = Vector3_float(camera.getRow(0) * 0.5f);
        up = Vector3_float(camera.getRow(1) * 0.5f);
        d = camera.getRow(2);
    }
    FillContext f{*this, r, up, d, m};
    // Turns the axes in quarter turns to match the display: 1 maps (r, up) to (up, -r), 2 does
    // that twice and 3 three times. Other values leave them as they are.
    switch (orientation) {
    case 1: f.a = up; f.b = Vector3_float(-r); break;
    case 2: f.a = Vector3_float(-r); f.b = Vector3_float(-up); break;
    case 3: f.a = Vector3_float(-up); f.b = r; break;
    default: break;
    }
    FillFunction fn = variant >= 0 && variant < 7 ? variants[variant][aligned ? 1 : 0] : nullptr;
    if (!fn)
        fn = variants[0][aligned ? 1 : 0];
    return fn(f, static_cast<float*>(out));
}

void ParticleEmitter::calculateXY(Vector3_float a, Vector3_float b, Vector3_float d, int index, Vector3_float& x,
                                  Vector3_float& y, float sx, float sy) const
{
    const Particle& p = particles[index];
    const float t = p.age;
    if (kind() != Billboard &&
        alignedXY(d, p.velocity, stretchBase, stretchPerSpeed, parameters[SpeedOverLife].value(t), sx, sy, x, y))
        return;
    billboardXY(a, b, p.spin * parameters[RotationOverLife].value(t) + p.rotation, sx, sy, x, y);
}

// ---- renderable ---------------------------------------------------------------------

void ParticleEmitter::removeSurface(int)
{
    fatal("ParticleEmitter::removeSurface: not supported");
}

void ParticleEmitter::getBoundingSphere(Space const&, BoundingSphere_float& out) const
{
    out = BoundingSphere_float{{0.0f, 0.0f, 0.0f}, 999999986991104.0f};
}

int ParticleEmitter::bound(Space const&, Camera const&)
{
    // No real bounds are kept: an emitter with live particles counts as visible but not as wholly
    // inside, which would be 1, and an empty one counts as outside.
    return particleCount > 0 ? 3 : 0;
}

int ParticleEmitter::bound(Frustum const&, Matrix_float const&) const
{
    return particleCount > 0 ? 3 : 0;
}

float ParticleEmitter::intersectSegmentMin(Space const&, Point3_float const&, Vector3_float const&,
                                           RenderableSurface const*&) const
{
    // A fraction of 2 lies beyond the segment's end at 1, so particles are not picked, and the
    // surface reference is left alone.
    return 2.0f;
}

void ParticleEmitter::addTo(Space& space, Scene& scene)
{
    if (maxParticles != 0)
        Renderable::addTo(space, scene);
}

void ParticleEmitter::removeFrom(Space& space, Scene& scene)
{
    if (maxParticles != 0)
        Renderable::removeFrom(space, scene);
}

int ParticleEmitter::getModelMatrix(Space const& space, Matrix_float& out) const
{
    out = (flags & LocalSpace) ? space.getWorldMatrix() : Matrix_float::identity;
    return 0;
}

void ParticleEmitter::setMaterial(Material& material)
{
    m_material = SharedPointer<Material>(&material);
}

// ---- GPU side -----------------------------------------------------------------------

void ParticleEmitter::upload(GraphicsContext& context, bool freeAfter)
{
    context.updateManagers();
    if (m_material)
        m_material->upload(context, false);
    for (SharedPointer<Mesh>& mesh : meshes)
        for (int i = 0; i < mesh->nSurfaces(); ++i)
            mesh->surface(i)->upload(context, freeAfter);
    currentBuffer = 0;
    SimpleMeshSurfaceManagerNode& slot = context.meshSurfaceSlots[surfaceSlot];
    // Tests the count before raising it: the first upload on a context creates the two buffers,
    // later ones are just counted, and removeFrom deletes them when the count is back at zero.
    if (slot.words[UploadCount]++ != 0)
        return;
    GLuint names[2] = {};
    gl.genBuffers(2, names);
    const GLsizeiptr size = static_cast<GLsizeiptr>(maxParticles) * ParticleBytes;
    for (int b = 0; b < 2; ++b) {
        gl.bindBuffer(GL_ARRAY_BUFFER, names[b]);
        // Reserves storage for the maximum, 14400 bytes for 100 particles, so that later fills
        // write into existing memory.
        gl.bufferData(GL_ARRAY_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
        slot.words[Buffer0 + b] = names[b];
        slot.words[Size0 + b] = static_cast<u32>(size);
    }
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
}

void ParticleEmitter::removeFrom(GraphicsContext& context)
{
    if (m_material)
        m_material->removeFrom(context);
    for (SharedPointer<Mesh>& mesh : meshes)
        for (int i = 0; i < mesh->nSurfaces(); ++i)
            mesh->surface(i)->removeFrom(context);
    if (surfaceSlot >= context.meshSurfaceSlots.count)
        return;
    SimpleMeshSurfaceManagerNode& slot = context.meshSurfaceSlots[surfaceSlot];
    if (slot.words[UploadCount] == 0 || --slot.words[UploadCount] != 0)
        return;
    GLuint names[2] = {slot.words[Buffer0], slot.words[Buffer1]};
    gl.deleteBuffers(2, names);
    // render and renderSprite test for a zero buffer name to see that the emitter has no buffers
    // on this context.
    for (int w : {Buffer0, Buffer1, Size0, Size1})
        slot.words[w] = 0;
}

void ParticleEmitter::render(Graphics& graphics, PassParameters_* pass, float const* matrices, unsigned flags_) const
{
    if (particleCount == 0)
        return;
    if (kind() == MeshKind) {
        renderMesh(graphics, pass, matrices, flags_);
        return;
    }
    if (surfaceSlot >= graphics.context->meshSurfaceSlots.count)
        return;
    Matrix_float model;
    std::memcpy(model.m, matrices, sizeof model.m);
    renderSprite(graphics, pass, model);
    // renderSprite has just flipped currentBuffer, so the filled buffer is the other one: starting
    // from 0 it fills Buffer0 and sets 1, and 1 - 1 selects Buffer0 again.
    const GLuint buffer =
        graphics.context->meshSurfaceSlots[surfaceSlot].words[Buffer0 + (1 - currentBuffer)];
    if (buffer == 0)
        return;  // not uploaded to this context
    gl.bindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, graphics.context->quadIndexBuffer);
    unsigned mask = 0;
    // The offsets match the floats 0, 3 and 5 that fill writes, and the stride of 36 is nine
    // floats. A change to the vertex layout has to be made in both places.
    const struct {
        int attribute, size, offset;
    } layout[3] = {{PassParameters_::Attribute_Pos, 3, 0},
                   {PassParameters_::Attribute_Tex0, 2, 12},
                   {PassParameters_::Attribute_Color, 4, 20}};
    for (const auto& l : layout) {
        const int location = pass->attributes[l.attribute];
        if (location < 0)
            continue;
        gl.vertexAttribPointer(static_cast<GLuint>(location), l.size, GL_FLOAT, GL_FALSE, 36,
                               reinterpret_cast<const void*>(static_cast<uintptr_t>(l.offset)));
        mask |= 1u << (location % 32);
    }
    graphics.setVertexAttribArrayEnable(mask);
    m_material->setPass(graphics, pass, matrices, flags_);
    // Indices are 16 bits wide, so with four vertices a quad one draw can address at most 16384
    // particles.
    gl.drawElements(GL_TRIANGLES, 6 * particleCount, GL_UNSIGNED_SHORT, nullptr);
}

// Fills the current buffer and flips to the other one for the next draw.
void ParticleEmitter::renderSprite(Graphics& graphics, PassParameters_*, Matrix_float const& model) const
{
    GraphicsContext& context = *graphics.context;
    if (surfaceSlot >= context.meshSurfaceSlots.count)
        return;
    const SimpleMeshSurfaceManagerNode& slot = context.meshSurfaceSlots[surfaceSlot];
    const GLuint buffer = slot.words[Buffer0 + currentBuffer];
    if (buffer != 0) {
        gl.bindBuffer(GL_ARRAY_BUFFER, buffer);
        if (context.hasMapBuffer && gl.mapBufferOES) {
            if (void* out = gl.mapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES)) {
                fillSpriteVertexBuffer(out, model, graphics.cameraMatrix, context.orientation);
                gl.unmapBufferOES(GL_ARRAY_BUFFER);
            }
        } else {
            // Without mappings the vertices go through a block of main memory.
            static thread_local DynamicArray<float> scratch;
            scratch.resize_tight(particleCount * 4 * VertexFloats);
            fillSpriteVertexBuffer(scratch.items, model, graphics.cameraMatrix, context.orientation);
            gl.bufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(scratch.count) * 4, scratch.items);
        }
        gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    }
    // Flips even when there was no buffer, because render reads 1 - currentBuffer after this call.
    // Alternating keeps a new fill away from the buffer the previous draw used.
    currentBuffer = 1 - currentBuffer;
}

void ParticleEmitter::renderMesh(Graphics& graphics, PassParameters_* pass, float const* matrices,
                                 unsigned flags_) const
{
    if (meshes.isEmpty())
        return;
    // The cast is unchecked, so the first mesh of a mesh emitter must be a static mesh; further
    // entries are not drawn here.
    const auto& mesh = static_cast<const MultiStreamStaticMesh&>(*meshes[0]);
    const ParticleParameter* c = parameters;
    // Local-space particles sit in the emitter's frame: the model matrix
    // carries them into the world (world-space emitters draw with the identity).
    Matrix_float model;
    std::memcpy(model.m, matrices, sizeof model.m);
    const bool local = (flags & LocalSpace) != 0;
    for (int i = 0; i < particleCount; ++i) {
        const Particle& p = particles[i];
        Matrix_float M = Matrix_float::identity;
        M.setTranslation(p.position);
        Quaternion_float q;
        q.setRotation(Vector3_float(p.axis[0], p.axis[1], p.axis[2]), p.spin * c[RotationOverLife].value(p.age) + p.rotation);
        q.setRotationTo(M);
        const float scale = p.size * c[SizeXOverLife].value(p.age);
        // Scales the first twelve floats, which hold the rotated axes, and leaves the translation
        // after them alone, so the particle grows around its own position.
        for (int k = 0; k < 12; ++k)
            M.m[k] *= scale;
        if (local) {
            Matrix_float placed;
            multiply(&placed, &model, &M);
            M = placed;
        }
        float particleMatrices[48];
        unsigned visibility = 0;
        if (!mesh.calculateRenderMatrices(visibility, particleMatrices, graphics, M, 0))
            continue;
        // Keeps the pass number in the low 16 bits and puts the particle's own visibility in place
        // of the emitter's: 0x30005 with visibility 1 becomes 0x10005.
        for (int s = 0; s < mesh.nSurfaces(); ++s)
            mesh.surface(s)->render(graphics, pass, particleMatrices, (flags_ & 0xFFFFu) | (visibility << 16));
    }
}

} // namespace Fp
} // namespace Qe
