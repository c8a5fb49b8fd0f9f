#pragma once
// The options of a menu list (GUIMenuSet.h): a caption and tooltip key, the
// kind of component the option needs, how many position dummies it takes,
// when it comes in, whether it shows, what selecting it does, and the event
// handlers (GUIMenuEventHandler.h) it triggers. Options do not own
// components: the set lends them one at every activation.
//
// Buttons (on a cMenuButtonComponent): cGUIMenuButton runs a fixed
// "Command" (0 to "TargetScreen", 1 back, 3 start the selected table with
// player mode "Param", 4 nothing but the handlers); cComplexGUIMenuButton
// calls functions of its "Target" ("OnSelected", "GetCaptionText",
// "IsDisabled", "IsActive"); cScriptedGUIMenuButton runs Lua snippets
// ("OnSelected", "OnRefresh", "IsActive", "CheckComponent") with the option
// as `this`, which reach the screen through `this.Interface` and the button
// through `this.Button`:
//
//   { Class = cScriptedGUIMenuButton Target = cTableScreen Caption = PLAY
//     IsActive = "return this.Interface:IsFreeTable('')"
//     OnSelected = "this.Interface:StartSingleGame()" }
//
// Values: cGUIMenuChooser (on a cGUIChooserBase) and cGUIMenuSlider (on a
// cGUISlider) read an int or float "Property" of their "Target" and write it
// back when the player changes it.
//
// A "Function" or "Property" the target's class lacks, or has with other
// arguments, is logged once per option and nothing is called.
#include "WOB_GUI/Screens/GUIMenuSet.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

class cGUIChooserBase;
class cGUISlider;
class cMenuButtonComponent;
class cGUIMenuOptionEventHandler;

// The record of an option or handler class: the keys no property claims go
// to the object's own SerializeCustom.
template <class T>
class tGUIMenuOptionClassRTI : public tClassRTI<T> {
public:
    tGUIMenuOptionClassRTI(const char* className, tChildRTIClass::Initializer initializer)
        : tClassRTI<T>(className, initializer)
    {
    }
    void SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        if (object.IsInstanceOf(&T::s_ClassRTI)) static_cast<T*>(object.GetObject())->SerializeCustom(node, serializer);
    }
};

class cGUIMenuOption {
public:
    static constexpr int MaxKey = 64;
    static tAbstractClassRTI<cGUIMenuOption> s_ClassRTI;

    cGUIMenuOption() = default;
    cGUIMenuOption(const cGUIMenuOption&) = delete;
    cGUIMenuOption& operator=(const cGUIMenuOption&) = delete;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    // Deletes the handlers.
    virtual ~cGUIMenuOption();
    virtual void SetupOption(int index, cBasicGUIComponent* component, cGUIMenuInterface* menu) = 0;
    virtual void Refresh(cGUIMenuInterface* menu) = 0;
    // The handlers of this event, in list order.
    virtual void OnEvent(cGUIMenuInterface* menu, int event);
    virtual void SerializeCustom(const Qe::ConfigNode&, cConfigSerializer*) {}
    // The component's class is "Component" or derives from it.
    virtual bool CheckComponent(cBasicGUIComponent* component);
    virtual bool IsActive(cGUIMenuInterface*) { return true; }
    virtual void Reset() { m_ComponentId = -1; }
    virtual void SetInterface(cGUIMenuInterface*) {}

    // "Delay" when above -0.5, else index x 0.05 s.
    float AppearDelay(int index) const;
    // The option's name for the log: its class and caption.
    Qe::String Describe() const;

    Qe::EmbeddedString<MaxKey> m_Caption;
    Qe::EmbeddedString<MaxKey> m_Tooltip;
    cClassRTIBase* m_Component = nullptr;
    float m_Delay = -1.0f;
    s8 m_Size = 2;
    s8 m_ComponentId = -1;
    Qe::DynamicArray<cGUIMenuOptionEventHandler*> m_EventHandlers;
};

class cGUIMenuButtonBase : public cGUIMenuOption {
public:
    static tGUIMenuOptionClassRTI<cGUIMenuButtonBase> s_ClassRTI;

    cGUIMenuButtonBase();
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupOption(int index, cBasicGUIComponent* component, cGUIMenuInterface* menu) override;
    void Refresh(cGUIMenuInterface*) override {}
    // A menu button of "Component"; unless "UpperCase" is 2 its caption's
    // upper-casing must match.
    bool CheckComponent(cBasicGUIComponent* component) override;

    cMenuButtonComponent* GetButton() const { return m_Button; }

    bool m_OnlineCheck = false;
    bool m_TableCheck = false;
    s8 m_UpperCase = 2;
    cMenuButtonComponent* m_Button = nullptr;  // not owned

protected:
    // The two checks of a select action; false refuses it.
    bool PassesChecks(cGUIMenuInterface* menu);
    // The component as a menu button (null for any other).
    static cMenuButtonComponent* AsButton(cBasicGUIComponent* component);
    // Delay and id of the bound component.
    void Bind(int index, cMenuButtonComponent* button);
};

class cGUIMenuButton : public cGUIMenuButtonBase {
public:
    static tGUIMenuOptionClassRTI<cGUIMenuButton> s_ClassRTI;
    enum eCommand : s8 { CommandNavigate = 0, CommandBack = 1, CommandStart = 3, CommandNone = 4 };

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnEvent(cGUIMenuInterface* menu, int event) override;

    s8 m_Command = CommandNavigate;
    s8 m_Param = 0;
    Qe::EmbeddedString<MaxKey> m_TargetScreen;
};

class cComplexGUIMenuButton : public cGUIMenuButtonBase {
public:
    static tGUIMenuOptionClassRTI<cComplexGUIMenuButton> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupOption(int index, cBasicGUIComponent* component, cGUIMenuInterface* menu) override;
    void Refresh(cGUIMenuInterface* menu) override;
    void OnEvent(cGUIMenuInterface* menu, int event) override;
    bool IsActive(cGUIMenuInterface* menu) override;

    cClassRTIBase* m_Target = nullptr;
    Qe::String m_OnSelected;
    Qe::String m_GetCaptionText;
    Qe::String m_IsDisabled;
    Qe::String m_IsActive;
    s32 m_Param = 0;

private:
    bool m_Logged[4] = {};
};

class cScriptedGUIMenuButton : public cGUIMenuButtonBase {
public:
    static tGUIMenuOptionClassRTI<cScriptedGUIMenuButton> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupOption(int index, cBasicGUIComponent* component, cGUIMenuInterface* menu) override;
    void Refresh(cGUIMenuInterface* menu) override;
    void OnEvent(cGUIMenuInterface* menu, int event) override;
    // The "IsActive" snippet's answer; true without one, or when it fails
    // or answers no boolean.
    bool IsActive(cGUIMenuInterface* menu) override;
    // The button test, then the "CheckComponent" snippet with "Button" set
    // to the candidate (true when it fails or answers no boolean).
    bool CheckComponent(cBasicGUIComponent* component) override;
    void SetInterface(cGUIMenuInterface* menu) override;

    void SetOnSelected(Qe::PureString text) { Compile(m_OnSelectedScript, text, "OnSelected"); }
    void SetOnRefresh(Qe::PureString text) { Compile(m_OnRefreshScript, text, "OnRefresh"); }
    void SetIsActive(Qe::PureString text) { Compile(m_IsActiveScript, text, "IsActive"); }
    void SetCheckComponent(Qe::PureString text) { Compile(m_CheckComponentScript, text, "CheckComponent"); }
    Qe::PureString GetNoText() const { return Qe::PureString(); }
    const cSQRef& Self();

    cSQScript m_OnSelectedScript;
    cSQScript m_OnRefreshScript;
    cSQScript m_IsActiveScript;
    cSQScript m_CheckComponentScript;
    cObjectPtr m_Interface;
    cClassRTIBase* m_Target = nullptr;

private:
    void Compile(cSQScript& script, Qe::PureString text, const char* key);
    cSQRef m_Self;
};

class cGUIMenuChooser : public cGUIMenuOption {
public:
    static constexpr int MaxOptionKey = 32;
    // Entries one chooser takes at most; the rest are left out (logged).
    static constexpr int MaxEntries = 256;
    static tGUIMenuOptionClassRTI<cGUIMenuChooser> s_ClassRTI;

    // One entry: a string-table key, or a number shown as a score (empty
    // key).
    struct sOption {
        Qe::EmbeddedString<MaxOptionKey> key;
        s32 data = 0;
    };

    cGUIMenuChooser();
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupOption(int index, cBasicGUIComponent* component, cGUIMenuInterface* menu) override;
    void Refresh(cGUIMenuInterface* menu) override;
    void OnEvent(cGUIMenuInterface* menu, int event) override;
    // "OptionsPattern", "Options" and "NumericOptions".
    void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer) override;
    bool CheckComponent(cBasicGUIComponent* component) override;

    cGUIChooserBase* GetChooser() const { return m_Chooser; }

    Qe::DynamicArray<sOption> m_Options;
    cClassRTIBase* m_Target = nullptr;
    cGUIChooserBase* m_Chooser = nullptr;  // not owned
    Qe::String m_Property;
    Qe::String m_IsDisabled;
    Qe::String m_StepCallback;

private:
    bool AddEntry(Qe::PureString key, int data);
    bool m_Logged[4] = {};
};

class cGUIMenuSlider : public cGUIMenuOption {
public:
    static tGUIMenuOptionClassRTI<cGUIMenuSlider> s_ClassRTI;

    cGUIMenuSlider();
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupOption(int index, cBasicGUIComponent* component, cGUIMenuInterface* menu) override;
    void Refresh(cGUIMenuInterface* menu) override;
    void OnEvent(cGUIMenuInterface* menu, int event) override;
    bool CheckComponent(cBasicGUIComponent* component) override;

    cGUISlider* GetSlider() const { return m_Slider; }

    cClassRTIBase* m_Target = nullptr;
    cGUISlider* m_Slider = nullptr;  // not owned
    Qe::String m_Property;
    Qe::String m_IsDisabled;
    float m_TouchMargin = 0.07f;

private:
    bool m_Logged[3] = {};
};

// Whether the function or property `name` the option expects is disabled:
// the target's "IsDisabled" function (bool (const string&)) called with
// `argument`; false without a name or a target.
bool GUIMenuIsDisabled(cObjectPtr target, const Qe::String& function, Qe::PureString argument, bool& logged,
                       const cGUIMenuOption& option);
