// Skeletons, joints and the skeleton collection: loading with its checks,
// the one-pass joint matrices, the palette, the animatable forms, copies.
#include "qe/Skeleton.h"

#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/Stream.h"

#include "AffineLanes.h"
#include "ArraySizing.h"

#include <cstring>

namespace Qe {
namespace Fp {

namespace {

// Turns the local matrices of a bone hierarchy into joint matrices and then into the vertex
// matrices used for skinning, on demand. Loading fills the locals and inverse bind matrices, and
// joint nodes then claim bones, so a model's skeleton collection must be loaded before its joints.
// The animation setters write a bone's local matrix and raise stale flags, and updateOn or a
// joint's world-matrix request does the recalculation. Skeleton and joint point at each other: the
// joint holds a share of the skeleton, while the skeleton keeps a plain pointer that detach must
// clear.
const SpaceLoader<Joint> jointCreator;

class SkeletonCollection_creator : public ModelComponent_creator {
public:
    ModelComponent* create() const override { return new ModelComponentCollection_Skeleton; }
    ModelComponent* create(InputStream& stream, ModelMeta& meta) const override
    {
        // A half-loaded collection is deleted here, so the caller receives either a complete one
        // or null.
        auto* collection = new ModelComponentCollection_Skeleton;
        if (!collection->load(stream, meta)) {
            delete collection;
            return nullptr;
        }
        return collection;
    }
};

// "Fp::ModelComponentCollection<Fp::Skeleton, false>": id 0, never loaded.
class AbstractSkeletonCollection_creator : public ModelComponent_creator {
public:
    ModelComponent* create() const override
    {
        fatal("ModelComponentCollection<Fp::Skeleton, false> cannot be created");
    }
    ModelComponent* create(InputStream&, ModelMeta&) const override
    {
        log_scene.write(ERROR, "model components: a record names the abstract skeleton collection");
        return nullptr;
    }
};

const SkeletonCollection_creator skeletonCollectionCreator;
const AbstractSkeletonCollection_creator abstractSkeletonCollectionCreator;

// Reads sixteen big-endian floats in storage order. On a short read the matrix is left partly
// overwritten, so callers must give up on false.
bool readMatrix_be(InputStream& stream, Matrix_float& m)
{
    for (float& f : m.m)
        if (!stream.read_be_float(f))
            return false;
    return true;
}

} // namespace

// ---- Skeleton ---------------------------------------------------------------------

Skeleton::~Skeleton() = default;

// The data holds the count, then all inverse bind matrices, then all bone records, hence the two
// separate loops. On false the skeleton is only partly filled and must be discarded.
bool Skeleton::load(InputStream& stream, ModelMeta& meta)
{
    Animatable::load(stream, meta);
    // The product is taken in 64 bits because the largest accepted count, 0x00FFFFFF, times 132
    // exceeds a signed 32-bit integer. Testing before setNJoints keeps a bad count from causing a
    // huge allocation.
    s32 n = 0;
    // 64 bytes per inverse bind matrix and 68 per bone record.
    if (!stream.read_s32(n) || n < 0 || n > 0x00FFFFFF || !stream.mayHold_(s64(n) * 132)) {
        log_scene.write(ERROR, "skeleton: the bone count is larger than the data left");
        return false;
    }
    setNJoints(n);
    for (int i = 0; i < n; ++i) {
        // setNJoints leaves this array alone when the count is unchanged, so claims from an
        // earlier load are dropped here.
        joints[i] = nullptr;
        if (!readMatrix_be(stream, inverseBindMatrices[i])) {
            log_scene.write(ERROR, "skeleton: the data ends inside an inverse bind matrix");
            return false;
        }
    }
    for (int i = 0; i < n; ++i) {
        JointLocal& bone = jointLocals[i];
        if (!readMatrix_be(stream, bone.localMatrix) || !stream.read_s32(bone.parentIndex)) {
            log_scene.write(ERROR, "skeleton: the data ends inside bone %n", i);
            return false;
        }
        // Parents come before their children: the one-pass computation
        // reads the parent's joint matrix.
        if (i > 0 && (bone.parentIndex < 0 || bone.parentIndex >= i)) {
            log_scene.write(ERROR, "skeleton: bone %n names parent %n, which does not come before it", i,
                            bone.parentIndex);
            return false;
        }
    }
    staleFlags = 0xFFFFFFFFu;
    return true;
}

// An unchanged count keeps the joints' claims, and any other count drops them all. The null
// entries matter, since a null marks a bone as unclaimed for the joint loader and for
// calculateJointMatrices_.
void Skeleton::setNJoints(int n)
{
    if (joints.count != n) {
        joints.destroy();
        joints.resize(n);
        for (Joint*& j : joints)
            j = nullptr;
    }
    sizeArray(jointLocals, n);
    sizeArray(inverseBindMatrices, n);
    sizeArray(jointMatrices, n);
    sizeArray(vertexMatrices, n);
}

// The copy starts with no joints attached; Joint::copyTo_ attaches the copied nodes later. The
// computed matrices are not copied, so everything is marked stale to have them rebuilt on first
// use.
Skeleton* Skeleton::clone() const
{
    auto* copy = new Skeleton;
    copy->setNJoints(nJoints());
    for (int i = 0; i < nJoints(); ++i) {
        copy->jointLocals[i] = jointLocals[i];
        copy->inverseBindMatrices[i] = inverseBindMatrices[i];
    }
    copy->staleFlags = 0xFFFFFFFFu;
    return copy;
}

// Walks the bones once in index order, which works only because load insists on parentIndex < i.
// With parents {root, 0, 1}, bone 2 reads jointMatrices[1], finished one step earlier.
void Skeleton::calculateJointMatrices_()
{
    const int n = nJoints();
    if (n > 0) {
        Joint* root = joints[0];
        // The root bone hangs below whatever node holds its joint, so that node's world matrix
        // places the whole skeleton. Without a root joint or a parent node, the result stays in
        // the skeleton's own space.
        const Space* parent = root ? root->parent : nullptr;
        if (parent) {
            affineProduct(jointMatrices[0], jointLocals[0].localMatrix, parent->getWorldMatrix());
        } else {
            jointMatrices[0] = jointLocals[0].localMatrix;
        }
        if (root)
            root->dirtyFlags() &= ~0x100u;
        // Bones that no joint node claimed still need their matrix, for their children and for the
        // vertex matrices; only the flag update is skipped for them.
        for (int i = 1; i < n; ++i) {
            affineProduct(jointMatrices[i], jointLocals[i].localMatrix, jointMatrices[jointLocals[i].parentIndex]);
            if (joints[i])
                joints[i]->dirtyFlags() &= ~0x100u;
        }
    }
    staleFlags &= ~JointMatricesStale;
}

// Each entry first takes a vertex from bind pose into bone space, then out through the current
// joint matrix. A bone still in its bind pose yields the identity, leaving its vertices where they
// were. Joint matrices must be current first.
void Skeleton::calculateVertexMatrices_()
{
    if (staleFlags & JointMatricesStale)
        calculateJointMatrices_();
    for (int i = 0; i < nJoints(); ++i)
        affineProduct(vertexMatrices[i], inverseBindMatrices[i], jointMatrices[i]);
    staleFlags &= ~VertexMatricesStale;
}

IString Skeleton::animatableName() const
{
    fatal("Skeleton::animatableName: a skeleton has no name");
}

void Skeleton::addTo(MorphemeInstance&)
{
    fatal("Skeleton: a skeleton cannot join a morpheme instance");
}

// Value indices run four to a bone: 9 gives bone 2, with 1 left over as the component. Bone is
// written even when the answer is false, so callers must test the result before using it.
bool Skeleton::boneOf(int valueIndex, int& bone) const
{
    bone = valueIndex >> 2;
    return valueIndex >= 0 && bone < nJoints();
}

// Every setter ends here after writing a local matrix. An attached joint is marked too, so its
// cached world matrix is recalculated; one already entirely dirty needs no second mark.
void Skeleton::boneChanged(int bone)
{
    staleFlags |= JointMatricesStale | VertexMatricesStale;
    Joint* joint = joints[bone];
    if (joint && joint->dirtyFlags() != Space::AllDirty)
        joint->setDirty_(Space::AllDirty);
}

void Skeleton::animatableSet(int valueIndex, float value)
{
    int bone = 0;
    if (!boneOf(valueIndex, bone))
        return;
    // The low two bits choose the translation component: index 9 writes m[13], the y translation,
    // of bone 2.
    jointLocals[bone].localMatrix.m[12 + (valueIndex & 3)] = value;
    boneChanged(bone);
}

void Skeleton::animatableSet(int valueIndex, Quaternion_float const& rotation)
{
    int bone = 0;
    if (!boneOf(valueIndex, bone))
        return;
    rotation.setRotationTo(jointLocals[bone].localMatrix);
    boneChanged(bone);
}

void Skeleton::animatableSet(int valueIndex, Matrix_float const& local)
{
    int bone = 0;
    if (!boneOf(valueIndex, bone))
        return;
    jointLocals[bone].localMatrix = local;
    boneChanged(bone);
}

// Takes four rows of three floats and supplies the fourth column as 0, 0, 0, 1, so f[9] to f[11]
// become the translation at m[12] to m[14].
void Skeleton::animatableSet_3x4(int valueIndex, float const* f)
{
    int bone = 0;
    if (!boneOf(valueIndex, bone))
        return;
    jointLocals[bone].localMatrix = Matrix_float{{f[0], f[1], f[2], 0, f[3], f[4], f[5], 0, f[6], f[7], f[8], 0,
                                                  f[9], f[10], f[11], 1}};
    boneChanged(bone);
}

// However many bones were changed since the last call, the matrices are computed once here, and
// not at all when nothing changed.
void Skeleton::updateOn(GraphicsContext&)
{
    if (staleFlags & VertexMatricesStale)
        calculateVertexMatrices_();
}

// ---- Joint --------------------------------------------------------------------------

Joint::Joint() = default;

// A constructor cannot return failure, so problems are reported through readFailed. The base part
// reads the node record first, and the bone is claimed only after all checks have passed.
Joint::Joint(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    if (readFailed)
        return;
    const auto fail = [&](const char* what) {
        log_scene.write(ERROR, "joint: %n", what);
        readFailed = true;
    };
    s32 skeletonIndex = 0, bone = 0;
    if (!stream.read_s32(skeletonIndex) || !stream.read_s32(bone)) {
        fail("the data ends before the skeleton and bone indices");
        return;
    }
    auto* collection = static_cast<ModelComponentCollection_Skeleton*>(
        meta.findModelComponentByTypeId(ModelComponentCollection_Skeleton::TypeId));
    if (!collection) {
        fail("the model has no skeleton collection");
        return;
    }
    if (skeletonIndex < 0 || skeletonIndex >= collection->items.count || !collection->items[skeletonIndex]) {
        fail("the skeleton index is outside the model's skeleton collection");
        return;
    }
    Skeleton& s = *collection->items[skeletonIndex];
    if (bone < 0 || bone >= s.nJoints()) {
        fail("the bone index is outside the skeleton");
        return;
    }
    // A skeleton has one joint pointer per bone, so a second claim would push the first joint out
    // of the table while it still believed itself attached.
    if (s.joints[bone]) {
        fail("another joint already claimed the bone");
        return;
    }
    attach(s, bone);
}

Joint::~Joint()
{
    detach();
}

// The slot is cleared only if it still names this joint, because a later attach may have given the
// bone to another one. The range test covers a skeleton that has been resized since.
void Joint::detach()
{
    if (!skeleton)
        return;
    if (jointIndex >= 0 && jointIndex < skeleton->joints.count && skeleton->joints[jointIndex] == this)
        skeleton->joints[jointIndex] = nullptr;
    skeleton.reset();
}

// The bone must be within the skeleton; that is not tested here.
void Joint::attach(Skeleton& s, int bone)
{
    // If this joint holds the last share of the same skeleton, detach would destroy it while s
    // still refers to it. The extra share keeps it alive.
    SharedPointer<Skeleton> keep(&s);
    detach();
    skeleton = keep;
    jointIndex = bone;
    s.joints[bone] = this;
    s.staleFlags = 0xFFFFFFFFu;
}

// Value 0, the transform, belongs to the skeleton: joint 5 turns it into 20, which boneOf maps
// back to bone 5. Other indices stay with the node.
Animatable* Joint::animatableForward(int& valueIndex)
{
    if (valueIndex == 0 && skeleton) {
        valueIndex = 4 * jointIndex;
        return skeleton.get();
    }
    return this;
}

Space* Joint::clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const
{
    auto* copy = new Joint;
    copyTo_(*copy, flags, from, to);
    return copy;
}

// Skeletons are matched by position: one at index 2 in the source collection is replaced by index
// 2 in the destination. The destination's skeletons must therefore be in place before its joints
// are copied.
void Joint::copyTo_(Joint& target, unsigned flags, const ModelMeta& from, ModelMeta& to) const
{
    Space::copyTo_(target, flags);
    target.jointIndex = jointIndex;
    if (!skeleton)
        return;
    auto* source =
        static_cast<ModelComponentCollection_Skeleton*>(from.findModelComponentByTypeId(ModelComponentCollection_Skeleton::TypeId));
    auto* destination =
        static_cast<ModelComponentCollection_Skeleton*>(to.findModelComponentByTypeId(ModelComponentCollection_Skeleton::TypeId));
    const int index = source ? source->indexOf(*skeleton) : -1;
    if (index < 0 || !destination || index >= destination->items.count)
        fatal("Joint::copyTo_: the joint's skeleton is not in the source model's skeleton collection");
    target.attach(*destination->items[index], jointIndex);
}

void Joint::addTo(ModelMeta& meta)
{
    meta.addSpace(*this);
    if (skeleton)
        static_cast<ModelComponentCollection_Skeleton*>(meta.addModelComponent(ModelComponentCollection_Skeleton::TypeId))
            ->add(*skeleton);
}

// Any mark makes the whole skeleton stale, because the root's matrix includes the world matrix
// above it and every other bone builds on the root.
void Joint::setDirty_(u32 mask)
{
    Space::setDirty_(mask);
    if (skeleton)
        skeleton->staleFlags = 0xFFFFFFFFu;
}

void Joint::calculateWorldMatrix_() const
{
    if (!skeleton) {
        worldMatrix_() = parent ? parent->getWorldMatrix() : Matrix_float::identity;
        return;
    }
    // One recalculation covers all bones, so the skeleton's other joints then find their matrices
    // ready.
    if (skeleton->staleFlags & Skeleton::JointMatricesStale)
        skeleton->calculateJointMatrices_();
    worldMatrix_() = skeleton->jointMatrices[jointIndex];
}

// ---- ModelComponentCollection_Skeleton ---------------------------------------------------

bool ModelComponentCollection_Skeleton::load(InputStream& stream, ModelMeta& meta)
{
    s32 count = 0;
    // Each skeleton needs at least the four bytes of its bone count, which bounds the count before
    // memory is reserved.
    if (!stream.read_s32(count) || count < 0 || !stream.mayHold_(s64(count) * 4)) {
        log_scene.write(ERROR, "skeleton collection: the count is larger than the data left");
        return false;
    }
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto* skeleton = new Skeleton;
        // The share is taken before loading, so a skeleton that fails halfway is still released
        // with the collection.
        made.add(SharedPointer<Skeleton>(skeleton));
        items.add(skeleton);
        if (!skeleton->load(stream, meta)) {
            log_scene.write(ERROR, "skeleton collection: skeleton %n is malformed", i);
            return false;
        }
    }
    return true;
}

void ModelComponentCollection_Skeleton::addTo(ModelMeta& meta)
{
    for (Skeleton* s : items)
        if (s)
            s->Animatable::addTo(meta);
}

// Adding is idempotent: the joints of one skeleton each call this and get the same index back.
int ModelComponentCollection_Skeleton::add(Skeleton& skeleton)
{
    const int index = indexOf(skeleton);
    if (index >= 0)
        return index;
    items.add(&skeleton);
    return items.count - 1;
}

int ModelComponentCollection_Skeleton::indexOf(const Skeleton& skeleton) const
{
    for (int i = 0; i < items.count; ++i)
        if (items[i] == &skeleton)
            return i;
    return -1;
}

} // namespace Fp

namespace {
const Fp::ModelComponentDerivedInfo skeletonCollectionBaseInfo{
    0, "Fp::ModelComponentCollection<Fp::Skeleton, false>",
    const_cast<Fp::ModelComponentInfo&>(Fp::ModelComponent::m_stypeInfo), Fp::abstractSkeletonCollectionCreator};
} // namespace

template <>
const Fp::ModelComponentDerivedInfo
    TypeInfoableDerived<Fp::ModelComponentCollection_Skeleton, Fp::ModelComponentDerivedInfo,
                        Fp::ModelComponent>::m_stypeInfo{Fp::ModelComponentCollection_Skeleton::TypeId,
                                                         "Fp::ModelComponentCollection_Skeleton",
                                                         const_cast<Fp::ModelComponentDerivedInfo&>(
                                                             skeletonCollectionBaseInfo),
                                                         Fp::skeletonCollectionCreator};

template <>
const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::Joint, Fp::SpaceDerivedInfo, Fp::Space>::m_stypeInfo{
    Fp::Joint::TypeId, "Fp::Joint", const_cast<Fp::SpaceInfo&>(Fp::Space::m_stypeInfo), Fp::jointCreator};

namespace ForceLink::Fp {
// Without extern a namespace-scope constant would have internal linkage, and other code could not
// refer to it to pull this object file, with its static type records, into the link.
extern const unsigned char joint = 1;
} // namespace ForceLink::Fp

} // namespace Qe
