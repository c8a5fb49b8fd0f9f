#pragma once
// What the table's logic objects reach of the table model and the physics
// table: named spaces of the model and the physics materials. The second
// base of TSTable.
#include "qe/String.h"

namespace Qe::Fp {
class Space;
}
class MaterialPhysicsDescriptor;
class PlayTable;
class TablePyhicsDescriptor;
class TSTarget;

class TableFactoryInterface {
public:
    virtual ~TableFactoryInterface() = default;

    // The space of the table model with that name; null when the model has
    // none (a name from a downloaded description is outside data): the
    // object that asked reports it once (ReportMissingSpace) and stays inert.
    Qe::Fp::Space* GetSpaceByName(const Qe::PureString& name);
    Qe::Fp::Space* GetTransformableByName(const Qe::PureString& name) { return GetSpaceByName(name); }
    Qe::Fp::Space* FindSpaceByName(const Qe::PureString& name);
    // One error naming the table, the object and the missing name.
    void ReportMissingSpace(const TSTarget* object, const Qe::PureString& name) const;

    // Every material of the physics descriptor into its slot (2 onwards, in
    // the descriptor's property order).
    void SetPhysicsParameters();
    // One material into one slot of the physics table; nothing for null.
    void SetPhysicsParameter(MaterialPhysicsDescriptor* material, int slot);

    TablePyhicsDescriptor* m_PhysicsDescriptor = nullptr;
    PlayTable* m_PhysicsTable = nullptr;
};
