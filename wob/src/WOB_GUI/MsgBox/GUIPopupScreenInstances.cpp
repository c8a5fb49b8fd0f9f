/*
 * Implements the boxes that stand for a whole pop-up screen. Such a box keeps the screens it
 * showed when displaced, and a progress box adds state that its screen can read. Changes are
 * stored first and then announced to the screen, if one is attached.
 */
#include "WOB_GUI/MsgBox/GUIPopupScreenInstances.h"

#include "GUI/GUILog.h"

#include <cmath>

tAbstractClassRTI<cGUIPopupScreenLayerInterface> cGUIPopupScreenLayerInterface::s_ClassRTI(
    "cGUIPopupScreenLayerInterface", [](tChildRTIClass& rti) { rti.AddParent<cGUIMsgBoxHandlerInterface>(); });

cGUIPopupScreenMBoxInstance::cGUIPopupScreenMBoxInstance(const Qe::String& screenName, int parameter)
    : cGUIMsgBoxInstance(&cGUIPopupScreenLayerInterface::s_ClassRTI), m_ScreenName(screenName), m_Parameter(parameter)
{
    // More urgent than the default priority of 1.
    m_Priority = 0;
}

void cGUIPopupScreenMBoxInstance::SaveHistory(GUI::cGUIScreen* const* screens, int count)
{
    // With 11 screens and MaxHistory 8, first is 3 and entries 3 to 10 are kept in order.
    const int first = count > MaxHistory ? count - MaxHistory : 0;
    if (first > 0)
        GUI::log_gui.write(Qe::INFO, "pop-up %n: %n history screens, the oldest %n not kept",
                           Qe::PureString(m_ScreenName), count, first);
    m_HistoryCount = 0;
    for (int i = first; i < count; ++i) m_History[m_HistoryCount++] = screens[i];
}

namespace {

void setKey(Qe::EmbeddedString<cProgressWaitMBoxInstance::MaxKey>& out, Qe::PureString key, const char* what)
{
    if (key.length() > cProgressWaitMBoxInstance::MaxKey)
        GUI::log_gui.write(Qe::WARNING, "progress pop-up: %n key %n is longer than %n characters; cut", what, key,
                           cProgressWaitMBoxInstance::MaxKey);
    out = key;
}

} // namespace

cProgressWaitMBoxInstance::cProgressWaitMBoxInstance(const Qe::PureString& titleKey)
    : cGUIPopupScreenMBoxInstance(Qe::String("ProgressPopupScreen"), Parameter)
{
    // Replaces the 0 set by the base constructor: at 100 a progress box queues behind pop-up boxes
    // at 0 and boxes left at 1.
    m_Priority = Priority;
    setKey(m_TitleKey, titleKey, "title");
}

cProgressWaitMBoxInstance::~cProgressWaitMBoxInstance() = default;

void cProgressWaitMBoxInstance::SetCancelable(const Qe::PureString& key, CancelFunction function)
{
    setKey(m_CancelKey, key, "cancel");
    m_Cancel = function;
    if (m_Screen) m_Screen->ShowCancelButton();
}

void cProgressWaitMBoxInstance::UpdateProgress(float progress)
{
    // NaN fails both range comparisons, so without its own test it would fall through and be
    // stored.
    m_Progress = std::isnan(progress) ? 0.0f : progress < 0 ? 0.0f : progress > 1 ? 1.0f : progress;
    if (m_Screen) m_Screen->ShowProgress();
}

void cProgressWaitMBoxInstance::CallCancel()
{
    if (m_Cancel) m_Cancel(this);
}
