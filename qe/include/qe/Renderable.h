#pragma once
// What a scene node draws. A renderable is a counted object with surfaces,
// each drawn with one material; the scene culls it through its bounds and
// draws it through `render`. Meshes are the renderables of model files.
#include "qe/Bitmap.h"
#include "qe/BoundingVolume.h"
#include "qe/Matrix.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"

namespace Qe {

class Graphics;
class GraphicsContext;
class Material;
class ModelMeta;
struct PassParameters_;

// Passed through every render call. `mode` 1 draws only nodes whose
// `nodeFlags` bit 0 is set; `materialFlags` goes to the materials' `begin`,
// `beginPass`, `endPass`, `end` and `sortHint`.
struct RenderFlags {
    s32 mode = 0;
    u32 unused[2] = {};
    u32 materialFlags = 0;
};

// The part every drawable surface shares with GPU resources: upload and
// removal per graphics context.
class RenderableSurfaceBase : public GraphicsResource {
public:
    int sizeInMainMemory() const override { return 0; }
};

namespace Fp {

class Camera;
class Frustum;
class Scene;
class Space;

class RenderableSurface : public RenderableSurfaceBase {
public:
    virtual Material* material() const = 0;
    // Takes a reference to the new material, then releases the old one.
    virtual void setMaterial(Material& material) = 0;
    // Draws the surface for one material pass; `matrices` are the model,
    // model-view and model-view-projection matrices; bits 16 and 17 of
    // `flags` hold the renderable's visibility class.
    virtual void render(Graphics& graphics, PassParameters_* pass, float const* matrices, unsigned flags) const = 0;
};

class Renderable : public VSharedObject {
public:
    ~Renderable() override = default;

    virtual int nSurfaces() const = 0;
    virtual const RenderableSurface* surface(int index) const = 0;
    virtual RenderableSurface* surface(int index) = 0;
    virtual void removeSurface(int index) = 0;
    // The first surface whose material has that name; none is a fatal
    // error (callers ask for surfaces their model holds).
    virtual const RenderableSurface* getSurfaceByMaterialName(PureString const& name) const;
    virtual RenderableSurface* getSurfaceByMaterialName(PureString const& name);
    // World-space sphere as placed by the space.
    virtual void getBoundingSphere(Space const& space, BoundingSphere_float& out) const = 0;
    // Visibility class: 0 outside, 1 inside, 3 partly inside.
    virtual int bound(Space const& space, Camera const& camera) = 0;
    virtual int bound(Frustum const& frustum, Matrix_float const& modelView) const = 0;
    // Smallest hit fraction along the segment (2.0 when nothing is hit) and
    // the surface hit, which is left untouched on a miss.
    virtual float intersectSegmentMin(Space const& space, Point3_float const& start, Vector3_float const& vector,
                                      RenderableSurface const*& hit) const = 0;
    // Enter and leave the scene's render list.
    virtual void addTo(Space& space, Scene& scene);
    virtual void removeFrom(Space& space, Scene& scene);
    // The model matrix to draw with; 4 when it mirrors, else 0.
    virtual int getModelMatrix(Space const& space, Matrix_float& out) const;
};

} // namespace Fp
} // namespace Qe
