// Cameras: projections through the cached view matrix, culling, aspect
// ratios, loading, copies, the mirror and stereo cameras.
#include "qe/Camera.h"

#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/Stream.h"

#include <algorithm>
#include <cmath>

namespace Qe {
namespace Fp {

namespace {

// Moves points and spheres between world space and a camera's frustum, and builds cameras from a
// stream, by copying or by reflection. World positions go through the view matrix before the
// frustum sees them, and unprojection runs the same path backwards. The loading constructors share
// one failure flag with their base, so a short record leaves a marked object. Operations that a
// camera kind does not support end in a fatal error. The type records near the end tie class ids
// and names to the creators defined first.
const Space_creator abstractCameraCreator;
const SpaceLoader<OrthoCamera> orthoCameraCreator;
const SpaceLoader<PerspectiveCamera> perspectiveCameraCreator;

// The loadable camera classes' payload: `n` floats, plain reads.
bool readFloats(InputStream& stream, float* values, int n)
{
    // Stops at the first failed read, with the earlier values already stored. Callers therefore
    // read into a local array and touch their frustum only after a full success.
    for (int i = 0; i < n; ++i)
        if (!stream.read_float(values[i]))
            return false;
    return true;
}

} // namespace

// ---- Camera -------------------------------------------------------------------

Space* Camera::clone(unsigned, const ModelMeta&, ModelMeta&) const
{
    fatal("Camera::clone: only orthographic and perspective cameras are copied");
}

Point3_float Camera::project(Point3_float p) const
{
    return frustum().project(getViewMatrix().transformPoint(p));
}

// The inverse order of project: the frustum first gives a point in camera space, then the world
// matrix places it in the world.
Point3_float Camera::unproject(Point3_float q) const
{
    return getWorldMatrix().transformPoint(frustum().unproject(q));
}

bool Camera::bound(Point3_float p) const
{
    return frustum().bound(getViewMatrix().transformPoint(p));
}

// Only the center is transformed. The radius is passed on as it is, which relies on a view matrix
// without scale.
int Camera::bound(BoundingSphere_float const& sphere) const
{
    return frustum().boundSphere(getViewMatrix().transformPoint(sphere.center), sphere.radius);
}

// Culls a sphere given in model space: the center goes through the model matrix and then the view
// matrix, while the radius grows by the model's largest axis scale.
int Camera::bound(Matrix_float const& model, BoundingSphere_float const& sphere) const
{
    const float* m = model.m;
    // Squared lengths are compared so that one square root is enough. With axis lengths 1, 2 and 3
    // the maximum is 9, its root is 3, and a radius of 2 becomes 6. Taking the largest axis keeps
    // an unevenly scaled sphere enclosed as long as the axes are perpendicular.
    const float scale2 = std::max({m[0] * m[0] + m[1] * m[1] + m[2] * m[2], m[4] * m[4] + m[5] * m[5] + m[6] * m[6],
                                   m[8] * m[8] + m[9] * m[9] + m[10] * m[10]});
    const Point3_float center = getViewMatrix().transformPoint(model.transformPoint(sphere.center));
    return frustum().boundSphere(center, sphere.radius * std::sqrt(scale2));
}

void Camera::setAspectRatio_keepHorizontal(float)
{
    fatal("Camera: this camera does not follow the aspect ratio");
}

void Camera::setAspectRatio_keepVertical(float)
{
    fatal("Camera: this camera does not follow the aspect ratio");
}

// ---- OrthoCamera ----------------------------------------------------------------

OrthoCamera::OrthoCamera(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    // When the base part has already failed, the frustum is not read, because the stream no longer
    // stands at its start.
    if (!readFailed && !load_(stream, meta)) {
        log_scene.write(ERROR, "orthographic camera %n: the data ends inside the frustum", name);
        readFailed = true;
    }
}

bool OrthoCamera::load_(InputStream& stream, ModelMeta&)
{
    float v[6];
    if (!readFloats(stream, v, 6))
        return false;
    orthoFrustum.set(v[0], v[1], v[2], v[3], v[4], v[5]);
    return true;
}

Space* OrthoCamera::clone(unsigned flags, const ModelMeta&, ModelMeta&) const
{
    auto* copy = new OrthoCamera;
    // The shared camera state is copied by copyTo_; the frustum belongs to this class and has to
    // be added separately.
    copyTo_(*copy, flags);
    copy->orthoFrustum = orthoFrustum;
    return copy;
}

void OrthoCamera::set(OrthoFrustum const& f)
{
    orthoFrustum = f;
}

// Derives the vertical edges from the horizontal ones and drops their old values. Left -4, right 4
// and aspect 2 give bottom -2 and top 2. The aspect must not be zero.
void OrthoCamera::setAspectRatio_keepHorizontal(float aspect)
{
    orthoFrustum.bottom = orthoFrustum.left / aspect;
    orthoFrustum.top = orthoFrustum.right / aspect;
}

// The counterpart, with the vertical edges as the source: bottom -3, top 3 and aspect 1.5 give
// left -4.5 and right 4.5.
void OrthoCamera::setAspectRatio_keepVertical(float aspect)
{
    orthoFrustum.left = orthoFrustum.bottom * aspect;
    orthoFrustum.right = orthoFrustum.top * aspect;
}

bool OrthoCamera::bound(Point3_float) const
{
    fatal("OrthoCamera: culling is done with perspective cameras");
}

int OrthoCamera::bound(BoundingSphere_float const&) const
{
    fatal("OrthoCamera: culling is done with perspective cameras");
}

int OrthoCamera::bound(Matrix_float const&, BoundingSphere_float const&) const
{
    fatal("OrthoCamera: culling is done with perspective cameras");
}

// ---- PerspectiveCamera ------------------------------------------------------------

PerspectiveCamera::PerspectiveCamera(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    if (!readFailed && !load_(stream, meta)) {
        log_scene.write(ERROR, "perspective camera %n: the data ends inside the frustum", name);
        readFailed = true;
    }
}

bool PerspectiveCamera::load_(InputStream& stream, ModelMeta&)
{
    float v[4];
    if (!readFloats(stream, v, 4))
        return false;
    perspectiveFrustum.set(v[0], v[1], v[2], v[3]);
    return true;
}

Space* PerspectiveCamera::clone(unsigned flags, const ModelMeta&, ModelMeta&) const
{
    auto* copy = new PerspectiveCamera;
    copyTo_(*copy, flags);
    copy->perspectiveFrustum = perspectiveFrustum;
    return copy;
}

// Takes the one value this class adds, the horizontal angle, and hands every other index to
// Transformable.
void PerspectiveCamera::animatableSet(int valueIndex, float value)
{
    if (valueIndex == FieldOfViewValue)
        perspectiveFrustum.setHorizontalFov(value);
    else
        Transformable::animatableSet(valueIndex, value);
}

void PerspectiveCamera::set(PerspectiveFrustum const& f)
{
    perspectiveFrustum = f;
}

void PerspectiveCamera::setAspectRatio_keepHorizontal(float aspect)
{
    perspectiveFrustum.setAspectRatio(aspect);
}

void PerspectiveCamera::setAspectRatio_keepVertical(float aspect)
{
    // The vertical angle is derived from the old ratio, so this must run before setAspectRatio
    // replaces it. A horizontal angle of 90 degrees at ratio 2 gives atan(1 / 2), about 26.6
    // degrees, so about 53.1 is put back below. The angles are in radians, as std::tan expects.
    const float halfVertical =
        std::atan(std::tan(perspectiveFrustum.horizontalFov * 0.5f) / perspectiveFrustum.aspectRatio);
    perspectiveFrustum.setAspectRatio(aspect);
    perspectiveFrustum.setVerticalFov(2.0f * halfVertical);
}

// Fills `out` with this camera reflected in the plane, plus a clip plane in the mirrored camera's
// space. The reflected world placement is stored as the local matrix of `out`, so `out` must not
// sit under a parent that moves it.
void PerspectiveCamera::getMirrored(ObliquePerspectiveCamera& out, Plane plane, float offset) const
{
    Matrix_float reflection;
    reflection.loadReflection(Vector3_float(-plane.a, -plane.b, -plane.c), -plane.d);
    // The camera's placement first, then the reflection.
    multiply(&out.localMatrix(), &reflection, &getWorldMatrix());
    // Has to come before getViewMatrix below, which would otherwise return the matrix cached for
    // the old placement.
    out.transformChanged();
    out.obliqueFrustum.perspective = perspectiveFrustum;
    Matrix_float normal;
    out.getViewMatrix().getNormalMatrix(normal);
    const float* N = normal.m;
    // The plane turned round and shifted by the offset. For the plane y = 2 (b = 1, d = -2) and
    // offset 0.1, the row is (0, -1, 0, 2.1), which is positive below y = 2.1.
    const float row[4] = {-plane.a, -plane.b, -plane.c, offset - plane.d};
    // A row vector times the matrix. Planes transform by the inverse transpose and not like
    // points, hence the normal matrix of the view.
    for (int j = 0; j < 4; ++j)
        out.obliqueFrustum.clipPlane[j] = row[0] * N[j] + row[1] * N[4 + j] + row[2] * N[8 + j] + row[3] * N[12 + j];
}

// ---- oblique and stereo cameras ---------------------------------------------------

Point3_float ObliquePerspectiveCamera::project(Point3_float) const
{
    fatal("ObliquePerspectiveCamera: no projection of points");
}

Point3_float ObliquePerspectiveCamera::unproject(Point3_float) const
{
    fatal("ObliquePerspectiveCamera: no projection of points");
}

bool ObliquePerspectiveCamera::bound(Point3_float) const
{
    fatal("ObliquePerspectiveCamera: no culling");
}

int ObliquePerspectiveCamera::bound(BoundingSphere_float const&) const
{
    fatal("ObliquePerspectiveCamera: no culling");
}

int ObliquePerspectiveCamera::bound(Matrix_float const&, BoundingSphere_float const&) const
{
    fatal("ObliquePerspectiveCamera: no culling");
}

template <class F>
bool tStereoCamera<F>::bound(Point3_float) const
{
    fatal("stereo camera: no culling");
}

template <class F>
int tStereoCamera<F>::bound(BoundingSphere_float const&) const
{
    fatal("stereo camera: no culling");
}

template <class F>
int tStereoCamera<F>::bound(Matrix_float const&, BoundingSphere_float const&) const
{
    fatal("stereo camera: no culling");
}

// The template's members are defined in this source file, so a stereo camera with another frustum
// type needs its own instantiation here to link.
template class tStereoCamera<StereoPerspectiveFrustum>;
template class tStereoCamera<StereoMarginPerspectiveFrustum>;

} // namespace Fp

// `Parent` only selects the template base whose static member is defined. The parent record is
// Camera's in each use, also for the stereo cameras, whose `Parent` is a tStereoCamera.
#define QE_CAMERA_RECORD(Class, Id, Parent, Creator)                                                          \
    template <>                                                                                               \
    const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::Class, Fp::SpaceDerivedInfo, Parent>::m_stypeInfo{      \
        Id, "Fp::" #Class, const_cast<Fp::SpaceDerivedInfo&>(Fp::Camera::m_stypeInfo), Fp::Creator};

// Written out by hand because its parent record is Transformable's, which the macro cannot supply.
template <>
const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::Camera, Fp::SpaceDerivedInfo, Fp::Transformable>::m_stypeInfo{
    Fp::Camera::TypeId, "Fp::Camera", const_cast<Fp::SpaceDerivedInfo&>(Fp::Transformable::m_stypeInfo),
    Fp::abstractCameraCreator};
// Only the first two have a type id and a loader; the others carry id 0 and the abstract creator.
QE_CAMERA_RECORD(OrthoCamera, Fp::OrthoCamera::TypeId, Fp::Camera, orthoCameraCreator)
QE_CAMERA_RECORD(PerspectiveCamera, Fp::PerspectiveCamera::TypeId, Fp::Camera, perspectiveCameraCreator)
QE_CAMERA_RECORD(ObliquePerspectiveCamera, 0, Fp::Camera, abstractCameraCreator)
QE_CAMERA_RECORD(StereoPerspectiveCamera, 0, Fp::tStereoCamera<Fp::StereoPerspectiveFrustum>,
                 abstractCameraCreator)
QE_CAMERA_RECORD(StereoMarginPerspectiveCamera, 0, Fp::tStereoCamera<Fp::StereoMarginPerspectiveFrustum>,
                 abstractCameraCreator)

namespace Fp {

// Type records of classes that are never loaded, and of two that have no
// class at all (after the camera's own record, which they name as parent).
const SpaceDerivedInfo obliqueStereoCameraRecord{0, "Fp::ObliqueStereoPerspectiveCamera",
                                                 const_cast<SpaceDerivedInfo&>(Camera::m_stypeInfo),
                                                 abstractCameraCreator};
// This name has no "Fp::" prefix, unlike the other records, so a comparison by name must use it
// exactly as written.
const SpaceDerivedInfo shadowOrthoCameraRecord{0, "ShadowOrthoCamera",
                                               const_cast<SpaceDerivedInfo&>(Camera::m_stypeInfo),
                                               abstractCameraCreator};

} // namespace Fp

#undef QE_CAMERA_RECORD

namespace ForceLink::Fp {
// A reference to this symbol makes the linker keep this object file, and with it the static
// records above, when it sits in a library. Without `extern` the constant would have internal
// linkage and could not be referenced from elsewhere.
extern const unsigned char camera = 1;
} // namespace ForceLink::Fp

} // namespace Qe
