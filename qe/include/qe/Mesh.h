#pragma once
// Meshes: the drawable geometry of model files. A mesh is a renderable with
// surfaces, each drawn with one material; the model's mesh component lists
// the meshes of a model file by position, and mesh nodes (Transformable_Mesh)
// place them in the tree. This header also holds the vertex-element
// vocabulary the multi-stream meshes declare their streams with.
//
// Mesh records come from downloaded packages: loaders check counts against
// the bytes left and return null with a logged reason on malformed data.
#include "qe/Log.h"
#include "qe/ModelMeta.h"
#include "qe/Renderable.h"
#include "qe/Space.h"
#include "qe/TypeInfo.h"

namespace Qe {


enum VertexElementType : u32 {
    VertexElementType_Float2 = 0x00B08049,
    VertexElementType_Float3 = 0x00A8804A,
    VertexElementType_Float4 = 0x0068804B,
    VertexElementType_Half2 = 0x00B08045,
    VertexElementType_Half3 = 0x00A88046,
    VertexElementType_Half4 = 0x00688047,
    VertexElementType_UByte4N = 0x00688033,
    VertexElementType_Byte4N = 0x00688013,
    VertexElementType_UByte4 = 0x00688023,
    VertexElementType_UByte4Reversed = 0x00053023,
    VertexElementType_UByte4NAltOrder = 0x00443033,
};

// Byte size of an element of that type: component count shifted by the
// component width's logarithm.
constexpr int vertexElementSize(u32 type)
{
    return static_cast<int>(((type & 3) + 1) << ((type >> 2) & 3));
}

enum VertexElementUsage : s32 {
    VertexElementUsage_Position = 1,
    VertexElementUsage_JointWeights = 2,
    VertexElementUsage_JointIndices = 3,
    VertexElementUsage_Normal = 4,
    VertexElementUsage_TexCoord = 6,
    VertexElementUsage_Color = 10,
};

struct VertexElement {
    s32 offset = 0;
    s32 type = 0;
    s32 usage = 0;
    s32 usageIndex = 0;
};

// Legacy format code to usage and type; false for codes above 9.
bool legacyVertexElement(int code, s32& usage, s32& type);

namespace Fp {

class Mesh;

class Mesh_creator {
public:
    virtual ~Mesh_creator() = default;
    // Allocates and loads; null when the payload is malformed (logged). The
    // root's creator refuses: a plain mesh cannot be built.
    virtual Mesh* create(InputStream& stream, ModelMeta& meta) const;
};
using MeshInfo = TypeInfo_WithCreatorRoot<Mesh_creator>;
using MeshDerivedInfo = TypeInfo_WithCreatorDerived<Mesh_creator, MeshInfo>;

// A surface of a mesh; holds one counted reference to its material.
class MeshSurface : public RenderableSurface {
public:
    // Grows the context's buffer slots to the surface repository's count and
    // uploads the material.
    void upload(GraphicsContext& context, bool freeAfter) override;
    // Removes the material from the context.
    void removeFrom(GraphicsContext& context) override;
    Material* material() const override { return m_material.get(); }
    void setMaterial(Material& material) override;

protected:
    SharedPointer<Material> m_material;
};

class Mesh : public Renderable, public TypeInfoableRoot<Mesh, MeshInfo> {
public:
    static constexpr u32 TypeId = 0xC000;

    Mesh() = default;
    Mesh(InputStream&, ModelMeta&) {}
    ~Mesh() override = default;

    // A copy for a copied model (flags, source tables, copy's tables).
    virtual Mesh* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const = 0;
    // A stand-alone copy.
    virtual Mesh* clone(bool copyMaterials, bool copyGeometry) const = 0;
    // Draws all surfaces with their materials.
    virtual void render(Graphics& graphics, Matrix_float const& model, RenderFlags const& flags) const = 0;
    // The mesh's own sphere in model space.
    virtual void getBoundingSphere(BoundingSphere_float& out) const = 0;
    using Renderable::getBoundingSphere;
    // Registers the surfaces and their materials with the model's tables.
    virtual void addTo(ModelMeta& meta) const = 0;
    using Renderable::addTo;
    virtual bool equals(const Mesh& other) const = 0;
    // Turns indices read from the file into objects; false when one lies
    // outside the model (logged), which fails the load.
    virtual bool resolveReferences(ModelMeta&) { return true; }
};

// The mesh collection of a model: mesh pointers by file position (entries
// may be empty). Holds no references: mesh nodes do.

class ModelComponentCollection_Mesh
    : public TypeInfoableDerived<ModelComponentCollection_Mesh, ModelComponentDerivedInfo, ModelComponent> {
public:
    static constexpr u32 TypeId = 0xb001;

    ModelComponentCollection_Mesh() = default;
    ~ModelComponentCollection_Mesh() override = default;

    // u32 count, then per entry a u32 type id (0: empty) and the mesh's
    // payload. False on malformed data (logged); meshes read so far are
    // released by the caller through `releaseUnowned`.
    bool load(InputStream& stream, ModelMeta& meta);
    void addTo(ModelMeta& meta) override;
    void resolveReferences(ModelMeta& meta) override;
    // The index of the mesh, appended when new.
    int add(Mesh& mesh);

    DynamicArray<Mesh*> items;
    // Meshes this collection loaded: a reference each until the load ends,
    // so meshes no node took die with the collection.
    DynamicArray<SharedPointer<Mesh>> loaded;
};

// A mesh placed in the tree; the mesh is the inherited `renderable`.
class Transformable_Mesh : public TypeInfoableDerived<Transformable_Mesh, SpaceDerivedInfo, Transformable> {
    using Base = TypeInfoableDerived<Transformable_Mesh, SpaceDerivedInfo, Transformable>;

public:
    static constexpr u32 TypeId = 0x1002;

    Transformable_Mesh() = default;
    // The transformable record, then a u32 index into the mesh collection.
    // A model without a mesh collection or an index outside it is malformed.
    Transformable_Mesh(InputStream& stream, ModelMeta& meta);

    Mesh* mesh() const { return static_cast<Mesh*>(renderable.get()); }
    void setMesh(Mesh* mesh);

    // With CopyFlag_CloneMeshes the copy gets the mesh's clone, else it
    // shares the mesh.
    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    // Also lists the mesh in the model's mesh collection.
    void addTo(ModelMeta& meta) override;
    void resolveReferences(ModelMeta& meta) override;
};

} // namespace Fp

template <>
const Fp::MeshInfo TypeInfoableRoot<Fp::Mesh, Fp::MeshInfo>::m_stypeInfo;
template <>
const Fp::ModelComponentDerivedInfo TypeInfoableDerived<Fp::ModelComponentCollection_Mesh,
                                                        Fp::ModelComponentDerivedInfo, Fp::ModelComponent>::m_stypeInfo;
template <>
const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::Transformable_Mesh, Fp::SpaceDerivedInfo, Fp::Transformable>::m_stypeInfo;

} // namespace Qe
