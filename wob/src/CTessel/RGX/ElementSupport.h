#pragma once
// What the playfield elements share: the physics table of their logic
// table, the check of names that become file names, and the choice of one
// contact per ball.
#include "CTessel/Common/TSString.h"
#include "physics/PhysicsTypes.h"
#include "qe/Array.h"

class PlayTable;
class TSTable;
class TSTarget;

// The table root of an object's engine; null outside a table.
TSTable* TSTableOf(const TSTarget* object);
// Its physics table; null outside a table.
PlayTable* TSPhysicsTableOf(const TSTarget* object);

// Names from a downloaded description that the table turns into file names
// under its data path: one holding "/", "\", "|" or ".." would reach
// outside it. True when `name` is safe; otherwise one error names the
// object, the property and the name, and the caller loads nothing for it.
bool TSCheckDataName(const TSTarget* object, const char* property, const TSStr& name);

