// The script VM glue on Lua 5.4.
#include "Script/ScriptVM.h"

#include "GUI/RTISystem/ClassRTI.h"
#include "Script/ScriptLibrary.h"
#include "Script/sqcompat.h"
#include "qe/Log.h"
#include "qe/Print.h"
#include "qe/Utf8Util.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

cSQVM gSQVM;

namespace {

Qe::Log log_script(Qe::log, "script", Qe::INFO);

// The state references were made on. Plain data that outlives every static
// object, so references released during exit never touch a closed state.
lua_State* s_OpenState = nullptr;
unsigned s_Generation = 0;

// Registry key of the type tag inside a class metatable; scripts never see
// the metatable (its __metatable field hides it).
const char kTypeTagKey = 0;
// Instructions between two checks of the budget.
constexpr int kHookInterval = 1000;
long long s_Executed = 0;
long long s_Budget = 0;
bool s_InRun = false;  // inside the outermost ProtectedCall

// Work done, saturating: charges can be far larger than any budget.
void addWork(long long units)
{
    s_Executed = units > 0x7FFFFFFFFFFFFFFFll - s_Executed ? 0x7FFFFFFFFFFFFFFFll : s_Executed + units;
}

struct Handlers {
    SQFUNCTION get;
    SQFUNCTION set;
    SQFUNCTION call;
    cClassRTIBase* record;
};

const char* ClassName(const Handlers* handlers)
{
    return handlers->record ? handlers->record->GetClassName().data() : "?";
}

// Lua reports errors with longjmp. Raised inside a native handler, an error
// would jump over C++ frames and skip their destructors (a Qe::String being
// pushed, say); raised outside any protected call, it ends the process
// through Lua's panic. An allocation past the memory cap can fail in any
// API call that creates an object, so the glue makes those calls in
// protected mode only: `body` runs as a Lua C function (its arguments from
// slot 1), and its `nresults` results replace the arguments on the stack.
// On failure the error value is dropped and false returned. Bodies keep no
// C++ object with a destructor alive across their Lua calls.
template <class F>
int RunBody(lua_State* L)
{
    F& body = *static_cast<F*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return body(L);
}

template <class F>
bool Protected(lua_State* L, int nargs, int nresults, F&& body)
{
    using Body = std::remove_reference_t<F>;
    if (!lua_checkstack(L, 2 + (nresults > nargs ? nresults - nargs : 0))) {
        lua_pop(L, nargs);
        return false;
    }
    lua_pushcfunction(L, &RunBody<Body>);  // a light C function: allocates nothing
    lua_insert(L, -1 - nargs);
    lua_pushlightuserdata(L, &body);
    if (lua_pcall(L, nargs + 1, nresults, 0) == LUA_OK) return true;
    lua_pop(L, 1);
    return false;
}

// Set by a push that could not allocate inside a native handler; the
// trampoline then raises the error once the handler has returned.
bool s_PushFailed = false;

// The trampolines raise Lua errors only here, after the native handler has
// returned, so no C++ object is alive in the frames the error unwinds.
int RaisePushFailure(lua_State* L, const Handlers* handlers)
{
    s_PushFailed = false;
    return luaL_error(L, "%s: not enough script memory for the value", ClassName(handlers));
}

int IndexTrampoline(lua_State* L)
{
    if (lua_type(L, 2) == LUA_TSTRING) {
        lua_pushvalue(L, 2);
        if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) return 1;  // a function property's closure
        lua_pop(L, 1);
    }
    const Handlers* handlers = static_cast<const Handlers*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_settop(L, 2);
    s_PushFailed = false;
    const SQInteger result = handlers->get(L);
    if (s_PushFailed) return RaisePushFailure(L, handlers);
    if (result < 0) {
        const char* key = lua_tostring(L, 2);
        return luaL_error(L, "%s: cannot read '%s'", ClassName(handlers), key ? key : "?");
    }
    return static_cast<int>(result);
}

int NewIndexTrampoline(lua_State* L)
{
    const Handlers* handlers = static_cast<const Handlers*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_settop(L, 3);
    s_PushFailed = false;
    const SQInteger result = handlers->set(L);
    if (s_PushFailed) return RaisePushFailure(L, handlers);
    if (result < 0) {
        const char* key = lua_tostring(L, 2);
        return luaL_error(L, "%s: cannot write '%s'", ClassName(handlers), key ? key : "?");
    }
    return 0;
}

int CallTrampoline(lua_State* L)
{
    const Handlers* handlers = static_cast<const Handlers*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushvalue(L, lua_upvalueindex(2));  // the property index, on top
    s_PushFailed = false;
    const SQInteger result = handlers->call(L);
    if (s_PushFailed) return RaisePushFailure(L, handlers);
    if (result < 0) {
        const char* name = lua_tostring(L, lua_upvalueindex(3));
        return luaL_error(L, "%s: bad call of '%s' (use the method form obj:%s(...) with the right arguments)",
                          ClassName(handlers), name ? name : "?", name ? name : "?");
    }
    return static_cast<int>(result);
}

void BudgetHook(lua_State* L, lua_Debug*)
{
    addWork(kHookInterval);
    if (s_Executed > s_Budget) luaL_error(L, "script stopped: it ran longer than its instruction budget");
}

} // namespace

namespace ScriptBudget {

void Charge(lua_State* L, long long units)
{
    if (!s_InRun) return;
    if (units > 0) addWork(units);
    if (s_Executed > s_Budget) luaL_error(L, "script stopped: it ran longer than its instruction budget");
}

void ChargeQuietly(lua_State* L, long long units)
{
    if (!s_InRun || !L || units <= 0) return;
    addWork(units);
    // The hook raises the error at the next instruction.
    if (s_Executed > s_Budget) lua_sethook(L, &BudgetHook, LUA_MASKCOUNT, 1);
}

} // namespace ScriptBudget

// ---- cSQRef ----------------------------------------------------------------------

struct cSQRef::Shared {
    lua_State* state;
    unsigned generation;
    int ref;
    int count;
};

cSQRef::cSQRef(const cSQRef& other) : m_Shared(other.m_Shared)
{
    if (m_Shared) ++m_Shared->count;
}

cSQRef& cSQRef::operator=(const cSQRef& other)
{
    if (other.m_Shared) ++other.m_Shared->count;
    Release();
    m_Shared = other.m_Shared;
    return *this;
}

void cSQRef::Set(SQVM* vm, int index)
{
    Release();
    int ref = LUA_NOREF;
    lua_pushvalue(vm, index);
    Protected(vm, 1, 0, [&ref](lua_State* L) {
        ref = luaL_ref(L, LUA_REGISTRYINDEX);  // grows the registry
        return 0;
    });
    if (ref == LUA_REFNIL || ref == LUA_NOREF) return;
    m_Shared = new Shared{vm, s_Generation, ref, 1};
}

void cSQRef::Release()
{
    if (!m_Shared) return;
    if (--m_Shared->count == 0) {
        if (m_Shared->state == s_OpenState && m_Shared->generation == s_Generation)
            luaL_unref(m_Shared->state, LUA_REGISTRYINDEX, m_Shared->ref);
        delete m_Shared;
    }
    m_Shared = nullptr;
}

bool cSQRef::IsNull() const
{
    return !m_Shared || m_Shared->state != s_OpenState || m_Shared->generation != s_Generation;
}

bool cSQRef::Push(SQVM* vm) const
{
    if (IsNull() || m_Shared->state != vm) {
        lua_pushnil(vm);
        return false;
    }
    lua_rawgeti(vm, LUA_REGISTRYINDEX, m_Shared->ref);
    return true;
}

// ---- cSQVM -----------------------------------------------------------------------

cSQVM::~cSQVM()
{
    Shutdown();
}

void* cSQVM::Allocate(void* self, void* block, std::size_t oldSize, std::size_t newSize)
{
    cSQVM* vm = static_cast<cSQVM*>(self);
    const std::size_t old = block ? oldSize : 0;
    if (newSize == 0) {
        std::free(block);
        vm->m_MemoryUsed -= old;
        return nullptr;
    }
    if (newSize > old && vm->m_MemoryUsed + (newSize - old) > vm->m_MemoryLimit) return nullptr;
    void* fresh = std::realloc(block, newSize);
    if (!fresh) return nullptr;
    vm->m_MemoryUsed = vm->m_MemoryUsed - old + newSize;
    // Making large texts is work the instruction count does not see.
    if (newSize > old)
        ScriptBudget::ChargeQuietly(vm->m_State, static_cast<long long>((newSize - old) / ScriptBudget::kBytesPerUnit));
    return fresh;
}

SQVM* cSQVM::GetVM()
{
    if (m_State) return m_State;
    m_MemoryUsed = 0;
    lua_State* L = lua_newstate(&Allocate, this);
    if (!L) {
        log_script.write(Qe::ERROR, "cannot open the script VM");
        return nullptr;
    }
    // The sandbox: what a menu script needs, nothing that reaches files,
    // the process or the VM's internals.
    const bool opened = Protected(L, 0, 0, [](lua_State* L) {
        luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
        luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
        luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
        luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
        lua_pop(L, 4);
        for (const char* name : {"dofile", "loadfile", "load"}) {
            lua_pushnil(L);
            lua_setglobal(L, name);
        }
        OpenBoundedLibraries(L);
        return 0;
    });
    if (!opened) {
        lua_close(L);
        log_script.write(Qe::ERROR, "cannot open the script libraries within the memory limit");
        return nullptr;
    }
    m_State = L;
    s_OpenState = L;
    ++s_Generation;
    return L;
}

void cSQVM::Shutdown()
{
    if (!m_State) return;
    lua_State* L = m_State;
    m_State = nullptr;
    s_OpenState = nullptr;
    ++s_Generation;
    lua_close(L);
}

cSQRef cSQVM::CreateClass(cClassRTIBase* record, SQFUNCTION get, SQFUNCTION set, SQFUNCTION call)
{
    cSQRef result;
    lua_State* L = GetVM();
    if (!L || !record) return result;
    const int top = lua_gettop(L);
    const Qe::StringZeroTerminator<128> className(record->GetClassName());
    const char* globalName = className.get();

    // Leaves the class metatable as its one result.
    const bool built = Protected(L, 0, 1, [&](lua_State* L) {
        if (!lua_checkstack(L, 8)) return luaL_error(L, "stack overflow");
        lua_newtable(L);  // the class metatable                                     [mt]
        const int classIndex = lua_gettop(L);
        Handlers* handlers = static_cast<Handlers*>(lua_newuserdatauv(L, sizeof(Handlers), 0));
        *handlers = Handlers{get, set, call, record};
        const int handlersIndex = lua_gettop(L);  //                                  [mt h]
        lua_newtable(L);                          // the function closures             [mt h methods]
        const int methodsIndex = lua_gettop(L);

        for (int i = 0; i < record->m_Properties.count; ++i) {
            cRTIProperty* property = record->m_Properties[i];
            if (!property->IsFunction()) continue;
            lua_pushlstring(L, property->m_Name.data(), static_cast<size_t>(property->m_Name.length()));  // key
            lua_pushvalue(L, handlersIndex);
            lua_pushinteger(L, i);
            lua_pushvalue(L, -3);
            lua_pushcclosure(L, &CallTrampoline, 3);
            static_cast<cRTIFunctionProperty*>(property)->m_Closure.Set(L, -1);
            lua_rawset(L, methodsIndex);
        }

        lua_pushvalue(L, handlersIndex);
        lua_pushvalue(L, methodsIndex);
        lua_pushcclosure(L, &IndexTrampoline, 2);
        lua_setfield(L, classIndex, "__index");
        lua_pushvalue(L, handlersIndex);
        lua_pushcclosure(L, &NewIndexTrampoline, 1);
        lua_setfield(L, classIndex, "__newindex");
        lua_pushlstring(L, record->GetClassName().data(), static_cast<size_t>(record->GetClassName().length()));
        lua_setfield(L, classIndex, "__name");
        lua_pushboolean(L, 0);
        lua_setfield(L, classIndex, "__metatable");
        lua_pushlightuserdata(L, const_cast<char*>(&kTypeTagKey));
        lua_pushlightuserdata(L, record);
        lua_rawset(L, classIndex);

        // The root table knows the class by name: its table of functions.
        lua_pushvalue(L, methodsIndex);
        lua_setglobal(L, globalName);
        lua_settop(L, classIndex);
        return 1;
    });
    if (built) result.Set(L, -1);
    lua_settop(L, top);
    return result;
}

void cSQVM::PushObject(cObjectPtr object)
{
    lua_State* L = GetVM();
    if (!L) return;
    if (object.IsNull() || !object.m_Class || object.m_Class->GetSQClass().IsNull()) {
        lua_pushnil(L);
        return;
    }
    const bool pushed = Protected(L, 0, 1, [object](lua_State* L) {
        void** slot = static_cast<void**>(lua_newuserdatauv(L, sizeof(void*), 0));
        *slot = object.m_Object;
        object.m_Class->GetSQClass().Push(L);
        lua_setmetatable(L, -2);
        return 1;
    });
    if (!pushed) {
        lua_pushnil(L);
        s_PushFailed = true;
    }
}

cSQRef cSQVM::CreateObjectRef(cObjectPtr object)
{
    cSQRef ref;
    lua_State* L = GetVM();
    if (!L) return ref;
    PushObject(object);
    if (!lua_isnil(L, -1)) ref.Set(L, -1);
    lua_pop(L, 1);
    return ref;
}

bool cSQVM::ProtectedCall(int nargs, int nresults)
{
    lua_State* L = m_State;
    // A run started by a native function inside another run shares the
    // outer run's budget, and must leave the budget hook in place for it.
    const bool outermost = m_RunDepth == 0;
    if (outermost) {
        s_Executed = 0;
        s_Budget = m_InstructionLimit;
        s_InRun = true;
        lua_sethook(L, &BudgetHook, LUA_MASKCOUNT, kHookInterval);
    }
    ++m_RunDepth;
    const int status = lua_pcall(L, nargs, nresults, 0);
    --m_RunDepth;
    if (outermost) {
        s_InRun = false;
        lua_sethook(L, nullptr, 0, 0);
    }
    if (status == LUA_OK) return true;
    size_t length = 0;
    const char* message = lua_tolstring(L, -1, &length);
    m_LastError = message ? Qe::PureString(message, static_cast<s32>(length)) : Qe::PureString("script error");
    lua_pop(L, 1);
    return false;
}

// ---- cSQScript -------------------------------------------------------------------

bool cSQScript::Create(const Qe::PureString& text)
{
    return Create(text, Qe::PureString("cSQScript::Create"));
}

bool cSQScript::Create(const Qe::PureString& text, const Qe::PureString& sourceName)
{
    m_Script.Release();
    lua_State* L = gSQVM.GetVM();
    if (!L) return false;
    // `this` is the chunk's argument; on the same line, so line numbers in
    // messages stay those of the text.
    Qe::String source("local this = ...; ");
    source += text;
    std::string chunkName("=");
    chunkName.append(sourceName.data() ? sourceName.data() : "", static_cast<size_t>(sourceName.length() > 0 ? sourceName.length() : 0));
    const int status = luaL_loadbufferx(L, source.data(), static_cast<size_t>(source.length()), chunkName.c_str(), "t");
    if (status != LUA_OK) {
        size_t length = 0;
        const char* message = lua_tolstring(L, -1, &length);
        gSQVM.SetLastError(message ? Qe::PureString(message, static_cast<s32>(length)) : Qe::PureString("compile error"));
        log_script.write(Qe::ERROR, "%n", gSQVM.GetLastError());
        lua_pop(L, 1);
        return false;
    }
    m_Script.Set(L, -1);
    lua_pop(L, 1);
    return !m_Script.IsNull();
}

bool cSQScript::Run(const cSQRef& self) const
{
    return Run_(self, nullptr);
}

bool cSQScript::Run(const cSQRef& self, bool& result) const
{
    return Run_(self, &result);
}

bool cSQScript::Run_(const cSQRef& self, bool* result) const
{
    if (m_Script.IsNull()) return false;
    lua_State* L = gSQVM.GetVM();
    if (!L || !lua_checkstack(L, 3)) return false;
    m_Script.Push(L);
    if (self.IsNull())
        lua_pushglobaltable(L);
    else
        self.Push(L);
    if (!gSQVM.ProtectedCall(1, 1)) {
        log_script.write(Qe::ERROR, "%n", gSQVM.GetLastError());
        return false;
    }
    const bool isBool = lua_isboolean(L, -1);
    if (result && isBool) *result = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return result ? isBool : true;
}

// ---- stack helpers ----------------------------------------------------------------

int PushToSQStack(SQVM* vm, bool value) { lua_pushboolean(vm, value ? 1 : 0); return 1; }
int PushToSQStack(SQVM* vm, signed char value) { lua_pushinteger(vm, value); return 1; }
int PushToSQStack(SQVM* vm, unsigned char value) { lua_pushinteger(vm, value); return 1; }
int PushToSQStack(SQVM* vm, short value) { lua_pushinteger(vm, value); return 1; }
int PushToSQStack(SQVM* vm, int value) { lua_pushinteger(vm, value); return 1; }
int PushToSQStack(SQVM* vm, unsigned int value) { lua_pushinteger(vm, static_cast<lua_Integer>(value)); return 1; }
int PushToSQStack(SQVM* vm, long long value) { lua_pushinteger(vm, static_cast<lua_Integer>(value)); return 1; }
int PushToSQStack(SQVM* vm, unsigned long long value) { lua_pushinteger(vm, static_cast<lua_Integer>(value)); return 1; }
int PushToSQStack(SQVM* vm, float value) { lua_pushnumber(vm, static_cast<lua_Number>(value)); return 1; }

int PushToSQStack(SQVM* vm, const Qe::PureString& value)
{
    if (value.isNull()) {
        lua_pushnil(vm);
        return 1;
    }
    const char* data = value.data();
    const size_t length = static_cast<size_t>(value.length() > 0 ? value.length() : 0);
    const bool pushed = Protected(vm, 0, 1, [data, length](lua_State* L) {
        lua_pushlstring(L, data, length);
        return 1;
    });
    if (!pushed) {
        lua_pushnil(vm);
        s_PushFailed = true;
    }
    return 1;
}

int PushToSQStack(SQVM* vm, const char* value)
{
    return PushToSQStack(vm, Qe::PureString(value));
}

int PushToSQStack(SQVM* vm, const Qe::PureUcs2& value)
{
    const int length = value.length() > 0 ? value.length() : 0;
    const int size = Qe::Utf8Util::encodedSize(value.data(), length);
    char* bytes = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!bytes) {
        lua_pushnil(vm);
        s_PushFailed = true;
        return 1;
    }
    const int written = Qe::Utf8Util::encode(value.data(), length, bytes, size);
    PushToSQStack(vm, Qe::PureString(bytes, written < 0 ? 0 : written));
    std::free(bytes);
    return 1;
}

int PushToSQStack(SQVM* vm, cObjectPtr value)
{
    if (vm != gSQVM.GetVM()) {
        lua_pushnil(vm);
        return 1;
    }
    gSQVM.PushObject(value);
    return 1;
}

namespace {
bool InStack(SQVM* vm, int index)
{
    const int top = lua_gettop(vm);
    return index > 0 ? index <= top : (index < 0 && -index <= top);
}
} // namespace

bool PopBoolFromSQStack(SQVM* vm, int index)
{
    return InStack(vm, index) && lua_type(vm, index) == LUA_TBOOLEAN && lua_toboolean(vm, index) != 0;
}

int PopIntFromSQStack(SQVM* vm, int index)
{
    if (!InStack(vm, index) || lua_type(vm, index) != LUA_TNUMBER) return 0;
    if (lua_isinteger(vm, index)) return static_cast<int>(lua_tointeger(vm, index));
    const lua_Number n = lua_tonumber(vm, index);
    if (!(n > -2147483649.0 && n < 2147483648.0)) return 0;  // NaN or out of range
    return static_cast<int>(n);
}

float PopFloatFromSQStack(SQVM* vm, int index)
{
    if (!InStack(vm, index) || lua_type(vm, index) != LUA_TNUMBER) return 0.0f;
    return static_cast<float>(lua_tonumber(vm, index));
}

Qe::PureString PopStringFromSQStack(SQVM* vm, int index)
{
    if (!InStack(vm, index) || lua_type(vm, index) != LUA_TSTRING) return Qe::PureString();
    size_t length = 0;
    const char* text = lua_tolstring(vm, index, &length);
    return Qe::PureString(text, static_cast<s32>(length));
}

// ---- the original script API's calls, on Lua ---------------------------------------

namespace {

// The class record of an instance made by cSQVM, or null for any other value.
cClassRTIBase* InstanceTag(HSQUIRRELVM v, SQInteger index)
{
    const int at = static_cast<int>(index);
    if (!InStack(v, at) || lua_type(v, at) != LUA_TUSERDATA || lua_rawlen(v, at) != sizeof(void*)) return nullptr;
    if (!lua_checkstack(v, 2) || !lua_getmetatable(v, at)) return nullptr;
    lua_pushlightuserdata(v, const_cast<char*>(&kTypeTagKey));
    lua_rawget(v, -2);
    void* tag = lua_type(v, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(v, -1) : nullptr;
    lua_pop(v, 2);
    return static_cast<cClassRTIBase*>(tag);
}

} // namespace

SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger index)
{
    const int at = static_cast<int>(index);
    if (!InStack(v, at)) return OT_NULL;
    switch (lua_type(v, at)) {
    case LUA_TNUMBER:
        return lua_isinteger(v, at) ? OT_INTEGER : OT_FLOAT;
    case LUA_TBOOLEAN:
        return OT_BOOL;
    case LUA_TSTRING:
        return OT_STRING;
    case LUA_TTABLE:
        return OT_TABLE;
    case LUA_TFUNCTION:
        return OT_CLOSURE;
    case LUA_TUSERDATA:
        return InstanceTag(v, index) ? OT_INSTANCE : OT_USERDATA;
    default:
        return OT_NULL;
    }
}

SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger index, SQUserPointer* p, SQUserPointer typetag)
{
    cClassRTIBase* tag = InstanceTag(v, index);
    if (!tag || (typetag && typetag != tag)) return SQ_ERROR;
    *p = *static_cast<void**>(lua_touserdata(v, static_cast<int>(index)));
    return SQ_OK;
}

SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger index, SQUserPointer* typetag)
{
    cClassRTIBase* tag = InstanceTag(v, index);
    if (!tag) return SQ_ERROR;
    *typetag = tag;
    return SQ_OK;
}

SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger index, const SQChar** c)
{
    const int at = static_cast<int>(index);
    if (!InStack(v, at) || lua_type(v, at) != LUA_TSTRING) return SQ_ERROR;
    *c = lua_tostring(v, at);
    return SQ_OK;
}

SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger index, SQInteger* i)
{
    const int at = static_cast<int>(index);
    if (!InStack(v, at) || lua_type(v, at) != LUA_TNUMBER) return SQ_ERROR;
    *i = lua_isinteger(v, at) ? static_cast<SQInteger>(lua_tointeger(v, at))
                              : static_cast<SQInteger>(PopIntFromSQStack(v, at));
    return SQ_OK;
}

SQInteger sq_gettop(HSQUIRRELVM v)
{
    return lua_gettop(v);
}

void sq_poptop(HSQUIRRELVM v)
{
    if (lua_gettop(v) > 0) lua_pop(v, 1);
}

cObjectPtr PopObjectFromSQStack(SQVM* vm, int index)
{
    cClassRTIBase* tag = InstanceTag(vm, index);
    if (!tag) return cObjectPtr();
    return cObjectPtr(*static_cast<void**>(lua_touserdata(vm, index)), tag);
}
