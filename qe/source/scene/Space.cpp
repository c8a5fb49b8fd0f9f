// Scene-tree nodes: the node record, the tree, stale-cache marking, world
// matrices, visibility, copies, and the material-library node.
#include "qe/Space.h"

#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/Stream.h"
#include "qe/TransformableConstraint.h"

#include "AffineLanes.h"

#include <cstring>

namespace Qe {
namespace Fp {

namespace {

// Maintains the scene tree: parent, child and sibling links, cached world matrices and visibility,
// and the loading and copying of nodes. Changes only set dirty flags, and the caches are rebuilt
// later, parents before children. The links live in the nodes, while local matrices and flags live
// in a SpaceTree shared by all nodes under one root, so linking and unlinking must always update
// both. Loading constructors register the node with the model first and report trouble through
// readFailed, which finishLoading turns into removal and a null result.
const Space_creator spaceCreator;
const SpaceLoader<Transformable> transformableCreator;
const SpaceLoader<Transformable_MaterialLib> materialLibCreator;

} // namespace

// Returning null after logging lets the loader reject the record without any node having been
// made.
Space* Space_creator::create(InputStream&, ModelMeta&) const
{
    log_scene.write(ERROR, "model: a record names an abstract node class, which cannot be loaded");
    return nullptr;
}

// The node registered itself with the model while reading, so it must be dropped there before
// deletion, or the model would keep a dangling pointer.
Space* finishLoading(Space* node, ModelMeta& meta)
{
    if (!node->readFailed)
        return node;
    meta.dropSpace_(*node);
    delete node;
    return nullptr;
}

// ---- Space ------------------------------------------------------------------

Space::Space() = default;

Space::Space(InputStream& stream, ModelMeta& meta) : Animatable(stream, meta)
{
    readRecord(stream, meta);
}

// Reads the part of the record common to all nodes, in fixed order. Each length is checked against
// the data left before memory is allocated for it.
void Space::readRecord(InputStream& stream, ModelMeta& meta)
{
    // Registration comes first so that the error messages can name the node by index; a failed
    // node is taken out again by finishLoading.
    const int index = meta.addSpace(*this);
    const auto fail = [&](const char* what) {
        log_scene.write(ERROR, "node %n: %n", index, what);
        readFailed = true;
    };
    u32 state = 0;
    u32 unused = 0;
    u8 nameLength = 0;
    if (!stream.read_u32(state) || !stream.read_u32(unused) || !stream.read_u8(nameLength))
        return fail("the data ends inside the node's state words");
    // Bit 0 of the state word means hidden, so a state of 1 gives visible = 0.
    visible = (state & 1) ? 0 : 1;
    // A length of 255 means that no name follows. The longest real name is thus 254 bytes, which
    // exactly fills the buffer; the length is passed along because the text has no terminator.
    if (nameLength != 255) {
        char text[254];
        if (stream.read(text, nameLength) != nameLength)
            return fail("the data ends inside the name");
        name.set(text, nameLength);
    }
    u32 textLength = 0;
    if (!stream.read_u32(nodeFlags) || !stream.read_u32(userFlags) || !stream.read_u32(textLength))
        return fail("the data ends inside the node's flags");
    // All bits set means no properties at all, whereas 0 means an empty text. Lengths above
    // 0x7FFFFFFF would turn negative in the cast to int.
    if (textLength != 0xFFFFFFFFu) {
        if (textLength > 0x7FFFFFFFu || !stream.mayHold_(textLength))
            return fail("the user properties are longer than the data left");
        const int n = static_cast<int>(textLength);
        DynamicArray<char> text;
        text.resize(n);
        if (n > 0 && stream.read(text.items, n) != n)
            return fail("the data ends inside the user properties");
        userProperties.set(n ? text.items : "", n);
    }
    u32 dataLength = 0;
    if (!stream.read_u32(dataLength))
        return fail("the data ends before the user data");
    if (dataLength > 0) {
        if (dataLength > 0x7FFFFFFFu || !stream.mayHold_(dataLength))
            return fail("the user data is longer than the data left");
        // The buffer belongs to the node before it is filled, so the destructor frees it even if
        // the read falls short.
        userData = new u8[dataLength];
        userDataLength = static_cast<s32>(dataLength);
        if (stream.read(userData, userDataLength) != userDataLength)
            return fail("the data ends inside the user data");
    }
}

// Children are detached, not deleted: each becomes the root of its own tree. Once parent and
// children are gone, this node is alone in its tree, and only then may the tree be deleted.
Space::~Space()
{
    if (parent)
        remove();
    while (firstChild)
        firstChild->remove();
    // Each dependent is unlinked before it is told, so the loop advances whatever spaceDied does
    // with the dependent, and its links no longer lead here.
    while (firstDependent) {
        SpaceDependent* dependent = firstDependent;
        removeDependent(*dependent);
        dependent->spaceDied(*this);
    }
    delete[] userData;
    delete tree_;
}

void Space::animatableSet(int, bool value)
{
    setVisible(value);
}

// The threshold is exclusive: 0.5 hides the node and 0.6 shows it.
void Space::animatableSet(int, float value)
{
    setVisible(value > 0.5f);
}

void Space::setVisible(bool shown)
{
    const u8 v = shown ? 1 : 0;
    if (v == visible)
        return;
    visible = v;
    // A node's visibility is refreshed only after its parent's, so below a dirty node there is no
    // clean one left to mark, and a second pass can be skipped.
    if (!(dirtyFlags() & VisibilityDirty))
        setDirty_(VisibilityDirty);
}

void Space::addTo(ModelMeta& meta)
{
    meta.addSpace(*this);
    meta.addAnimatable(*this);
}

// Answers for the ancestors only; the node's own visible flag is not consulted. The walk stops at
// the first hidden ancestor and reads the flags directly instead of the cached visibility.
bool Space::childVisible_(const Camera& camera, const Space*) const
{
    if (!parent)
        return true;
    if (!parent->visible)
        return false;
    return parent->childVisible_(camera, this);
}

void Space::setDirty_(u32 mask)
{
    tree_->mark(treeIndex_, mask);
}

// Nodes of the RefreshedHere kind are handled entirely by the tree. Others compute through their
// own calculateWorldMatrix_, after which only the world-matrix bit is cleared, leaving other stale
// caches marked.
void Space::refreshWorldMatrix_() const
{
    SpaceTree& t = *tree_;
    if (t.kindOf(treeIndex_) & SpaceTree::RefreshedHere) {
        t.refresh(treeIndex_);
        return;
    }
    calculateWorldMatrix_();
    t.flags[treeIndex_] &= ~WorldMatrixDirty;
}

// Appends the child at the end of the list. The child must be the root of a different tree.
void Space::addChild(Space& child)
{
    if (child.parent)
        fatal("Space::addChild: the node already has a parent");
    // This prevents cycles. If A has child B, then B.addChild(A) finds A without a parent, but
    // both share one tree, so the call is refused. Adding a node to itself is caught likewise.
    if (child.tree_ == tree_)
        fatal("Space::addChild: the node is the root of this node's own tree");
    tree_->graft(treeIndex_, *child.tree_);
    child.parent = this;
    child.prevSibling = lastChild;
    child.nextSibling = nullptr;
    if (lastChild)
        lastChild->nextSibling = &child;
    else
        firstChild = &child;
    lastChild = &child;
    // The whole moved subtree now depends on a new parent. A child that is already entirely dirty
    // needs no further marking.
    if (child.dirtyFlags() != AllDirty)
        child.setDirty_(AllDirty);
}

// Unlinks the node with its subtree intact and does not delete it. Calling it on a root does
// nothing.
void Space::remove()
{
    if (!parent)
        return;
    // Both neighbours are patched before this node's own links are cleared, since those links are
    // what locates them. A missing neighbour means the parent's first or last pointer must move
    // instead.
    if (prevSibling)
        prevSibling->nextSibling = nextSibling;
    else
        parent->firstChild = nextSibling;
    if (nextSibling)
        nextSibling->prevSibling = prevSibling;
    else
        parent->lastChild = prevSibling;
    parent = prevSibling = nextSibling = nullptr;
    tree_->cut(treeIndex_);
    if (dirtyFlags() != AllDirty)
        setDirty_(AllDirty);
}

// Climbs until it meets a clean ancestor or the root, then combines on the way back: a node with
// visible 1 under a parent with effectiveVisible 0 gets 0.
void Space::calculateVisibilityCache_() const
{
    dirtyFlags() &= ~VisibilityDirty;
    if (!parent) {
        effectiveVisible = visible;
        return;
    }
    if (parent->dirtyFlags() & VisibilityDirty)
        parent->calculateVisibilityCache_();
    effectiveVisible = (visible && parent->effectiveVisible) ? 1 : 0;
}

// The links are stored in the dependent itself, so nothing is allocated, but a dependent can be in
// only one node's list at a time.
void Space::addDependent(SpaceDependent& dependent)
{
    dependent.nextDependent = nullptr;
    dependent.previousDependent = lastDependent;
    if (lastDependent)
        lastDependent->nextDependent = &dependent;
    else
        firstDependent = &dependent;
    lastDependent = &dependent;
}

void Space::removeDependent(SpaceDependent& dependent)
{
    if (dependent.previousDependent)
        dependent.previousDependent->nextDependent = dependent.nextDependent;
    else if (firstDependent == &dependent)
        firstDependent = dependent.nextDependent;
    else
        return;  // not in this list
    if (dependent.nextDependent)
        dependent.nextDependent->previousDependent = dependent.previousDependent;
    else
        lastDependent = dependent.previousDependent;
    // With its links cleared, removing the dependent a second time reaches the early return above
    // and changes nothing.
    dependent.previousDependent = dependent.nextDependent = nullptr;
}

// Copies the node's own data but no parent, children or dependents. The name is copied only when
// the flag asks for it.
void Space::copyTo_(Space& target, unsigned flags) const
{
    if (flags & CopyFlag_ShareName)
        target.name = name;
    target.nodeFlags = nodeFlags;
    target.userFlags = userFlags;
    std::memcpy(target.applicationArea, applicationArea, sizeof applicationArea);
    target.visible = visible;
    target.renderEnabled = renderEnabled;
    target.userProperties = userProperties;
    // The user data is duplicated so that each node can delete its own. Copying a node onto itself
    // must skip this, as the source would be freed before it was read.
    if (&target != this) {
        delete[] target.userData;
        target.userData = nullptr;
        target.userDataLength = 0;
        if (userDataLength > 0) {
            target.userData = new u8[userDataLength];
            std::memcpy(target.userData, userData, static_cast<size_t>(userDataLength));
            target.userDataLength = userDataLength;
        }
    }
    if (target.dirtyFlags() != AllDirty)
        target.setDirty_(AllDirty);
}

// ---- Transformable ------------------------------------------------------------

Transformable::Transformable() = default;

// After the node record come sixteen floats of local matrix, then constraint records until create
// returns null.
Transformable::Transformable(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    if (readFailed)
        return;
    const int index = meta.addTransformable(*this);
    for (float& value : localMatrix().m)
        if (!stream.read_float(value)) {
            log_scene.write(ERROR, "transformable %n: the data ends inside the local matrix", index);
            readFailed = true;
            return;
        }
    for (;;) {
        // A null result alone would be ambiguous, so this separate flag tells a broken record from
        // the normal end of the list.
        bool malformed = false;
        TransformableConstraint* constraint = TransformableConstraint::create(stream, meta, malformed);
        if (malformed) {
            log_scene.write(ERROR, "transformable %n: a constraint record is malformed", index);
            readFailed = true;
            return;
        }
        if (!constraint)
            break;
        // The node now owns the constraint and deletes it in its destructor.
        addConstraint(*constraint);
    }
}

Transformable::~Transformable()
{
    while (firstConstraint) {
        TransformableConstraint* constraint = firstConstraint;
        // The next pointer must be read before the delete, because it is stored inside the
        // constraint.
        firstConstraint = constraint->nextConstraint;
        delete constraint;
    }
    lastConstraint = nullptr;
}

// Constraints run in the order they were added. The first one also changes what treeKind_ answers,
// so the kind remembered by the tree has to be dropped.
void Transformable::addConstraint(TransformableConstraint& constraint)
{
    constraint.nextConstraint = nullptr;
    constraint.previousConstraint = lastConstraint;
    if (lastConstraint)
        lastConstraint->nextConstraint = &constraint;
    else
        firstConstraint = &constraint;
    lastConstraint = &constraint;
    // Constraints are applied by the node's own refresh.
    tree_->forgetKind(treeIndex_);
    if (!constraint.transformable)
        constraint.transformable = this;
}

// Indices 0 to 2 set the x, y and z translation, so 1 writes m[13]. Index 16 is visibility, and
// others are ignored.
void Transformable::animatableSet(int valueIndex, float value)
{
    if (valueIndex == 16) {
        Space::animatableSet(valueIndex, value);
        return;
    }
    if (valueIndex < 0 || valueIndex > 2)
        return;
    localMatrix().m[12 + valueIndex] = value;
    transformChanged();
}

void Transformable::animatableSet(int, Point3_float const& translation)
{
    localMatrix().setTranslation(translation);
    transformChanged();
}

void Transformable::animatableSet(int, Quaternion_float const& rotation)
{
    rotation.setRotationAndScaleTo(localMatrix());
    transformChanged();
}

// Multiplies the present matrix rather than replacing its scale: applying 2 twice to a unit row
// gives length 4.
void Transformable::animatableSet(int, Scale3_float const& scale)
{
    Matrix_float& local = localMatrix();
    for (int c = 0; c < 4; ++c) {
        local.m[c] *= scale.x;
        local.m[4 + c] *= scale.y;
        local.m[8 + c] *= scale.z;
    }
    transformChanged();
}

void Transformable::animatableSet(int, Matrix_float const& local)
{
    localMatrix() = local;
    transformChanged();
}

void Transformable::animatableSet_3x3(int, Matrix_float const& m)
{
    Matrix_float& local = localMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            local.m[4 * r + c] = m.m[4 * r + c];
    transformChanged();
}

// The input is packed three to a row while the matrix has four, so values[5] goes to m[6]. The
// fourth column keeps its contents.
void Transformable::animatableSet_3x4(int, float const* values)
{
    Matrix_float& local = localMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            local.m[4 * r + c] = values[3 * r + c];
    local.setTranslation(Tuple3_float(values[9], values[10], values[11]));
    transformChanged();
}

void Transformable::addTo(MorphemeInstance&)
{
    fatal("Transformable: a transformable cannot join a morpheme instance");
}

// The copy receives the node data and the local matrix, but no constraints and no place in a tree.
Space* Transformable::clone(unsigned flags, const ModelMeta&, ModelMeta&) const
{
    auto* copy = new Transformable;
    copyTo_(*copy, flags);
    return copy;
}

void Transformable::copyTo_(Transformable& target, unsigned flags) const
{
    Space::copyTo_(target, flags);
    target.localMatrix() = localMatrix();
}

void Transformable::addTo(ModelMeta& meta)
{
    Space::addTo(meta);
    meta.addTransformable(*this);
}

void Transformable::resolveReferences(ModelMeta& meta)
{
    Space::resolveReferences(meta);
    // The loop carries on after a failure so that every unresolved constraint is logged, not just
    // the first.
    for (TransformableConstraint* c = firstConstraint; c; c = c->nextConstraint)
        if (!c->resolveReferences(meta)) {
            log_scene.write(ERROR, "transformable %n: a constraint refers to a node the model lacks", name);
            readFailed = true;
        }
}

// Each constraint receives the matrix left by the one before it, so their order affects the
// result.
void Transformable::applyConstraints(Matrix_float& local) const
{
    for (TransformableConstraint* c = firstConstraint; c; c = c->nextConstraint)
        c->apply(local);
}

void Transformable::calculateMatrix() const
{
    if (!firstConstraint)
        return;
    // Works on a copy, so a constraint that reads this node's local matrix meanwhile sees the
    // stored value and not a half-constrained one.
    Matrix_float local = localMatrix();
    applyConstraints(local);
    // Constraints overwrite the stored local transform (the const is that
    // of a cache refresh).
    tree_->local[treeIndex_] = local;
}

void Transformable::calculateWorldMatrix_() const
{
    if (dirtyFlags() & ConstraintsDirty) {
        // Cleared first: a constraint that reads this node's world matrix
        // (a target inside its own subtree, or the node itself) then finds
        // the constraints applied instead of recursing without end.
        dirtyFlags() &= ~ConstraintsDirty;
        calculateMatrix();
    }
    if (!parent) {
        worldMatrix_() = localMatrix();
        return;
    }
    // Asking the parent brings its matrix up to date first, which climbs as far as needed.
    const Matrix_float& parentWorld = parent->getWorldMatrix();
    affineProduct(worldMatrix_(), localMatrix(), parentWorld);
}

// Tells the tree which work it may do itself. A node with constraints may be marked by the tree
// but must refresh itself, since only calculateWorldMatrix_ applies them. A type that is not exact
// gets 0 and keeps to its own methods.
u8 Transformable::treeKind_() const
{
    if (!typeInfoIsExact())
        return 0;
    return firstConstraint ? SpaceTree::MarkedHere : SpaceTree::MarkedHere | SpaceTree::RefreshedHere;
}

// Finds the local matrix that yields the wanted world matrix: with the parent at x = 10 and a
// target of x = 12, the local translation becomes 2. The parent's world matrix must be invertible.
void Transformable::setWorldMatrix(Matrix_float const& world)
{
    if (!parent) {
        localMatrix() = world;
    } else {
        Matrix_float parentInverse;
        parent->getWorldMatrix().getInverse(parentInverse);
        // World first, then back out of the parent's space.
        multiply(&localMatrix(), &parentInverse, &world);
    }
    transformChanged();
}

void Transformable::setLocalMatrix(Matrix_float const& local)
{
    localMatrix() = local;
    transformChanged();
}

void Transformable::setTranslation(Tuple3_float const& translation)
{
    localMatrix().setTranslation(translation);
    transformChanged();
}

// ---- Transformable_MaterialLib ------------------------------------------------

Transformable_MaterialLib::Transformable_MaterialLib(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    // The library's data follows the constraint list, so it can be read only if everything before
    // it succeeded.
    if (!readFailed && !materialLib.load(stream, meta))
        readFailed = true;
}

// Materials are matched by table position: number 3 in the source model becomes number 3 in the
// target. The target's material table must therefore be filled before its nodes are cloned.
Space* Transformable_MaterialLib::clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const
{
    // Every material is looked up before anything is made.
    DynamicArray<int> indices;
    for (int i = 0; i < materialLib.materials.count; ++i) {
        const int index = from.index(*materialLib.materials[i].get());
        if (index >= to.materials.count)
            fatal("Transformable_MaterialLib::clone: the copy's material table is shorter than the source's");
        indices.add(index);
    }
    auto* copy = new Transformable_MaterialLib;
    copyTo_(*copy, flags);
    for (int i = 0; i < indices.count; ++i)
        copy->materialLib.materials.add(to.materials[indices[i]]);
    return copy;
}

void Transformable_MaterialLib::addTo(ModelMeta& meta)
{
    Transformable::addTo(meta);
    materialLib.addTo(meta);
}

} // namespace Fp

template <>
const Fp::SpaceInfo TypeInfoableRoot<Fp::Space, Fp::SpaceInfo>::m_stypeInfo{Fp::Space::TypeId, "Fp::Space",
                                                                           Fp::spaceCreator};
template <>
const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::Transformable, Fp::SpaceDerivedInfo, Fp::Space>::m_stypeInfo{
    Fp::Transformable::TypeId, "Fp::Transformable", const_cast<Fp::SpaceInfo&>(Fp::Space::m_stypeInfo),
    Fp::transformableCreator};
template <>
const Fp::SpaceDerivedInfo
    TypeInfoableDerived<Fp::Transformable_MaterialLib, Fp::SpaceDerivedInfo, Fp::Transformable>::m_stypeInfo{
        Fp::Transformable_MaterialLib::TypeId, "Fp::Transformable_MaterialLib",
        const_cast<Fp::SpaceDerivedInfo&>(Fp::Transformable::m_stypeInfo), Fp::materialLibCreator};

namespace ForceLink::Fp {
extern const unsigned char transformable_materialLib = 1;
} // namespace ForceLink::Fp

} // namespace Qe
