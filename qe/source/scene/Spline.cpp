// Splines and the spline node.
#include "qe/Spline.h"

#include "qe/Log.h"
#include "qe/Stream.h"

#include <cmath>

namespace Qe {

namespace {

// Loading goes by type id: the node's load_ looks up the record for the id, and the creator held
// there builds the spline from the stream. The caller owns the spline it gets, and null means the
// half-read one is already deleted.
class BezierSpline3_creator : public Spline3_float_creator {
public:
    Spline3_float* create(InputStream& stream, ModelMeta& meta) const override
    {
        auto* spline = new BezierSpline3_float;
        if (!spline->load_(stream, meta)) {
            delete spline;
            return nullptr;
        }
        return spline;
    }
};

// The type records at the end of the file are built from these objects, so they stand above them:
// objects of one file are initialised in order of definition.
const Spline3_float_creator splineCreator;
const BezierSpline3_creator bezierCreator;
const Fp::SpaceLoader<Fp::Transformable_Spline3> splineNodeCreator;

} // namespace

Spline3_float* Spline3_float_creator::create(InputStream&, ModelMeta&) const
{
    log_scene.write(ERROR, "spline: a record names the abstract spline class, which cannot be loaded");
    return nullptr;
}

Spline3_float* BezierSpline3_float::clone() const
{
    auto* copy = new BezierSpline3_float;
    copy->segments = segments;
    return copy;
}

// Each segment covers an equal share of t in [0, 1]. With 4 segments, t = 0.625 gives s = 2.5,
// which is segment 2 at u = 0.5.
Point3_float BezierSpline3_float::getByT_float(float t) const
{
    const int n = segments.count;
    if (n == 0)
        return {};
    // NaN lands on the start as well.
    if (!(t > 0.0f))
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    const float s = static_cast<float>(n) * t;
    int i = static_cast<int>(std::floor(s));
    // At t = 1 the index is one past the last segment; the end point is the last cubic at u = 1,
    // the plain sum of its coefficients.
    if (i >= n) {
        const float* c = segments[n - 1].c;
        return {c[0] + c[1] + c[2] + c[3], c[4] + c[5] + c[6] + c[7], c[8] + c[9] + c[10] + c[11]};
    }
    const float u = s - static_cast<float>(i);
    const float* c = segments[i].c;
    // Each axis has four coefficients, constant term first: 1, 2, 0, 4 at u = 0.5 give 1 + 0.5 *
    // (2 + 0.5 * (0 + 0.5 * 4)) = 2.5.
    return {c[0] + u * (c[1] + u * (c[2] + u * c[3])), c[4] + u * (c[5] + u * (c[6] + u * c[7])),
            c[8] + u * (c[9] + u * (c[10] + u * c[11]))};
}

bool BezierSpline3_float::load_(InputStream& stream, ModelMeta&)
{
    u32 count = 0;
    // A segment is 12 floats, 48 bytes. The count is checked before the array is sized, so a
    // corrupt one cannot ask for a huge allocation.
    if (!stream.read_u32(count) || count > 0x00FFFFFFu || !stream.mayHold_(s64(count) * 48)) {
        log_scene.write(ERROR, "spline: the segment count is larger than the data left");
        return false;
    }
    if (segments.count != static_cast<int>(count)) {
        segments.destroy();
        segments.resize(static_cast<int>(count));
    }
    for (Segment& segment : segments)
        for (float& f : segment.c)
            if (!stream.read_float(f)) {
                log_scene.write(ERROR, "spline: the data ends inside a segment");
                // The segments are partly overwritten by now, so the caller has to discard the
                // spline, as the creator does.
                return false;
            }
    return true;
}

namespace Fp {

Transformable_Spline3::Transformable_Spline3(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    // A constructor cannot return failure, so it is left in readFailed.
    if (!readFailed && !load_(stream, meta))
        readFailed = true;
}

Transformable_Spline3::~Transformable_Spline3()
{
    deleteSplines();
}

void Transformable_Spline3::deleteSplines()
{
    for (Spline3_float* s : splines)
        delete s;
    splines.resize(0);
}

bool Transformable_Spline3::load_(InputStream& stream, ModelMeta& meta)
{
    u32 count = 0;
    // An entry takes at least its 4-byte type id, so this is the least the list can need.
    if (!stream.read_u32(count) || count > 0x00FFFFFFu || !stream.mayHold_(s64(count) * 4)) {
        log_scene.write(ERROR, "spline node: the spline count is larger than the data left");
        return false;
    }
    deleteSplines();
    splines.resize(static_cast<int>(count));
    // An early return below leaves later slots unfilled; null lets deleteSplines pass over them.
    for (Spline3_float*& s : splines)
        s = nullptr;
    for (int i = 0; i < splines.count; ++i) {
        u32 typeId = 0;
        if (!stream.read_u32(typeId)) {
            log_scene.write(ERROR, "spline node: the data ends before spline %n", i);
            return false;
        }
        // Id 0 is an empty slot with no data after it; it stays null and keeps its index.
        if (typeId == 0)
            continue;
        const Spline3Info* info = Spline3_float::m_stypeInfo.findWithCreator(typeId);
        // The abstract class has a creator too, so its id has to be turned away by name.
        if (!info || typeId == Spline3_float::TypeId) {
            log_scene.write(ERROR, "spline node: spline %n names type id %n, which no spline class has", i, typeId);
            return false;
        }
        splines[i] = info->creator().create(stream, meta);
        if (!splines[i])
            return false;
    }
    return true;
}

} // namespace Fp

template <>
const Spline3Info TypeInfoableRoot<Spline3_float, Spline3Info>::m_stypeInfo{Spline3_float::TypeId, "Spline3_float",
                                                                          splineCreator};
template <>
const Spline3DerivedInfo TypeInfoableDerived<BezierSpline3_float, Spline3DerivedInfo, Spline3_float>::m_stypeInfo{
    BezierSpline3_float::TypeId, "BezierSpline3_float", const_cast<Spline3Info&>(Spline3_float::m_stypeInfo),
    bezierCreator};
template <>
const Fp::SpaceDerivedInfo
    TypeInfoableDerived<Fp::Transformable_Spline3, Fp::SpaceDerivedInfo, Fp::Transformable>::m_stypeInfo{
        Fp::Transformable_Spline3::TypeId, "Fp::Transformable_Spline3",
        const_cast<Fp::SpaceDerivedInfo&>(Fp::Transformable::m_stypeInfo), splineNodeCreator};

namespace ForceLink::Fp {
extern const unsigned char transformable_spline3 = 1;
} // namespace ForceLink::Fp

} // namespace Qe
