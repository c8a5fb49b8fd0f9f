#pragma once
// A ball spline of the table: spline 0 of a spline node of the table model,
// steering the balls attached to it. Every sub-step the ball is put on the
// curve at the parameter nearest to where it moved (searched from its last
// parameter) and keeps only the part of its velocity along the curve, so
// gravity pulls it along the curve; at either end it leaves with its
// velocity.
#include "physics/Ball.h"
#include "qe/Spline.h"

class BallSpline : public Physics::BallGuide {
public:
    BallSpline(Qe::Fp::Transformable_Spline3& node, const Qe::Spline3_float& spline)
        : m_Node(node), m_Spline(spline) {}

    void guide(Physics::Ball& ball, f32 h) override;

    // The curve's point at t, in world space.
    Qe::Point3_float pointAt(f32 t) const;
    // The parameter of the curve point nearest to p, searched from `start`;
    // it may leave [0, 1] when p lies beyond an end.
    f32 project(const Qe::Point3_float& p, f32 start) const;
    // The nearest parameter over the whole curve (a coarse search first).
    f32 nearest(const Qe::Point3_float& p) const;

    const Qe::IString& name() const { return m_Node.name; }
    Qe::Fp::Transformable_Spline3& node() const { return m_Node; }

private:
    Qe::Vector3_float derivative(f32 t) const;

    Qe::Fp::Transformable_Spline3& m_Node;
    const Qe::Spline3_float& m_Spline;
};
