#pragma once
// Menus written as configuration: a screen's movie carries a pool of
// numbered component nodes (menu buttons, choosers, sliders) and its
// configuration a menu set of menu lists, each a list of options
// (GUIMenuOption.h). Activating a menu asks every option of the list whether
// it shows now, binds each shown one to a free component of its kind, moves
// that component's model onto a numbered position dummy of the movie and
// lets it come in. Component events come back through the set to the option
// bound to the component, and from there to the screen through the menu
// interface.
//
//   MenuSet = { Class = cGUIMenuSet FirstDummy = 1 DummyNum = 9 DummyNumP = 5
//     AlignCenter = 1 DummyNameFormat = "dummy_menu%n"
//     Menu = [ { Class = cGUIMenuList DefaultSelected = 0
//                Options = [ { Class = cGUIMenuButton Caption = PLAY Command = 3 } ] } ] }
//
// Menu elements ("Menu", "Options", "EventHandlers") are built in place from
// blocks; the set owns its lists, a list its options, an option its
// handlers. An element naming an object elsewhere in the file is left out
// (logged): one object owned by two lists would be deleted twice.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "WOB_GUI/MenusLog.h"
#include "qe/Array.h"
#include "qe/String.h"

class cGUIMenuOption;

// What options and handlers reach of the screen that hosts a menu. Screens
// publish it through tGUIMenuInterface; a screen's "CustomInterface" names a
// creatable interface class whose record declares the screen's own class as
// an interface, so menus whose "Target" is that class reach its functions.
class cGUIMenuInterface {
public:
    static tAbstractClassRTI<cGUIMenuInterface> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cGUIMenuInterface() = default;
    virtual void SetDefaultFocused(cBasicGUIComponent* component) = 0;
    // False refuses the option's action (offline, not signed in).
    virtual bool CheckOnline(cGUIMenuOption* option) = 0;
    // False when the table selected in the menus cannot be started.
    virtual bool CheckTable() = 0;
    virtual void NavToScreen(const Qe::PureString& screen, int param) = 0;
    virtual void NavBack(int param) = 0;
    virtual void StartGame(int param) = 0;
    // Points the interface at its screen; false (nothing changed) when the
    // object is no screen of the interface's class.
    virtual bool BindScreen(cObjectPtr screen) = 0;
    // The screen seen through its own class record (null when unbound).
    virtual cObjectPtr GetScreenObject() const = 0;
};

// The interface forwarding to a screen of class S (S has a record and the
// six operations of the same names).
template <class S>
class tGUIMenuInterface : public cGUIMenuInterface {
public:
    explicit tGUIMenuInterface(S* screen = nullptr) : m_Screen(screen) {}

    void SetDefaultFocused(cBasicGUIComponent* component) override
    {
        if (m_Screen) m_Screen->SetDefaultFocused(component);
    }
    bool CheckOnline(cGUIMenuOption* option) override { return m_Screen && m_Screen->CheckOnline(option); }
    bool CheckTable() override { return m_Screen && m_Screen->CheckTable(); }
    void NavToScreen(const Qe::PureString& screen, int param) override
    {
        if (m_Screen) m_Screen->NavToScreen(screen, param);
    }
    void NavBack(int param) override
    {
        if (m_Screen) m_Screen->NavBack(param);
    }
    void StartGame(int param) override
    {
        if (m_Screen) m_Screen->StartGame(param);
    }
    bool BindScreen(cObjectPtr screen) override
    {
        if (!screen.IsInstanceOf(&S::s_ClassRTI)) return false;
        m_Screen = static_cast<S*>(screen.GetObject());
        return true;
    }
    cObjectPtr GetScreenObject() const override
    {
        return m_Screen ? cObjectPtr(static_cast<void*>(m_Screen), m_Screen->GetClass()) : cObjectPtr();
    }

    S* m_Screen;
};

// The interface definition a creatable interface class I (a
// tGUIMenuInterface) adds to its record: the interface seen as the screen
// class S is the screen it points to, with the screen's own record.
template <class I, class S>
cInterfaceDefinitionBase* MakeGUIMenuScreenInterface()
{
    return new cInterfaceDefinitionBase(&S::s_ClassRTI, [](cObjectPtr object) {
        return static_cast<I*>(object.GetObject())->GetScreenObject();
    });
}

// The menu interface seen as `target`: the interface itself when its class
// is `target` or derives from it, else the interface its class declares for
// `target`; null when there is none (or no interface or target).
cObjectPtr GUIMenuSeeAs(cGUIMenuInterface* menu, const cClassRTIBase* target);

// The function `name` of the object's class with exactly the signature
// Sig; null when the class has no such function or it takes other
// arguments. `who` names the option or handler for the log, once (`logged`).
template <class Sig>
tRTIFunctionProperty<Sig>* GUIMenuFindFunction(cObjectPtr object, Qe::PureString name, bool& logged,
                                                Qe::PureString who)
{
    if (object.IsNull() || name.length() == 0) return nullptr;
    cRTIProperty* property = object.GetProperty(name);
    auto* function = property && property->IsFunction() ? dynamic_cast<tRTIFunctionProperty<Sig>*>(property) : nullptr;
    if (!function && !logged) {
        logged = true;
        log_menus.write(Qe::ERROR, "menus: %n calls %n, which %n has not (or with other arguments)", who, name,
                        object.GetClass()->GetClassName());
    }
    return function;
}

// Calls the function found by GUIMenuFindFunction on the object.
template <class R, class... A, class... V>
R GUIMenuCall(tRTIFunctionProperty<R(A...)>& function, cObjectPtr object, V&&... args)
{
    function.m_Delegate.setObject(object.GetObject());
    return function.m_Delegate(static_cast<V&&>(args)...);
}

// Configuration properties of the menus.

// A key naming a run-time class, stored as its record; an unknown class is
// refused (logged).
class cGUIMenuClassProperty : public cRTIProperty {
public:
    cGUIMenuClassProperty(const Qe::PureString& name, s64 offset) : cRTIProperty(name, offset, 0) {}
    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override;
};

// A text of at most N characters in an EmbeddedString<N> member (longer
// texts are cut).
template <int N>
class tGUIMenuTextProperty : public tRTIPropertyBase<Qe::PureString> {
public:
    tGUIMenuTextProperty(const Qe::PureString& name, s64 offset) : tRTIPropertyBase<Qe::PureString>(name, offset, 0) {}
    void SetProperty(cObjectPtr object, Qe::PureString value) const override
    {
        *MemberOf<Qe::EmbeddedString<N>>(object) = value;
    }
    Qe::PureString GetProperty(cObjectPtr object) const override { return MemberOf<Qe::EmbeddedString<N>>(object)->view(); }
};

// An object scripts may read and configurations may not set.
template <class C, class T>
class tGUIMenuReadOnlyObjectProperty : public cRTIProperty {
public:
    using Getter = T* (C::*)() const;
    tGUIMenuReadOnlyObjectProperty(const Qe::PureString& name, Getter getter)
        : cRTIProperty(name, 0, FlagAccessor), m_Getter(getter)
    {
    }
    void SerializeFrom(cObjectPtr, const Qe::ConfigNode&, cConfigSerializer* serializer) override
    {
        RTIValueError(serializer, m_Name, "set only by the menus");
    }
    SQInteger PushToSQStack(SQVM* vm, cObjectPtr object) override
    {
        return PushObjectToSQStack(vm, (static_cast<const C*>(object.GetObject())->*m_Getter)());
    }

private:
    Getter m_Getter;
};

// Deletes an object the builder made, through the builder while it builds
// (ConfigSerializer::Discard).
void GUIMenuDropBuilt(cConfigSerializer* serializer, cObjectPtr built);
// Logs and refuses an element of an owned menu array; deletes what was
// built for it.
void GUIMenuRefuseElement(cConfigSerializer* serializer, Qe::PureString property, cObjectPtr built, Qe::PureString why);
// Hands a named element to `owner`; false (logged) when it names no object,
// one of another class or one that is not free to take.
bool GUIMenuTakeNamed(cConfigSerializer& builder, Qe::PureString property, cObjectPtr owner, cObjectPtr target,
                      const cClassRTIBase* elementClass);

// A DynamicArray<T*> member that owns its elements: each block builds one T
// (named "key:index"); a name takes a top-level object of the same file
// once the whole file is built (it holds the element's place until then).
// A block of another class, or a name of no such object, of one of another
// class or of one that another object owns already, is left out (logged).
template <class T>
class tGUIMenuOwnedArrayProperty : public cReferencedRTIProperty {
public:
    tGUIMenuOwnedArrayProperty(const Qe::PureString& name, s64 offset) : cReferencedRTIProperty(name, offset, 0) {}

    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        auto& elements = *MemberOf<Qe::DynamicArray<T*>>(object);
        const int count = node.value.count();
        for (int i = 0; i < count; ++i) {
            const Qe::ConfigValue& element = node.value[i];
            if (!element.isBlock()) {
                if (!serializer) continue;
                RTIAddReference(serializer, object, this, RTIGetValue(serializer, element).getString());
                elements.add(nullptr);
                continue;
            }
            cObjectPtr built = RTICreateObject(serializer, RTIElementName(node.name, i), element);
            if (built.IsNull()) continue;
            if (!built.IsInstanceOf(&T::s_ClassRTI)) {
                GUIMenuRefuseElement(serializer, m_Name, built, "element of another class");
                continue;
            }
            elements.add(static_cast<T*>(built.GetObject()));
        }
    }
    // The references come back in the order of their places.
    void ResolveReference(cObjectPtr owner, cObjectPtr target, cConfigSerializer& builder) override
    {
        auto& elements = *MemberOf<Qe::DynamicArray<T*>>(owner);
        int place = 0;
        while (place < elements.count && elements[place]) ++place;
        if (place == elements.count) return;
        if (!GUIMenuTakeNamed(builder, m_Name, owner, target, &T::s_ClassRTI)) {
            elements.removeAt(place);
            return;
        }
        elements[place] = static_cast<T*>(target.GetObject());
    }
};

// A T* member that owns its object: a block builds it (replacing and
// deleting the one before); anything else, or a block of another class, is
// refused (logged). Scripts read it as an object.
template <class T>
class tGUIMenuOwnedObjectProperty : public cRTIProperty {
public:
    tGUIMenuOwnedObjectProperty(const Qe::PureString& name, s64 offset) : cRTIProperty(name, offset, 0) {}

    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        if (!node.value.isBlock()) {
            GUIMenuRefuseElement(serializer, m_Name, cObjectPtr(), "built in place, not named");
            return;
        }
        cObjectPtr built = RTICreateObject(serializer, node);
        if (built.IsNull()) return;
        if (!built.IsInstanceOf(&T::s_ClassRTI)) {
            GUIMenuRefuseElement(serializer, m_Name, built, "object of another class");
            return;
        }
        T*& member = *MemberOf<T*>(object);
        // The one before goes through the builder: names inside it may wait
        // to resolve.
        if (member) GUIMenuDropBuilt(serializer, cObjectPtr(member, member->GetClass()));
        member = static_cast<T*>(built.GetObject());
    }
    SQInteger PushToSQStack(SQVM* vm, cObjectPtr object) override { return PushObjectToSQStack(vm, *MemberOf<T*>(object)); }
};

class cGUIMenuList {
public:
    static tClassRTI<cGUIMenuList> s_ClassRTI;

    cGUIMenuList() = default;
    cGUIMenuList(const cGUIMenuList&) = delete;
    cGUIMenuList& operator=(const cGUIMenuList&) = delete;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    // Deletes the options.
    virtual ~cGUIMenuList();
    // Once per activation, before the options are asked.
    virtual void PreActivate(cGUIMenuInterface*) {}

    u8 m_DefaultSelected = 0;
    bool m_OverflowAllowed = false;
    Qe::DynamicArray<cGUIMenuOption*> m_Options;
};

// A list whose "OnPreActivate" script runs (with the list as `this`)
// before its options are asked; "Interface" is the menu interface seen as
// "Target". "Script" names a Lua file of the configuration's folder (found
// as an include is), run once when the key is read, with the list as
// `this`: the functions it defines are the ones the list's and its
// options' snippets call.
//
//   Menu = [ { Class = cGUIScriptedMenuList Script = table_menu.lua
//     Options = [ { Class = cScriptedGUIMenuButton Target = cScriptedTableScreen
//       Caption = GUI_PLAY OnSelected = "TableMenu.Play(this)" } ] } ]
class cGUIScriptedMenuList : public cGUIMenuList {
public:
    static tClassRTI<cGUIScriptedMenuList> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PreActivate(cGUIMenuInterface* menu) override;

    void SetOnPreActivate(Qe::PureString text);
    // Compiles the text (messages name `name` and the line) and runs it
    // with the list as `this`; false, logged, when either fails.
    bool RunScript(Qe::PureString text, Qe::PureString name);
    Qe::PureString GetNoText() const { return Qe::PureString(); }
    const cSQRef& Self();

    cClassRTIBase* m_Target = nullptr;
    cObjectPtr m_Interface;
    cSQScript m_OnPreActivate;

private:
    cSQRef m_Self;
};

class cGUIMenuSet {
public:
    static tClassRTI<cGUIMenuSet> s_ClassRTI;
    // A position dummy's name is cut here.
    static constexpr int MaxDummyName = 64;

    cGUIMenuSet() = default;
    cGUIMenuSet(const cGUIMenuSet&) = delete;
    cGUIMenuSet& operator=(const cGUIMenuSet&) = delete;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    // Deletes the lists.
    virtual ~cGUIMenuSet();

    // Shows menu `menu` on the components (orientation 0 and 2 landscape, 1
    // and 3 portrait). Every component is reset first; a menu outside the
    // set means back (NavBack(0)) and keeps the current menu.
    void ActivateMenu(int menu, int orientation, const Qe::DynamicArray<cBasicGUIComponent*>& components);
    // Every option of the current menu reads its target again.
    void Refresh();
    // To the first option of the current menu bound to the component.
    void OnEvent(int componentId, int event);

    void SetInterface(cGUIMenuInterface* menu) { m_Interface = menu; }
    cGUIMenuInterface* GetInterface() const { return m_Interface; }
    int GetCurrentMenu() const { return m_CurrentMenu; }
    int GetMenuCount() const { return m_Menu.count; }
    cGUIMenuList* GetMenu(int index) const { return index >= 0 && index < m_Menu.count ? m_Menu[index] : nullptr; }

    Qe::DynamicArray<cGUIMenuList*> m_Menu;
    s8 m_FirstDummy = 1;
    s8 m_DummyNum = 9;
    s8 m_DummyNumP = 9;
    bool m_AlignCenter = false;
    Qe::String m_DummyNameFormat;
    s32 m_CurrentMenu = -1;
    cGUIMenuInterface* m_Interface = nullptr;  // not owned

private:
    // The options shown by the activation in progress (kept: a switch
    // allocates nothing once the list has grown).
    Qe::DynamicArray<cGUIMenuOption*> m_Shown;
};
