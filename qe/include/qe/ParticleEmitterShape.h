#pragma once
// The building blocks of particle emitters: the particle itself, the curves
// that shape a particle's life (a line from a start to an end value, or a
// piecewise-linear list of keys), and the emitter shapes that place and aim
// new particles. Shapes and curves draw from the emitter's own generator in
// a fixed order, so an emitter replays identically after a reset.
//
// Both are read from model files in downloaded packages: their readers
// check counts against the bytes left and the curve rules the searches rely
// on, log what they refuse and return false (shapes: null).
#include "qe/Array.h"
#include "qe/Matrix.h"
#include "qe/Random.h"
#include "qe/TypeInfo.h"
#include "qe/Vector.h"

namespace Qe {

class InputStream;

namespace Fp {

// One particle, 76 bytes. The middle twelve bytes hold the key cursors of
// the sprite kinds or the rotation axis of the mesh kind.
struct Particle {
    Point3_float position;
    s32 flipBits;  // bit 1 mirrors U, bit 2 mirrors V
    Vector3_float velocity;
    float age;     // 0 at birth; dies above 1
    Vector3_float acceleration;  // the force fields' sum for this step
    float lifetime;
    union {
        u8 keyCursors[12];  // alpha, size X, size Y curve segments
        float axis[3];      // mesh kind: unit rotation axis
    };
    float size;
    float spin;
    float rotation;
    float frame;
};
static_assert(sizeof(Particle) == 76);

struct ParticleKey {
    float time;
    float value;
};

// A function on [0, 1]: without keys the line from startValue to endValue,
// with keys the piecewise-linear curve through them (extrapolating the first
// segment below the first key).
class ParticleParameter {
public:
    // The payload: s32 n, then n keys (time, value) or, for n = 0, the start
    // and end values. A keyed curve needs two keys or more, strictly
    // ascending times and a last time of at least 1, so that every search
    // at a time in [0, 1] ends inside the keys. False when malformed (logged).
    bool load(InputStream& stream);

    float value(float t) const
    {
        if (keys.count == 0)
            return startValue + t * (endValue - startValue);
        int k = 1;
        while (k < keys.count - 1 && keys[k].time < t)
            ++k;
        return segmentValue(k - 1, t);
    }
    // The interpolation between keys c and c + 1.
    float segmentValue(int c, float t) const
    {
        const ParticleKey& a = keys[c];
        const ParticleKey& b = keys[c + 1];
        return a.value + (t - a.time) * (b.value - a.value) / (b.time - a.time);
    }
    // The segment a search at t would use (the first k >= 0 whose next key
    // is at or after t).
    int segmentAt(float t) const
    {
        int c = 0;
        while (c < keys.count - 2 && keys[c + 1].time < t)
            ++c;
        return c;
    }
    // The exact integral of a keyed curve from a to b (a <= b); 0 for a = b.
    float integrate_(float a, float b) const;
    // The exact integral of either form.
    float integral(float a, float b) const
    {
        if (keys.count == 0)
            return (b - a) * value((a + b) * 0.5f);
        return integrate_(a, b);
    }
    bool hasKeys() const { return keys.count != 0; }
    // No keys and equal finite ends.
    bool isConstant() const;

    float startValue = 0.0f;
    float endValue = 0.0f;
    DynamicArray<ParticleKey> keys;
};

class ParticleEmitterShape;

// The creator of the shape family; the root's is never used by a file
// (the emitter takes only the concrete ids) and is fatal.
class ParticleEmitterShape_creator {
public:
    virtual ~ParticleEmitterShape_creator() = default;
    // A new shape with its payload read; null when the data ends early.
    virtual ParticleEmitterShape* create(InputStream& stream) const;
};
using ParticleEmitterShapeInfo = TypeInfo_WithCreatorRoot<ParticleEmitterShape_creator>;
using ParticleEmitterShapeDerivedInfo = TypeInfo_WithCreatorDerived<ParticleEmitterShape_creator, ParticleEmitterShapeInfo>;

// Where a particle starts and the unit direction it leaves in, in the
// shape's own frame.
class ParticleEmitterShape : public TypeInfoableRoot<ParticleEmitterShape, ParticleEmitterShapeInfo> {
public:
    static constexpr u32 TypeId = 0x2000;
    static constexpr u32 FirstConcreteId = 0x2001;
    static constexpr u32 LastConcreteId = 0x2005;

    ~ParticleEmitterShape() override = default;
    virtual ParticleEmitterShape* clone() const = 0;
    // Multiplies the shape's lengths.
    virtual void scaleSize(float k) = 0;
    virtual void emit(FastRandom& random, Point3_float& position, Vector3_float& direction) const = 0;
    // The same carried by m: position as a point, direction by the 3 x 3
    // part (not normalised).
    virtual void emit(FastRandom& random, Matrix_float const& m, Point3_float& position,
                      Vector3_float& direction) const;
    // Reads the shape's payload; false when the data ends early.
    virtual bool load(InputStream& stream) = 0;

    // A shape of type id 0x2001..0x2005 with its payload; null (logged)
    // for another id or a short payload.
    static ParticleEmitterShape* create(u32 typeId, InputStream& stream);
};

class ParticleEmitterShape_OmniZ
    : public TypeInfoableDerived<ParticleEmitterShape_OmniZ, ParticleEmitterShapeDerivedInfo, ParticleEmitterShape> {
public:
    static constexpr u32 TypeId = 0x2001;
    ParticleEmitterShape* clone() const override { return new ParticleEmitterShape_OmniZ(*this); }
    void scaleSize(float) override {}
    void emit(FastRandom& random, Point3_float& position, Vector3_float& direction) const override;
    void emit(FastRandom& random, Matrix_float const& m, Point3_float& position,
              Vector3_float& direction) const override;
    bool load(InputStream& stream) override;
    float a = 0.0f, b = 0.0f;
};

class ParticleEmitterShape_PlaneZ
    : public TypeInfoableDerived<ParticleEmitterShape_PlaneZ, ParticleEmitterShapeDerivedInfo, ParticleEmitterShape> {
public:
    static constexpr u32 TypeId = 0x2002;
    ParticleEmitterShape* clone() const override { return new ParticleEmitterShape_PlaneZ(*this); }
    void scaleSize(float k) override { width *= k; height *= k; }
    void emit(FastRandom& random, Point3_float& position, Vector3_float& direction) const override;
    using ParticleEmitterShape::emit;
    bool load(InputStream& stream) override;
    float width = 0.0f, height = 0.0f, a = 0.0f, b = 0.0f;
};

class ParticleEmitterShape_DiskJetZ
    : public TypeInfoableDerived<ParticleEmitterShape_DiskJetZ, ParticleEmitterShapeDerivedInfo, ParticleEmitterShape> {
public:
    static constexpr u32 TypeId = 0x2003;
    ParticleEmitterShape* clone() const override { return new ParticleEmitterShape_DiskJetZ(*this); }
    void scaleSize(float k) override { dx *= k; dy *= k; }
    void emit(FastRandom& random, Point3_float& position, Vector3_float& direction) const override;
    using ParticleEmitterShape::emit;
    bool load(InputStream& stream) override;
    float dx = 0.0f, dy = 0.0f, a = 0.0f, b = 0.0f;
};

// An elliptic cylinder from z = 0 to z = height; a negative radius in the
// file drops that end's cap (rx the bottom, ry the top).
class ParticleEmitterShape_CylinderSurface
    : public TypeInfoableDerived<ParticleEmitterShape_CylinderSurface, ParticleEmitterShapeDerivedInfo,
                                 ParticleEmitterShape> {
public:
    static constexpr u32 TypeId = 0x2004;
    ParticleEmitterShape* clone() const override { return new ParticleEmitterShape_CylinderSurface(*this); }
    void scaleSize(float k) override { rx *= k; ry *= k; height *= k; }
    void emit(FastRandom& random, Point3_float& position, Vector3_float& direction) const override;
    using ParticleEmitterShape::emit;
    bool load(InputStream& stream) override;
    float rx = 0.0f, ry = 0.0f, height = 0.0f, a = 0.0f, b = 0.0f;
    bool bottomCap = true, topCap = true;
};

class ParticleEmitterShape_Sphere
    : public TypeInfoableDerived<ParticleEmitterShape_Sphere, ParticleEmitterShapeDerivedInfo, ParticleEmitterShape> {
public:
    static constexpr u32 TypeId = 0x2005;
    ParticleEmitterShape* clone() const override { return new ParticleEmitterShape_Sphere(*this); }
    void scaleSize(float k) override { r1 *= k; r0 *= k; }
    void emit(FastRandom& random, Point3_float& position, Vector3_float& direction) const override;
    using ParticleEmitterShape::emit;
    bool load(InputStream& stream) override;
    float r1 = 0.0f, r0 = 0.0f, a = 0.0f, b = 0.0f;
};

// v turned away from itself by a random angle in [a, b], then spun around
// itself by a random angle (two draws).
Vector3_float randomRotate(Vector3_float v, FastRandom& random, float a, float b);

} // namespace Fp

template <>
const Fp::ParticleEmitterShapeInfo TypeInfoableRoot<Fp::ParticleEmitterShape, Fp::ParticleEmitterShapeInfo>::m_stypeInfo;

} // namespace Qe
