#pragma once
// Cameras: a viewing transform and a frustum. Only what the graphics front
// end reads exists so far: the world matrix with its stale bit, the cached
// view matrix (the world matrix's inverse) with its own, and the frustum.
#include "qe/Frustum.h"
#include "qe/Matrix.h"

namespace Qe::Fp {

class Camera {
public:
    // Bits of dirtyFlags.
    static constexpr u32 WorldMatrixDirty = 0x1;
    static constexpr u32 ViewMatrixDirty = 0x8;

    virtual ~Camera() = default;

    // The world matrix, brought up to date when stale.
    const Matrix_float& getWorldMatrix() const {
        dirtyFlags &= ~WorldMatrixDirty;
        return worldMatrix;
    }
    virtual const Frustum& frustum() const = 0;

    // Derived values, refreshed by their readers.
    mutable Matrix_float worldMatrix = Matrix_float::identity;
    mutable u32 dirtyFlags = WorldMatrixDirty | ViewMatrixDirty;
    mutable Matrix_float viewMatrix = Matrix_float::identity;
};

class PerspectiveCamera : public Camera {
public:
    const Frustum& frustum() const override { return perspectiveFrustum; }

    PerspectiveFrustum perspectiveFrustum;
};

} // namespace Qe::Fp
