#pragma once
// The general mesh: the editable form of a mesh, whose surfaces keep plain
// arrays (positions, normals, texture-coordinate sets, colours, triangles)
// and a list of surface modifiers that compute a modified copy of the
// surface on the CPU: morph targets (animatable weights) and skinning by a
// skeleton's vertex matrices. It can be loaded, copied, compared, bounded
// against a camera and picked; it is not drawn on this platform, so it never
// enters a scene.
//
// Surface and modifier records come from model files: counts are checked
// against the bytes left, triangles against the positions, morph and skin
// data against the vertex count, skin bones against their skeleton; a bad
// record fails the model's load.
#include "qe/Animatable.h"
#include "qe/Color.h"
#include "qe/Mesh.h"
#include "qe/Skeleton.h"

namespace Qe {
namespace Fp {

class GeneralMesh;
class GeneralMeshSurface;
class MeshSurfaceModifier;

class MeshSurfaceModifier_creator {
public:
    virtual ~MeshSurfaceModifier_creator() = default;
    // A modifier read from its payload; null when malformed (logged). The
    // root refuses: a bare modifier cannot be loaded.
    virtual MeshSurfaceModifier* create(InputStream& stream, ModelMeta& meta) const;
};
using MeshSurfaceModifierInfo = TypeInfo_WithCreatorRoot<MeshSurfaceModifier_creator>;
using MeshSurfaceModifierDerivedInfo = TypeInfo_WithCreatorDerived<MeshSurfaceModifier_creator, MeshSurfaceModifierInfo>;

class MeshSurfaceModifier : public TypeInfoableRoot<MeshSurfaceModifier, MeshSurfaceModifierInfo> {
public:
    static constexpr u32 TypeId = 0x9000;

    ~MeshSurfaceModifier() override = default;

    // A copy for the same model.
    virtual MeshSurfaceModifier* clone() const = 0;
    // A copy for a copied model: references become positions in the
    // source's tables, resolved later in the copy.
    virtual MeshSurfaceModifier* clone(const ModelMeta& from, ModelMeta& to) const = 0;
    // Writes the modified positions and normals into `target`.
    virtual void modify(const GeneralMeshSurface& source, GeneralMeshSurface& target) = 0;
    virtual bool transformsToWorldSpace() const { return false; }
    virtual bool areVerticesWeldable(int vertexA, int vertexB) = 0;
    // New vertex k takes the data of old vertex newToOld[k].
    virtual void map(const StaticArrayBase<int>& newToOld) = 0;
    virtual void addTo(ModelMeta&) {}
    // False when a reference lies outside the model (logged).
    virtual bool resolveReferences(ModelMeta&) { return true; }
    // Whether the per-vertex data covers exactly `vertexCount` vertices
    // (checked when the surface loads).
    virtual bool fits(int vertexCount) const = 0;
};

// Morph targets: per-vertex position and normal offsets blended by weights
// that clips animate (value index = target).
class MeshSurfaceModifier_Morph
    : public TypeInfoableDerived<MeshSurfaceModifier_Morph, MeshSurfaceModifierDerivedInfo, MeshSurfaceModifier>,
      public Animatable {
public:
    static constexpr u32 TypeId = 0x9001;

    struct Target {
        float weight = 0.0f;
        DynamicArray<Point3_float> positionDeltas;
        DynamicArray<Vector3_float> normalDeltas;
    };

    ~MeshSurfaceModifier_Morph() override;
    // s32 target count, then per target its weight, s32 vertex count and
    // the position and normal deltas. False on malformed data (logged).
    bool load_(InputStream& stream, ModelMeta& meta);

    MeshSurfaceModifier* clone() const override;
    MeshSurfaceModifier* clone(const ModelMeta& from, ModelMeta& to) const override;
    void modify(const GeneralMeshSurface& source, GeneralMeshSurface& target) override;
    bool areVerticesWeldable(int vertexA, int vertexB) override;
    void map(const StaticArrayBase<int>& newToOld) override;
    // Registers the modifier as an animatable of the model.
    void addTo(ModelMeta& meta) override;
    using Animatable::addTo;
    bool fits(int vertexCount) const override;

    // No clip key reaches a morph modifier by category: clips address it by
    // its index in the model's animatable table.
    u32 animatableCategory() const override { return AnimatableCategory_Skeleton; }
    IString animatableName() const override { return {}; }
    using Animatable::animatableSet;
    // The weight of that target; an index outside the targets is ignored.
    void animatableSet(int targetIndex, float weight) override;

    DynamicArray<Target*> targets;  // owned
};

// Skinning on the CPU: every vertex moves with the weighted vertex matrices
// of its bones.
class MeshSurfaceModifier_Skin
    : public TypeInfoableDerived<MeshSurfaceModifier_Skin, MeshSurfaceModifierDerivedInfo, MeshSurfaceModifier> {
public:
    static constexpr u32 TypeId = 0x9002;

    struct Weight {
        float weight = 0.0f;
        s32 jointIndex = 0;
    };

    // s32 skeleton index, s32 weight count and the weights, s32 vertex count,
    // then (only with weights) the starts of vertices 1 to v - 1. Without
    // weights every vertex has an empty influence list. False on malformed
    // data (logged).
    bool load_(InputStream& stream, ModelMeta& meta);

    MeshSurfaceModifier* clone() const override;
    MeshSurfaceModifier* clone(const ModelMeta& from, ModelMeta& to) const override;
    // Positions become the weighted sum of the bones' transforms; normals
    // turn by the bone of the greatest weight (the first of equal ones). A
    // vertex without influences lands at (0, 0, 0) and keeps its normal.
    void modify(const GeneralMeshSurface& source, GeneralMeshSurface& target) override;
    bool transformsToWorldSpace() const override { return true; }
    bool areVerticesWeldable(int vertexA, int vertexB) override;
    void map(const StaticArrayBase<int>& newToOld) override;
    // Lists the skeleton in the model's skeleton collection.
    void addTo(ModelMeta& meta) override;
    bool resolveReferences(ModelMeta& meta) override;
    bool fits(int vertexCount) const override { return vertexStarts.count == vertexCount + 1; }
    int vertexCount() const { return vertexStarts.count > 0 ? vertexStarts.count - 1 : 0; }

    SharedPointer<Skeleton> skeleton;
    s32 skeletonIndex = 0;  // until resolveReferences
    DynamicArray<Weight> weights;
    DynamicArray<s32> vertexStarts;
};

class GeneralMeshSurface : public MeshSurface {
public:
    struct Coord2 {
        float v[2] = {};
        bool operator==(const Coord2&) const = default;
    };
    struct Coord3 {
        float v[3] = {};
        bool operator==(const Coord3&) const = default;
    };
    struct Coord4 {
        float v[4] = {};
        bool operator==(const Coord4&) const = default;
    };
    // One texture-coordinate set; kind 0: two components, 1 to 3: three,
    // 4 and 5: four, other kinds: none.
    struct TexCoords {
        s32 kind = 0;
        DynamicArray<Coord2> coords2;
        DynamicArray<Coord3> coords3;
        DynamicArray<Coord4> coords4;
    };
    struct Triangle {
        s32 index[3] = {};
    };
    struct SimpleAttribute {
        u32 words[2] = {};
    };

    GeneralMeshSurface() = default;
    ~GeneralMeshSurface() override;
    GeneralMeshSurface(const GeneralMeshSurface&) = delete;
    GeneralMeshSurface& operator=(const GeneralMeshSurface&) = delete;

    // The surface payload; false on malformed data (logged).
    bool load(InputStream& stream, ModelMeta& meta);
    bool resolveReferences(ModelMeta& meta);
    // Smallest hit fraction with the surface's triangles, 2.0 when none.
    float intersectSegmentMin(Point3_float const& start, Vector3_float const& vector) const;
    void cloneTo(GeneralMeshSurface& target, const ModelMeta& from, ModelMeta& to) const;
    // Element-by-element equality; a surface with modifiers equals nothing.
    bool equals(const GeneralMeshSurface& other) const;
    // Applies every modifier to an empty surface, then stops: general
    // meshes are not drawn on this platform (they never enter a scene).
    void render(Graphics& graphics, PassParameters_* pass, float const* matrices, unsigned flags) const override;
    void free() {}

    GeneralMesh* owner = nullptr;
    bool indexed = false;
    DynamicArray<Point3_float> positions;
    DynamicArray<Vector3_float> normals;
    DynamicArray<TexCoords> texCoordSets;
    DynamicArray<ColorRgba4f> colors;
    DynamicArray<Triangle> triangles;
    DynamicArray<DynamicArray<int>> stripsA;
    DynamicArray<DynamicArray<int>> stripsB;
    DynamicArray<MeshSurfaceModifier*> modifiers;  // owned; entries may be null
    s32 worldSpaceModifierCount = 0;
    DynamicArray<SimpleAttribute> attributes;
    DynamicArray<DynamicArray<SimpleAttribute>> attributeListsA;
    DynamicArray<DynamicArray<SimpleAttribute>> attributeListsB;

private:
    void deleteModifiers();
};

class GeneralMesh_creator : public Mesh_creator {
public:
    Mesh* create(InputStream& stream, ModelMeta& meta) const override;
};

class GeneralMesh : public TypeInfoableDerived<GeneralMesh, MeshDerivedInfo, Mesh> {
public:
    static constexpr u32 TypeId = 0xC001;

    GeneralMesh() = default;
    ~GeneralMesh() override;

    bool load(InputStream& stream, ModelMeta& meta);

    int nSurfaces() const override { return surfaces.count; }
    const RenderableSurface* surface(int index) const override { return surfaces[index]; }
    RenderableSurface* surface(int index) override { return surfaces[index]; }
    void removeSurface(int index) override;
    void getBoundingSphere(Space const& space, BoundingSphere_float& out) const override;
    int bound(Space const& space, Camera const& camera) override;
    int bound(Frustum const& frustum, Matrix_float const& modelView) const override;
    float intersectSegmentMin(Space const& space, Point3_float const& start, Vector3_float const& vector,
                              RenderableSurface const*& hit) const override;
    Mesh* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    Mesh* clone(bool copyMaterials, bool copyGeometry) const override;
    void render(Graphics& graphics, Matrix_float const& model, RenderFlags const& flags) const override;
    void getBoundingSphere(BoundingSphere_float& out) const override { out = sphere; }
    void addTo(ModelMeta& meta) const override;
    // Not drawn here, so never listed by a scene (its draw and bounds would
    // stop the program).
    void addTo(Space&, Scene&) override {}
    void removeFrom(Space&, Scene&) override {}
    bool equals(const Mesh& other) const override;
    bool resolveReferences(ModelMeta& meta) override;

    DynamicArray<GeneralMeshSurface*> surfaces;  // owned
    BoundingSphere_float sphere;
    s32 worldSpaceModifierCount = 0;

private:
    void deleteSurfaces();
};

} // namespace Fp

template <>
const Fp::MeshSurfaceModifierInfo TypeInfoableRoot<Fp::MeshSurfaceModifier, Fp::MeshSurfaceModifierInfo>::m_stypeInfo;
template <>
const Fp::MeshDerivedInfo TypeInfoableDerived<Fp::GeneralMesh, Fp::MeshDerivedInfo, Fp::Mesh>::m_stypeInfo;

} // namespace Qe
