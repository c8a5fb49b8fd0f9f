#pragma once
// Viewing volumes of cameras, in the camera's own space: the eye at the
// origin looking along -z, y up, x to the right, visible depths from -near
// to -far. Each maps camera space to normalised device coordinates and back,
// writes the projection matrix of a platform convention and tests points
// and spheres for culling.
#include "qe/BoundingVolume.h"
#include "qe/Matrix.h"

namespace Qe::Fp {

class Frustum {
public:
    virtual ~Frustum() = default;

    virtual Point3_float project(Point3_float p) const = 0;
    virtual Point3_float unproject(Point3_float q) const = 0;
    // Depth -1 at the near plane to +1 at the far plane.
    virtual void load_openGl(Matrix_float& m) const = 0;
    // Depth 0 to 1.
    virtual void load_d3d(Matrix_float& m) const = 0;
    // x and y turned by 90 degrees, depth 0 to -1.
    virtual void load_ctr(Matrix_float& m) const = 0;
    // x and y turned by 90 degrees the other way, depth as for OpenGL.
    virtual void load_iPhone(Matrix_float& m) const = 0;
    // Eight corners, the near plane's four first.
    virtual void getCorners(Point3_float* out) const = 0;
    virtual void getBoundingSphere(BoundingSphere_float& out) const = 0;
    virtual bool bound(Point3_float const& p) const = 0;
    // 0 wholly outside one plane, 1 wholly inside, 3 crossing the boundary:
    // bit 0 visible, bit 1 crossing.
    virtual int boundSphere(Point3_float const& center, float radius) const = 0;
    virtual void getDepthInterval(float& nearOut, float& farOut) const = 0;
};

class OrthoFrustum : public Frustum {
public:
    void set(float left_, float right_, float bottom_, float top_, float near_, float far_);

    Point3_float project(Point3_float p) const override;
    Point3_float unproject(Point3_float q) const override;
    void load_openGl(Matrix_float& m) const override;
    void load_d3d(Matrix_float& m) const override;
    void load_ctr(Matrix_float& m) const override;
    void load_iPhone(Matrix_float& m) const override;
    void getCorners(Point3_float* out) const override;
    void getBoundingSphere(BoundingSphere_float& out) const override;  // fatal
    bool bound(Point3_float const& p) const override;
    int boundSphere(Point3_float const& center, float radius) const override;
    void getDepthInterval(float& nearOut, float& farOut) const override;

    float left = 0;
    float right = 0;
    float bottom = 0;
    float top = 0;
    float nearPlane = 0;
    float farPlane = 0;
};

class PerspectiveFrustum : public Frustum {
public:
    // Full horizontal angle in radians, width / height, positive distances.
    void set(float horizontalFov_, float aspectRatio_, float near_, float far_);
    void setHorizontalFov(float fov);
    void setVerticalFov(float fov);
    void setAspectRatio(float aspect);

    Point3_float project(Point3_float p) const override;
    Point3_float unproject(Point3_float q) const override;
    void load_openGl(Matrix_float& m) const override;
    void load_d3d(Matrix_float& m) const override;
    void load_ctr(Matrix_float& m) const override;
    void load_iPhone(Matrix_float& m) const override;
    void getCorners(Point3_float* out) const override;
    void getBoundingSphere(BoundingSphere_float& out) const override;
    bool bound(Point3_float const& p) const override;
    int boundSphere(Point3_float const& center, float radius) const override;
    void getDepthInterval(float& nearOut, float& farOut) const override;

    // The steps of boundSphere: 0 when the sphere is wholly outside a plane
    // (steps 1 to 3), else 1 or 3.
    bool isSphereOutside(Point3_float const& c, float r) const;
    int classifySphere(Point3_float const& c, float r) const;

    float horizontalFov = 0;
    float aspectRatio = 0;
    float nearPlane = 0;
    float farPlane = 0;
    // Derived: 1 / tan(fov / 2), that times the aspect ratio, and the
    // lengths of the side planes' normals.
    float xScale = 0;
    float yScale = 0;
    float xSideNorm = 0;
    float ySideNorm = 0;

protected:
    void updateScales();
};

// The volume grown by `margin` on every side.
class MarginPerspectiveFrustum : public PerspectiveFrustum {
public:
    bool bound(Point3_float const& p) const override;
    int boundSphere(Point3_float const& center, float radius) const override;

    float margin = 0;
};

// The perspective matrices with m8 = stereoShift and m12 = stereoOffset.
class StereoPerspectiveFrustum : public PerspectiveFrustum {
public:
    StereoPerspectiveFrustum() = default;

    void load_openGl(Matrix_float& m) const override;
    void load_d3d(Matrix_float& m) const override;
    void load_ctr(Matrix_float& m) const override;
    void load_iPhone(Matrix_float& m) const override;

    float stereoShift = 0;
    float stereoOffset = 0;
};

class StereoMarginPerspectiveFrustum : public MarginPerspectiveFrustum {
public:
    StereoMarginPerspectiveFrustum() { margin = 0; }

    void load_openGl(Matrix_float& m) const override;
    void load_d3d(Matrix_float& m) const override;
    void load_ctr(Matrix_float& m) const override;
    void load_iPhone(Matrix_float& m) const override;

    float stereoShift = 0;
    float stereoOffset = 0;
};

// A perspective projection whose near plane is replaced by a clip plane
// (a, b, c, d in camera space), as for reflections.
class ObliquePerspectiveFrustum : public Frustum {
public:
    Point3_float project(Point3_float p) const override;      // fatal
    Point3_float unproject(Point3_float q) const override;    // fatal
    void load_openGl(Matrix_float& m) const override;
    void load_d3d(Matrix_float& m) const override;
    void load_ctr(Matrix_float& m) const override;            // fatal
    void load_iPhone(Matrix_float& m) const override;         // fatal
    void getCorners(Point3_float* out) const override;        // fatal
    void getBoundingSphere(BoundingSphere_float& out) const override;  // fatal
    bool bound(Point3_float const& p) const override;         // fatal
    int boundSphere(Point3_float const& center, float radius) const override;
    void getDepthInterval(float& nearOut, float& farOut) const override;

    PerspectiveFrustum perspective;
    float clipPlane[4] = {0, 0, 0, 0};
};

} // namespace Qe::Fp
