#pragma once
// The script VM glue: run-time class records become script classes, native
// objects become script instances, and menu configurations run script
// snippets with an object as `this`.
//
// The VM is Lua 5.4 behind the names the rest of the game uses (SQVM is the
// Lua state). A class record becomes a metatable whose __index/__newindex
// call the record's get/set handlers; the record pointer is the type tag kept
// in the metatable; an instance is a full userdata holding the object
// pointer; a function property is a C closure whose upvalue is the
// property's index. Call functions with the method form: `this:Play(1)`.
//
// Scripts may come from downloaded packages, so the VM is a sandbox: only
// the base (without dofile, loadfile and load), string, table and math
// libraries; text chunks only; an instruction budget per run, which the
// library functions' own work is charged to (ScriptLibrary.h), and a memory
// cap, so a runaway script ends with an error and the frame goes on.
#include "GUI/RTISystem/ObjectPtr.h"
#include "qe/String.h"
#include "qe/Types.h"
#include "qe/Ucs2.h"

#include <cstddef>

struct lua_State;
using SQVM = lua_State;
using HSQUIRRELVM = SQVM*;
using SQInteger = long long;
using SQFUNCTION = SQInteger (*)(HSQUIRRELVM);

// A counted reference to a script object. Copies share the object; the last
// one lets it go. References outliving their VM are harmless.
class cSQRef {
public:
    cSQRef() = default;
    cSQRef(const cSQRef& other);
    cSQRef& operator=(const cSQRef& other);
    ~cSQRef() { Release(); }

    // Drops the old object and references the one at the stack index.
    void Set(SQVM* vm, int index);
    void Release();
    bool IsNull() const;
    // Pushes the object (nil for the null reference); false when null.
    bool Push(SQVM* vm) const;

private:
    struct Shared;
    Shared* m_Shared = nullptr;
};

class cSQVM {
public:
    static constexpr long long DefaultInstructionLimit = 1000000;
    static constexpr std::size_t DefaultMemoryLimit = 32u << 20;

    cSQVM() = default;
    ~cSQVM();
    cSQVM(const cSQVM&) = delete;
    cSQVM& operator=(const cSQVM&) = delete;

    // The Lua state, opened (sandboxed) on first use.
    SQVM* GetVM();
    bool IsOpen() const { return m_State != nullptr; }
    // Closes the state; references made before are dropped silently.
    void Shutdown();

    // A script class named after the record, tagged with it, with the
    // handlers behind property reads and writes and one closure per
    // function property (stored in the property). Null when it fails.
    cSQRef CreateClass(cClassRTIBase* record, SQFUNCTION get, SQFUNCTION set, SQFUNCTION call);
    // Pushes an instance of the object's script class (nil for a null
    // handle or a class without a script class).
    void PushObject(cObjectPtr object);
    cSQRef CreateObjectRef(cObjectPtr object);

    // Instructions one script run may execute before it is stopped.
    void SetInstructionLimit(long long limit) { m_InstructionLimit = limit; }
    long long GetInstructionLimit() const { return m_InstructionLimit; }
    // Bytes the VM may hold; allocations past it fail with a script error.
    void SetMemoryLimit(std::size_t bytes) { m_MemoryLimit = bytes; }
    std::size_t GetMemoryUsed() const { return m_MemoryUsed; }

    // The message of the last failed compile or run.
    Qe::PureString GetLastError() const { return m_LastError; }
    void SetLastError(Qe::PureString message) { m_LastError = message; }

    // Runs the function on top of the stack (below it `nargs` arguments)
    // under the instruction budget; false with the last error set.
    bool ProtectedCall(int nargs, int nresults);

private:
    static void* Allocate(void* self, void* block, std::size_t oldSize, std::size_t newSize);

    SQVM* m_State = nullptr;
    long long m_InstructionLimit = DefaultInstructionLimit;
    std::size_t m_MemoryLimit = DefaultMemoryLimit;
    std::size_t m_MemoryUsed = 0;
    int m_RunDepth = 0;  // ProtectedCall calls in progress
    Qe::String m_LastError;
};

extern cSQVM gSQVM;

// A compiled script snippet. It counts as absent while its reference is
// null (never compiled, or the text did not compile).
class cSQScript {
public:
    // Compiles the text on the global VM (source name "cSQScript::Create").
    bool Create(const Qe::PureString& text);
    // The same with a source name of its own (a file's name), which the
    // VM's messages give with the line ("table_menu.lua:3: ...").
    bool Create(const Qe::PureString& text, const Qe::PureString& sourceName);
    bool IsNull() const { return m_Script.IsNull(); }
    void Release() { m_Script.Release(); }

    // Runs with self as `this` (the root table when self is null) and drops
    // the result. A failure logs the VM's error; false then, and without a
    // script.
    bool Run(const cSQRef& self) const;
    // As Run; true only when the script ran and returned a boolean.
    bool Run(const cSQRef& self, bool& result) const;

private:
    bool Run_(const cSQRef& self, bool* result) const;

    cSQRef m_Script;
};

// Stack helpers. Each push returns 1 (values pushed). 16-bit text is pushed
// as UTF-8; there is no 16-bit pop.
int PushToSQStack(SQVM* vm, bool value);
int PushToSQStack(SQVM* vm, signed char value);
int PushToSQStack(SQVM* vm, unsigned char value);
int PushToSQStack(SQVM* vm, short value);
int PushToSQStack(SQVM* vm, int value);
int PushToSQStack(SQVM* vm, unsigned int value);
int PushToSQStack(SQVM* vm, long long value);
int PushToSQStack(SQVM* vm, unsigned long long value);
int PushToSQStack(SQVM* vm, float value);
int PushToSQStack(SQVM* vm, const Qe::PureString& value);
int PushToSQStack(SQVM* vm, const char* value);  // keeps literals from becoming bool
int PushToSQStack(SQVM* vm, const Qe::PureUcs2& value);
int PushToSQStack(SQVM* vm, cObjectPtr value);

// The value at the stack index; false, 0, 0.0, the null string or a null
// handle when the stack is shorter or the value has another type. Numbers
// convert between integer and float. A string stays valid while it is on
// the stack.
bool PopBoolFromSQStack(SQVM* vm, int index);
int PopIntFromSQStack(SQVM* vm, int index);
float PopFloatFromSQStack(SQVM* vm, int index);
Qe::PureString PopStringFromSQStack(SQVM* vm, int index);
cObjectPtr PopObjectFromSQStack(SQVM* vm, int index);

// Pushes the object with its own class record; null pushes a null handle.
template <class T>
int PushObjectToSQStack(SQVM* vm, T* object)
{
    return PushToSQStack(vm, object ? cObjectPtr(static_cast<void*>(object), object->GetClass()) : cObjectPtr());
}
