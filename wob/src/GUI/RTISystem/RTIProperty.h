#pragma once
// Properties of run-time class records: a name, where the value lives in the
// object, and how it is set from a configuration node and read, written or
// called from scripts.
//
//   tSimpleRTIProperty<void*, T>       a T member at a byte offset
//   tManualRTIProperty<C, T>           a setter and a getter of C
//   tComplexRTIProperty<void*, String> a Qe::String member
//   tObjPtrRTIProperty<void*, T>       a T* member: a block builds an object,
//                                      a text names one (resolved later)
//   tManualObjPtrRTIProperty<C, T>     the same through member functions
//   tPtrDynamicArrayRTIProperty        a DynamicArray<T*> member
//   tInterfaceDynamicArrayRTIProperty  the same, holding interface views
//   tSimpleDynamicArrayRTIProperty     a DynamicArray<int or String> member
//   tRTIFunctionProperty<R(A...)>      a member function callable by scripts
//
// Scalars take bool, signed char, unsigned char, short, int, unsigned int,
// long long, unsigned long long, float, Qe::String and Qe::PureString.
// Objects stored through object-pointer properties must be instances of the
// member's class (or offer it as an interface); anything else is stored as
// null, so a file cannot make one class pass for another.
#include "GUI/RTISystem/ObjectPtr.h"
#include "Script/ScriptVM.h"
#include "qe/Array.h"
#include "qe/Config.h"
#include "qe/Delegate.h"
#include "qe/Fatal.h"
#include "qe/String.h"
#include "qe/Types.h"

#include <cstddef>
#include <type_traits>
#include <utility>

class cReferencedRTIProperty;

// The byte offset of a member, for the member-backed properties. Classes
// with virtual functions are not standard-layout; single inheritance keeps
// the offset well defined on the compilers we build with.
#define RTI_OFFSET(Class, member)                                                          \
    ([]() -> s64 {                                                                         \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
        return static_cast<s64>(offsetof(Class, member));                                  \
        _Pragma("GCC diagnostic pop")                                                      \
    }())

// What the properties ask of the builder (defined with it).
const Qe::ConfigValue& RTIGetValue(cConfigSerializer* serializer, const Qe::ConfigValue& value);
cObjectPtr RTICreateObject(cConfigSerializer* serializer, const Qe::ConfigNode& node);
cObjectPtr RTICreateObject(cConfigSerializer* serializer, Qe::PureString name, const Qe::ConfigValue& value);
void RTIAddReference(cConfigSerializer* serializer, cObjectPtr owner, cReferencedRTIProperty* property,
                     Qe::PureString reference);
// A configuration value a property cannot take: logged and counted by the
// builder; the property keeps its value and the build goes on.
void RTIValueError(cConfigSerializer* serializer, Qe::PureString property, Qe::PureString why);
// The name "%n:%n" of element `index` of the node's array.
Qe::String RTIElementName(Qe::PureString nodeName, int index);

class cRTIProperty {
public:
    enum : u8 {
        FlagAccessor = 1,   // implemented by accessor member functions
        FlagFunction = 4,   // a function callable from scripts
    };

    cRTIProperty(const Qe::PureString& name, s64 offset, u8 flags) : m_Name(name), m_Offset(offset), m_Flags(flags) {}
    virtual ~cRTIProperty() = default;
    cRTIProperty(const cRTIProperty&) = delete;
    cRTIProperty& operator=(const cRTIProperty&) = delete;

    virtual void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) = 0;
    // Pushes the value; the count of values pushed, or -1 (a script error:
    // the base cannot be read from scripts).
    virtual SQInteger PushToSQStack(SQVM* vm, cObjectPtr object);
    // Sets the value from stack position 3; 1, or -1 (a script error: the
    // base cannot be written from scripts).
    virtual SQInteger PopFromSQStack(SQVM* vm, cObjectPtr object);

    bool IsFunction() const { return (m_Flags & FlagFunction) != 0; }

    template <class T>
    T* MemberOf(cObjectPtr object) const
    {
        return reinterpret_cast<T*>(static_cast<char*>(object.m_Object) + m_Offset);
    }

    Qe::PureString m_Name;
    s64 m_Offset;
    u8 m_Flags;
};

// ---- value conversions --------------------------------------------------------

template <class T>
struct tRTIValue;

// Accepts: whether a configuration value converts (numbers must be texts
// that are wholly numbers; FromConfig is fatal on anything else).
inline bool RTIIsInteger(const Qe::ConfigValue& value) { return value.isText() && value.getString().isS64(); }
inline bool RTIIsFloat(const Qe::ConfigValue& value) { return value.isText() && value.getString().isFloat(); }

template <class T>
struct tRTIIntegerValue {
    static constexpr bool ScriptWritable = true;
    static bool Accepts(const Qe::ConfigValue& value) { return RTIIsInteger(value); }
    static T FromConfig(const Qe::ConfigValue& value) { return static_cast<T>(value.getString().asS32()); }
    static T Pop(SQVM* vm, int index) { return static_cast<T>(PopIntFromSQStack(vm, index)); }
};

template <> struct tRTIValue<signed char> : tRTIIntegerValue<signed char> {};
template <> struct tRTIValue<unsigned char> : tRTIIntegerValue<unsigned char> {};
template <> struct tRTIValue<short> : tRTIIntegerValue<short> {};
template <> struct tRTIValue<int> : tRTIIntegerValue<int> {};

template <>
struct tRTIValue<bool> {
    static constexpr bool ScriptWritable = true;
    static bool Accepts(const Qe::ConfigValue& value) { return RTIIsInteger(value); }
    static bool FromConfig(const Qe::ConfigValue& value) { return value.getString().asS32() != 0; }
    static bool Pop(SQVM* vm, int index) { return PopBoolFromSQStack(vm, index); }
};
template <>
struct tRTIValue<unsigned int> {
    static constexpr bool ScriptWritable = true;
    static bool Accepts(const Qe::ConfigValue& value) { return RTIIsInteger(value); }
    static unsigned int FromConfig(const Qe::ConfigValue& value) { return value.getString().asU32(); }
    static unsigned int Pop(SQVM* vm, int index) { return static_cast<unsigned int>(PopIntFromSQStack(vm, index)); }
};
template <>
struct tRTIValue<float> {
    static constexpr bool ScriptWritable = true;
    static bool Accepts(const Qe::ConfigValue& value) { return RTIIsFloat(value); }
    static float FromConfig(const Qe::ConfigValue& value) { return value.getString().asFloat(); }
    static float Pop(SQVM* vm, int index) { return PopFloatFromSQStack(vm, index); }
};
template <>
struct tRTIValue<long long> {
    static constexpr bool ScriptWritable = false;
    static bool Accepts(const Qe::ConfigValue& value) { return RTIIsInteger(value); }
    static long long FromConfig(const Qe::ConfigValue& value) { return value.getString().asS64(); }
    static long long Pop(SQVM*, int) { return 0; }
};
template <>
struct tRTIValue<unsigned long long> {
    static constexpr bool ScriptWritable = false;
    static bool Accepts(const Qe::ConfigValue& value) { return RTIIsInteger(value); }
    static unsigned long long FromConfig(const Qe::ConfigValue& value) { return value.getString().asU64(); }
    static unsigned long long Pop(SQVM*, int) { return 0; }
};
template <>
struct tRTIValue<Qe::String> {
    static constexpr bool ScriptWritable = true;
    static bool Accepts(const Qe::ConfigValue&) { return true; }
    static Qe::String FromConfig(const Qe::ConfigValue& value) { return Qe::String(value.getString()); }
    static Qe::String Pop(SQVM* vm, int index) { return Qe::String(PopStringFromSQStack(vm, index)); }
};
// A view into the configuration tree or the script stack: valid only during
// the call that sets it.
template <>
struct tRTIValue<Qe::PureString> {
    static constexpr bool ScriptWritable = true;
    static bool Accepts(const Qe::ConfigValue&) { return true; }
    static Qe::PureString FromConfig(const Qe::ConfigValue& value) { return value.getString(); }
    static Qe::PureString Pop(SQVM* vm, int index) { return PopStringFromSQStack(vm, index); }
};
template <>
struct tRTIValue<cObjectPtr> {
    static constexpr bool ScriptWritable = false;
    // An object handle cannot be set from configuration.
    static bool Accepts(const Qe::ConfigValue&) { return false; }
    static cObjectPtr FromConfig(const Qe::ConfigValue&) { return cObjectPtr(); }
    static cObjectPtr Pop(SQVM*, int) { return cObjectPtr(); }
};

// ---- scalar properties --------------------------------------------------------

template <class T>
class tRTIPropertyBase : public cRTIProperty {
public:
    using Value = std::remove_cvref_t<T>;

    using cRTIProperty::cRTIProperty;

    virtual void SetProperty(cObjectPtr object, T value) const = 0;
    virtual T GetProperty(cObjectPtr object) const = 0;

    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        const Qe::ConfigValue& source = RTIGetValue(serializer, node.value);
        if (!tRTIValue<Value>::Accepts(source)) {
            RTIValueError(serializer, m_Name, "value of the wrong kind");
            return;
        }
        const Value value = tRTIValue<Value>::FromConfig(source);
        SetProperty(object, value);
    }
    SQInteger PushToSQStack(SQVM* vm, cObjectPtr object) override
    {
        return ::PushToSQStack(vm, static_cast<const Value&>(GetProperty(object)));
    }
    SQInteger PopFromSQStack(SQVM* vm, cObjectPtr object) override
    {
        if constexpr (!tRTIValue<Value>::ScriptWritable) {
            (void)vm;
            (void)object;
            return -1;  // read-only from scripts: a script error
        } else {
            const Value value = tRTIValue<Value>::Pop(vm, 3);
            SetProperty(object, value);
            return 1;
        }
    }
};

template <class Unused, class T>
class tSimpleRTIProperty : public tRTIPropertyBase<T> {
public:
    tSimpleRTIProperty(const Qe::PureString& name, s64 offset, u8 flags = 0) : tRTIPropertyBase<T>(name, offset, flags) {}

    void SetProperty(cObjectPtr object, T value) const override { *this->template MemberOf<T>(object) = value; }
    T GetProperty(cObjectPtr object) const override { return *this->template MemberOf<T>(object); }
};

template <class Unused, class T>
class tComplexRTIProperty : public tSimpleRTIProperty<Unused, T> {
public:
    using tSimpleRTIProperty<Unused, T>::tSimpleRTIProperty;
};

template <class C, class T>
class tManualRTIProperty : public tRTIPropertyBase<T> {
public:
    using Setter = void (C::*)(T);
    using Getter = T (C::*)() const;

    tManualRTIProperty(const Qe::PureString& name, Setter setter, Getter getter, u8 flags = 0)
        : tRTIPropertyBase<T>(name, 0, static_cast<u8>(flags | cRTIProperty::FlagAccessor)),
          m_Setter(setter),
          m_Getter(getter)
    {
    }

    void SetProperty(cObjectPtr object, T value) const override
    {
        if (m_Setter) (static_cast<C*>(object.m_Object)->*m_Setter)(value);
    }
    T GetProperty(cObjectPtr object) const override { return (static_cast<const C*>(object.m_Object)->*m_Getter)(); }

private:
    Setter m_Setter;
    Getter m_Getter;
};

// ---- properties that refer to other objects -------------------------------------

class cReferencedRTIProperty : public cRTIProperty {
public:
    using cRTIProperty::cRTIProperty;
    // Called after the whole file is built, by its builder; target is null
    // when no object has the path named.
    virtual void ResolveReference(cObjectPtr owner, cObjectPtr target, cConfigSerializer& builder) = 0;
};

class cObjPtrBaseRTIProperty : public cReferencedRTIProperty {
public:
    using cReferencedRTIProperty::cReferencedRTIProperty;

    // False when `value` is an object the property cannot hold (it then
    // holds null).
    virtual bool SetObjPtrProperty(cObjectPtr owner, cObjectPtr value) const = 0;

    // A block builds a new object (one of a class the property cannot hold
    // is reported and deleted); anything else names one.
    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override;
    void ResolveReference(cObjectPtr owner, cObjectPtr target, cConfigSerializer&) override
    {
        (void)SetObjPtrProperty(owner, target);
    }
};

template <class Unused, class T>
class tObjPtrRTIProperty : public cObjPtrBaseRTIProperty {
public:
    tObjPtrRTIProperty(const Qe::PureString& name, s64 offset, u8 flags = 0) : cObjPtrBaseRTIProperty(name, offset, flags) {}

    bool SetObjPtrProperty(cObjectPtr owner, cObjectPtr value) const override
    {
        T* const held = value.template Get<T>();
        *MemberOf<T*>(owner) = held;
        return held || value.IsNull();
    }
    SQInteger PushToSQStack(SQVM* vm, cObjectPtr object) override
    {
        return PushObjectToSQStack(vm, *MemberOf<T*>(object));
    }
};

template <class C, class T>
class tManualObjPtrRTIProperty : public cObjPtrBaseRTIProperty {
public:
    using Setter = void (C::*)(T*);
    using Getter = T* (C::*)() const;

    tManualObjPtrRTIProperty(const Qe::PureString& name, Setter setter, Getter getter, u8 flags = 0)
        : cObjPtrBaseRTIProperty(name, 0, static_cast<u8>(flags | FlagAccessor)), m_Setter(setter), m_Getter(getter)
    {
    }

    bool SetObjPtrProperty(cObjectPtr owner, cObjectPtr value) const override
    {
        T* const held = value.template Get<T>();
        if (m_Setter) (static_cast<C*>(owner.m_Object)->*m_Setter)(held);
        return held || value.IsNull();
    }
    SQInteger PushToSQStack(SQVM* vm, cObjectPtr object) override
    {
        return PushObjectToSQStack(vm, (static_cast<const C*>(object.m_Object)->*m_Getter)());
    }

private:
    Setter m_Setter;
    Getter m_Getter;
};

// A DynamicArray<T*> member. Blocks build their elements (named
// "node:index"); other elements name objects and hold null placeholders
// that the references fill in the order they are resolved.
template <class Unused, class T, bool InterfaceView = false>
class tPtrDynamicArrayRTIProperty : public cReferencedRTIProperty {
public:
    using Elements = Qe::DynamicArray<T*>;

    tPtrDynamicArrayRTIProperty(const Qe::PureString& name, s64 offset, u8 flags = 0)
        : cReferencedRTIProperty(name, offset, flags)
    {
    }

    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        Elements& elements = *MemberOf<Elements>(object);
        const int count = node.value.count();
        elements.reserve(elements.count + count);
        for (int i = 0; i < count; ++i) {
            const Qe::ConfigValue& element = node.value[i];
            if (element.isBlock()) {
                const Qe::String name = RTIElementName(node.name, i);
                elements.add(View(RTICreateObject(serializer, name, element)));
            } else {
                RTIAddReference(serializer, object, this, RTIGetValue(serializer, element).getString());
                elements.add(nullptr);
            }
        }
    }
    void ResolveReference(cObjectPtr owner, cObjectPtr target, cConfigSerializer&) override
    {
        Elements& elements = *MemberOf<Elements>(owner);
        T* value = View(target);
        for (int i = 0; i < elements.count; ++i) {
            if (!elements[i]) {
                elements[i] = value;
                return;
            }
        }
        elements.add(value);
    }

private:
    static T* View(cObjectPtr object)
    {
        if constexpr (InterfaceView)
            return static_cast<T*>(object.GetInterface(&T::s_ClassRTI).m_Object);
        else
            return object.template Get<T>();
    }
};

template <class Unused, class T>
class tInterfaceDynamicArrayRTIProperty : public tPtrDynamicArrayRTIProperty<Unused, T, true> {
public:
    using tPtrDynamicArrayRTIProperty<Unused, T, true>::tPtrDynamicArrayRTIProperty;
};

// Converts one element of a simple array (no constant substitution).
template <class T>
struct tSimpleRTIArrayProperty_Serializer;
template <>
struct tSimpleRTIArrayProperty_Serializer<int> {
    static bool Accepts(const Qe::ConfigValue& value) { return RTIIsInteger(value); }
    static int Convert(const Qe::ConfigValue& value) { return value.getString().asS32(); }
};
template <>
struct tSimpleRTIArrayProperty_Serializer<Qe::String> {
    static bool Accepts(const Qe::ConfigValue&) { return true; }
    static Qe::String Convert(const Qe::ConfigValue& value) { return Qe::String(value.getString()); }
};

template <class Unused, class T>
class tSimpleDynamicArrayRTIProperty : public cRTIProperty {
public:
    using Elements = Qe::DynamicArray<T>;

    tSimpleDynamicArrayRTIProperty(const Qe::PureString& name, s64 offset, u8 flags = 0) : cRTIProperty(name, offset, flags) {}

    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        Elements& elements = *MemberOf<Elements>(object);
        const int count = node.value.count();
        elements.reserve(elements.count + count);
        for (int i = 0; i < count; ++i) {
            if (tSimpleRTIArrayProperty_Serializer<T>::Accepts(node.value[i]))
                elements.add(tSimpleRTIArrayProperty_Serializer<T>::Convert(node.value[i]));
            else
                RTIValueError(serializer, m_Name, "element of the wrong kind skipped");
        }
    }
};

// ---- functions ----------------------------------------------------------------

class cRTIFunctionProperty : public cRTIProperty {
public:
    cRTIFunctionProperty(const Qe::PureString& name, u8 flags)
        : cRTIProperty(name, 0, static_cast<u8>(flags | FlagFunction))
    {
    }

    // Functions are not configuration values: a logged error.
    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override;
    // Pops the arguments from stack positions 2.., calls, pushes the
    // result; the count of results pushed, or -1 (a wrong argument count).
    virtual SQInteger CallFromSQStack(SQVM* vm, cObjectPtr self);

    cSQRef m_Closure;   // the script closure made for this property
};

template <class T>
struct tRTIArgument {
    using Value = std::remove_cvref_t<T>;
    static Value Pop(SQVM* vm, int index)
    {
        if constexpr (std::is_pointer_v<Value>)
            return PopObjectFromSQStack(vm, index).template Get<std::remove_pointer_t<Value>>();
        else if constexpr (std::is_same_v<Value, cObjectPtr>)
            return PopObjectFromSQStack(vm, index);
        else if constexpr (std::is_same_v<Value, bool>)
            return PopBoolFromSQStack(vm, index);
        else if constexpr (std::is_same_v<Value, float>)
            return PopFloatFromSQStack(vm, index);
        else if constexpr (std::is_same_v<Value, Qe::PureString> || std::is_same_v<Value, Qe::ConstString>)
            return Value(PopStringFromSQStack(vm, index));
        else if constexpr (std::is_same_v<Value, Qe::String>)
            return Qe::String(PopStringFromSQStack(vm, index));
        else
            return static_cast<Value>(PopIntFromSQStack(vm, index));
    }
};

SQInteger RTIScriptArgumentCount(SQVM* vm);

template <class Signature>
class tRTIFunctionProperty;

template <class R, class... A>
class tRTIFunctionProperty<R(A...)> : public cRTIFunctionProperty {
public:
    using Function = Qe::Delegate<R(A...)>;

    tRTIFunctionProperty(const Qe::PureString& name, Function function, u8 flags = 0)
        : cRTIFunctionProperty(name, flags), m_Delegate(function)
    {
    }

    SQInteger CallFromSQStack(SQVM* vm, cObjectPtr self) override
    {
        m_Delegate.setObject(self.m_Object);
        if (RTIScriptArgumentCount(vm) != 1 + static_cast<SQInteger>(sizeof...(A))) return -1;
        return Call(vm, std::index_sequence_for<A...>());
    }

    Function m_Delegate;

private:
    template <std::size_t... I>
    SQInteger Call(SQVM* vm, std::index_sequence<I...>)
    {
        if (!m_Delegate.getObject()) return 0;
        if constexpr (std::is_void_v<R>) {
            m_Delegate(tRTIArgument<A>::Pop(vm, 2 + static_cast<int>(I))...);
            return 0;
        } else {
            const std::remove_cvref_t<R> result = m_Delegate(tRTIArgument<A>::Pop(vm, 2 + static_cast<int>(I))...);
            if constexpr (std::is_pointer_v<std::remove_cvref_t<R>>)
                return PushObjectToSQStack(vm, result);
            else
                return ::PushToSQStack(vm, result);
        }
    }
};

namespace RTIDetail {
template <class M>
struct MemberFunction;
template <class C, class R, class... A>
struct MemberFunction<R (C::*)(A...)> {
    using Class = C;
    using Signature = R(A...);
};
template <class C, class R, class... A>
struct MemberFunction<R (C::*)(A...) const> {
    using Class = C;
    using Signature = R(A...);
};
} // namespace RTIDetail

// The function property for a member function:
//   rti.AddProperty(MakeRTIFunction<&cThing::Play>("Play"));
template <auto Method>
cRTIFunctionProperty* MakeRTIFunction(const Qe::PureString& name, u8 flags = 0)
{
    using Traits = RTIDetail::MemberFunction<decltype(Method)>;
    using Signature = typename Traits::Signature;
    using C = typename Traits::Class;
    using Function = Qe::Delegate<Signature>;
    Function function;
    if constexpr (std::is_member_function_pointer_v<decltype(Method)> &&
                  requires { Function::template createEmpty<C, Method>(); })
        function = Function::template createEmpty<C, Method>();
    else
        function = Function::template createEmptyConst<C, Method>();
    return new tRTIFunctionProperty<Signature>(name, function, flags);
}
