#pragma once
// Helper shapes: transformables that carry the parameters of a simple shape
// drawn in the modelling tool (sphere, box, capsule, rectangle, a cornered
// unit cube, line strips). They draw nothing; the application finds them by
// name and reads their placement and sizes. The rectangle answers segment
// hits, which touch picking uses.
#include "qe/Array.h"
#include "qe/Space.h"

namespace Qe::Fp {

class Transformable_Sphere : public TypeInfoableDerived<Transformable_Sphere, SpaceDerivedInfo, Transformable> {
    using Base = TypeInfoableDerived<Transformable_Sphere, SpaceDerivedInfo, Transformable>;

public:
    static constexpr u32 TypeId = 0x1004;

    Transformable_Sphere() = default;
    Transformable_Sphere(InputStream& stream, ModelMeta& meta);
    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;

    float radius = 0.0f;
};

class Transformable_CorneredUnitCube
    : public TypeInfoableDerived<Transformable_CorneredUnitCube, SpaceDerivedInfo, Transformable> {
    using Base = TypeInfoableDerived<Transformable_CorneredUnitCube, SpaceDerivedInfo, Transformable>;

public:
    static constexpr u32 TypeId = 0x1006;

    Transformable_CorneredUnitCube() = default;
    Transformable_CorneredUnitCube(InputStream& stream, ModelMeta& meta) : Base(stream, meta) {}
    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
};

// Three sizes, kept and copied, not interpreted.
class Transformable_MaxBox : public TypeInfoableDerived<Transformable_MaxBox, SpaceDerivedInfo, Transformable> {
    using Base = TypeInfoableDerived<Transformable_MaxBox, SpaceDerivedInfo, Transformable>;

public:
    static constexpr u32 TypeId = 0x1007;

    Transformable_MaxBox() = default;
    Transformable_MaxBox(InputStream& stream, ModelMeta& meta);
    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;

    float size1 = 0.0f;
    float size2 = 0.0f;
    float size3 = 0.0f;
};

// Two sizes, kept and copied, not interpreted.
class Transformable_MaxCapsule
    : public TypeInfoableDerived<Transformable_MaxCapsule, SpaceDerivedInfo, Transformable> {
    using Base = TypeInfoableDerived<Transformable_MaxCapsule, SpaceDerivedInfo, Transformable>;

public:
    static constexpr u32 TypeId = 0x1008;

    Transformable_MaxCapsule() = default;
    Transformable_MaxCapsule(InputStream& stream, ModelMeta& meta);
    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;

    float size1 = 0.0f;
    float size2 = 0.0f;
};

// A rectangle in the local x-y plane: `length` along y, `width` along x.
class Transformable_MaxRectangle
    : public TypeInfoableDerived<Transformable_MaxRectangle, SpaceDerivedInfo, Transformable> {
    using Base = TypeInfoableDerived<Transformable_MaxRectangle, SpaceDerivedInfo, Transformable>;

public:
    static constexpr u32 TypeId = 0x1009;

    Transformable_MaxRectangle() = default;
    Transformable_MaxRectangle(InputStream& stream, ModelMeta& meta);
    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;

    // The fraction t in [0, 1] at which start + t segment first crosses the
    // rectangle (from either side), or 2.0 when it misses.
    float intersectSegmentMin(Point3_float const& start, Vector3_float const& segment) const;

    float length = 0.0f;
    float width = 0.0f;
};

struct LineStrip3 {
    Array<Point3_float> points;
    bool closed = false;
};

// Line strips. Their copy is a plain transformable without strips.
class Transformable_LineStrips3
    : public TypeInfoableDerived<Transformable_LineStrips3, SpaceDerivedInfo, Transformable> {
    using Base = TypeInfoableDerived<Transformable_LineStrips3, SpaceDerivedInfo, Transformable>;

public:
    static constexpr u32 TypeId = 0x1020;

    Transformable_LineStrips3() = default;
    // s32 strip count; per strip s32 point count, the points (three floats
    // each) and a closed byte. Counts are checked against the bytes left.
    Transformable_LineStrips3(InputStream& stream, ModelMeta& meta);

    Array<LineStrip3> strips;
};

} // namespace Qe::Fp
