#pragma once
// Event handlers of menu options: when an option sees a handler's "Event"
// (0 selected, 1 focused, 4 value changed, 5 value committed), the handler
// calls one script-callable "Function" of its "Target" (the menu interface
// seen as that class) with one value taken from the option: the bound
// component's id (cSimpleFunctionMenuEventHandler, a void (int) function),
// the chooser's selected data (cSimpleChooserMenuEventHandler, void (int)),
// the slider's value (cSimpleSliderMenuEventHandler, void (float)) or the
// handler's own "Param" object (cParamOwnerMenuEventHandler, void (object)).
// The call goes straight to the function's native delegate; no script runs.
//
//   EventHandlers = [ { Class = cSimpleFunctionMenuEventHandler Event = 0
//                       Target = cAudioSettingsScreen Function = PlaySFXSample } ]
#include "WOB_GUI/Screens/GUIMenuOption.h"

class cGUIMenuOptionEventHandler {
public:
    static constexpr int MaxFunction = 64;
    static tAbstractClassRTI<cGUIMenuOptionEventHandler> s_ClassRTI;

    cGUIMenuOptionEventHandler() = default;
    cGUIMenuOptionEventHandler(const cGUIMenuOptionEventHandler&) = delete;
    cGUIMenuOptionEventHandler& operator=(const cGUIMenuOptionEventHandler&) = delete;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cGUIMenuOptionEventHandler() = default;
    virtual void Trigger(cGUIMenuOption* option, cGUIMenuInterface* menu) = 0;
    virtual void SerializeCustom(const Qe::ConfigNode&, cConfigSerializer*) {}

    s32 m_Event = -1;
};

class cGUIFunctionMenuOptionEventHandler : public cGUIMenuOptionEventHandler {
public:
    static tAbstractClassRTI<cGUIFunctionMenuOptionEventHandler> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // The menu interface seen as "Target"; null when not reachable.
    cObjectPtr GetObject(cGUIMenuInterface* menu) const { return GUIMenuSeeAs(menu, m_Target); }

    cClassRTIBase* m_Target = nullptr;
    Qe::EmbeddedString<MaxFunction> m_Function;

protected:
    // Calls "Function" (signature void (A)) on the target with `argument`.
    template <class A>
    void CallWith(cGUIMenuInterface* menu, A argument);
    Qe::String Describe() const;

    bool m_Logged = false;
};

class cSimpleFunctionMenuEventHandler : public cGUIFunctionMenuOptionEventHandler {
public:
    static tGUIMenuOptionClassRTI<cSimpleFunctionMenuEventHandler> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Trigger(cGUIMenuOption* option, cGUIMenuInterface* menu) override;
};

class cSimpleChooserMenuEventHandler : public cGUIFunctionMenuOptionEventHandler {
public:
    static tGUIMenuOptionClassRTI<cSimpleChooserMenuEventHandler> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // Nothing on an option that is no chooser with a selection.
    void Trigger(cGUIMenuOption* option, cGUIMenuInterface* menu) override;
};

class cSimpleSliderMenuEventHandler : public cGUIFunctionMenuOptionEventHandler {
public:
    static tGUIMenuOptionClassRTI<cSimpleSliderMenuEventHandler> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // Nothing on an option that is no bound slider.
    void Trigger(cGUIMenuOption* option, cGUIMenuInterface* menu) override;
};

class cParamOwnerMenuEventHandler : public cGUIFunctionMenuOptionEventHandler {
public:
    static tGUIMenuOptionClassRTI<cParamOwnerMenuEventHandler> s_ClassRTI;

    cParamOwnerMenuEventHandler() = default;
    ~cParamOwnerMenuEventHandler() override;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Trigger(cGUIMenuOption* option, cGUIMenuInterface* menu) override;
    // A block "Param" builds the parameter object (of any creatable class).
    void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer) override;

    cObjectPtr m_Param;  // owned
};
