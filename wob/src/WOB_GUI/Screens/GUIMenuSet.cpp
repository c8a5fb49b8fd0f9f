/*
 * Turns menu configuration into live menus. The class records at the top let the serializer build
 * sets, lists and options; ActivateMenu then picks the options that show now and pairs each with a
 * free component of the screen's pool. Refresh and OnEvent work on the menu that ActivateMenu last
 * made current, and events find their option through the component id stored in it. Ownership runs
 * down from set to list to option, while components and the menu interface are only borrowed.
 */
#include "WOB_GUI/Screens/GUIMenuSet.h"

#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "WOB_GUI/Screens/GUIMenuOption.h"
#include "qe/Print.h"

tAbstractClassRTI<cGUIMenuInterface> cGUIMenuInterface::s_ClassRTI("cGUIMenuInterface");

tClassRTI<cGUIMenuList> cGUIMenuList::s_ClassRTI("cGUIMenuList", [](tChildRTIClass& rti) {
    rti.AddProperty(new tSimpleRTIProperty<void*, u8>("DefaultSelected", RTI_OFFSET(cGUIMenuList, m_DefaultSelected)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("OverflowAllowed", RTI_OFFSET(cGUIMenuList, m_OverflowAllowed)));
    rti.AddProperty(new tGUIMenuOwnedArrayProperty<cGUIMenuOption>("Options", RTI_OFFSET(cGUIMenuList, m_Options)));
});

namespace {

// "Script": a Lua file beside the configuration, run once as the key is
// read, with the list as `this`. The functions it defines are what the
// list's and its options' snippets call, so a menu's logic can be read
// (and checked) as one file instead of as texts inside the configuration.
class cGUIMenuScriptFileProperty : public cRTIProperty {
public:
    explicit cGUIMenuScriptFileProperty(const Qe::PureString& name) : cRTIProperty(name, 0, 0) {}
    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        const Qe::ConfigValue& value = RTIGetValue(serializer, node.value);
        if (!value.isText() || value.getString().isEmpty()) {
            RTIValueError(serializer, m_Name, "a script file's name is a text");
            return;
        }
        // The file is read through the serializer, so a value set without one is refused.
        if (!serializer) {
            RTIValueError(serializer, m_Name, "read only from a configuration file");
            return;
        }
        Qe::String text, path;
        // A file that cannot be read leaves the list itself in place, just without that file's
        // functions.
        if (!serializer->ReadTextFile(value.getString(), text, path)) return;
        // This runs while the configuration is still being read, before PreActivate has pointed
        // the list's interface at a screen, so the file should define functions rather than use
        // the screen.
        static_cast<cGUIScriptedMenuList*>(object.GetObject())->RunScript(text, value.getString());
    }
};

} // namespace

tClassRTI<cGUIScriptedMenuList> cGUIScriptedMenuList::s_ClassRTI("cGUIScriptedMenuList", [](tChildRTIClass& rti) {
    rti.AddParent<cGUIMenuList>();
    rti.AddProperty(new cGUIMenuScriptFileProperty("Script"));
    rti.AddProperty(new cGUIMenuClassProperty("Target", RTI_OFFSET(cGUIScriptedMenuList, m_Target)));
    rti.AddProperty(new tSimpleRTIProperty<void*, cObjectPtr>("Interface", RTI_OFFSET(cGUIScriptedMenuList, m_Interface)));
    // Setting the key compiles the text at once; reading it back gives an empty text, not the
    // source.
    rti.AddProperty(new tManualRTIProperty<cGUIScriptedMenuList, Qe::PureString>(
        "OnPreActivate", &cGUIScriptedMenuList::SetOnPreActivate, &cGUIScriptedMenuList::GetNoText));
});

tClassRTI<cGUIMenuSet> cGUIMenuSet::s_ClassRTI("cGUIMenuSet", [](tChildRTIClass& rti) {
    rti.AddProperty(new tGUIMenuOwnedArrayProperty<cGUIMenuList>("Menu", RTI_OFFSET(cGUIMenuSet, m_Menu)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("FirstDummy", RTI_OFFSET(cGUIMenuSet, m_FirstDummy)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("DummyNum", RTI_OFFSET(cGUIMenuSet, m_DummyNum)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("DummyNumP", RTI_OFFSET(cGUIMenuSet, m_DummyNumP)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("AlignCenter", RTI_OFFSET(cGUIMenuSet, m_AlignCenter)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("DummyNameFormat", RTI_OFFSET(cGUIMenuSet, m_DummyNameFormat)));
});

// ---- helpers ---------------------------------------------------------------------------------

cObjectPtr GUIMenuSeeAs(cGUIMenuInterface* menu, const cClassRTIBase* target)
{
    if (!menu || !target) return cObjectPtr();
    const cObjectPtr self(static_cast<void*>(menu), menu->GetClass());
    // The interface's own class wins. Otherwise a declared interface is asked for, which for a
    // definition from MakeGUIMenuScreenInterface yields the screen object itself.
    if (self.IsInstanceOf(target)) return self;
    return self.GetInterface(target);
}

void cGUIMenuClassProperty::SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    const Qe::ConfigValue& value = RTIGetValue(serializer, node.value);
    if (!value.isText()) {
        RTIValueError(serializer, m_Name, "a class name is a text");
        return;
    }
    cClassRTIBase* record = cClassRTIRegistry::GetInstance().GetClass(value.getString());
    // An unknown name leaves the member as it was.
    if (!record) {
        RTIValueError(serializer, m_Name, "names no class");
        return;
    }
    *MemberOf<cClassRTIBase*>(object) = record;
}

void GUIMenuRefuseElement(cConfigSerializer* serializer, Qe::PureString property, cObjectPtr built, Qe::PureString why)
{
    RTIValueError(serializer, property, why);
    GUIMenuDropBuilt(serializer, built);
}

void GUIMenuDropBuilt(cConfigSerializer* serializer, cObjectPtr built)
{
    // While a file is being built the object must go through the builder, since names inside it
    // may still wait to resolve; a direct delete is only for the case without one.
    if (serializer) serializer->Discard(built);
    else built.Delete();
}

bool GUIMenuTakeNamed(cConfigSerializer& builder, Qe::PureString property, cObjectPtr owner, cObjectPtr target,
                      const cClassRTIBase* elementClass)
{
    // The order matters: HandOver comes last because it transfers ownership, so a missing object
    // or one of the wrong class is never handed over.
    const char* why = target.IsNull()                        ? "names no object of the file"
                      : !target.IsInstanceOf(elementClass)   ? "names an object of another class"
                      : !builder.HandOver(target, owner)     ? "names an object that is not free to take"
                                                             : nullptr;
    if (why) RTIValueError(&builder, property, why);
    return !why;
}

// ---- lists -----------------------------------------------------------------------------------

cGUIMenuList::~cGUIMenuList()
{
    // A place still waiting for a named option holds null, which delete ignores.
    for (int i = 0; i < m_Options.count; ++i) delete m_Options[i];
}

void cGUIScriptedMenuList::SetOnPreActivate(Qe::PureString text)
{
    if (!m_OnPreActivate.Create(text))
        log_menus.write(Qe::ERROR, "menus: a list's OnPreActivate does not compile: %n", gSQVM.GetLastError());
}

bool cGUIScriptedMenuList::RunScript(Qe::PureString text, Qe::PureString name)
{
    cSQScript script;
    if (!script.Create(text, name)) {
        log_menus.write(Qe::ERROR, "menus: Script %n of a list does not compile: %n", name, gSQVM.GetLastError());
        return false;
    }
    if (!script.Run(Self())) {
        log_menus.write(Qe::ERROR, "menus: Script %n of a list fails: %n", name, gSQVM.GetLastError());
        return false;
    }
    return true;
}

const cSQRef& cGUIScriptedMenuList::Self()
{
    // Made at first use and kept, so the script file and OnPreActivate get the same reference as
    // `this`.
    if (m_Self.IsNull()) m_Self = gSQVM.CreateObjectRef(cObjectPtr(static_cast<void*>(this), GetClass()));
    return m_Self;
}

void cGUIScriptedMenuList::PreActivate(cGUIMenuInterface* menu)
{
    // Set before the snippet runs so that it can already use the interface; without a "Target" it
    // is null.
    m_Interface = GUIMenuSeeAs(menu, m_Target);
    if (!m_OnPreActivate.IsNull()) m_OnPreActivate.Run(Self());
}

// ---- the set ---------------------------------------------------------------------------------

cGUIMenuSet::~cGUIMenuSet()
{
    for (int i = 0; i < m_Menu.count; ++i) delete m_Menu[i];
}

void cGUIMenuSet::ActivateMenu(int menu, int orientation, const Qe::DynamicArray<cBasicGUIComponent*>& components)
{
    // Frees the whole pool, as the search below takes only inactive components. It also happens
    // when the menu index turns out to be outside the set.
    for (int i = 0; i < components.count; ++i) components[i]->Deactivated();
    if (menu < 0 || menu >= m_Menu.count) {
        if (m_Interface) m_Interface->NavBack(0);
        return;
    }
    m_CurrentMenu = menu;
    cGUIMenuList& list = *m_Menu[menu];
    // Runs before any option is asked, so a script can prepare what the IsActive answers depend
    // on.
    list.PreActivate(m_Interface);

    Qe::DynamicArray<cGUIMenuOption*>& shown = m_Shown;
    shown.removeAll();
    int total = 0;
    for (int i = 0; i < list.m_Options.count; ++i) {
        cGUIMenuOption* option = list.m_Options[i];
        // Options that stay hidden are reset too; otherwise one could keep an old component id and
        // catch events meant for another option.
        option->Reset();
        // Must precede IsActive, whose snippets reach the screen through the interface.
        option->SetInterface(m_Interface);
        if (!option->IsActive(m_Interface)) continue;
        shown.add(option);
        total += option->m_Size;
    }
    // The dummy count is one less than the places available: 9 gives 10 places, enough for five
    // options of the default size 2.
    const int capacity = ((orientation == 0 || orientation == 2) ? m_DummyNum : m_DummyNumP) + 1;
    if (list.m_OverflowAllowed)
        while (total > capacity && shown.count > 0) {
            // Options drop from the end until the rest fit: six of size 2 need 12 places, so with
            // 10 the last one goes.
            total -= shown[shown.count - 1]->m_Size;
            shown.removeAt(shown.count - 1);
        }
    // With first dummy 1, 10 places and three options of size 2, the shift is (10 - 6) / 2 = 2, so
    // they land on 3, 5 and 7.
    int position = m_FirstDummy + (m_AlignCenter ? (capacity - total) / 2 : 0);
    int placed = 0;
    for (int i = 0; i < shown.count; ++i) {
        cGUIMenuOption* option = shown[i];
        cBasicGUIComponent* component = nullptr;
        // The first free match in pool order is taken, so earlier options choose first.
        for (int c = 0; c < components.count && !component; ++c)
            if (!components[c]->IsActive() && option->CheckComponent(components[c])) component = components[c];
        // An option without a component takes no place: the next one moves up, and its own id
        // stays reset.
        if (!component) continue;
        if (auto* model = dynamic_cast<cGUIQEModelNode*>(component->GetNodeOwner().GetNode())) {
            Qe::EmbeddedString<MaxDummyName> name;
            // The number is padded to two digits: place 3 with "dummy_menu%n" gives dummy_menu03.
            name.format(m_DummyNameFormat, Qe::fs32(2, Qe::AlignZeroFill, position));
            model->SetPositionDummyName(name.view());
        }
        // Setup precedes Activate so that the component comes in with its new content and delay.
        // The index counts placed options only, which keeps the default delays evenly stepped at
        // 0, 0.05 and 0.10 s.
        option->SetupOption(placed, component, m_Interface);
        component->Activate();
        ++placed;
        position += option->m_Size;
    }
    if (!m_Interface) return;
    // The default is an index into the component pool, not into the options shown.
    if (list.m_DefaultSelected < components.count)
        m_Interface->SetDefaultFocused(components[list.m_DefaultSelected]);
    else
        log_menus.write(Qe::WARNING, "menus: menu %n selects component %n by default, the screen has %n", menu,
                        static_cast<int>(list.m_DefaultSelected), components.count);
}

void cGUIMenuSet::Refresh()
{
    cGUIMenuList* list = GetMenu(m_CurrentMenu);
    if (!list) return;
    // Hidden options are refreshed as well, so a Refresh override must cope with having no
    // component bound.
    for (int i = 0; i < list->m_Options.count; ++i) list->m_Options[i]->Refresh(m_Interface);
}

void cGUIMenuSet::OnEvent(int componentId, int event)
{
    // Before the first activation the current menu is -1, GetMenu answers null and the event is
    // dropped.
    cGUIMenuList* list = GetMenu(m_CurrentMenu);
    if (!list) return;
    for (int i = 0; i < list->m_Options.count; ++i)
        if (list->m_Options[i]->m_ComponentId == componentId) {
            list->m_Options[i]->OnEvent(m_Interface, event);
            return;
        }
}
