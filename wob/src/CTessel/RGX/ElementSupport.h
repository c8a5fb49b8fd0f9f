#pragma once
// What the playfield elements share: the physics table of their logic
// table, the check of names that become file names, and the choice of one
// contact per ball.
#include "CTessel/Common/TSString.h"
#include "CTessel/Common/TSTypes.h"
#include "CTessel/Common/TSValueProvider.h"
#include "physics/PhysicsTypes.h"
#include "qe/Array.h"
#include "qe/String.h"

class PlayTable;
class TSTable;
class TSTarget;

// The table root of an object's engine; null outside a table.
TSTable* TSTableOf(const TSTarget* object);
// Its physics table; null outside a table.
PlayTable* TSPhysicsTableOf(const TSTarget* object);

// The space of the object's table model named `name`; a name the model
// lacks (descriptions are downloaded) is reported once here, naming the
// object and the name, and answers null: the object stays inert.
namespace Qe::Fp {
class Space;
}
Qe::Fp::Space* TSSpaceOrReport(TSTarget* object, const TSStr& name);

// A timer of the owner's own work: a logic object of type "Timer" named
// `name`, made and initialised at once; null (reported) when it cannot be
// made.
class Timer;
Timer* TSMakeOwnTimer(TSTarget& owner, const Qe::String& name);

// Names from a downloaded description that the table turns into file names
// under its data path: one holding "/", "\", "|" or ".." would reach
// outside it. True when `name` is safe; otherwise one error names the
// object, the property and the name, and the caller loads nothing for it.
bool TSCheckDataName(const TSTarget* object, const char* property, const TSStr& name);


// The switch vocabulary of interfaces that remember a wish while their
// owner does not run: property "LastProcessEnabled" (saved, run-time
// state), slots "setOn", "setOff" and "set" (bool), bound to C's members of
// those names.
template <class C>
void TSDescribeSwitch(TSTargetDesc& desc) {
    static TSBoolPVP last;
    desc.AddProperty("LastProcessEnabled", TSBindSetter<&C::SetLastProcessEnabled>(),
                     TSBindGetter<&C::m_LastProcessEnabled>(), &last, 3);
    desc.AddSlot("setOn", TSBindSlot<&C::OnsetOn>(), "void");
    desc.AddSlot("setOff", TSBindSlot<&C::OnsetOff>(), "void");
    desc.AddSlot("set", TSBindSlot<&C::OnSet>(), "bool");
}

// A run of float properties with their defaults, each with its provider.
struct TSFloatProperty {
    const char* name;
    f32 value;
    TSSetter setter;
    TSGetter getter;
};
template <size_t N>
void TSAddFloatProperties(TSTargetDesc& desc, const TSFloatProperty (&list)[N], TSFloatPVP (&providers)[N],
                          int flags) {
    for (size_t i = 0; i < N; ++i) {
        providers[i].SetDefaultValue(list[i].value);
        desc.AddProperty(list[i].name, list[i].setter, list[i].getter, &providers[i], flags);
    }
}
