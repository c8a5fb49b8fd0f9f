#pragma once
// Cameras: transformable nodes that carry a frustum. A camera's world matrix
// places the eye, which looks along its own -z axis with y up and x to the
// right. It caches its view matrix (the inverse of its world matrix; stale
// while bit 0x8 of the stale bits is set, which every transform change of the
// camera or an ancestor sets), maps world points to normalised device
// coordinates and back, tests points and spheres against its frustum and
// keeps the frustum in step with the screen's aspect ratio.
//
// Orthographic and perspective cameras come from model files; the oblique
// (mirror) and the two stereo cameras are built for one frame. Operations a
// class does not support are fatal stops.
#include "qe/Frustum.h"
#include "qe/Matrix.h"
#include "qe/Space.h"

namespace Qe {

// The plane a x + b y + c z + d = 0, (a, b, c) of unit length.
struct Plane {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
};

namespace Fp {

class Camera : public TypeInfoableDerived<Camera, SpaceDerivedInfo, Transformable> {
    using Base = TypeInfoableDerived<Camera, SpaceDerivedInfo, Transformable>;

public:
    static constexpr u32 TypeId = 0x1200;

    Camera() = default;
    Camera(InputStream& stream, ModelMeta& meta) : Base(stream, meta) {}

    // Only orthographic and perspective cameras are copied: fatal here.
    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    using Transformable::addTo;
    // A camera joins the scene's cameras (leaving one it is not in is fatal).
    void addTo(Scene& scene) override;
    void removeFrom(Scene& scene) override;

    virtual const Frustum& frustum() const = 0;
    // World point to normalised device coordinates.
    virtual Point3_float project(Point3_float p) const;
    // Normalised device coordinates to world point.
    virtual Point3_float unproject(Point3_float q) const;
    virtual bool bound(Point3_float p) const;
    // 0 outside, 1 inside, 3 crossing a plane.
    virtual int bound(BoundingSphere_float const& sphere) const;
    // A sphere in the space of a model matrix.
    virtual int bound(Matrix_float const& model, BoundingSphere_float const& sphere) const;
    virtual void setAspectRatio_keepHorizontal(float aspect);
    virtual void setAspectRatio_keepVertical(float aspect);

    // The view matrix, recomputed when stale.
    const Matrix_float& getViewMatrix() const
    {
        if (dirtyFlags() & ViewMatrixDirty) {
            getWorldMatrix().getInverse(viewMatrix);
            dirtyFlags() &= ~ViewMatrixDirty;
        }
        return viewMatrix;
    }

    mutable Matrix_float viewMatrix = Matrix_float::identity;
};

class OrthoCamera : public TypeInfoableDerived<OrthoCamera, SpaceDerivedInfo, Camera> {
    using Base = TypeInfoableDerived<OrthoCamera, SpaceDerivedInfo, Camera>;

public:
    static constexpr u32 TypeId = 0x1201;

    OrthoCamera() = default;
    // The transformable record, then left, right, bottom, top, near, far.
    OrthoCamera(InputStream& stream, ModelMeta& meta);
    bool load_(InputStream& stream, ModelMeta& meta);

    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    using Camera::frustum;
    const Frustum& frustum() const override { return orthoFrustum; }
    OrthoFrustum& frustum() { return orthoFrustum; }
    void set(OrthoFrustum const& f);
    // Near and far stay; so do left and right (keepHorizontal) or bottom
    // and top (keepVertical).
    void setAspectRatio_keepHorizontal(float aspect) override;
    void setAspectRatio_keepVertical(float aspect) override;
    // Culling is done with perspective cameras only: fatal.
    bool bound(Point3_float p) const override;
    int bound(BoundingSphere_float const& sphere) const override;
    int bound(Matrix_float const& model, BoundingSphere_float const& sphere) const override;

    OrthoFrustum orthoFrustum;
};

class ObliquePerspectiveCamera;

class PerspectiveCamera : public TypeInfoableDerived<PerspectiveCamera, SpaceDerivedInfo, Camera> {
    using Base = TypeInfoableDerived<PerspectiveCamera, SpaceDerivedInfo, Camera>;

public:
    static constexpr u32 TypeId = 0x1202;
    // The value index that animates the horizontal field of view.
    static constexpr int FieldOfViewValue = 1024;

    PerspectiveCamera() = default;
    // The transformable record, then horizontal field of view, aspect
    // ratio, near, far.
    PerspectiveCamera(InputStream& stream, ModelMeta& meta);
    bool load_(InputStream& stream, ModelMeta& meta);

    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    using Transformable::animatableSet;
    void animatableSet(int valueIndex, float value) override;
    using Camera::frustum;
    const Frustum& frustum() const override { return perspectiveFrustum; }
    PerspectiveFrustum& frustum() { return perspectiveFrustum; }
    void set(PerspectiveFrustum const& f);
    void setAspectRatio_keepHorizontal(float aspect) override;
    void setAspectRatio_keepVertical(float aspect) override;

    // Makes `out` the mirror image of this camera in `plane`, whose near
    // clipping plane is the mirror (facing away, moved by `offset`).
    void getMirrored(ObliquePerspectiveCamera& out, Plane plane, float offset) const;

    PerspectiveFrustum perspectiveFrustum;
};

// The mirror camera: a perspective projection whose near plane is a clip
// plane. It only sets up drawing; projections and culling are fatal.
class ObliquePerspectiveCamera : public TypeInfoableDerived<ObliquePerspectiveCamera, SpaceDerivedInfo, Camera> {
public:
    using Camera::frustum;
    const Frustum& frustum() const override { return obliqueFrustum; }
    ObliquePerspectiveFrustum& frustum() { return obliqueFrustum; }
    Point3_float project(Point3_float p) const override;
    Point3_float unproject(Point3_float q) const override;
    bool bound(Point3_float p) const override;
    int bound(BoundingSphere_float const& sphere) const override;
    int bound(Matrix_float const& model, BoundingSphere_float const& sphere) const override;

    ObliquePerspectiveFrustum obliqueFrustum;
};

// Stereo cameras: the perspective projection shifted per eye. Culling and
// aspect-ratio changes are fatal; projections ignore the shift.
template <class StereoFrustum>
class tStereoCamera : public Camera {
public:
    using Camera::frustum;
    const Frustum& frustum() const override { return stereoFrustum; }
    StereoFrustum& frustum() { return stereoFrustum; }
    void set(PerspectiveFrustum const& f) { static_cast<PerspectiveFrustum&>(stereoFrustum) = f; }
    // Takes the source camera's world placement and frustum.
    void set(PerspectiveCamera const& source)
    {
        setWorldMatrix(source.getWorldMatrix());
        set(source.perspectiveFrustum);
    }
    // Zero parallax at depth `convergence`, -parallax (in normalised x) on
    // the far plane.
    void setStereo_parallaxAtFarPlane(float convergence, float parallax)
    {
        const float far = stereoFrustum.farPlane;
        const float shift = far / (far - convergence) * parallax;
        stereoFrustum.stereoShift = shift;
        stereoFrustum.stereoOffset = shift * convergence;
    }
    bool bound(Point3_float p) const override;
    int bound(BoundingSphere_float const& sphere) const override;
    int bound(Matrix_float const& model, BoundingSphere_float const& sphere) const override;

    StereoFrustum stereoFrustum;
};

class StereoPerspectiveCamera
    : public TypeInfoableDerived<StereoPerspectiveCamera, SpaceDerivedInfo, tStereoCamera<StereoPerspectiveFrustum>> {
};

class StereoMarginPerspectiveCamera
    : public TypeInfoableDerived<StereoMarginPerspectiveCamera, SpaceDerivedInfo,
                                 tStereoCamera<StereoMarginPerspectiveFrustum>> {
};

} // namespace Fp
} // namespace Qe
