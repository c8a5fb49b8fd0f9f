#pragma once
// The static mesh: rigid geometry in up to two vertex streams per surface,
// 16- or 32-bit indices, and a tree of bounding spheres over index ranges
// that lets a partly visible surface draw only its visible ranges. Vertex
// and index data are uploaded once per graphics context into buffers that
// every copy of a surface shares (one geometry record, counted).
#include "qe/Array.h"
#include "qe/Mesh.h"

namespace Qe {

class MultiStreamStaticMeshSurface : public Fp::MeshSurface {
public:
    struct Node {
        BoundingSphere_float sphere;
        s32 firstIndex = 0;
        s32 indexCount = 0;
        const Node* secondChild = nullptr;  // null for a leaf
    };
    struct Stream {
        s32 stride = 0;
        DynamicArray<VertexElement> elements;
        DynamicArray<u8> data;
    };
    // Shared by every copy of a loaded surface.
    struct Geometry {
        DynamicArray<Node> nodes;
        s32 referenceCount = 1;
        s32 repositoryIndex = -1;
        s32 vertexCount = 0;
        s32 indexCount = 0;
        s32 indexFormat = 0;  // 1: 16-bit, 2: 32-bit, else no index list
        Stream streams[2];
        s32 streamCount = 0;
        DynamicArray<u8> indexData;
    };

    MultiStreamStaticMeshSurface() = default;
    ~MultiStreamStaticMeshSurface() override;
    MultiStreamStaticMeshSurface(const MultiStreamStaticMeshSurface&) = delete;
    MultiStreamStaticMeshSurface& operator=(const MultiStreamStaticMeshSurface&) = delete;

    // Reads the surface payload; false on malformed data (logged).
    bool load(InputStream& stream, ModelMeta& meta);

    void upload(GraphicsContext& context, bool freeAfter) override;
    void removeFrom(GraphicsContext& context) override;
    void freeFromMainMemory() override;
    void render(Graphics& graphics, PassParameters_* pass, float const* matrices, unsigned flags) const override;

    // Appends the triangles as three points each.
    void getGeometry(DynamicArray<Point3_float>& out) const;
    // Grows the box by every vertex position.
    void updateAabb(Aabb_float& box) const;
    // Makes `target` share this surface's geometry; with copyMaterial it
    // gets a clone of the material (added to the material repository). A
    // geometry copy is not supported (fatal).
    void cloneInto(bool copyMaterial, bool copyGeometry, MultiStreamStaticMeshSurface& target) const;

    Geometry* geometry = nullptr;
    u8 streamEnabled[2] = {};
    u8 platform = 0;

protected:
    // The surface payload; with `skeletonIndex` the skinned form (a
    // skeleton index after the material, joint elements, no culling nodes).
    bool loadSurface(InputStream& stream, ModelMeta& meta, u32* skeletonIndex);
    void releaseGeometry();
    // Binds the enabled streams and the index buffer, points the pass's
    // attributes at the elements (joint elements only when `skinned`) and
    // sets the material's pass: everything a draw call needs.
    void bindForDraw(Graphics& graphics, PassParameters_* pass, float const* matrices, unsigned flags,
                     bool skinned) const;

private:
    void drawRange(s32 first, s32 count) const;
    bool positionElement(int& offset, bool& half) const;
};

class MultiStreamStaticMesh;

class MultiStreamStaticMesh_creator : public Fp::Mesh_creator {
public:
    Fp::Mesh* create(InputStream& stream, ModelMeta& meta) const override;
};

class MultiStreamStaticMesh
    : public TypeInfoableDerived<MultiStreamStaticMesh, Fp::MeshDerivedInfo, Fp::Mesh> {
public:
    static constexpr u32 TypeId = 0xC041;

    MultiStreamStaticMesh() = default;
    ~MultiStreamStaticMesh() override;

    // Reads the payload; false on malformed data (logged).
    bool load(InputStream& stream, ModelMeta& meta);

    int nSurfaces() const override { return surfaceCount; }
    const Fp::RenderableSurface* surface(int index) const override { return &surfaces[index]; }
    Fp::RenderableSurface* surface(int index) override { return &surfaces[index]; }
    void removeSurface(int index) override;
    void getBoundingSphere(Fp::Space const& space, BoundingSphere_float& out) const override;
    int bound(Fp::Space const& space, Fp::Camera const& camera) override;
    int bound(Fp::Frustum const& frustum, Matrix_float const& modelView) const override;
    float intersectSegmentMin(Fp::Space const& space, Point3_float const& start, Vector3_float const& vector,
                              Fp::RenderableSurface const*& hit) const override;
    Fp::Mesh* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    Fp::Mesh* clone(bool copyMaterials, bool copyGeometry) const override;
    void render(Graphics& graphics, Matrix_float const& model, RenderFlags const& flags) const override;
    void getBoundingSphere(BoundingSphere_float& out) const override { out = sphere; }
    void addTo(ModelMeta& meta) const override;
    // Only a mesh with surfaces enters or leaves a render list.
    void addTo(Fp::Space& space, Fp::Scene& scene) override;
    void removeFrom(Fp::Space& space, Fp::Scene& scene) override;
    bool equals(const Fp::Mesh& other) const override;
    virtual BoundingSphere_float boundingSphere() const { return sphere; }

    // The model-space box of every vertex; the empty box for a mesh
    // without vertices.
    void calculateAabb(Aabb_float& box) const;
    // Model, model-view and model-view-projection matrices (48 floats); the
    // visibility class goes to `visibility`. Null when outside the view.
    float* calculateRenderMatrices(unsigned& visibility, float* matrices, Graphics& graphics,
                                   Matrix_float const& model, unsigned unused) const;

    BoundingSphere_float sphere;
    MultiStreamStaticMeshSurface* surfaces = nullptr;
    int surfaceCount = 0;

private:
    void resizeSurfaces(int count);
};

template <>
const Fp::MeshDerivedInfo TypeInfoableDerived<MultiStreamStaticMesh, Fp::MeshDerivedInfo, Fp::Mesh>::m_stypeInfo;

} // namespace Qe
