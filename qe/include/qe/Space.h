#pragma once
// Scene-tree nodes. Every object of a loaded model is a node of one tree:
// Space is the abstract node (name, tree links, visibility, user data, an
// optional renderable); Transformable adds a local transform and a list of
// constraints. Cameras, lights, helper shapes and the rest derive from
// Transformable. The hot part of every node (local and world matrix, stale
// bits, parent) lives in its tree's arrays (SpaceTree.h); the node keeps
// where, and reaches it through `localMatrix()`, `getWorldMatrix()` and
// `dirtyFlags()`.
//
// Caches are marked stale eagerly, down the subtree, and refreshed lazily by
// their readers. Marking stops at a subtree that already holds the bits, so
// a burst of changes to one node walks its subtree once.
//
// Transforms use the engine's matrix layout: rows 0 to 2 of a local matrix
// are the x, y and z axes (scale included), row 3 the translation, and a
// point is carried as a row vector.
//
// Node records come from model files in downloaded packages: the loading
// constructors read with the plain reads, check every stated length against
// the bytes left, and leave `readFailed` set on a malformed record; the
// creators then take the node out of the reference tables and return null.
#include "qe/Animatable.h"
#include "qe/IString.h"
#include "qe/Material.h"
#include "qe/Matrix.h"
#include "qe/ModelMeta.h"
#include "qe/Renderable.h"
#include "qe/SharedPointer.h"
#include "qe/SpaceTree.h"
#include "qe/String.h"
#include "qe/TypeInfo.h"

namespace Qe {

class InputStream;

namespace Fp {

class Camera;
class Scene;
class Space;
class Transformable;
class TransformableConstraint;

// Creators of the node family. The base is that of abstract classes: a file
// naming one is malformed (logged, null).
class Space_creator {
public:
    virtual ~Space_creator() = default;
    virtual Space* create(InputStream& stream, ModelMeta& meta) const;
};
using SpaceInfo = TypeInfo_WithCreatorRoot<Space_creator>;
using SpaceDerivedInfo = TypeInfo_WithCreatorDerived<Space_creator, SpaceInfo>;

// A creator for classes with a loading constructor `T(InputStream&, ModelMeta&)`.
template <class T>
class SpaceLoader : public Space_creator {
public:
    Space* create(InputStream& stream, ModelMeta& meta) const override;
};

// Objects told when a node they depend on dies (look-at constraints aiming
// at it). The list links live in the dependent.
class SpaceDependent {
public:
    virtual ~SpaceDependent() = default;
    virtual void spaceChanged() {}
    virtual void spaceDied(Space&) {}

    SpaceDependent* previousDependent = nullptr;
    SpaceDependent* nextDependent = nullptr;
};

// Copy flags of clone and copyTo_.
enum : unsigned {
    CopyFlag_ShareName = 0x1,     // the copy takes the node's name
    CopyFlag_CloneMeshes = 0x2,   // mesh nodes clone their meshes instead of sharing them
    CopyFlag_OwnEmitters = 0x4,   // particle elements get emitters of their own instead of sharing them
};

class Space : public Animatable, public TypeInfoableRoot<Space, SpaceInfo> {
public:
    static constexpr u32 TypeId = 0x1000;

    // Bits of dirtyFlags.
    static constexpr u32 WorldMatrixDirty = 0x1;
    static constexpr u32 ConstraintsDirty = 0x2;
    static constexpr u32 ViewMatrixDirty = 0x8;    // cameras' cached view matrix
    static constexpr u32 TransformDirty = 0xFFFF;  // what a transform change marks
    static constexpr u32 VisibilityDirty = 0x10000;
    static constexpr u32 AllDirty = 0xFFFFFFFFu;

    // An empty node: no links, no name, shown, every cache stale.
    Space();
    // Reads the node record (after the type id, which the creator read),
    // registering the node in the space table first so its index is its
    // position in the file.
    Space(InputStream& stream, ModelMeta& meta);
    // Detaches from the parent and from every child (they become roots),
    // tells the dependents, releases the renderable and the texts.
    ~Space() override;
    Space(const Space&) = delete;
    Space& operator=(const Space&) = delete;

    u32 animatableCategory() const override { return AnimatableCategory_Space; }
    IString animatableName() const override { return name; }
    using Animatable::animatableSet;
    // Visibility, whatever the value index; a float shows above 0.5.
    void animatableSet(int valueIndex, bool value) override;
    void animatableSet(int valueIndex, float value) override;
    using Animatable::addTo;

    // A new node of the same class holding this node's data; copies refer
    // to the source model's tables (from) and to the copy's (to).
    virtual Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const = 0;
    // Registers the node as a space and an animatable of the model.
    virtual void addTo(ModelMeta& meta);
    // A node with a renderable enters (leaves) the scene's render list.
    virtual void addTo(Scene& scene);
    virtual void removeFrom(Scene& scene);
    virtual void resolveReferences(ModelMeta&) {}
    // After a model copy: `to` lists the copy's nodes at their sources'
    // indices in `from`, for nodes that must refer to the copy's nodes.
    virtual void resolveCopyReferences(const ModelMeta&, ModelMeta&) {}
    virtual void unloadStaticData() {}
    virtual void reloadStaticData_pass1() {}
    virtual void reloadStaticData_pass2() {}
    // Whether `child` may be shown to the camera: no hidden ancestor.
    virtual bool childVisible_(const Camera& camera, const Space* child) const;
    // Sets the bits here and in every descendant that lacks some of them.
    // A registered class that replaces it answers without
    // SpaceTree::MarkedHere from treeKind_.
    virtual void setDirty_(u32 mask);
    // How the tree may treat the node's entry (SpaceTree's kind bits): a
    // node of a class that replaces calculateWorldMatrix_ or setDirty_ must
    // not answer the bit the tree would then bypass. Asked once per entry,
    // again after a constraint is added.
    virtual u8 treeKind_() const { return 0; }
    // Applies the constraints to the local matrix, flags untouched.
    virtual void calculateMatrix() const = 0;
    // Recomputes the world matrix; the node's own bit 0 is left to the caller.
    virtual void calculateWorldMatrix_() const = 0;

    // Appends `child` (a root, not this node's own) as the last child; its
    // subtree's entries join this tree's arrays.
    void addChild(Space& child);
    // Detaches the node from its parent; its subtree becomes a tree of its own.
    void remove();
    // The world matrix, recomputed when stale. The reference holds until the
    // next addChild or remove in the node's tree.
    const Matrix_float& getWorldMatrix() const
    {
        // One stale read refreshes the stale part of the tree at once, so
        // the reads after it find their matrices current.
        if (*flags_ & WorldMatrixDirty) [[unlikely]]
            refreshWorldMatrix_();
        return *world_;
    }
    // The cached world matrix as it stands, for the nodes' own refreshes.
    Matrix_float& worldMatrix_() const { return *world_; }
    // The stale-cache bits.
    u32& dirtyFlags() const { return *flags_; }
    // `visible` of the node and of all its ancestors, recomputed when stale.
    bool isEffectiveVisible() const
    {
        if (dirtyFlags() & VisibilityDirty)
            calculateVisibilityCache_();
        return effectiveVisible != 0;
    }
    void calculateVisibilityCache_() const;
    void setVisible(bool shown);

    void addDependent(SpaceDependent& dependent);
    void removeDependent(SpaceDependent& dependent);

    // Copies name (with CopyFlag_ShareName), flags, texts, user data,
    // application area and visibility into `target`.
    void copyTo_(Space& target, unsigned flags) const;

    // The node's entry in its tree, kept by the tree's edits: the two values
    // every reader wants, reached without the tree, then its index (made
    // before the tree, which sets them). The two pointers come first after
    // the bases' table pointers, 16 bytes on a 16-byte boundary, so a reader
    // never finds them split over two cache lines.
    u32* flags_ = nullptr;
    Matrix_float* world_ = nullptr;
    s32 treeIndex_ = 0;
    SpaceTree* tree_ = new SpaceTree(*this);
    Space* prevSibling = nullptr;
    Space* nextSibling = nullptr;
    Space* parent = nullptr;
    Space* firstChild = nullptr;
    Space* lastChild = nullptr;
    IString name;
    u32 nodeFlags = 0;       // bit 0: drawn in passes of kind 1
    u32 userFlags = 0;       // the application's (bit 0: drawn in the reflection)
    String userProperties;   // null when the file gives none
    u8* userData = nullptr;
    s32 userDataLength = 0;
    void* applicationArea[4] = {};   // the application's; copied byte for byte
    SpaceDependent* firstDependent = nullptr;
    SpaceDependent* lastDependent = nullptr;
    SharedPointer<Renderable> renderable;
    u8 visible = 1;
    u8 renderEnabled = 1;
    mutable u8 effectiveVisible = 1;
    // The loading constructor met a malformed record (logged).
    bool readFailed = false;

private:
    void readRecord(InputStream& stream, ModelMeta& meta);
    void refreshWorldMatrix_() const;
};

class Transformable : public TypeInfoableDerived<Transformable, SpaceDerivedInfo, Space> {
    using Base = TypeInfoableDerived<Transformable, SpaceDerivedInfo, Space>;

public:
    static constexpr u32 TypeId = 0x1001;

    // An empty node with the identity as local matrix and no constraints.
    Transformable();
    // The node record, registration in the transformable table, the local
    // matrix (16 floats) and the constraint records up to a type id 0.
    Transformable(InputStream& stream, ModelMeta& meta);
    // Deletes the constraints, then the node.
    ~Transformable() override;

    using Space::animatableSet;
    // Value index 16: visibility; 0, 1, 2: that component of the translation.
    void animatableSet(int valueIndex, float value) override;
    void animatableSet(int valueIndex, Point3_float const& translation) override;
    // The 3 x 3 part becomes the quaternion's matrix, not normalised.
    void animatableSet(int valueIndex, Quaternion_float const& rotation) override;
    // Multiplies rows 0 to 2 (all four values) by the factors.
    void animatableSet(int valueIndex, Scale3_float const& scale) override;
    void animatableSet(int valueIndex, Matrix_float const& local) override;
    void animatableSet_3x3(int valueIndex, Matrix_float const& m) override;
    void animatableSet_3x4(int valueIndex, float const* values) override;
    // A transformable cannot join a morpheme instance: fatal.
    void addTo(MorphemeInstance& instance) override;

    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    void addTo(ModelMeta& meta) override;
    // Then each constraint's, in list order. A constraint whose indices lie
    // outside the model's tables makes the record malformed: `readFailed`
    // is set (logged) and the loader fails the model.
    void resolveReferences(ModelMeta& meta) override;
    void calculateMatrix() const override;
    void calculateWorldMatrix_() const override;
    // Both bits for a node of a registered class (an unregistered subclass
    // may replace either function) without constraints; MarkedHere only
    // with constraints.
    u8 treeKind_() const override;

    // Places the node so its world matrix becomes `world`.
    void setWorldMatrix(Matrix_float const& world);
    void setLocalMatrix(Matrix_float const& local);
    void setTranslation(Tuple3_float const& translation);
    // The transform-change marking: 0xFFFF unless those bits are all set.
    void transformChanged()
    {
        if ((dirtyFlags() & TransformDirty) != TransformDirty)
            setDirty_(TransformDirty);
    }
    // The local matrix, in the tree's arrays: the reference holds until the
    // next addChild or remove in the node's tree.
    Matrix_float& localMatrix() { return tree_->local[treeIndex_]; }
    const Matrix_float& localMatrix() const { return tree_->local[treeIndex_]; }

    // Takes ownership; appended to the list.
    void addConstraint(TransformableConstraint& constraint);
    // Copies the space part and the local matrix; no constraints, children,
    // links or renderable. The target's caches go stale.
    void copyTo_(Transformable& target, unsigned flags) const;

    TransformableConstraint* firstConstraint = nullptr;
    TransformableConstraint* lastConstraint = nullptr;

private:
    void applyConstraints(Matrix_float& local) const;
};

// Nodes advanced every frame (a second base, beside the node's own).
class Processable {
public:
    virtual ~Processable() = default;
    virtual void initialize() {}
    virtual void reset() = 0;
    virtual void process(float dt) = 0;
    virtual void processVisible(float dt, const Camera&) { process(dt); }
    void addTo(ModelMeta& meta) { meta.addProcessable(*this); }
};

// The materials a model keeps by themselves. The node never enters a scene.
class Transformable_MaterialLib
    : public TypeInfoableDerived<Transformable_MaterialLib, SpaceDerivedInfo, Transformable> {
    using Base = TypeInfoableDerived<Transformable_MaterialLib, SpaceDerivedInfo, Transformable>;

public:
    static constexpr u32 TypeId = 0x1005;

    Transformable_MaterialLib() = default;
    // The transformable record, then the material list.
    Transformable_MaterialLib(InputStream& stream, ModelMeta& meta);

    // The list points at the copy's materials: each material is replaced by
    // the entry of `to` at the index it has in `from` (absent: fatal).
    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    void addTo(ModelMeta& meta) override;
    // The node never enters a scene.
    void addTo(Scene&) override {}
    void removeFrom(Scene&) override {}

    MaterialLib materialLib;
};

// Releases a node that failed to load: out of the tables, deleted.
Space* finishLoading(Space* node, ModelMeta& meta);

template <class T>
Space* SpaceLoader<T>::create(InputStream& stream, ModelMeta& meta) const
{
    return finishLoading(new T(stream, meta), meta);
}

} // namespace Fp

// The family's descriptor (defined in Space.cpp), declared here so that every
// unit using it before its definition sees the specialisation.
template <>
const Fp::SpaceInfo TypeInfoableRoot<Fp::Space, Fp::SpaceInfo>::m_stypeInfo;

// Markers of the scene modules: referring to them keeps the modules, and
// with them their type records, in a program. `all` is their AND; nothing
// reads it.
namespace ForceLink::Fp {
extern const unsigned char light;
extern const unsigned char camera;
extern const unsigned char transformable_sphere;
extern const unsigned char transformable_materialLib;
extern const unsigned char transformable_corneredUnitCube;
extern const unsigned char transformable_maxBox;
extern const unsigned char transformable_maxCapsule;
extern const unsigned char transformable_maxRectangle;
extern const unsigned char transformable_lineStrips3;
extern const unsigned char transformable_mesh;
extern const unsigned char multiStreamStaticMesh;
extern const unsigned char forceField;
extern const unsigned char sprite;
extern const unsigned char particleSystem;
// Skinning, general meshes, splines and the dynamic renderable.
extern const unsigned char joint;
extern const unsigned char multiStreamSkeletalMesh;
extern const unsigned char generalMesh;
extern const unsigned char meshSurfaceModifiers;
extern const unsigned char transformable_spline3;
extern const unsigned char simpleDynamicRenderable;
extern unsigned char all;
} // namespace ForceLink::Fp

} // namespace Qe
