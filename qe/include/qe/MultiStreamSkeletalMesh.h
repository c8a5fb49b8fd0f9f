#pragma once
// The skinned mesh: vertices carry joint indices and weights and are moved
// by a skeleton's vertex matrices. Skinning runs in the vertex program: each
// draw uploads the skeleton's palette ("jointMatrices", three rows per joint)
// and binds the joint attributes. The same blend is computed on the CPU only
// for picking. Streams, byte order, GL buffers and the surface-buffer
// repository are those of the static mesh.
//
// A skeletal mesh without surfaces has no skeleton to place it: it never
// enters a scene and is never reported visible. Skeleton references, bone
// counts (at most 77, the palette) and vertex joint indices are checked when
// the model's references are resolved; a bad one fails the load.
#include "qe/MultiStreamStaticMesh.h"
#include "qe/Skeleton.h"

namespace Qe {

class MultiStreamSkeletalMeshSurface : public MultiStreamStaticMeshSurface {
public:
    // The palette buffer of one draw holds this many vertex matrices.
    static constexpr int MaxJoints = 77;

    // Reads the surface payload; false on malformed data (logged).
    bool load(InputStream& stream, ModelMeta& meta);
    // The skeleton at the stored index of the model's skeleton collection;
    // false (logged) when the index, the bone count or a vertex's joint
    // index is out of range.
    bool resolveReferences(ModelMeta& meta);

    // Main memory stays: picking skins on the CPU.
    void freeFromMainMemory() override {}
    void render(Graphics& graphics, PassParameters_* pass, float const* matrices, unsigned flags) const override;
    // Appends the skinned triangles, three world-space points each; one
    // point per index and joint-index element kind present.
    void getDeformedGeometry(DynamicArray<Point3_float>& out) const;

    SharedPointer<Fp::Skeleton> skeleton;
    u32 skeletonIndex = 0;
};

class MultiStreamSkeletalMesh_creator : public Fp::Mesh_creator {
public:
    Fp::Mesh* create(InputStream& stream, ModelMeta& meta) const override;
};

class MultiStreamSkeletalMesh
    : public TypeInfoableDerived<MultiStreamSkeletalMesh, Fp::MeshDerivedInfo, Fp::Mesh> {
public:
    static constexpr u32 TypeId = 0xC052;

    MultiStreamSkeletalMesh() = default;
    ~MultiStreamSkeletalMesh() override;

    bool load(InputStream& stream, ModelMeta& meta);

    int nSurfaces() const override { return surfaceCount; }
    const Fp::RenderableSurface* surface(int index) const override { return &surfaces[index]; }
    Fp::RenderableSurface* surface(int index) override { return &surfaces[index]; }
    void removeSurface(int index) override;
    // The sphere placed by the reference joint's vertex matrix (radius
    // scaled by its longest axis); the space is not used.
    void getBoundingSphere(Fp::Space const& space, BoundingSphere_float& out) const override;
    // 3 (never culled by the camera test); 0 without surfaces.
    int bound(Fp::Space const& space, Fp::Camera const& camera) override;
    int bound(Fp::Frustum const& frustum, Matrix_float const& modelView) const override;
    float intersectSegmentMin(Fp::Space const& space, Point3_float const& start, Vector3_float const& vector,
                              Fp::RenderableSurface const*& hit) const override;
    Fp::Mesh* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    Fp::Mesh* clone(bool copyMaterials, bool copyGeometry) const override;
    void render(Graphics& graphics, Matrix_float const& model, RenderFlags const& flags) const override;
    void getBoundingSphere(BoundingSphere_float& out) const override;
    void addTo(ModelMeta& meta) const override;
    // The skeleton joins the scene's updatables; then the render list.
    void addTo(Fp::Space& space, Fp::Scene& scene) override;
    void removeFrom(Fp::Space& space, Fp::Scene& scene) override;
    // The identity (the vertex matrices place the vertices); 4 when joint
    // 0's vertex matrix mirrors.
    int getModelMatrix(Fp::Space const& space, Matrix_float& out) const override;
    bool equals(const Fp::Mesh& other) const override;
    bool resolveReferences(ModelMeta& meta) override;
    virtual BoundingSphere_float boundingSphere() const { return sphere; }

    s32 referenceJoint = 0;
    BoundingSphere_float sphere;
    MultiStreamSkeletalMeshSurface* surfaces = nullptr;
    int surfaceCount = 0;
    Matrix_float modelMatrix = Matrix_float::identity;

private:
    void resizeSurfaces(int count);
    // The reference joint's vertex matrix (palette brought up to date);
    // false without surfaces or skeleton.
    bool referenceMatrix(Matrix_float& out) const;
};

template <>
const Fp::MeshDerivedInfo TypeInfoableDerived<MultiStreamSkeletalMesh, Fp::MeshDerivedInfo, Fp::Mesh>::m_stypeInfo;

} // namespace Qe
