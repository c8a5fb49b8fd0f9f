// Force fields: constant and exponential-decay point fields.
#include "qe/ForceField.h"

#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/Stream.h"

#include <cmath>

namespace Qe {
namespace Fp {

namespace {

// Turns force fields into accelerations added to particles. Loading goes through readFields(),
// which marks the node as failed when data runs short. Each affect() comes for one particle or an
// array, and for particles held in world space or in an emitter's own space. The emitter forms
// work the force out in world space and bring it back with the inverse matrix. Accelerations are
// only added to, so several fields can act in turn and clearing them is left to the caller.
const Space_creator abstractForceFieldCreator;
const SpaceLoader<ForceField_Constant> constantCreator;
const SpaceLoader<ForceField_PointQuadraticDecay> quadraticCreator;
const SpaceLoader<ForceField_PointExponentialDecay> exponentialCreator;

// v × the 3 x 3 part of m.
Vector3_float times3x3(Tuple3_float const& v, Matrix_float const& m)
{
    // Vectors are rows and the matrix is a flat array with a stride of four, so (0, 1, 0) yields
    // m[4], m[5], m[6]. Translation is left out, as directions must not move with the node.
    return {v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8], v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9],
            v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10]};
}

Point3_float timesPoint(Tuple3_float const& p, Matrix_float const& m)
{
    return Point3_float(times3x3(p, m) + m.getTranslation());
}

// Fills the floats in list order, which must match the order in the stream. A node that has
// already failed is skipped without reading or logging again. Callers ignore the result, because
// readFailed carries it.
template <class T>
bool readFields(T& field, InputStream& stream, std::initializer_list<float*> out)
{
    if (field.readFailed)
        return false;
    for (float* f : out)
        if (!stream.read_float(*f)) {
            log_scene.write(ERROR, "force field %n: the data ends inside its parameters", field.name);
            field.readFailed = true;
            return false;
        }
    return true;
}

} // namespace

ForceField_Constant::ForceField_Constant(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    readFields(*this, stream, {&force.x, &force.y, &force.z});
}

Space* ForceField_Constant::clone(unsigned flags, const ModelMeta&, ModelMeta&) const
{
    auto* copy = new ForceField_Constant;
    copyTo_(*copy, flags);
    copy->force = force;
    return copy;
}

// The stored force is in the node's own axes, so turning or scaling the node turns or scales the
// force, while moving it changes nothing.
Vector3_float ForceField_Constant::worldForce()
{
    return times3x3(force, getWorldMatrix());
}

void ForceField_Constant::affect(Particle& particle)
{
    particle.acceleration += worldForce();
}

void ForceField_Constant::affect(ParticleArray particles)
{
    // The force does not depend on position, so one value serves the whole array.
    const Vector3_float a = worldForce();
    for (Particle& p : particles)
        p.acceleration += a;
}

// The emitter matrix is unused because position does not matter here. The inverse also undoes
// scale: under an emitter scaled by 2, a world force of (0, -10, 0) becomes (0, -5, 0), which is
// 10 again once the particle is drawn in the world.
void ForceField_Constant::affect(Matrix_float const&, Matrix_float const& inverse, Particle& particle)
{
    particle.acceleration += times3x3(worldForce(), inverse);
}

void ForceField_Constant::affect(Matrix_float const&, Matrix_float const& inverse, ParticleArray particles)
{
    const Vector3_float a = times3x3(worldForce(), inverse);
    for (Particle& p : particles)
        p.acceleration += a;
}

// This field can be loaded and copied like the others, but its strength is never applied in this
// file.
ForceField_PointQuadraticDecay::ForceField_PointQuadraticDecay(InputStream& stream, ModelMeta& meta)
    : Base(stream, meta)
{
    readFields(*this, stream, {&strength});
}

Space* ForceField_PointQuadraticDecay::clone(unsigned flags, const ModelMeta&, ModelMeta&) const
{
    auto* copy = new ForceField_PointQuadraticDecay;
    copyTo_(*copy, flags);
    copy->strength = strength;
    return copy;
}

// Like the three overloads below, this stops the program, so such a field must be kept out of an
// emitter's list. EffectElement_ParticleEmitter::resolveCopyReferences() asks canAct() before it
// installs a field.
void ForceField_PointQuadraticDecay::affect(Particle&)
{
    fatal("ForceField_PointQuadraticDecay::affect: this field cannot act");
}

void ForceField_PointQuadraticDecay::affect(ParticleArray)
{
    fatal("ForceField_PointQuadraticDecay::affect: this field cannot act");
}

void ForceField_PointQuadraticDecay::affect(Matrix_float const&, Matrix_float const&, Particle&)
{
    fatal("ForceField_PointQuadraticDecay::affect: this field cannot act");
}

void ForceField_PointQuadraticDecay::affect(Matrix_float const&, Matrix_float const&, ParticleArray)
{
    fatal("ForceField_PointQuadraticDecay::affect: this field cannot act");
}

ForceField_PointExponentialDecay::ForceField_PointExponentialDecay(InputStream& stream, ModelMeta& meta)
    : Base(stream, meta)
{
    // Strength comes before decay in the stream.
    readFields(*this, stream, {&strength, &decay});
}

Space* ForceField_PointExponentialDecay::clone(unsigned flags, const ModelMeta&, ModelMeta&) const
{
    auto* copy = new ForceField_PointExponentialDecay;
    copyTo_(*copy, flags);
    copy->strength = strength;
    copy->decay = decay;
    return copy;
}

// Computes the acceleration towards the centre, with size strength * exp(-r * decay). For strength
// 10, decay 0.5 and distance 2 that is 10 * exp(-1), about 3.68. A negative strength pushes away,
// and a decay of 0 gives the same pull at any distance.
bool ForceField_PointExponentialDecay::pull(Point3_float const& centre, Point3_float const& p,
                                            Vector3_float& out) const
{
    const Vector3_float d(centre - p);
    const float r = d.length();
    // At the centre there is no direction and the division below would break down. The result is
    // then false and out is left unset, so callers must test it before using out.
    if (r < 1e-20f)
        return false;
    out = Vector3_float(d / r * (strength * std::exp(-r * decay)));
    return true;
}

void ForceField_PointExponentialDecay::affect(Particle& particle)
{
    const Point3_float c = getWorldMatrix().getTranslation();
    Vector3_float f;
    if (pull(c, particle.position, f))
        particle.acceleration += f;
}

void ForceField_PointExponentialDecay::affect(ParticleArray particles)
{
    // The centre is the node's world position, fetched once because it holds for the whole array.
    const Point3_float c = getWorldMatrix().getTranslation();
    Vector3_float f;
    for (Particle& p : particles)
        if (pull(c, p.position, f))
            p.acceleration += f;
}

// The particle is taken into world space first, so distance and decay are measured in world units
// even under a scaled emitter. Only the resulting direction goes back through the inverse.
void ForceField_PointExponentialDecay::affect(Matrix_float const& emitter, Matrix_float const& inverse,
                                              Particle& particle)
{
    const Point3_float c = getWorldMatrix().getTranslation();
    Vector3_float f;
    if (pull(c, timesPoint(particle.position, emitter), f))
        particle.acceleration += times3x3(f, inverse);
}

void ForceField_PointExponentialDecay::affect(Matrix_float const& emitter, Matrix_float const& inverse,
                                              ParticleArray particles)
{
    const Point3_float c = getWorldMatrix().getTranslation();
    Vector3_float f;
    for (Particle& p : particles)
        if (pull(c, timesPoint(p.position, emitter), f))
            p.acceleration += times3x3(f, inverse);
}

} // namespace Fp

// Each record names its parent's record, which gives isKindOf() a chain from a concrete field up
// through ForceField to Transformable.
template <>
const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::ForceField, Fp::SpaceDerivedInfo, Fp::Transformable>::m_stypeInfo{
    Fp::ForceField::TypeId, "Fp::ForceField", const_cast<Fp::SpaceDerivedInfo&>(Fp::Transformable::m_stypeInfo),
    Fp::abstractForceFieldCreator};
template <>
const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::ForceField_Constant, Fp::SpaceDerivedInfo, Fp::ForceField>::m_stypeInfo{
    Fp::ForceField_Constant::TypeId, "Fp::ForceField_Constant",
    const_cast<Fp::SpaceDerivedInfo&>(Fp::ForceField::m_stypeInfo), Fp::constantCreator};
template <>
const Fp::SpaceDerivedInfo
    TypeInfoableDerived<Fp::ForceField_PointQuadraticDecay, Fp::SpaceDerivedInfo, Fp::ForceField>::m_stypeInfo{
        Fp::ForceField_PointQuadraticDecay::TypeId, "Fp::ForceField_PointQuadraticDecay",
        const_cast<Fp::SpaceDerivedInfo&>(Fp::ForceField::m_stypeInfo), Fp::quadraticCreator};
template <>
const Fp::SpaceDerivedInfo
    TypeInfoableDerived<Fp::ForceField_PointExponentialDecay, Fp::SpaceDerivedInfo, Fp::ForceField>::m_stypeInfo{
        Fp::ForceField_PointExponentialDecay::TypeId, "Fp::ForceField_PointExponentialDecay",
        const_cast<Fp::SpaceDerivedInfo&>(Fp::ForceField::m_stypeInfo), Fp::exponentialCreator};

namespace ForceLink::Fp {
// Gives other files a symbol to refer to, so that the linker keeps this object file and its type
// records; extern makes the const visible outside.
extern const unsigned char forceField = 1;
} // namespace ForceLink::Fp

} // namespace Qe
