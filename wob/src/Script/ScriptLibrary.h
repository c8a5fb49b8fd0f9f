#pragma once
// Internal to the script glue: the sandbox's bounded library functions and
// the work budget they share with the VM's instruction count.
//
// The instruction budget counts VM instructions only; a C function of the
// standard library runs to its end whatever it costs (`string.rep` with an
// empty text and a huge count, a backtracking pattern). Every function whose
// work is not bounded by the size of its arguments is replaced by one that
// charges its work to the same budget, in units of about one instruction:
// pattern matching counts its steps, `string.rep` and plain `string.find`
// their bytes, the table functions the elements they visit. The VM's
// allocator charges the bytes of every block it grows (one unit per
// kBytesPerUnit), so copying large texts in a loop is bounded as well.
// Everything is counted, nothing is timed: a script stops at the same point
// on every run.

struct lua_State;

namespace ScriptBudget {

constexpr long long kBytesPerUnit = 32;

// Adds work to the running script's count and raises the budget error
// when the budget is spent. Outside a script run it does nothing.
void Charge(lua_State* L, long long units);
// Adds work where no error may be raised (inside the allocator): the
// error comes at the script's next instruction.
void ChargeQuietly(lua_State* L, long long units);

} // namespace ScriptBudget

// Replaces the unbounded functions of the string and table libraries (both
// must be open) by the bounded ones.
void OpenBoundedLibraries(lua_State* L);
