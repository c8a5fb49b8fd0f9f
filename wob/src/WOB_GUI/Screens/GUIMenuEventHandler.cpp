/*
 * Carries an option's event to a function of the menu. The option triggers its handler, the
 * handler picks up one value from the option or from its own parameter object, and CallWith finds
 * the target, looks the function up by name and calls it with that value. The value's type also
 * fixes the signature that the lookup asks for, so a handler and the function it names must agree
 * on it. A value or target that cannot be had ends the trigger quietly, before the lookup.
 */
#include "WOB_GUI/Screens/GUIMenuEventHandler.h"

#include "GUI/RTISystem/ConfigSerializer.h"
#include "WOB_GUI/Components/Choosers.h"
#include "WOB_GUI/Components/Slider.h"

tAbstractClassRTI<cGUIMenuOptionEventHandler> cGUIMenuOptionEventHandler::s_ClassRTI("cGUIMenuOptionEventHandler");

tAbstractClassRTI<cGUIFunctionMenuOptionEventHandler> cGUIFunctionMenuOptionEventHandler::s_ClassRTI(
    "cGUIFunctionMenuOptionEventHandler", [](tChildRTIClass& rti) {
        using H = cGUIFunctionMenuOptionEventHandler;
        rti.AddParent<cGUIMenuOptionEventHandler>();
        rti.AddProperty(new tSimpleRTIProperty<void*, int>("Event", RTI_OFFSET(H, m_Event)));
        rti.AddProperty(new cGUIMenuClassProperty("Target", RTI_OFFSET(H, m_Target)));
        rti.AddProperty(new tGUIMenuTextProperty<H::MaxFunction>("Function", RTI_OFFSET(H, m_Function)));
    });

// The concrete handlers add no properties of their own, so one record shape serves them. The
// "Param" block of cParamOwnerMenuEventHandler is read in SerializeCustom instead.
#define QE_MENU_HANDLER_RECORD(Class)                                                                      \
    tGUIMenuOptionClassRTI<Class> Class::s_ClassRTI(#Class, [](tChildRTIClass& rti) {                     \
        rti.AddParent<cGUIFunctionMenuOptionEventHandler>();                                               \
    })

QE_MENU_HANDLER_RECORD(cSimpleFunctionMenuEventHandler);
QE_MENU_HANDLER_RECORD(cSimpleChooserMenuEventHandler);
QE_MENU_HANDLER_RECORD(cSimpleSliderMenuEventHandler);
QE_MENU_HANDLER_RECORD(cParamOwnerMenuEventHandler);

#undef QE_MENU_HANDLER_RECORD

Qe::String cGUIFunctionMenuOptionEventHandler::Describe() const
{
    Qe::String text;
    text.format("%n of event %n", GetClass()->GetClassName(), m_Event);
    return text;
}

template <class A>
void cGUIFunctionMenuOptionEventHandler::CallWith(cGUIMenuInterface* menu, A argument)
{
    // Looked up again at each trigger, so the handler keeps no pointer into the menu between
    // events.
    const cObjectPtr target = GetObject(menu);
    if (target.IsNull()) return;
    if (auto* function = GUIMenuFindFunction<void(A)>(target, m_Function.view(), m_Logged, Describe()))
        GUIMenuCall(*function, target, argument);
}

void cSimpleFunctionMenuEventHandler::Trigger(cGUIMenuOption* option, cGUIMenuInterface* menu)
{
    // Without an option the function still gets called, with -1 as the id.
    CallWith<int>(menu, option ? option->m_ComponentId : -1);
}

void cSimpleChooserMenuEventHandler::Trigger(cGUIMenuOption* option, cGUIMenuInterface* menu)
{
    // Handlers can be listed on different kinds of option, so the class is tested before the cast.
    auto* chooser = option && option->GetClass()->IsInstanceOf(&cGUIMenuChooser::s_ClassRTI)
                        ? static_cast<cGUIMenuChooser*>(option)->GetChooser()
                        : nullptr;
    if (!chooser) return;
    const int selected = chooser->GetSelected();
    // Keeps GetOption in range: with three options, a selection of -1 or 3 calls nothing.
    if (selected < 0 || selected >= chooser->GetOptionCount()) return;
    CallWith<int>(menu, chooser->GetOption(selected).data);
}

void cSimpleSliderMenuEventHandler::Trigger(cGUIMenuOption* option, cGUIMenuInterface* menu)
{
    auto* slider = option && option->GetClass()->IsInstanceOf(&cGUIMenuSlider::s_ClassRTI)
                       ? static_cast<cGUIMenuSlider*>(option)->GetSlider()
                       : nullptr;
    if (slider) CallWith<float>(menu, slider->GetValue());
}

cParamOwnerMenuEventHandler::~cParamOwnerMenuEventHandler() { m_Param.Delete(); }

void cParamOwnerMenuEventHandler::Trigger(cGUIMenuOption*, cGUIMenuInterface* menu)
{
    // The function is handed the handler's own object, which stays owned here and is deleted with
    // the handler.
    CallWith<cObjectPtr>(menu, m_Param);
}

void cParamOwnerMenuEventHandler::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    if (node.name != "Param" || !node.value.isBlock() || !serializer) return;
    // A repeated "Param" replaces the earlier object, which is deleted first so that it does not
    // leak.
    m_Param.Delete();
    m_Param = serializer->CreateObject(node);
}
