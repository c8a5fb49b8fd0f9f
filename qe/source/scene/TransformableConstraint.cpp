// Transformable constraints: the record reader and the look-at constraint.
#include "qe/TransformableConstraint.h"

#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/Stream.h"

#include <cmath>

namespace Qe {

// The family's record, defined at the end of the file, is used before it.
template <>
const Fp::TransformableConstraintInfo
    TypeInfoableRoot<Fp::TransformableConstraint, Fp::TransformableConstraintInfo>::m_stypeInfo;

namespace Fp {

namespace {

// Reads two table indices, the transformable's first. They become pointers only in
// resolveReferences.
class LookAt_creator : public TransformableConstraint_creator {
public:
    TransformableConstraint* create(InputStream& stream, ModelMeta&) const override
    {
        s32 transformableIndex = 0;
        s32 targetIndex = 0;
        if (!stream.read_s32(transformableIndex) || !stream.read_s32(targetIndex))
            return nullptr;
        return new TransformableConstraint_LookAt(transformableIndex, targetIndex);
    }
};

const TransformableConstraint_creator constraintCreator;
const LookAt_creator lookAtCreator;

} // namespace

// The null makes TransformableConstraint::create log the record as malformed, so nothing is logged
// here.
TransformableConstraint* TransformableConstraint_creator::create(InputStream&, ModelMeta&) const
{
    return nullptr;
}

// Null alone does not mean failure: type id 0 is a valid record of no constraint and leaves
// malformed false. Callers have to test malformed, and they own the constraint returned.
TransformableConstraint* TransformableConstraint::create(InputStream& stream, ModelMeta& meta, bool& malformed)
{
    malformed = false;
    u32 typeId = 0;
    if (!stream.read_u32(typeId)) {
        log_scene.write(ERROR, "constraints: the data ends before a type id");
        malformed = true;
        return nullptr;
    }
    if (typeId == 0)
        return nullptr;
    const TransformableConstraintInfo* info = m_stypeInfo.findWithCreator(typeId);
    if (!info) {
        log_scene.write(ERROR, "constraints: no constraint class has type id %n", typeId);
        malformed = true;
        return nullptr;
    }
    TransformableConstraint* constraint = info->creator().create(stream, meta);
    if (!constraint) {
        log_scene.write(ERROR, "constraints: the record of %n is malformed", info->name());
        malformed = true;
    }
    return constraint;
}

void TransformableConstraint::spaceChanged()
{
    const u32 bits = Space::WorldMatrixDirty | Space::ConstraintsDirty;
    // The call is skipped only if both bits are already set; with just one of them set, the other
    // would still be missing.
    if (transformable && (transformable->dirtyFlags() & bits) != bits)
        transformable->setDirty_(bits);
}

bool TransformableConstraint::resolveReferences(ModelMeta& meta)
{
    if (transformableIndex < 0 || transformableIndex >= meta.transformables.count) {
        log_scene.write(ERROR, "constraints: transformable index %n is outside the table of %n", transformableIndex,
                        meta.transformables.count);
        // A pointer from an earlier resolve must not outlive a failed one; with null here, apply
        // leaves the matrix alone.
        transformable = nullptr;
        return false;
    }
    transformable = meta.transformables[transformableIndex];
    return true;
}

// ---- look-at ------------------------------------------------------------------

TransformableConstraint_LookAt::~TransformableConstraint_LookAt()
{
    // The target still lists this constraint as a dependent and would otherwise keep a pointer to
    // a deleted object.
    if (target)
        target->removeDependent(*this);
}

void TransformableConstraint_LookAt::spaceDied(Space& space)
{
    // Forgetting the dying target also keeps the destructor from calling removeDependent on it
    // later.
    if (&space == target)
        target = nullptr;
}

TransformableConstraint* TransformableConstraint_LookAt::clone(const ModelMeta& from, ModelMeta&) const
{
    if (!transformable || !target)
        fatal("TransformableConstraint_LookAt::clone: the constraint is not resolved");
    // The copy carries only positions in the tables of `from`, so it must be resolved against
    // tables that keep the same order.
    return new TransformableConstraint_LookAt(from.indexOfTransformable(*transformable), from.indexOfSpace(*target));
}

bool TransformableConstraint_LookAt::resolveReferences(ModelMeta& meta)
{
    // The result is kept rather than returned at once, so the target is relinked even when the
    // transformable is not found.
    const bool transformableFound = TransformableConstraint::resolveReferences(meta);
    // A repeated resolve leaves the old target first, or that one would go on holding this
    // constraint as a dependent.
    if (target) {
        target->removeDependent(*this);
        target = nullptr;
    }
    if (targetIndex < 0 || targetIndex >= meta.spaces.count) {
        log_scene.write(ERROR, "look-at: target index %n is outside the table of %n", targetIndex, meta.spaces.count);
        return false;
    }
    target = meta.spaces[targetIndex];
    target->addDependent(*this);
    return transformableFound;
}

// Overwrites the three axis rows of the local matrix and keeps its translation. The work is done
// in world space, then the direction is brought back into the parent's space, where the local
// matrix lives.
void TransformableConstraint_LookAt::apply(Matrix_float& local)
{
    if (!target || !transformable)
        return;
    const Point3_float targetPosition = target->getWorldMatrix().getTranslation();
    const Space* parent = transformable->parent;
    Point3_float position = local.getTranslation();
    Matrix_float parentWorld;
    if (parent) {
        parentWorld = parent->getWorldMatrix();
        // The local translation is relative to the parent, while the target's position is in world
        // space; they can be subtracted only in one space.
        position = parentWorld.transformPoint(position);
    }
    // The direction runs from the target to the object, so the local z axis points away from the
    // target. An unparented object at (0, 0, 5) with its target at the origin gets (0, 0, 1) and
    // unrotated axes.
    Vector3_float d = position - targetPosition;
    const float length = d.length();
    // Standing on the target (or a non-finite place) gives no direction.
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    d /= length;
    if (parent) {
        Matrix_float inverse;
        parentWorld.getInverse(inverse);
        d = inverse.transformDirection(d);
    }
    const float x = d.x, y = d.y, z = d.z;
    // These values serve a direction straight up or down, where x and z are both 0 and the
    // division below would be by zero. For (0, 1, 0) the rows become (1, 0, 0), (0, 0, -1), (0, 1,
    // 0).
    float a = 0.0f;
    float b = 1.0f;
    if (z != 0.0f || x != 0.0f) {
        // Makes (b, 0, a) a unit vector at right angles to the direction and level in y, so the
        // object does not roll. For (0.6, 0, 0.8), k = 1, a = -0.6 and b = 0.8.
        const float k = 1.0f / std::sqrt(x * x + z * z);
        a = -x * k;
        b = z * k;
    }
    local.setRow(0, Tuple3_float(b, 0.0f, a));
    // Row 1 is the cross product of row 2 and row 0, so it follows from the other two and must
    // change with them.
    local.setRow(1, Tuple3_float(y * a, z * b - x * a, -y * b));
    local.setRow(2, Tuple3_float(x, y, z));
}

} // namespace Fp

template <>
const Fp::TransformableConstraintInfo
    TypeInfoableRoot<Fp::TransformableConstraint, Fp::TransformableConstraintInfo>::m_stypeInfo{
        Fp::TransformableConstraint::TypeId, "Fp::TransformableConstraint", Fp::constraintCreator};
template <>
const Fp::TransformableConstraintDerivedInfo
    TypeInfoableDerived<Fp::TransformableConstraint_LookAt, Fp::TransformableConstraintDerivedInfo,
                        Fp::TransformableConstraint>::m_stypeInfo{
        Fp::TransformableConstraint_LookAt::TypeId, "Fp::TransformableConstraint_LookAt",
        const_cast<Fp::TransformableConstraintInfo&>(Fp::TransformableConstraint::m_stypeInfo), Fp::lookAtCreator};

} // namespace Qe
