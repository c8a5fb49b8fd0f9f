#pragma once
// The read-only properties of event records. Events are facts: their
// properties have getters only, so configuration or a script writing one is
// refused.
#include "GUI/RTISystem/RTIProperty.h"
#include "qe/Ucs2.h"
#include "qe/Utf8Util.h"

#include <string>

// A 16-bit text property, whatever class declares it (the metric
// listeners read it without knowing the class).
class cUcs2GetterPropertyBase : public cRTIProperty {
public:
    using cRTIProperty::cRTIProperty;
    virtual Qe::PureUcs2 GetText(cObjectPtr object) const = 0;
};

// A 16-bit text property (a table name): scripts read it as UTF-8.
template <class C>
class tUcs2GetterProperty : public cUcs2GetterPropertyBase {
public:
    using Getter = Qe::PureUcs2 (C::*)() const;

    tUcs2GetterProperty(const Qe::PureString& name, Getter getter)
        : cUcs2GetterPropertyBase(name, 0, FlagAccessor), m_Getter(getter)
    {
    }
    void SerializeFrom(cObjectPtr, const Qe::ConfigNode&, cConfigSerializer* serializer) override
    {
        RTIValueError(serializer, m_Name, "read-only");
    }
    SQInteger PushToSQStack(SQVM* vm, cObjectPtr object) override
    {
        const Qe::PureUcs2 text = GetText(object);
        const int size = text.isNull() ? 0 : Qe::Utf8Util::encodedSize(text.data(), text.length());
        std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
        if (size > 0) Qe::Utf8Util::encode(text.data(), text.length(), utf8.data(), size);
        return ::PushToSQStack(vm, Qe::PureString(utf8.data(), size > 0 ? size : 0));
    }
    Qe::PureUcs2 GetText(cObjectPtr object) const override { return (static_cast<const C*>(object.m_Object)->*m_Getter)(); }

private:
    Getter m_Getter;
};

// A property read through a const accessor of the event class.
template <class C, class T>
cRTIProperty* EventReadOnly(const char* name, T (C::*getter)() const)
{
    return new tManualRTIProperty<C, T>(name, nullptr, getter);
}

template <class C>
cRTIProperty* EventUcs2ReadOnly(const char* name, Qe::PureUcs2 (C::*getter)() const)
{
    return new tUcs2GetterProperty<C>(name, getter);
}
