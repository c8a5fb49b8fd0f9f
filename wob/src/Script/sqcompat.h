#pragma once
// The few calls of the original script API that the class records make in
// their native handlers, served by the Lua glue with the same stack
// conventions: __index gives slots 1 (instance) and 2 (name), __newindex
// slots 1, 2 and 3 (value), and a function closure finds its property index
// pushed on top of the stack.
#include "Script/ScriptVM.h"

using SQRESULT = SQInteger;
using SQUserPointer = void*;
using SQChar = char;
using SQObjectType = unsigned int;

constexpr SQRESULT SQ_OK = 0;
constexpr SQRESULT SQ_ERROR = -1;
inline bool SQ_SUCCEEDED(SQRESULT r) { return r >= 0; }
inline bool SQ_FAILED(SQRESULT r) { return r < 0; }

constexpr SQObjectType OT_NULL = 0x01000001;
constexpr SQObjectType OT_INTEGER = 0x05000002;
constexpr SQObjectType OT_FLOAT = 0x05000004;
constexpr SQObjectType OT_BOOL = 0x01000008;
constexpr SQObjectType OT_STRING = 0x08000010;
constexpr SQObjectType OT_TABLE = 0x0A000020;
constexpr SQObjectType OT_USERDATA = 0x0A000080;
constexpr SQObjectType OT_CLOSURE = 0x08000100;
constexpr SQObjectType OT_INSTANCE = 0x0A008000;

// OT_INSTANCE for an instance of a script class made by cSQVM.
SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger index);
// The instance's object pointer; fails for anything but an instance (and,
// with a non-null tag, an instance of another class).
SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger index, SQUserPointer* p, SQUserPointer typetag);
// The class record an instance was tagged with.
SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger index, SQUserPointer* typetag);
SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger index, const SQChar** c);
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger index, SQInteger* i);
SQInteger sq_gettop(HSQUIRRELVM v);
void sq_poptop(HSQUIRRELVM v);
