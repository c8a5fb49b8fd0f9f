#pragma once
// Configuration properties of layouts that own what their blocks build: an
// inline block makes an object the owner keeps and deletes, a name refers
// to an object defined elsewhere (not owned). An object of the wrong class
// is deleted at once and left out, logged, so a file can neither leak one
// nor make one class pass for another.
#include "GUI/GUILog.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "GUI/RTISystem/RTIProperty.h"

namespace GUI {

// T* of the owner through Set(owner, value, made): `made` is what to delete
// with the owner (null for a named object).
template <class C, class T>
class tOwnedObjectRTIProperty : public cReferencedRTIProperty {
public:
    using Setter = void (*)(C*, T*, cObjectPtr made);

    tOwnedObjectRTIProperty(const Qe::PureString& name, Setter setter)
        : cReferencedRTIProperty(name, 0, FlagAccessor), m_Setter(setter)
    {
    }

    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        if (!node.value.isBlock()) {
            RTIAddReference(serializer, object, this, RTIGetValue(serializer, node.value).getString());
            return;
        }
        cObjectPtr made = RTICreateObject(serializer, node);
        if (T* value = Checked(made)) m_Setter(static_cast<C*>(object.m_Object), value, made);
    }
    void ResolveReference(cObjectPtr owner, cObjectPtr target, cConfigSerializer&) override
    {
        T* value = target.template Get<T>();
        if (!value) {
            log_gui.write(Qe::ERROR, "GUI: layout property %n names no object of the right class; left out", m_Name);
            return;
        }
        m_Setter(static_cast<C*>(owner.m_Object), value, cObjectPtr());
    }

protected:
    // The object as a T, or null (deleted, logged) when it is not one.
    T* Checked(cObjectPtr& made) const
    {
        if (made.IsNull()) return nullptr;
        T* value = made.template Get<T>();
        if (!value) {
            log_gui.write(Qe::ERROR, "GUI: an object in layout property %n is of the wrong class; left out", m_Name);
            made.Delete();
        }
        return value;
    }

private:
    Setter m_Setter;
};

// The same for a list: elements are blocks or names, in order; a name
// holds its place until it is resolved.
template <class C, class T>
class tOwnedObjectListRTIProperty : public tOwnedObjectRTIProperty<C, T> {
public:
    using Adder = void (*)(C*, T*, cObjectPtr made);
    using Filler = void (*)(C*, T*);

    tOwnedObjectListRTIProperty(const Qe::PureString& name, Adder add, Filler fill)
        : tOwnedObjectRTIProperty<C, T>(name, add), m_Add(add), m_Fill(fill)
    {
    }

    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        C* owner = static_cast<C*>(object.m_Object);
        const int count = node.value.count();
        for (int i = 0; i < count; ++i) {
            const Qe::ConfigValue& element = node.value[i];
            if (element.isBlock()) {
                cObjectPtr made = RTICreateObject(serializer, RTIElementName(node.name, i), element);
                if (T* value = this->Checked(made)) m_Add(owner, value, made);
            } else {
                RTIAddReference(serializer, object, this, RTIGetValue(serializer, element).getString());
                m_Add(owner, nullptr, cObjectPtr());
            }
        }
    }
    void ResolveReference(cObjectPtr owner, cObjectPtr target, cConfigSerializer&) override
    {
        T* value = target.template Get<T>();
        if (!value)
            log_gui.write(Qe::ERROR, "GUI: layout property %n names no object of the right class; left out",
                          this->m_Name);
        else
            m_Fill(static_cast<C*>(owner.m_Object), value);
    }

private:
    Adder m_Add;
    Filler m_Fill;
};

} // namespace GUI
