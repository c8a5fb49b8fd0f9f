#pragma once
// Binding an element's physics body to a node of its table's model.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/RGX/TSTable.h"
#include "table/PlayTable.h"

// Binds `body` (new, owned by the caller until bound) to the node
// `geometry` on the play table of the object's table. The body when bound;
// null, with the body deleted, without a table or when the model lacks the
// node (the play table reports the name once): the element stays inert.
template <class Body>
Body* BindElementBody(TSTarget& object, const TSStr& geometry, Body* body) {
    TSTable* table = TSTable::Of(object.GetEngine());
    PlayTable* play = table ? table->m_PhysicsTable : nullptr;
    if (play && play->add(geometry.view(), *body)) return body;
    delete body;
    return nullptr;
}
