#pragma once
// Curves exported with a model, such as the paths along which the table
// guides a ball. A Transformable_Spline3 node holds a list of 3D splines;
// the one spline class is a chain of cubic Bezier segments in polynomial
// form, evaluated by one parameter t from 0 to 1 over the whole chain, each
// segment taking an equal share of it. The node is never drawn.
//
// A copy of a model turns a spline node into a plain transformable without
// splines (the node keeps the transformable's clone): the table model, whose
// splines guide balls, is never a copy.
#include "qe/Space.h"

namespace Qe {

class Spline3_float;

class Spline3_float_creator {
public:
    virtual ~Spline3_float_creator() = default;
    // A new spline read from its payload; null when malformed (logged). The
    // root refuses: a bare spline cannot be loaded.
    virtual Spline3_float* create(InputStream& stream, ModelMeta& meta) const;
};
using Spline3Info = TypeInfo_WithCreatorRoot<Spline3_float_creator>;
using Spline3DerivedInfo = TypeInfo_WithCreatorDerived<Spline3_float_creator, Spline3Info>;

class Spline3_float : public TypeInfoableRoot<Spline3_float, Spline3Info> {
public:
    static constexpr u32 TypeId = 0x10000;

    Spline3_float() = default;
    // Reads nothing.
    Spline3_float(InputStream&, ModelMeta&) {}
    ~Spline3_float() override = default;

    virtual Spline3_float* clone() const = 0;
    virtual Point3_float getByT_float(float t) const = 0;
};

class BezierSpline3_float : public TypeInfoableDerived<BezierSpline3_float, Spline3DerivedInfo, Spline3_float> {
public:
    static constexpr u32 TypeId = 0x10001;

    // c0..c3 of x, then of y, then of z: coordinate(u) = c0 + c1 u + c2 u² + c3 u³.
    struct Segment {
        float c[12] = {};
    };

    BezierSpline3_float() = default;

    Spline3_float* clone() const override;
    // The point at t; t outside [0, 1] is clamped to the ends, and a spline
    // without segments gives (0, 0, 0).
    Point3_float getByT_float(float t) const override;
    // u32 segment count, then 12 floats per segment. False when the count
    // is larger than the data left (logged). The array is replaced only when
    // the count differs.
    bool load_(InputStream& stream, ModelMeta& meta);

    DynamicArray<Segment> segments;
};

namespace Fp {

class Transformable_Spline3
    : public TypeInfoableDerived<Transformable_Spline3, SpaceDerivedInfo, Transformable> {
    using Base = TypeInfoableDerived<Transformable_Spline3, SpaceDerivedInfo, Transformable>;

public:
    static constexpr u32 TypeId = 0x1021;

    Transformable_Spline3() = default;
    // The transformable record, then u32 spline count and per spline a u32
    // type id (0: an empty entry) and its payload.
    Transformable_Spline3(InputStream& stream, ModelMeta& meta);
    // Deletes the splines.
    ~Transformable_Spline3() override;

    // Reads the spline list; false on malformed data (logged).
    bool load_(InputStream& stream, ModelMeta& meta);
    // Never in a scene.
    void addTo(Scene&) override {}
    void removeFrom(Scene&) override {}
    using Transformable::addTo;

    DynamicArray<Spline3_float*> splines;  // owned; entries may be null

private:
    void deleteSplines();
};

} // namespace Fp

template <>
const Spline3Info TypeInfoableRoot<Spline3_float, Spline3Info>::m_stypeInfo;
template <>
const Spline3DerivedInfo TypeInfoableDerived<BezierSpline3_float, Spline3DerivedInfo, Spline3_float>::m_stypeInfo;
template <>
const Fp::SpaceDerivedInfo
    TypeInfoableDerived<Fp::Transformable_Spline3, Fp::SpaceDerivedInfo, Fp::Transformable>::m_stypeInfo;

} // namespace Qe
