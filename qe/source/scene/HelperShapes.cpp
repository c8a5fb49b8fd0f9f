// Helper shapes: payloads, copies and the rectangle's segment test.
#include "qe/HelperShapes.h"

#include "qe/Geometry.h"
#include "qe/Log.h"
#include "qe/Stream.h"

namespace Qe {
namespace Fp {

namespace {

const SpaceLoader<Transformable_Sphere> sphereCreator;
const SpaceLoader<Transformable_CorneredUnitCube> cubeCreator;
const SpaceLoader<Transformable_MaxBox> boxCreator;
const SpaceLoader<Transformable_MaxCapsule> capsuleCreator;
const SpaceLoader<Transformable_MaxRectangle> rectangleCreator;
const SpaceLoader<Transformable_LineStrips3> lineStripsCreator;

// Reads the floats of a shape's payload; a short payload fails the node.
template <class... F>
void readFloats(Space& node, InputStream& stream, const char* shape, F&... values)
{
    if (node.readFailed)
        return;
    if (!(stream.read_float(values) && ...)) {
        log_scene.write(ERROR, "%n %n: the data ends inside its sizes", shape, node.name);
        node.readFailed = true;
    }
}

template <class T>
T* copyShape(const T& source, unsigned flags)
{
    auto* copy = new T;
    source.copyTo_(*copy, flags);
    return copy;
}

} // namespace

Transformable_Sphere::Transformable_Sphere(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    readFloats(*this, stream, "sphere", radius);
}

Space* Transformable_Sphere::clone(unsigned flags, const ModelMeta&, ModelMeta&) const
{
    auto* copy = copyShape(*this, flags);
    copy->radius = radius;
    return copy;
}

Space* Transformable_CorneredUnitCube::clone(unsigned flags, const ModelMeta&, ModelMeta&) const
{
    return copyShape(*this, flags);
}

Transformable_MaxBox::Transformable_MaxBox(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    readFloats(*this, stream, "box", size1, size2, size3);
}

Space* Transformable_MaxBox::clone(unsigned flags, const ModelMeta&, ModelMeta&) const
{
    auto* copy = copyShape(*this, flags);
    copy->size1 = size1;
    copy->size2 = size2;
    copy->size3 = size3;
    return copy;
}

Transformable_MaxCapsule::Transformable_MaxCapsule(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    readFloats(*this, stream, "capsule", size1, size2);
}

Space* Transformable_MaxCapsule::clone(unsigned flags, const ModelMeta&, ModelMeta&) const
{
    auto* copy = copyShape(*this, flags);
    copy->size1 = size1;
    copy->size2 = size2;
    return copy;
}

Transformable_MaxRectangle::Transformable_MaxRectangle(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    readFloats(*this, stream, "rectangle", length, width);
}

Space* Transformable_MaxRectangle::clone(unsigned flags, const ModelMeta&, ModelMeta&) const
{
    auto* copy = copyShape(*this, flags);
    copy->length = length;
    copy->width = width;
    return copy;
}

float Transformable_MaxRectangle::intersectSegmentMin(Point3_float const& start, Vector3_float const& segment) const
{
    const Matrix_float& world = getWorldMatrix();
    const Point3_float center = world.getTranslation();
    const Vector3_float x = world.getAxisX() * (width * 0.5f);
    const Vector3_float y = world.getAxisY() * (length * 0.5f);
    const Point3_float p0 = center - x - y;
    const Point3_float p1 = center + x - y;
    const Point3_float p2 = center + x + y;
    return intersectSegmentVsRectangle(start, segment, p0, p1, p2, 1e-6f);
}

Transformable_LineStrips3::Transformable_LineStrips3(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    if (readFailed)
        return;
    const auto fail = [&](const char* what) {
        log_scene.write(ERROR, "line strips %n: %n", name, what);
        readFailed = true;
    };
    s32 stripCount = 0;
    // A strip takes at least its count and its closed byte.
    if (!stream.read_s32(stripCount) || stripCount < 0 || !stream.mayHold_(s64(stripCount) * 5))
        { fail("the strip count is larger than the data left"); return; }
    strips.allocate(stripCount);
    for (LineStrip3& strip : strips) {
        s32 pointCount = 0;
        if (!stream.read_s32(pointCount) || pointCount < 0 || !stream.mayHold_(s64(pointCount) * 12 + 1))
            { fail("a point count is larger than the data left"); return; }
        strip.points.allocate(pointCount);
        for (Point3_float& p : strip.points)
            if (!stream.read_float(p.x) || !stream.read_float(p.y) || !stream.read_float(p.z))
                { fail("the data ends inside the points"); return; }
        u8 closed = 0;
        if (!stream.read_u8(closed))
            { fail("the data ends before a closed byte"); return; }
        strip.closed = closed != 0;
    }
}

} // namespace Fp

#define QE_SHAPE_RECORD(Class, Creator)                                                                       \
    template <>                                                                                               \
    const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::Class, Fp::SpaceDerivedInfo, Fp::Transformable>::m_stypeInfo{ \
        Fp::Class::TypeId, "Fp::" #Class, const_cast<Fp::SpaceDerivedInfo&>(Fp::Transformable::m_stypeInfo),  \
        Fp::Creator};

QE_SHAPE_RECORD(Transformable_Sphere, sphereCreator)
QE_SHAPE_RECORD(Transformable_CorneredUnitCube, cubeCreator)
QE_SHAPE_RECORD(Transformable_MaxBox, boxCreator)
QE_SHAPE_RECORD(Transformable_MaxCapsule, capsuleCreator)
QE_SHAPE_RECORD(Transformable_MaxRectangle, rectangleCreator)
QE_SHAPE_RECORD(Transformable_LineStrips3, lineStripsCreator)

#undef QE_SHAPE_RECORD

namespace ForceLink::Fp {
extern const unsigned char transformable_sphere = 1;
extern const unsigned char transformable_corneredUnitCube = 1;
extern const unsigned char transformable_maxBox = 1;
extern const unsigned char transformable_maxCapsule = 1;
extern const unsigned char transformable_maxRectangle = 1;
extern const unsigned char transformable_lineStrips3 = 1;
} // namespace ForceLink::Fp

} // namespace Qe
