// Effect elements: particle emitters and 3D sprites as scene nodes.
#include "qe/EffectElement.h"

#include "qe/Fatal.h"
#include "qe/GraphicsContext.h"
#include "qe/Log.h"
#include "qe/Stream.h"

#include <algorithm>

namespace Qe {
namespace Fp {

namespace {

// Loads, copies and drives two kinds of scene node, one showing a particle emitter and one showing
// a sprite embedded in the node. The loading constructors report bad data through readFailed and a
// log line, so the caller has to look at that flag. Emitter nodes need a fixed order: load, then
// resolveReferences(), and only then warmUp(), which already moves particles through the force
// fields. Copying also has two steps, since clone() builds the node and resolveCopyReferences()
// re-points its fields once the target's spaces are in place.
const Space_creator abstractEffectElementCreator;
const SpaceLoader<EffectElement_ParticleEmitter> particleElementCreator;
const SpaceLoader<EffectElement_Sprite3D> spriteElementCreator;

// The index of `space` in the table, or -1.
int find(const ModelMeta& meta, const Space* space)
{
    for (int i = 0; i < meta.spaces.count; ++i)
        if (meta.spaces[i] == space)
            return i;
    return -1;
}

} // namespace

// ---- particle element ---------------------------------------------------------------

EffectElement_ParticleEmitter::EffectElement_ParticleEmitter(InputStream& stream, ModelMeta& meta)
    : Base(stream, meta)
{
    // After a failed base read the stream position means nothing, so no emitter is made and
    // renderable stays as the base left it.
    if (readFailed)
        return;
    auto* emitter = new ParticleEmitter;
    // The node takes hold of the emitter before load() runs, so a malformed emitter is still
    // released with the node.
    renderable = SharedPointer<Renderable>(emitter);
    if (!emitter->load(stream, meta)) {
        log_scene.write(ERROR, "particle element %n: its emitter is malformed", name);
        readFailed = true;
    }
    // The model warms the emitter up once every node is resolved, so the
    // warm-up feels the force fields (and stands where reset() does).
}

// Runs the emitter ahead by warmUpTime in steps of warmUpStep, with the last step cut to land on
// the end. A time of 1 and a step of 0.375 give calls of 0.375, 0.375 and 0.25.
void EffectElement_ParticleEmitter::warmUp()
{
    const Matrix_float& world = getWorldMatrix();
    ParticleEmitter& e = *emitter();
    // Written as a negated comparison so that a NaN time also returns here.
    if (!(e.warmUpTime > 0.0f))
        return;
    // A step that is not positive would never reach the end: one step of
    // the whole time instead. So does a step too small to move the clock.
    if (!(e.warmUpStep > 0.0f)) {
        e.process(e.warmUpTime, world);
        return;
    }
    float t = 0.0f;
    for (int steps = 0;; ++steps) {
        float next = std::min(t + e.warmUpStep, e.warmUpTime);
        // At the step limit the rest of the time goes into one call, so process() runs at most
        // MaxWarmUpSteps + 1 times.
        if (next <= t || steps >= MaxWarmUpSteps)
            next = e.warmUpTime;
        e.process(next - t, world);
        t = next;
        if (!(next < e.warmUpTime))
            break;
    }
}

// The emitter is cleared first, because warm-up adds to whatever state it finds.
void EffectElement_ParticleEmitter::reset()
{
    emitter()->reset();
    warmUp();
}

void EffectElement_ParticleEmitter::process(float dt)
{
    emitter()->process(dt, getWorldMatrix());
}

void EffectElement_ParticleEmitter::addTo(ModelMeta& meta)
{
    Transformable::addTo(meta);
    Processable::addTo(meta);
    emitter()->addTo(meta);
}

void EffectElement_ParticleEmitter::resolveReferences(ModelMeta& meta)
{
    Transformable::resolveReferences(meta);
    // readFailed is tested first because a node whose base read failed never created an emitter.
    if (!readFailed && !emitter()->resolveForceFields(meta)) {
        log_scene.write(ERROR, "particle element %n: its force fields are malformed", name);
        readFailed = true;
    }
}

// Without CopyFlag_OwnEmitters the copy shares the source's emitter; with it the copy gets a new
// one, filled by cloneInto().
Space* EffectElement_ParticleEmitter::clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const
{
    auto* copy = new EffectElement_ParticleEmitter;
    copyTo_(*copy, flags);
    ParticleEmitter& source = *emitter();
    if (!(flags & CopyFlag_OwnEmitters)) {
        copy->renderable = renderable;
        // Makes resolveCopyReferences() leave the shared emitter alone; re-pointing its fields
        // would change the source node too.
        copy->ownsEmitter = false;
        return copy;
    }
    auto* e = new ParticleEmitter;
    copy->renderable = SharedPointer<Renderable>(e);
    const bool everything = flags == 0xFFFFFFFFu;
    source.cloneInto(everything, *e);
    // A partial copy takes the material at the same position in the target model. If that slot is
    // empty or past the end, the emitter keeps what cloneInto() gave it.
    if (!everything && source.m_material) {
        const int index = from.index(*source.m_material);
        if (index < to.materials.count && to.materials[index])
            e->m_material = to.materials[index];
    }
    // The loop variable is a reference, so each assignment replaces the shared mesh inside the new
    // emitter with a clone of its own.
    if (everything || (flags & CopyFlag_CloneMeshes))
        for (SharedPointer<Mesh>& mesh : e->meshes)
            mesh = SharedPointer<Mesh>(mesh->clone(flags, from, to));
    return copy;
}

// Maps each field by position: one found at from.spaces[5] becomes to.spaces[5]. This relies on
// both tables listing the nodes in the same order.
void EffectElement_ParticleEmitter::resolveCopyReferences(const ModelMeta& from, ModelMeta& to)
{
    if (!ownsEmitter)
        return;
    ParticleEmitter& e = *emitter();
    for (int i = 0; i < e.forceFields.count;) {
        const int index = find(from, e.forceFields[i]);
        Space* field = index >= 0 && index < to.spaces.count ? to.spaces[index] : nullptr;
        // The kind check makes the cast valid. canAct() is asked as well, since a field type can
        // exist whose affect() ends in fatal().
        if (field && field->isKindOf(ForceField::m_stypeInfo) && static_cast<ForceField*>(field)->canAct()) {
            e.forceFields[i++] = static_cast<ForceField*>(field);
        } else {
            // A field from outside the source model stays as it is.
            ++i;
        }
    }
    // Comes after the loop so that it works on the final pointers.
    e.watchForceFields();
}

// ---- 3D sprite ----------------------------------------------------------------------

void Sprite3D::upload(GraphicsContext& context, bool)
{
    context.updateManagers();
    if (m_material)
        m_material->upload(context, false);
}

void Sprite3D::removeFrom(GraphicsContext& context)
{
    if (m_material)
        m_material->removeFrom(context);
}

void Sprite3D::render(Graphics&, PassParameters_*, float const*, unsigned) const
{
    fatal("Sprite3D::render: this platform has no immediate-mode drawing");
}

void Sprite3D::removeSurface(int)
{
    fatal("Sprite3D::removeSurface: not supported");
}

void Sprite3D::getBoundingSphere(Space const&, BoundingSphere_float&) const
{
    fatal("Sprite3D::getBoundingSphere: not supported");
}

// No return follows the call, so fatal() must not come back.
int Sprite3D::bound(Space const&, Camera const&)
{
    fatal("Sprite3D::bound: not supported");
}

// The material is stored as an index into meta.materials, so the model's materials must be read
// before its sprites. A negative, too large or empty index fails the load.
bool Sprite3D::load(InputStream& stream, ModelMeta& meta)
{
    s32 index = 0;
    if (!stream.read_s32(index) || !stream.read_u32(spriteWidth) || !stream.read_u32(spriteHeight))
        return false;
    if (index < 0 || index >= meta.materials.count || !meta.materials[index])
        return false;
    m_material = meta.materials[index];
    return true;
}

EffectElement_Sprite3D::EffectElement_Sprite3D()
{
    // The node's reference never frees the embedded sprite.
    sprite.addReference();
    renderable = SharedPointer<Renderable>(&sprite);
}

EffectElement_Sprite3D::EffectElement_Sprite3D(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    sprite.addReference();
    renderable = SharedPointer<Renderable>(&sprite);
    if (!readFailed && !sprite.load(stream, meta)) {
        log_scene.write(ERROR, "sprite element %n: its sprite is malformed", name);
        readFailed = true;
    }
}

// The body runs before members are destroyed, so the reference is dropped while the embedded
// sprite still exists.
EffectElement_Sprite3D::~EffectElement_Sprite3D()
{
    renderable.reset();
}

// The sprite's fields are copied singly because the copy's constructor has already set up its own
// sprite and reference. Both nodes then use the same material.
Space* EffectElement_Sprite3D::clone(unsigned flags, const ModelMeta&, ModelMeta&) const
{
    auto* copy = new EffectElement_Sprite3D;
    copyTo_(*copy, flags);
    copy->sprite.m_material = sprite.m_material;
    copy->sprite.spriteWidth = sprite.spriteWidth;
    copy->sprite.spriteHeight = sprite.spriteHeight;
    return copy;
}

void EffectElement_Sprite3D::addTo(ModelMeta& meta)
{
    Transformable::addTo(meta);
    if (sprite.m_material)
        sprite.m_material->addTo(meta);
}

} // namespace Fp

// Explicitly specialised static members are initialised in the order they are defined here, so the
// creators at the top are ready first.
template <>
const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::EffectElement, Fp::SpaceDerivedInfo, Fp::Transformable>::m_stypeInfo{
    Fp::EffectElement::TypeId, "Fp::EffectElement", const_cast<Fp::SpaceDerivedInfo&>(Fp::Transformable::m_stypeInfo),
    Fp::abstractEffectElementCreator};
template <>
const Fp::SpaceDerivedInfo
    TypeInfoableDerived<Fp::EffectElement_ParticleEmitter, Fp::SpaceDerivedInfo, Fp::EffectElement>::m_stypeInfo{
        Fp::EffectElement_ParticleEmitter::TypeId, "Fp::EffectElement_ParticleEmitter",
        const_cast<Fp::SpaceDerivedInfo&>(Fp::EffectElement::m_stypeInfo), Fp::particleElementCreator};
template <>
const Fp::SpaceDerivedInfo
    TypeInfoableDerived<Fp::EffectElement_Sprite3D, Fp::SpaceDerivedInfo, Fp::EffectElement>::m_stypeInfo{
        Fp::EffectElement_Sprite3D::TypeId, "Fp::EffectElement_Sprite3D",
        const_cast<Fp::SpaceDerivedInfo&>(Fp::EffectElement::m_stypeInfo), Fp::spriteElementCreator};

namespace ForceLink::Fp {
// The extern is needed because a namespace-scope const is otherwise local to its file. Referring
// to this symbol from elsewhere makes the linker keep this object file, and with it the type
// records above.
extern const unsigned char sprite = 1;
} // namespace ForceLink::Fp

} // namespace Qe
