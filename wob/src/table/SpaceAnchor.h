#pragma once
// A table-model node as the physics sees it: bodies follow it, magnets pull
// towards it, wires swing it, and moving bodies write their pose back to it
// after the physics step.
#include "physics/Anchor.h"
#include "qe/Space.h"

class SpaceAnchor : public Physics::Anchor {
public:
    explicit SpaceAnchor(Qe::Fp::Transformable& space) : m_Space(space) {}

    Qe::Matrix3x4c_float worldTransform() override {
        Qe::Matrix3x4c_float m;
        m.set(m_Space.getWorldMatrix());
        return m;
    }
    void setWorldTransform(const Qe::Matrix3x4c_float& transform) override {
        Qe::Matrix_float m;
        transform.get(m);
        m_Space.setWorldMatrix(m);
    }

    Qe::Fp::Transformable& space() const { return m_Space; }

private:
    Qe::Fp::Transformable& m_Space;
};
