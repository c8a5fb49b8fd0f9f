// The particle emitter: loading, copying, and the simulation step.
#include "qe/ParticleEmitter.h"

#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/MaterialRepository.h"
#include "qe/MultiStreamStaticMesh.h"
#include "qe/SimpleMeshSurfaceRepository.h"
#include "qe/Stream.h"

#include <algorithm>
#include <cmath>

namespace Qe {
namespace Fp {

// One full sine period in 1024 equal steps, so entry 256 holds 1 and entry 768 holds -1. It stays
// all zero until the first emitter is constructed.
float psSinTable[1024];
bool psSinTableInitialized = false;

namespace {

// The key cursors are stored as u8, so this is the highest index one can hold; both spawn() and
// process() stop there.
constexpr int MaxCursor = 255;
// More spawns than this in one step only consume draws: the pool is full
// long before (and a hostile rate must not spin the loop for minutes).
constexpr double MaxSpawnsPerStep = 1 << 20;

// With r from 0 to 1 this runs from lo to hi. Nothing needs lo to be the smaller: blend(4, 2,
// 0.25) gives 3.5.
float blend(float lo, float hi, float r)
{
    return lo + (hi - lo) * r;
}

// Determinant of the upper 3x3 part alone; the translation in m[12] to m[14] plays no part.
// Callers use only the sign, which is negative when the axes are mirrored.
float det3ParticleEmitter(Matrix_float const& m)
{
    return m.m[0] * (m.m[5] * m.m[10] - m.m[6] * m.m[9]) - m.m[1] * (m.m[4] * m.m[10] - m.m[6] * m.m[8]) +
           m.m[2] * (m.m[4] * m.m[9] - m.m[5] * m.m[8]);
}

// Negating all three axis rows flips the determinant's sign, since (-1)^3 is -1, and so turns a
// mirrored basis into a proper rotation. The translation row is left alone.
void negateAxes(Matrix_float& m)
{
    for (int i = 0; i < 12; ++i)
        m.m[i] = -m.m[i];
}

// Always returns false, so a loader can log the reason and fail in one return statement.
bool failParticleEmitter(const char* what)
{
    log_scene.write(ERROR, "particle emitter: %n", what);
    return false;
}

} // namespace

ParticleEmitter::ParticleEmitter()
{
    // The slot is held for the emitter's whole life and handed back in the destructor.
    surfaceSlot = simpleMeshSurfaceRepository.add(this);
    if (!psSinTableInitialized) {
        for (int i = 0; i < 1024; ++i)
            psSinTable[i] = static_cast<float>(std::sin(i * 6.283185307179586 / 1024.0));
        psSinTableInitialized = true;
    }
}

// Tells the emitter when one of its force fields dies: emitters may be
// shared with, or outlive, the model that holds their fields.
struct ParticleEmitter::FieldLink : SpaceDependent {
    // Constructing a link registers it with the field. Deleting one does not unregister it, so
    // unwatchForceFields() must do that first while the field is alive.
    FieldLink(ParticleEmitter& e, ForceField& f) : emitter(&e), field(&f) { f.addDependent(*this); }
    void spaceDied(Space& space) override
    {
        // Cleared so that a later unwatchForceFields() won't call into the dead field. The link
        // itself stays in m_fieldLinks until then.
        field = nullptr;
        emitter->forgetForceField(space);
    }
    ParticleEmitter* emitter;
    ForceField* field;
};

// Rebuilds the links from the current forceFields, one per entry. Call it after each change that
// adds fields; the old links are dropped first, so repeated calls don't pile up.
void ParticleEmitter::watchForceFields()
{
    unwatchForceFields();
    for (ForceField* field : forceFields)
        if (field)
            m_fieldLinks.add(new FieldLink(*this, *field));
}

void ParticleEmitter::unwatchForceFields()
{
    for (FieldLink* link : m_fieldLinks) {
        if (link->field)
            link->field->removeDependent(*link);
        delete link;
    }
    m_fieldLinks.resize(0);
}

// Removes every entry for the dying field, duplicates included. The index moves on only when
// nothing was removed, because another entry then takes the place at i. The links are left alone,
// since this runs from inside one of them.
void ParticleEmitter::forgetForceField(const Space& field)
{
    for (int i = 0; i < forceFields.count;)
        if (forceFields[i] == &field)
            forceFields.removeAt(i);
        else
            ++i;
}

ParticleEmitter::~ParticleEmitter()
{
    // Must come first: fields can outlive the emitter and would otherwise notify links that point
    // to a destroyed object.
    unwatchForceFields();
    simpleMeshSurfaceRepository.release(surfaceSlot);
    delete shape;
}

// ---- loading ------------------------------------------------------------------------

bool ParticleEmitter::load(InputStream& stream, ModelMeta& meta)
{
    u8 nameLength = 0;
    if (!stream.read_u8(nameLength))
        return failParticleEmitter("the data ends before the name");
    // A length of 255 marks an absent name and leaves the current one in place, while 0 sets an
    // empty name. The longest real name is therefore 254 bytes, which fits the buffer; it has no
    // terminator, so the length is passed along.
    if (nameLength != 255) {
        char text[255];
        if (stream.read(text, nameLength) != nameLength)
            return failParticleEmitter("the data ends inside the name");
        name.set(text, nameLength);
    }
    // These 11 bytes are read only to keep the stream in step with the layout; their values are
    // dropped.
    u8 ignoredBytes[3];
    u32 ignoredWords[2];
    s32 materialIndex = 0;
    u32 shapeId = 0;
    if (stream.read(ignoredBytes, 3) != 3 || !stream.read_u32(ignoredWords[0]) || !stream.read_u32(ignoredWords[1]) ||
        !stream.read_float(warmUpTime) || !stream.read_float(warmUpStep) || !stream.read_u32(seed) ||
        !stream.read_s32(materialIndex) || !stream.read_float(duration) || !stream.read_u32(flags) ||
        !stream.read_s32(maxParticles) || !stream.read_u32(shapeId))
        return failParticleEmitter("the data ends inside the header fields");
    // The generator and clock start exactly as reset() sets them, so a fresh emitter and a reset
    // one make the same draws.
    random.m_state = seed;
    time = 0.0f;
    loopCount = 0;
    spawnCarry = 0.0f;
    if (materialIndex < 0 || materialIndex >= meta.materials.count || !meta.materials[materialIndex])
        return failParticleEmitter("the material index lies outside the model's materials");
    m_material = meta.materials[materialIndex];
    if (maxParticles < 0)
        return failParticleEmitter("a negative pool size");
    if (maxParticles > MaxPool) {
        log_scene.write(WARNING, "particle emitter %n: a pool of %n particles, capped at %n", name, maxParticles,
                        MaxPool);
        maxParticles = MaxPool;
    }
    if (kind() == 3)
        return failParticleEmitter("particle kind 3");
    if (textureAnimationMode() == 3)
        return failParticleEmitter("texture animation mode 3");
    // The emitter owns the shape from here on, so the failing returns below need not free it; the
    // destructor does.
    shape = ParticleEmitterShape::create(shapeId, stream);
    if (!shape)
        return false;
    for (ParticleParameter& p : parameters)
        if (!p.load(stream))
            return false;
    // The stream holds either a stretch pair or a rotation pair, depending on the kind. Zeroing
    // the range makes spawn() give these particles a rotation of 0 while still using up the same
    // random draw.
    if (kind() == VelocityAligned) {
        if (!stream.read_float(stretchBase) || !stream.read_float(stretchPerSpeed))
            return failParticleEmitter("the data ends inside the stretch");
        rotationMin = rotationMax = 0.0f;
    } else {
        if (!stream.read_float(rotationMin) || !stream.read_float(rotationMax))
            return failParticleEmitter("the data ends inside the rotation range");
    }
    if (kind() == MeshKind) {
        s32 n = 0;
        // The count is widened before the multiplication: 0x40000000 indices of 4 bytes would
        // overflow 32 bits. Checking it against the data first keeps a corrupt count from driving
        // the loop.
        if (!stream.read_s32(n) || n < 0 || !stream.mayHold_(static_cast<s64>(n) * 4))
            return failParticleEmitter("a mesh count beyond the data");
        // May be null when the model has no meshes. That is an error only once an index needs it,
        // so a count of 0 still loads.
        auto* collection =
            static_cast<ModelComponentCollection_Mesh*>(meta.findModelComponentByTypeId(ModelComponentCollection_Mesh::TypeId));
        for (s32 i = 0; i < n; ++i) {
            s32 index = 0;
            if (!stream.read_s32(index))
                return failParticleEmitter("the data ends inside the mesh indices");
            if (!collection || index < 0 || index >= collection->items.count || !collection->items[index])
                return failParticleEmitter("a mesh index outside the model's meshes");
            // Only the first is drawn, as a static mesh.
            if (i == 0 && !collection->items[index]->isKindOf(MultiStreamStaticMesh::m_stypeInfo))
                return failParticleEmitter("a mesh particle that is no static mesh");
            meshes.add(SharedPointer<Mesh>(collection->items[index]));
        }
    }
    if (!stream.read_s32(atlasColumns) || !stream.read_s32(atlasRows) || !stream.read_s32(frameCount) ||
        !stream.read_float(frameRate) || !stream.read_s32(loopStartFrame) || !stream.read_s32(cyclesPerLife))
        return failParticleEmitter("the data ends inside the texture animation");
    if (textureAnimationMode() != 0) {
        // The mask test accepts powers of two only: 8 & 7 is 0, but 6 & 5 is 4. Rows merely have
        // to be positive.
        if (atlasColumns <= 0 || (atlasColumns & (atlasColumns - 1)) != 0 || atlasRows <= 0)
            return failParticleEmitter("an atlas whose columns are no positive power of two or whose rows are not positive");
        // The frame wraps need a frame to wrap to.
        if (frameCount <= 0 || loopStartFrame < 0 || loopStartFrame >= frameCount)
            return failParticleEmitter("an animation without frames or with its loop start outside them");
    }
    s32 fieldCount = 0;
    if (!stream.read_s32(fieldCount) || fieldCount < 0 || !stream.mayHold_(static_cast<s64>(fieldCount) * 4))
        return failParticleEmitter("a force-field count beyond the data");
    for (s32 i = 0; i < fieldCount; ++i) {
        s32 index = 0;
        if (!stream.read_s32(index))
            return failParticleEmitter("the data ends inside the force-field indices");
        // Only the raw index is kept here; resolveForceFields() checks its range and type against
        // the model's spaces.
        forceFieldIndices.add(index);
    }
    // The pool gets its full size at once. Slots below particleCount are live, and the simulation
    // never grows the array.
    particles.resize(maxParticles);
    particleCount = 0;
    setOptimizeType();
    return true;
}

// Turns the stored indices into pointers, so meta.spaces must be filled before the call. The list
// is rebuilt from empty, and the fields are watched only after every index has resolved.
bool ParticleEmitter::resolveForceFields(const ModelMeta& meta)
{
    forceFields.resize(0);
    for (s32 index : forceFieldIndices) {
        Space* space = index >= 0 && index < meta.spaces.count ? meta.spaces[index] : nullptr;
        if (!space || !space->isKindOf(ForceField::m_stypeInfo))
            return failParticleEmitter("a force-field index that names no force field");
        auto* field = static_cast<ForceField*>(space);
        if (!field->canAct())
            return failParticleEmitter("a quadratic-decay force field, which cannot act");
        forceFields.add(field);
    }
    watchForceFields();
    return true;
}

// Copies the settings and also the running state: clock, carry, live particles and generator, so
// the target goes on from the same moment. With copyMaterial it gets its own registered clone of
// the material, otherwise it shares this one. The target may be this emitter, which then just
// swaps its material for a clone.
void ParticleEmitter::cloneInto(bool copyMaterial, ParticleEmitter& target) const
{
    if (copyMaterial && m_material) {
        Material* clone = m_material->clone();
        materialRepository.add(*clone, false);
        target.m_material = SharedPointer<Material>(clone);
    } else {
        target.m_material = m_material;
    }
    target.name = name;
    target.seed = seed;
    target.duration = duration;
    target.time = time;
    target.flags = flags;
    target.loopCount = loopCount;
    target.spawnCarry = spawnCarry;
    // Cloning onto itself must skip this block, which would delete the shape and then read it.
    if (&target != this) {
        target.particles = particles;
        target.particleCount = particleCount;
        target.maxParticles = maxParticles;
        delete target.shape;
        target.shape = shape ? shape->clone() : nullptr;
        for (int i = 0; i < SlotCount; ++i)
            target.parameters[i] = parameters[i];
        target.forceFields = forceFields;
        // Links point back to their own emitter, so the target builds new ones instead of copying
        // them.
        target.watchForceFields();
        target.forceFieldIndices = forceFieldIndices;
        target.meshes = meshes;
    }
    target.rotationMin = rotationMin;
    target.rotationMax = rotationMax;
    target.stretchBase = stretchBase;
    target.stretchPerSpeed = stretchPerSpeed;
    target.warmUpTime = warmUpTime;
    target.warmUpStep = warmUpStep;
    target.atlasColumns = atlasColumns;
    target.atlasRows = atlasRows;
    target.frameCount = frameCount;
    target.frameRate = frameRate;
    target.loopStartFrame = loopStartFrame;
    target.cyclesPerLife = cyclesPerLife;
    target.random = random;
}

// ---- animatable and registration ----------------------------------------------------

void ParticleEmitter::animatableSet(int, bool value)
{
    // True means stopped, not emitting. Live particles go on ageing and moving in process(), which
    // only forces the spawn count to 0.
    flags = value ? (flags | EmissionStopped) : (flags & ~EmissionStopped);
}

void ParticleEmitter::animatableSet(int valueIndex, float value)
{
    // Exactly 0.5 counts as false.
    animatableSet(valueIndex, value > 0.5f);
}

void ParticleEmitter::addTo(ModelMeta& meta)
{
    meta.addAnimatable(*this);
    if (m_material)
        m_material->addTo(meta);
    if (kind() == MeshKind && !meshes.isEmpty()) {
        auto* collection =
            static_cast<ModelComponentCollection_Mesh*>(meta.addModelComponent(ModelComponentCollection_Mesh::TypeId));
        for (SharedPointer<Mesh>& mesh : meshes)
            collection->add(*mesh);
    }
}

// ---- simulation ---------------------------------------------------------------------

void ParticleEmitter::reset()
{
    // Restarting from the seed repeats the same random sequence. The flags are untouched, so a
    // stopped emitter stays stopped.
    random.m_state = seed;
    time = 0.0f;
    loopCount = 0;
    spawnCarry = 0.0f;
    particleCount = 0;
}

// Brings a frame past the end back into the last span frames. With 8 frames and a span of 6, frame
// 9 becomes 2 + fmod(7, 6) = 3. Lower frames pass unchanged, so an intro before the loop start
// plays once.
void ParticleEmitter::wrapFrame(float& frame, float span) const
{
    // The remainder of the repeated subtraction, which never ends on an
    // infinite frame and takes one step for a large one.
    if (frame >= static_cast<float>(frameCount)) {
        const float start = static_cast<float>(frameCount) - span;
        frame = start + std::fmod(frame - start, span);
    }
}

void ParticleEmitter::process(float dt, Matrix_float const& world)
{
    // The step as a fraction of the emission cycle: 0.5 over a duration of 2 gives 0.25. Without a
    // duration, any positive step covers a whole cycle.
    float du = duration > 0.0f ? dt / duration : (dt > 0.0f ? 1.0f : 0.0f);
    // Written as a negation so that a NaN is caught too. The cap at 1 means a step can wrap the
    // clock once at most.
    if (!(du <= 1.0f))
        du = 1.0f;
    const bool looping = (flags & Looping) != 0;
    if (particleCount == 0) {
        // With nothing alive there is no motion to follow, so interpolated spawning starts from
        // the current place, not from a stale one.
        previousMatrix = world;
        if (flags & EmissionStopped) {
            time += du;
            if (time > 1.0f) {
                if (looping) {
                    time -= 1.0f;
                    ++loopCount;
                } else {
                    time = 1.0f;
                }
            }
            return;
        }
    }
    if (fillVariant < 0)
        setOptimizeType();

    const ParticleParameter& rate = parameters[EmissionRate];
    const float u = time;
    float u1 = 0.0f;
    float emitted = 0.0f;
    if (looping) {
        u1 = u + du;
        if (u1 > 1.0f) {
            // A step across the loop point is integrated in two parts. From u = 0.9 with du = 0.2
            // it covers 0.9 to 1 and 0 to 0.1, and the clock ends at 0.1.
            emitted = rate.integral(u, 1.0f) + rate.integral(0.0f, u1 - 1.0f);
            u1 -= 1.0f;
            ++loopCount;
        } else {
            emitted = rate.integral(u, u1);
        }
    } else {
        if (u >= 1.0f)
            return;  // finished: live particles keep their state until reset()
        u1 = u + du;
        if (u1 > 1.0f) {
            // Emission ends at 1, so du shrinks to what is left and spawn() picks no birth time
            // beyond it. Ageing below still uses the full dt.
            du = 1.0f - u;
            u1 = 1.0f;
        }
        emitted = rate.integral(u, u1);
    }
    // The fraction is carried to the next step so that low rates still emit: 2.7 spawns 2 and
    // keeps 0.7, and a further 2.4 makes 3.1, which spawns 3.
    double total = static_cast<double>(emitted * duration + spawnCarry);
    // A single infinity or NaN would otherwise stay in spawnCarry and spoil every later step.
    if (!std::isfinite(total))
        total = 0.0;
    const double whole = std::floor(total);
    spawnCarry = static_cast<float>(total - whole);
    // Clamped while still a double, because converting an out-of-range value to int is undefined.
    int n = static_cast<int>(std::fmin(std::fmax(whole, 0.0), MaxSpawnsPerStep));
    if (flags & EmissionStopped)
        n = 0;

    // Ageing: the dead are replaced by the last live particle.
    for (int i = 0; i < particleCount;) {
        Particle& p = particles[i];
        // Age is a fraction of the lifetime, so 0.1 on a lifetime of 2 adds 0.05. Exactly 1 still
        // counts as alive.
        p.age += dt / p.lifetime;
        if (p.age > 1.0f) {
            // The index does not advance, so the particle moved into this slot is aged next. Pool
            // order is therefore not birth order.
            p = particles[--particleCount];
            continue;
        }
        p.acceleration.set(0.0f, 0.0f, 0.0f);
        ++i;
    }

    Matrix_float inverse;
    world.getInverse(inverse);
    const bool local = (flags & LocalSpace) != 0;
    for (ForceField* field : forceFields) {
        if (local)
            field->affect(world, inverse, liveParticles());
        else
            field->affect(liveParticles());
    }

    const int mode = textureAnimationMode();
    const bool sprites = kind() != MeshKind;
    for (int i = 0; i < particleCount; ++i) {
        Particle& p = particles[i];
        const float a = p.age;
        const Vector3_float curveAcceleration(parameters[AccelerationX].value(a), parameters[AccelerationY].value(a),
                                              parameters[AccelerationZ].value(a));
        // Velocity is updated before position, which then uses the new value. SpeedOverLife scales
        // only the movement, never the stored velocity.
        p.velocity += (p.acceleration + curveAcceleration) * dt;
        p.position += parameters[SpeedOverLife].value(a) * p.velocity * dt;
        if (mode == 1) {
            p.frame += frameRate * dt;
            wrapFrame(p.frame, static_cast<float>(frameCount - loopStartFrame));
        } else if (mode == 2) {
            // Spreads cyclesPerLife passes over the lifetime: 16 frames, 2 cycles and a lifetime
            // of 4 advance 4 frames in a step of 0.5. Mode 1 above ignores the lifetime.
            p.frame += (static_cast<float>(frameCount) * static_cast<float>(cyclesPerLife)) * dt / p.lifetime;
            wrapFrame(p.frame, static_cast<float>(frameCount));
        }
        if (sprites)
            for (int c = 0; c < 3; ++c) {
                const ParticleParameter& curve = parameters[CursorSlots[c]];
                if (!curve.hasKeys())
                    continue;
                u8& cursor = p.keyCursors[c];
                // The cursor only moves forward, as age does, which avoids a search per step. It
                // stops at the start of the last segment: with 4 keys, at 2.
                while (cursor < MaxCursor && cursor + 1 < curve.keys.count - 1 && curve.keys[cursor + 1].time < a)
                    ++cursor;
            }
    }

    // Spawning comes after the update loop because spawn() itself moves each new particle to the
    // end of the step; the other order would move it twice.
    for (int i = 0; i < n; ++i) {
        // A full pool drops the remaining spawns; they are not carried over. The clock still has
        // to advance.
        if (particleCount == maxParticles) {
            time = u1;
            return;
        }
        spawn(i, n, u, du, world, inverse);
    }
    previousMatrix = world;
    time = u1;
}

// Creates at most one particle, and the caller guarantees a free slot. The order of the random
// draws is part of the result: adding, removing or moving one changes everything that follows for
// a given seed.
void ParticleEmitter::spawn(int i, int n, float u, float du, Matrix_float const& world, Matrix_float const& inverse)
{
    const bool local = (flags & LocalSpace) != 0;
    const float r1 = random.nextUnit();
    // Birth falls at a random point of the step, wrapped into the cycle. With u = 0.9, du = 0.2
    // and r1 = 0.75, tau is 1.05 and becomes 0.05.
    float tau = u + du * r1;
    if (tau > 1.0f)
        tau -= 1.0f;
    const float r2 = random.nextUnit();
    const float life = blend(parameters[LifetimeMin].value(tau), parameters[LifetimeMax].value(tau), r2);
    // Time already lived when the step ends. In the example above with a duration of 2, that is
    // 0.05 * 2 = 0.1.
    const float e = (du - du * r1) * duration;
    // Also refuses a lifetime that is not a number, which would never end.
    if (!(e < life))
        return;

    Particle& p = particles[particleCount++];
    // The slot may still hold a dead particle's values.
    p = Particle{};
    Matrix_float S = world;
    float s = local ? 1.0f : world.getRow(0).length();
    // Spreads the spawns of one step between the previous and current matrix, so a fast emitter
    // leaves no clumps. Rotation and translation are blended, while scale comes from the current
    // matrix alone.
    if (flags & InterpolateSpawnMatrix) {
        Matrix_float A = previousMatrix;
        A.removeScale();
        if (det3ParticleEmitter(A) < 0.0f)
            negateAxes(A);
        Matrix_float B = world;
        B.removeScale();
        float scale[3] = {world.getRow(0).length(), world.getRow(1).length(), world.getRow(2).length()};
        // A quaternion cannot express mirroring, so the sign moves into the scale and returns when
        // S is rebuilt.
        if (det3ParticleEmitter(B) < 0.0f) {
            negateAxes(B);
            for (float& k : scale)
                k = -k;
        }
        Quaternion_float qa, qb;
        A.setRotationTo(qa);
        B.setRotationTo(qb);
        // The weights add up to n and follow the spawn's index, not its birth time. For n = 4,
        // spawn 0 takes 3/4 of the previous matrix and spawn 3 is fully at the current one.
        const float wa = static_cast<float>(n - 1 - i);
        const float wb = static_cast<float>(i + 1);
        Quaternion_float q{wa * qa.x + wb * qb.x, wa * qa.y + wb * qb.y, wa * qa.z + wb * qb.z, wa * qa.w + wb * qb.w};
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        if (length > 0.0f)
            q = Quaternion_float{q.x / length, q.y / length, q.z / length, q.w / length};
        else
            q = qb;
        S = Matrix_float::identity;
        q.setRotationTo(S);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                S.m[4 * r + c] *= scale[r];
        S.m[3] = S.m[7] = S.m[11] = 0.0f;
        const float nf = static_cast<float>(n);
        for (int c = 0; c < 3; ++c)
            S.m[12 + c] = (wa * previousMatrix.m[12 + c] + wb * world.m[12 + c]) / nf;
        S.m[15] = 1.0f;
        s = S.getRow(0).length();
    }

    if (local)
        shape->emit(random, p.position, p.velocity);
    else
        shape->emit(random, S, p.position, p.velocity);
    const float r3 = random.nextUnit();
    p.velocity *= blend(parameters[SpeedMin].value(tau), parameters[SpeedMax].value(tau), r3);
    const u32 x4 = random.next();
    // The shift brings bits 13 and 14 of the draw down to 2 and 4, where the flags decide which
    // flips are allowed. Bit 30 of the same draw picks the spin sign below.
    p.flipBits = static_cast<s32>((x4 >> 12) & flags & 6);
    if (kind() == VelocityAligned && !local && det3ParticleEmitter(S) < 0.0f)
        p.flipBits ^= 4;
    // Below 1 at birth, because a spawn with e >= life was refused above; that test also rules out
    // a zero lifetime here.
    p.age = e / life;
    p.lifetime = life;
    const float r5 = random.nextUnit();
    p.size = s * blend(parameters[SizeMin].value(tau), parameters[SizeMax].value(tau), r5);
    const float r6 = random.nextUnit();
    p.spin = blend(parameters[SpinMin].value(tau), parameters[SpinMax].value(tau), r6);
    if ((flags & RandomSpinSign) && (x4 & 0x40000000u))
        p.spin = -p.spin;
    const float r7 = random.nextUnit();
    p.rotation = blend(rotationMin, rotationMax, r7);
    if (kind() == MeshKind) {
        Vector3_float axis;
        axis.setToRandom_unit(random);
        p.axis[0] = axis.x;
        p.axis[1] = axis.y;
        p.axis[2] = axis.z;
    } else {
        for (int c = 0; c < 3; ++c) {
            const ParticleParameter& curve = parameters[CursorSlots[c]];
            // Starts each cursor in the segment for the initial age; process() only steps it
            // forward from there.
            if (curve.hasKeys())
                p.keyCursors[c] = static_cast<u8>(std::min(curve.segmentAt(p.age), MaxCursor));
        }
    }
    p.acceleration.set(0.0f, 0.0f, 0.0f);
    for (ForceField* field : forceFields) {
        if (local)
            field->affect(world, inverse, p);
        else
            field->affect(p);
    }
    // Brings the particle from its birth to the end of the step, in the same
    // velocity-then-position order as process().
    p.velocity += e * p.acceleration;
    p.position += e * parameters[SpeedOverLife].value(p.age) * p.velocity;
    const int mode = textureAnimationMode();
    if (mode == 1) {
        // Frames start from 0 at birth, so the time already lived counts here as well.
        p.frame = e * frameRate;
        wrapFrame(p.frame, static_cast<float>(frameCount - loopStartFrame));
    } else if (mode == 2) {
        p.frame = p.age * (static_cast<float>(frameCount) * static_cast<float>(cyclesPerLife));
        wrapFrame(p.frame, static_cast<float>(frameCount));
    }
}

} // namespace Fp

namespace ForceLink::Fp {
// A namespace-scope const is internal by default; extern gives this one external linkage, so
// another source file can refer to it and make the linker include this object file.
extern const unsigned char particleSystem = 1;
} // namespace ForceLink::Fp

} // namespace Qe
