// Particle curves and emitter shapes.
#include "qe/ParticleEmitterShape.h"

#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/Stream.h"

#include <cmath>

namespace Qe {
namespace Fp {

namespace {

// Reads particle curves and emitter shapes from a stream, then integrates the curves and draws
// random start points and directions from the shapes. ParticleEmitterShape::create finds the type
// record for an id, and that record's creator allocates the shape and runs its load. A loaded
// shape emits in its own local space, and the overload with a matrix carries that result through
// the matrix. emit leaves the shape unchanged, but each draw advances the caller's random
// generator. A load that returns false can leave some members filled, so its object must not be
// used.
constexpr float TwoPi = 6.2831855f;
constexpr float Pi = 3.1415927f;

// Fills the targets in list order, so each caller's list is the stream layout of its shape. It
// stops at the first failed read, and targets before that one keep their new values.
bool readFloats(InputStream& stream, std::initializer_list<float*> out)
{
    for (float* f : out)
        if (!stream.read_float(*f))
            return false;
    return true;
}

// One creator per concrete shape, so that a type record can build its class without knowing it.
// The shape comes from new and passes to the caller; if load fails it is deleted here and null is
// returned.
template <class T>
class ShapeLoader : public ParticleEmitterShape_creator {
public:
    ParticleEmitterShape* create(InputStream& stream) const override
    {
        auto* shape = new T;
        if (shape->load(stream))
            return shape;
        delete shape;
        return nullptr;
    }
};

// The type records at the end of the source are built from these objects, so they are defined
// ahead of them.
const ParticleEmitterShape_creator abstractShapeCreator;
const ShapeLoader<ParticleEmitterShape_OmniZ> omniZCreator;
const ShapeLoader<ParticleEmitterShape_PlaneZ> planeZCreator;
const ShapeLoader<ParticleEmitterShape_DiskJetZ> diskJetZCreator;
const ShapeLoader<ParticleEmitterShape_CylinderSurface> cylinderSurfaceCreator;
const ShapeLoader<ParticleEmitterShape_Sphere> emitterSphereCreator;

// A quaternion's rotation applied to a vector, without normalising.
Vector3_float rotateBy(float x, float y, float z, float w, const Vector3_float& v)
{
    return {(1 - 2 * (y * y + z * z)) * v.x + 2 * (x * y - z * w) * v.y + 2 * (x * z + y * w) * v.z,
            2 * (x * y + z * w) * v.x + (1 - 2 * (x * x + z * z)) * v.y + 2 * (y * z - x * w) * v.z,
            2 * (x * z - y * w) * v.x + 2 * (y * z + x * w) * v.y + (1 - 2 * (x * x + y * y)) * v.z};
}

// The tilted direction of a disk or cap point: outward by psi from the axis.
Vector3_float tilted(float rx, float ry, float theta, float psi, float sign)
{
    // theta is the parameter of the ellipse, not the angle of the point, so both radii enter here.
    // Only their ratio matters after normalising, which is why the disk can pass full widths and
    // the cylinder its radii. A psi of 0 gives (0, 0, sign).
    Vector3_float r(rx * std::cos(theta), ry * std::sin(theta), 0.0f);
    r.normalize();
    const float s = std::sin(psi);
    return {r.x * s, r.y * s, sign * std::cos(psi)};
}

} // namespace

// ---- curves -------------------------------------------------------------------------

bool ParticleParameter::load(InputStream& stream)
{
    s32 n = 0;
    if (!stream.read_s32(n)) {
        log_scene.write(ERROR, "particle curve: the data ends before its key count");
        return false;
    }
    // A count of 0 is the short form: a start and an end value follow and no keys. Old keys are
    // dropped, because isConstant tells the two forms apart by the key count.
    if (n == 0) {
        keys.resize(0);
        if (!stream.read_float(startValue) || !stream.read_float(endValue)) {
            log_scene.write(ERROR, "particle curve: the data ends inside its line");
            return false;
        }
        return true;
    }
    // One key has no segment, and negative counts fail the same test. A key takes 8 bytes, two
    // floats. The product is formed in 64 bits, since 0x20000000 keys would wrap to 0 in 32, and
    // it is checked before the resize so that a bad count cannot ask for a huge array.
    if (n < 2 || !stream.mayHold_(static_cast<s64>(n) * 8)) {
        log_scene.write(ERROR, "particle curve: %n keys, fewer than two or more than the data holds", n);
        return false;
    }
    if (keys.count != n)
        keys.resize(n);
    for (ParticleKey& k : keys)
        if (!stream.read_float(k.time) || !stream.read_float(k.value)) {
            log_scene.write(ERROR, "particle curve: the data ends inside its keys");
            return false;
        }
    // Times must rise strictly, as two equal times would make a segment of no length. The negated
    // comparison also turns away NaN, which a plain <= would let through.
    for (int i = 1; i < n; ++i)
        if (!(keys[i].time > keys[i - 1].time)) {
            log_scene.write(ERROR, "particle curve: key times do not ascend");
            return false;
        }
    // With the last key at 1 or later, a time up to 1 has a key at or after it.
    if (!(keys[n - 1].time >= 1.0f)) {
        log_scene.write(ERROR, "particle curve: the last key lies before 1");
        return false;
    }
    return true;
}

// Area under the keyed curve from a to b, by trapezoids. It needs at least two keys, which load
// ensures for the keyed form, and a no greater than b, since the walk only moves forward. Terms
// are summed at double size and halved once at the end.
float ParticleParameter::integrate_(float a, float b) const
{
    if (a == b)
        return 0.0f;
    const int last = keys.count - 1;
    // j becomes the key that ends the segment holding a. The bound on last keeps a time beyond the
    // final key on the final segment.
    int j = 1;
    while (j < last && !(keys[j].time > a))
        ++j;
    float sum = (keys[j].time - a) * (keys[j].value + segmentValue(j - 1, a));
    while (j < last && keys[j].time < b) {
        sum += (keys[j + 1].time - keys[j].time) * (keys[j].value + keys[j + 1].value);
        ++j;
    }
    // The sum has run up to key j, normally at or past b, so this term is negative and takes the
    // excess back. For keys (0, 0) and (1, 2) with a = 0.25 and b = 0.5, the first term is 0.75 *
    // 2.5 = 1.875, this one is -0.5 * 3 = -1.5, and half of 0.375 is 0.1875.
    sum += (b - keys[j].time) * (keys[j].value + segmentValue(j - 1, b));
    return sum * 0.5f;
}

bool ParticleParameter::isConstant() const
{
    // Keyed curves are reported as not constant even if their values agree. Two equal infinities
    // would pass the comparison, hence the finite test; NaN already fails it.
    return keys.count == 0 && startValue == endValue && std::isfinite(startValue);
}

// ---- shapes -------------------------------------------------------------------------

ParticleEmitterShape* ParticleEmitterShape_creator::create(InputStream&) const
{
    fatal("ParticleEmitterShape: the abstract shape cannot be created");
}

ParticleEmitterShape* ParticleEmitterShape::create(u32 typeId, InputStream& stream)
{
    // The range is tested before the lookup, so an id outside the concrete shapes never reaches a
    // creator. The caller gets null both for a bad id and for short data, with a log line that
    // tells them apart.
    const ParticleEmitterShapeInfo* info =
        typeId >= FirstConcreteId && typeId <= LastConcreteId ? m_stypeInfo.findWithCreator(typeId) : nullptr;
    if (!info) {
        log_scene.write(ERROR, "particle emitter: shape type id %n is not a shape", typeId);
        return nullptr;
    }
    ParticleEmitterShape* shape = info->creator().create(stream);
    if (!shape)
        log_scene.write(ERROR, "particle emitter: the data ends inside its shape");
    return shape;
}

void ParticleEmitterShape::emit(FastRandom& random, Matrix_float const& m, Point3_float& position,
                                Vector3_float& direction) const
{
    Point3_float p;
    Vector3_float d;
    emit(random, p, d);
    // Elements 12 to 14 are the translation. They are added to the point but not to the direction,
    // which has no place. The direction is not normalised again, so a scale in the matrix changes
    // its length.
    position.set(p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
                 p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
                 p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]);
    direction.set(d.x * m.m[0] + d.y * m.m[4] + d.z * m.m[8], d.x * m.m[1] + d.y * m.m[5] + d.z * m.m[9],
                  d.x * m.m[2] + d.y * m.m[6] + d.z * m.m[10]);
}

bool ParticleEmitterShape_OmniZ::load(InputStream& stream)
{
    return readFloats(stream, {&a, &b});
}

void ParticleEmitterShape_OmniZ::emit(FastRandom& random, Point3_float& position, Vector3_float& direction) const
{
    position.set(0.0f, 0.0f, 0.0f);
    direction.setToRandom_unit_z(random, a, b);
}

void ParticleEmitterShape_OmniZ::emit(FastRandom& random, Matrix_float const& m, Point3_float& position,
                                      Vector3_float& direction) const
{
    ParticleEmitterShape::emit(random, m, position, direction);
    position = m.getTranslation();
}

bool ParticleEmitterShape_PlaneZ::load(InputStream& stream)
{
    return readFloats(stream, {&width, &height, &a, &b});
}

void ParticleEmitterShape_PlaneZ::emit(FastRandom& random, Point3_float& position, Vector3_float& direction) const
{
    // The draws go into named locals because C++ leaves the order of evaluating arguments open.
    // This way the same generator state gives the same point.
    const float u1 = random.nextUnit();
    const float u2 = random.nextUnit();
    position.set(width * (u1 - 0.5f), height * (u2 - 0.5f), 0.0f);
    direction.setToRandom_unit_z(random, a, b);
}

bool ParticleEmitterShape_DiskJetZ::load(InputStream& stream)
{
    return readFloats(stream, {&dx, &dy, &a, &b});
}

void ParticleEmitterShape_DiskJetZ::emit(FastRandom& random, Point3_float& position, Vector3_float& direction) const
{
    // t serves both as the share of the radius and as a factor on the tilt. A particle at the
    // centre leaves straight along z, and one at the rim gets the full angle between a and b.
    const float t = random.nextUnit();
    const float theta = TwoPi * random.nextUnit();
    position.set(0.5f * dx * t * std::cos(theta), 0.5f * dy * t * std::sin(theta), 0.0f);
    const float psi = t * (a + (b - a) * random.nextUnit());
    direction = tilted(dx, dy, theta, psi, 1.0f);
}

bool ParticleEmitterShape_CylinderSurface::load(InputStream& stream)
{
    if (!readFloats(stream, {&rx, &ry, &height, &a, &b}))
        return false;
    // The signs of the stored radii carry the cap flags, so they must be read before fabs removes
    // them. Stored radii of -2 and 3 give a cylinder with radii 2 and 3, no bottom cap and a top
    // cap.
    bottomCap = rx >= 0.0f;
    topCap = ry >= 0.0f;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    return true;
}

void ParticleEmitterShape_CylinderSurface::emit(FastRandom& random, Point3_float& position,
                                                Vector3_float& direction) const
{
    const float capArea = Pi * rx * ry;
    const float caps = (bottomCap ? capArea : 0.0f) + (topCap ? capArea : 0.0f);
    const float side = TwoPi * rx * height;
    // w picks the part to emit from in proportion to area. With both radii and the height at 1 and
    // both caps present, caps and side are each about 6.28, so half the range falls on the caps.
    const float w = (side + caps) * random.nextUnit();
    const float t = random.nextUnit();
    const float theta = TwoPi * random.nextUnit();
    if (w < caps) {
        // The bottom cap takes the first capArea of the range and the top cap the rest. Without a
        // bottom cap the whole cap range belongs to the top.
        const bool bottom = bottomCap && w < capArea;
        const float z = bottom ? 0.0f : height;
        position.set(t * rx * std::cos(theta), t * ry * std::sin(theta), z);
        const float psi = t * (a + (b - a) * random.nextUnit());
        direction = tilted(rx, ry, theta, psi, bottom ? -1.0f : 1.0f);
        return;
    }
    position.set(rx * std::cos(theta), ry * std::sin(theta), t * height);
    Vector3_float out(rx * std::cos(theta), ry * std::sin(theta), 0.0f);
    out.normalize();
    direction = randomRotate(out, random, a, b);
}

bool ParticleEmitterShape_Sphere::load(InputStream& stream)
{
    return readFloats(stream, {&r1, &r0, &a, &b});
}

void ParticleEmitterShape_Sphere::emit(FastRandom& random, Point3_float& position, Vector3_float& direction) const
{
    Vector3_float d;
    d.setToRandom_unit(random);
    const float u = random.nextUnit();
    // Blends from r0 at u = 0 to r1 at u = 1. The stream stores r1 first, as load shows.
    const float radius = r1 * u + r0 * (1.0f - u);
    position = d * radius;
    direction = randomRotate(d, random, a, b);
}

// Turns v away from itself in two steps: first about an axis at right angles to v, by an angle
// drawn between a and b, then about v itself so that the tilt can point to any side.
Vector3_float randomRotate(Vector3_float v, FastRandom& random, float a, float b)
{
    const float x = v.x, y = v.y, z = v.z;
    Vector3_float p;
    // Each choice gives a vector at right angles to v, for instance (y, -x, 0) with dot product xy
    // - xy = 0. The smallest component of v is the one left out, so the axis cannot shrink towards
    // zero for a unit v.
    if (std::fabs(x) >= std::fabs(y))
        p = std::fabs(y) >= std::fabs(z) ? Vector3_float(y, -x, 0.0f) : Vector3_float(-z, 0.0f, x);
    else
        p = std::fabs(x) >= std::fabs(z) ? Vector3_float(y, -x, 0.0f) : Vector3_float(0.0f, z, -y);
    const float alpha = a + (b - a) * random.nextUnit();
    const float s1 = std::sin(alpha * 0.5f);
    const Vector3_float u = rotateBy(p.x * s1, p.y * s1, p.z * s1, std::cos(alpha * 0.5f), v);
    // beta is already the half angle that a quaternion takes, so a range of Pi covers a full turn.
    const float beta = Pi * random.nextUnit();
    const float s2 = std::sin(beta);
    return rotateBy(v.x * s2, v.y * s2, v.z * s2, std::cos(beta), u);
}

} // namespace Fp

// The base record is defined before the derived ones because each of them is handed a reference to
// it.
template <>
const Fp::ParticleEmitterShapeInfo TypeInfoableRoot<Fp::ParticleEmitterShape, Fp::ParticleEmitterShapeInfo>::m_stypeInfo{
    Fp::ParticleEmitterShape::TypeId, "Fp::ParticleEmitterShape", Fp::abstractShapeCreator};

// Builds one derived record from the class name, which also becomes the record's text name through
// #Class. A new shape needs a creator above, a line below and an id inside the range that create
// accepts.
#define QE_SHAPE_RECORD(Class, creator)                                                                             \
    template <>                                                                                                     \
    const Fp::ParticleEmitterShapeDerivedInfo                                                                       \
        TypeInfoableDerived<Fp::Class, Fp::ParticleEmitterShapeDerivedInfo, Fp::ParticleEmitterShape>::m_stypeInfo{ \
            Fp::Class::TypeId, "Fp::" #Class,                                                                       \
            const_cast<Fp::ParticleEmitterShapeInfo&>(Fp::ParticleEmitterShape::m_stypeInfo), Fp::creator};
QE_SHAPE_RECORD(ParticleEmitterShape_OmniZ, omniZCreator)
QE_SHAPE_RECORD(ParticleEmitterShape_PlaneZ, planeZCreator)
QE_SHAPE_RECORD(ParticleEmitterShape_DiskJetZ, diskJetZCreator)
QE_SHAPE_RECORD(ParticleEmitterShape_CylinderSurface, cylinderSurfaceCreator)
QE_SHAPE_RECORD(ParticleEmitterShape_Sphere, emitterSphereCreator)
#undef QE_SHAPE_RECORD

} // namespace Qe
