/*
 * Ties menu options read from configuration to the components that show them. CheckComponent says
 * whether a component suits an option, SetupOption fills the component in and remembers it,
 * Refresh brings it up to date from the target or a script, and OnEvent carries the user's action
 * back. SetupOption has to come first, since the Refresh methods here do nothing without a bound
 * component. Targets are the menu interface seen as a configured class, and their functions and
 * properties are found by name. The OnEvent overrides do their own work and then call the base
 * version, which triggers the event handlers.
 */
#include "WOB_GUI/Screens/GUIMenuOption.h"

#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "WOB_GUI/Components/Choosers.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/Components/Slider.h"
#include "WOB_GUI/Screens/GUIMenuEventHandler.h"
#include "shell/ScoreText.h"

namespace {

// Step between the delays of neighbouring options that set no delay of their own.
constexpr float MenuOptionStagger = 0.05f;

// Makes a property whose writes go through a setter rather than straight into a field, so the
// class can act on a text as it is read.
template <class C, class T>
tManualRTIProperty<C, T>* MenuOptionScriptKey(const char* name, void (C::*setter)(T), T (C::*getter)() const)
{
    return new tManualRTIProperty<C, T>(name, setter, getter);
}

// The int or float property `name` of the target; null (logged once) when
// the class has none of that type.
template <class T>
tRTIPropertyBase<T>* MenuOptionValueProperty(cObjectPtr target, const Qe::String& name, bool& logged,
                                       const cGUIMenuOption& option)
{
    // An empty name means that the option is not bound to a property, which is no error and is not
    // logged.
    if (target.IsNull() || name.length() == 0) return nullptr;
    cRTIProperty* property = target.GetProperty(name);
    // The cast demands the exact value type: an int chooser that names a float property gets null
    // here, just as if the property did not exist.
    auto* value = property && !property->IsFunction() ? dynamic_cast<tRTIPropertyBase<T>*>(property) : nullptr;
    // The flag lives in the option, so a lookup repeated by later refreshes and events does not
    // fill the log.
    if (!value && !logged) {
        logged = true;
        log_menus.write(Qe::ERROR, "menus: %n reads %n, which %n has not (or of another type)",
                        Qe::PureString(option.Describe()), Qe::PureString(name), target.GetClass()->GetClassName());
    }
    return value;
}

// Guards the static_casts in this code: a component is cast to T after this test has passed, and
// null fails it.
template <class T>
bool MenuOptionIsOf(cBasicGUIComponent* component)
{
    return component && cObjectPtr(component, component->GetClass()).IsInstanceOf(&T::s_ClassRTI);
}

} // namespace

// ---- records ---------------------------------------------------------------------------------

tAbstractClassRTI<cGUIMenuOption> cGUIMenuOption::s_ClassRTI("cGUIMenuOption", [](tChildRTIClass& rti) {
    using O = cGUIMenuOption;
    // The option classes below inherit these keys through AddParent, the three concrete buttons by
    // way of cGUIMenuButtonBase.
    rti.AddProperty(new tGUIMenuTextProperty<O::MaxKey>("Caption", RTI_OFFSET(O, m_Caption)));
    rti.AddProperty(new tGUIMenuTextProperty<O::MaxKey>("Tooltip", RTI_OFFSET(O, m_Tooltip)));
    rti.AddProperty(new cGUIMenuClassProperty("Component", RTI_OFFSET(O, m_Component)));
    rti.AddProperty(new tSimpleRTIProperty<void*, float>("Delay", RTI_OFFSET(O, m_Delay)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("Size", RTI_OFFSET(O, m_Size)));
    rti.AddProperty(new tGUIMenuOwnedArrayProperty<cGUIMenuOptionEventHandler>("EventHandlers",
                                                                              RTI_OFFSET(O, m_EventHandlers)));
});

tGUIMenuOptionClassRTI<cGUIMenuButtonBase> cGUIMenuButtonBase::s_ClassRTI("cGUIMenuButtonBase", [](tChildRTIClass& rti) {
    using O = cGUIMenuButtonBase;
    rti.AddParent<cGUIMenuOption>();
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("OnlineCheck", RTI_OFFSET(O, m_OnlineCheck)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("TableCheck", RTI_OFFSET(O, m_TableCheck)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("UpperCase", RTI_OFFSET(O, m_UpperCase)));
});

tGUIMenuOptionClassRTI<cGUIMenuButton> cGUIMenuButton::s_ClassRTI("cGUIMenuButton", [](tChildRTIClass& rti) {
    using O = cGUIMenuButton;
    rti.AddParent<cGUIMenuButtonBase>();
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("Command", RTI_OFFSET(O, m_Command)));
    // Handed to whichever menu call "Command" selects, be it navigating, going back or starting a
    // game.
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("Param", RTI_OFFSET(O, m_Param)));
    rti.AddProperty(new tGUIMenuTextProperty<O::MaxKey>("TargetScreen", RTI_OFFSET(O, m_TargetScreen)));
});

tGUIMenuOptionClassRTI<cComplexGUIMenuButton> cComplexGUIMenuButton::s_ClassRTI(
    "cComplexGUIMenuButton", [](tChildRTIClass& rti) {
        using O = cComplexGUIMenuButton;
        rti.AddParent<cGUIMenuButtonBase>();
        rti.AddProperty(new cGUIMenuClassProperty("Target", RTI_OFFSET(O, m_Target)));
        rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("OnSelected", RTI_OFFSET(O, m_OnSelected)));
        rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("GetCaptionText", RTI_OFFSET(O, m_GetCaptionText)));
        rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("IsDisabled", RTI_OFFSET(O, m_IsDisabled)));
        rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("IsActive", RTI_OFFSET(O, m_IsActive)));
        rti.AddProperty(new tSimpleRTIProperty<void*, int>("Param", RTI_OFFSET(O, m_Param)));
    });

tGUIMenuOptionClassRTI<cScriptedGUIMenuButton> cScriptedGUIMenuButton::s_ClassRTI(
    "cScriptedGUIMenuButton", [](tChildRTIClass& rti) {
        using O = cScriptedGUIMenuButton;
        rti.AddParent<cGUIMenuButtonBase>();
        // The four script keys are written through setters and share one getter; the scripts
        // themselves are kept in the m_...Script members.
        rti.AddProperty(MenuOptionScriptKey<O, Qe::PureString>("OnSelected", &O::SetOnSelected, &O::GetNoText));
        rti.AddProperty(MenuOptionScriptKey<O, Qe::PureString>("OnRefresh", &O::SetOnRefresh, &O::GetNoText));
        rti.AddProperty(MenuOptionScriptKey<O, Qe::PureString>("IsActive", &O::SetIsActive, &O::GetNoText));
        rti.AddProperty(MenuOptionScriptKey<O, Qe::PureString>("CheckComponent", &O::SetCheckComponent, &O::GetNoText));
        rti.AddProperty(new tSimpleRTIProperty<void*, cObjectPtr>("Interface", RTI_OFFSET(O, m_Interface)));
        rti.AddProperty(new cGUIMenuClassProperty("Target", RTI_OFFSET(O, m_Target)));
        rti.AddProperty(new tGUIMenuReadOnlyObjectProperty<O, cMenuButtonComponent>("Button", &O::GetButton));
    });

tGUIMenuOptionClassRTI<cGUIMenuChooser> cGUIMenuChooser::s_ClassRTI("cGUIMenuChooser", [](tChildRTIClass& rti) {
    using O = cGUIMenuChooser;
    rti.AddParent<cGUIMenuOption>();
    rti.AddProperty(new cGUIMenuClassProperty("Target", RTI_OFFSET(O, m_Target)));
    // Must name an int property of the target, which Refresh reads and OnEvent writes. The
    // slider's key of the same name needs a float property.
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("Property", RTI_OFFSET(O, m_Property)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("IsDisabled", RTI_OFFSET(O, m_IsDisabled)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("StepCallback", RTI_OFFSET(O, m_StepCallback)));
});

tGUIMenuOptionClassRTI<cGUIMenuSlider> cGUIMenuSlider::s_ClassRTI("cGUIMenuSlider", [](tChildRTIClass& rti) {
    using O = cGUIMenuSlider;
    rti.AddParent<cGUIMenuOption>();
    rti.AddProperty(new cGUIMenuClassProperty("Target", RTI_OFFSET(O, m_Target)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("Property", RTI_OFFSET(O, m_Property)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("IsDisabled", RTI_OFFSET(O, m_IsDisabled)));
});

// ---- the option ------------------------------------------------------------------------------

cGUIMenuOption::~cGUIMenuOption()
{
    // The list holds plain pointers that the option owns, so code that borrows a handler must not
    // delete it.
    for (int i = 0; i < m_EventHandlers.count; ++i) delete m_EventHandlers[i];
}

// Handlers run in list order, and several may answer the same event. One whose "Event" was left
// out keeps -1 and so matches none of the events 0, 1, 4 and 5.
void cGUIMenuOption::OnEvent(cGUIMenuInterface* menu, int event)
{
    for (int i = 0; i < m_EventHandlers.count; ++i)
        if (m_EventHandlers[i]->m_Event == event) m_EventHandlers[i]->Trigger(this, menu);
}

bool cGUIMenuOption::CheckComponent(cBasicGUIComponent* component)
{
    // An option without a component class suits no component. The button, chooser and slider
    // constructors therefore preset one, which the "Component" key can replace.
    return component && m_Component && cObjectPtr(component, component->GetClass()).IsInstanceOf(m_Component);
}

float cGUIMenuOption::AppearDelay(int index) const
{
    // The threshold lets a delay of 0 count as set while a negative one such as -1 means unset,
    // without an exact float comparison. With -1, the option at index 3 gets 3 * 0.05 = 0.15; with
    // 0.2 it gets 0.2 at whatever index.
    return m_Delay > -0.5f ? m_Delay : static_cast<float>(index) * MenuOptionStagger;
}

Qe::String cGUIMenuOption::Describe() const
{
    Qe::String text;
    text.format("%n \"%n\"", GetClass()->GetClassName(), m_Caption.view());
    return text;
}

// The argument is the name of the option's select function or property, which lets one target
// function answer for several options and tell them apart.
bool GUIMenuIsDisabled(cObjectPtr target, const Qe::String& function, Qe::PureString argument, bool& logged,
                       const cGUIMenuOption& option)
{
    if (function.length() == 0) return false;
    auto* call = GUIMenuFindFunction<bool(const Qe::PureString&)>(target, function, logged, option.Describe());
    // A function that is named but not found counts as "not disabled", so a wrong name leaves the
    // option usable.
    return call && GUIMenuCall(*call, target, argument);
}

// ---- buttons ---------------------------------------------------------------------------------

cGUIMenuButtonBase::cGUIMenuButtonBase() { m_Component = &cMenuButtonComponent::s_ClassRTI; }

cMenuButtonComponent* cGUIMenuButtonBase::AsButton(cBasicGUIComponent* component)
{
    return MenuOptionIsOf<cMenuButtonComponent>(component) ? static_cast<cMenuButtonComponent*>(component) : nullptr;
}

bool cGUIMenuButtonBase::CheckComponent(cBasicGUIComponent* component)
{
    cMenuButtonComponent* button = AsButton(component);
    // The button test comes before the base test because "Component" may name a class that is not
    // a button, and the caption is read from the button below.
    if (!button || !cGUIMenuOption::CheckComponent(component)) return false;
    // With 2 the caption's case does not matter. With 0 the button's caption node must not convert
    // to upper case, and with 1 it must. A button without a text node counts as not converting, so
    // 0 accepts it and 1 rejects it.
    if (m_UpperCase == 2) return true;
    const auto* caption = dynamic_cast<const cGUIQETextNode*>(button->m_Caption.GetNode());
    const bool upper = caption && caption->m_ToUpperCase;
    return m_UpperCase == 0 ? !upper : upper;
}

// Expects a button that is not null; the callers have checked it through AsButton.
void cGUIMenuButtonBase::Bind(int index, cMenuButtonComponent* button)
{
    button->SetAnimDelay(AppearDelay(index));
    // The id is narrowed to a signed byte, so component ids must lie between -128 and 127 to be
    // kept unchanged.
    m_ComponentId = static_cast<s8>(button->GetId());
    m_Button = button;
}

void cGUIMenuButtonBase::SetupOption(int index, cBasicGUIComponent* component, cGUIMenuInterface* menu)
{
    cMenuButtonComponent* button = AsButton(component);
    if (!button) return;
    button->SetCaption(m_Caption.view());
    button->SetTooltipKey(m_Tooltip.view());
    Bind(index, button);
    // Must follow Bind, because overrides of Refresh work on m_Button.
    Refresh(menu);
}

// A check that is asked for fails when there is no menu to ask. The online check goes first, so
// the table check is not reached when it fails; with neither asked for, the result is true even
// without a menu.
bool cGUIMenuButtonBase::PassesChecks(cGUIMenuInterface* menu)
{
    if (m_OnlineCheck && (!menu || !menu->CheckOnline(this))) return false;
    if (m_TableCheck && (!menu || !menu->CheckTable())) return false;
    return true;
}

void cGUIMenuButton::OnEvent(cGUIMenuInterface* menu, int event)
{
    if (event == 0) {
        // Leaving here also skips the base call, so a failed check silences the event handlers for
        // the selection. Other events are not checked.
        if (!PassesChecks(menu)) return;
        // Without a menu the command is dropped, but the handlers below still get the event.
        if (menu) switch (m_Command) {
            case CommandNavigate: menu->NavToScreen(m_TargetScreen.view(), m_Param); break;
            case CommandBack: menu->NavBack(m_Param); break;
            case CommandStart: menu->StartGame(m_Param); break;
            default: break;
            }
    }
    cGUIMenuOption::OnEvent(menu, event);
}

void cComplexGUIMenuButton::SetupOption(int index, cBasicGUIComponent* component, cGUIMenuInterface* menu)
{
    cMenuButtonComponent* button = AsButton(component);
    if (!button) return;
    // The caption is not set here, since Refresh may take it from the target.
    Bind(index, button);
    button->Activate();
    // Comes last so that the enabled state and caption it sets stand over whatever Activate leaves
    // behind.
    Refresh(menu);
}

void cComplexGUIMenuButton::Refresh(cGUIMenuInterface* menu)
{
    if (!m_Button) return;
    const cObjectPtr target = GUIMenuSeeAs(menu, m_Target);
    // The name in "OnSelected" serves as the button's identity here and in the caption and
    // activity functions: two buttons can share one "IsDisabled" function and be told apart by it.
    if (GUIMenuIsDisabled(target, m_IsDisabled, m_OnSelected, m_Logged[0], *this))
        m_Button->Disable();
    else
        m_Button->Enable();
    // A caption from the target wins. The configured one is the fallback, both when no function is
    // named and when the named one is not found.
    if (m_GetCaptionText.length() > 0) {
        if (auto* caption = GUIMenuFindFunction<Qe::PureUcs2(const Qe::PureString&)>(target, m_GetCaptionText,
                                                                                     m_Logged[1], Describe())) {
            m_Button->SetCaption(GUIMenuCall(*caption, target, Qe::PureString(m_OnSelected)), true);
            return;
        }
    }
    m_Button->SetCaption(m_Caption.view());
}

void cComplexGUIMenuButton::OnEvent(cGUIMenuInterface* menu, int event)
{
    if (event == 0) {
        if (!PassesChecks(menu)) return;
        const cObjectPtr target = GUIMenuSeeAs(menu, m_Target);
        // An empty "OnSelected" is allowed: the selection then just reaches the event handlers.
        if (m_OnSelected.length() > 0)
            if (auto* selected = GUIMenuFindFunction<void(int)>(target, m_OnSelected, m_Logged[2], Describe()))
                GUIMenuCall(*selected, target, m_Param);
    }
    cGUIMenuOption::OnEvent(menu, event);
}

// Active unless the target says otherwise: a missing name and a function that is not found both
// give true.
bool cComplexGUIMenuButton::IsActive(cGUIMenuInterface* menu)
{
    if (m_IsActive.length() == 0) return true;
    const cObjectPtr target = GUIMenuSeeAs(menu, m_Target);
    auto* active = GUIMenuFindFunction<bool(const Qe::PureString&)>(target, m_IsActive, m_Logged[3], Describe());
    return !active || GUIMenuCall(*active, target, Qe::PureString(m_OnSelected));
}

// A failure is logged with the VM's last error but not returned, so reading the option goes on.
// The key serves only to label the log line.
void cScriptedGUIMenuButton::Compile(cSQScript& script, Qe::PureString text, const char* key)
{
    if (!script.Create(text))
        log_menus.write(Qe::ERROR, "menus: %n of %n does not compile: %n", key, Qe::PureString(Describe()),
                        gSQVM.GetLastError());
}

// Created at first use and then kept, so the option's scripts run on the same script object. It
// wraps this option's plain address and its actual class, so the option must not be moved while
// the reference is in use.
const cSQRef& cScriptedGUIMenuButton::Self()
{
    if (m_Self.IsNull()) m_Self = gSQVM.CreateObjectRef(cObjectPtr(static_cast<void*>(this), GetClass()));
    return m_Self;
}

// Scripts reach the menu through this stored view, the "Interface" key. The other options with a
// target look it up at each use, so here the stored one is as old as the last call.
void cScriptedGUIMenuButton::SetInterface(cGUIMenuInterface* menu) { m_Interface = GUIMenuSeeAs(menu, m_Target); }

void cScriptedGUIMenuButton::SetupOption(int index, cBasicGUIComponent* component, cGUIMenuInterface* menu)
{
    cMenuButtonComponent* button = AsButton(component);
    if (!button) return;
    // Set before Refresh, whose script may already read the interface.
    SetInterface(menu);
    Bind(index, button);
    button->Activate();
    Refresh(menu);
}

void cScriptedGUIMenuButton::Refresh(cGUIMenuInterface*)
{
    // The script relies on the interface stored by SetupOption; the menu passed in is not used.
    if (m_Button && !m_OnRefreshScript.IsNull()) m_OnRefreshScript.Run(Self());
}

void cScriptedGUIMenuButton::OnEvent(cGUIMenuInterface* menu, int event)
{
    if (event == 0) {
        if (!PassesChecks(menu)) return;
        // The script runs before the event handlers, so they see whatever it has changed.
        if (!m_OnSelectedScript.IsNull()) m_OnSelectedScript.Run(Self());
    }
    cGUIMenuOption::OnEvent(menu, event);
}

bool cScriptedGUIMenuButton::IsActive(cGUIMenuInterface*)
{
    if (m_IsActiveScript.IsNull()) return true;
    bool active = true;
    // A script that fails to run counts as active: the result is false only when the script ran
    // and answered false.
    return !m_IsActiveScript.Run(Self(), active) || active;
}

bool cScriptedGUIMenuButton::CheckComponent(cBasicGUIComponent* component)
{
    // The cheaper class and caption test goes first, and it also guarantees that the script below
    // sees a real button.
    if (!cGUIMenuButtonBase::CheckComponent(component)) return false;
    if (m_CheckComponentScript.IsNull()) return true;
    // The script gets nothing but this option as its object, so the candidate stands in m_Button
    // while it runs.
    cMenuButtonComponent* bound = m_Button;
    m_Button = AsButton(component);
    bool accepted = true;
    const bool answered = m_CheckComponentScript.Run(Self(), accepted);
    // Put back whatever the script did; otherwise Refresh would act on a button that was merely
    // tested and never bound.
    m_Button = bound;
    // Without an answer from the script, the result of the base test stands and the component is
    // accepted.
    return !answered || accepted;
}

// ---- choosers --------------------------------------------------------------------------------

cGUIMenuChooser::cGUIMenuChooser() { m_Component = &cGUIChooserBase::s_ClassRTI; }

// The fixed class test is needed beside the base one, since "Component" can name a class that is
// not a chooser, which SetupOption could not use.
bool cGUIMenuChooser::CheckComponent(cBasicGUIComponent* component)
{
    return MenuOptionIsOf<cGUIChooserBase>(component) && cGUIMenuOption::CheckComponent(component);
}

// Returns false once the list is full, which tells the reading loops to stop.
bool cGUIMenuChooser::AddEntry(Qe::PureString key, int data)
{
    if (m_Options.count >= MaxEntries) {
        // The chooser's flags each cover one message: 0 this overflow, 1 the step callback, 2 the
        // property and 3 the disabled function. One fault thus does not hide another.
        if (!m_Logged[0])
            log_menus.write(Qe::ERROR, "menus: %n has more than %n entries; the rest are left out",
                            Qe::PureString(Describe()), MaxEntries);
        m_Logged[0] = true;
        return false;
    }
    sOption& option = m_Options.add(sOption());
    option.key = key;
    option.data = data;
    return true;
}

void cGUIMenuChooser::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    // Resolves the value through the serializer before testing it, and leaves the output untouched
    // when it is no integer.
    auto integer = [serializer](const Qe::ConfigValue& value, int& out) {
        const Qe::ConfigValue& resolved = RTIGetValue(serializer, value);
        if (!RTIIsInteger(resolved)) return false;
        out = resolved.getString().asS32();
        return true;
    };
    if (node.name == "OptionsPattern") {
        const Qe::Config* block = node.value.getConfig();
        const Qe::ConfigValue* num = block ? block->findConfigValue("Num") : nullptr;
        const Qe::ConfigValue* key = block ? block->findConfigValue("Key") : nullptr;
        int count = 0;
        // Both values are required, and the key must be text because it is the format string
        // below. A count of zero or less passes and adds no entries.
        if (!num || !key || !key->isText() || !integer(*num, count)) {
            RTIValueError(serializer, "OptionsPattern", "needs Num and Key");
            return;
        }
        for (int i = 0; i < count; ++i) {
            Qe::EmbeddedString<MaxOptionKey> text;
            // The index goes into the key and is the entry's data as well: a "Num" of 3 gives
            // three keys, numbered 0, 1 and 2, with the data 0, 1 and 2.
            text.format(key->getString(), i);
            if (!AddEntry(text, i)) break;
        }
    } else if (node.name == "Options") {
        for (int i = 0; i < node.value.count(); ++i) {
            const Qe::Config* block = node.value[i].getConfig();
            if (!block) continue;
            const Qe::ConfigValue* key = block->findConfigValue("Key");
            const Qe::ConfigValue* data = block->findConfigValue("UserData");
            // An entry without "UserData" keeps 0, so several such entries cannot be told apart by
            // their data.
            int value = 0;
            if (data && !integer(*data, value)) {
                RTIValueError(serializer, "Options", "UserData is no number");
                continue;
            }
            // A missing "Key" gives an empty one, and SetupOption then shows the entry's data as a
            // number.
            if (!AddEntry(key ? key->getString() : Qe::PureString(), value)) break;
        }
    } else if (node.name == "NumericOptions") {
        for (int i = 0; i < node.value.count(); ++i) {
            int value = 0;
            if (!integer(node.value[i], value)) {
                RTIValueError(serializer, "NumericOptions", "element is no number");
                continue;
            }
            if (!AddEntry(Qe::PureString(), value)) break;
        }
    }
}

void cGUIMenuChooser::SetupOption(int index, cBasicGUIComponent* component, cGUIMenuInterface* menu)
{
    if (!MenuOptionIsOf<cGUIChooserBase>(component)) return;
    cGUIChooserBase* chooser = static_cast<cGUIChooserBase*>(component);
    m_Chooser = chooser;
    // The component may still hold options from an earlier setup, and the new ones would otherwise
    // be added behind them.
    chooser->m_Options.removeAll();
    for (int i = 0; i < m_Options.count; ++i) {
        const sOption& entry = m_Options[i];
        if (entry.key.length() > 0) {
            chooser->AddOption(entry.key.view(), entry.data);
            continue;
        }
        // An entry without a key has no text to look up, so its number is formatted and stored as
        // the option's text. A "NumericOptions" value of 20 takes this path.
        u16 buffer[cGUIChooserBase::MaxText];
        Qe::StaticUcs2 text(buffer, cGUIChooserBase::MaxText);
        getScoreString(entry.data, text, 0);
        cGUIChooserBase::sOption& option = chooser->m_Options.add(cGUIChooserBase::sOption());
        // The text is copied by length and no terminator is added, so the length has to be set
        // with it.
        option.length = text.length();
        for (int k = 0; k < option.length; ++k) option.text[k] = text.data()[k];
        option.stringIndex = -1;
        option.data = entry.data;
    }
    chooser->m_NameKey = m_Caption.view();
    chooser->m_TooltipKey = m_Tooltip.view();
    chooser->m_Delay = AppearDelay(index);
    // Cleared first, so that a chooser set up before does not go on calling the previous option's
    // step callback when this one has none or it is not found.
    chooser->m_Selection = cGUIChooserBase::tSelectionDelegate();
    if (m_StepCallback.length() > 0) {
        const cObjectPtr target = GUIMenuSeeAs(menu, m_Target);
        if (auto* step = GUIMenuFindFunction<int(int, int, cGUIChooserBase*)>(target, m_StepCallback, m_Logged[1],
                                                                              Describe())) {
            chooser->m_Selection = step->m_Delegate;
            // The delegate comes from the function's record and needs the object to call, so the
            // target is put into the chooser's own delegate. That target must live as long as the
            // chooser may call it.
            chooser->m_Selection.setObject(target.GetObject());
        }
    }
    m_ComponentId = static_cast<s8>(chooser->GetId());
    // Must come after the options are filled in, since the selection is looked up among them.
    Refresh(menu);
}

void cGUIMenuChooser::Refresh(cGUIMenuInterface* menu)
{
    if (!m_Chooser) return;
    const cObjectPtr target = GUIMenuSeeAs(menu, m_Target);
    // The property holds an entry's data, not its position: with the numbers 10, 20 and 30, a
    // property of 20 stands for the second entry.
    if (auto* property = MenuOptionValueProperty<int>(target, m_Property, m_Logged[2], *this))
        m_Chooser->SetSelectedByData(property->GetProperty(target));
    if (GUIMenuIsDisabled(target, m_IsDisabled, m_Property, m_Logged[3], *this))
        m_Chooser->Disable();
    else
        m_Chooser->Enable();
}

void cGUIMenuChooser::OnEvent(cGUIMenuInterface* menu, int event)
{
    // Only a changed value is written back; the commit event goes to the handlers alone.
    if (event == 4 && m_Chooser && m_Target) {
        const cObjectPtr target = GUIMenuSeeAs(menu, m_Target);
        const int selected = m_Chooser->GetSelected();
        // Without a valid selection the property keeps its old value.
        if (selected >= 0 && selected < m_Chooser->GetOptionCount())
            if (auto* property = MenuOptionValueProperty<int>(target, m_Property, m_Logged[2], *this))
                property->SetProperty(target, m_Chooser->GetOption(selected).data);
    }
    // Called after the property is written, so a handler that reads the target finds the new
    // value.
    cGUIMenuOption::OnEvent(menu, event);
}

// ---- sliders ---------------------------------------------------------------------------------

cGUIMenuSlider::cGUIMenuSlider() { m_Component = &cGUISlider::s_ClassRTI; }

bool cGUIMenuSlider::CheckComponent(cBasicGUIComponent* component)
{
    return MenuOptionIsOf<cGUISlider>(component) && cGUIMenuOption::CheckComponent(component);
}

void cGUIMenuSlider::SetupOption(int index, cBasicGUIComponent* component, cGUIMenuInterface* menu)
{
    // A component of another class is left alone, and the option keeps the slider it had, if it
    // had one.
    if (!MenuOptionIsOf<cGUISlider>(component)) return;
    m_Slider = static_cast<cGUISlider*>(component);
    m_Slider->m_CaptionKey = m_Caption.view();
    m_Slider->m_TooltipKey = m_Tooltip.view();
    m_Slider->m_Delay = AppearDelay(index);
    m_Slider->m_Descriptor.margin = m_TouchMargin;
    m_ComponentId = static_cast<s8>(m_Slider->GetId());
    // Last, because it needs m_Slider and puts the target's current value into it.
    Refresh(menu);
}

void cGUIMenuSlider::Refresh(cGUIMenuInterface* menu)
{
    if (!m_Slider) return;
    const cObjectPtr target = GUIMenuSeeAs(menu, m_Target);
    if (auto* property = MenuOptionValueProperty<float>(target, m_Property, m_Logged[0], *this))
        m_Slider->SetValue(property->GetProperty(target));
    // The property's name is the argument, so one function can decide for several sliders.
    if (GUIMenuIsDisabled(target, m_IsDisabled, m_Property, m_Logged[1], *this))
        m_Slider->Disable();
    else
        m_Slider->Enable();
}

void cGUIMenuSlider::OnEvent(cGUIMenuInterface* menu, int event)
{
    // Written on both events, so the target follows the slider while it changes and has the final
    // value once it is committed.
    if ((event == 4 || event == 5) && m_Slider && m_Target) {
        const cObjectPtr target = GUIMenuSeeAs(menu, m_Target);
        if (auto* property = MenuOptionValueProperty<float>(target, m_Property, m_Logged[0], *this))
            property->SetProperty(target, m_Slider->GetValue());
    }
    cGUIMenuOption::OnEvent(menu, event);
}
