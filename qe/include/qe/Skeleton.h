#pragma once
// Skeletons and joints. A skinned model keeps its bones twice: as Joint
// nodes in the tree (so a bone can be found by name, carry attachments and
// give its world matrix) and as one Skeleton, a flat table of every bone's
// local matrix, parent index and inverse bind matrix that computes all joint
// matrices in one pass (parents come before children) and, from them, the
// vertex-matrix palette the skinned meshes draw with.
//
// A joint owns no transform: its local matrix is its bone's record in the
// skeleton, and its world matrix is copied from the skeleton's joint
// matrices. Values a clip sends to a joint go to the skeleton.
//
// The model's skeletons live in its skeleton collection (component 0xB100),
// which joints, skeletal meshes and skin modifiers address by position.
// Skeleton records come from model files: counts are checked against the
// bytes left, parent and bone indices against the skeleton, and a malformed
// record fails the model's load.
#include "qe/Animatable.h"
#include "qe/Bitmap.h"
#include "qe/SharedPointer.h"
#include "qe/Space.h"

namespace Qe {
namespace Fp {

class Joint;

class Skeleton : public Animatable, public UpdateableGraphicsResource, public VSharedObject {
public:
    // Bits of staleFlags.
    static constexpr u32 JointMatricesStale = 0x1;
    static constexpr u32 VertexMatricesStale = 0x2;

    struct JointLocal {
        Matrix_float localMatrix = Matrix_float::identity;
        s32 parentIndex = -1;
    };

    Skeleton() = default;
    ~Skeleton() override;

    // The skeleton record: bone count, the inverse bind matrices
    // (big-endian), then per bone its local matrix (big-endian) and parent
    // index (little-endian). False on malformed data (logged).
    bool load(InputStream& stream, ModelMeta& meta);
    // Arrays whose count differs from n are replaced by n new entries; those
    // of the right size stay as they are.
    void setNJoints(int n);
    int nJoints() const { return jointLocals.count; }
    // The same bones, no joints yet (the cloned joints fill them).
    Skeleton* clone() const;
    void calculateJointMatrices_();
    void calculateVertexMatrices_();
    // The palette, recomputed when stale.
    const DynamicArray<Matrix_float>& getVertexMatrices()
    {
        if (staleFlags & VertexMatricesStale)
            calculateVertexMatrices_();
        return vertexMatrices;
    }

    // Clips reach a skeleton through its joints or by table index.
    u32 animatableCategory() const override { return AnimatableCategory_Skeleton; }
    IString animatableName() const override;
    using Animatable::animatableSet;
    // Value index = 4 * bone + component; a bone outside the skeleton is
    // ignored. A float sets translation component 0..2 (3 reaches m15).
    void animatableSet(int valueIndex, float value) override;
    void animatableSet(int valueIndex, Quaternion_float const& rotation) override;
    // The whole local matrix; the parent index stays.
    void animatableSet(int valueIndex, Matrix_float const& local) override;
    void animatableSet_3x4(int valueIndex, float const* values) override;
    void addTo(MorphemeInstance& instance) override;
    using Animatable::addTo;

    void upload(GraphicsContext&, bool) override {}
    void removeFrom(GraphicsContext&) override {}
    int sizeInMainMemory() const override { return 0; }
    // The scene's per-frame update: the palette when stale.
    void updateOn(GraphicsContext& context) override;

    DynamicArray<Joint*> joints;  // not owned; entries may be empty
    DynamicArray<JointLocal> jointLocals;
    DynamicArray<Matrix_float> inverseBindMatrices;
    DynamicArray<Matrix_float> jointMatrices;
    DynamicArray<Matrix_float> vertexMatrices;
    u32 staleFlags = 0xFFFFFFFFu;

private:
    // Marks both caches stale and the bone's joint node dirty.
    void boneChanged(int bone);
    bool boneOf(int valueIndex, int& bone) const;
};

class Joint : public TypeInfoableDerived<Joint, SpaceDerivedInfo, Space> {
    using Base = TypeInfoableDerived<Joint, SpaceDerivedInfo, Space>;

public:
    static constexpr u32 TypeId = 0x1030;

    // No skeleton; the local matrix is the identity.
    Joint();
    // The node record, then the skeleton index and the bone index. A model
    // without a skeleton collection, an index outside it or a bone another
    // joint already claimed makes the record malformed.
    Joint(InputStream& stream, ModelMeta& meta);
    // Lets go of its bone and its skeleton.
    ~Joint() override;

    // Value index 0 goes to the skeleton as 4 * jointIndex.
    Animatable* animatableForward(int& valueIndex) override;
    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    // Registers the node as a space (not as an animatable) and lists its
    // skeleton in the model's skeleton collection.
    void addTo(ModelMeta& meta) override;
    // A joint never enters a scene.
    void addTo(Scene&) override {}
    void removeFrom(Scene&) override {}
    // Also marks the whole skeleton stale.
    void setDirty_(u32 mask) override;
    void calculateMatrix() const override {}
    void calculateWorldMatrix_() const override;

    // The copy takes the skeleton at the same position of the copy's
    // collection as this joint's skeleton has in the source's.
    void copyTo_(Joint& target, unsigned flags, const ModelMeta& from, ModelMeta& to) const;
    // Claims `bone` of `skeleton` (releasing any previous one).
    void attach(Skeleton& skeleton, int bone);

    SharedPointer<Skeleton> skeleton;
    s32 jointIndex = 0;

private:
    void detach();
};

class ModelComponentCollection_Skeleton
    : public TypeInfoableDerived<ModelComponentCollection_Skeleton, ModelComponentDerivedInfo, ModelComponent> {
public:
    static constexpr u32 TypeId = 0xb100;

    // u32 count, then the skeleton records. False on malformed data (logged).
    bool load(InputStream& stream, ModelMeta& meta);
    // Every skeleton joins the model's animatable table.
    void addTo(ModelMeta& meta) override;
    // The skeleton's position, appended when new.
    int add(Skeleton& skeleton);
    // The position of the skeleton, -1 when absent.
    int indexOf(const Skeleton& skeleton) const;

    DynamicArray<Skeleton*> items;
    // Skeletons this collection made (loaded or cloned): a reference each
    // while the collection lives, so one no joint claims dies with it.
    DynamicArray<SharedPointer<Skeleton>> made;
};

} // namespace Fp

template <>
const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::Joint, Fp::SpaceDerivedInfo, Fp::Space>::m_stypeInfo;
template <>
const Fp::ModelComponentDerivedInfo TypeInfoableDerived<Fp::ModelComponentCollection_Skeleton,
                                                        Fp::ModelComponentDerivedInfo, Fp::ModelComponent>::m_stypeInfo;

} // namespace Qe
