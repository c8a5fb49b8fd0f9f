/*
 * Answers the renderable interfaces with fixed values, so code that needs a drawable with a
 * material can run with no drawing or upload.
 */
#pragma once
// A drawable that draws nothing: one surface holding a material. Tests,
// benchmarks and fuzz targets hang lamps and gadgets on it without a GL
// context.

#include "qe/Material.h"
#include "qe/Renderable.h"

namespace TableSample {

class StandInSurface : public Qe::Fp::RenderableSurface {
public:
    // Null until setMaterial has been called.
    Qe::Material* material() const override { return m_Material.get(); }
    void setMaterial(Qe::Material& material) override { m_Material = &material; }
    void render(Qe::Graphics&, Qe::PassParameters_*, float const*, unsigned) const override {}
    void upload(Qe::GraphicsContext&, bool) override {}
    void removeFrom(Qe::GraphicsContext&) override {}

    Qe::SharedPointer<Qe::Material> m_Material;
};

class StandInMesh : public Qe::Fp::Renderable {
public:
    int nSurfaces() const override { return 1; }
    // The index is ignored: surface(5) gives the same surface as surface(0). It lives inside the
    // mesh, so the pointer must not outlive the mesh.
    const Qe::Fp::RenderableSurface* surface(int) const override { return &m_Surface; }
    Qe::Fp::RenderableSurface* surface(int) override { return &m_Surface; }
    void removeSurface(int) override {}
    // The sphere stays as the caller passed it.
    void getBoundingSphere(Qe::Fp::Space const&, Qe::BoundingSphere_float&) const override {}
    int bound(Qe::Fp::Space const&, Qe::Fp::Camera const&) override { return 1; }
    int bound(Qe::Fp::Frustum const&, Qe::Matrix_float const&) const override { return 1; }
    float intersectSegmentMin(Qe::Fp::Space const&, Qe::Point3_float const&, Qe::Vector3_float const&,
                              Qe::Fp::RenderableSurface const*&) const override {
        // The surface reference is not written, so a caller must not read it after this call.
        return 2.0f;
    }

    StandInSurface m_Surface;
};

} // namespace TableSample
