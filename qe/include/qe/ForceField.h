#pragma once
// Force fields: scene nodes that push particles. An emitter lists the
// fields acting on it; every step each adds its acceleration to the
// particles' sums, placed and turned by the field's world matrix.
#include "qe/ParticleEmitterShape.h"
#include "qe/Space.h"

namespace Qe {
namespace Fp {

using ParticleArray = StaticArrayBase<Particle>;

class ForceField : public TypeInfoableDerived<ForceField, SpaceDerivedInfo, Transformable> {
    using Base = TypeInfoableDerived<ForceField, SpaceDerivedInfo, Transformable>;

public:
    static constexpr u32 TypeId = 0xa000;

    ForceField() = default;
    ForceField(InputStream& stream, ModelMeta& meta) : Base(stream, meta) {}

    // Whether the field can push (the quadratic-decay field cannot).
    virtual bool canAct() const { return true; }
    // World coordinates: one particle, every particle of an array.
    virtual void affect(Particle& particle) = 0;
    virtual void affect(ParticleArray particles) = 0;
    // An emitter's local coordinates: its world matrix and that inverse.
    virtual void affect(Matrix_float const& emitter, Matrix_float const& inverse, Particle& particle) = 0;
    virtual void affect(Matrix_float const& emitter, Matrix_float const& inverse, ParticleArray particles) = 0;
};

// A constant acceleration in the field's frame (its scale included).
class ForceField_Constant : public TypeInfoableDerived<ForceField_Constant, SpaceDerivedInfo, ForceField> {
    using Base = TypeInfoableDerived<ForceField_Constant, SpaceDerivedInfo, ForceField>;

public:
    static constexpr u32 TypeId = 0xa001;

    ForceField_Constant() = default;
    // The transformable record, then the force (3 floats).
    ForceField_Constant(InputStream& stream, ModelMeta& meta);

    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    void affect(Particle& particle) override;
    void affect(ParticleArray particles) override;
    void affect(Matrix_float const& emitter, Matrix_float const& inverse, Particle& particle) override;
    void affect(Matrix_float const& emitter, Matrix_float const& inverse, ParticleArray particles) override;

    Vector3_float force;

private:
    Vector3_float worldForce();
};

// A point field whose pull falls with the square of the distance. It was
// never made to act: emitters refuse it when they resolve their fields, and
// calling `affect` is a programming error.
class ForceField_PointQuadraticDecay
    : public TypeInfoableDerived<ForceField_PointQuadraticDecay, SpaceDerivedInfo, ForceField> {
    using Base = TypeInfoableDerived<ForceField_PointQuadraticDecay, SpaceDerivedInfo, ForceField>;

public:
    static constexpr u32 TypeId = 0xa002;

    ForceField_PointQuadraticDecay() = default;
    // The transformable record, then the strength.
    ForceField_PointQuadraticDecay(InputStream& stream, ModelMeta& meta);

    // A copy keeps the class and the strength.
    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    bool canAct() const override { return false; }
    void affect(Particle&) override;
    void affect(ParticleArray) override;
    void affect(Matrix_float const&, Matrix_float const&, Particle&) override;
    void affect(Matrix_float const&, Matrix_float const&, ParticleArray) override;

    float strength = 0.0f;
};

// A pull toward the field's origin of strength × exp(-distance × decay);
// a negative strength pushes away. A particle at the origin gets nothing.
class ForceField_PointExponentialDecay
    : public TypeInfoableDerived<ForceField_PointExponentialDecay, SpaceDerivedInfo, ForceField> {
    using Base = TypeInfoableDerived<ForceField_PointExponentialDecay, SpaceDerivedInfo, ForceField>;

public:
    static constexpr u32 TypeId = 0xa003;

    ForceField_PointExponentialDecay() = default;
    // The transformable record, then strength and decay.
    ForceField_PointExponentialDecay(InputStream& stream, ModelMeta& meta);

    // A copy keeps the class, strength and decay.
    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    void affect(Particle& particle) override;
    void affect(ParticleArray particles) override;
    void affect(Matrix_float const& emitter, Matrix_float const& inverse, Particle& particle) override;
    void affect(Matrix_float const& emitter, Matrix_float const& inverse, ParticleArray particles) override;

    float strength = 0.0f;
    float decay = 0.0f;

private:
    // The pull on a point in world coordinates; false at the centre.
    bool pull(Point3_float const& centre, Point3_float const& p, Vector3_float& out) const;
};

} // namespace Fp

template <>
const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::ForceField, Fp::SpaceDerivedInfo, Fp::Transformable>::m_stypeInfo;

} // namespace Qe
