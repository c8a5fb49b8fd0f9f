#pragma once
// A delegate binds an object to one of its member functions: an untyped object
// pointer and a small generated wrapper that casts it back and calls the
// member. Delegates are plain values; they do not own the object.
//
//   auto d = Delegate<int(int)>::create<Counter, &Counter::add>(&counter);
//   d(5);
//
// `createEmpty` binds only the member; the object comes later, by `setObject`
// or per call through `call(object, args...)` (script bindings do that).
#include <type_traits>

namespace Qe {

template <class Signature>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    using Wrapper = R (*)(void* object, Args... args);

    Delegate() = default;

    template <class C, R (C::*Method)(Args...)>
    static Delegate create(C* object) {
        return Delegate(object, &wrap<C, Method>);
    }
    template <class C, R (C::*Method)(Args...) const>
    static Delegate create(const C* object) {
        return Delegate(const_cast<C*>(object), &wrapConst<C, Method>);
    }
    template <class C, R (C::*Method)(Args...)>
    static Delegate createEmpty() {
        return Delegate(nullptr, &wrap<C, Method>);
    }
    template <class C, R (C::*Method)(Args...) const>
    static Delegate createEmptyConst() {
        return Delegate(nullptr, &wrapConst<C, Method>);
    }

    R operator()(Args... args) const { return m_wrapper(m_object, static_cast<Args&&>(args)...); }
    // Calls the bound member on another object of the same class.
    R call(void* object, Args... args) const { return m_wrapper(object, static_cast<Args&&>(args)...); }

    void setObject(void* object) { m_object = object; }
    void* getObject() const { return m_object; }
    Wrapper getWrapper() const { return m_wrapper; }
    bool isBound() const { return m_wrapper != nullptr; }
    explicit operator bool() const { return m_wrapper != nullptr; }

    bool operator==(const Delegate& other) const {
        return m_object == other.m_object && m_wrapper == other.m_wrapper;
    }

private:
    Delegate(void* object, Wrapper wrapper) : m_object(object), m_wrapper(wrapper) {}

    template <class C, R (C::*Method)(Args...)>
    static R wrap(void* object, Args... args) {
        return (static_cast<C*>(object)->*Method)(static_cast<Args&&>(args)...);
    }
    template <class C, R (C::*Method)(Args...) const>
    static R wrapConst(void* object, Args... args) {
        return (static_cast<const C*>(object)->*Method)(static_cast<Args&&>(args)...);
    }

    void* m_object = nullptr;
    Wrapper m_wrapper = nullptr;
};

// The names by argument count: without result, and with a result.
using DelegateBaseVoid0 = Delegate<void()>;
template <class A1>
using DelegateBaseVoid1 = Delegate<void(A1)>;
template <class A1, class A2>
using DelegateBaseVoid2 = Delegate<void(A1, A2)>;
template <class R>
using DelegateBase0 = Delegate<R()>;
template <class R, class A1>
using DelegateBase1 = Delegate<R(A1)>;
template <class R, class A1, class A2>
using DelegateBase2 = Delegate<R(A1, A2)>;
template <class R, class A1, class A2, class A3>
using DelegateBase3 = Delegate<R(A1, A2, A3)>;

} // namespace Qe
