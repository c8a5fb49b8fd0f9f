/*
 * Asks a question with two answers in place of the focused element. TakeFocus remembers who had
 * the focus and selects the default; Left and Right change m_Answer, and End gives the focus back
 * and emits the signal for it. Back goes the same way with the answer set for it.
 */
#include "CTessel/Common/TSInterface.h"
#include "CTessel/RGX/OperatorMenu/GUIDisplay.h"
#include "CTessel/RGX/OperatorMenu/GUIMessage.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"

unsigned GUIQuestion::SignalTrueIndex = 0;
unsigned GUIQuestion::SignalFalseIndex = 0;

TSTargetDesc* GUIQuestion::GetDescStatic() {
    return TSDescribeClassOnce<GUIQuestion>(*GUIElement::GetDescStatic(), "GUIQuestion");
}

void GUIQuestion::Describe(TSTargetDesc& desc) {
    static TSUcs2PVP texts;
    static TSBoolPVP byDefault;
    byDefault.SetDefaultValue(true);
    desc.AddProperty("Line1", TSBindSetter<&GUIQuestion::SetLine1>(), TSBindGetter<&GUIQuestion::m_Line1>(), &texts, 0);
    desc.AddProperty("Line2", TSBindSetter<&GUIQuestion::SetLine2>(), TSBindGetter<&GUIQuestion::m_Line2>(), &texts, 0);
    desc.AddProperty("TrueTxt", TSBindSetter<&GUIQuestion::SetTrueTxt>(), TSBindGetter<&GUIQuestion::m_TrueTxt>(),
                     &texts, 0);
    desc.AddProperty("FalseTxt", TSBindSetter<&GUIQuestion::SetFalseTxt>(), TSBindGetter<&GUIQuestion::m_FalseTxt>(),
                     &texts, 0);
    desc.AddProperty("Default", TSBindSetter<&GUIQuestion::SetDefault>(), TSBindGetter<&GUIQuestion::m_Default>(),
                     &byDefault, 0);
    SignalTrueIndex = unsigned(desc.AddSignal("True", "void"));
    SignalFalseIndex = unsigned(desc.AddSignal("False", "void"));
}

void GUIQuestion::Initialize() {
    GUIElement::Initialize();
    // The four texts are 16-bit keys, registered as such here and looked up with LookupU16 when
    // drawn.
    if (TSInterface* host = TSInterface::m_Instance)
        for (const TSUcs2* text : {&m_Line1, &m_Line2, &m_TrueTxt, &m_FalseTxt}) host->RegisterStringU16(text->view());
}

void GUIQuestion::TakeFocus() {
    OperatorMenu* menu = Menu();
    // Read before the focus moves, or End would return it to the question itself.
    m_ReturnTo = menu ? menu->m_FocusedElement : nullptr;
    GUIElement::TakeFocus();
    // Each visit starts from Default again, whatever was answered last time.
    m_Answer = m_Default;
}

void GUIQuestion::End() {
    // Done before the signal, so logic that runs on the answer can open another page and keep it
    // focused.
    if (OperatorMenu* menu = Menu()) menu->m_FocusedElement = m_ReturnTo;
    EmitVoid(m_Answer ? SignalTrueIndex : SignalFalseIndex);
}

bool GUIQuestion::Left() {
    const bool before = m_Answer;
    m_Answer = false;
    // The old answer doubles as the result: from true the first Left changes it and answers true,
    // a second answers false.
    return before;
}

bool GUIQuestion::Right() {
    const bool before = m_Answer;
    m_Answer = true;
    return !before;
}

bool GUIQuestion::Back() {
    // With Default true, going back emits "False"; a selection made with Left or Right is dropped.
    m_Answer = !m_Default;
    End();
    return true;
}

void GUIQuestion::Render(GUIDisplay& display) {
    display.Clear();
    display.TextAt("0", "0", GUIDisplay::LookupU16(m_Engine, m_Line1.view()), false);
    display.TextAt("0", "8", GUIDisplay::LookupU16(m_Engine, m_Line2.view()), false);
    // Each answer gets its own selection as the blink flag, so exactly one of the two is drawn
    // blinking.
    display.TextAt("64", "22", GUIDisplay::LookupU16(m_Engine, m_TrueTxt.view()), m_Answer);
    display.TextAt("4", "22", GUIDisplay::LookupU16(m_Engine, m_FalseTxt.view()), !m_Answer);
}

namespace {
const bool registeredGUIQuestion = TSTypeInitializer::Get().Add(&GUIQuestion::GetDescStatic);
}
