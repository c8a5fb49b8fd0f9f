/*
 * Shows a message in place of the focused element for a limited logic time. TakeFocus notes who
 * had the focus and when the message began; from then on a press (Check) or the draw itself
 * (Render) ends it through close, which hands the focus back and emits the matching signal.
 */
#include "CTessel/RGX/OperatorMenu/GUIMessage.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/OperatorMenu/GUIDisplay.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"

#include <cmath>
#include <cstdio>

unsigned GUIMessage::SignaldoneIndex = 0;
unsigned GUIMessage::SignalcancelIndex = 0;

TSTargetDesc* GUIMessage::GetDescStatic() {
    return TSDescribeClassOnce<GUIMessage>(*GUIElement::GetDescStatic(), "GUIMessage");
}

void GUIMessage::Describe(TSTargetDesc& desc) {
    static TSStringPVP line;
    static TSBoolPVP blink;
    static TSFloatPVP minTime, maxTime;
    minTime.SetDefaultValue(0.0f);
    maxTime.SetDefaultValue(2.0f);
    // Counts from 1, as SetLine, GetLine and the blink pair index their arrays with n - 1.
    for (u16 n = 1; n <= kLines; ++n) {
        desc.AddProperty(TSNumberedName(TSStr("Line"), n), -1, TSNumberedName(TSStr("Line"), n),
                         TSBindSetter<&GUIMessage::SetLine>(n), TSBindGetter<&GUIMessage::GetLine>(n), &line, 0);
        desc.AddProperty(TSNumberedName(TSStr("blink_line_"), n), -1, TSNumberedName(TSStr("blink_line_"), n),
                         TSBindSetter<&GUIMessage::SetBlink>(n), TSBindGetter<&GUIMessage::GetBlink>(n), &blink, 0);
    }
    desc.AddProperty("MinTime", TSBindSetter<&GUIMessage::SetMinTime>(), TSBindGetter<&GUIMessage::m_MinTime>(),
                     &minTime, 0);
    desc.AddProperty("MaxTime", TSBindSetter<&GUIMessage::SetMaxTime>(), TSBindGetter<&GUIMessage::m_MaxTime>(),
                     &maxTime, 0);
    SignaldoneIndex = unsigned(desc.AddSignal("done", "void"));
    SignalcancelIndex = unsigned(desc.AddSignal("cancel", "void"));
}

void GUIMessage::Initialize() {
    GUIElement::Initialize();
    if (TSInterface* host = TSInterface::m_Instance)
        for (const TSStr& line : m_Lines) host->RegisterString(line.view());
}

void GUIMessage::TakeFocus() {
    OperatorMenu* menu = Menu();
    // Must be read before GUIElement::TakeFocus, which makes this message the focused element;
    // read later, closing would give the focus back to the message itself.
    m_ReturnTo = menu ? menu->m_FocusedElement : nullptr;
    m_StartTime = m_Engine ? m_Engine->GetLogicTime() : 0.0f;
    GUIElement::TakeFocus();
    m_LineCount = 0;
    for (const TSStr& line : m_Lines) m_LineCount += line.IsEmpty() ? 0 : 1;
}

f32 GUIMessage::shown() const { return (m_Engine ? m_Engine->GetLogicTime() : 0.0f) - m_StartTime; }

void GUIMessage::close(unsigned signal) {
    // The focus goes back before the signal, so logic that the signal starts can move it on
    // without being overwritten here.
    if (OperatorMenu* menu = Menu()) menu->m_FocusedElement = m_ReturnTo;
    EmitVoid(signal);
}

bool GUIMessage::Check() {
    // A time that is no number closes as 0 would, so the message can always
    // be closed.
    const f32 minTime = std::isfinite(m_MinTime) ? m_MinTime : 0.0f;
    // Strictly greater: with MinTime 0 a press at the very logic time the message took focus is
    // still refused.
    if (!(shown() > minTime)) return false;
    close(SignalcancelIndex);
    return true;
}

void GUIMessage::Render(GUIDisplay& display) {
    display.Clear();
    // Two filled lines give a top of 8, four give 0. Rows follow the line number, so an empty line
    // between filled ones keeps its 8 dots.
    const int top = (32 - 8 * m_LineCount) / 2;
    for (int n = 0; n < kLines; ++n) {
        char y[16];
        const int length = std::snprintf(y, sizeof y, "%d", top + 8 * n);
        display.TextAt("C", Qe::PureString(y, length), TSLocalisedString(m_Engine, m_Lines[n].view()), m_Blink[n]);
    }
    const f32 maxTime = std::isfinite(m_MaxTime) ? m_MaxTime : 0.0f;
    // Tested after drawing, so the lines appear at least once even with MaxTime 0.
    if (shown() > maxTime) close(SignaldoneIndex);
}

namespace {
const bool registeredGUIMessage = TSTypeInitializer::Get().Add(&GUIMessage::GetDescStatic);
}
