#pragma once
// Constraints adjust a transformable's local matrix whenever its world
// matrix is recomputed. The one kind is the look-at constraint, which turns
// its transformable so that its negative z axis points at a target node.
//
// In model files constraints close every transformable's record: a list of
// (u32 type id, payload) records ended by type id 0. They refer to nodes by
// table index until `resolveReferences`, which checks the indices: they
// come from downloaded files.
#include "qe/Space.h"

namespace Qe::Fp {

class TransformableConstraint;

// Creators of the constraint family; the base is the abstract root's (a
// file naming it is malformed: logged, null).
class TransformableConstraint_creator {
public:
    virtual ~TransformableConstraint_creator() = default;
    virtual TransformableConstraint* create(InputStream& stream, ModelMeta& meta) const;
};
using TransformableConstraintInfo = TypeInfo_WithCreatorRoot<TransformableConstraint_creator>;
using TransformableConstraintDerivedInfo =
    TypeInfo_WithCreatorDerived<TransformableConstraint_creator, TransformableConstraintInfo>;

class TransformableConstraint
    : public SpaceDependent,
      public TypeInfoableRoot<TransformableConstraint, TransformableConstraintInfo> {
public:
    static constexpr u32 TypeId = 0xd000;

    // Holds a transformable index until resolved.
    explicit TransformableConstraint(int transformableIndex_) : transformableIndex(transformableIndex_) {}
    ~TransformableConstraint() override = default;

    // Marks the transformable for a new world matrix and a new application
    // of its constraints (unless both bits are set already).
    void spaceChanged() override;
    // A copy for another model, holding indices of the source model's tables.
    virtual TransformableConstraint* clone(const ModelMeta& from, ModelMeta& to) const = 0;
    // Adjusts the local matrix handed in.
    virtual void apply(Matrix_float& local) = 0;
    // The transformable at the stored index; false (logged) when the index
    // lies outside the table.
    virtual bool resolveReferences(ModelMeta& meta);

    // Reads one record: type id 0 gives null with `malformed` false; an
    // unknown id or a short payload gives null with `malformed` true (logged).
    static TransformableConstraint* create(InputStream& stream, ModelMeta& meta, bool& malformed);

    int transformableIndex;
    Transformable* transformable = nullptr;
    // Links in the transformable's constraint list.
    TransformableConstraint* nextConstraint = nullptr;
    TransformableConstraint* previousConstraint = nullptr;
};

class TransformableConstraint_LookAt
    : public TypeInfoableDerived<TransformableConstraint_LookAt, TransformableConstraintDerivedInfo,
                                 TransformableConstraint> {
    using Base = TypeInfoableDerived<TransformableConstraint_LookAt, TransformableConstraintDerivedInfo,
                                     TransformableConstraint>;

public:
    static constexpr u32 TypeId = 0xd001;

    TransformableConstraint_LookAt(int transformableIndex_, int targetIndex_)
        : Base(transformableIndex_), targetIndex(targetIndex_)
    {
    }
    // Leaves the target's list of dependents.
    ~TransformableConstraint_LookAt() override;

    void spaceDied(Space& space) override;
    TransformableConstraint* clone(const ModelMeta& from, ModelMeta& to) const override;
    // Turns the local matrix's axes so -z points at the target and x stays
    // horizontal in the parent's space. Without a target, or standing on
    // it, the matrix is left as it was.
    void apply(Matrix_float& local) override;
    // Also the target at its index, joining its dependents.
    bool resolveReferences(ModelMeta& meta) override;

    int targetIndex;
    Space* target = nullptr;
};

} // namespace Qe::Fp
